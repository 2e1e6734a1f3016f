/*
 * Bundles the records area's table, procedure and demo functions into one AreaModule for the
 * caller.
 */
#include "server/procedures/Procedures.h"
#include "server/procedures/records/Records.h"

#include "server/core/Store.h"

namespace server {

AreaModule RecordsModule()
{
    AreaModule m;
    m.Name = "records";
    m.AddTables = procs::AddRecordTables;
    m.AddProcedures = procs::AddRecordProcedures;
    m.SeedDemo = procs::SeedRecordDemo;
    // A schema that does not declare MB_YD skips this step.
    m.EnsureBaseRows = [](Store& db) {
        if (db.GetSchema().Table(QStringLiteral("MB_YD")))
            procs::EnsureChangeKindCodes(db);
    };
    return m;
}

} // namespace server
