#pragma once
// The import wizards' lookups ("pub_open_stu_import"): the students a sheet row names, the
// classes and schools a wizard offers. No standard head: the operation, the caller's id and kind
// lead, and the server checks them against the session itself.
#include "protocol/Procedure.h"
#include "protocol/Values.h"

namespace protocol::pub_open_stu_import {

enum Operation {
    FindStudents = 1,    // the caller's students (of "school" when given) that "condition" finds
    FindByKeys = 2,      // the same with the keys as a JSON object; the admission: last year's graduates
    CheckNames = 3,      // the name-list check's search within "school", with the texts it compares
    GradeStudents = 4,   // the grade import's and the fitness import's, in "grade"
    ModuleStudents = 5,  // the module import's, among the module's registered students
    GradeStudentsOfRows = 6, // 4 for many rows: "condition" a JSON array of 4's key objects
    SchoolClasses = 11,  // the classes of "school" this term
    GradeClasses = 12,   // ... of one grade
    GraduatedClasses = 13, // the admission: the graduating classes of last school year of "school"
    ImportSchools = 21,  // the schools the caller may import into
    GraduateSchools = 22, // the admission: the county's schools of the stage below "grade"
};

// "function": the navigator function the wizard runs for, -1 for the name-list check and the
// admission's lookups. "grade": the grade of ops 4, 5 and 12, the admission's new grade.
// "condition": key columns compared with "=" and joined by AND (ops 1, 3 and the admission's 2),
// or a JSON object of key column and value (2, 4, 5); op 6 a JSON array of such objects.
inline constexpr Procedure Proc{"pub_open_stu_import",
                                {"operation", "id", "kind", "year", "term", "school", "function", "grade", "condition"},
                                {0},
                                true};

using Values = protocol::Values<Proc>;

} // namespace protocol::pub_open_stu_import
