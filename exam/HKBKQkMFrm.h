#pragma once
// THKBkQkManForm ("补考缺考登记"): the school's absences from the make-up exam, subject by subject:
// the absences page over the make-up subject nodes, the subject's make-up candidates and the
// make-up term.
#include "exam/HKDjQkMFrm.h"

class THKBkQkManForm : public THKDjQkManForm {
    Q_OBJECT
public:
    THKBkQkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QString MakeupYear, MakeupTerm;
    QAction* actReturn = nullptr;

protected:
    void HandedOver() override;
    void TakeSubject() override;
    QByteArray OpenAbsences(int AOp) override;
    void FillNewRow() override;
};
