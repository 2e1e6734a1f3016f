// The groups of a school's and of the bureau's tree ("open_sys_group", "open_sys_group_insertedit"):
// their lists, the usual sub-groups, adding, editing and deleting groups, and membership.
#include "server/procedures/admin/Admin.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/TextRules.h"
#include "protocol/Admin.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <QUuid>

namespace server::procs::admin {

// Lists users for every user query of this file. The condition and the tick are pasted into the
// SQL as text, so the condition has to name the user table by its alias u, and values belong in
// the binds, in the order of its question marks.
QByteArray UserList(Store& db, const QString& where, const QVariantList& binds, const QString& tick)
{
    QList<AnswerColumn> columns;
    // The tick is an SQL expression, not a flag: "0" gives a first column SELECT holding 0 in each
    // row. An empty tick drops the column altogether, which moves the others one place to the
    // left.
    if (!tick.isEmpty())
        columns.append({tick, "SELECT", ColumnType::Integer});
    // ID is numbered by login, the same key as the outer ORDER BY; change one without the other
    // and the numbers no longer run 1, 2, 3 down the list.
    columns += QList<AnswerColumn>{
        {"ROW_NUMBER() OVER (ORDER BY u.USER_NM)", "ID", ColumnType::Integer},
        {"u.USER_ID", "USER_ID", ColumnType::Text, 36},
        {"u.USER_FULL_NM", "USER_FULL_NM", ColumnType::Text, 30},
        {"u.USER_NM", "USER_NM", ColumnType::Text, 30},
        {"k.USERLXSM", "USERLXSM", ColumnType::Text, 20},
        {"n.NJSM", "NJSM", ColumnType::Text, 20},
        {"x.XKSM", "XKSM", ColumnType::Text, 40},
        {"u.JSBH", "JSBH", ColumnType::Text, 16},
        {"u.USERLXM", "USERLXM", ColumnType::Text, 1},
        {"u.USER_REMARK", "USER_REMARK", ColumnType::Text, 50}};
    // Left joins keep a user who has no kind, grade or subject on record. Subjects are matched by
    // school as well as by code, since MB_XK has its codes per school; matched by code alone, a
    // user would appear once for each school that has the code.
    return SelectPacket(db, columns,
                        QStringLiteral("FROM %1 u LEFT JOIN MB_USERLX k ON k.USERLXM = u.USERLXM "
                                       "LEFT JOIN MB_NJ n ON n.NJM = u.NJM "
                                       "LEFT JOIN MB_XK x ON x.XXDM = u.XXDM AND x.XKM = u.XKM WHERE %2 ORDER BY u.USER_NM")
                            .arg(Users(), where),
                        binds);
}

namespace {

namespace grp = protocol::open_sys_group;
namespace gie = protocol::open_sys_group_insertedit;
namespace g = rights::group;
using T = ColumnType;

// The fixed names are UTF-8 bytes, so they are decoded before the comparison. The match is exact:
// a group counts as one of the fixed ones only while its stored name equals the constant.
bool Named(const QString& name, const char* fixed)
{
    return name == QString::fromUtf8(fixed);
}

// The school of the call, checked against the caller.
QString School(const ProcCall& call)
{
    // The trimmed code is both the one checked and the one returned, so the later queries run on
    // exactly what was checked.
    const QString xxdm = call.Text("school").trimmed();
    RequireAdminOf(call, xxdm);
    return xxdm;
}

// ---- Lists

QByteArray ChildGroups(const ProcCall& call, const QString& xxdm, const QString& parent)
{
    // "-1" stands for the level above the first and has no group row to look up. The query below
    // still filters by school, so "-1" answers this school's first-level groups only.
    if (parent != QLatin1String("-1"))
        RequireGroup(call.Db, xxdm, parent);
    // Both counts go one level deep: a group with two sub-groups of five members each shows
    // SONCOUNT 2 and UserCount 0. They are the same two things that stop RemoveGroup from deleting
    // a group.
    return SelectPacket(call.Db,
                        {{"g.GROUP_ID", "GROUP_ID", T::Text, 36},
                         {"g.GROUP_NM", "GROUP_NM", T::Text, 30},
                         {"g.GROUP_ORDER", "GROUP_ORDER", T::Integer},
                         {"g.BZ", "BZ", T::Text, 50},
                         {QStringLiteral("(SELECT COUNT(*) FROM %1 c WHERE c.PARENT_ID = g.GROUP_ID)").arg(Groups()), "SONCOUNT", T::Integer},
                         {QStringLiteral("(SELECT COUNT(*) FROM %1 m WHERE m.GROUP_ID = g.GROUP_ID)").arg(Members()), "UserCount", T::Integer},
                         {"g.LRR", "LRR", T::Text, 30},
                         {"g.LRRQ", "LRRQ", T::Date},
                         {"g.BS", "BS", T::Text, 1},
                         {"g.CANDEL", "CanDel", T::Text, 1}},
                        QStringLiteral("FROM %1 g WHERE g.XXDM = ? AND g.PARENT_ID = ? ORDER BY g.GROUP_ORDER, g.GROUP_NM").arg(Groups()),
                        {xxdm, parent});
}

// Builds a condition for UserList. The group condition is pasted in and may use the alias g; the
// caller binds its question marks. Because it is an IN test and not a join, a user who belongs to
// two of the matching groups is still listed once.
QString MembersOf(const QString& groupCondition)
{
    return QStringLiteral("u.USER_ID IN (SELECT m.USER_ID FROM %1 m JOIN %2 g ON g.GROUP_ID = m.GROUP_ID WHERE %3)")
        .arg(Members(), Groups(), groupCondition);
}

// The usual sub-groups of a parent, by the parent's name; those it has already are left out.
const QHash<QString, QStringList>& UsualSubGroups()
{
    // The order within each list matters, as DefaultGroups turns the position into the proposed
    // GROUP_ORDER.
    static const QHash<QString, QStringList> usual{
        {QString::fromUtf8(g::kOffice), {QStringLiteral("校长室"), QStringLiteral("教务处"), QStringLiteral("政教处"), QStringLiteral("总务处")}},
        {QString::fromUtf8(g::kStaff),
         {QStringLiteral("语文教研组"), QStringLiteral("数学教研组"), QStringLiteral("英语教研组"), QStringLiteral("综合教研组")}},
        {QString::fromUtf8(g::kHeadTeachers), {QStringLiteral("低年级班主任"), QStringLiteral("高年级班主任")}},
        {QString::fromUtf8(g::kSchools),
         {QStringLiteral("中心校组"), QStringLiteral("小学组"), QStringLiteral("初中组"), QStringLiteral("高中组"), QStringLiteral("幼儿园组")}},
    };
    return usual;
}

// Only proposes: nothing is written here. Each row comes ticked with SELECT 1 and an empty remark,
// and a group is created when a later insert call names it. A parent whose name is not in the
// table gets an answer without rows.
QByteArray DefaultGroups(const ProcCall& call, const QString& xxdm, const QString& parent)
{
    const GroupInfo p = RequireGroup(call.Db, xxdm, parent);
    QList<QVariantList> rows;
    int order = 0;
    for (const QString& name : UsualSubGroups().value(p.Name)) {
        // Counted before the existence test, so a name keeps its number when earlier ones are left
        // out. Under 办公组 with 教务处 already there, the rows are 校长室 1, 政教处 3 and 总务处 4.
        ++order;
        if (call.Db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE PARENT_ID = ? AND GROUP_NM = ?").arg(Groups()), {parent, name}).isNull())
            rows.append({1, name, order, QString()});
    }
    // The fields, the types and the values appended above go together by position; a new column
    // has to be added in all three.
    return Packet(call.Db,
                  {Field(QStringLiteral("SELECT"), T::Integer), Field(QStringLiteral("GROUP_NM"), T::Text, 30),
                   Field(QStringLiteral("GROUP_ORDER"), T::Integer), Field(QStringLiteral("BZ"), T::Text, 50)},
                  {T::Integer, T::Text, T::Integer, T::Text}, rows);
}

// Ops 11 to 13 and 16: the bureau's users of one group or of the other groups under 教育局组.
QByteArray BureauGroupUsers(const ProcCall& call, const QString& xxdm)
{
    if (!IsBureauTree(xxdm))
        throw AppError(QStringLiteral("只有教育局的用户组才能这样查看"));
    const QString bureau = rights::GroupId(call.Db, xxdm, {QString::fromUtf8(g::kBureau)});
    // Finds a second-level group by its path below 教育局组, so a group of the same name elsewhere in
    // the tree is not taken for it.
    const auto fixed = [&](const char* name) { return rights::GroupId(call.Db, xxdm, {QString::fromUtf8(g::kBureau), QString::fromUtf8(name)}); };
    switch (call.OpCode) {
    case grp::BureauAdmins:
        return UserList(call.Db, MembersOf(QStringLiteral("g.GROUP_ID = ?")), {fixed(g::kBureauAdmins)});
    case grp::BureauUsers:
        return UserList(call.Db, MembersOf(QStringLiteral("g.GROUP_ID = ?")), {fixed(g::kBureauUsers)});
    case grp::BureauOthers:
        // Takes the groups directly under 教育局组 except the two fixed ones. The exclusion is of
        // groups, not of people: an administrator who is also in a third group is listed here too.
        return UserList(call.Db, MembersOf(QStringLiteral("g.PARENT_ID = ? AND g.GROUP_ID NOT IN (?, ?)")),
                        {bureau, fixed(g::kBureauAdmins), fixed(g::kBureauUsers)});
    // Serves a group named by the caller, provided its first-level group is not 教育局组. OpenGroup
    // sends here whatever it has no case for.
    default: {
        const GroupInfo grpInfo = RequireGroup(call.Db, xxdm, call.Text("group"));
        if (Named(grpInfo.Top, g::kBureau))
            throw AppError(QStringLiteral("教育局组的用户请按组名查看"));
        return UserList(call.Db, MembersOf(QStringLiteral("g.GROUP_ID = ?")), {grpInfo.Id});
    }
    }
}

ProcResult OpenGroup(const ProcCall& call)
{
    Store& db = call.Db;
    // Resolved ahead of the switch, so no operation reads a group before the caller has been
    // checked for the school.
    const QString xxdm = School(call);
    switch (call.OpCode) {
    case grp::Children:
        return ProcResult::FromPacket(ChildGroups(call, xxdm, call.Text("parent").trimmed()));
    // The same groups in the same order as ChildGroups, but as whole table rows and without the
    // two counts.
    case grp::ForOrder: {
        const QString parent = call.Text("parent").trimmed();
        if (parent != QLatin1String("-1"))
            RequireGroup(db, xxdm, parent);
        return ProcResult::FromPacket(db.QueryPacket(
            QStringLiteral("SELECT * FROM %1 WHERE XXDM = ? AND PARENT_ID = ? ORDER BY GROUP_ORDER, GROUP_NM").arg(Groups()), {xxdm, parent}));
    }
    case grp::SchoolUsers:
        // The group is checked but does not filter the list: the answer is every user of the
        // school, with SELECT 0 also for those already in the group.
        RequireGroup(db, xxdm, call.Text("group"));
        return ProcResult::FromPacket(UserList(db, QStringLiteral("u.XXDM = ?"), {xxdm}, QStringLiteral("0")));
    case grp::Members: {
        const GroupInfo grpInfo = RequireGroup(db, xxdm, call.Text("group"));
        return ProcResult::FromPacket(UserList(db, MembersOf(QStringLiteral("g.GROUP_ID = ?")), {grpInfo.Id}));
    }
    case grp::Defaults:
    case grp::BureauDefaults:
        return ProcResult::FromPacket(DefaultGroups(call, xxdm, call.Text("parent").trimmed()));
    default:
        return ProcResult::FromPacket(BureauGroupUsers(call, xxdm));
    }
}

// ---- Writes

// Where a sub-group may be added: a school's tree has three levels, sub-groups under 办公组 and
// under any second-level group but 学生组 and 家长组; the bureau's tree two, sub-groups only under
// 学校组.
void RequireSubGroupAllowed(const GroupInfo& parent)
{
    // Refused unless a branch allows it. In a school, 办公组 at depth 1 and 教职工组 at depth 2 may be
    // parents; a group at depth 3 meets no branch, which is what holds the tree to three levels.
    bool allowed = false;
    if (IsBureauTree(parent.XXDM))
        allowed = parent.Depth == 1 && Named(parent.Name, g::kSchools);
    else if (parent.Depth == 1)
        allowed = Named(parent.Name, g::kOffice);
    else if (parent.Depth == 2)
        allowed = !Named(parent.Name, g::kStudents) && !Named(parent.Name, g::kParents);
    if (!allowed)
        throw AppError(QStringLiteral("不能在\"%1\"下增加子组").arg(parent.Name));
}

void InsertGroup(const ProcCall& call, const QString& xxdm)
{
    Store& db = call.Db;
    const QString parentId = call.Text("parent").trimmed();
    // Tested before the lookup, because "-1" is no group's id and this case has its own message.
    if (parentId == QLatin1String("-1"))
        throw AppError(QStringLiteral("不能增加第一级用户组"));
    const GroupInfo parent = RequireGroup(db, xxdm, parentId);
    RequireSubGroupAllowed(parent);
    const QString name = call.Text("name").trimmed();
    if (name.isEmpty())
        throw AppError(QStringLiteral("组名不能为空"));
    if (protocol::TextTooLong(name, 30))
        throw AppError(QStringLiteral("组名不能超过30个字"));
    // Names must differ only within one parent; the same name may occur under another. The name
    // was trimmed above, so surrounding blanks do not make it a new one.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE PARENT_ID = ? AND GROUP_NM = ?").arg(Groups()), {parentId, name}).isNull())
        throw ValueTaken(QStringLiteral("\"%1\"下已有组\"%2\"").arg(parent.Name, name));
    // The caller chooses the id. It has to parse as a GUID and be unused in the whole table, not
    // just in this school, and it is stored in the form in which it was sent.
    QString id = call.Text("group").trimmed();
    if (QUuid::fromString(id).isNull() || !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_ID = ?").arg(Groups()), {id}).isNull())
        throw AppError(QStringLiteral("用户组的编号不正确"));
    // An order that is missing or not a number becomes 0 instead of refusing the group.
    bool numeric = false;
    const int order = call.Text("order").toInt(&numeric);
    // One map feeds both the INSERT and the row log, so the two cannot differ. CANDEL "1" lets
    // RemoveGroup delete the group later; "0" marks a default group, which it refuses.
    const QVariantMap row{{QStringLiteral("GROUP_ID"), id},
                          {QStringLiteral("GROUP_NM"), name},
                          {QStringLiteral("PARENT_ID"), parentId},
                          {QStringLiteral("GROUP_ORDER"), numeric ? order : 0},
                          {QStringLiteral("XXDM"), xxdm},
                          {QStringLiteral("BZ"), call.TextWithin("remark", 50)},
                          {QStringLiteral("CANDEL"), QStringLiteral("1")},
                          {QStringLiteral("LRR"), call.Session.FullName},
                          {QStringLiteral("LRRQ"), Today(db)}};
    QStringList columns, marks;
    QVariantList binds;
    // Columns, marks and binds are filled in one pass, so the nth value belongs to the nth column.
    // The map runs in key order, BZ first, not in the order written above.
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        binds << it.value();
    }
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Groups(), columns.join(u','), marks.join(u',')), binds);
    LogRow(db, call.Session, Groups(), id, QStringLiteral("I"), row);
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventGroupAdded), name);
}

