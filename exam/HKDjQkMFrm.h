#pragma once
// THKDjQkManForm ("缺考登记"): a school records, subject by subject, which of its registered
// candidates stayed away. On a grade-subject node it shows the subject's absences at the school's
// exam school; "增加(I)" enters one number at a time, whose 12th digit fills the candidate's name
// from the subject's registered candidates, and "删除(D)" deletes an absence at once. The server
// stores an absence only for a candidate registered in the subject there, once.
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QSet>

class THKDjQkManForm : public THKStepForm {
    Q_OBJECT
public:
    THKDjQkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~THKDjQkManForm() override;

    TClientDataSet& cdsQkDj; // the subject's absences (HK_QKXX)
    TClientDataSet cdsHkXS;  // the candidates registered in the subject (kh, xm)
    // The numbers already absent when "增加(I)" was pressed: the row check's duplicates.
    QSet<QString> Snapshot;
    // From "增加(I)" until the row is saved or cancelled: only then does the number fill the name.
    bool Entering = false;

    void AfterOpen() override;
    void UpdatePanelState() override;
    void DataSetCalcFields(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void SaveData() override;
    void CancelData() override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actCancelExecute() override;
    // The number edit's text while entering: 12 characters name the candidate, any other length
    // empties the name.
    void cdbeKHChange();

protected:
    void NodeArriving() override;
    void LoadNode() override;

private:
    QByteArray OpenAbsences(int AOp);
    // Entering ends: the number edit read-only again and the grid back.
    void EndEntering();
};
