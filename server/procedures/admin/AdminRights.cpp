// The rights pages' procedures: function grants of a group or user ("open_sys_right_func"), the
// classes a teacher manages per function ("open_sys_right_class"), grade entry by course and by
// module ("open_sys_right_cj", "open_sys_right_mk") and the bureau's managed schools
// ("open_sys_right_school"). The pages save their grant rows as change sets, which the rights
// model checks row by row; what is written here (copies, initialisations) holds to the same rules.
#include "server/procedures/admin/Admin.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Admin.h"
#include "protocol/UserKind.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "server/rights/GradeGrants.h"
#include "protocol/SchoolCode.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace server::procs::admin {

namespace {

namespace rf = protocol::open_sys_right_func;
namespace rc = protocol::open_sys_right_class;
namespace rg = protocol::open_sys_right_grade;
namespace rs = protocol::open_sys_right_school;
using T = ColumnType;


// Builds the inside of an SQL IN list, for example "3,7" for the ids 3 and 7. An empty list gives
// "-1", because "IN ()" is not valid SQL; the query then runs and finds nothing as long as no
// function has the id -1.
QString Ids(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return parts.isEmpty() ? QStringLiteral("-1") : parts.join(u',');
}

// Function rows (CPN_ID, CPN_NM, PARENT_FOLDER_ID) of these ids in the catalogue's order.
QByteArray FunctionRows(Store& db, const QSet<int>& ids)
{
    // A QSet has no fixed order, so sorting gives the same SQL text for the same ids. The order of
    // the result comes from CPN_ORDER, not from here.
    QList<int> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return SelectPacket(db, {{"CPN_ID", "CPN_ID", T::Integer}, {"CPN_NM", "CPN_NM", T::Text, 60}, {"PARENT_FOLDER_ID", "PARENT_FOLDER_ID", T::Integer}},
                        QStringLiteral("FROM %1 WHERE APP_ID = ? AND CPN_ID IN (%2) ORDER BY CPN_ORDER").arg(QLatin1String(rights::kFunctionTable), Ids(sorted)),
                        {QLatin1String(rights::kAppId)});
}

// Returns the grants stored directly for this id, without anything inherited. The pair of id and
// SFUSER must belong together, as RequireTarget answers it. Repeated rows for one function
// collapse in the set.
QSet<int> GrantedTo(Store& db, const QString& id, const QString& sfuser)
{
    QSet<int> ids;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT CPN_ID FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND APP_ID = ?")
                                             .arg(QLatin1String(rights::kRightFuncTable)),
                                         {id, sfuser, QLatin1String(rights::kAppId)}))
        ids.insert(r[0].toInt());
    return ids;
}

// The functions a user receives through his groups and their parent groups, folders included:
// what his kind may not hold he does not receive, and a folder left empty by it is not shown.
QSet<int> GroupFunctions(Store& db, const QString& userId)
{
    const QString kind = TextOf(db.Scalar(QStringLiteral("SELECT USERLXM FROM %1 WHERE USER_ID = ?").arg(Users()), {userId}));
    // Maps each function to its folder, so the loop below can climb without searching the
    // catalogue again.
    QHash<int, int> parents;
    for (const rights::FunctionNode& n : rights::FunctionCatalogue())
        parents.insert(n.Id, n.ParentId);
    QSet<int> ids;
    // The recursive part starts at the user's groups and adds parents until "-1". UNION drops
    // groups already found, which also ends the recursion if parent links form a circle. SFUSER is
    // bound to No(), so the user's own grants are not part of the result.
    const auto rows = db.Rows(QStringLiteral("WITH RECURSIVE G(ID) AS (SELECT GROUP_ID FROM %1 WHERE USER_ID = ? "
                                             "UNION SELECT P.PARENT_ID FROM %2 P JOIN G ON P.GROUP_ID = G.ID WHERE P.PARENT_ID <> '-1') "
                                             "SELECT CPN_ID FROM %3 WHERE APP_ID = ? AND SFUSER = ? AND GROUP_USER_ID IN (SELECT ID FROM G)")
                                  .arg(QLatin1String(rights::kGroupUserTable), QLatin1String(rights::kGroupTable),
                                       QLatin1String(rights::kRightFuncTable)),
                              {userId, QLatin1String(rights::kAppId), No()});
    bool left = false;
    for (const QVariantList& r : rows) {
        // Skipped functions are remembered, because their folders may now have nothing to show.
        if (!protocol::MayHoldFunction(r[0].toInt(), kind)) {
            left = true;
            continue;
        }
        // Adds the function and each folder above it. The climb stops at an id already in the set,
        // since its folders were added with it, and at an id the catalogue does not know. If
        // function 12 lies in folder 10 and that in folder 1, the first pass adds 12, 10 and 1;
        // function 13 in folder 10 then adds only 13.
        for (int id = r[0].toInt(); parents.contains(id) && !ids.contains(id); id = parents.value(id))
            ids.insert(id);
    }
    // A folder can be in the set through a grant row of its own while the functions below it were
    // skipped. Without a skipped function this pass is not needed.
    if (left)
        rights::DropEmptyFolders(ids);
    return ids;
}

// A session of the account, as the rights model reads a user's functions.
SessionContext AccountSession(Store& db, const QString& userId)
{
    // Only the six fields read below are set; the rest of the session keeps its defaults. It
    // serves to ask the rights model about an account other than the caller's.
    SessionContext s;
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT USER_ID, USER_NM, USERLXM, XXDM, SXM, USER_FULL_NM FROM %1 WHERE USER_ID = ?").arg(Users()), {userId});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("用户不存在"));
    s.UserId = TextOf(rows[0][0]);
    s.LoginName = TextOf(rows[0][1]);
    s.UserKind = TextOf(rows[0][2]);
    s.XXDM = TextOf(rows[0][3]);
    s.SXM = TextOf(rows[0][4]);
    s.FullName = TextOf(rows[0][5]);
    return s;
}

