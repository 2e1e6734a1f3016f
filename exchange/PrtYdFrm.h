#pragma once
// TPrintYdConfigForm, "打印表格": the choice of a blank status-change form to print in Word.
#include "core/forms/DialogFrm.h"

#include <QList>

class QRadioButton;

class TPrintYdConfigForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TPrintYdConfigForm(QWidget* parent = nullptr);

    // The radio buttons in the order of their print kinds, 9 to 15.
    QList<QRadioButton*> rbKinds;
    // The print kind of the chosen button.
    int ChosenKind() const;
};

// The chosen form's print kind (9 to 15); -1 when the dialog was cancelled.
int SelectYdPrintKind();
