#include "shell/MainBFrm.h"
#include "shell/HelpViewerFrm.h"
#include "core/ProcCall.h"
#include "protocol/Shell.h"

#include "platform/dataset/AppError.h"
#include "core/forms/CcAbout.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/ControlFrm.h"
#include "shell/DockSite.h"
#include "core/forms/FormMessages.h"
#include "core/MBDM.h"
#include "shell/NaviDm.h"
#include "shell/NaviFrm.h"
#include "shell/NormalFrm.h"
#include "core/forms/ProgressFrm.h"
#include "core/RmtSvrDm.h"
#include "shell/ShellHub.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcTab.h"
#include "core/forms/LoginBFrm.h"
#include "core/WaitCursor.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QRegularExpression>
#include <QDesktopServices>
#include <QSettings>
#include <QUrl>
#include <QStyle>
#include <QTimer>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

void SetLabelColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QColor LabelColor(const QLabel* label) { return label->palette().color(QPalette::WindowText); }

namespace {

constexpr const char* kDefaultImeName = "中文 (简体) - 智能 ABC";

// The settings key (section Common) of the support site that "在线服务" opens.
QString ReadOnlineServiceUrl()
{
    QSettings settings(ClientIniFile(SysInfo.AppId), QSettings::IniFormat);
    return settings.value(QStringLiteral("Common/OnlineService")).toString().trimmed();
}

// What the navigator reads of the control panel and asks of it directly.
class TPanelAdapter : public INaviPanel {
public:
    bool PanelVisible() const override { return ControlForm && !ControlForm->isHidden(); }
    bool PanelFloating() const override { return ControlForm && ControlForm->isWindow(); }
    int PageCount() const override { return ControlForm ? ControlForm->PageCount() : 0; }
    bool FirstPageUsesIndex() const override
    {
        TNormalForm* page = ControlForm ? ControlForm->PageForm(0) : nullptr;
        return page && page->UsesIndex;
    }
    void ClearPages() override
    {
        if (ControlForm)
            ControlForm->ClearPages();
    }
    void HidePanel() override
    {
        if (ControlForm)
            ControlForm->hide();
    }
    void SetChildCount(int count) override
    {
        if (ControlForm)
            ControlForm->ChildCount = count;
    }
    void FocusActivePage() override
    {
        if (ControlForm)
            ControlForm->FocusActivePage();
    }
};

TPanelAdapter& PanelAdapter()
{
    static TPanelAdapter adapter;
    return adapter;
}

// The links' colour when the mouse is not over them (16734553 of the settings' colour numbers).
const QColor kLinkColor(0x59, 0x59, 0xFF);

QLabel* LinkLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setCursor(Qt::PointingHandCursor);
    SetLabelColor(label, kLinkColor);
    return label;
}

} // namespace

TMainCommands& MainCommands()
{
    static TMainCommands commands;
    return commands;
}

