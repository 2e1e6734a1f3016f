#include "server/procedures/Procedures.h"
#include "server/procedures/evaluation/Evaluation.h"

namespace server {

AreaModule EvaluationModule()
{
    AreaModule m;
    m.Name = "evaluation";
    // Its demo levels belong to the records' students; the level sets join the courses' code table.
    m.After = {QStringLiteral("records"), QStringLiteral("courses"), QStringLiteral("termrecords")};
    m.AddTables = [](Schema& schema) {
        procs::AddQualityEvaluationTables(schema);
        procs::AddYdjkTables(schema);
    };
    m.AddProcedures = [](ProcedureRegistry& registry) {
        procs::AddQualityEvaluationProcedures(registry);
        procs::AddYdjkProcedures(registry);
        procs::AddPjQueryProcedures(registry);
    };
    m.AddIndexKinds = procs::AddEvaluationIndexKinds;
    m.SeedDemo = [](Store& db) {
        procs::SeedQualityEvaluationDemo(db);
        procs::SeedYdjkDemo(db);
    };
    return m;
}

} // namespace server
