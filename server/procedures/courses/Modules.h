#pragma once
// The senior high school's modules on the server: the schools' module codes, the modules each
// class opens per term, the electives' teaching classes and the students' registrations in them,
// the study records beside the module grades and the credit requirement of each senior grade,
// with their code tables and demo rows.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/rights/Rights.h"

#include <QString>

namespace server {
class Store;
struct SessionContext;
} // namespace server

namespace server::procs {

void AddModuleTables(Schema& schema);
void AddModuleProcedures(ProcedureRegistry& registry);
// The module grades, study records and credits, their review and the make-ups.
void AddModuleGradeProcedures(ProcedureRegistry& registry);
// "open_xs_zhsj" and the practice credits' change sets.
void AddPracticeProcedures(ProcedureRegistry& registry);
// Module codes of the senior schools, the general classes' openings of this and last term, two
// teaching classes of one elective with their students.
void SeedModuleDemo(Store& db);

namespace modules {

inline constexpr const char* kModules = "XX_KC_MK";
inline constexpr const char* kOpenings = "XX_BJKC_MK";
inline constexpr const char* kTeachingClasses = "XX_BJKC_JXB";
inline constexpr const char* kElectives = "XS_XKC_XK";
inline constexpr const char* kStudyRecords = "XS_KCXX";
// The exam type of the module grades in XS_CJ, whose FXM holds the module code.
inline constexpr const char* kModuleExam = "24";

// The local and the school-based curriculum: only modules of course type "5" (选修II).
bool LocalCourse(const QString& xkm);
// The student has a module grade or a study record of the module.
bool HasModuleRecords(Store& db, const QString& xh, const QString& xkm, const QString& mkm);
// The check of a practice record table's change sets (research, service, practice): nothing is
// added or changed while the student's credit of the kind and year is reviewed. Empty for
// another table.
rights::ExtraRowCheck PracticeRecordCheck(const QString& table);

} // namespace modules
} // namespace server::procs