TMainBaseForm::TMainBaseForm(QWidget* parent, bool createNavigator) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setFont(QFont(QStringLiteral("宋体"), font().pointSize()));
    BuildLayout();

    if (createNavigator) {
        Navi = new TNaviForm(pnlNavi);
        Navi->SetPanel(&PanelAdapter());
        Navigator = Navi;
    } else {
        m_navigatorStandIn = new QLabel(QStringLiteral("导航器"), pnlNavi);
        Navigator = m_navigatorStandIn;
    }
    pnlNavi->layout()->addWidget(Navigator);

    ControlForm = new TControlForm(pgcDock);
    tabDock = new QTabBar(pgcDock);
    tabDock->setObjectName(QStringLiteral("tabDock"));
    tabDock->addTab(ControlForm->windowTitle());
    connect(ControlForm, &QWidget::windowTitleChanged, tabDock, [this](const QString& title) { tabDock->setTabText(0, title); });
    pgcDock->layout()->addWidget(tabDock);
    pgcDock->layout()->addWidget(ControlForm);
    ControlForm->hide();
    // The whole right-hand side takes the panel back (pgcDock is hidden while it floats).
    RegisterDockSite(pnlDock, {[](QWidget* form) { return form != nullptr && form == ControlForm; },
                               [](QWidget* form) { return form != nullptr && form == ControlForm; }, pgcDock});
    RegisterDockSite(pnlNavi, {[this](QWidget* form) { return pnlNaviDockOver(form); },
                               [this](QWidget* form) { return pnlNaviGetSiteInfo(form); }});
    PanelDock = new TDockDragger(ControlForm, pnlDock, {tabDock, ControlForm->pnlTop});
    PanelDock->OnDockChanged = [this](bool floating) {
        // Floating, the panel leaves the right-hand side to the information pane.
        tabDock->setVisible(!floating);
        if (floating)
            ShowInfoPane(true);
        else if (!ControlForm->isHidden())
            ShowInfoPane(false);
    };
    if (Navi)
        MakeNavigatorDockable(Navi);
    ControlForm->NodePathSource = [](int id) { return NaviDataModule ? NaviDataModule->GetNodePath(id) : QString(); };

    SetHubReceiver(THubTarget::MainWindow, [this](int message, qintptr wParam, qintptr lParam) {
        Dispatch(message, wParam, lParam);
    });
    UiSeams::SetSessionLostHandler([this] { UiSeams::Guard([this] { SessionLost(); }); });
    // The core's long routines show the hourglass through this.
    teqa::setWaitCursorSeam([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });

    if (Navi) {
        const int at = int(ScreenImeNames().indexOf(QString::fromUtf8(kDefaultImeName)));
        Navi->ImeIndex = at < 0 ? 0 : at;
    }
    Closing = false;
    NewsLoading = true;
    NewsPage = 1;
    actDockExecute();
    qApp->installEventFilter(this);
    // A failing count goes to the application's handler; the window is still made.
    UiSeams::Guard([this] { ShowUserLine(); });
}

TMainBaseForm::~TMainBaseForm()
{
    qApp->removeEventFilter(this);
    UiSeams::SetApplicationClosing(false);
    UiSeams::SetSessionLostHandler({});
    SetHubReceiver(THubTarget::MainWindow, {});
    delete ControlForm; // frees its pages first
    ControlForm = nullptr;
    delete Navigator;
    Navigator = nullptr;
    Navi = nullptr;
}

