/*
 * Bundles the organisation area's name with its table, procedure and demo functions in an
 * AreaModule, without running them.
 */
#include "server/procedures/Procedures.h"
#include "server/procedures/organisation/Organisation.h"

namespace server {

AreaModule OrganisationModule()
{
    AreaModule m;
    m.Name = "organisation";
    m.AddTables = procs::AddOrganisationTables;
    m.AddProcedures = procs::AddOrganisationProcedures;
    m.SeedDemo = procs::SeedOrganisationDemo;
    return m;
}

} // namespace server
