#pragma once
// The make-up exam's procedures: the school's side (function 990001) and the county's
// (990002). Their arrays begin with the op, the caller's kind and id and the county's exam region
// code (SXM2) in place of the county code, so they carry their whole layout; the server checks
// the caller's kind and id against the session and the region code against its county's.
#include "protocol/Procedure.h"

namespace protocol {

// Registrations of a school's subject (990001). "key" is the exam number of ops 6 and 7.
namespace open_hk_ks_bkxx {
enum Op {
    Registered = 1, // the school's registrations of the subject in the make-up term, with DD, the site KD and of each
                    // room the county's first and last candidate (SCQSH, SCJSH) and place among its rooms (SCXH)
    Students = 2,   // the school's students (XH, XM, BJMC, sfz)
    Eligible = 4,   // candidates of the exam school with E or an absence in the subject, not registered yet
    Empty = 5,      // an empty registration packet
    Candidate = 6,  // one eligible candidate by exam number (xh, xjfh, XM, BJMC, SFZ, DD)
    Delete = 7,     // delete the registration of "key" in the subject and make-up term
};
inline constexpr Procedure Proc{"open_hk_ks_bkxx",
                                {"operation", "kind", "id", "region", "school", "examSchool", "subject", "key"},
                                {0},
                                true};
} // namespace open_hk_ks_bkxx

// Counts and orders for the school's check (ops 1, 2: "school", "examSchool") and the county's
// lists for the upper exam server (ops 3-7: "examSchool" a school or empty, "subject").
namespace open_hk_bk_sb {
enum Op {
    SchoolCounts = 1, // registered candidates per subject (xxmc, XKM, XKSM, SKS)
    SchoolOrders = 2, // the school's orders (xxmc, HKXXDM, XKM, XKSM, SJ_DD, SJ_XD, SJ_BY, TL, BMG, GP)
    List = 3,         // per exam school: registrations of the subject (hkxxdm, xxmc, rs), and the county's total row
    Detail = 4,       // the school's registrations of the subject with name, site, room and seat
    Rows = 5,         // the school's registrations of the subject as the upper server keeps them
    OrderList = 6,    // the county's orders of the subject per school, and the total row ("sum")
    OrderRows = 7,    // every order of the subject, as the upper server keeps them
};
inline constexpr Procedure Proc{"open_hk_bk_sb", {"operation", "kind", "id", "region", "school", "examSchool", "subject"}, {0}, true};
} // namespace open_hk_bk_sb

// Absences in a make-up subject (990001).
namespace open_hk_bk_qkxx {
enum Op {
    Candidates = 1, // the subject's make-up candidates (KH, XM, SFZ, BJMC)
    Absences = 2,   // the absences recorded for the subject
};
inline constexpr Procedure Proc{"open_hk_bk_qkxx", {"operation", "kind", "id", "region", "school", "examSchool", "subject"}, {0}, true};
} // namespace open_hk_bk_qkxx

// Paper orders: the school's (ops 1-3, 990001) and the county's (ops 4-6, 990002, both codes empty).
namespace open_hk_bk_sjyd {
enum Op {
    Counts = 1,        // the school's candidates per subject (XKM, KSRS)
    Orders = 2,        // the school's order rows, one per subject with candidates
    Print = 3,         // the school's orders with their subjects' names
    CountyCounts = 4,  // the county's candidates per subject
    SchoolTotals = 5,  // the schools' orders per subject (XKM, SJXX, TLXX, BMGXX, GPXX)
    CountyOrders = 6,  // the county's own order rows, one per subject with candidates
};
inline constexpr Procedure Proc{"open_hk_bk_sjyd", {"operation", "kind", "id", "region", "school", "examSchool"}, {0}, true};
} // namespace open_hk_bk_sjyd

// The county's sites and rooms of a make-up subject (990002): "site" a site number, "room" a room
// number, "examSchool" an exam school code, each where the op names it.
namespace open_hk_bksc {
enum Op {
    Rooms = 1,      // the subject's rooms (SCBH, kd, skrs)
    RoomList = 2,   // the room's candidates (kslb)
    Clear = 3,      // remove the subject's seats
    Sites = 4,      // the subject's sites (KDBH) in arrangement order
    NextRoom = 5,   // maxscbh: the serial of the subject's next room
    Registered = 6, // the school's registrations of the subject
    SiteSchools = 7, // the site's schools (HKXXDM, xxmc)
    SiteList = 10,  // the sites (KDBH, KD, KSXX)
    SiteRows = 11,  // the site's rows of HK_SC_BKKD (empty site: an empty packet)
    Schools = 12,   // the schools with candidates of the subject, with their site
    DeleteSite = 13,
    NextSite = 14,  // maxkdbh
    DeleteSites = 15,
    Arrange = 16,   // seat the subject's candidates site by site, in one transaction
};
inline constexpr Procedure Proc{"open_hk_bksc", {"operation", "kind", "id", "region", "subject", "site", "room", "examSchool"}, {0}, true};
} // namespace open_hk_bksc

} // namespace protocol