// The grant target of a page: a group of the school or a user of it; answers SFUSER.
QString RequireTarget(Store& db, const QString& xxdm, const QString& id)
{
    // The group lookup comes first and includes the school. Whatever is not a group of this school
    // must pass as one of its users, so a group of another school ends in the message about a
    // missing user.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_ID = ? AND XXDM = ?").arg(QLatin1String(rights::kGroupTable)), {id, xxdm}).isNull())
        return No();
    RequireUserOf(db, xxdm, id);
    return Yes();
}

// The function queries bind the constant and not the request's value, so a request for another
// application is refused here and not answered with this one's data.
void RequireApp(const ProcCall& call)
{
    if (call.Text("app").trimmed() != QLatin1String(rights::kAppId))
        throw AppError(QStringLiteral("应用程序编号不正确"));
}

// A grant target as the system log names it: a user's login, a group's name.
QString RecordName(Store& db, const QString& id, const QString& sfuser)
{
    // The flag decides which table is read, so it has to be the one RequireTarget gave for this
    // id.
    return sfuser == Yes() ? TextOf(db.Scalar(QStringLiteral("SELECT USER_NM FROM %1 WHERE USER_ID = ?").arg(Users()), {id}))
                           : TextOf(db.Scalar(QStringLiteral("SELECT GROUP_NM FROM %1 WHERE GROUP_ID = ?").arg(Groups()), {id}));
}

// Op 32: the source user's own grants join the target's, only those the caller holds himself.
void CopyFunctions(const ProcCall& call, const QString& xxdm)
{
    // The copy only adds: what the target already holds stays, and grants the source lacks are not
    // withdrawn. The source is looked up among the users only, while the target may be a group or
    // a user.
    Store& db = call.Db;
    const SessionContext& s = call.Session;
    // This comes on top of RequireAdminOf, which RightFunc has already run for the target's
    // school.
    if (!protocol::IsBureauAdmin(s.UserKind) && !protocol::IsSchoolAdmin(s.UserKind))
        throw AppError(QString::fromUtf8(rights::kAdminOnly));
    const QString target = call.Text("a").trimmed();
    const QString sfuser = RequireTarget(db, xxdm, target);
    const QString source = call.Text("b").trimmed();
    // The source may belong to another school than the target, so its unit is read from its own
    // row and checked for scope separately. An empty unit is treated as a missing account.
    const QString unit = TextOf(db.Scalar(QStringLiteral("SELECT XXDM FROM %1 WHERE USER_ID = ?").arg(Users()), {source}));
    if (unit.isEmpty())
        throw AppError(QStringLiteral("用户不存在"));
    rights::RequireSchoolScope(call, unit);
    const QSet<int> held = rights::EffectiveFunctions(db, s);
    // Read once before the loop. That is enough to prevent duplicate rows, because the source's
    // ids form a set and no id comes up twice.
    const QSet<int> has = GrantedTo(db, target, sfuser);
    const QString table = QLatin1String(rights::kRightFuncTable);
    // A group has no kind, so the test by kind applies to user targets only. For group grants,
    // GroupFunctions makes the same test when the functions of a member are read.
    const QString targetKind = sfuser == Yes() ? TextOf(db.Scalar(QStringLiteral("SELECT USERLXM FROM %1 WHERE USER_ID = ?").arg(Users()), {target}))
                                               : QString();
    for (int id : GrantedTo(db, source, Yes())) {
        // Functions that fail a test are passed over without an error. If the source has 5, 6 and
        // 7, the caller holds 5 and 6 and the target already has 5, only 6 can be added, and only
        // if it is grantable, open to the caller's side and allowed for the target's kind.
        if (!held.contains(id) || has.contains(id) || !protocol::IsGrantableFunction(id)
            || (!protocol::IsBureau(s.UserKind) && protocol::IsBureauOnlyFunction(id))
            || (sfuser == Yes() && !protocol::MayHoldFunction(id, targetKind)))
            continue;
        const QString guid = NewGuid();
        // The change log takes its values from this map and not from the INSERT, so a column added
        // to one must be added to the other.
        const QVariantMap row{{QStringLiteral("GUID_ID"), guid},     {QStringLiteral("GROUP_USER_ID"), target},
                              {QStringLiteral("SFUSER"), sfuser},    {QStringLiteral("CPN_ID"), id},
                              {QStringLiteral("APP_ID"), QLatin1String(rights::kAppId)},
                              {QStringLiteral("LRR"), s.FullName},   {QStringLiteral("LRRQ"), Today(db)}};
        db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, GROUP_USER_ID, SFUSER, CPN_ID, APP_ID, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?)").arg(table),
                {guid, target, sfuser, id, QLatin1String(rights::kAppId), s.FullName, Today(db)});
        LogRow(db, s, table, guid, QStringLiteral("I"), row);
    }
    // One entry for the whole copy, written even if every function was passed over.
    rights::WriteSystemLog(db, s, QString::fromUtf8(rights::kEventRightsCopied), RecordName(db, target, sfuser));
}

