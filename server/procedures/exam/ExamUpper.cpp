// The upper exam server (teqa-server --exam-upper): the tables the counties report into, the
// procedures they read them with, and the province's results of the grade extraction. Only a
// county's own users reach it, each with a delegation ticket of the county's server, and every
// row read, written or deleted is that county's: reads are filtered by the ticket's exam region
// code (HKSXM), and a change set's rows must carry it on both sides. Inserting a key the county
// already holds replaces that row, so a window or a school sent again changes nothing and a run
// stopped anywhere is finished by reporting again.
#include "protocol/ExamUpper.h"
#include "server/procedures/exam/Exam.h"
#include "server/procedures/exam/ExamMakeup.h"
#include "server/procedures/exam/ExamRooms.h"

#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/records/Records.h"
#include "server/rights/DelegatedSaves.h"

#include "platform/dataset/AppError.h"

#include <QRegularExpression>

namespace server::procs {

namespace {

namespace up = protocol::upper;
using namespace exam;

// The entry years whose candidate and result tables the upper server keeps.
constexpr int kFirstYear = 20;
constexpr int kLastYear = 29;

struct UpperTable {
    QString County; // the county's table the rows come from
    QString Name;
    QStringList Key;
    int Function = kCountyNode; // whose tickets write it
};

const QStringList kTransferKey{QStringLiteral("KH"), QStringLiteral("ND"), QStringLiteral("PC")};
const QStringList kRoomKey{QStringLiteral("HKSXM"), QStringLiteral("ND"),     QStringLiteral("PC"),  QStringLiteral("NJM"),
                           QStringLiteral("XKM"),   QStringLiteral("ZXZHLB"), QStringLiteral("SCBH")};
const QStringList kOrderKey{QStringLiteral("HKSXM"), QStringLiteral("HKXXDM"), QStringLiteral("NJM"), QStringLiteral("XKM"),
                            QStringLiteral("ZXZHLB"), QStringLiteral("ND"),    QStringLiteral("PC")};

QString YearText(int year) { return QStringLiteral("%1").arg(year, 2, 10, QLatin1Char('0')); }

// Every table the counties report into (results excluded): the city's "_D" and the province's "_S".
QList<UpperTable> ReportTables()
{
    const QString candidates = QLatin1String(records::kProficiency);
    QList<UpperTable> tables{{candidates, candidates + QStringLiteral("_D"), {QStringLiteral("KH")}}};
    for (int y = kFirstYear; y <= kLastYear; ++y)
        tables.append({candidates, QStringLiteral("KS_JBXX_%1_s").arg(YearText(y)), {QStringLiteral("KH")}});
    for (const QString& suffix : {QStringLiteral("_D"), QStringLiteral("_S")}) {
        tables.append({QLatin1String(kTransfersOut), QLatin1String(kTransfersOut) + suffix, kTransferKey});
        tables.append({QLatin1String(kTransfersIn), QLatin1String(kTransfersIn) + suffix, kTransferKey});
        tables.append({QLatin1String(kRooms), QLatin1String(kRooms) + suffix, kRoomKey});
        tables.append({QStringLiteral("HK_XX_XK"), QStringLiteral("HK_XX_XK") + suffix, kOrderKey});
        // The make-up exam's: one row a candidate and subject, one order a school and subject.
        tables.append({QLatin1String(kMakeupRegistrations), QLatin1String(kMakeupRegistrations) + suffix,
                       {QStringLiteral("KH"), QStringLiteral("XKM")}, kMakeupCountyNode});
        tables.append({QLatin1String(kMakeupOrders), QLatin1String(kMakeupOrders) + suffix,
                       {QStringLiteral("HKSXM"), QStringLiteral("HKXXDM"), QStringLiteral("XKM"), QStringLiteral("ND"), QStringLiteral("PC")},
                       kMakeupCountyNode});
    }
    return tables;
}

QString ResultTable(int year) { return QStringLiteral("KS_JBXX_%1").arg(YearText(year)); }

// A county table's columns under another name, keyed by its natural key, with the report stamps.
// Nothing of the county's checks comes along: the rows are the county's copy.
void AddUpperTable(Schema& schema, const Schema& county, const UpperTable& t, bool changeSets)
{
    const TableDef* from = county.Table(t.County);
    if (!from)
        throw AppError(QStringLiteral("会考上级服务器的表%1缺少县区的表%2").arg(t.Name, t.County));
    TableDef& to = schema.AddTable(t.Name);
    for (ColumnDef c : from->Columns) {
        if (c.Type == ColumnType::Identity)
            continue;
        c.NotNull = t.Key.contains(c.Name, Qt::CaseInsensitive);
        c.ReadOnly = false;
        to.Columns.append(c);
    }
    for (const auto& [name, size] : {std::pair{"HKSXM", 6}, {"ND", 4}, {"PC", 1}})
        if (!to.Column(QLatin1String(name)))
            to.Text(QLatin1String(name), size, t.Key.contains(QLatin1String(name)) ? NotNull : 0u);
    to.Key(t.Key);
    to.Index({QStringLiteral("HKSXM")});
    if (changeSets)
        to.AllowChangeSets().ReplaceOnInsert({QLatin1String(kAuditEnteredBy), QLatin1String(kAuditEnteredOn)});
}

// The exam region code of the ticket's county: every row of the call is confined to it.
QString TicketRegion(Store& db, const SessionContext& s)
{
    if (!s.Delegated())
        throw AppError(QStringLiteral("会考上级服务器只接受县区服务器签发的委托凭证"));
    const QString code = TextOf(db.Scalar(QStringLiteral("SELECT SXM2 FROM MB_KVSX WHERE SXM = ?"), {s.DelegatedFrom})).trimmed();
    if (code.isEmpty())
        throw AppError(QStringLiteral("县区%1没有会考区域码").arg(s.DelegatedFrom));
    return code;
}

QString Columns(Store& db, const QString& table)
{
    QStringList names;
    for (const ColumnDef& c : db.GetSchema().Table(table)->Columns)
        names << c.Name;
    return names.join(QStringLiteral(", "));
}

// A table the caller names: one of the upper server's, by the fixed rule of its kind.
QString NamedTable(Store& db, const QString& name, const QRegularExpression& rule)
{
    const QString trimmed = name.trimmed();
    if (!rule.match(trimmed).hasMatch() || !db.GetSchema().Table(trimmed))
        throw AppError(QStringLiteral("数据表%1不是会考上级服务器的表").arg(Shown(trimmed.left(40))));
    return db.GetSchema().Table(trimmed)->Name;
}

QString CandidateTable(Store& db, const QString& suffix, const QString& entryYear)
{
    if (suffix == QLatin1String("_D"))
        return QLatin1String(records::kProficiency) + suffix;
    static const QRegularExpression rule(QStringLiteral("^KS_JBXX_\\d{2}_s$"), QRegularExpression::CaseInsensitiveOption);
    return NamedTable(db, QStringLiteral("KS_JBXX_%1_s").arg(entryYear), rule);
}

// The serial bounds of a window: lower < serial <= upper, so that windows touching at a bound
// take each candidate once.
QPair<int, int> Window(const QString& lower, const QString& upper)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
    if (!digits.match(lower).hasMatch() || !digits.match(upper).hasMatch())
        throw AppError(QStringLiteral("流水号范围%1-%2不正确").arg(Shown(lower), Shown(upper)));
    return {lower.toInt(), upper.toInt()};
}

const QString kSerial = QStringLiteral("CAST(SUBSTR(KH, 9, 4) AS INTEGER)");

// A subject as the grade-subject node shows it (997, 998 for the two of 自选综合).
QPair<QString, QString> NodeSubject(const QString& shown)
{
    if (shown == QLatin1String("997"))
        return {QStringLiteral("999"), QStringLiteral("1")};
    if (shown == QLatin1String("998"))
        return {QStringLiteral("999"), QStringLiteral("2")};
    return {shown, QStringLiteral("*")};
}

ProcResult Report(const ProcCall& call, const QString& suffix)
{
    Store& db = call.Db;
    const QString county = TicketRegion(db, call.Session);
    if (call.Text("county").trimmed() != county)
        throw AppError(QStringLiteral("上报的县区码%1不是本县区的会考区域码%2").arg(Shown(call.Text("county")), county));
    const QString njm = call.Text("grade").trimmed(), year = call.Text("entryYear").trimmed();
    const QString school = call.Text("examSchool").trimmed();
    const auto packet = [&](const QString& sql, const QVariantList& binds) { return ProcResult::FromPacket(db.QueryPacket(sql, binds)); };
    const auto byCount = [&](const QString& table) {
        return packet(QStringLiteral("SELECT SUBSTR(KH, 3, 6) AS hkxxdm, COUNT(*) AS rs FROM %1 WHERE HKSXM = ? AND SUBSTR(KH, 1, 2) = ? "
                                     "GROUP BY SUBSTR(KH, 3, 6) ORDER BY 1")
                          .arg(table),
                      {county, year});
    };
    const auto ofSchool = [&](const QString& table) {
        return packet(QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ? AND SUBSTR(KH, 1, 2) = ? AND SUBSTR(KH, 3, 6) = ? ORDER BY KH")
                          .arg(Columns(db, table), table),
                      {county, year, school});
    };
    const QString rooms = QLatin1String(kRooms) + suffix, orders = QStringLiteral("HK_XX_XK") + suffix;
    switch (call.Int("operation")) {
    case up::Candidates: {
        const QString table = CandidateTable(db, suffix, year);
        const auto [lower, upper] = Window(call.Text("lower").trimmed(), call.Text("upper").trimmed());
        return packet(QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ? AND SUBSTR(KH, 1, 2) = ? AND SUBSTR(KH, 3, 6) = ? "
                                     "AND %3 > ? AND %3 <= ? ORDER BY KH")
                          .arg(Columns(db, table), table, kSerial),
                      {county, year, school, lower, upper});
    }
    case up::CandidatesView: {
        const QString table = CandidateTable(db, suffix, year);
        const auto [xkm, category] = NodeSubject(call.Text("subject").trimmed());
        RequireSubject(xkm, category);
        return packet(QStringLiteral("SELECT SUBSTR(KH, 3, 6) AS hkxxdm, MAX(XXMC) AS xxmc, COUNT(*) AS rs, "
                                     "SUM(CASE WHEN KSCS_%1 = 3%2 THEN 1 ELSE 0 END) AS bms FROM %3 "
                                     "WHERE HKSXM = ? AND SUBSTR(KH, 1, 2) = ? GROUP BY SUBSTR(KH, 3, 6) ORDER BY 1")
                          .arg(xkm, category == QLatin1String("*") ? QString() : QStringLiteral(" AND ZXZHLB = '%1'").arg(category), table),
                      {county, year});
    }
    case up::TransfersOut:
        return ofSchool(QLatin1String(kTransfersOut) + suffix);
    case up::TransfersOutView:
        return byCount(QLatin1String(kTransfersOut) + suffix);
    case up::TransfersIn:
        return ofSchool(QLatin1String(kTransfersIn) + suffix);
    case up::TransfersInView:
        return byCount(QLatin1String(kTransfersIn) + suffix);
    case up::Rooms:
        return packet(QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ? AND HKXXDM = ? AND NJM = ? ORDER BY ND, PC, XKM, ZXZHLB, SCBH")
                          .arg(Columns(db, rooms), rooms),
                      {county, school, njm});
    case up::RoomsView: {
        const auto [xkm, category] = NodeSubject(call.Text("subject").trimmed());
        return packet(QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ? AND NJM = ? AND XKM = ? AND ZXZHLB = ? ORDER BY ND, PC, SCBH")
                          .arg(Columns(db, rooms), rooms),
                      {county, njm, xkm, category});
    }
    case up::Orders:
        return packet(QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ? AND NJM = ? ORDER BY HKXXDM, XKM, ZXZHLB").arg(Columns(db, orders), orders),
                      {county, njm});
    case up::OrdersView: {
        const auto [xkm, category] = NodeSubject(call.Text("subject").trimmed());
        return packet(QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ? AND NJM = ? AND XKM = ? AND ZXZHLB = ? ORDER BY ND, PC, HKXXDM")
                          .arg(Columns(db, orders), orders),
                      {county, njm, xkm, category});
    }
    case up::RoomsBegin:
        // Kept for the caller's order of calls: a school's rooms are replaced by its own change set.
        return packet(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(Columns(db, rooms), rooms), {});
    default:
        throw AppError(QStringLiteral("过程%1不支持操作%2").arg(call.Name, call.Text("operation")));
    }
}

