// "open_xx_kc_mk", "open_xx_bjkc_mk", "open_xx_bjkc_jxb", "open_xs_xkc_xk" and
// "open_xs_xkc_xk_update", and the change sets of the module codes and the teaching classes.
//
// What the pages ask before a write ("may it be opened", "may it be deleted") the write checks
// again: a check the client skipped changes nothing. Module codes are the school administrators'
// (a school user is refused whichever way he writes), a province module keeps its course type and
// credits, and nothing a student's grade or study record stands on is deleted.
#include "server/procedures/courses/Modules.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/courses/Courses.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "protocol/TextRules.h"
#include "protocol/Modules.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

namespace server::procs {

namespace {

using namespace modules;
using courses::LogRow;
using courses::YearBefore;
namespace mk = protocol::open_xx_kc_mk;
namespace kk = protocol::open_xx_bjkc_mk;
namespace jxb = protocol::open_xx_bjkc_jxb;
namespace xk = protocol::open_xs_xkc_xk;
namespace xku = protocol::open_xs_xkc_xk_update;

// The one right behind this whole unit: the five procedures, the two change-set tables and the
// class scope checks in RequireClass, ClassStudents and RequirePupil all take it from here. A
// class is thus judged by the same right that admitted the call.
QString Right()
{
    return rights::Nodes({courses::kSeniorCoursesNode});
}

const QString kSchoolUserRefused = QStringLiteral("普高新课程模块由管理员(教务处)设置，学校普通用户不能操作!");
const QString kProvinceLock = QStringLiteral("该模块的课程类型和学分全省统一设置，不能修改!");
const QString kProvinceTypes = QStringLiteral("用户只能登记选修IB、IC和选修II模块，其他课程类型由省里设置");
const QString kLocalType = QStringLiteral("地方课程和校本课程只能是选修II类型");

// A one-row answer with no table behind it: the select list is a single bound mark under the given
// column name, and the flag text is its value. The width of 2 is declared for the client's column.
ProcResult YesNo(Store& db, const QString& name, bool yes)
{
    return ProcResult::FromPacket(SelectPacket(db, {{QStringLiteral("?"), name, ColumnType::Text, 2}}, QString(), {protocol::FlagText(yes)}));
}

// The answer of a writing op: no rows.
ProcResult Done(Store& db)
{
    // The condition holds for no row, so the client gets a dataset with its column and nothing in
    // it. The table and column serve only to give the empty result a shape; success is told by the
    // absence of an error.
    return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT MKM FROM XX_KC_MK WHERE 1 = 0")));
}

// Reads the listed columns of the rows the condition selects.
QList<QVariantList> Select(Store& db, const QString& table, const QStringList& columns, const QString& where, const QVariantList& binds)
{
    // Table, columns and condition are spliced into the statement as text, so callers pass
    // constants there and put everything from the call into the binds. The condition comes last in
    // the statement and may therefore carry an ORDER BY, as CopyToClass uses it.
    return db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(columns.join(QStringLiteral(", ")), table, where), binds);
}

// Deletes the rows the condition selects, each logged with its columns (the first is its key).
int DeleteLogged(const ProcCall& call, const QString& table, const QStringList& columns, const QString& where, const QVariantList& binds)
{
    // The rows are read before anything is deleted, because the log needs their old values. Each
    // is then deleted by its own key, columns[0], so that column has to be the table's unique key.
    // No match is no error: nothing is deleted or logged and 0 comes back.
    const QList<QVariantList> rows = Select(call.Db, table, columns, where, binds);
    for (const QVariantList& r : rows) {
        call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, columns[0]), {r[0]});
        LogRow(call, table, TextOf(r[0]), QStringLiteral("D"), columns, r);
    }
    return int(rows.size());
}

// Inserts one row and logs it. Columns and values run in parallel, position by position; the four
// housekeeping columns are added here and must not be in the caller's list. keyColumn tells which
// value the log entry is filed under, the first one unless told otherwise.
void InsertLogged(const ProcCall& call, const QString& table, const QStringList& columns, const QVariantList& values, int keyColumn = 0)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    // The marks stand for the caller's columns and two more follow for LRR and LRRQ, so the
    // session's name and the date have to be appended after the values. Two columns give "VALUES
    // (?, ?, '1', '0', ?, ?)" with four binds.
    call.Db.Exec(QStringLiteral("INSERT INTO %1 (%2, BS, ISSEND, LRR, LRRQ) VALUES (%3, '1', '0', ?, ?)")
                     .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                 values + QVariantList{call.Session.FullName, Today(call.Db)});
    LogRow(call, table, TextOf(values[keyColumn]), QStringLiteral("I"), columns, values);
}

// The students of the condition (over XS_JBXX s) with a module grade or study record of the module.
bool StudentsHaveRecords(Store& db, const QString& students, const QVariantList& binds, const QString& xkm, const QString& mkm)
{
    // The student condition is pasted into both subqueries, each time after the course and module
    // marks. It is either a SELECT of student numbers or a bare "?" for one student. No year or
    // term is compared, so a record from any term counts.
    const QString grades = QStringLiteral("SELECT 1 FROM %1 c WHERE c.KSLXM = '%2' AND c.XKM = ? AND c.FXM = ? AND c.XH IN (%3)")
                               .arg(QLatin1String(records::kGrades), QLatin1String(kModuleExam), students);
    const QString study = QStringLiteral("SELECT 1 FROM %1 k WHERE k.XKM = ? AND k.MKM = ? AND k.XH IN (%2)")
                              .arg(QLatin1String(kStudyRecords), students);
    // The binds follow the marks from left to right and the whole set is needed twice. For one
    // student the list is course, module, student, course, module, student. If neither subquery
    // finds a row the statement yields none, and the invalid scalar means "no records".
    return db.Scalar(QStringLiteral("SELECT 1 WHERE EXISTS (%1) OR EXISTS (%2)").arg(grades, study),
                     QVariantList{xkm, mkm} + binds + QVariantList{xkm, mkm} + binds)
        .isValid();
}

// ---- Module codes

RowsQuery SchoolModules()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_KC_MK m");
    q.Declared = {QStringLiteral("m.*")};
    q.School = {QStringLiteral("m.XXDM"), QStringLiteral("school")};
    q.Filters = {{QStringLiteral("m.XKM"), QStringLiteral("course")}};
    q.OrderBy = QStringLiteral("m.MKM");
    return q;
}

// Called by both announcing ops and by CheckModuleRow, so the question and the write refuse the
// same users. It goes by the kind of user and not by the school, which RequireSchoolScope covers
// separately.
void RequireModuleAdmin(const SessionContext& s)
{
    if (protocol::IsSchoolUser(s.UserKind))
        throw AppError(kSchoolUserRefused);
}

// A module in use: opened in a class, taught in a teaching class, or with a student's grade or
// study record.
QString ModuleInUse(Store& db, const QString& xxdm, const QString& xkm, const QString& mkm)
{
    // The key carries no year or term, so an opening or a teaching class of a past term still
    // holds the module. The first use found gives the message. The student test takes every
    // student of the school whatever his XSZT, so the records of those who have left count as
    // well. An empty answer means the module is free.
    const QVariantList key{xxdm, xkm, mkm};
    if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ? LIMIT 1"), key).isValid())
        return QStringLiteral("该模块已在班级中开设，不能删除!");
    if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC_JXB WHERE XXDM = ? AND XKM = ? AND MKM = ? LIMIT 1"), key).isValid())
        return QStringLiteral("该模块已设置教学班，不能删除!");
    if (StudentsHaveRecords(db, QStringLiteral("SELECT s.XH FROM XS_JBXX s WHERE s.XXDM = ?"), {xxdm}, xkm, mkm))
        return QStringLiteral("该模块已有学生的成绩或修习记录，不能删除!");
    return QString();
}

