// The term rollover's and the server backup's pages driven as jyjadmin against the demo county's
// server in-process: the schools' readiness, a rollover refused by a school that is not ready, one
// that fails in a step and is run again, one that succeeds and restarts the program; the backup's
// proposed path, its checks, a backup, a failed one and the shrink.
#include "admin/tests/admin_fixture.h"

#include "admin/SysBakMFrm.h"
#include "admin/SysBakPathFrm.h"
#include "admin/SysXqxxMFrm.h"
#include "core/CcRegIni.h"
#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/remoting/RemoteChannel.h"
#include "server/procedures/admin/Admin.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

namespace admin_rollover_backup_tests {

using namespace managetest;

namespace {

// Opens the pages through the inherited fixture, feeds their questions from answers, scripts their
// dialogs through drive, and checks what the user was told in failures and messages. What the
// server stored is checked through the same gateway database that the pages work on. Server errors
// are provoked by failpoints, and a lost connection by a hook on the gateway's calls. Both
// failpoints are cleared after a test, so that one cannot leak into the next. The restart that
// ends a rollover is replaced by a counter.
class SystemPages : public AdminTest {
protected:
    // Starts at 0 for each test, since googletest builds a new fixture object for each one.
    int restarts = 0;

    // Signs in before the base class registers the pages. The restart hook is then swapped for a
    // lambda that only counts, so the test goes on after a successful rollover and can check that
    // the restart was asked for once.
    void RegisterAreaPages() override
    {
        SignIn(server::demo::kBureauAdmin);
        AdminTest::RegisterAreaPages();
        TSysXqxxManForm::Restart() = [this] { ++restarts; };
    }
    // Runs after a failed ASSERT too, which leaves the test body before its own reset line. A
    // rollover failpoint left set would go on throwing in later tests of the same process.
    void TearDown() override
    {
        server::procs::admin::SetRolloverFailpoint(nullptr);
        server::procs::admin::SetBackupFailpoint(nullptr);
        AdminTest::TearDown();
    }
    // Reads the setting from the database and not from the page, so the test sees what was really
    // stored.
    QString Stored(const char* key)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QLatin1String(key)}).toString();
    }
    // Called again after the data changed, to work with a page opened on the new state. Use the
    // pointer it returns from then on.
    TSysXqxxManForm* OpenRollover()
    {
        OpenFunction({QStringLiteral("TSysXqxxManForm")}, QStringLiteral("学年学期设置"), 86);
        return Page<TSysXqxxManForm>(0);
    }
    // Changes the rows whose SPLXM has no 2 at any place: 11110000 becomes 33330000, while
    // 12110000 stays as it is. A NULL would stay too, since NOT LIKE does not match it. Without
    // this step the rollover is refused.
    void DecidePendingChanges() { gateway->Db().Exec(QStringLiteral("UPDATE XS_YD_SP_TMP SET SPLXM = '33330000' WHERE SPLXM NOT LIKE '%2%'")); }
};

