// The evaluation's procedures and the guards of its change sets.
//
// The domain procedures answer a class's students, their records and the evaluation rows by mode;
// every mode checks the school and class against the caller's scope. The checks validate a row
// (op 1: the level within the item's set, and equal to the derived level where the county holds
// the item to it) or derive its level (op 11). What a client could skip, the change sets of the
// evaluation rows check again: the item, the term, the level, the review lock and the class's A
// and E maxima.
#include "server/procedures/evaluation/EvaluationSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Evaluation.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/courses/Modules.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace server::procs {

// What the sports-and-health procedures (YdjkProcs.cpp) share with the other domains' is declared
// in EvaluationSupport.h.
namespace evaluation {

using protocol::EvaluationItem;

// Table of the evaluation rows, one per student, item and term, read by the modes, the class
// counts and CheckLevelRow alike. The technology project's own rows lie apart, in kProject.
const QString kLevels = QLatin1String(records::kSeniorEvaluations);
const QString kReviewed = QStringLiteral("学生%1的数据已审核，学校无法修改！");

// The same list of nodes guards a domain's procedure and its check, and here also the criteria's
// change set, so whoever may read the page's rows may also send them back.
QString ArtsRight() { return rights::Nodes({1411, 1412, 1413}); }
QString LabourRight() { return rights::Nodes({1431, 1432, 1433, 1434, 1435, 1436}); }
QString InquiryRight() { return rights::Nodes({1441, 1442, 1443, 1444}); }
// The three domains' nodes together with 1421 to 1424. The change set of kLevels is registered
// with this list, so a node added to one domain's list has to be added here as well, or its holder
// could open a page and not save its levels.
QString AnyRight()
{
    return rights::Nodes({1411, 1412, 1413, 1421, 1422, 1423, 1424, 1431, 1432, 1433, 1434, 1435, 1436, 1441, 1442, 1443, 1444});
}

// The right comes from the definition of the procedure and op being called, so one handler can
// serve several domains and still have its class scope judged by the functions of the procedure it
// was reached through.
QString RightOf(const ProcCall& call)
{
    return call.Def->RightOf(call.OpCode);
}

// Callers go on with the returned item's Code and not with the text they were sent, so blanks
// around the code never reach a query or a comparison. An unknown code ends in a refusal, so the
// reference needs no test.
const EvaluationItem& RequireItem(const QString& code)
{
    const EvaluationItem* item = protocol::FindEvaluationItem(code.trimmed());
    if (!item)
        throw AppError(QStringLiteral("评价项目%1不存在").arg(Shown(code)));
    return *item;
}

// Wanted for the wording of refusals; no check rests on the name.
QString StudentName(Store& db, const QString& xh)
{
    return TextOf(db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}));
}

