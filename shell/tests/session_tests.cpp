// A lost session against a record server on loopback over TLS: the server restarts while a
// function is open, the next call fails with "请先登录服务器", the user is offered to sign in
// again (the login dialog with the same server and user) and the open function loads afresh.
#include "shell/ControlFrm.h"
#include "core/forms/LoginFrm.h"
#include "shell/MainBFrm.h"
#include "shell/NaviFrm.h"
#include "shell/ShellHub.h"

#include "core/widgets/CcUi.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QElapsedTimer>
#include "server/core/DemoData.h"
#include "server/host/ServerRuntime.h"
#include "testdata/DemoCounty.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Its own namespace: the test files of a binary are compiled together.
namespace session_tests {

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kPassword = testdata::DemoPassword();
constexpr int kStudentFunction = 20; // 学生基本信息登记: county, school, classes, students
constexpr int kHealthFunction = 22;  // 学生体检登记, with an index tree of its own
constexpr int kMarkRole = Qt::UserRole + 77;

class SessionLost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(serverDir.isValid() && clientDir.isValid());
        qputenv("TEQA_CLIENT_DIR", clientDir.path().toUtf8());
        ReloadClientSettings();
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        options.db = serverDir.filePath(QStringLiteral("county.db"));
        ASSERT_TRUE(testdata::CopyDemoCounty(options.db));
        options.demo = true;
        options.demoPassword = kPassword;
        options.bindAddress = kLoopback;
        options.port = 0;
        options.httpPort = -1;
        options.dataDir = serverDir.path();
        options.workerThreads = 2;
        StartServer();
        options.port = server->port(); // a restart comes back on the same port

        RemoteServerDataModule = new TRemoteServerDataModule();
        RemoteServerDataModule->ChannelConfig().DirectPort = server->port();
        RemoteServerDataModule->ChannelConfig().TimeoutMs = 30000;
        RemoteServerDataModule->SetGateway(RemoteServerDataModule->MakeRemoteGateway(&context));
        RemoteServerDataModule->PinCertificate(kLoopback, server->fingerprint());

        UiSeams::InstallCentralHandler();
        UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
            boxes << r.Text;
            return (r.Buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        UiSeams::SetModalHook([this](QDialog& d) { return onModal ? onModal(d) : int(QDialog::Rejected); });
    }
    void TearDown() override
    {
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UiSeams::SetModalHook({});
        UiSeams::SetMessageHook({});
        CcUi::SetExceptionHook({});
        delete RemoteServerDataModule;
        RemoteServerDataModule = nullptr;
        server.reset();
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        qunsetenv("TEQA_CLIENT_DIR");
        ReloadClientSettings();
    }

