#include "server/procedures/Procedures.h"
#include "server/procedures/evaluation/Evaluation.h"

namespace server {

AreaModule EvaluationModule()
{
    AreaModule m;
    m.Name = "evaluation";
    // Its demo levels belong to the records' students; the level sets join the courses' code table.
    m.After = {QStringLiteral("records"), QStringLiteral("courses"), QStringLiteral("termrecords")};
    m.AddTables = procs::AddQualityEvaluationTables;
    m.AddProcedures = procs::AddQualityEvaluationProcedures;
    m.SeedDemo = procs::SeedQualityEvaluationDemo;
    return m;
}

} // namespace server
