#pragma once
// TTjInfoForm: "报表信息", the explanation of a statistics report.
#include "core/forms/DialogFrm.h"

class QLineEdit;
class QPlainTextEdit;

class TTjInfoForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TTjInfoForm(QWidget* parent = nullptr);

    QLineEdit* edtName = nullptr;
    QLineEdit* edtNo = nullptr;
    QLineEdit* edtUnit = nullptr;
    QPlainTextEdit* memSM = nullptr;
};

// Shows the report's name, number, issuing unit and explanation modally.
void ShowTjInfo(const QString& ReportName, const QString& ReportNo, const QString& Unit, const QString& Explain);
