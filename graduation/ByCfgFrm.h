#pragma once
// TByConfigForm ("设置毕业参数"): the new diploma number, graduation date and remark of a completed
// student whom the bureau makes a graduate.
#include "core/forms/DialogFrm.h"

class QLineEdit;
class QPlainTextEdit;
class TCcDateEdit;

class TByConfigForm : public TDialogForm {
    Q_OBJECT
public:
    TByConfigForm(QWidget* parent, const QString& Name, const QString& Number, const QString& Remark);

    QLineEdit* cedtXM = nullptr;
    QLineEdit* cedtBYZS = nullptr;
    TCcDateEdit* cedtBYRQ = nullptr;
    QPlainTextEdit* memoBZ = nullptr;

    void bbtnOkClick();
};

// On OK: Date (yyyy/mm/dd), Remark and Number.
int ShowByConfigForm(const QString& ImeName, const QString& Name, QString& Date, QString& Remark, QString& Number);
// The remark of a converted student: his own, then the day and 补发毕业证书.
QString ReissueRemark(const QString& Remark, const QString& Date);
