#pragma once
// The exchange services' procedures: the record view and the print selections.
#include "protocol/Procedure.h"

namespace protocol {

// One student's whole record, tab by tab: 1 learning history, 2 photo, 3 a change record, 4 the
// student's class, 11 the basic record, 12 to 29 the record's tabs in their order.
namespace open_xs_zh {
enum Op { History = 1, Photo = 2, ChangeRecord = 3, StudentClass = 4, Basic = 11, FirstTab = 12, LastTab = 29 };
inline constexpr Procedure Proc{"open_xs_zh",
                                // basic: "是" unless only the change record is shown; change23:
                                // "是" for a change of code "23"; change: the change record's key
                                {"student", "basic", "change23", "graduate", "stage", "change"},
                                {History, Photo, ChangeRecord, StudentClass, Basic, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                 21, 22, 23, 24, 25, 26, 27, 28, LastTab}};
} // namespace open_xs_zh

// The print dialogs' picks: the schools, the classes, a class's students and the students a
// condition finds (graduates with op 13). The diploma and roll prints ("report" "byzs", "bymc")
// list with op 2 the school's graduated classes of the school-year range "year" (2008/2009), of
// "stage" and "vocational" ("%" any); op 14 a graduated class's graduates of that range and op 15
// one graduate of school year "year", each row SELECT XH XM BJBH BJMC NJM XJFH SFZ BYRQ BNBH.
// "key" is the search condition of ops 12 and 13 and the graduate's XH of op 15. Op 3 lists the
// school's grades (SELECT NJM NJSM NJZZ ZRS) of school year "year" and term "term", an earlier
// term's from its per-term tables.
namespace pub_open_print_select {
enum Op { Schools = 1, Classes = 2, Grades = 3, ClassStudents = 11, Found = 12, FoundGraduates = 13, ClassGraduates = 14, Graduate = 15 };
inline constexpr Procedure Proc{"pub_open_print_select",
                                {"school", "class", "year", "term", "stage", "vocational", "report", "node", "key"},
                                {Schools, Classes, Grades, ClassStudents, Found, FoundGraduates, ClassGraduates, Graduate}};
} // namespace pub_open_print_select

// The values of a status-change document for the registration of student XH: the approval form
// (op 1), the certificate (op 2), the transfer's approval form (op 3: of the move GUID_ID, with
// its template's base name). Sent by the office documents' code, which the platform keeps apart
// from this folder: that call keeps the order written here.
namespace pub_open_print_yd {
enum Op { ApprovalForm = 1, Certificate = 2, TransferForm = 3 };
inline constexpr Procedure Proc{"pub_open_print_yd", {"XH", "XN", "GUID_ID", "template"}, {ApprovalForm, Certificate, TransferForm}};
} // namespace pub_open_print_yd

} // namespace protocol
