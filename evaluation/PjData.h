#pragma once
// What an evaluation selector hands the page a link opens; a later click overwrites only the
// fields its link sets.
#include <QString>

struct TPjData {
    QString Title;     // the page's title: as a rule the clicked link's text
    QString ItemCode;  // the evaluation item (PJFLGZM)
    QString TestClass; // the fitness pages' item class "1", "2" or "3"
    QString ItemKind;  // sports and health: "1" extracurricular sport, "2" fitness-test total
    bool AllItems = false; // the query pages: every item, or the four domain totals
};
