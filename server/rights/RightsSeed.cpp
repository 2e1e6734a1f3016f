// Groups, memberships and grants written by the server itself: the fixed group trees, and the
// demo county's accounts placed in them.
#include "server/rights/RightsInternal.h"
#include "server/core/Guid.h"

#include "server/core/CoreTables.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QDate>
#include <QUuid>

namespace server::rights {

namespace {

// Builds the fixed group trees and puts rights rows into the store, writing nothing that is
// already there. The public functions each look a row up by its natural key and insert it only
// when the lookup finds nothing, so repeated runs leave existing rows as they are. SeedRightsDemo
// drives the rest inside one transaction: group trees first, then the system account, then
// memberships and school rights per account, and last the function grants. That order matters
// because memberships and grants find their groups by name path through GroupId, which gives an
// empty string until the trees exist.
const QString kEnteredBy = QStringLiteral("系统");


QVariant Today(Store& db)
{
    return db.ToDb(ColumnType::Date, QDate::currentDate());
}

// The group of that name under parentId, created when missing.
QString EnsureGroup(Store& db, const QString& xxdm, const QString& parentId, const char* name, int order)
{
    const QString groupName = QString::fromUtf8(name);
    const QString table = QLatin1String(kGroupTable);
    // Name, parent and school together identify a group, the same three columns the table declares
    // unique. A group that has been renamed therefore counts as missing and is created again.
    const QVariant id = db.Scalar(QStringLiteral("SELECT GROUP_ID FROM %1 WHERE XXDM = ? AND PARENT_ID = ? AND GROUP_NM = ?").arg(table),
                                  {xxdm, parentId, groupName});
    if (id.isValid())
        return Text(id);
    // The id is made here rather than read back, so EnsureTree can pass it straight on as the
    // parent of the next level.
    const QString guid = NewGuid();
    // CANDEL is written as '0' although the column defaults to '1', which sets these groups apart
    // from rows that rely on the default.
    db.Exec(QStringLiteral("INSERT INTO %1 (GROUP_ID, GROUP_NM, PARENT_ID, GROUP_ORDER, XXDM, CANDEL, BS, ISSEND, LRR, LRRQ) "
                           "VALUES (?, ?, ?, ?, ?, '0', '1', '1', ?, ?)")
                .arg(table),
            {guid, groupName, parentId, order, xxdm, kEnteredBy, Today(db)});
    return guid;
}

// One root group and the names below it; the trees are two levels deep at most, as children carry
// names only.
struct FixedGroup {
    const char* Name;
    QList<const char*> Children;
};

// Creates roots under parent "-1", then each root's children under the id just returned. The
// transaction keeps a tree from being left half built, and it also runs inside the one
// SeedRightsDemo holds open, so Transaction has to accept nesting.
void EnsureTree(Store& db, const QString& xxdm, const QList<FixedGroup>& tree)
{
    Transaction tx(db);
    // Positions start at 1 and advance for groups that already exist too, so a missing third root
    // still gets order 3. Existing rows keep the order they have.
    int order = 0;
    for (const FixedGroup& g : tree) {
        const QString id = EnsureGroup(db, xxdm, QStringLiteral("-1"), g.Name, ++order);
        int childOrder = 0;
        for (const char* child : g.Children)
            EnsureGroup(db, xxdm, id, child, ++childOrder);
    }
    tx.Commit();
}

// Callers select the constant 1, so a valid value can only mean that a row matched.
bool Exists(Store& db, const QString& sql, const QVariantList& binds)
{
    return db.Scalar(sql, binds).isValid();
}

// Folder rows go with their children, as the function-rights page saves them.
QList<int> WithAncestors(const QList<int>& nodeIds)
{
    // Each walk climbs from a node to its root and stops at an id already listed, whose own
    // ancestors were added by the earlier walk. With 21 and 22 under one folder F at the top, the
    // result is 21, F, 22. An id that FindFunction does not know adds nothing.
    QList<int> all;
    for (int id : nodeIds) {
        for (const FunctionNode* n = FindFunction(id); n && !all.contains(n->Id); n = FindFunction(n->ParentId))
            all.append(n->Id);
    }
    return all;
}

// Functions of the demo's administrators (kinds 3 and 5): the school's own work.
const QList<int> kAdminFunctions{12,  13,   2010, 2020, 20,   2030, 21,   22,   23,   24,     25,     26,
                                 27,  32,   33,   40,   35,   37,   1299, 1301, 1302, 1304,   201,    202,
                                 203, 204,  1411, 1412, 1413, 1421, 1422, 1423, 1424, 1431,   1432,   1433,
                                 1434, 1435, 1436, 1441, 1442, 1443, 1444, 1506, 601, 602,    603,    604,
                                 610, 611,  613,  614,  616,  618,  619,  620,  621,  622,    623,    624,
                                 638, 639,  641,  642,  643,  644,  645,  647,  648,  649,    653,    85,
                                 821, 852,  881,  882,  902,  910000, 930000, 940000, 970000, 990001};
// Granted to the head-teacher group of every school. Folder ids can be left out of these lists,
// since WithAncestors adds them when the grants are written.
const QList<int> kHeadTeacherFunctions{20, 21, 22, 23, 24, 25, 26, 27, 610, 611, 613, 614, 621, 622, 902};
const QList<int> kTeacherFunctions{1302, 623};
const QList<int> kBureauUserFunctions{38,  40,  601, 602, 603, 604, 610, 611, 613, 614, 616, 618, 619, 620,
                                      621, 622, 623, 624, 638, 639, 641, 642, 643, 644, 645, 647, 648, 649,
                                      653, 711, 712, 713, 714, 715, 716, 717, 718, 719, 881};

} // namespace

// Creates the three root groups of one school. The names must stay in step with the paths
// SeedRightsDemo looks up, such as kRights then kTeachers.
void EnsureSchoolGroups(Store& db, const QString& xxdm)
{
    EnsureTree(db, xxdm,
               {{group::kBasic, {group::kStaff, group::kStudents, group::kParents}},
                {group::kOffice, {}},
                {group::kRights, {group::kRecordAdmins, group::kHeadTeachers, group::kTeachers}}});
}

// The bureau's groups share the table with the schools' groups and are told apart by the bureau's
// own code in XXDM.
void EnsureBureauGroups(Store& db)
{
    EnsureTree(db, QLatin1String(core::kBureauSchoolCode),
               {{group::kBureau, {group::kBureauAdmins, group::kBureauUsers, group::kCentralSchools}},
                {group::kSchools, {}},
                {group::kExam, {group::kExamSchools}}});
}

// Follows the path one level per query, starting at "-1". For {kRights, kTeachers} it finds
// kRights among the roots, then kTeachers under that id. The first missing level ends the search
// with an empty string.
QString GroupId(Store& db, const QString& xxdm, const QStringList& path)
{
    QString parent = QStringLiteral("-1");
    for (const QString& name : path) {
        const QVariant id = db.Scalar(QStringLiteral("SELECT GROUP_ID FROM %1 WHERE XXDM = ? AND PARENT_ID = ? AND GROUP_NM = ?")
                                          .arg(QLatin1String(kGroupTable)),
                                      {xxdm, parent, name});
        if (!id.isValid())
            return QString();
        parent = Text(id);
    }
    // An empty path also gives an empty string, because "-1" marks the root level and is not the
    // id of a group.
    return path.isEmpty() ? QString() : parent;
}

void AddGroupMember(Store& db, const QString& groupId, const QString& userId)
{
    // GroupId reports a missing group as an empty id, so the check turns a failed lookup into an
    // error instead of a membership row that points nowhere.
    if (groupId.isEmpty() || userId.isEmpty())
        throw AppError(QStringLiteral("用户组或用户不存在"));
    const QString table = QLatin1String(kGroupUserTable);
    if (Exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_ID = ? AND USER_ID = ?").arg(table), {groupId, userId}))
        return;
    db.Exec(QStringLiteral("INSERT INTO %1 (GROUP_ID, USER_ID, LRR, LRRQ) VALUES (?, ?, ?, ?)").arg(table),
            {groupId, userId, kEnteredBy, Today(db)});
}

// Writes one row per function for a group or a user, ancestors included. The id must be resolved
// beforehand, as it is not checked here.
void GrantFunctions(Store& db, const QString& groupOrUserId, bool isUser, const QList<int>& nodeIds)
{
    const QString table = QLatin1String(kRightFuncTable);
    // The flag is part of the lookup and of the unique key, so a user's grant and a group's grant
    // never stand in for each other.
    const QString sfuser = isUser ? kYes : kNo;
    for (int id : WithAncestors(nodeIds)) {
        if (Exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND APP_ID = ? AND CPN_ID = ?").arg(table),
                   {groupOrUserId, sfuser, QLatin1String(kAppId), id}))
            continue;
        db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, GROUP_USER_ID, SFUSER, CPN_ID, APP_ID, BS, ISSEND, LRR, LRRQ) "
                               "VALUES (?, ?, ?, ?, ?, '1', '1', ?, ?)")
                    .arg(table),
                {NewGuid(), groupOrUserId, sfuser, id, QLatin1String(kAppId), kEnteredBy, Today(db)});
    }
}

