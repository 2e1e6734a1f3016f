// The main window's own services against the demo server in-process: password change, settings,
// messages between users and the message counter, the news board with its archive, and attachments.
#include "core/ClientSettings.h"
#include "shell/LoginInfoFrm.h"
#include "shell/MainBFrm.h"
#include "shell/MsgDFrm.h"
#include "shell/MsgReplyFrm.h"
#include "shell/NewsFrm.h"
#include "shell/NewsShowFrm.h"
#include "shell/OpenDownFileFrm.h"
#include "shell/SetSystemFrm.h"

#include "localdb/AdoDm.h"
#include "platform/dataset/AppError.h"
#include "core/widgets/CcUi.h"
#include "core/widgets/InputMethodUtils.h"
#include "core/forms/LoginBFrm.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "platform/grid/DBGridEh.h"

#include "server/core/DemoData.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/shell/Shell.h"
#include "server/core/Store.h"
#include "testdata/DemoCounty.h"

#include <QFileInfo>
#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QTabBar>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QTabWidget>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <minizip/zip.h>

namespace demo = server::demo;

namespace {

// The digest of this password under a user's login name is what the demo accounts accept, so
// SignIn takes it as its default. Tests that type the old password into a form use it too.
const QString kDemoPassword = testdata::DemoPassword();

// The build's demo county; each test copies it.
QString DemoDatabase()
{
    return testdata::DemoCountyFile();
}

// Receives the files the desktop would open.
class TOpenedFiles : public QObject {
    Q_OBJECT
public:
    // Local paths in the order they were handed over. An empty list proves that nothing was
    // opened, which the attachment test relies on twice.
    QStringList Files;
public slots:
    // SetUp registers this slot with QDesktopServices by its name, "open". The lookup goes through
    // the meta-object, so the class needs Q_OBJECT, the moc include at the end and an unchanged
    // slot name.
    void open(const QUrl& url) { Files << url.toLocalFile(); }
};

// Runs each test against a private copy of the demo database behind an in-process gateway, so
// tests may change data freely. Dialogs, message boxes, file dialogs and file opening are all
// routed into the members below. A test therefore sets onModal before it triggers an action, lets
// the action run to its end, and then reads messages, opened or the server's tables.
class OfficeClientTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString filesDir;
    // Borrowed from the gateway that the data module owns. It is valid only until TearDown deletes
    // that module.
    server::Store* serverDb = nullptr;
    // Filled by the message hook and the exception hook alike, so an entry does not tell which of
    // the two it came from. Tests look at value(0) for the first entry, at last() for the newest,
    // or clear the list first when they compare all of it.
    QStringList messages;                     // message boxes and failures shown
    // Looked up anew for each dialog, so a test can swap the handler between two steps. A dialog
    // opened from inside another one reaches the same function, which then has to tell them apart
    // by type.
    std::function<int(QDialog&)> onModal;     // answers modal dialogs (default: reject)
    QStringList fileDialogNames;              // suggested names of save dialogs
    // While unset, the file dialog hook returns an empty path, the same result QFileDialog gives
    // when the user cancels.
    std::function<QString()> saveAnswer;
    TOpenedFiles opened;