// The school and application checks stand before the switch, so they hold for each operation. The
// single operations then verify their own target through RequireTarget.
ProcResult RightFunc(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school").trimmed();
    RequireAdminOf(call, xxdm);
    RequireApp(call);
    const QString a = call.Text("a").trimmed();
    switch (call.OpCode) {
    case rf::Grantable: {
        QSet<int> grantable = rights::EffectiveFunctions(db, call.Session);
        const bool bureau = protocol::IsBureau(call.Session.UserKind);
        // The caller can offer what he holds himself, less the functions nobody may grant and,
        // outside the bureau, those reserved for it. CopyFunctions tests the same conditions, so
        // the list shown and the copy agree.
        grantable.removeIf([bureau](int id) { return !protocol::IsGrantableFunction(id) || (!bureau && protocol::IsBureauOnlyFunction(id)); });
        return ProcResult::FromPacket(FunctionRows(db, grantable));
    }
    case rf::Granted:
        // RequireTarget is evaluated as an argument, so the id is verified before any grant is
        // read.
        return ProcResult::FromPacket(FunctionRows(db, GrantedTo(db, a, RequireTarget(db, xxdm, a))));
    case rf::ViaGroups:
        // RequireTarget answers Yes() for users only, so a group is refused here; the query behind
        // this operation starts from a user's memberships.
        if (RequireTarget(db, xxdm, a) != Yes())
            throw AppError(QStringLiteral("请选择用户"));
        return ProcResult::FromPacket(FunctionRows(db, GroupFunctions(db, a)));
    case rf::Rows:
        // Unlike the operation for granted functions, this returns the stored rows with their
        // keys, without names or folders from the catalogue.
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT * FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND APP_ID = ?")
                                                         .arg(QLatin1String(rights::kRightFuncTable)),
                                                     {a, RequireTarget(db, xxdm, a), QLatin1String(rights::kAppId)}));
    case rf::AdminGranted:
    case rf::AdminRows: {
        // The table read here has no school condition in either query, so RequireAdminOf for one
        // school is not enough.
        if (!protocol::IsBureauAdmin(call.Session.UserKind))
            throw AppError(QStringLiteral("只有教育局管理员才能进行此操作"));
        const QString table = QLatin1String(rights::kAdminFuncTable);
        if (call.OpCode == rf::AdminRows)
            return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT * FROM %1 WHERE APP_ID = ?").arg(table), {QLatin1String(rights::kAppId)}));
        QSet<int> ids;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT CPN_ID FROM %1 WHERE APP_ID = ?").arg(table), {QLatin1String(rights::kAppId)}))
            ids.insert(r[0].toInt());
        return ProcResult::FromPacket(FunctionRows(db, ids));
    }
    case rf::CopySources: {
        // The accounts of the school (of the bureau) beside the target, with the number of their own grants.
        const QString target = call.Text("b").trimmed();
        // Here "b" names the target to be left out of the list, while CopyFunctions reads the
        // target from "a" and the source from "b". The window function orders as the query does,
        // so ID runs 1, 2, 3 down the rows. The LEFT JOIN keeps accounts whose kind has no entry
        // in the code table.
        return ProcResult::FromPacket(SelectPacket(
            db,
            {{"ROW_NUMBER() OVER (ORDER BY u.USER_NM)", "ID", T::Integer},
             {"u.USER_ID", "USER_ID", T::Text, 36},
             {"u.USER_NM", "USER_NM", T::Text, 30},
             {"u.USER_FULL_NM", "USER_FULL_NM", T::Text, 30},
             {"k.USERLXSM", "USERLXSM", T::Text, 20},
             {QStringLiteral("(SELECT COUNT(*) FROM %1 r WHERE r.GROUP_USER_ID = u.USER_ID AND r.SFUSER = ?)")
                  .arg(QLatin1String(rights::kRightFuncTable)),
              "USER_RIGHT", T::Integer}},
            QStringLiteral("FROM %1 u LEFT JOIN MB_USERLX k ON k.USERLXM = u.USERLXM WHERE u.XXDM = ? AND u.USER_ID <> ? ORDER BY u.USER_NM").arg(Users()),
            {Yes(), xxdm, target}));
    }
    default: // rf::Copy
        // The copy is the default branch, so a new operation needs a case of its own above or it
        // would run as a copy. The answer lists the target's grants as they stand after it.
        CopyFunctions(call, xxdm);
        return ProcResult::FromPacket(FunctionRows(db, GrantedTo(db, a, RequireTarget(db, xxdm, a))));
    }
}

// ---- Class-managed functions: SYS_RIGHT_CLASS

struct Term {
    QString XN, XQ;
};

// Both values are settings and can change between requests. A handler reads them once and passes
// them on, so the queries of one request work on the same term.
Term CurrentTerm(Store& db)
{
    return {Setting(db, QLatin1String(core::kCfgSchoolYear)), Setting(db, QLatin1String(core::kCfgTerm))};
}

// The teacher the class and grade-entry pages work on: an ordinary account of the school.
SessionContext RequireTeacher(Store& db, const QString& xxdm, const QString& userId)
{
    // AccountSession does not check the school, so membership has to be established first.
    RequireUserOf(db, xxdm, userId);
    const SessionContext teacher = AccountSession(db, userId);
    // RequireUserOf lets a central school's account through for the bureau's unit; the kind is
    // therefore tested on its own.
    if (!protocol::IsSchool(teacher.UserKind))
        throw AppError(QStringLiteral("只能为学校用户设置班级和成绩录入权限"));
    return teacher;
}

// The class-managed functions the teacher holds, in the catalogue's order.
QList<int> ManagedFunctions(Store& db, const SessionContext& teacher)
{
    // The functions are those of the teacher, not of the caller. Walking the catalogue and not the
    // set keeps its order in the result.
    const QSet<int> held = rights::EffectiveFunctions(db, teacher);
    QList<int> ids;
    for (const rights::FunctionNode& n : rights::FunctionCatalogue()) {
        if (n.ClassManaged && held.contains(n.Id))
            ids << n.Id;
    }
    return ids;
}

QString ClassGrants()
{
    return QLatin1String(rights::kRightClassTable);
}

