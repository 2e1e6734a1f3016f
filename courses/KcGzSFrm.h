#pragma once
// TKcGzSelectForm ("课程设置(高中)"): the senior school's course setting, step by step: the
// school's module codes, the modules each class opens, the elective classes and the students'
// choices, and the vocational classes' courses. Module codes are the school administrators'; a
// school without general senior classes has none of the general steps.
#include "courses/KcData.h"
#include "shell/LinkSelectFrm.h"

class TKcGzSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TKcGzSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TXxKCData KcData;

    void AfterOpen() override;

protected:
    // The two statistics links switch nowhere.
    void OpenLink(const teqa::SelectorLink& ALink) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
