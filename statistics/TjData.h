#pragma once
// TTJData: the report choice the parameter page hands to the report page.
#include <QString>

struct TTJData {
    bool IsList = false;
    QString ReportMode;  // always "2"
    QString SchoolYear;  // a by-year report: the school year before the chosen one
    QString GradeCode;
    bool Latest = false;
    QString ReportNo;
    QString ReportName;
    QString ShortNames;  // "是"/"否"
    QString HideZero;    // "是"/"否"
    // Kept for other report pages; these pages leave them empty.
    QString Region;
    QString School;
    QString Term;
};