// The module code: one to three digits.
void RequireModuleCode(const QString& mkm)
{
    // An empty code starts out as false and stays so, since the loop has nothing to run over. "7"
    // and "012" pass; "1234" fails by its length, "1a" and a code with a blank in it by their
    // characters.
    bool digits = !mkm.isEmpty() && mkm.size() <= 3;
    for (const QChar c : mkm)
        digits = digits && c.isDigit();
    if (!digits)
        throw AppError(QStringLiteral("模块代码\"%1\"须是一到三位数字").arg(Shown(mkm)));
}

// The columns keep the table's widths: the picker takes a new code's length from the first.
ProcResult AddableModules(const ProcCall& call)
{
    // Offers the codes that exist for the course at some school but not yet at this one. If the
    // school has 1 and 2 and others have 1, 2 and 3, the answer is 3. Schools may name a code
    // differently, so the grouping leaves one row per code with the smallest name. The course is
    // bound twice, around the school, in the order of the marks.
    rights::RequireSchoolScope(call, call.Text("school"));
    return ProcResult::FromPacket(SelectPacket(
        call.Db, {{QStringLiteral("MKM"), QStringLiteral("MKM"), ColumnType::Text, 3}, {QStringLiteral("MIN(MKSM)"), QStringLiteral("MKSM"), ColumnType::Text, 30}},
        QStringLiteral("FROM XX_KC_MK WHERE XKM = ? AND MKM NOT IN (SELECT MKM FROM XX_KC_MK WHERE XXDM = ? AND XKM = ?) GROUP BY MKM "
                       "ORDER BY MKM"),
        {call.Text("course"), call.Text("school"), call.Text("course")}));
}

// Asked before a new module is sent in a change set; it writes nothing. The form of the code is
// checked before the lookup, so a malformed code gets its own message, and a code the school
// already has for the course is answered through ValueTaken. The same code under another course is
// no clash.
ProcResult AnnounceModule(const ProcCall& call)
{
    RequireModuleAdmin(call.Session);
    const QString xxdm = call.Text("school"), xkm = call.Text("course"), mkm = call.Text("module").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    RequireModuleCode(mkm);
    if (call.Text("moduleName").trimmed().isEmpty())
        throw AppError(QStringLiteral("请输入模块名称"));
    if (call.Db.Scalar(QStringLiteral("SELECT 1 FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"), {xxdm, xkm, mkm}).isValid())
        throw ValueTaken(QStringLiteral("模块代码%1已存在").arg(mkm));
    return Done(call.Db);
}

// Asks ModuleInUse just as the delete branch of CheckModuleRow does, so both give the same message
// for the same state of the data. Rows can be added between question and write, so a yes here
// reserves nothing.
ProcResult AnnounceModuleDelete(const ProcCall& call)
{
    RequireModuleAdmin(call.Session);
    const QString xxdm = call.Text("school");
    rights::RequireSchoolScope(call, xxdm);
    const QString used = ModuleInUse(call.Db, xxdm, call.Text("course"), call.Text("module").trimmed());
    if (!used.isEmpty())
        throw AppError(used);
    return Done(call.Db);
}

// Reads a change row's column as text, so that the checks below compare flags, codes and numbers
// in one form.
QString Value(const RowValues& v, const char* column)
{
    return TextOf(v.value(QLatin1String(column)));
}

// Runs for a row of a module code change set and refuses it by throwing; a plain return lets it
// through. Inserts and modifications share the checks of name, type and credits at the end, while
// what concerns only one of them is settled in the branches before.
void CheckModuleRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    RequireModuleAdmin(s);
    // A deleted row is identified by its old values, and the checks further down concern only what
    // is to be stored, so the branch ends here.
    if (row.Kind == ukDelete) {
        const RowValues& o = row.OldValues;
        const QString used = ModuleInUse(db, Value(o, "XXDM"), Value(o, "XKM"), Value(o, "MKM"));
        if (!used.isEmpty())
            throw AppError(used);
        return;
    }
    const RowValues& v = row.NewValues;
    const QString sfjyj = Value(v, "SFJYJ"), kclxm = Value(v, "KCLXM"), xkm = Value(v, "XKM");
    if (row.Kind == ukModify) {
        // Openings, teaching classes, grades and study records refer to a module by these codes,
        // so a changed code would part them from it. SFJYJ is fixed because the lock below depends
        // on it: a user could otherwise turn the flag off first and then change the type and
        // credits.
        for (const char* c : {"XXDM", "XKM", "MKM", "SFJYJ"})
            if (ChangesColumn(row, QLatin1String(c)))
                throw AppError(QStringLiteral("不能修改%1，请删除后重新增加").arg(QLatin1String(c)));
        // The province's modules keep their type and credits for every user, the bureau's too.
        if (Value(row.OldValues, "SFJYJ") == Yes() && (ChangesColumn(row, QStringLiteral("XF")) || ChangesColumn(row, QStringLiteral("KCLXM"))))
            throw AppError(kProvinceLock);
    } else {
        // A module added here is the school's own, whoever adds it: the province's come set up.
        if (sfjyj != No())
            throw AppError(QStringLiteral("全省统一设置须为'%1'").arg(No()));
        // Needed for an added row only, since a modification cannot reach the code. The client may
        // have skipped AnnounceModule, so its answer is not relied on here.
        RequireModuleCode(Value(v, "MKM"));
        if (db.Scalar(QStringLiteral("SELECT 1 FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {Value(v, "XXDM"), xkm}).isNull())
            throw AppError(QStringLiteral("课程码%1不存在").arg(Shown(xkm)));
    }
    if (Value(v, "MKSM").isEmpty())
        throw AppError(QStringLiteral("请输入模块名称"));
    if (db.Scalar(QStringLiteral("SELECT 1 FROM MB_KCLX WHERE KCLXM = ?"), {kclxm}).isNull())
        throw AppError(QStringLiteral("课程类型\"%1\"不存在").arg(Shown(kclxm)));
    // Types "1" and "2" are kept for modules with the province flag. A school's own module of type
    // "1" is refused, while a province module of type "1" can still be renamed, because its flag
    // is Yes and its type and credits are unchanged.
    if (sfjyj != Yes() && (kclxm == QLatin1String("1") || kclxm == QLatin1String("2")))
        throw AppError(kProvinceTypes);
    // Applies whatever the flag says: for a local or school-based course a type such as "3", which
    // passed the test above, is refused here.
    if (LocalCourse(xkm) && kclxm != QLatin1String("5"))
        throw AppError(kLocalType);
    bool ok = false;
    // The conversion reports text that is no whole number, so an empty value or "1.5" is refused
    // together with a negative one. 0 is allowed: a module may carry no credit.
    const int xf = Value(v, "XF").toInt(&ok);
    if (!ok || xf < 0)
        throw AppError(QStringLiteral("模块学分须是不小于0的整数"));
}

// ---- Class module openings

struct ClassTerm {
    // A class as it stands in one term. Grade and kind come from the XX_BJ row of that year and
    // term, so the same class may have other values in another term, and a ClassTerm should not be
    // reused across terms.
    QString Xxdm, Bjbh, Njm, Bjlxm, Xn, Xq;
};

// The call's class of its school this term, in the caller's scope.
ClassTerm RequireClass(const ProcCall& call, const QString& bjbh)
{
    // School, year and term come from the call, but the class is a parameter, because SetTeacher
    // and CopyToClass take theirs from "value1". Both scopes are checked before the lookup; the
    // lookup then ties class, school and term together, so a class cannot be combined with a
    // school or term it has no row for.
    const QString xxdm = call.Text("school"), xn = call.Text("year"), xq = call.Text("term");
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    const QList<QVariantList> rows =
        call.Db.Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"), {xxdm, bjbh, xn, xq});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("班级%1不是该学校%2学期的班级").arg(Shown(bjbh), Shown(xn + xq)));
    return {xxdm, bjbh, TextOf(rows[0][0]), TextOf(rows[0][1]), xn, xq};
}

// The openings of one class in one term. Rows of every term lie in the same table, so the year and
// term filters matter as much as the class.
RowsQuery ClassOpenings()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_BJKC_MK k");
    q.Declared = {QStringLiteral("k.*")};
    q.School = {QStringLiteral("k.XXDM"), QStringLiteral("school")};
    q.Class = {QStringLiteral("k.BJBH"), QStringLiteral("class")};
    q.Filters = {{QStringLiteral("k.XN"), QStringLiteral("year")}, {QStringLiteral("k.XQ"), QStringLiteral("term")}};
    q.OrderBy = QStringLiteral("k.XKM, k.MKM");
    return q;
}

// The students in school of the class.
const QString kClassStudents = QStringLiteral("SELECT s.XH FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01'");

// Why the module may not be opened in the class (empty: it may); opened already is told apart.
QString OpeningRefusal(Store& db, const ClassTerm& c, const QString& xkm, const QString& mkm, bool* opened = nullptr)
{
    // The module is looked up first because the messages after it quote its name. On this early
    // return *opened is left untouched, so a caller passing the pointer has to initialise it.
    const QList<QVariantList> module =
        db.Rows(QStringLiteral("SELECT MKSM FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"), {c.Xxdm, xkm, mkm});
    if (module.isEmpty())
        return QStringLiteral("本校没有模块%1%2，请先在学校模块代码设置中登记").arg(Shown(xkm), Shown(mkm));
    // Tested before the other reasons and reported apart, so that OpenModuleIn can pass over a
    // module that is there already while MayOpen still gets a text to refuse with.
    const bool already = db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC_MK WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ? AND MKM = ?"),
                                   {c.Bjbh, c.Xn, c.Xq, xkm, mkm})
                             .isValid();
    if (opened)
        *opened = already;
    if (already)
        return QStringLiteral("%1已在该班开设").arg(TextOf(module[0][0]));
    // A module is either a class module or an elective in a term. It counts as an elective if the
    // grade has a teaching class of it, or if a student now in the class is registered for it. In
    // the second query the school and class are bound last, because the student subquery stands at
    // the end.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC_JXB WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? AND XKM = ? AND MKM = ?"),
                  {c.Xxdm, c.Njm, c.Xn, c.Xq, xkm, mkm})
            .isValid()
        || db.Scalar(QStringLiteral("SELECT 1 FROM XS_XKC_XK WHERE XN = ? AND XQ = ? AND XKM = ? AND MKM = ? AND XH IN (%1)").arg(kClassStudents),
                     {c.Xn, c.Xq, xkm, mkm, c.Xxdm, c.Bjbh})
               .isValid())
        return QStringLiteral("%1已登记为学生自选课，不能开设").arg(TextOf(module[0][0]));
    // Course and code are left out of this test on purpose of the name: a module listed under
    // another code or course but with the same MKSM blocks the opening, so a class does not get
    // two modules of one name in a term.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC_MK WHERE BJBH = ? AND XN = ? AND XQ = ? AND MKSM = ?"),
                  {c.Bjbh, c.Xn, c.Xq, module[0][0]})
            .isValid())
        return QStringLiteral("该班已开设同名模块%1").arg(TextOf(module[0][0]));
    return QString();
}

