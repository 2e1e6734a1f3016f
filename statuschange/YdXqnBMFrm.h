#pragma once
// TYdXqnBaseManForm: what the two sides of a move between schools of the county share. Four
// pages: the side's own moves still waiting, the moves the other school registered and this one
// decides, the refused ones and the completed ones of a school year. A registration, a decision
// and a withdrawal go to the server's procedures; nothing is saved as a change set. The sending
// school's form is TYdZcXqnManForm, the receiving school's TYdZrXqnManForm.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBaseNormalFrm.h"
#include "statuschange/YdSelectFrm.h"

#include <array>
#include <memory>

class QAction;
class QComboBox;
class QMenu;
class QTabWidget;
class TCcClientDataSet;
class TCcDBEdit;
class TDBGridEhVorendEx;
class TDBMemo;

class TYdXqnBaseManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    // ASending: the sending school's form (ops 51-54, type "71"), else the receiving one's
    // (ops 55-58, type "41").
    TYdXqnBaseManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, bool ASending);
    ~TYdXqnBaseManForm() override;

    struct TList {
        TClientDataSet Data;
        TDataSource Source{&Data};
        TDBGridEhVorendEx* Grid = nullptr;
    };
    enum { pgMain, pgSH, pgShNo, pgQuery };

    const bool Sending;
    TXSYDData YdData;
    std::unique_ptr<TCcClientDataSet> cdsSPLX, cdsLookXX;
    std::array<std::unique_ptr<TList>, 4> Lists;
    std::unique_ptr<TClientDataSet> cdsAnswer; // the decision's answer
    QTabWidget* pgcMain = nullptr;
    QWidget* pnlData = nullptr;
    TCcDBEdit* cdbeXH = nullptr;
    TCcDBEdit* cdbeXM = nullptr;
    TCcDBEdit* cdbeSPM = nullptr;
    TCcDBEdit* cdbeZXYY = nullptr;
    TDBMemo* dmoMemo = nullptr;
    TDBMemo* dmoSPBZ = nullptr;
    QComboBox* cobXN = nullptr;
    QAction* actSPLX = nullptr;
    QAction* actYes = nullptr;
    QAction* actNo = nullptr;
    QAction* actQuery = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actReturn = nullptr;
    QAction* actSPView = nullptr;
    QAction* actHistroy = nullptr;
    QMenu* ppmPrint = nullptr;

    QString Caption() const;
    QString KindWord() const;
    TClientDataSet& List(int APage) const { return Lists[size_t(APage)]->Data; }
    int Page() const;
    // The type this form registers and withdraws: "71" sending, "41" receiving.
    QString OwnType() const { return Sending ? QStringLiteral("71") : QStringLiteral("41"); }

    // Loads the shown page's list.
    virtual void OpenRecords();
    // "open_xs_yd_zx_delete" with the form's own op (5 sending, 6 receiving) for the current row.
    void DeleteTransfer(TClientDataSet& DataSet);
    // "open_xs_yd_zx_xxsp_xqn" with the form's op and the decision for the current row; then the
    // common finish: the answer kept, the row gone from the list, the other lists closed, the
    // message the answer's state chooses.
    void DecideTransfer(TClientDataSet& DataSet, bool AAgree);
    // The name of the sending and the receiving school for the procedures: the acting school's
    // from the node, the other from the row's lookup.
    QString SendingName(TClientDataSet& DataSet) const;
    QString ReceivingName(TClientDataSet& DataSet) const;

    void pgcMainChange();
    void actDeleteExecute() override;
    void actCancelExecute() override;
    void actSPLXExecute();
    void actSPViewExecute();
    void actHistroyExecute();
    void actQueryExecute();
    virtual void actYesExecute(bool AAgree) = 0;
    void actReturnExecute();
    void Print(int AKind, bool ABlank);
    virtual QString PrintExtra(int AKind) const = 0;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    void ApplyNode() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void actDeleteUpdate() override;
    void UpdateActions() override;

protected:
    // The page-1 panel's edits of the side and its own choice button.
    TCcDBEdit* AddEdit(const char* AName, const char* AField, const char* ACaption, int ARow, int ACol);
    void CloseLists(int AExcept = -1);
    // The index levels the form shows.
    virtual void SetIndexLevels() = 0;
    // Whether the shown node loads data (sending: school and below; receiving: a school).
    virtual bool ShowsData() const = 0;
    QString NodePanelCaption() const override;
    QWidget* RequiredPanel() const override { return pnlData; }
};
