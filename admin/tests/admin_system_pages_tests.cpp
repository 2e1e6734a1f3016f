// The system's pages driven against the demo county's server in-process: the log's deletion by
// range, the online users' refresh, the announcements' categories, checks, attachment and
// deletion, and the statistics reports' backup with its cancel.
#include "admin/tests/admin_fixture.h"

#include "admin/CfgJjFuncMFrm.h"
#include "admin/SysLogDelFrm.h"
#include "admin/SysLogMFrm.h"
#include "admin/SysNewsMFrm.h"
#include "core/widgets/CcEdit.h"
#include "shell/MainBFrm.h"
#include "admin/SysStaLFrm.h"
#include "core/DataUtils.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "server/procedures/admin/Admin.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/remoting/SessionStore.h"

#include <QComboBox>
#include <QAction>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_system_pages_tests {

using namespace managetest;

namespace {

// The node stands at level 1 under the demo county, ready to be handed to ChooseNode. The code is
// plain Latin-1 while the name is decoded as UTF-8, because the names passed in are Chinese and
// one of them is later compared within the panel's caption.
TNaviNode Category(const char* code, const char* name)
{
    TNaviNode n;
    n.Level = 1;
    n.Level0Code = QString::fromLatin1(server::demo::kCounty);
    n.Level1Code = QLatin1String(code);
    n.Level1Name = QString::fromUtf8(name);
    return n;
}

class SystemLogNewsPages : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        SignIn(server::demo::kBureauAdmin);
    }
    // Reads the server's own database and not a page's dataset, so a test can hold what a page
    // shows against what is really stored.
    QVariant Scalar(const QString& sql, const QVariantList& binds = {}) { return gateway->Db().Scalar(sql, binds); }
};

TEST_F(SystemLogNewsPages, TheLogIsDeletedBetweenTwoDaysAndTheDeletionIsLogged)
{
    OpenFunction({QStringLiteral("TSysLogManForm")}, QStringLiteral("系统日志"), 85);
    auto* page = Page<TSysLogManForm>(0);
    ASSERT_TRUE(page);
    // The label must carry the full count of the table, while the list itself holds just 100 rows;
    // the two are checked separately.
    const int total = Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG")).toInt();
    EXPECT_EQ(page->lblCount->text(), QString::number(total));
    EXPECT_EQ(page->cdsUserLogs.RecordCount(), 100);

    // An end before the start is refused in the dialog; the same day twice is a range. The days
    // are typed as eight digits after a click into each date, as a user types them.
    const QDate day = QDate::currentDate().addDays(-10);
    // Counts afresh at each call. EVENT_TIME is compared by its first ten characters, so an entry
    // at any hour of the day matches its ISO date.
    const auto onDay = [&] {
        return Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE substr(EVENT_TIME, 1, 10) = ?"), {day.toString(Qt::ISODate)}).toInt();
    };
    const int before = onDay();
    // A day without entries would make the later count of 0 prove nothing.
    ASSERT_GT(before, 0);
    // Starts one day after the end, which gives the reversed range. The dialog's driver below
    // captures this variable by reference, so setting it to the end day later turns the same
    // driver into a valid one-day range.
    QDate from = day.addDays(1);
    drive = [&](QDialog& d) {
        auto& form = static_cast<TSysLogDelForm&>(d);
        EXPECT_FALSE(form.dtpFrom->isEnabled()) << "全部删除 is chosen at first";
        // The dates start disabled, so the range is chosen before typing. The form is shown as
        // well, so that the line edit has its laid-out height when the click position is worked
        // out.
        form.rbRange->setChecked(true);
        form.show();
        for (const auto& [picker, date] : {std::pair{form.dtpFrom, from}, std::pair{form.dtpTo, day}}) {
            QLineEdit* line = picker->findChild<QLineEdit*>();
            // Three pixels from the left edge puts the cursor in the year, so the digits fill
            // year, month and day in turn: 20240305 becomes 5 March 2024.
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(3, line->height() / 2));
            QTest::keyClicks(picker, date.toString(QStringLiteral("yyyyMMdd")));
            EXPECT_EQ(picker->date(), date);
        }
        form.actOkExecute();
        return d.result();
    };
    // The dialog's refusal passes through the page's own delete call as an AppError, and the day's
    // entries must all still be there.
    EXPECT_THROW(page->actDeleteExecute(), AppError);
    EXPECT_EQ(onDay(), before);
    from = day;
    // Answers are taken from the front, one for each message. Clearing the messages first lets the
    // next check compare the whole list, so a second question would be noticed.
    answers = {QMessageBox::No};
    messages.clear();
    page->actDeleteExecute();
    // QString::arg fills both places marked %1 at once, so the day is given once although the text
    // shows it as start and end.
    EXPECT_EQ(messages, QStringList{QStringLiteral("将删除%1至%1之间的%2条系统日志，确实要删除系统日志吗?").arg(day.toString(Qt::ISODate)).arg(before)});
    EXPECT_EQ(onDay(), before) << "No deletes nothing";
    answers = {QMessageBox::Yes};
    page->actDeleteExecute();
    EXPECT_EQ(messages.last(), QStringLiteral("操作成功!"));
    EXPECT_EQ(onDay(), 0);
    // The deletion writes one entry of its own. With 500 entries in all and 20 on that day, 500 -
    // 20 + 1 = 481 remain.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG")).toInt(), total - before + 1);
    EXPECT_EQ(page->lblCount->text(), QString::number(total - before + 1)) << "the count follows the deletion";
    // The deletion's own entry must stand at the head of the list, which shows that the rows were
    // reloaded and not just the label.
    page->cdsUserLogs.First();
    EXPECT_EQ(FieldText(page->cdsUserLogs, "EVENTSM"), QStringLiteral("删除日志"));

    // The whole log: the question counts what goes, today's entries included.
    drive = [](QDialog& d) {
        // Confirming at once leaves the dialog's first choice, the deletion of everything, as it
        // is.
        static_cast<TSysLogDelForm&>(d).actOkExecute();
        return d.result();
    };
    answers = {QMessageBox::No};
    messages.clear();
    page->actDeleteExecute();
    EXPECT_EQ(messages, QStringList{QStringLiteral("将删除全部%1条系统日志，确实要删除系统日志吗?").arg(total - before + 1)});
}

