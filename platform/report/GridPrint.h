#pragma once
// Grid print: a prepared report made from a grid's shown columns and its dataset's rows: the title,
// a line with the unit the list is of and the date, and the column titles on every page ("a|b|c" titles become headers over several levels, equal
// leading parts of neighbouring columns merged into one cell), ruled cells, "第 n 页 共 m 页" at the
// foot. When the columns are wider than a portrait page the paper turns; when they are wider than
// a landscape page too they shrink to fit (the text wraps). The grid hands a plain description of
// its columns, so this unit does not depend on the grid.
#include "platform/report/PreparedReport.h"

#include <QString>
#include <vector>

class TClientDataSet;

struct TGridPrintColumn {
    QString FieldName;
    QString Title;   // "a|b|c": the levels from the top; empty: the field's display label
    int Width = 0;   // 0.1 mm; 0: from the field's display width and the title
    int Align = -1;  // a THAlign; -1: numbers right, everything else left
};

struct TGridPrintOptions {
    QString Title;
    QString Unit; // under the title at the table's left: whose list it is ("学校：..."); may be empty
    QString Date; // on the same line at the table's right ("日期：..."); may be empty
    bool MultiTitle = true;    // "|" divides a title into levels
    QString Paper = QStringLiteral("A4");
    bool Landscape = false;    // always landscape
    bool AutoLandscape = true; // landscape when the columns do not fit across a portrait page
    int LeftMargin = 100, TopMargin = 100, RightMargin = 100, BottomMargin = 100;
    TReportFont Font = [] {
        TReportFont f;
        f.Size = 9;
        return f;
    }();
};

// Lays the rows of data (all of them, in the current order; the cursor is put back) out into out
// (cleared first). AppError for a column whose field does not exist.
void BuildGridReport(TPreparedReport& out, TClientDataSet& data, const std::vector<TGridPrintColumn>& columns,
                     const TGridPrintOptions& options = TGridPrintOptions());

// Builds the report and shows it in the preview window ("预览") modally.
void ShowGridPrint(TClientDataSet& data, const std::vector<TGridPrintColumn>& columns,
                   const TGridPrintOptions& options = TGridPrintOptions());
