// A school's grades ("open_xx_nj"), classes ("open_xx_bj", "open_xx_bj_insertedit") and majors
// (the major operations of "open_xx_bj"), and what the server refuses in their change sets.
#include "server/procedures/organisation/Organisation.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/RowsQuery.h"
#include "protocol/Organisation.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/procedures/Procedures.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/UserKind.h"

#include <QRegularExpression>
#include <QUuid>

namespace server::procs {

void AddSchoolProcedures(ProcedureRegistry& registry);

namespace {

using namespace org;

// ---- Grades

// A grade with classes of the term or students in school cannot go.
void CheckGradeRemoval(Store& db, const QString& xxdm, const QString& xn, const QString& xq, const QString& njm)
{
    const bool classes =
        !db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND NJM = ?"), {xxdm, xn, xq, njm}).isNull();
    const bool students =
        classes || !db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX WHERE XXDM = ? AND NJM = ? AND XSZT = '01'"), {xxdm, njm}).isNull();
    if (classes || students)
        throw AppError(QStringLiteral("该年级已有班级或学生，不能删除！"));
}

// Op 1: the school's grades of the term.
RowsQuery Grades()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_NJ");
    q.Columns = QStringLiteral("XDM NJM NJZZ XN XQ XXDM BZ LRR LRRQ XGR XGRQ BS ISSEND GUID_ID SFFHCB SFYJKHCB").split(QLatin1Char(' '));
    q.School = {QStringLiteral("XXDM"), QStringLiteral("school")};
    q.Filters = {{QStringLiteral("XN"), QStringLiteral("year")}, {QStringLiteral("XQ"), QStringLiteral("term")}};
    q.OrderBy = QStringLiteral("NJM");
    return q;
}

// Op 2: may the school give up the grade.
ProcResult GradeRemovable(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    CheckGradeRemoval(call.Db, xxdm, call.Text("year").trimmed(), call.Text("term").trimmed(), call.Text("grade").trimmed());
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT NJM FROM XX_NJ WHERE 1 = 0")));
}

// The school's record as the grade and class pages read it.
protocol::school::SchoolStages StoredStages(Store& db, const QString& xxdm)
{
    const QVariantList r = db.Rows(QStringLiteral("SELECT XXLXM, YJNZM, QTDM, SFXXB, SFCZB, SFZCB, SFGZB, SFZGB, SFMRB, SFLYB, SFRZB "
                                                  "FROM %1 WHERE XXDM = ?")
                                       .arg(QLatin1String(core::kSchoolTable)),
                                   {xxdm})
                               .value(0);
    const auto yes = [&](int i) { return TextOf(r.value(i)).trimmed() == Yes(); };
    protocol::school::SchoolStages s;
    s.Type = TextOf(r.value(0)).trimmed();
    s.YJNZM = TextOf(r.value(1)).trimmed();
    s.QTDM = TextOf(r.value(2)).trimmed();
    s.SFXXB = yes(3);
    s.SFCZB = yes(4);
    s.SFZCB = yes(5);
    s.SFGZB = yes(6);
    s.SFZGB = yes(7);
    s.SFMRB = yes(8);
    s.SFLYB = yes(9);
    s.SFRZB = yes(10);
    return s;
}

// What the grade page lets a school set up: nothing while its record lacks what grades need,
// and no grade its year system leaves out.
void RequireGradeOfSchool(Store& db, const QString& xxdm, const QString& njm)
{
    const protocol::school::SchoolStages stages = StoredStages(db, xxdm);
    if (const QString missing = protocol::school::MissingSchoolInfoFault(stages); !missing.isEmpty())
        throw AppError(missing);
    if (!njm.isEmpty() && protocol::school::ExcludedGrade(njm.left(1), stages) == njm)
        throw AppError(protocol::school::ExcludedGradeMessage(njm));
}

// A grade that goes away (deleted, or given another code) must be unused.
void CheckGradeRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    const auto v = [&](const char* c) { return TextOf(row.OldValues.value(QLatin1String(c))); };
    const bool recoded = row.Kind == ukModify && row.NewValues.contains(QStringLiteral("NJM"))
                         && TextOf(row.NewValues.value(QStringLiteral("NJM"))) != v("NJM");
    if (row.Kind == ukDelete || recoded)
        CheckGradeRemoval(db, v("XXDM"), v("XN"), v("XQ"), v("NJM"));
    if (row.Kind == ukDelete)
        return;
    // The grade the row leaves belongs to its stage, as the page checks.
    const auto after = [&](const char* c) {
        const QString column = QLatin1String(c);
        return TextOf(row.NewValues.contains(column) ? row.NewValues.value(column) : row.OldValues.value(column)).trimmed();
    };
    if (const QString fault = protocol::school::GradeStageFault(after("NJM"), after("XDM")); !fault.isEmpty())
        throw AppError(fault);
    RequireGradeOfSchool(db, after("XXDM"), after("NJM"));
    // A stage the school runs classes of, as the page offers: asked where the row sets the grade
    // (a grade kept from before the bureau took a kind away stays editable).
    const bool setsGrade = row.Kind == ukInsert || ChangesColumn(row, QStringLiteral("NJM")) || ChangesColumn(row, QStringLiteral("XDM"));
    if (setsGrade)
        if (const QString fault = protocol::school::StageNotRunFault(after("XDM"), StoredStages(db, after("XXDM"))); !fault.isEmpty())
            throw AppError(fault);
}