// The make-up reports: per school the reported candidates of the subject (1), a school's rows
// (2), and the reported orders of the subject (3, 4).
ProcResult MakeupReport(const ProcCall& call, const QString& suffix)
{
    Store& db = call.Db;
    const QString county = TicketRegion(db, call.Session);
    if (call.Text("county").trimmed() != county)
        throw AppError(QStringLiteral("上报的县区码%1不是本县区的会考区域码%2").arg(Shown(call.Text("county")), county));
    if (call.Text("kind") != call.Session.UserKind || call.Text("id") != call.Session.UserId)
        throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));
    const QString xkm = call.Text("subject").trimmed();
    const QString regs = QLatin1String(kMakeupRegistrations) + suffix, orders = QLatin1String(kMakeupOrders) + suffix;
    const auto packet = [&](const QString& sql, const QVariantList& binds) { return ProcResult::FromPacket(db.QueryPacket(sql, binds)); };
    switch (call.Int("operation")) {
    case up::MakeupCandidatesView:
        return packet(QStringLiteral("SELECT SUBSTR(KH, 3, 6) AS hkxxdm, '' AS xxmc, COUNT(*) AS rs FROM %1 WHERE HKSXM = ? AND XKM = ? "
                                     "GROUP BY SUBSTR(KH, 3, 6) ORDER BY 1")
                          .arg(regs),
                      {county, xkm});
    case up::MakeupCandidates:
        return packet(QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ? AND SUBSTR(KH, 3, 6) = ? AND XKM = ? ORDER BY KH").arg(Columns(db, regs), regs),
                      {county, call.Text("examSchool").trimmed(), xkm});
    case up::MakeupOrdersView:
    case up::MakeupOrders:
        return packet(QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ? AND XKM = ? ORDER BY HKXXDM, ND, PC").arg(Columns(db, orders), orders),
                      {county, xkm});
    default:
        throw AppError(QStringLiteral("过程%1不支持操作%2").arg(call.Name, call.Text("operation")));
    }
}

