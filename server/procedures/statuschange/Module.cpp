#include "server/procedures/Procedures.h"
#include "server/procedures/statuschange/StatusChange.h"

namespace server {

AreaModule StatusChangeModule()
{
    AreaModule m;
    m.Name = "statuschange";
    m.AddTables = procs::AddStatusChangeTables;
    m.AddProcedures = procs::AddStatusChangeProcedures;
    m.SeedDemo = procs::SeedStatusChangeDemo;
    return m;
}

} // namespace server