    void StartServer()
    {
        server = std::make_unique<server::ServerRuntime>(options, [](const QString&) {});
        server->start();
    }
    void SignIn(const QString& name)
    {
        RemoteServerDataModule->ServerLogin(name, PasswordDigest(name, kPassword), server->port(), kLoopback);
    }
    // Lets the queued handlers of the failure run.
    static void Settle()
    {
        // The offer may wait on a short timer for the calls still on their way.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The school node of the open function's index tree (county, then its one school).
    QTreeWidgetItem* School() const
    {
        QTreeWidget* tree = main->Navi->tvTreeData;
        return tree->topLevelItemCount() == 1 && tree->topLevelItem(0)->childCount() == 1
                   ? tree->topLevelItem(0)->child(0)
                   : nullptr;
    }
    void ClickIndex(QTreeWidgetItem* item)
    {
        UiSeams::Guard([&] {
            main->Navi->tvTreeData->setCurrentItem(item);
            main->Navi->MouseApply = true;
            main->Navi->tvTreeDataClick();
        });
        main->Navi->MouseApply = false;
    }

    // Answers the login dialog of a new sign-in with the demo password; counts the dialogs.
    void SignInWhenAsked(int& logins)
    {
        onModal = [&logins](QDialog& d) {
            auto* login = qobject_cast<TLoginForm*>(&d);
            if (!login)
                return int(QDialog::Rejected);
            ++logins;
            login->cedtPassword->setText(kPassword);
            login->PasswordTyped = true;
            login->btnLogin->click();
            return login->result();
        };
    }

    QTemporaryDir serverDir, clientDir;
    server::ServerOptions options;
    std::unique_ptr<server::ServerRuntime> server;
    remoting::ClientContext context;
    std::unique_ptr<TMainBaseForm> main;
    QStringList boxes;
    std::function<int(QDialog&)> onModal;
};

// The page the user worked on stays, with its index tree: he is told that the step that found the
// session gone was not done, and does it again there.
TEST_F(SessionLost, AfterARestartTheUserSignsInAgainAndGoesOnOnThePage)
{
    const QString user = QString::fromLatin1(server::demo::kSchool1Admin);
    SignIn(user);
    const QString firstSession = SysInfo.SessionGuid;
    main = std::make_unique<TMainBaseForm>();
    ASSERT_NE(main->Navi, nullptr);
    HubSend(THubTarget::Navigator, WM_OPEN_FUNCTION_ID, kStudentFunction, 0);
    ASSERT_EQ(main->Navi->OpenedNodeId, kStudentFunction);
    QTreeWidgetItem* school = School();
    ASSERT_NE(school, nullptr);
    ASSERT_GT(school->childCount(), 0);
    school->setData(0, kMarkRole, true); // kept: the index tree is not loaded again

    // The server restarts: the session it gave is unknown to the new one.
    server.reset();
    StartServer();
    ASSERT_EQ(server->port(), options.port);

    int logins = 0;
    onModal = [&](QDialog& d) {
        auto* login = qobject_cast<TLoginForm*>(&d);
        if (!login)
            return int(QDialog::Rejected);
        ++logins;
        // The same server and user, neither to be changed.
        EXPECT_EQ(login->cobIP->currentText(), kLoopback);
        EXPECT_FALSE(login->cobIP->isEnabled());
        EXPECT_EQ(login->cedtUserName->text(), user);
        EXPECT_FALSE(login->cedtUserName->isEnabled());
        login->cedtPassword->setText(kPassword);
        login->PasswordTyped = true;
        login->btnLogin->click();
        return login->result();
    };
    ClickIndex(school->child(0)); // its students: the first call after the restart
    Settle();

    ASSERT_EQ(boxes.size(), 2) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("请先登录服务器"))) << boxes.first().toStdString();
    EXPECT_TRUE(boxes.last().contains(QStringLiteral("正在进行的那一步操作没有执行"))) << boxes.last().toStdString();
    EXPECT_EQ(logins, 1);
    EXPECT_FALSE(SysInfo.SessionGuid.isEmpty());
    EXPECT_NE(SysInfo.SessionGuid, firstSession);

    // The function is still open on the same page and tree, and the step works when repeated.
    EXPECT_EQ(main->Navi->OpenedNodeId, kStudentFunction);
    EXPECT_GT(ControlForm->PageCount(), 0);
    QTreeWidgetItem* kept = School();
    ASSERT_EQ(kept, school);
    EXPECT_TRUE(kept->data(0, kMarkRole).toBool());
    boxes.clear();
    ClickIndex(kept->child(0));
    Settle();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    EXPECT_GT(kept->child(0)->childCount(), 0);
}

