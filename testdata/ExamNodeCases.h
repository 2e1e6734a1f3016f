#pragma once
// The exam's index nodes, read alike by the pages and by the server (protocol/ExamNodes.h): a
// senior grade's entry year, and the grade, subject and category of a grade-and-subject node.
namespace testdata {

struct EntryYearCase {
    const char* SchoolYear;
    const char* Njm;
    const char* Entry; // "" when the grade has none
};

inline constexpr EntryYearCase kEntryYearCases[] = {
    {"2008/2009", "32", "07"}, {"2000/2001", "33", "98"}, {"2024/2025", "31", "24"},
    {"2024/2025", "33", "22"}, {"2024/2025", "21", ""},   {"", "31", ""},
    {"20", "31", ""}, {"XXXX/2025", "31", ""}, // no year to count from
};

struct SubjectNodeCase {
    const char* Node;
    const char* Njm;
    const char* Xkm;
    const char* Category;
};

inline constexpr SubjectNodeCase kSubjectNodeCases[] = {
    {"32041", "32", "041", "*"}, {"33997", "33", "999", "1"}, {"33998", "33", "999", "2"}, {"33999", "33", "999", "*"},
};

} // namespace testdata
