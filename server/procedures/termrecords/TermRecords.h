#pragma once
// The term records' area of the server: per-term records of students (awards and punishments).
#include <ProcedureRegistry.h>
#include <Schema.h>

namespace server {
class Store;
}

namespace server::procs {

void AddTermRecordTables(Schema& schema);
void AddTermRecordProcedures(ProcedureRegistry& registry);
void SeedTermRecordDemo(Store& db);

} // namespace server::procs