// The class of the call in its school and term, within the caller's scope: its grade.
QString RequireClass(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed(), bjbh = call.Text("class").trimmed();
    // The school is judged before anything is read, so a school out of scope is refused before the
    // answer could tell whether the class exists there.
    rights::RequireSchoolScope(call, xxdm);
    // A class has a row per term, so year and term are part of the search: a class of another term
    // is not found and is refused like an empty class code.
    const QList<QVariantList> rows = call.Db.Rows(QStringLiteral("SELECT NJM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                                  {xxdm, bjbh, call.Text("year").trimmed(), call.Text("term").trimmed()});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("请先选择班级"));
    // The scope check takes the class code alone. It may do so because the row found above has
    // already tied that class to the school checked before it.
    rights::RequireClassScope(call.Db, call.Session, RightOf(call), bjbh);
    return TextOf(rows[0][0]);
}

// ---- The domain procedures' modes

// The class's students in school (alias s): as the list itself, and joined to rows of theirs
// (alias %1); the class's binds go first.
const QString kOfClass = QStringLiteral("XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01'");
// The join tests the class the student is in now, not one written in the joined row, so his
// records of earlier terms follow him when he changes class. Its two question marks stand before
// those of a WHERE that comes after.
QString JoinClass(const char* alias)
{
    return QStringLiteral("JOIN XS_JBXX s ON s.XH = %1.XH AND s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01'").arg(QLatin1String(alias));
}

// School first, then class, in the order of the question marks in kOfClass and JoinClass; swapping
// them would quietly find nobody.
QVariantList ClassBinds(const ProcCall& call)
{
    return {call.Text("school").trimmed(), call.Text("class").trimmed()};
}

// Year, then term, to fit clauses written as XN = ? AND XQ = ?.
QVariantList TermBinds(const ProcCall& call)
{
    return {call.Text("year").trimmed(), call.Text("term").trimmed()};
}

// The text in rest starts at FROM and the binds are matched by position alone. A question mark
// inside a column's expression comes earlier in the statement than those in rest, so its value
// would have to lead the list.
ProcResult Select(const ProcCall& call, const QList<AnswerColumn>& columns, const QString& rest, const QVariantList& binds)
{
    return ProcResult::FromPacket(SelectPacket(call.Db, columns, rest, binds));
}

ProcResult Students(const ProcCall& call)
{
    // Called for its refusals; the grade it returns is not needed here.
    RequireClass(call);
    return Select(call,
                  {{QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
                   {QStringLiteral("s.XH"), QStringLiteral("XH"), ColumnType::Text, 21},
                   {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
                   {QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), ColumnType::Text, 18}},
                  QStringLiteral("FROM ") + kOfClass + QStringLiteral(" ORDER BY s.BNBH, s.XH"), ClassBinds(call));
}

// Makes a handler for one table of levels, with name as the column the level is answered under.
// The handler keeps the two pointers and not copies of the text, so they must point to constants
// that live as long as the registry does.
ProcHandler StudentsEvaluations(const char* table, const char* name, bool byYear)
{
    return [table, name, byYear](const ProcCall& call) {
        RequireClass(call);
        // Positions follow the statement: school and class in the join, then item and year, and
        // last the term where there is one.
        QVariantList binds = ClassBinds(call) + QVariantList{call.Text("item").trimmed(), call.Text("year").trimmed()};
        // By year, a row counts only if the student has none of the same item and year in a later
        // term: with rows of terms 1 and 2, term 2 is answered. The call's term then serves only
        // to find the class.
        QString where = QStringLiteral("r.PJFLGZM = ? AND r.XN = ?");
        if (byYear) {
            where += QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM %1 e WHERE e.XH = r.XH AND e.PJFLGZM = r.PJFLGZM AND e.XN = r.XN "
                                    "AND e.XQ > r.XQ)")
                         .arg(QLatin1String(table));
        } else {
            where += QStringLiteral(" AND r.XQ = ?");
            binds << call.Text("term").trimmed();
        }
        return Select(call, {Key(), {QStringLiteral("r.JFDJSM"), QLatin1String(name), ColumnType::Text, 8}},
                      QStringLiteral("FROM %1 r %2 WHERE %3 ORDER BY s.BNBH, s.XH").arg(QLatin1String(table), JoinClass("r"), where), binds);
    };
}

// First column of the per-student answers. It reads alias s, so a query that uses it has to bring
// in XS_JBXX under that alias.
AnswerColumn Key() { return {QStringLiteral("s.XH"), QStringLiteral("XH"), ColumnType::Text, 21}; }

// Every declared column of a table of per-student rows (alias r) of the class's students, with
// the student's name where the rows are only shown (rows a page saves back carry the table's
// columns alone); filtered further by where (":year", ":term" ... as binds after the class's).
ProcResult ClassRows(const ProcCall& call, const QString& table, const QString& where, const QVariantList& binds, Named named,
                     const QString& order)
{
    // The check stands here so that modes built on this method need no check of their own.
    RequireClass(call);
    QList<AnswerColumn> columns = DeclaredColumns(call.Db, table, QStringLiteral("r"), {QStringLiteral("*")});
    if (named == Named::Yes)
        columns.append({QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30});
    // The join alone already limits the rows to the class, so an empty where drops the WHERE
    // altogether and leaves every term's rows in, as ActivityRecords wants. Values for where
    // follow the class's two.
    return Select(call, columns,
                  QStringLiteral("FROM %1 r %2%3 ORDER BY %4")
                      .arg(table, JoinClass("r"), where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where, order),
                  ClassBinds(call) + binds);
}

// The item's rows of the term: the evaluation rows a page merges into.
ProcResult TermLevels(const ProcCall& call)
{
    // Item, year and term follow the class's binds in the order of the clause. The name is left
    // out because the page sends these rows back to be saved.
    return ClassRows(call, kLevels, QStringLiteral("r.PJFLGZM = ? AND r.XN = ? AND r.XQ = ?"),
                     QVariantList{call.Text("item").trimmed()} + TermBinds(call), Named::No);
}

// For tables that hold one row per student and term and no item, such as the criteria and the
// project, so the term is the whole filter.
ProcResult TermRowsOf(const ProcCall& call, const char* table)
{
    return ClassRows(call, QLatin1String(table), QStringLiteral("r.XN = ? AND r.XQ = ?"), TermBinds(call), Named::No);
}

// The latest level of each student in a table (of an item where given), under the column name.
ProcResult LatestLevels(const ProcCall& call, const QString& table, const QString& item, const QString& name)
{
    RequireClass(call);
    // The item is tested twice: here on the row answered, and below on the later row that would
    // displace it. Without the second test a newer level of some other item would hide the
    // student's latest level of this one.
    const QString ofItem = item.isEmpty() ? QString() : QStringLiteral(" AND r.PJFLGZM = ?");
    const QString laterOfItem = item.isEmpty() ? QString() : QStringLiteral(" AND e.PJFLGZM = r.PJFLGZM");
    QVariantList binds = ClassBinds(call);
    // One bind is enough for both tests, as the inner one compares the item with the outer row's.
    if (!item.isEmpty())
        binds << item;
    // The year decides first and the term only within the same year: year 2024 term 1 displaces
    // year 2023 term 2. A student without a row in the table is missing from the answer.
    return Select(call, {Key(), {QStringLiteral("r.JFDJSM"), name, ColumnType::Text, 8}},
                  QStringLiteral("FROM %1 r %2 WHERE NOT EXISTS (SELECT 1 FROM %1 e WHERE e.XH = r.XH%4 "
                                 "AND (e.XN > r.XN OR (e.XN = r.XN AND e.XQ > r.XQ)))%3 ORDER BY s.BNBH, s.XH")
                      .arg(table, JoinClass("r"), ofItem, laterOfItem),
                  binds);
}

// The latest level is answered even when it was given in an earlier term than the one asked for;
// the call's year and term only help to find the class.
ProcResult ComponentLevels(const ProcCall& call)
{
    return LatestLevels(call, kLevels, RequireItem(call.Text("item")).Code, QStringLiteral("JFDJSM"));
}

// The subject whose modules, grades and credits an item reads, by the module's name.
QString SubjectOf(const QString& item)
{
    // Keyed by the first two digits of the item, so items that share them read the same subject:
    // 3510 gives 35 and with it 通用技术. The callers add a percent sign, which makes the name the
    // start that a module's name must have.
    static const QHash<QString, QString> subjects{
        {QStringLiteral("11"), QStringLiteral("音乐")},       {QStringLiteral("12"), QStringLiteral("美术")},
        {QStringLiteral("21"), QStringLiteral("体育")},       {QStringLiteral("22"), QStringLiteral("体育")},
        {QStringLiteral("23"), QStringLiteral("体育")},
        {QStringLiteral("34"), QStringLiteral("信息技术")},   {QStringLiteral("35"), QStringLiteral("通用技术")},
        {QStringLiteral("41"), QStringLiteral("研究性学习")}, {QStringLiteral("42"), QStringLiteral("社会实践")},
        {QStringLiteral("43"), QStringLiteral("社区服务")}};
    return subjects.value(item.trimmed().left(2));
}

// Each student's credits of the item's subject (whole numbers summed; credits of the compulsory
// modules, of the others, or all), under the column name.
ProcHandler CreditsOf(const QString& name, const QString& kinds)
{
    // The answer's column name and the kind of credits are fixed at registration. An empty kind
    // adds no condition and sums compulsory and other credits together.
    return [name, kinds](const ProcCall& call) {
        RequireClass(call);
        QString sql = QStringLiteral("SELECT s.XH, c.XF FROM %1 c %2 WHERE c.MKSM LIKE ?")
                          .arg(QLatin1String(records::kCredits), JoinClass("c"));
        // XFLXM '1' marks a compulsory credit. A credit whose XFLXM is NULL passes neither this
        // test nor the elective one, yet it is counted when all credits are summed.
        if (kinds == QLatin1String("compulsory"))
            sql += QStringLiteral(" AND c.XFLXM = '1'");
        else if (kinds == QLatin1String("elective"))
            sql += QStringLiteral(" AND c.XFLXM <> '1'");
        QHash<QString, int> sums;
        // The hash has no order of its own, so the students are listed here as they are first met,
        // which keeps the order by class number that the query gave.
        QStringList order;
        for (const QVariantList& r : call.Db.Rows(sql + QStringLiteral(" ORDER BY s.BNBH, s.XH"),
                                                  ClassBinds(call) << SubjectOf(call.Text("item")) + u'%')) {
            const QString xh = TextOf(r[0]);
            // Has to come before the sum: the += below creates the entry, after which the student
            // would no longer look new and would never be listed.
            if (!sums.contains(xh))
                order << xh;
            // Credits are stored as text. "2" and "4" make 6, while an empty text or one like
            // "1.5" is no whole number for toInt and adds 0.
            sums[xh] += TextOf(r[1]).toInt();
        }
        // Only students with at least one matching credit are in the list; the others are left out
        // and do not appear with 0.
        QList<QVariantList> rows;
        for (const QString& xh : order)
            rows.append({xh, sums.value(xh)});
        return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("XH"), ColumnType::Text, 21), Field(name, ColumnType::Integer)},
                                             {ColumnType::Text, ColumnType::Integer}, rows));
    };
}

