#include "server/procedures/Procedures.h"
#include "server/procedures/records/Records.h"

namespace server {

AreaModule RecordsModule()
{
    AreaModule m;
    m.Name = "records";
    m.AddTables = procs::AddRecordTables;
    m.AddProcedures = procs::AddRecordProcedures;
    m.SeedDemo = procs::SeedRecordDemo;
    return m;
}

} // namespace server