// A group keeps its name and place: only its remark changes.
void EditGroup(const ProcCall& call, const QString& xxdm)
{
    Store& db = call.Db;
    const GroupInfo grpInfo = RequireGroup(db, xxdm, call.Text("group"));
    const QString remark = call.TextWithin("remark", 50);
    // Read before the update, as the change log needs the old value beside the new one.
    const QString old = TextOf(db.Scalar(QStringLiteral("SELECT BZ FROM %1 WHERE GROUP_ID = ?").arg(Groups()), {grpInfo.Id}));
    // An unchanged remark ends here, so the group gets no new editor or date and neither log gets
    // an entry.
    if (old == remark)
        return;
    db.Exec(QStringLiteral("UPDATE %1 SET BZ = ?, XGR = ?, XGRQ = ? WHERE GROUP_ID = ?").arg(Groups()),
            {remark, call.Session.FullName, Today(db), grpInfo.Id});
    WriteChangeLog(db, call.Session, Groups(), grpInfo.Id, QStringLiteral("U"), {{QStringLiteral("BZ"), old, remark}});
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventGroupChanged), grpInfo.Name);
}

// Deletes the group; answers its parent's remaining sub-groups.
QByteArray RemoveGroup(const ProcCall& call, const QString& xxdm)
{
    Store& db = call.Db;
    const GroupInfo grpInfo = RequireGroup(db, xxdm, call.Text("group"));
    if (grpInfo.CanDel == QLatin1String("0"))
        throw AppError(IsBureauTree(xxdm) ? QStringLiteral("\"%1\"是系统缺省组，不能删除！").arg(grpInfo.Name)
                                          : QStringLiteral("该组是系统缺省组，不能删除！"));
    // Refusing while either exists means a deletion leaves no sub-group without a parent and no
    // membership without a group.
    if (HasSubGroups(db, grpInfo.Id) || HasMembers(db, grpInfo.Id))
        throw AppError(QString::fromUtf8(kGroupNotEmpty));
    // The group's own grants go with it.
    const QString grants = QLatin1String(rights::kRightFuncTable);
    // GROUP_USER_ID holds users' ids as well as groups'; SFUSER tells them apart, and No() picks
    // the groups' rows. The grants are logged first because they can't be read once deleted, and
    // the DELETE below must keep the same condition or the log will not match it.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT GUID_ID, CPN_ID FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ?").arg(grants),
                                         {grpInfo.Id, No()}))
        LogRow(db, call.Session, grants, TextOf(r[0]), QStringLiteral("D"), {{QStringLiteral("CPN_ID"), r[1]}});
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ?").arg(grants), {grpInfo.Id, No()});
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE GROUP_ID = ?").arg(Groups()), {grpInfo.Id});
    LogRow(db, call.Session, Groups(), grpInfo.Id, QStringLiteral("D"),
           {{QStringLiteral("GROUP_NM"), grpInfo.Name}, {QStringLiteral("PARENT_ID"), grpInfo.ParentId}});
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventGroupDeleted), grpInfo.Name);
    // The parent's id was read before the deletion. It may be "-1", which ChildGroups accepts.
    return ChildGroups(call, xxdm, grpInfo.ParentId);
}

