// The main window: its routing of the shell's messages, exit and relogin (each closes the open
// function first), the user line and the caption.
#include "platform/dataset/AppError.h"
#include "shell/tests/stand_in_navi.h"
#include "shell/ControlFrm.h"
#include "core/forms/FormMessages.h"
#include "shell/MainFrm.h"
#include "shell/DockSite.h"
#include "shell/HelpViewerFrm.h"
#include "shell/NaviBFrm.h"
#include "shell/NormalFrm.h"
#include "shell/PageRegistry.h"
#include "shell/ShellHub.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QTabBar>
#include <QColor>
#include <QDate>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace {

class TUnsavedPage : public TNormalForm {
    Q_OBJECT
public:
    using TNormalForm::TNormalForm;
    bool Modified = true;
    int Cancelled = 0;
    void AfterOpen() override { SendToMainWindow(WM_FORM_READY); }
    bool IsModified() override { return Modified; }
    void CancelData() override
    {
        ++Cancelled;
        Modified = false;
    }
};

using shell_stand_in::TStandInNavi;

// Drags by a handle as a user would: press, move past the drag distance, release at the target.
void DragTo(QWidget* handle, const QPoint& target)
{
    const QPoint from = handle->mapToGlobal(QPoint(handle->width() / 2, handle->height() / 2));
    auto send = [&](QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons) {
        QMouseEvent event(type, handle->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + target) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, target, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, target, Qt::NoButton);
}

QPoint CentreOf(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        savedSys = SysInfo;
        savedSchool = SchoolInfo;
        SysInfo.UserId.clear(); // no server behind these windows
        Pages().registerPage<TUnsavedPage>();
        main = std::make_unique<TMainBaseForm>(nullptr, false);
        main->Restart = [this] { ++restarts; };
        // The navigator: records what reaches it and answers the panel's request for pages.
        SetHubReceiver(THubTarget::Navigator, [this](int message, qintptr wParam, qintptr lParam) {
            navigator << message;
            if (message == WM_REQUEST_FORMS && lParam)
                reinterpret_cast<TRequestObj*>(lParam)->CreatePages({QStringLiteral("TUnsavedPage")}, 0);
        });
        UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& request) {
            boxes << request.Text;
            if (answers.empty())
                return QMessageBox::No;
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        SetHubReceiver(THubTarget::Navigator, {});
        UiSeams::SetMessageHook({});
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SysInfo = savedSys;
        SchoolInfo = savedSchool;
    }
    void OpenFunction()
    {
        TBaseTreeNode node;
        node.NodeId = 20;
        node.NodeCaption = QStringLiteral("学生基本信息登记");
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
        navigator.clear();
    }

    TSysInfo savedSys;
    TSchoolInfo savedSchool;
    std::unique_ptr<TMainBaseForm> main;
    QList<int> navigator;
    QStringList boxes;
    std::deque<QMessageBox::StandardButton> answers;
    int restarts = 0;
};

TEST_F(MainWindow, RoutesTheMessagesAsTheTableSays)
{
    const struct {
        int Message;
        bool Forwarded;
    } table[] = {
        {WM_NAVI_FUNCTION, false}, {WM_SET_IME, false},     {WM_FUNCTION_CLOSED, true}, {WM_PAGE_CLOSED, false},
        {WM_SWITCH_PAGE, false},   {WM_REQUEST_FORMS, true}, {WM_SHOW_INDEX, true},      {WM_INDEX_NODE, false},
        {WM_SELECT_NODE, true},    {WM_REFRESH_NODE, true},  {WM_REBUILD_INDEX, true},   {WM_EXPAND_PATH, true},
        {WM_NAVI_FOCUS, false},    {WM_APPLY_SKIN, false},   {WM_OPEN_FUNCTION_ID, true}, {WM_FORM_READY, true},
    };
    for (const auto& row : table) {
        navigator.clear();
        SendToMainWindow(row.Message, 7, 0);
        EXPECT_EQ(navigator, row.Forwarded ? QList<int>{row.Message} : QList<int>{}) << row.Message;
    }
}

