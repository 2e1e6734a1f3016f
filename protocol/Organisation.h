#pragma once
// The school organisation's procedures: the bureau's record, schools, grades, classes and majors.
#include "protocol/Procedure.h"
#include "protocol/Values.h"

namespace protocol {

namespace open_sys_xianzb {
enum Op { Record = 1 }; // the bureau's row of the caller's county
inline constexpr Procedure Proc{"open_sys_xianzb", {"app"}, {Record}};
} // namespace open_sys_xianzb

namespace open_xx_xx {
enum Op {
    SchoolCodes = 1,   // every school of the county
    SchoolRecord = 2,  // the school's own record
    Remove = 11,       // the school and everything recorded about it
    CheckFlagRemoval = 21, // may the kind of class "field" be taken from the school
};
inline constexpr Procedure Proc{"open_xx_xx", {"school", "schoolkind", "field"}, {SchoolCodes, SchoolRecord, Remove, CheckFlagRemoval}};
} // namespace open_xx_xx

// A school's code record, new (with its administrator's password digest) or changed. The server
// stamps who entered or changed it and when.
namespace open_xx_xx_insertedit {
enum Op { Insert = 1, Edit = 2 };
inline constexpr Procedure Proc{"open_xx_xx_insertedit",
                                {"XXDM", "XXLXM", "XXMC", "PXH", "QTDM", "SFXQB", "SFYEB", "SFXXB", "SFCZB", "SFGZB",
                                 "SFZCB", "SFZGB", "SFMRB", "SFLYB", "SFRZB", "password"},
                                {Insert, Edit}};
} // namespace open_xx_xx_insertedit

namespace open_xx_nj {
enum Op { List = 1, CheckRemoval = 2 }; // CheckRemoval: may the school give up this grade
inline constexpr Procedure Proc{"open_xx_nj", {"school", "grade", "year", "term"}, {List, CheckRemoval}};
} // namespace open_xx_nj

namespace open_xx_bj {
enum Op {
    List = 1,
    Remove = 2,
    SchoolMajors = 11,
    RemoveSchoolMajor = 12,
    AllMajors = 21,
    RemoveMajor = 22,
    SchoolMajorRows = 23,
};
inline constexpr Procedure Proc{"open_xx_bj", {"school", "grade", "year", "term", "class", "major", "user"},
                                {List, Remove, SchoolMajors, RemoveSchoolMajor, AllMajors, RemoveMajor, SchoolMajorRows}};
} // namespace open_xx_bj

// A class of the current term, new or changed. The server stamps who entered or changed it and when.
namespace open_xx_bj_insertedit {
enum Op { Insert = 1, Edit = 2 };
inline constexpr Procedure Proc{"open_xx_bj_insertedit",
                                {"XXDM", "NJM", "XN", "XQ", "BJBH", "BJMC", "BJLXM", "ZYM", "SFZYB", "BZRM", "XZ", "SFFSB",
                                 "FSBLXM", "BZ", "GUID_ID"},
                                {Insert, Edit}};
using Values = protocol::Values<Proc>;
} // namespace open_xx_bj_insertedit

} // namespace protocol