// A membership as the system log names it: the group and the login.
QString MemberRecord(Store& db, const GroupInfo& grpInfo, const QString& userId)
{
    return grpInfo.Name + u'/' + TextOf(db.Scalar(QStringLiteral("SELECT USER_NM FROM %1 WHERE USER_ID = ?").arg(Users()), {userId}));
}

// Ops 5, 7 and 8: a user joins a group without sub-groups below the first level; the bureau adds
// users of the county's schools to the groups under 学校组 (op 7) and 中考组 (op 8).
void AddMember(const ProcCall& call, const QString& xxdm)
{
    Store& db = call.Db;
    const GroupInfo grpInfo = RequireGroup(db, xxdm, call.Text("group"));
    RequireMemberGroup(db, grpInfo);
    const QString userId = call.Text("user").trimmed();
    // Op 5 serves the unit's own users. In the bureau's tree it is limited to groups under 教育局组;
    // the other two trees take their users through ops 7 and 8.
    if (call.OpCode == gie::AddMember) {
        if (IsBureauTree(xxdm) && !Named(grpInfo.Top, g::kBureau))
            throw AppError(QStringLiteral("学校组和中考组的用户请在用户管理中添加"));
        RequireUserOf(db, xxdm, userId);
    } else {
        // The operation has to fit the tree: op 7 needs a group under 学校组, and any other op
        // reaching this branch needs one under 中考组. Op 8 on a group under 学校组 is refused.
        if (!IsBureauTree(xxdm) || !Named(grpInfo.Top, call.OpCode == gie::AddSchoolMember ? g::kSchools : g::kExam))
            throw AppError(QStringLiteral("该组不能这样添加用户"));
        // The user's school is read from the account, not from the call, so the scope check is
        // made on where the user really belongs. A missing account and one without a school both
        // give the empty text refused below.
        const QString unit = TextOf(db.Scalar(QStringLiteral("SELECT XXDM FROM %1 WHERE USER_ID = ?").arg(Users()), {userId}));
        if (unit.isEmpty())
            throw AppError(QStringLiteral("用户不存在"));
        rights::RequireSchoolScope(call, unit);
    }
    // Joining twice is no error: the call ends without a second row or log entry, and the caller
    // still gets "1".
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_ID = ? AND USER_ID = ?").arg(Members()), {grpInfo.Id, userId}).isNull())
        return;
    db.Exec(QStringLiteral("INSERT INTO %1 (GROUP_ID, USER_ID, LRR, LRRQ) VALUES (?, ?, ?, ?)").arg(Members()),
            {grpInfo.Id, userId, call.Session.FullName, Today(db)});
    // The log's key for a membership is the group's and the user's id joined by a slash;
    // LeaveGroup uses the same form, so both entries can be matched.
    LogRow(db, call.Session, Members(), grpInfo.Id + u'/' + userId, QStringLiteral("I"),
           {{QStringLiteral("GROUP_ID"), grpInfo.Id}, {QStringLiteral("USER_ID"), userId}});
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventGroupJoined), MemberRecord(db, grpInfo, userId));
    // Called last, after the membership row has changed, here and in LeaveGroup. The early returns
    // skip it, since nothing changed.
    ApplyDerivedKind(db, call.Session, userId);
}

} // namespace