    void SetUp() override
    {
        // The variable must be set before ReloadClientSettings runs, so that the reload works on
        // this test's folder and one test's saved settings do not reach the next.
        qputenv("TEQA_CLIENT_DIR", dir.filePath(QStringLiteral("client")).toUtf8());
        ReloadClientSettings();
        SysInfo = TSysInfo();
        SchoolInfo = TSchoolInfo();
        const QString db = dir.filePath(QStringLiteral("server.db"));
        ASSERT_TRUE(QFile::copy(DemoDatabase(), db));
        // QFile::copy carries the source's permissions over. If the demo file is read-only, the
        // copy would be too, and the tests that write to the database would fail.
        QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
        filesDir = dir.filePath(QStringLiteral("files"));
        server::procs::WriteOfficeDemoFiles(filesDir);
        TInProcessServerOptions options;
        options.DatabaseFile = db;
        options.FilesDir = filesDir;
        options.Library = TProcedureLibrary{server::ServerSchema(), server::RegisterAllProcedures};
        auto gateway = std::make_unique<TInProcessGateway>(options);
        // Taken before the gateway is moved into the data module. The move passes on ownership
        // only; the object stays where it is on the heap, so the pointer remains good.
        serverDb = &gateway->Db();
        RemoteServerDataModule = new TRemoteServerDataModule();
        RemoteServerDataModule->SetGateway(std::move(gateway));
        UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
            messages << r.Text;
            // A box that offers Yes is answered with Yes, so confirmations such as the one before
            // a deletion go through without help from the test. Other boxes get Ok.
            return (r.Buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        // Failures that reach the application's handler land in the same list as message boxes.
        // The flag passed along with the text is ignored.
        CcUi::SetExceptionHook([this](const QString& message, bool) { messages << message; });
        UiSeams::SetModalHook([this](QDialog& d) { return onModal ? onModal(d) : int(QDialog::Rejected); });
        UiSeams::SetFileDialogHook([this](const UiSeams::TFileDialogRequest& r) {
            fileDialogNames << r.Directory;
            return saveAnswer ? saveAnswer() : QString();
        });
        // File URLs go to the recorder instead of a desktop program. The handler is global to the
        // process, hence the matching unsetUrlHandler in TearDown.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    }

    // Undoes every global change made by SetUp. The hooks capture this fixture, so leaving one
    // installed would let a later dialog call into a destroyed object.
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        UiSeams::SetFileDialogHook({});
        UiSeams::SetModalHook({});
        UiSeams::SetMessageHook({});
        CcUi::SetExceptionHook({});
        // Only one test sets the chooser, but its lambda refers to that test's local variables.
        // Clearing it here also covers a test that ends early on a failed ASSERT.
        MsgRecipientChooser = {};
        delete RemoteServerDataModule;
        RemoteServerDataModule = nullptr;
        SysInfo = TSysInfo();
        // The variable is removed first and the settings are read again after it; the other way
        // round the reload would still use the temporary folder.
        qunsetenv("TEQA_CLIENT_DIR");
        ReloadClientSettings();
    }

    // Sends a digest made from the name and the password together, not the password itself. A
    // refused sign-in leaves as an AppError, which tests catch or rule out with EXPECT_NO_THROW.
    // Calling it again switches the user in the middle of a test.
    void SignIn(const char* login, const QString& password = kDemoPassword)
    {
        const QString name = QLatin1String(login);
        RemoteServerDataModule->ServerLogin(name, PasswordDigest(name, password), 212, QStringLiteral("127.0.0.1"));
    }
    // Reads the id straight from the database, past the procedures and their rights, so it works
    // whoever is signed in.
    QString UserId(const char* login)
    {
        return serverDb->Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(login)}).toString();
    }
};

TEST_F(OfficeClientTest, PasswordChangeThenSignInWithTheNewOne)
{
    SignIn(demo::kSchool1User);
    // Both values are captured by reference, so changing them between calls of ShowPasswordForm
    // changes what the same handler types.
    QString password = QStringLiteral("new-pass-7");
    QString confirm = QStringLiteral("other-9");
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSetSystemForm&>(d);
        EXPECT_EQ(f.cedtUserName->text(), QLatin1String(demo::kSchool1User));
        EXPECT_FALSE(f.btnReset->isVisible() && f.btnReset->isVisibleTo(&f));
        // The password page alone: no tab header over it.
        EXPECT_FALSE(f.pgcConfig->findChild<QTabBar*>()->isVisibleTo(&f));
        f.cedtOldPass->setText(kDemoPassword);
        f.cedtNewPass->setText(password);
        f.cedtConfirmPass->setText(confirm);
        f.actOk->trigger();
        return f.result();
    };
    ShowPasswordForm(); // the confirmation differs: nothing is sent
    EXPECT_EQ(messages.value(0), QStringLiteral("请确认[新密码]与[确认密码]完全一致"));
    // Password and confirmation are equal from here on, which gets past the first check. Three
    // characters then fall short of the minimum of 8.
    password = confirm = QStringLiteral("abc");
    ShowPasswordForm(); // too short: nothing is sent
    EXPECT_EQ(messages.last(), QStringLiteral("新密码至少需要8个字符!"));
    // The blanks are enough to satisfy the length of 8, so this message can only come from the
    // check for blanks.
    password = confirm = QStringLiteral("         ");
    ShowPasswordForm(); // blanks alone: nothing is sent
    EXPECT_EQ(messages.last(), QStringLiteral("密码不能全是空格"));
    // The old password still signs in, which proves that none of the three refused attempts
    // reached the server.
    EXPECT_NO_THROW(SignIn(demo::kSchool1User));
    // A wrong old password is the user's mistake, said as it stands (no database-failure heading).
    QString old = QStringLiteral("wrong-old-1");
    // The same answers without the checks of the page, but with the old password as a variable, so
    // that it can be wrong once and right the next time.
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSetSystemForm&>(d);
        f.cedtOldPass->setText(old);
        f.cedtNewPass->setText(password);
        f.cedtConfirmPass->setText(confirm);
        f.actOk->trigger();
        return f.result();
    };
    password = confirm = QStringLiteral("new-pass-7");
    ShowPasswordForm();
    EXPECT_EQ(messages.last(), QStringLiteral("旧密码不正确!"));
    // Only the old password differs from the attempt before, so the success shows that it alone
    // caused the refusal.
    old = kDemoPassword;
    ShowPasswordForm();
    EXPECT_EQ(messages.last(), QStringLiteral("密码修改成功!"));

    // A try block instead of EXPECT_THROW, because the text of the error is checked as well.
    // ADD_FAILURE does not throw, so a sign-in that wrongly succeeds is recorded and the test goes
    // on.
    try {
        SignIn(demo::kSchool1User);
        ADD_FAILURE() << "the old password signed in";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("用户名或口令不正确!"));
    }
    EXPECT_NO_THROW(SignIn(demo::kSchool1User, QStringLiteral("new-pass-7")));
    EXPECT_EQ(SysInfo.LoginName, QLatin1String(demo::kSchool1User));
}

