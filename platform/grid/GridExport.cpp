/*
 * Turns the grid's shown columns into a TExportTable and, once the dataset is known to be active,
 * passes it to the writer that fits the chosen format.
 */
#include "platform/grid/GridExport.h"

#include "platform/grid/DBGridEh.h"

TExportTable GridExportColumns(TDBGridEh& grid)
{
    TExportTable table;
    table.DataSet = grid.DataSet();
    for (int column : grid.ShownColumns()) {
        TColumnEh* c = grid.Column(column);
        TField* f = c->Field();
        // A column bound to no field has no values to write, so it is dropped together with its
        // title.
        if (!f) continue;
        switch (f->DataType()) {
        // continue acts on the for loop, not the switch: the column is skipped. Kinds not listed,
        // memos among them, reach default and are kept.
        case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: continue;
        default: break;
        }
        table.Columns.append({grid.Model()->ColumnCaption(column), f, grid.columnWidth(column)});
    }
    return table;
}

void ExportDBGridEhToFile(TDBGridEh& grid, TGridExportFormat format, const QString& fileName)
{
    TClientDataSet* ds = grid.DataSet();
    // Tested before a writer is called, so a missing or closed dataset leaves the target file
    // untouched.
    if (!ds || !ds->Active()) throw AppError(QStringLiteral("Dataset is not active"));
    const TExportTable table = GridExportColumns(grid);
    switch (format) {
    case TGridExportFormat::Excel: WriteXlsxSheet(table, fileName); break;
    case TGridExportFormat::Text: WriteDelimitedText(table, fileName, QLatin1Char('\t')); break;
    case TGridExportFormat::Csv: WriteDelimitedText(table, fileName, QLatin1Char(',')); break;
    case TGridExportFormat::Html: WriteHtmlTable(table, fileName); break;
    case TGridExportFormat::Rtf: WriteRtfTable(table, fileName); break;
    }
}
