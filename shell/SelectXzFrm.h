/*
 * Declares the township dialog and SelectXz, which runs it for one county and returns the name
 * shown in edtXZ.
 */
#pragma once
// TSelectXzForm: picks a township or street of a county from a list.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QLabel;
class QLineEdit;
class TDBGridEh;

class TSelectXzForm : public TDialogForm {
    Q_OBJECT
public:
    TSelectXzForm(const QString& Address, const QString& AppId, QWidget* parent = nullptr);

    QLabel* lblNote = nullptr;
    QLineEdit* edtXZ = nullptr;
    TDBGridEh* dbgXZ = nullptr;
    TClientDataSet cdsXZ;
    // Holds the address of cdsXZ, so it stays declared after it.
    TDataSource dsXZ;

    QByteArray CallQueryTree(int Op, const QString& Code1, const QString& Code2);
    void LoadTownships(const QString& CountyCode);
    void actOkExecute();

private:
    // Both values are kept from construction because CallQueryTree passes them with each query.
    QString m_address;
    QString m_appId;
};

int SelectXz(const QString& Address, const QString& AppId, const QString& Caption, QString& TownshipName,
             const QString& CountyCode);
