#pragma once
// TYdTxManForm: the drop-out (退学) registration of page 2, with its approval forms and certificates.
#include "statuschange/YdBMFrm.h"

class TYdTxManForm : public TYdBaseManForm {
    Q_OBJECT
public:
    TYdTxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