void TMainBaseForm::BuildLayout()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCentralWidget(central);

    // ---- The tool bar and the banner
    PanelToolBarTop = new QWidget(central);
    PanelToolBarTop->setObjectName(QStringLiteral("PanelToolBarTop"));
    PanelToolBarTop->setFixedHeight(55);
    auto* top = new QHBoxLayout(PanelToolBarTop);
    top->setContentsMargins(0, 0, 0, 0);
    ToolBar = new QToolBar(PanelToolBarTop);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar->setIconSize(QSize(24, 24));
    ToolBar->setFixedWidth(315);
    top->addWidget(ToolBar);
    PanelURL = new QWidget(PanelToolBarTop);
    auto* url = new QHBoxLayout(PanelURL);
    WebURL = new QLabel(PanelURL);
    WebURL->setObjectName(QStringLiteral("WebURL"));
    WebURL->setOpenExternalLinks(true);
    url->addWidget(WebURL);
    top->addWidget(PanelURL, 1);
    outer->addWidget(PanelToolBarTop);

    auto guarded = [this](QAction* action, std::function<void()> work) {
        connect(action, &QAction::triggered, this, [this, work] {
            if (!ProgressShown())
                UiSeams::Guard(work);
        });
    };
    actSetEnv = new QAction(QStringLiteral("设置"), this);
    actPass = new QAction(QStringLiteral("口令"), this);
    actMsg = new QAction(QStringLiteral("接收信息"), this);
    actSendMsg = new QAction(QStringLiteral("发送信息"), this);
    actContent = new QAction(QStringLiteral("帮助主题"), this);
    actOnline = new QAction(QStringLiteral("在线服务"), this);
    actOnline->setStatusTip(QStringLiteral("连接到在线支持网站"));
    actMail = new QAction(QStringLiteral("发送反馈意见"), this);
    // No feedback address belongs to this service: the item stays out of the menu rather than
    // standing there doing nothing.
    actMail->setVisible(false);
    actAbout = new QAction(QStringLiteral("关于..."), this);
    actClose = new QAction(QStringLiteral("退出(&X)"), this);
    actRelogin = new QAction(QStringLiteral("软件注销"), this);
    guarded(actSetEnv, [this] {
        if (MainCommands().ShowSetSystemForm && MainCommands().ShowSetSystemForm()) {
            ResetNaviWidth();
            move(0, 0);
            if (NaviDock && NaviDock->Floating())
                NaviDock->ManualDock(pnlNavi);
            Navigator->show();
        }
    });
    guarded(actPass, [] {
        if (MainCommands().ShowPasswordForm)
            MainCommands().ShowPasswordForm();
    });
    guarded(actMsg, [this] { ShowMessages(2); });
    guarded(actSendMsg, [this] { ShowMessages(0); });
    guarded(actContent, [this] {
        QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    });
    OnlineServiceUrl = ReadOnlineServiceUrl();
    actOnline->setEnabled(!OnlineServiceUrl.isEmpty());
    guarded(actOnline, [this] {
        // A web address only: the setting never starts a program.
        const QUrl url(OnlineServiceUrl);
        if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
            throw AppError(QStringLiteral("无法打开%1!").arg(OnlineServiceUrl));
        if (!QDesktopServices::openUrl(url))
            throw AppError(QStringLiteral("无法打开%1!").arg(OnlineServiceUrl));
    });
    guarded(actAbout, [this] { CcAbout->ShowAboutBox(); });
    guarded(actClose, [this] { close(); });
    guarded(actRelogin, [this] { actReloginExecute(); });
    CcAbout = new TCcAbout(this);
    actSetEnv->setIcon(ThemeIcon("preferences-system", QStyle::SP_FileDialogDetailedView));
    actPass->setIcon(ThemeIcon("dialog-password", QStyle::SP_DialogApplyButton));
    actContent->setIcon(ThemeIcon("help-contents", QStyle::SP_DialogHelpButton));
    actAbout->setIcon(ThemeIcon("help-about", QStyle::SP_MessageBoxInformation));
    actClose->setIcon(ThemeIcon("application-exit", QStyle::SP_DialogCloseButton));

    popMsg = new QMenu(this);
    popMsg->addAction(actMsg);
    popMsg->addAction(actSendMsg);
    popDohelp = new QMenu(this);
    actContent->setText(QStringLiteral("帮助主题(F1)"));
    popDohelp->addAction(actContent);
    popDohelp->addAction(actOnline);
    // The feedback item is hidden: one separator stands for both of its own.
    popDohelp->addAction(actMail);
    popDohelp->addSeparator();
    popDohelp->addAction(actAbout);
    PopExit = new QMenu(this);
    QAction* exitItem = PopExit->addAction(QStringLiteral("退出系统"));
    connect(exitItem, &QAction::triggered, actClose, &QAction::trigger);
    PopExit->addSeparator();
    PopExit->addAction(actRelogin);

    ToolBar->addAction(actSetEnv);
    ToolBar->addAction(actPass);
    auto dropDown = [this](const QString& caption, QMenu* menu, const char* name, const QIcon& icon) {
        auto* button = new QToolButton(ToolBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(caption);
        button->setIcon(icon);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        // The chosen item runs while the button still holds its menu: drawn up before it, the
        // button does not stay pressed under the window the item opens.
        connect(menu, &QMenu::aboutToHide, button, [button] {
            button->setDown(false);
            button->repaint();
        });
        ToolBar->addWidget(button);
        return button;
    };
    dropDown(QStringLiteral("消息"), popMsg, "tlbMessage", ThemeIcon("mail-message-new", QStyle::SP_FileDialogContentsView));
    dropDown(QStringLiteral("帮助"), popDohelp, "tlbHelp", ThemeIcon("help-browser", QStyle::SP_DialogHelpButton));
    auto* exitButton = dropDown(QStringLiteral("退出"), PopExit, "tlbExit", ThemeIcon("application-exit", QStyle::SP_DialogCloseButton));
    exitButton->setPopupMode(QToolButton::MenuButtonPopup);
    connect(exitButton, &QToolButton::clicked, this, [this] {
        if (!ProgressShown())
            close();
    });

    // ---- Navigator | docked control panel or the information pane
    splSeparator = new QSplitter(Qt::Horizontal, central);
    splSeparator->setObjectName(QStringLiteral("splSeparator"));
    splSeparator->setHandleWidth(2);
    splSeparator->setChildrenCollapsible(false);
    pnlNavi = new QWidget(splSeparator);
    pnlNavi->setObjectName(QStringLiteral("pnlNavi"));
    pnlNavi->setMinimumWidth(1);
    auto* navi = new QVBoxLayout(pnlNavi);
    navi->setContentsMargins(0, 0, 0, 0);
    pnlDock = new QWidget(splSeparator);
    pnlDock->setObjectName(QStringLiteral("pnlDock"));
    auto* dock = new QVBoxLayout(pnlDock);
    dock->setContentsMargins(0, 0, 0, 0);
    dock->setSpacing(0);
    splSeparator->addWidget(pnlNavi);
    splSeparator->addWidget(pnlDock);
    splSeparator->setStretchFactor(1, 1);
    outer->addWidget(splSeparator, 1);

    auto* panel3 = new QWidget(pnlDock);
    auto* strip = new QHBoxLayout(panel3);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->addStretch(1);
    pnlClose = new QWidget(panel3);
    pnlClose->setObjectName(QStringLiteral("pnlClose"));
    auto* closeLayout = new QHBoxLayout(pnlClose);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    imgClose = new QToolButton(pnlClose);
    imgClose->setObjectName(QStringLiteral("imgClose"));
    imgClose->setText(QStringLiteral("×"));
    imgClose->setFixedSize(14, 14);
    imgClose->setAutoRaise(true);
    closeLayout->addWidget(imgClose);
    strip->addWidget(pnlClose);
    dock->addWidget(panel3);
    connect(imgClose, &QToolButton::clicked, this, [this] { UiSeams::Guard([this] { imgCloseClick(); }); });

    pgcDock = new QWidget(pnlDock);
    pgcDock->setObjectName(QStringLiteral("pgcDock"));
    auto* dockLayout = new QVBoxLayout(pgcDock);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    dock->addWidget(pgcDock, 1);

    pnlInfo = new QWidget(pnlDock);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    auto* info = new QVBoxLayout(pnlInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    pgcNews = new QTabWidget(pnlInfo);
    pgcNews->setObjectName(QStringLiteral("pgcNews"));
    tshNews = new QWidget(pgcNews);
    tshNews->setObjectName(QStringLiteral("tshNews"));
    auto* news = new QVBoxLayout(tshNews);
    news->setContentsMargins(0, 0, 0, 0);
    news->setSpacing(0);
    WebNews = new QWidget(tshNews);
    WebNews->setObjectName(QStringLiteral("WebNews"));
    auto* board = new QVBoxLayout(WebNews);
    board->setContentsMargins(0, 0, 0, 0);
    news->addWidget(WebNews, 1);
    auto* pnlMsg = new QWidget(tshNews);
    pnlMsg->setObjectName(QStringLiteral("pnlMsg"));
    pnlMsg->setFixedHeight(28);
    auto* msg = new QHBoxLayout(pnlMsg);
    msg->setContentsMargins(6, 0, 10, 0);
    lblMsg = new QLabel(pnlMsg);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    SetLabelColor(lblMsg, Qt::darkGreen);
    lblLoginInfo = LinkLabel(QStringLiteral("查看个人信息"), pnlMsg, "lblLoginInfo");
    lblRefresh = LinkLabel(QStringLiteral("刷新公告"), pnlMsg, "lblRefresh");
    msg->addWidget(lblMsg);
    msg->addStretch(1);
    msg->addWidget(lblLoginInfo);
    msg->addSpacing(12);
    msg->addWidget(lblRefresh);
    news->addWidget(pnlMsg);
    pgcNews->addTab(tshNews, QString());
    info->addWidget(pgcNews, 1);
    stbRight = new QStatusBar(pnlInfo);
    stbRight->setObjectName(QStringLiteral("stbRight"));
    stbRight->setSizeGripEnabled(false);
    auto* credits = new QLabel(QStringLiteral("栖禾学校管理  学籍管理系统"), stbRight);
    credits->setAlignment(Qt::AlignCenter);
    stbRight->addWidget(credits, 1);
    info->addWidget(stbRight);
    dock->addWidget(pnlInfo, 1);
    lblMsg->installEventFilter(this);
    lblLoginInfo->installEventFilter(this);
    lblRefresh->installEventFilter(this);

    // Ctrl+D/F/I/Q/S go to the shown page; Ctrl+Tab cycles the focus through the navigator.
    for (const Qt::Key key : {Qt::Key_D, Qt::Key_F, Qt::Key_I, Qt::Key_Q, Qt::Key_S}) {
        auto* shortcut = new QShortcut(QKeySequence(int(Qt::CTRL) | int(key)), this);
        connect(shortcut, &QShortcut::activated, this, [key] {
            if (ControlForm)
                UiSeams::Guard([key] { ControlForm->FormShortCut(key, Qt::ControlModifier); });
        });
    }
    auto* focus = new QShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_Tab)), this);
    connect(focus, &QShortcut::activated, this,
            [] { UiSeams::Guard([] { HubSend(THubTarget::Navigator, WM_NAVI_FOCUS, 0, 0); }); });
}

