#include "server/procedures/Procedures.h"
#include "server/procedures/transfers/Transfers.h"

namespace server {

AreaModule TransfersModule()
{
    AreaModule m;
    m.Name = "transfers";
    m.AddTables = procs::AddTransferTables;
    m.AddProcedures = procs::AddTransferProcedures;
    m.SeedDemo = procs::SeedTransferDemo;
    return m;
}

} // namespace server
