#pragma once
// TBySelectForm ("毕业信息登记"): the graduation's two steps, the registration of a class and the
// destinations. The bureau's conversion of completed students and the diploma reissue are offered
// to bureau users only; the conversion first asks for the school year of completion.
#include "graduation/ByData.h"
#include "shell/LinkSelectFrm.h"

class TBySelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TBySelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TBYData ByData;

    void AfterOpen() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
