#pragma once
// TTjJJSelectForm: the parameter page of a statistics function: which report (the JJFUNC rows of
// the navigation id), counted now or from the backup of a school year, the grade of the grade
// reports, and the two display options. "开始统计" hands the choice to the report page.
#include "platform/dataset/ClientDataSet.h"
#include "shell/NormalFrm.h"
#include "statistics/TjData.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

class TTjJJSelectForm : public TNormalForm {
    Q_OBJECT
public:
    TTjJJSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QGroupBox* grpReport = nullptr; // "报表类型"
    QRadioButton* rbLatest = nullptr;
    QRadioButton* rbByYear = nullptr;
    QComboBox* cobXN = nullptr;
    QLabel* lblNJ = nullptr;
    QComboBox* cobNJ = nullptr;
    QCheckBox* ckbShortName = nullptr;
    QCheckBox* ckbHideZero = nullptr;
    QAction* actNext = nullptr;
    TClientDataSet cdsJJFUNC;
    TClientDataSet cdsNJ;

    struct TReportButton {
        QRadioButton* Button = nullptr;
        QString Number;
        QString Name;
        bool IsList = false;
    };
    QList<TReportButton> Reports;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    void actNextExecute();
    // The grade list of the report's stage (the report number's second digit).
    void FilterGrades(const QString& ReportNo);
    const TTJData& Data() const { return m_data; }

private:
    void FillGrades();
    void ReportChosen();

    TTJData m_data;
    QString m_caption;
};
