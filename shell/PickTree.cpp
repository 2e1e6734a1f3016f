/*
 * Provides a tree that reports a click only when the left button went down and came up on the same
 * node, together with the server call that queries tree data and the labelling of user rows. Each
 * item carries its code and a fetched mark as item data in column 0, so the static helpers work
 * from the item alone. A press stores the node and arms the click; the release compares, clears
 * that state and only then emits.
 */
#include "shell/PickTree.h"
#include "core/ProcCall.h"
#include "protocol/Shell.h"

#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

namespace {
constexpr int kCodeRole = Qt::UserRole;
constexpr int kFetchedRole = Qt::UserRole + 1;
} // namespace

TPickTree::TPickTree(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    header()->hide();
    // Whole captions: the column grows with its widest text and the tree scrolls sideways.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Double clicks go out as NodeDoubleClicked; with the default setting they would also expand
    // or collapse the node.
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QTreeWidgetItem* TPickTree::AddNode(TPickTree* tree, QTreeWidgetItem* parent, const QString& caption,
                                    const QString& code, int image)
{
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    node->setText(0, caption);
    node->setData(0, kCodeRole, code);
    // Images 0 and 1 give the folder icon, 2 and above the file icon.
    node->setIcon(0, StandardIcon(image >= 2 ? QStyle::SP_FileIcon : QStyle::SP_DirIcon));
    return node;
}

QString TPickTree::NodeCode(const QTreeWidgetItem* node)
{
    return node ? node->data(0, kCodeRole).toString() : QString();
}

bool TPickTree::Fetched(const QTreeWidgetItem* node)
{
    // Children alone prove a fetch. The mark is needed for a node whose fetch brought none, which
    // would otherwise look unfetched each time.
    return node && (node->childCount() > 0 || node->data(0, kFetchedRole).toBool());
}

void TPickTree::SetFetched(QTreeWidgetItem* node)
{
    node->setData(0, kFetchedRole, true);
}

int TPickTree::Level(const QTreeWidgetItem* node)
{
    int level = 0;
    // Counts the parents: a top node is 0, its grandchild 2. A null node also gives 0.
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

QTreeWidgetItem* TPickTree::TopAncestor(QTreeWidgetItem* node)
{
    while (node && node->parent())
        node = node->parent();
    return node;
}

QTreeWidgetItem* TPickTree::HitNode(const QPoint& pos) const
{
    QTreeWidgetItem* node = itemAt(pos);
    // The item's own rectangle starts after the indentation: a press on an expand button misses it.
    if (node && visualItemRect(node).contains(pos))
        return node;
    return nullptr;
}

void TPickTree::mousePressEvent(QMouseEvent* event)
{
    // Recorded before the base class handles the press, because that may change the current item
    // and emit signals, whose slots can already ask ClickArmed().
    m_pressed = HitNode(event->position().toPoint());
    m_armed = m_pressed != nullptr && event->button() == Qt::LeftButton;
    QTreeWidget::mousePressEvent(event);
}

void TPickTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    QTreeWidgetItem* node = HitNode(event->position().toPoint());
    // Pressing on one node and releasing on another is no click, nor is a press with another
    // button. The state is cleared before the signal, so a slot that opens a dialog leaves nothing
    // armed behind.
    const bool click = m_armed && node != nullptr && node == m_pressed;
    m_armed = false;
    m_pressed = nullptr;
    if (click)
        emit NodeClicked(node);
}

void TPickTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    if (QTreeWidgetItem* node = HitNode(event->position().toPoint()))
        emit NodeDoubleClicked(node);
}

QByteArray CallQueryTreeProc(const QString& Address, const QString& AppId, int Op, const QString& Code1,
                             const QString& Code2)
{
    if (RemoteServerDataModule == nullptr)
        throw AppError(QStringLiteral("服务器数据模块不存在"));
    const protocol::Procedure& tree = protocol::pub_open_query_tree::Proc;
    return RemoteServerDataModule->OpenServerProc(tree, teqa::sessionParams(tree, Op, {Code1, Code2, QString()}),
                                                  AppId.isEmpty() ? SysInfo.AppId : AppId, Address);
}

void LabelPickUserFields(TClientDataSet& Users)
{
    const QList<QPair<const char*, const char*>> labels{
        {"ID", "用户ID"}, {"USER_FULL_NM", "用户姓名"}, {"USER_NM", "登录名"}, {"USERLXSM", "用户类型"}};
    for (const auto& l : labels) {
        // A field the dataset lacks is skipped, so the same labels serve results with fewer
        // columns.
        if (TField* f = Users.FindField(QLatin1String(l.first)))
            f->SetDisplayLabel(QString::fromUtf8(l.second));
    }
    for (const char* hidden : {"USER_ID", "USERLXM"}) {
        if (TField* f = Users.FindField(QLatin1String(hidden)))
            f->SetVisible(false);
    }
}
