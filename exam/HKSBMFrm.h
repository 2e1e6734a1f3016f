#pragma once
// The county's report pages (function 920000): the candidates in windows of 200 serials, school by
// school, and the exam rooms, school by school.
#include "exam/HKSBBaseMFrm.h"

// 考生报名信息上报: a grade's candidates, each school in windows of 200 serials; what the upper
// server still holds above the last window, or of a school without candidates, goes.
class THKKsxxSBManForm : public THKSBBaseManForm {
    Q_OBJECT
public:
    THKKsxxSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QString ReportGrade;     // of the page's last report; empty before one
    QString ReportEntryYear; // the same

    void AfterOpen() override;
    void MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper) override;
    void ReportSchool(const QString& AExamSchoolCode) override;
    void ShowSchoolDetail() override;

protected:
    QByteArray LoadList() override;
    QByteArray UpperView(QString& ACaption) override;
    void Report() override;
};

// 试场信息上报: the county's rooms of the grade, each school's replacing what it reported this term.
class THKScxxSBManForm : public THKSBBaseManForm {
    Q_OBJECT
public:
    THKScxxSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    void AfterOpen() override;
    void MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper) override;
    void ReportSchool(const QString& AExamSchoolCode) override;

protected:
    QByteArray LoadList() override;
    QByteArray UpperView(QString& ACaption) override;
    void Report() override;
    QString TotalCode() const override { return QString(); }
};
