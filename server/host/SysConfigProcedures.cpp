/*
 * Passes the registry on to the procedure library's settings registration.
 */
#include "SysConfigProcedures.h"

#include "../procedures/Procedures.h"

namespace server {

void addSysConfigProcedures(ProcedureRegistry& registry)
{
    RegisterSettingsProcedures(registry);
}

} // namespace server