TEST_F(MainWindow, ShowDockAndNaviPaneSwitchTheRightSide)
{
    EXPECT_TRUE(main->InfoPaneShown());
    SendToMainWindow(WM_SHOW_DOCK, 1);
    EXPECT_FALSE(main->InfoPaneShown());
    EXPECT_FALSE(main->pgcDock->isHidden());
    // The pages' caption shows on the dock's tab.
    ControlForm->setWindowTitle(QStringLiteral("查询结果-学生基本信息查询"));
    EXPECT_EQ(main->tabDock->tabText(0), QStringLiteral("查询结果-学生基本信息查询"));
    SendToMainWindow(WM_SHOW_DOCK, 0);
    EXPECT_TRUE(main->InfoPaneShown());
    SendToMainWindow(WM_NAVI_PANE, 0); // an index node was applied: the pages come to the front
    EXPECT_FALSE(main->InfoPaneShown());
    EXPECT_TRUE(navigator.isEmpty());
}

TEST_F(MainWindow, TheControlPanelFloatsOutAndDocksBack)
{
    main->resize(1000, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    OpenFunction();
    SendToMainWindow(WM_SHOW_DOCK, 1);
    ASSERT_FALSE(main->InfoPaneShown());

    // Dragged by its tab onto the navigator's side, where nothing takes it: it floats there.
    const QPoint drop = main->pnlNavi->mapToGlobal(QPoint(20, 200));
    DragTo(main->tabDock, drop);
    EXPECT_TRUE(ControlForm->isWindow());
    EXPECT_TRUE(main->PanelDock->Floating());
    EXPECT_FALSE(ControlForm->isHidden());
    EXPECT_TRUE(main->InfoPaneShown()); // the right-hand side shows the information pane
    EXPECT_TRUE(main->tabDock->isHidden());

    // Dragged by its breadcrumb over the right-hand side: it docks into pgcDock again.
    DragTo(ControlForm->pnlTop, CentreOf(main->pnlDock));
    EXPECT_FALSE(ControlForm->isWindow());
    EXPECT_EQ(ControlForm->parentWidget(), main->pgcDock);
    EXPECT_FALSE(main->InfoPaneShown());
    EXPECT_FALSE(main->tabDock->isHidden());

    // A floating panel the user closes leaves the right-hand side alone: no WM_SHOW_DOCK 0.
    DragTo(main->tabDock, drop);
    ASSERT_TRUE(ControlForm->isWindow());
    static_cast<TUnsavedPage*>(ControlForm->PageForm(0))->Modified = false;
    QList<QPair<int, qintptr>> sent;
    SetHubReceiver(THubTarget::MainWindow, [&](int message, qintptr wParam, qintptr lParam) {
        sent.append({message, wParam});
        main->Dispatch(message, wParam, lParam);
    });
    EXPECT_TRUE(ControlForm->close());
    EXPECT_FALSE(sent.contains(QPair<int, qintptr>(WM_SHOW_DOCK, 0)));
    EXPECT_TRUE(sent.contains(QPair<int, qintptr>(WM_SHOW_INDEX, 0)));
    SetHubReceiver(THubTarget::MainWindow, [this](int message, qintptr wParam, qintptr lParam) {
        main->Dispatch(message, wParam, lParam);
    });
}

TEST_F(MainWindow, TheNavigatorDocksOnlyIntoItsPane)
{
    main->resize(1000, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    auto* navi = new TStandInNavi(main->pnlNavi);
    main->pnlNavi->layout()->addWidget(navi);
    TDockDragger* dock = main->MakeNavigatorDockable(navi);
    // pnlNavi takes a navigator and nothing else, and offers itself to a floating one only.
    EXPECT_TRUE(main->pnlNaviDockOver(navi));
    EXPECT_FALSE(main->pnlNaviDockOver(ControlForm));
    EXPECT_FALSE(main->pnlNaviGetSiteInfo(navi));

    DragTo(navi->pgcNavi->tabBar(), CentreOf(main->pnlDock)); // the panel's side does not take it
    EXPECT_TRUE(navi->isWindow());
    EXPECT_TRUE(main->pnlNaviGetSiteInfo(navi));
    EXPECT_FALSE(main->pnlNaviGetSiteInfo(ControlForm));
    const QPoint floated = navi->pos();
    DragTo(navi->stbStatus, CentreOf(main->pnlDock) + QPoint(30, 30));
    EXPECT_TRUE(navi->isWindow()); // moved, still floating
    EXPECT_NE(navi->pos(), floated);

    DragTo(navi->pgcNavi->tabBar(), CentreOf(main->pnlNavi));
    EXPECT_FALSE(navi->isWindow());
    EXPECT_EQ(navi->parentWidget(), main->pnlNavi);
    EXPECT_FALSE(dock->Floating());
    // The control panel cannot be docked there.
    EXPECT_FALSE(main->PanelDock->ManualDock(main->pnlNavi));
    EXPECT_EQ(ControlForm->parentWidget(), main->pgcDock);
}

// What a navigator asks of the control panel: here only whether the page was given the focus.
class TFocusCountingPanel : public INaviPanel {
public:
    int Focused = 0;
    bool PanelVisible() const override { return true; }
    bool PanelFloating() const override { return false; }
    int PageCount() const override { return 1; }
    bool FirstPageUsesIndex() const override { return true; }
    void ClearPages() override {}
    void HidePanel() override {}
    void SetChildCount(int) override {}
    void FocusActivePage() override { ++Focused; }
};

// With the navigator floating, Ctrl+Tab brings its window to the front on the index tree, then
// goes to the function tree, then on to the page; in the navigator's own window the key works too.
TEST_F(MainWindow, CtrlTabGoesThroughAFloatingNavigatorToThePage)
{
    main->resize(1000, 700);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    auto* navi = new TStandInNavi(main->pnlNavi);
    main->pnlNavi->layout()->addWidget(navi);
    TFocusCountingPanel panel;
    navi->SetPanel(&panel);
    navi->pgcNavi->setTabVisible(navi->pgcNavi->indexOf(navi->tabTreeData), true);
    TDockDragger* dock = main->MakeNavigatorDockable(navi);
    dock->ManualFloat(main->mapToGlobal(QPoint(60, 120)));
    ASSERT_TRUE(navi->isWindow());
    navi->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));

    navi->Dispatch(WM_NAVI_FOCUS, 0, 0);
    // A tool window counts as active beside its owner: wait for the keyboard itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == navi; }));
    EXPECT_EQ(navi->pgcNavi->currentWidget(), navi->tabTreeData);
    EXPECT_EQ(QApplication::focusWidget(), navi->tvTreeData);
    navi->Dispatch(WM_NAVI_FOCUS, 0, 0);
    EXPECT_EQ(navi->pgcNavi->currentWidget(), navi->tabTreeComp);
    EXPECT_EQ(QApplication::focusWidget(), navi->tvTreeComp);
    EXPECT_EQ(panel.Focused, 0);
    navi->Dispatch(WM_NAVI_FOCUS, 0, 0);
    EXPECT_EQ(panel.Focused, 1);

    // The navigator's own window takes the key while it floats; docked again, the main window's
    // serves alone.
    QList<QShortcut*> keys;
    for (QShortcut* key : navi->findChildren<QShortcut*>())
        if (key->key() == QKeySequence(int(Qt::CTRL) | int(Qt::Key_Tab)) && key->isEnabled())
            keys << key;
    ASSERT_EQ(keys.size(), 1);
    emit keys[0]->activated(); // the navigator is on its function tree: on to the page
    EXPECT_EQ(panel.Focused, 2);
    ASSERT_TRUE(dock->ManualDock(main->pnlNavi));
    for (QShortcut* key : navi->findChildren<QShortcut*>())
        EXPECT_FALSE(key->isEnabled());
}