TEST_F(OfficeClientTest, PageSizeIsStoredAsTypedAndShownWithinTheRange)
{
    QString typed;
    QString shown;
    // Switches the handler between two roles: with false it only reads the box and rejects, with
    // true it also types a value and confirms.
    bool save = false;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSetSystemForm&>(d);
        // Read before anything is typed, so it holds what the form made of the stored value when
        // it opened.
        shown = f.cedtPageSize->text();
        // No named input methods here: the page says so instead of showing an empty list, and
        // the note on restarting after a change has nothing to speak of.
        EXPECT_TRUE(f.sbxIme->isHidden());
        EXPECT_FALSE(f.lblNoIme->isHidden());
        EXPECT_TRUE(f.lblImeNote->isHidden());
        f.show();
        // Positions are only computed when the layout runs. Without activating it by hand, y() on
        // the next line could still be an unset position.
        f.pgcConfig->currentWidget()->layout()->activate();
        EXPECT_LT(f.lblNoIme->y(), 3 * f.lblNoIme->fontMetrics().height()) << "the note stands far below its heading";
        EXPECT_FALSE(InputMethodOn(f.cedtPageSize)); // digits only: the input method stays off
        if (!save)
            return int(QDialog::Rejected);
        // This choice must come back as the text XJFH under ShowCode3 when the stored settings are
        // checked below.
        f.rabXJFH[2]->setChecked(true);
        f.cedtPageSize->setText(typed);
        // QLineEdit reports typing through textEdited, but setText does not emit that signal. The
        // test therefore marks the box as edited itself.
        f.PageSizeEdited = true;
        f.actOk->trigger();
        return f.result();
    };
    // Passed by reference. It starts as true, so the check after the first save proves that the
    // call really sets it to false.
    bool reset = true;
    ShowSetSystemForm(reset);
    EXPECT_EQ(shown, QStringLiteral("100")); // stored 0 shows 100
    // The stored number and the displayed one follow different rules. 50 is stored as 50 but the
    // box shows 100 next time, 800 is stored as 800 and shown as 500, and 250 lies within the
    // range and stays 250. Text that is no number, or none at all, is stored as 100.
    const struct {
        const char* typed;
        int stored;
        const char* shownNext; // the box at the next opening
    } cases[] = {{"50", 50, "100"}, {"abc", 100, "100"}, {"", 100, "100"}, {"800", 800, "500"}, {"250", 250, "250"}};
    for (const auto& c : cases) {
        typed = QString::fromUtf8(c.typed);
        // Needed because the whole list is compared below: one save must give exactly one message,
        // with nothing left from the previous case.
        messages.clear();
        save = true;
        EXPECT_EQ(ShowSetSystemForm(reset), int(QDialog::Accepted)) << c.typed;
        EXPECT_FALSE(reset);
        EXPECT_EQ(messages, QStringList{QStringLiteral("已保存设置，需要重新打开当前窗体才能生效!")});
        // Never shown. A newly built form reads the settings from storage, so the checks see what
        // was saved and not what the closed dialog held.
        TSetSystemForm stored;
        EXPECT_EQ(ClientSetting::PageSize.Get(stored.CcRegIni), c.stored) << c.typed;
        EXPECT_EQ(stored.CcRegIni.ItemByName(QStringLiteral("ShowCode3"))->GetStringValue(), QStringLiteral("XJFH"));
        save = false;
        ShowSetSystemForm(reset);
        EXPECT_EQ(shown, QString::fromUtf8(c.shownNext)) << c.typed;
    }
}