// The question before OpenModule. It is stricter in one case: a module the class already has is
// refused here, whereas OpenModule leaves it and answers normally.
ProcResult MayOpen(const ProcCall& call)
{
    const ClassTerm c = RequireClass(call, call.Text("class"));
    const QString refusal = OpeningRefusal(call.Db, c, call.Text("XKM"), call.Text("MKM"));
    if (!refusal.isEmpty())
        throw AppError(refusal);
    return Done(call.Db);
}

// The order is binding. OpenModuleIn lists its thirteen values in just this order, and GUID_ID
// stands first because DeleteLogged deletes by the first column and InsertLogged files its log
// entry under it. A new column needs its value at the same position there.
const QStringList& OpeningColumns()
{
    static const QStringList c = QStringLiteral("GUID_ID XXDM BJBH NJM BJLXM XN XQ XKM MKM MKSM KCLXM RKJS_NM RKJS_GUID").split(QLatin1Char(' '));
    return c;
}

// Opens the module in the class after op 2's checks; opened already leaves it as it is.
void OpenModuleIn(const ProcCall& call, const ClassTerm& c, const QString& xkm, const QString& mkm, const QVariant& teacherName = QVariant(),
                  const QVariant& teacherId = QVariant())
{
    bool opened = false;
    const QString refusal = OpeningRefusal(call.Db, c, xkm, mkm, &opened);
    // This has to come before the refusal test: for a module opened already the refusal is not
    // empty either, and a repeated call or a copy would then fail.
    if (opened)
        return;
    if (!refusal.isEmpty())
        throw AppError(refusal);
    // OpeningRefusal has found the module, so there is a row to read. Its name and type are copied
    // into the opening; a module renamed later keeps its old name there as far as this code goes.
    // Without the two teacher arguments the opening starts with no teacher.
    const QList<QVariantList> m =
        call.Db.Rows(QStringLiteral("SELECT MKSM, KCLXM FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"), {c.Xxdm, xkm, mkm});
    InsertLogged(call, QLatin1String(kOpenings), OpeningColumns(),
                 {NewGuid(), c.Xxdm, c.Bjbh, c.Njm, c.Bjlxm, c.Xn, c.Xq, xkm, mkm, m[0][0], m[0][1], teacherName, teacherId});
}

// RequireClass throws before anything is written if the class is out of scope or has no row in the
// term. Calling it a second time for the same module adds no row.
ProcResult OpenModule(const ProcCall& call)
{
    OpenModuleIn(call, RequireClass(call, call.Text("class")), call.Text("XKM"), call.Text("MKM"));
    return Done(call.Db);
}

// Looks at the students now in the class and in school, not at who was there when the module was
// opened. MayRemove, RemoveOpening and CopyToClass share it; the first two turn the text into an
// error, the copy just keeps the module.
QString RemovalRefusal(Store& db, const ClassTerm& c, const QString& xkm, const QString& mkm)
{
    if (StudentsHaveRecords(db, kClassStudents, {c.Xxdm, c.Bjbh}, xkm, mkm))
        return QStringLiteral("该班已有学生录入了该模块的成绩或修习记录，不能删除!");
    return QString();
}

// Tells only whether student records stand in the way. Whether the class has the module open at
// all is not asked, so a module it does not have gets the same answer as a removable one.
ProcResult MayRemove(const ProcCall& call)
{
    const ClassTerm c = RequireClass(call, call.Text("class"));
    const QString refusal = RemovalRefusal(call.Db, c, call.Text("XKM"), call.Text("MKM"));
    if (!refusal.isEmpty())
        throw AppError(refusal);
    return Done(call.Db);
}

