// Students moving between classes of one grade: the class adjustment (function 32) moves a whole
// class, one call per student, into a class of the own school or of another school of the county;
// the class change (换班, a page of the status-change function) moves chosen students between
// classes of one school. Each call moves one student in one transaction and writes its history
// row. The server takes nothing the page checked on trust: the schools, the grade, the class of
// the current term, the student's present class (so a repeated call moves nobody twice) and, for
// a student coming from another school, the bureau's maximum of the grade.
//
// "open_xs_yd": the values of protocol/StatusChange.h.
#include "server/procedures/statuschange/StatusChange.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/StatusChange.h"
#include "server/procedures/roll/Roll.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/SchoolStages.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace server::procs::yd {

namespace {

inline constexpr const char* kAdjustments = "XS_YD_BJTZ";
inline constexpr const char* kClassChanges = "XS_YD_ZX_HB";

QString CurrentYear(Store& db) { return Setting(db, QLatin1String(core::kCfgSchoolYear)); }
QString CurrentTerm(Store& db) { return Setting(db, QLatin1String(core::kCfgTerm)); }

QString SchoolName(Store& db, const QString& xxdm)
{
    return db.Scalar(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {xxdm}).toString();
}

QString GradeName(Store& db, const QString& njm)
{
    const QVariant v = db.Scalar(QStringLiteral("SELECT NJSM FROM MB_NJ WHERE NJM = ?"), {njm});
    return v.isNull() ? njm : v.toString();
}

// The schools of the county (kindergartens aside) with classes of the grade this term.
QStringList GradeSchools(Store& db, const QString& njm)
{
    QStringList schools;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT x.XXDM FROM XX_XX x JOIN XX_BJ b ON b.XXDM = x.XXDM "
                                                        "WHERE x.JYJSXM = ? AND COALESCE(x.SFYEB, '') <> '是' "
                                                        "AND b.NJM = ? AND b.XN = ? AND b.XQ = ? ORDER BY x.XXDM"),
                                         {Setting(db, QLatin1String(core::kCfgCounty)), njm, CurrentYear(db), CurrentTerm(db)}))
        schools.append(r[0].toString());
    return schools;
}

// A school whose classes of the grade the caller may read here: one of its own, or one that the
// adjustment offers beside them.
void RequireAdjustableSchool(const ProcCall& call, const QString& xxdm, const QString& njm)
{
    if (!rights::InSchoolScope(call.Db, call.Session, xxdm) && !GradeSchools(call.Db, njm).contains(xxdm))
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
}

// Op 11: the classes of the grade at the school with their pupils in school.
ProcResult GradeClassList(const ProcCall& call)
{
    const QString xxdm = call.Text(QStringLiteral("school")).trimmed();
    const QString njm = call.Text(QStringLiteral("grade")).trimmed();
    RequireAdjustableSchool(call, xxdm, njm);
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{"b.BJMC", "BJMC", T::Text, 54},
         {"(SELECT COUNT(*) FROM XS_JBXX s WHERE s.XXDM = b.XXDM AND s.BJBH = b.BJBH AND s.XSZT = '01')", "XSS", T::Integer, 0},
         {"b.BZRM", "BZRM", T::Text, 30},
         {"b.BJBH", "BJBH", T::Text, 8}},
        QStringLiteral("FROM XX_BJ b WHERE b.XXDM = ? AND b.NJM = ? AND b.XN = ? AND b.XQ = ? ORDER BY b.BJBH"),
        {xxdm, njm, CurrentYear(call.Db), CurrentTerm(call.Db)}));
}

// Op 12: the adjustments into or out of the school.
ProcResult AdjustmentHistory(const ProcCall& call)
{
    const QString xxdm = call.Text(QStringLiteral("school")).trimmed();
    rights::RequireSchoolScope(call, xxdm);
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{"ID", "ID", T::Integer, 0}, {"XM", "XM", T::Text, 30}, {"XJFH", "XJFH", T::Text, 20}, {"YBJ", "YBJ", T::Text, 80},
         {"XBJ", "XBJ", T::Text, 80}, {"XN", "XN", T::Text, 9}, {"XQ", "XQ", T::Text, 2}, {"NJM", "NJM", T::Text, 2},
         {"LRR", "LRR", T::Text, 30}, {"LRRQ", "LRRQ", T::DateTime, 0}},
        QStringLiteral("FROM XS_YD_BJTZ WHERE YXXDM = ? OR XXXDM = ? ORDER BY ID"), {xxdm, xxdm}));
}

