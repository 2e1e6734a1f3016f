#pragma once
// THKBKHDManForm ("补考报名核对"): on a school node the school's make-up candidates per subject
// ("报名人数统计") and its make-up paper orders ("试卷预定表"), read only; a column is exported
// through the grid's own menu.
#include "exam/HKBKSFrm.h"
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class THKBKHDManForm : public THKStepForm {
    Q_OBJECT
public:
    THKBKHDManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsHkBMJK; // candidates per subject
    TClientDataSet cdsHkSJYD;  // the school's orders
    TDataSource dsHkSJYD;
    QAction* actBMJK = nullptr;
    QAction* actSJYD = nullptr;
    QAction* actDY = nullptr;
    QAction* actReturn = nullptr;

    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    // Shows one of the two lists in the grid.
    void ShowList(bool AOrders);

private:
    bool m_orders = false;
};
