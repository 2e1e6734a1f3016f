// The sports-and-health domain's procedures and the guards of its change sets.
//
// "open_pj_ydjk" answers the fitness test's pages (a class's students of one sex, their results of
// an item, the item's standards, the prescribed choices) and the domain's pages (the kinds' levels,
// the year's values, the year levels and awards) by mode; mode 19 deletes the prescribed item's
// results of a grade and sex. "open_pj_ydjk_check" validates and derives the domain's levels.
//
// The server decides a fitness result's score: every change set of the results checks the result
// against its item and stores the score and grade of the standards in place of the client's.
#include "server/procedures/evaluation/EvaluationSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Evaluation.h"
#include "protocol/Fitness.h"
#include "protocol/FitnessScoring.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

namespace server::procs {

namespace {

using namespace evaluation;
namespace ydjk = protocol::open_pj_ydjk;

// The sports procedures are registered under all four nodes, while FitnessRight narrows this to
// node 1422 for the change sets of fitness results and prescribed items. Kind levels take a third
// combination, 1421 and 1422, spelled out where they are registered.
QString SportsRight() { return rights::Nodes({1421, 1422, 1423, 1424}); }
QString FitnessRight() { return rights::Nodes({1422}); }

// Shared by DeleteGroupResults and CheckPrescribedRow, which both turn away a school user before
// they look at any data.
const QString kNoConfigRight = QStringLiteral("您没有权限设置规定选测项目，只有管理员级以上用户才能操作!");

// Year and Sex hand the call's text on trimmed but otherwise as typed. An absent or odd value
// reaches the queries as an ordinary bind, where it matches no rows unless the table holds the
// same text.
QString Year(const ProcCall& call) { return call.Text("year").trimmed(); }
QString Sex(const ProcCall& call) { return call.Text("XBM").trimmed(); }

// A fitness item of the item table.
struct FitnessItem {
    // The item's code, the TNCSM by which results, standards and prescribed choices refer to it.
    QString Code;
    // "2" is an item the school prescribes for a grade and sex, "3" one the student picks himself.
    // The rules in CheckResultRow branch on these two; any other class has no such restriction.
    QString TestClass;
    // "0" for boys, "1" for girls, "*" when both sexes may take the item. A comparison with a
    // student's sex therefore has to let "*" through first.
    QString Sex;
    // What ResultFault and ScoreResult need to judge a typed result; it carries no grade or sex,
    // since those come with the standards.
    protocol::tncs::ItemRule Rule;
};
// Looks the item up by code and returns nullopt when the table has no such row, which the callers
// turn into their own refusal. The columns are read by position, so a change to the SELECT list
// has to be matched in the indexes below.
std::optional<FitnessItem> FindFitnessItem(Store& db, const QString& code)
{
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT TNCSM, TNCSSM, CSLXM, XBM, DataType, XSD, MMin, MMax, ISRUN, ISDESC "
                                                            "FROM MB_TNCS WHERE TNCSM = ?"),
                                             {code});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows[0];
    FitnessItem item{TextOf(r[0]), TextOf(r[2]), TextOf(r[3]), {}};
    item.Rule.Name = TextOf(r[1]).trimmed();
    item.Rule.DataType = TextOf(r[4]);
    // Text that is not a whole number turns into 0 here and in the two limits below, without an
    // error.
    item.Rule.Places = TextOf(r[5]).toInt();
    item.Rule.Min = TextOf(r[6]).toInt();
    item.Rule.Max = TextOf(r[7]).toInt();
    // The flags are set by the stored Yes() text alone; every other value, an empty one included,
    // counts as false.
    item.Rule.Run = TextOf(r[8]) == Yes();
    item.Rule.Desc = TextOf(r[9]) == Yes();
    return item;
}

// The standards of an item for a grade and sex from the highest score down: the walk that takes
// the first row a result reaches gives it its highest reachable score.
const QString kStandardsSql = QStringLiteral("SELECT TNCSM, NJM, CJ, DF FROM %1 WHERE TNCSM = ? AND NJM = ? AND XBM = ? ORDER BY DF DESC, ID")
                                  .arg(QLatin1String(kFitnessStandards));

// Hands the rows to ScoreResult in the order of the query. Sorting them again would change scores:
// a result that reaches both the row worth 90 and the row worth 80 has to meet the 90 first. The
// list is empty when the item has no standards for that grade and sex.
QList<protocol::tncs::Standard> StandardsOf(Store& db, const QString& item, const QString& njm, const QString& sex)
{
    QList<protocol::tncs::Standard> rows;
    for (const QVariantList& r : db.Rows(kStandardsSql, {item, njm, sex}))
        rows.append({TextOf(r[2]), TextOf(r[3])});
    return rows;
}

// ---- The fitness test's modes