TDockDragger* TMainBaseForm::MakeNavigatorDockable(QWidget* navigator)
{
    QList<QWidget*> handles;
    if (auto* navi = qobject_cast<TNaviBaseForm*>(navigator))
        handles << navi->pgcNavi->tabBar() << navi->stbStatus;
    NaviDock = new TDockDragger(navigator, pnlNavi, handles);
    // A floating navigator is a window of its own: Ctrl+Tab goes on from there as well. Docked, the
    // main window's shortcut serves it (two would make the key ambiguous).
    auto* focus = new QShortcut(QKeySequence(int(Qt::CTRL) | int(Qt::Key_Tab)), navigator);
    focus->setEnabled(false);
    connect(focus, &QShortcut::activated, this,
            [] { UiSeams::Guard([] { HubSend(THubTarget::Navigator, WM_NAVI_FOCUS, 0, 0); }); });
    NaviDock->OnDockChanged = [this, focus](bool floating) {
        focus->setEnabled(floating);
        if (floating)
            splSeparator->setSizes({1, qMax(width() - 1, 400)});
        else
            ResetNaviWidth();
    };
    return NaviDock;
}

bool TMainBaseForm::pnlNaviDockOver(QWidget* form) const { return qobject_cast<TNaviBaseForm*>(form) != nullptr; }

