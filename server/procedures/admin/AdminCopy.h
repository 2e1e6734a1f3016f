#pragma once
// The term-data copy (882): its procedure, the local copy list, and the template archive
// "Docs/psql.zip" (the local database with the whole schema and the copy list, and the script
// that opens it) that every server writes into its file area at start.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QString>

namespace server {
class Store;
}

namespace server::procs::admin {

inline constexpr const char* kCopyListTable = "SYS_COPY_TABLE";
void AddCopyTables(Schema& schema);
void AddCopyProcedures(ProcedureRegistry& registry);
// The copy list of a local database: every listed table the schema holds, none copied yet.
void FillCopyList(Store& db);
void WriteCopyTemplate(const QString& filesRoot, SchemaPtr schema);

} // namespace server::procs::admin
