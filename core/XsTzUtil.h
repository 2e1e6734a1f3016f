#pragma once
// Checks of fitness-test results typed or imported as text: whole numbers, decimals and times
// written as minutes and seconds (分'秒). The bounds are the item's MMin and MMax from the fitness
// item table; for timed items they are whole seconds. The value checks raise AppError with a
// message naming the value by the caller's label; the column checks run the same rules over one
// column of an import, rewrite accepted cells into their normal form and report the first bad
// cell through the import's cell error.
#include <QString>

#include <functional>

class TClientDataSet;

void CheckIntValue(const QString& label, const QString& value, int min, int max);
void CheckFloatValue(const QString& label, const QString& value, int min, int max);
void CheckMinSecValue(const QString& label, const QString& value, int min, int max);

// One column of a running import, as the column checks see it. Rows count from 0; FirstRow and
// FirstCol are the sheet position of row 0 and column 0, for the messages.
struct TTzImportColumns {
    int RowCount = 0;
    int FirstRow = 1;
    int FirstCol = 1;
    std::function<bool(int row)> IsSkipped;
    std::function<QString(int row, int col)> Cell;
    std::function<void(int row, int col, const QString& text)> SetCell;
    std::function<QString(int col)> Title; // the column's title without a leading "*"
    // Shows the cell (sheet positions) and raises the message; must not return.
    std::function<void(int row, int col, const QString& message)> RaiseCellError;
};

// items: the fitness item table (CSXM, MMin, MMax), searched by CSXM without regard to case; an
// item not in it gets no range test. column: 0-based; itemCode: the record field of the column.
void CheckIntColumn(TClientDataSet& items, const TTzImportColumns& sheet, int column, const QString& itemCode);
// Accepted cells become the number with one decimal ("%.1f").
void CheckFloatColumn(TClientDataSet& items, const TTzImportColumns& sheet, int column, const QString& itemCode);
// Cells are normalised to m's (full-width quote and ":" become "'", double quotes and "''"
// dropped) and rewritten so, also when the item is unknown.
void CheckMinSecColumn(TClientDataSet& items, const TTzImportColumns& sheet, int column, const QString& itemCode);