// Op 13: the students in school of a class.
ProcResult ClassRoster(const ProcCall& call)
{
    const QString xxdm = call.Text(QStringLiteral("school")).trimmed();
    RequireAdjustableSchool(call, xxdm, call.Text(QStringLiteral("grade")).trimmed());
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{"BNBH", "BNBH", T::Text, 10}, {"XH", "XH", T::Text, 21}, {"XM", "XM", T::Text, 30}, {"XBM", "XBM", T::Text, 1},
         {"BJMC", "BJMC", T::Text, 54}},
        QStringLiteral("FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"),
        {xxdm, call.Text(QStringLiteral("class")).trimmed()}));
}

// Op 14: the schools a student may go to. The class adjustment asks within the term whose
// classes it moves: the school itself first, then the other schools with classes of the grade.
// The transfer's pick list asks without a term: every other school of the county that runs the
// grade's stage.
ProcResult TargetSchools(const ProcCall& call)
{
    const QString xxdm = call.Text(QStringLiteral("school")).trimmed();
    rights::RequireSchoolScope(call, xxdm);
    using T = ColumnType;
    const QList<AnswerColumn> columns{{"XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth},         {"XXMC", "XXMC", T::Text, 60},
                                      {"XXJC", "PY", T::Text, 30},           {"XJGLY_XM", "XJGLY_XM", T::Text, 30},
                                      {"XJGLY_LXFS", "XJGLY_LXFS", T::Text, 60}, {"XJGLY_DZYJ", "XJGLY_DZYJ", T::Text, 50}};
    if (call.Text(QStringLiteral("term")).trimmed().isEmpty())
        return ProcResult::FromPacket(
            SelectPacket(call.Db, columns,
                         QString::fromUtf8(kTransferTargets) + StageSchoolsCondition(call.Text(QStringLiteral("grade")).trimmed())
                             + QStringLiteral(" ORDER BY XXDM"),
                         {xxdm}));
    QStringList schools = GradeSchools(call.Db, call.Text(QStringLiteral("grade")).trimmed());
    if (!schools.contains(xxdm))
        schools.append(xxdm);
    QVariantList binds;
    for (const QString& s : schools)
        binds.append(s);
    binds.append(xxdm);
    return ProcResult::FromPacket(SelectPacket(call.Db, columns,
                                               QStringLiteral("FROM XX_XX WHERE XXDM IN (%1) ORDER BY CASE WHEN XXDM = ? THEN 0 ELSE 1 END, XXDM")
                                                   .arg(QStringList(schools.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                                               binds));
}

// Op 27: the students in school of a class of the school, for the class change.
ProcResult ChangeRoster(const ProcCall& call)
{
    const QString xxdm = call.Text(QStringLiteral("school")).trimmed();
    rights::RequireSchoolScope(call, xxdm);
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{"BNBH", "BNBH", T::Text, 10}, {"XH", "XH", T::Text, 21}, {"XM", "XM", T::Text, 30}, {"XBM", "XBM", T::Text, 1},
         {"NJM", "NJM", T::Text, 2}, {"SFZ", "SFZ", T::Text, 18}, {"XJFH", "XJFH", T::Text, 20}},
        QStringLiteral("FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"),
        {xxdm, call.Text(QStringLiteral("class")).trimmed()}));
}

// Op 28: the other classes of the node's grade at the school.
ProcResult ChangeClasses(const ProcCall& call)
{
    const QString xxdm = call.Text(QStringLiteral("school")).trimmed();
    rights::RequireSchoolScope(call, xxdm);
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(call.Db, {{"BJBH", "BJBH", T::Text, 8}, {"BJMC", "BJMC", T::Text, 54}},
                                               QStringLiteral("FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? AND BJBH <> ? "
                                                              "ORDER BY BJBH"),
                                               {xxdm, call.Text(QStringLiteral("grade")).trimmed(), CurrentYear(call.Db),
                                                CurrentTerm(call.Db), call.Text(QStringLiteral("class")).trimmed()}));
}

