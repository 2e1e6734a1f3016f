#include "server/procedures/courses/Courses.h"

namespace server::procs {

void AddCoursesTables(Schema& schema)
{
    (void)schema;
}

void AddCoursesProcedures(ProcedureRegistry& registry)
{
    (void)registry;
}

void SeedCoursesDemo(Store& db)
{
    (void)db;
}

} // namespace server::procs
