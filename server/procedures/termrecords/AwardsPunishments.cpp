// Awards and punishments of students: the tables "XS_JL" and "XS_CF", the school's own award
// contents "MB_JLNR" and the code tables of both forms, the procedures "open_xs_jl" and
// "open_xs_cf", and demo rows for the current and the previous term.
//
// A record belongs to its student: a school or class node lists the records of the students who
// are now in that school or class, and a change set is placed by its student's school and class.
#include "server/procedures/termrecords/TermRecords.h"
#include "server/procedures/termrecords/Fitness.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/records/Records.h"

#include "protocol/TermRecords.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QUuid>

namespace server::procs {

namespace {
// The declared columns of a table, each prefixed with the alias the queries give it.
QStringList ColumnsOf(const QString& table, const QString& alias)
{
    // The columns come from the schema in declared order, so a column added to a table's
    // definition reaches these queries without a second list. The table must already be declared,
    // as the lookup result is dereferenced at once.
    QStringList columns;
    for (const ColumnDef& c : ServerSchema()->Table(table)->Columns)
        columns.append(alias + QLatin1Char('.') + c.Name);
    return columns;
}

// The student columns the query pages show beside a record.
const QStringList& StudentColumns()
{
    // Built on the first call and shared from then on. The prefix "s." is the alias RecordsOf
    // gives XS_JBXX, so the two have to change together.
    static const QStringList c{QStringLiteral("s.XM"), QStringLiteral("s.BNBH"), QStringLiteral("s.SFZ"),
                               QStringLiteral("s.XJFH"), QStringLiteral("s.BJMC")};
    return c;
}
} // namespace

// Base of the record queries: TermRecords and both punishment queries start from it and add their
// own filters or condition. The inner join takes school and class from the student's present row,
// so a record follows a student who moves, and a record whose student has no row in XS_JBXX is not
// listed.
RowsQuery RecordsOf(const QString& table, bool withStudent)
{
    RowsQuery q;
    q.From = table + QStringLiteral(" r JOIN XS_JBXX s ON s.XH = r.XH");
    q.Columns = ColumnsOf(table, QStringLiteral("r"));
    if (withStudent)
        q.Columns += StudentColumns();
    q.School = {QStringLiteral("s.XXDM"), QStringLiteral("school")};
    q.Class = {QStringLiteral("s.BJBH"), QStringLiteral("class"), true};
    // r.ID comes last so that several records of one student keep a fixed order.
    q.OrderBy = QStringLiteral("s.BJBH, s.BNBH, r.XH, r.ID");
    return q;
}

// Gives the current term first and the one before it second, and the seeding loop relies on that
// order. With a school year starting in 2024 and day 10 the terms begin on 2024-09-10 and
// 2024-03-10, the second labelled "2023/2024", "下". The last member is how many grades lower a
// student was then: 0 and 1. The day must exist in both months, so 30 is the highest.
QList<DemoTerm> DemoTerms(int day)
{
    const QString year = QString::fromUtf8(demo::kSchoolYear);
    const int firstYear = year.left(4).toInt();
    return {{year, QString::fromUtf8(demo::kTerm), QDate(firstYear, 9, day), 0},
            {QStringLiteral("%1/%2").arg(firstYear - 1).arg(firstYear), QStringLiteral("下"), QDate(firstYear, 3, day), 1}};
}

RowsQuery TermRecords(const QString& table, bool withStudent)
{
    // Year and term are matched on the record's own XN and XQ, while school and class still come
    // from the student.
    RowsQuery q = RecordsOf(table, withStudent);
    q.Filters = {{QStringLiteral("r.XN"), QStringLiteral("year")}, {QStringLiteral("r.XQ"), QStringLiteral("term")}};
    return q;
}

// The value a field will have once the change is applied. The test is for presence, not for
// content, so a field the user has emptied counts as empty and does not fall back to its old
// value. A field in neither set gives an invalid QVariant.
QVariant RowValue(const ChangeRow& row, const char* column)
{
    const QString name = QLatin1String(column);
    return row.NewValues.contains(name) ? row.NewValues.value(name) : row.OldValues.value(name);
}

// Accepts a date sent as text or as a date value. Of a text only the first ten characters count,
// with slashes turned into dashes: "2024/09/05 00:00:00" becomes 2024-09-05. Text that does not
// parse gives an invalid date, which callers test with isValid().
QDate RowDate(const ChangeRow& row, const char* column)
{
    const QVariant v = RowValue(row, column);
    return v.typeId() == QMetaType::QString ? QDate::fromString(v.toString().left(10).replace(u'/', u'-'), Qt::ISODate) : v.toDate();
}

void RequireEnteredDates(const ChangeRow& row, std::initializer_list<EnteredDate> dates)
{
    // A deletion enters no dates.
    if (row.Kind == ukDelete)
        return;
    // Read once, so that the dates of a row are all measured against the same day even around
    // midnight.
    const QDate today = QDate::currentDate();
    for (const EnteredDate& d : dates) {
        // Only dates present in the change are checked; a stored date the user did not touch
        // cannot block an edit of another field.
        if (!row.NewValues.contains(QLatin1String(d.Field)))
            continue;
        // An empty text means the date is accepted. The first fault ends the check, so the order
        // of the list decides which one the user sees.
        if (const QString fault = protocol::EnteredDateFault(RowDate(row, d.Field), today, d.Future); !fault.isEmpty())
            throw AppError(QStringLiteral("%1：%2").arg(QString::fromUtf8(d.Label), fault));
    }
}

namespace {

const QString kAwards = QStringLiteral("XS_JL");
const QString kPunishments = QStringLiteral("XS_CF");
// The function "学生奖励与处分登记".
constexpr int kNode = 21;
QString Right() { return rights::Nodes({kNode}); }

// Op 1 of the punishments: the term's own rows and every earlier punishment still in force.
RowsQuery PunishmentsInForce()
{
    RowsQuery q = RecordsOf(kPunishments, false);
    // The test for NULL is needed because in SQL a comparison with NULL is not true, and a row
    // without SFCX would drop out. A punishment of an earlier year marked "否" is therefore listed,
    // while one marked "是" is listed only in its own term.
    q.Condition = QStringLiteral("(r.XN = :year AND r.XQ = :term) OR r.SFCX IS NULL OR r.SFCX <> '是'");
    return q;
}

// Op 2 of the punishments: the query page asks by school year.
RowsQuery PunishmentsOfYear()
{
    // Built on RecordsOf and not on TermRecords, which would also filter by term; this way both
    // terms of the year are answered, cancelled punishments included.
    RowsQuery q = RecordsOf(kPunishments, true);
    q.Filters = {{QStringLiteral("r.XN"), QStringLiteral("year")}};
    return q;
}

// Op 11: the students of the school or class, for the calculated name and number columns.
RowsQuery StudentsOf()
{
    // One table without a join, so the columns need no alias. The order is that of RecordsOf
    // without the record's ID.
    RowsQuery q;
    q.From = QStringLiteral("XS_JBXX");
    q.Columns = {QStringLiteral("XH"), QStringLiteral("XM"), QStringLiteral("XJFH"), QStringLiteral("SFZ"),
                 QStringLiteral("BNBH"), QStringLiteral("XBM")};
    q.School = {QStringLiteral("XXDM"), QStringLiteral("school")};
    q.Class = {QStringLiteral("BJBH"), QStringLiteral("class"), true};
    q.OrderBy = QStringLiteral("BJBH, BNBH, XH");
    return q;
}

// A punishment's date is required and its expiry and cancellation fall on or after it, as the
// page checks; a punishment is deleted only in the term it was registered in, earlier ones are
// cancelled, and only a cancellation date cancels one (else it would vanish from the entry page
// with nothing to say when).
void CheckPunishmentRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    // New and changed rows are dealt with in this block, which ends with a return; what follows it
    // is for deletions only.
    if (row.Kind != ukDelete) {
        // Only the expiry date sets the Future flag that is handed on to EnteredDateFault, since
        // an expiry normally lies ahead; the other two keep the default.
        RequireEnteredDates(row, {{"CFRQ", "处分日期"}, {"DQRQ", "到期日期", true}, {"CXRQ", "撤消日期"}});
        // RowDate sees the row as it will be, so an update that leaves CFRQ out passes on its old
        // date, while one that empties it is refused.
        if (!RowDate(row, "CFRQ").isValid())
            throw AppError(QStringLiteral("处分日期不能为空!"));
        // All three dates are taken from the merged row: when only CXRQ is changed, it is still
        // compared with the old CFRQ.
        if (const protocol::PunishmentDatesFault fault = protocol::PunishmentDatesFaultOf(RowDate(row, "CFRQ"), RowDate(row, "DQRQ"), RowDate(row, "CXRQ"));
            !fault.Message.isEmpty())
            throw AppError(fault.Message);
        // Empty, "是" and "否" are the accepted values, with blanks around them ignored.
        const QString cancelled = TextOf(RowValue(row, "SFCX")).trimmed();
        if (!cancelled.isEmpty() && cancelled != QStringLiteral("是") && cancelled != QStringLiteral("否"))
            throw AppError(QStringLiteral("是否撤消处分只能是“是”或“否”"));
        if (cancelled == QStringLiteral("是") && !RowDate(row, "CXRQ").isValid())
            throw AppError(QStringLiteral("如要撤消处分，请填写撤消日期。"));
        return;
    }
    // Judged by the old values, the term the row was registered under. Year and term must both
    // equal the current settings; the same term of another year is refused too.
    if (row.OldValues.value(QStringLiteral("XN")).toString() != Setting(db, QLatin1String(core::kCfgSchoolYear))
        || row.OldValues.value(QStringLiteral("XQ")).toString() != Setting(db, QLatin1String(core::kCfgTerm)))
        throw AppError(QStringLiteral("操作失败！不能删除非当前学期的记录，如要撤消处分，请填写撤消日期。"));
}

// An award needs none of its fields; a level or type it carries is a code of its table, as the
// page's code edits take nothing else.
void CheckAward(Store& db, const SessionContext&, const ChangeRow& row)
{
    if (row.Kind == ukDelete)
        return;
    // The table's name gives both names the query needs: "JLJB" stands for the table MB_JLJB and
    // its code column JLJBM.
    for (const auto& [table, label] : {std::pair{"JLJB", "奖励级别"}, std::pair{"JLLX", "奖励类型"}}) {
        const QString column = QLatin1String(table) + QLatin1Char('M');
        // An update that leaves the code alone is not checked again.
        if (!row.NewValues.contains(column))
            continue;
        // An empty code is accepted. Table and column names cannot be bound as parameters and come
        // from the fixed pairs above; the code itself is bound.
        const QString code = TextOf(row.NewValues.value(column)).trimmed();
        if (!code.isEmpty()
            && db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_%1 WHERE %2 = ?").arg(QLatin1String(table), column), {code}).toInt() == 0)
            throw AppError(QStringLiteral("%1的值“%2”不是代码表中的值").arg(QString::fromUtf8(label), Shown(code)));
    }
    RequireEnteredDates(row, {{"JLRQ", "奖励日期"}});
}

// ---- Demo rows

using Code = DemoCode;

// Content refers to these rows by position, so inserting or reordering one changes the level of
// the demo awards.
const QList<Code> kLevels{{"01", "国家级", "GJJ"}, {"02", "省级", "SJ"}, {"03", "市级", "SJ"}, {"04", "县级", "XJ"}, {"05", "校级", "XJ"}};
// Also referred to by position, from Content::Kind.
const QList<Code> kKinds{{"01", "三好学生", "SHXS"}, {"02", "优秀学生干部", "YXXSGB"}, {"03", "学科竞赛", "XKJS"},
                         {"04", "文体活动", "WTHD"}, {"05", "其他", "QT"}};
const QList<Code> kPlacings{{"01", "一等奖", "YDJ"}, {"02", "二等奖", "EDJ"}, {"03", "三等奖", "SDJ"}, {"04", "第一名", "DYM"},
                            {"05", "第二名", "DEM"}, {"06", "第三名", "DSM"}, {"07", "优秀奖", "YXJ"}};
// The demo punishments use only the first three kinds; the others just fill the code table.
const QList<Code> kPunishmentKinds{{"01", "警告", "JG"}, {"02", "严重警告", "YZJG"}, {"03", "记过", "JG"},
                                   {"04", "留校察看", "LXCK"}, {"05", "开除学籍", "KCXJ"}};
const QList<Code> kReasons{{"01", "违反课堂纪律", "WFKTJL"}, {"02", "打架斗殴", "DJDO"}, {"03", "考试作弊", "KSZB"},
                           {"04", "旷课", "KK"}, {"05", "损坏公物", "SHGW"}};
// Each school's own award contents: level and type that go with each.
struct Content {
    Code Text;
    // Position in kLevels counted from 0, not the code: 4 is "校级" with code "05". From 4 upwards
    // the school is named as the awarding unit, below that the bureau.
    int Level;
    // Position in kKinds, also counted from 0.
    int Kind;
};
// For example "004" 数学竞赛 with 3 and 2 is a "县级" award (code "04") of the type "学科竞赛" (code "03").
const QList<Content> kContents{{{"001", "三好学生", "SHXS"}, 4, 0},   {{"002", "优秀学生干部", "YXXSGB"}, 4, 1},
                               {{"003", "学习进步奖", "XXJBJ"}, 4, 4}, {{"004", "数学竞赛", "SXJS"}, 3, 2},
                               {{"005", "作文比赛", "ZWBS"}, 2, 2},    {{"006", "运动会", "YDH"}, 3, 3}};

} // namespace

void AddTermRecordTables(Schema& schema)
{
    // Content and placing (JLNRSM, JSMCSM) are kept as text, level and type (JLJBM, JLLXM) as
    // codes; CheckAward looks up only the two codes.
    TableDef& awards = schema.AddTable(kAwards)
                           .Identity(QStringLiteral("ID"))
                           .Text(QStringLiteral("XH"), 21, NotNull)
                           .Text(QStringLiteral("JLNRSM"), 50)
                           .Text(QStringLiteral("JLJBM"), 2)
                           .Text(QStringLiteral("JSMCSM"), 20)
                           .Text(QStringLiteral("JLLXM"), 2)
                           .Date(QStringLiteral("JLRQ"))
                           .Text(QStringLiteral("BJDW"), 60)
                           .Text(QStringLiteral("BZ"), 200);
    // Brings in the columns shared by term records; XN and XQ, which the queries filter on, are
    // not declared in the chain above.
    AddTermRecordColumns(awards);

    // Kind and reason are kept as text, so CheckPunishmentRow has no code to look up.
    TableDef& punishments = schema.AddTable(kPunishments)
                                .Identity(QStringLiteral("ID"))
                                .Text(QStringLiteral("XH"), 21, NotNull)
                                .Text(QStringLiteral("XSCFSM"), 8)
                                .Text(QStringLiteral("CFYYSM"), 20)
                                .Date(QStringLiteral("CFRQ"))
                                .Date(QStringLiteral("DQRQ"))
                                .Date(QStringLiteral("CXRQ"))
                                .Text(QStringLiteral("SFCX"), 2, 0, No())
                                .Text(QStringLiteral("BZ"), 200);
    AddTermRecordColumns(punishments);

    // Each school keeps its own award contents.
    AddCodeTable(schema, QStringLiteral("JLNR"), 3, 50)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Key({QStringLiteral("XXDM"), QStringLiteral("JLNRM")});
    AddCodeTable(schema, QStringLiteral("JLJB"), 2, 20);
    AddCodeTable(schema, QStringLiteral("JLLX"), 2, 20);
    AddCodeTable(schema, QStringLiteral("JSMC"), 2, 20);
    // The text widths of this table and the next equal those of XSCFSM (8) and CFYYSM (20), so
    // that a chosen text fits into the record whole.
    AddCodeTable(schema, QStringLiteral("XSCF"), 2, 8);
    AddCodeTable(schema, QStringLiteral("CFYY"), 2, 20);
    fitness::AddTables(schema);
    AddPositionHardshipTables(schema);
    AddCommentLibraryTables(schema);
}

void AddTermRecordProcedures(ProcedureRegistry& registry)
{
    AddCommentAttendanceProcedures(registry);
    AddFitnessProcedures(registry);
    AddPositionHardshipProcedures(registry);
    AddCommentLibraryProcedures(registry);
    AddEvaluationProcedures(registry);
    namespace jl = protocol::open_xs_jl;
    namespace cf = protocol::open_xs_cf;
    registry.Add(Procedure(jl::Proc, Right())
                     .Open(jl::Entry, Rows(TermRecords(kAwards, false)))
                     .Open(jl::Query, Rows(TermRecords(kAwards, true))));
    // The entry rows come without student columns, so the page takes names and numbers from the
    // Students op.
    registry.Add(Procedure(cf::Proc, Right())
                     .Open(cf::Entry, Rows(PunishmentsInForce()))
                     .Open(cf::Query, Rows(PunishmentsOfYear()))
                     .Open(cf::Students, Rows(StudentsOf())));

    // With School emptied, XH is what places a row. Both registrations below use this object, so
    // it has to be complete before them.
    rights::ScopeColumns byStudent;
    byStudent.School.clear();
    byStudent.Student = QStringLiteral("XH");
    // Not a content check: an archive moving here keeps its older awards as they were entered.
    rights::RegisterChangeSetTable(kAwards, Right(), byStudent, CheckAward);
    // Deletions matter to this check, which refuses those of other terms; CheckAward lets every
    // deletion pass.
    rights::RegisterChangeSetTable(kPunishments, Right(), byStudent, CheckPunishmentRow);
}

void SeedTermRecordDemo(Store& db)
{
    AddDemoCodes(db, QStringLiteral("JLJB"), QStringLiteral("奖励级别"), kLevels);
    AddDemoCodes(db, QStringLiteral("JLLX"), QStringLiteral("奖励类型"), kKinds);
    AddDemoCodes(db, QStringLiteral("JSMC"), QStringLiteral("获奖名次"), kPlacings);
    AddDemoCodes(db, QStringLiteral("XSCF"), QStringLiteral("处分类型"), kPunishmentKinds);
    AddDemoCodes(db, QStringLiteral("CFYY"), QStringLiteral("处分原因"), kReasons);
    // Only listed here: its rows are keyed by school as well as code, so they are inserted below,
    // one set for each demo school.
    ListCodeTable(db, QStringLiteral("JLNR"), QStringLiteral("奖励内容"), true,
                  QStringLiteral("SELECT JLNRM, JLNRSM, PY, XXDM FROM MB_JLNR ORDER BY XXDM, JLNRM"));

    const QList<QVariantList> schools = db.Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE XXDM IN (?, ?, ?) ORDER BY XXDM")
                                                    .arg(QLatin1String(core::kSchoolTable)),
                                                {QLatin1String(demo::kSchool1), QLatin1String(demo::kSchool2),
                                                 QLatin1String(demo::kSchool3)});
    // Serves twice: it gives the school's name for the records, and a student whose school is not
    // in it gets no demo rows.
    QHash<QString, QString> schoolNames;
    QSqlQuery content = db.Prepare(QStringLiteral("INSERT INTO MB_JLNR (XXDM, JLNRM, JLNRSM, PY) VALUES (?, ?, ?, ?)"));
    for (const QVariantList& s : schools) {
        schoolNames.insert(s[0].toString(), s[1].toString());
        for (const Content& c : kContents)
            db.Run(content, {s[0], QString::fromUtf8(c.Text.Code), QString::fromUtf8(c.Text.Text), QString::fromUtf8(c.Text.Py)});
    }