TEST_F(OfficeClientTest, MessageCounterIsReadAgainWhenTheInboxClosesAndOnRefresh)
{
    SignIn(demo::kSchool1User);
    TMainBaseForm main(nullptr, false);
    const TUnreadCounts before = UnreadMessageCounts();
    // The handler below uses up two unread messages, one by reading and one by deleting, so fewer
    // than two would make the expected difference meaningless.
    ASSERT_GE(before.Messages, 2);
    EXPECT_EQ(main.lblMsg->text(), UnreadMessageText(before));

    // In the inbox one unread message is read and another deleted.
    MainCommands().ShowMsgForm = [](int kind, const QString& ime) { ShowMsgForm(kind, ime); };
    onModal = [&](QDialog& d) {
        auto* inbox = dynamic_cast<TMsgDForm*>(&d);
        if (!inbox)
            return int(QDialog::Rejected); // the opened message is closed again
        inbox->SetPage(TMsgDForm::pgNoRead);
        // Opens the current message as a second modal dialog, which comes back into this handler,
        // fails the cast to the inbox and is rejected. The message counts as read all the same.
        inbox->actStatusExecute();
        // The message just read has left the unread page, so the first row is now a different one.
        // That is why the count drops by 2 and not by 1. The question before the deletion is
        // answered with Yes by the message hook.
        inbox->cdsNoRead.First();
        inbox->actDelExecute();
        return int(QDialog::Rejected);
    };
    main.actMsg->trigger();
    const TUnreadCounts after = UnreadMessageCounts();
    EXPECT_EQ(after.Messages, before.Messages - 2);
    EXPECT_EQ(main.lblMsg->text(), UnreadMessageText(after));

    // A message that arrives meanwhile shows on "刷新公告".
    serverDb->Exec(QStringLiteral("UPDATE OA_MSG_USER SET SFREAD = ? WHERE USER_ID = ?"),
                   {QStringLiteral("否"), UserId(demo::kSchool1User)});
    // The update above went directly into the database, so the window cannot know of it until it
    // asks again.
    main.RefreshBoard();
    EXPECT_EQ(main.lblMsg->text(), UnreadMessageText(UnreadMessageCounts()));
    // Guards the line before it: if the update had changed no row, both texts would agree and the
    // refresh would have proved nothing.
    EXPECT_NE(main.lblMsg->text(), UnreadMessageText(after));
    MainCommands().ShowMsgForm = {};
}

// An item of the 消息 button's menu opens its window with the button drawn up, not pressed.
TEST_F(OfficeClientTest, TheMessageButtonIsNotLeftPressedUnderTheWindowItOpens)
{
    SignIn(demo::kSchool1User);
    TMainBaseForm main(nullptr, false);
    auto* button = main.findChild<QToolButton*>(QStringLiteral("tlbMessage"));
    ASSERT_TRUE(button);
    MainCommands().ShowMsgForm = [](int kind, const QString& ime) { ShowMsgForm(kind, ime); };
    // Hides the fixture's member of the same name; inside this test, opened is a counter of
    // dialogs.
    int opened = 0;
    // Starts as true so that the check below fails if the handler never runs.
    bool downWhileOpen = true;
    onModal = [&](QDialog&) {
        ++opened;
        downWhileOpen = button->isDown();
        return int(QDialog::Rejected);
    };
    // As a menu item is chosen: the menu closes, then the item runs, all inside the button's menu.
    QTimer::singleShot(0, &main, [&] {
        main.popMsg->hide();
        main.actMsg->trigger();
    });
    button->showMenu();
    EXPECT_GE(opened, 1);
    EXPECT_FALSE(downWhileOpen);
    EXPECT_FALSE(button->isDown());
    MainCommands().ShowMsgForm = {};
}

