#pragma once
// A manage page described as data. A page declares once its working dataset's fields, its entry
// panel's edits, its grids' columns, its table, its index levels and its open procedure; the
// manage bases build the dataset, the panel, the grids and the bindings from it and load from it
// on every node change. The page's own code then holds only the rules that differ.
//
//   const teqa::PageDesc kAwards = {
//       .DataSet = "cdsXsJl", .TableName = "XS_JL",
//       .Fields = {{"XH", "学号", ftString, 21}, {"JLJBLook", "奖励级别", ftString, 20, teqa::ffLookup, -1, "JLJB"}},
//       .Edits = {{"cdbeJLJB", "JLJBM", "奖励级别", teqa::EditKind::Code, "JLJB", 1, 0}},
//       .Open = {&protocol::open_xs_jl::Proc, {teqa::Arg::School, teqa::Arg::Class, teqa::Arg::SchoolYear, teqa::Arg::Term, teqa::Arg::Grade}},
//   };
//
// Texts are UTF-8. Infrastructure of this kind lives in namespace teqa with lower-camel-case
// function names; the pages keep their own names.
#include "platform/dataset/Fields.h"
#include "core/NaviNode.h"
#include "protocol/Procedure.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>
#include <vector>

class QRect;
class QWidget;
class TCcHintWnd;
class TClientDataSet;
class TDBGridEh;
class TDBGridEhVorendEx;
class TDataSource;

