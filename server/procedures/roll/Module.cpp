#include "server/procedures/Procedures.h"
#include "server/procedures/roll/Roll.h"

namespace server {

AreaModule RollModule()
{
    AreaModule m;
    m.Name = "roll";
    m.AddTables = procs::AddRollTables;
    m.AddProcedures = procs::AddRollProcedures;
    m.SeedDemo = procs::SeedRollDemo;
    return m;
}

} // namespace server
