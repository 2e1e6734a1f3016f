#include "server/procedures/Procedures.h"
#include "server/procedures/statistics/Statistics.h"

namespace server {

AreaModule StatisticsModule()
{
    AreaModule m;
    m.Name = "statistics";
    // Its demo marks pupils among those the status changes left in school.
    m.After = {QStringLiteral("statuschange")};
    m.AddTables = procs::AddStatisticsTables;
    m.AddProcedures = procs::AddStatisticsProcedures;
    m.SeedDemo = procs::SeedStatisticsDemo;
    m.EnsureBaseRows = procs::EnsureStatisticsReports;
    return m;
}

} // namespace server
