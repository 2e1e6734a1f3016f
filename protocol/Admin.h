#pragma once
// The administration's procedures: the school's and the bureau's groups and accounts, the web
// accounts of students and parents, and the rights (functions, classes, grade entry, managed
// schools). Groups and accounts are written by one operation a change; grants by change sets.
#include "protocol/Procedure.h"
#include "protocol/UserKind.h"

#include <QString>

namespace protocol {

namespace open_sys_group {
enum Op {
    Children = 1,      // the child groups of the parent ("-1": the first level)
    Remove = 3,        // deletes the group
    ForOrder = 4,      // the child groups in their order, for the sort dialog
    SchoolUsers = 7,   // every user of the school, ticked where a member of the group
    Members = 8,       // the members of the group
    BureauAdmins = 11, // the users of 教育局管理员组
    BureauUsers = 12,  // the users of 教育局普通用户组
    BureauOthers = 13, // the users of the other groups under 教育局组
    GroupUsers = 16,   // the users of a bureau group outside 教育局组
    Defaults = 21,     // the usual sub-groups proposed for a school's parent group
    BureauDefaults = 22,
};
inline constexpr Procedure Proc{"open_sys_group", {"school", "parent", "group"},
                                {Children, Remove, ForOrder, SchoolUsers, Members, BureauAdmins, BureauUsers,
                                 BureauOthers, GroupUsers, Defaults, BureauDefaults}};
} // namespace open_sys_group

namespace open_sys_group_insertedit {
enum Op {
    Insert = 1,
    Edit = 3,          // the remark only: a group keeps its name
    InsertDefault = 4,
    AddMember = 5,
    RemoveMember = 6,
    AddSchoolMember = 7, // the bureau: a user into a group under 学校组
    AddExamMember = 8,   // the bureau: a user into a group under 中考组
};
inline constexpr Procedure Proc{"open_sys_group_insertedit",
                                {"school", "group", "name", "order", "parent", "user", "remark"},
                                {Insert, Edit, InsertDefault, AddMember, RemoveMember, AddSchoolMember, AddExamMember}};
} // namespace open_sys_group_insertedit

namespace open_sys_userinfo {
enum Op {
    Members = 1,       // the users of a group
    SchoolUsers = 2,   // every user of the school
    Remove = 3,        // deletes the account with its memberships and grants
    Leave = 4,         // removes the user from the group
    Teachers = 6,      // the pickers of the account dialog
    Subjects = 7,
    Grades = 8,
    GroupMembers = 10, // the bureau: the members of a second-level group
    UserGroups = 21,   // the groups of a user
    BureauAccounts = 31,
    Candidates = 41,   // the school's users offered for the group
};
inline constexpr Procedure Proc{"open_sys_userinfo", {"school", "user", "group"},
                                {Members, SchoolUsers, Remove, Leave, Teachers, Subjects, Grades, GroupMembers,
                                 UserGroups, BureauAccounts, Candidates}};
} // namespace open_sys_userinfo

// USER_PASSWD is the login digest of a new password, or empty to keep the stored one; "password"
// the new password itself (the channel is TLS, it is never stored), which the server holds to the
// password policy.
namespace open_sys_userinfo_insertedit {
enum Op { Insert = 1, Edit = 2, CheckName = 3 };
inline constexpr Procedure Proc{"open_sys_userinfo_insertedit",
                                {"school", "USER_ID", "USER_NM", "USER_FULL_NM", "USERLXM", "USER_PASSWD", "JSBH",
                                 "USER_REMARK", "EMAIL", "SJ", "MSN", "QQ", "XKM", "NJM", "LRR", "LRRQ", "XGR", "XGRQ",
                                 "GROUP_ID", "SFUSE", "password"},
                                {Insert, Edit, CheckName}};
} // namespace open_sys_userinfo_insertedit

// The web accounts of a class's students and of their parents: the same values, two tables.
// PASSWD_INIT is never stored; the client sends it empty.
namespace open_sys_userinfo_web {
enum Op { Accounts = 1, Students = 2, Insert = 3, Edit = 4, Remove = 5 };
} // namespace open_sys_userinfo_web

namespace open_sys_userinfo_xs {
using namespace open_sys_userinfo_web;
inline constexpr Procedure Proc{"open_sys_userinfo_xs",
                                {"school", "USER_ID", "BJBH", "XH", "OLD_NM", "USER_NM", "USER_FULL_NM", "USER_PASSWD",
                                 "PASSWD_INIT", "SFUSE", "LRR", "LRRQ", "XGR", "XGRQ"},
                                {Accounts, Students, Insert, Edit, Remove}};
} // namespace open_sys_userinfo_xs

namespace open_sys_userinfo_jz {
using namespace open_sys_userinfo_web;
inline constexpr Procedure Proc{"open_sys_userinfo_jz",
                                {"school", "USER_ID", "BJBH", "XH", "OLD_NM", "USER_NM", "USER_FULL_NM", "USER_PASSWD",
                                 "PASSWD_INIT", "SFUSE", "LRR", "LRRQ", "XGR", "XGRQ"},
                                {Accounts, Students, Insert, Edit, Remove}};
} // namespace open_sys_userinfo_jz

// The bureau's user-and-rights function keeps the bureau's own accounts, groups and grants: its
// pages serve the bureau's administrators alone, who hold every function anyway. A grant of it
// would give anyone else pages that refuse every save, so it is neither offered nor accepted.
inline constexpr int kBureauRightsFunction = 822;
inline bool IsGrantableFunction(int cpnId)
{
    return cpnId != kBureauRightsFunction;
}

// The school's user-and-rights function keeps a school's accounts and what its ordinary users may
// do: it serves those who receive it with the administrators' functions, the schools'
// administrators and the central schools (and the bureau's administrators, who hold everything).
// A school's ordinary user holding it would set his own limits, a bureau user would make
// administrators of schools he only works in: neither is granted it, and an old grant opens nothing.
inline constexpr int kSchoolRightsFunction = 821;
inline bool KeepsSchoolRights(const QString& userKind)
{
    const UserKind k = KindOf(userKind);
    return k == UserKind::BureauAdmin || k == UserKind::SchoolAdmin || k == UserKind::CentralSchool;
}

// The school's settings set what its ordinary users may do: not one of those users' to hold.
inline constexpr int kSchoolSettingsFunction = 852;

// Whether an account of the kind may hold the function, by a grant of its own or of its groups.
inline bool MayHoldFunction(int cpnId, const QString& userKind)
{
    const UserKind k = KindOf(userKind);
    switch (cpnId) {
    case kSchoolRightsFunction:
        return KeepsSchoolRights(userKind);
    case kSchoolSettingsFunction:
        return k != UserKind::SchoolUser;
    default:
        return true;
    }
}

// Who may hold a function MayHoldFunction limits, as a refused grant names them.
inline QString FunctionHolders(int cpnId)
{
    switch (cpnId) {
    case kSchoolSettingsFunction:
        return QStringLiteral("教育局用户、学校管理员和中心校用户");
    default:
        return QStringLiteral("学校管理员和中心校用户");
    }
}

// Functions whose every call refuses accounts outside the bureau: the school code table and the
// admission review. The administrators' set reaches every school administrator and central-school
// user, so it is not offered them; outside the bureau they are not granted and an old grant opens
// nothing.
inline bool IsBureauOnlyFunction(int cpnId)
{
    return cpnId == 11 || cpnId == 38;
}

// "a" and "b" are the operation's two arguments; "school" 1 for a school's page, 0 the bureau's.
namespace open_sys_right_func {
enum Op {
    Grantable = 1,     // the functions the caller may hand out
    Granted = 11,      // the functions granted to the target
    ViaGroups = 12,    // the functions a user receives through his groups
    Rows = 13,         // the target's grant rows, for the save
    AdminGranted = 21, // the administrators' function set
    AdminRows = 22,
    CopySources = 31,  // the users whose grants may be copied to the target
    Copy = 32,         // copies one user's grants to the target
};
inline constexpr Procedure Proc{"open_sys_right_func", {"school", "app", "a", "b"},
                                {Grantable, Granted, ViaGroups, Rows, AdminGranted, AdminRows, CopySources, Copy}};
} // namespace open_sys_right_func

namespace open_sys_right_class {
enum Op {
    Functions = 1,   // the class-managed functions
    Grants = 2,      // the user's class grants, a row per function and class
    Classes = 11,    // the school's classes of the term
    Rows = 12,       // the user's grant rows of one function
    CopyToAll = 21,  // one function's classes to every other
    HeadTeacher = 22, // every function: the classes the user leads
};
inline constexpr Procedure Proc{"open_sys_right_class",
                                {"school", "user", "year", "term", "app", "function"},
                                {Functions, Grants, Classes, Rows, CopyToAll, HeadTeacher}};
} // namespace open_sys_right_class

// Grade entry by course (MKM "*") or by module: one layout, two procedures.
namespace open_sys_right_grade {
enum Op {
    Rows = 1,             // the teacher's grant rows
    Classes = 11,         // the school's classes (of a course, when given)
    CourseClasses = 12,   // ... limited to classes with class courses
    Courses = 13,         // the courses (modules), of a class when given
    ClassCourses = 14,    // ... limited to class courses
    ClassesOfCourse = 21, // the classes having the course as class course
    CoursesOfClass = 22,  // the class's class courses
    CopyToClass = 31,     // the source class's courses to the class
    CopyToCourse = 32,    // the source course's classes to the course
    HeadTeacher = 41,     // every course of the classes the teacher leads
    Default = 42,         // the user record's subject in the classes of its grade
};
} // namespace open_sys_right_grade

namespace open_sys_right_cj {
using namespace open_sys_right_grade;
inline constexpr Procedure Proc{"open_sys_right_cj",
                                {"school", "year", "term", "teacher", "course", "class", "srcclass", "srccourse",
                                 "username", "date"},
                                {Rows, Classes, CourseClasses, Courses, ClassCourses, ClassesOfCourse, CoursesOfClass,
                                 CopyToClass, CopyToCourse, HeadTeacher, Default}};
} // namespace open_sys_right_cj

namespace open_sys_right_mk {
using namespace open_sys_right_grade;
inline constexpr Procedure Proc{"open_sys_right_mk",
                                {"school", "year", "term", "teacher", "course", "class", "srcclass", "srccourse",
                                 "username", "date"},
                                {Rows, Classes, CourseClasses, Courses, ClassCourses, ClassesOfCourse, CoursesOfClass,
                                 CopyToClass, CopyToCourse, HeadTeacher, Default}};
} // namespace open_sys_right_mk

namespace open_sys_right_school {
enum Op { Schools = 1, Choices = 2, Rows = 11 };
inline constexpr Procedure Proc{"open_sys_right_school", {"school", "user"}, {Schools, Choices, Rows}};
} // namespace open_sys_right_school

// The county's townships and communities. The caller's id stands before his kind, so the whole
// array is declared; "township" and "community" are the codes an op works on, or empty.
namespace open_mb_xz {
enum Op {
    Townships = 1,        // the code editor's townships (845)
    Communities = 2,      // the communities of "township" (845)
    RemoveTownship = 3,   // deletes "township" unless it has communities or records name it (845)
    RemoveCommunity = 4,  // deletes "community" of "township" unless records name it (845)
    ViewCommunities = 11, // every community of the county with its township's name, read-only
    ViewTownships = 12,   // every township of the county, read-only
};
inline constexpr Procedure Proc{"open_mb_xz", {"operation", "id", "kind", "county", "township", "community"}, {0}, true};
} // namespace open_mb_xz

// The bureau's and the schools' settings pages. "username" and "date" are the caller's full name
// and the day the client sends beside its values; the server stamps its own.
namespace open_sys_yd_sp_fzxzx {
enum Op {
    Kinds = 1,          // the approval levels of the change kinds of the school's grade
    Transfers = 2,      // ... of the transfer kinds
    CopyKinds = 11,     // the school's grade's change kinds to the same grade of every other school
    CopyTransfers = 12, // ... its transfer kinds
};
inline constexpr Procedure Proc{"open_sys_yd_sp_fzxzx", {"school", "grade"},
                                {Kinds, Transfers, CopyKinds, CopyTransfers}};
// Who copies a grade's levels to the other schools in his reach: anyone holding the function but
// a school's own users (a central school copies to its schools).
inline bool CopiesLevels(const QString& userKind) { return !IsSchool(userKind); }
} // namespace open_sys_yd_sp_fzxzx

namespace open_sys_pj_bl {
enum Op {
    Counts = 1,       // STU_COUNT of the school's grade, STU_COUNT_ALL of the county's
    CountyShares = 2, // PJFLGZM, A_MAX_ALL, E_MAX_ALL set for the county
    Stored = 3,       // the school's grade's rows
    Copy = 11,        // to the same grade of the county's other general senior schools
};
inline constexpr Procedure Proc{"open_sys_pj_bl", {"school", "grade"},
                                {Counts, CountyShares, Stored, Copy}};
} // namespace open_sys_pj_bl

namespace open_xs_jbxx_config_zs {
enum Op {
    Schools = 1,      // a row per school having the grade, for the year
    CountyLimits = 2, // MaxStu and MaxZG the city set for the county's grade (-1: none)
    Pupils = 3,       // XXDM and XSRS: the grade's pupils in each school now
    BeforeSave = 11,  // sent just before the change set; answers nothing
};
inline constexpr Procedure Proc{"open_xs_jbxx_config_zs", {"grade", "year"},
                                {Schools, CountyLimits, Pupils, BeforeSave}};
} // namespace open_xs_jbxx_config_zs

// The group whose student-record and photo permissions a caller sets: on the bureau's page the
// administrators' (with the central schools'), on the school's page the ordinary users'. A school's
// administrator sets his users' alone, so the bureau's page sets nothing for him (he may read it);
// the bureau and a central school set either group on the page of a function they hold, the central
// school for the schools it manages. A school's ordinary user sets none.
enum class PermissionGroup { None, Administrators, Users };
inline PermissionGroup PermissionGroupOf(const QString& userKind, bool bureauPage)
{
    switch (KindOf(userKind)) {
    case UserKind::SchoolAdmin:
        return bureauPage ? PermissionGroup::None : PermissionGroup::Users;
    case UserKind::BureauAdmin:
    case UserKind::BureauUser:
    case UserKind::CentralSchool:
        return bureauPage ? PermissionGroup::Administrators : PermissionGroup::Users;
    default:
        return PermissionGroup::None;
    }
}

// Whether the kind sets any record or photo permission (and so reads them), on either page.
inline bool SetsPermissions(const QString& userKind)
{
    return PermissionGroupOf(userKind, true) != PermissionGroup::None || PermissionGroupOf(userKind, false) != PermissionGroup::None;
}

// The schools' pupil limits and evaluation shares are set over the schools: by the bureau and by a
// central school for those it manages, not by a school for itself.
inline bool KeepsSchoolLimits(const QString& userKind)
{
    const UserKind k = KindOf(userKind);
    return k == UserKind::BureauAdmin || k == UserKind::BureauUser || k == UserKind::CentralSchool;
}

// "flag1", "flag2": "是"/"否" of adding and deleting for StoreAddDelete, else empty. "bureau": "1"
// when the page was chosen on the bureau's settings, "0" on the school's (empty: the caller's kind
// decides, the bureau's page for the bureau).
namespace open_xs_jbxx_config_addedit {
enum Op {
    AddDelete = 1,       // the grade's add and delete row
    Fields = 2,          // a row per governed student-record field
    Copy = 11,           // the administrators' settings to the same grade of every other school
    StoreAddDelete = 21, // the caller's group's adding and deleting: the bureau the administrators', a school the users'
};
inline constexpr Procedure Proc{"open_xs_jbxx_config_addedit", {"school", "grade", "flag1", "flag2", "bureau"},
                                {AddDelete, Fields, Copy, StoreAddDelete}};
} // namespace open_xs_jbxx_config_addedit

namespace open_xs_jbxx_config_zp {
enum Op {
    Students = 1,   // the class's students with their stored photo rights
    ClassRight = 2, // SCHOOL_ADM, SCHOOL_USER: "1" where the grade's adding lets every photo be changed
    Stored = 11,    // the class's stored rows, the base of a save
};
inline constexpr Procedure Proc{"open_xs_jbxx_config_zp", {"school", "grade", "class"}, {Students, ClassRight, Stored}};
} // namespace open_xs_jbxx_config_zp

// A permission forbids only where it says "0": a pupil, field or grade nobody has set yet is
// allowed, on the page as on the server.
inline bool PermissionAllows(const QString& value)
{
    return value.trimmed() != QLatin1String("0");
}

// The tick a permission shows: "1" or "0", an unset one ticked.
inline QString PermissionTick(const QString& value)
{
    return PermissionAllows(value) ? QStringLiteral("1") : QStringLiteral("0");
}

// "value1", "value2": the grade twice (Items, Targets), or the source and the target grade (Copy).
namespace open_xs_sz_item {
enum Op {
    Items = 1,
    Targets = 2, // the grades a grade's items may be copied to
    Copy = 11,   // the target's items replaced by copies of the source's
};
inline constexpr Procedure Proc{"open_xs_sz_item", {"value1", "value2"}, {Items, Targets, Copy}};
// The items are the county's, one list a grade for every school: the bureau keeps them; anyone
// else holding the settings (a central school) would change them for schools beyond his own.
inline bool KeepsItems(const QString& userKind) { return IsBureau(userKind); }
} // namespace open_xs_sz_item
// The code-table editors (845). "text" of op 2 is the table's MBSQL as op 1 listed it: a lookup
// key among the listed tables, never run as sent.
namespace open_mb_code {
enum Op {
    Tables = 1,       // the tables of the generic editor: ID, NAME, MBSQL, CODE
    Rows = 2,         // the rows of the table whose MBSQL is "text"
    Destinations = 11, // the rows of MB_BYQX
    EntryModes = 12,   // the rows of MB_RXFS
};
inline constexpr Procedure Proc{"open_mb_code", {"text"}, {Tables, Rows, Destinations, EntryModes}};

// The code tables (by their code) whose codes are digits only: the editors' code edits take
// digits alone and the server refuses any other character.
inline bool DigitCodes(const QString& code)
{
    for (const char* digits : {"RXFS", "BYQX", "XZ", "HKSZD", "JFLX", "JFDJ"})
        if (code.compare(QLatin1String(digits), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The code tables whose system rows (CANM "0") take the county's own description and stage ticks:
// the admission methods and the destinations. Their code and mark stay, and they are not deleted,
// as every system row of the other tables stays whole.
inline bool SystemRowsDescribed(const QString& code)
{
    return code.compare(QLatin1String("RXFS"), Qt::CaseInsensitive) == 0 || code.compare(QLatin1String("BYQX"), Qt::CaseInsensitive) == 0;
}

// The caption of a code table's description column in the editors' message of a repeated
// description ("存在相同的%s(%s)!"); empty for a table of the generic editor, which names the
// table instead.
inline QString DescriptionCaption(const QString& code)
{
    static const struct {
        const char* Code;
        const char* Caption;
    } captions[] = {{"RXFS", "入学方式说明"}, {"BYQX", "毕业去向说明"}, {"XZ", "乡镇名"},
                    {"HKSZD", "村居名"},      {"JFLX", "计分类型说明"}, {"JFDJ", "计分等级说明"}};
    for (const auto& c : captions)
        if (code.compare(QLatin1String(c.Code), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(c.Caption);
    return QString();
}
} // namespace open_mb_code

// Scoring types and their grades; the deletions act at once.
namespace open_mb_jf {
enum Op { Types = 1, Grades = 2, RemoveType = 3, RemoveGrade = 4 };
inline constexpr Procedure Proc{"open_mb_jf", {"type", "grade"}, {Types, Grades, RemoveType, RemoveGrade}};

// A scoring grade's points (FS) and five-point-scale points (FS2): at most 999.9; a text that is
// no number counts as no points.
inline QString PointsFault(const QString& text)
{
    bool ok = false;
    const double points = text.trimmed().toDouble(&ok);
    return ok && !(points <= 999.9) ? QStringLiteral("分数不能大于‘999.9’分，请重新输入！") : QString();
}
} // namespace open_mb_jf

// The system log (85): "all" is "是" to delete every entry, "否" to delete the entries from "from"
// to "to" (ISO dates "yyyy-MM-dd", both days included).
namespace open_sys_user_log {
// Total counts the whole log, or with "all" "否" the entries of the days from "from" to "to", as
// Remove would take them; Remove answers the newest entries that are left.
enum Op { Newest = 1, Total = 2, Remove = 11 };
inline constexpr Procedure Proc{"open_sys_user_log", {"all", "from", "to"}, {Newest, Total, Remove}};
} // namespace open_sys_user_log

// The users signed in to the server now (881).
namespace open_sys_user_status {
enum Op { Signed = 1 };
inline constexpr Procedure Proc{"open_sys_user_status", {}, {Signed}};
} // namespace open_sys_user_status

// The term rollover (86): the county's schools, each school's readiness, the run's start, the
// eleven steps of one school and the run's close. "year"/"term" are the current term as the page
// shows it, "nextYear"/"nextTerm" the term it moves to; the server holds both to its own.
namespace open_sys_xqxx {
enum Op {
    Schools = 1,  // XXDM, XXMC
    State = 2,    // ZT: "可升级" or why the school is not ready
    Prepare = 3,  // checks the terms and every school, records the run (or continues the caller's)
    FirstStep = 11,
    LastStep = 21, // ops 11..21: one step of one school
    Save = 31,    // every step of every school done: the new term is the current one
};
inline constexpr Procedure Proc{"open_sys_xqxx", {"year", "term", "nextYear", "nextTerm", "school"},
                                {Schools, State, Prepare, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, Save}};
} // namespace open_sys_xqxx

// The server's backup (900): "folder" the server's backup folder as op 2 names it, "path" a file
// name in it (no folder part, ending ".bak"), "note" the backup's remark.
namespace open_sys_backup {
enum Op {
    History = 1,
    Disks = 2,       // the backup folder and the database's folder: free and total space, the database's size
    Shrink = 3,
    FolderExists = 4, // IsExists "0" for any folder but the backup folder
    FileExists = 5,   // IsExists "1" when the backup folder holds the file
    Backup = 6,
};
inline constexpr Procedure Proc{"open_sys_backup", {"folder", "path", "username", "note"},
                                {History, Disks, Shrink, FolderExists, FileExists, Backup}};
} // namespace open_sys_backup

// The announcements of one category of the news board and one term (880).
namespace open_sys_news {
enum Op { Items = 1 };
inline constexpr Procedure Proc{"open_sys_news", {"school", "year", "term", "category"}, {Items}};
} // namespace open_sys_news

// The statistics reports' backup (846). A backup names the report, a school of its index and the
// school's position; the report's closing call names "*" and 1 and stamps the report's date.
namespace open_sys_jjfunc {
enum Op { Reports = 1, Backup = 2 };
inline constexpr Procedure Proc{"open_sys_jjfunc",
                                {"report", "index", "position", "year", "term", "previousYear", "fullName", "date"},
                                {Reports, Backup}};
} // namespace open_sys_jjfunc

} // namespace protocol
