#pragma once
// TSelectCodeForm ("代码选择-" + title): picks one row of a code list (column 0 the code, column 1
// its text) and, when the caller allows it, adds and deletes rows of that list on the server.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class TCcEdit;
class TDBGridEh;

struct TSelectCodeOptions {
    TClientDataSet* SyncDataSet = nullptr; // the caller's list that follows additions and deletions
    QString TableName;                     // "MB_" + code, as the server names the table
    bool ServerWrite = false;              // additions and deletions go to the server
    bool AllowEdit = false;                // "增加" and "删除" are offered
    bool RefreshCache = false;             // the local copy of CodeTable follows the change
    QString SchoolCode;
    QString ImeName;
    QString CodeTable;
    QString Title;
};

class TSelectCodeForm : public TDialogForm {
    Q_OBJECT
public:
    TSelectCodeForm(const QByteArray& Packet, const TSelectCodeOptions& Options, QWidget* parent = nullptr);

    TDBGridEh* dbgCode = nullptr;
    QLineEdit* edtCodeSM = nullptr; // the current row's text, read-only
    QRadioButton* rabDM = nullptr;  // "代码"
    QRadioButton* rabSM = nullptr;  // "说明"
    TCcEdit* edtDM = nullptr;       // digits only
    QLineEdit* edtSM = nullptr;
    QPushButton* bbtnSearch = nullptr; // "查找"
    QPushButton* btnAdd = nullptr;     // "增加"
    QPushButton* btnDel = nullptr;     // "删除"
    TClientDataSet cdsCode;
    TDataSource dsCode;

    void SyncCodeChange(bool Added, const QString& Code, const QString& Text);
    void bbtnSearchClick();
    void rabSMClick();
    void rabDMClick();
    void actOkExecute();
    void actOkUpdate();
    void actAddExecute();
    void actDelExecute();
    void cdsCodeAfterScroll();

private:
    void ExecMbData(int Op, const QString& Code, const QString& Text, const QString& Py, const QString& ShortName);

    TSelectCodeOptions m_options;
};

// On OK: Code := column 0 and Text := column 1 of the chosen row.
int SelectCode(const QByteArray& Packet, TClientDataSet* SyncDataSet, const QString& TableName, QString& Text,
               QString& Code, bool ServerWrite, bool AllowEdit, bool RefreshCache, const QString& SchoolCode,
               const QString& ImeName, const QString& CodeTable, const QString& Title);
