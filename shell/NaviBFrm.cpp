/*
 * Drives the navigator pane: a tree of functions and an index tree of up to five levels, whose
 * kinds the chosen function sets. Opening a function asks the panel to close the old one, loads
 * the first index level and hands the new function over; choosing an index item loads its children
 * and sends its record to the page. The other parts of the window talk to it through hub messages
 * that Dispatch receives. Replies come back as changed state, such as CanOpen and PendingForms, so
 * that state is read after the message and the pending events are handled. LastNode points into
 * the index tree and must be reset before its items are deleted.
 */
#include "shell/NaviBFrm.h"
#include "core/widgets/CcTab.h"

#include "shell/NaviDm.h"
#include "shell/ShellHub.h"

#include "platform/dataset/ClientDataSet.h"
#include "core/forms/ProgressFrm.h"
#include "core/RmtSvrDm.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/ProcCall.h"
#include "protocol/Shell.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <exception>
#include <functional>

// A function tree item with its own copy of the record. The type number differs from that of
// TIndexItem, so FunctionNode and IndexNode can check an item before they cast it.
class TFunctionItem : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 1;
    explicit TFunctionItem(const TBaseTreeNode& node) : QTreeWidgetItem(kType), Node(node) {}
    TBaseTreeNode Node;
};

class TIndexItem : public QTreeWidgetItem {
public:
    static constexpr int kType = QTreeWidgetItem::UserType + 2;
    explicit TIndexItem(const TNaviNode& node) : QTreeWidgetItem(kType), Node(node) {}
    TNaviNode Node;
};

namespace {

// Hourglass for the scope; restored on every path.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Repaints a tree once for the whole change, also when the change raises.
class TreeUpdate {
public:
    explicit TreeUpdate(QTreeWidget* tree) : m_tree(tree) { m_tree->setUpdatesEnabled(false); }
    ~TreeUpdate() { m_tree->setUpdatesEnabled(true); }

private:
    QTreeWidget* m_tree;
};

// Sets a flag for the scope.
class FlagScope {
public:
    // The destructor writes false and not the former value, so an inner scope on the same flag
    // would clear it for the outer one too.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }

private:
    bool& m_flag;
};

// Handles queued events but leaves mouse and keyboard input waiting, so a click cannot start
// another action in the middle of an opening or an apply. The input is delivered later, when
// events are processed without this restriction.
void ProcessPending()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The level is a parameter of its own because a record also carries the codes of its ancestors:
// FindIndexItem reads a whole path from one record. Outside 0 to 4 the code is empty.
QString CodeOf(const TNaviNode& n, int level)
{
    switch (level) {
    case 0: return n.Level0Code;
    case 1: return n.Level1Code;
    case 2: return n.Level2Code;
    case 3: return n.Level3Code;
    case 4: return n.Level4Code;
    }
    return QString();
}

// Writes the fields of one level and leaves the others alone. LoadChildren relies on this: it
// copies the parent's record and adds the child's level, so the codes above stay in place.
void SetLevel(TNaviNode& n, int level, const QString& code, const QString& name)
{
    n.Level = level;
    switch (level) {
    case 0: n.Level0Code = code; n.Level0Name = name; break;
    case 1: n.Level1Code = code; n.Level1Name = name; break;
    case 2: {
        // A class code may be composite: code, grade and class kind joined by "_".
        const int first = code.indexOf(u'_');
        // "C1_G2_K3" gives code "C1", grade "G2" and class kind "K3"; "C1_G2" leaves the class
        // kind as it was, and "C1" the grade too. Further underscores stay in the class kind:
        // "C1_G2_K3_X" gives "K3_X".
        if (first < 0) {
            n.Level2Code = code;
        } else {
            n.Level2Code = code.left(first);
            const int second = code.indexOf(u'_', first + 1);
            if (second < 0) {
                n.GradeCode = code.mid(first + 1);
            } else {
                n.GradeCode = code.mid(first + 1, second - first - 1);
                n.ClassKindCode = code.mid(second + 1);
            }
        }
        n.Level2Name = name;
        break;
    }
    case 3: n.Level3Code = code; n.Level3Name = name; break;
    case 4: n.Level4Code = code; n.Level4Name = name; break;
    }
}

QString NameOf(const TNaviNode& n)
{
    switch (n.Level) {
    case 0: return n.Level0Name;
    case 1: return n.Level1Name;
    case 2: return n.Level2Name;
    case 3: return n.Level3Name;
    case 4: return n.Level4Name;
    }
    return QString();
}

// Cuts white space at the end only, so leading blanks of a caption stay, which QString::trimmed
// would remove as well.
QString TrimRight(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

} // namespace

// Opening, searching, applying and closing return at once while this is true, so none of them
// starts during a long operation. A form that does not exist counts as not shown.
bool NaviProgressShown()
{
    return (ProgressForm && ProgressForm->isVisible()) || (Progress2Form && Progress2Form->isVisible());
}

TNaviBaseForm::TNaviBaseForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("导航器"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pgcNavi = new QTabWidget(this);
    tabTreeComp = new QWidget;
    auto* compLayout = new QVBoxLayout(tabTreeComp);
    compLayout->setContentsMargins(0, 0, 0, 0);
    tvTreeComp = new QTreeWidget(tabTreeComp);
    tvTreeComp->setObjectName(QStringLiteral("tvTreeComp"));
    tvTreeComp->setHeaderHidden(true);
    // Functions that differ only at their end ("用户与权限管理(学校)", "…(教育局)") stay apart in a
    // narrow tree.
    tvTreeComp->setTextElideMode(Qt::ElideMiddle);
    tvTreeComp->setContextMenuPolicy(Qt::CustomContextMenu);
    compLayout->addWidget(tvTreeComp);
    pgcNavi->addTab(tabTreeComp, QStringLiteral("功能"));

    tabTreeData = new QWidget;
    auto* dataLayout = new QVBoxLayout(tabTreeData);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    pnlClose = new QWidget(tabTreeData);
    auto* closeLayout = new QHBoxLayout(pnlClose);
    closeLayout->setContentsMargins(4, 2, 4, 2);
    edtSearch = new QLineEdit(pnlClose);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(QStringLiteral("姓名、学号或班级"));
    edtSearch->setClearButtonEnabled(true);
    // Enter searches: the pages' Enter-as-Tab, which watches the whole main window, leaves it alone.
    edtSearch->setProperty(kEnterSubmitsProperty, true);
    lblSearch = new QLabel(QStringLiteral("<a href=\"search\">查找</a>"), pnlClose);
    lblClose = new QLabel(QStringLiteral("<a href=\"close\">关闭索引</a>"), pnlClose);
    closeLayout->addWidget(edtSearch, 1);
    closeLayout->addWidget(lblSearch);
    closeLayout->addSpacing(6);
    closeLayout->addWidget(lblClose);
    dataLayout->addWidget(pnlClose);
    tvTreeData = new QTreeWidget(tabTreeData);
    tvTreeData->setObjectName(QStringLiteral("tvTreeData"));
    tvTreeData->setHeaderHidden(true);
    tvTreeData->setStyleSheet(QStringLiteral("QTreeWidget { background: white; }"));
    tvTreeData->setContextMenuPolicy(Qt::CustomContextMenu);
    // The keyboard's way in: eventFilter turns key releases in this tree into applies, while mouse
    // clicks come through itemClicked.
    tvTreeData->installEventFilter(this);
    dataLayout->addWidget(tvTreeData);
    pgcNavi->addTab(tabTreeData, QStringLiteral("索引"));
    layout->addWidget(pgcNavi);

    stbStatus = new QStatusBar(this);
    stbStatus->setSizeGripEnabled(false);
    layout->addWidget(stbStatus);

    // The inner lambda holds the function by value, because it runs long after the constructor's
    // own arguments are gone.
    const auto guarded = [](std::function<void()> f) { return [f] { UiSeams::Guard(f); }; };
    actTreeExpand = new QAction(QStringLiteral("展开"), this);
    actTreeCollapse = new QAction(QStringLiteral("收缩"), this);
    actTreeShowComp = new QAction(QStringLiteral("打开"), this);
    actDataTreeExpand = new QAction(QStringLiteral("展开"), this);
    actDataTreeCollapse = new QAction(QStringLiteral("收缩"), this);
    connect(actTreeExpand, &QAction::triggered, this, guarded([this] { actTreeExpandExecute(); }));
    connect(actTreeCollapse, &QAction::triggered, this, guarded([this] { actTreeCollapseExecute(); }));
    connect(actTreeShowComp, &QAction::triggered, this, guarded([this] { actTreeShowCompExecute(); }));
    connect(actDataTreeExpand, &QAction::triggered, this, guarded([this] { actDataTreeExpandExecute(); }));
    connect(actDataTreeCollapse, &QAction::triggered, this, guarded([this] { actDataTreeCollapseExecute(); }));
    pmFuncTreeView = new QMenu(this);
    pmFuncTreeView->addAction(actTreeExpand);
    pmFuncTreeView->addAction(actTreeCollapse);
    pmDataTreeView = new QMenu(this);
    pmDataTreeView->addAction(actDataTreeExpand);
    pmDataTreeView->addAction(actDataTreeCollapse);
    // For a scroll area the requested position is relative to the viewport, so the viewport maps
    // it to the screen. Mapping from the tree itself would shift the menu by the frame.
    connect(tvTreeComp, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmFuncTreeView->popup(tvTreeComp->viewport()->mapToGlobal(p)); });
    connect(tvTreeData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pmDataTreeView->popup(tvTreeData->viewport()->mapToGlobal(p)); });

    // A click on an item, its label or its icon (clicks on the expand button only expand).
    connect(tvTreeComp, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) {
        UiSeams::Guard([this] { actTreeShowCompExecute(); });
    });
    connect(tvTreeData, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem*, int) {
        UiSeams::Guard([this] {
            // tvTreeDataClick ignores calls made with neither MouseApply nor KeyApply set, so the
            // flag has to cover the call.
            FlagScope mouse(MouseApply);
            tvTreeDataClick();
        });
    });
    connect(lblClose, &QLabel::linkActivated, this, [this](const QString&) { UiSeams::Guard([this] { lblCloseClick(); }); });
    // Shared by the link and the Enter key. The lambda takes no parameter, which Qt accepts
    // although linkActivated passes the link text.
    const auto search = [this] {
        UiSeams::Guard([this] {
            if (!edtSearch->text().trimmed().isEmpty())
                SearchIndex(edtSearch->text());
        });
    };
    connect(lblSearch, &QLabel::linkActivated, this, search);
    connect(edtSearch, &QLineEdit::returnPressed, this, search);
    // A node whose next level exists shows its expand arrow before it is opened; opening it by
    // the arrow loads the level (without applying the node).
    connect(tvTreeData, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        // A reselection expands its node without asking for the level below.
        if (!m_reselectExpanding && item->childCount() == 0 && item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator)
            UiSeams::Guard([this, item] { LoadChildren(item); });
    });

    SetHubReceiver(THubTarget::Navigator, [this](int message, qintptr wParam, qintptr lParam) {
        UiSeams::Guard([&] { Dispatch(message, wParam, lParam); });
    });
}

