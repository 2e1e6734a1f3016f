// The shell's area: the index tree's level loaders, the pick dialogs, the main window's own
// services (account, messages, news) and the manage bases' tables.
#include "server/procedures/ProcSupport.h"
#include "server/procedures/shell/Shell.h"
#include "server/procedures/Procedures.h"

namespace server {

AreaModule ShellModule()
{
    AreaModule m;
    m.Name = "shell";
    m.AddTables = [](Schema& schema) {
        procs::AddShellIndexTables(schema);
        procs::AddPickTables(schema);
        procs::AddOfficeTables(schema);
        procs::AddManageTables(schema);
    };
    m.AddProcedures = [](ProcedureRegistry& registry) {
        procs::AddShellIndexProcedures(registry);
        procs::AddPickProcedures(registry);
        procs::AddOfficeProcedures(registry);
        procs::AddManageProcedures(registry);
    };
    m.AddIndexKinds = procs::AddShellIndexKinds;
    m.SeedDemo = [](Store& db) {
        procs::SeedShellIndexDemo(db);
        procs::SeedPickDemo(db);
        procs::SeedOfficeDemo(db);
        procs::SeedManageDemo(db);
    };
    m.WriteDemoFiles = procs::WriteOfficeDemoFiles;
    return m;
}

} // namespace server
