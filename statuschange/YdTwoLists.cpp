/*
 * Builds a splitter with a list area on each side and a button column at the left edge of the
 * right panel. The constructor creates the panels, labels and pick, callers then add their grids
 * and buttons, and Spread sets the widths.
 */
#include "statuschange/YdTwoLists.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// A list's head: its caption, what it shows (stretched), the count's caption and the count.
QLabel* AddHead(QVBoxLayout* AList, QWidget* AParent, const char* ACaption, QWidget* AShown, const char* ACountCaption,
                const char* ACountName)
{
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(U(ACaption), AParent));
    head->addWidget(AShown, 1);
    head->addWidget(new QLabel(U(ACountCaption), AParent));
    auto* count = new QLabel(QStringLiteral("0"), AParent);
    count->setObjectName(QLatin1String(ACountName));
    head->addWidget(count);
    AList->addLayout(head);
    return count;
}

} // namespace

TYdTwoLists::TYdTwoLists(QWidget* AParent, const TYdTwoListsText& AText)
{
    Splitter = new QSplitter(Qt::Horizontal, AParent);
    Splitter->setObjectName(QStringLiteral("splitter"));
    Splitter->setChildrenCollapsible(false);

    SourcePanel = new QWidget(Splitter);
    SourcePanel->setObjectName(QStringLiteral("pnlSrc"));
    Source = new QVBoxLayout(SourcePanel);
    Source->setContentsMargins(0, 0, 0, 0);
    SourceName = new QLabel(SourcePanel);
    SourceName->setObjectName(QLatin1String(AText.SourceName));
    SourceCount = AddHead(Source, SourcePanel, AText.SourceCaption, SourceName, AText.CountCaption, "lblYCount");

    TargetPanel = new QWidget(Splitter);
    auto* rest = new QHBoxLayout(TargetPanel);
    rest->setContentsMargins(0, 0, 0, 0);
    Buttons = new QWidget(TargetPanel);
    Buttons->setObjectName(QStringLiteral("pnlButtons"));
    // AddButtons casts this layout to a QVBoxLayout, so the column must keep that type.
    new QVBoxLayout(Buttons);
    rest->addWidget(Buttons);
    Target = new QVBoxLayout;
    Pick = new QComboBox(TargetPanel);
    Pick->setObjectName(QLatin1String(AText.PickName));
    TargetCount = AddHead(Target, TargetPanel, AText.TargetCaption, Pick, AText.CountCaption, "lblXCount");
    rest->addLayout(Target, 1);

    // AParent must already have a layout; the splitter is added to it without a check.
    AParent->layout()->addWidget(Splitter);
}

void TYdTwoLists::AddButtons(const QList<QWidget*>& AButtons) const
{
    auto* column = static_cast<QVBoxLayout*>(Buttons->layout());
    column->addStretch(1);
    for (QWidget* button : AButtons) {
        // Buttons created for another parent are moved into the column here.
        if (button->parentWidget() != Buttons)
            button->setParent(Buttons);
        column->addWidget(button);
    }
    column->addStretch(1);
    // Tabbing goes from the column on to the pick, as the eye reads the page.
    if (!AButtons.isEmpty())
        QWidget::setTabOrder(AButtons.last(), Pick);
}

QString TYdTwoLists::PickedCode() const { return Pick->currentIndex() < 0 ? QString() : Pick->currentData().toString(); }

// The button column belongs to the right panel, so the left one gets half the width less half the
// column. With a width of 1000 and a column of 80, left is 460 and right 540, of which 460 remain
// for the list. Call it once the splitter has its real width.
void TYdTwoLists::Spread() const
{
    const int total = Splitter->width();
    const int left = total / 2 - Buttons->sizeHint().width() / 2;
    Splitter->setSizes({left, total - left});
}

