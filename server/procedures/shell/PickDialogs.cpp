// The server's side of the pick dialogs: the trees of "pub_open_query_tree" (schools, grades and
// classes, townships and villages) and the user-group trees of "pub_open_sys_group_user". Both
// answer only what the session may see: a school account its own school, bureau users and
// central schools the schools granted to them, the bureau administrator every school of the
// county.
#include "protocol/Shell.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/shell/Shell.h"
#include "server/procedures/core/Core.h"

#include "server/core/CoreTables.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"
#include "protocol/SchoolCode.h"

#include <QSet>

namespace server::procs {

namespace {

// The code of the bureau's own branch at the top of the user tree.
const QString kBureauBranch = QStringLiteral("00");
// PARENT_ID value that marks a group with no parent. It names no row of its own, so the group
// ownership checks in GroupUser skip it and the reads use it like any other parent id.
const QString kTopParent = QStringLiteral("-1");

// Turns an invalid or null database value into an empty string, so callers need just one isEmpty
// or equality test for missing values and blank ones.
QString Text(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Builds the placeholder list of an IN clause, so values are bound and not pasted into the SQL.
// For example, 3 gives "?, ?, ?". A count of 0 would leave "IN ()", so callers must have at least
// one value, and the count must equal the number of binds that go with it.
QString Marks(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

// An answer of text columns only.
QByteArray TextPacket(Store& db, const QList<QPair<QString, int>>& columns, const QList<QVariantList>& rows)
{
    // Each pair is a column name and its width. Names and values are matched by position alone, so
    // every row must hold its values in the order of the column list, whatever order the SQL or
    // struct uses.
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    for (const auto& c : columns) {
        fields.append(Field(c.first, ColumnType::Text, c.second));
        types.append(ColumnType::Text);
    }
    return Packet(db, fields, types, rows);
}

// ---- Schools in scope

struct SchoolRow {
    // TypeName is what the trees display and Type is what they group and filter by. TypeName is
    // filled even where the type has no entry in MB_XXLX, while Type may be empty.
    QString Code, Name, Type, TypeName;
    QSet<QString> Stages; // "1" primary, "2" junior, "3" senior
};

// The caller's schools with their types, ordered by type and code.
QList<SchoolRow> ScopedSchools(const ProcCall& call)
{
    // Visibility is decided here, before any school is read. The trees built on this list need no
    // further school check, because a school outside the scope cannot appear in it.
    const QStringList scope = QuerySchoolScope(call);
    QList<SchoolRow> schools;
    // With no schools in scope the query would end in an empty IN list, so the answer is an empty
    // list without asking the database.
    if (scope.isEmpty())
        return schools;
    QVariantList binds;
    for (const QString& code : scope)
        binds.append(code);
    // The left join keeps schools whose type is missing from MB_XXLX. The order by type first is a
    // rule for callers: TreeTop and UserTreeTop drop repeated types by comparing neighbours, so
    // another order would make a type show up more than once.
    const auto rows = call.Db.Rows(
        QStringLiteral("SELECT X.XXDM, X.XXMC, X.XXLXM, T.XXLXSM, X.SFXXB, X.SFCZB, X.SFGZB, X.SFZGB FROM %1 X "
                       "LEFT JOIN MB_XXLX T ON T.XXLXM = X.XXLXM WHERE X.XXDM IN (%2) ORDER BY X.XXLXM, X.XXDM")
            .arg(QLatin1String(core::kSchoolTable), Marks(int(binds.size()))),
        binds);
    for (const QVariantList& r : rows) {
        SchoolRow s{Text(r[0]), Text(r[1]), Text(r[2]), Text(r[3]), {}};
        // A school without a type is headed 其他, and one whose type has no name shows the bare type
        // code, so a tree node is not left without a caption.
        if (s.TypeName.isEmpty())
            s.TypeName = s.Type.isEmpty() ? QStringLiteral("其他") : s.Type;
        if (Text(r[4]) == Yes())
            s.Stages.insert(QStringLiteral("1"));
        if (Text(r[5]) == Yes())
            s.Stages.insert(QStringLiteral("2"));
        // Two separate flags lead to the one senior stage; either is enough, and the set keeps a
        // single "3" when both are on. A school with none of the four flags has an empty set: it
        // appears in the tree by type but under no node of the tree by stage.
        if (Text(r[6]) == Yes() || Text(r[7]) == Yes())
            s.Stages.insert(QStringLiteral("3"));
        schools.append(s);
    }
    return schools;
}

// The top level of the grade/class tree: by school type (op 11) or by stage (op 12).
struct TopNode {
    QString Code, Name;
};

// The codes must equal those ScopedSchools puts into SchoolRow::Stages, since both TreeTop and
// TreeSchools match on them. The list order is also the display order of the stage nodes.
const QList<TopNode>& Stages()
{
    static const QList<TopNode> stages{
        {QStringLiteral("1"), QStringLiteral("小学")}, {QStringLiteral("2"), QStringLiteral("初中")}, {QStringLiteral("3"), QStringLiteral("高中")}};
    return stages;
}

// Decides membership for the level below TreeTop, so byStage must be the same for both levels. By
// type a school sits under exactly one node; by stage it may sit under several, for example under
// "1" and "2" when it has both primary and junior classes.
bool UnderTopNode(const SchoolRow& s, bool byStage, const QString& code)
{
    return byStage ? s.Stages.contains(code) : s.Type == code;
}

// ---- "pub_open_query_tree"

QByteArray SchoolsWithTypes(const ProcCall& call)
{
    // The answer's column order differs from SchoolRow's: the type name comes before the school
    // name, and the type code is last.
    QList<QVariantList> rows;
    for (const SchoolRow& s : ScopedSchools(call))
        rows.append({s.Code, s.TypeName, s.Name, s.Type});
    return TextPacket(call.Db, {{QStringLiteral("XXDM"), protocol::kSchoolCodeWidth}, {QStringLiteral("XXLXSM"), 30}, {QStringLiteral("XXMC"), 60},
                                {QStringLiteral("XXLXM"), 2}},
                      rows);
}

// Returns just the nodes that have at least one school of the caller beneath them, so opening a
// node in TreeSchools finds something.
QByteArray TreeTop(const ProcCall& call, bool byStage)
{
    const QList<SchoolRow> schools = ScopedSchools(call);
    QList<QVariantList> rows;
    if (byStage) {
        // Looping over stages on the outside gives the fixed order whatever the order of schools,
        // and the break adds a stage once, at its first matching school. Schools with stages {1,
        // 2} and {2} give the nodes 小学 and 初中, and no 高中.
        for (const TopNode& stage : Stages()) {
            for (const SchoolRow& s : schools) {
                if (s.Stages.contains(stage.Code)) {
                    rows.append({stage.Code, stage.Name});
                    break;
                }
            }
        }
    } else {
        QString last;
        for (const SchoolRow& s : schools) {
            // Schools arrive sorted by type, so a repeated type is always next to its twin: types
            // 21, 21, 31 give two nodes. The test for empty rows matters when the first school has
            // no type, because its empty Type equals the initial value of last and its node would
            // otherwise be lost.
            if (!rows.isEmpty() && s.Type == last)
                continue;
            last = s.Type;
            rows.append({s.Type, s.TypeName});
        }
    }
    return TextPacket(call.Db, {{QStringLiteral("DM"), 2}, {QStringLiteral("MC"), 30}}, rows);
}

QByteArray TreeSchools(const ProcCall& call, bool byStage)
{
    // The code of the node chosen in TreeTop: a type code for operation 21, a stage code for 22.
    // An unknown code gives an empty list, not an error.
    const QString node = call.Text("code1").trimmed();
    QList<QVariantList> rows;
    for (const SchoolRow& s : ScopedSchools(call)) {
        if (UnderTopNode(s, byStage, node))
            rows.append({s.Code, s.Name});
    }
    return TextPacket(call.Db, {{QStringLiteral("XXDM"), protocol::kSchoolCodeWidth}, {QStringLiteral("XXMC"), 60}}, rows);
}

QString CurrentYear(Store& db) { return Setting(db, QLatin1String(core::kCfgSchoolYear)); }
QString CurrentTerm(Store& db) { return Setting(db, QLatin1String(core::kCfgTerm)); }

// Lists the classes or the grades of one school in the current school year and term. The school
// comes from the caller and does not pass through ScopedSchools, so RequireQuerySchool has to run
// before either query.
QByteArray ClassesOrGrades(const ProcCall& call, bool classes)
{
    const QString xxdm = call.Text("code2").trimmed();
    RequireQuerySchool(call, xxdm);
    // Both queries take these three values in the same order: school, year, term. A change to the
    // conditions of one has to keep that order or give it its own binds.
    const QVariantList binds{xxdm, CurrentYear(call.Db), CurrentTerm(call.Db)};
    if (classes) {
        const auto rows = call.Db.Rows(QStringLiteral("SELECT BJBH, BJMC, NJM FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? "
                                                      "ORDER BY NJM, BJBH"),
                                       binds);
        return TextPacket(call.Db, {{QStringLiteral("BJBH"), 8}, {QStringLiteral("BJMC"), 20}, {QStringLiteral("NJM"), 2}}, rows);
    }
    // The grade code is selected twice because the answer carries it under two names, NJDM and
    // NJM. The left join keeps a grade that has no name in MB_NJ.
    const auto rows = call.Db.Rows(QStringLiteral("SELECT G.NJM, N.NJSM, G.NJM FROM XX_NJ G LEFT JOIN MB_NJ N ON N.NJM = G.NJM "
                                                  "WHERE G.XXDM = ? AND G.XN = ? AND G.XQ = ? ORDER BY G.NJM"),
                                   binds);
    return TextPacket(call.Db, {{QStringLiteral("NJDM"), 2}, {QStringLiteral("NJSM"), 20}, {QStringLiteral("NJM"), 2}}, rows);
}

// The townships and villages are the served county's own code tables: another county's code
// gets no rows (an empty code means the served county).
bool ServedCounty(const ProcCall& call)
{
    const QString county = call.Text("code1").trimmed();
    return county.isEmpty() || county == Setting(call.Db, QLatin1String(core::kCfgCounty));
}

// For another county the answer still has its columns and simply no rows, so the caller receives a
// normal, empty table.
QByteArray Townships(const ProcCall& call)
{
    QList<QVariantList> rows;
    if (ServedCounty(call))
        rows = call.Db.Rows(QStringLiteral("SELECT XZM, XZSM FROM MB_XZ ORDER BY XZM"));
    return TextPacket(call.Db, {{QStringLiteral("XZM"), 3}, {QStringLiteral("XZSM"), 20}}, rows);
}

// With all set, every village is returned along with its township's name, and code2 is not read.
// Otherwise code2 picks one township and the name column is left out.
QByteArray Villages(const ProcCall& call, bool all)
{
    QList<QVariantList> rows;
    if (ServedCounty(call)) {
        if (all)
            rows = call.Db.Rows(QStringLiteral("SELECT H.HKSZDM, H.HKSZDSM, H.XZM, Z.XZSM FROM MB_HKSZD H "
                                               "LEFT JOIN MB_XZ Z ON Z.XZM = H.XZM ORDER BY H.HKSZDM"));
        else
            rows = call.Db.Rows(QStringLiteral("SELECT HKSZDM, HKSZDSM, XZM FROM MB_HKSZD WHERE XZM = ? ORDER BY HKSZDM"),
                                {call.Text("code2").trimmed()});
    }
    // The fourth column is added under the same condition that selects a fourth value above; the
    // two must change together.
    QList<QPair<QString, int>> columns{{QStringLiteral("HKSZDM"), 6}, {QStringLiteral("HKSZDSM"), 30}, {QStringLiteral("XZM"), 3}};
    if (all)
        columns.append({QStringLiteral("XZSM"), 20});
    return TextPacket(call.Db, columns, rows);
}

ProcResult QueryTree(const ProcCall& call)
{
    // The query page's pickers of another county's administrator read this county's trees.
    RequireQueryVisitor(call);
    // The operation numbers here must agree with the list registered in AddPickProcedures. The
    // default branch has no value to return, so it depends on UnknownOperation not coming back.
    switch (call.OpCode) {
    case 2: return ProcResult::FromPacket(SchoolsWithTypes(call));
    case 11: return ProcResult::FromPacket(TreeTop(call, false));
    case 12: return ProcResult::FromPacket(TreeTop(call, true));
    case 21: return ProcResult::FromPacket(TreeSchools(call, false));
    case 22: return ProcResult::FromPacket(TreeSchools(call, true));
    case 31: return ProcResult::FromPacket(ClassesOrGrades(call, true));
    case 32: return ProcResult::FromPacket(ClassesOrGrades(call, false));
    case 41: return ProcResult::FromPacket(Townships(call));
    case 42: return ProcResult::FromPacket(Villages(call, false));
    case 43: return ProcResult::FromPacket(Villages(call, true));
    default: UnknownOperation(call);
    }
}

// ---- "pub_open_sys_group_user"

// Bureau accounts and central schools sit in the bureau's group tree and may see it.
bool SeesBureauBranch(const SessionContext& s)
{
    return protocol::IsBureau(s.UserKind) || protocol::IsCentralSchool(s.UserKind);
}

// Guards the operations that read the bureau's groups or accounts. It tests the kind of account
// alone; whether a given group belongs to the bureau is a separate question for RequireGroupOf.
void RequireBureauBranch(const ProcCall& call)
{
    if (!SeesBureauBranch(call.Session))
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
}

const QString& BureauCode()
{
    static const QString code = QLatin1String(core::kBureauSchoolCode);
    return code;
}

// The unit a group belongs to; refused when it is not the expected one.
void RequireGroupOf(const ProcCall& call, const QString& groupId, const QString& unit)
{
    const QVariant owner = call.Db.Scalar(
        QStringLiteral("SELECT XXDM FROM %1 WHERE GROUP_ID = ?").arg(QLatin1String(rights::kGroupTable)), {groupId});
    // An invalid value means that no group has this id, which gets its own message. A group whose
    // XXDM is null passes this test, becomes empty text below and is refused as belonging to
    // another unit.
    if (!owner.isValid())
        throw AppError(QStringLiteral("用户组不存在"));
    if (Text(owner) != unit)
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
}

// Reads one level of the tree, the direct children of parent. It checks no rights itself: callers
// must first confirm that the caller may see the unit. The condition on XXDM keeps groups of other
// units out even where they share the parent id, as top-level groups do.
QByteArray GroupRows(const ProcCall& call, const QString& unit, const QString& parent)
{
    const auto rows = call.Db.Rows(QStringLiteral("SELECT GROUP_ID, GROUP_NM FROM %1 WHERE XXDM = ? AND PARENT_ID = ? "
                                                  "ORDER BY GROUP_ORDER, GROUP_NM")
                                       .arg(QLatin1String(rights::kGroupTable)),
                                   {unit, parent});
    return TextPacket(call.Db, {{QStringLiteral("GROUP_ID"), 36}, {QStringLiteral("GROUP_NM"), 50}}, rows);
}

QString KindName(const QString& kind)
{
    static const QStringList names{QString(), QStringLiteral("教育局管理员"), QStringLiteral("教育局用户"),
                                   QStringLiteral("学校管理员"), QStringLiteral("学校用户"), QStringLiteral("中心校管理员")};
    // The kind is used as an index, with an empty entry at 0 so that "1" meets the first name: "5"
    // gives 中心校管理员. Text that is not a number converts to 0 and, like "6" or a negative value,
    // gives an empty name.
    const int k = kind.toInt();
    return k > 0 && k < names.size() ? names[k] : QString();
}

// The user rows of the pickers: ID (a running number), names, kind, key and the tick column.
QByteArray UserRows(const ProcCall& call, const QString& where, const QVariantList& binds)
{
    // The where text is inserted into the SQL as it is, so it must be built from fixed text with
    // placeholders, refer to the user table as U, and have its values in binds in the order of the
    // placeholders.
    const auto rows = call.Db.Rows(QStringLiteral("SELECT U.USER_ID, U.USER_FULL_NM, U.USER_NM, U.USERLXM FROM %1 U WHERE %2 "
                                                  "ORDER BY U.USERLXM, U.USER_NM")
                                       .arg(QLatin1String(core::kUserTable), where),
                                   binds);
    QList<TFieldDef> fields{Field(QStringLiteral("ID"), ColumnType::Integer),
                            Field(QStringLiteral("USER_FULL_NM"), ColumnType::Text, 30),
                            Field(QStringLiteral("USER_NM"), ColumnType::Text, 30),
                            Field(QStringLiteral("USERLXSM"), ColumnType::Text, 10),
                            Field(QStringLiteral("USER_ID"), ColumnType::Text, 36),
                            Field(QStringLiteral("USERLXM"), ColumnType::Text, 1),
                            Field(QStringLiteral("SELECT"), ColumnType::Integer)};
    fields.last().ClientOnly = true; // the pickers' own tick, never sent back
    const QList<ColumnType> types{ColumnType::Integer, ColumnType::Text, ColumnType::Text, ColumnType::Text,
                                  ColumnType::Text,    ColumnType::Text, ColumnType::Integer};
    QList<QVariantList> out;
    int id = 0;
    // The values are rearranged from the query's order into that of the field list. ID counts from
    // 1 in the sorted order, so it identifies a row within this answer only; USER_ID is the
    // lasting key. The tick starts at 0.
    for (const QVariantList& r : rows)
        out.append({++id, Text(r[1]), Text(r[2]), KindName(Text(r[3])), Text(r[0]), Text(r[3]), 0});
    return Packet(call.Db, fields, types, out);
}

// The ids of a group and of every group below it: a parent group's members sit in its sub-groups.
QStringList GroupAndBelow(Store& db, const QString& groupId)
{
    QStringList all{groupId};
    // The list is also the work queue: children are appended while the loop walks it, so size()
    // must be read again on each pass. The contains test keeps a group that is its own ancestor
    // from being queued again. The limit stops the search after 1000 groups have been expanded, at
    // one query each; ids already found stay in the result.
    for (int i = 0; i < all.size() && i < 1000; ++i) {
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT GROUP_ID FROM %1 WHERE PARENT_ID = ?")
                                                 .arg(QLatin1String(rights::kGroupTable)),
                                             {all[i]})) {
            const QString child = Text(r[0]);
            if (!all.contains(child))
                all.append(child);
        }
    }
    return all;
}

QByteArray GroupMembers(const ProcCall& call, const QString& groupId)
{
    // The list always holds at least the group itself, so the IN clause below is not empty.
    // Selecting users through a subquery, not a join, returns a user once even if they belong to
    // several of these groups.
    const QStringList groups = GroupAndBelow(call.Db, groupId);
    QVariantList binds;
    for (const QString& g : groups)
        binds.append(g);
    return UserRows(call,
                    QStringLiteral("U.USER_ID IN (SELECT M.USER_ID FROM %1 M WHERE M.GROUP_ID IN (%2))")
                        .arg(QLatin1String(rights::kGroupUserTable), Marks(int(binds.size()))),
                    binds);
}

// The bureau's fixed groups answer by account kind: their members are the accounts of that kind.
QByteArray AccountsOfKinds(const ProcCall& call, const QStringList& kinds)
{
    // SXM is bound first because its placeholder comes before the kinds in the condition. It is
    // taken from the session, not from the request, so the caller cannot choose a different one.
    QVariantList binds{call.Session.SXM};
    for (const QString& k : kinds)
        binds.append(k);
    return UserRows(call, QStringLiteral("U.SXM = ? AND U.USERLXM IN (%1)").arg(Marks(int(kinds.size()))), binds);
}

// The top level of the many-user picker: the bureau's branch and the types of the caller's schools.
QByteArray UserTreeTop(const ProcCall& call)
{
    QList<QVariantList> rows;
    if (SeesBureauBranch(call.Session)) {
        QString name = Text(call.Db.Scalar(QStringLiteral("SELECT JYJMC FROM %1 WHERE SXM = ?").arg(QLatin1String(core::kBureauTable)),
                                           {call.Session.SXM}));
        // The bureau's row goes first and shares its columns with the school types below. If no
        // name is found, a general caption takes its place.
        rows.append({kBureauBranch, name.isEmpty() ? QStringLiteral("教育局") : name});
    }
    QString last;
    // TreeTop can tell the first school by its empty rows, but here the bureau's row may already
    // be present. A separate flag is needed so that a leading school without a type still gets its
    // node.
    bool any = false;
    for (const SchoolRow& s : ScopedSchools(call)) {
        if (any && s.Type == last)
            continue;
        any = true;
        last = s.Type;
        rows.append({s.Type, s.TypeName});
    }
    return TextPacket(call.Db, {{QStringLiteral("XXLXM"), 2}, {QStringLiteral("XXLXSM"), 60}}, rows);
}

// Each case settles the caller's rights before it reads groups or accounts. Where both a school
// and a group are given, the school is checked against the session first and the group against the
// school second; the group check alone would say nothing about the caller.
ProcResult GroupUser(const ProcCall& call)
{
    const QString school = call.Text("school").trimmed();
    const QString group = call.Text("group").trimmed();
    const QString type = call.Text("type").trimmed();
    const QString parent = call.Text("parent").trimmed();
    switch (call.OpCode) {
    case 1:
        return ProcResult::FromPacket(UserTreeTop(call));
    case 2: { // schools of a type
        QList<QVariantList> rows;
        for (const SchoolRow& s : ScopedSchools(call)) {
            // No separate rights check is needed, since the type merely narrows the list of
            // schools already in the caller's scope.
            if (s.Type == type)
                rows.append({s.Code, s.Name});
        }
        return ProcResult::FromPacket(TextPacket(call.Db, {{QStringLiteral("XXDM"), protocol::kSchoolCodeWidth}, {QStringLiteral("XXMC"), 60}}, rows));
    }
    case 3: // groups of a school below a node
        rights::RequireSchoolScope(call, school);
        // A group id from the request is looked up to confirm that it belongs to the school just
        // checked. The top marker is exempt, having no row to look up.
        if (parent != kTopParent)
            RequireGroupOf(call, parent, school);
        return ProcResult::FromPacket(GroupRows(call, school, parent.isEmpty() ? kTopParent : parent));
    case 4: // every account of a school
        rights::RequireSchoolScope(call, school);
        return ProcResult::FromPacket(UserRows(call, QStringLiteral("U.XXDM = ?"), {school}));
    case 5: // members of a group: a school's or, without a school, the bureau's
        if (school.isEmpty()) {
            RequireBureauBranch(call);
            RequireGroupOf(call, group, BureauCode());
        } else {
            rights::RequireSchoolScope(call, school);
            RequireGroupOf(call, group, school);
        }
        return ProcResult::FromPacket(GroupMembers(call, group));
    case 11: // groups of the bureau's branch
        RequireBureauBranch(call);
        if (parent != kTopParent)
            RequireGroupOf(call, parent, BureauCode());
        return ProcResult::FromPacket(GroupRows(call, BureauCode(), parent.isEmpty() ? kTopParent : parent));
    case 12:
    case 13:
    case 14:
    case 15: {
        RequireBureauBranch(call);
        // The index is the operation number less 12, so the order of the entries is part of the
        // protocol. Operation 14 takes entry 2, the kind "5"; operation 15 takes entry 3, the
        // three kinds together.
        static const QList<QStringList> kinds{{QStringLiteral("1")},
                                              {QStringLiteral("2")},
                                              {QStringLiteral("5")},
                                              {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")}};
        return ProcResult::FromPacket(AccountsOfKinds(call, kinds[call.OpCode - 12]));
    }
    case 21: { // every group of a school, parents first
        rights::RequireSchoolScope(call, school);
        const auto rows = call.Db.Rows(QStringLiteral("SELECT GROUP_ID, GROUP_NM, PARENT_ID FROM %1 WHERE XXDM = ? "
                                                      "ORDER BY GROUP_ORDER, GROUP_NM")
                                           .arg(QLatin1String(rights::kGroupTable)),
                                       {school});
        return ProcResult::FromPacket(TextPacket(
            call.Db, {{QStringLiteral("GROUP_ID"), 36}, {QStringLiteral("GROUP_NM"), 50}, {QStringLiteral("FATHER_ID"), 36}}, rows));
    }
    default:
        UnknownOperation(call);
    }
}

// Plain character pointers, so the seed table can be a constant array. Name holds UTF-8 text and
// has to be converted with fromUtf8; Code and Py are plain Latin letters and digits.
struct SchoolType {
    const char* Code;
    const char* Name;
    const char* Py;
};

} // namespace

// XXLXM is the key, so ScopedSchools's join finds at most one name per school and cannot duplicate
// a school. Its width of 2 matches the type columns in the answers.
void AddPickTables(Schema& schema)
{
    // The names of the school types that head the school trees.
    schema.AddTable(QStringLiteral("MB_XXLX"))
        .Text(QStringLiteral("XXLXM"), 2, NotNull)
        .Text(QStringLiteral("XXLXSM"), 30)
        .Text(QStringLiteral("PY"), 10)
        .Key({QStringLiteral("XXLXM")});
}

void AddPickProcedures(ProcedureRegistry& registry)
{
    // Both procedures ask for the login right alone; what a session may see is narrowed inside the
    // handlers. A new operation has to be added both to the list here and to the handler's switch.
    // Only the query tree is opened to other counties, which is why QueryTree begins with its
    // visitor check.
    const QString login = QLatin1String(rights::kRightLogin);
    registry.Add(Procedure(protocol::pub_open_query_tree::Proc, login).Open({2, 11, 12, 21, 22, 31, 32, 41, 42, 43}, QueryTree).FromOtherCounty());
    registry.Add(Procedure(protocol::pub_open_sys_group_user::Proc, login).Open({1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 21}, GroupUser));
}

void SeedPickDemo(Store& db)
{
    // A schema built without AddPickTables has no such table, and the seed then does nothing.
    if (!db.GetSchema().Table(QStringLiteral("MB_XXLX")))
        return;
    static const SchoolType types[] = {
        // Only types the school-code page's class-kind table knows: a new school of another
        // type could tick no kind of class and so never set up its grades.
        {"11", "幼儿园", "YEY"},   {"21", "小学", "XX"},         {"22", "小学教学点", "XXJXD"},
        {"24", "高级中学", "GJZX"}, {"31", "初级中学", "CJZX"}, {"41", "特殊教育学校", "TSJYXX"},
    };
    // Prepared once and run for each type with the values in column order. The rows are inserted
    // without looking for existing ones, so the table must not yet contain these key values.
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO MB_XXLX (XXLXM, XXLXSM, PY) VALUES (?, ?, ?)"));
    for (const SchoolType& t : types)
        db.Run(insert, {QLatin1String(t.Code), QString::fromUtf8(t.Name), QLatin1String(t.Py)});
}

} // namespace server::procs