bool TMainBaseForm::pnlNaviGetSiteInfo(QWidget* form) const { return pnlNaviDockOver(form) && form->isWindow(); }

void TMainBaseForm::actDockExecute()
{
    ResetNaviWidth();
    if (NaviDock && NaviDock->Floating())
        NaviDock->ManualDock(pnlNavi);
    Navigator->show();
    if (PanelDock && PanelDock->Floating())
        PanelDock->ManualDock(pnlDock);
    ShowInfoPane(true);
}

void TMainBaseForm::ResetNaviWidth()
{
    setMaximumHeight(QWIDGETSIZE_MAX);
    splSeparator->setSizes({214, qMax(width() - 214, 400)});
}

bool TMainBaseForm::ProgressShown() const
{
    return (ProgressForm && ProgressForm->isVisible()) || (Progress2Form && Progress2Form->isVisible());
}

void TMainBaseForm::ShowInfoPane(bool Show)
{
    pnlInfo->setVisible(Show);
    pgcDock->setVisible(!Show);
    pnlClose->setVisible(!Show);
    // Enter must not move the focus inside a hidden page.
    if (ControlForm && ControlForm->PageCount() > 0)
        if (TNormalForm* page = ControlForm->PageForm(0); page && page->CcTab)
            page->CcTab->SetEnterAsTab(!Show);
}

