#pragma once
// The print data's procedures: which template a print uses and the rows each template reads. The
// three whose report name stands first, and the template's, have no standard head: they carry
// the caller's kind, id and county after the report name (and its op).
#include "protocol/Procedure.h"

namespace protocol {

// The template of a report: its base name and the eleven request values (named after the
// template table's columns) -> [file name, design allowed, pivot].
namespace pub_open_print_template {
inline constexpr Procedure Proc{"pub_open_print_template",
                                {"name", "kind", "id", "county", "XXDM", "NJM", "XDM", "XN", "XQ", "SFSM", "SFFM", "SFZJ",
                                 "SFZXMB", "SFKB", "SF16K"},
                                {0}, true};
} // namespace pub_open_print_template

// One student's card, or without a student the class's or the grade's students (op 0); the
// cards of several students in the order asked (op 1: "student" is the list of their keys), so
// that a print of a whole grade asks once per group instead of once per student. The op travels
// in "op" ([1]); the registry sees op code 0 as for every procedure of this layout.
namespace pub_open_print {
enum Op { One = 0, Several = 1 };
// The most students op 1 takes: with every photo at its largest allowed size the answer still
// fits in one message.
inline constexpr int kMaxStudents = 50;
inline constexpr Procedure Proc{"pub_open_print",
                                {"report", "op", "kind", "id", "county", "student", "graduatedPage", "grade", "class", "school",
                                 "schoolName", "year", "term", "date"},
                                {0}, true};
} // namespace pub_open_print

// The health check ("tjb") or fitness test ("tzjk") card: op 1 the card, op 2 the rows of "grade".
namespace pub_open_print_tztj {
inline constexpr Procedure Proc{"pub_open_print_tztj",
                                {"report", "op", "kind", "id", "county", "student", "graduatedPage", "grade", "school",
                                 "schoolName", "year", "term"},
                                {0}, true};
} // namespace pub_open_print_tztj

// The graduation certificate; "year": the graduation school year, "issued": the issue date
// (YYYYMMDD).
namespace pub_open_print_byzs {
inline constexpr Procedure Proc{"pub_open_print_byzs",
                                {"report", "op", "kind", "id", "county", "student", "school", "schoolName", "grade", "class",
                                 "year", "term", "issued", "shortName", "places"},
                                {0}, true};
} // namespace pub_open_print_byzs

// The record card; "grade" and "term": the session's (op 1) or those of the grade's page (11, 12).
namespace pub_open_print_xjk {
enum Op { Card = 1, TermRecord = 11, TermScores = 12 };
inline constexpr Procedure Proc{"pub_open_print_xjk",
                                {"student", "graduatedPage", "grade", "school", "schoolName", "year", "term", "vocational"},
                                {Card, TermRecord, TermScores}};
} // namespace pub_open_print_xjk

// The proficiency exam's desk labels: the rooms of a subject at the school's exam school (op 1),
// a room's students in seat order (op 2, "room" given) and a student's label (op 11).
namespace pub_open_print_hk {
enum Op { Rooms = 1, Students = 2, Label = 11 };
inline constexpr Procedure Proc{"pub_open_print_hk",
                                {"school", "year", "term", "grade", "subject", "category", "entryYear", "examSchool", "room", "student"},
                                {Rooms, Students, Label}};
} // namespace pub_open_print_hk

// The graduates' roster: op 1 a class's students, op 11 a student's row; "year": the graduation
// school year.
namespace pub_open_print_bymc {
enum Op { ClassStudents = 1, Student = 11 };
inline constexpr Procedure Proc{"pub_open_print_bymc",
                                {"student", "school", "schoolName", "class", "year", "term", "stage", "vocational", "scoreKind",
                                 "scoreColumn", "scope"},
                                {ClassStudents, Student}};
} // namespace pub_open_print_bymc

// The report card: the school's and the class's settings of a term, the school year of a grade
// of the student, a student's head, grades and evaluations, and the class's subjects and the
// grade's evaluation items.
namespace pub_open_print_cjd {
enum Op {
    SchoolSettings = 1,
    ClassSettings = 2,
    SchoolYearOfGrade = 3,
    Header = 11,
    Subjects = 12,
    Evaluations = 13,
    SubjectColumns = 21,
    EvaluationColumns = 22,
};
inline constexpr Procedure Proc{"pub_open_print_cjd",
                                {"student", "graduatedPage", "grade", "class", "date", "school", "schoolName", "className",
                                 "year", "term", "vocational"},
                                {SchoolSettings, ClassSettings, SchoolYearOfGrade, Header, Subjects, Evaluations,
                                 SubjectColumns, EvaluationColumns}};
} // namespace pub_open_print_cjd

// A school user's report-card settings of the current term: the school's, the class's and the
// numbers of evaluation and subject rows.
namespace pub_open_print_cjd_save {
enum Op { Save = 0 };
inline constexpr Procedure Proc{"pub_open_print_cjd_save",
                                {"school", "class", "year", "term", "XZXM", "JWZR", "XQZTS", "FJSRQ", "FJERQ", "BDSRQ", "BDERQ",
                                 "SKRQ", "BKRQ", "BZRM", "ZF", "DGF", "DBF", "ZSF", "XF", "evaluations", "subjects"},
                                {Save}};
} // namespace pub_open_print_cjd_save

} // namespace protocol