// A count the server cannot give must not read as "no new messages": the failure reaches the
// application's handler and the counter keeps what it showed.
TEST_F(OfficeClientTest, AFailingMessageCountIsReportedNotShownAsNoMessages)
{
    SignIn(demo::kSchool1User);
    TMainBaseForm main(nullptr, false);
    const QString shown = main.lblMsg->text();
    ASSERT_FALSE(shown.isEmpty());
    messages.clear();
    // Renaming the table makes the counting query fail while the connection and the sign-in stay
    // intact.
    serverDb->Exec(QStringLiteral("ALTER TABLE OA_MSG_USER RENAME TO OA_MSG_USER_GONE"), {});
    // The error has to pass through the method to its caller. Nothing is added to messages here,
    // which the count of exactly 1 further down depends on.
    EXPECT_THROW(main.RefreshMessageCount(), AppError);
    EXPECT_EQ(main.lblMsg->text(), shown);
    EXPECT_TRUE(main.lblMsg->isEnabled());

    // At creation the window is still made, and the failure is shown.
    TMainBaseForm second(nullptr, false);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(second.lblMsg->text().isEmpty());
    serverDb->Exec(QStringLiteral("ALTER TABLE OA_MSG_USER_GONE RENAME TO OA_MSG_USER"), {});
}

TEST_F(OfficeClientTest, MessageToTwoUsersReadRepliedAndDeleted)
{
    SignIn(demo::kBureauUser);
    // Pairs of user id and displayed name, in the order in which the names must later appear in
    // the receiver box, joined by a comma.
    const QList<QPair<QString, QString>> to{{UserId(demo::kSchool1User), QStringLiteral("王晓梅")},
                                            {UserId(demo::kSchool2User), QStringLiteral("第一初级中学教务员")}};
    // Stands in for the recipient dialog: it fills the dataset it is given and returns true for a
    // confirmed choice.
    MsgRecipientChooser = [&](TClientDataSet& users) {
        for (const auto& u : to) {
            users.Append();
            users.FieldByName(QStringLiteral("USER_ID"))->SetAsString(u.first);
            users.FieldByName(QStringLiteral("USER_FULL_NM"))->SetAsString(u.second);
            users.Post();
        }
        return true;
    };
    {
        TMsgDForm form;
        form.SetPage(TMsgDForm::pgNew);
        form.cedtTitle->setText(QStringLiteral("学籍核对"));
        form.memText->setPlainText(QStringLiteral("请本周内核对"));
        // Title and text are already filled in, so the missing recipients are the only reason left
        // for the refusal. The form keeps its contents, and the same message is sent a few lines
        // later.
        try {
            form.actSendMsgExecute();
            ADD_FAILURE() << "sent without recipients";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("请选择收信人"));
        }
        form.actSelectExecute();
        EXPECT_EQ(form.cedtReceiver->text(), QStringLiteral("王晓梅,第一初级中学教务员"));
        form.actSendMsgExecute();
        EXPECT_EQ(messages.last(), QStringLiteral("发送成功!"));
        // An emptied title shows that the page is ready for the next message after sending.
        EXPECT_TRUE(form.cedtTitle->text().isEmpty());
    }

    SignIn(demo::kSchool1User);
    // Counted before the message is opened; the check after the reply expects exactly one fewer.
    const int unread = UnreadMessageCounts().Messages;
    EXPECT_GE(unread, 1);
    TMsgDForm inbox;
    inbox.SetPage(TMsgDForm::pgNoRead);
    ASSERT_TRUE(inbox.cdsNoRead.Locate(QStringLiteral("TITLE"), QStringLiteral("学籍核对")));
    EXPECT_EQ(inbox.cdsNoRead.FieldByName(QStringLiteral("StatusCalc"))->AsString(), QStringLiteral("未读"));
    // Runs when the unread message is opened. The reply has to be started with actReplyExecute
    // before its text is filled in and confirmed, and the proposed title is the old one with a
    // prefix.
    onModal = [&](QDialog& d) {
        auto& reply = dynamic_cast<TMsgReplyForm&>(d);
        EXPECT_EQ(reply.memContent->toPlainText(), QStringLiteral("请本周内核对"));
        EXPECT_EQ(reply.cedtReplyTitle->text(), QStringLiteral("回复: 学籍核对"));
        reply.actReplyExecute();
        reply.memReply->setPlainText(QStringLiteral("已核对"));
        reply.actOk->trigger();
        return reply.result();
    };
    inbox.actStatusExecute();
    EXPECT_EQ(UnreadMessageCounts().Messages, unread - 1);
    EXPECT_FALSE(inbox.cdsNoRead.Locate(QStringLiteral("TITLE"), QStringLiteral("学籍核对"))); // queried again

    inbox.SetPage(TMsgDForm::pgRevice);
    ASSERT_TRUE(inbox.cdsRevice.Locate(QStringLiteral("TITLE"), QStringLiteral("学籍核对")));
    EXPECT_EQ(inbox.cdsRevice.FieldByName(QStringLiteral("SFREPLY"))->AsString(), QStringLiteral("是"));
    EXPECT_EQ(inbox.cdsRevice.FieldByName(QStringLiteral("StatusCalc"))->AsString(), QStringLiteral("已回复"));
    // The row's "删除" link deletes it.
    TDBGridEh* grid = inbox.Grids[TMsgDForm::pgRevice];
    // The column is looked up by its field name, so the test does not depend on the column order.
    // -1 means not found and stops the test before a wrong cell is clicked.
    int delColumn = -1;
    for (int c = 0; c < grid->ColumnCount(); ++c)
        if (grid->Column(c)->FieldName == QStringLiteral("DelCalc"))
            delColumn = c;
    ASSERT_GE(delColumn, 0);
    // Sends the grid's own signal for the cell instead of a mouse click, so the grid need not be
    // visible. The row is the one the Locate above moved to.
    emit grid->clicked(grid->model()->index(inbox.cdsRevice.CurrentRow(), delColumn));
    EXPECT_EQ(messages.last(), QStringLiteral("确定要删除当前记录吗?"));
    // Queries the server again, so the missing row proves a deletion there and not just one in the
    // local dataset.
    inbox.actSearchExecute();
    EXPECT_FALSE(inbox.cdsRevice.Locate(QStringLiteral("TITLE"), QStringLiteral("学籍核对")));

    // The sender sees the reply and who read the message.
    SignIn(demo::kBureauUser);
    TMsgDForm sender;
    sender.SetPage(TMsgDForm::pgRevice);
    EXPECT_TRUE(sender.cdsRevice.Locate(QStringLiteral("TITLE"), QStringLiteral("回复: 学籍核对")));
    sender.SetPage(TMsgDForm::pgSend);
    ASSERT_TRUE(sender.cdsSend.Locate(QStringLiteral("TITLE"), QStringLiteral("学籍核对")));
    // Two recipients, but only the first has signed in and opened the message, hence 2 sent and 1
    // read. The recipient's deletion does not lower either number for the sender.
    EXPECT_EQ(sender.cdsSend.FieldByName(QStringLiteral("COUNT_SEND"))->AsInteger(), 2);
    EXPECT_EQ(sender.cdsSend.FieldByName(QStringLiteral("COUNT_READ"))->AsInteger(), 1);
}

