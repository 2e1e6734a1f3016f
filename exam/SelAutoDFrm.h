#pragma once
// TSelAutoDlgForm ("是否自动生成考点"): whether the subject's sites are made automatically (every
// school with candidates a site of its own, the earlier sites deleted) or one by hand.
#include "core/forms/DialogFrm.h"

class QRadioButton;

class TSelAutoDlgForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSelAutoDlgForm(QWidget* parent = nullptr);

    QRadioButton* rbAuto = nullptr;   // "自动增加考点"
    QRadioButton* rbManual = nullptr; // "手动增加考点", chosen at start
};

// Returns the dialog's result; AAutomatic tells which was chosen.
int AskAutoSites(bool& AAutomatic);
