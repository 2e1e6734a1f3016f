#pragma once
// TYdTjManForm: the grade-skip (跳级) registration of page 15; the repeat's form with its own
// values (target classes from "open_xs_yd" op 26).
#include "statuschange/YdLjMFrm.h"

class TYdTjManForm : public TYdLjManForm {
    Q_OBJECT
public:
    TYdTjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
