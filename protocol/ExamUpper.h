#pragma once
// The upper exam server's procedures (teqa-server --exam-upper): what a county reports to the city
// (application id "6", tables ending "_D") or to the province ("7", tables ending "_S"), and the
// province's results of the grade extraction. A county reaches them only with a delegation ticket
// of its own server; they are not the county server's: the upper server's registry is held to
// them as the county's is to its own.
#include "protocol/Procedure.h"

namespace protocol::upper {

inline constexpr const char* kCityAppId = "6";
inline constexpr const char* kProvinceAppId = "7";

// The county's report: the operation, six texts and last the county's exam region code (SXM2),
// which must be the ticket's county. The texts' meaning follows the op (empty where unused):
// "grade" NJM, "entryYear" two digits, "examSchool" an exam school code (the county's code for
// the orders), "lower"/"upper" the serial window (lower < serial <= upper), "subject" XKM.
inline constexpr std::initializer_list<const char*> kReportValues{"operation", "grade", "entryYear", "examSchool",
                                                                  "lower",     "upper", "subject",   "county"};
enum ReportOp {
    Candidates = 1,       // the school's reported candidates of the entry year within the window
    CandidatesView = 2,   // per school: reported candidates, those registered in the subject
    TransfersOut = 3,     // the school's reported transfers out of the entry year
    TransfersOutView = 4, // per school: their count
    TransfersIn = 5,
    TransfersInView = 6,
    Rooms = 7,       // the school's reported rooms of the grade
    RoomsView = 8,   // the county's reported rooms of the grade's subject
    Orders = 9,      // the county's reported orders of the grade
    OrdersView = 10, // the county's reported orders of the grade's subject
    RoomsBegin = 11, // before the rooms' school loop: nothing to do, nothing deleted
};
namespace open_hk_sb {
inline constexpr Procedure Proc{"open_hk_sb", kReportValues, {0}, true};
}
namespace open_hk_sb_d {
inline constexpr Procedure Proc{"open_hk_sb_d", kReportValues, {0}, true};
}

// The make-up reports (990002): the operation, the caller's kind and id, the county's exam region
// code (the ticket's county), an exam school (op 2) and the subject.
enum MakeupOp {
    MakeupCandidatesView = 1, // per school: reported make-up candidates of the subject (hkxxdm, xxmc, rs)
    MakeupCandidates = 2,     // the school's reported rows of the subject
    MakeupOrdersView = 3,     // the county's reported orders of the subject
    MakeupOrders = 4,         // the same, to be replaced
};
inline constexpr std::initializer_list<const char*> kMakeupValues{"operation", "kind", "id", "county", "examSchool", "subject"};
namespace open_hk_bk_sb {
inline constexpr Procedure Proc{"open_hk_bk_sb", kMakeupValues, {0}, true};
}
namespace open_hk_bk_sb_d {
inline constexpr Procedure Proc{"open_hk_bk_sb_d", kMakeupValues, {0}, true};
}

// The connection test: answers " select 1 " with "1" and runs nothing.
namespace OpenExecSql {
inline constexpr const char* kPing = " select 1 ";
inline constexpr Procedure Proc{"OpenExecSql", {"sql"}, {0}, true};
} // namespace OpenExecSql

// The province's results of one entry year ("table": "KS_JBXX_" + two digits), confined to the
// ticket's county: the highest serial it holds at an exam school, or its candidates there with
// lower < serial <= upper. The second value is unused.
namespace OpenJbxxTb {
enum Op { Results = 24, MaxSerial = 25 };
inline constexpr Procedure Proc{"OpenJbxxTb", {"operation", "unused", "lower", "upper", "examSchool", "table"}, {0}, true};
} // namespace OpenJbxxTb

} // namespace protocol::upper