TEST_F(SystemPages, TheRolloverWaitsForEverySchoolThenMovesTheCountyAndRestarts)
{
    auto* page = OpenRollover();
    EXPECT_EQ(page->cedtCurrXN->text(), QStringLiteral("2024/2025"));
    EXPECT_EQ(page->actOK->text(), QStringLiteral("升级到2024/2025学年下学期"));
    // Kept for the status texts here and for the progress bar's maximum at the end of the test.
    const int schools = page->cdsSJInfo.RecordCount();
    ASSERT_GT(schools, 1);
    // The read-only list still counts its schools and follows the current one.
    EXPECT_EQ(panel->StatusText(1), QStringLiteral("共%1条，当前第1条").arg(schools));
    page->cdsSJInfo.SetRecNo(2);
    EXPECT_EQ(panel->StatusText(1), QStringLiteral("共%1条，当前第2条").arg(schools));
    QString notReady;
    // Keeps the first school that is not ready, in list order, as name and state joined without a
    // separator. That is the exact text the refusal is compared with below.
    for (page->cdsSJInfo.First(); !page->cdsSJInfo.Eof(); page->cdsSJInfo.Next())
        if (notReady.isEmpty() && FieldText(page->cdsSJInfo, "ZT") != QStringLiteral("可升级"))
            notReady = FieldText(page->cdsSJInfo, "XXMC") + FieldText(page->cdsSJInfo, "ZT");
    ASSERT_TRUE(notReady.contains(QStringLiteral("学籍变更"))) << "the demo's pending status changes";
    EXPECT_EQ(CutCells(*page->dbgHint), QStringList()) << CutCells(*page->dbgHint).join(u'\n').toStdString();
    // The button is enabled although a school is not ready: the refusal comes when the rollover is
    // started, not by greying the button.
    ASSERT_TRUE(page->actOK->isEnabled());

    // Answering No must end the run before the schools are checked, so not even the refusal for
    // the unready school may appear.
    answers = {QMessageBox::No};
    page->actOK->trigger();
    EXPECT_TRUE(failures.isEmpty()) << "No ends there";
    answers = {QMessageBox::Yes};
    page->actOK->trigger();
    ASSERT_EQ(failures.size(), 1);
    // takeFirst also empties the list, so the next size check counts new failures only.
    EXPECT_EQ(failures.takeFirst(), notReady);
    // The refused rollover left the term where it was.
    EXPECT_EQ(Stored("DQXQ"), QStringLiteral("上"));

    // A step fails on the server: the page gives the error and offers the run again, which goes on.
    DecidePendingChanges();
    page = OpenRollover();
    page->cdsSJInfo.SetRecNo(2);
    const QString second = FieldText(page->cdsSJInfo, "XXDM");
    // Called with a school's code and a step number, and throws for one pair only: the second
    // school of the list at step 3. The code is captured by value because the server keeps the
    // function after this statement.
    server::procs::admin::SetRolloverFailpoint([second](const QString& xxdm, int step) {
        if (xxdm == second && step == 3)
            throw AppError(QStringLiteral("磁盘已满"));
    });
    answers = {QMessageBox::Yes};
    page->actOK->trigger();
    ASSERT_EQ(failures.size(), 1);
    // Only the end is compared, as the page may put its own words before the server's error.
    EXPECT_TRUE(failures.takeFirst().endsWith(QStringLiteral("磁盘已满")));
    EXPECT_TRUE(page->dbgHint->isEnabled());
    EXPECT_TRUE(page->actOK->isEnabled());
    EXPECT_EQ(restarts, 0);
    // Has to go before the second run, which would otherwise stop at the same school and step
    // again.
    server::procs::admin::SetRolloverFailpoint(nullptr);

    messages.clear();
    // The successful run shows two messages, the question and then the welcome, so two answers are
    // queued. messages was cleared above, which makes the welcome messages[1].
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    page->actOK->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The two settings are joined to check them at once: the school year stays 2024/2025 and only
    // the term moves from 上 to 下.
    EXPECT_EQ(Stored("DQXN") + Stored("DQXQ"), QStringLiteral("2024/2025下"));
    EXPECT_EQ(restarts, 1);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("欢迎您进入新学期，系统已成功升级到2024/2025学年下学期！")));
    // The first bar's range depends on the number of schools: 4 schools would give 9. The second
    // bar's is fixed.
    EXPECT_EQ(Progress2Form->ProgressBar->maximum(), schools + 5);
    EXPECT_EQ(Progress2Form->ProgressBar2->maximum(), 11);
}

