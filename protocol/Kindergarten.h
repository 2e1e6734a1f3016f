#pragma once
// The kindergarten's procedures: its record, its classes and its children.
#include "protocol/Procedure.h"
#include "protocol/Values.h"

namespace protocol {

namespace open_ye_xx {
enum Op { Record = 1 }; // the kindergarten's own record
inline constexpr Procedure Proc{"open_ye_xx", {"school"}, {Record}};
} // namespace open_ye_xx

namespace open_ye_bj {
enum Op {
    List = 1,
    CheckRemoval = 2,
    Remove = 3,
    NewClassNumber = 4,
    SetupRows = 11, // the classes the term's set-up would make
    UndoSetup = 12,
};
inline constexpr Procedure Proc{"open_ye_bj", {"school", "class", "grade", "year", "term"},
                                {List, CheckRemoval, Remove, NewClassNumber, SetupRows, UndoSetup}};
} // namespace open_ye_bj

// A class of the current term, new, changed, or carried over from last term by the set-up. The
// server stamps who entered or changed it and when.
namespace open_ye_bj_insertedit {
enum Op { Insert = 1, Edit = 2, Setup = 11 };
inline constexpr Procedure Proc{"open_ye_bj_insertedit",
                                {"XXDM", "YENJM", "XN", "XQ", "BJBH", "BJMC", "BZRM", "SFBYB", "BZ", "GUID_ID"},
                                {Insert, Edit, Setup}};
using Values = protocol::Values<Proc>;
} // namespace open_ye_bj_insertedit

namespace open_ye_jbxx {
enum Op {
    Record = 1,     // the child's record
    WholeClass = 2, // the class of the node's child, or of "class"
    NewNumbers = 3, // a new child's numbers for the class
    Remove = 11,
};
inline constexpr Procedure Proc{"open_ye_jbxx", {"student", "school", "class", "grade", "year", "term", "value", "empty"},
                                {Record, WholeClass, NewNumbers, Remove}};
} // namespace open_ye_jbxx

} // namespace protocol
