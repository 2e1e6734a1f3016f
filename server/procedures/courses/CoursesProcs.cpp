// "open_xx_bjkc" and "open_xx_kc_fx" and the change sets of the classes' courses and the courses'
// sub-items.
//
// What a school may not do, it may do neither through the procedures nor through a change set: a
// school user never removes a row the bureau set up (SFJYJ "是"), nor adds the first course of a
// class, or the first sub-item of a course, while the bureau sets up that stage
// (SF_KC_SAME_*); copying a class's courses to its sister classes is free. Copying to schools is
// the bureau's, and gives a school the course codes it lacks. Each writing op is one transaction.
#include "server/procedures/courses/Courses.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "protocol/Courses.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QUuid>

namespace server::procs {

namespace {

using namespace courses;
namespace bjkc = protocol::open_xx_bjkc;
namespace fx = protocol::open_xx_kc_fx;

// Both course-setting pages share this one right: the two procedures, the two change-set tables
// and the class scope checks below all take it, so they have to be changed together.
QString Right()
{
    return rights::Nodes({kSeniorCoursesNode, kCoursesNode});
}

// Used by the remove op, the copy to a class and the change-set check alike, so a user reads the
// same refusal whichever way the delete was tried.
const QString kBureauCourse = QStringLiteral("该课程由教育局设置，无法删除!");
const QString kBureauSubItem = QStringLiteral("该分项由教育局设置，无法删除!");
const QString kCourseHasGrades = QStringLiteral("删除失败！本学期该班已录入该课程的成绩，\r\n如确要删除本课程，请先删除已录入的成绩。");
const QString kSubItemHasGrades = QStringLiteral("删除失败！本学期已有部分班级录入该分项的成绩，\r\n如确要删除该分项，请先删除已录入的成绩。");
// Raised by the change-set checks alone, when a school would add the first course of a class or
// the first sub-item of a course during the bureau's unified setup.
const QString kUnifiedCourses = QStringLiteral(
    "为保证成绩录入格式的一致性，教育局需要统一设置课程，学校课程设置必须在教育局初始化完成后才能进行，请联系教育局管理员先设置好各年级统一开设的课程!");
const QString kUnifiedSubItems = QStringLiteral(
    "为保证成绩录入格式的一致性，教育局需要统一设置课程分项，课程分项设置必须在教育局初始化完成后才能进行，请联系教育局管理员先设置好各年级统一开设的课程分项!");

// Decides both which SFJYJ mark a new row gets and whether a row marked "是" may be deleted.
bool Bureau(const SessionContext& s)
{
    return protocol::IsBureau(s.UserKind);
}

// "是" for a row the bureau makes, "否" for a school's.
QString MadeBy(const SessionContext& s)
{
    // The text must equal Yes() for a bureau user, because the delete checks compare the stored
    // mark with Yes().
    return protocol::FlagText(Bureau(s));
}

// Throws for other users, so it stands first in the ops that list or write other schools, before
// any read or write.
void RequireBureau(const SessionContext& s)
{
    if (!Bureau(s))
        throw AppError(QStringLiteral("只有教育局用户才能把课程设置复制到其他学校"));
}

// The unified setup of the stage of a class of grade njm and kind bjlxm holds.
bool UnifiedSetup(Store& db, const QString& njm, const QString& bjlxm)
{
    // A null flag means that no unified setup exists for this grade and kind; that counts as "not
    // held", and the school may add its own rows.
    const protocol::SystemFlag* flag = protocol::UnifiedSetupFlag(njm, bjlxm);
    return flag && Flag(db, *flag);
}

// One row answer of yes/no fields.
ProcResult Answer(Store& db, const QList<QPair<QString, bool>>& values)
{
    // Builds a select of bound values with no table behind it: {"HasCj", true} becomes a "?"
    // column named HasCj with "是" bound to it. Columns and binds are filled in the same pass
    // because they are matched by position.
    QList<AnswerColumn> columns;
    QVariantList binds;
    for (const auto& [name, yes] : values) {
        columns.append({QStringLiteral("?"), name, ColumnType::Text, 2});
        binds.append(protocol::FlagText(yes));
    }
    return ProcResult::FromPacket(SelectPacket(db, columns, QString(), binds));
}

// The answer of a writing op that the pages open: no rows.
ProcResult Done(Store& db)
{
    // The condition 1 = 0 matches nothing, yet the packet still describes a column, which a caller
    // that opens the op as a query needs.
    return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT XKM FROM XX_BJKC WHERE 1 = 0")));
}

// ---- The classes' courses

// The class of the call in its school this term: grade and kind; refused when it is none.
QPair<QString, QString> ClassOf(Store& db, const QString& xxdm, const QString& bjbh, const QString& xn, const QString& xq)
{
    // Classes are stored per term, so a class that exists only in another term is refused. Grade
    // and kind come from XX_BJ and not from the caller, which lets the copy and the insert check
    // compare against them.
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"), {xxdm, bjbh, xn, xq});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("%1学期没有班级%2").arg(xn + xq, Shown(bjbh)));
    return {rows[0][0].toString(), rows[0][1].toString()};
}

// The school and class of the call, both within the caller's scope.
void RequireClass(const ProcCall& call)
{
    // Throws when either scope fails, so the ops call it before they touch any row. It covers the
    // class in "class" only; an op that writes to a second class must check that one itself.
    rights::RequireSchoolScope(call, call.Text("school"));
    rights::RequireClassScope(call.Db, call.Session, Right(), call.Text("class"));
}

// Any course counts, whoever set it up. The insert check uses this to tell a class's first course,
// which the unified setup holds back, from later ones.
bool HasCourses(Store& db, const QString& bjbh, const QString& xn, const QString& xq)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? LIMIT 1"), {bjbh, xn, xq}).isNull();
}

// Grade rows are tied to a pupil, not a class, so the class is found through the pupil's record in
// XS_JBXX. The term condition applies to the grade rows; the pupil's class is taken as the record
// has it now.
bool ClassHasGrades(Store& db, const QString& xxdm, const QString& bjbh, const QString& xn, const QString& xq, const QString& xkm)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.XXDM = ? AND s.BJBH = ? AND "
                                     "c.XN = ? AND c.XQ = ? AND c.XKM = ? LIMIT 1")
                          .arg(QLatin1String(records::kGrades)),
                      {xxdm, bjbh, xn, xq, xkm})
                .isNull();
}