// Repeats the test of MayRemove and then deletes the opening of this one class and term; the
// module code itself and the openings of other classes stay. If there is no such opening nothing
// is deleted and the answer is the same.
ProcResult RemoveOpening(const ProcCall& call)
{
    const ClassTerm c = RequireClass(call, call.Text("class"));
    const QString refusal = RemovalRefusal(call.Db, c, call.Text("XKM"), call.Text("MKM"));
    if (!refusal.isEmpty())
        throw AppError(refusal);
    DeleteLogged(call, QLatin1String(kOpenings), OpeningColumns(), QStringLiteral("BJBH = ? AND XN = ? AND XQ = ? AND XKM = ? AND MKM = ?"),
                 {c.Bjbh, c.Xn, c.Xq, call.Text("XKM"), call.Text("MKM")});
    return Done(call.Db);
}

// The school's users, to choose a teacher from.
ProcResult SchoolTeachers(const ProcCall& call)
{
    // Serves two procedures, the class openings and the teaching classes. Only users whose SFUSE
    // is Yes are listed. The running ID is numbered by USER_NM, the order of the rows, and so
    // belongs to this answer alone: USER_ID is what identifies a user in later calls.
    const QString xxdm = call.Text("school");
    rights::RequireSchoolScope(call, xxdm);
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{QStringLiteral("ROW_NUMBER() OVER (ORDER BY u.USER_NM)"), QStringLiteral("ID"), ColumnType::Integer, 0},
         {QStringLiteral("u.USER_FULL_NM"), QStringLiteral("USER_FULL_NM"), ColumnType::Text, 30},
         {QStringLiteral("u.USER_NM"), QStringLiteral("USER_NM"), ColumnType::Text, 30},
         {QStringLiteral("u.USER_ID"), QStringLiteral("USER_ID"), ColumnType::Text, 36},
         {QStringLiteral("u.XXDM"), QStringLiteral("XXDM"), ColumnType::Text, protocol::kSchoolCodeWidth}},
        QStringLiteral("FROM %1 u WHERE u.XXDM = ? AND u.SFUSE = ? ORDER BY u.USER_NM").arg(QLatin1String(core::kUserTable)), {xxdm, Yes()}));
}

// The full name of a user of the school; refused for anyone else.
QString SchoolTeacher(Store& db, const QString& xxdm, const QString& userId)
{
    // The user has to match by ID and school together, so an ID from another school is refused
    // like an unknown one. SetTeacher stores the name it returns; CheckTeachingClassRow calls it
    // just for the refusal.
    const QList<QVariantList> rows = db.Rows(
        QStringLiteral("SELECT USER_FULL_NM FROM %1 WHERE USER_ID = ? AND XXDM = ?").arg(QLatin1String(core::kUserTable)), {userId, xxdm});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("任课教师须是本校的用户"));
    return TextOf(rows[0][0]);
}

// "value1" names the class and may be left empty, in which case the call's "class" is meant;
// "value2" is the teacher's user ID. The class goes through RequireClass either way, so a class
// given in "value1" gets the full scope check.
ProcResult SetTeacher(const ProcCall& call)
{
    const QString bjbh = call.Text("value1").isEmpty() ? call.Text("class") : call.Text("value1");
    const ClassTerm c = RequireClass(call, bjbh);
    const QString xkm = call.Text("XKM"), mkm = call.Text("MKM"), id = call.Text("value2");
    const QString name = SchoolTeacher(call.Db, c.Xxdm, id);
    // The present teacher is read with the key, because the log entry below needs the old values
    // and the update overwrites them.
    const QList<QVariantList> row = Select(call.Db, QLatin1String(kOpenings), {QStringLiteral("GUID_ID"), QStringLiteral("RKJS_NM"), QStringLiteral("RKJS_GUID")},
                                           QStringLiteral("BJBH = ? AND XN = ? AND XQ = ? AND XKM = ? AND MKM = ?"), {c.Bjbh, c.Xn, c.Xq, xkm, mkm});
    if (row.isEmpty())
        throw AppError(QStringLiteral("该班本学期没有开设该模块"));
    // Name and ID are written together, so the stored name belongs to the stored user. The row is
    // addressed by its GUID_ID, which touches the opening of this class and term alone.
    call.Db.Exec(QStringLiteral("UPDATE XX_BJKC_MK SET RKJS_NM = ?, RKJS_GUID = ?, BS = '2', XGR = ?, XGRQ = ? WHERE GUID_ID = ?"),
                 {name, id, call.Session.FullName, Today(call.Db), row[0][0]});
    WriteChangeLog(call.Db, call.Session, QLatin1String(kOpenings), TextOf(row[0][0]), QStringLiteral("U"),
                   {{QStringLiteral("RKJS_NM"), row[0][1], name}, {QStringLiteral("RKJS_GUID"), row[0][2], id}});
    return Done(call.Db);
}

// Offers just the targets CopyToClass will accept: the same school, term, grade and kind, without
// the class itself. A change to the condition there belongs here too. The outer joins keep a class
// whose grade or kind has no entry in the code tables.
ProcResult CopyClasses(const ProcCall& call)
{
    const ClassTerm c = RequireClass(call, call.Text("class"));
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{QStringLiteral("0"), QStringLiteral("SELECT"), ColumnType::Integer, 0},
         {QStringLiteral("b.BJMC"), QStringLiteral("BJMC"), ColumnType::Text, 30},
         {QStringLiteral("b.BJBH"), QStringLiteral("BJBH"), ColumnType::Text, 8},
         {QStringLiteral("n.NJSM"), QStringLiteral("NJSM"), ColumnType::Text, 20},
         {QStringLiteral("t.BJLXSM"), QStringLiteral("BJLXSM"), ColumnType::Text, 20}},
        QStringLiteral("FROM XX_BJ b LEFT JOIN MB_NJ n ON n.NJM = b.NJM LEFT JOIN MB_BJLX t ON t.BJLXM = b.BJLXM WHERE b.XXDM = ? AND "
                       "b.XN = ? AND b.XQ = ? AND b.NJM = ? AND b.BJLXM = ? AND b.BJBH <> ? ORDER BY b.BJBH"),
        {c.Xxdm, c.Xn, c.Xq, c.Njm, c.Bjlxm, c.Bjbh}));
}

// This class's modules into the target class of the same grade and kind: the target's other
// modules go unless a student has a record of them; a module of both keeps the target's teacher.
ProcResult CopyToClass(const ProcCall& call)
{
    // Both classes are resolved with the call's school, year and term, so a copy stays within one
    // school and one term, and the caller needs scope for the source as well as the target.
    const ClassTerm source = RequireClass(call, call.Text("class"));
    const ClassTerm target = RequireClass(call, call.Text("value1"));
    if (target.Bjbh == source.Bjbh || target.Njm != source.Njm || target.Bjlxm != source.Bjlxm)
        throw AppError(QStringLiteral("只能复制到本年级同类型的其它班级"));
    const QList<QVariantList> modules = Select(call.Db, QLatin1String(kOpenings), {QStringLiteral("XKM"), QStringLiteral("MKM")},
                                               QStringLiteral("BJBH = ? AND XN = ? AND XQ = ? ORDER BY XKM, MKM"),
                                               {source.Bjbh, source.Xn, source.Xq});
    // Course and module code joined make the key for comparing the two classes: course "101" with
    // module "2" becomes "1012".
    QSet<QString> copied;
    for (const QVariantList& m : modules)
        copied.insert(TextOf(m[0]) + TextOf(m[1]));
    for (const QVariantList& t : Select(call.Db, QLatin1String(kOpenings), {QStringLiteral("XKM"), QStringLiteral("MKM")},
                                        QStringLiteral("BJBH = ? AND XN = ? AND XQ = ?"), {target.Bjbh, target.Xn, target.Xq})) {
        const QString xkm = TextOf(t[0]), mkm = TextOf(t[1]);
        // Take a source with modules A and B and a target with B, C and D, where a student has a
        // record of D. B is in both and stays, C is deleted, D stays because of the record, and
        // the loop below opens A. The target ends with A, B and D.
        if (copied.contains(xkm + mkm) || !RemovalRefusal(call.Db, target, xkm, mkm).isEmpty())
            continue;
        DeleteLogged(call, QLatin1String(kOpenings), OpeningColumns(), QStringLiteral("BJBH = ? AND XN = ? AND XQ = ? AND XKM = ? AND MKM = ?"),
                     {target.Bjbh, target.Xn, target.Xq, xkm, mkm});
    }
    // Opening comes after deleting because OpeningRefusal rejects a second module of the same
    // name: a target module about to go could otherwise block its successor. Modules in both
    // classes return early in OpenModuleIn, which is what keeps their teacher. Any other refusal
    // throws and ends the copy.
    for (const QVariantList& m : modules)
        OpenModuleIn(call, target, TextOf(m[0]), TextOf(m[1]));
    return Done(call.Db);
}