TEST_F(MainWindow, ExitAsksAndThenClosesTheOpenFunction)
{
    OpenFunction();
    answers = {QMessageBox::No};
    EXPECT_FALSE(main->close());
    EXPECT_EQ(boxes, QStringList({QStringLiteral("确实要退出本系统吗?")}));
    EXPECT_FALSE(ControlForm->isHidden());

    // Yes, then the page's own question answered Cancel: the window stays.
    boxes.clear();
    answers = {QMessageBox::Yes, QMessageBox::Cancel};
    EXPECT_FALSE(main->close());
    EXPECT_EQ(boxes.size(), 2);
    EXPECT_FALSE(main->Closing);
    EXPECT_FALSE(ControlForm->isHidden());

    answers = {QMessageBox::Yes, QMessageBox::No};
    EXPECT_TRUE(main->close());
    EXPECT_TRUE(main->Closing);
    EXPECT_TRUE(ControlForm->isHidden());
    EXPECT_TRUE(navigator.contains(WM_FUNCTION_CLOSED));
}

TEST_F(MainWindow, ReloginClosesTheOpenFunctionFirstAndRestartsOnlyWhenItClosed)
{
    OpenFunction();
    answers = {QMessageBox::Cancel};
    main->actRelogin->trigger();
    EXPECT_EQ(restarts, 0);
    EXPECT_FALSE(ControlForm->isHidden());

    answers = {QMessageBox::No};
    main->actRelogin->trigger();
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(static_cast<TUnsavedPage*>(ControlForm->PageForm(0))->Cancelled, 1);
    EXPECT_FALSE(boxes.contains(QStringLiteral("确实要退出本系统吗?")));
    EXPECT_TRUE(main->Closing);
}

