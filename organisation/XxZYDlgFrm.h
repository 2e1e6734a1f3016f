#pragma once
// TXxZYDlgForm ("学校专业设置"): the majors a school teaches; the chosen one goes back to the class
// page. Majors join the list through the picker and leave it here.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <functional>

class QAction;
class TDBGridEh;

class TXxZYDlgForm : public TDialogForm {
    Q_OBJECT
public:
    TXxZYDlgForm(const QString& ASchoolCode, QWidget* parent = nullptr);

    TClientDataSet cdsXxZY;
    TDataSource dsXxZY{&cdsXxZY};
    TDBGridEh* dbgXxZY = nullptr;
    QAction* actInsert = nullptr;
    QAction* actDelete = nullptr;

    void LoadMajors();
    QByteArray OpenMajors(int AOp, const QString& AZym = QString());
    void actInsertExecute();
    void actDeleteExecute();
    void actOkExecute();

private:
    QString m_school;
};

// The majors' operations of the class procedure for a school: 11 its list, 12 a major leaves it,
// 21 the province's majors, 22 a major leaves the province's list, 23 the school's list as rows.
QByteArray OpenMajorProc(int AOp, const QString& ASchoolCode, const QString& AZym);

// The majors dialogs' row under the list: a button for the insert and the delete action, each
// enabled with its action; the two actions, OK and a double click on the list run their
// handlers under the error guard.
void AddMajorButtons(TDialogForm& ADialog, TDBGridEh* AList, QAction* AInsert, QAction* ADelete,
                     const std::function<void()>& AOnInsert, const std::function<void()>& AOnDelete,
                     const std::function<void()>& AOnOk);

// On OK: the chosen major's code and name.
int ShowSchoolMajors(const QString& ASchoolCode, const QString& ASchoolName, const QString& AIme, QString& AZym,
                     QString& AZysm);