ProcResult Ping(const ProcCall& call)
{
    // A connection test, never a statement runner: one fixed question, one fixed answer.
    if (call.Text("sql") != QLatin1String(up::OpenExecSql::kPing))
        throw AppError(QStringLiteral("会考上级服务器只回答连接测试"));
    return ProcResult::FromStrings({QStringLiteral("1")});
}

ProcResult Results(const ProcCall& call)
{
    Store& db = call.Db;
    const QString county = TicketRegion(db, call.Session);
    static const QRegularExpression rule(QStringLiteral("^KS_JBXX_\\d{2}$"), QRegularExpression::CaseInsensitiveOption);
    const QString table = NamedTable(db, call.Text("table"), rule);
    const QString school = call.Text("examSchool").trimmed();
    switch (call.Int("operation")) {
    case up::OpenJbxxTb::MaxSerial:
        return ProcResult::FromPacket(db.QueryPacket(
            QStringLiteral("SELECT MAX(SUBSTR(KH, 9, 4)) AS maxlsh FROM %1 WHERE HKSXM = ? AND SUBSTR(KH, 3, 6) = ?").arg(table),
            {county, school}));
    case up::OpenJbxxTb::Results: {
        const auto [lower, upper] = Window(call.Text("lower").trimmed(), call.Text("upper").trimmed());
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ? AND SUBSTR(KH, 3, 6) = ? "
                                                                    "AND %3 > ? AND %3 <= ? ORDER BY KH")
                                                         .arg(Columns(db, table), table, kSerial),
                                                     {county, school, lower, upper}));
    }
    default:
        throw AppError(QStringLiteral("过程OpenJbxxTb不支持操作%1").arg(call.Text("operation")));
    }
}

