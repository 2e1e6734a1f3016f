// The server's side of the shell's index tree: the five level loaders ("pub_open_data_first" .. "pub_open_data_fifth") over a table of level kinds.
#include "ProcSupport.h"

#include <Store.h>

namespace server::procs {

void AddShellIndexTables(Schema&) {}

void AddShellIndexProcedures(ProcedureRegistry&) {}

void SeedShellIndexDemo(Store&) {}

} // namespace server::procs
