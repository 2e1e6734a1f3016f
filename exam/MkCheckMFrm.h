#pragma once
// TMkCheckManForm ("二次登分校对"): an exempt school compares the two entries of a subject
// candidate by candidate and settles the final scores, written into both entry tables as
// proofread. Two modes: the part scores (the total derived) or the totals alone.
#include "exam/MkStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QRadioButton;

class TMkCheckManForm : public TMkStepForm {
    Q_OBJECT
public:
    TMkCheckManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsCheck; // one row per candidate: both entries and the final scores
    TClientDataSet cdsFirst;  // the stored rows of HK_MK_FS1
    TClientDataSet cdsSecond; // of HK_MK_FS2

    QRadioButton* rabZF = nullptr;  // 仅校对总分
    QRadioButton* rabZKG = nullptr; // 校对主客观分
    QAction* actXD = nullptr;
    QAction* actFirst = nullptr;
    QAction* actSecond = nullptr;
    QAction* actAgreeing = nullptr; // 取一致成绩: every row whose two entries agree takes them

    bool TotalMode() const;
    // Whether the current row's two entries hold the same scores (the totals alone in total
    // mode); a missing entry agrees with nothing.
    bool EntriesAgree(const TClientDataSet& ARow) const;
    void TakeAgreeing();
    void actXDExecute();
    // "取第一次" (AEntry 1) and "取第二次" (2).
    void TakeEntry(int AEntry);
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void SaveData() override;

protected:
    void DoShortCut(int AKey) override;
    void CloseStepData() override;
    void LoadSubject() override;
    void UpdatePanelState() override;

private:
    void ModeChanged();
    // The final scores into the rows of one entry table.
    void ApplyFinal(TClientDataSet& AEntries);
};