// ---- Classes

// Op 1: the grade's classes of the term, with their majors' names.
RowsQuery Classes()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_BJ b");
    q.Joins = {QStringLiteral("LEFT JOIN MB_ZY z ON z.ZYM = b.ZYM")};
    for (const char* c : {"XXDM", "BJBH", "BJMC", "NJM", "BJLXM"})
        q.Columns << QStringLiteral("b.") + QLatin1String(c);
    // Counted, not the stored figure: class changes, transfers and imports move students without
    // touching the class row.
    q.Columns << QStringLiteral("CAST((SELECT COUNT(*) FROM XS_JBXX s WHERE s.XXDM = b.XXDM AND s.BJBH = b.BJBH AND s.XSZT = '01') "
                                "AS INTEGER) AS XSS");
    for (const char* c : {"XZ", "ZYM"})
        q.Columns << QStringLiteral("b.") + QLatin1String(c);
    // A major's name from the code table; a major it lacks keeps the class's own.
    q.Columns << QStringLiteral("COALESCE(z.ZYSM, b.ZYSM) AS ZYSM");
    for (const char* c : {"BZRM", "SFBYB", "SFBY", "SFFSB", "SFZYB", "FSBLXM", "XN", "XQ", "BZ", "LRR", "LRRQ", "XGR", "XGRQ", "BS",
                          "ISSEND", "GUID_ID"})
        q.Columns << QStringLiteral("b.") + QLatin1String(c);
    q.School = {QStringLiteral("b.XXDM"), QStringLiteral("school")};
    q.Filters = {{QStringLiteral("b.NJM"), QStringLiteral("grade")},
                 {QStringLiteral("b.XN"), QStringLiteral("year")},
                 {QStringLiteral("b.XQ"), QStringLiteral("term")}};
    q.OrderBy = QStringLiteral("b.BJBH");
    return q;
}

