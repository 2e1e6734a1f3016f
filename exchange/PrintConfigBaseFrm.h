#pragma once
// TPrintConfigBaseForm: the print selection dialog, captioned with the caller's title and
// "打印选择". Three pages choose the students: in school (by school and class), left school and
// graduated (by one search key). Subclasses add the print action; the dialog stays open after a
// print so the user may print again.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TDBGridEhVorendEx;

class TPrintConfigBaseForm : public TDialogForm {
    Q_OBJECT
public:
    enum { PageZX = 0, PageLX = 1, PageBY = 2 };

    TPrintConfigBaseForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode,
                         const QString& Stage, const QString& Vocational, int NavId, const QString& ImeName,
                         const QString& StudentState, const QString& StudentXH, const QString& ClassCode,
                         const QString& ClassName);
    ~TPrintConfigBaseForm() override;

    // ---- Values given by the caller
    int PrintKind = 0;
    QString SchoolCode, Stage, Vocational, StudentState, StudentXH, ClassCode, ClassName;
    int NavId = 0;

    // ---- Working state
    QString Condition;          // the student query condition of the active page
    QString PageSchools[3];     // the school chosen on each page
    TClientDataSet* SelectionDataSet = nullptr;

    // ---- Components
    QTabWidget* pgcConfig = nullptr;
    QWidget* tabZX = nullptr;
    QWidget* tabLX = nullptr;
    QWidget* tabBY = nullptr;
    TDBGridEhVorendEx* dbgZX = nullptr;
    TDBGridEhVorendEx* dbgLX = nullptr;
    TDBGridEhVorendEx* dbgBY = nullptr;
    QLineEdit* cedtXX = nullptr;
    QLineEdit* cedtBJ = nullptr;
    QLineEdit* cedtXX2 = nullptr;
    QLineEdit* cedtXX3 = nullptr;
    QRadioButton *rabXM = nullptr, *rabSFZ = nullptr, *rabXJFH = nullptr, *rabXNBH = nullptr;
    QLineEdit *edtXM = nullptr, *edtSFZ = nullptr, *edtXJFH = nullptr, *edtXNBH = nullptr;
    QRadioButton *rabXM2 = nullptr, *rabSFZ2 = nullptr, *rabXJFH2 = nullptr, *rabXNBH2 = nullptr;
    QLineEdit *edtXM2 = nullptr, *edtSFZ2 = nullptr, *edtXJFH2 = nullptr, *edtXNBH2 = nullptr;
    QComboBox* cobND = nullptr;
    QAction *actAll = nullptr, *actNotAll = nullptr, *actQuery = nullptr, *actCancel = nullptr;
    QAction *actSelectXX = nullptr, *actSelectBJ = nullptr;
    QPushButton *btnAll = nullptr, *btnNotAll = nullptr, *Button1 = nullptr;
    QCheckBox* ckbTD = nullptr;
    QCheckBox* ckb16K = nullptr;
    QCheckBox* ckbKB = nullptr;
    QWidget* pnlOptions = nullptr; // the row of the print options, for the subclasses' own

    TClientDataSet cdsZX, cdsLX, cdsBY, cdsXX, cdsBJ, cdsMbXXLX;
    TDataSource dsZX, dsLX, dsBY;

    // ---- Operations
    virtual void AfterQuery() {}
    virtual void QueryStudents();
    void OpenPrintSelect(int Operation, const QString& ASchoolCode, const QString& AClassCode, TClientDataSet& Data);
    QString PageSchoolCode() const;
    QString PageSchoolName() const;
    QString FirstSelectedGrade();
    void SelectOnlyStudent();
    void InitPages();
    int ActivePage() const;
    // "是" on the graduates' page.
    QString GraduatedPage() const;

    // ---- Handlers
    void FormShow();
    void pgcConfigChange();
    void actQueryExecute();
    void actAllExecute();
    void actNotAllExecute();
    // The checks every print runs first; subclasses print after them.
    virtual void actOkExecute();
    void actSelectXXExecute();
    void actSelectBJExecute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* PageSchoolEdit(int page) const;
    void ChooseKey(QRadioButton* chosen);
    void RunQuery();
    bool m_shown = false;
};

// The print picks' columns by their titles, and for the schools (Schools) the type by its text
// (the lookup XXLXLook) in place of its code.
void LabelPrintPicks(TClientDataSet& Data, bool Schools);
