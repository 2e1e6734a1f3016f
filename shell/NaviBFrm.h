#pragma once
// TNaviBaseForm: the navigator. Its tab "功能" shows the signed-in user's function tree (the
// functions the server grants); choosing one closes the open function and opens the new one's
// pages in the control panel. Its tab "索引" shows the open function's index tree, loaded level by
// level from the server; choosing a node hands it to the shown page. It answers the pages'
// index-tree requests (reselect, reload a branch, rebuild) and counts the pages still opening.
// TNaviForm supplies the node table and the five level loaders.
#include "core/NaviNode.h"

#include <QIcon>
#include <QString>
#include <QWidget>

#include <exception>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QStatusBar;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TClientDataSet;
class TRequestObj;

// What the navigator reads of the control panel and asks of it directly; the open/close cycle
// itself goes through the message hub. The main window installs the panel's adapter.
class INaviPanel {
public:
    virtual ~INaviPanel() = default;
    virtual bool PanelVisible() const = 0;
    virtual bool PanelFloating() const = 0;
    virtual int PageCount() const = 0;
    virtual bool FirstPageUsesIndex() const = 0;
    virtual void ClearPages() = 0;
    virtual void HidePanel() = 0;
    // The number of children of the index node last applied (0 lets the index-empty hints show).
    virtual void SetChildCount(int count) = 0;
    virtual void FocusActivePage() = 0;
};

// A node of the function tree with its record.
class TFunctionItem;
// A node of the index tree with its record.
class TIndexItem;

class TNaviBaseForm : public QWidget {
    Q_OBJECT
public:
    explicit TNaviBaseForm(QWidget* parent = nullptr);
    ~TNaviBaseForm() override;

    // Start: the function tree from "login_open_main_node", both tabs set up. Called once by the
    // concrete navigator's constructor.
    void FormCreate();
    void SetPanel(INaviPanel* panel) { m_panel = panel; }

    // ---- Fields
    TBaseTreeNode CurFunction;
    int PendingForms = 0;
    int ImeIndex = 0;
    int OpenedNodeId = 0;
    // The function last asked for whose opening failed before its pages opened (0: none).
    int UnopenedNodeId = 0;
    bool CanOpen = false;
    bool OpenById = false;
    bool Reselecting = false;
    bool KeyApply = false;
    bool MouseApply = false;
    QTreeWidgetItem* LastNode = nullptr;
    TMsgParam MsgParam;

    // ---- Widgets
    QStatusBar* stbStatus = nullptr;
    QTabWidget* pgcNavi = nullptr;
    QWidget* tabTreeComp = nullptr;
    QWidget* tabTreeData = nullptr;
    QTreeWidget* tvTreeComp = nullptr;
    QTreeWidget* tvTreeData = nullptr;
    QWidget* pnlClose = nullptr;
    QLabel* lblSearch = nullptr;
    QLineEdit* edtSearch = nullptr; // what "查找" looks for
    QLabel* lblClose = nullptr;
    QAction* actTreeExpand = nullptr;
    QAction* actTreeCollapse = nullptr;
    QAction* actTreeShowComp = nullptr;
    QAction* actDataTreeExpand = nullptr;
    QAction* actDataTreeCollapse = nullptr;
    QMenu* pmFuncTreeView = nullptr;
    QMenu* pmDataTreeView = nullptr;

    // True from the start of an open until its last step: a new function choice is refused.
    bool IsOpening() const { return m_opening; }
    bool IndexTabVisible() const;
    // The record of an index item; nullptr for another item.
    static const TNaviNode* IndexNode(QTreeWidgetItem* item);
    static const TBaseTreeNode* FunctionNode(QTreeWidgetItem* item);
    // The function-tree item with that node id (nullptr when the tree lacks it).
    QTreeWidgetItem* FindFunctionItem(int nodeId) const;

