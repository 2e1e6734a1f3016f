#pragma once
// TYdSpNoForm: the opinion of a refusal, at most 100 Chinese characters (200 double-byte
// bytes; OK refuses a longer one), and whether it serves every ticked student of the run without
// asking again.
#include "core/forms/DialogFrm.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;

class TYdSpNoForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TYdSpNoForm(QWidget* parent = nullptr);

    QLabel* lblXM = nullptr;
    QLabel* lblXX = nullptr;
    QLabel* lblYD = nullptr;
    QPlainTextEdit* memoResult = nullptr;
    QCheckBox* ckbSame = nullptr;

private:
    void actOkExecute();
};

// OK: Opinion the memo's text, SameForAll the check box; otherwise Opinion
// empty and SameForAll false. Returns the modal result.
int ShowYdSpNoForm(const QString& StudentName, const QString& SchoolName, const QString& KindText, QString& Opinion,
                   bool& SameForAll);