// Does not look for an existing row: SetClassGrants tests that before each call. The log entry
// names the user, function and class only, not the fixed columns.
void InsertClassGrant(const ProcCall& call, const QString& userId, int cpnId, const QString& bjbh)
{
    const QString guid = NewGuid();
    call.Db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, GROUP_USER_ID, SFUSER, CPN_ID, BJBH, BS, ISSEND, LRR, LRRQ) "
                                "VALUES (?, ?, ?, ?, ?, '1', '1', ?, ?)")
                     .arg(ClassGrants()),
                 {guid, userId, Yes(), cpnId, bjbh, call.Session.FullName, Today(call.Db)});
    LogRow(call.Db, call.Session, ClassGrants(), guid, QStringLiteral("I"),
           {{QStringLiteral("GROUP_USER_ID"), userId}, {QStringLiteral("CPN_ID"), cpnId}, {QStringLiteral("BJBH"), bjbh}});
}

// Replaces the teacher's classes of each function with the classes given.
void SetClassGrants(const ProcCall& call, const QString& userId, const QList<int>& functions, const QStringList& classes)
{
    // Works by difference, so rows that stay keep their GUID and leave no log entry. If a function
    // has classes 01 and 02 and the list is 02 and 03, 01 is deleted, 02 is untouched and 03 is
    // inserted. An empty list removes all the teacher's classes of these functions.
    Store& db = call.Db;
    for (int cpnId : functions) {
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT GUID_ID, BJBH FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND CPN_ID = ?")
                                                 .arg(ClassGrants()),
                                             {userId, Yes(), cpnId})) {
            if (classes.contains(TextOf(r[1])))
                continue;
            db.Exec(QStringLiteral("DELETE FROM %1 WHERE GUID_ID = ?").arg(ClassGrants()), {r[0]});
            LogRow(db, call.Session, ClassGrants(), TextOf(r[0]), QStringLiteral("D"), {{QStringLiteral("BJBH"), r[1]}, {QStringLiteral("CPN_ID"), cpnId}});
        }
        for (const QString& bjbh : classes) {
            // Asked again for each class, so a class that appears twice in the list is inserted
            // once.
            if (db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND CPN_ID = ? AND BJBH = ?").arg(ClassGrants()),
                          {userId, Yes(), cpnId, bjbh})
                    .isNull())
                InsertClassGrant(call, userId, cpnId, bjbh);
        }
    }
}

// QList::value answers a null value for a row that is too short, where an index would be out of
// range.
QStringList Column(const QList<QVariantList>& rows, int column = 0)
{
    QStringList values;
    for (const QVariantList& r : rows)
        values << TextOf(r.value(column));
    return values;
}

// The classes of the school in the term whose head teacher (BZRM) is the teacher.
QStringList LedClasses(Store& db, const SessionContext& teacher, const Term& t)
{
    // BZRM is compared with the account's full name and not with its login or id, so the two must
    // be spelled alike. A new school year or term has its own class rows, and the result changes
    // with it.
    return Column(db.Rows(QStringLiteral("SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND BZRM = ? ORDER BY BJBH"),
                          {teacher.XXDM, t.XN, t.XQ, teacher.FullName}));
}

// The teacher, the term and his class-managed functions are determined once, after the checks, and
// used by the operations below. Nothing is written for a teacher who fails RequireTeacher.
ProcResult RightClass(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school").trimmed();
    RequireAdminOf(call, xxdm);
    RequireApp(call);
    const SessionContext teacher = RequireTeacher(db, xxdm, call.Text("user").trimmed());
    const Term t = CurrentTerm(db);
    const QList<int> functions = ManagedFunctions(db, teacher);
    // Operations that only read leave no entry. The definition's Writes flag decides, so both
    // writing operations are covered by this one call.
    if (const OpDef* op = call.Def->FindOp(call.OpCode); op && op->Writes)
        rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventRightsChanged), teacher.LoginName);
    switch (call.OpCode) {
    // A teacher without class-managed functions gets an empty table, because Ids turns the empty
    // list into "-1".
    case rc::Functions:
        return ProcResult::FromPacket(SelectPacket(db, {{"CPN_ID", "CPN_ID", T::Integer}, {"CPN_NM", "CPN_NM", T::Text, 60}},
                                                   QStringLiteral("FROM %1 WHERE APP_ID = ? AND CPN_ID IN (%2) ORDER BY CPN_ORDER")
                                                       .arg(QLatin1String(rights::kFunctionTable), Ids(functions)),
                                                   {QLatin1String(rights::kAppId)}));
    case rc::Grants:
        // The inner join to the current term supplies the class name and also leaves out grants
        // for classes that do not exist in this term. The operation that returns the stored rows
        // still includes them.
        return ProcResult::FromPacket(SelectPacket(db, {{"r.CPN_ID", "CPN_ID", T::Integer}, {"b.BJMC", "BJMC", T::Text, 20}, {"r.BJBH", "BJBH", T::Text, 8}},
                                                   QStringLiteral("FROM %1 r JOIN XX_BJ b ON b.BJBH = r.BJBH AND b.XN = ? AND b.XQ = ? "
                                                                  "WHERE r.GROUP_USER_ID = ? AND r.SFUSER = ? ORDER BY r.CPN_ID, r.BJBH")
                                                       .arg(ClassGrants()),
                                                   {t.XN, t.XQ, teacher.UserId, Yes()}));
    case rc::Classes:
        // Lists the whole school's classes of the term, whatever the teacher holds. The constant 0
        // gives the page a selection column that starts unset.
        return ProcResult::FromPacket(SelectPacket(db,
                                                   {{"0", "Select", T::Integer}, {"BJBH", "BJBH", T::Text, 8}, {"BJMC", "BJMC", T::Text, 20},
                                                    {"XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth}, {"BZRM", "BZRM", T::Text, 30}},
                                                   QStringLiteral("FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"), {xxdm, t.XN, t.XQ}));
    case rc::Rows:
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT * FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND CPN_ID = ?").arg(ClassGrants()),
                                                     {teacher.UserId, Yes(), call.Int("function")}));
    case rc::CopyToAll: {
        const int from = call.Int("function");
        // The source must be one of the teacher's own class-managed functions. Without this test a
        // wrong number would usually find no classes, and the copy would then clear all his other
        // functions.
        if (!functions.contains(from))
            throw AppError(QStringLiteral("功能%1不能设置管理班级").arg(from));
        const QStringList classes = Column(db.Rows(QStringLiteral("SELECT BJBH FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND CPN_ID = ?").arg(ClassGrants()),
                                                   {teacher.UserId, Yes(), from}));
        // The source function is taken out so that its rows stay as they are. With functions 11,
        // 12 and 13 and 12 as source, 11 and 13 end with exactly the classes of 12; if 12 has
        // none, both are emptied.
        QList<int> others = functions;
        others.removeAll(from);
        SetClassGrants(call, teacher.UserId, others, classes);
        return ProcResult::FromStrings({QStringLiteral("1")});
    }
    default: // rc::HeadTeacher
        // Each managed function ends with exactly the classes he leads this term. If he leads
        // none, his class grants for these functions are all removed.
        SetClassGrants(call, teacher.UserId, functions, LedClasses(db, teacher, t));
        return ProcResult::FromStrings({QStringLiteral("1")});
    }
}

