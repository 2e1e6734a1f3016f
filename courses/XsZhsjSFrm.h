#pragma once
// The comprehensive practice's selector pages: TXsZhsjSelectForm of the three kinds' functions
// (research learning, community service, social practice: the records of the term and the
// year's credits), TXsZhsjShSelectForm (kPracticeReviewSelector) of the credits' review. Each
// hands its pages a TZHSJData naming the kind.
#include "shell/LinkSelectFrm.h"

#include <QString>

// What the selectors hand the practice pages.
struct TZHSJData {
    QString Caption;  // the target page's caption
    QString KindName; // "研究性学习", "社会实践" or "社区服务"
    int KindNo = 0;   // 1 research learning, 2 social practice, 3 community service
    QString KindCode; // "1" to "3", TJSJM of the credits
};

// The kind named in a caption ("研究性学习" tested first, then "社会实践", then "社区服务");
// KindNo 0 when none is.
TZHSJData PracticeKindOf(const QString& ACaption);
// The conditions of the kind's credit.
QString PracticeConditions(int AKindNo);

// The selector of the three kinds' functions: its texts are written for research learning and the
// other kinds' functions show their own word in their place, so it is a class of its own.
class TXsZhsjSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TXsZhsjSelectForm(const teqa::SelectorDesc& ADesc, TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QLabel* lblXFRD = nullptr; // the credit's conditions

    void AfterOpen() override;
};

extern const teqa::SelectorDesc kPracticeSelector;
extern const teqa::SelectorDesc kPracticeReviewSelector;