// These rows name no group or user, so a function is listed once per APP_ID, however many
// administrators there are.
void GrantAdminFunctions(Store& db, const QList<int>& nodeIds)
{
    const QString table = QLatin1String(kAdminFuncTable);
    for (int id : WithAncestors(nodeIds)) {
        if (Exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE APP_ID = ? AND CPN_ID = ?").arg(table), {QLatin1String(kAppId), id}))
            continue;
        db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, CPN_ID, APP_ID, BS, LRR, LRRQ) VALUES (?, ?, ?, '1', ?, ?)").arg(table),
                {NewGuid(), id, QLatin1String(kAppId), kEnteredBy, Today(db)});
    }
}

// The holder is always a user, hence the fixed kYes. The lookup leaves SFUSER out, matching the
// unique key of the table.
void GrantSchool(Store& db, const QString& userId, const QString& xxdm)
{
    const QString table = QLatin1String(kRightSchoolTable);
    if (Exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND XXDM = ?").arg(table), {userId, xxdm}))
        return;
    db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, GROUP_USER_ID, SFUSER, XXDM, BS, ISSEND, LRR, LRRQ) "
                           "VALUES (?, ?, ?, ?, '1', '1', ?, ?)")
                .arg(table),
            {NewGuid(), userId, kYes, xxdm, kEnteredBy, Today(db)});
}