TEST_F(SystemPages, TheBackupDialogsChecks)
{
    // A date gives the same name with or without leading zeros, so 2009/3/1 and 2009-03-01 both
    // end in 20090301. A time of day is dropped, and an empty date gives an empty name, not one
    // without its date.
    const struct {
        const char* Date;
        const char* Name;
    } names[] = {{"2009-03-01", "vidavad20090301.bak"}, {"2009/3/1", "vidavad20090301.bak"}, {"2024-12-15 08:00", "vidavad20241215.bak"}, {"", ""}};
    for (const auto& n : names)
        EXPECT_EQ(DefaultBackupName(QString::fromUtf8(n.Date)), QString::fromUtf8(n.Name)) << n.Date;

    const QString folder = QStringLiteral("/srv/teqa/backup");
    // The folder is passed without its closing slash, but the refusals show it with one.
    // /srv/teqa/a.bak is refused although it shares the start of the path: the file must lie in
    // the folder itself. The path that ends in the slash passes the folder check and fails for its
    // missing file name.
    const struct {
        const char* Path;
        const char* Refusal; // nullptr: taken
    } paths[] = {{"/srv/teqa/backup/a.bak", nullptr},
                 {"a.bak", "请输入完整路径和文件名!"},
                 {"/tmp/a.bak", "备份文件只能保存在服务器的备份文件夹/srv/teqa/backup/中，请在该文件夹下输入文件名!"},
                 {"/srv/teqa/a.bak", "备份文件只能保存在服务器的备份文件夹/srv/teqa/backup/中，请在该文件夹下输入文件名!"},
                 {"/srv/teqa/backup/", "请输入文件名！"},
                 {"/srv/teqa/backup/a*b.bak", "文件名不能包括以下字符：\r\n\\ / : * ? < > | "},
                 {"/srv/teqa/backup/a:b.bak", "文件名不能包括以下字符：\r\n\\ / : * ? < > | "}};
    for (const auto& p : paths) {
        // Declared inside the loop, so an accepted path is compared with an empty text and not
        // with the refusal of the path before it.
        QString refusal;
        try {
            CheckBackupFileName(QString::fromUtf8(p.Path), folder);
        } catch (const AppError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, p.Refusal ? QString::fromUtf8(p.Refusal) : QString()) << p.Path;
    }
}

TEST_F(SystemPages, ABackupIsListedItsFolderProposedNextAndAFailureKeepsBoth)
{
    OpenFunction({QStringLiteral("TSysBakManForm")}, QStringLiteral("数据库备份"), 900);
    auto* page = Page<TSysBakManForm>(0);
    EXPECT_EQ(page->cdsBackUpInfo.RecordCount(), 3) << "the demo's history";
    EXPECT_EQ(panel->StatusText(0), QStringLiteral("数据状态: 只读"));
    EXPECT_TRUE(panel->StatusText(1).startsWith(QStringLiteral("共3条"))) << panel->StatusText(1).toStdString();
    const QString folder = server::procs::admin::BackupFolder(gateway->Db());
    // The name follows the server's date, not the clock of the client.
    const QString name = DefaultBackupName(SysInfo.ServerDate);
    QString proposed, leftOut, overLong;
    int disksWidth = 0, dialogWidth = 0;
    // Runs inside the page's dialog, in both backups of this test. Widget values are copied out
    // through the references because the checks come after the dialog has ended, and the second
    // run overwrites proposed with the new proposal.
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSysBakPathForm&>(d);
        disksWidth = f.dbgDisk->horizontalHeader()->length();
        dialogWidth = f.width();
        proposed = f.edtPath->text();
        leftOut = f.findChild<QLabel*>(QStringLiteral("lblLeftOut"))->text();
        // Inserts 240 characters in one piece, as a paste would. The limit is 200, and the memo
        // must stay empty instead of keeping the first 200. The real note is set afterwards.
        f.memoBZ->insertPlainText(QString(240, QChar(0x5907)));
        overLong = f.memoBZ->toPlainText();
        f.memoBZ->setPlainText(QStringLiteral("学期末"));
        f.actOk->trigger();
        return f.result();
    };
    answers = {QMessageBox::Yes};
    page->actBack->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(proposed, folder + QLatin1Char('/') + name) << "the server's backup folder at first";
    EXPECT_GT(dialogWidth, disksWidth) << "every column of the disks, the free space included, in sight";
    EXPECT_EQ(overLong, QString()) << "a note past the history's 200 characters is refused, not cut";
    EXPECT_TRUE(messages.contains(QStringLiteral("数据库备份成功！")));
    EXPECT_TRUE(leftOut.contains(QStringLiteral("公告附件、报表模板和帮助文件"))) << "the dialog says what the backup leaves out";
    EXPECT_EQ(page->cdsBackUpInfo.RecordCount(), 4);
    EXPECT_TRUE(panel->StatusText(1).startsWith(QStringLiteral("共4条"))) << panel->StatusText(1).toStdString();
    // The new backup is expected at the top of the list.
    page->cdsBackUpInfo.First();
    EXPECT_EQ(FieldText(page->cdsBackUpInfo, "BZ"), QStringLiteral("学期末"));

    // The same name again: asked to overwrite; this time it fails and nothing moves.
    server::procs::admin::SetBackupFailpoint([](const QString&) { throw AppError(QStringLiteral("磁盘已满")); });
    messages.clear();
    answers = {QMessageBox::Yes};
    page->actBack->trigger();
    ASSERT_EQ(failures.size(), 1);
    // Unlike the rollover page, this one shows its own fixed text and not the error thrown on the
    // server.
    EXPECT_EQ(failures.takeFirst(), QStringLiteral("备份失败！可能的原因是硬盘已满，或者已存在相同只读文件名等."));
    EXPECT_EQ(messages.value(0), QStringLiteral("备份文件已存在，是否覆盖? "));
    EXPECT_EQ(proposed, folder + QStringLiteral("/") + name) << "the folder of the last backup that succeeded";
    // Still the 4 of the successful backup: a failed one is not entered in the history.
    EXPECT_EQ(page->cdsBackUpInfo.RecordCount(), 4);
    TCcRegIni settings;
    settings.FileName = ClientIniFile(SysInfo.AppId);
    settings.Section = ClientRegistryKey(SysInfo.AppId) + QStringLiteral("\\Common");
    // The item is registered by name before LoadItems, which then fills it. The stored value is
    // the folder with its closing slash and without the file name.
    settings.RegItems().AddString(QStringLiteral("DBBackPath"));
    settings.LoadItems();
    EXPECT_EQ(settings.Item(QStringLiteral("DBBackPath")).GetStringValue(), folder + QLatin1Char('/'));

    messages.clear();
    answers = {QMessageBox::Yes};
    page->actShrink->trigger();
    // The whole list is compared, so a further message would fail the test as well.
    EXPECT_EQ(messages, (QStringList{QStringLiteral("确定要收缩数据库吗?"), QStringLiteral("数据库收缩成功！")}));
}

