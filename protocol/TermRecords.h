#pragma once
// The term records' procedures: awards, punishments, end-of-term comments and attendance.
#include "protocol/Procedure.h"

namespace protocol {

namespace open_xs_jl {
enum Op { Entry = 1, Query = 2 }; // the entry page: the session's term; the query page: the chosen term
inline constexpr Procedure Proc{"open_xs_jl", {"school", "class", "year", "term", "grade"}, {Entry, Query}};
} // namespace open_xs_jl

namespace open_xs_cf {
enum Op { Entry = 1, Query = 2, Students = 11 }; // Students: the pupils of the school or class
inline constexpr Procedure Proc{"open_xs_cf", {"school", "class", "year", "term", "grade"}, {Entry, Query, Students}};
} // namespace open_xs_cf

// A student's end-of-term comments and attendance of a term (none or one row), as the import
// wizard reads them to update that record in place. The comments' last two values choose the
// comment library's sentences by type and by category (its ops 11 and 12); the others send them
// empty.
namespace open_xs_py {
enum Op { OfTerm = 1 };
inline constexpr Procedure Proc{"open_xs_py", {"school", "class", "year", "term", "student", "grade", "type", "category"}, {OfTerm}};
} // namespace open_xs_py

namespace open_xs_kq {
enum Op { OfTerm = 1 };
inline constexpr Procedure Proc{"open_xs_kq", {"school", "class", "year", "term", "student", "grade"}, {OfTerm}};
} // namespace open_xs_kq

} // namespace protocol
