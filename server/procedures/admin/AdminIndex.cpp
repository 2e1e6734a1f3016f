// The index tree's levels of the users-and-rights pages: a school's groups level by level and a
// group's members; the bureau's groups, its user node and the members of its groups. Each level
// stays within the caller's scope and the tree named by the level above.
#include "server/procedures/admin/Admin.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/shell/IndexKinds.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include "protocol/UserKind.h"

namespace server::procs::admin {

namespace {

namespace g = rights::group;

QByteArray CodeNames(Store& db, const QList<QVariantList>& rows)
{
    return Packet(db, {Field(QStringLiteral("CODE"), ColumnType::Text, 40), Field(QStringLiteral("NAME"), ColumnType::Text, 60)},
                  {ColumnType::Text, ColumnType::Text}, rows);
}

QList<QVariantList> SubGroups(Store& db, const QString& xxdm, const QString& parent, const QString& except = QString())
{
    QString sql = QStringLiteral("SELECT GROUP_ID, GROUP_NM FROM %1 WHERE XXDM = ? AND PARENT_ID = ?").arg(QLatin1String(rights::kGroupTable));
    QVariantList binds{xxdm, parent};
    if (!except.isEmpty()) {
        sql += QStringLiteral(" AND GROUP_NM <> ?");
        binds << except;
    }
    return db.Rows(sql + QStringLiteral(" ORDER BY GROUP_ORDER, GROUP_NM"), binds);
}

// The members of a group: the account's key, and its name with its login name in parentheses.
QList<QVariantList> GroupMembers(Store& db, const QString& groupId, bool managedOnly = false)
{
    QString sql = QStringLiteral("SELECT u.USER_ID, u.USER_FULL_NM || '(' || u.USER_NM || ')' FROM %1 u JOIN %2 m ON m.USER_ID = u.USER_ID "
                                 "WHERE m.GROUP_ID = ?")
                      .arg(QLatin1String(core::kUserTable), QLatin1String(rights::kGroupUserTable));
    // Managed schools are the bureau users' and the central schools'.
    if (managedOnly)
        sql += QStringLiteral(" AND u.USERLXM IN ('2', '5')");
    return db.Rows(sql + QStringLiteral(" ORDER BY u.USER_NM"), {groupId});
}

} // namespace

QByteArray AdminIndexLevel(const ProcCall& call, int kind, const QStringList& codes)
{
    Store& db = call.Db;
    const QString bureau = QLatin1String(core::kBureauSchoolCode);
    const bool bureauKind = kind == 226 || kind == 227 || kind == 348 || kind == 350 || kind == 351 || kind == 436 || kind == 437;
    const QString xxdm = bureauKind ? bureau : codes.value(1);
    if (!rights::InSchoolScope(db, call.Session, xxdm) || (xxdm == bureau && !rights::IsAdministrator(call.Session)))
        return CodeNames(db, {});
    // A level below the first names a group of that tree.
    const auto group = [&](int level) { return RequireGroup(db, xxdm, codes.value(level)).Id; };
    switch (kind) {
    case 342:
        return CodeNames(db, SubGroups(db, xxdm, QStringLiteral("-1")));
    case 344: // rights are granted through 办公组 and 权限组
        return CodeNames(db, SubGroups(db, xxdm, QStringLiteral("-1"), QString::fromUtf8(g::kBasic)));
    case 431:
        return CodeNames(db, SubGroups(db, xxdm, group(2)));
    case 512: // a group without sub-groups is its branch's last level itself: nothing below it
        return CodeNames(db, SubGroups(db, xxdm, group(3)));
    case 513:
        return CodeNames(db, GroupMembers(db, group(3)));
    case 226:
        return CodeNames(db, SubGroups(db, xxdm, QStringLiteral("-1")));
    case 227:
        return CodeNames(db, {{bureau, QStringLiteral("教育局用户")}});
    case 348:
        return CodeNames(db, SubGroups(db, xxdm, group(1)));
    case 350:
    case 351: // the bureau's groups whose members are handed functions or schools: not its administrators
        return CodeNames(db, SubGroups(db, xxdm, rights::GroupId(db, xxdm, {QString::fromUtf8(g::kBureau)}), QString::fromUtf8(g::kBureauAdmins)));
    case 436:
    case 437:
        return CodeNames(db, GroupMembers(db, group(2), kind == 437));
    default:
        throw AppError(QStringLiteral("服务器不提供索引类型%1").arg(kind));
    }
}

} // namespace server::procs::admin

namespace server::procs {

namespace {

// Kind 218: every grade of the county, for the bureau's settings by grade: the bureau's, and a
// central school's holding them (its schools' pupil limits; the county's items it reads).
QByteArray LoadSettingGrades(const IndexRequest& r)
{
    if (!OwnCounty(r) || (!protocol::IsBureau(r.Session().UserKind) && !protocol::IsCentralSchool(r.Session().UserKind)))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT NJM, NJSM FROM MB_NJ ORDER BY NJM")));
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

// The users-and-rights pages' levels.
QByteArray LoadAdminLevel(const IndexRequest& r)
{
    return admin::AdminIndexLevel(r.Call, r.Kind, r.Codes);
}

} // namespace

void AddAdminIndexKinds(IndexKinds& kinds)
{
    // The settings pages: by the county's grades, by a school's grades, by a senior school's.
    kinds.Add(0, 118, LoadArea);
    kinds.Add(1, 218, LoadSettingGrades);
    kinds.Add(2, 318, LoadGrades);
    kinds.Add(2, 347, LoadSeniorGrades);
    // The code editors' townships and scoring types, the announcements' publishing units.
    kinds.Add(0, 114, LoadArea);
    kinds.Add(1, 214, LoadTownships);
    kinds.Add(0, 126, LoadArea);
    kinds.Add(1, 225, LoadScoringTypes);
    kinds.Add(0, 119, LoadArea);
    kinds.Add(1, 219, LoadNewsUnits);
    // The users-and-rights pages: the schools' and the bureau's groups and their members.
    kinds.Add(0, 102, LoadArea);
    kinds.Add(0, 128, LoadArea);
    kinds.Add(1, 202, LoadSchools);
    for (int kind : {226, 227})
        kinds.Add(1, kind, LoadAdminLevel);
    for (int kind : {342, 344, 348, 350, 351})
        kinds.Add(2, kind, LoadAdminLevel);
    for (int kind : {431, 436, 437})
        kinds.Add(3, kind, LoadAdminLevel);
    for (int kind : {512, 513})
        kinds.Add(4, kind, LoadAdminLevel);
}

} // namespace server::procs
