// The client core's area: code tables and their versions, registered code-table queries, system
// files, query catalogues and paged query views, settings, school data and the checks of the
// student record.
#include "server/procedures/ProcSupport.h"
#include "server/procedures/core/Core.h"
#include "server/procedures/Procedures.h"

namespace server {

namespace procs {
void SeedQueryDemo(Store& db);        // Query.cpp
void EnsureEventCodeTable(Store& db); // Query.cpp
}

AreaModule CoreModule()
{
    AreaModule m;
    m.Name = "core";
    m.AddTables = procs::AddCoreAreaTables;
    m.AddProcedures = [](ProcedureRegistry& registry) {
        procs::AddCodeProcedures(registry);
        procs::AddConfigProcedures(registry);
        procs::AddQueryProcedures(registry);
        procs::RegisterCodeTableChangeSets();
    };
    m.SeedDemo = procs::SeedQueryDemo;
    // The user log's events are a code table on every database, as page 650 shows them.
    m.EnsureBaseRows = procs::EnsureEventCodeTable;
    return m;
}

} // namespace server
