#pragma once
// TMbByqxManForm: the graduates' destinations, edited as the admission methods are.
#include "admin/MbRxfsMFrm.h"

class TMbByqxManForm : public TMbRxfsManForm {
    Q_OBJECT
public:
    TMbByqxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
