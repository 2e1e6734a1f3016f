#pragma once
// The courses' area of the server: the courses each class takes per term, their sub-items, the
// school's course list and the grade code tables, with their demo rows.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

namespace server {
class Store;
}

namespace server::procs {

void AddCoursesTables(Schema& schema);
void AddCoursesProcedures(ProcedureRegistry& registry);
void SeedCoursesDemo(Store& db);

} // namespace server::procs
