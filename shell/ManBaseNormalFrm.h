#pragma once
// TManBaseNormalForm: the base of every manage form. A page that edits one client dataset of
// server records (EditSource) with the cycle insert, edit, delete, cancel and save: it stamps the
// row flags and audit columns, marks and checks required fields, asks to save before anything
// would lose changes, saves the change set under TableName, and puts the index selection back on
// the node whose data is shown whenever a check or a save fails.
//
// Layout: pnlMain (the data area, switched read-only; derived forms fill its layout) above
// pnlButton, which holds pnlFunc with lblInfo and the buttons bound to the actions.
#include "NormalFrm.h"

#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class TCcHintWnd;
class TClientDataSet;
class TDataSource;
class TDBGridEh;

class TManBaseNormalForm : public TNormalForm {
    Q_OBJECT
public:
    TManBaseNormalForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TManBaseNormalForm() override;

    QWidget* pnlMain = nullptr;
    QWidget* pnlButton = nullptr;
    QWidget* pnlFunc = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* bbtnClose = nullptr;
    QPushButton* bbtnInsert = nullptr;
    QPushButton* bbtnDelete = nullptr;
    QPushButton* bbtnCancel = nullptr;
    QPushButton* bbtnSave = nullptr;
    TCcHintWnd* CcHintWnd = nullptr;

    // The data source whose dataset the form edits.
    TDataSource* EditSource = nullptr;
    // EditSource's dataset; nullptr without one.
    TClientDataSet* EditDataSet() const;

    // EditSource := ASource and the dataset's hooks set (see the .cpp); then MarkRequired. An
    // inactive dataset shows the closed state. nullptr only clears EditSource.
    void SetDataSource(TDataSource* ASource);

    // ---- The hooks and operations derived forms override
    virtual void DataSetAfterInsert(TClientDataSet& DataSet);
    // Stamps flags and audit columns; derived forms add their checks after calling it.
    virtual void DataSetBeforePost(TClientDataSet& DataSet);
    virtual void DataSetBeforeEdit(TClientDataSet& DataSet);
    // XMCalc, XJFHCalc, SFZCalc, BNBHCalc, XBCalc from the local student cache.
    virtual void DataSetCalcFields(TClientDataSet& DataSet);
    // For bulk changes: controls disabled, hooks cleared.
    virtual void UnhookDataSet(TClientDataSet* DataSet);
    // AMerge: the changes count as saved without being sent.
    virtual void RehookDataSet(TClientDataSet* DataSet, bool AMerge);
    virtual void MarkRequired();
    virtual void UpdatePanelState();
    // True when the caller may go on.
    virtual bool AskSave();
    // The same with a given caption; a failed save returns false with its message in AError.
    virtual bool AskSaveEx(const QString& ACaption, QString& AError);

    // ---- Validation
    // When ACondition holds: the index selection back on LoadedNode, AControl focused, and an
    // AppError with AMessage raised.
    void Check(bool ACondition, const QString& AMessage, QWidget* AControl);
    // The first visible, writable Cc data edit of AContainer whose label starts with "*" and
    // whose text is empty raises "<label>不能为空!".
    void CheckRequired(QWidget* AContainer);
    // Marks the edits of the fields that the code table "dsReqField" lists for ASource's dataset.
    void MarkRequiredFields(QWidget* AContainer, TDataSource* ASource);
    // AList: ",NAME1,NAME2," (upper case).
    void MarkRequiredControls(QWidget* AContainer, TDataSource* ASource, const QString& AList);

    // Called by every NodeChanged before it loads: true = stop (the new node must not be
    // applied), false = go on.
    bool AskSaveOnNodeChange(bool AWithSave);

    void SetGridEnabled(TDBGridEh* AGrid, bool AEnabled);
    virtual void GridDblClick() {}

    // ---- Actions
    virtual void actInsertExecute();
    virtual void actDeleteExecute();
    virtual void actCancelExecute();
    virtual void actSaveExecute();
    // Each sets its action's enabled state; every one is off while a progress window is shown.
    virtual void actInsertUpdate();
    virtual void actDeleteUpdate();
    virtual void actCancelUpdate();
    virtual void actSaveUpdate();
    virtual void actCloseUpdate();
    // Runs the five update handlers (also on a timer while the page is shown); forms with
    // actions of their own add their update handlers.
    virtual void UpdateActions();
    // The same from the event loop, once for a burst of dataset changes.
    void RequestUpdateActions();
    // True while a progress window is shown.
    static bool ProgressShown();

    // ---- TDockForm / TNormalForm
    void AfterOpen() override;
    void SaveData() override;
    void CancelData() override;
    bool IsModified() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override {}
    void PageActivating(const void* AParam) override;
    void PageActivated(const void* AParam, int APrevPage) override {}
    void DoShortCut(int AKey) override;

protected:
    // A button that shows and triggers an action (text, hint, enabled and visible follow it).
    static QPushButton* ActionButton(QAction* action, QWidget* parent);
    // The variants' page control filling pnlMain, and a sheet of it with a margin-less column.
    QTabWidget* AddPageControl();
    static QWidget* AddSheet(QTabWidget* APages, const char* AName, const QString& ACaption);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void HookDataSet(TClientDataSet* DataSet);
    void ClearHooks(TClientDataSet* DataSet);

    QTimer* m_updateTimer = nullptr;
    bool m_updatePending = false;
    class TEditLink;
    std::unique_ptr<TEditLink> m_editLink;
};