TEST_F(OfficeClientTest, PastTermsOfTheCombo)
{
    QComboBox combo;
    // Nothing is listed before this term, so the combo stays empty.
    FillPastTermCombo(QStringLiteral("2004/2005"), QStringLiteral("上"), &combo);
    EXPECT_EQ(combo.count(), 0);
    FillPastTermCombo(QStringLiteral("2005/2006"), QStringLiteral("下"), &combo);
    ASSERT_EQ(combo.count(), 3);
    // The list runs backwards from the term before the given one: for 2005/2006下 it begins with
    // 2005/2006上, followed by 2004/2005下. The text carries the word 学年, the item data does not.
    EXPECT_EQ(combo.itemText(0), QStringLiteral("2005/2006学年上"));
    EXPECT_EQ(combo.itemData(1).toString(), QStringLiteral("2004/2005下"));
    EXPECT_FALSE(combo.isEnabled());
}

TEST_F(OfficeClientTest, NewsBoardUnitPagesAndItems)
{
    SignIn(demo::kSchool1User);
    TNewsForm news;
    ASSERT_TRUE(news.LoadBoard());
    // The board arrives as an archive, and it must be gone once its contents are unpacked.
    EXPECT_FALSE(QFile::exists(TNewsForm::DocsFolder() + QStringLiteral("news.zip")));
    const QString board = news.Page.Html();
    EXPECT_TRUE(board.contains(QStringLiteral("关于做好本学期学籍管理工作的通知(示范县教育局 ")));
    // Server text is escaped; the bureau's unit shows 6 of its 8 board items.
    EXPECT_TRUE(board.contains(QStringLiteral("&lt;关于体质健康测试数据录入的提醒&gt;")));
    // Counts the links over all units on the board, 11 in total. An item too many in any unit
    // would break the sum.
    EXPECT_EQ(board.count(QStringLiteral("href=\"news.html?id=")), 6 + 3 + 2);
    EXPECT_TRUE(board.contains(QStringLiteral("newsm.html?unit=5")));

    news.LinkClicked(QUrl(QStringLiteral("newsm.html?unit=2")));
    EXPECT_EQ(news.NewsPage, 2);
    EXPECT_EQ(news.Page.Attribute(QStringLiteral("pageCount"), QStringLiteral("code")), QStringLiteral("3"));
    EXPECT_TRUE(news.Page.Html().contains(QStringLiteral("第1页/共3页")));
    // A full page holds 20 items and the third and last one holds 5, which makes 45 items for this
    // unit.
    EXPECT_EQ(news.NewsData.RecordCount(), 20);
    news.LinkClicked(QUrl(QStringLiteral("newsm.html?unit=2&page=3")));
    EXPECT_TRUE(news.Page.Html().contains(QStringLiteral("第3页/共3页")));
    EXPECT_EQ(news.NewsData.RecordCount(), 5);
    // The last page links back but not forward.
    EXPECT_TRUE(news.Page.Html().contains(QStringLiteral(">上一页<")));
    EXPECT_FALSE(news.Page.Html().contains(QStringLiteral("下一页")));

    QStringList shown;
    onModal = [&](QDialog& d) {
        shown << d.windowTitle();
        return int(QDialog::Accepted);
    };
    news.LinkClicked(QUrl(QStringLiteral("news.html?id=999999"))); // unknown item: nothing
    EXPECT_TRUE(shown.isEmpty());
    // Takes the id from the current row of the list page loaded above, so the title of the dialog
    // can be compared with that same row.
    news.LinkClicked(QUrl(QStringLiteral("news.html?id=") + news.NewsData.FieldByName(QStringLiteral("ID"))->AsString()));
    EXPECT_EQ(shown.value(0), news.NewsData.FieldByName(QStringLiteral("TITLE"))->AsString());

    // Without an id the link leads back to the board, which NewsPage marks as 1; the list of one
    // unit was 2.
    news.LinkClicked(QUrl(QStringLiteral("news.html")));
    EXPECT_EQ(news.NewsPage, 1);
}

