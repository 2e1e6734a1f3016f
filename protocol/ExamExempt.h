#pragma once
// The exam-exempt schools' own scores (970000): the double entry, its proofreading and import,
// and the grading of the proofread totals into A, B, C and E. The three procedures carry no
// standard head: the operation code comes first and the caller's identity, rights and scope are
// the session's. "school" is always the records school code of an exempt school.
#include "protocol/Procedure.h"

namespace protocol {

// The entry pages: "table" names the entry table (HK_MK_FS1 or HK_MK_FS2, nothing else),
// "number" the start number (ops 4, 7) or a candidate's number (ops 5, 8), "count" the
// candidates after the start number, "room" the room of ops 6 and 9.
namespace open_hk_mkdf {
enum Op {
    Subjects = 1,      // the subjects the exempt school chose this term: XKSM, XKM (code and category)
    WindowRows = 4,    // candidates from the start number on
    RoomOfRows = 5,    // the candidates of the room the number sits in
    RoomRows = 6,      // the candidates of the room
    WindowStored = 7,  // the stored rows of the table for the same candidates
    RoomOfStored = 8,
    RoomStored = 9,
}; // sent as "operation"
inline constexpr const char* kFirstEntry = "HK_MK_FS1";
inline constexpr const char* kSecondEntry = "HK_MK_FS2";
inline constexpr Procedure Proc{"open_hk_mkdf", {"operation", "subject", "category", "number", "count", "room", "school", "table"},
                                {0}, true};
} // namespace open_hk_mkdf

// The proofreading and the import of a subject's scores.
namespace open_hk_mkfsjd {
enum Op {
    Compare = 1,      // the two entries side by side: KH, kg1, zg1, zf1, kg2, zg2, zf2, isjd
    FirstRows = 2,    // the stored rows of HK_MK_FS1
    SecondRows = 3,   // the stored rows of HK_MK_FS2
    CompareTotals = 4,
    FirstTotals = 5,
    SecondTotals = 6,
    ImportRows = 7,   // the HK_MK_FS1 rows of the import grid
    Registered = 8,   // the subject's candidates (kh, xm)
}; // sent as "operation"
inline constexpr Procedure Proc{"open_hk_mkfsjd", {"operation", "subject", "category", "school"}, {0}, true};
} // namespace open_hk_mkfsjd

// The grading: the band rows (HK_MK_DDFSD) are saved as a change set, op 1 grades with them.
namespace open_hk_mkcjhd {
enum Op {
    Grade = 1,        // grades the proofread totals into the candidates' letters
    Bands = 2,        // the stored band rows
    Distribution = 3, // ZF, BL, LJBL of the total "number" (0 to 100)
    Results = 4,      // KH, XM, ZF, DD
}; // sent as "operation"
inline constexpr const char* kBandTable = "HK_MK_DDFSD";
inline constexpr Procedure Proc{"open_hk_mkcjhd", {"operation", "subject", "category", "school", "number"}, {0}, true};
} // namespace open_hk_mkcjhd

} // namespace protocol
