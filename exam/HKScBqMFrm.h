#pragma once
// THKScBqManForm: the county's exam rooms (page 1 of "会考报名(县)"). On a grade-subject node it
// shows the subject's rooms; "考场编排" has the server arrange the subject for every exam school,
// "考场调整" renumber the grade's subjects so that a school's rooms carry the same numbers in
// each. Both are one call each: the server keeps the rooms, all or nothing.
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

class THKScBqManForm : public THKStepForm {
    Q_OBJECT
public:
    THKScBqManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsHkSCXX; // the subject's rooms
    TClientDataSet cdsHkXX;    // op 3: the county's exam schools (HKXXDM, XXMC)
    TClientDataSet cdsMbHKXK;
    TClientDataSet cdsMbNJ;

    QString SXM2; // the county's exam region code
    QAction* actKCBP = nullptr;
    QAction* actKCTZ = nullptr;
    QAction* actReturn = nullptr;

    // The subject, category and entry year of CurNode's grade-subject code.
    void ParseSubjectNode();

    void AfterOpen() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void DataSetCalcFields(TClientDataSet& DataSet) override;
    void actKCBPExecute();
    void actKCTZExecute();

protected:
    void HandedOver() override;

private:
    // "open_hk_sc_zkxx" with the selected node's values.
    QVariantList Values() const;
    void LoadRooms();
    bool SubjectNodeSelected() const;
};