TEST_F(SystemLogNewsPages, OnlineUsersAreReadAgainOnRefresh)
{
    remoting::SessionStore sessions;
    // Both the pointer and the lambda refer to the local session store, so this registration must
    // not outlive the test's body.
    server::procs::admin::SetOnlineSessions(QString::fromLatin1(server::demo::kCounty), &sessions, [&sessions] { return sessions.snapshot(); });
    const auto signIn = [&](const char* login) {
        remoting::Session s;
        s.loginName = QLatin1String(login);
        s.userName = QLatin1String(login);
        s.xxdm = QLatin1String(server::demo::kSchool1);
        s.sxm = QLatin1String(server::demo::kCounty);
        return sessions.create(s);
    };
    // This session exists before the page opens and gives its single row. The second one is
    // created afterwards and may appear only once the refresh has run.
    signIn(server::demo::kSchool1Admin);
    OpenFunction({QStringLiteral("TSysStatusListForm")}, QStringLiteral("当前用户状态"), 881);
    auto* page = Page<TSysStatusListForm>(0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->cdsUserStatus.RecordCount(), 1);
    signIn(server::demo::kSchool1User);
    EXPECT_EQ(page->cdsUserStatus.RecordCount(), 1) << "a snapshot";
    page->actRefresh->trigger();
    EXPECT_EQ(page->cdsUserStatus.RecordCount(), 2);
    // Withdraws the registration while the store is still alive; otherwise the server side would
    // keep a reference to a destroyed object.
    server::procs::admin::DropOnlineSessions(&sessions);
}

// Stops a file transfer at its second chunk.
class StopAtSecondChunk : public IProgressSink {
public:
    // True asks for the stop: position 1 goes on, position 2 and later end the transfer.
    bool Step(int position, const QString&) override { return position >= 2; }
};