// ---- Grade entry: SYS_RIGHT_CJ by course (MKM "*") and by module

QString GradeGrants()
{
    return QLatin1String(rights::kRightGradeTable);
}

// Both grade-entry procedures share RightGrade and its helpers, and the name of the called
// procedure is what tells them apart. Anything but the module procedure is treated as the course
// page.
bool ByModule(const ProcCall& call)
{
    return call.Def->Name.compare(QLatin1String(protocol::open_sys_right_mk::Proc.Name), Qt::CaseInsensitive) == 0;
}

// A grant of the page's kind: the course page's rows have MKM "*", the module page's a module.
QString KindCondition(const ProcCall& call)
{
    // The two conditions split one table between the pages. Every read and delete of a page must
    // include it, or one page would show or remove the other's grants. The text has no
    // placeholder, so it does not shift the bound values.
    return ByModule(call) ? QStringLiteral("MKM <> '*'") : QStringLiteral("MKM = '*'");
}

// One grant: a class, a course and a module, where "*" as module stands for a grant made on the
// course page.
struct Grant {
    QString Bjbh, Xkm, Mkm;
};

// Inserts without looking for an equal row; AddGradeGrants makes that test first.
void InsertGradeGrant(const ProcCall& call, const QString& userId, const Grant& g)
{
    const QString guid = NewGuid();
    call.Db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, GROUP_USER_ID, SFUSER, BJBH, XKM, MKM, BS, ISSEND, LRR, LRRQ) "
                                "VALUES (?, ?, ?, ?, ?, ?, '1', '1', ?, ?)")
                     .arg(GradeGrants()),
                 {guid, userId, Yes(), g.Bjbh, g.Xkm, g.Mkm, call.Session.FullName, Today(call.Db)});
    LogRow(call.Db, call.Session, GradeGrants(), guid, QStringLiteral("I"),
           {{QStringLiteral("GROUP_USER_ID"), userId}, {QStringLiteral("BJBH"), g.Bjbh}, {QStringLiteral("XKM"), g.Xkm}, {QStringLiteral("MKM"), g.Mkm}});
}

// Deletes the teacher's grants of the page's kind that the condition selects.
void DeleteGradeGrants(const ProcCall& call, const QString& userId, const QString& condition = QStringLiteral("1 = 1"),
                       const QVariantList& binds = {})
{
    // The condition may contain placeholders, whose values follow the user and the flag in the
    // bound list. Without a condition, all of the teacher's grants of this page's kind go.
    Store& db = call.Db;
    const QString where = QStringLiteral("GROUP_USER_ID = ? AND SFUSER = ? AND %1 AND %2").arg(KindCondition(call), condition);
    // The rows are logged before they are deleted, since their values cannot be read afterwards.
    // Both statements use the same condition and bindings, so the log names the rows that go.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT GUID_ID, BJBH, XKM, MKM FROM %1 WHERE %2").arg(GradeGrants(), where),
                                         QVariantList{userId, Yes()} + binds))
        LogRow(db, call.Session, GradeGrants(), TextOf(r[0]), QStringLiteral("D"),
               {{QStringLiteral("BJBH"), r[1]}, {QStringLiteral("XKM"), r[2]}, {QStringLiteral("MKM"), r[3]}});
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(GradeGrants(), where), QVariantList{userId, Yes()} + binds);
}

// Existing grants are left alone, and a grant repeated in the list is inserted once, because each
// test sees the inserts before it.
void AddGradeGrants(const ProcCall& call, const QString& userId, const QList<Grant>& grants)
{
    for (const Grant& g : grants) {
        if (call.Db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND BJBH = ? AND XKM = ? AND MKM = ?").arg(GradeGrants()),
                           {userId, Yes(), g.Bjbh, g.Xkm, g.Mkm})
                .isNull())
            InsertGradeGrant(call, userId, g);
    }
}

