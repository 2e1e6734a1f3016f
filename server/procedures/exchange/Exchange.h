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
// Demo rows of the area, inside the demo county's transaction.
void SeedPrintDocsDemo(Store& db);

} // namespace server::procs
