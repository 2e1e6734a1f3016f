#pragma once
// THKBmHdManForm: step 4 of the school's registration. For one grade, every candidate with a
// tick per subject of this exam (自选综合 as its two categories); the ticks are written back as
// registration states (3 registered, 0 not) into the stored candidate rows. Older grades'
// students who still lack a subject are registered as special candidates (SelectTsKs); 高三 gets
// the sheet of 自选综合 for its students to fill in.
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QStringList>

class QAction;

class THKBmHdManForm : public THKStepForm {
    Q_OBJECT
public:
    THKBmHdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsHkBmmd;   // the check grid
    TDataSource dsHkBmmd{&cdsHkBmmd};
    TClientDataSet cdsHkTSBmmd; // the special candidates' grid
    TClientDataSet cdsSubjects; // xkm, xksm of the grade's exam
    TClientDataSet cdsStored;   // the stored candidate rows the save writes
    TClientDataSet cdsTSStored; // the special candidates' stored rows
    TClientDataSet cdsXS;       // XH, XM, BJMC of the school

    QAction* actTSXSBM = nullptr;
    QAction* actDCKSMD = nullptr;
    QAction* actDRHKMD = nullptr;
    QAction* actReturn = nullptr;

    // hkbm::BuildCandidateFilter over the grade's subjects.
    QString BuildCandidateFilter(bool ASpecial, int AState) const;
    void LoadCheckData(TClientDataSet& AStored, TClientDataSet& AGrid, int AState, bool ASpecial);
    void FillCheckGrid(TClientDataSet& AStored, TClientDataSet& AGrid, bool ASpecial);

    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void SaveData() override;
    void UpdatePanelState() override;
    void actTSXSBMExecute();
    void actDCKSMDExecute();
    // Reads the filled sheet back: the 自选综合 of each candidate it names, every cell checked first.
    void actDRHKMDExecute();

protected:
    void DatumTaken() override;
    void HandedOver() override;
    void CloseStepData() override;
    void LoadNode() override;

private:
    void ShowSubjectColumns();
    QStringList m_fields; // "KSCS_" + subject, then the subjects' names in the same order
};