// A county's row of a report table: its own region code on both sides, and a key no other county
// holds (an insert of a stored key replaces that row).
rights::ExtraRowCheck ReportRowCheck(const UpperTable& t)
{
    return [t](Store& db, const SessionContext& s, const ChangeRow& row) {
        const QString county = TicketRegion(db, s);
        const auto region = [](const RowValues& v) { return TextOf(v.value(QStringLiteral("HKSXM"))).trimmed(); };
        if (row.Kind != ukInsert && region(row.OldValues) != county)
            throw AppError(QStringLiteral("只能修改或删除本县区(%1)上报的数据").arg(county));
        if (row.Kind == ukDelete)
            return;
        if ((row.Kind == ukInsert || row.NewValues.contains(QStringLiteral("HKSXM"))) && region(row.NewValues) != county)
            throw AppError(QStringLiteral("上报的数据须是本县区(%1)的").arg(county));
        // A transfer within the province is reported with the number the candidate had before.
        if (t.County == QLatin1String(kTransfersIn) && TextOf(row.NewValues.value(QStringLiteral("HKZRLXM"))).trimmed() == QLatin1String("1")
            && TextOf(row.NewValues.value(QStringLiteral("YKH"))).trimmed().isEmpty())
            throw AppError(QStringLiteral("考号为%1的考生是省内转入的学生，原考号没有填写,请到第二步：核对考籍变更信息中进行填写")
                               .arg(Shown(TextOf(row.NewValues.value(QStringLiteral("KH"))))));
        if (row.Kind != ukInsert)
            return;
        QStringList where;
        QVariantList binds;
        for (const QString& c : t.Key) {
            where << c + QStringLiteral(" = ?");
            binds << row.NewValues.value(c);
        }
        const QVariant held = db.Scalar(QStringLiteral("SELECT HKSXM FROM %1 WHERE %2").arg(t.Name, where.join(QStringLiteral(" AND "))), binds);
        if (!held.isNull() && TextOf(held).trimmed() != county)
            throw AppError(QStringLiteral("%1已由其他县区上报").arg(Shown(TextOf(row.NewValues.value(t.Key.first())))));
    };
}

} // namespace

