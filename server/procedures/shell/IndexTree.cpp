// The server's side of the shell's index tree: the five level loaders ("pub_open_data_first" ..
// "pub_open_data_fifth") over a table of level kinds. Every answer's field 0 is the node code and
// field 1 its name; person levels add XBM. Each kind limits its rows to the caller's scope.
//
// Their values are declared in protocol/Shell.h; the caller's identity must be the session's.
#include "protocol/Shell.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/admin/Admin.h"
#include "server/procedures/evaluation/Evaluation.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/procedures/records/Records.h"
#include "server/procedures/shell/Shell.h"

#include "server/core/CoreTables.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QSet>

#include <functional>

namespace server::procs {

namespace {

// One call of a loader as the kinds see it.
struct IndexRequest {
    const ProcCall& Call;
    int Kind = 0;
    int NodeId = 0;
    QString XN;
    QString XQ;
    QStringList Codes; // the codes of the levels above, level 0 first

    Store& Db() const { return Call.Db; }
    const SessionContext& Session() const { return Call.Session; }
    // The function the index serves, as a required-right string for the class-scope helpers.
    QString Function() const { return QString::number(NodeId); }
};

using KindLoader = std::function<QByteArray(const IndexRequest&)>;

struct KindRow {
    int Level; // 0..4
    int Kind;
    KindLoader Load;
};

QByteArray CodeNamePacket(Store& db, const QList<QVariantList>& rows)
{
    return Packet(db, {Field(QStringLiteral("CODE"), ColumnType::Text, 40), Field(QStringLiteral("NAME"), ColumnType::Text, 60)},
                  {ColumnType::Text, ColumnType::Text}, rows);
}

// Kind 101: the area, the county the caller's server serves for the caller.
QByteArray LoadArea(const IndexRequest& r)
{
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT SXM, JYJMC FROM %1 WHERE SXM = ?")
                                                  .arg(QLatin1String(core::kBureauTable)),
                                              {r.Session().SXM}));
}

// The caller works only in the county of the session.
bool OwnCounty(const IndexRequest& r)
{
    return r.Codes.value(0) == r.Session().SXM;
}

// The kindergarten's functions keep their classes and children in tables of their own.
bool KindergartenFunction(const IndexRequest& r)
{
    return r.NodeId >= 2000 && r.NodeId < 2100 && r.Db().GetSchema().Table(QStringLiteral("YE_BJ"));
}

// Kinds 207 and 208 (the senior- and college-entrance grades): the schools of kind 201 that run
// junior or senior classes.
QString SchoolStageCondition(int kind)
{
    switch (kind) {
    case 207: return QStringLiteral(" AND (SFCZB = '是' OR SFZCB = '是')");
    case 208: return QStringLiteral(" AND (SFGZB = '是' OR SFZGB = '是')");
    case 205: return QStringLiteral(" AND (SFCZB = '是' OR SFGZB = '是')");
    default: return QString();
    }
}

// Kind 201: the schools of the county within the caller's school scope (the kindergartens in the
// kindergarten's functions).
QByteArray LoadSchools(const IndexRequest& r)
{
    QList<QVariantList> rows;
    if (OwnCounty(r)) {
        const QStringList scope = rights::SchoolScope(r.Db(), r.Session());
        const QString only = KindergartenFunction(r) ? QStringLiteral(" AND (SFYEB = '是' OR SFXQB = '是')") : SchoolStageCondition(r.Kind);
        for (const QVariantList& row : r.Db().Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ?%2 ORDER BY XXDM")
                                                       .arg(QLatin1String(core::kSchoolTable), only),
                                                   {r.Session().SXM})) {
            if (scope.contains(row.value(0).toString()))
                rows.append(row);
        }
    }
    return CodeNamePacket(r.Db(), rows);
}

// The exam's functions (910000 and after) list only the senior schools with an exam school code.
bool ExamFunction(const IndexRequest& r)
{
    return r.NodeId >= 910000 && r.NodeId < 1000000;
}

// Kind 208: the schools of the county within the caller's school scope; in the exam's functions
// the senior schools with a six-character exam school code.
QByteArray LoadSeniorSchools(const IndexRequest& r)
{
    if (!ExamFunction(r))
        return LoadSchools(r);
    QList<QVariantList> rows;
    if (OwnCounty(r)) {
        const QStringList scope = rights::SchoolScope(r.Db(), r.Session());
        const QString only = ExamFunction(r) ? QStringLiteral(" AND LENGTH(COALESCE(QTDM, '')) = 6") : QString();
        for (const QVariantList& row : r.Db().Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ? AND SFGZB = ?%2 "
                                                                  "ORDER BY XXDM")
                                                       .arg(QLatin1String(core::kSchoolTable), only),
                                                   {r.Session().SXM, Yes()})) {
            if (scope.contains(row.value(0).toString()))
                rows.append(row);
        }
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kind 233: the schools of kind 201; in the exam's functions the exempt senior schools (SFMK
// "是") with an exam school code, whose own scores those functions keep.
QByteArray LoadExemptSchools(const IndexRequest& r)
{
    if (!ExamFunction(r))
        return LoadSchools(r);
    QList<QVariantList> rows;
    if (OwnCounty(r)) {
        const QStringList scope = rights::SchoolScope(r.Db(), r.Session());
        for (const QVariantList& row : r.Db().Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ? AND SFGZB = ? AND SFMK = ? "
                                                                  "AND LENGTH(COALESCE(QTDM, '')) = 6 ORDER BY XXDM")
                                                       .arg(QLatin1String(core::kSchoolTable)),
                                                   {r.Session().SXM, Yes(), Yes()})) {
            if (scope.contains(row.value(0).toString()))
                rows.append(row);
        }
    }
    return CodeNamePacket(r.Db(), rows);
}