ProcResult SexStudents(const ProcCall& call)
{
    // The class is checked before its students are read. ClassBinds then fills the first two
    // placeholders, school and class, and the sex the third, so the WHERE clause and the binds
    // have to keep the same order.
    RequireClass(call);
    return Select(call,
                  {{QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
                   Key(),
                   {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
                   {QStringLiteral("s.BJBH"), QStringLiteral("BJBH"), ColumnType::Text, 8},
                   {QStringLiteral("s.XBM"), QStringLiteral("XBM"), ColumnType::Text, 1}},
                  QStringLiteral("FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' AND s.XBM = ? ORDER BY s.BNBH, s.XH"),
                  ClassBinds(call) << Sex(call));
}

// The sex is tested on the student's record (s), not on the result row, so the list follows the
// student's sex as it is recorded now.
ProcResult Results(const ProcCall& call)
{
    return ClassRows(call, QLatin1String(kFitnessResults), QStringLiteral("r.TNCSM = ? AND r.XN = ? AND s.XBM = ?"),
                     {call.Text("TNCSM").trimmed(), Year(call), Sex(call)}, Named::No);
}

ProcResult Standards(const ProcCall& call)
{
    // Runs the same statement as StandardsOf, so the page shows the standards in the very order in
    // which the server walks them when it scores a result.
    QList<QVariantList> rows;
    for (const QVariantList& r : call.Db.Rows(kStandardsSql, {call.Text("TNCSM").trimmed(), call.Text("grade").trimmed(), Sex(call)}))
        rows.append({r[0], r[1], r[2], r[3]});
    return ProcResult::FromPacket(Packet(call.Db,
                                         {Field(QStringLiteral("TNCSM"), ColumnType::Text, 2), Field(QStringLiteral("NJM"), ColumnType::Text, 2),
                                          Field(QStringLiteral("CJ"), ColumnType::Text, 10), Field(QStringLiteral("DF"), ColumnType::Integer)},
                                         {ColumnType::Text, ColumnType::Text, ColumnType::Text, ColumnType::Integer}, rows));
}

// A student's other own (third-class) item of the year, other than item: its name, empty when none.
const QString kOwnItemSql = QStringLiteral("SELECT t.TNCSSM FROM %1 r JOIN MB_TNCS t ON t.TNCSM = r.TNCSM WHERE r.XH = ? AND r.XN = ? "
                                           "AND t.CSLXM = '3' AND r.TNCSM <> ?")
                                .arg(QLatin1String(kFitnessResults));

// Lists the students of one sex who can still be given an item of their own choice. A single
// third-class result row in the year takes a student off the list, even one whose result is empty,
// because the subquery asks for the row and not for its value. This mirrors the one-item rule in
// CheckResultRow.
ProcResult ThirdClassChoices(const ProcCall& call)
{
    RequireClass(call);
    // The year is bound last because its placeholder sits inside the NOT EXISTS, after those for
    // school, class and sex.
    return Select(call,
                  {{QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
                   {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
                   Key()},
                  QStringLiteral("FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' AND s.XBM = ? AND NOT EXISTS "
                                 "(SELECT 1 FROM %1 r JOIN MB_TNCS t ON t.TNCSM = r.TNCSM WHERE r.XH = s.XH AND r.XN = ? "
                                 "AND t.CSLXM = '3') ORDER BY s.BNBH, s.XH")
                      .arg(QLatin1String(kFitnessResults)),
                  ClassBinds(call) << Sex(call) << Year(call));
}

// Returns the school code that was checked against the caller's scope. Callers bind this returned
// value instead of reading the parameter again, so the school they query is the one that was
// checked.
QString RequireSchool(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    return xxdm;
}

ProcResult Choices(const ProcCall& call)
{
    // Answers one school and year at a time, by grade and then sex, with the columns as the table
    // itself declares them.
    const QString xxdm = RequireSchool(call);
    return Select(call, DeclaredColumns(call.Db, QLatin1String(kPrescribed), QStringLiteral("g"), {QStringLiteral("*")}),
                  QStringLiteral("FROM %1 g WHERE g.XXDM = ? AND g.XN = ? ORDER BY g.NJM, g.XBM").arg(QLatin1String(kPrescribed)),
                  {xxdm, Year(call)});
}

// The prescribed item's results of the school's year (alias r, student s, item t).
const QString kGroupResults = QStringLiteral("FROM %1 r JOIN XS_JBXX s ON s.XH = r.XH JOIN MB_TNCS t ON t.TNCSM = r.TNCSM "
                                             "WHERE s.XXDM = ? AND r.XN = ? AND t.CSLXM = '2'")
                                  .arg(QLatin1String(kFitnessResults));

ProcResult TestedGroups(const ProcCall& call)
{
    const QString xxdm = RequireSchool(call);
    // DISTINCT is carried by the first column's expression and so applies to the pair of grade and
    // sex; that column has to stay first or the SQL breaks. The grade is the one stored with the
    // result, which can differ from the student's present grade.
    return Select(call,
                  {{QStringLiteral("DISTINCT r.NJM"), QStringLiteral("NJM"), ColumnType::Text, 2},
                   {QStringLiteral("s.XBM"), QStringLiteral("XBM"), ColumnType::Text, 1}},
                  kGroupResults + QStringLiteral(" ORDER BY r.NJM, s.XBM"), {xxdm, Year(call)});
}

ProcResult ItemScores(const ProcCall& call)
{
    RequireClass(call);
    // Gives a row per result, so a student appears once for each item he took. Within a test class
    // the lowest ID comes first, and that first row is the one StoredCheckValues counts towards
    // the fitness total. JoinClass brings the class placeholders ahead of the WHERE clause, hence
    // ClassBinds before the year.
    return Select(call,
                  {Key(), {QStringLiteral("t.CSLXM"), QStringLiteral("CSLXM"), ColumnType::Text, 1},
                   {QStringLiteral("r.DF"), QStringLiteral("DF"), ColumnType::Integer},
                   {QStringLiteral("t.TNCSSM"), QStringLiteral("TNCSSM"), ColumnType::Text, 30}},
                  QStringLiteral("FROM %1 r %2 JOIN MB_TNCS t ON t.TNCSM = r.TNCSM WHERE r.XN = ? ORDER BY s.BNBH, s.XH, t.CSLXM, r.ID")
                      .arg(QLatin1String(kFitnessResults), JoinClass("r")),
                  ClassBinds(call) << Year(call));
}

ProcResult GroupResults(const ProcCall& call)
{
    const QString xxdm = RequireSchool(call);
    // The class name is joined by year and term as well as by class number; without those two, a
    // class with rows for several terms would repeat every result. The left joins keep a result
    // whose sex or class name is not found. The year is bound twice, first for the class join and
    // then for the results.
    return Select(call,
                  {{QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
                   {QStringLiteral("x.XBSM"), QStringLiteral("XBSM"), ColumnType::Text, 10},
                   {QStringLiteral("c.BJMC"), QStringLiteral("BJMC"), ColumnType::Text, 30},
                   {QStringLiteral("t.TNCSSM"), QStringLiteral("TNCSSM"), ColumnType::Text, 30},
                   {QStringLiteral("r.DF"), QStringLiteral("DF"), ColumnType::Integer},
                   {QStringLiteral("r.CJ"), QStringLiteral("CJ"), ColumnType::Text, 10},
                   {QStringLiteral("r.JFDJSM"), QStringLiteral("JFDJSM"), ColumnType::Text, 8},
                   {QStringLiteral("r.XN"), QStringLiteral("XN"), ColumnType::Text, 9},
                   {QStringLiteral("r.XQ"), QStringLiteral("XQ"), ColumnType::Text, 2},
                   {QStringLiteral("r.SFSH"), QStringLiteral("SFSH"), ColumnType::Text, 2},
                   {QStringLiteral("r.LRR"), QStringLiteral("LRR"), ColumnType::Text, 30},
                   {QStringLiteral("r.LRRQ"), QStringLiteral("LRRQ"), ColumnType::Date}},
                  QStringLiteral("FROM %1 r JOIN XS_JBXX s ON s.XH = r.XH JOIN MB_TNCS t ON t.TNCSM = r.TNCSM LEFT JOIN MB_XB x "
                                 "ON x.XBM = s.XBM LEFT JOIN XX_BJ c ON c.BJBH = s.BJBH AND c.XN = ? AND c.XQ = ? WHERE s.XXDM = ? "
                                 "AND r.XN = ? AND t.CSLXM = '2' AND r.NJM = ? AND s.XBM = ? ORDER BY s.BJBH, s.BNBH, s.XH")
                      .arg(QLatin1String(kFitnessResults)),
                  {Year(call), call.Text("term").trimmed(), xxdm, Year(call), call.Text("grade").trimmed(), Sex(call)});
}

// Only the school's administrators (and the bureau's) delete a grade's prescribed results, and
// never a reviewed one as a school.
QStringList DeleteGroupResults(const ProcCall& call)
{
    if (protocol::IsSchoolUser(call.Session.UserKind))
        throw AppError(kNoConfigRight);
    const QString xxdm = RequireSchool(call);
    // Extends the two placeholders of kGroupResults, school and year, by grade and sex. The binds
    // below follow that order, and CheckPrescribedRow adds the same two conditions to find the
    // group's results.
    const QString where = QStringLiteral(" AND r.NJM = ? AND s.XBM = ?");
    const QVariantList binds{xxdm, Year(call), call.Text("grade").trimmed(), Sex(call)};
    const bool bureau = protocol::IsBureau(call.Session.UserKind);
    const QList<QVariantList> rows =
        call.Db.Rows(QStringLiteral("SELECT r.ID, r.XH, r.TNCSM, r.CJ, r.DF, r.JFDJSM, r.SFSH, s.XM ") + kGroupResults + where, binds);
    // The first pass only checks and the deletion waits for the second, so one reviewed result or
    // one graduated student refuses the whole request before any row is gone. The bureau may
    // delete reviewed results, but the check for graduates applies to it as well.
    for (const QVariantList& r : rows) {
        if (!bureau && TextOf(r[6]) == Yes())
            throw AppError(QStringLiteral("学生%1的数据已审核，学校无法修改！").arg(TextOf(r[7])));
        RequireNotGraduated(call.Db, TextOf(r[1]));
    }
    const QString table = QLatin1String(kFitnessResults);
    for (const QVariantList& r : rows) {
        // Deletes by the ID read above rather than by repeating the group's condition, so exactly
        // the rows that were checked are removed.
        call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(table), {r[0]});
        // The log entry takes its old values from the rows read before the deletion, with an empty
        // new value for each column. A group of 40 results leaves 40 entries.
        WriteChangeLog(call.Db, call.Session, table, TextOf(r[0]), QStringLiteral("D"),
                       {{QStringLiteral("XH"), r[1], QVariant()}, {QStringLiteral("TNCSM"), r[2], QVariant()},
                        {QStringLiteral("CJ"), r[3], QVariant()}, {QStringLiteral("DF"), r[4], QVariant()},
                        {QStringLiteral("JFDJSM"), r[5], QVariant()}});
    }
    // The answer is one string with the number of deleted rows, "0" when the group had none.
    return {QString::number(rows.size())};
}

// The results of the class in the physical-health standard records for the item's field.
ProcResult HealthRecords(const ProcCall& call)
{
    RequireClass(call);
    // A column name cannot be bound as a parameter and becomes part of the SQL text further down,
    // so the lookup has to stand before the query is built.
    const QByteArray field = call.Text("BZ_FIELD").trimmed().toLatin1();
    // The field names a column of the records: only a known fitness item's.
    if (field.isEmpty() || !protocol::fitness::FindItem(field.constData()))
        throw AppError(QStringLiteral("体质健康标准中没有测试项目%1").arg(Shown(call.Text("BZ_FIELD"))));
    // BZName is a constant empty text that holds the column's place in the answer. Records in
    // which the chosen column is null or empty are left out, so a student without a value for this
    // item does not appear.
    return Select(call,
                  {Key(),
                   {QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
                   {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
                   {QStringLiteral("h.NJM"), QStringLiteral("NJM"), ColumnType::Text, 2},
                   {QStringLiteral("''"), QStringLiteral("BZName"), ColumnType::Text, 30},
                   {QStringLiteral("h.") + QLatin1String(field), QStringLiteral("BZCJ"), ColumnType::Text, 50},
                   {QStringLiteral("h.XN"), QStringLiteral("XN"), ColumnType::Text, 9},
                   {QStringLiteral("h.XQ"), QStringLiteral("XQ"), ColumnType::Text, 2},
                   {QStringLiteral("h.LRR"), QStringLiteral("LRR"), ColumnType::Text, 30},
                   {QStringLiteral("h.LRRQ"), QStringLiteral("LRRQ"), ColumnType::Date}},
                  QStringLiteral("FROM %1 h %2 WHERE h.XN = ? AND COALESCE(h.%3, '') <> '' ORDER BY s.BNBH, s.XH")
                      .arg(QLatin1String(records::kFitness), JoinClass("h"), QLatin1String(field)),
                  ClassBinds(call) << Year(call));
}

// ---- The domain's modes

// One value per student of the class: expression over alias r of table, filtered by where.
ProcResult ValueOf(const ProcCall& call, const QString& name, const QString& table, const QString& expr, const QString& where,
                   const QVariantList& binds, ColumnType type = ColumnType::Text)
{
    // Shared by the handlers of KindLevelOf and by the health-standard handlers built in
    // AddYdjkProcedures. The table, expression and condition become SQL text and have to come from
    // the code; what the client sends goes into binds.
    RequireClass(call);
    // The query starts from the value table, so a student without a matching row is absent from
    // the answer instead of having an empty value. The caller's binds follow the class's, as the
    // condition comes after the join.
    return Select(call, {Key(), {expr, name, type, type == ColumnType::Text ? 20 : 0}},
                  QStringLiteral("FROM %1 r %2 WHERE %3 ORDER BY s.BNBH, s.XH").arg(table, JoinClass("r"), where),
                  ClassBinds(call) + binds);
}

// Builds a handler for one fixed kind and column name. The lambda keeps the two pointers and not
// copies of the text, so the arguments have to outlive the registry's handler, as string literals
// do.
ProcHandler KindLevelOf(const char* kind, const char* name)
{
    return [kind, name](const ProcCall& call) {
        return ValueOf(call, QLatin1String(name), QLatin1String(kKindLevels), QStringLiteral("r.JFDJSM"),
                       QStringLiteral("r.YDJKM = ? AND r.XN = ?"), {QLatin1String(kind), Year(call)});
    };
}

ProcResult LowestItem(const ProcCall& call)
{
    RequireClass(call);
    // One row per student with the lowest score of his items in the year: scores of 80, 65 and an
    // unscored result give 65. MIN skips nulls by itself; the condition is there so that a student
    // with nothing but unscored results gets no row instead of a null.
    return Select(call, {Key(), {QStringLiteral("MIN(r.DF)"), QStringLiteral("TNCSDX"), ColumnType::Integer}},
                  QStringLiteral("FROM %1 r %2 WHERE r.XN = ? AND r.DF IS NOT NULL GROUP BY s.XH, s.BNBH ORDER BY s.BNBH, s.XH")
                      .arg(QLatin1String(kFitnessResults), JoinClass("r")),
                  ClassBinds(call) << Year(call));
}

// ---- The check

// The level as stored when the kind (or, without one, the item) accepts it; empty when not.
// Throws for an item outside the domain.
QString AcceptedLevel(const QString& item, const QString& kind, const QString& typed)
{
    const QStringList items{QStringLiteral("2000"), QStringLiteral("2100"), QStringLiteral("2200"), QStringLiteral("2300")};
    // The item matters only when no kind is given. With a kind, the levels are those of the kind
    // and the item is not looked at.
    if (kind.isEmpty() && !items.contains(item))
        throw AppError(QStringLiteral("评价项目%1不属于本领域").arg(Shown(item)));
    return protocol::YdjkLevelIn(kind, typed);
}

// Serves both op codes of the check. Derive answers with the level that follows from the call's
// values; Validate answers with the typed level in its stored form, or throws when it is not
// allowed or contradicts the derived one.
ProcResult CheckYdjk(const ProcCall& call)
{
    const QString xh = call.Text("XH").trimmed();
    RequireStudent(call, xh);
    const QString item = call.Text("item").trimmed(), kind = call.Text("YDJKM").trimmed();
    const QString derived = DeriveYdjkLevel(item, kind, CheckValues(call));
    const QString name = StudentName(call.Db, xh);
    const QString typed = call.Text("JFDJSM").trimmed();
    // Stands before the Derive branch, so an item outside the domain is refused there too. A level
    // that is merely wrong does not disturb Derive, because it is judged after that branch.
    const QString level = AcceptedLevel(item, kind, typed);
    if (call.OpCode == protocol::pj_check::Derive)
        return ProcResult::FromPacket(LevelPacket(call.Db, derived));
    // Only a level that was typed and not recognised is an error; an empty field gets past this
    // point and skips the comparison below when its level is empty.
    if (!typed.isEmpty() && level.isEmpty())
        throw AppError(protocol::YdjkWrongLevelText(kind, name));
    // An empty key means that no switch governs this item and kind, and the typed level then
    // stands without being compared.
    const QString key = DerivationSwitch(item, kind);
    // 免测 is given by hand to a student who was excused, whatever his scores.
    const bool excused = kind == QLatin1String("2") && level == QStringLiteral("免测");
    // With the switch on, a derived 'A' against a typed 'B' is refused; with it off, the same 'B'
    // is returned. The comparison uses the accepted form of the level and not the raw text, so a
    // spelling that YdjkLevelIn converts is not mistaken for a contradiction.
    if (!level.isEmpty() && !excused && !key.isEmpty() && ChecksDerivedLevel(call.Db, key) && level != derived) {
        // An empty derived level means the components do not yet yield one, which deserves its own
        // message instead of one that names an empty level as the right one.
        if (derived.isEmpty())
            throw AppError(QStringLiteral("学生%1缺少组成等第，不能认定等第").arg(name));
        throw AppError(QStringLiteral("学生%1按认定条件应为'%2'，不能是'%3'").arg(name, derived, level));
    }
    return ProcResult::FromPacket(LevelPacket(call.Db, level));
}

// ---- The change sets

void CheckKindRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    // Runs for deletions too, so the review and term rules also cover removing a row. What follows
    // reads the new values and is meant for inserts and updates.
    CheckReviewAndTerm(db, s, row, QLatin1String(kKindLevels), false, true);
    if (row.Kind == ukDelete)
        return;
    const QString kind = Value(row.NewValues, "YDJKM"), level = Value(row.NewValues, "JFDJSM");
    if (kind != QLatin1String("1") && kind != QLatin1String("2"))
        throw AppError(QStringLiteral("运动与健康评价类别%1不存在").arg(Shown(kind)));
    // An empty level is refused here as well if the kind has no accepted form for it, unlike in
    // CheckYdjk, where an empty field passes.
    if (protocol::YdjkLevelIn(kind, level).isEmpty())
        throw AppError(StudentName(db, Value(row.NewValues, "XH")) + QStringLiteral("：") + protocol::YdjkWrongLevelText(kind, QString()));
    // The item is passed empty because a row of this table is identified by its kind. For kind "2"
    // the level is derived again from the stored results: first scores of 80, 70 and 60 in the
    // three test classes give the values 80, 70, 60 and 210. For kind "1" StoredCheckValues has
    // nothing to derive from, so the call returns without comparing.
    RequireStoredDerivation(db, QString(), kind, Value(row.NewValues, "XH"), Value(row.NewValues, "XN"), level);
}

// Names a group for the error messages. MAX makes the query return a row even when no grade
// matches, so COALESCE can fall back to the code: grade "31" without a name and sex "1" gives
// "31女生". That is why the grade is bound twice. A sex other than "1" reads as boys.
QString GroupText(Store& db, const QString& njm, const QString& sex)
{
    const QString grade = TextOf(db.Scalar(QStringLiteral("SELECT COALESCE(MAX(NJSM), ?) FROM MB_NJ WHERE NJM = ?"), {njm, njm}));
    return grade + (sex == QLatin1String("1") ? QStringLiteral("女生") : QStringLiteral("男生"));
}

// The page lists an item's results by the student's sex, and a prescribed item's by the school's
// choice for his grade and sex: a result is of an item of his sex, and of the second class only the
// one prescribed for his group in the year.
void RequireItemOfStudent(Store& db, const FitnessItem& item, const QString& xh, const QString& xn)
{
    const QList<QVariantList> student = db.Rows(QStringLiteral("SELECT XXDM, NJM, XBM FROM XS_JBXX WHERE XH = ?"), {xh});
    if (student.isEmpty())
        return;
    // Grade and sex come from the student's record, so the choice looked up below is that of his
    // present group, whatever the change row says.
    const QString xxdm = TextOf(student[0][0]), njm = TextOf(student[0][1]), sex = TextOf(student[0][2]);
    if (item.Sex != QLatin1String("*") && item.Sex != sex) {
        const QString of = item.Sex == QLatin1String("1") ? QStringLiteral("女") : QStringLiteral("男");
        throw AppError(QStringLiteral("%1是%2生的测试项目，学生%3不能测试").arg(item.Rule.Name, of, StudentName(db, xh)));
    }
    // The sex rule above holds for all classes of items, the prescription for the second class
    // alone.
    if (item.TestClass != QLatin1String("2"))
        return;
    const QString prescribed = TextOf(db.Scalar(QStringLiteral("SELECT TNCSM FROM %1 WHERE XXDM = ? AND XN = ? AND NJM = ? AND XBM = ?").arg(QLatin1String(kPrescribed)),
                                                {xxdm, xn, njm, sex}));
    // No choice for the group and a different choice are told apart, since the first is cured by
    // setting the prescribed item and the second by entering the result under the right one.
    if (prescribed.isEmpty())
        throw AppError(QStringLiteral("请先设置本校%1学年%2第二类规定选测项目！").arg(xn, GroupText(db, njm, sex)));
    if (prescribed != item.Code)
        throw AppError(QStringLiteral("%1%2学年的规定选测项目不是%3").arg(GroupText(db, njm, sex), xn, item.Rule.Name));
}

void CheckResultRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    // Comes first and also covers deletions; a deletion has no new result to check or score and
    // ends after it.
    CheckReviewAndTerm(db, s, row, QLatin1String(kFitnessResults), false, true);
    if (row.Kind == ukDelete)
        return;
    const QString xh = Value(row.NewValues, "XH"), code = Value(row.NewValues, "TNCSM");
    const std::optional<FitnessItem> item = FindFitnessItem(db, code);
    if (!item)
        throw AppError(QStringLiteral("体能测试项目%1不存在").arg(Shown(code)));
    RequireItemOfStudent(db, *item, xh, Value(row.NewValues, "XN"));
    // A student has one item of his own choice per year. The query leaves out the row's own code,
    // so correcting the result of the item he already has passes, while a second third-class item
    // in the same year is refused with the name of the first.
    if (item->TestClass == QLatin1String("3")) {
        const QString other = TextOf(db.Scalar(kOwnItemSql, {xh, Value(row.NewValues, "XN"), code}));
        if (!other.isEmpty())
            throw AppError(QStringLiteral("学生%1本学年已选测%2，每个学生只能选测一项个人选测项目").arg(StudentName(db, xh), other.trimmed()));
    }
    const QString cj = Value(row.NewValues, "CJ").trimmed();
    // Without a place for server values there is nothing to score into. The checks of item, sex,
    // prescription and own choice stand above this return so that they apply in either case.
    if (!row.ServerValues)
        return;
    // Stores the trimmed result, the same text that is checked and scored below, so that the score
    // belongs to exactly what is kept.
    row.ServerValues->insert(QStringLiteral("CJ"), cj);
    // An emptied result is allowed and takes its score and grade with it. They are set to null and
    // not to 0, so LowestItem leaves the row out instead of reporting a lowest score of 0.
    if (cj.isEmpty()) {
        row.ServerValues->insert(QStringLiteral("DF"), QVariant());
        row.ServerValues->insert(QStringLiteral("JFDJSM"), QVariant());
        return;
    }
    // The item's own rule is applied before the standards, so a result that breaks it is answered
    // with the specific fault and not with the general message for an unreadable one.
    const QString fault = protocol::tncs::ResultFault(item->Rule, cj);
    if (!fault.isEmpty())
        throw AppError(fault);
    // Scored by the student's own grade and sex, not by what the row claims.
    const QList<QVariantList> student = db.Rows(QStringLiteral("SELECT NJM, XBM FROM XS_JBXX WHERE XH = ?"), {xh});
    const QString njm = student.isEmpty() ? QString() : TextOf(student[0][0]);
    const QString sex = student.isEmpty() ? QString() : TextOf(student[0][1]);
    const std::optional<protocol::tncs::Scored> scored = protocol::tncs::ScoreResult(item->Rule, cj, StandardsOf(db, code, njm, sex));
    // No score at all means the result could not be read against the standards; the save is
    // refused rather than stored with the client's score.
    if (!scored)
        throw AppError(protocol::tncs::UnreadableResult());
    row.ServerValues->insert(QStringLiteral("DF"), scored->Score);
    row.ServerValues->insert(QStringLiteral("JFDJSM"), scored->Grade);
}

// A choice holds for a school, year, grade and sex; it does not change while that group has
// results of its prescribed item.
void CheckPrescribedRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    if (protocol::IsSchoolUser(s.UserKind))
        throw AppError(kNoConfigRight);
    // The current school year from the settings; choices of other years are closed to every change
    // below.
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear));
    // Returns the lowest item code among the group's second-class results, or an empty text when
    // it has none, as MIN over no rows is null. The row's own school, year, grade and sex define
    // the group, so it can be asked about the old as well as the new values.
    const auto tested = [&](const RowValues& v) {
        return TextOf(db.Scalar(QStringLiteral("SELECT MIN(r.TNCSM) ") + kGroupResults + QStringLiteral(" AND r.NJM = ? AND s.XBM = ?"),
                                {Value(v, "XXDM"), Value(v, "XN"), Value(v, "NJM"), Value(v, "XBM")}));
    };
    const auto refuse = [&](const RowValues& v) {
        throw AppError(QStringLiteral("%1已有规定选测项目的成绩，请先删除已有的选测数据再重新设置！").arg(GroupText(db, Value(v, "NJM"), Value(v, "XBM"))));
    };
    // Both sides are tested, so a row can neither be moved out of another year nor into one. An
    // insert has no old values and a deletion no new ones, and the empty side is skipped.
    for (const RowValues* v : {&row.OldValues, &row.NewValues}) {
        if (!v->isEmpty() && Value(*v, "XN") != xn)
            throw AppError(QStringLiteral("只能设置当前学年(%1)的规定选测项目").arg(xn));
    }
    if (row.Kind != ukInsert) {
        // An update that leaves item, grade, sex and school as they were does not count as moved
        // and passes even when results exist. The year needs no comparison, because the loop above
        // has already held both sides to the current one.
        const bool moved = row.Kind == ukDelete || Value(row.OldValues, "TNCSM") != Value(row.NewValues, "TNCSM")
                           || Value(row.OldValues, "NJM") != Value(row.NewValues, "NJM")
                           || Value(row.OldValues, "XBM") != Value(row.NewValues, "XBM")
                           || Value(row.OldValues, "XXDM") != Value(row.NewValues, "XXDM");
        // Asks about the group the choice held for before the change, since its results would lose
        // the item they were entered under.
        if (moved && !tested(row.OldValues).isEmpty())
            refuse(row.OldValues);
    }
    if (row.Kind == ukDelete)
        return;
    const QString njm = Value(row.NewValues, "NJM"), sex = Value(row.NewValues, "XBM"), code = Value(row.NewValues, "TNCSM");
    const std::optional<FitnessItem> item = FindFitnessItem(db, code);
    // A choice needs grade 31, 32 or 33, a definite sex ("*" is valid for an item but not for a
    // choice) and a second-class item open to that sex. The test for a missing item has to stay
    // ahead of those that read its fields.
    if (!QStringList{QStringLiteral("31"), QStringLiteral("32"), QStringLiteral("33")}.contains(njm)
        || (sex != QLatin1String("0") && sex != QLatin1String("1")) || !item || item->TestClass != QLatin1String("2")
        || (item->Sex != sex && item->Sex != QLatin1String("*")))
        throw AppError(QStringLiteral("规定选测项目%1不能用于%2").arg(Shown(code), GroupText(db, njm, sex)));
    const QString stored = tested(row.NewValues);
    // A new choice may be added to a group that already has results if it names the item those
    // results are of; a different item would contradict them.
    if (row.Kind == ukInsert && !stored.isEmpty() && stored != code)
        refuse(row.NewValues);
}

} // namespace