struct Student {
    QString Xm, Xxdm, Njm, Bjbh, Bjmc, Xjfh;
};

// The student in school, still in the class he leaves.
Student RequireStudentIn(Store& db, const QString& xh, const QString& xxdm, const QString& bjbh)
{
    const auto rows = db.Rows(QStringLiteral("SELECT XM, XXDM, NJM, BJBH, BJMC, XJFH, XSZT FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("没有找到学号为%1的学生").arg(Shown(xh)));
    const QVariantList& r = rows[0];
    RequireNotGraduated(db, xh);
    if (r[6].toString() != QLatin1String("01"))
        throw AppError(QStringLiteral("学生%1不在校，不能调整班级").arg(r[0].toString()));
    if (r[1].toString() != xxdm || r[3].toString() != bjbh)
        throw AppError(QStringLiteral("学生%1已不在原班级%2中，可能已经调整过了，请刷新后再操作").arg(r[0].toString(), Shown(bjbh)));
    return {r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString()};
}

// The name of a class of the grade at the school in the current term.
QString RequireGradeClass(Store& db, const QString& xxdm, const QString& njm, const QString& bjbh)
{
    const QVariant name = db.Scalar(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND NJM = ? AND XN = ? AND XQ = ?"),
                                    {xxdm, bjbh, njm, CurrentYear(db), CurrentTerm(db)});
    if (name.isNull())
        throw AppError(QStringLiteral("班级%1不是本学期%2的班级，只能调整到同年级的班级").arg(Shown(bjbh), GradeName(db, njm)));
    return name.toString();
}

void RequireCurrentTerm(Store& db, const QString& xn, const QString& xq)
{
    if (xn != CurrentYear(db) || xq != CurrentTerm(db))
        throw AppError(QStringLiteral("只能调整本学期(%1学年%2学期)的班级").arg(CurrentYear(db), CurrentTerm(db)));
}

void RequireNewGuid(Store& db, const char* table, const QString& guid)
{
    if (guid.isEmpty() || guid.size() > 36)
        throw AppError(QStringLiteral("登记的标识不正确"));
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(table)), {guid}).isNull())
        throw AppError(QStringLiteral("该调整已经执行过了"));
}

QVariant Now(Store& db) { return db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime()); }

// "open_xs_yd_bjtz_insert": the student XH from YXXDM's class YBJBH into XXXDM's class XBJBH.
// The names written are the server's own.
ProcResult AdjustStudent(const ProcCall& call)
{
    Store& db = call.Db;
    const QString guid = call.Text("GUID_ID").trimmed();
    RequireNewGuid(db, kAdjustments, guid);
    RequireCurrentTerm(db, call.Text("XN").trimmed(), call.Text("XQ").trimmed());
    const QString fromXxdm = call.Text("YXXDM").trimmed(), toXxdm = call.Text("XXXDM").trimmed();
    const QString njm = call.Text("NJM").trimmed();
    // One side is the caller's school, the other one its adjustment offers.
    const QStringList partners = GradeSchools(db, njm);
    const auto offers = [&](const QString& own, const QString& other) {
        return rights::InSchoolScope(db, call.Session, own) && partners.contains(own) && partners.contains(other);
    };
    if (!offers(fromXxdm, toXxdm) && !offers(toXxdm, fromXxdm))
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
    const QString xh = call.Text("XH").trimmed();
    const Student st = RequireStudentIn(db, xh, fromXxdm, call.Text("YBJBH").trimmed());
    if (st.Njm != njm)
        throw AppError(QStringLiteral("学生%1不是%2的学生").arg(st.Xm, GradeName(db, njm)));
    RequireGradeClass(db, fromXxdm, njm, st.Bjbh);
    const QString toBjbh = call.Text("XBJBH").trimmed();
    const QString toBjmc = RequireGradeClass(db, toXxdm, njm, toBjbh);
    if (toXxdm == fromXxdm && toBjbh == st.Bjbh)
        throw AppError(QStringLiteral("学生%1已在%2中").arg(st.Xm, toBjmc));
    // A move inside one school adds nobody to the grade.
    if (toXxdm != fromXxdm) {
        const StudentLimit limit = CheckStudentLimit(db, toXxdm, njm, CurrentYear(db), CurrentTerm(db), toBjbh, 1);
        if (!limit.Message.isEmpty())
            throw AppError(QStringLiteral("操作失败！%1%2的学生数将超过教育局设定的最大学生数设置(%3名)! 请查看系统设置里的学生人数控制。")
                               .arg(SchoolName(db, toXxdm), GradeName(db, njm))
                               .arg(limit.Limit));
    }

    MoveToClass(db, call.Session, xh, {st.Xxdm, st.Bjbh, st.Bjmc, st.Njm, st.Xjfh}, {toXxdm, toBjbh, toBjmc, njm},
                toXxdm != fromXxdm);
    db.ExecCount(QStringLiteral("INSERT INTO XS_YD_BJTZ (XH, XM, XJFH, YXXDM, YBJBH, YBJ, XXXDM, XBJBH, XBJ, NJM, XN, XQ, LRR, LRRQ, GUID_ID) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {xh, st.Xm, st.Xjfh, fromXxdm, st.Bjbh, SchoolName(db, fromXxdm) + st.Bjmc, toXxdm, toBjbh,
                  SchoolName(db, toXxdm) + toBjmc, njm, CurrentYear(db), CurrentTerm(db), call.Session.FullName, Now(db), guid});
    return ProcResult::FromStrings({});
}