// The exam's grade-subject nodes: the grade code and the subject's display code (997 and 998
// for the categories of 自选综合), named by grade and subject ("高二英语"), of the subjects the
// exam schools chose this term; hkxxdm limits them to one exam school.
QList<QVariantList> ExamGradeSubjects(const IndexRequest& r, const QString& hkxxdm = QString())
{
    const QString shown = QStringLiteral("CASE WHEN c.XKM = '999' AND c.ZXZHLB = '1' THEN '997' WHEN c.XKM = '999' AND c.ZXZHLB = '2' "
                                         "THEN '998' ELSE c.XKM END");
    QVariantList binds{r.XN, r.XQ, Yes()};
    if (!hkxxdm.isEmpty())
        binds << hkxxdm;
    return r.Db().Rows(QStringLiteral("SELECT DISTINCT c.NJM || %1, COALESCE(n.NJSM, c.NJM) || COALESCE(m.HKXKSM, '') FROM hk_xx_xk c "
                                      "LEFT JOIN MB_NJ n ON n.NJM = c.NJM LEFT JOIN MB_HKXK m ON m.HKXKM = %1 WHERE c.XN = ? AND c.XQ = ? "
                                      "AND COALESCE(c.SFJYJ, '') <> ?%2 ORDER BY 1")
                           .arg(shown, hkxxdm.isEmpty() ? QString() : QStringLiteral(" AND c.HKXXDM = ?")),
                       binds);
}

// Kind 221: the county's grade-subject nodes, for the county's exam pages.
QByteArray LoadCountyGradeSubjects(const IndexRequest& r)
{
    if (!OwnCounty(r) || !protocol::IsBureau(r.Session().UserKind))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), ExamGradeSubjects(r));
}

// Kind 236: the senior grades, for the county's exam pages.
QByteArray LoadCountyGrades(const IndexRequest& r)
{
    if (!OwnCounty(r) || !protocol::IsBureau(r.Session().UserKind))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT NJM, NJSM FROM MB_NJ WHERE NJM IN ('31', '32', '33') ORDER BY NJM")));
}

// Kind 218: every grade of the county, for the bureau's settings by grade.
QByteArray LoadSettingGrades(const IndexRequest& r)
{
    if (!OwnCounty(r) || !protocol::IsBureau(r.Session().UserKind))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT NJM, NJSM FROM MB_NJ ORDER BY NJM")));
}

// Kind 359: a school's grade-subject nodes, of the subjects its exam school chose.
QByteArray LoadSchoolGradeSubjects(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    const QString code = TextOf(r.Db().Scalar(QStringLiteral("SELECT QTDM FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm}));
    if (code.size() != 6)
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), ExamGradeSubjects(r, code));
}

// The exam's subjects (MB_HKXK without the 自选综合 categories' display keys) for which the
// condition holds; binds gives its values for a subject's code.
QList<QVariantList> MakeupSubjects(const IndexRequest& r, const QString& condition, const std::function<QVariantList(const QVariant&)>& binds)
{
    QList<QVariantList> rows;
    for (const QVariantList& s : r.Db().Rows(QStringLiteral("SELECT HKXKM, HKXKSM FROM MB_HKXK WHERE HKXKM NOT IN ('997', '998') ORDER BY HKXKM"))) {
        // The subject's code names a column: it comes from the code table, never from the request.
        if (!r.Db().Scalar(QStringLiteral("SELECT 1 WHERE %1").arg(condition.arg(TextOf(s.value(0)))), binds(s.value(0))).isNull())
            rows.append(s);
    }
    return rows;
}

// Kind 358: a school's make-up subjects: those with a candidate of its exam school who failed
// (E) or missed the subject, or with a make-up registration there.
QByteArray LoadSchoolMakeupSubjects(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    const QString code = TextOf(r.Db().Scalar(QStringLiteral("SELECT QTDM FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm}));
    if (code.size() != 6)
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), MakeupSubjects(r,
                                                 QStringLiteral("EXISTS (SELECT 1 FROM HK_KS_JBXX j WHERE SUBSTR(j.KH, 3, 6) = ? AND (j.DD_%1 = 'E' "
                                                                "OR EXISTS (SELECT 1 FROM HK_QKXX q WHERE q.KH = j.KH AND q.XKM = ?))) "
                                                                "OR EXISTS (SELECT 1 FROM HK_KS_BKXX b WHERE SUBSTR(b.KH, 3, 6) = ? AND b.XKM = ?)"),
                                                 [&](const QVariant& xkm) { return QVariantList{code, xkm, code, xkm}; }));
}

// Kind 242: the county's make-up subjects: those with make-up registrations.
QByteArray LoadCountyMakeupSubjects(const IndexRequest& r)
{
    if (!OwnCounty(r) || !protocol::IsBureau(r.Session().UserKind))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), MakeupSubjects(r, QStringLiteral("EXISTS (SELECT 1 FROM HK_KS_BKXX b WHERE b.XKM = ?)"),
                                                 [](const QVariant& xkm) { return QVariantList{xkm}; }));
}

// The grades among these codes (the program's own list) that the school runs in the request's term.
QByteArray SchoolGradesAmong(const IndexRequest& r, const char* codes)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT g.NJM, COALESCE(n.NJSM, g.NJM) FROM XX_NJ g LEFT JOIN MB_NJ n "
                                                             "ON n.NJM = g.NJM WHERE g.XXDM = ? AND g.XN = ? AND g.XQ = ? "
                                                             "AND g.NJM IN (%1) ORDER BY g.NJM")
                                                  .arg(QLatin1String(codes)),
                                              {xxdm, r.XN, r.XQ}));
}

// Kind 349: the senior grades (31 to 33) the school runs in the request's term.
QByteArray LoadSeniorGrades(const IndexRequest& r)
{
    return SchoolGradesAmong(r, "'31', '32', '33'");
}

// The classes of the school in the request's term that the caller may see: a kind-4 user in a
// class-managed function only the classes granted for it. Each row: BJBH, NJM, BJLXM, BJMC.
QList<QVariantList> VisibleClasses(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    QList<QVariantList> rows;
    const QString sql = KindergartenFunction(r)
                            ? QStringLiteral("SELECT BJBH, YENJM, '', BJMC FROM YE_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? "
                                             "ORDER BY YENJM, BJBH")
                            : QStringLiteral("SELECT BJBH, NJM, BJLXM, BJMC FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? "
                                             "ORDER BY NJM, BJBH");
    for (const QVariantList& row : r.Db().Rows(sql, {xxdm, r.XN, r.XQ})) {
        if (rights::InClassScope(r.Db(), r.Session(), r.Function(), row.value(0).toString()))
            rows.append(row);
    }
    return rows;
}

