#pragma once
// TRightMKManForm: a teacher's grade entry by compulsory module (senior-high classes).
#include "admin/RightGradeBaseFrm.h"

class TRightMKManForm : public TRightGradeBaseForm {
    Q_OBJECT
public:
    TRightMKManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    bool ModeActionNeedsUser() const override { return false; }
};