// The one column order that the select, the insert and the log share. GUID_ID must stay first,
// since rows are deleted and logged by element 0, and both copy ops list their sixteen values in
// exactly this order.
const QStringList& CourseColumns()
{
    static const QStringList c = QStringLiteral("GUID_ID XXDM BJBH NJM BJLXM XN XQ XKM JFLXM JFLXM2 JFLXM3 RKJS GUID_RKJS XKPXH BZ SFJYJ")
                                     .split(QLatin1Char(' '));
    return c;
}

// Deletes a class's course row (its values logged); false when there is none.
bool DeleteCourse(const ProcCall& call, const QString& bjbh, const QString& xn, const QString& xq, const QString& xkm)
{
    // The whole row is read before the delete because the log entry needs its old values and its
    // key.
    const QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT %1 FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?").arg(CourseColumns().join(QStringLiteral(", "))),
        {bjbh, xn, xq, xkm});
    if (rows.isEmpty())
        return false;
    call.Db.Exec(QStringLiteral("DELETE FROM XX_BJKC WHERE GUID_ID = ?"), {rows[0][0]});
    LogRow(call, QLatin1String(kClassCourses), rows[0][0].toString(), QStringLiteral("D"), CourseColumns(), rows[0]);
    return true;
}

// The values must follow CourseColumns() one for one, starting with a new GUID_ID. The sixteen
// marks are followed by two for LRR and LRRQ, so eighteen values are bound, while BS and ISSEND
// are written as literals.
void InsertCourse(const ProcCall& call, const QVariantList& values)
{
    QStringList marks;
    for (int i = 0; i < CourseColumns().size(); ++i)
        marks.append(QStringLiteral("?"));
    call.Db.Exec(QStringLiteral("INSERT INTO XX_BJKC (%1, BS, ISSEND, LRR, LRRQ) VALUES (%2, '1', '0', ?, ?)")
                     .arg(CourseColumns().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                 values + QVariantList{call.Session.FullName, Today(call.Db)});
    // Logged under the new GUID_ID, the same key a later delete of the row will use.
    LogRow(call, QLatin1String(kClassCourses), values[0].toString(), QStringLiteral("I"), CourseColumns(), values);
}

// Ties the school, class, year and term columns to the call's parameters of those names. The
// course code in the order breaks ties between courses with the same XKPXH.
RowsQuery ClassCourses()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_BJKC k");
    q.Declared = {QStringLiteral("k.*")};
    q.School = {QStringLiteral("k.XXDM"), QStringLiteral("school")};
    q.Class = {QStringLiteral("k.BJBH"), QStringLiteral("class")};
    q.Filters = {{QStringLiteral("k.XN"), QStringLiteral("year")}, {QStringLiteral("k.XQ"), QStringLiteral("term")}};
    q.OrderBy = QStringLiteral("k.XKPXH, k.XKM");
    return q;
}

// Tells the page what hangs on a course before it is removed. Only HasCj is looked up; the other
// three are fixed answers that keep the row's shape.
ProcResult CourseDependants(const ProcCall& call)
{
    RequireClass(call);
    // Class module openings, electives and study records belong to the senior classes' courses;
    // the primary, junior and vocational classes have none.
    return Answer(call.Db, {{QStringLiteral("HasCj"), ClassHasGrades(call.Db, call.Text("school"), call.Text("class"), call.Text("year"),
                                                                       call.Text("term"), call.Text("XKM"))},
                            {QStringLiteral("HasKCXX"), false},
                            {QStringLiteral("HasKK"), false},
                            {QStringLiteral("HasXXK"), false}});
}

// Checks in the order existence, bureau mark, entered grades, and only then deletes.
// CheckClassCourseRow applies the same mark and grade rules to deletes in a change set, so a
// change to one belongs in the other too.
ProcResult RemoveCourse(const ProcCall& call)
{
    RequireClass(call);
    const QString xxdm = call.Text("school"), bjbh = call.Text("class"), xn = call.Text("year"), xq = call.Text("term");
    const QString xkm = call.Text("XKM");
    const QVariant sfjyj = call.Db.Scalar(QStringLiteral("SELECT SFJYJ FROM XX_BJKC WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?"),
                                          {xxdm, bjbh, xn, xq, xkm});
    if (sfjyj.isNull())
        throw AppError(QStringLiteral("该课程不存在，可能已被其它用户删除"));
    if (sfjyj.toString() == Yes() && !Bureau(call.Session))
        throw AppError(kBureauCourse);
    // This holds for the bureau as well: its users may remove a course it set up, but not one with
    // grades in the term.
    if (ClassHasGrades(call.Db, xxdm, bjbh, xn, xq, xkm))
        throw AppError(kCourseHasGrades);
    DeleteCourse(call, bjbh, xn, xq, xkm);
    return Done(call.Db);
}

