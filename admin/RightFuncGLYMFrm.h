#pragma once
// TRightFuncGLYManForm: the one set of functions every school administrator and every
// central-school user receives, edited by the bureau's administrator as a tree of grants.
#include "admin/RightFuncBaseFrm.h"

class TRightFuncGLYManForm : public TRightFuncBaseForm {
    Q_OBJECT
public:
    TRightFuncGLYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QString CaptionFor() const override { return UserData.Caption; }

protected:
    void HandedOver() override;
    QString SchoolValue() const override;
    bool MayGrant() const override { return true; }
    int RowsOp() const override;
};
