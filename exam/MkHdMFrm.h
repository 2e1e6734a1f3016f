#pragma once
// TMkHdManForm ("总分划等"): an exempt school looks at how a subject's proofread totals spread
// ("求比例"), sets the A, B and C cut-offs and has the server grade every candidate into A, B, C
// or E ("划等"); "查看划等结果" lists the letters.
#include "exam/MkStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QLabel;
class QLineEdit;

class TMkHdManForm : public TMkStepForm {
    Q_OBJECT
public:
    TMkHdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsFsbl; // ZF, BL, LJBL: one row per total
    TClientDataSet cdsBands; // the stored band rows (HK_MK_DDFSD)
    TClientDataSet cdsHDJG;  // the result list
    QLabel* lblKSKM = nullptr;
    QLineEdit* cedtAdfsx = nullptr;
    QLineEdit* cedtBdfsx = nullptr;
    QLineEdit* cedtCdfsx = nullptr;
    QAction* actHD = nullptr;
    QAction* actCK = nullptr;

    // The stored cut-offs into the edits.
    void LoadCutOffs();
    // The cut-offs' four refusals, the first that applies.
    void CheckCutOffs();
    // The four band rows of the cut-offs in place of the stored ones.
    void SaveBands();
    void actInsertExecute() override;
    void actHdExecute();
    void actCKExecute();

protected:
    void CloseStepData() override;
    void LoadSubject() override;
    void UpdatePanelState() override;
    bool AsksOnReturn() const override { return false; }

private:
    QByteArray Open(int AOp, int ANumber);
};
