#pragma once
// TManBase3Form: a manage form whose data belongs to a school (index level 1). A school node
// loads the page's data (LoadData); any other node closes it and switches the data area
// read-only.
#include "shell/ManBaseNormalFrm.h"

class QTabWidget;
class TDBGridEhVorendEx;

class TManBase3Form : public TManBaseNormalForm {
    Q_OBJECT
public:
    // ADesc: the page described as data (see TManBaseNormalForm).
    TManBase3Form(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc = nullptr);
    ~TManBase3Form() override;

    QTabWidget* pgcMain = nullptr;
    QWidget* tabMain = nullptr;
    QWidget* pnlData = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;

    // Opens the page's data for a level-1 node (a described page: from its description).
    virtual void LoadData(const TNaviNode* ANode);

    void UpdatePanelState() override;
    void actInsertExecute() override;
    void dbgResultDblClick() { GridDblClick(); }

protected:
    void LoadNode() override { LoadData(&CurNode); }
    QWidget* DataPanel() const override { return pnlData; }
    TDBGridEh* ResultGrid() const override;
    QWidget* RequiredPanel() const override;
};
