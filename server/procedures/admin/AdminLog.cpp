// The system administration's procedures: the system log (85), the users signed in now (881)
// and the backup of the statistics reports (846).
#include "server/procedures/admin/Admin.h"

#include "protocol/Admin.h"
#include "protocol/UserKind.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/statistics/Statistics.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/Packet.h"
#include "platform/remoting/SessionStore.h"

#include <utility>
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "server/rights/Units.h"

#include <QDate>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <mutex>
#include <optional>

namespace server::procs {

namespace admin {

namespace {

namespace lg = protocol::open_sys_user_log;
namespace st = protocol::open_sys_user_status;
namespace jj = protocol::open_sys_jjfunc;

constexpr int kLogNode = 85;
constexpr int kOnlineUsersNode = 881;
constexpr int kReportBackupNode = 846;
// The page says so beneath the list.
constexpr int kNewestEntries = 100;

QString LogTable()
{
    return QLatin1String(rights::kSystemLogTable);
}

// ---- System log

// A day typed as "yyyy-MM-dd" and nothing else: a date in the client's locale could be read as
// another day.
QDate IsoDay(const QString& text)
{
    const QDate day = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid() || day.toString(QStringLiteral("yyyy-MM-dd")) != text.trimmed())
        throw AppError(QStringLiteral("日期格式不正确（应为yyyy-MM-dd）：%1").arg(Shown(text)));
    return day;
}

// The first and the last day of a range to count or delete.
std::pair<QDate, QDate> DayRange(const ProcCall& call)
{
    const QDate from = IsoDay(call.Text("from"));
    const QDate to = IsoDay(call.Text("to"));
    if (to < from)
        throw AppError(QStringLiteral("结束日期不能小于开始日期!"));
    return {from, to};
}

// The units whose accounts' events and sessions the caller sees: the bureau's accounts see the
// whole county; a school its own, a central school its own and those it manages.
std::optional<QStringList> UnitsSeen(const ProcCall& call)
{
    if (protocol::IsBureau(call.Session.UserKind))
        return std::nullopt;
    QStringList units = rights::SchoolScope(call.Db, call.Session);
    if (!call.Session.XXDM.isEmpty() && !units.contains(call.Session.XXDM))
        units << call.Session.XXDM;
    return units;
}

// " WHERE XXDM IN (...)" of the units seen, with its values; empty for the whole county.
QString SeenWhere(const ProcCall& call, QVariantList& binds)
{
    const std::optional<QStringList> units = UnitsSeen(call);
    if (!units)
        return QString();
    QStringList marks;
    for (const QString& u : *units) {
        marks << QStringLiteral("?");
        binds << u;
    }
    return marks.isEmpty() ? QStringLiteral(" WHERE 1 = 0") : QStringLiteral(" WHERE XXDM IN (%1)").arg(marks.join(u','));
}

// The entries the caller sees, with "否" those of the two days' range: " WHERE ..." and its values.
QString EntriesWhere(const ProcCall& call, QVariantList& binds)
{
    QString where = SeenWhere(call, binds);
    if (call.Text("all") == No()) {
        const auto [from, to] = DayRange(call);
        where += (where.isEmpty() ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + QStringLiteral("EVENT_TIME >= ? AND EVENT_TIME < ?");
        binds << call.Db.ToDb(ColumnType::DateTime, from.startOfDay()) << call.Db.ToDb(ColumnType::DateTime, to.addDays(1).startOfDay());
    }
    return where;
}

QByteArray NewestEntries(const ProcCall& call)
{
    QVariantList binds;
    const QString where = SeenWhere(call, binds);
    return call.Db.QueryPacket(QStringLiteral("SELECT ID, USER_NM, USER_FULL_NM, XXMC, EVENTSM, EVENT_TIME, COMPUTER, IP FROM %1%2 "
                                              "ORDER BY ID DESC LIMIT %3")
                                   .arg(LogTable(), where)
                                   .arg(kNewestEntries),
                               binds);
}

ProcResult SystemLog(const ProcCall& call)
{
    Store& db = call.Db;
    switch (call.OpCode) {
    case lg::Newest:
        return ProcResult::FromPacket(NewestEntries(call));
    case lg::Total: {
        // With "否" and two days: the entries of those days, as the delete would take them.
        QVariantList binds;
        const QString where = EntriesWhere(call, binds);
        return ProcResult::FromPacket(SelectPacket(db, {{QStringLiteral("COUNT(*)"), QStringLiteral("ZS"), ColumnType::Integer}},
                                                   QStringLiteral("FROM %1%2").arg(LogTable(), where), binds));
    }
    case lg::Remove:
        break;
    default:
        UnknownOperation(call);
    }
    // Whoever holds the log prunes the entries he sees: the bureau the county's, a school or a
    // central school those of its units. The pruning stays on record.
    QString range;
    if (call.Text("all") == Yes()) {
        range = QStringLiteral("全部");
    } else if (call.Text("all") == No()) {
        const auto [from, to] = DayRange(call);
        range = from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至") + to.toString(QStringLiteral("yyyy-MM-dd"));
    } else {
        throw AppError(QStringLiteral("删除选项不正确：%1").arg(Shown(call.Text("all"))));
    }
    QVariantList binds;
    db.Exec(QStringLiteral("DELETE FROM %1%2").arg(LogTable(), EntriesWhere(call, binds)), binds);
    // The event's text is short; the range stands where a sign-in names its computer.
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventLogDeleted), range);
    return ProcResult::FromPacket(NewestEntries(call));
}

// ---- Online users

struct SessionSource {
    const void* Owner = nullptr;
    OnlineSessionSource Read;
};
std::mutex g_sessionsMutex;
QHash<QString, SessionSource> g_sessions; // by county

ProcResult OnlineUsers(const ProcCall& call)
{
    OnlineSessionSource read;
    {
        const std::lock_guard lock(g_sessionsMutex);
        read = g_sessions.value(Setting(call.Db, QLatin1String(core::kCfgCounty))).Read;
    }
    std::vector<remoting::Session> sessions = read ? read() : std::vector<remoting::Session>();
    std::sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) { return a.loginTime < b.loginTime; });
    TPacketWriter writer({Field(QStringLiteral("USER_ID"), ColumnType::Text, 36), Field(QStringLiteral("USER_NM"), ColumnType::Text, 30),
                          Field(QStringLiteral("USER_FULL_NM"), ColumnType::Text, 30), Field(QStringLiteral("XXMC"), ColumnType::Text, 60),
                          Field(QStringLiteral("APPSM"), ColumnType::Text, 100), Field(QStringLiteral("LOGIN_TIME"), ColumnType::DateTime),
                          Field(QStringLiteral("COMPUTER"), ColumnType::Text, 30), Field(QStringLiteral("IP"), ColumnType::Text, 15)});
    const std::optional<QStringList> units = UnitsSeen(call);
    for (const remoting::Session& s : sessions) {
        // Another county's visitors act here only through their tickets; they are not this county's users.
        if (s.extra.contains(QStringLiteral("delegatedFrom")))
            continue;
        if (units && !units->contains(s.xxdm))
            continue;
        writer.AddRow({s.userId, s.loginName, s.userName, rights::UnitName(call.Db, s.xxdm, s.sxm), s.appId, s.loginTime,
                       s.extra.value(QStringLiteral("computer")).toString().left(30), s.peerAddress.left(15)});
    }
    return ProcResult::FromPacket(writer.Packet());
}

