#pragma once
// The school organisation's area of the server: the bureau's own record, the county's schools
// (their codes, types, attached classes and each school's record), grades, classes and majors,
// with the procedures of the bureau's and the schools' organisation pages and their demo rows.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QString>

namespace server {
class Store;
struct SessionContext;
}

namespace server::procs {

void AddOrganisationTables(Schema& schema);
void AddOrganisationProcedures(ProcedureRegistry& registry);
void SeedOrganisationDemo(Store& db);

namespace org {

// The functions of the area.
inline constexpr int kBureauNode = 10;      // 教育局信息管理
inline constexpr int kSchoolCodeNode = 11;  // 学校代码管理
inline constexpr int kSchoolNode = 12;      // 学校信息管理
inline constexpr int kGradeClassNode = 13;  // 年级班级设置

inline constexpr const char* kBureauRecord = "SYS_XIANZB";
inline constexpr const char* kSchoolMajors = "XX_ZY";
inline constexpr const char* kMajors = "MB_ZY";

// The ten attached-class flags of a school, in the order of the school-code page.
const QStringList& ClassTypeFlags();

// The caller holds the function, else AppError.
void RequireFunction(const ProcCall& call, int node);
// Kinds "1" and "2", else AppError.
void RequireBureauKind(const SessionContext& s);

// Refuses (AppError) to take the flag away from a school that still has classes of that kind in
// the current term, or students in school of that stage. Writes nothing.
void CheckFlagRemoval(Store& db, const QString& xxdm, const QString& flag);

// Deletes the school with everything recorded about it: grades, classes, students and their
// records, majors, accounts and groups, settings. Inside the caller's transaction.
void DeleteSchool(Store& db, const QString& xxdm);

} // namespace org
} // namespace server::procs
