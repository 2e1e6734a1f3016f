#pragma once
// TYdQtjsManForm: the other-decrease (其它减少) registration of page 4; nothing is printed.
#include "statuschange/YdBMFrm.h"

class TYdQtjsManForm : public TYdBaseManForm {
    Q_OBJECT
public:
    TYdQtjsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