// Offers the school's whole course list; courses the class already takes are not filtered out.
ProcResult AddableCourses(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT XKM, XKSM FROM MB_XK WHERE XXDM = ? ORDER BY XKM"),
                                                      {call.Text("school")}));
}

// The last term of the school year before that has rows of the grade: one row per course.
ProcResult LastYearCourses(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    // The order follows the question marks in the where text. A call for "2024/2025" binds
    // "2023/2024", together with the same grade code, so these are the courses that last year's
    // classes of this grade took, not this class's own history.
    const QVariantList binds{call.Text("school"), call.Text("grade"), call.Text("classKind"), YearBefore(call.Text("year"))};
    const QString where = QStringLiteral("FROM XX_BJKC k LEFT JOIN MB_XK x ON x.XXDM = k.XXDM AND x.XKM = k.XKM "
                                         "WHERE k.XXDM = ? AND k.NJM = ? AND k.BJLXM = ? AND k.XN = ?");
    // A year with rows in both terms gives "下", one with rows only in the first term gives "上". If
    // the year has none, the select below finds nothing either, because it uses the same
    // conditions.
    const QString xq = call.Db.Scalar(QStringLiteral("SELECT MAX(k.XQ) ") + where, binds).toString(); // "下" sorts after "上"
    // Several classes of the grade may hold the same course, so the rows are grouped by code and
    // MIN picks one value. Each column takes its own minimum: with order 3 in one class and 5 in
    // another, the answer shows 3.
    const QList<AnswerColumn> columns{{QStringLiteral("k.XKM"), QStringLiteral("XKM"), ColumnType::Text, 3},
                                      {QStringLiteral("MIN(x.XKSM)"), QStringLiteral("XKSM"), ColumnType::Text, 20},
                                      {QStringLiteral("MIN(k.JFLXM)"), QStringLiteral("JFLXM"), ColumnType::Text, 2},
                                      {QStringLiteral("MIN(k.JFLXM2)"), QStringLiteral("JFLXM2"), ColumnType::Text, 2},
                                      {QStringLiteral("MIN(k.JFLXM3)"), QStringLiteral("JFLXM3"), ColumnType::Text, 2},
                                      {QStringLiteral("MIN(k.XKPXH)"), QStringLiteral("XKPXH"), ColumnType::Integer, 0}};
    return ProcResult::FromPacket(
        SelectPacket(call.Db, columns, where + QStringLiteral(" AND k.XQ = ? GROUP BY k.XKM ORDER BY MIN(k.XKPXH), k.XKM"), binds + QVariantList{xq}));
}

// Lists the other classes of the grade and kind the caller names. That is a choice for the page,
// not a guard: CopyToClass reads both classes' grade and kind again from XX_BJ.
ProcResult CopyClasses(const ProcCall& call)
{
    RequireClass(call);
    // The SELECT column is not stored anywhere; it is a constant 0 in every row.
    const QList<AnswerColumn> columns{{QStringLiteral("0"), QStringLiteral("SELECT"), ColumnType::Integer, 0},
                                      {QStringLiteral("b.BJMC"), QStringLiteral("BJMC"), ColumnType::Text, 20},
                                      {QStringLiteral("b.BJBH"), QStringLiteral("BJBH"), ColumnType::Text, 8},
                                      {QStringLiteral("t.BJLXSM"), QStringLiteral("BJLXSM"), ColumnType::Text, 20}};
    return ProcResult::FromPacket(SelectPacket(
        call.Db, columns,
        QStringLiteral("FROM XX_BJ b LEFT JOIN MB_BJLX t ON t.BJLXM = b.BJLXM WHERE b.XXDM = ? AND b.XN = ? AND b.XQ = ? AND "
                       "b.NJM = ? AND b.BJLXM = ? AND b.BJBH <> ? ORDER BY b.BJBH"),
        {call.Text("school"), call.Text("year"), call.Text("term"), call.Text("grade"), call.Text("classKind"), call.Text("class")}));
}