TEST(NewsPage, ElementsByNameOrIdAndUnitLinks)
{
    // The sample mixes the cases the search has to handle: names and ids, an attribute written in
    // capitals, a name that is only a digit, and a div nested inside another.
    TNewsPage page(QStringLiteral("<p><a name=\"1\" href=\"#\"></a><a NAME=\"more12\" href=\"newsm.html\">更多</a>"
                                  "<span id=\"XWDWM\" code=\"\">x</span><div id=\"t\"><div>inner</div></div></p>"));
    EXPECT_TRUE(page.SetInnerText(QStringLiteral("1"), QStringLiteral("a<b>&")));
    EXPECT_TRUE(page.Html().contains(QStringLiteral(">a&lt;b&gt;&amp;</a>")));
    EXPECT_TRUE(page.SetAttribute(QStringLiteral("xwdwm"), QStringLiteral("code"), QStringLiteral("12")));
    EXPECT_EQ(page.Attribute(QStringLiteral("XWDWM"), QStringLiteral("code")), QStringLiteral("12"));
    EXPECT_TRUE(page.SetInnerHtml(QStringLiteral("t"), QStringLiteral("<li>n</li>")));
    // The replacement must reach to the outer closing tag. Stopping at the first one would leave a
    // stray closing div behind the new content.
    EXPECT_TRUE(page.Html().contains(QStringLiteral("<div id=\"t\"><li>n</li></div></p>")));
    EXPECT_FALSE(page.SetInnerText(QStringLiteral("missing"), QStringLiteral("x")));
    // A title of 17 characters is kept whole. The next one has 18 and is cut to 17 with three dots
    // added. Month and day are written without leading zeros.
    EXPECT_EQ(FormatNewsLine(QStringLiteral("一二三四五六七八九十一二三四五六七"), QStringLiteral("局"), QDate(2024, 3, 5)),
              QStringLiteral("一二三四五六七八九十一二三四五六七(局 2024/3/5)"));
    EXPECT_EQ(FormatNewsLine(QStringLiteral("一二三四五六七八九十一二三四五六七八"), QStringLiteral("局"), QDate(2024, 3, 5)),
              QStringLiteral("一二三四五六七八九十一二三四五六七...(局 2024/3/5)"));
}

