/*
 * Lets the user choose items by moving them between two lists, lbSrc with what is on offer and
 * lbSel with what is chosen. Offer fills the first list, and ChosenFields reads the second.
 * Buttons, double-clicks and drags all end in the shared helpers MoveSelectedItems and
 * MoveAllItems. The field name travels as the entry's user data, so ChosenFields depends on the
 * moves keeping it.
 */
#include "exchange/ImportItemPicker.h"

#include "core/widgets/StdCtrlUtils.h"

#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>
#include <tuple>

namespace {

// Climbs through all ancestors because QTabWidget keeps its pages in an inner stacked widget and
// is therefore not their direct parent. Answers null for a null page or one outside any tab
// widget.
QTabWidget* PagesOf(QWidget* page)
{
    for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* pages = qobject_cast<QTabWidget*>(w))
            return pages;
    return nullptr;
}

} // namespace

TImportItemList::TImportItemList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // After a drag that ends as a move, Qt's item view removes the dragged rows itself. Copying by
    // default leaves the moving to dropEvent.
    setDefaultDropAction(Qt::CopyAction);
}

// Accepts only a drag that began in the other list with something selected. Drags within the same
// list or from another program are refused.
bool TImportItemList::FromPartner(const QDropEvent* event) const
{
    return Partner && event->source() == Partner && !Partner->selectedItems().isEmpty();
}

void TImportItemList::dragEnterEvent(QDragEnterEvent* event)
{
    if (FromPartner(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TImportItemList::dragMoveEvent(QDragMoveEvent* event)
{
    if (FromPartner(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TImportItemList::dropEvent(QDropEvent* event)
{
    if (!FromPartner(event)) {
        event->ignore();
        return;
    }
    // The base class's drop handling is not called, as it would insert a second set of entries
    // from the drag's data.
    MoveSelectedItems(Partner, this);
    // Moved here already: the source must not remove them again.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

TImportItemPicker::TImportItemPicker(QWidget* ACommon, const QString& ACaption)
{
    setObjectName(QStringLiteral("tabField"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("可供导入的项目:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("待导入的项目:"), this), 0, 2);
    lbSrc = new TImportItemList(this);
    lbSrc->setObjectName(QStringLiteral("lbSrc"));
    lbSel = new TImportItemList(this);
    lbSel->setObjectName(QStringLiteral("lbSel"));
    // Each list must know the other before a drag can work, since FromPartner refuses everything
    // while Partner is null.
    lbSrc->Partner = lbSel;
    lbSel->Partner = lbSrc;
    grid->addWidget(lbSrc, 1, 0);
    grid->addWidget(lbSel, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    // Holds the address of each button member so that the loop can create the button and store it.
    // The moves capture this and read the lists only when clicked.
    const std::tuple<QPushButton**, const char*, const char*, std::function<void()>> moves[] = {
        {&spdAdd, "spdAdd", ">", [this] { MoveItems(lbSrc, lbSel, false); }},
        {&spdAddAll, "spdAddAll", ">>", [this] { MoveItems(lbSrc, lbSel, true); }},
        {&spdDel, "spdDel", "<", [this] { MoveItems(lbSel, lbSrc, false); }},
        {&spdDelAll, "spdDelAll", "<<", [this] { MoveItems(lbSel, lbSrc, true); }}};
    for (const auto& [member, name, text, move] : moves) {
        *member = new QPushButton(QLatin1String(text), this);
        (*member)->setObjectName(QLatin1String(name));
        (*member)->setFixedWidth(40);
        connect(*member, &QPushButton::clicked, this, move);
        buttons->addWidget(*member);
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, 1, 1);
    // A plain double-click has already selected its entry, so moving the selection is enough.
    connect(lbSrc, &QListWidget::itemDoubleClicked, this, [this] { MoveItems(lbSrc, lbSel, false); });
    connect(lbSel, &QListWidget::itemDoubleClicked, this, [this] { MoveItems(lbSel, lbSrc, false); });
    // addTab makes the tab widget the picker's owner. If ACommon lies in none, no page is added
    // and ownership stays with the caller.
    if (QTabWidget* pages = PagesOf(ACommon))
        pages->addTab(this, ACaption);
}

// The list owns the new entry. Offering a field twice shows it twice, as nothing checks for
// duplicates.
void TImportItemPicker::Offer(const QString& ACaption, const QString& AField)
{
    auto* entry = new QListWidgetItem(ACaption, lbSrc);
    entry->setData(Qt::UserRole, AField);
}

// The fields come in the order shown in lbSel, and the result is empty when nothing is chosen.
QStringList TImportItemPicker::ChosenFields() const
{
    QStringList fields;
    for (int i = 0; i < lbSel->count(); ++i)
        fields << lbSel->item(i)->data(Qt::UserRole).toString();
    return fields;
}

void TImportItemPicker::ShowPage()
{
    if (QTabWidget* pages = PagesOf(this))
        pages->setCurrentWidget(this);
}

void TImportItemPicker::MoveItems(QListWidget* AFrom, QListWidget* ATo, bool AAll)
{
    if (AAll)
        MoveAllItems(AFrom, ATo);
    else
        MoveSelectedItems(AFrom, ATo);
}
