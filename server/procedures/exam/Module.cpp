/*
 * Builds the exam area's module record, handing over its table, procedure, index-kind and demo
 * functions and naming "records" in After.
 */
#include "server/procedures/Procedures.h"
#include "server/procedures/exam/Exam.h"

namespace server {

AreaModule ExamModule()
{
    AreaModule m;
    m.Name = "exam";
    m.After = {QStringLiteral("records")};
    m.AddTables = procs::AddExamTables;
    m.AddProcedures = procs::AddExamProcedures;
    m.AddIndexKinds = procs::AddExamIndexKinds;
    m.SeedDemo = procs::SeedExamDemo;
    return m;
}

} // namespace server
