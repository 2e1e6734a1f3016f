/*
 * Turns the grid's shown columns into print columns and passes them, with the title options and
 * the grid's dataset, to the report's grid print. Build fills a report for the caller and Preview
 * shows one; both take their input from Columns and Options and stop early without an active
 * dataset.
 */
#include "platform/grid/PrintDBGridEh.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEh.h"

#include <QHeaderView>
#include <cmath>

std::vector<TGridPrintColumn> TPrintDBGridEh::Columns() const
{
    std::vector<TGridPrintColumn> out;
    if (!DBGridEh) return out;
    // Paper keeps the proportions of the screen: pixels become 0.1 mm at the screen's resolution.
    const double unitsPerPixel = 254.0 / std::max(DBGridEh->logicalDpiX(), 1);
    for (int index : DBGridEh->ShownColumns()) {
        const TColumnEh* column = DBGridEh->Column(index);
        // A column without a field has no data to print and is left out.
        if (!column || !column->Field()) continue;
        TGridPrintColumn c;
        c.FieldName = column->Field()->FieldName();
        c.Title = column->Title.Caption;
        c.Width = int(std::lround(DBGridEh->columnWidth(index) * unitsPerPixel));
        // An alignment with none of these three flags keeps the default of TGridPrintColumn.
        if (column->Alignment & Qt::AlignRight) c.Align = int(THAlign::Right);
        else if (column->Alignment & Qt::AlignHCenter) c.Align = int(THAlign::Center);
        else if (column->Alignment & Qt::AlignLeft) c.Align = int(THAlign::Left);
        out.push_back(c);
    }
    return out;
}

TGridPrintOptions TPrintDBGridEh::Options() const
{
    TGridPrintOptions options;
    options.Title = Title;
    options.Unit = Unit;
    options.Date = Date;
    options.MultiTitle = DBGridEh && DBGridEh->UseMultiTitle();
    return options;
}

bool TPrintDBGridEh::Build(TPreparedReport& out) const
{
    out.Clear();
    if (!DBGridEh || !DBGridEh->DataSetActive()) return false;
    BuildGridReport(out, *DBGridEh->DataSet(), Columns(), Options());
    return true;
}

void TPrintDBGridEh::Preview() const
{
    if (!DBGridEh || !DBGridEh->DataSetActive()) return;
    ShowGridPrint(*DBGridEh->DataSet(), Columns(), Options());
}