// Kind 301: the classes; the code is composite, "BJBH_NJM_BJLXM", so the node carries the grade
// and the class kind.
QByteArray LoadClasses(const IndexRequest& r)
{
    QList<QVariantList> rows;
    for (const QVariantList& c : VisibleClasses(r)) {
        const QString code = c.value(0).toString() + u'_' + c.value(1).toString() + u'_' + c.value(2).toString();
        rows.append({code, c.value(3)});
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kind 308: the senior general classes (the quality evaluation's), with the composite code of
// kind 301; kind 360 those of the last year (the domain total's).
QByteArray SeniorGeneralClasses(const IndexRequest& r, bool lastYear)
{
    QList<QVariantList> rows;
    for (const QVariantList& c : VisibleClasses(r)) {
        const QString njm = c.value(1).toString(), bjlxm = c.value(2).toString();
        if (njm.startsWith(u'3') && (!lastYear || njm == QLatin1String("33"))
            && (bjlxm == QLatin1String("01") || bjlxm == QLatin1String("02") || bjlxm == QLatin1String("03")))
            rows.append({c.value(0).toString() + u'_' + njm + u'_' + bjlxm, c.value(3)});
    }
    return CodeNamePacket(r.Db(), rows);
}
QByteArray LoadSeniorGeneralClasses(const IndexRequest& r) { return SeniorGeneralClasses(r, false); }
QByteArray LoadSeniorLastYearClasses(const IndexRequest& r) { return SeniorGeneralClasses(r, true); }

// Kinds 420 to 422: a class's fitness items of the first, second (the school's prescribed choice
// for the grade) and third test class, one node per item and sex.
QByteArray LoadFitnessItems(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1), bjbh = r.Codes.value(2).section(u'_', 0, 0);
    rights::RequireSchoolScope(r.Call, xxdm);
    if (!rights::InClassScope(r.Db(), r.Session(), r.Function(), bjbh))
        return CodeNamePacket(r.Db(), {});
    // The grade is the class's own: the tree sends the class code without it.
    const QString njm = r.Db().Scalar(QStringLiteral("SELECT NJM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                      {xxdm, bjbh, r.XN, r.XQ}).toString();
    return CodeNamePacket(r.Db(), evaluation::FitnessItemNodes(r.Db(), QString::number(r.Kind - 419), xxdm, njm, r.XN));
}

// Kind 310: the grades of the school in the term (the class page works on grade nodes); a
// kind-4 user in a class-managed function sees the grades of its classes only.
QByteArray LoadGrades(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    QSet<QString> visible;
    for (const QVariantList& c : VisibleClasses(r))
        visible.insert(c.value(1).toString());
    const bool limited = protocol::IsSchoolUser(r.Session().UserKind);
    QList<QVariantList> rows;
    for (const QVariantList& g :
         r.Db().Rows(QStringLiteral("SELECT g.NJM, COALESCE(n.NJSM, g.NJM) FROM XX_NJ g LEFT JOIN MB_NJ n ON n.NJM = g.NJM "
                                    "WHERE g.XXDM = ? AND g.XN = ? AND g.XQ = ? ORDER BY g.NJM"),
                     {xxdm, r.XN, r.XQ})) {
        if (!limited || visible.contains(g.value(0).toString()))
            rows.append(g);
    }
    return CodeNamePacket(r.Db(), rows);
}

// ---- The grade entry's kinds: one tree per exam type (and the vocational term entry), whose
// schools, classes and courses are those that take that exam.

// The grade entry's classes of an exam: 306 the graduating primary and junior classes, 307 the
// junior ones, 352 the senior ones and 357 the vocational classes, with the composite code of
// kind 301.
bool ClassOfKind(int kind, const QString& njm, const QString& bjlxm, bool graduating)
{
    const bool compulsory = njm.startsWith(u'1') || njm.startsWith(u'2');
    const bool general = bjlxm.isEmpty() || bjlxm == QLatin1String("01") || bjlxm == QLatin1String("02") || bjlxm == QLatin1String("03");
    switch (kind) {
    case 306: return compulsory && graduating;
    case 307: return njm.startsWith(u'2') && graduating;
    case 352: return njm.startsWith(u'3') && graduating;
    case 357: return njm.startsWith(u'3') && !general;
    default: return false;
    }
}

QByteArray LoadExamClasses(const IndexRequest& r)
{
    QSet<QString> graduating;
    for (const QVariantList& g : r.Db().Rows(QStringLiteral("SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND SFBYB = ?"),
                                             {r.Codes.value(1), r.XN, r.XQ, Yes()}))
        graduating.insert(g.value(0).toString());
    QList<QVariantList> rows;
    for (const QVariantList& c : VisibleClasses(r)) {
        const QString bjbh = c.value(0).toString(), njm = c.value(1).toString(), bjlxm = c.value(2).toString();
        if (ClassOfKind(r.Kind, njm, bjlxm, graduating.contains(bjbh)))
            rows.append({bjbh + u'_' + njm + u'_' + bjlxm, c.value(3)});
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kinds 414, 405 and 434: the class's courses of the term; a school user ("4") sees those he is
// granted or teaches.
QByteArray LoadClassCourses(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1), bjbh = r.Codes.value(2);
    rights::RequireSchoolScope(r.Call, xxdm);
    if (!r.Db().GetSchema().Table(QStringLiteral("XX_BJKC")))
        return CodeNamePacket(r.Db(), {});
    QString sql = QStringLiteral("SELECT k.XKM, COALESCE(m.XKSM, k.XKM) FROM XX_BJKC k LEFT JOIN MB_XK m ON m.XXDM = k.XXDM "
                                 "AND m.XKM = k.XKM WHERE k.XXDM = ? AND k.BJBH = ? AND k.XN = ? AND k.XQ = ?");
    QVariantList binds{xxdm, bjbh, r.XN, r.XQ};
    if (r.Session().UserKind == protocol::TextOf(protocol::UserKind::SchoolUser)) {
        sql += QStringLiteral(" AND (k.GUID_RKJS = ? OR k.XKM IN (SELECT XKM FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? "
                              "AND BJBH = ? AND MKM = '*'))")
                   .arg(QLatin1String(rights::kRightGradeTable));
        binds << r.Session().UserId << r.Session().UserId << Yes() << bjbh;
    }
    return CodeNamePacket(r.Db(), r.Db().Rows(sql + QStringLiteral(" ORDER BY k.XKPXH, k.XKM"), binds));
}

// Kind 401: the students in school of one class, with the columns of the client's student cache.
QByteArray LoadStudents(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    const QString bjbh = r.Codes.value(2);
    rights::RequireSchoolScope(r.Call, xxdm);
    rights::RequireClassScope(r.Db(), r.Session(), r.Function(), bjbh);
    if (KindergartenFunction(r))
        return r.Db().QueryPacket(QStringLiteral("SELECT XH, XM, XBM, BJBH, XXDM, SFZ, BNBH, XJFH, '' AS XNBH FROM YE_JBXX "
                                                 "WHERE XXDM = ? AND BJBH = ? AND YEZT = '01' ORDER BY BNBH, XH"),
                                  {xxdm, bjbh});
    return r.Db().QueryPacket(QStringLiteral("SELECT XH, XM, XBM, BJBH, XXDM, SFZ, BNBH, XJFH, XNBH FROM XS_JBXX "
                                             "WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"),
                              {xxdm, bjbh});
}

// Kind 415: the teachers of the school (its accounts that may sign in), with the columns of the
// client's teacher cache.
QByteArray LoadTeachers(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    const QList<QVariantList> rows = r.Db().Rows(
        QStringLiteral("SELECT USER_NM, USER_FULL_NM, '' FROM %1 WHERE XXDM = ? AND USERLXM IN (?, ?) AND SFUSE = ? "
                       "ORDER BY USER_NM")
            .arg(QLatin1String(core::kUserTable)),
        {xxdm, protocol::TextOf(protocol::UserKind::SchoolAdmin), protocol::TextOf(protocol::UserKind::SchoolUser), Yes()});
    return Packet(r.Db(),
                  {Field(QStringLiteral("JSBH"), ColumnType::Text, 30), Field(QStringLiteral("XM"), ColumnType::Text, 30),
                   Field(QStringLiteral("XBM"), ColumnType::Text, 1)},
                  {ColumnType::Text, ColumnType::Text, ColumnType::Text}, rows);
}

// ---- The courses' pages: the primary and junior (kinds 104, 204, 309; the sub-items 314, 410,
// 501) and the vocational senior classes (127, 235, 364).

bool GeneralKind(const QString& bjlxm)
{
    return bjlxm == QLatin1String("01") || bjlxm == QLatin1String("02") || bjlxm == QLatin1String("03");
}

// The grades of the course pages: primary and junior, or the vocational senior classes.
bool CourseClass(int kind, const QString& njm, const QString& bjlxm)
{
    if (kind == 364 || kind == 235)
        return njm.startsWith(u'3') && !GeneralKind(bjlxm);
    return njm.startsWith(u'1') || njm.startsWith(u'2');
}

// Kinds 204 and 235: the schools that run such classes, within the caller's school scope.
QByteArray LoadCourseSchools(const IndexRequest& r)
{
    QList<QVariantList> rows;
    if (OwnCounty(r)) {
        const QStringList scope = rights::SchoolScope(r.Db(), r.Session());
        const QString flags = r.Kind == 235 ? QStringLiteral("SFZGB = ?") : QStringLiteral("(SFXXB = ? OR SFCZB = ? OR SFZCB = ?)");
        const QVariantList binds = r.Kind == 235 ? QVariantList{r.Session().SXM, Yes()} : QVariantList{r.Session().SXM, Yes(), Yes(), Yes()};
        for (const QVariantList& row : r.Db().Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ? AND %2 ORDER BY XXDM")
                                                       .arg(QLatin1String(core::kSchoolTable), flags),
                                                   binds)) {
            if (scope.contains(row.value(0).toString()))
                rows.append(row);
        }
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kinds 309 and 364: the classes of those grades, with the composite code of kind 301.
QByteArray LoadCourseClasses(const IndexRequest& r)
{
    QList<QVariantList> rows;
    for (const QVariantList& c : VisibleClasses(r)) {
        if (CourseClass(r.Kind, c.value(1).toString(), c.value(2).toString()))
            rows.append({c.value(0).toString() + u'_' + c.value(1).toString() + u'_' + c.value(2).toString(), c.value(3)});
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kind 314: the primary and junior grades with classes in the term.
QByteArray LoadCourseGrades(const IndexRequest& r)
{
    QList<QVariantList> rows;
    QSet<QString> seen;
    for (const QVariantList& c : VisibleClasses(r)) {
        const QString njm = c.value(1).toString();
        if (CourseClass(r.Kind, njm, c.value(2).toString()) && !seen.contains(njm)) {
            seen.insert(njm);
            rows.append({njm, r.Db().Scalar(QStringLiteral("SELECT COALESCE(MAX(NJSM), ?) FROM MB_NJ WHERE NJM = ?"), {njm, njm})});
        }
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kind 410: the class kinds of the grade (level 2) in the school.
QByteArray LoadClassKinds(const IndexRequest& r)
{
    const QString njm = r.Codes.value(2);
    QList<QVariantList> rows;
    QSet<QString> seen;
    for (const QVariantList& c : VisibleClasses(r)) {
        const QString bjlxm = c.value(2).toString();
        if (c.value(1).toString() == njm && !seen.contains(bjlxm)) {
            seen.insert(bjlxm);
            rows.append({bjlxm, r.Db().Scalar(QStringLiteral("SELECT COALESCE(MAX(BJLXSM), ?) FROM MB_BJLX WHERE BJLXM = ?"), {bjlxm, bjlxm})});
        }
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kind 501: the courses the grade's classes of the kind take in the term.
QByteArray LoadGradeCourses(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT DISTINCT k.XKM, COALESCE(x.XKSM, k.XKM) FROM XX_BJKC k "
                                                             "LEFT JOIN MB_XK x ON x.XXDM = k.XXDM AND x.XKM = k.XKM WHERE "
                                                             "k.XXDM = ? AND k.NJM = ? AND k.BJLXM = ? AND k.XN = ? AND k.XQ = ? "
                                                             "ORDER BY k.XKM"),
                                              {xxdm, r.Codes.value(2), r.Codes.value(3), r.XN, r.XQ}));
}

// ---- The evaluation results' item mode (kinds 432 and 514): the categories of the class's grade's
// items, then the category's items, coded by their scoring type and named by their text. The
// category has no text of its own: its code names it, as "open_xs_sz" answers it.

QString ClassGrade(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1), bjbh = r.Codes.value(2);
    rights::RequireSchoolScope(r.Call, xxdm);
    rights::RequireClassScope(r.Db(), r.Session(), r.Function(), bjbh);
    return r.Db().Scalar(QStringLiteral("SELECT NJM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                         {xxdm, bjbh, r.XN, r.XQ}).toString();
}

QByteArray LoadItemCategories(const IndexRequest& r)
{
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT PJFLM, PJFLM FROM XS_SZ_ITEM WHERE NJM = ? "
                                                             "GROUP BY PJFLM ORDER BY MIN(ID), PJFLM"),
                                              {ClassGrade(r)}));
}

QByteArray LoadItems(const IndexRequest& r)
{
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT JFLXM, PJNR FROM XS_SZ_ITEM WHERE NJM = ? AND PJFLM = ? "
                                                             "ORDER BY ID, PJNR"),
                                              {ClassGrade(r), r.Codes.value(3)}));
}

// ---- Another county's schools and classes (kinds 355/356, 439/440): answered by the server of
// the county in the level-1 code, to its own users and to users of other counties signed in
// with a delegation ticket for the function the index serves.

// The level-1 code must be the county this server serves.
QString ServedCounty(const IndexRequest& r)
{
    const QString county = Setting(r.Db(), QLatin1String(core::kCfgCounty));
    if (r.Codes.value(1) != county)
        throw AppError(QStringLiteral("该服务器不是县区%1的学籍服务器").arg(r.Codes.value(1)));
    return county;
}

// The stage flag of the schools a kind lists: primary schools (their graduates enter junior
// schools) or junior schools.
QString StageFlag(int kind)
{
    return kind == 355 || kind == 439 ? QStringLiteral("SFXXB") : QStringLiteral("SFCZB");
}

// Kinds 355 and 356: the county's primary or junior schools.
QByteArray LoadCountySchools(const IndexRequest& r)
{
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ? AND %2 = ? ORDER BY XXDM")
                                                  .arg(QLatin1String(core::kSchoolTable), StageFlag(r.Kind)),
                                              {ServedCounty(r), Yes()}));
}

// Kinds 439 and 440: the graduating classes of one of those schools in the request's term, with
// the composite code of kind 301.
QByteArray LoadCountyClasses(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(2);
    const bool listed = !r.Db()
                             .Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XXDM = ? AND JYJSXM = ? AND %2 = ?")
                                         .arg(QLatin1String(core::kSchoolTable), StageFlag(r.Kind)),
                                     {xxdm, ServedCounty(r), Yes()})
                             .isNull();
    QList<QVariantList> rows;
    if (listed) {
        const QString stage = r.Kind == 439 ? QStringLiteral("1%") : QStringLiteral("2%");
        for (const QVariantList& c :
             r.Db().Rows(QStringLiteral("SELECT BJBH, NJM, BJLXM, BJMC FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? "
                                        "AND SFBYB = ? AND NJM LIKE ? ORDER BY NJM, BJBH"),
                         {xxdm, r.XN, r.XQ, Yes(), stage}))
            rows.append({c.value(0).toString() + u'_' + c.value(1).toString() + u'_' + c.value(2).toString(), c.value(3)});
    }
    return CodeNamePacket(r.Db(), rows);
}

// ---- The graduation's classes: 363 the graduating primary, junior and vocational classes and
// 304 the general senior ones of the request's term; 305 every graduating class of the year
// whose destinations are kept (the year just ended in the first term), with the composite code
// of kind 301.
QByteArray LoadGraduatingClasses(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    const bool destinations = r.Kind == 305;
    const QString sql = destinations
                            ? QStringLiteral("SELECT BJBH, MAX(NJM), MAX(BJLXM), MAX(BJMC) FROM XX_BJ WHERE XXDM = ? AND XN = ? "
                                             "AND SFBYB = ? GROUP BY BJBH ORDER BY MAX(NJM), BJBH")
                            : QStringLiteral("SELECT BJBH, NJM, BJLXM, BJMC FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? "
                                             "AND SFBYB = ? ORDER BY NJM, BJBH");
    const QVariantList binds = destinations ? QVariantList{xxdm, graduation::DestinationYear(r.Db()), Yes()}
                                            : QVariantList{xxdm, r.XN, r.XQ, Yes()};
    QList<QVariantList> rows;
    for (const QVariantList& c : r.Db().Rows(sql, binds)) {
        const QString bjbh = c.value(0).toString(), njm = c.value(1).toString(), bjlxm = c.value(2).toString();
        const bool senior = njm.startsWith(u'3') && (bjlxm.isEmpty() || GeneralKind(bjlxm));
        if ((r.Kind == 363 && senior) || (r.Kind == 304 && !senior))
            continue;
        if (rights::InClassScope(r.Db(), r.Session(), r.Function(), bjbh))
            rows.append({bjbh + u'_' + njm + u'_' + bjlxm, c.value(3)});
    }
    return CodeNamePacket(r.Db(), rows);
}

// ---- The senior modules' kinds: the module codes (316), the teaching classes (349, 438), the
// module grades and their review by class (330, 425) and by teaching class (328, 424), the
// elective registration's classes (518) and the proficiency grades' subjects (404).
//
// A module node's code is the course code, the module code and the module's type (one character
// each: 3, 3, 1), so that the pages read the credit type from the node; a teaching-class module
// adds the grade code (two characters).

// A school user reaches an opened module of a class as its teacher or by a grant of the class
// and module; the others as they reach the class.
bool OpeningVisible(const IndexRequest& r, const QString& bjbh, const QString& xkm, const QString& mkm, const QString& teacher)
{
    if (!protocol::IsSchoolUser(r.Session().UserKind))
        return rights::InClassScope(r.Db(), r.Session(), r.Function(), bjbh);
    if (teacher == r.Session().UserId)
        return true;
    return r.Db()
        .Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND BJBH = ? AND XKM = ? AND MKM IN (?, '*')")
                    .arg(QLatin1String(rights::kRightGradeTable)),
                {r.Session().UserId, Yes(), bjbh, xkm, mkm})
        .isValid();
}

