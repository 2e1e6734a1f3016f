#pragma once
// The senior high school's modules: the school's module codes, the modules each class opens per
// term, the teaching classes of the electives and the students' elective registrations. "name" and
// "date" are the caller's full name and the server date as the page knows them; the server stamps
// with its own.
#include "protocol/Procedure.h"
#include "protocol/UserKind.h"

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

// The module grades: per student a grade (XS_CJ of exam type "24", the module code in FXM), a
// study record and a credit. class is the administrative class or, for ops 5, 6 and 22, the
// teaching class's GUID_ID; node repeats it.
namespace open_xs_cj_gz {
enum Op {
    ClassStudents = 1,    // the class's students with the module's credits XF
    StudentGrades = 2,    // the student's grade of the module, with his XH (the page merges by it)
    StudentStudy = 3,     // his study record of the module
    ClassCredits = 4,     // the class's credits of the module
    TeachingStudents = 5, // as 1 for the teaching class
    TeachingCredits = 6,  // as 4 for the teaching class
    TypeChangeable = 11,  // one row, "是" when the module's credit type may change
    ClassGrade = 21,      // NJM and NJSM of the class
    TeachingGrade = 22,   // of the teaching class
    ImportClasses = 23,   // the grade's classes that opened the module, BJBH, BJMC, with its XF and KCLXM
    ImportTeaching = 24,  // the grade's teaching classes of the module (BJBH their GUID_ID), likewise
    StudentRecords = 25,  // the student's records of the module, one row each, with their three ids
    Requirement = 31,     // the module's XF and its course's minimum BXXF, WK1AXF, LK1AXF
    StudentCredits = 32,  // the student's credits of the course
};
inline constexpr Procedure Proc{"open_xs_cj_gz",
                                {"school", "class", "grade", "year", "term", "XH", "exam", "XKM", "MKM", "node"},
                                {ClassStudents, StudentGrades, StudentStudy, ClassCredits, TeachingStudents, TeachingCredits,
                                 TypeChangeable, ClassGrade, TeachingGrade, ImportClasses, ImportTeaching, StudentRecords,
                                 Requirement, StudentCredits}};
} // namespace open_xs_cj_gz

// One student's module records from one grid row; IDCJ, IDXX, IDXF 0 for a record not stored.
// XF -1 leaves the credits as they are.
namespace open_xs_cj_gz_save {
enum Op {
    Store = 1,  // the three records, an upsert on the student and module
    Delete = 2, // the records of the ids
    Review = 11, // SFSH of the credit, by holders of 1304
    DeleteOne = 21, // as 2, for the import's duplicates
};
inline constexpr Procedure Proc{"open_xs_cj_gz_save",
                                {"IDCJ", "IDXX", "IDXF", "XN", "XQ", "XH", "KSLXM", "XKM", "XKSM", "FXM", "FXSM", "NJM",
                                 "LRR", "LRRQ", "XGR", "XGRQ", "XKPXH", "CJLXM", "FS", "BZ", "XXMC", "GUID_ID", "XXTD",
                                 "ZYQK", "XXKS", "QQKS", "QQQK", "XF", "XFLXM", "SFSH"},
                                {Store, Delete, Review, DeleteOne}};
} // namespace open_xs_cj_gz_save

// A student's grades of the current and the previous term, for make-ups: the administrators'
// (the academic office's) alone, never a school user's.
inline constexpr const char* kMakeUpsAdminsOnly = "补(缓、缺)考只能由管理员(教务处)录入，学校普通用户不能操作!";
namespace open_xs_cj_bk {
enum Op {
    CourseGrades = 1,
    ModuleRows = 2,      // one row per module: grade, study record and credit
    TypeChangeable = 11, // as "open_xs_cj_gz" op 11 for FXM of course XKM
};
inline constexpr Procedure Proc{"open_xs_cj_bk", {"school", "year", "term", "lastYear", "lastTerm", "XH", "FXM", "XKM"},
                                {CourseGrades, ModuleRows, TypeChangeable}};
} // namespace open_xs_cj_bk

// A make-up, deferred or absent grade: op 1 a course grade by ID, op 2 a module's records.
// -1 stands for a value the op does not send.
namespace open_xs_cj_bk_save {
enum Op { Course = 1, Module = 2 };
inline constexpr Procedure Proc{"open_xs_cj_bk_save",
                                {"ID", "IDXX", "IDXF", "XF", "XGR", "XGRQ", "XFLXM", "CJLXM", "FS", "ZHPJ", "BZ", "XXTD", "ZYQK",
                                 "XXKS", "QQKS", "QQQK"},
                                {Course, Module}};
} // namespace open_xs_cj_bk_save

// The proficiency exam's grade letters of a class: op 1 of one subject (code), op 2 of one
// student (code his XH). code2 repeats code.
namespace open_hk_ks_jbxx_query {
enum Op { BySubject = 1, ByStudent = 2 };
inline constexpr Procedure Proc{"open_hk_ks_jbxx_query", {"school", "class", "code", "code2"}, {BySubject, ByStudent}};
} // namespace open_hk_ks_jbxx_query

// The comprehensive practice of a class. With t the kind (1 research learning, 2 social practice,
// 3 community service), op t the term's records, 10 + t the chosen year's, 20 + t the class's
// review states (XH, SFSH), 30 + t the records for the credits' page, 40 + t the class's credits
// of the year, 50 + t by year and 60 + t by student (XH) for the query page; op 4 the class's
// students.
namespace open_xs_zhsj {
enum Op { ClassStudents = 4 };
inline constexpr Procedure Proc{"open_xs_zhsj",
                                {"school", "class", "year", "term", "grade", "XH"},
                                {ClassStudents, 1, 2, 3, 11, 12, 13, 21, 22, 23, 31, 32, 33, 41, 42, 43, 51, 52, 53, 61, 62, 63}};
} // namespace open_xs_zhsj

namespace practice {
// A reviewed practice credit is closed to a school's ordinary user who does not review credits;
// other users change its credit, evaluation and remark with the review kept.
inline bool ReviewedCreditLocked(const QString& userKind, bool holdsReview) { return IsSchoolUser(userKind) && !holdsReview; }

// The most credits a year of each kind gives ("1" research learning, "2" social practice, "3"
// community service).
inline int MostCredits(const QString& kindCode)
{
    return kindCode == QLatin1String("1") ? 15 : kindCode == QLatin1String("2") ? 6 : 2;
}

// The refusal of a year's credit that is not a whole number from 0 to the kind's most, naming the
// student; empty when it is one (or empty: whether it may be is the caller's rule).
inline QString CreditFault(const QString& student, const QString& kindName, const QString& kindCode, const QString& credit)
{
    bool ok = false;
    const int xf = credit.trimmed().toInt(&ok);
    if (credit.trimmed().isEmpty() || (ok && xf >= 0 && xf <= MostCredits(kindCode)))
        return QString();
    return QStringLiteral("学生%1的%2本学年获学分须是0到%3的整数").arg(student, kindName).arg(MostCredits(kindCode));
}
} // namespace practice

} // namespace protocol