    const QString county = QLatin1String(demo::kCounty);
    const QString bureau = QString::fromUtf8(demo::kBureauName);
    const QString enteredBy = QStringLiteral("系统");
    const int firstYear = QString::fromUtf8(demo::kSchoolYear).left(4).toInt();
    const QList<DemoTerm> terms = DemoTerms(10);
    const QVariant entered = db.ToDb(ColumnType::Date, QDate(firstYear, 1, 15));

    // BS and ISSEND are literals, so 17 columns take 15 bound values; the lists passed to Run must
    // keep this order. The punishment insert below follows the same pattern.
    QSqlQuery award = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JL (XH, JLNRSM, JLJBM, JSMCSM, JLLXM, JLRQ, BJDW, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    QSqlQuery punishment = db.Prepare(QStringLiteral(
        "INSERT INTO XS_CF (XH, XSCFSM, CFYYSM, CFRQ, DQRQ, CXRQ, SFCX, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    // The position i decides who gets which record, so the sort by XH keeps the choice the same
    // for the same students.
    const QList<QVariantList> students = db.Rows(QStringLiteral("SELECT XH, XXDM, NJM FROM XS_JBXX ORDER BY XH"));
    for (int i = 0; i < students.size(); ++i) {
        const QString xh = students[i][0].toString();
        const QString xxdm = students[i][1].toString();
        const int njm = students[i][2].toString().toInt();
        const QString school = schoolNames.value(xxdm);
        if (school.isEmpty())
            continue;
        for (int t = 0; t < terms.size(); ++t) {
            const DemoTerm& term = terms[t];
            // A student's first grade at a school ends in 1, so one grade back ends in 0: 21 gives
            // 20 and is skipped, 22 gives 21 and is kept.
            const int grade = njm - term.GradeBack;
            if (grade % 10 == 0)
                continue; // not yet at the school in that term
            const QString gradeCode = QString::number(grade);
            // About one student in nine: positions 0, 9, 18 in the current term and 8, 17, 26 in
            // the previous one. Position 27 gets content 27 / 9 = 3, 数学竞赛, with placing 3, "第一名",
            // 27 days after the term's first date; its level is below 4, so the bureau awards it.
            if ((i + t) % 9 == 0) {
                const Content& c = kContents[(i / 9) % kContents.size()];
                db.Run(award, {xh, QString::fromUtf8(c.Text.Text), QString::fromUtf8(kLevels[c.Level].Code),
                               QString::fromUtf8(kPlacings[(i / 9) % kPlacings.size()].Text), QString::fromUtf8(kKinds[c.Kind].Code),
                               db.ToDb(ColumnType::Date, term.First.addDays(i % 100)), c.Level >= 4 ? school : bureau, term.Year,
                               term.Term, gradeCode, county, enteredBy, entered, DemoGuid(QStringLiteral("JL:%1:%2").arg(xh).arg(t)),
                               school});
            }
            // Punishments: some of this term, some of the last one still in force, some cancelled.
            if ((i + 3 * t) % 37 == 0) {
                // Position 37 in the current term gets 20 + 37 = 57 days after September 10, which
                // is November 6.
                const QDate on = term.First.addDays(20 + i % 60);
                // Only punishments of the previous term are cancelled, and of these every second
                // one. Position 34 (34 / 37 = 0) stays in force and so shows up on the current
                // term's entry page; position 71 (71 / 37 = 1) is dated April 10, cancelled on
                // July 10 and would have expired on October 10.
                const bool cancelled = t == 1 && (i / 37) % 2 == 1;
                db.Run(punishment, {xh, QString::fromUtf8(kPunishmentKinds[(i / 37) % 3].Text),
                                    QString::fromUtf8(kReasons[(i / 37) % kReasons.size()].Text), db.ToDb(ColumnType::Date, on),
                                    db.ToDb(ColumnType::Date, on.addMonths(6)),
                                    cancelled ? db.ToDb(ColumnType::Date, on.addMonths(3)) : QVariant(), cancelled ? Yes() : No(),
                                    term.Year, term.Term, gradeCode, county, enteredBy, entered,
                                    DemoGuid(QStringLiteral("CF:%1:%2").arg(xh).arg(t)), school});
            }
        }
    }
    SeedFitnessDemo(db);
    SeedPositionHardshipDemo(db);
    SeedCommentLibraryDemo(db);
}

} // namespace server::procs