TNaviBaseForm::~TNaviBaseForm()
{
    // The receiver set in the constructor captures this. Replacing it with an empty one keeps a
    // later hub message from calling into a destroyed widget.
    SetHubReceiver(THubTarget::Navigator, {});
}

// Loads the functions of the session's user and puts the pane in its starting state: no function
// open, function tab in front, index tab hidden. SetFunctionImages must come after
// BuildFunctionTree, because the icon depends on whether an item has children.
void TNaviBaseForm::FormCreate()
{
    TClientDataSet& rows = NaviDataModule->cdsMainNode;
    rows.SetData(teqa::openWhole(protocol::login_open_main_node::Proc, {SysInfo.UserId, SysInfo.UserType, SysInfo.AppId, SysInfo.SXM}));
    BuildFunctionTree();
    ImeIndex = 0;
    OpenedNodeId = 0;
    CanOpen = false;
    OpenById = Reselecting = KeyApply = MouseApply = false;
    SetFunctionTabVisible(true);
    pgcNavi->setCurrentWidget(tabTreeComp);
    SetIndexTabVisible(false);
    ShowNaviStatus();
    SetFunctionImages();
}

// Reads all rows first and links them afterwards, so a child's row may come before its parent's.
// The tree grows from parent id 0; a row whose chain of parents does not lead there is not shown.
// An inactive dataset leaves the tree empty.
void TNaviBaseForm::BuildFunctionTree()
{
    struct Row {
        TBaseTreeNode Node;
    };
    TClientDataSet& ds = NaviDataModule->cdsMainNode;
    QList<Row> rows;
    QMultiHash<int, int> children; // parent id -> row index, in the dataset's order
    if (ds.Active()) {
        ds.SetFiltered(false);
        // A missing column and a text that is no number both give 0. For the NaviLevel columns
        // that means the function has no such index level.
        const auto intOf = [&ds](const char* name) {
            TField* f = ds.FindField(QLatin1String(name));
            return f ? f->AsString().toInt() : 0;
        };
        for (ds.First(); !ds.Eof(); ds.Next()) {
            Row r;
            r.Node.NodeId = intOf("CPN_ID");
            r.Node.ParentId = intOf("PARENT_FOLDER_ID");
            r.Node.NodeCaption = ds.FieldByName(QStringLiteral("CPN_NM"))->AsString();
            r.Node.NaviLevel1 = intOf("NaviLevel1");
            r.Node.NaviLevel2 = intOf("NaviLevel2");
            r.Node.NaviLevel3 = intOf("NaviLevel3");
            r.Node.NaviLevel4 = intOf("NaviLevel4");
            r.Node.NaviLevel5 = intOf("NaviLevel5");
            rows.append(r);
        }
        ds.First();
    }
    // Going backwards restores the row order: rows 2, 5 and 7 of one parent are inserted as 7, 5,
    // 2 and come back as 2, 5, 7.
    for (int i = int(rows.size()) - 1; i >= 0; --i)
        children.insert(rows[i].Node.ParentId, i); // QMultiHash::values gives the last inserted first

    TreeUpdate update(tvTreeComp);
    tvTreeComp->clear();
    // Walk with the ids of the path from the root: a row that is its own ancestor is skipped, so
    // a cycle in the rows cannot loop.
    QSet<int> path{0};
    std::function<void(QTreeWidgetItem*, int)> addChildren = [&](QTreeWidgetItem* parent, int parentId) {
        for (int i : children.values(parentId)) {
            TBaseTreeNode node = rows[i].Node;
            // The set starts with 0, so a row with id 0, which would otherwise be its own parent,
            // is skipped as well. An id leaves the set after its branch is done, so the same id
            // may still appear in another branch.
            if (path.contains(node.NodeId))
                continue;
            node.ParentId = parentId;
            auto* item = new TFunctionItem(node);
            item->setText(0, TrimRight(node.NodeCaption));
            // A narrow pane cuts long captions: the whole one shows on hovering.
            item->setToolTip(0, item->text(0));
            if (parent)
                parent->addChild(item);
            else
                tvTreeComp->addTopLevelItem(item);
            path.insert(node.NodeId);
            addChildren(item, node.NodeId);
            path.remove(node.NodeId);
        }
    };
    addChildren(nullptr, 0);
}