// Mode 3: each student's grade of the subject's compulsory module (the module the appreciation
// items evaluate), of its latest term. Senior classes enter module grades only, never a term grade
// of the course, so the grade is read where the electives' detail reads it.
ProcResult ModuleScores(const ProcCall& call)
{
    RequireClass(call);
    // Filling in the table name leaves %2 open, so the same test can be written once for alias g
    // and once for alias e. In both uses s is the student of the outer query, which keeps the
    // module to his own school.
    const QString compulsory = QStringLiteral("EXISTS (SELECT 1 FROM %1 m WHERE m.XXDM = s.XXDM AND m.XKM = %2.XKM AND m.MKM = %2.FXM "
                                              "AND m.KCLXM = '1' AND m.MKSM LIKE ?)")
                                   .arg(QLatin1String(modules::kModules));
    const QString subject = SubjectOf(call.Text("item")) + u'%';
    // The compulsory test is repeated inside NOT EXISTS so that a later grade of an elective
    // module cannot displace the compulsory one. That puts two more question marks in the
    // statement, which is why the subject is bound twice. Two compulsory modules graded in the
    // same latest term would both be answered.
    return Select(call, {Key(), {QStringLiteral("g.FS"), QStringLiteral("FS"), ColumnType::Text, 10}},
                  QStringLiteral("FROM %1 g %2 WHERE g.KSLXM = '%3' AND %4 AND NOT EXISTS (SELECT 1 FROM %1 e WHERE e.XH = g.XH "
                                 "AND e.KSLXM = g.KSLXM AND (e.XN > g.XN OR (e.XN = g.XN AND e.XQ > g.XQ)) AND %5) ORDER BY s.BNBH, s.XH")
                      .arg(QLatin1String(records::kGrades), JoinClass("g"), QLatin1String(modules::kModuleExam), compulsory.arg(QStringLiteral("g")),
                           compulsory.arg(QStringLiteral("e"))),
                  ClassBinds(call) << subject << subject);
}

// The study records of the item's subject, as the courses area keeps them beside the module
// grades (alias k, joined to the class's students).
QString StudyOfSubject()
{
    // The text ends inside its WHERE, so a caller can add further conditions with AND. The binds
    // so far are school, class and the subject with its percent sign.
    return QStringLiteral("FROM %1 k %2 WHERE k.MKSM LIKE ?").arg(QLatin1String(modules::kStudyRecords), JoinClass("k"));
}

// Mode 4: each student's study of the subject's compulsory module in the term (the module the
// appreciation items evaluate).
ProcResult CourseStudy(const ProcCall& call)
{
    RequireClass(call);
    // The module must be compulsory in the student's own school, hence the match on XXDM beside
    // the two module codes. Binds run school, class, subject, year, term; adding the list from
    // TermBinds appends its two values one by one.
    return Select(call,
                  {Key(),
                   {QStringLiteral("k.XXTD"), QStringLiteral("XXTD"), ColumnType::Text, 200},
                   {QStringLiteral("k.ZYQK"), QStringLiteral("ZYQK"), ColumnType::Text, 400},
                   {QStringLiteral("k.XXKS"), QStringLiteral("XXKS"), ColumnType::Integer},
                   {QStringLiteral("k.QQKS"), QStringLiteral("QQKS"), ColumnType::Integer},
                   {QStringLiteral("k.QQQK"), QStringLiteral("QQQK"), ColumnType::Text, 400}},
                  StudyOfSubject()
                      + QStringLiteral(" AND k.XN = ? AND k.XQ = ? AND EXISTS (SELECT 1 FROM %1 m WHERE m.XXDM = s.XXDM AND m.XKM = k.XKM "
                                       "AND m.MKM = k.MKM AND m.KCLXM = '1') ORDER BY s.BNBH, s.XH, k.MKM")
                            .arg(QLatin1String(modules::kModules)),
                  ClassBinds(call) << SubjectOf(call.Text("item")) + u'%' << TermBinds(call));
}

// Mode 11: each elective credit of the subject with its module grade and study record.
ProcResult Electives(const ProcCall& call)
{
    RequireClass(call);
    const QString table = QLatin1String(records::kCredits);
    // Only these columns of the credit are answered, with the types the schema declares for them.
    // The review flag and stamps are not among them.
    QList<AnswerColumn> columns = DeclaredColumns(call.Db, table, QStringLiteral("c"),
                                                  {QStringLiteral("XH"), QStringLiteral("MKSM"), QStringLiteral("XF"),
                                                   QStringLiteral("XFLXM"), QStringLiteral("NJM"), QStringLiteral("XN"),
                                                   QStringLiteral("XQ"), QStringLiteral("BZ")});
    // A module's grade of its latest term (a grade row is kept per term).
    const QString grade = QStringLiteral("(SELECT g.FS FROM %1 g WHERE g.XH = c.XH AND g.KSLXM = '%2' AND g.XKM = c.XKM AND g.FXM = c.MKM "
                                         "ORDER BY g.XN DESC, g.XQ DESC LIMIT 1)")
                              .arg(QLatin1String(records::kGrades), QLatin1String(modules::kModuleExam));
    // The grade is a subquery and not a join, so a module graded in several terms does not
    // multiply the credit's line.
    columns << AnswerColumn{grade, QStringLiteral("FS"), ColumnType::Text, 10}
            << AnswerColumn{QStringLiteral("k.XXKS"), QStringLiteral("XXKS"), ColumnType::Integer}
            << AnswerColumn{QStringLiteral("k.QQKS"), QStringLiteral("QQKS"), ColumnType::Integer}
            << AnswerColumn{QStringLiteral("k.XXTD"), QStringLiteral("XXTD"), ColumnType::Text, 200}
            << AnswerColumn{QStringLiteral("k.ZYQK"), QStringLiteral("ZYQK"), ColumnType::Text, 400}
            << AnswerColumn{QStringLiteral("k.QQQK"), QStringLiteral("QQQK"), ColumnType::Text, 400};
    // The study record is joined from the left: an elective credit without one stays in the answer
    // with those columns empty, and a missing grade leaves FS empty in the same way.
    return Select(call, columns,
                  QStringLiteral("FROM %1 c %2 LEFT JOIN %3 k ON k.XH = c.XH AND k.XKM = c.XKM AND k.MKM = c.MKM "
                                 "WHERE c.MKSM LIKE ? AND c.XFLXM <> '1' ORDER BY s.BNBH, s.XH, c.XN, c.XQ, c.MKM")
                      .arg(table, JoinClass("c"), QLatin1String(modules::kStudyRecords)),
                  ClassBinds(call) << SubjectOf(call.Text("item")) + u'%');
}

// The awards of a kind (JLLXM) of the class's students, every term.
ProcHandler AwardsOf(const char* kind)
{
    // The handler keeps the pointer it is given, so kind must be a constant that outlives the
    // registry; here literals are passed. Its own order lists a student's awards by date, with the
    // ID settling those of one day.
    return [kind](const ProcCall& call) {
        return ClassRows(call, QStringLiteral("XS_JL"), QStringLiteral("r.JLLXM = ?"), {QLatin1String(kind)}, Named::Yes,
                         QStringLiteral("s.BNBH, s.XH, r.JLRQ, r.ID"));
    };
}

// The activity records of an inquiry item.
ProcResult ActivityRecords(const ProcCall& call)
{
    const QString item = RequireItem(call.Text("item")).Code;
    // Items 4100 and 4200 have tables of their own; any other known item reads the service
    // records.
    const char* table = item == QLatin1String("4100")   ? records::kResearch
                        : item == QLatin1String("4200") ? records::kPractice
                                                         : records::kService;
    // No filter and no binds: the records of every term are shown, sorted by year and term within
    // each student.
    return ClassRows(call, QLatin1String(table), QString(), {}, Named::Yes, QStringLiteral("s.BNBH, s.XH, r.XN, r.XQ, r.ID"));
}