// The courses that have at least one module at the school, one row each. A course without an entry
// in MB_XK shows its code in place of a name: "117" would appear as "117". MIN is there for the
// grouping.
ProcResult CoursesWithModules(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{QStringLiteral("m.XKM"), QStringLiteral("XKM"), ColumnType::Text, 3},
         {QStringLiteral("MIN(COALESCE(x.XKSM, m.XKM))"), QStringLiteral("XKSM"), ColumnType::Text, 20}},
        QStringLiteral("FROM XX_KC_MK m LEFT JOIN MB_XK x ON x.XXDM = m.XXDM AND x.XKM = m.XKM WHERE m.XXDM = ? GROUP BY m.XKM ORDER BY m.XKM"),
        {call.Text("school")}));
}

// The columns of the two module pickers. The alias is that of the table holding MKSM, MKM and XKM;
// the caller's FROM clause also has to join MB_KCLX as t. The constant stays in first place, since
// LastYearOpenings skips it by position.
QList<AnswerColumn> PickColumns(const QString& alias)
{
    return {{QStringLiteral("0"), QStringLiteral("SELECT"), ColumnType::Integer, 0},
            {alias + QStringLiteral(".MKSM"), QStringLiteral("MKSM"), ColumnType::Text, 30},
            {alias + QStringLiteral(".MKM"), QStringLiteral("MKM"), ColumnType::Text, 3},
            {alias + QStringLiteral(".XKM"), QStringLiteral("XKM"), ColumnType::Text, 3},
            {QStringLiteral("t.KCLXSM"), QStringLiteral("KCLXSM"), ColumnType::Text, 20}};
}

// The whole module list of one course at the school, whether or not a class has opened a module
// yet. The outer join keeps a module whose type is not in MB_KCLX.
ProcResult CourseModules(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    return ProcResult::FromPacket(SelectPacket(call.Db, PickColumns(QStringLiteral("m")),
                                               QStringLiteral("FROM XX_KC_MK m LEFT JOIN MB_KCLX t ON t.KCLXM = m.KCLXM WHERE m.XXDM = ? "
                                                              "AND m.XKM = ? ORDER BY m.MKM"),
                                               {call.Text("school"), call.Text("XKM")}));
}

// What classes of the same grade and kind had open in the same term one year earlier: the
// predecessors in that grade, not this class's own past.
ProcResult LastYearOpenings(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    QList<AnswerColumn> columns = PickColumns(QStringLiteral("k"));
    // The query groups by course and module, because several classes usually opened the same one:
    // three classes with it still give one row. Every real column therefore needs an aggregate.
    // The loop starts at 1, as the constant in front needs none.
    for (int i = 1; i < columns.size(); ++i)
        columns[i].Expr = QStringLiteral("MIN(%1)").arg(columns[i].Expr);
    return ProcResult::FromPacket(SelectPacket(
        call.Db, columns,
        QStringLiteral("FROM XX_BJKC_MK k LEFT JOIN MB_KCLX t ON t.KCLXM = k.KCLXM WHERE k.XXDM = ? AND k.NJM = ? AND k.BJLXM = ? AND "
                       "k.XN = ? AND k.XQ = ? GROUP BY k.XKM, k.MKM ORDER BY k.XKM, k.MKM"),
        {call.Text("school"), call.Text("grade"), call.Text("classKind"), YearBefore(call.Text("year")), call.Text("term")}));
}

// ---- Teaching classes

RowsQuery TeachingClasses(bool ofModule)
{
    // Lists the teaching classes of a grade in a term or, with ofModule, those of one module in
    // it. The module name comes by an outer join, so a teaching class without a matching module
    // code still shows, with an empty name. CopyLastYearTeachingClasses answers with this same
    // query.
    RowsQuery q;
    q.From = QStringLiteral("XX_BJKC_JXB j");
    q.Joins = {QStringLiteral("LEFT JOIN XX_KC_MK m ON m.XXDM = j.XXDM AND m.XKM = j.XKM AND m.MKM = j.MKM")};
    q.Declared = {QStringLiteral("j.*"), QStringLiteral("m.MKSM")};
    q.School = {QStringLiteral("j.XXDM"), QStringLiteral("school")};
    q.Filters = {{QStringLiteral("j.NJM"), QStringLiteral("grade")},
                 {QStringLiteral("j.XN"), QStringLiteral("year")},
                 {QStringLiteral("j.XQ"), QStringLiteral("term")}};
    if (ofModule)
        q.Filters += {{QStringLiteral("j.XKM"), QStringLiteral("XKM")}, {QStringLiteral("j.MKM"), QStringLiteral("MKM")}};
    q.OrderBy = QStringLiteral("j.XKM, j.MKM, j.ID");
    return q;
}

// Why a teaching class may not go: a registered student, or a grade of one of its students.
QString TeachingClassRefusal(Store& db, const QString& guid)
{
    // Grades and study records are asked for before registrations, though both start from the
    // registered students. If one of them has a record, cancelling would be refused as well, so
    // the advice to cancel first would lead nowhere. An unknown GUID gives no reason against
    // deleting; the delete then finds no row.
    const QList<QVariantList> jxb = db.Rows(QStringLiteral("SELECT XKM, MKM FROM XX_BJKC_JXB WHERE GUID_ID = ?"), {guid});
    if (jxb.isEmpty())
        return QString();
    if (StudentsHaveRecords(db, QStringLiteral("SELECT e.XH FROM XS_XKC_XK e WHERE e.JXB_GUID = ?"), {guid}, TextOf(jxb[0][0]),
                            TextOf(jxb[0][1])))
        return QStringLiteral("该教学班的学生已录入成绩，不能删除!");
    if (db.Scalar(QStringLiteral("SELECT 1 FROM XS_XKC_XK WHERE JXB_GUID = ? LIMIT 1"), {guid}).isValid())
        return QStringLiteral("该教学班已有学生选课，请先取消学生的选课后再删除!");
    return QString();
}

// CopyLastYearTeachingClasses gives its values in this order, and GUID_ID comes first as the key
// for deleting and logging. Keep both in step when a column is added.
const QStringList& TeachingClassColumns()
{
    static const QStringList c = QStringLiteral("GUID_ID JXBMC XXDM XKM MKM NJM USER_ID XN XQ").split(QLatin1Char(' '));
    return c;
}