namespace teqa {

enum FieldFlag : unsigned {
    ffHidden = 1,     // never shown by a grid
    ffReadOnly = 2,   // the user does not change it
    ffRequired = 4,   // its edit's caption carries "*" and an empty value stops the post
    ffCalculated = 8, // computed by the page's calculated-fields hook (the student columns)
    ffLookup = 16,    // the text of a code: see FieldDesc::Lookup
};

struct FieldDesc {
    const char* Name;
    const char* Label = "";
    TFieldType Type = ftString;
    int Width = 0;           // characters; also the size of a calculated or lookup text
    unsigned Flags = 0;      // FieldFlag
    int Import = -1;         // the import kind of the column, kept as the field's Tag; -1 not imported
    const char* Lookup = ""; // lookup fields: the code table; key CODE + "M" on both sides, text CODE + "SM"
    const char* KeyField = ""; // the page's key field when it is not CODE + "M"
};

enum class EditKind {
    Text,     // free text
    Code,     // code-table edit that stores the code
    CodeHelp, // free text with the code table's help: stores the chosen text
    Date,     // a date not after today
    AnyDate,  // a date, future dates accepted
    Memo,
    Check,    // Items: the checked and unchecked values, "是;否" when empty
    Combo,    // Items: the choices, ";"-separated
    List,     // as Combo, but only a choice is taken: nothing can be typed
};

struct EditDesc {
    const char* Name;  // the component's name ("cdbeJLJB")
    const char* Field;
    const char* Caption;
    EditKind Kind = EditKind::Text;
    const char* Items = ""; // Code, CodeHelp: the code table ("JLJB"); Check, Combo: see EditKind
    int Row = 0;            // grid cell of the entry panel, counted below the base's own edits
    int Column = 0;
    int Span = 1;           // columns the edit covers
    int Rows = 0;           // Memo: rows it covers (0: two)
};

// A bold caption over a group of the entry panel's edits, in the label column of its own row.
struct SectionDesc {
    const char* Caption;
    int Row;
};

// Whether the user may change a grid column's cells (a read-only field stays read-only in any case).
enum class ColumnKind {
    Plain,    // as the grid allows; read-only in a grid that has a tick column
    ReadOnly, // never changed in this grid
    Editable, // changed beside a tick column and in a list (newListGrid) too
    Tick,     // the list's tick: a check box over the integer field "SELECT" (core/TickColumn.h)
};

struct ColumnDesc {
    const char* Field;
    const char* Caption = ""; // empty: the field's label
    int Width = -1;
    ColumnKind Kind = ColumnKind::Plain;
};

// The tick column of a list the user ticks rows in. Its grid lets the user change only the tick and
// the columns marked Editable, so that ticking a row never edits the row itself.
constexpr ColumnDesc tickColumn(int width = -1, const char* caption = "选择")
{
    return {"SELECT", caption, width, ColumnKind::Tick};
}

// The values of an open procedure after the standard head (operation, user kind, user id, county).
enum class Arg {
    School,      // the node's school code
    SchoolName,
    Class,       // the node's class code (without its grade and class-kind parts)
    ClassName,
    Student,     // the student number of a student node
    StudentName,
    SchoolYear,  // the school year being loaded: the session's, or the query sheet's
    Term,        // likewise
    Grade,       // the node's grade code
    Empty,       // an empty text
};

struct OpenDesc {
    const protocol::Procedure* Proc = nullptr; // its declaration; the values below are in its order
    std::vector<Arg> Args = {};
};

struct PageDesc {
    const char* DataSet = "";   // the working dataset's name ("cdsXsJl")
    const char* TableName = ""; // the change sets' table
    std::vector<FieldDesc> Fields = {};
    std::vector<EditDesc> Edits = {};
    std::vector<SectionDesc> Sections = {};
    std::vector<ColumnDesc> Columns = {};      // the entry grid; empty: every field not hidden
    std::vector<ColumnDesc> QueryColumns = {}; // the query sheet's grid; empty: as Columns
    OpenDesc Open = {};
    std::array<int, 5> IndexLevels{}; // the index tree's level kinds; all 0: the function's own
    const char* Caption = "";         // the panel caption while the page is shown; empty: the function's
    const char* Info = nullptr;       // the information label's text; nullptr: the base's
    bool SingleRecord = false;        // one record (a bureau's, a school's): no grid, no insert, no delete
    int LabelRoom = 0;                // extra width of the first label column, for captions it cannot hold
};

// ---- What the manage bases do with a description

// The calculated and lookup fields, made before the dataset first opens; codeTable gives the
// dataset of a lookup's code table.
void addDescribedFields(const PageDesc& desc, TClientDataSet& dataSet,
                        const std::function<TClientDataSet*(const QString& code)>& codeTable);
// Labels, widths, visibility, read-only flags and import kinds of the fields after a load.
void applyFieldDesc(const PageDesc& desc, TClientDataSet& dataSet);
// The code tables the description names (lookups and code edits), each once.
QStringList describedCodeTables(const PageDesc& desc);
// The entry panel's edits and section captions in panel, their grid starting firstRow rows down;
// returns the panel's height.
int buildDescribedEdits(const PageDesc& desc, QWidget* panel, int firstRow);
// Binds the code and code-help edits of panel to the page's own code tables (the ones its lookups
// read, so an edit and a lookup never disagree) and their help window.
void bindDescribedCodeSources(const PageDesc& desc, QWidget* panel, TCcHintWnd* hintWnd,
                              const std::function<TDataSource*(const QString& code)>& source);
// The grid's columns (nothing for an empty list: the grid shows every field not hidden).
void buildDescribedColumns(const PageDesc& desc, const std::vector<ColumnDesc>& columns, TDBGridEh* grid);
// The open procedure's declaration (AppError for a description without one).
const protocol::Procedure& describedProc(const OpenDesc& open);
// The open procedure's values for node, after the standard head.
QVariantList describedArgs(const OpenDesc& open, const TNaviNode& node, const QString& schoolYear,
                           const QString& term);

// ---- Pieces a page assembles by hand, on the same terms as the described ones

// The stamp fields of a record table (who entered and who last changed a row, and when), after
// the page's own fields: .Fields = teqa::auditFields({...}).
std::vector<FieldDesc> auditFields(std::vector<FieldDesc> fields);

// A lookup field name that shows textField of table's row whose codeField equals the row's
// keyField, a text of up to size characters.
TField* addLookup(TClientDataSet& dataSet, const char* name, const char* keyField, TClientDataSet* table,
                  const char* codeField, const char* textField, int size = 100);
// The columns in order, each under its caption (UTF-8) and width (-1: the grid's own), read-only
// as their kinds say.
void buildColumns(TDBGridEh* grid, const std::vector<ColumnDesc>& columns);
// A read-only list named name over source: row numbers and the columns in order; only its tick
// column and the columns marked Editable take input.
TDBGridEhVorendEx* newListGrid(const char* name, const std::vector<ColumnDesc>& columns, TDataSource* source);
// Open and holding at least one row.
bool hasRows(const TClientDataSet& dataSet);

// ---- The entry panel's grid, for the edits a page places itself beside the described ones.
// Each cell is a label column on the left of its edit.
struct PanelGrid {
    static constexpr int Left = 80;         // the label column before the first edit
    static constexpr int ColumnWidth = 260; // from one edit to the next
    static constexpr int EditWidth = 160;
    static constexpr int EditHeight = 24;
    static constexpr int Top = 8;
    static constexpr int RowHeight = 32;
};
// The edit's place in cell (row, column), span columns wide, rows high.
QRect cellRect(int row, int column, int span = 1, int rows = 1);
// Narrows edit so that button (a picker "..." or "选") fits at the right end of the edit's cell,
// at the edit's height.
void placeBeside(QWidget* edit, QWidget* button);

} // namespace teqa
