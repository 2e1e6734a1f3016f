#pragma once
// The senior high school's modules: the school's module codes, the modules each class opens per
// term, the teaching classes of the electives and the students' elective registrations. "name" and
// "date" are the caller's full name and the server date as the page knows them; the server stamps
// with its own.
#include "protocol/Procedure.h"

namespace protocol {

// The school's modules of a course. module and moduleName: ops 12 and 21.
namespace open_xx_kc_mk {
enum Op {
    Modules = 1,         // the school's modules of the course
    Addable = 11,        // the modules the county knows of the course that the school lacks, code and text
    AnnounceNew = 12,    // may module (code, name) be added
    AnnounceDelete = 21, // may module be deleted
};
inline constexpr Procedure Proc{"open_xx_kc_mk",
                                {"school", "year", "term", "name", "date", "course", "module", "moduleName"},
                                {Modules, Addable, AnnounceNew, AnnounceDelete}};
} // namespace open_xx_kc_mk

// The modules a class opens in the term. value1 and value2: op 12 the class and the teacher's
// USER_ID, op 22 the target class.
namespace open_xx_bjkc_mk {
enum Op {
    Modules = 1,       // the class's openings
    MayOpen = 2,       // module XKM/MKM may be opened in the class
    OpenModule = 3,    // open it (op 2's checks again; opened already: nothing)
    MayRemove = 4,     // the opening may be deleted
    Remove = 5,        // delete it (op 4's checks again)
    Teachers = 11,     // the school's users
    SetTeacher = 12,   // the opening's teacher
    CopyClasses = 21,  // the classes of the same grade and kind
    CopyToClass = 22,  // this class's modules into value1, one transaction
    Courses = 31,      // the courses with modules, XKM and XKSM
    CourseModules = 32, // the modules of course XKM
    LastYear = 41,     // the modules the same grade and kind opened in this term of last school year
};
inline constexpr Procedure Proc{"open_xx_bjkc_mk",
                                {"school", "class", "year", "term", "grade", "classKind", "XKM", "MKM", "value1", "value2",
                                 "name", "date"},
                                {Modules, MayOpen, OpenModule, MayRemove, Remove, Teachers, SetTeacher, CopyClasses,
                                 CopyToClass, Courses, CourseModules, LastYear}};
} // namespace open_xx_bjkc_mk

// The teaching classes of a grade's modules. value1 is a teaching class's GUID_ID (ops 11, 12),
// value2 its name (op 12).
namespace open_xx_bjkc_jxb {
enum Op {
    Teachers = 1,
    GradeClasses = 2,   // the grade's teaching classes of the term
    ModuleClasses = 3,  // the module's
    Remove = 11,
    Announce = 12,      // may a teaching class of this name be saved
    LastYearGrade = 21, // last school year's teaching classes of the grade in this term
    LastYearModule = 22,
    CopyGrade = 31,     // last year's into this term; answers op 2's list
    CopyModule = 32,    // answers op 3's list
};
inline constexpr Procedure Proc{"open_xx_bjkc_jxb",
                                {"school", "value1", "value2", "grade", "XKM", "MKM", "year", "term", "name", "date"},
                                {Teachers, GradeClasses, ModuleClasses, Remove, Announce, LastYearGrade, LastYearModule,
                                 CopyGrade, CopyModule}};
} // namespace open_xx_bjkc_jxb

// The students of a class and a teaching class (jxb: its GUID_ID). part is the two characters the
// index tree's module node carries after the module code.
namespace open_xs_xkc_xk {
enum Op {
    Unregistered = 1,  // the class's students in school not registered for the module
    Registered = 2,    // the class's students registered in the teaching class
    AllRegistered = 11, // every student of the teaching class
    HasRecords = 21,   // one row: "是" when student XH has a grade or study record of the module
};
inline constexpr Procedure Proc{"open_xs_xkc_xk",
                                {"school", "class", "year", "term", "part", "XKM", "MKM", "XH", "jxb"},
                                {Unregistered, Registered, AllRegistered, HasRecords}};
} // namespace open_xs_xkc_xk

// Registers a student in a teaching class or cancels it.
namespace open_xs_xkc_xk_update {
enum Op {
    Register = 1, // registered already: nothing
    Cancel = 2,   // refused while he has a grade or study record of the module
};
inline constexpr Procedure Proc{"open_xs_xkc_xk_update",
                                {"XH", "year", "term", "jxb", "jxbName", "name", "date", "extra"},
                                {Register, Cancel}};
} // namespace open_xs_xkc_xk_update

} // namespace protocol
