#pragma once
// The comprehensive practice's selector pages: TXsZhsjSelectForm (kPracticeSelector) of the three
// kinds' functions (research learning, community service, social practice: the records of the
// term and the year's credits), each in its kind's words, and TXsZhsjShSelectForm
// (kPracticeReviewSelector) of the credits' review. Each hands its pages a TZHSJData naming the kind.
#include "shell/LinkSelectFrm.h"

#include <QString>

// What the selectors hand the practice pages.
struct TZHSJData {
    QString Caption;  // the target page's caption
    QString KindName; // "研究性学习", "社会实践" or "社区服务"
    int KindNo = 0;   // 1 research learning, 2 social practice, 3 community service
    QString KindCode; // "1" to "3", TJSJM of the credits
};

extern const teqa::SelectorDesc kPracticeSelector;
extern const teqa::SelectorDesc kPracticeReviewSelector;
