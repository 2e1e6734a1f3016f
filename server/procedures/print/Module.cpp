#include "server/procedures/Procedures.h"
#include "server/procedures/print/Print.h"

namespace server {

namespace procs {

void AddPrintTables(Schema& schema)
{
    print::AddTemplateTable(schema);
    print::AddCjdTables(schema);
}

void AddPrintProcedures(ProcedureRegistry& registry)
{
    print::AddTemplateProcedure(registry);
    print::AddPrintDataProcedures(registry);
    print::AddCjdProcedures(registry);
    print::AddPrintSelectProcedure(registry);
}

void SeedPrintDemo(Store& db)
{
    print::SeedTemplateDemo(db);
    print::SeedCjdDemo(db);
    print::SeedFullRecordsDemo(db);
}

} // namespace procs

AreaModule PrintModule()
{
    AreaModule m;
    m.Name = "print";
    m.AddTables = procs::AddPrintTables;
    m.AddProcedures = procs::AddPrintProcedures;
    m.SeedDemo = procs::SeedPrintDemo;
    return m;
}

} // namespace server
