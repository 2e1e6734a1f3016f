#pragma once
// TZsSelectForm ("网上招生"): the admission's three steps. Admitting first asks for the admitting
// school and its new grade, unless a school user's school has exactly one new grade.
#include "graduation/ZsData.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/LinkSelectFrm.h"

class TZsSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TZsSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TZSData ZSData;
    TClientDataSet cdsZsXX;
    TClientDataSet cdsZsNJ;

    // True when the school and grade are chosen for admitting (IsLocal: the own county's graduates).
    bool ChooseSchoolAndGrade(bool AIsLocal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