bool TMainBaseForm::InfoPaneShown() const { return !pnlInfo->isHidden(); }

void TMainBaseForm::Dispatch(int message, qintptr wParam, qintptr lParam)
{
    switch (message) {
    case WM_SHOW_DOCK:
        if (wParam == 1 && InfoPaneShown())
            ShowInfoPane(false);
        else if (wParam == 0 && !InfoPaneShown())
            ShowInfoPane(true);
        return;
    case WM_FUNCTION_CLOSED:
    case WM_REQUEST_FORMS:
    case WM_SHOW_INDEX:
    case WM_SELECT_NODE:
    case WM_REFRESH_NODE:
    case WM_REBUILD_INDEX:
    case WM_EXPAND_PATH:
    case WM_OPEN_FUNCTION_ID:
    case WM_FORM_READY:
        HubSend(THubTarget::Navigator, message, wParam, lParam);
        return;
    case WM_NAVI_PANE:
        if ((wParam & 0xFF) != 0)
            splSeparator->setSizes({1, qMax(width() - 1, 400)});
        else if (InfoPaneShown())
            ShowInfoPane(false);
        return;
    case WM_APPLY_SKIN: // window skins do not exist on this platform
    default:            // WM_PAGE_CLOSED, WM_SWITCH_PAGE, WM_INDEX_NODE, WM_NAVI_FOCUS and the rest
        return;
    }
}

QString TMainBaseForm::GetIdentityName()
{
    const bool province = SysInfo.AppId == QLatin1String("4");
    const QString& type = SysInfo.UserType;
    if (protocol::IsBureauAdmin(type))
        return province ? QStringLiteral("教育厅管理员") : QStringLiteral("教育局管理员");
    if (protocol::IsBureauUser(type))
        return province ? QStringLiteral("教育厅用户") : QStringLiteral("教育局普通用户");
    if (protocol::IsSchoolAdmin(type))
        return QStringLiteral("学校管理员");
    if (protocol::IsSchoolUser(type))
        return QStringLiteral("学校普通用户");
    if (protocol::IsCentralSchool(type))
        return QStringLiteral("中心校管理员");
    return QString();
}

