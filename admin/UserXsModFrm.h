#pragma once
// TUserXsModForm: one web account's login name, a new password (empty: the password stays) and
// whether it is enabled.
#include "core/forms/DialogFrm.h"

class QCheckBox;
class TCcEdit;
class QLineEdit;

class TUserXsModForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TUserXsModForm(bool AIsStudent, QWidget* parent = nullptr);

    QLineEdit* edtLoginName = nullptr;
    TCcEdit* edtPassword = nullptr;
    QCheckBox* chkUse = nullptr;

    void actOkExecute();
};

// ASFUSE "是" or "否"; on OK the three hold what was entered. Returns the modal result.
int ShowUserXsMod(QString& ALoginName, QString& APassword, QString& ASFUSE, bool AIsStudent);