// The record server gone in the middle of the dialog: 备份 is refused with the failure, and the
// dialog stays open with the path and the note as typed, to be sent again once the server is back.
TEST_F(SystemPages, TheBackupDialogKeepsWhatWasTypedWhenTheServerCannotBeReached)
{
    navitest::CountingGateway* calls = KeepCalls();
    SignIn(server::demo::kBureauAdmin);
    OpenFunction({QStringLiteral("TSysBakManForm")}, QStringLiteral("数据库备份"), 900);
    auto* page = Page<TSysBakManForm>(0);
    bool down = false;
    // Lets calls through while down is false. It is captured by reference, so the dialog's script
    // below can cut the connection after the page and the dialog have loaded.
    calls->DuringCall = [&down](const QString&) {
        if (down)
            throw remoting::ChannelError(remoting::ChannelError::Kind::ConnectionFailed, QStringLiteral("连接失败"));
    };
    QString path, note;
    bool openAfter = false;
    int result = -1;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSysBakPathForm&>(d);
        // The changed name, ending in x.bak, tells a kept path from one that was reset to the
        // proposal.
        f.edtPath->setText(f.edtPath->text().replace(QStringLiteral(".bak"), QStringLiteral("x.bak")));
        f.memoBZ->insertPlainText(QStringLiteral("期末备份"));
        path = f.edtPath->text();
        down = true;
        QTest::mouseClick(f.bbtnOk, Qt::LeftButton);
        // Lets queued events run first, so that a close requested by the click would already show
        // in isVisible.
        QCoreApplication::processEvents();
        openAfter = f.isVisible();
        // 0 is the result of a dialog that was not accepted. The starting value -1 would show that
        // this script never ran.
        result = f.result();
        EXPECT_EQ(f.edtPath->text(), path);
        note = f.memoBZ->toPlainText();
        // The connection is back before the script returns, so later calls of the page cannot add
        // a second failure to the one counted below.
        down = false;
        return f.result();
    };
    page->actBack->trigger();
    EXPECT_TRUE(openAfter);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(note, QStringLiteral("期末备份"));
    // The error may be reported as a failure or as a plain message, so both lists are added up.
    // Exactly one report is expected.
    ASSERT_EQ(failures.size() + messages.size(), 1) << (failures + messages).join(u'\n').toStdString();
    EXPECT_TRUE((failures + messages).first().contains(QStringLiteral("连接失败"))) << (failures + messages).join(u'\n').toStdString();
}

} // namespace

} // namespace admin_rollover_backup_tests