// Reads column DD_101 and answers it as DD_HK. The term plays no part in the query, and a student
// without a row in the table is not listed.
ProcResult ExamLevel(const ProcCall& call)
{
    RequireClass(call);
    return Select(call, {Key(), {QStringLiteral("k.DD_101"), QStringLiteral("DD_HK"), ColumnType::Text, 8}},
                  QStringLiteral("FROM %1 k %2 ORDER BY s.BNBH, s.XH").arg(QLatin1String(records::kProficiency), JoinClass("k")),
                  ClassBinds(call));
}

// ---- The checks

// The student of a check, within the caller's school and class.
void RequireStudent(const ProcCall& call, const QString& xh)
{
    // School and class are taken from the student's stored row and not from the call, so the scope
    // is judged by where he is really placed.
    const QList<QVariantList> rows = call.Db.Rows(QStringLiteral("SELECT XXDM, BJBH FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    rights::RequireSchoolScope(call, TextOf(rows[0][0]));
    rights::RequireClassScope(call.Db, call.Session, RightOf(call), TextOf(rows[0][1]));
}

QStringList CheckValues(const ProcCall& call)
{
    QStringList values;
    // Asks the procedure's declared parameters how many values there are and stops at the first
    // number missing. A blank value stays in the list as an empty text, because the derivation
    // reads its components by position and would otherwise see them shifted.
    for (int i = 1; call.Def->Params.contains(QStringLiteral("value%1").arg(i)); ++i)
        values << call.Text(QStringLiteral("value%1").arg(i)).trimmed();
    return values;
}

// One row is answered even when the level is empty, so the page can tell "nothing derived" from a
// failed call without counting rows.
QByteArray LevelPacket(Store& db, const QString& level)
{
    return Packet(db, {Field(QStringLiteral("JFDJSM"), ColumnType::Text, 8)}, {ColumnType::Text}, {{level}});
}

// The domain's items: the first digit of the code.
ProcHandler Check(char domain)
{
    return [domain](const ProcCall& call) {
        const QString xh = call.Text("XH").trimmed();
        // Comes before the item and the values are looked at, so nothing is derived or named for a
        // student outside the caller's scope.
        RequireStudent(call, xh);
        const EvaluationItem& item = RequireItem(call.Text("item"));
        // Each check procedure is opened by its own domain's right. Without this test a holder of
        // one domain's functions could have another domain's items checked through it.
        if (item.Code[0] != domain)
            throw AppError(QStringLiteral("评价项目%1不属于本领域").arg(QLatin1String(item.Code)));
        const QStringList values = CheckValues(call);
        const QString derived = DeriveLevel(QLatin1String(item.Code), values);
        // Op 11 stops here: the level typed so far is not looked at, and an empty result is
        // answered as such and not refused.
        if (call.OpCode == protocol::pj_check::Derive)
            return ProcResult::FromPacket(LevelPacket(call.Db, derived));
        const QString name = StudentName(call.Db, xh);
        const QString typed = call.Text("JFDJSM").trimmed();
        // Gives the level as the item's set spells it, or an empty text when the set does not hold
        // it. The comparison with the derived level and the answer both use this spelling.
        const QString level = protocol::LevelIn(item.Set, typed);
        // A blank level passes and is answered blank; only a text that is not in the set is
        // refused.
        if (!typed.isEmpty() && level.isEmpty())
            throw AppError(protocol::WrongLevelText(item, name));
        // For this item the values are themselves levels, those of the project's parts, so each
        // must belong to the set too. A part left blank is allowed.
        if (QLatin1String(item.Code) == QLatin1String("3510")) {
            for (const QString& part : values) {
                if (!part.isEmpty() && protocol::LevelIn(item.Set, part).isEmpty())
                    throw AppError(protocol::WrongLevelText(item, name));
            }
        }
        // A level is compared with whatever was derived, even an empty text: while the switch is
        // on, a typed level is refused as long as a component is missing. A blank level is let
        // through.
        if (!level.isEmpty() && ChecksDerivedLevel(call.Db, QLatin1String(item.Code)) && level != derived)
            throw AppError(DerivedLevelFault(QString::fromUtf8(item.Name), name, derived, level));
        return ProcResult::FromPacket(LevelPacket(call.Db, level));
    };
}

// ---- The maxima

struct Maxima {
    // The headcount that the maxima below were worked out from.
    int Students = 0;
    int A = -1; // -1: no limit
    int E = -1;
    // The percentages as the table holds them, kept as text because the refusals quote them and
    // ResultMaxima answers them unchanged.
    QString AShare;
    QString EShare;
};

// The caller supplies the headcount, so the same ratios serve a single class and a whole grade.
Maxima MaximaOf(Store& db, const QString& xxdm, const QString& njm, const QString& item, int students)
{
    Maxima m;
    m.Students = students;
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT A_MAX, E_MAX FROM %1 WHERE XXDM = ? AND NJM = ? AND PJFLGZM = ?")
                                                 .arg(QLatin1String(kRatios)),
                                             {xxdm, njm, item});
    // Without a ratio row for the school, grade and item both shares stay empty, and LevelMaximum
    // is asked with an empty text.
    if (!rows.isEmpty()) {
        m.AShare = TextOf(rows[0][0]);
        m.EShare = TextOf(rows[0][1]);
    }
    m.A = protocol::LevelMaximum(students, m.AShare);
    m.E = protocol::LevelMaximum(students, m.EShare);
    return m;
}

// This headcount is the base of the percentages for the page's check. CheckClassMaxima counts its
// students by the same condition, so both reach the same maxima; a change to one must be made to
// the other.
int ClassSize(Store& db, const QString& bjbh)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {bjbh}).toInt();
}

// Refuses counts of A and E over the class's maxima.
void RequireWithin(const Maxima& m, const QString& className, const QString& itemName, int a, int e)
{
    const auto over = [&](const char* level, int count, int max, const QString& share) {
        // Reaching the maximum is allowed: with 5, a count of 5 passes and 6 is refused. A maximum
        // of 0 refuses the first one, and a negative maximum never refuses.
        if (max >= 0 && count > max)
            throw AppError(QStringLiteral("%1的%2：%3等比例不能超过%5%（本班最多%6人，现为%4人）")
                               .arg(className, itemName, QLatin1String(level))
                               .arg(count)
                               .arg(share)
                               .arg(max));
    };
    // A is judged first, so when both levels are over, the message speaks of A alone.
    over("A", a, m.A, m.AShare);
    over("E", e, m.E, m.EShare);
}

