// The administration's tables, its shared checks (the caller, the groups, the derived kinds, the
// change log), its registrations and its demo rows.
#include "server/procedures/admin/Admin.h"
#include "server/procedures/admin/AdminCopy.h"
#include "server/procedures/admin/AdminConfig.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

namespace server::procs {

namespace admin {

namespace {

// The path is resolved to a group id first, and a school without that group counts as no
// membership. Only a direct row in the members table matches: an account that sits in a subgroup
// of the group named by the path gives false.
bool IsMemberOf(Store& db, const QString& userId, const QString& xxdm, const QStringList& path)
{
    const QString group = rights::GroupId(db, xxdm, path);
    return !group.isEmpty()
        && !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_ID = ? AND USER_ID = ?").arg(Members()), {group, userId}).isNull();
}

} // namespace

void RequireAdminOf(const ProcCall& call, const QString& xxdm)
{
    rights::RequireSchoolRightsKeeper(call.Session);
    if (xxdm.trimmed().isEmpty())
        throw AppError(QStringLiteral("请先选择学校"));
    // A school administrator never reaches the bureau's tree, though it counts as every account's unit.
    if (xxdm == QLatin1String(core::kBureauSchoolCode) && !protocol::IsBureauAdmin(call.Session.UserKind))
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
    rights::RequireSchoolScope(call, xxdm);
}

// Reads the group and then climbs its parent links to fill Top, ParentName and Depth, which
// RequireMemberGroup relies on later.
GroupInfo RequireGroup(Store& db, const QString& xxdm, const QString& groupId)
{
    const QList<QVariantList> rows = db.Rows(
        QStringLiteral("SELECT GROUP_ID, GROUP_NM, PARENT_ID, XXDM, CANDEL FROM %1 WHERE GROUP_ID = ?").arg(Groups()), {groupId.trimmed()});
    // A group of another school gets the same answer as an id that does not exist.
    if (rows.isEmpty() || TextOf(rows[0].value(3)) != xxdm)
        throw AppError(QStringLiteral("用户组不存在"));
    GroupInfo g;
    g.Id = TextOf(rows[0][0]);
    g.Name = TextOf(rows[0][1]);
    g.ParentId = TextOf(rows[0][2]);
    g.XXDM = TextOf(rows[0][3]);
    g.CanDel = TextOf(rows[0][4]);
    // A group with no ancestors is its own top, so the name is set before the climb and
    // overwritten on each step.
    g.Top = g.Name;
    QString parent = g.ParentId;
    // The parent id "-1" marks a group at the top of the tree. The limit on Depth ends the climb
    // even if parent links form a circle.
    while (parent != QLatin1String("-1") && g.Depth < 10) {
        const QList<QVariantList> up =
            db.Rows(QStringLiteral("SELECT GROUP_NM, PARENT_ID FROM %1 WHERE GROUP_ID = ?").arg(Groups()), {parent});
        // A parent id without a row ends the climb, and Top keeps the last ancestor that was
        // found.
        if (up.isEmpty())
            break;
        // ParentName is taken only while Depth is 1; later steps reach more distant ancestors and
        // change Top alone.
        if (g.Depth == 1)
            g.ParentName = TextOf(up[0][0]);
        g.Top = TextOf(up[0][0]);
        parent = TextOf(up[0][1]);
        ++g.Depth;
    }
    return g;
}

bool HasSubGroups(Store& db, const QString& groupId)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE PARENT_ID = ?").arg(Groups()), {groupId}).isNull();
}

bool HasMembers(Store& db, const QString& groupId)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_ID = ?").arg(Members()), {groupId}).isNull();
}

// Accounts go into leaf groups below the top level. The argument must come from RequireGroup,
// since Depth is filled there. A leaf that later receives a subgroup takes no more members.
void RequireMemberGroup(Store& db, const GroupInfo& g)
{
    if (g.Depth < 2 || HasSubGroups(db, g.Id))
        throw AppError(QStringLiteral("用户只能加到最末一级组中"));
}