TEST_F(SystemLogNewsPages, AnAnnouncementIsCheckedSavedGivenItsAttachmentWholeAndDeletedWithIt)
{
    OpenFunction({QStringLiteral("TSysNewsManForm")}, QStringLiteral("公告管理"), 880);
    auto* page = Page<TSysNewsManForm>(0);
    ASSERT_TRUE(page);
    // The bureau writes in its own category only.
    ChooseNode(Category("5", "学校动态"));
    // Another category can still be read, so its list opens although inserting is disabled.
    EXPECT_TRUE(page->cdsSysNews.Active());
    EXPECT_FALSE(page->actInsert->isEnabled());
    ChooseNode(Category("2", "教育局公告"));
    ASSERT_TRUE(page->actInsert->isEnabled());
    // The caption names the category chosen, not every one chosen before; the content box is
    // the panel's tallest.
    EXPECT_EQ(page->ControlPanel->windowTitle(), QStringLiteral("公告管理(教育局公告)"));
    auto* content = page->findChild<QWidget*>(QStringLiteral("cdbeXWNR"));
    auto* title = page->findChild<QWidget*>(QStringLiteral("cdbeTITLE"));
    ASSERT_TRUE(content && title);
    EXPECT_GE(content->height(), 6 * title->height());
    // The list shows each announcement's number and content; the unit signs in ten characters.
    QStringList titles;
    // Takes the titles from the grid's model for the columns on show, so a column that exists but
    // is hidden does not count.
    for (int c : page->dbgList->ShownColumns())
        titles << page->dbgList->model()->headerData(c, Qt::Horizontal).toString();
    for (const char* shown : {"序号", "标题", "内容"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(shown))) << shown << " of " << titles.join(u' ').toStdString();
    EXPECT_FALSE(page->dbgList->ShowRecNo());
    auto* unit = page->findChild<TCcDBEdit*>(QStringLiteral("cdbeXXMC"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->MaxLength(), 10);
    // The box must have room for a whole school year, or the text would be cut off.
    EXPECT_GE(page->cobXN->sizeHint().width(), page->cobXN->fontMetrics().horizontalAdvance(QStringLiteral("2026/2027")));

    // Leaves the dataset in a new row with the unit and JSDW already filled in; the cases below
    // overwrite the unit but keep working on this row.
    page->actInsert->trigger();
    TClientDataSet& ds = page->cdsSysNews;
    EXPECT_EQ(FieldText(ds, "XXMC"), QStringLiteral("教育局"));
    EXPECT_EQ(FieldText(ds, "JSDW"), QStringLiteral("111"));
    // The length rule counts two bytes for a Chinese character: the six of "示范县教育局" make 12 and
    // are refused, the five of "示范县教育" make 10 and just pass. Counted in UTF-8 those five would be
    // 15 bytes, so the last case also guards the way of counting.
    const struct {
        const char* Title;
        const char* Publisher;
        const char* Content;
        const char* Refusal; // empty: posted
    } cases[] = {{"", "教育局", "正文", "公告标题不能为空"},
                 {"通知", "", "正文", "发布单位不能为空"},
                 {"通知", "示范县教育局", "正文", "发布单位长度不能超过10个字节"},
                 {"通知", "示范县教育", "", "公告内容不能为空"},
                 {"通知", "示范县教育", "正文", ""}};
    for (const auto& c : cases) {
        // The cases share one row. A field can be set only while the dataset inserts or edits, so
        // Edit is called if the previous Post left neither state.
        if (ds.State() != dsInsert && ds.State() != dsEdit)
            ds.Edit();
        ds.FieldByName(QStringLiteral("TITLE"))->SetAsString(QString::fromUtf8(c.Title));
        ds.FieldByName(QStringLiteral("XXMC"))->SetAsString(QString::fromUtf8(c.Publisher));
        ds.FieldByName(QStringLiteral("XWNR"))->SetAsString(QString::fromUtf8(c.Content));
        // Stays empty unless Post throws, so one comparison covers both outcomes. An exception of
        // another type is not caught here and fails the test.
        QString refusal;
        try {
            ds.Post();
        } catch (const AppError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, QString::fromUtf8(c.Refusal)) << c.Publisher;
    }
    int boardRefreshes = 0;
    const auto savedRefresh = MainCommands().RefreshNewsBoard;
    // Installed after the posts above, so the single refresh counted belongs to the save. The
    // command is shared and the lambda refers to a local counter, which is why the saved one is
    // put back afterwards.
    MainCommands().RefreshNewsBoard = [&] { ++boardRefreshes; };
    ShortCut(Qt::Key_S);
    // The author sees the new announcement on the board without "刷新公告".
    EXPECT_EQ(boardRefreshes, 1);
    MainCommands().RefreshNewsBoard = savedRefresh;
    // The identifier ties the later steps together: it finds the stored row and also names the
    // attachment in the server's folder.
    const QString guid = FieldText(ds, "GUID_ID");
    EXPECT_EQ(Scalar(QStringLiteral("SELECT LRR_ID FROM SYS_NEWS WHERE GUID_ID = ?"), {guid}).toString(), SysInfo.UserId);

    // A file of two chunks: stopped after the first, the server never shows it and the row names none.
    const QString file = dir.filePath(QStringLiteral("通知.docx"));
    {
        // The inner block destroys the QFile before the upload, which flushes and closes it; the
        // upload then reads all 70000 bytes.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(70000, 'x'));
    }
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return file; });
    const QDir news(dir.filePath(QStringLiteral("server_files/News")));
    StopAtSecondChunk stop;
    RemoteServerDataModule->SetProgress(&stop);
    EXPECT_THROW(page->actFileExecute(), AppError);
    // The sink is a local object and would stop the next upload too, so it is taken off before the
    // second attempt.
    RemoteServerDataModule->SetProgress(nullptr);
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT FILENAME FROM SYS_NEWS WHERE GUID_ID = ?"), {guid}).toString().isEmpty());
    EXPECT_FALSE(news.exists(guid + QStringLiteral(".docx")));

    // The same announcement and file again: a stopped transfer must leave nothing behind that
    // blocks a complete one.
    page->actFileExecute();
    EXPECT_EQ(messages.last(), QStringLiteral("附件上传成功!"));
    // The row keeps the user's file name and the extension with its dot, while the stored file is
    // called by the identifier plus that extension.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT FILENAME || '|' || FILEEXT FROM SYS_NEWS WHERE GUID_ID = ?"), {guid}).toString(),
              QStringLiteral("通知.docx|.docx"));
    EXPECT_TRUE(news.exists(guid + QStringLiteral(".docx")));
    UiSeams::SetFileDialogHook({});

    // Deleting the announcement takes its file along.
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    // A row that is gone yields a null value, whereas an existing one would yield 1.
    EXPECT_TRUE(Scalar(QStringLiteral("SELECT 1 FROM SYS_NEWS WHERE GUID_ID = ?"), {guid}).isNull());
    EXPECT_FALSE(news.exists(guid + QStringLiteral(".docx")));
}

