#pragma once
// THKSjYdManForm: step 5 of the school's registration, the papers and answer cards the school
// orders for each subject it chose. A row's papers and cards must cover the subject's
// candidates; "清空" empties a row's order.
#include "exam/HKSjYdBaseFrm.h"

class QAction;

class THKSjYdManForm : public THKSjYdBaseForm {
    Q_OBJECT
public:
    THKSjYdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QAction* actQKSJXX = nullptr;
    QAction* actPrint = nullptr;
    QAction* actReturn = nullptr;

    void PageActivated(const void* AParam, int APrevPage) override;
    void LoadData(const TNaviNode* ANode) override;
    // A school orders papers (and cards) for at least its candidates.
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void actQKSJXXExecute();

protected:
    // The make-up exam's school orders are this page over their own description.
    THKSjYdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc);
    // Every school node looks its code up again (LoadData).
    void NodeArriving() override {}
    // The title of the printed orders.
    virtual QString PrintTitle() const { return QStringLiteral("会考试卷预定表"); }
    // Whether "清空" empties the information-technology discs (GP) too: the main exam's order
    // keeps them, the make-up order's empties them.
    bool ClearsDiscs = false;
};
