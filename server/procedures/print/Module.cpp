/*
 * Bundles the print area's tables, procedures and seeding into one AreaModule of callbacks, so
 * nothing here runs until the module's holder calls them.
 */
#include "server/procedures/Procedures.h"
#include "server/procedures/print/Print.h"

#include "server/core/Store.h"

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
    print::EnsureShippedTemplates(db);
    // Copies its settings from existing school and class rows, so without those it inserts none.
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
    m.EnsureBaseRows = [](Store& db) {
        // The shipped templates are rows of this table, so a schema without it is skipped.
        if (db.GetSchema().Table(QLatin1String(procs::print::kTemplates)))
            procs::print::EnsureShippedTemplates(db);
    };
    return m;
}

} // namespace server