// The right is held per function: the same user and BJBH can appear again under another cpnId.
void GrantClass(Store& db, const QString& userId, int cpnId, const QString& bjbh)
{
    const QString table = QLatin1String(kRightClassTable);
    if (Exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND CPN_ID = ? AND BJBH = ?").arg(table),
               {userId, cpnId, bjbh}))
        return;
    db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, GROUP_USER_ID, SFUSER, CPN_ID, BJBH, BS, ISSEND, LRR, LRRQ) "
                           "VALUES (?, ?, ?, ?, ?, '1', '1', ?, ?)")
                .arg(table),
            {NewGuid(), userId, kYes, cpnId, bjbh, kEnteredBy, Today(db)});
}

// All four values form the key, so one user can hold several XKM and MKM pairs for the same BJBH.
void GrantGradeEntry(Store& db, const QString& userId, const QString& bjbh, const QString& xkm, const QString& mkm)
{
    const QString table = QLatin1String(kRightGradeTable);
    if (Exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND BJBH = ? AND XKM = ? AND MKM = ?").arg(table),
               {userId, bjbh, xkm, mkm}))
        return;
    db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, GROUP_USER_ID, SFUSER, BJBH, XKM, MKM, BS, ISSEND, LRR, LRRQ) "
                           "VALUES (?, ?, ?, ?, ?, ?, '1', '1', ?, ?)")
                .arg(table),
            {NewGuid(), userId, kYes, bjbh, xkm, mkm, kEnteredBy, Today(db)});
}

