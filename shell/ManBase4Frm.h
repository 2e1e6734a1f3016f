#pragma once
// TManBase4Form: a manage form over the records of the students of a class, with a second sheet
// that shows the records of another school year and term. The records come from the derived
// form's server procedure (OpenRecords) with the sheet as the operation: 1 the current term's
// sheet, 2 the query sheet. Leaving a sheet asks to save its changes first.
#include "shell/ManBaseNormalFrm.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TCcDBEdit;
class TDBGridEhVorendEx;
class TDBMemo;

class TManBase4Form : public TManBaseNormalForm {
    Q_OBJECT
public:
    // ADesc: the page described as data (see TManBaseNormalForm).
    TManBase4Form(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc = nullptr);
    ~TManBase4Form() override;

    QTabWidget* pgcMain = nullptr;
    QWidget* tabMain = nullptr;
    QWidget* pnlData = nullptr;
    TCcDBEdit* cdbeXH = nullptr;
    TCcDBEdit* cdbeXM = nullptr;
    TDBMemo* dmoMemo = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    QWidget* tabQuery = nullptr;
    QWidget* pnlQuery = nullptr;
    QLabel* lblXN = nullptr;
    QComboBox* cobXN = nullptr;
    QComboBox* cobXQ = nullptr;
    QPushButton* bbtnQuery = nullptr;
    TDBGridEhVorendEx* dbgQuery = nullptr;
    QAction* actQuery = nullptr;

    // The data source of the grid of the shown sheet.
    TDataSource* PageSource = nullptr;

    // The derived form's server call: the packet of the records of ASchoolYear and ATerm for the
    // current node; APageNo 1 the current sheet, 2 the query sheet (a described page calls its
    // open procedure with APageNo as the operation).
    virtual void OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString& ATerm);
    // Loads the shown sheet's records into PageSource's dataset.
    virtual void ReloadData();

    void AfterOpen() override;
    void UpdatePanelState() override;
    void actInsertExecute() override;
    virtual void actQueryExecute();

    // The sheet switch: pgcMainChanging decides whether the shown sheet may be left,
    // pgcMainChange follows the new sheet.
    virtual void pgcMainChanging(bool& AllowChange);
    virtual void pgcMainChange();

    bool QuerySheetShown() const;

protected:
    // The data of the sheet not shown closes; the query sheet's year and term follow the node.
    void NodeArriving() override;
    void LoadNode() override { ReloadData(); }
    // The function's name with the class or student in brackets.
    QString NodePanelCaption() const override;
    QWidget* DataPanel() const override { return pnlData; }
    TDBGridEh* ResultGrid() const override;
    QWidget* RequiredPanel() const override;
    // The entry sheet shown again and followed.
    void IndexRebuilt() override;

private:
    void SheetRequested(int index);
    int m_sheet = 0;
    bool m_switching = false;
};
