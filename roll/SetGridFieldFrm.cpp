/*
 * Shows a modal list with one checkable row per grid column and writes the ticks back to the grid
 * on OK. Rows and columns are matched purely by index, so the list must keep the grid's column
 * order. Until OK the buttons change ticks in the list alone, which is why cancelling needs no
 * undo.
 */
#include "roll/SetGridFieldFrm.h"

#include "core/forms/UiSeams.h"
#include "exchange/ExchangeUi.h"
#include "platform/grid/DBGridEh.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TSetGridFieldForm::TSetGridFieldForm(TDBGridEh* Grid, QWidget* parent) : TDialogForm(parent), m_grid(Grid)
{
    setWindowTitle(QStringLiteral("请设置显示的字段"));
    BodyLayout()->addWidget(new QLabel(QStringLiteral("1、打勾的行表示该列为显示"), Body()));
    BodyLayout()->addWidget(new QLabel(QStringLiteral("2、没有打勾的,表示该列不显示"), Body()));
    cklbField = new QListWidget(Body());
    cklbField->setObjectName(QStringLiteral("cklbField"));
    for (int i = 0; i < Grid->ColumnCount(); ++i) {
        auto* item = new QListWidgetItem(Grid->Column(i)->Title.Caption, cklbField);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Starts from the current visibility, so pressing OK at once leaves the grid as it was.
        item->setCheckState(Grid->Column(i)->Visible ? Qt::Checked : Qt::Unchecked);
    }
    BodyLayout()->addWidget(cklbField, 1);
    actAll = new QAction(QStringLiteral("全选"), this);
    actAll->setObjectName(QStringLiteral("actAll"));
    actInvert = new QAction(QStringLiteral("反选"), this);
    actInvert->setObjectName(QStringLiteral("actInvert"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ActionButton(actAll, Body()));
    buttons->addWidget(ActionButton(actInvert, Body()));
    buttons->addStretch(1);
    BodyLayout()->addLayout(buttons);
    connect(actAll, &QAction::triggered, this, [this] {
        for (int i = 0; i < cklbField->count(); ++i)
            cklbField->item(i)->setCheckState(Qt::Checked);
    });
    connect(actInvert, &QAction::triggered, this, [this] {
        for (int i = 0; i < cklbField->count(); ++i) {
            QListWidgetItem* item = cklbField->item(i);
            // Flips each row on its own: ticked, unticked, ticked becomes unticked, ticked,
            // unticked.
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    });
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

void TSetGridFieldForm::actOkExecute()
{
    // The second bound keeps the index inside the grid should it have fewer columns now than when
    // the list was built.
    for (int i = 0; i < cklbField->count() && i < m_grid->ColumnCount(); ++i)
        m_grid->Column(i)->Visible = cklbField->item(i)->checkState() == Qt::Checked;
    // Called once after all flags are set, so the grid is told of the whole change together.
    m_grid->ColumnsChanged();
    accept();
}

int ShowSetGridField(TDBGridEh* Grid)
{
    TSetGridFieldForm form(Grid);
    UiSeams::ExecModal(form);
    return 0;
}