void SeedRightsDemo(Store& db, const QString& systemPasswordHash)
{
    const QString bureau = QLatin1String(core::kBureauSchoolCode);
    const QString users = QLatin1String(core::kUserTable);
    const QString schools = QLatin1String(core::kSchoolTable);
    Transaction tx(db);

    EnsureBureauGroups(db);
    // Read once and used three times below: for the trees, for the school rights and for the
    // function grants. Later code relies on the column positions, 0 for XXDM to 3 for JYJSXM.
    const auto schoolRows = db.Rows(QStringLiteral("SELECT XXDM, SFXXB, SFYEB, JYJSXM FROM %1 ORDER BY XXDM").arg(schools));
    for (const QVariantList& r : schoolRows)
        EnsureSchoolGroups(db, Text(r.value(0)));

    // Without a hash no account is created, so it can never exist with an empty password hash.
    // Only the stored name is lowered, so the match needs kSystemAccount to be in lower case.
    // Inserting here, before the accounts are read, lets the new account pass through the same
    // loop as the others.
    if (!systemPasswordHash.isEmpty()
        && !Exists(db, QStringLiteral("SELECT 1 FROM %1 WHERE LOWER(USER_NM) = ?").arg(users), {QLatin1String(kSystemAccount)})) {
        const QString county = Text(db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM %1 WHERE CONFIG_KEY = ?")
                                                  .arg(QLatin1String(core::kConfigTable)),
                                              {QLatin1String(core::kCfgCounty)}));
        db.Exec(QStringLiteral("INSERT INTO %1 (USER_ID, USER_NM, USER_FULL_NM, USERLXM, XXDM, SXM, SFUSE, USER_PWD_HASH) "
                               "VALUES (?, ?, ?, '1', ?, ?, ?, ?)")
                    .arg(users),
                {NewGuid(), QLatin1String(kSystemAccount), QStringLiteral("系统管理员"), bureau, county, kYes,
                 systemPasswordHash});
    }

    const auto bureauGroup = [&](const char* name) {
        return GroupId(db, bureau, {QString::fromUtf8(group::kBureau), QString::fromUtf8(name)});
    };
    // Looked up once, since these three ids are the same for every account in the loop.
    const QString bureauAdmins = bureauGroup(group::kBureauAdmins);
    const QString bureauUsers = bureauGroup(group::kBureauUsers);
    const QString centralSchools = bureauGroup(group::kCentralSchools);

    const auto accountRows = db.Rows(QStringLiteral("SELECT USER_ID, USERLXM, XXDM, SXM FROM %1 ORDER BY USER_NM").arg(users));
    for (const QVariantList& r : accountRows) {
        const QString userId = Text(r.value(0));
        const QString kind = Text(r.value(1));
        const QString xxdm = Text(r.value(2));
        const auto schoolGroup = [&](const char* first, const char* second) {
            return GroupId(db, xxdm, {QString::fromUtf8(first), QString::fromUtf8(second)});
        };
        // The branches exclude each other, and this one adds a membership only, with no school
        // rows.
        if (protocol::IsBureauAdmin(kind)) {
            AddGroupMember(db, bureauAdmins, userId);
        } else if (protocol::IsBureauUser(kind) || protocol::IsCentralSchool(kind)) {
            AddGroupMember(db, protocol::IsBureauUser(kind) ? bureauUsers : centralSchools, userId);
            // Bureau users oversee every school; central schools the primary schools and kindergartens.
            for (const QVariantList& s : schoolRows) {
                if (Text(s.value(3)) != Text(r.value(3)))
                    continue; // a school of another county's bureau
                // A central school gets a school when either flag is set: SFXXB no and SFYEB yes
                // is granted, both no is passed over. A bureau user gets it in both cases.
                if (protocol::IsBureauUser(kind) || Text(s.value(1)) == kYes || Text(s.value(2)) == kYes)
                    GrantSchool(db, userId, Text(s.value(0)));
            }
        } else if (protocol::IsSchool(kind) && !GroupId(db, xxdm, {QString::fromUtf8(group::kBasic)}).isEmpty()) {
            // The branch is entered only when the school's kBasic group exists. An account whose
            // code has no school row has no groups, and AddGroupMember would throw and stop the
            // whole run.
            AddGroupMember(db, schoolGroup(group::kBasic, group::kStaff), userId);
            if (protocol::IsSchoolAdmin(kind)) {
                AddGroupMember(db, schoolGroup(group::kRights, group::kRecordAdmins), userId);
            } else {
                // Accounts of a school that are not its administrators join both groups, so they
                // receive the functions of both lists.
                AddGroupMember(db, schoolGroup(group::kRights, group::kHeadTeachers), userId);
                AddGroupMember(db, schoolGroup(group::kRights, group::kTeachers), userId);
            }
        }
    }

    GrantAdminFunctions(db, kAdminFunctions);
    // Granted to the group, so its members need no function rows of their own.
    GrantFunctions(db, bureauUsers, false, kBureauUserFunctions);
    for (const QVariantList& r : schoolRows) {
        const QString xxdm = Text(r.value(0));
        GrantFunctions(db, GroupId(db, xxdm, {QString::fromUtf8(group::kRights), QString::fromUtf8(group::kHeadTeachers)}),
                       false, kHeadTeacherFunctions);
        GrantFunctions(db, GroupId(db, xxdm, {QString::fromUtf8(group::kRights), QString::fromUtf8(group::kTeachers)}),
                       false, kTeacherFunctions);
    }
    tx.Commit();
}

} // namespace server::rights
