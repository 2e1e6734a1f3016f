#pragma once
// THKXSDRManForm ("第一步: 核对考生报名信息"): a grade's candidates brought from the student
// records into the registration, with the grade letters they earned already. Within the
// registration period a grade node offers to bring the records' changes first and then lists the
// students whose auxiliary number cannot serve as exam number. The list comes in pages of 100
// under a progress window that can stop between pages. Ctrl+D and Ctrl+S delete a candidate (the
// server keeps its rule: only an empty number with a transfer flag).
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

class THKXSDRManForm : public THKStepForm {
    Q_OBJECT
public:
    THKXSDRManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsHkBmxx;
    TClientDataSet cdsKHError; // students whose auxiliary number cannot serve as exam number
    QAction* actPrint = nullptr;
    QAction* actReturn = nullptr;

    // Ops 1 and 2 under the progress window, which may stop between them.
    void UpdateRegistration();
    // The grade's candidates page by page; a stop leaves the list empty.
    void LoadCandidates();
    // Op 5: the list of wrong numbers, when there are any.
    void ShowNumberErrors();

protected:
    void LoadNode() override;
    void CloseStepData() override;

private:
    QByteArray OpenCandidates(int AOp, const QString& AKey = QString());
};