// ---- Opening a function

void TNaviBaseForm::actTreeShowCompExecute()
{
    // The hub messages and ProcessPending below can lead back here, for example through
    // WM_OPEN_FUNCTION_ID. m_opening makes such a nested call return instead of opening a second
    // function halfway through the first.
    if (NaviProgressShown() || m_opening)
        return;
    QTreeWidgetItem* item = tvTreeComp->currentItem();
    const TBaseTreeNode* selected = FunctionNode(item);
    if (!selected)
        return;
    FlagScope opening(m_opening);
    WaitCursor wait;
    // A copy, because OnRebuildIndex overwrites the levels in CurFunction. The tree item keeps its
    // own levels, so the next opening starts from them again.
    CurFunction = *selected;

    // The function is open already: nothing is loaded again, and its index tab, if it has one,
    // comes to the front.
    if (PanelVisible() && OpenedNodeId == CurFunction.NodeId) {
        if (IndexTabVisible())
            pgcNavi->setCurrentWidget(tabTreeData);
        return;
    }
    // With pages shown the panel is asked to close them (value 2), and WM_FUNCTION_CLOSED then
    // sets CanOpen in Dispatch. If that message does not come, CanOpen is still false from the end
    // of the last opening and the method stops at the check below. Without pages nobody needs to
    // be asked.
    if (PanelPageCount() > 0 && PanelVisible()) {
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
        ProcessPending();
    } else {
        CanOpen = true;
    }
    if (!CanOpen)
        return;

    // Stays disabled beyond this method: OnFormReady enables the tree when the last page has
    // reported. Where no page will report, the branch without pages and AbandonOpening enable it
    // themselves.
    tvTreeComp->setEnabled(false);
    if (m_panel)
        m_panel->ClearPages();
    if (CurFunction.NaviLevel1 != 0) {
        ResetIndexTree();
        // Reading the first level may raise when the old pages are closed already. The pane is
        // tidied first and the exception then goes on to the caller.
        try {
            LoadLevel0();
        } catch (...) {
            AbandonOpening();
            throw;
        }
    }
    UnopenedNodeId = 0;
    TBaseTreeNode node = CurFunction; // the panel copies it
    // Value 1 hands over the function to open, where 2 asks for a close. OpenedNodeId is set
    // afterwards because ResetIndexTree may have cleared it above, and the page count then tells
    // whether any forms were made.
    HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
    ProcessPending();
    OpenedNodeId = CurFunction.NodeId;
    if (PanelPageCount() > 0) {
        if (!m_panel || !m_panel->PanelFloating())
            HubSend(THubTarget::MainWindow, WM_SHOW_DOCK, 1, 0);
        HubSend(THubTarget::ControlPanel, WM_SET_IME, ImeIndex, 0);
        HubSend(THubTarget::MainWindow, WM_SHOW_INDEX, m_panel && m_panel->FirstPageUsesIndex() ? 1 : 0, 0);
        ProcessPending();
        // Cleared so that the next opening has to get the panel's agreement again.
        CanOpen = false;
    } else {
        tvTreeComp->setEnabled(true);
        if (m_panel)
            m_panel->HidePanel();
    }
}

// Counts down the pages that Dispatch counted after creating the forms. With three pages the tree
// is enabled at the third report; the test for less than 1 also holds if more reports come than
// were expected.
void TNaviBaseForm::OnFormReady()
{
    --PendingForms;
    if (PendingForms < 1)
        tvTreeComp->setEnabled(true);
}

// Asks a visible panel to close and tells whether another function may open. The message itself
// returns no answer: WM_FUNCTION_CLOSED sets CanOpen while the message or the pending events are
// handled. A panel that is not visible counts as agreed.
bool TNaviBaseForm::RequestPanelClose()
{
    if (PanelVisible()) {
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
        ProcessPending();
    } else {
        CanOpen = true;
    }
    return CanOpen;
}

// The old function is closed by now and the new one will not open: without this the main window
// kept the closed function's caption over an empty panel.
void TNaviBaseForm::AbandonOpening()
{
    // Kept for ReopenFunction. ResetIndexTree has set OpenedNodeId to 0 by now, so without this id
    // nothing would tell which function the user wanted.
    UnopenedNodeId = CurFunction.NodeId;
    ClearIndexTree();
    tvTreeComp->setEnabled(true);
    if (m_panel)
        m_panel->HidePanel();
    HubSend(THubTarget::MainWindow, WM_SHOW_INDEX, 0, 0);
    HubSend(THubTarget::MainWindow, WM_SHOW_DOCK, 0, 0);
}

void TNaviBaseForm::ReopenFunction()
{
    // A function whose opening failed (its first call found the session gone) is the one the
    // user wants after signing in again.
    const int nodeId = OpenedNodeId != 0 ? OpenedNodeId : UnopenedNodeId;
    // The close request stands last in the condition, so a call with nothing to reopen, or one
    // during an opening, leaves the pages alone.
    if (nodeId == 0 || m_opening || !RequestPanelClose())
        return;
    // Must be 0 before the opening; with the old id and a visible panel actTreeShowCompExecute
    // would take the function for open and just switch to the index tab.
    OpenedNodeId = 0;
    OnOpenFunctionId(nodeId);
}

