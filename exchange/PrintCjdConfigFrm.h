#pragma once
// TPrintCjdConfigForm: prints the report card. The selection dialog with a term choice and a page
// "其他设置" holding the school-affairs settings of the current term: read from the server,
// edited by the user, printed as report variables and, for a school user printing the current
// term, saved back. Three print options persist per client.
#include "exchange/PrintConfigBaseFrm.h"

#include "core/CcRegIni.h"
#include "exchange/PrintData.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QSpinBox;
class TCcDateEdit;

class TPrintCjdConfigForm : public TPrintConfigBaseForm {
    Q_OBJECT
public:
    TPrintCjdConfigForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode,
                        const QString& Stage, const QString& Vocational, int NavId, const QString& ImeName,
                        const QString& StudentState, const QString& StudentXH, const QString& ClassCode,
                        const QString& ClassName);
    ~TPrintCjdConfigForm() override;

    // ---- Components
    QRadioButton* rabCurr = nullptr;
    QRadioButton* rabHis = nullptr;
    QComboBox* cobXN = nullptr;
    QComboBox* cobXN2 = nullptr;
    QComboBox* cobXN3 = nullptr;
    QWidget* tabOther = nullptr;
    QSpinBox* sedtXQZTS = nullptr;
    QLineEdit *cedtJWZR = nullptr, *cedtXZXM = nullptr, *cedtBZRM = nullptr;
    TCcDateEdit *cdatFJSRQ = nullptr, *cdatFJERQ = nullptr, *cdatBDSRQ = nullptr, *cdatBDERQ = nullptr,
                *cdatSKRQ = nullptr, *cdatBKRQ = nullptr;
    QLineEdit *cedtXF = nullptr, *cedtZF = nullptr, *cedtDGF = nullptr, *cedtDBF = nullptr, *cedtZSF = nullptr;
    QSpinBox* sedtCJ = nullptr;
    QSpinBox* sedtSZ = nullptr;
    QCheckBox* ckbSM = nullptr;
    TCcRegIni CcRegIni;
    TClientDataSet cdsWork;

    // ---- Operations
    void ChosenTerm(QString& NJM, QString& XQ);
    QString ChosenClassName();
    QString ChosenSchoolYear(const QString& NJM);
    void CheckChosenTerm();
    // Operation 1 for a term: the school's settings (XQZTS 95 when not an integer).
    void LoadSchoolSettings(const QString& XN, const QString& XQ, TCjdSettings& Settings);
    void ShowSchoolSettings(const TCjdSettings& Settings);
    void OpenPrintCjd(int Operation, const QString& XH, const QString& NJM, const QString& AClassCode,
                      const QString& XQ, const QString& XN, const QString& ASchoolCode, TClientDataSet& Data);
    void FillGradeTermCombo(QComboBox* Combo);
    QString GradeName(const QString& NJM);
    // The current term on page 在校 with "当前学期" checked.
    bool CurrentTermChosen() const;
    QComboBox* PageTermCombo() const;
    // The settings as the page 其他设置 shows them.
    TCjdSettings EditedSettings() const;

    // ---- Handlers
    void FormCreate();
    void FormDestroy();
    void AfterQuery() override;
    void actOkExecute() override;
    void rabCurrClick();
    void rabHisClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_termsFilled = false;
    TClientDataSet m_grades;
};

void ShowPrintCjdConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                        const QString& Vocational, int NavId, const QString& ImeName, const QString& StudentState,
                        const QString& StudentXH, const QString& ClassCode, const QString& ClassName);
