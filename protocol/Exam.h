#pragma once
// The proficiency exam's procedures of the school's registration (function 910000) and the
// county's paper orders (920000). Every value after the standard head names the records school
// code and the exam school code first where the procedure has them.
#include "protocol/Procedure.h"

namespace protocol {

// Step 1: the grade's candidates brought from the student records, read a page at a time.
namespace open_hk_ks_jbxx {
enum Op {
    Update = 1,       // refresh the grade's candidates from the records
    Import = 2,       // add the grade's students who are not candidates yet
    Count = 3,        // one row per candidate of the grade
    Page = 4,         // the next 100 candidates after "key" (empty: the first), in KH order
    NumberErrors = 5, // students whose auxiliary number cannot serve as exam number
};
inline constexpr int kPageSize = 100;
inline constexpr Procedure Proc{"open_hk_ks_jbxx", {"school", "examSchool", "entryYear", "grade", "key"},
                                {Update, Import, Count, Page, NumberErrors}};
} // namespace open_hk_ks_jbxx

// Step 2: empty numbers and this year's transfers out and in; "origin" is "是" from the pick
// dialog (op 6 adds the quoted numbers of "key") and "否" from the page (op 6 removes one).
namespace open_hk_kjbg {
enum Op {
    EmptyNumbers = 1,
    TransfersOut = 2,
    TransfersIn = 3,
    OutCandidates = 4,
    InCandidates = 5,
    Change = 6,
};
inline constexpr Procedure Proc{"open_hk_kjbg",
                                {"school", "examSchool", "entryYear", "key", "table", "origin", "schoolName", "grade"},
                                {EmptyNumbers, TransfersOut, TransfersIn, OutCandidates, InCandidates, Change}};
} // namespace open_hk_kjbg

// Step 4: the grade's subjects and candidates with their registrations.
namespace open_hk_bmxxhd {
enum Op {
    Subjects = 1,
    Stored = 2,   // the stored candidate rows matching "condition"
    Students = 3, // XH, XM, BJMC of the school
    Check = 4,    // the check grid's rows matching "condition"
};
inline constexpr Procedure Proc{"open_hk_bmxxhd", {"school", "examSchool", "grade", "entryYear", "condition"},
                                {Subjects, Stored, Students, Check}};
} // namespace open_hk_bmxxhd

// Step 6: the summary, the transfers and the orders, and the report to the county.
namespace open_hk_bmxx_tj {
enum Op {
    Orders = 1,
    Summary = 2,
    Compute = 3, // one subject of one grade
    DeleteSummary = 4,
    Report = 5,
    Withdraw = 6,
    TransfersOut = 7,
    TransfersIn = 8,
    MissingFormer = 9, // transfers in from the province without their former number
};
inline constexpr Procedure Proc{"open_hk_bmxx_tj",
                                {"school", "examSchool", "subject", "grade", "entryYear", "category", "userName", "date"},
                                {Orders, Summary, Compute, DeleteSummary, Report, Withdraw, TransfersOut, TransfersIn, MissingFormer}};
} // namespace open_hk_bmxx_tj

// Steps 3 and 5 and the county's orders: both codes empty for the county.
namespace open_hk_xx_xk {
enum Op {
    Choices = 1,        // the school's subject rows with their orders
    EarlierChoices = 2, // subjects the current 高二 registered while in 高一
    RegisterGrade = 3,  // "key" the subject, "extra" the entry year: the grade's candidates registered
    Counts = 11,        // candidates per display subject, of the school or of the county
    SchoolTotals = 21,  // the schools' orders per grade and display subject
    CountyRows = 22,    // the county's own order rows
};
inline constexpr Procedure Proc{"open_hk_xx_xk", {"school", "examSchool", "key", "extra"},
                                {Choices, EarlierChoices, RegisterGrade, Counts, SchoolTotals, CountyRows}};
} // namespace open_hk_xx_xk

// The county's exam rooms (920000). "node" is the grade-subject node (grade code and display
// subject code), the others follow from it; "examSchool" names one exam school for ops 4-6, 8.
// The server arranges and renumbers (ops 12 and 13), each in one transaction; room rows are
// never saved by the client.
namespace open_hk_sc_zkxx {
enum Op {
    Rooms = 1,          // the subject's rooms
    Schools = 3,        // the county's exam schools (HKXXDM, XXMC) in the order rooms are arranged
    SchoolRows = 4,     // an ordinary subject: the school's candidates of the grade (KH, SFKH, KSCS_)
    Specials = 5,       // an ordinary subject: the school's registered candidates of other grades
    CompositeRows = 6,  // 自选综合: the school's candidates of the grade for the node's category
    RoomCount = 8,      // the school's largest number of rooms in a subject of the grade (scs)
    Subjects = 9,       // the grade's subjects with rooms (xkm, xksm)
    EmptyList = 11,     // an empty room list (hkxxdm, SCBH)
    Arrange = 12,       // arrange the subject for every exam school, replacing its rooms
    Renumber = 13,      // renumber the grade's subjects in blocks per school
};
inline constexpr Procedure Proc{"open_hk_sc_zkxx", {"node", "grade", "subject", "category", "entryYear", "examSchool"},
                                {Rooms, Schools, SchoolRows, Specials, CompositeRows, RoomCount, Subjects, EmptyList, Arrange,
                                 Renumber}};
} // namespace open_hk_sc_zkxx

// The county's side of its reports to the upper exam server (920000): the standard head, an
// unused text, then the grade, the entry year, the exam school, the serial window (lower < serial
// <= upper) and the subject as the grade-subject node shows it (997/998 for 自选综合).
namespace open_hk_sb {
enum Op {
    Grades = 1,    // the senior grades (njm, njsm)
    Schools = 2,   // the county's exam schools (XXMC, HKXXDM) in the order they are reported
    MaxSerial = 3, // the school's highest serial of the entry year (maxlsh)
    Window = 4,    // the school's candidates of the entry year within the window, stamped for the upper server
    List = 5,      // per exam school and grade: the subject's summary, and the county's total row
    Detail = 6,    // the school's candidates registered in the subject
    // This school year's transfers out (11-14) and in (21-24) of the entry year: per exam school
    // their count with the county's total row, a school's rows to send, a school's and the
    // county's rows to show.
    OutList = 11,
    OutRows = 12,
    OutDetail = 13,
    OutCounty = 14,
    InList = 21,
    InRows = 22,
    InDetail = 23,
    InCounty = 24,
    MissingFormer = 25, // schools (XXMC) with a transfer in from the province lacking its former number
    RoomList = 31,      // the grade's subject's rooms this term
    RoomRows = 32,      // the school's rooms of the grade this term, stamped for the upper server
    OrderList = 41,     // the grade's subject's orders this term per school, and the total row ("sum")
    OrderRows = 42,     // the county's orders of the grade this term (SFJYJ "是" on the bureau's own)
};
inline constexpr Procedure Proc{"open_hk_sb",
                                {"unused", "grade", "entryYear", "examSchool", "lower", "upper", "subject"},
                                {Grades, Schools, MaxSerial, Window, List, Detail, OutList, OutRows, OutDetail, OutCounty, InList,
                                 InRows, InDetail, InCounty, MissingFormer, RoomList, RoomRows, OrderList, OrderRows}};
} // namespace open_hk_sb

// The school's absences (940000): op, then the subject, its category and the exam school code,
// without the standard head; the caller's identity and rights are the session's.
namespace open_hk_qkxx {
enum Op { Candidates = 1, Absences = 2 }; // sent as "operation"
inline constexpr Procedure Proc{"open_hk_qkxx", {"operation", "subject", "category", "examSchool"}, {0}, true};
} // namespace open_hk_qkxx

// The county's extraction of a grade's results from the province (950001): op, then the serial
// window (lower < serial <= upper), the exam school code and the entry year, without the standard
// head; the caller's identity and rights are the session's.
namespace open_hk_cjtq {
enum Op {
    Grades = 1,     // the senior grades (njm, njsm)
    Schools = 2,    // the county's exam schools (XXDM the exam school code, XXMC)
    Candidates = 3, // the school's candidates of the entry year within the window, as stored
}; // sent as "operation"
inline constexpr Procedure Proc{"open_hk_cjtq", {"operation", "lower", "upper", "examSchool", "entryYear"}, {0}, true};
} // namespace open_hk_cjtq

// A school's rooms of one subject for its room labels (930000): the standard head, then the
// grade's subject as the grade-subject node names it and the exam school; "room" names the room
// of op 12, "list" is always empty. The term is the server's.
namespace open_hk_dy {
enum Op {
    Rooms = 1,  // the subject's rooms at the exam school, by number
    Labels = 2, // the same rooms as room labels (XXMC, XKSM, SCBH, QSH, JSH, SC, KHLB)
    Seats = 12, // the room's candidates (SCBH, KH, XM) in seat order
};
inline constexpr Procedure Proc{"open_hk_dy",
                                {"year", "term", "grade", "subject", "category", "entryYear", "examSchool", "shownSubject", "room",
                                 "list"},
                                {Rooms, Labels, Seats}};
} // namespace open_hk_dy

} // namespace protocol
