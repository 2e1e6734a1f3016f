// The server's side of the manage-form bases: the "ReqField" code table and the tables their pages save through change sets.
#include "ProcSupport.h"

#include <Store.h>

namespace server::procs {

void AddManageTables(Schema&) {}

void AddManageProcedures(ProcedureRegistry&) {}

void SeedManageDemo(Store&) {}

} // namespace server::procs
