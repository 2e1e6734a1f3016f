#include "server/procedures/Procedures.h"
#include "server/procedures/transfers/Transfers.h"

namespace server {

AreaModule TransfersModule()
{
    AreaModule m;
    m.Name = "transfers";
    // It adds ops to the status changes' procedures and uses their tables.
    m.After = {QStringLiteral("statuschange")};
    m.AddTables = procs::AddTransferTables;
    m.AddProcedures = procs::AddTransferProcedures;
    m.SeedDemo = procs::SeedTransferDemo;
    return m;
}

} // namespace server
