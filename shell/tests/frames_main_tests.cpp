// The main window: its routing of the shell's messages, exit and relogin (each closes the open
// function first), the user line and the caption.
#include "platform/dataset/AppError.h"
#include "shell/ControlFrm.h"
#include "core/forms/FormMessages.h"
#include "shell/MainFrm.h"
#include "shell/HelpViewerFrm.h"
#include "shell/NormalFrm.h"
#include "shell/PageRegistry.h"
#include "shell/ShellHub.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QGuiApplication>
#include <QCoreApplication>
#include <QTabBar>
#include <QDate>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QMenu>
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
        if (a->isVisible() && !a->isSeparator())
            shown << a->text();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("帮助主题(F1)"), QStringLiteral("在线服务"), QStringLiteral("关于...")}));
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
    // The desktop appends the application's name to the window's title: the product once.
    const QString app = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(TMainForm::MainCaption().section(QLatin1Char('-'), 0, 0));
    EXPECT_EQ(TMainForm::WindowCaption(), QStringLiteral("东城区教育局"));
    QGuiApplication::setApplicationDisplayName(app);
}

} // namespace

#include "frames_main_tests.moc"
