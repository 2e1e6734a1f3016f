// The exchange services' area: the printed documents' data and the templates the server serves
// (print_docs.cpp beside this folder).
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"

namespace server {

AreaModule ExchangeModule()
{
    AreaModule m;
    m.Name = "exchange";
    m.AddTables = procs::AddPrintDocsTables;
    m.AddProcedures = procs::AddPrintDocsProcedures;
    m.SeedDemo = procs::SeedPrintDocsDemo;
    return m;
}

} // namespace server
