#pragma once
// The sub-record imports: TImportPYKQForm for the end-of-term comments and the attendance (it
// updates a student's record of the term instead of adding a second one) and TImportStuForm for
// awards, punishments, positions held, hardship support and the senior school's practice records.
// Both add the scope "只限于当前学校" / "所有管辖学校" and confirm the chosen parameters.
#include "exchange/ImportBaseFrm.h"

#include "core/forms/UiSeams.h"

class QRadioButton;

class TImportScopeForm : public TImportBaseForm {
    Q_OBJECT
public:
    TImportScopeForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                     const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId,
                     const QString& Hint, const QString& OwnSchoolText);
    QGroupBox* grbFW = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lblXX = nullptr;
    QRadioButton* rabXX = nullptr;
    QRadioButton* rabJYJ = nullptr;

    void CheckParams() override;
    void GetScopeSchool(QString& Code) override;
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    // The check of a class key over all schools; the scope and the keys as the confirmation
    // names them.
    void CheckScope();
    QString ScopeText() const;
    QString KeyText() const;
    // The row into the student's record as Stored (a packet of none or one row) holds it: a new
    // record with the defaults, or the stored one stamped as changed, then the row's non-empty
    // cells; saved and counted for the class.
    void SaveIntoRecord(TClientDataSet& Target, TClientDataSet& Student, const QByteArray& Stored, const QString& ClassName,
                        const QString& Name, int Row);
    // The defaults a stored record takes as well (empty values only); its key and entry stamps
    // stay. None unless a kind of record has its own.
    virtual void FillStoredRowDefaults(TClientDataSet& Target) { Q_UNUSED(Target); }
};

class TImportPYKQForm : public TImportScopeForm {
    Q_OBJECT
public:
    TImportPYKQForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                    const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId);
    void SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row) override;
};

class TImportStuForm : public TImportScopeForm {
    Q_OBJECT
public:
    TImportStuForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                   const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId);
};

// Create the wizard, show it modally and answer whether something was saved.
bool ShowImportPYKQForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                        TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, int NavId);
bool ShowImportStuForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                       TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, int NavId);

// A wizard of these kinds under its caption word and school, shown modally; whether it saved.
template <class TForm>
bool ShowScopeForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                   TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, int NavId)
{
    TForm form(nullptr, ImeName, Caption, TableName, TemplateName, TargetDataSet, SchoolCode, NavId);
    form.setWindowTitle(form.windowTitle() + Caption + QLatin1Char('(') + SchoolName + QLatin1Char(')'));
    form.lblXX->setText(QLatin1Char('(') + SchoolName + QLatin1Char(')'));
    UiSeams::ExecModal(form);
    return form.Imported;
}
