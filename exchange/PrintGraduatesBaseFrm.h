#pragma once
// TPrintGraduatesBaseForm: what the diploma and the graduation-roll print selections share: the
// caller's values, the schools the user may print for (picked when there are several), the
// graduation year (the school year ending in it is the range the server lists), the selection
// grid with "全选"/"全不选", and the buttons above two tabs, "常规" and "其他设置".
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/PageDesc.h"

#include <functional>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTabWidget;
class TDBGridEhVorendEx;

class TPrintGraduatesBaseForm : public TDialogForm {
    Q_OBJECT
public:
    TPrintGraduatesBaseForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode,
                            const QString& Stage, const QString& Vocational, int NavId, const char* Hint,
                            const char* GridCaption, const std::vector<teqa::ColumnDesc>& Columns);
    ~TPrintGraduatesBaseForm() override;

    // ---- Values given by the caller
    int PrintKind = 0;
    QString SchoolCode, Stage, Vocational;
    int NavId = 0;
    QString ChosenSchool; // the school chosen in the dialog

    // ---- Components
    QTabWidget* pgcConfig = nullptr;
    QWidget* tabGeneral = nullptr;        // "常规"
    QWidget* tabOther = nullptr;          // "其他设置"
    QGridLayout* GeneralLayout = nullptr; // school row 1, year row 2, grid row 10; the dialog's rows between
    QLineEdit* cedtXX = nullptr;
    QComboBox* cobXN = nullptr;
    TDBGridEhVorendEx* dbgBY = nullptr;
    QAction *actAll = nullptr, *actNotAll = nullptr, *actCancel = nullptr, *actSelectXX = nullptr;
    TClientDataSet cdsSelection; // the students or classes ticked for the print
    TClientDataSet cdsXX, cdsMbXXLX;
    TDataSource dsSelection;

    // The school year ending in the chosen year ("2008/2009"); empty without a chosen year.
    QString SchoolYearRange() const;
    // "pub_open_print_select" with the print kind's report name and the caller's vocational flag
    // (the graduation prints name the term "下", the last of a graduation year).
    void OpenPrintSelect(int Operation, const QString& School, const QString& ClassCode, const QString& Year,
                         const QString& AStage, const QString& Key, TClientDataSet& Data,
                         const QString& Term = QStringLiteral("下"));
    // Op 1 fills the schools (exactly one becomes the chosen one); the years run from the second
    // year of the session's school year down to 2004, none chosen yet.
    virtual void FormShow();
    // A school other than the one shown was chosen.
    virtual void SchoolChanged() {}
    virtual void actOkExecute() = 0;
    void actSelectXXExecute();

protected:
    void showEvent(QShowEvent* event) override;
    // The handler runs under the central error handler; the actions follow afterwards.
    void Guarded(QAction* action, const std::function<void()>& handler);
    QWidget* ButtonRow() const { return m_buttons; }

private:
    QWidget* m_buttons = nullptr;
    bool m_shown = false;
};

// The years a graduation print offers, from the second year of the session's school year.
int NewestGraduationYear();
