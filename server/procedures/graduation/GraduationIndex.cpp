// The index kinds of the graduation's and the admission's pages: the graduating classes (363, 304,
// 305); the admission's trees, the province (130, 131) over the own county (229, 239) or the other
// counties (230, 240) with their schools and classes (355, 356, 439, 440), the admitting schools
// (105, 205) with their new grades and classes (311, 303); the bureau's review (132 to 135, 231,
// 232, 234).
#include "server/procedures/graduation/Graduation.h"

#include "server/procedures/ProcSupport.h"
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

} // namespace

void AddGraduationIndexKinds(IndexKinds& kinds)
{
    for (int root : {105, 132, 133, 134, 135})
        kinds.Add(0, root, LoadArea);
    kinds.Add(0, 130, LoadProvince);
    kinds.Add(0, 131, LoadProvince);
    kinds.Add(1, 229, LoadOwnCounty);
    kinds.Add(1, 239, LoadOwnCounty);
    kinds.Add(1, 230, LoadOtherCounties);
    kinds.Add(1, 240, LoadOtherCounties);
    // The schools that admit graduates: those with junior or senior classes.
    kinds.Add(1, 205, [](const IndexRequest& r) { return LoadSchoolsWhere(r, QStringLiteral(" AND (SFCZB = '是' OR SFGZB = '是')")); });
    for (int kind : {231, 232})
        kinds.Add(1, kind, LoadSchools);
    // The review of admissions into 高一: the schools with senior classes.
    kinds.Add(1, 234, [](const IndexRequest& r) { return LoadSchoolsWhere(r, QStringLiteral(" AND (SFGZB = '是' OR SFZGB = '是')")); });
    kinds.Add(2, 311, LoadNewGrades);
    kinds.Add(2, 303, LoadNewClasses);
    for (int kind : {363, 304, 305})
        kinds.Add(2, kind, LoadGraduatingClasses);
    kinds.Add(2, 355, LoadCountySchools, IndexCallers::AlsoOtherCounty);
    kinds.Add(2, 356, LoadCountySchools, IndexCallers::AlsoOtherCounty);
    kinds.Add(3, 439, LoadCountyClasses, IndexCallers::AlsoOtherCounty);
    kinds.Add(3, 440, LoadCountyClasses, IndexCallers::AlsoOtherCounty);
}

} // namespace server::procs
