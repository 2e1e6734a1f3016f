#pragma once
// TPrintSelectForm, "打印中心" (902): one link per printable document of the student record, each
// opening its document's print choice for the signed-in user's school under the link's caption.
#include "shell/LinkSelectFrm.h"

class TPrintSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TPrintSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    void OpenLink(const teqa::SelectorLink& ALink) override;
};