// ---- The index levels of the fitness items

QList<QVariantList> evaluation::FitnessItemNodes(Store& db, const QString& testClass, const QString& xxdm, const QString& njm,
                                                 const QString& xn)
{
    // The node's key is the item code with the sex appended, so an item "07" listed for girls gets
    // "071" and the suffix (女). The sex in the key keeps the two nodes of an item for both sexes
    // apart.
    const auto node = [](const QString& code, const QString& sex, const QString& name) {
        return QVariantList{code + sex, name.trimmed() + (sex == QLatin1String("1") ? QStringLiteral("(女)") : QStringLiteral("(男)"))};
    };
    QList<QVariantList> nodes;
    // Second-class nodes come from what the school prescribed for this year and grade, and the
    // list is empty until something is set. For the other classes the item table alone decides,
    // and school, grade and year play no part.
    if (testClass == QLatin1String("2")) {
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT g.TNCSM, g.XBM, t.TNCSSM FROM %1 g JOIN MB_TNCS t ON t.TNCSM = g.TNCSM "
                                                            "WHERE g.XXDM = ? AND g.XN = ? AND g.NJM = ? ORDER BY g.XBM")
                                                 .arg(QLatin1String(kPrescribed)),
                                             {xxdm, xn, njm}))
            nodes.append(node(TextOf(r[0]), TextOf(r[1]), TextOf(r[2])));
        return nodes;
    }
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT TNCSM, XBM, TNCSSM FROM MB_TNCS WHERE CSLXM = ? ORDER BY TNCSM"), {testClass})) {
        const QString sex = TextOf(r[1]);
        // An item for both sexes ("*") yields two nodes, boys first and then girls; an item for
        // one sex yields a single node.
        for (const QString& each : {QStringLiteral("0"), QStringLiteral("1")}) {
            if (sex == each || sex == QLatin1String("*"))
                nodes.append(node(TextOf(r[0]), each, TextOf(r[2])));
        }
    }
    return nodes;
}

