#pragma once
// TByInitForm ("初始化设置"): how a class's graduation is initialised: which number becomes each
// student's diploma number (his own auxiliary, card, main or in-class number, or a run from a
// typed start) and the graduation date.
#include "core/forms/DialogFrm.h"

class QLineEdit;
class QRadioButton;
class TCcDateEdit;

class TByInitForm : public TDialogForm {
    Q_OBJECT
public:
    // RowCount: the rows a run from the start numbers, which must not wrap within its width.
    TByInitForm(QWidget* parent, const QString& GradeCode, int RowCount);

    enum { ModeXJFH = 0, ModeXNBH = 1, ModeSFZ = 2, ModeBNBH = 3, ModeRun = 4 };

    QRadioButton *rabXJFH = nullptr, *rabXNBH = nullptr, *rabSFZ = nullptr, *rabBNBH = nullptr, *rabBYZS = nullptr;
    QLineEdit* cedtBYZS = nullptr;
    TCcDateEdit* cedtBYRQ = nullptr;

    int Mode() const;
    void bbtnOkClick();

private:
    int m_rowCount = 0;
};

// On OK: Mode (0-4), Start (the start number of mode 4) and Date (yyyy/mm/dd).
int ShowByInitForm(const QString& Caption, const QString& GradeCode, int RowCount, int& Mode, QString& Start,
                   QString& Date);
