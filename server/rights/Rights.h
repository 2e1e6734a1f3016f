#pragma once
// The record server's rights model: accounts, groups, function grants, the function catalogue,
// school / class / grade-entry scope, the gate in front of every procedure and change set, and
// the system log.
//
// Required right of a procedure (the requiredRight of ProcedureRegistry::Add): a comma-separated
// list of tokens, any one of which lets the caller in:
//   - a function node id of the catalogue, "20,21,610": the caller holds that function;
//   - "login": any signed-in user (code tables, settings reads, the function tree itself);
//   - "admin": administrators (kinds "1" and "3"); "admin,1299" also lets holders of 1299 in.
// An empty or malformed required right, or a node id the catalogue lacks, is refused by the
// gate, so nothing is open by accident.
//
// A user's effective functions (application "2"):
//   kind "1": every function of the catalogue;
//   otherwise: own grants in SYS_RIGHT_FUNC ∪ grants of every group the user belongs to (and of
//   those groups' parent groups, whose members sit in their last-level sub-groups),
//   plus SYS_GLYFUNC for kinds "3" and "5"; the ancestors of every granted node are included.
//
// School scope: kinds "3"/"4" their own school; "2"/"5" the schools of SYS_RIGHT_SCHOOL;
// "1" every school of the county. Every caller's own unit code (a bureau account's "999990")
// is in scope. Class scope: for kind "4" in a class-managed function, the classes that
// SYS_RIGHT_CLASS grants for that function; other kinds are not limited by class.
#include "server/core/ProcedureRegistry.h"
#include "server/core/SessionContext.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <mutex>
#include <QVariant>

#include <functional>
#include <optional>

