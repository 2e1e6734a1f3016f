#pragma once
// The import engine: the columns an import accepts (field list), the template sheet's title row
// and data block read into memory (Excel list), the checks of every cell by its check kind and the
// turning of code-table texts into codes. One TImportRun holds everything of one import; the
// engine reads the in-memory template sheet and reaches the user only through TImportUi.
//
// Rows and columns in messages are sheet positions counted from 1. A failing check raises
// AppError with its message after showing the cell (TImportUi::ShowCell); a cancel or
// "终止导入" raises SilentAbort.
#include "platform/office/ExcelFiles.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;

namespace ImportItems {

// The check kind of a column (the Tag of the target dataset's field).
enum TImportFieldKind : int {
    ikNotImported = -1,
    ikNone = 0,
    ikYesNo = 1,
    ikCode = 2,
    ikDate = 3,
    ikNumber = 4,
    ikInteger = 5,
    ikDigits = 6,
    ikCodeText = 7,
    ikPhone = 8,
    ikClass = 9,
    ikHkCounty = 10,
    ikTownship = 11,
    ikCommunity = 12,
    ikRegion = 13,
    ikSchool = 14,
    ikAttendanceUnit = 16,
    ikZeroOrValue = 17,
    ikPercent = 18,
    ikNotImported2 = 110,
};

inline bool IsImportedKind(int kind) { return kind != ikNotImported && kind != ikNotImported2; }

class TFieldItem {
public:
    QString FieldName;
    QString Title;
    int Kind = ikNone;
    int Length = 0;
    bool Required = false;
    bool IsKey = false;
    QString DefaultValue;
    bool Editable = true;
};

class TFieldList {
public:
    void Clear() { m_items.clear(); }
    int Count() const { return int(m_items.size()); }
    TFieldItem* Items(int index) const;
    TFieldItem* Add(const QString& fieldName, const QString& title, const QString& defaultValue, int kind, int length,
                    bool required, bool isKey, bool editable);
    // Title equal without regard to case, also with its leading "*" toggled; -1 when none.
    int IndexOfTitle(const QString& title) const;
    int IndexOfField(const QString& name) const;

private:
    std::vector<std::unique_ptr<TFieldItem>> m_items;
};

// One sheet row: cell 0 is column FirstCol.
class TExcelItem {
public:
    virtual ~TExcelItem() = default;
    void AddCell(const QString& text) { m_cells << text; }
    void SetCell(int col, const QString& text);
    QString GetCell(int col) const { return m_cells.value(col); }
    int CellCount() const { return int(m_cells.size()); }
    // Position of the text without regard to case, retried once with its "*" toggled; -1 when none.
    int IndexOfText(const QString& text) const;

protected:
    QStringList m_cells;
};

class TImportRun;

// The title row (sheet row 3) with, per title column, the index of its field descriptor.
class TTitleItem : public TExcelItem {
public:
    explicit TTitleItem(TImportRun& run) : m_run(run) {}
    void ReadTitles();
    void CheckTitles();
    QString GetFieldIndexText(int col) const { return m_fieldIndex.value(col); }
    int ColOfFieldIndex(int n) const;

private:
    TImportRun& m_run;
    QStringList m_fieldIndex;
};

// The code conversion dialog's question and answer.
enum class TConvertAnswer { Convert, ConvertAll, Keep, Abort };
struct TConvertRequest {
    QString ImeName;
    int Row = 0; // sheet position
    int Col = 0;
    QString Place; // where the user finds the cell (TImportRun::CellPlace)
    QString OldValue;
    TClientDataSet* Source = nullptr; // field 0 the code, field 1 the text
};
struct TConvertResult {
    TConvertAnswer Answer = TConvertAnswer::Abort;
    QString Code;
    QString Text;
};

// How a run reaches the user. Unset members do nothing; an unset AskConvert answers Abort.
struct TImportUi {
    std::function<void(int max, bool showCancel)> ProgressStart;
    std::function<bool(int position, const QString& hint)> ProgressStep; // true: the user stopped
    std::function<void()> ProgressHide;
    std::function<void(int row, int col)> ShowCell; // sheet position to select and show
    std::function<TConvertResult(const TConvertRequest&)> AskConvert;
};

// The in-memory sheet: title row and data rows (row 0 is sheet row FirstRow).
class TExcelList {
public:
    explicit TExcelList(TImportRun& run) : Title(run), m_run(run) {}
    TTitleItem Title;
    QString ImeName;
    std::function<bool(int row)> OnSkipRow;

    void ClearRows() { m_rows.clear(); }
    TExcelItem* GetRow(int row) const;
    int RowCount() const { return int(m_rows.size()); }
    int ColCount() const { return Title.CellCount(); }
    TExcelItem* AddRow();
    void ReadRows();
    bool IsSkipped(int row) const { return OnSkipRow && OnSkipRow(row); }

    // Column of a title, with or without "*"; -1 for an empty title and for "无数据".
    int IndexOfTitle(const QString& title) const;
    // Whether the field's title column is present; AppError when the field has no descriptor.
    bool HasField(const QString& name) const;
    QString GetValue(int row, const QString& name) const;
    int ColOfField(const QString& name) const;
    TFieldItem* ColItem(int col) const;
    int ColKind(int col) const;
    QString ColFieldName(int col) const;
    QString ColDefault(int col) const;
    bool ColRequired(int col) const;
    bool ColIsKey(int col) const;
    QString ColTitle(int col) const; // the descriptor's title without "*"
    QString Cell(int row, int col) const;
    void SetCell(int row, int col, const QString& text);
    bool KeysEmpty(int row) const;
    // No row taking part holds a value in the column (its code table need not be loaded).
    bool ColumnEmpty(int col) const;
    bool KeyValueMissing(bool checked, int row, const QString& title) const;