    // ---- Handlers
    // Opens the selected function (the click on the function tree and the action "打开").
    void actTreeShowCompExecute();
    // Applies the selected index node (a click or a navigation key on the index tree).
    void tvTreeDataClick();
    void lblCloseClick();
    // "查找": the next index node after the selected one that matches Text (a student by name or
    // number, a class or any other node by name), selected and applied as a click would; the
    // students of a school's classes are loaded when the loaded nodes hold no match. False when
    // nothing matched (the user is told so).
    bool SearchIndex(const QString& Text);
    // What "查找" says when nothing is found: why, where the tree cannot hold the name.
    QString NotFoundText(const QString& Text) const;
    void actTreeExpandExecute();
    void actTreeCollapseExecute();
    void actDataTreeExpandExecute();
    void actDataTreeCollapseExecute();
    // Before the program ends: asks the panel to close; true when a new function could open.
    bool RequestPanelClose();
    // Closes the open function (its pages may ask to save) and opens it again, index tree and
    // pages loaded afresh (or opens the function whose opening last failed); nothing when no
    // function is open or a page refused to close.
    void ReopenFunction();
    // A function is open on the panel with its pages: after a new sign-in the user goes on there.
    bool FunctionShown() const;
    // One message forwarded by the main window (WM_FUNCTION_CLOSED, WM_REQUEST_FORMS, ...).
    void Dispatch(int message, qintptr wParam, qintptr lParam);
    // The picture of a person node: XBM "0" male, anything else female; one selected picture.
    static QIcon PersonNodeIcon(const QString& xbm);

protected:
    // ---- Virtual operations
    virtual void SetFunctionImages();
    virtual void SetIndexNodeImage(QTreeWidgetItem* node);
    virtual void SetPersonNodeImage(QTreeWidgetItem* node, const QString& xbm);
    virtual void CreateFunctionForms(int NodeId, TRequestObj* Request) = 0;
    virtual void ShowNaviStatus() = 0;
    // Each returns the level's rows (field 0 code, field 1 name) or nullptr; HasSex is set when
    // the rows carry XBM.
    virtual TClientDataSet* OpenDataFirst(int Kind, int NodeId) = 0;
    virtual TClientDataSet* OpenDataSecond(int Kind, int NodeId, const QString& Level0Code) = 0;
    virtual TClientDataSet* OpenDataThird(int Kind, int NodeId, const QString& Level0Code, const QString& Level1Code,
                                          bool& HasSex) = 0;
    virtual TClientDataSet* OpenDataFourth(int Kind, int NodeId, const QString& Level0Code, const QString& Level1Code,
                                           const QString& Level2Code, bool& HasSex) = 0;
    virtual TClientDataSet* OpenDataFifth(int Kind, int NodeId, const QString& Level0Code, const QString& Level1Code,
                                          const QString& Level2Code, const QString& Level3Code, bool& HasSex) = 0;
    // A class was reloaded: its cached students go (the concrete navigator keeps the caches).
    virtual void ClassReloaded(const TNaviNode& classNode);

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_applying = false;          // ApplyNode runs
    bool m_reselectExpanding = false; // ReselectNode expands its node
    void BuildFunctionTree();
    void ResetIndexTree();
    void ClearIndexTree();
    // Undoes a function opening that failed before its pages opened.
    void AbandonOpening();
    void LoadLevel0();
    // Loads the next level under item; false when the level does not exist.
    bool LoadChildren(QTreeWidgetItem* item);
    void FreeChildren(QTreeWidgetItem* item);
    // The expand arrow for a node whose next level exists and is not loaded yet.
    void MarkLoadable(QTreeWidgetItem* item, int level) const;
    int LevelKind(int level) const; // NaviLevel1..5 of CurFunction for level 0..4
    void ApplyNode(QTreeWidgetItem* item, bool byMouse);
    void ReselectNode(QTreeWidgetItem* item);
    void SendIndexNode(QTreeWidgetItem* item, int how);
    QTreeWidgetItem* FindIndexItem(const TNaviNode& node, int level) const;

    void OnShowIndex(int show);
    // OnShowIndex's work; a node it applies that fails to read its level leaves its failure in
    // unread.
    void ShowIndexTree(int show, std::exception_ptr& unread);
    void OnSelectNode(const TNaviNode* node);
    void OnRefreshNode(const TNaviNode* node, int mode);
    void OnRebuildIndex(const TMsgParam* param);
    void OnNaviFocus();
    void OnOpenFunctionId(int nodeId);
    void OnExpandPath(const TNaviNode* node);
    void OnFormReady();

    bool PanelVisible() const;
    int PanelPageCount() const;
    void SetIndexTabVisible(bool visible);
    void SetFunctionTabVisible(bool visible);

    INaviPanel* m_panel = nullptr;
    bool m_opening = false;
};

// The navigator's flag for "a progress window is shown": opens and applies are refused meanwhile.
bool NaviProgressShown();