// An opening in progress does not count, because OpenedNodeId is set before the dock and the index
// have been asked for.
bool TNaviBaseForm::FunctionShown() const { return OpenedNodeId != 0 && !m_opening && PanelVisible(); }

void TNaviBaseForm::lblCloseClick()
{
    if (NaviProgressShown())
        return;
    HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
    ProcessPending();
    // The pages may keep the panel open, so the dock goes only when the panel is no longer
    // visible.
    if (!PanelVisible())
        HubSend(THubTarget::MainWindow, WM_SHOW_DOCK, 0, 0);
}

void TNaviBaseForm::closeEvent(QCloseEvent* event)
{
    // Closing hides the pane and tells the main window with value 1. ShowIndexTree shows a hidden
    // pane again when an index is asked for.
    event->accept();
    hide();
    HubSend(THubTarget::MainWindow, WM_NAVI_PANE, 1, 0);
}

void TNaviBaseForm::actTreeExpandExecute()
{
    if (QTreeWidgetItem* item = tvTreeComp->currentItem())
        item->setExpanded(true);
}

void TNaviBaseForm::actTreeCollapseExecute()
{
    TreeUpdate update(tvTreeComp);
    tvTreeComp->collapseAll();
}

void TNaviBaseForm::actDataTreeExpandExecute()
{
    if (QTreeWidgetItem* item = tvTreeData->currentItem())
        item->setExpanded(true);
}

void TNaviBaseForm::actDataTreeCollapseExecute()
{
    TreeUpdate update(tvTreeData);
    tvTreeData->collapseAll();
}

// ---- The index tree

int TNaviBaseForm::LevelKind(int level) const
{
    // Levels count from 0 here but from 1 in the field names: level 2 reads NaviLevel3. The answer
    // 0, also given outside 0 to 4, means that there is no such level and ends the tree there.
    switch (level) {
    case 0: return CurFunction.NaviLevel1;
    case 1: return CurFunction.NaviLevel2;
    case 2: return CurFunction.NaviLevel3;
    case 3: return CurFunction.NaviLevel4;
    case 4: return CurFunction.NaviLevel5;
    }
    return 0;
}

// Deletes all index items. LastNode goes first, since it is a plain pointer to one of them and is
// later compared with the clicked item.
void TNaviBaseForm::ClearIndexTree()
{
    LastNode = nullptr;
    TreeUpdate update(tvTreeData);
    tvTreeData->clear();
}

// Used when another function is being opened. Beyond emptying the tree it forgets the open
// function, so a load that fails afterwards leaves none recorded as open.
void TNaviBaseForm::ResetIndexTree()
{
    ClearIndexTree();
    OpenedNodeId = 0;
    pgcNavi->setCurrentWidget(tabTreeComp);
    SetIndexTabVisible(false);
}

void TNaviBaseForm::LoadLevel0()
{
    const int kind = LevelKind(0);
    if (kind == 0)
        return;
    tvTreeData->setEnabled(true);
    WaitCursor wait;
    TreeUpdate update(tvTreeData);
    TClientDataSet* ds = OpenDataFirst(kind, CurFunction.NodeId);
    if (!ds || !ds->Active())
        return;
    // Columns are read by position: the first must be the code and the second the name, whatever
    // they are called. The queries for the lower levels follow the same order.
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TNaviNode node;
        SetLevel(node, 0, ds->Fields(0)->AsString(), ds->Fields(1)->AsString());
        auto* item = new TIndexItem(node);
        item->setText(0, node.Level0Name);
        item->setToolTip(0, node.Level0Name);
        MarkLoadable(item, 0);
        tvTreeData->addTopLevelItem(item);
        SetIndexNodeImage(item);
    }
    // The rows were read under the filter the dataset came with. It is dropped afterwards so that
    // the next reader of the dataset does not meet it.
    ds->SetFilter(QString());
    ds->SetFiltered(false);
}

// Fetches the next level below the item and appends it. False means that no level can follow: not
// an index item, the last level, or a kind of 0. True means that the level was asked for, even if
// it is empty. Children already there are not removed, so callers check for none or call
// FreeChildren first. If the query raises, the item keeps its arrow and can be tried again.
bool TNaviBaseForm::LoadChildren(QTreeWidgetItem* item)
{
    const TNaviNode* parentNode = IndexNode(item);
    if (!parentNode || parentNode->Level < 0 || parentNode->Level > 3)
        return false;
    const int level = parentNode->Level + 1;
    const int kind = LevelKind(level);
    if (kind == 0)
        return false;
    const TNaviNode parent = *parentNode;
    WaitCursor wait;
    TreeUpdate update(tvTreeData);
    bool hasSex = false;
    TClientDataSet* ds = nullptr;
    // Each query needs the codes of all levels above it. hasSex can be set from level 2 on and
    // decides below between person pictures and folder icons.
    switch (level) {
    case 1: ds = OpenDataSecond(kind, CurFunction.NodeId, parent.Level0Code); break;
    case 2: ds = OpenDataThird(kind, CurFunction.NodeId, parent.Level0Code, parent.Level1Code, hasSex); break;
    case 3:
        ds = OpenDataFourth(kind, CurFunction.NodeId, parent.Level0Code, parent.Level1Code, parent.Level2Code, hasSex);
        break;
    case 4:
        ds = OpenDataFifth(kind, CurFunction.NodeId, parent.Level0Code, parent.Level1Code, parent.Level2Code,
                           parent.Level3Code, hasSex);
        break;
    }
    // Loaded: an empty level shows no arrow any more.
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (!ds || !ds->Active())
        return true;
    // Built from the stored name and not from the shown text, so loading again replaces the count:
    // a node "一班" with 42 rows reads "一班-(42)" each time.
    item->setText(0, NameOf(parent) + QStringLiteral("-(") + QString::number(ds->RecordCount()) + u')');
    item->setToolTip(0, item->text(0));
    TField* xbm = hasSex ? ds->FindField(QStringLiteral("XBM")) : nullptr;
    // For kinds 401 and 442 on level 3 the number goes before the name: 7 and "姓名" give "7-姓名". An
    // empty number or a missing column leaves the name alone. The stored name stays without the
    // number, so searches can still match it exactly.
    TField* bnbh = level == 3 && (kind == 401 || kind == 442) ? ds->FindField(QStringLiteral("BNBH")) : nullptr;
    QList<QTreeWidgetItem*> items;
    for (ds->First(); !ds->Eof(); ds->Next()) {
        TNaviNode node = parent; // the ancestors' codes and names, grade and class kind
        SetLevel(node, level, ds->Fields(0)->AsString(), ds->Fields(1)->AsString());
        auto* child = new TIndexItem(node);
        const QString name = NameOf(node);
        const QString number = bnbh ? bnbh->AsString() : QString();
        child->setText(0, number.isEmpty() ? name : number + u'-' + name);
        child->setToolTip(0, child->text(0));
        MarkLoadable(child, level);
        items.append(child);
        if (hasSex)
            SetPersonNodeImage(child, xbm ? xbm->AsString() : QString());
        else
            SetIndexNodeImage(child);
    }
    // The children go in before the expanding. The itemExpanded handler then finds them, or for an
    // empty level the changed arrow setting, and does not load a second time.
    item->addChildren(items);
    item->setExpanded(true);
    ds->SetFilter(QString());
    ds->SetFiltered(false);
    return true;
}

