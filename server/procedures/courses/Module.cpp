#include "server/procedures/Procedures.h"
#include "server/procedures/courses/Courses.h"

namespace server {

AreaModule CoursesModule()
{
    AreaModule m;
    m.Name = "courses";
    // The grades it keys to courses are declared with the students' sub-records.
    m.After = {QStringLiteral("records")};
    m.AddTables = procs::AddCoursesTables;
    m.AddProcedures = procs::AddCoursesProcedures;
    m.SeedDemo = procs::SeedCoursesDemo;
    return m;
}

} // namespace server