// F1 shows the help inside the client, so a desktop without a web browser shows it too; a help
// file that cannot be had says so.
TEST_F(MainWindow, F1ShowsTheHelpInsideTheClient)
{
    QTemporaryDir dir;
    qputenv("TEQA_CLIENT_DIR", dir.path().toUtf8());
    SysInfo.AppId = QStringLiteral("2");
    main->HelpFileName = QStringLiteral("TeqaClientX.html");
    main->show();
    try {
        main->ShowHelp();
        ADD_FAILURE() << "no help file, no failure";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法打开帮助文件"))) << e.message().toStdString();
    }

    const QString docs = ClientFolder(SysInfo.AppId) + QStringLiteral("Docs/");
    ASSERT_TRUE(QDir().mkpath(docs));
    QFile file(docs + main->HelpFileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<html><body><h1>帮助</h1><p>学籍管理的操作说明</p></body></html>");
    file.close();
    QTest::keyClick(main.get(), Qt::Key_F1);
    auto* viewer = main->findChild<THelpViewerForm*>();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->Browser->toPlainText().contains(QStringLiteral("学籍管理的操作说明")));
    qunsetenv("TEQA_CLIENT_DIR");
}

TEST_F(MainWindow, TheHelpMenuShowsOnlyItemsThatDoSomething)
{
    QStringList shown;
    for (QAction* a : main->popDohelp->actions())
        if (a->isVisible())
            shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(shown, (QStringList{QStringLiteral("帮助主题(F1)"), QStringLiteral("在线服务"), QStringLiteral("-"),
                                  QStringLiteral("关于...")}));
}

TEST_F(MainWindow, LinksAndTheCounterChangeColourUnderTheMouse)
{
    auto hover = [](QLabel* label, QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(label, &event);
        return LabelColor(label);
    };
    for (QLabel* link : {main->lblLoginInfo, main->lblRefresh}) {
        EXPECT_EQ(LabelColor(link), QColor(0x59, 0x59, 0xFF)) << link->objectName().toStdString();
        EXPECT_EQ(hover(link, QEvent::Enter), QColor(Qt::red));
        EXPECT_EQ(hover(link, QEvent::Leave), QColor(0x59, 0x59, 0xFF));
    }
    EXPECT_EQ(LabelColor(main->lblMsg), QColor(Qt::darkGreen));
    EXPECT_EQ(hover(main->lblMsg, QEvent::Enter), QColor(Qt::red));
    EXPECT_EQ(hover(main->lblMsg, QEvent::Leave), QColor(Qt::magenta));
    EXPECT_EQ(hover(main->lblMsg, QEvent::Enter), QColor(Qt::red));
    // A maroon counter keeps its colour; only a red one turns fuchsia on leaving.
    SetLabelColor(main->lblMsg, Qt::darkRed);
    EXPECT_EQ(hover(main->lblMsg, QEvent::Enter), QColor(Qt::darkRed));
    EXPECT_EQ(hover(main->lblMsg, QEvent::Leave), QColor(Qt::darkRed));
}

