#include "server/procedures/Procedures.h"
#include "server/procedures/graduation/Graduation.h"

namespace server {

AreaModule GraduationModule()
{
    AreaModule m;
    m.Name = "graduation";
    // Its demo graduates join the students and their graduation records.
    m.After = {QStringLiteral("records"), QStringLiteral("roll"), QStringLiteral("transfers")};
    m.AddTables = procs::AddGraduationTables;
    m.AddProcedures = procs::AddGraduationProcedures;
    m.AddIndexKinds = procs::AddGraduationIndexKinds;
    m.SeedDemo = procs::SeedGraduationDemo;
    return m;
}

} // namespace server