TEST(NewsArchive, EntriesOutsideTheFolderAndLinksRefused)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("news.zip"));
    zipFile zip = zipOpen64(QFile::encodeName(archive).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    // Adds one entry under exactly the name given, without tidying it, which is how the entries
    // with unsuitable paths get into the archive.
    const auto add = [&](const char* name, const QByteArray& data, unsigned long external = 0) {
        zip_fileinfo info{};
        info.external_fa = external;
        zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(zip);
    };
    add("news.html", "<html>board</html>");
    add("../../x", "escaped");
    add("/tmp/abs-x", "absolute");
    // Backslashes are ordinary characters in a Unix file name, so this entry is only refused if
    // they are treated as separators too.
    add("img/..\\..\\y", "back");
    // The upper 16 bits of the external attributes hold the Unix file mode, here that of a
    // symbolic link. The entry's data is the path the link would point to.
    add("link", "/etc/passwd", 0120777ul << 16);
    add("img/logo.txt", "logo");
    zipClose(zip, nullptr);

    // Two levels deep and not yet created. From here ../../x would end up as a/x, the path checked
    // below.
    const QString target = dir.filePath(QStringLiteral("a/b/Docs"));
    const QStringList refused = UnpackNewsArchive(archive, target);
    // The refused names come back unchanged and in archive order. They do not stop the unpacking,
    // since img/logo.txt is the last entry and still arrives.
    EXPECT_EQ(refused, (QStringList{"../../x", "/tmp/abs-x", "img/..\\..\\y", "link"}));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/news.html")));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("/img/logo.txt")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a/x"))));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/link")));
    EXPECT_FALSE(QFile::exists(archive));
}

TEST_F(OfficeClientTest, AttachmentsOpenedAndSavedUnderTheirBaseName)
{
    SignIn(demo::kSchool1User);
    // Placed directly in the folder the gateway serves, so the script can be fetched like any
    // other attachment.
    QFile script(filesDir + QStringLiteral("/News/ATT-1.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho owned\n");
    script.close();

    // Sets the handler to click one button of the download dialog. The function pointer is
    // captured by value because the parameter is gone once press returns, while the handler runs
    // later.
    const auto press = [&](QPushButton* (*button)(TOpenDownFileForm&)) {
        onModal = [button](QDialog& d) {
            button(dynamic_cast<TOpenDownFileForm&>(d))->click();
            return d.result();
        };
    };
    press([](TOpenDownFileForm& f) { return f.bbtnOk; });
    // The stored name and the displayed name are separate arguments. The displayed one contains a
    // path, of which only b.sh may remain in messages and file names.
    ShowOpenDownFile(QStringLiteral("News\\"), QStringLiteral("ATT-1.sh"), QStringLiteral("a/../../b.sh"), QStringLiteral("示范县服务器"));
    EXPECT_TRUE(opened.Files.isEmpty());
    EXPECT_EQ(messages.value(0), QStringLiteral("无法打开b.sh!"));

    const QString target = dir.filePath(QStringLiteral("saved/b.sh"));
    QDir().mkpath(dir.filePath(QStringLiteral("saved")));
    saveAnswer = [&]() { return target; };
    press([](TOpenDownFileForm& f) { return f.btnSave; });
    ShowOpenDownFile(QStringLiteral("News\\"), QStringLiteral("ATT-1.sh"), QStringLiteral("a/../../b.sh"), QStringLiteral("示范县服务器"));
    EXPECT_EQ(QFileInfo(fileDialogNames.value(0)).fileName(), QStringLiteral("b.sh"));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("#!/bin/sh\necho owned\n"));
    // The content is saved byte for byte, but without any execute permission.
    EXPECT_FALSE(saved.permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther));
    // Hidden files are listed as well, so a temporary file left beside the saved one would be
    // noticed.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("saved"))).entryList(QDir::Files | QDir::Hidden), QStringList{"b.sh"});
    EXPECT_EQ(messages.last(), QStringLiteral("文件已保存在: \r\n") + target);
    EXPECT_TRUE(opened.Files.isEmpty());

    // A document opens from a private folder of its own.
    press([](TOpenDownFileForm& f) { return f.bbtnOk; });
    ShowOpenDownFile(QStringLiteral("News\\"), QStringLiteral("6F1C2B7E-3D44-4E7A-9A61-2B8C5D0E1A01.txt"),
                     QStringLiteral("要点.txt"), QStringLiteral("示范县服务器"));
    ASSERT_EQ(opened.Files.size(), 1);
    const QFileInfo file(opened.Files[0]);
    EXPECT_EQ(file.fileName(), QStringLiteral("要点.txt"));
    // Group and others have no read access to the folder, and others cannot enter it either.
    EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    EXPECT_FALSE(file.permissions() & QFile::ExeOwner);
    QDir(file.absolutePath()).removeRecursively();
}

} // namespace

#include "office_tests.moc"