// "open_xs_yd_zx_insert_hb": a class change inside the school, from YBJBH to XBJBH.
ProcResult ChangeStudentClass(const ProcCall& call)
{
    Store& db = call.Db;
    const QString guid = call.Text("GUID_ID").trimmed();
    RequireKindSwitchedOn(call, QString::fromUtf8(protocol::kind_switch::kClassChange));
    RequireNewGuid(db, kClassChanges, guid);
    RequireCurrentTerm(db, call.Text("XN").trimmed(), call.Text("XQ").trimmed());
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QString xh = call.Text("XH").trimmed();
    const QString njm = call.Text("NJM").trimmed();
    const Student st = RequireStudentIn(db, xh, xxdm, call.Text("YBJBH").trimmed());
    if (st.Njm != njm)
        throw AppError(QStringLiteral("学生%1不是%2的学生").arg(st.Xm, GradeName(db, njm)));
    const QString toBjbh = call.Text("XBJBH").trimmed();
    const QString toBjmc = RequireGradeClass(db, xxdm, njm, toBjbh);
    if (toBjbh == st.Bjbh)
        throw AppError(QStringLiteral("学生%1已在%2中").arg(st.Xm, toBjmc));

    MoveToClass(db, call.Session, xh, {st.Xxdm, st.Bjbh, st.Bjmc, st.Njm, st.Xjfh}, {xxdm, toBjbh, toBjmc, njm}, false);
    const QVariant now = Now(db);
    const QString school = SchoolName(db, xxdm);
    db.ExecCount(QStringLiteral("INSERT INTO XS_YD_ZX_HB (XH, XM, XXDM, XXMC, NJM, XN, XQ, YBJBH, YBJ, XBJBH, XBJ, YDRQ, LRR, LRRQ, XGR, XGRQ, GUID_ID) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {xh, st.Xm, xxdm, school, njm, CurrentYear(db), CurrentTerm(db), st.Bjbh, st.Bjmc, toBjbh, toBjmc,
                  db.ToDb(ColumnType::Date, QDate::currentDate()), call.Session.FullName, now, call.Session.FullName, now, guid});
    return ProcResult::FromStrings({});
}

TableDef& HistoryTable(Schema& schema, const char* name)
{
    return schema.AddTable(QLatin1String(name)).Identity(QStringLiteral("ID")).Text(QStringLiteral("XH"), 21, NotNull).Text(QStringLiteral("XM"), 30);
}

} // namespace

