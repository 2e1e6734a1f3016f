#pragma once
// The procedures of the shell's own pages and bases.
#include "protocol/Procedure.h"

namespace protocol {

// The students' management notes, the manage bases' own record.
namespace open_xs_glbz {
enum Op { Entry = 1, Query = 2 };
inline constexpr Procedure Proc{"open_xs_glbz", {"school", "class", "year", "term"}, {Entry, Query}};
} // namespace open_xs_glbz

} // namespace protocol