// Returns the account's USER_NM, so a caller gets the login along with the check.
QString RequireUserOf(Store& db, const QString& xxdm, const QString& userId)
{
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT USER_NM, XXDM, USERLXM FROM %1 WHERE USER_ID = ?").arg(Users()), {userId.trimmed()});
    // A central school's account belongs to the bureau's tree whatever its unit.
    const bool bureauOwned = xxdm == QLatin1String(core::kBureauSchoolCode) && !rows.isEmpty()
                          && protocol::IsCentralSchool(TextOf(rows[0][2]));
    // The empty test has to stand first because the next operand reads the first row. With the
    // bureau's code as unit, an account whose XXDM differs still passes if its kind is a central
    // school's; with any other unit the two codes must be equal.
    if (rows.isEmpty() || (TextOf(rows[0][1]) != xxdm && !bureauOwned))
        throw AppError(QStringLiteral("用户不存在"));
    return TextOf(rows[0][0]);
}

// Only computes the kind; ApplyDerivedKind stores it. An empty result means that no kind can be
// derived: the account is unknown, or it is not a school's and sits in none of the bureau's groups
// tested. A school's account gets one of two kinds even with no membership at all.
QString DerivedKind(Store& db, const QString& userId)
{
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT XXDM, USERLXM FROM %1 WHERE USER_ID = ?").arg(Users()), {userId});
    if (rows.isEmpty())
        return QString();
    const QString xxdm = TextOf(rows[0][0]);
    using protocol::UserKind;
    // The bureau's tree gives the kinds of the bureau's and the central schools' accounts, a
    // school's tree those of its own accounts.
    if (!protocol::IsSchool(TextOf(rows[0][1]))) {
        const QString unit = QLatin1String(core::kBureauSchoolCode);
        const QString bureau = QString::fromUtf8(rights::group::kBureau);
        if (IsMemberOf(db, userId, unit, {bureau, QString::fromUtf8(rights::group::kBureauAdmins)}))
            return protocol::TextOf(UserKind::BureauAdmin);
        if (IsMemberOf(db, userId, unit, {bureau, QString::fromUtf8(rights::group::kBureauUsers)}))
            return protocol::TextOf(UserKind::BureauUser);
        // This test must follow the two above: the administrators' and users' groups are children
        // of the same top group and would match here as well. Only direct children of the top
        // group count.
        const QString top = rights::GroupId(db, unit, {bureau});
        if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 m JOIN %2 g ON g.GROUP_ID = m.GROUP_ID WHERE m.USER_ID = ? AND g.PARENT_ID = ?")
                           .arg(Members(), Groups()),
                       {userId, top})
                 .isNull())
            return protocol::TextOf(UserKind::CentralSchool);
        return QString();
    }
    const bool admin = IsMemberOf(db, userId, xxdm,
                                  {QString::fromUtf8(rights::group::kRights), QString::fromUtf8(rights::group::kRecordAdmins)});
    return protocol::TextOf(admin ? UserKind::SchoolAdmin : UserKind::SchoolUser);
}

// Membership rows must already be in their final state, because the kind is read from them here.
void ApplyDerivedKind(Store& db, const SessionContext& s, const QString& userId)
{
    const QString kind = DerivedKind(db, userId);
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT USERLXM, USER_NM FROM %1 WHERE USER_ID = ?").arg(Users()), {userId});
    // With nothing derived, no such account or an unchanged kind, neither the row nor the logs are
    // touched.
    if (kind.isEmpty() || rows.isEmpty() || TextOf(rows[0][0]) == kind)
        return;
    // Placed after the comparison, so a system account is refused only when its kind would really
    // change.
    if (rights::IsSystemAccount(TextOf(rows[0][1])))
        throw AppError(QString::fromUtf8(kSystemNotChanged));
    db.Exec(QStringLiteral("UPDATE %1 SET USERLXM = ?, XGR = ?, XGRQ = ? WHERE USER_ID = ?").arg(Users()),
            {kind, s.FullName, Today(db), userId});
    // The old value is the one read before the update, so the entry shows both sides.
    WriteChangeLog(db, s, Users(), userId, QStringLiteral("U"), {{QStringLiteral("USERLXM"), rows[0][0], kind}});
    rights::WriteSystemLog(db, s, QString::fromUtf8(rights::kEventUserKindChanged));
}

