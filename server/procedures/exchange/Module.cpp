// The exchange services' area: the status-change documents' data and the import templates
// (PrintDocs.cpp); the print data and templates are the print area's (print/).
#include "server/procedures/ProcSupport.h"
#include "server/procedures/exchange/Exchange.h"
#include "server/procedures/Procedures.h"

#include "server/core/Store.h"

namespace server {

AreaModule ExchangeModule()
{
    AreaModule m;
    m.Name = "exchange";
    m.AddTables = procs::AddPrintDocsTables;
    m.AddProcedures = procs::AddPrintDocsProcedures;
    m.SeedDemo = procs::ListShippedImportTemplates;
    m.EnsureBaseRows = [](Store& db) {
        if (db.GetSchema().Table(QStringLiteral("SYS_FILE")))
            procs::ListShippedImportTemplates(db);
    };
    return m;
}

} // namespace server