// The scope check covers the school named in the call, not the teaching class. XXDM in the delete
// condition joins the two: the GUID of another school's teaching class matches no row and nothing
// is deleted.
ProcResult RemoveTeachingClass(const ProcCall& call)
{
    const QString xxdm = call.Text("school"), guid = call.Text("value1");
    rights::RequireSchoolScope(call, xxdm);
    const QString refusal = TeachingClassRefusal(call.Db, guid);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    DeleteLogged(call, QLatin1String(kTeachingClasses), TeachingClassColumns(), QStringLiteral("GUID_ID = ? AND XXDM = ?"), {guid, xxdm});
    return Done(call.Db);
}

// The teaching class's name: given, at most 40 characters, not another teaching class's of the
// school in the term.
void RequireTeachingClassName(Store& db, const QString& xxdm, const QString& xn, const QString& xq, const QString& guid, const QString& name)
{
    // The teaching class's own GUID is left out of the search, so saving it under its present name
    // is no clash; for a new one the GUID matches nothing. Names are compared without outer
    // blanks, " A1 " as "A1", and across all grades and modules of the school, since neither is in
    // the condition.
    if (name.trimmed().isEmpty())
        throw AppError(QStringLiteral("请输入教学班名称"));
    if (protocol::TextTooLong(name, 40))
        throw AppError(QStringLiteral("教学班名称不能超过40个字符"));
    if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC_JXB WHERE XXDM = ? AND XN = ? AND XQ = ? AND JXBMC = ? AND GUID_ID <> ?"),
                  {xxdm, xn, xq, name.trimmed(), guid})
            .isValid())
        throw AppError(QStringLiteral("教学班名称\"%1\"已存在").arg(Shown(name.trimmed())));
}

// "value1" is the teaching class's GUID and "value2" the name wanted. CheckTeachingClassRow makes
// the same test again when the change set arrives.
ProcResult AnnounceTeachingClass(const ProcCall& call)
{
    const QString xxdm = call.Text("school");
    rights::RequireSchoolScope(call, xxdm);
    RequireTeachingClassName(call.Db, xxdm, call.Text("year"), call.Text("term"), call.Text("value1"), call.Text("value2"));
    return Done(call.Db);
}

// The part shared by the list of last year's teaching classes and their copying, so that what is
// copied is what was shown. Callers put the columns in front and the order behind. With ofModule
// two more marks are added, so LastYearBinds has to be called with the same flag or marks and
// values no longer match.
QString LastYearCondition(bool ofModule)
{
    return QStringLiteral("FROM XX_BJKC_JXB j LEFT JOIN XX_KC_MK m ON m.XXDM = j.XXDM AND m.XKM = j.XKM AND m.MKM = j.MKM "
                          "LEFT JOIN %1 u ON u.USER_ID = j.USER_ID LEFT JOIN MB_NJ n ON n.NJM = j.NJM "
                          "WHERE j.XXDM = ? AND j.NJM = ? AND j.XN = ? AND j.XQ = ?%2")
        .arg(QLatin1String(core::kUserTable), ofModule ? QStringLiteral(" AND j.XKM = ? AND j.MKM = ?") : QString());
}

// The values for LastYearCondition in the order of its marks: four for a grade, six for a module.
// The year is the one before the call's, the term is the same.
QVariantList LastYearBinds(const ProcCall& call, bool ofModule)
{
    QVariantList binds{call.Text("school"), call.Text("grade"), YearBefore(call.Text("year")), call.Text("term")};
    if (ofModule)
        binds << call.Text("XKM") << call.Text("MKM");
    return binds;
}

// Two ops share this handler, and the op code alone decides whether course and module narrow the
// list. CopyLastYearTeachingClasses tells its two ops apart in the same way.
ProcResult LastYearTeachingClasses(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    const bool ofModule = call.OpCode == jxb::LastYearModule;
    return ProcResult::FromPacket(SelectPacket(call.Db,
                                               {{QStringLiteral("j.ID"), QStringLiteral("ID"), ColumnType::Integer, 0},
                                                {QStringLiteral("j.JXBMC"), QStringLiteral("JXBMC"), ColumnType::Text, 40},
                                                {QStringLiteral("m.MKSM"), QStringLiteral("MKSM"), ColumnType::Text, 30},
                                                {QStringLiteral("u.USER_FULL_NM"), QStringLiteral("USER_FULL_NM"), ColumnType::Text, 30},
                                                {QStringLiteral("n.NJSM"), QStringLiteral("NJSM"), ColumnType::Text, 20}},
                                               LastYearCondition(ofModule) + QStringLiteral(" ORDER BY j.XKM, j.MKM, j.ID"),
                                               LastYearBinds(call, ofModule)));
}

// Last year's teaching classes of the grade (or module) into this term, refused while there are
// some this term; a teacher no longer of the school is left empty.
ProcResult CopyLastYearTeachingClasses(const ProcCall& call)
{
    const QString xxdm = call.Text("school"), xn = call.Text("year"), xq = call.Text("term");
    rights::RequireSchoolScope(call, xxdm);
    const bool ofModule = call.OpCode == jxb::CopyModule;
    // The test is as wide as the copy. For a grade any teaching class of it this term refuses the
    // copy; for one module only its own do, and those of other modules may exist. Without it a
    // second copy would start over on classes already there.
    QString present = QStringLiteral("SELECT 1 FROM XX_BJKC_JXB WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ?");
    QVariantList binds{xxdm, call.Text("grade"), xn, xq};
    if (ofModule) {
        present += QStringLiteral(" AND XKM = ? AND MKM = ?");
        binds << call.Text("XKM") << call.Text("MKM");
    }
    if (call.Db.Scalar(present, binds).isValid())
        throw AppError(QStringLiteral("如要从上学年复制教学班，请先删除已有的教学班"));
    // The teacher is taken from the joined user table, not from the teaching class, so a user who
    // no longer exists comes out as null.
    const QList<QVariantList> old = call.Db.Rows(
        QStringLiteral("SELECT j.JXBMC, j.XKM, j.MKM, j.NJM, u.USER_ID ") + LastYearCondition(ofModule) + QStringLiteral(" ORDER BY j.ID"),
        LastYearBinds(call, ofModule));
    for (const QVariantList& r : old) {
        const QString guid = NewGuid();
        // The second look at the teacher, now with the school: someone who has moved to another
        // school still has a user row but is not found here. The empty result goes into the new
        // row, and the class is copied without a teacher.
        const QVariant teacher = call.Db.Scalar(
            QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_ID = ? AND XXDM = ?").arg(QLatin1String(core::kUserTable)), {r[4], xxdm});
        // Rows inserted earlier in this loop are already in the table and count, as do other
        // grades' teaching classes of the term. One name taken stops the copy by throwing. The new
        // GUID excludes nothing from the search.
        RequireTeachingClassName(call.Db, xxdm, xn, xq, guid, TextOf(r[0]));
        InsertLogged(call, QLatin1String(kTeachingClasses), TeachingClassColumns(), {guid, r[0], xxdm, r[1], r[2], r[3], teacher, xn, xq});
    }
    // The answer is the new list, read from the table with the same call parameters, so the client
    // need not ask again.
    return Rows(TeachingClasses(ofModule))(call);
}

// The counterpart of CheckModuleRow for teaching classes, with the same convention: throwing
// refuses the row, returning accepts it. The session is not used here. The name test at the end
// applies to inserted and modified rows alike.
void CheckTeachingClassRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    if (row.Kind == ukDelete) {
        const QString refusal = TeachingClassRefusal(db, Value(row.OldValues, "GUID_ID"));
        if (!refusal.isEmpty())
            throw AppError(refusal);
        return;
    }
    const RowValues& v = row.NewValues;
    // Leaves the name and the teacher as what can be changed among the columns of
    // TeachingClassColumns. Registrations hold copies of course, module, year and term next to the
    // GUID, so changing them in the teaching class would leave its students registered for
    // something else.
    if (row.Kind == ukModify)
        for (const char* c : {"GUID_ID", "XXDM", "XKM", "MKM", "NJM", "XN", "XQ"})
            if (ChangesColumn(row, QLatin1String(c)))
                throw AppError(QStringLiteral("不能修改%1，请删除后重新增加").arg(QLatin1String(c)));
    const QString xxdm = Value(v, "XXDM");
    if (row.Kind == ukInsert) {
        // On this path the GUID comes from the client, unlike in the yearly copy, where NewGuid
        // makes it. Registrations refer to the teaching class by it, so its length is checked
        // before it is stored.
        if (Value(v, "GUID_ID").size() != 36)
            throw AppError(QStringLiteral("教学班的GUID_ID须是36个字符"));
        if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"), {xxdm, Value(v, "XKM"), Value(v, "MKM")})
                .isNull())
            throw AppError(QStringLiteral("本校没有模块%1%2").arg(Shown(Value(v, "XKM")), Shown(Value(v, "MKM"))));
        // A grade exists for this purpose if the school has at least one class of it in that very
        // term, so a teaching class cannot be set up for a term whose classes have not been
        // entered.
        if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? LIMIT 1"),
                      {xxdm, Value(v, "NJM"), Value(v, "XN"), Value(v, "XQ")})
                .isNull())
            throw AppError(QStringLiteral("本校%1学期没有年级%2").arg(Shown(Value(v, "XN") + Value(v, "XQ")), Shown(Value(v, "NJM"))));
    }
    // A teaching class may be without a teacher. If one is given the call is made for its refusal,
    // and the returned name is dropped because the row keeps the ID only.
    if (!Value(v, "USER_ID").isEmpty())
        SchoolTeacher(db, xxdm, Value(v, "USER_ID"));
    RequireTeachingClassName(db, xxdm, Value(v, "XN"), Value(v, "XQ"), Value(v, "GUID_ID"), Value(v, "JXBMC"));
}

