#pragma once
// TInputCodeForm ("请输入"): asks for one code of a given length and key set.
#include "core/forms/DialogFrm.h"

class QLabel;
class TCcEdit;

class TInputCodeForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TInputCodeForm(QWidget* parent = nullptr);

    QLabel* lblHint = nullptr;
    TCcEdit* cedtCodeDM = nullptr;
    int CodeLength = 0; // 0: any length

    void actOkExecute();
};

// On OK Code := the typed text; on Cancel it keeps its value. Length counts characters.
int InputCode(const QString& Hint, const QString& EditLabel, const QString& ImeName, QString& Code, int Length,
              int KeySet, const QString& InitialText);
