#include "server/procedures/Procedures.h"
#include "server/procedures/statistics/Statistics.h"

namespace server {

AreaModule StatisticsModule()
{
    AreaModule m;
    m.Name = "statistics";
    m.AddTables = procs::AddStatisticsTables;
    m.AddProcedures = procs::AddStatisticsProcedures;
    m.SeedDemo = procs::SeedStatisticsDemo;
    return m;
}

} // namespace server
