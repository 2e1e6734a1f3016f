#pragma once
// The courses' procedures: the courses each class takes per term and the sub-items of a grade's
// course, with the rule of which unified-setup setting holds for a class.
#include "protocol/Procedure.h"
#include "protocol/SystemSettings.h"
#include "protocol/UserKind.h"

#include <QString>

namespace protocol {

// A class's courses. "name" and "date" are the caller's full name and the server date as the
// page knows them. The five values and the number serve the ops that need them:
//   22 (copy to a class): value1 the target class, value2 its school;
//   32 (copy a course to a school): XKM the course, value2 the target school, value3..value5 its
//      three evaluation types, number its order (0 when not a number).
namespace open_xx_bjkc {
enum Op {
    Courses = 1,       // the class's courses
    Dependants = 2,    // HasCj, HasKCXX, HasKK, HasXXK of course XKM
    Remove = 3,        // delete course XKM of the class with what depends on it
    Addable = 11,      // the school's courses, code and text
    LastYear = 12,     // the courses the same grade took last school year
    CopyClasses = 21,  // the classes of the same grade and kind in the school
    CopyToClass = 22,  // replace the target class's courses by this class's
    CopySchools = 31,  // the schools to copy to (bureau)
    CopyToSchool = 32, // one course into the same grade and kind's classes of a school (bureau)
};
inline constexpr Procedure Proc{"open_xx_bjkc",
                                {"school", "class", "year", "term", "grade", "classKind", "name", "date", "XKM", "value1",
                                 "value2", "value3", "value4", "value5", "number"},
                                {Courses, Dependants, Remove, Addable, LastYear, CopyClasses, CopyToClass, CopySchools,
                                 CopyToSchool}};
} // namespace open_xx_bjkc

// The sub-items of a course of a grade and class kind. value1 is the sub-item code (ops 2, 3, 22),
// value2 the target school (op 22).
namespace open_xx_kc_fx {
enum Op {
    SubItems = 1,     // the course's sub-items
    HasGrades = 2,    // HasCj of sub-item value1 this term
    Remove = 3,       // delete sub-item value1
    Addable = 11,     // the sub-items that may be added, code and text
    LastYear = 12,    // the sub-items the same grade had last school year
    CopySchools = 21, // the schools to copy to (bureau)
    CopyToSchool = 22 // sub-item value1 into the same grade of school value2 (bureau)
};
inline constexpr Procedure Proc{"open_xx_kc_fx",
                                {"school", "year", "term", "grade", "classKind", "course", "name", "date", "value1", "value2"},
                                {SubItems, HasGrades, Remove, Addable, LastYear, CopySchools, CopyToSchool}};
} // namespace open_xx_kc_fx

// The unified-setup setting of a class's stage: while a class (or a course's sub-items) has none
// yet, a school's own accounts may not add the first while it is "是". nullptr: no setting holds.
inline const SystemFlag* UnifiedSetupFlag(const QString& njm, const QString& bjlxm)
{
    if (njm.startsWith(QLatin1Char('1')))
        return &SystemSetting::SameCoursesPrimary;
    if (njm.startsWith(QLatin1Char('2')))
        return &SystemSetting::SameCoursesJunior;
    if (njm.startsWith(QLatin1Char('3'))) {
        const bool general = bjlxm == QLatin1String("01") || bjlxm == QLatin1String("02") || bjlxm == QLatin1String("03");
        return general ? &SystemSetting::SameCoursesSenior : &SystemSetting::SameCoursesVocational;
    }
    return nullptr;
}

// Whom the unified setup binds: a school's administrator and users. The bureau sets the first
// courses and sub-items up, and a central school may set them for its schools.
inline bool BoundByUnifiedSetup(const QString& userKind)
{
    return IsSchool(userKind);
}

} // namespace protocol
