#pragma once
// TUserGroupEditForm: a new group's name and remark, or an existing group's remark (its name is
// shown read-only: a group keeps its name).
#include "core/forms/DialogFrm.h"

class QLineEdit;
class QPlainTextEdit;

class TUserGroupEditForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TUserGroupEditForm(bool ANew, QWidget* parent = nullptr);

    QLineEdit* edtParent = nullptr;
    QLineEdit* edtName = nullptr;
    QPlainTextEdit* memRemark = nullptr;

    void actOkExecute();
};

// Shows the dialog; on OK AName and ARemark hold what was entered. Returns the modal result.
int ShowUserGroupEdit(const QString& AImeName, const QString& AParentName, QString& AName, QString& ARemark, bool ANew);