    // The first cell of the row, keys aside, longer than its field (which would cut it): "" when
    // every cell fits, else the refusal naming the field and its limit, col its block column.
    QString OverlongCell(int row, int* col) const;
    // Every such cell of the rows taking part, each a fault of its own.
    void CheckLengths();
    void CheckRequired();
    void CheckPhone(int col);
    void CheckAttendanceUnit(int col);
    void CheckDigits(int col);
    void CheckDate(int col);
    void CheckZeroOrValue(int col, const QString& value);
    void CheckPercent(int col);
    void CheckInteger(int col);
    void CheckNumber1(int col);
    void CheckCodeColumn(int col, TClientDataSet& source, bool storeCode);
    void AskConvert(int row, int col, bool storeCode, const QString& text, TClientDataSet& source);
    void ReplaceAll(int fromRow, int col, const QString& newText, const QString& oldText);

private:
    // Walks the rows not skipped whose cell in col is not empty; fails with the check's message
    // (formatted with row, column and the title) where test answers false.
    void CheckCells(int col, const std::function<bool(const QString&)>& test, const QString& message,
                    const QString& extra = QString());
    std::vector<std::unique_ptr<TExcelItem>> m_rows;
    TImportRun& m_run;
};

// One import: the template sheet, its data block, the columns and the rows read.
class TImportRun {
public:
    explicit TImportRun(TExcelSheet& sheet) : Sheet(sheet), Excel(*this) {}
    TExcelSheet& Sheet;
    int FirstRow = 4;
    int FirstCol = 1;
    int LastRow = 4;
    int LastCol = 1;
    TFieldList Fields;
    TExcelList Excel;
    TImportUi Ui;
    // The date forms a date refusal shows, in the order the check's users list them.
    QString DateExamples = QStringLiteral("1996/12/04或1996.12.4或1996-12-04");

    // Where the user finds a sheet cell in his own file ("Excel文件第5行C列"), empty for a cell
    // that did not come from it; unset: messages name the sheet's own position.
    std::function<QString(int row, int col)> FilePlace;
    // Set: a faulty cell is noted and the checks go on, so that RaiseFaults names every one at once.
    bool CollectFaults = false;
    struct TFault {
        int Row = 0; // sheet position; 0: no cell
        int Col = 0;
        QString Message;
    };
    std::vector<TFault> Faults;

    // Shows the cell (row and col sheet positions; a col of 0 counts as 1) and raises message.
    [[noreturn]] void RaiseCellError(int row, int col, const QString& message) const;
    // The cell as a message names it: its place in the user's file where known, else its place
    // in the sheet ("单元格(4,2)"; "表格第4行B列" beside file places).
    QString CellPlace(int row, int col) const;
    // A faulty cell: refused at once, or noted while faults are collected (then the caller goes on).
    void CellFault(int row, int col, const QString& message);
    bool RowHasFault(int row) const;
    // Refuses the noted faults, if any, in one message that lists each; the first one's cell shown.
    void RaiseFaults();
    // A progress step; a stop raises SilentAbort.
    void Step(int position, const QString& hint) const;
    void ProgressStart(int max, bool showCancel) const;
    void ProgressHide() const;
};

// Code table of a code column (XBM -> XB, HKSXM -> SX) and of a description column
// (RXFSSM -> RXFS, JTXZSM -> XZ, JTHKSZDSM -> HKSZD).
QString FieldToCodeTable(const QString& field);
QString TextFieldToCodeTable(const QString& field);
// The title without its leading "*", or with one added; empty stays empty.
QString ToggleRequiredMark(const QString& title);
// A row of the user's sheet read as the block's header: Titles holds, per cell, the template's
// title it names (with or without "*", any letter case, blanks ignored), or the cell's own text
// where it names none (Unmatched: those cells' indexes). A row is a header when at least half of
// its filled cells, and at least one, name a title; otherwise IsHeader is false.
struct THeaderMatch {
    bool IsHeader = false;
    QStringList Titles;
    QList<int> Unmatched;
};
THeaderMatch MatchHeaderRow(const QStringList& cells, const QStringList& titles);
QString GetCodeTextCode(const QString& s);
QString GetCodeTextText(const QString& s);
int CountImportFields(TClientDataSet& dataSet);
// Result lists: success per class, errors and not-found rows, duplicates. Row and col are
// indexes of the data block; the lists carry sheet positions.
void AddClassCount(TClientDataSet& dataSet, const QString& className, int n);
void AddImportDuplicate(TClientDataSet& dataSet, const QString& name, int row, int count, int firstRow);
void AddImportError(TClientDataSet& dataSet, const QString& name, int row, const QString& reason, int col,
                    int firstRow, int firstCol);
// A column's letters as Excel names it: 1 -> "A", 27 -> "AA".
QString ExcelColumnName(int col);
// Fills "%d" and "%s" in order, as the system's message texts are written.
QString FormatMessage(const QString& pattern, const QStringList& args);
// The refusal of a data block in which no cell is filled.
QString NoDataRowsText();

} // namespace ImportItems
