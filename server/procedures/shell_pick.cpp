// The server's side of the pick dialogs: the trees of "pub_open_query_tree" and the users of "pub_open_sys_group_user".
#include "ProcSupport.h"

#include <Store.h>

namespace server::procs {

void AddPickTables(Schema&) {}

void AddPickProcedures(ProcedureRegistry&) {}

void SeedPickDemo(Store&) {}

} // namespace server::procs
