#pragma once
// The exchange services' area of the server: the status-change documents' data and the import
// templates the server serves.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

namespace server {
class Store;
}

namespace server::procs {

// ---- The printed documents: the status-change documents' data ("pub_open_print_yd") and the import templates the server serves
void AddPrintDocsTables(Schema& schema);
void AddPrintDocsProcedures(ProcedureRegistry& registry);
// Lists the import templates shipped with the system among the server's files: every database
// holds them, demo or not.
void ListShippedImportTemplates(Store& db);

} // namespace server::procs
