#pragma once
// TYdQTZJManForm: page 12 of the status-change function, the other increases (其它增加) of the
// school chosen in the index: page 0 the registrations in approval, page 1 the completed ones of
// a school year. Adding and modifying happen on the entry page (page 16), which it switches to
// with its TXSYDData and which returns here; the list then reloads. TYdZrSwManForm (page 11)
// is the same page for the transfers in from outside the province, with its own kind.
#include "shell/ManBaseNormalFrm.h"
#include "statuschange/YdSelectFrm.h"
#include "protocol/Procedure.h"

#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QTabWidget;
class TCcClientDataSet;
class TCcDBEdit;
class TDBGridEhVorendEx;

// What the two increase lists differ in.
struct TIncreaseListKind {
    const char* Title;
    const char* PendingCaption;
    const char* CompletedCaption;
    const char* TableName;
    int PendingOp, CompletedOp;
    const protocol::Procedure* DeleteProc;
    int DeleteOp; // 0: the page's number
    bool OtherIncrease;
    int Page;
    const char* ModifyCaption;
    const char* ReasonField;
    const char* DateCaption;
    const char* ReasonCaption;
};

class TYdQTZJManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TYdQTZJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdQTZJManForm() override;

    const TIncreaseListKind& Kind;
    TXSYDData YdData;
    std::unique_ptr<TCcClientDataSet> cdsSPLX, cdsMbSx;
    std::unique_ptr<TClientDataSet> cdsPending, cdsQuery;
    std::unique_ptr<TDataSource> dsPending, dsQuery;
    QTabWidget* pgcMain = nullptr;
    QWidget* pnlData = nullptr;
    TCcDBEdit* cdbeXH = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    TDBGridEhVorendEx* dbgQuery = nullptr;
    QComboBox* cobXN = nullptr;
    QAction* actModify = nullptr;
    QAction* actSPLX = nullptr;
    QAction* actSPView = nullptr;
    QAction* actQuery = nullptr;

    virtual void ApplyNodeData();
    virtual void LoadData();
    // Withdraws the current registration of the list (the delete call).
    virtual void DeleteRegistration(int APageNo, TClientDataSet& ADataSet);

    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actModifyExecute();
    void actSPLXExecute();
    void actSPViewExecute();
    void actQueryExecute();
    void actReturnExecute();
    void UpdatePanelState() override;
    void pgcMainChange();

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    void ApplyNode() override;

protected:
    TYdQTZJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TIncreaseListKind& AKind);
    void LoadNode() override { LoadData(); }
    void NodeArriving() override;
    QString NodePanelCaption() const override;
    // Opens the entry page for a new registration or the current row.
    void OpenEntry(bool AModify);
    TClientDataSet& ActiveList() const;
    // Entered from the hub: the schools' index from its root, the first sheet, the current year.
    void DatumTaken() override;
    std::array<int, 5> IndexLevelsFor() const override { return {101, 201, 0, 0, 0}; }
    void CloseForHandOver() override { CloseLists(); }
    void IndexRebuilt() override;
    QString CaptionFor() const override;
    void HandedOver() override;

private:
    void CloseLists();
    QString OwnKindName() const;
};
