#pragma once
// TZsShSelectForm ("网上招生审批"): the bureau's review of admissions. Each link names the stage
// its page shows: "1" primary graduates and the first junior grade, "2" junior graduates and the
// first senior grade.
#include "graduation/ZsData.h"
#include "shell/LinkSelectFrm.h"

class TZsShSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TZsShSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TZSData ZSData;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
