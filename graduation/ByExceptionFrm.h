#pragma once
// TBySpecForm ("特殊学生毕(结)业设置"): the bureau's own decision on one senior-high student whom
// the criteria would judge otherwise (a student gone to the army, for instance), with its reason.
#include "core/forms/DialogFrm.h"

class QPlainTextEdit;
class QRadioButton;

class TBySpecForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TBySpecForm(QWidget* parent = nullptr);

    QRadioButton* rabBY = nullptr;
    QRadioButton* rabJY = nullptr;
    QPlainTextEdit* dmoBZ = nullptr;

    void bbtnOkClick();
};

// On OK: State "98" or "99" and the reason.
int ShowBySpecForm(const QString& ImeName, QString& State, QString& Reason);
