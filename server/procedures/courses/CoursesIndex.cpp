// The index kinds of the courses' pages: the course settings of the primary and junior classes
// (104, 204, 309; the sub-items 314, 410, 501) and of the vocational senior classes (127, 235, 364);
// the grade entry's trees, one per exam type (107, 207, 306, 307, 352, 357, the class's courses
// 405, 414, 434); the senior modules (349, 316, 330, 425, 328, 424, 438, 518) and the proficiency
// grades' subjects (404).
#include "server/procedures/courses/Courses.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/procedures/shell/IndexKinds.h"

#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QSet>

#include <functional>

namespace server::procs {

namespace {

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
// GUID_ID, JXBMC, XKM, MKM, NJM, MKSM, KCLXM, NJSM.
QList<QVariantList> VisibleTeachingClasses(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    QString sql = QStringLiteral("SELECT j.GUID_ID, j.JXBMC, j.XKM, j.MKM, j.NJM, COALESCE(m.MKSM, j.MKM), m.KCLXM, "
                                 "COALESCE(n.NJSM, j.NJM) FROM XX_BJKC_JXB j "
                                 "LEFT JOIN XX_KC_MK m ON m.XXDM = j.XXDM AND m.XKM = j.XKM AND m.MKM = j.MKM "
                                 "LEFT JOIN MB_NJ n ON n.NJM = j.NJM "
                                 "WHERE j.XXDM = ? AND j.XN = ? AND j.XQ = ?");
    QVariantList binds{xxdm, r.XN, r.XQ};
    if (protocol::IsSchoolUser(r.Session().UserKind)) {
        sql += QStringLiteral(" AND j.USER_ID = ?");
        binds << r.Session().UserId;
    }
    return r.Db().Rows(sql + QStringLiteral(" ORDER BY j.XKM, j.MKM, j.NJM, j.JXBMC, j.ID"), binds);
}

// Kind 328: the modules with teaching classes in the term, one node per grade, each naming its
// grade (a module taught in two grades would show twice under one name).
QByteArray LoadTeachingModules(const IndexRequest& r)
{
    QList<QVariantList> named;
    for (const QVariantList& j : VisibleTeachingClasses(r))
        named.append(j + QVariantList{QStringLiteral("%1(%2)").arg(j.value(5).toString(), j.value(7).toString())});
    return CodeNamePacket(r.Db(), DistinctNodes(named, [](const QVariantList& j) {
                              return ModuleCode(j.value(2), j.value(3), j.value(6)) + j.value(4).toString();
                          }, 8));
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

} // namespace

void AddCoursesIndexKinds(IndexKinds& kinds)
{
    for (int root : {104, 107, 127})
        kinds.Add(0, root, LoadArea);
    kinds.Add(1, 204, LoadCourseSchools);
    kinds.Add(1, 235, LoadCourseSchools);
    // The grade entry's schools of the junior and senior-entrance exams.
    kinds.Add(1, 207, [](const IndexRequest& r) { return LoadSchoolsWhere(r, QStringLiteral(" AND (SFCZB = '是' OR SFZCB = '是')")); });
    for (int kind : {306, 307, 352, 357})
        kinds.Add(2, kind, LoadExamClasses);
    kinds.Add(2, 309, LoadCourseClasses);
    kinds.Add(2, 364, LoadCourseClasses);
    kinds.Add(2, 314, LoadCourseGrades);
    kinds.Add(2, 349, LoadSeniorGrades);
    kinds.Add(2, 316, LoadModuleCourses);
    kinds.Add(2, 328, LoadTeachingModules);
    kinds.Add(2, 330, LoadOpenedModules);
    for (int kind : {405, 414, 434})
        kinds.Add(3, kind, LoadClassCourses);
    kinds.Add(3, 410, LoadClassKinds);
    kinds.Add(3, 404, LoadExamSubjects);
    kinds.Add(3, 424, LoadTeachingClasses);
    kinds.Add(3, 425, LoadModuleClasses);
    kinds.Add(3, 438, LoadElectiveModules);
    kinds.Add(4, 501, LoadGradeCourses);
    kinds.Add(4, 518, LoadRegisteringClasses);
}

} // namespace server::procs