// The school's openings of the term the caller reaches: BJBH, XKM, MKM, MKSM, KCLXM, BJMC.
QList<QVariantList> VisibleOpenings(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    QList<QVariantList> rows;
    for (const QVariantList& o : r.Db().Rows(QStringLiteral("SELECT o.BJBH, o.XKM, o.MKM, COALESCE(m.MKSM, o.MKSM), "
                                                            "COALESCE(m.KCLXM, o.KCLXM), b.BJMC, o.RKJS_GUID FROM XX_BJKC_MK o "
                                                            "JOIN XX_BJ b ON b.BJBH = o.BJBH AND b.XN = o.XN AND b.XQ = o.XQ "
                                                            "LEFT JOIN XX_KC_MK m ON m.XXDM = o.XXDM AND m.XKM = o.XKM AND m.MKM = o.MKM "
                                                            "WHERE o.XXDM = ? AND o.XN = ? AND o.XQ = ? ORDER BY o.XKM, o.MKM, o.BJBH"),
                                             {xxdm, r.XN, r.XQ})) {
        if (OpeningVisible(r, o.value(0).toString(), o.value(1).toString(), o.value(2).toString(), o.value(6).toString()))
            rows.append(o.mid(0, 6));
    }
    return rows;
}

QString ModuleCode(const QVariant& xkm, const QVariant& mkm, const QVariant& kclxm)
{
    return xkm.toString() + mkm.toString() + kclxm.toString().trimmed().left(1);
}