SchemaPtr ExamUpperSchema()
{
    static const SchemaPtr schema = [] {
        const SchemaPtr county = ServerSchema();
        auto s = std::make_shared<Schema>(*county);
        for (const UpperTable& t : ReportTables())
            AddUpperTable(*s, *county, t, true);
        for (int y = kFirstYear; y <= kLastYear; ++y)
            AddUpperTable(*s, *county, {QLatin1String(records::kProficiency), ResultTable(y), {QStringLiteral("KH")}}, false);
        s->Validate();
        return SchemaPtr(s);
    }();
    return schema;
}

void AddExamUpperProcedures(ProcedureRegistry& registry)
{
    const QString right = rights::Nodes({kCountyNode});
    // The city's procedure has the name of the county's own side of the reports, which the upper
    // server does not serve.
    ProcedureDef city = Procedure(up::open_hk_sb::Proc, right)
                            .Open(0, [](const ProcCall& call) { return Report(call, QStringLiteral("_D")); })
                            .FromOtherCounty({0}, {kCountyNode});
    if (registry.Find(city.Name))
        registry.Extend(city.Name) = std::move(city);
    else
        registry.Add(std::move(city));
    registry.Add(Procedure(up::open_hk_sb_d::Proc, right)
                     .Open(0, [](const ProcCall& call) { return Report(call, QStringLiteral("_S")); })
                     .FromOtherCounty({0}, {kCountyNode}));
    const QString makeup = rights::Nodes({kMakeupCountyNode});
    for (const auto& [decl, suffix] : {std::pair{&up::open_hk_bk_sb::Proc, "_D"}, {&up::open_hk_bk_sb_d::Proc, "_S"}}) {
        const QString tail = QLatin1String(suffix);
        ProcedureDef def = Procedure(*decl, makeup)
                               .Open(0, [tail](const ProcCall& call) { return MakeupReport(call, tail); })
                               .FromOtherCounty({0}, {kMakeupCountyNode});
        // The city's has the name of the county's own make-up lists, which the upper server does not serve.
        if (registry.Find(def.Name))
            registry.Extend(def.Name) = std::move(def);
        else
            registry.Add(std::move(def));
    }
    registry.Add(Procedure(up::OpenExecSql::Proc, right).ExecReads(0, Ping).FromOtherCounty({0}, {kCountyNode, kExtractionNode, kMakeupCountyNode}));
    registry.Add(Procedure(up::OpenJbxxTb::Proc, rights::Nodes({kExtractionNode})).Open(0, Results).FromOtherCounty({0}, {kExtractionNode}));
    for (const UpperTable& t : ReportTables())
        rights::RegisterDelegatedChangeSetTable(t.Name, t.Function, ReportRowCheck(t));
}

