#pragma once
// TYeBJInitForm ("幼儿园班级设置"): last year's classes with this year's grade, name, teacher
// and graduating flag, saved one by one; a failure undoes the classes already saved.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class TDBGridEh;

class TYeBJInitForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TYeBJInitForm(QWidget* parent = nullptr);

    TClientDataSet cdsMbYENJ;
    TClientDataSet cdsInit;
    TDataSource dsInit{&cdsInit};
    TDBGridEh* dbgInit = nullptr;

    void actOkExecute();
    void CheckSetupRows();
    void SaveClassSetup();
    void SaveSetupClass(const QString& ABjbh);
    void UndoClassSetup(const QString& AXxdm);
};

// Shows the setup for the rows (op 11's answer) of the kindergarten; the dialog's result.
int ShowKindergartenClassSetup(const QByteArray& ARows, const QString& AKindergartenName);