// Op 2: the class goes, unless students are recorded in it.
ProcResult DeleteClass(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    const QString bjbh = call.Text("class").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    if (!call.Db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX WHERE XXDM = ? AND BJBH = ?"), {xxdm, bjbh}).isNull())
        throw AppError(QStringLiteral("该班级已有学生，不能删除！"));
    if (call.Db.ExecCount(QStringLiteral("DELETE FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                          {xxdm, bjbh, call.Text("year").trimmed(), call.Text("term").trimmed()})
        == 0)
        throw AppError(QStringLiteral("班级%1不存在").arg(Shown(bjbh)));
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT BJBH FROM XX_BJ WHERE 1 = 0")));
}

QString YesNo(const QString& value)
{
    return value.trimmed() == Yes() ? Yes() : No();
}

// The class number is the page's own: the server keeps it unique per school
// and term, and its last two digits 99 (the page's number when 1 to 98 are taken) only once.
ProcResult SaveClass(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("XXDM").trimmed();
    const QString njm = call.Text("NJM").trimmed();
    const QString xn = call.Text("XN").trimmed();
    const QString xq = call.Text("XQ").trimmed();
    const QString bjbh = call.Text("BJBH").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QString bjmc = call.Text("BJMC").trimmed();
    if (bjmc.isEmpty())
        throw AppError(QStringLiteral("班级名称不能为空"));
    // A grade's classes are told apart by their names (the deletion's question names the class).
    for (const QVariantList& other :
         db.Rows(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? AND BJBH <> ?"), {xxdm, njm, xn, xq, bjbh}))
        if (protocol::SameClassName(TextOf(other.value(0)), bjmc))
            throw AppError(protocol::school::ClassNameTakenMessage(bjmc));
    const QString zym = call.Text("ZYM").trimmed();
    const QVariant zysm = zym.isEmpty() ? QVariant() : db.Scalar(QStringLiteral("SELECT ZYSM FROM MB_ZY WHERE ZYM = ?"), {zym});
    if (!zym.isEmpty() && zysm.isNull())
        throw AppError(QStringLiteral("专业%1不存在").arg(Shown(zym)));
    // The class page's rule, against the school's own year system: a class that is not vocational
    // is kept with the stage's length, whatever length was sent.
    const protocol::school::ClassValues cls =
        protocol::school::NormalisedClass({njm, call.Text("BJLXM").trimmed(), YesNo(call.Text("SFZYB")), zym, TextOf(zysm),
                                           call.Text("XZ").trimmed(), YesNo(call.Text("SFFSB")), call.Text("FSBLXM").trimmed(),
                                           TextOf(db.Scalar(QStringLiteral("SELECT YJNZM FROM XX_XX WHERE XXDM = ?"), {xxdm})).trimmed()});
    // The class page's choices: a school record complete for classes, a grade it allows, a
    // class type its type and kinds of class offer.
    RequireGradeOfSchool(db, xxdm, njm);
    if (const QString fault = protocol::school::ClassFault(cls); !fault.isEmpty())
        throw AppError(fault);
    // Where every class type is offered, one of the code table.
    const protocol::school::SchoolStages stages = StoredStages(db, xxdm);
    const bool offered = protocol::school::AnyClassType(njm.left(1), stages)
                             ? db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_BJLX WHERE BJLXM = ?"), {cls.Bjlxm}).toInt() > 0
                             : protocol::school::ClassTypesOf(njm.left(1), stages).contains(cls.Bjlxm);
    if (!offered)
        throw AppError(protocol::school::ClassTypeMessage(cls.Bjlxm));
    const QVariantList values{bjmc,
                              cls.Bjlxm,
                              cls.Zym,
                              cls.Zym.isEmpty() ? QVariant() : zysm,
                              cls.Sfzyb,
                              call.Text("BZRM").trimmed(),
                              cls.Xz.isEmpty() ? QVariant() : QVariant(cls.Xz.toInt()),
                              cls.Sffsb,
                              cls.Fsblxm,
                              call.Text("BZ").trimmed(),
                              protocol::school::GraduatingClass(cls)};
    const QVariant taken = db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                     {xxdm, bjbh, xn, xq});
    if (call.OpCode == 1) {
        static const QRegularExpression number(QStringLiteral("^[0-9]{8}$"));
        if (!number.match(bjbh).hasMatch() || bjbh.mid(4, 2) != njm)
            throw AppError(QStringLiteral("班级编号%1不正确").arg(Shown(bjbh)));
        if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_NJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND NJM = ?"), {xxdm, xn, xq, njm}).isNull())
            throw AppError(QStringLiteral("请先设置该年级"));
        if (!taken.isNull())
            throw AppError(bjbh.endsWith(QLatin1String("99")) ? QStringLiteral("该年级的班级已满，不能再增加班级！")
                                                            : QStringLiteral("班级编号%1已被其它班级使用，请刷新后重试").arg(bjbh));
        QString guid = call.Text("GUID_ID").trimmed();
        if (QUuid(guid).isNull() || guid.size() != 36)
            guid = NewGuid();
        QVariantList row{guid, xxdm, bjbh, njm, xn, xq, call.Session.FullName, Today(db)};
        row += values;
        db.Exec(QStringLiteral("INSERT INTO XX_BJ (GUID_ID, XXDM, BJBH, NJM, XN, XQ, LRR, LRRQ, BJMC, BJLXM, ZYM, ZYSM, SFZYB, "
                               "BZRM, XZ, SFFSB, FSBLXM, BZ, SFBYB, XSS, SFBY, BS) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, '否', '1')"),
                row);
    } else {
        if (taken.isNull())
            throw AppError(QStringLiteral("班级%1不存在").arg(Shown(bjbh)));
        QVariantList row = values;
        row += {call.Session.FullName, Today(db), xxdm, bjbh, xn, xq};
        db.Exec(QStringLiteral("UPDATE XX_BJ SET BJMC = ?, BJLXM = ?, ZYM = ?, ZYSM = ?, SFZYB = ?, BZRM = ?, XZ = ?, SFFSB = ?, "
                               "FSBLXM = ?, BZ = ?, SFBYB = ?, XGR = ?, XGRQ = ?, BS = '2' "
                               "WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                row);
        // The students carry their class's name.
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET BJMC = ? WHERE XXDM = ? AND BJBH = ?"), {bjmc, xxdm, bjbh});
    }
    return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT BJBH FROM XX_BJ WHERE 1 = 0")));
}

// ---- Majors

// Op 11: the school's majors with their names.
RowsQuery SchoolMajors()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_ZY x");
    q.Joins = {QStringLiteral("JOIN MB_ZY z ON z.ZYM = x.ZYM")};
    q.Columns = {QStringLiteral("x.ZYM"), QStringLiteral("z.ZYSM")};
    q.School = {QStringLiteral("x.XXDM"), QStringLiteral("school")};
    q.OrderBy = QStringLiteral("x.ZYM");
    return q;
}

// Op 12: the major leaves the school's list.
ProcResult RemoveSchoolMajor(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    call.Db.Exec(QStringLiteral("DELETE FROM XX_ZY WHERE XXDM = ? AND ZYM = ?"), {xxdm, call.Text("major").trimmed()});
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT ZYM FROM XX_ZY WHERE 1 = 0")));
}

// Op 21: the province's majors.
RowsQuery AllMajors()
{
    RowsQuery q;
    q.From = QStringLiteral("MB_ZY");
    q.Columns = QStringLiteral("ZYM ZYSM ZYKLM PY CANM GUID_ID BS LRR LRRQ LRRID").split(QLatin1Char(' '));
    q.OrderBy = QStringLiteral("ZYM");
    return q;
}

// Op 22: a major leaves the code table: a bureau account or the account that entered it, and
// only while no school teaches it and no class carries it.
ProcResult DeleteMajor(const ProcCall& call)
{
    Store& db = call.Db;
    const QString zym = call.Text("major").trimmed();
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT LRRID FROM MB_ZY WHERE ZYM = ?"), {zym});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("专业%1不存在").arg(Shown(zym)));
    const bool bureau = protocol::IsBureau(call.Session.UserKind);
    if (!bureau && TextOf(rows[0][0]) != call.Session.UserId)
        throw AppError(QStringLiteral("学校用户只能删除自己录入的专业!"));
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM XX_ZY WHERE ZYM = ?"), {zym}).isNull()
        || !db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE ZYM = ?"), {zym}).isNull())
        throw AppError(QStringLiteral("专业%1已被学校或班级使用，不能删除！").arg(zym));
    db.Exec(QStringLiteral("DELETE FROM MB_ZY WHERE ZYM = ?"), {zym});
    BumpCodeTableVersion(db, QStringLiteral("ZY"));
    return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT ZYM FROM MB_ZY WHERE 1 = 0")));
}

// Op 23: the school's list as rows, to append to.
RowsQuery SchoolMajorRows()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_ZY");
    q.Columns = QStringLiteral("XXDM ZYM LRR LRRQ XGR XGRQ BS GUID_ID").split(QLatin1Char(' '));
    q.School = {QStringLiteral("XXDM"), QStringLiteral("school")};
    q.OrderBy = QStringLiteral("ZYM");
    return q;
}

// New majors only, as their creator, with a code of the field class: a major goes through op 22.
void CheckMajorRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    if (row.Kind != ukInsert)
        throw AppError(QStringLiteral("专业只能增加，删除请使用[删除专业]"));
    const QString zym = TextOf(row.NewValues.value(QStringLiteral("ZYM")));
    static const QRegularExpression code(QStringLiteral("^[0-9]{6}$"));
    if (!code.match(zym).hasMatch())
        throw AppError(QStringLiteral("专业代码长度必须为6!"));
    if (zym.left(2) != TextOf(row.NewValues.value(QStringLiteral("ZYKLM"))))
        throw AppError(QStringLiteral("专业代码的前2位必须与专业科类码相同"));
    if (zym.mid(2) == QLatin1String("0000"))
        throw AppError(QStringLiteral("专业代码的后4位不能是'0000'"));
    if (TextOf(row.NewValues.value(QStringLiteral("LRRID"))) != s.UserId)
        throw AppError(QStringLiteral("新专业的录入人必须是当前用户"));
    // Two majors of one name cannot be told apart in any list (the key refuses a repeated code).
    const QString zysm = TextOf(row.NewValues.value(QStringLiteral("ZYSM"))).trimmed();
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM MB_ZY WHERE TRIM(ZYSM) = ?"), {zysm}).isNull())
        throw AppError(QStringLiteral("已存在专业名称'%1'").arg(zysm));
    BumpCodeTableVersion(db, QStringLiteral("ZY"));
}

// A school's list names majors of the code table.
void CheckSchoolMajorRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    if (row.Kind == ukDelete)
        return;
    const QString zym = TextOf(row.NewValues.value(QStringLiteral("ZYM")));
    if (db.Scalar(QStringLiteral("SELECT 1 FROM MB_ZY WHERE ZYM = ?"), {zym}).isNull())
        throw AppError(QStringLiteral("专业%1不存在").arg(Shown(zym)));
}

} // namespace

void AddOrganisationProcedures(ProcedureRegistry& registry)
{
    AddSchoolProcedures(registry);
    const QString classes = rights::Nodes({kGradeClassNode});
    registry.Add(Procedure(protocol::open_xx_nj::Proc, classes)
                     .Open(protocol::open_xx_nj::List, Rows(Grades()))
                     .Open(protocol::open_xx_nj::CheckRemoval, GradeRemovable));
    namespace bj = protocol::open_xx_bj;
    registry.Add(Procedure(bj::Proc, classes)
                     .Open(bj::List, Rows(Classes()))
                     .OpenWrites(bj::Remove, DeleteClass)
                     .Open(bj::SchoolMajors, Rows(SchoolMajors()))
                     .OpenWrites(bj::RemoveSchoolMajor, RemoveSchoolMajor)
                     .Open(bj::AllMajors, Rows(AllMajors()))
                     .OpenWrites(bj::RemoveMajor, DeleteMajor)
                     .Open(bj::SchoolMajorRows, Rows(SchoolMajorRows())));
    namespace edit = protocol::open_xx_bj_insertedit;
    registry.Add(Procedure(edit::Proc, classes).OpenWrites({edit::Insert, edit::Edit}, SaveClass));

    rights::RegisterChangeSetTable(QStringLiteral("XX_NJ"), classes, rights::ScopeColumns(), CheckGradeRow);
    rights::RegisterChangeSetTable(QLatin1String(kSchoolMajors), classes, rights::ScopeColumns(), CheckSchoolMajorRow);
    rights::ScopeColumns noSchool;
    noSchool.School.clear();
    rights::RegisterChangeSetTable(QLatin1String(kMajors), classes, noSchool, CheckMajorRow);
}

} // namespace server::procs
