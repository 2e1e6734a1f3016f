#pragma once
// TSysUtilSelectForm, "系统实用工具" (882): links that open tools for the signed-in user's school
// (the name-list check, the identity-card and auxiliary-number checks, the photo import and
// export) and the term-data copy.
#include "platform/dataset/ClientDataSet.h"
#include "shell/LinkSelectFrm.h"

class TSysUtilSelectForm : public TLinkSelectForm {
    Q_OBJECT
public:
    TSysUtilSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    void AfterOpen() override;

    // The name-list check's target.
    TClientDataSet cdsImport;

protected:
    void OpenLink(const teqa::SelectorLink& ALink) override;
};
