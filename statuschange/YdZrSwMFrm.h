#pragma once
// TYdZrSwManForm: page 11 of the status-change function, the transfers in from outside the
// province (省外转入). The other increases' list with the transfer's columns, its source county
// and the transfer approval form ("表格打印").
#include "statuschange/YdQtzjMFrm.h"

class TYdZrSwManForm : public TYdQTZJManForm {
    Q_OBJECT
public:
    TYdZrSwManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QPushButton* bbtnReport = nullptr;
    QMenu* ppmPrint = nullptr;
    QAction* actZXSP = nullptr;
    QAction* actZXSPKB = nullptr;

    void actZXSPExecute(bool ABlank);
};
