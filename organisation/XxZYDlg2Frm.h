#pragma once
// TXxZYDlg2Form ("专业选择"): the province's majors; the ticked ones join the school's list. New
// majors are added to the province's list here, and a major nobody uses can be deleted from it.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QAction;
class TDBGridEh;

class TXxZYDlg2Form : public TDialogForm {
    Q_OBJECT
public:
    TXxZYDlg2Form(const QString& ASchoolCode, QWidget* parent = nullptr);

    TClientDataSet cdsMbZY;
    TDataSource dsMbZY{&cdsMbZY};
    TClientDataSet cdsXxZY;
    TDBGridEh* dbgMbZY = nullptr;
    QAction* actInsert = nullptr;
    QAction* actDelete = nullptr;

    // The province's majors, none ticked.
    void LoadMajors();
    QByteArray OpenMajors(int AOp, const QString& AZym = QString());
    void actInsertExecute();
    void actDeleteExecute();
    void actOkExecute();

private:
    void AppendSchoolMajor();
    QString m_school;
};

// The school's list after ticking; the dialog's result.
int ShowMajorPicker(const QString& AIme, const QString& ASchoolCode);
