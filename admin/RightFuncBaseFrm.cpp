/*
 * Shows the functions that can be handed out and the functions a target holds as two trees, and
 * stores the second one as grant rows. FuncTree builds, changes and reads the trees without
 * knowing any page; the form connects these rules to actions and server calls. LoadTree fills a
 * tree from a server answer, granting and revoking then touch only the right-hand tree and set
 * Modified, and SaveData turns that tree into changes to the stored rows. Derived pages supply the
 * target through virtual methods, and set TableName and place the buttons in their constructors.
 */
#include "admin/RightFuncBaseFrm.h"

#include "admin/RightGrants.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/WaitCursor.h"
#include "core/widgets/StdCtrlUtils.h"
#include "protocol/Admin.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/PickTree.h"

#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace rf = protocol::open_sys_right_func;

namespace FuncTree {

namespace {

QString RightTrimmed(QString text)
{
    // The empty test has to come first, since back() may not be called on an empty string. A
    // caption made only of blanks ends up empty; leading blanks stay.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// Folders and leaves as the trees show them.
void SetImages(QTreeWidgetItem* node)
{
    // Whether a node is a folder is judged by the children it has at this moment, so the tree must
    // be complete before this runs.
    node->setIcon(0, StandardIcon(node->childCount() > 0 ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
    for (int i = 0; i < node->childCount(); ++i)
        SetImages(node->child(i));
}

// Copies one node without its children. With a null parent the copy becomes a top-level node of
// tree; otherwise tree is not used. In both cases Qt places it last on its level.
QTreeWidgetItem* CopyNode(const QTreeWidgetItem* source, TPickTree* tree, QTreeWidgetItem* parent)
{
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(0, source->text(0));
    node->setData(0, Qt::UserRole, source->data(0, Qt::UserRole));
    node->setIcon(0, source->icon(0));
    return node;
}

void CopyChildren(const QTreeWidgetItem* source, TPickTree* tree, QTreeWidgetItem* target)
{
    // CopyNode runs before the recursion enters the child, so a parent exists before its children
    // and the source's order is kept.
    for (int i = 0; i < source->childCount(); ++i)
        CopyChildren(source->child(i), tree, CopyNode(source->child(i), tree, target));
}

// The child of parent (nullptr: the top level) holding id.
QTreeWidgetItem* ChildWithId(QTreeWidget* tree, QTreeWidgetItem* parent, int id)
{
    // Looks at one level only and does not descend; Grant relies on this to follow a path step by
    // step.
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
        if (NodeId(child) == id)
            return child;
    }
    return nullptr;
}

void CollectIds(const QTreeWidgetItem* node, QList<int>& ids)
{
    ids << NodeId(node);
    for (int i = 0; i < node->childCount(); ++i)
        CollectIds(node->child(i), ids);
}

} // namespace

int NodeId(const QTreeWidgetItem* node)
{
    // toInt gives 0 for a code that is empty or not a number, so 0 cannot serve as the id of a
    // real function.
    return TPickTree::NodeCode(node).toInt();
}

void Build(TPickTree* tree, TClientDataSet& rows)
{
    teqa::WaitCursor wait;
    tree->setUpdatesEnabled(false);
    tree->clear();
    if (rows.Active()) {
        struct Row {
            int Id;
            QString Caption;
        };
        // Grouping by parent first lets a child's row stand before its parent's. With rows 5
        // (parent 2) and 2 (parent 0), node 2 is added at the top level and 5 below it.
        QHash<int, QList<Row>> children;
        for (rows.First(); !rows.Eof(); rows.Next())
            children[rows.FieldByName(QStringLiteral("PARENT_FOLDER_ID"))->AsInteger()].append(
                {rows.FieldByName(QStringLiteral("CPN_ID"))->AsInteger(), RightTrimmed(FieldText(rows, "CPN_NM"))});
        QSet<int> added; // a parent loop in the rows adds each node once
        // A std::function because the lambda calls itself. It starts from parent 0, so rows whose
        // chain of parents does not lead up to 0 are not reached and do not appear.
        std::function<void(QTreeWidgetItem*, int)> addChildren = [&](QTreeWidgetItem* parent, int parentId) {
            for (const Row& r : children.value(parentId)) {
                if (added.contains(r.Id))
                    continue;
                // Marked before the recursion, so a descendant that lists this id as its own child
                // skips it instead of recursing without end.
                added.insert(r.Id);
                addChildren(TPickTree::AddNode(tree, parent, r.Caption, QString::number(r.Id), 2), r.Id);
            }
        };
        addChildren(nullptr, 0);
    }
    // Icons wait until all nodes are in place, because a node is still childless when it is added.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        SetImages(tree->topLevelItem(i));
    tree->setUpdatesEnabled(true);
}

void Grant(const QTreeWidgetItem* selected, TPickTree* target)
{
    // Ids are compared from the top level down, because the nodes of the two trees are different
    // objects. selected must not be null: an empty path would leave found null below.
    QList<const QTreeWidgetItem*> path; // the top-level ancestor first
    for (const QTreeWidgetItem* n = selected; n; n = n->parent())
        path.prepend(n);
    QTreeWidgetItem* found = nullptr;
    qsizetype i = 0;
    for (; i < path.size(); ++i) {
        QTreeWidgetItem* next = ChildWithId(target, found, NodeId(path[i]));
        if (!next)
            break;
        found = next;
    }
    // The whole path exists already, so the old children are removed first; otherwise CopyChildren
    // would add the same functions a second time.
    if (i == path.size())
        qDeleteAll(found->takeChildren());
    // Adds the missing rest of the path. For path 1/4/9 and a target holding only 1, the search
    // stops at i = 1, then 4 is added under 1 and 9 under 4, without the other children of 1 or 4.
    for (; i < path.size(); ++i)
        found = CopyNode(path[i], target, found);
    CopyChildren(selected, target, found);
}

void Revoke(QTreeWidgetItem* node)
{
    while (node) {
        // The parent must be read before the delete. Deleting an item takes it out of its parent,
        // so childCount below already excludes it. Revoking 9 in 1/4/9 also removes 4 if 9 was its
        // only child, and 1 if 4 was. A null node does nothing.
        QTreeWidgetItem* parent = node->parent();
        delete node;
        node = parent && parent->childCount() == 0 ? parent : nullptr;
    }
}

QList<int> Ids(const QTreeWidget* tree)
{
    QList<int> ids;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        CollectIds(tree->topLevelItem(i), ids);
    return ids;
}

void ApplyDelta(TClientDataSet& rows, const QList<int>& ids, const QString& appId,
                const std::function<void(TClientDataSet&)>& fillNew)
{
    QList<RightGrants::Key> wanted;
    for (int id : ids)
        wanted.append({QString::number(id)});
    // Only CPN_ID identifies a row here, so rows must hold the grants of a single target. With 1,
    // 2, 3 stored and 2, 3, 4 wanted, row 1 is deleted, row 4 is appended and the others stay
    // untouched.
    RightGrants::SyncRows(rows, {QStringLiteral("CPN_ID")}, wanted, [&](TClientDataSet& r, const RightGrants::Key&) {
        r.FieldByName(QStringLiteral("APP_ID"))->SetAsString(appId);
        fillNew(r);
    });
}

} // namespace FuncTree

TRightFuncBaseForm::TRightFuncBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const QString& AAppCaption)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    pnlButton->hide(); // the page's own buttons stand between the trees

