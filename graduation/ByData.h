#pragma once
// What the graduation selector hands its pages: the school year of completion chosen for the
// conversion of completed students (SchoolYear); the other strings are kept empty.
#include <QString>

struct TBYData {
    QString Text1;
    QString SchoolYear;
    QString Text3;
    QString Text4;
};
