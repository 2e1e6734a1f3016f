#pragma once
// TSelectXNForm ("学年选择"): picks a school year from the session's back to 2004.
#include "core/forms/DialogFrm.h"

class QComboBox;
class QLabel;

class TSelectXNForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSelectXNForm(QWidget* parent = nullptr);

    QLabel* lblHint = nullptr;
    QComboBox* cobXN = nullptr;

    void FillXNCombo();
    void actOkExecute();
};

// On OK SchoolYear := the chosen year "yyyy/yyyy".
int SelectXN(const QString& Hint, QString& SchoolYear);
