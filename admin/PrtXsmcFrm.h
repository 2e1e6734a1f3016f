#pragma once
// TPrintXsmcConfigForm, the new-student roster's choice: one grade of the chosen school, of the
// current term or an earlier one (whose grades the server reads from the term's own tables).
#include "exchange/PrintGraduatesBaseFrm.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

// The earlier terms offered, newest first, as (shown text, value: the school year followed by
// the term); from 下 the same year's 上 first, then each earlier year's 下 and 上 down to
// 2003/2004.
QList<QPair<QString, QString>> PastTerms(const QString& XN, const QString& XQ);
void FillPastTerms(const QString& XN, const QString& XQ, QComboBox* ComboBox);

class TPrintXsmcConfigForm : public TPrintGraduatesBaseForm {
    Q_OBJECT
public:
    TPrintXsmcConfigForm(QWidget* Owner, int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                         const QString& Vocational, int NavId);

    QRadioButton* rabCurr = nullptr; // "当前学期"
    QRadioButton* rabHis = nullptr;  // "以前学期"
    QComboBox* cobXNXQ = nullptr;
    QCheckBox* ckbKB = nullptr;      // "打印空表"
    TClientDataSet& cdsNJ;

    // The school year and term the grades are of; empty while an earlier term is not chosen.
    QString ChosenXN() const;
    QString ChosenXQ() const;
    void LoadGrades();

    void FormShow() override;
    void SchoolChanged() override { LoadGrades(); }
    void actOkExecute() override;
};

void ShowPrintXsmcConfig(int Kind, const QString& Title, const QString& SchoolCode, const QString& Stage,
                         const QString& Vocational, int NavId, const QString& ImeName);
