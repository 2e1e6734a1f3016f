#include "server/procedures/Procedures.h"
#include "server/procedures/termrecords/TermRecords.h"

namespace server {

AreaModule TermRecordsModule()
{
    AreaModule m;
    m.Name = "termrecords";
    m.AddTables = procs::AddTermRecordTables;
    m.AddProcedures = procs::AddTermRecordProcedures;
    m.AddIndexKinds = procs::AddTermRecordIndexKinds;
    m.SeedDemo = procs::SeedTermRecordDemo;
    return m;
}

} // namespace server
