#include "server/procedures/Procedures.h"
#include "server/procedures/statuschange/StatusChange.h"

#include "server/core/Store.h"

namespace server {

AreaModule StatusChangeModule()
{
    AreaModule m;
    m.Name = "statuschange";
    // An increase keeps the whole student record beside its registration: the roll's columns.
    m.After = {QStringLiteral("roll")};
    m.AddTables = procs::AddStatusChangeTables;
    m.AddProcedures = procs::AddStatusChangeProcedures;
    m.SeedDemo = procs::SeedStatusChangeDemo;
    m.EnsureBaseRows = [](Store& db) {
        if (db.GetSchema().Table(QStringLiteral("MB_ZXLX")))
            procs::EnsureStatusChangeCodes(db);
    };
    return m;
}

} // namespace server
