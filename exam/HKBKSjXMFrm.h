#pragma once
// THKBKSjXManForm ("县补考试卷预定"): the county's make-up reserve, one row per subject with make-up
// candidates, beside what the schools ordered and the totals: the county's orders page over the
// make-up procedure, without answer cards and grades, saved only within the make-up period.
#include "exam/HKSjYdXMFrm.h"

class THKBKSjXManForm : public THKSjYdXManForm {
    Q_OBJECT
public:
    THKBKSjXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    void SetOrderEditing() override;
    // Outside the period nothing typed can be saved: leaving does not ask.
    bool AskSave() override;

protected:
    void HandedOver() override;
    QByteArray OpenOrders(int AOp, const QString& ASchool) override;
    int CountsOp() const override;
};
