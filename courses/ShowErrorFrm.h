#pragma once
// TShowErrorForm ("提示"): a warning the user may silence for the rest of the run of an action
// that repeats it row by row.
#include "core/forms/DialogFrm.h"

class QCheckBox;
class QLabel;

class TShowErrorForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TShowErrorForm(QWidget* parent = nullptr);

    QLabel* lblMessage = nullptr;
    QCheckBox* chkNoMore = nullptr; // "下次不再提示"
};

// Shows AMessage unless ASuppressed; afterwards ASuppressed is the box "下次不再提示". Returns the
// dialog's result (QDialog::Accepted when not shown).
int ShowWarningOnce(const QString& AMessage, bool& ASuppressed);
