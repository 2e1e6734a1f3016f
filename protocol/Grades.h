#pragma once
// The grade entry's procedures: the grade rows, class lists and course lists of the entry page and
// the import ("open_xs_cj"), and the store or delete of one grade row ("open_xs_cj_save").
#include "protocol/Procedure.h"
#include "protocol/Values.h"

#include <QString>

namespace protocol {

// school, year and term; the class and the index node's code (a student or a course) of the entry
// page; the exam type; the course and sub-item; the grade.
namespace open_xs_cj {
enum Op {
    StudentGrades = 1, // the student's whole-course grades of the class's courses
    ClassCourses = 2,  // the class's courses (the entry by student)
    ClassStudents = 3,
    HasSubItems = 4,   // one row, HasFX "是" when the course is divided
    CourseGrades = 5,  // the class's whole-course grades of the course
    SubItems = 6,
    SubItemGrades = 7,
    CoursesOfClass = 8, // the class's courses (the entry by course and by sub-item)
    DeleteAll = 11,     // the class's grades of the course, of the exam type and term
    ImportCourses = 21, // one row per class of the grade and course it takes
    ImportSubItems = 22,
    GradeCourses = 23,  // the courses of the grade over the schools (the bureau's import)
    StoredRows = 24,    // a student's stored rows of one course and sub-item
    StoredRowsOfStudents = 25, // 24 for many students: node a JSON array of their numbers
};
inline constexpr Procedure Proc{"open_xs_cj",
                                {"school", "year", "term", "class", "node", "exam", "course", "item", "grade"},
                                {StudentGrades, ClassCourses, ClassStudents, HasSubItems, CourseGrades, SubItems,
                                 SubItemGrades, CoursesOfClass, DeleteAll, ImportCourses, ImportSubItems, GradeCourses,
                                 StoredRows, StoredRowsOfStudents}};
} // namespace open_xs_cj

// One grade row by its columns; ID -1 (or empty) for a row not stored yet. Delete sends the ID
// with the exam type, year and term and leaves the row's values empty. StoreMany sends, in ID's
// place, a JSON array of rows, each an array of Store's values in their order. The server stamps
// who entered or changed the row and when, the school's name and the row's GUID itself.
namespace open_xs_cj_save {
enum Op { Store = 1, Delete = 2, StoreMany = 3 };
inline constexpr Procedure Proc{"open_xs_cj_save",
                                {"ID", "XN", "XQ", "XH", "KSLXM", "XKM", "XKSM", "FXM", "FXSM", "NJM", "XKPXH", "CJLXM",
                                 "FS", "QTPJ", "ZHPJ", "KSXH", "BZ"},
                                {Store, Delete, StoreMany}};
using Values = protocol::Values<Proc>;

// An import's rows in the first term: the senior-entrance and graduation exams take their grades
// from a sheet only in the second (entered by hand, in any term). Empty when the exam type may be
// imported in the term.
inline QString ImportTermRefusal(const QString& examType, const QString& term)
{
    if (term != QStringLiteral("上"))
        return {};
    if (examType == QLatin1String("21"))
        return QStringLiteral("只能在下学期登记中考成绩！");
    if (examType == QLatin1String("23"))
        return QStringLiteral("只能在下学期登记毕业考试成绩！");
    return {};
}
} // namespace open_xs_cj_save

} // namespace protocol