// The first row of each code, coded and named as given.
QList<QVariantList> DistinctNodes(const QList<QVariantList>& rows, const std::function<QString(const QVariantList&)>& code, int name)
{
    QList<QVariantList> nodes;
    QSet<QString> seen;
    for (const QVariantList& r : rows) {
        const QString c = code(r);
        if (!seen.contains(c)) {
            seen.insert(c);
            nodes.append({c, r.value(name)});
        }
    }
    return nodes;
}

// Kind 316: the courses the province or the school gave modules.
QByteArray LoadModuleCourses(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT m.XKM, COALESCE(MAX(x.XKSM), m.XKM) FROM XX_KC_MK m LEFT JOIN MB_XK x "
                                                             "ON x.XXDM = m.XXDM AND x.XKM = m.XKM WHERE m.XXDM = ? GROUP BY m.XKM "
                                                             "ORDER BY m.XKM"),
                                              {xxdm}));
}

// Kind 438: the free electives (types other than compulsory and elective IA) a grade's teaching
// classes are formed for, coded course and module.
QByteArray LoadElectiveModules(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT XKM || MKM, MKSM FROM XX_KC_MK WHERE XXDM = ? AND "
                                                             "COALESCE(KCLXM, '') NOT IN ('1', '2') ORDER BY XKM, MKM"),
                                              {xxdm}));
}