// ---- Elective registration

struct TeachingClass {
    // The fields stand in the order of the SELECT in RequireTeachingClass, which fills them by
    // position. They are all strings, so a swap would compile and show only in wrong data.
    QString Guid, Name, Xxdm, Xkm, Mkm, Njm, Teacher, Xn, Xq;
};

// The caller sends just a GUID, so the scope is checked against the school in the row found and
// not against a parameter. Everything after it, course, module and term included, is taken from
// the result and not from the call.
TeachingClass RequireTeachingClass(const ProcCall& call, const QString& guid)
{
    const QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT GUID_ID, JXBMC, XXDM, XKM, MKM, NJM, USER_ID, XN, XQ FROM XX_BJKC_JXB WHERE GUID_ID = ?"), {guid});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("该教学班不存在，可能已被其它用户删除"));
    const QVariantList& r = rows[0];
    rights::RequireSchoolScope(call, TextOf(r[2]));
    return {TextOf(r[0]), TextOf(r[1]), TextOf(r[2]), TextOf(r[3]), TextOf(r[4]), TextOf(r[5]), TextOf(r[6]), TextOf(r[7]), TextOf(r[8])};
}

// The caller's query has to name the student table s and the class table b, as ClassStudents does.
QList<AnswerColumn> StudentColumns()
{
    return {{QStringLiteral("0"), QStringLiteral("SELECT"), ColumnType::Integer, 0},
            {QStringLiteral("s.XH"), QStringLiteral("XH"), ColumnType::Text, 21},
            {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
            {QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
            {QStringLiteral("s.XBM"), QStringLiteral("XBM"), ColumnType::Text, 1},
            {QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), ColumnType::Text, 18},
            {QStringLiteral("b.BJMC"), QStringLiteral("BJMC"), ColumnType::Text, 30}};
}

// One class's students in school, split by the op: those in this teaching class, or those still to
// be registered. The class is checked for scope on its own, because the teaching class vouches
// only for the school.
ProcResult ClassStudents(const ProcCall& call)
{
    const TeachingClass t = RequireTeachingClass(call, call.Text("jxb"));
    const QString bjbh = call.Text("class");
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    const bool registered = call.OpCode == xk::Registered;
    // The two lists do not complement each other. Registered asks for this very teaching class,
    // the other for no registration in the module this term at all. A student in a parallel
    // teaching class of the module is in neither list, which fits Register, as it would refuse
    // him.
    const QString which = registered ? QStringLiteral("EXISTS (SELECT 1 FROM XS_XKC_XK e WHERE e.XH = s.XH AND e.JXB_GUID = ?)")
                                     : QStringLiteral("NOT EXISTS (SELECT 1 FROM XS_XKC_XK e WHERE e.XH = s.XH AND e.XN = ? AND e.XQ = ? "
                                                      "AND e.XKM = ? AND e.MKM = ?)");
    // Has to match the condition chosen above: one value for the registered, four for the others.
    // They are bound last, after the term for the class join and the school and class of the
    // students.
    const QVariantList whichBinds = registered ? QVariantList{t.Guid} : QVariantList{t.Xn, t.Xq, t.Xkm, t.Mkm};
    return ProcResult::FromPacket(SelectPacket(
        call.Db, StudentColumns(),
        QStringLiteral("FROM XS_JBXX s LEFT JOIN XX_BJ b ON b.XXDM = s.XXDM AND b.BJBH = s.BJBH AND b.XN = ? AND b.XQ = ? "
                       "WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' AND %1 ORDER BY s.BNBH, s.XH")
            .arg(which),
        QVariantList{t.Xn, t.Xq, t.Xxdm, bjbh} + whichBinds));
}

// All students of the teaching class, from whichever class they come, so only the school scope
// applies. XSZT is not tested, and a student who has left stays on the list. The class is joined
// for the teaching class's term, because XX_BJ has a row per term and students would otherwise
// repeat.
ProcResult AllRegistered(const ProcCall& call)
{
    const TeachingClass t = RequireTeachingClass(call, call.Text("jxb"));
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{QStringLiteral("b.BJMC"), QStringLiteral("BJMC"), ColumnType::Text, 30},
         {QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
         {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
         {QStringLiteral("x.XBSM"), QStringLiteral("XBSM"), ColumnType::Text, 10},
         {QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), ColumnType::Text, 18},
         {QStringLiteral("s.XJFH"), QStringLiteral("XJFH"), ColumnType::Text, 20}},
        QStringLiteral("FROM XS_XKC_XK e JOIN XS_JBXX s ON s.XH = e.XH LEFT JOIN XX_BJ b ON b.XXDM = s.XXDM AND b.BJBH = s.BJBH AND "
                       "b.XN = ? AND b.XQ = ? LEFT JOIN MB_XB x ON x.XBM = s.XBM WHERE e.JXB_GUID = ? ORDER BY s.BJBH, s.BNBH, s.XH"),
        {t.Xn, t.Xq, t.Guid}));
}

struct Pupil {
    QString Xh, Xxdm, Bjbh, Njm, Name;
};