// Expects the columns in the order BJBH, XKM, MKM, which Openings and the copy queries keep. For
// the course page the module is set to "*" whatever the row holds.
QList<Grant> Grants(const QList<QVariantList>& rows, bool byModule)
{
    QList<Grant> grants;
    for (const QVariantList& r : rows)
        grants.append({TextOf(r[0]), TextOf(r[1]), byModule ? TextOf(r[2]) : QStringLiteral("*")});
    return grants;
}

// The class courses (XX_BJKC) or the modules a class opens (XX_BJKC_MK) of the term: BJBH, XKM, MKM.
QString Openings(const ProcCall& call)
{
    // The two forms are interchangeable for callers: the same three columns, the alias o and the
    // same bindings of school, year and term. Both end inside the WHERE clause, so a caller can
    // append further AND conditions or an ORDER BY.
    return ByModule(call) ? QStringLiteral("SELECT o.BJBH, o.XKM, o.MKM FROM XX_BJKC_MK o WHERE o.XXDM = ? AND o.XN = ? AND o.XQ = ?")
                          : QStringLiteral("SELECT o.BJBH, o.XKM, '*' FROM XX_BJKC o WHERE o.XXDM = ? AND o.XN = ? AND o.XQ = ?");
}

QByteArray ClassList(const ProcCall& call, const QString& where, const QVariantList& binds)
{
    // The condition text is put behind the three fixed placeholders. The bindings must therefore
    // start with school, year and term, followed by those of the condition.
    return SelectPacket(call.Db, {{"0", "Select", T::Integer}, {"b.BJBH", "BJBH", T::Text, 8}, {"b.BJMC", "BJMC", T::Text, 20}},
                        QStringLiteral("FROM XX_BJ b WHERE b.XXDM = ? AND b.XN = ? AND b.XQ = ?%1 ORDER BY b.BJBH").arg(where), binds);
}

// Courses (XKM, XKSM) or modules (MKM, MKSM, XKM) of the school; where limits them.
QByteArray CourseList(const ProcCall& call, const QString& where, const QVariantList& binds)
{
    // Both tables have the alias m, so one condition text works for either page. The bindings
    // start with the school, then come those of the condition.
    if (ByModule(call))
        return SelectPacket(call.Db,
                            {{"0", "select", T::Integer}, {"m.MKM", "MKM", T::Text, 3}, {"m.MKSM", "MKSM", T::Text, 30}, {"m.XKM", "XKM", T::Text, 3}},
                            QStringLiteral("FROM XX_KC_MK m WHERE m.XXDM = ?%1 ORDER BY m.XKM, m.MKM").arg(where), binds);
    return SelectPacket(call.Db, {{"0", "select", T::Integer}, {"m.XKM", "XKM", T::Text, 3}, {"m.XKSM", "XKSM", T::Text, 40}},
                        QStringLiteral("FROM MB_XK m WHERE m.XXDM = ?%1 ORDER BY m.XKM").arg(where), binds);
}

// The module's course of a module code of the school (the module page sends the module alone).
QString ModuleCourse(const ProcCall& call, const QString& xxdm, const QString& mkm)
{
    // If the school lists the module under several courses, the lowest XKM is taken, so the answer
    // does not vary from call to call. An unknown module gives an empty text.
    return TextOf(call.Db.Scalar(QStringLiteral("SELECT XKM FROM XX_KC_MK WHERE XXDM = ? AND MKM = ? ORDER BY XKM"), {xxdm, mkm}));
}

// Grants a copy writes hold to what a change set of them must hold.
void RequireGrantsOfSchool(const ProcCall& call, const QString& xxdm, const QList<Grant>& grants)
{
    // The whole list is checked before AddGradeGrants writes its first row, so a check that throws
    // stops the operation before anything is inserted.
    for (const Grant& g : grants)
        rights::CheckGradeGrantRow(call.Db, xxdm, g.Bjbh, g.Xkm, g.Mkm);
}