ProcResult LimitCheck(const ProcCall& call)
{
    // The grade is the one in the class's row of the term, not one sent by the page; the ratios
    // are looked up by it.
    const QString njm = RequireClass(call);
    const EvaluationItem& item = RequireItem(call.Text("item"));
    const QString bjbh = call.Text("class").trimmed();
    const Maxima m = MaximaOf(call.Db, call.Text("school").trimmed(), njm, QLatin1String(item.Code), ClassSize(call.Db, bjbh));
    const QString name = TextOf(call.Db.Scalar(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE BJBH = ?"), {bjbh}));
    // The counts are the page's own, so this only warns before saving. What is really stored is
    // counted afresh by CheckClassMaxima.
    RequireWithin(m, name, QString::fromUtf8(item.Name), call.Int("countA"), call.Int("countE"));
    // An empty answer means the counts fit; a refusal arrives as the error thrown above.
    return ProcResult::FromStrings({});
}

// ---- The counts of a grade

QString Share(int count, int of)
{
    // For example, 3 of 40 gives "3(7.50%)". Multiplying by 100.0 first keeps the division from
    // being done in whole numbers, and a total of 0 gives 0.00 without dividing.
    return QStringLiteral("%1(%2%)").arg(count).arg(of ? 100.0 * count / of : 0.0, 0, 'f', 2);
}

ProcResult ResultMaxima(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed(), njm = call.Text("grade").trimmed();
    // No class is named in this call, so the school is the whole scope.
    rights::RequireSchoolScope(call, xxdm);
    const EvaluationItem& item = RequireItem(call.Text("item"));
    // Counted over the whole grade, unlike the class's own count used when levels are saved.
    const int students = call.Db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = ? AND XSZT = '01'"),
                                        {xxdm, njm})
                             .toInt();
    // Only the two shares are used from this: A_MAX and E_MAX are answered as percentages and not
    // as numbers of students.
    const Maxima m = MaximaOf(call.Db, xxdm, njm, QLatin1String(item.Code), students);
    return ProcResult::FromPacket(Packet(call.Db,
                                         {Field(QStringLiteral("STU_COUNT"), ColumnType::Integer),
                                          Field(QStringLiteral("A_MAX"), ColumnType::Text, 6),
                                          Field(QStringLiteral("E_MAX"), ColumnType::Text, 6)},
                                         {ColumnType::Integer, ColumnType::Text, ColumnType::Text}, {{students, m.AShare, m.EShare}}));
}

// The general classes of the school's grade in the term that the caller may see.
ProcResult ResultClasses(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    QList<QVariantList> rows;
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT c.BJBH, c.BJMC, (SELECT COUNT(*) FROM XS_JBXX s WHERE "
                                                             "s.BJBH = c.BJBH AND s.XSZT = '01') FROM XX_BJ c WHERE c.XXDM = ? "
                                                             "AND c.NJM = ? AND c.XN = ? AND c.XQ = ? AND c.BJLXM IN ('01', "
                                                             "'02', '03') ORDER BY c.BJBH"),
                                              {xxdm, call.Text("grade").trimmed(), call.Text("year").trimmed(),
                                               call.Text("term").trimmed()})) {
        // Classes out of the caller's scope are left out without an error, so the list can be
        // shorter than the grade or empty.
        if (rights::InClassScope(call.Db, call.Session, RightOf(call), TextOf(r[0])))
            rows.append(r);
    }
    return ProcResult::FromPacket(Packet(call.Db,
                                         {Field(QStringLiteral("BJBH"), ColumnType::Text, 8), Field(QStringLiteral("BJMC"), ColumnType::Text, 30),
                                          Field(QStringLiteral("XSS"), ColumnType::Integer)},
                                         {ColumnType::Text, ColumnType::Text, ColumnType::Integer}, rows));
}