// Replaces the target class's courses by the call's class's: a course of both keeps the target's
// teacher and, when the bureau set it up, its mark; a school user's copy leaves the bureau's
// courses of the target in place or refuses.
ProcResult CopyToClass(const ProcCall& call)
{
    // Covers the source class only; the target comes in "value1" and gets its own scope check
    // below.
    RequireClass(call);
    const QString xxdm = call.Text("school"), bjbh = call.Text("class"), xn = call.Text("year"), xq = call.Text("term");
    const QString target = call.Text("value1");
    // An empty "value2" stands for the caller's own school; another school is refused, since
    // copying across schools has its own op.
    const QString targetSchool = call.Text("value2").isEmpty() ? xxdm : call.Text("value2");
    if (targetSchool != xxdm)
        throw AppError(QStringLiteral("只能复制到本校的班级"));
    rights::RequireClassScope(call.Db, call.Session, Right(), target);
    // ClassOf also refuses a class that is not in this school this term, so the target is known to
    // belong to xxdm before anything is written.
    const auto source = ClassOf(call.Db, xxdm, bjbh, xn, xq);
    const auto kind = ClassOf(call.Db, xxdm, target, xn, xq);
    // Grade and kind are compared as a pair, so a class of the same grade but another kind is
    // refused. So is the source itself, whose rows would otherwise be deleted and remade.
    if (target == bjbh || kind != source)
        throw AppError(QStringLiteral("只能复制到本年级同类型的其它班级"));
    const bool bureau = Bureau(call.Session);
    // The copy takes courses a class of the school has already: the unified setup holds back only
    // a school's first course of its own and its copy from last year.

    const QList<QVariantList> courses = call.Db.Rows(
        QStringLiteral("SELECT XKM, JFLXM, JFLXM2, JFLXM3, XKPXH, BZ FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? ORDER BY XKM"),
        {bjbh, xn, xq});
    // Needed before the target's rows are gone through, to tell a bureau course that the copy will
    // bring back from one it would lose.
    QStringList copied;
    for (const QVariantList& c : courses)
        copied.append(c[0].toString());
    // Filled while the target's rows are deleted, because the new rows are built afterwards and
    // could no longer read the teacher or the mark.
    QHash<QString, QPair<QVariant, QVariant>> teachers; // XKM -> RKJS, GUID_RKJS of the target
    QHash<QString, QString> marks;                      // XKM -> SFJYJ of the target
    // Clears the target. Say it has A from the bureau and B from the school, and the source has A
    // and C. A school user's copy then deletes A and B, remakes A with its teacher and "是", and
    // adds C without a teacher and with "否". If the source has no courses, the school's own rows
    // in the target are simply removed.
    for (const QVariantList& r : call.Db.Rows(
             QStringLiteral("SELECT XKM, RKJS, GUID_RKJS, SFJYJ FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"), {target, xn, xq})) {
        const QString xkm = r[0].toString();
        teachers.insert(xkm, {r[1], r[2]});
        marks.insert(xkm, r[3].toString());
        // Rows earlier in the loop may already be deleted when this throws, so the refusal relies
        // on the op's single transaction to bring them back.
        if (!bureau && r[3].toString() == Yes() && !copied.contains(xkm))
            throw AppError(kBureauCourse);
        DeleteCourse(call, target, xn, xq, xkm);
    }
    for (const QVariantList& c : courses) {
        const QString xkm = c[0].toString();
        // For a course the target did not have, this is a pair of null values, and the new row
        // starts without a teacher.
        const auto teacher = teachers.value(xkm);
        // A bureau mark on the target survives a school user's copy. Otherwise the mark follows
        // the user who copies, not the mark of the source row.
        const QString mark = marks.value(xkm) == Yes() ? Yes() : MadeBy(call.Session);
        InsertCourse(call, {NewGuid(), xxdm, target, kind.first, kind.second, xn, xq, xkm, c[1], c[2], c[3], teacher.first, teacher.second,
                            c[4], c[5], mark});
    }
    return Done(call.Db);
}

// The schools with classes of the grade and kind this term, but the call's.
QList<AnswerColumn> SchoolColumns()
{
    return {{QStringLiteral("0"), QStringLiteral("SELECT"), ColumnType::Integer, 0},
            {QStringLiteral("x.XXDM"), QStringLiteral("XXDM"), ColumnType::Text, protocol::kSchoolCodeWidth},
            {QStringLiteral("x.XXMC"), QStringLiteral("XXMC"), ColumnType::Text, 60}};
}

// Serves the school lists of both procedures. EXISTS keeps a school with several matching classes
// to one row, where a join would repeat it. The caller's scope over the chosen school is checked
// by the copy op itself.
ProcResult SchoolsWithGrade(const ProcCall& call, const QString& grade, const QString& classKind)
{
    RequireBureau(call.Session);
    return ProcResult::FromPacket(SelectPacket(
        call.Db, SchoolColumns(),
        QStringLiteral("FROM %1 x WHERE x.XXDM <> ? AND EXISTS (SELECT 1 FROM XX_BJ b WHERE b.XXDM = x.XXDM AND b.XN = ? AND "
                       "b.XQ = ? AND b.NJM = ? AND b.BJLXM = ?) ORDER BY x.XXDM")
            .arg(QLatin1String(core::kSchoolTable)),
        {call.Text("school"), call.Text("year"), call.Text("term"), grade, classKind}));
}

