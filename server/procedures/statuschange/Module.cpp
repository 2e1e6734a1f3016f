#include "server/procedures/Procedures.h"
#include "server/procedures/statuschange/StatusChange.h"

namespace server {

AreaModule StatusChangeModule()
{
    AreaModule m;
    m.Name = "statuschange";
    // An increase keeps the whole student record beside its registration: the roll's columns.
    m.After = {QStringLiteral("roll")};
    m.AddTables = procs::AddStatusChangeTables;
    m.AddProcedures = procs::AddStatusChangeProcedures;
    m.SeedDemo = procs::SeedStatusChangeDemo;
    return m;
}

} // namespace server