// Takes the ids as parameters and stands outside the unnamed namespace, so it can be called from
// other procedures too. The user id may arrive with blanks around it, hence the trimming at each
// use.
void LeaveGroup(const ProcCall& call, const QString& xxdm, const QString& groupId, const QString& userId)
{
    Store& db = call.Db;
    const GroupInfo grpInfo = RequireGroup(db, xxdm, groupId);
    // The login is needed twice: to keep the system account in its groups, and for the system
    // log's text, in the same group/login form as MemberRecord gives.
    const QString login =
        TextOf(db.Scalar(QStringLiteral("SELECT USER_NM FROM %1 WHERE USER_ID = ?").arg(Users()), {userId.trimmed()}));
    if (rights::IsSystemAccount(login))
        throw AppError(QString::fromUtf8(kSystemNotChanged));
    // The count of deleted rows doubles as the membership test: with 0 the user was not in the
    // group, and no log is written.
    if (db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE GROUP_ID = ? AND USER_ID = ?").arg(Members()), {grpInfo.Id, userId.trimmed()}) == 0)
        return;
    LogRow(db, call.Session, Members(), grpInfo.Id + u'/' + userId.trimmed(), QStringLiteral("D"),
           {{QStringLiteral("GROUP_ID"), grpInfo.Id}, {QStringLiteral("USER_ID"), userId.trimmed()}});
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventGroupLeft), grpInfo.Name + u'/' + login);
    ApplyDerivedKind(db, call.Session, userId.trimmed());
}

