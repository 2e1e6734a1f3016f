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

    // The texts of a number that names no candidate of the subject: while it is typed (%1 the
    // number) and when the row is posted.
    struct TAbsenceTexts {
        const char* UnknownWhileTyping;
        const char* UnknownOnPost;
    };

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
    // The make-up exam's absences are this page over their own description, levels and calls.
    THKDjQkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                   const std::array<int, 5>& ALevels, const TAbsenceTexts& ATexts);
    void NodeArriving() override;
    void LoadNode() override;
    // A number found among the candidates moves the focus on to the name.
    bool NameFocusOnFound = false;
    // The subject of CurNode, taken before the lists load.
    virtual void TakeSubject();
    // The subject's candidates (op 1) or absences (op 2).
    virtual QByteArray OpenAbsences(int AOp);
    // The new row's subject and term.
    virtual void FillNewRow();

private:
    TAbsenceTexts m_texts;
    // Entering ends: the number edit read-only again and the grid back.
    void EndEntering();
};