// The login dialog of a new sign-in belongs to the main window, and a wrong password's refusal
// stands over it: neither goes to the screen's corner when no window is active just then.
TEST_F(SessionLost, TheNewSignInAndAWrongPasswordsRefusalStandOverTheMainWindow)
{
    SignIn(QString::fromLatin1(server::demo::kSchool1Admin));
    main = std::make_unique<TMainBaseForm>();
    HubSend(THubTarget::Navigator, WM_OPEN_FUNCTION_ID, kStudentFunction, 0);
    QTreeWidgetItem* school = School();
    ASSERT_NE(school, nullptr);
    server.reset();
    StartServer();

    QWidget* owner = nullptr;
    QList<QWidget*> boxParents;
    UiSeams::SetMessageHook([&](const UiSeams::TMessageRequest& r) {
        boxes << r.Text;
        boxParents << r.Parent;
        return (r.Buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    TLoginForm* shown = nullptr;
    onModal = [&](QDialog& d) {
        auto* login = qobject_cast<TLoginForm*>(&d);
        if (!login)
            return int(QDialog::Rejected);
        shown = login;
        owner = login->parentWidget();
        login->cedtPassword->setText(QStringLiteral("wrong"));
        login->PasswordTyped = true;
        login->btnLogin->click();
        login->cedtPassword->setText(kPassword);
        login->btnLogin->click();
        return login->result();
    };
    ClickIndex(school->child(0));
    Settle();

    EXPECT_EQ(owner, main.get());
    const auto refusal = std::find_if(boxes.begin(), boxes.end(), [](const QString& b) { return b.startsWith(QStringLiteral("用户名或口令不正确")); }) - boxes.begin();
    ASSERT_LT(refusal, boxes.size()) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(boxParents[refusal], shown);
    EXPECT_FALSE(SysInfo.SessionGuid.isEmpty());
}

// On the screen: a function is open, the server restarts, and the user's next step is another
// function of the tree, whose index tree makes the first call. The old function has closed by
// then; after signing in again the function clicked is open, not a caption over an empty panel.
TEST_F(SessionLost, AFunctionClickedAfterARestartOpensOnceTheUserSignsInAgain)
{
    SignIn(QString::fromLatin1(server::demo::kSchool1Admin));
    main = std::make_unique<TMainBaseForm>();
    main->resize(1200, 800);
    main->show();
    HubSend(THubTarget::Navigator, WM_OPEN_FUNCTION_ID, kStudentFunction, 0);
    ASSERT_EQ(main->Navi->OpenedNodeId, kStudentFunction);
    ASSERT_FALSE(main->InfoPaneShown());

    server.reset();
    StartServer();
    int logins = 0;
    SignInWhenAsked(logins);

    QTreeWidget* functions = main->Navi->tvTreeComp;
    QTreeWidgetItem* health = main->Navi->FindFunctionItem(kHealthFunction);
    ASSERT_NE(health, nullptr);
    for (QTreeWidgetItem* up = health->parent(); up; up = up->parent())
        up->setExpanded(true);
    functions->scrollToItem(health);
    QTest::mouseClick(functions->viewport(), Qt::LeftButton, {}, functions->visualItemRect(health).center());
    Settle();

    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.first().startsWith(QStringLiteral("请先登录服务器")));
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(main->Navi->OpenedNodeId, kHealthFunction);
    ASSERT_NE(ControlForm, nullptr);
    EXPECT_FALSE(ControlForm->isHidden());
    EXPECT_GT(ControlForm->PageCount(), 0);
    EXPECT_FALSE(main->InfoPaneShown());
    EXPECT_EQ(ControlForm->NodeId, kHealthFunction);
    EXPECT_GT(main->Navi->tvTreeData->topLevelItemCount(), 0);
}

// Declining the new sign-in after such a click leaves the news board, not the closed function's
// caption over an empty panel.
TEST_F(SessionLost, DecliningAfterAFailedOpeningShowsTheNewsBoard)
{
    SignIn(QString::fromLatin1(server::demo::kSchool1Admin));
    main = std::make_unique<TMainBaseForm>();
    main->resize(1200, 800);
    main->show();
    HubSend(THubTarget::Navigator, WM_OPEN_FUNCTION_ID, kStudentFunction, 0);
    ASSERT_FALSE(main->InfoPaneShown());
    server.reset();
    StartServer();
    UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
        boxes << r.Text;
        return QMessageBox::No;
    });
    HubSend(THubTarget::Navigator, WM_OPEN_FUNCTION_ID, kHealthFunction, 0);
    Settle();
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(main->InfoPaneShown());
    EXPECT_TRUE(ControlForm->isHidden());
    EXPECT_TRUE(main->Navi->tvTreeComp->isEnabled());
}

TEST_F(SessionLost, DecliningTheOfferLeavesTheSessionAsItWas)
{
    SignIn(QString::fromLatin1(server::demo::kSchool1Admin));
    main = std::make_unique<TMainBaseForm>();
    server.reset();
    StartServer();

    UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
        boxes << r.Text;
        return QMessageBox::No;
    });
    int logins = 0;
    onModal = [&](QDialog&) {
        ++logins;
        return int(QDialog::Rejected);
    };
    // Two failures in a row bring one question.
    const auto call = [] {
        RemoteServerDataModule->OpenServerProc(QStringLiteral("login_open_main_node"),
                                               {SysInfo.UserId, SysInfo.UserType, SysInfo.AppId, SysInfo.SXM, 1},
                                               SysInfo.AppId, QString());
    };
    UiSeams::Guard(call);
    UiSeams::Guard(call);
    Settle();
    EXPECT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_EQ(logins, 0);
    // Declined: the next failure asks again.
    UiSeams::Guard(call);
    Settle();
    EXPECT_EQ(boxes.size(), 2);
}

} // namespace

} // namespace session_tests
