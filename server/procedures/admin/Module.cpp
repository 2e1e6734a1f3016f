#include "server/procedures/Procedures.h"
#include "server/procedures/admin/Admin.h"

namespace server {

AreaModule AdminModule()
{
    AreaModule m;
    m.Name = "admin";
    // Its demo accounts are linked to the organisation's teachers and classes and grant the
    // courses' and modules' grade entry.
    m.After = {QStringLiteral("organisation"), QStringLiteral("courses")};
    // The settings pages edit the approval levels, the record permissions, the evaluation shares
    // and items those areas keep.
    m.After << QStringLiteral("statuschange") << QStringLiteral("roll") << QStringLiteral("records") << QStringLiteral("evaluation");
    // The previous term's per-term tables hold the graduation's classes of last year.
    m.After << QStringLiteral("graduation");
    m.AddTables = procs::AddAdminTables;
    m.AddProcedures = procs::AddAdminProcedures;
    m.AddIndexKinds = procs::AddAdminIndexKinds;
    m.SeedDemo = procs::SeedAdminDemo;
    return m;
}

} // namespace server