QString TMainBaseForm::WeekdayName(const QDate& date)
{
    static const char* names[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    return date.isValid() ? QString::fromUtf8(names[date.dayOfWeek() - 1]) : QString();
}

QString TMainBaseForm::UserLine() const { return pgcNews->tabText(0); }

void TMainBaseForm::ShowUserLine()
{
    const QStringList parts = SysInfo.ServerDate.split(QRegularExpression(QStringLiteral("\\D+")), Qt::SkipEmptyParts);
    QDate date;
    if (parts.size() >= 3)
        date = QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    pgcNews->setTabText(0, QStringLiteral("当前用户:%1(%2)   用户身份:%3     %4 %5")
                               .arg(SysInfo.LoginName, SysInfo.UserName, GetIdentityName(), SysInfo.ServerDate,
                                    WeekdayName(date)));
    RefreshMessageCount();
}

QByteArray TMainBaseForm::OpenSysNews(int Op, const QString& Data, int Page)
{
    if (!RemoteServerDataModule)
        throw AppError(QStringLiteral("没有连接服务器"));
    return teqa::openProc(protocol::login_open_sys_news::Proc, Op,
                          protocol::Values<protocol::login_open_sys_news::Proc>{
                              {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"unit", Data}, {"user", SysInfo.UserName},
                              {"school", SchoolInfo.XXDM}, {"page", Page}});
}

void TMainBaseForm::RefreshMessageCount()
{
    int messages = 0;
    int systemMessages = 0;
    // A failure leaves the counter as it was and reaches the caller: an empty counter would
    // tell the user there is nothing to read.
    if (RemoteServerDataModule && !SysInfo.UserId.isEmpty()) {
        TClientDataSet counts;
        counts.SetData(OpenSysNews(11, QString(), -1));
        if (counts.RecordCount() > 0) {
            messages = counts.FieldByName(QStringLiteral("MSG_COUNT"))->AsInteger();
            systemMessages = counts.FieldByName(QStringLiteral("MSG_SYS_COUNT"))->AsInteger();
        }
    }
    const bool any = messages != 0 || systemMessages != 0;
    lblMsg->setText(any ? QStringLiteral("※ 您有 %1 条新消息,%2 条系统消息,请接收!").arg(messages).arg(systemMessages)
                        : QString());
    lblMsg->setEnabled(any);
    lblMsg->setCursor(any ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString TMainBaseForm::CurrentImeName() const
{
    const int index = Navi ? Navi->ImeIndex : 0;
    const QStringList& names = ScreenImeNames();
    return index >= 0 && index < names.size() ? names.at(index) : QString();
}

bool TMainBaseForm::CloseOpenFunction()
{
    if (Navi)
        return Navi->RequestPanelClose();
    if (ControlForm && !ControlForm->isHidden()) {
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return !ControlForm || ControlForm->isHidden();
}

void TMainBaseForm::ShowHelp()
{
    if (ControlForm && !ControlForm->isHidden() && ControlForm->PageCount() == 0)
        return;
    const QString path = ClientFolder(SysInfo.AppId) + QStringLiteral("Docs/") + HelpFileName;
    if (MBDataModule)
        MBDataModule->GetSystemFile(QStringLiteral("Docs\\"), HelpFileName, path);
    ShowHelpViewer(this, path);
}

void TMainBaseForm::actReloginExecute()
{
    // The open function closes first, each page asking to save; only then the program restarts.
    if (!CloseOpenFunction())
        return;
    if (RemoteServerDataModule)
        RemoteServerDataModule->SavePathSetting(QString());
    Closing = true;
    UiSeams::SetApplicationClosing(true);
    if (Restart) {
        Restart();
        return;
    }
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    QCoreApplication::exit(0);
}

void TMainBaseForm::lblMsgClick()
{
    RefreshMessageCount();
    ShowMessages(2);
}

void TMainBaseForm::ShowMessages(int Kind)
{
    // Read or deleted messages change the counter: it is read again however the dialog ends.
    struct Recount {
        TMainBaseForm* Form;
        ~Recount()
        {
            try {
                Form->RefreshMessageCount();
            } catch (...) {
                // The counter stays as it was; the dialog's own failure is the one to report.
            }
        }
    } recount{this};
    if (MainCommands().ShowMsgForm)
        MainCommands().ShowMsgForm(Kind, CurrentImeName());
}

void TMainBaseForm::RefreshBoard()
{
    if (MainCommands().RefreshNewsBoard)
        MainCommands().RefreshNewsBoard();
    RefreshMessageCount();
}

void TMainBaseForm::SessionLost()
{
    // Not in the middle of opening a function: asked once that has ended.
    if (Navi && Navi->IsOpening()) {
        QTimer::singleShot(100, this, [this] { UiSeams::Guard([this] { SessionLost(); }); });
        return;
    }
    if (UiSeams::MessageDlg(QStringLiteral("请先登录服务器\r\n\r\n与服务器的会话已失效（服务器可能重新启动过），是否重新登录?"),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No, QString(), this)
        != QMessageBox::Yes)
        return;
    if (!SignInAgain(this))
        return;
    ShowUserLine();
    // The page stays as it was, unsaved changes and all: the step that found the session gone did
    // not run on the server, so the user is told to do it again there. A function whose opening
    // failed opens now.
    if (Navi && Navi->FunctionShown()) {
        UiSeams::MessageDlg(QStringLiteral("已重新登录。会话失效时正在进行的那一步操作没有执行，页面上的数据和未保存的修改都还在，"
                                           "请检查后重新操作（例如再次保存）。"),
                            CcUi::mtInformation, QMessageBox::Ok, QString(), this);
        return;
    }
    if (Navi)
        Navi->ReopenFunction();
}

void TMainBaseForm::imgCloseClick()
{
    if (ProgressShown())
        return;
    HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (ControlForm && ControlForm->isHidden())
        ShowInfoPane(true);
}

void TMainBaseForm::closeEvent(QCloseEvent* event)
{
    if (Closing) {
        event->accept();
        return;
    }
    bool accepted = false;
    UiSeams::Guard([&] {
        if (UiSeams::MessageDlg(QStringLiteral("确实要退出本系统吗?"), CcUi::mtConfirmation,
                                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        accepted = CloseOpenFunction();
    });
    Closing = accepted;
    UiSeams::SetApplicationClosing(Closing);
    if (accepted)
        event->accept();
    else
        event->ignore();
}

void TMainBaseForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    move(0, 0);
    ResetNaviWidth(); // now that the window has its real width
    UiSeams::Guard([this] {
        const QString flash = RemoteServerDataModule && !SysInfo.UserId.isEmpty()
                                  ? RemoteServerDataModule->GetSysConfig(QStringLiteral("Flash"), QString())
                                  : QString();
        WebURL->setText(flash.isEmpty() ? QString() : QStringLiteral("<a href=\"%1\">%1</a>").arg(flash.toHtmlEscaped()));
        PanelURL->setVisible(!flash.isEmpty());
        if (MainCommands().LoadNewsBoard)
            MainCommands().LoadNewsBoard();
    });
}

bool TMainBaseForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        // F1 anywhere in the application opens the help; the key is consumed in every case.
        UiSeams::Guard([this] { ShowHelp(); });
        return true;
    }
    if (event->type() == QEvent::Enter) {
        if (watched == lblMsg && LabelColor(lblMsg) != QColor(Qt::darkRed))
            SetLabelColor(lblMsg, Qt::red);
        else if (watched == lblLoginInfo || watched == lblRefresh)
            SetLabelColor(static_cast<QLabel*>(watched), Qt::red);
    } else if (event->type() == QEvent::Leave) {
        if (watched == lblMsg && LabelColor(lblMsg) == QColor(Qt::red))
            SetLabelColor(lblMsg, Qt::magenta);
        else if (watched == lblLoginInfo || watched == lblRefresh)
            SetLabelColor(static_cast<QLabel*>(watched), kLinkColor);
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == lblMsg && lblMsg->isEnabled()) {
            UiSeams::Guard([this] { lblMsgClick(); });
            return true;
        }
        if (watched == lblRefresh && !ProgressShown()) {
            UiSeams::Guard([this] { RefreshBoard(); });
            return true;
        }
        if (watched == lblLoginInfo && !ProgressShown()) {
            UiSeams::Guard([] {
                if (MainCommands().ShowLoginInfo)
                    MainCommands().ShowLoginInfo();
            });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
