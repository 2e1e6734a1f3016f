#include "server/procedures/Procedures.h"
#include "server/procedures/courses/Courses.h"
#include "server/procedures/courses/Grades.h"
#include "server/procedures/courses/Modules.h"

namespace server {

AreaModule CoursesModule()
{
    AreaModule m;
    m.Name = "courses";
    // The grades it keys to courses are declared with the students' sub-records.
    m.After = {QStringLiteral("records")};
    m.AddTables = [](Schema& schema) {
        procs::AddCoursesTables(schema);
        procs::AddModuleTables(schema);
    };
    m.AddProcedures = [](ProcedureRegistry& registry) {
        procs::AddCoursesProcedures(registry);
        procs::AddGradeProcedures(registry);
        procs::AddModuleProcedures(registry);
        procs::AddModuleGradeProcedures(registry);
        procs::AddPracticeProcedures(registry);
    };
    // The grades' demo rows stand on the class courses.
    m.AddIndexKinds = procs::AddCoursesIndexKinds;
    m.SeedDemo = [](Store& db) {
        procs::SeedCoursesDemo(db);
        procs::SeedGradeDemo(db);
        procs::SeedModuleDemo(db);
    };
    return m;
}

} // namespace server
