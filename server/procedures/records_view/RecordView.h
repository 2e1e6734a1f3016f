#pragma once
// One student's whole record for the record view and the detail dialog: "open_xs_zh".
#include "server/core/ProcedureRegistry.h"

namespace server::procs {

void AddRecordViewProcedures(ProcedureRegistry& registry);

} // namespace server::procs
