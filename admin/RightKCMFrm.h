#pragma once
// TRightKCManForm: a teacher's grade entry by course (primary, junior and vocational classes).
#include "admin/RightGradeBaseFrm.h"

class TRightKCManForm : public TRightGradeBaseForm {
    Q_OBJECT
public:
    TRightKCManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
