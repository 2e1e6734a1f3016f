#include "Procedures.h"

#include "ProcSupport.h"

#include <Rights.h>

namespace server {

void AddProcedureTables(Schema& schema)
{
    procs::AddCoreAreaTables(schema);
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
}

} // namespace server