// Drops the loaded level so that LoadChildren can fetch it anew, and brings back the arrow that
// loading had taken away. takeChildren hands the items over, so they are deleted here. LastNode
// must not point to one of them; OnRefreshNode resets it beforehand.
void TNaviBaseForm::FreeChildren(QTreeWidgetItem* item)
{
    TreeUpdate update(tvTreeData);
    qDeleteAll(item->takeChildren());
    if (const TNaviNode* node = IndexNode(item))
        MarkLoadable(item, node->Level);
}

// The forced arrow also marks a level as not loaded yet: the itemExpanded handler and SearchIndex
// test for it. With NaviLevel1 to NaviLevel3 set and NaviLevel4 at 0, items of levels 0 and 1 get
// the arrow and items of level 2 do not.
void TNaviBaseForm::MarkLoadable(QTreeWidgetItem* item, int level) const
{
    item->setChildIndicatorPolicy(level < 4 && LevelKind(level + 1) != 0 ? QTreeWidgetItem::ShowIndicator
                                                                         : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

namespace {

// A node that the search text names: its name holds the text, or its code (a student's number)
// equals it, or its caption (the in-class number and name of a student) begins with it.
bool Matches(QTreeWidgetItem* item, const TNaviNode& node, const QString& text)
{
    return NameOf(node).contains(text, Qt::CaseInsensitive) || CodeOf(node, node.Level).compare(text, Qt::CaseInsensitive) == 0
           || item->text(0).startsWith(text, Qt::CaseInsensitive);
}

// A node whose name or code is the search text itself.
bool NamedExactly(const TNaviNode& node, const QString& text)
{
    return NameOf(node).compare(text, Qt::CaseInsensitive) == 0 || CodeOf(node, node.Level).compare(text, Qt::CaseInsensitive) == 0;
}

// The index items in tree order.
QList<QTreeWidgetItem*> AllItems(QTreeWidget* tree)
{
    QList<QTreeWidgetItem*> items;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        items.append(*it);
    return items;
}

} // namespace

QString TNaviBaseForm::NotFoundText(const QString& Text) const
{
    QString text = QStringLiteral("没有找到“%1”。").arg(Text);
    // Trees that list users only as members of a group: a user in none is not there at all.
    static const QList<int> memberLevels{436, 437, 513};
    // One level of such a kind is enough for the hint about user groups; otherwise the text tells
    // where the search looks.
    for (int level = 0; level <= 4; ++level)
        if (memberLevels.contains(LevelKind(level)))
            return text + QStringLiteral("\r\n\r\n这里的用户按所在的用户组列出，没有加入任何用户组的用户不在其中。"
                                         "请先在[用户组管理]中把该用户加入用户组，再在这里设置权限。");
    return text + QStringLiteral("\r\n\r\n查找的范围是左边索引树中的节点（姓名、学号或班级）。");
}

// Finds a node by name, code or caption and applies it as a click would. It looks through the
// loaded nodes first and then loads further ones as needed. True means that a node was found and
// applied. Blank text, a shown progress form or an empty tree end it without a word; a search
// without a hit shows a message.
bool TNaviBaseForm::SearchIndex(const QString& Text)
{
    const QString text = Text.trimmed();
    if (text.isEmpty() || NaviProgressShown() || tvTreeData->topLevelItemCount() == 0)
        return false;
    const auto find = [this, &text]() -> QTreeWidgetItem* {
        // The nodes named exactly come first, then those that hold the text, each in tree order;
        // searching again finds the next after the selected one.
        QList<QTreeWidgetItem*> exact, partial;
        for (QTreeWidgetItem* item : AllItems(tvTreeData)) {
            const TNaviNode* node = IndexNode(item);
            if (!node || !Matches(item, *node, text))
                continue;
            (NamedExactly(*node, text) ? exact : partial).append(item);
        }
        const QList<QTreeWidgetItem*> found = exact + partial;
        if (found.isEmpty())
            return nullptr;
        // If the current item is no hit, indexOf gives -1 and the first hit is taken. With three
        // hits and the last one selected, (2 + 1) % 3 is 0, so the search starts over at the
        // first.
        return found.at((found.indexOf(tvTreeData->currentItem()) + 1) % found.size());
    };
    QTreeWidgetItem* found = find();
    if (!found || !NamedExactly(*IndexNode(found), text)) {
        // Nodes not opened yet (a bureau's schools, a school's classes): opened in tree order, one
        // call each, until one of their new children is named; what was opened stays loaded.
        // A node named exactly is looked for further than one that only holds the text.
        WaitCursor wait;
        bool exact = false;
        // New children are added below the item the iterator stands on, so its next step enters
        // them and their own levels are opened in turn.
        for (QTreeWidgetItemIterator it(tvTreeData); *it && !exact; ++it) {
            QTreeWidgetItem* item = *it;
            const TNaviNode* node = IndexNode(item);
            // Skips nodes that are loaded already, whose children the first pass has seen, and
            // nodes with no level below them.
            if (!node || item->childCount() > 0 || item->childIndicatorPolicy() != QTreeWidgetItem::ShowIndicator
                || node->Level < 0 || node->Level > 3 || LevelKind(node->Level + 1) == 0)
                continue;
            // LoadChildren expands the node it fills. The former state is put back, so the nodes
            // searched in vain do not all stand open afterwards.
            const bool expanded = item->isExpanded();
            LoadChildren(item);
            item->setExpanded(expanded);
            for (int i = 0; i < item->childCount(); ++i) {
                const TNaviNode* child = IndexNode(item->child(i));
                if (!child || !Matches(item->child(i), *child, text))
                    continue;
                exact = NamedExactly(*child, text);
                // The first partial hit is kept unless an exact one turns up. An exact hit
                // replaces it and ends both loops, which saves the calls for the nodes after it.
                if (!found || exact)
                    found = item->child(i);
                if (exact)
                    break;
            }
        }
    }
    if (!found) {
        UiSeams::MessageDlg(NotFoundText(text), CcUi::mtInformation, QMessageBox::Ok, QString(), this);
        return false;
    }
    for (QTreeWidgetItem* p = found->parent(); p; p = p->parent())
        p->setExpanded(true);
    tvTreeData->setCurrentItem(found);
    tvTreeData->scrollToItem(found);
    FlagScope mouse(MouseApply);
    tvTreeDataClick();
    return true;
}

void TNaviBaseForm::tvTreeDataClick()
{
    // A change of the current item made by the program does not apply the node by itself: one of
    // the two flags must say that a click or a key stands behind the call.
    if (NaviProgressShown() || !(MouseApply || KeyApply))
        return;
    QTreeWidgetItem* item = tvTreeData->currentItem();
    if (!item)
        return;
    ApplyNode(item, MouseApply);
}

// Makes the item the page's node. The tree is disabled, missing children are loaded, the panel
// learns their number, and the record is sent. Only then does the item become LastNode. A failed
// load is held back through all of this and raised at the end.
void TNaviBaseForm::ApplyNode(QTreeWidgetItem* item, bool)
{
    const TNaviNode* node = IndexNode(item);
    if (!node)
        return;
    std::exception_ptr unread;
    {
        FlagScope applying(m_applying);
        struct Restore {
            QTreeWidget* Tree;
            ~Restore() { Tree->setEnabled(true); }
        } restore{tvTreeData};
        // No repaint hold over the whole apply: the page may ask a question on the node (its
        // unsaved changes), and the tree behind the box must still paint. Loading the children
        // holds its own.
        WaitCursor wait;
        tvTreeData->setEnabled(false);
        if (m_panel)
            m_panel->SetChildCount(0);
        // A level that cannot be read (another county's server out of reach) still applies its
        // node, so the page offers what needs no level below it; choosing it again tries again.
        if (node->Level >= 0 && node->Level <= 3 && item->childCount() == 0) {
            try {
                LoadChildren(item);
            } catch (...) {
                unread = std::current_exception();
            }
        }
        if (m_panel)
            m_panel->SetChildCount(item->childCount());
        ProcessPending();
        // The same item chosen twice is not sent again, though a level that failed to load has
        // been tried again above.
        if (item != LastNode)
            SendIndexNode(item, 0);
        HubSend(THubTarget::MainWindow, WM_NAVI_PANE, 0, 0);
    }
    // Outside the block on purpose: Restore has enabled the tree by now, and a disabled widget
    // does not take the focus.
    tvTreeData->setFocus();
    // Say A was last, B is clicked and the page refuses it by selecting A. ReselectNode has then
    // set LastNode to A, and it must stay there: taking B would make the next click on B count as
    // already sent.
    if (Reselecting)
        Reselecting = false;
    else
        LastNode = item;
    // Raised last, when the cursor and the tree are restored and LastNode is settled, so the
    // failure leaves the pane usable.
    if (unread)
        std::rethrow_exception(unread);
}

// The second value is 0 for a choice or a refresh and -1 when ReselectNode puts a node back, so
// the receiver can tell the two apart.
void TNaviBaseForm::SendIndexNode(QTreeWidgetItem* item, int how)
{
    if (const TNaviNode* node = IndexNode(item)) {
        const TNaviNode copy = *node; // the item may go while the page handles it
        HubSend(THubTarget::ControlPanel, WM_INDEX_NODE, reinterpret_cast<qintptr>(&copy), how);
    }
}

void TNaviBaseForm::ReselectNode(QTreeWidgetItem* item)
{
    LastNode = item;
    // Within an apply (a page refused the node) the apply ends without taking its node as the
    // last one; outside one nothing is left pending, or the next arrow click would load nothing.
    if (m_applying)
        Reselecting = true;
    {
        FlagScope expanding(m_reselectExpanding);
        item->setExpanded(true);
    }
    // Setting the current item emits no itemClicked, so this does not start another apply; the
    // record is sent directly instead.
    tvTreeData->setCurrentItem(item);
    SendIndexNode(item, -1);
}

bool TNaviBaseForm::eventFilter(QObject* watched, QEvent* event)
{
    // Works on the release of a key, because the tree has moved its current item by then. The
    // event is not consumed here.
    if (watched == tvTreeData && event->type() == QEvent::KeyRelease) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            UiSeams::Guard([this] {
                FlagScope key(KeyApply);
                tvTreeDataClick();
            });
            break;
        default: {
            // Typing ahead moves to the node that begins with the letters: applied like the arrows.
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            // Letters that find no other node leave the current item at LastNode, and then there
            // is nothing to apply.
            if (!typed.isEmpty() && typed.at(0).isPrint() && tvTreeData->currentItem() != LastNode)
                UiSeams::Guard([this] {
                    FlagScope key(KeyApply);
                    tvTreeDataClick();
                });
            break;
        }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Follows the codes from the top item down, one level at a time: for level 2 it compares
// Level0Code, Level1Code and Level2Code in turn. A code therefore needs to be unique only among
// the children of one node. Nothing is loaded here, so a node below an unopened one is not found
// and the result is null.
QTreeWidgetItem* TNaviBaseForm::FindIndexItem(const TNaviNode& node, int level) const
{
    QTreeWidgetItem* found = nullptr;
    for (int i = 0; i < tvTreeData->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = tvTreeData->topLevelItem(i);
        if (IndexNode(root) && IndexNode(root)->Level0Code == node.Level0Code) {
            found = root;
            break;
        }
    }
    for (int l = 1; found && l <= level; ++l) {
        QTreeWidgetItem* next = nullptr;
        const QString code = CodeOf(node, l);
        for (int i = 0; i < found->childCount(); ++i) {
            const TNaviNode* child = IndexNode(found->child(i));
            if (child && CodeOf(*child, l) == code) {
                next = found->child(i);
                break;
            }
        }
        found = next;
    }
    return found;
}

void TNaviBaseForm::OnShowIndex(int show)
{
    // The node applied on opening may fail to read its level: the tree is shown all the same,
    // so that another node can be chosen, and then the failure is told.
    std::exception_ptr unread;
    ShowIndexTree(show, unread);
    if (unread)
        std::rethrow_exception(unread);
}

// With 0 the index tab is hidden and the function tab shown. Otherwise the tab appears unless the
// tree leaves nothing to choose, in which case the node is applied without it. A single top node
// of a function with NaviLevel2 at 0 is such a case.
void TNaviBaseForm::ShowIndexTree(int show, std::exception_ptr& unread)
{
    if (isHidden())
        this->show();
    if (show == 0) {
        SetIndexTabVisible(false);
        SetFunctionTabVisible(true);
        return;
    }
    // Keeps a failure instead of letting it through, so the decisions about the tabs below are
    // still made. A second failure replaces the first.
    const auto apply = [this, &unread](QTreeWidgetItem* item) {
        tvTreeData->setCurrentItem(item);
        FlagScope mouse(MouseApply);
        try {
            tvTreeDataClick();
        } catch (...) {
            unread = std::current_exception();
        }
    };
    if (tvTreeData->topLevelItemCount() == 1) {
        QTreeWidgetItem* root = tvTreeData->topLevelItem(0);
        apply(root);
        if (CurFunction.NaviLevel2 == 0) {
            SetIndexTabVisible(false);
            return;
        }
        root->setExpanded(true);
        // A single child is applied as well, after its parent, so the page ends on the lower node.
        if (root->childCount() == 1) {
            apply(root->child(0));
            const TNaviNode* rootNode = IndexNode(root);
            // Below a top node with the code "-1" the index tab stays in view even without a third
            // level.
            if (!rootNode || rootNode->Level0Code != QLatin1String("-1")) {
                if (CurFunction.NaviLevel3 == 0) {
                    SetIndexTabVisible(false);
                    return;
                }
                SetFunctionTabVisible(true);
            }
        } else {
            SetFunctionTabVisible(true);
        }
    } else if (tvTreeData->topLevelItemCount() == 2 && tvTreeData->topLevelItem(0)->childCount() == 1) {
        SetIndexTabVisible(false);
        return;
    } else {
        SetFunctionTabVisible(true);
    }
    SetIndexTabVisible(true);
    pgcNavi->setCurrentWidget(tabTreeData);
}

void TNaviBaseForm::OnSelectNode(const TNaviNode* node)
{
    if (!node || node->Level < 0 || node->Level > 4)
        return;
    // A node that has not been loaded is not found, and the request then has no effect.
    if (QTreeWidgetItem* item = FindIndexItem(*node, node->Level))
        ReselectNode(item);
}

// Does nothing here. OnRefreshNode calls it for a level 2 node after its old children are freed
// and before the new ones are loaded.
void TNaviBaseForm::ClassReloaded(const TNaviNode&) {}

void TNaviBaseForm::OnRefreshNode(const TNaviNode* node, int mode)
{
    // Reset before anything else, because the refresh deletes items and LastNode may be one of
    // them.
    LastNode = nullptr;
    if (!node)
        return;
    const TNaviNode request = *node; // the sender's record
    // Level -1 asks for the whole tree. It is rebuilt from the top, and the top node with the
    // requested code is selected again if it still exists.
    if (request.Level == -1) {
        const QString code = request.Level0Code;
        ClearIndexTree();
        LoadLevel0();
        TNaviNode root;
        root.Level0Code = code;
        if (QTreeWidgetItem* item = FindIndexItem(root, 0))
            ReselectNode(item);
        return;
    }
    if (request.Level < 0 || request.Level > 3)
        return;
    QTreeWidgetItem* item = FindIndexItem(request, request.Level);
    if (!item)
        return;
    // The request names the node to refresh by its own level and the child to select by the level
    // below it. The code of that child is used once the children have been replaced.
    const QString remembered = CodeOf(request, request.Level + 1);
    FreeChildren(item);
    if (request.Level == 2)
        ClassReloaded(*IndexNode(item));
    LoadChildren(item);
    QTreeWidgetItem* target = item;
    // Mode 1 selects the refreshed node itself. Otherwise the child with the remembered code is
    // selected, or the last child if none has that code, for instance because it was deleted.
    if (mode != 1 && item->childCount() > 0) {
        target = item->child(item->childCount() - 1);
        for (int i = 0; i < item->childCount(); ++i) {
            const TNaviNode* child = IndexNode(item->child(i));
            if (child && CodeOf(*child, request.Level + 1) == remembered) {
                target = item->child(i);
                break;
            }
        }
    }
    tvTreeData->setCurrentItem(target);
    target->setExpanded(true);
    SendIndexNode(target, 0);
    LastNode = target;
}

// Replaces the index levels of the open function and builds the tree for them. IndexLevels must be
// set before the message is sent. NodeId stays, so the queries still run for the same function;
// with a first level of 0 the tree is left empty.
void TNaviBaseForm::OnRebuildIndex(const TMsgParam* param)
{
    LastNode = nullptr;
    if (param)
        MsgParam = *param;
    ClearIndexTree();
    CurFunction.NaviLevel1 = IndexLevels.NaviLevel1;
    CurFunction.NaviLevel2 = IndexLevels.NaviLevel2;
    CurFunction.NaviLevel3 = IndexLevels.NaviLevel3;
    CurFunction.NaviLevel4 = IndexLevels.NaviLevel4;
    CurFunction.NaviLevel5 = IndexLevels.NaviLevel5;
    LoadLevel0();
}

void TNaviBaseForm::OnNaviFocus()
{
    const bool indexVisible = IndexTabVisible();
    if (!isVisible()) {
        if (m_panel)
            m_panel->FocusActivePage();
        return;
    }
    if (isWindow()) {
        // Floating: the first press brings the navigator's window to the front on its index tree
        // (else its function tree), the next goes from the index to the function tree, the last
        // on to the page.
        // A tool window counts as active beside its active owner: only the window with the
        // keyboard is the navigator's own.
        if (QApplication::activeWindow() != this) {
            raise();
            activateWindow();
            pgcNavi->setCurrentWidget(indexVisible ? tabTreeData : tabTreeComp);
            (indexVisible ? tvTreeData : tvTreeComp)->setFocus();
        } else if (indexVisible && pgcNavi->currentWidget() == tabTreeData) {
            pgcNavi->setCurrentWidget(tabTreeComp);
            tvTreeComp->setFocus();
        } else if (m_panel) {
            m_panel->FocusActivePage();
        }
        return;
    }
    // Docked, repeated presses go round: from the page to the index tree, then to the function
    // tree, then back to the page. Without an index tab they alternate between the function tree
    // and the page.
    if (indexVisible && !tvTreeData->hasFocus() && !tvTreeComp->hasFocus()) {
        pgcNavi->setCurrentWidget(tabTreeData);
        tvTreeData->setFocus();
    } else if (tvTreeData->hasFocus() || (!indexVisible && !tvTreeComp->hasFocus())) {
        pgcNavi->setCurrentWidget(tabTreeComp);
        tvTreeComp->setFocus();
    } else if (m_panel) {
        m_panel->FocusActivePage();
    }
}

void TNaviBaseForm::OnOpenFunctionId(int nodeId)
{
    // The path lists the ids from the top of the tree down to the function. With "12;40;7" the top
    // item 12 is found first, then its child 40, then 7 below that. If one step is missing,
    // nothing is opened.
    const QStringList ids = NaviDataModule->GetNodeIdPath(nodeId).split(u';', Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return;
    QTreeWidgetItem* found = nullptr;
    for (const QString& id : ids) {
        QTreeWidgetItem* next = nullptr;
        const int count = found ? found->childCount() : tvTreeComp->topLevelItemCount();
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem* candidate = found ? found->child(i) : tvTreeComp->topLevelItem(i);
            if (FunctionNode(candidate) && FunctionNode(candidate)->NodeId == id.toInt())
                next = candidate;
        }
        if (!next)
            return;
        found = next;
    }
    tvTreeComp->setCurrentItem(found);
    FlagScope byId(OpenById);
    actTreeShowCompExecute();
}

void TNaviBaseForm::OnExpandPath(const TNaviNode* node)
{
    LastNode = nullptr;
    if (!node)
        return;
    const TNaviNode request = *node;
    QTreeWidgetItem* found = nullptr;
    // Each level has to be loaded before the next can be found, since FindIndexItem sees loaded
    // items only. A level that had to be loaded is also sent to the page. The walk stops at the
    // first code that is not there, leaving the levels above it open.
    for (int level = 0; level <= 3; ++level) {
        found = FindIndexItem(request, level);
        if (!found)
            return;
        tvTreeData->setCurrentItem(found);
        if (found->childCount() == 0) {
            LoadChildren(found);
            SendIndexNode(found, 0);
            LastNode = found;
        }
        found->setExpanded(true);
    }
}

void TNaviBaseForm::Dispatch(int message, qintptr wParam, qintptr lParam)
{
    // The message number alone decides whether a value is a number or a pointer, and the casts
    // check nothing, so sender and receiver must agree on it. The handlers for selecting,
    // refreshing and expanding return on a null record.
    switch (message) {
    case WM_FUNCTION_CLOSED: CanOpen = true; break;
    case WM_REQUEST_FORMS:
        CreateFunctionForms(int(wParam), reinterpret_cast<TRequestObj*>(lParam));
        // Taken after the forms are created, when the panel holds its pages; OnFormReady counts
        // down from here.
        PendingForms = PanelPageCount();
        break;
    case WM_SHOW_INDEX: OnShowIndex(int(wParam)); break;
    case WM_SELECT_NODE: OnSelectNode(reinterpret_cast<const TNaviNode*>(wParam)); break;
    case WM_REFRESH_NODE: OnRefreshNode(reinterpret_cast<const TNaviNode*>(wParam), int(lParam)); break;
    case WM_REBUILD_INDEX: OnRebuildIndex(reinterpret_cast<const TMsgParam*>(wParam)); break;
    case WM_EXPAND_PATH: OnExpandPath(reinterpret_cast<const TNaviNode*>(wParam)); break;
    case WM_NAVI_FOCUS: OnNaviFocus(); break;
    case WM_OPEN_FUNCTION_ID: OnOpenFunctionId(int(wParam)); break;
    case WM_FORM_READY: OnFormReady(); break;
    default: break;
    }
}

// ---- Images and helpers

void TNaviBaseForm::SetFunctionImages()
{
    // Folders of functions and the functions themselves, from the desktop's icon theme.
    const QIcon folder = ThemeIcon("folder", QStyle::SP_DirIcon);
    const QIcon function = ThemeIcon("text-x-generic", QStyle::SP_FileIcon);
    // An item counts as a folder when it has children in the tree, so a folder row without any
    // gets the function icon.
    for (QTreeWidgetItemIterator it(tvTreeComp); *it; ++it)
        (*it)->setIcon(0, (*it)->childCount() > 0 ? folder : function);
}

void TNaviBaseForm::SetIndexNodeImage(QTreeWidgetItem* node)
{
    // Made once for the run (and never destroyed after the application).
    static const QIcon* icon = new QIcon(ThemeIcon("folder", QStyle::SP_DirIcon));
    node->setIcon(0, *icon);
}

namespace {

// A person: head and shoulders in the colour on a transparent 16 by 16 square.
QPixmap PersonPicture(const QColor& color)
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(150));
    painter.setBrush(color);
    painter.drawEllipse(QRectF(5, 1, 6, 6));
    painter.drawRoundedRect(QRectF(2.5, 8, 11, 7.5), 3, 3);
    return picture;
}

} // namespace

QIcon TNaviBaseForm::PersonNodeIcon(const QString& xbm)
{
    // Made once for the run (and never destroyed after the application). Male and female have
    // pictures of their own; a selected person shows the same selected picture.
    static const QIcon* icons = [] {
        const QPixmap selected = PersonPicture(QColor(0x2e, 0x9e, 0x3e));
        auto* made = new QIcon[2];
        made[0].addPixmap(PersonPicture(QColor(0x2f, 0x6f, 0xd8)), QIcon::Normal);
        made[1].addPixmap(PersonPicture(QColor(0xe0, 0x4f, 0x8f)), QIcon::Normal);
        for (int i = 0; i < 2; ++i)
            made[i].addPixmap(selected, QIcon::Selected);
        return made;
    }();
    // Only "0" gives the first picture. Any other value, an empty one included, gives the second.
    return icons[xbm == QLatin1String("0") ? 0 : 1];
}

void TNaviBaseForm::SetPersonNodeImage(QTreeWidgetItem* node, const QString& xbm)
{
    node->setIcon(0, PersonNodeIcon(xbm));
}

// Null for no item as well as for an item of another type, so currentItem() can be passed
// unchecked. The pointer leads into the item and ends with it, which is why callers copy the
// record before they change the tree.
const TNaviNode* TNaviBaseForm::IndexNode(QTreeWidgetItem* item)
{
    return item && item->type() == TIndexItem::kType ? &static_cast<TIndexItem*>(item)->Node : nullptr;
}

const TBaseTreeNode* TNaviBaseForm::FunctionNode(QTreeWidgetItem* item)
{
    return item && item->type() == TFunctionItem::kType ? &static_cast<TFunctionItem*>(item)->Node : nullptr;
}

// Searches the whole function tree in its order. An id that stands in several branches gives the
// first of them.
QTreeWidgetItem* TNaviBaseForm::FindFunctionItem(int nodeId) const
{
    for (QTreeWidgetItemIterator it(tvTreeComp); *it; ++it) {
        if (FunctionNode(*it) && FunctionNode(*it)->NodeId == nodeId)
            return *it;
    }
    return nullptr;
}

// Tells whether the tab is offered at all, not whether it is the one in front.
bool TNaviBaseForm::IndexTabVisible() const
{
    return pgcNavi->isTabVisible(pgcNavi->indexOf(tabTreeData));
}

void TNaviBaseForm::SetIndexTabVisible(bool visible)
{
    pgcNavi->setTabVisible(pgcNavi->indexOf(tabTreeData), visible);
}

void TNaviBaseForm::SetFunctionTabVisible(bool visible)
{
    pgcNavi->setTabVisible(pgcNavi->indexOf(tabTreeComp), visible);
}

// Without a panel this is false and PanelPageCount gives 0, so an opening then finds nothing to
// close.
bool TNaviBaseForm::PanelVisible() const
{
    return m_panel && m_panel->PanelVisible();
}

int TNaviBaseForm::PanelPageCount() const
{
    return m_panel ? m_panel->PageCount() : 0;
}