namespace {

ProcResult GroupInsertEdit(const ProcCall& call)
{
    // The bureau's page adds users to the groups under 学校组 and 中考组 without a school code.
    QString xxdm = call.Text("school").trimmed();
    // Only ops 7 and 8 get this default. For the others an empty code goes on to the check as it
    // is.
    if (xxdm.isEmpty() && (call.OpCode == gie::AddSchoolMember || call.OpCode == gie::AddExamMember))
        xxdm = QLatin1String(core::kBureauSchoolCode);
    // Has to follow the default above, so that the bureau's code is the one checked.
    RequireAdminOf(call, xxdm);
    switch (call.OpCode) {
    // A proposed default group passes the same checks as one typed in, one group for each call.
    case gie::Insert:
    case gie::InsertDefault:
        InsertGroup(call, xxdm);
        break;
    case gie::Edit:
        EditGroup(call, xxdm);
        break;
    case gie::RemoveMember:
        LeaveGroup(call, xxdm, call.Text("group"), call.Text("user"));
        break;
    // The three adding operations share this branch; AddMember looks at the op code again to tell
    // them apart.
    default:
        AddMember(call, xxdm);
        break;
    }
    // "1" means the call was not refused, not that something changed: an unchanged remark or a
    // user who was not a member gives it too. Refusals leave by exception.
    return ProcResult::FromStrings({QStringLiteral("1")});
}

// Kept apart from OpenGroup because this operation writes and yet answers with a packet, so it is
// registered through OpenWrites.
ProcResult RemoveGroupCall(const ProcCall& call)
{
    return ProcResult::FromPacket(RemoveGroup(call, School(call)));
}

} // namespace