ProcResult ResultClassRow(const ProcCall& call)
{
    RequireClass(call);
    const EvaluationItem& item = RequireItem(call.Text("item"));
    const QString bjbh = call.Text("class").trimmed();
    const int students = ClassSize(call.Db, bjbh);
    QHash<QString, int> counts;
    int evaluated = 0;
    // The technology project keeps its levels in a table of its own, on the scale N, M and 未达M,
    // which count as A, P and E.
    const bool project = QLatin1String(item.Code) == QLatin1String("3510");
    // Levels are grouped in upper case because the sports-and-health rows may hold "a" as typed.
    // Rows without a level are excluded, so a saved but blank row still counts as not evaluated.
    const QString sql =
        project ? QStringLiteral("SELECT UPPER(d.JFDJSM), COUNT(*) FROM %1 d JOIN XS_JBXX s ON s.XH = d.XH WHERE s.BJBH = ? AND s.XSZT = '01' "
                                 "AND d.XN = ? AND d.XQ = ? AND COALESCE(d.JFDJSM, '') <> '' GROUP BY UPPER(d.JFDJSM)")
                      .arg(QLatin1String(kProject))
                : QStringLiteral("SELECT UPPER(d.JFDJSM), COUNT(*) FROM %1 d JOIN XS_JBXX s ON s.XH = d.XH WHERE s.BJBH = ? AND s.XSZT = '01' "
                                 "AND d.PJFLGZM = ? AND d.XN = ? AND d.XQ = ? AND COALESCE(d.JFDJSM, '') <> '' GROUP BY UPPER(d.JFDJSM)")
                      .arg(kLevels);
    QVariantList binds{bjbh};
    // Only the statement on the evaluation rows has a question mark for the item, and it stands
    // between the class and the year; adding it elsewhere would shift the others.
    if (!project)
        binds << QLatin1String(item.Code);
    binds << call.Text("year").trimmed() << call.Text("term").trimmed();
    static const QHash<QString, QString> projectScale{
        {QStringLiteral("N"), QStringLiteral("A")}, {QStringLiteral("M"), QStringLiteral("P")}, {QStringLiteral("未达M"), QStringLiteral("E")}};
    for (const QVariantList& r : call.Db.Rows(sql, binds)) {
        const QString level = TextOf(r[0]);
        // A level outside the project's scale keeps its own name: it counts as evaluated below but
        // enters none of the three shares.
        counts[project ? projectScale.value(level, level) : level] += r[1].toInt();
        evaluated += r[1].toInt();
    }
    const QString name = TextOf(call.Db.Scalar(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE BJBH = ?"), {bjbh}));
    // Shares are taken of all students and not of those evaluated: 40 students with 10 A and 38
    // evaluated give "10(25.00%)" and a W_COUNT of 2. The floor of 0 covers a class with more
    // levels than students now in it.
    return ProcResult::FromPacket(Packet(
        call.Db,
        {Field(QStringLiteral("BJBH"), ColumnType::Text, 8), Field(QStringLiteral("BJMC"), ColumnType::Text, 30),
         Field(QStringLiteral("XSS"), ColumnType::Integer), Field(QStringLiteral("W_COUNT"), ColumnType::Integer),
         Field(QStringLiteral("A_BL"), ColumnType::Text, 20), Field(QStringLiteral("P_BL"), ColumnType::Text, 20),
         Field(QStringLiteral("E_BL"), ColumnType::Text, 20)},
        {ColumnType::Text, ColumnType::Text, ColumnType::Integer, ColumnType::Integer, ColumnType::Text, ColumnType::Text, ColumnType::Text},
        {{bjbh, name, students, qMax(0, students - evaluated), Share(counts.value(QStringLiteral("A")), students),
          Share(counts.value(QStringLiteral("P")), students), Share(counts.value(QStringLiteral("E")), students)}}));
}

// ---- The change sets

QString Value(const RowValues& values, const char* column)
{
    return TextOf(values.value(QLatin1String(column)));
}

// The stored review flag of the row a modification or deletion names: by its ID, else by its key.
QString StoredReview(Store& db, const QString& table, const RowValues& old, bool itemKeyed)
{
    // The flag is read from the table because the old values in a change set are only what the
    // client says it saw.
    const QString id = Value(old, "ID");
    if (!id.isEmpty())
        return TextOf(db.Scalar(QStringLiteral("SELECT SFSH FROM %1 WHERE ID = ?").arg(table), {id}));
    QVariantList binds{Value(old, "XH"), Value(old, "XN"), Value(old, "XQ")};
    QString where = QStringLiteral("XH = ? AND XN = ? AND XQ = ?");
    // In a table keyed by item, student and term alone fit several rows, and the flag of another
    // item could be answered.
    if (itemKeyed) {
        where += QStringLiteral(" AND PJFLGZM = ?");
        binds << Value(old, "PJFLGZM");
    }
    return TextOf(db.Scalar(QStringLiteral("SELECT SFSH FROM %1 WHERE %2").arg(table, where), binds));
}

// What the evaluation tables hold: the term's rows only (the school year's for a table kept by
// year), the review lock, and no review by a school.
void CheckReviewAndTerm(Store& db, const SessionContext& s, const ChangeRow& row, const QString& table, bool itemKeyed,
                        bool wholeYear)
{
    const QString xn = Remembered<QString>(row, QStringLiteral("pj:year"), {QLatin1String(core::kConfigTable)},
                                           [&] { return Setting(db, QLatin1String(core::kCfgSchoolYear)); });
    const QString xq = Remembered<QString>(row, QStringLiteral("pj:term"), {QLatin1String(core::kConfigTable)},
                                           [&] { return Setting(db, QLatin1String(core::kCfgTerm)); });
    // The bureau is freed from the review lock and may set the flag, but the term rule below binds
    // it as well.
    const bool bureau = protocol::IsBureau(s.UserKind);
    // A table kept by year compares the year alone; the others must match both year and term of
    // the settings.
    const auto inTerm = [&](const RowValues& v) {
        if (wholeYear && Value(v, "XN") != xn)
            throw AppError(QStringLiteral("只能保存当前学年(%1)的评价数据").arg(xn));
        if (!wholeYear && (Value(v, "XN") != xn || Value(v, "XQ") != xq))
            throw AppError(QStringLiteral("只能保存当前学期(%1%2)的评价数据").arg(xn, xq));
    };
    QString stored;
    // Old and new values are each held to the current term, so a modification can neither pull a
    // row out of a past term nor push one into it. For an insert, stored stays empty.
    if (row.Kind != ukInsert) {
        inTerm(row.OldValues);
        stored = StoredReview(db, table, row.OldValues, itemKeyed);
        // Applies to deletions as well as modifications: a school cannot get round a review by
        // removing the row and entering it again.
        if (stored == Yes() && !bureau)
            throw AppError(kReviewed.arg(StudentName(db, Value(row.OldValues, "XH"))));
    }
    if (row.Kind != ukDelete) {
        inTerm(row.NewValues);
        // Covers a new row that arrives already marked as reviewed in the same way as a flag set
        // on an existing one.
        if (!bureau && Value(row.NewValues, "SFSH") == Yes() && stored != Yes())
            throw AppError(QStringLiteral("学校不能审核评价数据"));
    }
}

// The class's A and E counts of an item after the whole change set: checked once a change set per
// class and item, before the first of its rows is written (the stored counts are those before it).
void CheckClassMaxima(Store& db, const ChangeRow& row, const QString& xh, const QString& item)
{
    const QString bjbh = TextOf(db.Scalar(QStringLiteral("SELECT BJBH FROM XS_JBXX WHERE XH = ?"), {xh}));
    // Without the memo the other rows of the change set cannot be seen, and without a class there
    // is no maximum to hold.
    if (!row.Memo || bjbh.isEmpty())
        return;
    // Kept with the memo, so all rows of one change set share the set while another change set
    // starts with its own.
    QSet<QString>& done = row.Memo->State<QSet<QString>>(QStringLiteral("pj:maxima"));
    const QString key = bjbh + u'/' + item;
    if (done.contains(key))
        return;
    // Marked before any counting, so the later rows of the class and item return at once. Counting
    // again at one of them would meet rows already written and add their levels twice.
    done.insert(key);
    // The class has a row per term; the newest one, sorted first, gives the school, grade and
    // name.
    const QList<QVariantList> classRow = db.Rows(QStringLiteral("SELECT XXDM, NJM, BJMC FROM XX_BJ WHERE BJBH = ? ORDER BY XN DESC, XQ DESC"), {bjbh});
    if (classRow.isEmpty())
        return;
    // Serves two ends: its size is the base of the percentages, and it tells which rows of the
    // change set belong to this class.
    QSet<QString> students;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {bjbh}))
        students.insert(TextOf(r[0]));
    const Maxima m = MaximaOf(db, TextOf(classRow[0][0]), TextOf(classRow[0][1]), item, int(students.size()));
    // With no limit on either level there is nothing to refuse, so the counting is spared.
    if (m.A < 0 && m.E < 0)
        return;
    // A deletion has only old values. One row's year and term can stand for the whole change set
    // because CheckReviewAndTerm has held the row to the current term before this is called.
    const QString xn = Value(row.Kind == ukDelete ? row.OldValues : row.NewValues, "XN");
    const QString xq = Value(row.Kind == ukDelete ? row.OldValues : row.NewValues, "XQ");
    int a = 0, e = 0;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT d.JFDJSM FROM %1 d JOIN XS_JBXX s ON s.XH = d.XH WHERE s.BJBH = ? AND "
                                                        "s.XSZT = '01' AND d.PJFLGZM = ? AND d.XN = ? AND d.XQ = ?")
                                             .arg(kLevels),
                                         {bjbh, item, xn, xq})) {
        // Upper case, because sports-and-health levels are stored as typed.
        const QString level = TextOf(r[0]).toUpper();
        a += level == QLatin1String("A");
        e += level == QLatin1String("E");
    }
    const int aBefore = a, eBefore = e;
    // Three columns of the same rows, matched by index: entry i of each list belongs to row i of
    // the change set.
    const QList<ChangeSetMemo::RowTexts> xhs = row.Memo->ColumnTexts(QStringLiteral("XH"));
    const QList<ChangeSetMemo::RowTexts> items = row.Memo->ColumnTexts(QStringLiteral("PJFLGZM"));
    const QList<ChangeSetMemo::RowTexts> levels = row.Memo->ColumnTexts(QStringLiteral("JFDJSM"));
    for (qsizetype i = 0; i < xhs.size() && i < items.size() && i < levels.size(); ++i) {
        // Adds or takes off one level if its student is in the class and its item is the one
        // counted; rows of other classes and items pass through without effect.
        const auto count = [&](const QString& x, const QString& it, const QString& level, int by) {
            if (students.contains(x) && it == item) {
                a += by * (level.toUpper() == QLatin1String("A"));
                e += by * (level.toUpper() == QLatin1String("E"));
            }
        };
        // A modification goes through both steps: from A to P takes one A off and adds none, and
        // an unchanged A comes out even. An insert has no old level to take off, and a deletion no
        // new one to add.
        if (xhs[i].Kind != ukInsert)
            count(xhs[i].Old, items[i].Old, levels[i].Old, -1);
        if (xhs[i].Kind != ukDelete)
            count(xhs[i].New, items[i].New, levels[i].New, 1);
    }
    // A class already over its maxima may still lower its counts.
    const protocol::EvaluationItem* it = protocol::FindEvaluationItem(item);
    // A count that has not grown is cut down to the maximum and so passes. With a maximum of 5 and
    // 7 stored, ending at 6 or 7 is accepted and 8 is refused; from 4 stored, 6 is refused as
    // well. Where there is no limit, the cut gives a negative number, which RequireWithin ignores.
    RequireWithin(m, TextOf(classRow[0][2]), it ? QString::fromUtf8(it->Name) : item, a > aBefore ? a : qMin(a, m.A),
                  e > eBefore ? e : qMin(e, m.E));
}

void CheckLevelRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    // First, because the class count at the end takes the year and term from the row and relies on
    // their being the current ones.
    CheckReviewAndTerm(db, s, row, kLevels, true);
    QString xh = Value(row.OldValues, "XH"), item = Value(row.OldValues, "PJFLGZM");
    if (row.Kind != ukDelete) {
        xh = Value(row.NewValues, "XH");
        const EvaluationItem& known = RequireItem(Value(row.NewValues, "PJFLGZM"));
        // From here on the code is the item list's own spelling, which keys the class count and
        // the derivation.
        item = QLatin1String(known.Code);
        const QString level = Value(row.NewValues, "JFDJSM");
        // The sports-and-health forms keep a level as typed ("a"); the other domains' pages
        // upper-case it before they send.
        const QString canonical = protocol::LevelIn(known.Set, level);
        // In the domain whose codes start with 2 any spelling that the set recognises is accepted;
        // elsewhere the level must already be written as the set writes it.
        const bool asTyped = known.Code[0] == '2';
        if (canonical.isEmpty() || (!asTyped && canonical != level))
            throw AppError(protocol::WrongLevelText(known, StudentName(db, xh)));
        RequireStoredDerivation(db, item, QString(), xh, Value(row.NewValues, "XN"), level);
    }
    // Deletions take part too. Were one written before the class is counted, its level would
    // already be gone from the table and would then be taken off a second time.
    CheckClassMaxima(db, row, xh, item);
}

void CheckProjectRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    // The project has one row per student and term, so its key has no item. For a deletion this
    // lock and term rule are the whole check.
    CheckReviewAndTerm(db, s, row, QLatin1String(kProject), false);
    if (row.Kind == ukDelete)
        return;
    const EvaluationItem& item = RequireItem(QStringLiteral("3510"));
    // The final level and the five part levels are judged alike, all by the set of item 3510.
    QStringList columns{QStringLiteral("JFDJSM")};
    for (const char* part : kProjectParts)
        columns << QLatin1String(part);
    bool any = false;
    for (const QString& c : columns) {
        const QString level = TextOf(row.NewValues.value(c));
        // Blank levels are allowed one by one, but a level given must be spelled exactly as in the
        // set.
        if (!level.isEmpty() && protocol::LevelIn(item.Set, level) != level)
            throw AppError(protocol::WrongLevelText(item, StudentName(db, Value(row.NewValues, "XH"))));
        any = any || !level.isEmpty();
    }
    // A row with a single part level is enough to be saved; one with all six blank is refused.
    if (!any)
        throw AppError(QStringLiteral("学生%1的通用技术项目测评没有任何等第").arg(StudentName(db, Value(row.NewValues, "XH"))));
    // While its check is on, the level is the one the row's five content levels derive.
    const QString level = Value(row.NewValues, "JFDJSM");
    // Only a final level that is given is held to the derivation, so a row with some parts entered
    // and no final level yet can be saved.
    if (!level.isEmpty() && ChecksDerivedLevel(db, QStringLiteral("3510"))) {
        // The parts are passed in the order of kProjectParts, as the derivation tells them apart
        // by position alone.
        QStringList parts;
        for (const char* part : kProjectParts)
            parts << TextOf(row.NewValues.value(QLatin1String(part)));
        const QString derived = DeriveLevel(QStringLiteral("3510"), parts);
        // With a part missing the derivation is empty, so while the check is on a final level
        // cannot be stored before all parts are there.
        if (level != derived)
            throw AppError(DerivedLevelFault(QString::fromUtf8(item.Name), StudentName(db, Value(row.NewValues, "XH")), derived, level));
    }
}

// The criteria of a student's term as the page reads them: no row meets none.
const QString kNoCriteria = QStringLiteral("000");

// A fresh row meets no criterion. StoredCriteria counts on this default when it returns only the
// three key fields.
struct CriteriaRow {
    QString Xh, Xn, Xq, SelectZ = kNoCriteria;
};

// The stored criteria row a modification or deletion names (by its ID, else by its key); the
// client's old values say only what it believes is stored.
CriteriaRow StoredCriteria(Store& db, const RowValues& old)
{
    // The ID decides where there is one, since the key in the old values could name another
    // student's row.
    const QString id = Value(old, "ID");
    const QString sql = QStringLiteral("SELECT XH, XN, XQ, SelectZ FROM %1 WHERE ").arg(QLatin1String(kCriteria));
    const QList<QVariantList> rows =
        id.isEmpty() ? db.Rows(sql + QStringLiteral("XH = ? AND XN = ? AND XQ = ?"), {Value(old, "XH"), Value(old, "XN"), Value(old, "XQ")})
                     : db.Rows(sql + QStringLiteral("ID = ?"), {id});
    // When nothing is stored, the key the client named is used with no criteria met.
    if (rows.isEmpty())
        return {Value(old, "XH"), Value(old, "XN"), Value(old, "XQ")};
    // An empty stored text is read as "000", so saving "000" over it is no change and does not run
    // into the lock.
    const QString selected = TextOf(rows[0][3]);
    return {TextOf(rows[0][0]), TextOf(rows[0][1]), TextOf(rows[0][2]), selected.isEmpty() ? kNoCriteria : selected};
}

// A reviewed 音乐鉴赏 level locks the criteria it rests on for schools, as it locks the level:
// a change set that leaves them as stored (the page rewrites every row at each save) passes.
void RequireCriteriaOpen(Store& db, const CriteriaRow& student, const QString& before, const QString& after)
{
    // Compared before the review is looked up, so unchanged rows cost no query.
    if (before == after)
        return;
    // The lock is not in the criteria table itself: it is the review flag of item 1110 for the
    // same student and term.
    const QString review = TextOf(db.Scalar(QStringLiteral("SELECT SFSH FROM %1 WHERE XH = ? AND PJFLGZM = '1110' AND XN = ? AND XQ = ?")
                                                .arg(kLevels),
                                            {student.Xh, student.Xn, student.Xq}));
    if (review == Yes())
        throw AppError(kReviewed.arg(StudentName(db, student.Xh)));
}

void CheckCriteriaRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    CriteriaRow now;
    if (row.Kind != ukDelete) {
        // Exactly three signs, each 0 or 1: "101" passes, "11" and "121" do not.
        static const QRegularExpression flags(QStringLiteral("^[01]{3}$"));
        now = {Value(row.NewValues, "XH"), Value(row.NewValues, "XN"), Value(row.NewValues, "XQ"), Value(row.NewValues, "SelectZ")};
        if (!flags.match(now.SelectZ).hasMatch())
            throw AppError(QStringLiteral("学生%1的测评标准不正确").arg(StudentName(db, now.Xh)));
        // Stands before the bureau's exit below, so the term rule holds for the bureau too, while
        // the review lock does not.
        const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear)), xq = Setting(db, QLatin1String(core::kCfgTerm));
        if (now.Xn != xn || now.Xq != xq)
            throw AppError(QStringLiteral("只能保存当前学期(%1%2)的评价数据").arg(xn, xq));
    }
    if (protocol::IsBureau(s.UserKind))
        return;
    // A row moved to another student or term leaves the first with none and gives the second his.
    const auto same = [](const CriteriaRow& a, const CriteriaRow& b) { return a.Xh == b.Xh && a.Xn == b.Xn && a.Xq == b.Xq; };
    if (row.Kind != ukInsert) {
        const CriteriaRow stored = StoredCriteria(db, row.OldValues);
        // A deletion is judged as a change to "000": a stored "101" under a reviewed level cannot
        // be deleted, a stored "000" can. A modification in place compares the stored criteria
        // with the new ones.
        RequireCriteriaOpen(db, stored, stored.SelectZ, row.Kind == ukModify && same(stored, now) ? now.SelectZ : kNoCriteria);
        // In place, both sides have just been compared. Going on would measure the new criteria
        // against "000" and refuse an unchanged "101" under a reviewed level.
        if (row.Kind == ukModify && same(stored, now))
            return;
    }
    // Reached by an insert and by a row moved to another student or term. Moving "101" from one
    // student to another is a change from "101" to "000" for the first and from "000" to "101" for
    // the second, and both must be open.
    if (row.Kind != ukDelete)
        RequireCriteriaOpen(db, now, kNoCriteria, now.SelectZ);
}

} // namespace evaluation

void AddQualityEvaluationProcedures(ProcedureRegistry& registry)
{
    using namespace evaluation;
    namespace smys = protocol::open_pj_smys;
    namespace tjsj = protocol::open_pj_tjsj;
    namespace ldjn = protocol::open_pj_ldjn;
    // Fixes the table for TermRowsOf, so that it fits the one-argument handler the registry takes.
    const auto levelsOf = [](const char* table) { return [table](const ProcCall& call) { return TermRowsOf(call, table); }; };

    registry.Add(Procedure(smys::Proc, ArtsRight())
                     .Open(smys::Students, Students)
                     .Open(smys::Credits, CreditsOf(QStringLiteral("XF"), QString()))
                     .Open(smys::ModuleScores, ModuleScores)
                     .Open(smys::CourseStudy, CourseStudy)
                     .Open(smys::SelfEvaluations, StudentsEvaluations(kSelfEvaluations, "DD_ZP"))
                     .Open(smys::PeerEvaluations, StudentsEvaluations(kPeerEvaluations, "DD_HP"))
                     .Open(smys::Criteria, levelsOf(kCriteria))
                     .Open(smys::Evaluations, TermLevels)
                     .Open(smys::Electives, Electives)
                     .Open(smys::ComponentLevels, ComponentLevels)
                     .Open(smys::Awards, AwardsOf("04")));
    registry.Add(Procedure(tjsj::Proc, InquiryRight())
                     .Open(tjsj::Students, Students)
                     .Open(tjsj::SelfEvaluations, StudentsEvaluations(kSelfEvaluations, "DD_ZP"))
                     .Open(tjsj::PeerEvaluations, StudentsEvaluations(kPeerEvaluations, "DD_HP"))
                     .Open(tjsj::Evaluations, TermLevels)
                     .Open(tjsj::Records, ActivityRecords)
                     .Open(tjsj::Credits, CreditsOf(QStringLiteral("XF"), QString()))
                     .Open(tjsj::ComponentLevels, ComponentLevels)
                     .Open(tjsj::Awards, AwardsOf("03")));
    registry.Add(Procedure(ldjn::Proc, LabourRight())
                     .Open(ldjn::Students, Students)
                     .Open(ldjn::SelfEvaluations, StudentsEvaluations(kSelfEvaluations, "DD_ZP"))
                     .Open(ldjn::PeerEvaluations, StudentsEvaluations(kPeerEvaluations, "DD_HP"))
                     .Open(ldjn::Evaluations, TermLevels)
                     .Open(ldjn::ComponentLevels, ComponentLevels)
                     .Open(ldjn::CompulsoryCredits, CreditsOf(QStringLiteral("BXXF"), QStringLiteral("compulsory")))
                     .Open(ldjn::ElectiveCredits, CreditsOf(QStringLiteral("XXXF"), QStringLiteral("elective")))
                     .Open(ldjn::ExamLevel, ExamLevel)
                     .Open(ldjn::ItAwards, AwardsOf("03"))
                     .Open(ldjn::ProjectRows, levelsOf(kProject))
                     .Open(ldjn::Credits, CreditsOf(QStringLiteral("XF"), QString()))
                     .Open(ldjn::ProjectLevel,
                           [](const ProcCall& call) { return LatestLevels(call, QLatin1String(kProject), QString(), QStringLiteral("CSSP")); })
                     .Open(ldjn::TechnologyAwards, AwardsOf("03")));

    namespace check = protocol::pj_check;
    // The digit must agree with the domain of the procedure and its right, as Check refuses items
    // whose code starts with another one. Both ops share one handler, which tells them apart by
    // the op code.
    registry.Add(Procedure(protocol::open_pj_smys_check::Proc, ArtsRight()).Open({check::Validate, check::Derive}, Check('1')));
    registry.Add(Procedure(protocol::open_pj_ldjn_check::Proc, LabourRight()).Open({check::Validate, check::Derive}, Check('3')));
    registry.Add(Procedure(protocol::open_pj_tjsj_check::Proc, InquiryRight()).Open({check::Validate, check::Derive}, Check('4')));
    // Registered apart from the Open modes because it answers a list of strings and no dataset.
    registry.Add(Procedure(protocol::open_pj_limit_check::Proc, AnyRight()).ExecReads(protocol::open_pj_limit_check::Check, LimitCheck));
    namespace result = protocol::open_pj_result;
    // The counts run over items of all domains, so a function of any one of them opens these
    // modes.
    registry.Add(Procedure(result::Proc, AnyRight())
                     .Open(result::Maxima, ResultMaxima)
                     .Open(result::Classes, ResultClasses)
                     .Open(result::ClassRow, ResultClassRow));

    // The rows are placed by their student (kind-4 users: the classes granted for the function).
    rights::ScopeColumns byStudent;
    // The rows are placed by the student they name; his number is the link to school and class.
    byStudent.Student = QStringLiteral("XH");
    rights::RegisterChangeSetTable(kLevels, AnyRight(), byStudent, CheckLevelRow);
    rights::RegisterChangeSetTable(QLatin1String(kProject), LabourRight(), byStudent, CheckProjectRow);
    rights::ScopeColumns criteria = byStudent;
    // The school column is taken out for this table, which leaves the student's number as the way
    // to place a row.
    criteria.School.clear();
    rights::RegisterChangeSetTable(QLatin1String(kCriteria), ArtsRight(), criteria, CheckCriteriaRow);
}

} // namespace server::procs
