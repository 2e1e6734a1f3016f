// The system administration on the server: the log as its page reads and prunes it, the users
// signed in now, and the statistics reports' backup.
#include "server/tests/ServerTestSupport.h"
#include "server/tests/procs_fixture.h"

#include "platform/remoting/SessionStore.h"
#include "protocol/Admin.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/admin/Admin.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/statistics/Statistics.h"
#include "server/rights/Rights.h"
#include "server/rights/Units.h"
#include "testdata/DemoCounty.h"

#include <QDate>
#include <functional>
#include <QUuid>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_system_tests {

using namespace server;
using namespace server::test;
using server::procs::No;
using server::procs::Yes;

namespace {

namespace lg = protocol::open_sys_user_log;
namespace jj = protocol::open_sys_jjfunc;

const QString kLog = QLatin1String(lg::Proc.Name);
const QString kBackup = QLatin1String(jj::Proc.Name);

// The fixture adds to ProcsTest what these tests share: a session for the bureau's administrator,
// a row count of the log table that ignores any unit, and days written relative to today.
class AdminSystemTest : public ProcsTest {
protected:
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }
    // Counts the table directly and not through the procedure, so it can serve as the independent
    // figure that the answers and the deletes are checked against.
    int LogRows() { return Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG")); }
    // Counts backwards from today, so Day(0) is today and Day(30) is thirty days ago, in the
    // yyyy-MM-dd form the log procedure requires of its dates.
    static QString Day(int daysAgo) { return QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd")); }
};

// The steps run from the narrowest delete to the widest: refusals that must leave the table as it
// was, one day, one school, then everything. Each successful step shrinks the log for the next, so
// the expected totals are read again between them.
TEST_F(AdminSystemTest, LogListedCountedAndPrunedByItsHolders)
{
    const SessionContext bureau = Bureau();
    // With at least 300 rows in the table, an answer of exactly 100 shows the page's limit and not
    // the size of the log.
    ASSERT_GE(LogRows(), 300) << "the demo county's log";
    const Answer newest = Open(bureau, kLog, Std(bureau, lg::Newest, {QString(), QString(), QString()}));
    EXPECT_EQ(newest.Fields, (QStringList{"ID", "USER_NM", "USER_FULL_NM", "XXMC", "EVENTSM", "EVENT_TIME", "COMPUTER", "IP"}));
    ASSERT_EQ(newest.Count(), 100);
    EXPECT_GT(newest.Value(0, QStringLiteral("ID")).toInt(), newest.Value(99, QStringLiteral("ID")).toInt());
    // The total comes back as the first cell of the first row. Three empty values set no filter,
    // so it must equal the whole table for the bureau.
    EXPECT_EQ(Open(bureau, kLog, Std(bureau, lg::Total, {QString(), QString(), QString()})).Rows.value(0).value(0).toInt(), LogRows());

    // Dates other than ISO days, a reversed range, another account: nothing is deleted.
    const int before = LogRows();
    const SessionContext school = Session(QLatin1String(demo::kSchool1Admin));
    // One request that must be refused: who asks, the delete-all option, the two days, and the
    // beginning of the message expected back.
    struct Refused {
        SessionContext Caller;
        QString All, From, To, Message;
    };
    // The three bad dates fail differently: 2024-13-01 has the right shape but no such month,
    // 01/02/2024 has another format, and 2024-1-05 lacks a leading zero. Day(1) to Day(2) runs
    // from yesterday back to the day before. The last two rows have their days in order, so it is
    // the empty option that must be refused.
    for (const Refused& r : QList<Refused>{{bureau, No(), "2024-13-01", Day(0), "日期格式不正确（应为yyyy-MM-dd）：2024-13-01"},
                                           {bureau, No(), "01/02/2024", Day(0), "日期格式不正确（应为yyyy-MM-dd）：01/02/2024"},
                                           {bureau, No(), "2024-1-05", Day(0), "日期格式不正确（应为yyyy-MM-dd）：2024-1-05"},
                                           {bureau, No(), Day(1), Day(2), "结束日期不能小于开始日期!"},
                                           {bureau, "", Day(2), Day(1), "删除选项不正确"},
                                           {school, "", Day(9), Day(1), "删除选项不正确"}}) {
        const QString message = Refusal(r.Caller, kLog, Std(r.Caller, lg::Remove, {r.All, r.From, r.To}));
        // Compares the beginning only, so the refusal may carry further text after the expected
        // words.
        EXPECT_TRUE(message.startsWith(r.Message)) << message.toStdString();
    }
    // Checked once after the loop, so it covers all the refused requests together.
    EXPECT_EQ(LogRows(), before);

    // One day, both ends included; the pruning is itself an entry of the log.
    const int ofDay = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE EVENT_TIME >= ? AND EVENT_TIME < ?"),
                            {Db().ToDb(ColumnType::DateTime, QDate::currentDate().addDays(-30).startOfDay()),
                             Db().ToDb(ColumnType::DateTime, QDate::currentDate().addDays(-29).startOfDay())});
    // The day was counted as a half-open range, from midnight thirty days ago up to but not
    // including the next midnight. It must hold rows, or the delete below would prove nothing.
    ASSERT_GT(ofDay, 0);
    // The same day as both start and end has to select that whole day, which shows that both ends
    // are included.
    EXPECT_EQ(Open(bureau, kLog, Std(bureau, lg::Total, {No(), Day(30), Day(30)})).Rows.value(0).value(0).toInt(), ofDay)
        << "the count the question names is what the delete takes";
    // Counting refuses a reversed range with the same message as deleting does.
    EXPECT_EQ(Refusal(bureau, kLog, Std(bureau, lg::Total, {No(), Day(1), Day(2)})), QStringLiteral("结束日期不能小于开始日期!"));
    const Answer left = Open(bureau, kLog, Std(bureau, lg::Remove, {No(), Day(30), Day(30)}));
    // The plus one is the entry the pruning writes about itself: with 300 rows and 4 on that day,
    // 297 remain.
    EXPECT_EQ(LogRows(), before - ofDay + 1);
    // Remove answers with the refreshed list, newest first, so row 0 is the entry just written.
    EXPECT_EQ(left.Value(0, QStringLiteral("EVENTSM")).toString(), QStringLiteral("删除日志"));
    // For a pruning the COMPUTER column holds the range that was deleted, start and end joined by
    // 至, and not a machine name.
    EXPECT_EQ(left.Value(0, QStringLiteral("COMPUTER")).toString(), Day(30) + QStringLiteral("至") + Day(30));
    EXPECT_EQ(left.Value(0, QStringLiteral("USER_NM")).toString(), QLatin1String(demo::kBureauAdmin));

    // A school's administrator holds the log of his school: he prunes its entries and no others.
    const QString s1 = QLatin1String(demo::kSchool1);
    // Counts the school's entries of all dates, because the delete-all option below is expected to
    // take them all.
    const int ofSchool = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE XXDM = ?"), {s1});
    ASSERT_GT(ofSchool, 0);
    // Read again, since the one-day pruning above has already changed the total.
    const int all = LogRows();
    // With the option set to Yes the days do not narrow the delete: both are today, yet every
    // earlier entry of the school must go too.
    Open(school, kLog, Std(school, lg::Remove, {Yes(), Day(0), Day(0)}));
    EXPECT_EQ(LogRows(), all - ofSchool + 1);
    // The one row left for the school is the entry of its own pruning, which carries the school's
    // XXDM.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE XXDM = ?"), {s1}), 1);

    // For the bureau the same request empties the whole table, including the entry the school's
    // pruning left a moment ago.
    Open(bureau, kLog, Std(bureau, lg::Remove, {Yes(), Day(0), Day(0)}));
    EXPECT_EQ(LogRows(), 1);
    // A delete of everything is recorded as 全部 where a limited one records its two days.
    EXPECT_EQ(Text(QStringLiteral("SELECT COMPUTER FROM SYS_USER_LOG")), QStringLiteral("全部"));
}

TEST_F(AdminSystemTest, OnlineUsersAreTheLiveSessions)
{
    remoting::SessionStore sessions;
    const QString county = QLatin1String(demo::kCounty);
    // The lambda holds the local store by reference, so the registration must be dropped before
    // the store goes out of scope. The store's address is what DropOnlineSessions is given to find
    // it again.
    procs::admin::SetOnlineSessions(county, &sessions, [&sessions] { return sessions.snapshot(); });
    // Returns what create gives back, which is the handle that remove needs to end this session.
    // No login time is set here.
    const auto signIn = [&](const char* login, const QString& xxdm) {
        remoting::Session s;
        s.loginName = QLatin1String(login);
        s.userName = QLatin1String(login);
        s.xxdm = xxdm;
        s.sxm = county;
        s.peerAddress = QStringLiteral("10.0.0.5");
        // The machine name travels in the session's extra values under the key computer and has to
        // come out in the COMPUTER column.
        s.extra.insert(QStringLiteral("computer"), QStringLiteral("PC-9"));
        return sessions.create(s);
    };
    signIn(demo::kSchool1Admin, QLatin1String(demo::kSchool1));
    const QString gone = signIn(demo::kSchool1User, QLatin1String(demo::kSchool1));
    // Two sessions were created and one is ended here, so the list must show exactly one.
    sessions.remove(gone); // signed out

    const SessionContext bureau = Bureau();
    const Answer online = Open(bureau, QLatin1String(protocol::open_sys_user_status::Proc.Name), Std(bureau, 1));
    // Dropped before the first ASSERT: a failing ASSERT leaves the test at once, and the
    // registration would then outlive the store it refers to.
    procs::admin::DropOnlineSessions(&sessions);
    ASSERT_EQ(online.Count(), 1);
    EXPECT_EQ(online.Value(0, QStringLiteral("USER_NM")).toString(), QLatin1String(demo::kSchool1Admin));
    // The session was given only the school's code, so the name in the answer has to be looked up
    // from it.
    EXPECT_EQ(online.Value(0, QStringLiteral("XXMC")).toString(), QString::fromUtf8(demo::kSchool1Name));
    EXPECT_EQ(online.Value(0, QStringLiteral("COMPUTER")).toString(), QStringLiteral("PC-9"));
    EXPECT_EQ(online.Value(0, QStringLiteral("IP")).toString(), QStringLiteral("10.0.0.5"));
    // The sign-in above sets no time, so a valid one shows that it is filled in on the way from
    // the store to the answer.
    EXPECT_TRUE(online.Value(0, QStringLiteral("LOGIN_TIME")).toDateTime().isValid());
    // Once its host is gone the list is empty.
    EXPECT_EQ(Open(bureau, QLatin1String(protocol::open_sys_user_status::Proc.Name), Std(bureau, 1)).Count(), 0);
}

// A school sees its own accounts' events and sessions; the county's are the bureau's.
TEST_F(AdminSystemTest, LogAndOnlineUsersAreScopedToTheCallersUnits)
{
    remoting::SessionStore sessions;
    const QString county = QLatin1String(demo::kCounty);
    procs::admin::SetOnlineSessions(county, &sessions, [&sessions] { return sessions.snapshot(); });
    const auto signIn = [&](const char* login, const char* xxdm) {
        remoting::Session s;
        s.loginName = QLatin1String(login);
        s.xxdm = QLatin1String(xxdm);
        s.sxm = county;
        sessions.create(s);
    };
    // One session in each of three units, so a school must see 1 and the bureau all 3.
    signIn(demo::kSchool1User, demo::kSchool1);
    signIn(demo::kSchool2User, demo::kSchool2);
    signIn(demo::kBureauUser, "999990");
    const QString online = QLatin1String(protocol::open_sys_user_status::Proc.Name);
    const QString school1 = QLatin1String(demo::kSchool1);
    // (account) -> the units of the log rows and sessions it sees; empty: the whole county.
    const struct {
        const char* Login;
        // Also decides the expected number of sessions below: 1 where a unit is named, 3 where the
        // list is empty.
        QStringList Units;
    } cases[] = {
        {demo::kSchool1Admin, {school1}},
        {demo::kSchool2Admin, {QLatin1String(demo::kSchool2)}},
        {demo::kBureauAdmin, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Login);
        const SessionContext s = Session(QLatin1String(c.Login));
        QStringList units = c.Units;
        // Turns the units into a condition for the comparison queries. An empty list becomes 1 =
        // 1, which matches every row; two units A and B would give XXDM IN ('A', 'B').
        const QString in = units.isEmpty() ? QStringLiteral("1 = 1") : QStringLiteral("XXDM IN ('%1')").arg(units.join(QStringLiteral("', '")));
        const Answer newest = Open(s, kLog, Std(s, lg::Newest, {QString(), QString(), QString()}));
        // The page stops at 100 rows, so a unit with 250 entries shows 100 and one with 40 shows
        // all 40.
        EXPECT_EQ(newest.Count(), std::min(100, Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE ") + in)));
        // Without at least one row the loop below would check nothing and still pass.
        EXPECT_GT(newest.Count(), 0);
        for (int r = 0; r < newest.Count(); ++r) {
            const QString user = newest.Value(r, QStringLiteral("USER_NM")).toString();
            // Looks up the unit through the user's account instead of the log row's own XXDM, so a
            // row is checked by who caused it as well as by how it was filed.
            const QString unit = Text(QStringLiteral("SELECT XXDM FROM SYS_USER WHERE USER_NM = ?"), {user});
            EXPECT_TRUE(units.isEmpty() || units.contains(unit)) << user.toStdString();
        }
        // Unlike the list, the total is not cut at 100 and must match the full count for the
        // caller's units.
        EXPECT_EQ(Open(s, kLog, Std(s, lg::Total, {QString(), QString(), QString()})).Rows.value(0).value(0).toInt(),
                  Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE ") + in));
        const Answer signedIn = Open(s, online, Std(s, 1));
        EXPECT_EQ(signedIn.Count(), units.isEmpty() ? 3 : 1);
    }
    // The checks in the loop are EXPECTs, so a failed one still reaches this call and the
    // registration does not outlive the local store.
    procs::admin::DropOnlineSessions(&sessions);
}

// Every administrative change leaves an entry of who made it, what it was and which record.
TEST_F(AdminSystemTest, AdministrativeChangesAreLoggedWithTheirRecord)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const SessionContext bureau = Bureau();
    const QString s1 = QLatin1String(demo::kSchool1);
    const QString staff = rights::GroupId(Db(), s1, {QStringLiteral("基本组"), QStringLiteral("教职工组")});
    const QString office = rights::GroupId(Db(), s1, {QStringLiteral("办公组")});
    // The account's id goes into the grade entry case below, while the log is expected to show the
    // login name js0101.
    const QString head = Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = 'js0101'"));
    const QString password = QStringLiteral("first-123");
    const QString userId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The ids are made here, outside the cases, so that the grant can name the group which the
    // case before it creates.
    const QString groupId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // (account, change) -> the entry it leaves.
    const struct {
        const char* What;
        SessionContext Caller;
        // Run by the loop in the order of the array, which matters: the grant needs the new group
        // to exist already.
        std::function<void()> Change;
        QString Event, Record;
    } cases[] = {
        {"a new account", admin,
         [&] {
             // The password is sent twice, as the digest made with the login name and, as the last
             // value, in plain form.
             Exec(admin, QStringLiteral("open_sys_userinfo_insertedit"),
                  Std(admin, 1, {s1, userId, QStringLiteral("newone"), QStringLiteral("新老师"), QStringLiteral("4"),
                                 LoginDigest(QStringLiteral("newone"), password), QString(), QString(), QString(), QString(), QString(),
                                 QString(), QString(), QString(), QString(), QString(), QString(), QString(), staff, Yes(), password}));
         },
         QStringLiteral("增加用户"), QStringLiteral("newone")},
        {"a new group", admin,
         [&] {
             Exec(admin, QStringLiteral("open_sys_group_insertedit"),
                  Std(admin, 1, {s1, groupId, QStringLiteral("语文组"), 1, office, QString(), QString()}));
         },
         QStringLiteral("增加用户组"), QStringLiteral("语文组")},
        {"a grant of the group", admin,
         [&] {
             TDeltaPacket delta;
             for (const char* f : {"GUID_ID", "GROUP_USER_ID", "SFUSER", "CPN_ID", "APP_ID"})
                 delta.Fields.append(TFieldDef{QLatin1String(f), ftString, 40});
             // Two rights go in one packet, and the loop still expects a single new entry: the log
             // counts the change, not its rows.
             for (const char* id : {"20", "21"}) {
                 TDeltaRow row;
                 // The size is taken before the row is appended, so the rows are numbered 1 and 2.
                 row.ChangeId = quint32(delta.Rows.size() + 1);
                 row.UpdateKind = ukInsert;
                 row.NewValues = {QUuid::createUuid().toString(QUuid::WithoutBraces), groupId, No(), QLatin1String(id), QStringLiteral("2")};
                 delta.Rows.append(row);
             }
             // An ASSERT returns only from the function it stands in, which must return void. Here
             // it ends the lambda, and the loop goes on with its own checks.
             ASSERT_TRUE(Apply(admin, QStringLiteral("SYS_RIGHT_FUNC"), delta).Applied);
         },
         QStringLiteral("修改权限"), QStringLiteral("语文组")},
        {"a teacher's grade entry", admin,
         [&] {
             Exec(admin, QStringLiteral("open_sys_right_cj"),
                  Std(admin, 41, {s1, QString(), QString(), head, QString(), QString(), QString(), QString(), QString(), QString()}));
         },
         QStringLiteral("修改权限"), QStringLiteral("js0101")},
        {"a county setting", bureau,
         [&] { Call(bureau, QStringLiteral("pub_save_sys_Config"), {QStringLiteral("HK_BKXNXQ"), QStringLiteral("2019/2020上")}); },
         QStringLiteral("修改设置"), QStringLiteral("HK_BKXNXQ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Taken anew for each case, since every change before it has added to the log.
        const int before = LogRows();
        c.Change();
        // The highest ID is the entry just written. It is read from the table itself, so the list
        // procedure plays no part in this check.
        const QList<QVariantList> entries =
            Db().Rows(QStringLiteral("SELECT USER_NM, EVENTSM, COMPUTER, XXMC FROM SYS_USER_LOG ORDER BY ID DESC LIMIT 1"));
        EXPECT_EQ(LogRows(), before + 1) << "one entry a change";
        // Has to stop the test on failure, because the lines below index the first row directly.
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0][0].toString(), c.Caller.LoginName);
        EXPECT_EQ(entries[0][1].toString(), c.Event);
        EXPECT_EQ(entries[0][2].toString(), c.Record);
        // The entry carries the name of the caller's unit, so the bureau's setting is filed under
        // the bureau and the other changes under the school.
        EXPECT_EQ(entries[0][3].toString(), server::rights::UnitName(Db(), c.Caller.XXDM, c.Caller.SXM));
    }
}

// A backup row is identified by school year, report number and school. The test runs the same
// backup twice, then one for all schools, then the requests that must be refused.
TEST_F(AdminSystemTest, ReportBackupReplacesTheSchoolsRowOfTheYear)
{
    const SessionContext bureau = Bureau();
    // Builds the values of a backup request. Below, position 2 goes with a single school's code
    // and position 1 with the asterisk that stands for all of them.
    const auto values = [&](const QString& report, const QString& index, int position) {
        return Std(bureau, jj::Backup, {report, index, position, QString(), QString(), QString(), QString(), QString()});
    };
    const Answer reports = Open(bureau, kBackup, Std(bureau, jj::Reports, {QString(), QString(), 0, QString(), QString(),
                                                                           QString(), QString(), QString()}));
    EXPECT_EQ(reports.Fields, (QStringList{"SELECT", "FuncBH", "FuncName", "LRRQ"}));
    ASSERT_GT(reports.Count(), 1);
    // Takes the first report offered, so the test does not depend on a particular report number.
    const QString report = reports.Value(0, QStringLiteral("FuncBH")).toString();
    const procs::stats::Layout& layout = *procs::stats::FindLayout(report.toInt());
    // The school comes from the report's own index, so it is one the report covers; the refusal
    // further down uses one that it does not.
    const QString school = procs::stats::ReportIndex(Db(), bureau, layout).value(0).Code;
    const QString year = procs::Setting(Db(), QLatin1String(server::core::kCfgSchoolYear));
    const QString rows = QStringLiteral("SELECT COUNT(*) FROM SYS_JJFUNC_BAK WHERE XN = ? AND FuncBH = ? AND BHDM = ?");

    Open(bureau, kBackup, values(report, school, 2));
    // A count can never be -5, so if the second run kept the old row instead of replacing it, the
    // comparison below would show it.
    Db().Exec(QStringLiteral("UPDATE SYS_JJFUNC_BAK SET X1 = -5 WHERE XN = ? AND FuncBH = ? AND BHDM = ?"), {year, report, school});
    Open(bureau, kBackup, values(report, school, 2)); // run again
    // A second row here would mean that the repeated backup added to the first instead of taking
    // its place.
    EXPECT_EQ(Count(rows, {year, report, school}), 1);
    // Count serves here to read the single number X1, not to count rows. It must equal the first
    // figure computed afresh for the school.
    EXPECT_EQ(Count(QStringLiteral("SELECT X1 FROM SYS_JJFUNC_BAK WHERE XN = ? AND FuncBH = ? AND BHDM = ?"), {year, report, school}),
              procs::stats::CountRow(Db(), layout, school).value(0));

    // Clearing LRRQ first means that a date found afterwards can only have been written by the
    // backup that follows.
    Db().Exec(QStringLiteral("UPDATE SYS_JJFUNC SET LRRQ = NULL WHERE FuncBH = ?"), {report});
    Open(bureau, kBackup, values(report, QStringLiteral("*"), 1));
    EXPECT_FALSE(Text(QStringLiteral("SELECT MAX(LRRQ) FROM SYS_JJFUNC WHERE FuncBH = ?"), {report}).isEmpty());

    // A school outside the report, another county's school, a school's account: refused.
    EXPECT_FALSE(Refusal(bureau, kBackup, values(report, QLatin1String(demo::kNeighbourSchool1), 2)).isEmpty());
    // The school and report are the ones that worked for the bureau, so the refusal can only be
    // due to the account.
    const SessionContext central = Session(QLatin1String(demo::kCentralSchoolAdmin));
    EXPECT_FALSE(Refusal(central, kBackup, Std(central, jj::Backup, {report, school, 2, QString(), QString(), QString(), QString(),
                                                                     QString()}))
                     .isEmpty());
}

// The administration's statements over PostgreSQL (skipped without TEQA_TEST_PG_URL): the same
// answers as on SQLite, and a save and a pruning that work there too.
TEST_F(AdminSystemTest, SameAnswersOnPostgreSQL)
{
    // The county is created empty-handed when no PostgreSQL is configured, and the test is then
    // skipped instead of failed.
    const auto county = PostgresCounty::Create();
    if (!county)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    Store& pg = county->Db();
    ProcedureRegistry& registry = county->Registry;
    const SessionContext onPg = DemoSession(pg, QLatin1String(demo::kBureauAdmin));
    const SessionContext onSqlite = Bureau();
    // Read once from SQLite and sent to both engines, so both are given the same statement text to
    // run.
    const QString jlSql = Text(QStringLiteral("SELECT MBSQL FROM SYS_MB WHERE CODE = 'JLJB'"));
    // The statistics procedure takes eight values, with a number in third place; listing the
    // reports needs none of them filled.
    const QVariantList eight{QString(), QString(), 0, QString(), QString(), QString(), QString(), QString()};
    const struct {
        const char* Proc;
        int Op;
        QVariantList Values;
    } calls[] = {{"open_mb_code", 1, {QString()}},
                 {"open_mb_code", 2, {jlSql}},
                 {"open_mb_code", 12, {QString()}},
                 {"open_mb_jf", 2, {QStringLiteral("02"), QString()}},
                 {"open_sys_user_log", 1, {QString(), QString(), QString()}},
                 {"open_sys_user_log", 2, {QString(), QString(), QString()}},
                 {"open_sys_jjfunc", 1, eight},
                 {"open_sys_news", 1, {onPg.XXDM, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), QStringLiteral("2")}}};
    for (const auto& c : calls) {
        SCOPED_TRACE(c.Proc);
        const QString name = QLatin1String(c.Proc);
        // Calls the registry directly, because the fixture's Open works on its own SQLite store.
        // Decode brings the result into the same form for comparison.
        const Answer a = Decode(registry.Call(pg, onPg, name, Std(onPg, c.Op, c.Values)).Data);
        const Answer b = Open(onSqlite, name, Std(onSqlite, c.Op, c.Values));
        EXPECT_EQ(a.Fields, b.Fields);
        EXPECT_EQ(a.Count(), b.Count());
        // Compares one sample cell, the second column of the first row. On an empty answer value()
        // yields an empty text on both sides, so the row counts above carry the check.
        EXPECT_EQ(a.Rows.value(0).value(1).toString(), b.Rows.value(0).value(1).toString());
    }

    const QString report = QStringLiteral("21");
    const procs::stats::Layout& layout = *procs::stats::FindLayout(21);
    const QString school = procs::stats::ReportIndex(pg, onPg, layout).value(0).Code;
    // Two runs of the same backup must leave one row on PostgreSQL too, which shows that the
    // replacing works there.
    for (int run = 0; run < 2; ++run)
        registry.Call(pg, onPg, kBackup, Std(onPg, jj::Backup, {report, school, 2, QString(), QString(), QString(), QString(), QString()}));
    EXPECT_EQ(pg.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_JJFUNC_BAK WHERE FuncBH = ? AND BHDM = ? AND XN = ?"),
                        {report, school, procs::Setting(pg, QLatin1String(server::core::kCfgSchoolYear))})
                  .toInt(),
              1);
    // Each kind of report counts the same rows on both engines.
    for (int number : {11, 21, 31, 41, 51, 61, 66, 71, 81}) {
        const procs::stats::Layout& kind = *procs::stats::FindLayout(number);
        // The schools are taken from the SQLite index and counted on both stores, so any school
        // that one engine counts differently is named in the failure.
        for (const procs::stats::IndexRow& row : procs::stats::ReportIndex(Db(), onSqlite, kind))
            EXPECT_EQ(procs::stats::CountRow(pg, kind, row.Code), procs::stats::CountRow(Db(), kind, row.Code))
                << number << " " << row.Code.toStdString();
    }

    // A one-row packet that inserts a new entry into the code table MB_XZ, to try the save path on
    // PostgreSQL.
    TDeltaPacket delta;
    for (const char* field : {"XZM", "XZSM"})
        delta.Fields.append(TFieldDef{QLatin1String(field), ftString, 20});
    TDeltaRow row;
    row.ChangeId = 1;
    row.UpdateKind = ukInsert;
    row.NewValues = {QStringLiteral("010"), QStringLiteral("新镇")};
    delta.Rows = {row};
    // Read before the save, because saving into the code table must raise the version kept for it
    // in SYS_MB by exactly one.
    const int version = pg.Scalar(QStringLiteral("SELECT Ver FROM SYS_MB WHERE CODE = 'XZ'")).toInt();
    EXPECT_TRUE(county->Resolver->Apply(onPg, QStringLiteral("MB_XZ"), delta, false).Rows.value(0).Applied);
    EXPECT_EQ(pg.Scalar(QStringLiteral("SELECT Ver FROM SYS_MB WHERE CODE = 'XZ'")).toInt(), version + 1);

    const int logged = pg.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG")).toInt();
    registry.Call(pg, onPg, kLog, Std(onPg, lg::Remove, {No(), Day(30), Day(30)}));
    // The pruning adds an entry of its own, so the total falls only if the day held at least two:
    // 300 rows less 2 plus 1 gives 299.
    EXPECT_LT(pg.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG")).toInt(), logged);
}

} // namespace

} // namespace admin_system_tests
