#pragma once
// THKBKSjSBManForm ("补考试卷预定信息上报"): the make-up orders of a subject, each school's and the
// county's reserve with their total; "上报" sends the county's orders of the subject to the upper
// exam server as a whole, in place of what it sent for the make-up term before, stamped with the
// make-up term and the county's exam region code.
#include "exam/HKBKXXSBMFrm.h"

class THKBKSjSBManForm : public THKBKXXSBManForm {
    Q_OBJECT
public:
    THKBKSjSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    void ShowSchoolDetail() override {}

protected:
    QByteArray LoadList() override;
    QByteArray UpperView(QString& ACaption) override;
    void Report() override;
    QString TotalCode() const override { return QStringLiteral("sum"); }
};