// One right made of both user pages' nodes, shared by the two procedures. Which school the caller
// may touch is checked separately in the handlers.
QString AdminRight()
{
    return rights::Nodes({kSchoolUsersNode, kBureauUsersNode});
}

void AddGroupProcedures(ProcedureRegistry& registry)
{
    // An operation added to this list also needs its case in OpenGroup; without one it falls
    // through to BureauGroupUsers and is treated as a request for one group's users.
    registry.Add(Procedure(grp::Proc, AdminRight())
                     .Open({grp::Children, grp::ForOrder, grp::SchoolUsers, grp::Members, grp::BureauAdmins, grp::BureauUsers,
                            grp::BureauOthers, grp::GroupUsers, grp::Defaults, grp::BureauDefaults},
                           OpenGroup)
                     .OpenWrites(grp::Remove, RemoveGroupCall)
                     .Logs({grp::Remove}, QString::fromUtf8(rights::kEventGroupDeleted)));
    // The same care applies here: an operation without a case in GroupInsertEdit ends in
    // AddMember, where it is handled like op 8. The events named in Logs are the ones the handlers
    // write, so a change of event belongs in both places.
    registry.Add(Procedure(gie::Proc, AdminRight())
                     .Exec({gie::Insert, gie::Edit, gie::InsertDefault, gie::AddMember, gie::RemoveMember, gie::AddSchoolMember,
                            gie::AddExamMember},
                           GroupInsertEdit)
                     .Logs({gie::Insert, gie::InsertDefault}, QString::fromUtf8(rights::kEventGroupAdded))
                     .Logs({gie::Edit}, QString::fromUtf8(rights::kEventGroupChanged))
                     .Logs({gie::AddMember, gie::AddSchoolMember, gie::AddExamMember}, QString::fromUtf8(rights::kEventGroupJoined))
                     .Logs({gie::RemoveMember}, QString::fromUtf8(rights::kEventGroupLeft)));
}

} // namespace server::procs::admin
