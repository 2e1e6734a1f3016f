#include "Procedures.h"

#include "ProcSupport.h"

#include <Rights.h>

namespace server {

void AddProcedureTables(Schema& schema)
{
    procs::AddCoreAreaTables(schema);
    procs::AddShellIndexTables(schema);
    procs::AddPickTables(schema);
    procs::AddOfficeTables(schema);
    procs::AddManageTables(schema);
    procs::AddPrintDocsTables(schema);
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
    procs::AddCodeProcedures(registry);
    procs::AddConfigProcedures(registry);
    procs::AddQueryProcedures(registry);
    procs::RegisterCodeTableChangeSets();
    procs::AddShellIndexProcedures(registry);
    procs::AddPickProcedures(registry);
    procs::AddOfficeProcedures(registry);
    procs::AddManageProcedures(registry);
    procs::AddPrintDocsProcedures(registry);
}

} // namespace server