void AddYdjkProcedures(ProcedureRegistry& registry)
{
    // Builds the two handlers that read the health standard's level. The year is bound only if the
    // condition has a placeholder: "r.XN = ?" gets one value and "r.NJM = '33'" none, since the
    // number of binds has to match the statement. As in KindLevelOf, the captured pointers rely on
    // the arguments being literals.
    const auto stsz = [](const char* name, const char* where) {
        return [name, where](const ProcCall& call) {
            return ValueOf(call, QLatin1String(name), QLatin1String(records::kFitness), QStringLiteral("r.JFDJSM"), QLatin1String(where),
                           QLatin1String(where).contains(u'?') ? QVariantList{Year(call)} : QVariantList{});
        };
    };
    registry.Add(Procedure(ydjk::Proc, SportsRight())
                     .Open(ydjk::Students, Students)
                     .Open(ydjk::SelfEvaluations, StudentsEvaluations(kSelfEvaluations, "DD_ZP"))
                     .Open(ydjk::PeerEvaluations, StudentsEvaluations(kPeerEvaluations, "DD_HP"))
                     .Open(ydjk::YearSelfEvaluations, StudentsEvaluations(kSelfEvaluations, "DD_ZP", true))
                     .Open(ydjk::YearPeerEvaluations, StudentsEvaluations(kPeerEvaluations, "DD_HP", true))
                     .Open(ydjk::KindLevels,
                           [](const ProcCall& call) {
                               // Here the kind comes from the call and whole rows are answered,
                               // whereas the Extracurricular and FitnessTotal modes fix the kind
                               // and give its level under a column name of their own.
                               return ClassRows(call, QLatin1String(kKindLevels), QStringLiteral("r.YDJKM = ? AND r.XN = ?"),
                                                {call.Text("YDJKM").trimmed(), Year(call)}, Named::No);
                           })
                     .Open(ydjk::SexStudents, SexStudents)
                     .Open(ydjk::Results, Results)
                     .Open(ydjk::Standards, Standards)
                     .Open(ydjk::ThirdClassChoices, ThirdClassChoices)
                     .Open(ydjk::Choices, Choices)
                     .Open(ydjk::TestedGroups, TestedGroups)
                     .Open(ydjk::ItemScores, ItemScores)
                     .Open(ydjk::GroupResults, GroupResults)
                     .Exec(ydjk::DeleteGroupResults, [](const ProcCall& call) { return ProcResult::FromStrings(DeleteGroupResults(call)); })
                     .Open(ydjk::Credits, CreditsOf(QStringLiteral("TYJKKC"), QString()))
                     .Open(ydjk::HealthStandard, stsz("TZJKBZ", "r.XN = ?"))
                     .Open(ydjk::Extracurricular, KindLevelOf("1", "KWTYHD"))
                     .Open(ydjk::FitnessTotal, KindLevelOf("2", "TNCSZP"))
                     .Open(ydjk::LowestItem, LowestItem)
                     .Open(ydjk::YearAwards,
                           [](const ProcCall& call) {
                               // Limited to kind '04' and the given year, the same awards that
                               // StoredCheckValues counts for the year items. The date and then
                               // the ID order a student's awards, so those of one day keep a
                               // stable sequence.
                               return ClassRows(call, QStringLiteral("XS_JL"), QStringLiteral("r.JLLXM = '04' AND r.XN = ?"), {Year(call)},
                                                Named::Yes, QStringLiteral("s.BNBH, s.XH, r.JLRQ, r.ID"));
                           })
                     .Open(ydjk::Evaluations, TermLevels)
                     .Open(ydjk::ComponentLevels,
                           [](const ProcCall& call) {
                               // The item is the caller's, so one mode serves the components of
                               // every item; the level is the latest one and not bound to a year.
                               return LatestLevels(call, QLatin1String(records::kSeniorEvaluations), call.Text("item").trimmed(),
                                                   QStringLiteral("JFDJSM"));
                           })
                     .Open(ydjk::LastHealthStandard, stsz("TNCS_33", "r.NJM = '33'"))
                     .Open(ydjk::Awards, AwardsOf("04"))
                     .Open(ydjk::HealthRecords, HealthRecords));
    registry.Add(Procedure(protocol::open_pj_ydjk_check::Proc, SportsRight()).Open({protocol::pj_check::Validate, protocol::pj_check::Derive}, CheckYdjk));

    // Names XH as the column that ties a row to its student, used for the two tables whose rows
    // belong to one. A prescribed choice belongs to a whole group and is registered without a
    // student column.
    rights::ScopeColumns byStudent;
    byStudent.Student = QStringLiteral("XH");
    // From here on the three guards run on changes to their tables: CheckKindRow holds a level to
    // the stored results, CheckResultRow fills in the score, and CheckPrescribedRow protects the
    // choice those results depend on. The table names have to be the constants the queries above
    // use, or a guard would watch a different table.
    rights::RegisterChangeSetTable(QLatin1String(kKindLevels), rights::Nodes({1421, 1422}), byStudent, CheckKindRow);
    rights::RegisterChangeSetTable(QLatin1String(kFitnessResults), FitnessRight(), byStudent, CheckResultRow);
    rights::RegisterChangeSetTable(QLatin1String(kPrescribed), FitnessRight(), rights::ScopeColumns(), CheckPrescribedRow);
}

} // namespace server::procs
