// The server's side of the main window's own services: account settings and password change, personal information, messages between users, the news board.
#include "ProcSupport.h"

#include <Store.h>

namespace server::procs {

void AddOfficeTables(Schema&) {}

void AddOfficeProcedures(ProcedureRegistry&) {}

void SeedOfficeDemo(Store&) {}

} // namespace server::procs