// ---- Report backup

// The backup's calls are opened: an empty answer.
ProcResult Done()
{
    return ProcResult::FromPacket(TPacketWriter({Field(QStringLiteral("RESULT"), ColumnType::Text, 10)}).Packet());
}

const stats::Layout& RequireReport(const ProcCall& call)
{
    bool ok = false;
    const int report = call.Text("report").trimmed().toInt(&ok);
    const stats::Layout* layout = ok ? stats::FindLayout(report) : nullptr;
    if (!layout)
        throw AppError(QStringLiteral("报表不存在：%1").arg(Shown(call.Text("report"))));
    return *layout;
}

ProcResult ReportBackup(const ProcCall& call)
{
    Store& db = call.Db;
    // The backups are the county's record of the year: its bureau takes them.
    if (!protocol::IsBureau(call.Session.UserKind))
        throw AppError(QStringLiteral("只有教育局用户可以备份报表"));
    if (call.OpCode == jj::Reports)
        return ProcResult::FromPacket(SelectPacket(db,
                                                   {{QStringLiteral("0"), QStringLiteral("SELECT"), ColumnType::Integer},
                                                    {QStringLiteral("FuncBH"), QStringLiteral("FuncBH"), ColumnType::Text, 4},
                                                    {QStringLiteral("MIN(FuncName)"), QStringLiteral("FuncName"), ColumnType::Text, 40},
                                                    {QStringLiteral("MAX(LRRQ)"), QStringLiteral("LRRQ"), ColumnType::DateTime}},
                                                   QStringLiteral("FROM %1 GROUP BY FuncBH ORDER BY FuncBH").arg(QLatin1String(stats::kReports)),
                                                   {}));
    const stats::Layout& layout = RequireReport(call);
    const QString report = QString::number(layout.Report);
    const QString index = call.Text("index").trimmed();
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    if (index == QLatin1String("*")) {
        db.ExecCount(QStringLiteral("UPDATE %1 SET LRRQ = ? WHERE FuncBH = ?").arg(QLatin1String(stats::kReports)), {now, report});
        return Done();
    }
    const QList<stats::IndexRow> schools = stats::ReportIndex(db, call.Session, layout);
    const auto school = std::find_if(schools.begin(), schools.end(), [&](const stats::IndexRow& r) { return r.Code == index; });
    if (school == schools.end())
        throw AppError(QStringLiteral("学校%1不在报表KVJ%2的统计范围内").arg(Shown(index), report));
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QList<int> counts = stats::CountRow(db, layout, school->Code);
    QStringList columns{QStringLiteral("XN"), QStringLiteral("FuncBH"), QStringLiteral("BH"), QStringLiteral("BHDM"),
                        QStringLiteral("BHNAME"), QStringLiteral("LRRQ")};
    QVariantList values{year, report, call.Int("position"), school->Code, school->Name, now};
    QStringList marks(columns.size(), QStringLiteral("?"));
    for (int i = 0; i < counts.size(); ++i) {
        columns.append(QStringLiteral("X%1").arg(i + 1));
        values.append(counts[i]);
        marks.append(QStringLiteral("?"));
    }
    // The school's earlier backup of the year gives way to this one, in the call's transaction.
    // Both statements are kept prepared between calls: a report's backup runs them once a school.
    db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE XN = ? AND FuncBH = ? AND BHDM = ?").arg(QLatin1String(stats::kBackups)),
                 {year, report, school->Code});
    db.ExecCount(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(QLatin1String(stats::kBackups), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                 values);
    return Done();
}

} // namespace

