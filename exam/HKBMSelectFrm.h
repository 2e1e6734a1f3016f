#pragma once
// THKBMSelectForm ("会考报名(学校)"): the six steps of a school's registration for the exam. A
// link hands its step the caption it was clicked under, which the step shows.
#include "exam/HKUnit.h"
#include "shell/LinkSelectFrm.h"

class THKBMSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    THKBMSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    THKBMData BMData;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