// Kind 330: the modules the school's classes opened in the term.
QByteArray LoadOpenedModules(const IndexRequest& r)
{
    return CodeNamePacket(r.Db(), DistinctNodes(VisibleOpenings(r), [](const QVariantList& o) { return ModuleCode(o.value(1), o.value(2), o.value(4)); }, 3));
}

// Kind 425: the classes that opened the module of level 2, coded by their class code alone.
QByteArray LoadModuleClasses(const IndexRequest& r)
{
    const QString module = r.Codes.value(2);
    QList<QVariantList> rows;
    for (const QVariantList& o : VisibleOpenings(r)) {
        if (ModuleCode(o.value(1), o.value(2), o.value(4)) == module.left(7))
            rows.append({o.value(0), o.value(5)});
    }
    return CodeNamePacket(r.Db(), rows);
}

// The school's teaching classes of the term the caller reaches (a school user his own):
// GUID_ID, JXBMC, XKM, MKM, NJM, MKSM, KCLXM.
QList<QVariantList> VisibleTeachingClasses(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    QString sql = QStringLiteral("SELECT j.GUID_ID, j.JXBMC, j.XKM, j.MKM, j.NJM, COALESCE(m.MKSM, j.MKM), m.KCLXM FROM XX_BJKC_JXB j "
                                 "LEFT JOIN XX_KC_MK m ON m.XXDM = j.XXDM AND m.XKM = j.XKM AND m.MKM = j.MKM "
                                 "WHERE j.XXDM = ? AND j.XN = ? AND j.XQ = ?");
    QVariantList binds{xxdm, r.XN, r.XQ};
    if (protocol::IsSchoolUser(r.Session().UserKind)) {
        sql += QStringLiteral(" AND j.USER_ID = ?");
        binds << r.Session().UserId;
    }
    return r.Db().Rows(sql + QStringLiteral(" ORDER BY j.XKM, j.MKM, j.NJM, j.JXBMC, j.ID"), binds);
}

// Kind 328: the modules with teaching classes in the term, one node per grade.
QByteArray LoadTeachingModules(const IndexRequest& r)
{
    return CodeNamePacket(r.Db(), DistinctNodes(VisibleTeachingClasses(r), [](const QVariantList& j) {
                              return ModuleCode(j.value(2), j.value(3), j.value(6)) + j.value(4).toString();
                          }, 5));
}

