#include "server/procedures/Procedures.h"

#include "server/rights/Rights.h"

namespace server {

// The module entries of the areas (server/procedures/<area>/Module.cpp).
AreaModule CoreModule();
AreaModule ShellModule();
AreaModule ExchangeModule();
AreaModule ImportModule();
AreaModule RollModule();
AreaModule OrganisationModule();
AreaModule KindergartenModule();
AreaModule TermRecordsModule();
AreaModule RecordsModule();
AreaModule RecordViewModule();
AreaModule PrintModule();
AreaModule StatisticsModule();
AreaModule StatusChangeModule();
AreaModule TransfersModule();

const QList<AreaModule>& AreaModules()
{
    static const QList<AreaModule> modules{
        CoreModule(),
        ShellModule(),
        ExchangeModule(),
        ImportModule(),
        OrganisationModule(),
        RollModule(),
        KindergartenModule(),
        TermRecordsModule(),
        RecordsModule(),
        RecordViewModule(),
        PrintModule(),
        // Before the statistics: its demo marks pupils among those still in school.
        StatusChangeModule(),
        // After the status changes: it adds ops to their procedures and uses their tables.
        TransfersModule(),
        StatisticsModule(),
    };
    return modules;
}

void AddProcedureTables(Schema& schema)
{
    for (const AreaModule& m : AreaModules()) {
        if (m.AddTables)
            m.AddTables(schema);
    }
}

SchemaPtr ServerSchema()
{
    static const SchemaPtr schema = [] {
        auto s = std::make_shared<Schema>();
        AddCoreTables(*s);
        rights::AddRightsTables(*s);
        AddProcedureTables(*s);
        s->Validate();
        return SchemaPtr(s);
    }();
    return schema;
}

void RegisterAllProcedures(ProcedureRegistry& registry)
{
    for (const AreaModule& m : AreaModules()) {
        if (m.AddProcedures)
            m.AddProcedures(registry);
    }
}

void WriteAreaDemoFiles(const QString& filesRoot)
{
    for (const AreaModule& m : AreaModules()) {
        if (m.WriteDemoFiles)
            m.WriteDemoFiles(filesRoot);
    }
}

} // namespace server
