#pragma once
// "学生成绩录入" (TCjSelectForm): the grade entries of node 1302 by stage, each handing the page
// it opens the exam type it works on. A school user reaches only the entries of the class kinds
// his school runs; the make-up exams are the administrators'.
#include <QString>

namespace teqa {
struct SelectorDesc;
}

// What the selector hands the grade pages.
struct TXSCJData {
    QString ExamTypeCode; // KSLXM: "10", "23", "22", "21", "24"
    QString ExamTypeName; // its name, in the pages' captions
    QString StageCode;    // "3" when the vocational term entry opened the page
    QString PageCaption;  // the make-up page's caption
};

extern const teqa::SelectorDesc kGradeEntrySelector;