// Kind 424: the teaching classes of the module and grade of level 2, coded by their GUID_ID.
QByteArray LoadTeachingClasses(const IndexRequest& r)
{
    const QString module = r.Codes.value(2);
    QList<QVariantList> rows;
    for (const QVariantList& j : VisibleTeachingClasses(r)) {
        if (j.value(2).toString() + j.value(3).toString() == module.left(6) && j.value(4).toString() == module.mid(7, 2))
            rows.append({j.value(0), j.value(1)});
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kind 518: the general classes of the teaching class's grade whose students may register in
// it, coded by their class code alone.
QByteArray LoadRegisteringClasses(const IndexRequest& r)
{
    const QString njm = r.Codes.value(2).mid(7, 2);
    QList<QVariantList> rows;
    for (const QVariantList& c : VisibleClasses(r)) {
        if (c.value(1).toString() == njm && GeneralKind(c.value(2).toString()))
            rows.append({c.value(0), c.value(3)});
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kind 404: the proficiency exam's subjects, for a class the caller reaches.
QByteArray LoadExamSubjects(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    rights::RequireClassScope(r.Db(), r.Session(), r.Function(), r.Codes.value(2));
    QList<QVariantList> rows;
    for (const char* subject : records::kExamSubjects) {
        const QString code = QLatin1String(subject);
        rows.append({code, r.Db().Scalar(QStringLiteral("SELECT COALESCE(MAX(HKXKSM), ?) FROM MB_HKXK WHERE HKXKM = ?"), {code, code})});
    }
    return CodeNamePacket(r.Db(), rows);
}

// Kind 131: the root of the other counties, the province.
QByteArray LoadProvince(const IndexRequest& r)
{
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT SXM, SXSM FROM MB_SX WHERE SXM = ?"),
                                              {Setting(r.Db(), QLatin1String(core::kCfgProvince))}));
}

// Kinds 230 and 240: the province's other counties that have a record server.
QByteArray LoadOtherCounties(const IndexRequest& r)
{
    const QString province = Setting(r.Db(), QLatin1String(core::kCfgProvince));
    if (r.Codes.value(0) != province)
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT SXM, SXSM FROM MB_KVSX WHERE SXM LIKE ? AND SXM <> ? "
                                                             "AND COALESCE(IP, '') <> '' ORDER BY SXM"),
                                              {province.left(2) + u'%', r.Session().SXM}));
}

// Kinds 229 and 239: the caller's own county under the province, whose graduates a school admits.
QByteArray LoadOwnCounty(const IndexRequest& r)
{
    if (r.Codes.value(0) != Setting(r.Db(), QLatin1String(core::kCfgProvince)))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT SXM, SXSM FROM MB_SX WHERE SXM = ?"), {r.Session().SXM}));
}

// Kinds 311 and 303: a school's new grades (the first junior and senior grades) of the term, and
// their classes with the composite code of kind 301.
QByteArray LoadNewGrades(const IndexRequest& r)
{
    return SchoolGradesAmong(r, "'21', '31'");
}

QByteArray LoadNewClasses(const IndexRequest& r)
{
    QList<QVariantList> rows;
    for (const QVariantList& c : VisibleClasses(r)) {
        const QString njm = c.value(1).toString();
        if (njm == QLatin1String("21") || njm == QLatin1String("31"))
            rows.append({c.value(0).toString() + u'_' + njm + u'_' + c.value(2).toString(), c.value(3)});
    }
    return CodeNamePacket(r.Db(), rows);
}

bool IsOtherCountyKind(int kind)
{
    return kind == 355 || kind == 356 || kind == 439 || kind == 440;
}

// Kinds 214, 225 and 219: the code editors' townships and scoring types, the news board's
// publishing units; each under the county (kinds 114, 126, 119).
QByteArray LoadCodeRows(const IndexRequest& r, const char* code)
{
    if (!OwnCounty(r))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT %1M, %1SM FROM MB_%1 ORDER BY %1M").arg(QLatin1String(code))));
}

QByteArray LoadTownships(const IndexRequest& r) { return LoadCodeRows(r, "XZ"); }
QByteArray LoadScoringTypes(const IndexRequest& r) { return LoadCodeRows(r, "JFLX"); }
QByteArray LoadNewsUnits(const IndexRequest& r) { return LoadCodeRows(r, "XWDW"); }

// The users-and-rights pages' levels are the administration's.
QByteArray LoadAdminLevel(const IndexRequest& r)
{
    return admin::AdminIndexLevel(r.Call, r.Kind, r.Codes);
}

