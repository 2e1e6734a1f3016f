#pragma once
// The county's report pages (function 920000): the candidates in windows of 200 serials, school by
// school, the transfers out and in and the exam rooms, school by school, the paper orders as the
// county's whole.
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
    int ReportSchool(const QString& AExamSchoolCode) override;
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
    int ReportSchool(const QString& AExamSchoolCode) override;

protected:
    QByteArray LoadList() override;
    QByteArray UpperView(QString& ACaption) override;
    void Report() override;
    QString TotalCode() const override { return QString(); }
};

// 考籍转出信息上报 and 考籍转入信息上报: this school year's transfers of a grade (a grade node), each
// school's replacing what it reported this term.
class THKKsBgSBManForm : public THKSBBaseManForm {
    Q_OBJECT
public:
    struct TKind {
        int List, Rows, Detail, County; // the county's ops
        int Upper, UpperView;
        const char* Word; // 转出 or 转入, in the detail's caption
    };
    THKKsBgSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc, const TKind& AKind);

    void AfterOpen() override;
    void MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper) override;
    int ReportSchool(const QString& AExamSchoolCode) override;
    void ShowSchoolDetail() override;

protected:
    QByteArray LoadList() override;
    QByteArray UpperView(QString& ACaption) override;
    void Report() override;
    // Refuses the report before its question; none by default.
    virtual void CheckBeforeReport() {}
    QStringList GradeTexts() const; // the node's grade and its entry year

private:
    TKind m_kind;
    QString m_table; // the county's table: the upper one's name without its suffix
};

class THKKsZcSBManForm : public THKKsBgSBManForm {
    Q_OBJECT
public:
    THKKsZcSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class THKKsZrSBManForm : public THKKsBgSBManForm {
    Q_OBJECT
public:
    THKKsZrSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    // Op 25: a school with a transfer in from the province lacking its former number stops it.
    void CheckBeforeReport() override;
};

// 试卷预定信息上报: the county's paper orders of the grade, all schools' and the bureau's own in one
// change set, replacing what the county reported this term.
class THKSjydSBManForm : public THKSBBaseManForm {
    Q_OBJECT
public:
    THKSjydSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    void AfterOpen() override;
    void MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper) override;

protected:
    QByteArray LoadList() override;
    QByteArray UpperView(QString& ACaption) override;
    void Report() override;
    QString TotalCode() const override { return QStringLiteral("sum"); }
};