void SeedExamUpper(Store& db)
{
    // The province's results: every candidate of the demo county with a letter in each subject he
    // registered (every thirteenth an E), and three numbers at each school that the county lacks.
    const QString candidates = QLatin1String(records::kProficiency);
    const QString county = QLatin1String(demo::kCounty);
    Transaction tx(db);
    for (const QString& year : {QStringLiteral("22"), QStringLiteral("23")}) {
        const QString table = QStringLiteral("KS_JBXX_%1").arg(year);
        QStringList shared;
        for (const ColumnDef& c : db.GetSchema().Table(table)->Columns)
            if (c.Name != QLatin1String("HKSXM") && c.Name != QLatin1String("ND") && c.Name != QLatin1String("PC"))
                shared << c.Name;
        db.Exec(QStringLiteral("INSERT INTO %1 (%2, HKSXM) SELECT %2, ? FROM %3 WHERE SUBSTR(KH, 1, 2) = ?")
                    .arg(table, shared.join(QStringLiteral(", ")), candidates),
                {county, year});
        QStringList renumbered = shared;
        renumbered[renumbered.indexOf(QStringLiteral("KH"))] = QStringLiteral("SUBSTR(KH, 1, 8) || '99' || SUBSTR(KH, 11, 2)");
        db.Exec(QStringLiteral("INSERT INTO %1 (%2, HKSXM) SELECT %3, ? FROM %4 WHERE SUBSTR(KH, 1, 2) = ? AND SUBSTR(KH, 9, 4) IN "
                               "('0001', '0002', '0003')")
                    .arg(table, shared.join(QStringLiteral(", ")), renumbered.join(QStringLiteral(", ")), candidates),
                {county, year});
        QStringList letters;
        for (const char* xkm : records::kExamSubjects)
            letters << QStringLiteral("DD_%1 = CASE WHEN KSCS_%1 = 3 THEN CASE WHEN %2 % 13 = 0 THEN 'E' ELSE SUBSTR('ABCD', %2 % 4 + 1, 1) END END")
                           .arg(QLatin1String(xkm), kSerial);
        db.Exec(QStringLiteral("UPDATE %1 SET %2").arg(table, letters.join(QStringLiteral(", "))));
    }
    // What the neighbour county reported: none of it is ever the demo county's to see.
    const QString neighbour = QLatin1String(demo::kNeighbourCounty);
    db.Exec(QStringLiteral("INSERT INTO %1_D (KH, XH, XM, HKSXM) VALUES ('23470301%2', '%3', '南湖区考生', ?)")
                .arg(candidates, QStringLiteral("0001"), QStringLiteral("N0001")),
            {neighbour});
    db.Exec(QStringLiteral("INSERT INTO %1_D (SCBH, XKM, NJM, ZXZHLB, HKXXDM, XN, XQ, GUID_ID, HKSXM, ND, PC) "
                           "VALUES ('001', '020', '33', '*', '470301', '2024/2025', '上', 'neighbour-room-1', ?, '2024', '1')")
                .arg(QLatin1String(kRooms)),
            {neighbour});
    tx.Commit();
}

} // namespace server::procs