ProcResult RightGrade(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school").trimmed();
    // Wider than RequireAdminOf: besides administrators, holders of one of the functions listed
    // for grade grants may work here.
    if (!rights::IsAdministrator(call.Session) && !rights::HoldsAnyFunction(db, call.Session, QList<int>(rights::kGradeGrantNodes)))
        throw AppError(QString::fromUtf8(rights::kAdminOnly));
    rights::RequireSchoolScope(call, xxdm);
    const SessionContext teacher = RequireTeacher(db, xxdm, call.Text("teacher").trimmed());
    if (const OpDef* op = call.Def->FindOp(call.OpCode); op && op->Writes) {
        // Writing needs this further check, which takes the teacher's account into account and
        // runs before the log entry and before any change. Reading operations pass with the checks
        // above.
        rights::RequireGradeGrantWriter(db, call.Session, teacher.UserId);
        rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventRightsChanged), teacher.LoginName);
    }
    const Term t = CurrentTerm(db);
    const bool byModule = ByModule(call);
    // On the module page this parameter carries a module code, not a course code.
    const QString course = call.Text("course").trimmed();
    const QString bjbh = call.Text("class").trimmed();
    // The openings' own columns: the module page's code is MKM, the course page's XKM.
    const QString codeColumn = byModule ? QStringLiteral("MKM") : QStringLiteral("XKM");
    switch (call.OpCode) {
    case rg::Rows:
        return ProcResult::FromPacket(db.QueryPacket(
            QStringLiteral("SELECT * FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND %2 ORDER BY BJBH, XKM, MKM").arg(GradeGrants(), KindCondition(call)),
            {teacher.UserId, Yes()}));
    case rg::Classes:
        return ProcResult::FromPacket(ClassList(call, QString(), {xxdm, t.XN, t.XQ}));
    case rg::CourseClasses:
    case rg::ClassesOfCourse: {
        // Openings is wrapped as a derived table, so that the outer query can filter on its
        // columns. Without the course condition the result is each class with at least one opening
        // this term. The closing bracket is added with the call to ClassList.
        QString where = QStringLiteral(" AND b.BJBH IN (SELECT o.BJBH FROM (%1) o").arg(Openings(call));
        // Placeholders are bound by position: the first three belong to ClassList, the next three
        // to Openings, and the course, if asked for, comes last.
        QVariantList binds{xxdm, t.XN, t.XQ, xxdm, t.XN, t.XQ};
        if (call.OpCode == rg::ClassesOfCourse) {
            where += QStringLiteral(" WHERE o.%1 = ?").arg(byModule ? QStringLiteral("MKM") : QStringLiteral("XKM"));
            binds << course;
        }
        return ProcResult::FromPacket(ClassList(call, where + u')', binds));
    }
    case rg::Courses:
        return ProcResult::FromPacket(CourseList(call, QString(), {xxdm}));
    case rg::ClassCourses:
    case rg::CoursesOfClass: {
        // The code column appears twice, so on the module page the text begins " AND m.MKM IN
        // (SELECT o.MKM FROM (". Courses or modules that no class has opened this term are left
        // out.
        QString where = QStringLiteral(" AND m.%1 IN (SELECT o.%1 FROM (%2) o").arg(codeColumn, Openings(call));
        // The first school belongs to CourseList; the second, with year and term, belongs to
        // Openings; the class follows if given.
        QVariantList binds{xxdm, xxdm, t.XN, t.XQ};
        if (call.OpCode == rg::CoursesOfClass) {
            where += QStringLiteral(" WHERE o.BJBH = ?");
            binds << bjbh;
        }
        return ProcResult::FromPacket(CourseList(call, where + u')', binds));
    }
    case rg::CopyToClass: {
        // The source class's courses (modules) become the target class's.
        const QString source = call.Text("srcclass").trimmed();
        // Must be read before the deletion below. If source and target are the same class, the
        // deletion removes these very rows, and the list in memory is what restores them.
        const QList<QVariantList> rows =
            db.Rows(QStringLiteral("SELECT BJBH, XKM, MKM FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND BJBH = ? AND %2").arg(GradeGrants(), KindCondition(call)),
                    {teacher.UserId, Yes(), source});
        // The target is replaced, not extended: if the source class has courses 1 and 2 and the
        // target has 3, the target ends with 1 and 2. An empty source leaves it with none of this
        // page's grants.
        DeleteGradeGrants(call, teacher.UserId, QStringLiteral("BJBH = ?"), {bjbh});
        QList<Grant> grants = Grants(rows, byModule);
        for (Grant& g : grants)
            g.Bjbh = bjbh;
        // The class was changed in memory, and a course of the source need not fit the target
        // class, so the new combinations are checked and not the old ones.
        RequireGrantsOfSchool(call, xxdm, grants);
        AddGradeGrants(call, teacher.UserId, grants);
        return ProcResult::FromStrings({QStringLiteral("1")});
    }
    case rg::CopyToCourse: {
        // The source course's (module's) classes become the target's.
        const QString source = call.Text("srccourse").trimmed();
        // The code column selects by module on the module page and by course otherwise. As in the
        // copy between classes, the rows are read before the target's are deleted.
        const QList<QVariantList> rows =
            db.Rows(QStringLiteral("SELECT BJBH, XKM, MKM FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ? AND %2 = ? AND %3").arg(GradeGrants(), codeColumn, KindCondition(call)),
                    {teacher.UserId, Yes(), source});
        DeleteGradeGrants(call, teacher.UserId, QStringLiteral("%1 = ?").arg(codeColumn), {course});
        QList<Grant> grants = Grants(rows, byModule);
        for (Grant& g : grants) {
            // A module belongs to a course, so both codes change together: keeping the source's
            // XKM would pair the target module with the wrong course. On the course page the
            // module stays "*".
            if (byModule) {
                g.Mkm = course;
                g.Xkm = ModuleCourse(call, xxdm, course);
            } else {
                g.Xkm = course;
            }
        }
        // The classes come from the source course or module, so each is checked against the target
        // code before anything is inserted.
        RequireGrantsOfSchool(call, xxdm, grants);
        AddGradeGrants(call, teacher.UserId, grants);
        return ProcResult::FromStrings({QStringLiteral("1")});
    }
    case rg::HeadTeacher: {
        // Every course (module) of the classes he leads.
        const QStringList led = LedClasses(db, teacher, t);
        // The teacher's grants of this page's kind all go first, including those for classes he
        // does not lead. If he leads none this term, nothing is added in their place.
        DeleteGradeGrants(call, teacher.UserId);
        QList<Grant> grants;
        // Reads the openings of the whole school and keeps those of his classes. The rows come
        // from the school's own openings of the current term, not from older grants, and are added
        // without RequireGrantsOfSchool.
        for (const Grant& g : Grants(db.Rows(Openings(call) + QStringLiteral(" ORDER BY o.BJBH, o.XKM"), {xxdm, t.XN, t.XQ}), byModule))
            if (led.contains(g.Bjbh))
                grants << g;
        AddGradeGrants(call, teacher.UserId, grants);
        return ProcResult::FromStrings({QStringLiteral("1")});
    }
    default: { // rg::Default: the account's subject in the classes of its grade
        // The subject and grade are read from the account, since the session built by
        // AccountSession does not carry them.
        const QList<QVariantList> own = db.Rows(QStringLiteral("SELECT XKM, NJM FROM %1 WHERE USER_ID = ?").arg(Users()), {teacher.UserId});
        DeleteGradeGrants(call, teacher.UserId);
        QList<Grant> grants;
        // The bindings are school, year and term for Openings, then the subject, then school,
        // year, term and grade for the class query. The subject limits both pages, so on the
        // module page he gets each module opened under it. A null subject or grade equals nothing
        // in SQL, and the account then ends without grants of this kind.
        for (const Grant& g : Grants(db.Rows(Openings(call) + QStringLiteral(" AND o.XKM = ? AND o.BJBH IN (SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND XN = ? "
                                                                              "AND XQ = ? AND NJM = ?) ORDER BY o.BJBH, o.XKM"),
                                             {xxdm, t.XN, t.XQ, own.value(0).value(0), xxdm, t.XN, t.XQ, own.value(0).value(1)}),
                                     byModule))
            grants << g;
        AddGradeGrants(call, teacher.UserId, grants);
        return ProcResult::FromStrings({QStringLiteral("1")});
    }
    }
}

