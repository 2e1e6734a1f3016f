#pragma once
// The Excel files of the import templates and the sheet exports.
//
// Reading: TExcelSheet holds the cell texts of one worksheet of an .xlsx (read from its zip package
// with QXmlStreamReader) or .xls file (read with freexl), chosen by the file's content, not its
// name. A cell's text is what Excel's Value gives as text: strings as stored, numbers in their
// shortest form ("12", "85.5"), Booleans "TRUE"/"FALSE", dates "yyyy-MM-dd" (with " hh:mm:ss"
// when a time is part of it), errors empty. Rows and columns count from 1 as in Excel. A merged
// range answers as Excel does: its value in the top-left cell, the covered cells empty. Cells that
// carry only a format hold nothing, so rows of formatted empty cells count as empty.
//
// Writing: TXlsxBook builds a workbook in memory (sheets, text-formatted columns, widths, cells,
// drop-down lists) and writes it with libxlsxwriter; the file appears only when complete.
#include "platform/dataset/ClientDataSet.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>

struct TExcelRange {
    int FirstRow = 0, FirstCol = 0, LastRow = 0, LastCol = 0;
    bool Contains(int row, int col) const
    {
        return row >= FirstRow && row <= LastRow && col >= FirstCol && col <= LastCol;
    }
    bool operator==(const TExcelRange&) const = default;
};

// A drop-down list of a sheet (.xlsx only): its cells and, for a list written out in the rule,
// its entries; a list that refers to cells keeps Items empty.
struct TExcelListValidation {
    QList<TExcelRange> Ranges;
    QStringList Items;
};

class TExcelSheet {
public:
    QString Name;
    QList<TExcelRange> Merges;                   // as the file states them (.xlsx only)
    QList<TExcelListValidation> ListValidations; // (.xlsx only)
    QString Cell(int row, int col) const { return m_cells.value(Key(row, col)); }
    void SetCell(int row, int col, const QString& text);
    int RowCount() const { return m_rows; } // the last row that holds a value
    int ColCount() const { return m_cols; }
    // The list validation of a cell, nullptr when it has none.
    const TExcelListValidation* ListValidationAt(int row, int col) const;
    // Empties the cells that merged ranges cover.
    void ClearCoveredCells();
    // A range merged over several rows gives its value to each of those rows, in its first
    // column: a class written once beside its pupils is every one of their classes.
    void FillMergedDown();

private:
    static quint64 Key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }
    void Recount();
    QHash<quint64, QString> m_cells;
    int m_rows = 0;
    int m_cols = 0;
};

// Reads worksheet SheetIndex (from 0) of an .xlsx or .xls file. AppError "无法读取Excel文件%1" when
// the file cannot be read or has no such sheet.
TExcelSheet ReadExcelSheet(const QString& fileName, int sheetIndex = 0);

// The sheets of a workbook and the one that was active when it was saved; ActiveSheet is -1 when
// the file does not say (an .xls with several sheets: freexl cannot tell).
struct TExcelBookInfo {
    QStringList SheetNames;
    int ActiveSheet = -1;
};
TExcelBookInfo ReadExcelBookInfo(const QString& fileName);

// A cell's look beyond its column's text format: font colour, wrapped text, vertically centred.
struct TXlsxStyle {
    QColor FontColor; // invalid: the default
    bool Wrap = false;
    bool VCenter = false;
    bool FrameLeft = false, FrameTop = false, FrameRight = false, FrameBottom = false; // medium lines
    bool operator==(const TXlsxStyle&) const = default;
};

class TXlsxSheet {
public:
    QString Name = QStringLiteral("Sheet1"); // cut to Excel's 31 characters, []:*?/\ replaced
    void SetCell(int row, int col, const QString& text);
    void SetNumber(int row, int col, double value);
    void SetCellStyle(int row, int col, const TXlsxStyle& style);
    // One cell over the range holding text, in style.
    void MergeCells(int firstRow, int firstCol, int lastRow, int lastCol, const QString& text, const TXlsxStyle& style = {});
    // Column c keeps typed entries as text ("@" format).
    void SetColumnText(int col, bool text = true);
    void SetColumnWidth(int col, double characters);
    // A medium line around the range; its edge cells keep the rest of their style.
    void FrameRange(int firstRow, int firstCol, int lastRow, int lastCol);
    // A drop-down list on the cells of the range; ListText separates the items by commas. Lists
    // longer than Excel's 255 characters go to a hidden sheet that the list refers to.
    void SetCellValidationList(int firstRow, int firstCol, int lastRow, int lastCol, const QString& listText,
                               bool ignoreBlank);

private:
    friend class TXlsxBook;
    struct Cell {
        QString Text;
        double Number = 0;
        bool IsNumber = false;
        int Style = -1; // index into m_styles
    };
    struct Merge {
        TExcelRange Range;
        QString Text;
        int Style;
    };
    int StyleIndex(const TXlsxStyle& style);
    struct Column {
        bool Text = false;
        double Width = -1;
    };
    struct Validation {
        int FirstRow, FirstCol, LastRow, LastCol;
        QStringList Items;
        bool IgnoreBlank;
    };
    std::map<std::pair<int, int>, Cell> m_cells;
    std::map<int, Column> m_columns;
    QList<Validation> m_validations;
    QList<TXlsxStyle> m_styles;
    QList<Merge> m_merges;
};

class TXlsxBook {
public:
    TXlsxBook() { AddSheet(); }
    TXlsxSheet& Sheet(int index = 0) { return m_sheets[index]; } // the first is the active sheet
    TXlsxSheet& AddSheet();
    int SheetCount() const { return int(m_sheets.size()); }
    // Writes the workbook; "文件写入失败：%1" when it cannot be written.
    void SaveAs(const QString& fileName) const;

private:
    QList<TXlsxSheet> m_sheets;
};

// The title row of a dataset: sheet name := SheetName; for each visible field that is neither
// binary nor memo, in field order, column c (from 1): text-formatted when the field holds text,
// the display label in (Row, c), the display width as column width. Returns the column count.
int WriteSheetTitles(int row, TXlsxSheet& sheet, TClientDataSet& dataSet, const QString& sheetName);

// The drop-down list of the import templates' title cells (see TXlsxSheet).
void SetCellValidationList(TXlsxSheet& sheet, int firstRow, int firstCol, int lastRow, int lastCol,
                           const QString& listText, bool ignoreBlank);