    auto* body = new QWidget(pnlMain);
    auto* row = new QHBoxLayout(body);
    pnlMain->layout()->addWidget(body);

    auto* left = new QWidget(body);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(AAppCaption, left));
    tvAppFunc = new TPickTree(left);
    tvAppFunc->setObjectName(QStringLiteral("tvAppFunc"));
    leftLayout->addWidget(tvAppFunc, 1);
    row->addWidget(left, 1);

    pnlActions = new QWidget(body);
    auto* actions = new QVBoxLayout(pnlActions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addStretch(1);
    row->addWidget(pnlActions);

    splRight = new QSplitter(Qt::Vertical, body);
    auto* own = new QWidget(splRight);
    auto* ownLayout = new QVBoxLayout(own);
    ownLayout->setContentsMargins(0, 0, 0, 0);
    lblYHGN = new QLabel(QStringLiteral("用户功能"), own);
    ownLayout->addWidget(lblYHGN);
    tvUserFunc = new TPickTree(own);
    tvUserFunc->setObjectName(QStringLiteral("tvUserFunc"));
    ownLayout->addWidget(tvUserFunc, 1);
    splRight->addWidget(own);
    row->addWidget(splRight, 1);

    const auto hasNodes = [](const QTreeWidget* t) { return t->topLevelItemCount() > 0; };
    // The test for a current item comes first because the id is read from it. MayHold is asked
    // again here, so the action follows the target as well as the selected function.
    actAdd = AddPageAction(QStringLiteral("授权"), QStringLiteral("将功能授权给用户"), &TRightFuncBaseForm::actAddExecute,
                           [this] { return tvAppFunc->currentItem() && MayGrant() && MayHold(FuncTree::NodeId(tvAppFunc->currentItem())); });
    actDel = AddPageAction(QStringLiteral("不授权"), QStringLiteral("取消功能授权给用户"), &TRightFuncBaseForm::actDelExecute,
                           [this, hasNodes] { return hasNodes(tvAppFunc) && hasNodes(tvUserFunc) && tvUserFunc->currentItem(); });
    EnableWhen(actSave, [this, hasNodes] { return Modified && hasNodes(tvAppFunc); });
    actReturn = AddPageAction(QStringLiteral("返回"), QStringLiteral("返回上一个窗体"), [this] {
        // A true answer means the page must stay as it is, so neither TargetPage nor the page
        // changes.
        if (AskSaveOnNodeChange(true))
            return;
        TargetPage = 0;
        SwitchPage();
    });
    AddTreeMenu(tvUserFunc, actExpand, actCollap);
    // The enabling rules read the current items of both trees, so a new selection in either has to
    // evaluate them again.
    for (TPickTree* tree : {tvAppFunc, tvUserFunc})
        connect(tree, &QTreeWidget::currentItemChanged, this, [this] { UpdateActions(); });
}

