#pragma once
// TYdZrSnManForm: page 10 of the status-change function, "省内转入": the receiving school finds a
// student on the server of another county of the province and registers his move into one of
// its classes, agrees (choosing the class) or refuses moves that sending schools of other
// counties registered, withdraws its own and prints the approval form. Every step goes to the
// sending county's server first; a decision that completes the move brings the student's archive
// over to the own server.
#include "statuschange/YdZrXqnMFrm.h"

class TYdZrSnManForm : public TYdZrXqnManForm {
    Q_OBJECT
public:
    TYdZrSnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdZrSnManForm() override;

    TCcDBEdit* cdbeZWSX = nullptr;
};
