#pragma once
// The administration's area of the server: the school's and the bureau's groups and accounts,
// the web accounts of students and parents, and the procedures that read and write the rights
// (functions, classes, grade entry, managed schools) over the rights model of server/rights.
//
// The server decides what the pages only offer: a user's kind follows from his groups (bureau:
// "1" in 教育局管理员组, "2" in 教育局普通用户组, "5" in any other group under 教育局组; school:
// "3" while a member of 学籍管理员组, else "4"), where sub-groups may be added, that members sit
// only in groups without sub-groups below the first level, which groups may be deleted, and that
// the built-in "system" account is never deleted, renamed, disabled or re-kinded. No answer holds
// a password digest or hash.
#include "server/core/CoreTables.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/rights/Rights.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace remoting {
struct Session;
}

namespace server {
class Store;
struct SessionContext;
}

namespace server::procs {

class IndexKinds;

void AddAdminTables(Schema& schema);
void AddAdminProcedures(ProcedureRegistry& registry);
// The index tree's level kinds of the area's pages.
void AddAdminIndexKinds(IndexKinds& kinds);
void SeedAdminDemo(Store& db);

namespace admin {

// The tables of accounts, groups and memberships, as every procedure of the area names them.
inline QString Users() { return QLatin1String(core::kUserTable); }
inline QString Groups() { return QLatin1String(rights::kGroupTable); }
inline QString Members() { return QLatin1String(rights::kGroupUserTable); }
// The bureau's own tree of groups stands under this school code.
inline bool IsBureauTree(const QString& xxdm) { return xxdm == QLatin1String(core::kBureauSchoolCode); }

inline constexpr int kSchoolUsersNode = 821; // 用户与权限管理(学校)
inline constexpr int kBureauUsersNode = 822; // 用户与权限管理(教育局)

inline constexpr const char* kStudentAccounts = "SYS_USERINFO_XS";
inline constexpr const char* kParentAccounts = "SYS_USERINFO_JZ";
inline constexpr const char* kTeachers = "XX_JZG"; // the school's staff: XXDM, JSBH, XNBH, XM, XBM

// The refusals that name the built-in account.
inline constexpr const char* kSystemNotDeleted = "system是缺省系统管理员，不能删除！";
inline constexpr const char* kSystemNotChanged = "system是缺省系统管理员，不能修改！";
inline constexpr const char* kRenameNeedsPassword = "修改登录名时必须同时设置新密码";
inline constexpr const char* kGroupNotEmpty = "该组还有下级组或用户，不能删除";

// The caller of an administration page: an administrator (kinds 1 and 3) or a central school
// whose scope holds the school ("999990": the bureau's administrator only).
void RequireAdminOf(const ProcCall& call, const QString& xxdm);

// The kind a user's groups give him (empty: they give none, the stored kind stays).
QString DerivedKind(Store& db, const QString& userId);
// Stores the derived kind when it differs, with its change-log row and a system-log event;
// refuses to re-kind "system".
void ApplyDerivedKind(Store& db, const SessionContext& s, const QString& userId);

// A group with its place in its tree.
struct GroupInfo {
    QString Id, Name, ParentId, XXDM, CanDel;
    int Depth = 1;       // 1: a first-level group
    QString Top;         // the name of its first-level group (its own at the first level)
    QString ParentName;  // empty at the first level
};
// The group of that school (AppError when it is missing or of another school).
GroupInfo RequireGroup(Store& db, const QString& xxdm, const QString& groupId);
bool HasSubGroups(Store& db, const QString& groupId);
// The user rows the group and account pages pick from and show, kind and subject and grade texts
// with them, in login order; tick: the SQL of a SELECT column before them (empty: none).
QByteArray UserList(Store& db, const QString& where, const QVariantList& binds, const QString& tick = QString());
bool HasMembers(Store& db, const QString& groupId);
// Users are members only of groups below the first level that have no sub-groups.
void RequireMemberGroup(Store& db, const GroupInfo& g);
// A user of that school (the bureau: of "999990"); AppError otherwise. Answers his login name.
QString RequireUserOf(Store& db, const QString& xxdm, const QString& userId);

// The change log of one written row: its key text and its values (old ones for a delete).
void LogRow(Store& db, const SessionContext& s, const QString& table, const QString& key, const QString& operation,
            const QVariantMap& values);

// The right of the administration's procedures: the school's or the bureau's users-and-rights
// function; RequireAdminOf then holds the caller to administrators of the school named.
QString AdminRight();
// A user leaves a group (nothing happens when he is not a member); his kind follows.
void LeaveGroup(const ProcCall& call, const QString& xxdm, const QString& groupId, const QString& userId);

// The index levels of the users-and-rights pages (kinds 342, 344, 431, 512, 513 of a school's
// tree; 226, 227, 348, 350, 351, 436, 437 of the bureau's), codes: the levels above, level 0 first.
QByteArray AdminIndexLevel(const ProcCall& call, int kind, const QStringList& codes);

void AddGroupProcedures(ProcedureRegistry& registry);
void AddUserProcedures(ProcedureRegistry& registry);
void AddWebAccountProcedures(ProcedureRegistry& registry);
void AddRightProcedures(ProcedureRegistry& registry);
void AddTownshipProcedures(ProcedureRegistry& registry);

// ---- Code tables, system log, online users, announcements, report backup
inline constexpr int kCodeTablesNode = 845;
// County-wide code tables that only the generic code editor keeps (award levels, placings).
inline constexpr const char* kGenericCodeTables[] = {"JLJB", "JSMC"};
void AddCodeEditorTables(Schema& schema);
void AddCodeEditorProcedures(ProcedureRegistry& registry);
void SeedCodeEditorDemo(Store& db);
// The system log, the users signed in and the report backup.
void AddSystemProcedures(ProcedureRegistry& registry);
void SeedSystemLogDemo(Store& db);
// The live sessions a county's host keeps, which "open_sys_user_status" lists; without a source
// (or once its owner dropped it as its host goes) it lists none.
using OnlineSessionSource = std::function<std::vector<remoting::Session>()>;
void SetOnlineSessions(const QString& county, const void* owner, OnlineSessionSource sessions);
void DropOnlineSessions(const void* owner);

// The announcements: SYS_NEWS's own columns, "open_sys_news" with the change sets' guard, the demo
// items' authors and terms.
void AddNewsTables(Schema& schema);
void AddNewsProcedures(ProcedureRegistry& registry);
void SeedNewsDemo(Store& db);
// The category a user publishes in: "2" for the bureau's accounts, "5" for the others.
QString WritableNewsCategory(const QString& userKind);
// A text's length as GBK counts it: two bytes for each character beyond ASCII.
int GbkBytes(const QString& text);
// An attachment's name in "News": an announcement's GUID_ID, then nothing or a dot and up to ten
// letters or digits; the announcement's author alone writes it.
bool MayAttachNews(Store& db, const SessionContext& s, const QString& fileName);

// ---- Term rollover and the server's backup
inline constexpr const char* kRolloverReady = "可升级";
// The refusal of every write of the records while a rollover is open.
inline constexpr const char* kRolloverHeldText = "系统正在进行学期升级，请稍后再登记";
void AddRolloverTables(Schema& schema);
void AddRolloverProcedures(ProcedureRegistry& registry);
// Keeps the school's rows of the term (xn, xq) of a declared table in its per-term table
// (protocol::TermTableName), made when missing: the rows the school's code, its students or its
// classes of that term place, of that term where the table has XN and XQ. The school's rows
// stored there before are replaced, so a step run again writes the same. Answers the rows kept.
int BackUpTermRows(Store& db, const QString& table, const QString& xxdm, const QString& xn, const QString& xq);
// The tables whose terms the rollover keeps in per-term tables, in the order of its steps.
QStringList RolloverBackupTables();
// Tests: called at the end of each step's work, before it is recorded (an exception fails the step).
void SetRolloverFailpoint(std::function<void(const QString& xxdm, int step)> failpoint);

void AddBackupTables(Schema& schema);
void AddBackupProcedures(ProcedureRegistry& registry);
void SeedBackupDemo(Store& db);
// The folder the backups of the store go to (empty: beside a SQLite file, "backup" in the data
// folder for PostgreSQL); requests name only files in it.
void SetBackupFolder(const Store& db, const QString& folder);
QString BackupFolder(Store& db);
// Tests: called with the new copy's temporary file before it replaces the target (an exception
// fails the backup).
void SetBackupFailpoint(std::function<void(const QString& temporary)> failpoint);
// The demo's newest backup in the history as a file in the folder, when it is not there yet.
void WriteDemoBackupFile(Store& db);

} // namespace admin

} // namespace server::procs
