#pragma once
// TYdSwManForm: the death (死亡) registration of page 3; "表格打印" has no document behind it.
#include "statuschange/YdBMFrm.h"

class TYdSwManForm : public TYdBaseManForm {
    Q_OBJECT
public:
    TYdSwManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
