/*
 * Gathers the kindergarten area's name with its table, procedure and demo functions into one
 * AreaModule, calling none of them.
 */
#include "server/procedures/Procedures.h"
#include "server/procedures/kindergarten/Kindergarten.h"

namespace server {

AreaModule KindergartenModule()
{
    AreaModule m;
    m.Name = "kindergarten";
    m.AddTables = procs::AddKindergartenTables;
    m.AddProcedures = procs::AddKindergartenProcedures;
    m.SeedDemo = procs::SeedKindergartenDemo;
    return m;
}

} // namespace server
