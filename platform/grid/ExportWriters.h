#pragma once
// The file writers behind the grid's export dialog and the dataset export routines (UtilDbFile).
// A writer reads the rows of the dataset's view by position (no cursor moves) and produces the
// whole file under a temporary name in the target's folder; only a completely written file
// replaces the target. Failures raise AppError and leave the target as it was.
//
// Layouts
//   delimited text  UTF-8 with a byte-order mark; line 1 the titles, then one line per row; every
//                   value in double quotes (quotes doubled), joined by the delimiter; CR LF.
//   HTML            UTF-8 with a byte-order mark and a declared charset; titles and values escaped;
//                   <table border = "1" rows = "N" ...>, a yellow title row, one <tr> per row,
//                   empty cells "&nbsp", currency as currency with two decimals.
//   RTF             7-bit text (other characters as \uN escapes): one table, bold title row.
//   xlsx            sheet "Sheet1" (or the name given): row 1 the titles (below a caption row
//                   where one is given), then the rows; numbers as
//                   numbers, every other value as a string cell (never a formula); columns of text
//                   fields are text-formatted, so that values typed later stay text too.
//   dbf             see WriteDbfTable.
#include "platform/dataset/ClientDataSet.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TExportColumn {
    QString Title;
    TField* Field = nullptr;
    int WidthPixels = 0; // 0: from the field's display width
};

struct TExportTable {
    TClientDataSet* DataSet = nullptr;
    QList<TExportColumn> Columns;
};

// The columns the dataset routines export: every visible field that is neither binary nor memo,
// in field order, titled by the display label.
TExportTable DataSetTextColumns(TClientDataSet& dataSet);

// Called for every title cell (row 1) and data cell (rows from 2); columns count from 1.
// The text is escaped after the call; the attributes are written as given.
using THtmlCellFormatter =
    std::function<void(int row, QString& cellText, QString& cellAttributes, const QString& fieldName, int column)>;

void WriteDelimitedText(const TExportTable& table, const QString& fileName, QChar delimiter);
void WriteHtmlTable(const TExportTable& table, const QString& fileName, const QStringList& header = QStringList(),
                    const QStringList& footer = QStringList(), const THtmlCellFormatter& format = THtmlCellFormatter());
void WriteRtfTable(const TExportTable& table, const QString& fileName);
struct TXlsxSheetOptions {
    QString SheetName; // empty: "Sheet1"; otherwise cut to Excel's rule for sheet names
    // Called after each data row with the number of rows written; true stops the writer, which
    // then ends with SilentAbort and leaves the target as it was.
    std::function<bool(int rowsWritten)> RowWritten;
    // Titles "a|b|c" in as many rows as the deepest has, as a grid of several title lines shows
    // them: neighbouring columns under the same leading parts share one merged cell, and a
    // column's last part reaches down to the data.
    bool MultiTitle = false;
    // Set: row 1 holds it (a report's own title), merged over the columns; the titles follow.
    QString Caption;
};
void WriteXlsxSheet(const TExportTable& table, const QString& fileName, const TXlsxSheetOptions& options = {});

// A FoxPro table of every visible field of the kinds string, small integer, integer, word,
// Boolean, float, BCD, date, time, date-time, auto-increment, wide string and large integer, in
// field order. Names are cut to 10 characters and made unique; text columns hold the field's
// size in characters (UTF-8, code page file "UTF-8"); dates and times are text ("yyyy/MM/dd",
// "hh:mm:ss"). The shared progress window ("正在导出数据") counts the rows; stopping it keeps the
// rows written so far and ends with SilentAbort. An existing target that cannot be replaced fails
// with "创建失败! 文件(%s)已存在且正被使用" and nothing is written.
void WriteDbfTable(TClientDataSet& dataSet, const QString& fileName);

// The dbf column names for a list of field names (cut to 10 characters, unique ignoring case).
QStringList DbfColumnNames(const QStringList& fieldNames);

// Excel's rule for sheet names applied to a caption: at most 31 characters, each of []:*?/\ and
// control characters replaced by "_", no quote at either end; "Sheet1" when nothing is left.
QString ExcelSheetName(const QString& caption);

// Replaces the extension of the file name (".csv"); a name without one gets it added.
QString ChangeFileExt(const QString& fileName, const QString& extension);
