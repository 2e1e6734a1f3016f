#pragma once
// THKBKXXSBManForm ("补考考生信息上报"): the county's make-up candidates of a subject per school;
// "上报" sends each school's registrations to the upper exam server in place of what it sent
// before (matched on number and subject), stamped with the make-up term, under a ticket for the
// county's make-up function.
#include "exam/HKBKSFrm.h"
#include "exam/HKSBBaseMFrm.h"

class THKBKXXSBManForm : public THKSBBaseManForm {
    Q_OBJECT
public:
    THKBKXXSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    const protocol::Procedure* MakeupProc = nullptr; // the city's or the province's
    QString SXM2;

    void AfterOpen() override;
    void MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper) override;
    int ReportSchool(const QString& AExamSchoolCode) override;
    void ShowSchoolDetail() override;
    // The upper server's make-up call: [op, kind, id, SXM2, school, subject].
    QByteArray OpenMakeupUpper(int AOp, const QString& ASchool = QString());

protected:
    void HandedOver() override;
    // The make-up orders' report is this page over its own list and upper table (AUpperTable
    // without its "_D"/"_S").
    THKBKXXSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc, const QString& AUpperTable);
    QByteArray LoadList() override;
    QByteArray UpperView(QString& ACaption) override;
    void Report() override;
    QString TotalCode() const override;

private:
    QString m_upperTable;
};
