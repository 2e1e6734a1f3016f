#pragma once
// TKcKkSForm ("选择模块"): picks modules of the school's courses for a class to open. The chosen
// list is the caller's dataset; each chosen module is asked of the server before the dialog
// closes, so that a module the class may not open stops it with the server's reason.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QTreeWidget;
class TDBGridEhVorendEx;

class TKcKkSForm : public TDialogForm {
    Q_OBJECT
public:
    TKcKkSForm(TClientDataSet* AResult, const QString& ASchool, const QString& AClass, const QString& AGrade, QWidget* parent = nullptr);
    ~TKcKkSForm() override;

    QTreeWidget* tvKCMK = nullptr; // one node per course, its code in the item's data
    TDBGridEhVorendEx* dbgUser = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    TClientDataSet cdsUser; // the modules of the course clicked
    TDataSource dsUser;
    TDataSource dsResult;
    QAction* actAdd = nullptr;
    QAction* actDel = nullptr;

    void FillCourses();
    void CourseClicked(const QString& AXkm);
    void actAddExecute();
    void actDelExecute();
    void actOkExecute();

private:
    QByteArray Call(int AOp, const QString& AXkm = QString(), const QString& AMkm = QString()) const;
    void UpdateButtons();
    TClientDataSet* m_result;
    QString m_school, m_class, m_grade;
};

// The modules chosen go to AResult (SELECT, MKM, MKSM, XKM, KCLXSM; emptied first); the dialog's
// result.
int ShowKkSelect(TClientDataSet* AResult, const QString& ACaption, const QString& ASchool, const QString& AClass, const QString& AGrade);
// AResult holds the module list's columns, empty.
void EmptyModuleList(TClientDataSet& AResult);
