#include "graduation/ByGridUi.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEh.h"
#include "shell/ManBaseNormalFrm.h"
#include "shell/PageDesc.h"

#include <QBoxLayout>
#include <QLabel>

void PutButtonsBesideGrid(TManBaseNormalForm& APage, QWidget* AGrid)
{
    QWidget* sheet = AGrid->parentWidget();
    auto* column = static_cast<QBoxLayout*>(sheet->layout());
    const int at = column->indexOf(AGrid);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    // The hint gets the grid's width to wrap in; beside the buttons it had none and grew tall.
    APage.lblInfo->setParent(sheet);
    column->insertWidget(at, APage.lblInfo);
    column->removeWidget(AGrid);
    column->insertLayout(at + 1, row, 1);
    row->addWidget(AGrid, 1);
    auto* buttons = static_cast<QBoxLayout*>(APage.pnlFunc->layout());
    buttons->setDirection(QBoxLayout::TopToBottom);
    buttons->addStretch(1);
    APage.pnlFunc->setParent(sheet);
    row->addWidget(APage.pnlFunc);
    APage.pnlButton->hide();
}

void ShowClassRows(TManBaseNormalForm& APage, TClientDataSet& ADataSet, const teqa::PageDesc& ADesc, const QByteArray& APacket)
{
    ADataSet.SetData(APacket);
    teqa::applyFieldDesc(ADesc, ADataSet);
    // The packet brought new fields: the grid's columns and the page's hooks follow them.
    if (APage.EditSource)
        APage.SetDataSource(APage.EditSource);
    if (ADataSet.IsEmpty())
        ADataSet.Close();
    else
        ADataSet.First();
}