// Finds a student in school by number and checks school and class scope from his own row, so the
// lookup has to come first. A student who has left is refused like an unknown number, which means
// that Register, Cancel and HasRecords do not work for him.
Pupil RequirePupil(const ProcCall& call, const QString& xh)
{
    const QList<QVariantList> rows =
        call.Db.Rows(QStringLiteral("SELECT XH, XXDM, BJBH, NJM, XM FROM XS_JBXX WHERE XH = ? AND XSZT = '01'"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不在校").arg(Shown(xh)));
    const Pupil p{TextOf(rows[0][0]), TextOf(rows[0][1]), TextOf(rows[0][2]), TextOf(rows[0][3]), TextOf(rows[0][4])};
    rights::RequireSchoolScope(call, p.Xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), p.Bjbh);
    return p;
}

// The question before cancelling a registration, answered in a column HasCj. Cancel makes the same
// test itself, with the course and module of the teaching class instead of those in the call.
ProcResult HasRecords(const ProcCall& call)
{
    const Pupil p = RequirePupil(call, call.Text("XH"));
    return YesNo(call.Db, QStringLiteral("HasCj"), HasModuleRecords(call.Db, p.Xh, call.Text("XKM"), call.Text("MKM")));
}

// Register fills these eleven columns by position, the key first for deleting and logging. JXBMC
// and RKJS_GUID are copies of the teaching class's name and teacher at the time of registration.
const QStringList& ElectiveColumns()
{
    static const QStringList c = QStringLiteral("GUID_ID XH XXDM BJBH XN XQ XKM MKM JXB_GUID JXBMC RKJS_GUID").split(QLatin1Char(' '));
    return c;
}

// Registers the student in the teaching class; registered there already, nothing changes. The
// two updates answer no dataset: they are executed, not opened.
ProcResult Register(const ProcCall& call)
{
    const TeachingClass t = RequireTeachingClass(call, call.Text("jxb"));
    const Pupil p = RequirePupil(call, call.Text("XH"));
    // Both the school and the grade must agree. The class does not matter: a teaching class draws
    // its students from the whole grade.
    if (p.Xxdm != t.Xxdm || p.Njm != t.Njm)
        throw AppError(QStringLiteral("学生%1不是该教学班所在年级的学生").arg(p.Name));
    // The search goes by module and term, not by teaching class, so that a student gets one
    // teaching class per module and term. A registration in a parallel class is found here too,
    // and its stored name goes into the refusal.
    const QList<QVariantList> present = Select(call.Db, QLatin1String(kElectives), {QStringLiteral("JXB_GUID"), QStringLiteral("JXBMC")},
                                               QStringLiteral("XH = ? AND XN = ? AND XQ = ? AND XKM = ? AND MKM = ?"),
                                               {p.Xh, t.Xn, t.Xq, t.Xkm, t.Mkm});
    if (!present.isEmpty()) {
        if (TextOf(present[0][0]) == t.Guid)
            return ProcResult::Empty();
        throw AppError(QStringLiteral("学生%1已选了该模块的%2").arg(p.Name, TextOf(present[0][1])));
    }
    InsertLogged(call, QLatin1String(kElectives), ElectiveColumns(),
                 {NewGuid(), p.Xh, p.Xxdm, p.Bjbh, t.Xn, t.Xq, t.Xkm, t.Mkm, t.Guid, t.Name, t.Teacher});
    return ProcResult::Empty();
}

// Ends a registration if the student has no module grade or study record yet. A student who is not
// in this teaching class passes the checks, the delete finds no row, and the answer is the same as
// after a real cancellation.
ProcResult Cancel(const ProcCall& call)
{
    const TeachingClass t = RequireTeachingClass(call, call.Text("jxb"));
    const Pupil p = RequirePupil(call, call.Text("XH"));
    // Tested by module and without a term, so a record from an earlier term also keeps the
    // registration. The module's name is looked up just for the message.
    if (HasModuleRecords(call.Db, p.Xh, t.Xkm, t.Mkm)) {
        const QString name = TextOf(call.Db.Scalar(QStringLiteral("SELECT MKSM FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"),
                                                   {t.Xxdm, t.Xkm, t.Mkm}));
        throw AppError(QStringLiteral("学生%1已录入%2模块的成绩(修习记录)，无法取消选课！").arg(p.Name, name));
    }
    DeleteLogged(call, QLatin1String(kElectives), ElectiveColumns(), QStringLiteral("XH = ? AND JXB_GUID = ?"), {p.Xh, t.Guid});
    return ProcResult::Empty();
}

} // namespace

namespace modules {

// The single mark takes the place of the student subquery, giving "XH IN (?)". It stands outside
// the unnamed namespace because Modules.h declares it for other units.
bool HasModuleRecords(Store& db, const QString& xh, const QString& xkm, const QString& mkm)
{
    return StudentsHaveRecords(db, QStringLiteral("?"), {xh}, xkm, mkm);
}

} // namespace modules

// Ops that change data are registered with OpenWrites where they answer a dataset and with Exec
// where they answer none, the others with Open. An op that starts to write has to be moved
// accordingly. The module code procedure has no writing op: those rows come in as change sets.
void AddModuleProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(mk::Proc, Right())
                     .Open(mk::Modules, Rows(SchoolModules()))
                     .Open(mk::Addable, AddableModules)
                     .Open(mk::AnnounceNew, AnnounceModule)
                     .Open(mk::AnnounceDelete, AnnounceModuleDelete));
    registry.Add(Procedure(kk::Proc, Right())
                     .Open(kk::Modules, Rows(ClassOpenings()))
                     .Open(kk::MayOpen, MayOpen)
                     .OpenWrites(kk::OpenModule, OpenModule)
                     .Open(kk::MayRemove, MayRemove)
                     .OpenWrites(kk::Remove, RemoveOpening)
                     .Open(kk::Teachers, SchoolTeachers)
                     .OpenWrites(kk::SetTeacher, SetTeacher)
                     .Open(kk::CopyClasses, CopyClasses)
                     .OpenWrites(kk::CopyToClass, CopyToClass)
                     .Open(kk::Courses, CoursesWithModules)
                     .Open(kk::CourseModules, CourseModules)
                     .Open(kk::LastYear, LastYearOpenings));
    registry.Add(Procedure(jxb::Proc, Right())
                     .Open(jxb::Teachers, SchoolTeachers)
                     .Open(jxb::GradeClasses, Rows(TeachingClasses(false)))
                     .Open(jxb::ModuleClasses, Rows(TeachingClasses(true)))
                     .OpenWrites(jxb::Remove, RemoveTeachingClass)
                     .Open(jxb::Announce, AnnounceTeachingClass)
                     .Open({jxb::LastYearGrade, jxb::LastYearModule}, LastYearTeachingClasses)
                     .OpenWrites({jxb::CopyGrade, jxb::CopyModule}, CopyLastYearTeachingClasses));
    registry.Add(Procedure(xk::Proc, Right())
                     .Open({xk::Unregistered, xk::Registered}, ClassStudents)
                     .Open(xk::AllRegistered, AllRegistered)
                     .Open(xk::HasRecords, HasRecords));
    registry.Add(Procedure(xku::Proc, Right()).Exec(xku::Register, Register).Exec(xku::Cancel, Cancel));

    // The first two tables take change sets, each row going through its check function. The class
    // openings are not registered here, as they are written by the ops above. Registrations and
    // study records are entered as student records, with XH as the column that names the student.
    rights::RegisterChangeSetTable(QLatin1String(kModules), Right(), rights::ScopeColumns(), CheckModuleRow);
    rights::RegisterChangeSetTable(QLatin1String(kTeachingClasses), Right(), rights::ScopeColumns(), CheckTeachingClassRow);
    rights::RegisterStudentRecordTable(QLatin1String(kElectives), QStringLiteral("XH"));
    rights::RegisterStudentRecordTable(QLatin1String(kStudyRecords), QStringLiteral("XH"));
}

} // namespace server::procs
