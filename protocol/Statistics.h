#pragma once
// The statistics' procedures: a report's schools and its rows.
#include "protocol/Procedure.h"

namespace protocol {

namespace open_tj_index {
enum Op { Schools = 1 }; // the schools of the report within the caller's scope
inline constexpr Procedure Proc{"open_tj_index", {"report"}, {Schools}};
} // namespace open_tj_index

namespace open_tj_kvj {
enum Op { CountNow = 1, FromBackup = 3 };
inline constexpr Procedure Proc{"open_tj_kvj",
                                {"report", "code", "position", "year", "currentYear", "currentTerm", "grade",
                                 "previousYear", "shortNames"},
                                {CountNow, FromBackup}};
} // namespace open_tj_kvj

// What the parameter page asks before a report is run, and the server again.
namespace statistics {
// The function whose reports count one grade the user chooses.
inline constexpr int kGradeFunction = 714;
inline bool ChoosesGrade(int function) { return function == kGradeFunction; }
inline QString NoYearMessage() { return QStringLiteral("学年不能为空!"); }
inline QString NoGradeMessage() { return QStringLiteral("统计年级不能为空!"); }
} // namespace statistics

} // namespace protocol
