#pragma once
// TYdSpStateForm: shows, level by level, whether each approving unit of a status change waits,
// refused or agreed. A change without a receiving side ("0000" in characters 5 to 8) is shown
// one-sided; any other state two-sided.
#include "core/forms/DialogFrm.h"

class QLabel;

class TYdSpStateForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TYdSpStateForm(QWidget* parent = nullptr);

    QWidget* pnlZX = nullptr;  // two-sided
    QWidget* pnlFZX = nullptr; // one-sided
    QLabel *lblZcXX = nullptr, *lblZcZXX = nullptr, *lblZcXQ = nullptr, *lblZcDS = nullptr;
    QLabel *lblZrXX = nullptr, *lblZrZXX = nullptr, *lblZrXQ = nullptr, *lblZrDS = nullptr;
    QLabel *lblZXX = nullptr, *lblXQ = nullptr, *lblDS = nullptr;

    // Fills both panels from AState and shows the one its characters 5 to 8 ask for.
    void ShowState(const QString& AState);
};

// Shows the state modally; a state that is not eight characters long shows nothing.
void ShowYdSpStateForm(const QString& Caption, const QString& State);