// The kinds each level serves. Later areas add their kinds here.
const QList<KindRow>& KindTable()
{
    static const QList<KindRow> rows{
        {0, 101, LoadArea},
        {0, 104, LoadArea},
        {0, 127, LoadArea},
        {0, 131, LoadProvince},
        // The admission's trees: the counties whose graduates a school admits, and the admitting
        // schools with their new grades and classes.
        {0, 130, LoadProvince},
        {1, 229, LoadOwnCounty},
        {1, 239, LoadOwnCounty},
        {0, 105, LoadArea},
        {1, 205, LoadSchools},
        // The bureau's review: its schools under the bureau, those that admit (134/233 first
        // junior grade, 135/234 first senior grade) and those whose graduates left (132/231,
        // 133/232).
        {0, 132, LoadArea},
        {0, 133, LoadArea},
        {0, 134, LoadArea},
        {0, 135, LoadArea},
        {1, 231, LoadSchools},
        {1, 232, LoadSchools},
        {1, 233, LoadExemptSchools},
        {1, 234, LoadSchools},
        {2, 311, LoadNewGrades},
        {2, 303, LoadNewClasses},
        {0, 107, LoadArea},
        {0, 108, LoadArea},
        {0, 138, LoadArea},
        {0, 122, LoadArea},
        {0, 129, LoadArea},
        {1, 221, LoadCountyGradeSubjects},
        {1, 236, LoadCountyGrades},
        {2, 359, LoadSchoolGradeSubjects},
        {2, 358, LoadSchoolMakeupSubjects},
        {1, 242, LoadCountyMakeupSubjects},
        {1, 207, LoadSchools},
        {1, 208, LoadSeniorSchools},
        {2, 306, LoadExamClasses},
        {2, 307, LoadExamClasses},
        {2, 308, LoadSeniorGeneralClasses},
        {2, 347, LoadSeniorGrades},
        {2, 360, LoadSeniorLastYearClasses},
        {3, 420, LoadFitnessItems},
        {3, 421, LoadFitnessItems},
        {3, 422, LoadFitnessItems},
        {2, 352, LoadExamClasses},
        {2, 357, LoadExamClasses},
        {2, 362, LoadClasses},
        {3, 405, LoadClassCourses},
        {3, 414, LoadClassCourses},
        {3, 434, LoadClassCourses},
        {1, 201, LoadSchools},
        {1, 204, LoadCourseSchools},
        {1, 235, LoadCourseSchools},
        {1, 230, LoadOtherCounties},
        {1, 240, LoadOtherCounties},
        {1, 241, LoadSchools},
        {2, 301, LoadClasses},
        {2, 309, LoadCourseClasses},
        {2, 310, LoadGrades},
        {2, 314, LoadCourseGrades},
        {2, 349, LoadSeniorGrades},
        {2, 355, LoadCountySchools},
        {2, 356, LoadCountySchools},
        {2, 364, LoadCourseClasses},
        {2, 363, LoadGraduatingClasses},
        {2, 304, LoadGraduatingClasses},
        {2, 305, LoadGraduatingClasses},
        {3, 401, LoadStudents},
        {3, 410, LoadClassKinds},
        {3, 415, LoadTeachers},
        {3, 439, LoadCountyClasses},
        {3, 440, LoadCountyClasses},
        {3, 432, LoadItemCategories},
        {2, 316, LoadModuleCourses},
        {2, 328, LoadTeachingModules},
        {2, 330, LoadOpenedModules},
        {3, 404, LoadExamSubjects},
        {3, 424, LoadTeachingClasses},
        {3, 425, LoadModuleClasses},
        {3, 438, LoadElectiveModules},
        {4, 518, LoadRegisteringClasses},
        {4, 501, LoadGradeCourses},
        {4, 514, LoadItems},
        // The settings pages: by the county's grades, by a school's grades, by a senior school's.
        {0, 118, LoadArea},
        {1, 218, LoadSettingGrades},
        {2, 318, LoadGrades},
        {2, 347, LoadSeniorGrades},
        // The code editors' townships and scoring types, the announcements' publishing units.
        {0, 114, LoadArea},
        {1, 214, LoadTownships},
        {0, 126, LoadArea},
        {1, 225, LoadScoringTypes},
        {0, 119, LoadArea},
        {1, 219, LoadNewsUnits},
        // The users-and-rights pages: the schools' and the bureau's groups and their members.
        {0, 102, LoadArea},
        {0, 128, LoadArea},
        {1, 202, LoadSchools},
        {1, 226, LoadAdminLevel},
        {1, 227, LoadAdminLevel},
        {2, 342, LoadAdminLevel},
        {2, 344, LoadAdminLevel},
        {2, 348, LoadAdminLevel},
        {2, 350, LoadAdminLevel},
        {2, 351, LoadAdminLevel},
        {3, 431, LoadAdminLevel},
        {3, 436, LoadAdminLevel},
        {3, 437, LoadAdminLevel},
        {4, 512, LoadAdminLevel},
        {4, 513, LoadAdminLevel},
    };
    return rows;
}

ProcResult LoadLevel(const ProcCall& call, int level)
{
    const SessionContext& s = call.Session;
    // Every value up to the codes of the levels above; the empty one after them may be missing.
    if (call.Params.size() < call.Def->Params.size() - 1)
        throw AppError(QStringLiteral("过程%1的参数不完整").arg(call.Name));
    // Identity comes from the session; a request that claims another one is refused.
    if (call.Text("id") != s.UserId || call.Text("kind") != s.UserKind || call.Text("county") != s.SXM)
        throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));

    IndexRequest r{call, call.Int("index"), call.Int("node"), call.Text("year"), call.Text("term"), {}};
    for (int i = 0; i < level; ++i)
        r.Codes.append(call.Text(QStringLiteral("level%1").arg(i)).trimmed());
    // The index serves an open function: the caller must hold it. A user of another county holds
    // what the home server signed the ticket for, and reaches only the kinds meant for it.
    if (s.Delegated()) {
        if (!IsOtherCountyKind(r.Kind) || r.NodeId != s.DelegatedFunction || r.NodeId == 0)
            throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    } else if (!rights::HoldsAnyFunction(call.Db, s, {r.NodeId})) {
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    }

    for (const KindRow& k : KindTable()) {
        if (k.Level == level && k.Kind == r.Kind)
            return ProcResult::FromPacket(k.Load(r));
    }
    throw AppError(QStringLiteral("服务器不提供第%1层的索引类型%2").arg(level + 1).arg(r.Kind));
}

} // namespace

void AddShellIndexTables(Schema&) {}

void AddShellIndexProcedures(ProcedureRegistry& registry)
{
    const QString login = QLatin1String(rights::kRightLogin);
    const protocol::Procedure* levels[] = {&protocol::pub_open_data_first::Proc, &protocol::pub_open_data_second::Proc,
                                           &protocol::pub_open_data_third::Proc, &protocol::pub_open_data_fourth::Proc,
                                           &protocol::pub_open_data_fifth::Proc};
    for (int level = 0; level < 5; ++level) {
        ProcedureDef def = Procedure(*levels[level], login).Open(0, [level](const ProcCall& call) {
            return LoadLevel(call, level);
        });
        // Levels 2 and 3 carry the other county's schools and classes.
        if (level == 2 || level == 3)
            def.FromOtherCounty();
        registry.Add(std::move(def));
    }
}

void SeedShellIndexDemo(Store&) {}

} // namespace server::procs