QString MoveToClass(Store& db, const SessionContext& s, const QString& xh, const ClassPlace& from, const ClassPlace& to, bool newNumber)
{
    QList<ChangeLogEntry> log;
    const QString xjfh = newNumber ? roll::NewClassAuxiliaryNumber(db, to.Xxdm, to.Njm) : QString();
    if (to.Xxdm != from.Xxdm)
        log.append({QStringLiteral("XXDM"), from.Xxdm, to.Xxdm});
    log.append({QStringLiteral("BJBH"), from.Bjbh, to.Bjbh});
    log.append({QStringLiteral("BJMC"), from.Bjmc, to.Bjmc});
    if (to.Njm != from.Njm)
        log.append({QStringLiteral("NJM"), from.Njm, to.Njm});
    if (!xjfh.isEmpty())
        log.append({QStringLiteral("XJFH"), from.Xjfh, xjfh});
    // The pupil keeps his number where the new class has it free; else he takes the next one.
    const QString bnbh = db.Scalar(QStringLiteral("SELECT BNBH FROM XS_JBXX WHERE XH = ?"), {xh}).toString().trimmed();
    const QString freeBnbh = roll::FreeClassNumber(db, to.Xxdm, to.Bjbh, xh, bnbh);
    if (freeBnbh != bnbh)
        log.append({QStringLiteral("BNBH"), bnbh, freeBnbh});
    QStringList sets;
    QVariantList binds;
    for (const ChangeLogEntry& e : log) {
        sets.append(e.Field + QStringLiteral(" = ?"));
        binds.append(e.New);
    }
    binds.append(xh);
    db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET %1 WHERE XH = ?").arg(sets.join(QStringLiteral(", "))), binds);
    WriteChangeLog(db, s, QStringLiteral("XS_JBXX"), xh, QStringLiteral("U"), log);
    // The classes' pupil counts follow the student.
    const QString year = CurrentYear(db), term = CurrentTerm(db);
    db.ExecCount(QStringLiteral("UPDATE XX_BJ SET XSS = XSS - 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ? AND XSS > 0"),
                 {from.Xxdm, from.Bjbh, year, term});
    db.ExecCount(QStringLiteral("UPDATE XX_BJ SET XSS = XSS + 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                 {to.Xxdm, to.Bjbh, year, term});
    return xjfh;
}

void SeedClassMoveDemo(Store& db)
{
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    const QString s1 = demo::SchoolCode(county, 1), s5 = demo::SchoolCode(county, 5);
    const QString year = CurrentYear(db), term = CurrentTerm(db);
    // The second primary school's first grade takes ten more pupils: a class of the first school
    // does not fit, a few pupils do.
    const int pupils5 = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = '11' AND XSZT = '01'"), {s5}).toInt();
    if (pupils5 > 0)
        db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZS (GUID_ID, XXDM, NJM, XN, MaxStu, LRR) VALUES (?, ?, '11', ?, ?, '系统')"),
                {DemoGuid(QStringLiteral("MAXSTU:") + s5), s5, year, pupils5 + 10});

    // Five pupils of each grade who came into their class from its neighbour, recorded as an
    // adjustment (second grade) and as class changes (third grade); their records already show
    // the class they joined.
    const QVariant when = db.ToDb(ColumnType::DateTime, QDateTime(QDate(year.left(4).toInt(), 9, 2), QTime(9, 0)));
    const QString school = SchoolName(db, s1);
    for (const char* njm : {"12", "13"}) {
        const auto pupils = db.Rows(QStringLiteral("SELECT s.XH, s.XM, s.XJFH, s.BJBH, s.BJMC FROM XS_JBXX s WHERE s.XXDM = ? AND s.NJM = ? "
                                                   "AND s.XSZT = '01' AND s.BJBH > (SELECT MIN(BJBH) FROM XX_BJ b WHERE b.XXDM = s.XXDM "
                                                   "AND b.NJM = s.NJM AND b.XN = ? AND b.XQ = ?) ORDER BY s.BJBH DESC, s.XH DESC LIMIT 5"),
                                    {s1, QLatin1String(njm), year, term});
        for (const QVariantList& p : pupils) {
            const auto from = db.Rows(QStringLiteral("SELECT BJBH, BJMC FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? AND BJBH < ? "
                                                     "ORDER BY BJBH DESC LIMIT 1"),
                                      {s1, QLatin1String(njm), year, term, p[3]});
            if (from.isEmpty())
                continue;
            const QString guid = DemoGuid(QStringLiteral("CLASSMOVE:%1:%2").arg(QLatin1String(njm), p[0].toString()));
            if (QLatin1String(njm) == QLatin1String("12"))
                db.Exec(QStringLiteral("INSERT INTO XS_YD_BJTZ (XH, XM, XJFH, YXXDM, YBJBH, YBJ, XXXDM, XBJBH, XBJ, NJM, XN, XQ, LRR, LRRQ, GUID_ID) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '系统', ?, ?)"),
                        {p[0], p[1], p[2], s1, from[0][0], school + from[0][1].toString(), s1, p[3], school + p[4].toString(),
                         QLatin1String(njm), year, term, when, guid});
            else
                db.Exec(QStringLiteral("INSERT INTO XS_YD_ZX_HB (XH, XM, XXDM, XXMC, NJM, XN, XQ, YBJBH, YBJ, XBJBH, XBJ, YDRQ, LRR, LRRQ, XGR, XGRQ, GUID_ID) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '系统', ?, '系统', ?, ?)"),
                        {p[0], p[1], s1, school, QLatin1String(njm), year, term, from[0][0], from[0][1], p[3], p[4],
                         db.ToDb(ColumnType::Date, QDate(year.left(4).toInt(), 9, 2)), when, when, guid});
        }
    }
}

void AddClassMoveTables(Schema& schema)
{
    // Written by the procedures only: a change set naming them is refused.
    HistoryTable(schema, kAdjustments)
        .Text(QStringLiteral("XJFH"), 20) // the auxiliary number before the move
        .Text(QStringLiteral("YXXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("YBJBH"), 8)
        .Text(QStringLiteral("YBJ"), 80)
        .Text(QStringLiteral("XXXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("XBJBH"), 8)
        .Text(QStringLiteral("XBJ"), 80)
        .Text(QStringLiteral("NJM"), 2)
        .Text(QStringLiteral("XN"), 9)
        .Text(QStringLiteral("XQ"), 2)
        .Text(QStringLiteral("LRR"), 30)
        .DateTime(QStringLiteral("LRRQ"))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .AllowChangeSets(false)
        .Unique({QStringLiteral("GUID_ID")})
        .Index({QStringLiteral("YXXDM")})
        .Index({QStringLiteral("XXXDM")});
    HistoryTable(schema, kClassChanges)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
        .Text(QStringLiteral("XXMC"), 60)
        .Text(QStringLiteral("NJM"), 2)
        .Text(QStringLiteral("XN"), 9)
        .Text(QStringLiteral("XQ"), 2)
        .Text(QStringLiteral("YBJBH"), 8)
        .Text(QStringLiteral("YBJ"), 54)
        .Text(QStringLiteral("XBJBH"), 8)
        .Text(QStringLiteral("XBJ"), 54)
        .Date(QStringLiteral("YDRQ"))
        .Text(QStringLiteral("LRR"), 30)
        .DateTime(QStringLiteral("LRRQ"))
        .Text(QStringLiteral("XGR"), 30)
        .DateTime(QStringLiteral("XGRQ"))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .AllowChangeSets(false)
        .Unique({QStringLiteral("GUID_ID")})
        .Index({QStringLiteral("XXDM")});
}

void AddClassMoveProcedures(ProcedureRegistry& registry)
{
    const QString adjustment = rights::Nodes({kClassAdjustmentNode});
    namespace ops = protocol::open_xs_yd;
    registry.Extend(ops::Proc)
        .Open(ops::GradeClasses, GradeClassList)
        .Open(ops::Adjustments, AdjustmentHistory)
        .Open(ops::ClassRoster, ClassRoster)
        .Open(ops::TargetSchools, TargetSchools)
        .Open(ops::ChangeRoster, ChangeRoster)
        .Open(ops::ChangeClasses, ChangeClasses)
        // The adjustment's lists; the transfers' pages read TargetSchools too.
        .OpRight({ops::GradeClasses, ops::Adjustments, ops::ClassRoster, ops::TargetSchools},
                 rights::Nodes({kClassAdjustmentNode, kRegisterNode}));
    registry.Add(Procedure(protocol::open_xs_yd_bjtz_insert::Proc, adjustment).Exec(protocol::open_xs_yd_bjtz_insert::Move, AdjustStudent));
    registry.Add(Procedure(protocol::open_xs_yd_zx_insert_hb::Proc, rights::Nodes({kRegisterNode}))
                     .Exec(protocol::open_xs_yd_zx_insert_hb::Move, ChangeStudentClass));
    for (const char* table : {kAdjustments, kClassChanges})
        rights::RegisterStudentRecordTable(QLatin1String(table), QStringLiteral("XH"));
}

} // namespace server::procs::yd
