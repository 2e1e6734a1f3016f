// The exchange services' area: the status-change documents' data and the import templates
// (PrintDocs.cpp); the print data and templates are the print area's (print/).
#include "server/procedures/ProcSupport.h"
#include "server/procedures/exchange/Exchange.h"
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