TEST_F(MainWindow, AFailureAfterAnAcceptedExitEndsTheProgramWithoutABox)
{
    int halts = 0;
    UiSeams::SetHaltHook([&] { ++halts; });
    SysInfo.UserId = QStringLiteral("u1");
    answers = {QMessageBox::No};
    main->close();
    UiSeams::HandleApplicationException(std::make_exception_ptr(AppError(QStringLiteral("退出前的失败"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(halts, 0); // exit declined: the failure is shown
    EXPECT_TRUE(boxes.contains(QStringLiteral("退出前的失败")));

    boxes.clear();
    answers = {QMessageBox::Yes};
    ASSERT_TRUE(main->close());
    UiSeams::HandleApplicationException(std::make_exception_ptr(AppError(QStringLiteral("退出后的失败"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(halts, 1);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("确实要退出本系统吗?")});
    UiSeams::SetHaltHook({});
}

TEST_F(MainWindow, UserLineNamesTheKindAndTheWeekday)
{
    const struct {
        const char* AppId;
        const char* Type;
        const char* Name;
    } kinds[] = {{"2", "1", "教育局管理员"}, {"4", "1", "教育厅管理员"}, {"2", "2", "教育局普通用户"},
                 {"4", "2", "教育厅用户"},   {"2", "3", "学校管理员"},   {"2", "4", "学校普通用户"},
                 {"4", "5", "中心校管理员"}, {"2", "6", ""}};
    for (const auto& k : kinds) {
        SysInfo.AppId = QString::fromLatin1(k.AppId);
        SysInfo.UserType = QString::fromLatin1(k.Type);
        EXPECT_EQ(TMainBaseForm::GetIdentityName(), QString::fromUtf8(k.Name)) << k.AppId << k.Type;
    }
    SysInfo.AppId = QStringLiteral("2");
    SysInfo.UserType = QStringLiteral("3");
    SysInfo.LoginName = QStringLiteral("xxuser");
    SysInfo.UserName = QStringLiteral("张老师");
    SysInfo.ServerDate = QStringLiteral("2026/12/13");
    main->ShowUserLine();
    EXPECT_EQ(main->UserLine(), QStringLiteral("当前用户:xxuser(张老师)   用户身份:学校管理员     2026/12/13 周日"));
    EXPECT_TRUE(main->lblMsg->text().isEmpty()); // no count without the message service
    EXPECT_FALSE(main->lblMsg->isEnabled());
}

TEST_F(MainWindow, CaptionEndsWithTheSchoolOrTheBureau)
{
    SysInfo.IsSchoolUser = true;
    SchoolInfo.XXMC = QStringLiteral("第一中学");
    EXPECT_TRUE(TMainForm::MainCaption().endsWith(QStringLiteral("-第一中学")));
    SysInfo.IsSchoolUser = false;
    SysInfo.UnitName = QStringLiteral("东城区");
    SysInfo.AppId = QStringLiteral("4");
    EXPECT_TRUE(TMainForm::MainCaption().endsWith(QStringLiteral("-东城区教育厅")));
    SysInfo.AppId = QStringLiteral("2");
    EXPECT_TRUE(TMainForm::MainCaption().endsWith(QStringLiteral("-东城区教育局")));
    // A central school names itself.
    SysInfo.IsCentralSchool = true;
    SchoolInfo.XXMC = QStringLiteral("城关中心学校");
    EXPECT_TRUE(TMainForm::MainCaption().endsWith(QStringLiteral("-城关中心学校")));
    SysInfo.IsCentralSchool = false;
    // The desktop appends the application's name to the window's title: the product once.
    const QString app = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(TMainForm::MainCaption().section(QLatin1Char('-'), 0, 0));
    EXPECT_EQ(TMainForm::WindowCaption(), QStringLiteral("东城区教育局"));
    QGuiApplication::setApplicationDisplayName(app);
}

} // namespace

#include "frames_main_tests.moc"
