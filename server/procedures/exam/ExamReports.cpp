// The county's side of its reports to the upper exam server (920000): "open_hk_sb" lists what the
// report pages show and hands them the rows to send, already stamped with the county's exam
// region code (HKSXM) and, for the rooms, the report year and term (ND, PC).
#include "protocol/Exam.h"
#include "protocol/ExamNodes.h"
#include "server/procedures/exam/Exam.h"
#include "server/procedures/exam/ExamRooms.h"

#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"

#include <QRegularExpression>

namespace server::procs {

namespace {

using namespace exam;
namespace sb = protocol::open_hk_sb;

// Each query here takes a candidate number KH apart by position: characters 1-2 are the entry
// year, 3-8 the exam school's code and 9-12 the serial.
const QString kCandidates = QLatin1String(records::kProficiency);
// The cast lets the serial be compared with integer binds: "0042" counts as 42.
const QString kSerial = QStringLiteral("CAST(SUBSTR(KH, 9, 4) AS INTEGER)");

// The paper orders' counts, as the lists show them.
constexpr const char* kOrderColumns[] = {"SJ_DD", "SJ_XD", "SJ_BY", "DTK_DD", "DTK_XD", "TL", "BMG", "GP"};

// Each column is aliased back to its bare name, so prefix "o." gives "o.SJ_DD AS SJ_DD". The order
// is that of kOrderColumns, which the total row of OrderList also follows, because UNION ALL pairs
// columns by position.
QString OrderColumns(const QString& prefix)
{
    QStringList names;
    for (const char* c : kOrderColumns)
        names << prefix + QLatin1String(c) + QStringLiteral(" AS ") + QLatin1String(c);
    return names.join(QStringLiteral(", "));
}

// The report year and term: the school year's first year, "1" for 上 and "2" otherwise.
QPair<QString, QString> ReportTerm(Store& db)
{
    // A school year 2023-2024 in the term 上 gives ("2023", "1").
    return {Setting(db, QLatin1String(core::kCfgSchoolYear)).left(4),
            Setting(db, QLatin1String(core::kCfgTerm)) == QStringLiteral("上") ? QStringLiteral("1") : QStringLiteral("2")};
}

// Takes the call's entry year as exactly two digits after trimming, the form that the first two
// characters of KH are compared with. An empty value or a full year such as 2023 is refused before
// a query is built on it.
QString EntryYear(const ProcCall& call)
{
    static const QRegularExpression year(QStringLiteral("^\\d{2}$"));
    const QString y = call.Text("entryYear").trimmed();
    if (!year.match(y).hasMatch())
        throw AppError(QStringLiteral("入学年份%1不正确").arg(Shown(y)));
    return y;
}

// Turns the subject code the page shows into the pair the tables store. An ordinary subject has
// category "*", while 997 becomes 999 with category "1". The pair passes through RequireSubject
// before a caller gets it; that order matters because Detail writes both values into its SQL text,
// where a column name cannot be bound.
QPair<QString, QString> Subject(const ProcCall& call)
{
    const protocol::hknode::GradeSubject subject = protocol::hknode::SubjectOf(call.Text("subject").trimmed());
    const QPair<QString, QString> s{subject.Xkm, subject.Category};
    RequireSubject(s.first, s.second);
    return s;
}

// The candidate table's columns as the upper server keeps them (no row identity).
QString CandidateColumns(Store& db)
{
    // The names come from the schema, so a column added to the candidate table joins the Window
    // rows without a change here.
    QStringList names;
    for (const ColumnDef& c : db.GetSchema().Table(kCandidates)->Columns)
        if (c.Type != ColumnType::Identity)
            names << c.Name;
    return names.join(QStringLiteral(", "));
}

// The transfers of this school year of the entry year: out (ops 11-14) or in (21-24).
struct Transfers {
    QString Table;
    QString Detail; // the columns a detail view shows
};

// Picks the table and the detail text by direction. Detail runs from the select list through the
// last join, without SELECT or WHERE, and keeps %1 for the table, so TransferOp can wrap the same
// text for one school or for the whole county. The left joins keep a transfer whose reason or kind
// code has no entry.
Transfers TransfersOf(int op)
{
    if (op < sb::InList)
        return {QLatin1String(kTransfersOut), QStringLiteral("t.KH AS kh, t.XM AS xm, y.HKZCYYSM AS zcyy, l.HKZCLXSM AS zclx, t.ydrq "
                                                             "FROM %1 t LEFT JOIN MB_HKZCYY y ON y.HKZCYYM = t.HKZCYYM LEFT JOIN MB_HKZCLX l "
                                                             "ON l.HKZCLXM = t.HKZCLXM")};
    return {QLatin1String(kTransfersIn), QStringLiteral("t.KH AS kh, t.XM AS xm, t.YXXMC AS yxxmc, t.YKH AS ykh, l.HKZRLXSM AS zrlx, "
                                                        "y.HKZRYYSM AS zryy, t.ydrq FROM %1 t LEFT JOIN MB_HKZRLX l ON l.HKZRLXM = t.HKZRLXM "
                                                        "LEFT JOIN MB_HKZRYY y ON y.HKZRYYM = t.HKZRYYM")};
}

// Ops 11-14 and 21-24. The county's total row carries the county's code as its school.
ProcResult TransferOp(const ProcCall& call)
{
    Store& db = call.Db;
    const Transfers t = TransfersOf(call.OpCode);
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString year = EntryYear(call);
    // Holds two placeholders, the entry year and then the school year, so year and xn stand next
    // to each other in that order in each bind list below.
    const QString ofYear = QStringLiteral("SUBSTR(t.KH, 1, 2) = ? AND t.XN = ?");
    const auto packet = [&](const QString& sql, const QVariantList& binds) { return ProcResult::FromPacket(db.QueryPacket(sql, binds)); };
    const QList<QVariantList> schools = ExamSchools(db);
    // The last digit names the view and the tens digit the direction, which TransfersOf has
    // already settled: 12 and 22 both reach case 2.
    switch (call.OpCode % 10) {
    case 1: {
        QStringList rows;
        QVariantList binds;
        for (const QVariantList& school : schools) {
            // The count is a subquery on a row of its own, so a school without transfers is still
            // listed, with 0.
            rows << QStringLiteral("SELECT ? AS xxmc, (SELECT COUNT(*) FROM %1 t WHERE SUBSTR(t.KH, 3, 6) = ? AND %2) AS rs, ? AS hkxxdm")
                        .arg(t.Table, ofYear);
            // Five binds a school, in placeholder order: name, code for the count, entry year,
            // school year, and the code again for hkxxdm.
            binds << school.value(1) << school.value(0) << year << xn << school.value(0);
        }
        QStringList codes;
        for (const QVariantList& school : schools)
            codes << TextOf(school.value(0));
        // The codes travel as one bind, such as ",123456,234567,", and INSTR looks for ",234567,".
        // The commas at both ends let the first and last codes match, and those around the
        // searched part keep a shorter piece of a code from matching.
        rows << QStringLiteral("SELECT '合计', (SELECT COUNT(*) FROM %1 t WHERE INSTR(?, ',' || SUBSTR(t.KH, 3, 6) || ',') > 0 AND %2), ?")
                    .arg(t.Table, ofYear);
        binds << QLatin1Char(',') + codes.join(QLatin1Char(',')) + QLatin1Char(',') << year << xn << Setting(db, QLatin1String(core::kCfgCounty));
        return packet(rows.join(QStringLiteral(" UNION ALL ")), binds);
    }
    case 2:
        return packet(QStringLiteral("SELECT t.* FROM %1 t WHERE SUBSTR(t.KH, 3, 6) = ? AND %2 ORDER BY t.KH").arg(t.Table, ofYear),
                      {ExamSchoolOf(call), year, xn});
    case 3:
        // Detail's own %1 is filled first; the finished text then goes in as one argument beside
        // the condition.
        return packet(QStringLiteral("SELECT %1 WHERE SUBSTR(t.KH, 3, 6) = ? AND %2 ORDER BY t.KH").arg(t.Detail.arg(t.Table), ofYear),
                      {ExamSchoolOf(call), year, xn});
    // Ops 14 and 24 show the detail of all exam schools at once. The school's name leads the
    // columns, and its join is appended after the joins that end Detail, hence the order of %1 and
    // %2.
    default: {
        QStringList codes;
        for (const QVariantList& school : schools)
            codes << TextOf(school.value(0));
        return packet(QStringLiteral("SELECT s.XXMC AS xxmc, %1 JOIN %2 s ON s.QTDM = SUBSTR(t.KH, 3, 6) WHERE INSTR(?, ',' || SUBSTR(t.KH, 3, 6) "
                                     "|| ',') > 0 AND %3 ORDER BY t.KH")
                          .arg(t.Detail.arg(t.Table), QLatin1String(core::kSchoolTable), ofYear),
                      {QLatin1Char(',') + codes.join(QLatin1Char(',')) + QLatin1Char(','), year, xn});
    }
    }
}

// Answers each operation of the procedure with one packet. The grade is not checked here and goes
// into the queries as a bind, so an unknown grade matches no rows.
ProcResult Open(const ProcCall& call)
{
    Store& db = call.Db;
    const auto packet = [&](const QString& sql, const QVariantList& binds = {}) { return ProcResult::FromPacket(db.QueryPacket(sql, binds)); };
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear)), xq = Setting(db, QLatin1String(core::kCfgTerm));
    const QString njm = call.Text("grade").trimmed();
    switch (call.OpCode) {
    case sb::Grades:
        return packet(QStringLiteral("SELECT NJM AS njm, NJSM AS njsm FROM MB_NJ WHERE NJM IN ('31', '32', '33') ORDER BY NJM"));
    case sb::Schools:
        return ProcResult::FromPacket(ExamSchoolPacket(db));
    case sb::MaxSerial:
        // MAX compares text, which agrees with number order because the serials are of equal
        // width. With no candidates the answer is one row holding NULL.
        return packet(QStringLiteral("SELECT MAX(SUBSTR(KH, 9, 4)) AS maxlsh FROM %1 WHERE SUBSTR(KH, 1, 2) = ? AND SUBSTR(KH, 3, 6) = ?").arg(kCandidates),
                      {EntryYear(call), ExamSchoolOf(call)});
    case sb::Window: {
        static const QRegularExpression digits(QStringLiteral("^\\d{4}$"));
        const QString lower = call.Text("lower").trimmed(), upper = call.Text("upper").trimmed();
        // Both bounds need four digits, so 1 is sent as "0001", and toInt below cannot fail.
        if (!digits.match(lower).hasMatch() || !digits.match(upper).hasMatch())
            throw AppError(QStringLiteral("流水号范围%1-%2不正确").arg(Shown(lower), Shown(upper)));
        // The lower bound is excluded and the upper included, so windows can follow one another:
        // 0000-0200 and then 0200-0400 give serial 200 once, in the first. The region code is
        // bound first because its placeholder stands in the select list; RegionCode2 throws when
        // the code is too short, so no row leaves without it.
        return packet(QStringLiteral("SELECT %1, ? AS HKSXM FROM %2 WHERE SUBSTR(KH, 1, 2) = ? AND SUBSTR(KH, 3, 6) = ? AND %3 > ? AND %3 <= ? "
                                     "ORDER BY KH")
                          .arg(CandidateColumns(db), kCandidates, kSerial),
                      {RegionCode2(db), EntryYear(call), ExamSchoolOf(call), lower.toInt(), upper.toInt()});
    }
    case sb::List: {
        const auto [xkm, category] = Subject(call);
        const QString columns = QStringLiteral("s.XXMC AS xxmc, n.NJSM AS njsm, b.QSH AS qsh, b.JSH AS jsh, b.SKS AS sks, b.KHS AS khs, "
                                               "b.TSKSLB AS tskslb, b.HKXXDM AS hkxxdm, b.NJM AS njm, x.HKXKSM AS xksm");
        // The total column, 0 for schools and 1 for the sum, keeps 合计 last whatever its code. The
        // subject's name is looked up by the code as sent (997), while the rows are filtered by
        // the stored pair (999, "1").
        return packet(QStringLiteral("SELECT * FROM (SELECT %1, 0 AS total FROM %2 b JOIN %3 s ON s.QTDM = b.HKXXDM LEFT JOIN MB_NJ n ON n.NJM = b.NJM "
                                     "LEFT JOIN MB_HKXK x ON x.HKXKM = ? WHERE b.XKM = ? AND b.ZXZHLB = ? AND b.XN = ? AND b.XQ = ? "
                                     "UNION ALL SELECT '合计', '', '', '', SUM(b.SKS), SUM(b.KHS), '', ?, '', '', 1 FROM %2 b "
                                     "WHERE b.XKM = ? AND b.ZXZHLB = ? AND b.XN = ? AND b.XQ = ?) t ORDER BY total, hkxxdm, njm")
                          .arg(columns, QLatin1String(kSummary), QLatin1String(core::kSchoolTable)),
                      {call.Text("subject").trimmed(), xkm, category, xn, xq, Setting(db, QLatin1String(core::kCfgCounty)), xkm, category, xn, xq});
    }
    case sb::Detail: {
        const auto [xkm, category] = Subject(call);
        // For 997 the condition reads KSCS_999 = 3 AND ZXZHLB = '1'; category "*" adds no second
        // test. The entry year is not tested, so the school's registered candidates of other years
        // appear too.
        return packet(QStringLiteral("SELECT KH AS kh, XM AS xm, BJMC AS bjmc FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND KSCS_%2 = 3%3 ORDER BY KH")
                          .arg(kCandidates, xkm, category == QLatin1String("*") ? QString() : QStringLiteral(" AND ZXZHLB = '%1'").arg(category)),
                      {ExamSchoolOf(call)});
    }
    case sb::RoomList: {
        const auto [xkm, category] = Subject(call);
        return packet(QStringLiteral("SELECT r.*, s.XXMC, x.HKXKSM AS XKSM FROM %1 r LEFT JOIN %2 s ON s.QTDM = r.HKXXDM LEFT JOIN MB_HKXK x "
                                     "ON x.HKXKM = ? WHERE r.NJM = ? AND r.XKM = ? AND r.ZXZHLB = ? AND r.XN = ? AND r.XQ = ? ORDER BY r.SCBH")
                          .arg(QLatin1String(kRooms), QLatin1String(core::kSchoolTable)),
                      {call.Text("subject").trimmed(), njm, xkm, category, xn, xq});
    }
    case sb::RoomRows: {
        const auto [nd, pc] = ReportTerm(db);
        // Rooms are filtered by the school year and term as stored; ND and PC are only stamped on
        // the rows. The three stamps precede the WHERE binds. All subjects of the school's grade
        // come in one answer.
        return packet(QStringLiteral("SELECT r.*, ? AS HKSXM, ? AS ND, ? AS PC FROM %1 r WHERE r.HKXXDM = ? AND r.NJM = ? AND r.XN = ? AND r.XQ = ? "
                                     "ORDER BY r.XKM, r.ZXZHLB, r.SCBH")
                          .arg(QLatin1String(kRooms)),
                      {RegionCode2(db), nd, pc, ExamSchoolOf(call), njm, xn, xq});
    }
    case sb::OutList:
    case sb::OutRows:
    case sb::OutDetail:
    case sb::OutCounty:
    case sb::InList:
    case sb::InRows:
    case sb::InDetail:
    case sb::InCounty:
        return TransferOp(call);
    case sb::MissingFormer:
        // COALESCE makes a NULL and an empty former number count alike as missing, and DISTINCT
        // names a school once however many such transfers it has.
        return packet(QStringLiteral("SELECT DISTINCT s.XXMC FROM %1 t JOIN %2 s ON s.QTDM = SUBSTR(t.KH, 3, 6) WHERE t.XN = ? AND %3 "
                                     "AND COALESCE(t.YKH, '') = '' ORDER BY s.QTDM")
                          .arg(QLatin1String(kTransfersIn), QLatin1String(core::kSchoolTable), FromProvinceKindSql(QStringLiteral("t.HKZRLXM"))),
                      {xn});
    case sb::OrderList: {
        const auto [xkm, category] = Subject(call);
        QStringList sums;
        // A NULL count adds as zero.
        for (const char* c : kOrderColumns)
            sums << QStringLiteral("SUM(COALESCE(o.%1, 0))").arg(QLatin1String(c));
        const QString county = Setting(db, QLatin1String(core::kCfgCounty));
        const QString where = QStringLiteral("o.NJM = ? AND o.XKM = ? AND o.ZXZHLB = ? AND o.XN = ? AND o.XQ = ?");
        // An order row under the county's own code is shown as 县教育局 instead of a school name. The
        // condition stands in both halves, so after the county code its five binds are given
        // twice, eleven in all. The total row has 'sum' in place of a school code.
        return packet(QStringLiteral("SELECT * FROM (SELECT CASE WHEN o.HKXXDM = ? THEN '县教育局' ELSE s.XXMC END AS xxmc, %1, o.HKXXDM, 0 AS total "
                                     "FROM %2 o LEFT JOIN %3 s ON s.QTDM = o.HKXXDM WHERE %4 UNION ALL SELECT '合计', %5, 'sum', 1 FROM %2 o "
                                     "WHERE %4) t ORDER BY total, HKXXDM")
                          .arg(OrderColumns(QStringLiteral("o.")), QLatin1String(kChoices), QLatin1String(core::kSchoolTable), where,
                               sums.join(QStringLiteral(", "))),
                      {county, njm, xkm, category, xn, xq, njm, xkm, category, xn, xq});
    }
    case sb::OrderRows:
        return packet(QStringLiteral("SELECT o.* FROM %1 o WHERE o.NJM = ? AND o.XN = ? AND o.XQ = ? ORDER BY o.HKXXDM, o.XKM, "
                                     "o.ZXZHLB")
                          .arg(QLatin1String(kChoices)),
                      {njm, xn, xq});
    default:
        UnknownOperation(call);
    }
}

} // namespace

void AddExamReportProcedures(ProcedureRegistry& registry)
{
    ProcedureDef def = Procedure(sb::Proc, rights::Nodes({kCountyNode}));
    // One handler serves each declared op, so an op added to sb::Proc.Ops also needs a case in
    // Open; without one it ends in UnknownOperation.
    for (int op : sb::Proc.Ops)
        def.Open(op, Open);
    registry.Add(std::move(def));
}

} // namespace server::procs
