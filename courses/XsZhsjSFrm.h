#pragma once
// The comprehensive practice's selector pages: TXsZhsjSelectForm of the three kinds' functions
// (research learning, community service, social practice: the records of the term and the
// year's credits), TXsZhsjShSelectForm of the credits' review. Each hands its pages the kind.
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

class TXsZhsjSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TXsZhsjSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TZHSJData ZHSJData;
    QLabel* lblXFRD = nullptr; // the credit's conditions

    void AfterOpen() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class TXsZhsjShSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TXsZhsjShSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TZHSJData ZHSJData;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
