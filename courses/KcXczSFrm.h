#pragma once
// TKcXczSelectForm ("课程设置(小学初中)"): the three steps of the course setting, each handing its
// page the caption it shows. A school without primary, junior or vocational junior classes has
// nothing to set here.
#include "courses/KcData.h"
#include "shell/LinkSelectFrm.h"

class TKcXczSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TKcXczSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TXxKCData KcData;

    void AfterOpen() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