// ---- The bureau's managed schools: SYS_RIGHT_SCHOOL

ProcResult RightSchool(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school").trimmed();
    RequireAdminOf(call, xxdm);
    // RequireAdminOf admits only a bureau administrator for this code, so together the two checks
    // leave this page to him alone.
    if (xxdm != QLatin1String(core::kBureauSchoolCode))
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
    const QString userId = call.Text("user").trimmed();
    // This also accepts accounts of central schools, which belong to the bureau's tree although
    // their unit differs.
    RequireUserOf(db, xxdm, userId);
    const QString schools = QLatin1String(core::kSchoolTable);
    switch (call.OpCode) {
    case rs::Schools:
        // A grant whose school has no row in the school table is left out by the inner join, while
        // a school with an unknown type stays, with an empty type name.
        return ProcResult::FromPacket(SelectPacket(
            db, {{"x.XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth}, {"x.XXMC", "XXMC", T::Text, 60}, {"l.XXLXSM", "XXLXSM", T::Text, 30}},
            QStringLiteral("FROM %1 r JOIN %2 x ON x.XXDM = r.XXDM LEFT JOIN MB_XXLX l ON l.XXLXM = x.XXLXM "
                           "WHERE r.GROUP_USER_ID = ? AND r.SFUSER = ? ORDER BY x.XXDM")
                .arg(QLatin1String(rights::kRightSchoolTable), schools),
            {userId, Yes()}));
    case rs::Choices:
        // The choice depends on the caller's own SXM, not on that of the account being edited.
        // Schools already granted are listed too.
        return ProcResult::FromPacket(SelectPacket(
            db, {{"0", "SELECT", T::Integer}, {"x.XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth}, {"x.XXMC", "XXMC", T::Text, 60}, {"l.XXLXSM", "XXLXSM", T::Text, 30}},
            QStringLiteral("FROM %1 x LEFT JOIN MB_XXLX l ON l.XXLXM = x.XXLXM WHERE x.JYJSXM = ? ORDER BY x.XXDM").arg(schools),
            {call.Session.SXM}));
    default: // rs::Rows
        // Returns the stored grants without any join, so rows whose school is missing from the
        // school table are included here.
        return ProcResult::FromPacket(db.QueryPacket(
            QStringLiteral("SELECT * FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ?").arg(QLatin1String(rights::kRightSchoolTable)), {userId, Yes()}));
    }
}

} // namespace

void AddRightProcedures(ProcedureRegistry& registry)
{
    // The copy both writes and answers with a table, so it is registered through OpenWrites and
    // not with the reading operations. The operations named here must match the cases of
    // RightFunc, whose default branch is the copy.
    registry.Add(Procedure(rf::Proc, AdminRight())
                     .Open({rf::Grantable, rf::Granted, rf::ViaGroups, rf::Rows, rf::AdminGranted, rf::AdminRows, rf::CopySources}, RightFunc)
                     .OpenWrites(rf::Copy, RightFunc)
                     .Logs({rf::Copy}, QString::fromUtf8(rights::kEventRightsCopied)));
    // Both Exec operations answer with a single string and no table. An operation added here needs
    // its own case in RightClass, or it would fall into the default and replace the teacher's
    // classes.
    registry.Add(Procedure(rc::Proc, rights::Nodes({kSchoolUsersNode}))
                     .Open({rc::Functions, rc::Grants, rc::Classes, rc::Rows}, RightClass)
                     .Exec({rc::CopyToAll, rc::HeadTeacher}, RightClass)
                     .Logs({rc::CopyToAll, rc::HeadTeacher}, QString::fromUtf8(rights::kEventRightsChanged)));
    // Both declarations get the same operations and handler; ByModule later recognises the module
    // page by the name of the declaration.
    for (const protocol::Procedure* decl : {&protocol::open_sys_right_cj::Proc, &protocol::open_sys_right_mk::Proc})
        // The course set-up functions show the grant pages as the rights function does: their
        // holders read and write the grants alike.
        registry.Add(Procedure(*decl, rights::Nodes(rights::kGradeGrantNodes))
                         .Open({rg::Rows, rg::Classes, rg::CourseClasses, rg::Courses, rg::ClassCourses, rg::ClassesOfCourse, rg::CoursesOfClass},
                               RightGrade)
                         .Exec({rg::CopyToClass, rg::CopyToCourse, rg::HeadTeacher, rg::Default}, RightGrade)
                         .Logs({rg::CopyToClass, rg::CopyToCourse, rg::HeadTeacher, rg::Default}, QString::fromUtf8(rights::kEventRightsChanged)));
    // Only reading operations are registered, and RightSchool itself changes nothing: the page's
    // grants are saved as change sets.
    registry.Add(Procedure(rs::Proc, rights::Nodes({kBureauUsersNode})).Open({rs::Schools, rs::Choices, rs::Rows}, RightSchool));
}

} // namespace server::procs::admin
