#pragma once
// THKBMSelectForm ("会考报名(学校)"): the six steps of a school's registration for the exam. A
// link hands its step the caption it was clicked under, which the step shows. The county's
// selector (THKBMXSelectForm) is the same page over its own links.
#include "exam/HKUnit.h"
#include "shell/LinkSelectFrm.h"

class THKBMSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    THKBMSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    THKBMData BMData;

protected:
    THKBMSelectForm(const teqa::SelectorDesc& ADesc, TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const teqa::SelectorDesc& m_steps;
};

// THKBMXSelectForm ("会考报名(县)"): the county's room arrangement and paper orders (第一步) and
// its five reports to the upper exam server (第二步).
class THKBMXSelectForm : public THKBMSelectForm {
    Q_OBJECT
public:
    THKBMXSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
