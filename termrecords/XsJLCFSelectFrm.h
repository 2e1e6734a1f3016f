#pragma once
// TXsJLCFSelectForm: the selector page of awards and punishments; its links switch to the awards
// page (1) and the punishments page (2).
#include "shell/NormalFrm.h"

class QLabel;

class TXsJLCFSelectForm : public TNormalForm {
    Q_OBJECT
public:
    TXsJLCFSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QLabel* lblJL = nullptr;
    QLabel* lblCF = nullptr;
    QLabel* lblClose = nullptr;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
