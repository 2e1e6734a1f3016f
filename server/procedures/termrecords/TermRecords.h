#pragma once
// The term records' area of the server: per-term records of students (awards and punishments, physical
// examinations and fitness tests).
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

namespace server {
class Store;
}

namespace server::procs {

void AddTermRecordTables(Schema& schema);
void AddTermRecordProcedures(ProcedureRegistry& registry);
void SeedTermRecordDemo(Store& db);
// "open_xs_py" and "open_xs_kq": a student's comment or attendance record of a term.
void AddCommentAttendanceProcedures(ProcedureRegistry& registry);
// The physical examinations' and fitness tests' configurations, examinations and scored records.
void SeedFitnessDemo(Store& db);
// The physical examination's and the fitness test's procedures and change set.
void AddFitnessProcedures(ProcedureRegistry& registry);

} // namespace server::procs