// A school lacking the course's code takes it as the copying school names it.
void AddCourseCode(const ProcCall& call, const QString& from, const QString& to, const QString& xkm)
{
    // A code the target already has is left alone, so the school keeps its own name for the course
    // even where the copying school's differs.
    if (!call.Db.Scalar(QStringLiteral("SELECT 1 FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {to, xkm}).isNull())
        return;
    const QList<QVariantList> code = call.Db.Rows(QStringLiteral("SELECT XKSM, PY, XKJC FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {from, xkm});
    if (code.isEmpty())
        throw AppError(QStringLiteral("课程码%1不存在").arg(Shown(xkm)));
    const QStringList names{QStringLiteral("XXDM"), QStringLiteral("XKM"), QStringLiteral("XKSM"), QStringLiteral("PY"), QStringLiteral("XKJC")};
    const QVariantList values{to, xkm, code[0][0], code[0][1], code[0][2]};
    call.Db.Exec(QStringLiteral("INSERT INTO MB_XK (XXDM, XKM, XKSM, PY, XKJC, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 values + QVariantList{call.Session.FullName, Today(call.Db)});
    // The log key is the school code and the course code joined by a slash, as the two together
    // identify the row.
    LogRow(call, QStringLiteral("MB_XK"), to + u'/' + xkm, QStringLiteral("I"), names, values);
}

// Course XKM with the given types and order into every class of the grade and kind of the target
// school, in place of the course each had.
ProcResult CopyToSchool(const ProcCall& call)
{
    // Unlike the copy to a class, the types and the order come from the call and not from a stored
    // course row; the source school only supplies the course code's name.
    RequireBureau(call.Session);
    const QString target = call.Text("value2"), xn = call.Text("year"), xq = call.Text("term");
    const QString njm = call.Text("grade"), bjlxm = call.Text("classKind"), xkm = call.Text("XKM");
    rights::RequireSchoolScope(call, target);
    // Runs before the classes are read, so the target gains the code even if it has no class of
    // this grade and kind, in which case no course is written.
    AddCourseCode(call, call.Text("school"), target, xkm);
    const QList<QVariantList> classes = call.Db.Rows(
        QStringLiteral("SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND NJM = ? AND BJLXM = ? ORDER BY BJBH"),
        {target, xn, xq, njm, bjlxm});
    for (const QVariantList& c : classes) {
        const QString bjbh = c[0].toString();
        // Teacher and note belong to the target class, so they are read before its row is deleted
        // and put into the new one.
        const QList<QVariantList> kept = call.Db.Rows(
            QStringLiteral("SELECT RKJS, GUID_RKJS, BZ FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?"), {bjbh, xn, xq, xkm});
        DeleteCourse(call, bjbh, xn, xq, xkm);
        // A class without the course gets three nulls, so the positions used below are valid in
        // both cases.
        const QVariantList old = kept.isEmpty() ? QVariantList{QVariant(), QVariant(), QVariant()} : kept[0];
        // "value3" to "value5" fill the three evaluation types and "number" the order; text that
        // is no number gives 0. The mark is always "是", since RequireBureau has let only the
        // bureau get this far.
        InsertCourse(call, {NewGuid(), target, bjbh, njm, bjlxm, xn, xq, xkm, call.Text("value3"), call.Text("value4"), call.Text("value5"),
                            old[0], old[1], call.Text("number").toInt(), old[2], Yes()});
    }
    return Done(call.Db);
}

// ---- The courses' sub-items

const QStringList& SubItemColumns()
{
    // Shared by select, insert and log. The copy to a school uses positions directly: 0 for the
    // key, 1 for the school, 8 for the name, 9 for the type and 10 for the mark, so a new or moved
    // column means changing those numbers too.
    static const QStringList c = QStringLiteral("GUID_ID XXDM NJM BJLXM XKM XN XQ FXM FXSM JFLXM SFJYJ").split(QLatin1Char(' '));
    return c;
}

// There is no class filter: a sub-item belongs to a course of a grade and kind, and all classes of
// that grade and kind share it.
RowsQuery SubItems()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_KC_FX f");
    q.Declared = {QStringLiteral("f.*")};
    q.School = {QStringLiteral("f.XXDM"), QStringLiteral("school")};
    q.Filters = {{QStringLiteral("f.XN"), QStringLiteral("year")},      {QStringLiteral("f.XQ"), QStringLiteral("term")},
                 {QStringLiteral("f.NJM"), QStringLiteral("grade")},    {QStringLiteral("f.BJLXM"), QStringLiteral("classKind")},
                 {QStringLiteral("f.XKM"), QStringLiteral("course")}};
    q.OrderBy = QStringLiteral("f.FXM");
    return q;
}

// Grades entered this term for the sub-item in a class of the school's grade and kind: binds
// XXDM, XN, XQ, NJM, BJLXM, XKM, FXM.
bool SubItemHasGrades(Store& db, const QVariantList& binds)
{
    // The class kind is not read from the grade row but from XX_BJ, joined on the grade's own year
    // and term. One grade in any class of that kind is enough.
    return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 c JOIN XS_JBXX s ON s.XH = c.XH JOIN XX_BJ b ON b.XXDM = s.XXDM AND "
                                     "b.BJBH = s.BJBH AND b.XN = c.XN AND b.XQ = c.XQ WHERE s.XXDM = ? AND c.XN = ? AND c.XQ = ? AND "
                                     "c.NJM = ? AND b.BJLXM = ? AND c.XKM = ? AND c.FXM = ? LIMIT 1")
                          .arg(QLatin1String(records::kGrades)),
                      binds)
                .isNull();
}

// The school is passed separately from the call; the sub-item's code is in "value1".
bool SubItemHasGrades(const ProcCall& call, const QString& xxdm)
{
    return SubItemHasGrades(call.Db, {xxdm, call.Text("year"), call.Text("term"), call.Text("grade"), call.Text("classKind"),
                                      call.Text("course"), call.Text("value1")});
}

ProcResult SubItemHasGradesOp(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    return Answer(call.Db, {{QStringLiteral("HasCj"), SubItemHasGrades(call, call.Text("school"))}});
}

// The sub-item's row of the call's grade, kind, course and term in a school.
QList<QVariantList> SubItemRow(const ProcCall& call, const QString& xxdm)
{
    // The seven conditions identify one sub-item in a school. The copy runs this twice with only
    // the school changed, to fetch the source row and its counterpart in the target.
    return call.Db.Rows(QStringLiteral("SELECT %1 FROM XX_KC_FX WHERE XXDM = ? AND NJM = ? AND BJLXM = ? AND XKM = ? AND XN = ? AND "
                                       "XQ = ? AND FXM = ?")
                            .arg(SubItemColumns().join(QStringLiteral(", "))),
                        {xxdm, call.Text("grade"), call.Text("classKind"), call.Text("course"), call.Text("year"), call.Text("term"),
                         call.Text("value1")});
}

// Same order of checks as RemoveCourse, with grades looked for in all classes of the grade and
// kind, since removing the sub-item affects them all. CheckSubItemRow repeats the mark and grade
// rules for change sets.
ProcResult RemoveSubItem(const ProcCall& call)
{
    const QString xxdm = call.Text("school");
    rights::RequireSchoolScope(call, xxdm);
    const QList<QVariantList> rows = SubItemRow(call, xxdm);
    if (rows.isEmpty())
        throw AppError(QStringLiteral("该分项不存在，可能已被其它用户删除"));
    if (rows[0][SubItemColumns().indexOf(QStringLiteral("SFJYJ"))].toString() == Yes() && !Bureau(call.Session))
        throw AppError(kBureauSubItem);
    if (SubItemHasGrades(call, xxdm))
        throw AppError(kSubItemHasGrades);
    call.Db.Exec(QStringLiteral("DELETE FROM XX_KC_FX WHERE GUID_ID = ?"), {rows[0][0]});
    LogRow(call, QLatin1String(kSubItems), rows[0][0].toString(), QStringLiteral("D"), SubItemColumns(), rows[0]);
    return Done(call.Db);
}

// The sub-items the school has used in any course, to pick from.
ProcResult AddableSubItems(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    // Goes over all terms, grades and courses of the school. A code used under several names
    // appears once, with the name that sorts first.
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT FXM, MIN(FXSM) AS FXSM FROM XX_KC_FX WHERE XXDM = ? GROUP BY FXM ORDER BY FXM"), {call.Text("school")}));
}

// Works as LastYearCourses does, for one course: find the last term with rows in the year before,
// then list that term. No grouping is needed because sub-items are stored per grade and kind, not
// per class.
ProcResult LastYearSubItems(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    const QVariantList binds{call.Text("school"), call.Text("grade"), call.Text("classKind"), call.Text("course"),
                             YearBefore(call.Text("year"))};
    const QString where = QStringLiteral("FROM XX_KC_FX f WHERE f.XXDM = ? AND f.NJM = ? AND f.BJLXM = ? AND f.XKM = ? AND f.XN = ?");
    const QString xq = call.Db.Scalar(QStringLiteral("SELECT MAX(f.XQ) ") + where, binds).toString();
    const QList<AnswerColumn> columns{{QStringLiteral("f.FXM"), QStringLiteral("FXM"), ColumnType::Text, 1},
                                      {QStringLiteral("f.FXSM"), QStringLiteral("FXSM"), ColumnType::Text, 20},
                                      {QStringLiteral("f.JFLXM"), QStringLiteral("JFLXM"), ColumnType::Text, 2}};
    return ProcResult::FromPacket(SelectPacket(call.Db, columns, where + QStringLiteral(" AND f.XQ = ? ORDER BY f.FXM"), binds + QVariantList{xq}));
}

// The sub-item into the same grade, kind and course of the target school: the row there is
// replaced in place (its key and first recorder kept) or made.
ProcResult CopySubItemToSchool(const ProcCall& call)
{
    // Bureau only, and the target must lie in the caller's scope. Nothing is written when the
    // source sub-item has gone in the meantime.
    RequireBureau(call.Session);
    const QString target = call.Text("value2");
    rights::RequireSchoolScope(call, target);
    const QList<QVariantList> source = SubItemRow(call, call.Text("school"));
    if (source.isEmpty())
        throw AppError(QStringLiteral("该分项不存在，可能已被其它用户删除"));
    const QVariantList& s = source[0];
    const QList<QVariantList> there = SubItemRow(call, target);
    if (there.isEmpty()) {
        // Starts from the source row and changes just the key, the school and the mark; the name,
        // type, grade, kind, course and term carry over.
        QVariantList values = s;
        values[0] = NewGuid();
        values[1] = target;
        values[10] = Yes();
        call.Db.Exec(QStringLiteral("INSERT INTO XX_KC_FX (%1, BS, ISSEND, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '0', ?, ?)")
                         .arg(SubItemColumns().join(QStringLiteral(", "))),
                     values + QVariantList{call.Session.FullName, Today(call.Db)});
        LogRow(call, QLatin1String(kSubItems), values[0].toString(), QStringLiteral("I"), SubItemColumns(), values);
        return Done(call.Db);
    }
    // Only the name, the type and the mark are overwritten. The key and the LRR and LRRQ columns
    // stay, and the change is recorded in XGR and XGRQ.
    call.Db.Exec(QStringLiteral("UPDATE XX_KC_FX SET FXSM = ?, JFLXM = ?, SFJYJ = ?, BS = '2', XGR = ?, XGRQ = ? WHERE GUID_ID = ?"),
                 {s[8], s[9], Yes(), call.Session.FullName, Today(call.Db), there[0][0]});
    // An update logs old and new values of the three columns it sets, whereas LogRow writes a
    // whole row with one side empty.
    WriteChangeLog(call.Db, call.Session, QLatin1String(kSubItems), there[0][0].toString(), QStringLiteral("U"),
                   {{QStringLiteral("FXSM"), there[0][8], s[8]}, {QStringLiteral("JFLXM"), there[0][9], s[9]},
                    {QStringLiteral("SFJYJ"), there[0][10], Yes()}});
    return Done(call.Db);
}

// ---- Change sets

QString Value(const RowValues& v, const char* column)
{
    return TextOf(v.value(QLatin1String(column)));
}

bool UnifiedSetupOf(Store& db, const ChangeRow& row, const QString& njm, const QString& bjlxm)
{
    // The memo key holds both grade and kind because the flag is chosen by both; leaving one out
    // would hand one stage's answer to another. The config table is named as the source of the
    // answer.
    return Remembered<bool>(row, MemoKey({QStringLiteral("KC_SAME"), njm, bjlxm}), {QLatin1String(core::kConfigTable)},
                            [&] { return UnifiedSetup(db, njm, bjlxm); });
}

// Columns a saved row keeps: where it belongs and who set it up.
void RequireSameKeys(const ChangeRow& row, const QStringList& columns)
{
    // Compared as text, and the first column that differs is named in the refusal. Class, course
    // code and first-course rules are checked on inserts only, so a key changed by an update would
    // miss them.
    for (const QString& c : columns)
        if (TextOf(row.OldValues.value(c)) != TextOf(row.NewValues.value(c)))
            throw AppError(QStringLiteral("不能修改%1，请删除后重新增加").arg(c));
}

// The row arrives with its own SFJYJ, so it is held to the user's: a bureau user must send "是", a
// school user "否". Otherwise a school could add rows that count as the bureau's.
void RequireMadeBy(const SessionContext& s, const ChangeRow& row)
{
    if (Value(row.NewValues, "SFJYJ") != MadeBy(s))
        throw AppError(QStringLiteral("是否教育局设置须为'%1'").arg(MadeBy(s)));
}

// Each evaluation type a row sets is one of the code table's: the grade entry offers the levels of
// the type, and a type it does not know offers none.
void RequireEvaluationTypes(Store& db, const ChangeRow& row, const QList<QPair<const char*, const char*>>& columns)
{
    for (const auto& [column, label] : columns) {
        const QString name = QLatin1String(column);
        // An update is checked only for the types it changes, so a row whose stored type has since
        // left the code table can still have its teacher or order saved.
        if (row.Kind == ukModify && !ChangesColumn(row, name))
            continue;
        const QString code = Value(row.NewValues, column);
        // An empty type is allowed and means that none is set.
        if (!code.isEmpty() && db.Scalar(QStringLiteral("SELECT 1 FROM MB_JFLX WHERE JFLXM = ?"), {code}).isNull())
            throw AppError(QStringLiteral("%1\"%2\"不在评价方式代码表中").arg(QString::fromUtf8(label), Shown(code)));
    }
}

// Deletes are judged by the old values and end early. Inserts and updates go through the type and
// teacher checks, and inserts also through the mark, class, course code and unified setup rules.
void CheckClassCourseRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    if (row.Kind == ukDelete) {
        const RowValues& o = row.OldValues;
        if (Value(o, "SFJYJ") == Yes() && !Bureau(s))
            throw AppError(kBureauCourse);
        // As the delete of the course page: the grades entered go first.
        if (ClassHasGrades(db, Value(o, "XXDM"), Value(o, "BJBH"), Value(o, "XN"), Value(o, "XQ"), Value(o, "XKM")))
            throw AppError(kCourseHasGrades);
        return;
    }
    const RowValues& v = row.NewValues;
    // SFJYJ is among the fixed columns, so an update cannot turn a bureau course into a school's
    // own, which could then be deleted.
    if (row.Kind == ukModify)
        RequireSameKeys(row, QStringLiteral("XXDM BJBH NJM BJLXM XN XQ XKM SFJYJ").split(QLatin1Char(' ')));
    RequireEvaluationTypes(db, row, {{"JFLXM", "考试成绩评价方式"}, {"JFLXM2", "平时成绩评价方式"}, {"JFLXM3", "总评成绩评价方式"}});
    const QString xxdm = Value(v, "XXDM"), bjbh = Value(v, "BJBH"), xn = Value(v, "XN"), xq = Value(v, "XQ");
    if (row.Kind == ukInsert) {
        RequireMadeBy(s, row);
        // Throws if the class is not in the school this term; the row's grade and kind must then
        // match the stored ones, as the grade-wide queries rely on those copies in XX_BJKC.
        const auto kind = ClassOf(db, xxdm, bjbh, xn, xq);
        if (kind.first != Value(v, "NJM") || kind.second != Value(v, "BJLXM"))
            throw AppError(QStringLiteral("课程的年级和班级类型须与班级%1的相同").arg(Shown(bjbh)));
        if (db.Scalar(QStringLiteral("SELECT 1 FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {xxdm, Value(v, "XKM")}).isNull())
            throw AppError(QStringLiteral("课程码%1不存在").arg(Shown(Value(v, "XKM"))));
        // All three must hold for a refusal: the user is bound by the setup, the class has no
        // course yet this term, and the stage's flag is on. Once the bureau has given the class a
        // course, the school may add more.
        if (protocol::BoundByUnifiedSetup(s.UserKind) && !HasCourses(db, bjbh, xn, xq) && UnifiedSetupOf(db, row, kind.first, kind.second))
            throw AppError(kUnifiedCourses);
    }
    // The teacher enters the course's grades: he must be a user of the school.
    const QString teacher = Value(v, "GUID_RKJS");
    // Runs for updates too, even when the teacher is unchanged. An empty teacher is accepted, and
    // the course then has none.
    if (!teacher.isEmpty()
        && db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE USER_ID = ? AND XXDM = ?").arg(QLatin1String(core::kUserTable)), {teacher, xxdm})
               .isNull())
        throw AppError(QStringLiteral("任课教师须是本校的用户"));
}

void CheckSubItemRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    if (row.Kind == ukDelete) {
        const RowValues& o = row.OldValues;
        if (Value(o, "SFJYJ") == Yes() && !Bureau(s))
            throw AppError(kBureauSubItem);
        // The order must be that of the query's question marks: school, year, term, grade, kind,
        // course, sub-item. It differs from the column order of the table.
        if (SubItemHasGrades(db, {Value(o, "XXDM"), Value(o, "XN"), Value(o, "XQ"), Value(o, "NJM"), Value(o, "BJLXM"), Value(o, "XKM"),
                                  Value(o, "FXM")}))
            throw AppError(kSubItemHasGrades);
        return;
    }
    RequireEvaluationTypes(db, row, {{"JFLXM", "评价方式"}});
    const RowValues& v = row.NewValues;
    if (row.Kind == ukModify) {
        // With these fixed, the name and the evaluation type are what an update can still change.
        // The rules after the return concern new rows only.
        RequireSameKeys(row, QStringLiteral("XXDM NJM BJLXM XKM XN XQ FXM SFJYJ").split(QLatin1Char(' ')));
        return;
    }
    RequireMadeBy(s, row);
    const QString fxm = Value(v, "FXM");
    // "3" passes, while "12", "a" and an empty code are refused.
    if (fxm.size() != 1 || !fxm[0].isDigit())
        throw AppError(QStringLiteral("成绩分项码须是一位数字"));
    const QString njm = Value(v, "NJM"), bjlxm = Value(v, "BJLXM");
    // Leaves early for users the setup does not bind and for stages without it, so the search for
    // existing sub-items runs only when it can lead to a refusal.
    if (!protocol::BoundByUnifiedSetup(s.UserKind) || !UnifiedSetupOf(db, row, njm, bjlxm))
        return;
    // First means that the school has no sub-item yet for this course in the same grade, kind and
    // term; those of other courses or terms do not count.
    const bool first = db.Scalar(QStringLiteral("SELECT 1 FROM XX_KC_FX WHERE XXDM = ? AND NJM = ? AND BJLXM = ? AND XKM = ? AND XN = ? "
                                                "AND XQ = ? LIMIT 1"),
                                 {Value(v, "XXDM"), njm, bjlxm, Value(v, "XKM"), Value(v, "XN"), Value(v, "XQ")})
                           .isNull();
    if (first)
        throw AppError(kUnifiedSubItems);
}

} // namespace

namespace courses {


// Only the first four characters are read: "2024/2025" gives 2024 and so "2023/2024". Text that
// does not start with a number gives "-1/0".
QString YearBefore(const QString& xn)
{
    const int first = xn.left(4).toInt();
    return QStringLiteral("%1/%2").arg(first - 1).arg(first);
}

// names and values run in parallel, and values must have at least as many elements as names. A
// delete puts the values on the old side of the entries, any other op on the new side.
void LogRow(const ProcCall& call, const QString& table, const QString& key, const QString& op, const QStringList& names,
            const QVariantList& values)
{
    QList<ChangeLogEntry> entries;
    for (int i = 0; i < names.size(); ++i)
        entries.append(op == QLatin1String("D") ? ChangeLogEntry{names[i], values[i], QVariant()}
                                                : ChangeLogEntry{names[i], QVariant(), values[i]});
    WriteChangeLog(call.Db, call.Session, table, key, op, entries);
}

} // namespace courses

// Ops that change rows are added with OpenWrites, those that only read with Open; a new op that
// writes has to follow suit. The tables are registered with row checks as well, because change
// sets reach them without passing through these ops.
void AddCoursesProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(bjkc::Proc, Right())
                     .Open(bjkc::Courses, Rows(ClassCourses()))
                     .Open(bjkc::Dependants, CourseDependants)
                     .OpenWrites(bjkc::Remove, RemoveCourse)
                     .Open(bjkc::Addable, AddableCourses)
                     .Open(bjkc::LastYear, LastYearCourses)
                     .Open(bjkc::CopyClasses, CopyClasses)
                     .OpenWrites(bjkc::CopyToClass, CopyToClass)
                     .Open(bjkc::CopySchools, [](const ProcCall& call) {
                         // Checks the school being copied from; SchoolsWithGrade then refuses
                         // anyone but the bureau.
                         rights::RequireSchoolScope(call, call.Text("school"));
                         return SchoolsWithGrade(call, call.Text("grade"), call.Text("classKind"));
                     })
                     .OpenWrites(bjkc::CopyToSchool, CopyToSchool));
    registry.Add(Procedure(fx::Proc, Right())
                     .Open(fx::SubItems, Rows(SubItems()))
                     .Open(fx::HasGrades, SubItemHasGradesOp)
                     .OpenWrites(fx::Remove, RemoveSubItem)
                     .Open(fx::Addable, AddableSubItems)
                     .Open(fx::LastYear, LastYearSubItems)
                     .Open(fx::CopySchools, [](const ProcCall& call) {
                         rights::RequireSchoolScope(call, call.Text("school"));
                         return SchoolsWithGrade(call, call.Text("grade"), call.Text("classKind"));
                     })
                     .OpenWrites(fx::CopyToSchool, CopySubItemToSchool));

    // Course rows carry a class, so their change sets are scoped by BJBH as well. Sub-items have
    // no class column and use the default scope columns.
    rights::ScopeColumns classScope;
    classScope.Class = QStringLiteral("BJBH");
    rights::RegisterChangeSetTable(QLatin1String(kClassCourses), Right(), classScope, CheckClassCourseRow);
    rights::RegisterChangeSetTable(QLatin1String(kSubItems), Right(), rights::ScopeColumns(), CheckSubItemRow);
    // Opens the evaluation types and their levels to editing as code tables;
    // RequireEvaluationTypes looks up the types in MB_JFLX.
    RegisterEditableCodeTable(QStringLiteral("JFLX"));
    RegisterEditableCodeTable(QStringLiteral("JFDJ"));
}

} // namespace server::procs
