#pragma once
// What the selector pages of the admission and of its review hand their pages: the admitting
// school and its new grade, whether the graduates come from the own county, and the stage whose
// graduates or first grade the review shows ("1" primary graduates / first junior grade, "2"
// junior graduates / first senior grade).
#include <QString>

struct TZSData {
    QString SchoolCode;
    QString GradeCode;
    QString SchoolName;
    QString GradeName;
    bool IsLocal = true;
    QString StageKind;
};
