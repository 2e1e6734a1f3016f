// The server's side of the printed documents: the status-change documents' data ("pub_open_print_yd") and the templates the server serves.
#include "ProcSupport.h"

#include <Store.h>

namespace server::procs {

void AddPrintDocsTables(Schema&) {}

void AddPrintDocsProcedures(ProcedureRegistry&) {}

void SeedPrintDocsDemo(Store&) {}

} // namespace server::procs