QPushButton* TRightFuncBaseForm::AddButton(QAction* AAction)
{
    auto* layout = static_cast<QVBoxLayout*>(pnlActions->layout());
    QPushButton* button = ActionButton(AAction, pnlActions);
    // The constructor ends the column with a stretch. Inserting before the last item keeps that
    // stretch below the buttons, which stack in the order of the calls.
    layout->insertWidget(layout->count() - 1, button);
    return button;
}

void TRightFuncBaseForm::AddTreeMenu(TPickTree* ATree, QAction*& AExpand, QAction*& ACollapse)
{
    const auto run = [ATree](bool expand) {
        ATree->setUpdatesEnabled(false);
        expand ? ATree->expandAll() : ATree->collapseAll();
        ATree->setUpdatesEnabled(true);
    };
    const auto hasNodes = [ATree] { return ATree->topLevelItemCount() > 0; };
    AExpand = AddPageAction(QStringLiteral("展开"), QString(), [run] { run(true); }, hasNodes);
    ACollapse = AddPageAction(QStringLiteral("收缩"), QString(), [run] { run(false); }, hasNodes);
    // With this policy Qt builds the pop-up menu from the widget's own actions, so adding them to
    // the tree is enough.
    ATree->setContextMenuPolicy(Qt::ActionsContextMenu);
    ATree->addActions({AExpand, ACollapse});
}

void TRightFuncBaseForm::AfterOpen()
{
    TManBaseNormalForm::AfterOpen();
    if (ControlPanel)
        ShowDataStatus(ControlPanel, QStringLiteral("正常"), 0, 0, 0);
}

QByteArray TRightFuncBaseForm::CallRightFunc(int AOp, const QString& A, const QString& B)
{
    return teqa::openProc(rf::Proc, AOp,
                          protocol::Values<rf::Proc>{{"school", SchoolValue()}, {"app", UserData.AppId}, {"a", A}, {"b", B}});
}

void TRightFuncBaseForm::LoadTree(TPickTree* ATree, int AOp, const QString& A)
{
    TClientDataSet rows;
    rows.SetData(CallRightFunc(AOp, A));
    FuncTree::Build(ATree, rows);
}

void TRightFuncBaseForm::actAddExecute()
{
    FuncTree::Grant(tvAppFunc->currentItem(), tvUserFunc);
    // A folder granted whole leaves out what the target may not hold.
    QList<QTreeWidgetItem*> refused;
    for (QTreeWidgetItemIterator it(tvUserFunc); *it; ++it)
        if (!MayHold(FuncTree::NodeId(*it)))
            refused.append(*it);
    for (QTreeWidgetItem* node : refused)
        FuncTree::Revoke(node);
    Modified = true;
}

void TRightFuncBaseForm::actDelExecute()
{
    FuncTree::Revoke(tvUserFunc->currentItem());
    tvUserFunc->setFocus();
    Modified = true;
}

void TRightFuncBaseForm::SaveData()
{
    // The stored rows are fetched at save time rather than kept from loading, so the difference is
    // taken against what the server holds now. RowsOp and RowsArg must name the same target that
    // the right-hand tree shows.
    TClientDataSet rows;
    rows.SetData(CallRightFunc(RowsOp(), RowsArg()));
    FuncTree::ApplyDelta(rows, FuncTree::Ids(tvUserFunc), UserData.AppId, [this](TClientDataSet& r) { FillNewRow(r); });
    RemoteServerDataModule->SaveClientData(TableName, rows, SysInfo.AppId, true, QString());
    Modified = false;
}

// The trees load again with the next node.
void TRightFuncBaseForm::CancelData()
{
    Modified = false;
}

bool TRightFuncBaseForm::IsModified() { return Modified; }