void SetOnlineSessions(const QString& county, const void* owner, OnlineSessionSource sessions)
{
    const std::lock_guard lock(g_sessionsMutex);
    g_sessions.insert(county, {owner, std::move(sessions)});
}

void DropOnlineSessions(const void* owner)
{
    const std::lock_guard lock(g_sessionsMutex);
    for (auto it = g_sessions.begin(); it != g_sessions.end();)
        it = it.value().Owner == owner ? g_sessions.erase(it) : std::next(it);
}

void SeedSystemLogDemo(Store& db)
{
    // 300 events over the last 60 days: each account signs in and out, now and then mistypes.
    const QList<QVariantList> accounts = db.Rows(
        QStringLiteral("SELECT USER_ID, USER_NM, USER_FULL_NM, XXDM, SXM FROM %1 WHERE USER_NM IN (?, ?, ?, ?, ?, ?, ?) ORDER BY USER_NM")
            .arg(QLatin1String(core::kUserTable)),
        {QLatin1String(demo::kBureauAdmin), QLatin1String(demo::kBureauUser), QLatin1String(demo::kCentralSchoolAdmin),
         QLatin1String(demo::kSchool1Admin), QLatin1String(demo::kSchool1User), QLatin1String(demo::kSchool2Admin),
         QLatin1String(demo::kSchool2User)});
    if (accounts.isEmpty())
        return;
    const QDateTime start = QDate::currentDate().addDays(-60).startOfDay();
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO %1 (USER_ID, USER_NM, USER_FULL_NM, XXDM, XXMC, EVENTSM, EVENT_TIME, "
                                                 "COMPUTER, IP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                      .arg(LogTable()));
    for (int i = 0; i < 300; ++i) {
        const QVariantList& a = accounts[(i / 2) % accounts.size()];
        const int n = int(accounts.indexOf(a)) + 1;
        const QString event = i % 10 == 9 ? QString::fromUtf8(rights::kEventLoginFailed)
                              : i % 2 == 0 ? QString::fromUtf8(rights::kEventLogin)
                                           : QString::fromUtf8(rights::kEventLogout);
        // Two events an hour apart, five pairs a day from eight o'clock.
        const QDateTime when = start.addDays(i / 5).addSecs(8 * 3600 + (i % 5) * 5400 + (i % 2) * 3600);
        db.Run(insert, {a[0], a[1], a[2], a[3], rights::UnitName(db, TextOf(a[3]), TextOf(a[4])), event,
                        db.ToDb(ColumnType::DateTime, when), QStringLiteral("PC-%1").arg(n, 2, 10, QLatin1Char('0')),
                        QStringLiteral("192.168.1.%1").arg(10 + n)});
    }
}

void AddSystemProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(lg::Proc, rights::Nodes({kLogNode}))
                     .Open({lg::Newest, lg::Total}, SystemLog)
                     .OpenWrites(lg::Remove, SystemLog)
                     .Logs({lg::Remove}, QString::fromUtf8(rights::kEventLogDeleted)));
    registry.Add(Procedure(st::Proc, rights::Nodes({kOnlineUsersNode})).Open(st::Signed, OnlineUsers));
    registry.Add(Procedure(jj::Proc, rights::Nodes({kReportBackupNode}))
                     .Open(jj::Reports, ReportBackup)
                     .OpenWrites(jj::Backup, ReportBackup)
                     .Logs({jj::Backup}, QString::fromUtf8(rights::kEventReportsBackedUp)));
}

} // namespace admin

} // namespace server::procs