// Puts each value on one side of its entry: a deletion "D" has old values only, any other
// operation new values only. A change with both sides, as in ApplyDerivedKind, goes to
// WriteChangeLog directly.
void LogRow(Store& db, const SessionContext& s, const QString& table, const QString& key, const QString& operation,
            const QVariantMap& values)
{
    QList<ChangeLogEntry> entries;
    const bool removed = operation == QLatin1String("D");
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        entries.append(removed ? ChangeLogEntry{it.key(), it.value(), QVariant()} : ChangeLogEntry{it.key(), QVariant(), it.value()});
    WriteChangeLog(db, s, table, key, operation, entries);
}

} // namespace admin

// The user table must already be in the schema when this runs; if it is not found, its extra
// columns are left out without an error.
void AddAdminTables(Schema& schema)
{
    // What the account dialog keeps beside the login: contact, the teacher record, the subject and
    // grade taught.
    if (TableDef* users = schema.MutableTable(QLatin1String(core::kUserTable))) {
        users->Text(QStringLiteral("USER_REMARK"), 50)
            .Text(QStringLiteral("EMAIL"), 100)
            .Text(QStringLiteral("SJ"), 60)
            .Text(QStringLiteral("MSN"), 50)
            .Text(QStringLiteral("QQ"), 20)
            .Text(QStringLiteral("JSBH"), 16)
            .Text(QStringLiteral("XKM"), 3)
            .Text(QStringLiteral("NJM"), 2)
            .Text(QStringLiteral("SFMASTER"), 2, 0, No())
            .Audit();
    }
    // The web accounts: a hash of the login digest, never the digest or the password.
    for (const char* name : {admin::kStudentAccounts, admin::kParentAccounts}) {
        // Logins are unique within each of the two tables, not across them, so a student and a
        // parent may have the same USER_NM.
        schema.AddTable(QLatin1String(name))
            .Text(QStringLiteral("USER_ID"), 36, NotNull)
            .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
            .Text(QStringLiteral("BJBH"), 20, NotNull)
            .Text(QStringLiteral("XH"), 21, NotNull)
            .Text(QStringLiteral("USER_NM"), 30, NotNull)
            .Text(QStringLiteral("USER_FULL_NM"), 30)
            .Text(QStringLiteral("USER_PWD_HASH"), 200, ReadOnly)
            .Text(QStringLiteral("SFUSE"), 2, NotNull, Yes())
            .Audit()
            .Key({QStringLiteral("USER_ID")})
            .Unique({QStringLiteral("USER_NM")})
            .Index({QStringLiteral("BJBH")});
    }
    // A teacher number is unique only together with the school code: two schools may both use
    // number 1.
    schema.AddTable(QLatin1String(admin::kTeachers))
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("JSBH"), 16, NotNull)
        .Text(QStringLiteral("XNBH"), 16)
        .Text(QStringLiteral("XM"), 30, NotNull)
        .Text(QStringLiteral("XBM"), 1)
        .Audit()
        .Key({QStringLiteral("XXDM"), QStringLiteral("JSBH")});
    AddCodeTable(schema, QStringLiteral("USERLX"), 1, 20);
    admin::AddConfigTables(schema);
    admin::AddCodeEditorTables(schema);
    admin::AddNewsTables(schema);
    admin::AddRolloverTables(schema);
    admin::AddBackupTables(schema);
    admin::AddCopyTables(schema);
}

// A group of procedures has to be called here to enter this registry. Tables are added separately
// in AddAdminTables, where only the configuration, code editor, news, rollover, backup and copy
// groups have a call of their own.
void AddAdminProcedures(ProcedureRegistry& registry)
{
    admin::AddGroupProcedures(registry);
    admin::AddUserProcedures(registry);
    admin::AddWebAccountProcedures(registry);
    admin::AddRightProcedures(registry);
    admin::AddTownshipProcedures(registry);
    admin::AddConfigProcedures(registry);
    admin::AddCodeEditorProcedures(registry);
    admin::AddSystemProcedures(registry);
    admin::AddNewsProcedures(registry);
    admin::AddRolloverProcedures(registry);
    admin::AddBackupProcedures(registry);
    admin::AddCopyProcedures(registry);
}

} // namespace server::procs