namespace server {

class Store;
class Schema;
class ChangeSetResolver;
struct ChangeRow;
struct TableDef;

namespace rights {

// ---- Required-right strings
inline constexpr const char* kRightLogin = "login";
inline constexpr const char* kRightAdmin = "admin";
// "20,21,610" from a list of node ids.
QString Nodes(std::initializer_list<int> nodeIds);

// ---- Tables
inline constexpr const char* kFunctionTable = "SYS_FUNC";        // the function catalogue
//   APP_ID, CPN_ID (key), CPN_NM, PARENT_FOLDER_ID (0 = top), CPN_ORDER, NaviLevel1..NaviLevel5,
//   EXPLAIN, BJGL ("是" = a class-managed function: kind-4 users are limited to granted classes)
inline constexpr const char* kGroupTable = "SYS_GROUP";
//   GROUP_ID (GUID), GROUP_NM, PARENT_ID ("-1" = first level), GROUP_ORDER, XXDM (school, or
//   "999990" for the bureau's tree), BZ, CANDEL ("0" = a fixed group), audit
inline constexpr const char* kGroupUserTable = "SYS_GROUP_USER"; // GROUP_ID, USER_ID (members)
inline constexpr const char* kRightFuncTable = "SYS_RIGHT_FUNC";
//   GROUP_USER_ID, SFUSER ("是" user / "否" group), CPN_ID, APP_ID, GUID_ID (key), LRR, LRRQ, BS, ISSEND
inline constexpr const char* kAdminFuncTable = "SYS_GLYFUNC";     // CPN_ID, APP_ID, GUID_ID, LRR, LRRQ, BS
inline constexpr const char* kRightSchoolTable = "SYS_RIGHT_SCHOOL"; // GROUP_USER_ID, SFUSER, XXDM, ...
inline constexpr const char* kRightClassTable = "SYS_RIGHT_CLASS";   // GROUP_USER_ID, SFUSER, CPN_ID, BJBH, ...
inline constexpr const char* kRightGradeTable = "SYS_RIGHT_CJ";      // GROUP_USER_ID, SFUSER, BJBH, XKM, MKM, ...
inline constexpr const char* kSystemLogTable = "SYS_USER_LOG";
//   ID (identity), USER_ID, USER_NM, USER_FULL_NM, XXDM, XXMC, EVENTSM, EVENT_TIME, COMPUTER, IP

// The application id of the client's function tree.
inline constexpr const char* kAppId = "2";
// The built-in bureau administrator: never deleted.
inline constexpr const char* kSystemAccount = "system";
bool IsSystemAccount(const QString& loginName); // compares without regard to case

// Group names with a fixed meaning.
namespace group {
inline constexpr const char* kBasic = "基本组";
inline constexpr const char* kOffice = "办公组";
inline constexpr const char* kRights = "权限组";
inline constexpr const char* kStaff = "教职工组";       // under 基本组: new school users
inline constexpr const char* kStudents = "学生组";      // under 基本组
inline constexpr const char* kParents = "家长组";       // under 基本组
inline constexpr const char* kRecordAdmins = "学籍管理员组"; // under 权限组: the school's administrators
inline constexpr const char* kHeadTeachers = "班主任组";     // under 权限组
inline constexpr const char* kTeachers = "任课教师组";       // under 权限组
inline constexpr const char* kBureau = "教育局组";
inline constexpr const char* kSchools = "学校组";
inline constexpr const char* kExam = "中考组";
inline constexpr const char* kBureauAdmins = "教育局管理员组";   // under 教育局组: kind "1"
inline constexpr const char* kBureauUsers = "教育局普通用户组";  // under 教育局组: kind "2"
inline constexpr const char* kCentralSchools = "中心校用户组";   // under 教育局组: kind "5"
inline constexpr const char* kExamSchools = "中考学校组";        // under 中考组
} // namespace group

// Adds the rights tables and the system log to a schema (before CreateSchema).
void AddRightsTables(Schema& schema);

// ---- Messages
inline constexpr const char* kNoFunctionRight = kNoFunctionRightText;
inline constexpr const char* kOtherSchool = "您无权操作其它学校的数据";
inline constexpr const char* kOtherClass = "您无权操作该班级的数据";
inline constexpr const char* kAdminOnly = "只有管理员才能进行此操作";
// An account created with an initial password (SFCSMM "是") calls nothing but the password
// change until it has changed it.
inline constexpr const char* kInitialPassword = "您的口令是初始口令，请先修改口令";
inline constexpr const char* kSavePasswordProc = "pub_save_password";
// A password changed (by its owner elsewhere or by an administrator) ends every other session.
inline constexpr const char* kPasswordChangedSession = "您的口令已经修改，请重新登录";

// ---- The catalogue
struct FunctionNode {
    int Id = 0;
    int ParentId = 0;
    QString Name;
    int Levels[5] = {0, 0, 0, 0, 0}; // NaviLevel1..NaviLevel5
    QString Explain;
    bool ClassManaged = false;
};
// Every node of the client's function tree, parents before children, siblings in order.
const QList<FunctionNode>& FunctionCatalogue();
// Writes the catalogue rows that the table lacks (by CPN_ID) and refreshes names and levels where
// they differ.
void EnsureFunctionCatalogue(Store& db);
// Takes out of ids every folder of the catalogue none of whose functions is left in it.
void DropEmptyFolders(QSet<int>& ids);

// ---- Effective functions
// Kept per session (SessionToken) until the store's next write of a group, a membership or a
// grant; ForgetSession drops them when the session ends.
QSet<int> EffectiveFunctions(Store& db, const SessionContext& session);
void ForgetSession(const QString& sessionToken);
// Refuses a session whose account changed its password since the sign-in (class SessionNotFound)
// and an account that still holds its initial password: the host's own operations (files,
// remember-tokens, tickets) ask it as every procedure does.
void RequireAccountStands(Store& db, const SessionContext& session);
bool HoldsAnyFunction(Store& db, const SessionContext& session, const QList<int>& nodeIds);
// The "login_open_main_node" answer: CPN_ID, CPN_NM, PARENT_FOLDER_ID, NaviLevel1..NaviLevel5,
// EXPLAIN, parents before children.
QByteArray MainNodePacket(Store& db, const SessionContext& session);

// ---- Scope (raise AppError with the Chinese refusal)
bool InSchoolScope(Store& db, const SessionContext& session, const QString& xxdm);
void RequireSchoolScope(Store& db, const SessionContext& session, const QString& xxdm);
inline void RequireSchoolScope(const ProcCall& call, const QString& xxdm)
{
    RequireSchoolScope(call.Db, call.Session, xxdm);
}
// The schools the caller may work on (kind 1: every school of the county), sorted.
QStringList SchoolScope(Store& db, const SessionContext& session);
// Class scope of a call made for the functions of requiredRight (the procedure's own string).
bool InClassScope(Store& db, const SessionContext& session, const QString& requiredRight, const QString& bjbh);
void RequireClassScope(Store& db, const SessionContext& session, const QString& requiredRight, const QString& bjbh);
// The classes a class-limited caller may work on in a call made for the functions of
// requiredRight, sorted; nullopt when the call is not limited by class.
std::optional<QStringList> ClassLimit(Store& db, const SessionContext& session, const QString& requiredRight);
// The grade entry's function: its trees and reads hold a school user to his grade-entry classes.
inline constexpr int kGradeEntryNode = 1302;
// The classes a school user (kind 4) enters grades in: those a grade-entry grant names (any
// course or module) and those he teaches a course or module of in the term (all terms when xn is
// empty);
// nullopt for every other kind. The grade entry's lists and reads stop there.
std::optional<QStringList> GradeEntryClasses(Store& db, const SessionContext& session, const QString& xn = QString(),
                                             const QString& xq = QString());
// The classes in which a school user finds a student through the functions he holds (the index
// trees and the query): nullopt when he holds a query function, which finds any student of his
// school, else the classes of his class-managed functions and of his grade entry.
std::optional<QStringList> StudentFindingClasses(Store& db, const SessionContext& session);
// Refuses (kOtherClass) a class outside StudentFindingClasses: the prints and views of pupils'
// records reach no further than the query and the index trees do. Another county's delegated
// caller is held by its ticket's function instead.
void RequireStudentFindingClass(Store& db, const SessionContext& session, const QString& bjbh);
// Grade entry (kind 4): SYS_RIGHT_CJ must grant the class with the course (MKM "*") or module, or,
// for a whole course, the caller is the course's teacher in the class's courses (XX_BJKC, of the
// term when xn and xq are given): the teacher enters his course's grades unless granted otherwise.
void RequireGradeEntryScope(Store& db, const SessionContext& session, const QString& bjbh, const QString& xkm,
                            const QString& mkm = QStringLiteral("*"), const QString& xn = QString(),
                            const QString& xq = QString());
// A grade-entry grant's row for an account of school xxdm: a class of the school in the current
// term, with a course of the school (mkm "*") or one of its module codes; AppError otherwise.
void CheckGradeGrantRow(Store& db, const QString& xxdm, const QString& bjbh, const QString& xkm, const QString& mkm);
// Kinds "1" and "3".
bool IsAdministrator(const SessionContext& session);
void RequireAdministrator(const SessionContext& session);
// Who keeps the users, groups and rights of the schools in his scope (function 821): the
// administrators and a central school, which receives the school administrators' functions.
bool KeepsSchoolRights(const SessionContext& session);
// Refuses anyone else with kAdminOnly.
void RequireSchoolRightsKeeper(const SessionContext& session);

// ---- Change sets
// Which tables a change set may name, with the function nodes whose pages save them and the
// columns that carry scope. A table without a registration is refused.
struct ScopeColumns {
    QString School = QStringLiteral("XXDM"); // empty: the table has no school column
    QString Class;                           // e.g. "BJBH" where class-managed functions save it
    // The student column ("XH") of a per-student record: the student must exist, and his school
    // and class in the student record are in scope as above.
    QString Student = {};
};
// Further checks of one row (raise AppError to refuse it).
using ExtraRowCheck = std::function<void(Store&, const SessionContext&, const ChangeRow&)>;
void RegisterChangeSetTable(const QString& table, const QString& requiredRight, const ScopeColumns& scope = ScopeColumns(),
                            ExtraRowCheck extra = {});
bool IsChangeSetTableRegistered(const QString& table);
// What every new or changed row of the table must hold, whoever saves it: checked after the
// table's extra check for the county's own users, and for the rows of an archive that moves here.
void RegisterRowContentCheck(const QString& table, ExtraRowCheck check);
// The code table of the pages' required fields: a row names a page's dataset (REQFIELDM) and its
// required fields, comma-separated (REQFIELDSM).
inline constexpr const char* kRequiredFieldTable = "MB_REQFIELD";
// A page's dataset that saves into the table: the fields MB_REQFIELD requires of it are required
// of every change set's row too ("%s不能为空!").
void RegisterRequiredFields(const QString& table, const QString& dataset);
// A per-student table whose change sets are not (or not yet) registered: its rows go with a
// deleted student all the same.
void RegisterStudentRecordTable(const QString& table, const QString& studentColumn);
// The rows a student's archive brings from another county's server while his move there is
// approved and not yet done: the admission answers true for a row it admits without the table's
// own registration and scope, false for a row it leaves to them, and raises AppError to refuse.
// Callers of another county save nothing else.
using MigrationAdmission = std::function<bool(Store&, const SessionContext&, const TableDef&, const ChangeRow&)>;
void SetMigrationAdmission(MigrationAdmission admit);
// The tables registered with a student column (per-student records, with or without change
// sets), with that column: what goes with a student who is deleted.
QList<QPair<QString, QString>> StudentRecordTables();
// Grows with every registration that may change StudentRecordTables().
quint64 StudentRecordTablesGeneration();

// ---- The gate
// The registry's gate: the required right and, for the standard layout, nothing else; the
// procedures check the scope of their own parameters with the helpers above.
void CheckCall(const ProcCall& call, const ProcedureDef& def);
// Installs the gate and the change-set row check, writes the catalogue, registers the rights
// tables for change sets and the procedure "login_open_main_node". Call once at start, after
// the schema was created and the procedures were registered.
void InstallRights(Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver);
// Registers "login_open_main_node" only (InstallRights does it too).
void AddRightsProcedures(ProcedureRegistry& registry);
// The procedures whose required right the gate would refuse for everyone (empty, malformed or
// naming a node the catalogue lacks): for tests of every area's registrations.
QStringList InvalidRequiredRights(const ProcedureRegistry& registry);

// ---- System log
// Every event the system log writes, in one table: each writer names its event from here, and
// the log query's code table EVENT lists the table and takes a new version when an event is
// added, so that a client's cached copy knows every kind.
inline constexpr const char* kEventLogin = "登录";
inline constexpr const char* kEventLogout = "注销";
inline constexpr const char* kEventLoginFailed = "登录失败";
// A sign-in refused because the account's stored hash asks for more than a check may take (the
// server's own log says what it asked): an administrator sets a new password.
inline constexpr const char* kEventPasswordHashRefused = "密码数据超限";
inline constexpr const char* kEventPasswordChanged = "修改口令";
inline constexpr const char* kEventRightsChanged = "修改权限";
inline constexpr const char* kEventRightsCopied = "复制权限";
inline constexpr const char* kEventSettingsChanged = "修改设置";
inline constexpr const char* kEventNewsPublished = "发布公告";
inline constexpr const char* kEventNewsChanged = "修改公告";
inline constexpr const char* kEventNewsDeleted = "删除公告";
inline constexpr const char* kEventSchoolAdded = "增加学校";
inline constexpr const char* kEventSchoolChanged = "修改学校";
inline constexpr const char* kEventSchoolDeleted = "删除学校";
inline constexpr const char* kEventSchoolDataCopied = "复制学校数据";
inline constexpr const char* kEventCodeAdded = "增加代码";
inline constexpr const char* kEventCodeChanged = "修改代码";
inline constexpr const char* kEventCodeDeleted = "删除代码";
inline constexpr const char* kEventUserAdded = "增加用户";
inline constexpr const char* kEventUserChanged = "修改用户";
inline constexpr const char* kEventUserDeleted = "删除用户";
inline constexpr const char* kEventUserKindChanged = "修改类型";
inline constexpr const char* kEventGroupAdded = "增加用户组";
inline constexpr const char* kEventGroupChanged = "修改用户组";
inline constexpr const char* kEventGroupDeleted = "删除用户组";
inline constexpr const char* kEventGroupJoined = "加入用户组";
inline constexpr const char* kEventGroupLeft = "退出用户组";
inline constexpr const char* kEventWebUserAdded = "增加网络用户";
inline constexpr const char* kEventWebUserChanged = "修改网络用户";
inline constexpr const char* kEventWebUserDeleted = "删除网络用户";
inline constexpr const char* kEventTownshipDeleted = "删除乡镇";
inline constexpr const char* kEventCommunityDeleted = "删除社区";
inline constexpr const char* kEventScoringTypeDeleted = "删除计分类型";
inline constexpr const char* kEventScoringGradeDeleted = "删除计分等级";
inline constexpr const char* kEventApprovalCopied = "复制审批设置";
inline constexpr const char* kEventWeightsCopied = "复制评价比例";
inline constexpr const char* kEventAddDeleteChanged = "修改增删权限";
inline constexpr const char* kEventAddDeleteCopied = "复制增删权限";
inline constexpr const char* kEventEvaluationItemsCopied = "复制评价项目";
inline constexpr const char* kEventTermRollover = "学期升级";
inline constexpr const char* kEventLogDeleted = "删除日志";
inline constexpr const char* kEventReportsBackedUp = "备份统计报表";
struct SystemEvent {
    const char* Text;
    const char* Py; // the code table's pinyin initials
};
inline constexpr SystemEvent kSystemEvents[] = {
    {kEventLogin, "DL"},
    {kEventLogout, "ZX"},
    {kEventLoginFailed, "DLSB"},
    {kEventPasswordHashRefused, "MMSJCX"},
    {kEventPasswordChanged, "XGKL"},
    {kEventRightsChanged, "XGQX"},
    {kEventRightsCopied, "FZQX"},
    {kEventSettingsChanged, "XGSZ"},
    {kEventNewsPublished, "FBGG"},
    {kEventNewsChanged, "XGGG"},
    {kEventNewsDeleted, "SCGG"},
    {kEventSchoolAdded, "ZJXX"},
    {kEventSchoolChanged, "XGXX"},
    {kEventSchoolDeleted, "SCXX"},
    {kEventSchoolDataCopied, "FZXXSJ"},
    {kEventCodeAdded, "ZJDM"},
    {kEventCodeChanged, "XGDM"},
    {kEventCodeDeleted, "SCDM"},
    {kEventUserAdded, "ZJYH"},
    {kEventUserChanged, "XGYH"},
    {kEventUserDeleted, "SCYH"},
    {kEventUserKindChanged, "XGLX"},
    {kEventGroupAdded, "ZJYHZ"},
    {kEventGroupChanged, "XGYHZ"},
    {kEventGroupDeleted, "SCYHZ"},
    {kEventGroupJoined, "JRYHZ"},
    {kEventGroupLeft, "TCYHZ"},
    {kEventWebUserAdded, "ZJWLYH"},
    {kEventWebUserChanged, "XGWLYH"},
    {kEventWebUserDeleted, "SCWLYH"},
    {kEventTownshipDeleted, "SCXZ"},
    {kEventCommunityDeleted, "SCSQ"},
    {kEventScoringTypeDeleted, "SCJFLX"},
    {kEventScoringGradeDeleted, "SCJFDJ"},
    {kEventApprovalCopied, "FZSPSZ"},
    {kEventWeightsCopied, "FZPJBL"},
    {kEventAddDeleteChanged, "XGZSQX"},
    {kEventAddDeleteCopied, "FZZSQX"},
    {kEventEvaluationItemsCopied, "FZPJXM"},
    {kEventTermRollover, "XQSJ"},
    {kEventLogDeleted, "SCRZ"},
    {kEventReportsBackedUp, "BFTJBB"},
};
// Appends one entry. For a failed login the session has only LoginName and PeerAddress. A store
// whose schema lacks the log table keeps no log.
void WriteSystemLog(Store& db, const SessionContext& session, const QString& event, const QString& computer = QString());
// The entries this thread has written so far: a procedure's own entry stands for the one its
// registration names (ProcedureDef::Logs).
quint64 SystemLogEntriesWritten();

// The log of sign-ins and sign-outs, which must never fail them: each write is a short
// transaction of its own; an entry the store cannot take within its busy time (another writer
// holds the lock) is kept and written first with the next one. At most kMaxPending entries wait;
// beyond that the oldest are dropped with a warning in the server's log.
class SystemLogQueue {
public:
    static constexpr int kMaxPending = 1000;
    explicit SystemLogQueue(Store& db) : m_db(db) {}
    void Write(const SessionContext& session, const QString& event, const QString& computer = QString());
    int Pending() const;

private:
    Store& m_db;
    mutable std::mutex m_mutex;
    QList<QVariantList> m_pending;
};

// ---- Seeding (demo county, tests)
// The school's fixed group tree (基本组/办公组/权限组 and their fixed children); returns nothing,
// leaves an existing tree alone.
void EnsureSchoolGroups(Store& db, const QString& xxdm);
// The bureau's tree (教育局组/学校组/中考组 and their fixed children).
void EnsureBureauGroups(Store& db);
// The key of a group by its path of names from the first level ({"权限组", "班主任组"}) in a
// school's tree (or "999990"); empty when missing.
QString GroupId(Store& db, const QString& xxdm, const QStringList& path);
void AddGroupMember(Store& db, const QString& groupId, const QString& userId);
void GrantFunctions(Store& db, const QString& groupOrUserId, bool isUser, const QList<int>& nodeIds);
void GrantAdminFunctions(Store& db, const QList<int>& nodeIds);
void GrantSchool(Store& db, const QString& userId, const QString& xxdm);
void GrantClass(Store& db, const QString& userId, int cpnId, const QString& bjbh);
void GrantGradeEntry(Store& db, const QString& userId, const QString& bjbh, const QString& xkm,
                     const QString& mkm = QStringLiteral("*"));
// Groups of every school and of the bureau, each account in the groups of its kind, the
// administrators' functions, group grants and the managed schools of kinds 2 and 5; with a
// non-empty hash also the built-in "system" account (kind 1). Safe to run twice. Class grants
// (GrantClass) of kind-4 users are the demo builder's, which knows the classes.
void SeedRightsDemo(Store& db, const QString& systemPasswordHash = QString());

} // namespace rights
} // namespace server

