#pragma once
// "免考成绩处理" (TMkSelectForm): the steps of an exempt school's own scores. The two entries
// first ask for the subject (SelectXk) and go only on OK; every link hands its step the TMKData
// with its caption. The steps after the entries take their subject from the index tree.
#include "exam/HKUnit.h"

#include <array>

namespace teqa {
struct SelectorDesc;
}

// The context of the exempt school's steps: the step's caption (THKBMData) and the subject the
// subject dialog chose.
struct TMKData : THKBMData {
    QString SubjectName;
    QString SubjectCode;     // XKM
    QString SubjectCategory; // ZXZHLB
};

// The index levels of the steps: the exempt schools (233), then their grade-subject nodes.
inline constexpr std::array<int, 5> kMkSchoolLevels{108, 233, 0, 0, 0};
inline constexpr std::array<int, 5> kMkSubjectLevels{108, 233, 359, 0, 0};

extern const teqa::SelectorDesc kExemptSelector;
