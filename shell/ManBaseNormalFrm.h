#pragma once
// TManBaseNormalForm: the base of every manage form. A page that edits one client dataset of
// server records (EditSource) with the cycle insert, edit, delete, cancel and save: it stamps the
// row flags and audit columns, marks and checks required fields, asks to save before anything
// would lose changes, saves the change set under TableName, and puts the index selection back on
// the node whose data is shown whenever a check or a save fails.
//
// Layout: pnlMain (the data area, switched read-only; derived forms fill its layout) above
// pnlButton, which holds pnlFunc with lblInfo and the buttons bound to the actions.
#include "shell/NormalFrm.h"

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class TCcDBDateEdit;
class TCcDBEdit;
class TCcHintWnd;
class TClientDataSet;
class TDataSource;
class TDBGridEh;

namespace teqa {
struct PageDesc;
}

class TManBaseNormalForm : public TNormalForm {
    Q_OBJECT
public:
    // ADesc: the page described as data (PageDesc.h), which must outlive the page; the base
    // builds the working dataset, the entry panel and the bindings from it, and nodes load from
    // it. nullptr: the page builds and loads its own.
    TManBaseNormalForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc = nullptr);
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
    // What a save sent counts as saved (the change log merged) and the cursor stays on its row,
    // where RehookDataSet's merge goes to the first.
    void MergeSentChanges(TClientDataSet* DataSet);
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

    // ---- The node change, written once for every manage form
    // The index levels whose nodes show data; a node of another level closes the data. The
    // variants set them; 0 (the plain base) leaves node changes to the page.
    enum TNodeLevel : unsigned { nlSchool = 1u << 1, nlClass = 1u << 2, nlStudent = 1u << 3 };
    unsigned DataLevels = 0;
    // What makes a node load its data again (besides closed data): every node, another school,
    // another school or class.
    enum TReloadScope { rsEveryNode, rsSchool, rsClass };
    TReloadScope ReloadScope = rsEveryNode;
    // A student node shows only that student's rows of the loaded data.
    bool FilterStudent = false;
    // Ask to save, NodeArriving, ApplyNode; a programmatic reselection (AParam -1) does nothing.
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    // Shows CurNode's data: loads when NeedsLoad, filters, sets the panel caption, the panel
    // state and LoadedNode, shows the data state.
    virtual void ApplyNode();

    // ---- Pages described as data
    const teqa::PageDesc* Desc() const { return m_desc; }
    // The described working dataset and its source, and the query sheet's; nullptr for a page
    // not described.
    TClientDataSet* DescribedData() const;
    TDataSource* DescribedSource() const;
    TClientDataSet* DescribedQuery() const;
    TDataSource* DescribedQuerySource() const;
    // The dataset of a code table the description names ("JLJB"); nullptr when it names none.
    TClientDataSet* CodeTable(const QString& ACode) const;
    // The page's data-aware edit of that name (nullptr when it has none). Rules ask for their
    // edits on every record, so each is searched for once.
    TCcDBEdit* Edit(const char* AName) const;
    TCcDBDateEdit* DateEdit(const char* AName) const;
    // Loads ANode's rows of the described open procedure into ADataSet.
    void LoadDescribed(TClientDataSet& ADataSet, const TNaviNode& ANode, int AOp, const QString& ASchoolYear,
                       const QString& ATerm);

    void SetGridEnabled(TDBGridEh* AGrid, bool AEnabled);
    virtual void GridDblClick() {}

    // ---- Actions
    virtual void actInsertExecute();
    virtual void actDeleteExecute();
    virtual void actCancelExecute();
    virtual void actSaveExecute();
    // How a base action whose button the page hides answers its shortcut.
    enum class TBaseKey {
        Kept, // the action stays: Ctrl+S still saves while its rule allows
        Off,  // the page has no such action: the key does nothing
    };
    // Takes the buttons of base actions (insert, delete, cancel, save, close) off the panel for
    // good: neither a rule's change nor a progress window shows them again.
    void HideBaseActions(std::initializer_list<QAction*> AActions, TBaseKey AKey = TBaseKey::Kept);

    // ---- TDockForm / TNormalForm
    void AfterOpen() override;
    void SaveData() override;
    void CancelData() override;
    bool IsModified() override;
    // What the page counts as modified, not the change log of whichever dataset it shows.
    int UnsavedRows(TClientDataSet* DataSet, int Pending) override;
    void PageActivating(const void* AParam) override;
    void DoShortCut(int AKey) override;

protected:
    // The change flags BS and ISSEND of a post. A row edited back to its stored values gets its
    // stored stamps back instead, so it leaves nothing to save: true then.
    static bool StampPostedFlags(TClientDataSet& DataSet);
    // The default hint about the index speaks only on a page that uses one.
    void showEvent(QShowEvent* event) override;
    // The variants' constructor: they build the described panel in their own sheet
    // (BuildDescribedPanel); the plain base builds it in pnlMain.
    TManBaseNormalForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                       bool APlainPanel);
    // The described edits in APanel from row AFirstRow of its grid, and the columns of AGrid.
    void BuildDescribedPanel(QWidget* APanel, int AFirstRow, TDBGridEh* AGrid);

    // ---- The steps of ApplyNode the variants and pages vary
    // Between the question and ApplyNode.
    virtual void NodeArriving() {}
    // True when CurNode's data must be loaded into ADataSet (see ReloadScope).
    virtual bool NeedsLoad(TClientDataSet* ADataSet) const;
    // Loads CurNode's data (a described page: from its open procedure).
    virtual void LoadNode();
    // A student node's filter (FilterStudent) on the loaded rows.
    virtual void FilterNode(TClientDataSet* ADataSet);
    // The panel caption for CurNode; empty leaves the caption alone.
    virtual QString NodePanelCaption() const { return QString(); }

    // ---- Where a description is built
    // The entry panel, the first row of its grid below the base's own edits, the entry grid.
    virtual QWidget* DataPanel() const { return m_dataPanel; }
    virtual TDBGridEh* ResultGrid() const { return nullptr; }
    // The container whose required edits stop a post; nullptr: no check.
    virtual QWidget* RequiredPanel() const;
    // Reached from its selector page, a described page shows its described index levels and, with
    // them, its described caption; its described data is closed.
    std::array<int, 5> IndexLevelsFor() const override;
    QString CaptionFor() const override;
    void CloseForHandOver() override;
    // The working dataset and the query sheet's dataset.
    QList<TClientDataSet*> DescribedDataSets() const;
    struct TDescribed;

    // "返回" in place of the close button: asks to save, then shows the selector page (page 0).
    QAction* AddReturnAction();

    // A button that shows and triggers an action (text, hint, enabled and visible follow it).
    static QPushButton* ActionButton(QAction* action, QWidget* parent);
    QPushButton* PlaceButton(QAction* AAction, const TButtonPlace& APlace) override;
    // The variants' page control filling pnlMain, and a sheet of it with a margin-less column.
    QTabWidget* AddPageControl();
    static QWidget* AddSheet(QTabWidget* APages, const char* AName, const QString& ACaption);

private:
    void HookDataSet(TClientDataSet* DataSet);
    void ClearHooks(TClientDataSet* DataSet);

    class TEditLink;
    std::unique_ptr<TEditLink> m_editLink;
    const teqa::PageDesc* m_desc = nullptr;
    std::unique_ptr<TDescribed> m_described;
    mutable QHash<QByteArray, QPointer<TCcDBEdit>> m_edits;
    QWidget* m_dataPanel = nullptr;
};
