#include "server/procedures/Procedures.h"
#include "server/procedures/termrecords/Fitness.h"
#include "server/procedures/termrecords/TermRecords.h"

#include "server/core/Store.h"

namespace server {

AreaModule TermRecordsModule()
{
    AreaModule m;
    m.Name = "termrecords";
    m.AddTables = procs::AddTermRecordTables;
    m.AddProcedures = procs::AddTermRecordProcedures;
    m.AddIndexKinds = procs::AddTermRecordIndexKinds;
    m.SeedDemo = procs::SeedTermRecordDemo;
    // The fitness and growth standards: every examination and fitness record is rated by them.
    m.EnsureBaseRows = [](Store& db) {
        if (db.GetSchema().Table(QLatin1String(procs::fitness::kItems)))
            procs::fitness::EnsureStandards(db);
    };
    return m;
}

} // namespace server