TEST_F(SystemLogNewsPages, AReportBackupCancelledStillClosesTheReportAndSaysNoSuccess)
{
    OpenFunction({QStringLiteral("TConfigJJFuncManForm")}, QStringLiteral("基教报表管理"), 846);
    auto* page = Page<TConfigJJFuncManForm>(0);
    ASSERT_TRUE(page);
    ASSERT_GE(page->cdsRep.RecordCount(), 2);
    page->actSave->trigger();
    // With an empty list value(-1) returns an empty string, so a missing message fails the
    // comparison; last() would be invalid there.
    EXPECT_EQ(failures.value(failures.size() - 1), QStringLiteral("请选择要备份的报表！"));

    // MAX reduces several rows of a report to the latest time and skips nulls, so the result is
    // null only if no row has a date.
    const auto stamp = [&](const QString& report) {
        return Scalar(QStringLiteral("SELECT MAX(LRRQ) FROM SYS_JJFUNC WHERE FuncBH = ?"), {report});
    };
    page->cdsRep.First();
    const QString first = FieldText(page->cdsRep, "FuncBH");
    page->cdsRep.Next();
    const QString second = FieldText(page->cdsRep, "FuncBH");
    // The first report was backed up long ago, the second never.
    gateway->Db().Exec(QStringLiteral("UPDATE SYS_JJFUNC SET LRRQ = NULL"));
    gateway->Db().Exec(QStringLiteral("UPDATE SYS_JJFUNC SET LRRQ = ? WHERE FuncBH = ?"),
                       {gateway->Db().ToDb(server::ColumnType::DateTime, QDateTime(QDate(2020, 1, 1), QTime(8, 0))), first});
    // Read back from the table, so the later comparison is between two values in the same stored
    // form.
    const QVariant old = stamp(first);
    // The dates were changed behind the page's back, so the list is loaded again before the
    // reports are selected.
    page->LoadList();
    page->actAll->trigger();
    // Yes to the question whether to back the first up again, then "终止" at its first school.
    UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
        messages << r.Text;
        // The question is a point where the test gets control inside the running backup. Setting
        // the flag here means it is already up when the first report's copying begins.
        if (r.Text.contains(QStringLiteral("已经备份过")))
            Progress2Form->Cancelled = true;
        return QMessageBox::Yes;
    });
    page->actSave->trigger();
    EXPECT_NE(stamp(first), old) << "the closing call of the stopped report";
    // The stop ends the whole run: the second report was selected as well but is never reached.
    EXPECT_TRUE(stamp(second).isNull());
    EXPECT_NE(messages.last(), QStringLiteral("已经成功备份所选的报表!"));
    EXPECT_FALSE(Progress2Form->isVisible());
    EXPECT_EQ(FieldText(page->cdsRep, "SELECT"), QStringLiteral("0")) << "the list was loaded again";
    // Puts back a hook that serves the queued answers, which the rest of the test needs; the one
    // above said Yes to everything.
    UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& r) {
        messages << r.Text;
        if (answers.empty())
            return QMessageBox::Ok;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    });

    // Run again to the end: the backed-up report asks first, and a No still ends in success.
    page->cdsRep.First();
    page->cdsRep.Edit();
    page->cdsRep.FieldByName(QStringLiteral("SELECT"))->SetAsString(QStringLiteral("1"));
    page->cdsRep.Post();
    answers = {QMessageBox::Yes, QMessageBox::No};
    page->actSave->trigger();
    // The question is the last message but one, so nothing else may be said between it and the
    // success.
    EXPECT_EQ(messages.value(messages.size() - 2), QStringLiteral("\"%1\" 已经备份过,是否需要重新备份?").arg(FieldText(page->cdsRep, "FuncName")));
    EXPECT_EQ(messages.last(), QStringLiteral("已经成功备份所选的报表!"));
}

} // namespace

} // namespace admin_system_pages_tests
