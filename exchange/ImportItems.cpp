/*
 * Reads the template sheet's title row and data block into memory, ties each title to a field
 * descriptor, then checks and partly rewrites the cells. The order matters: ReadTitles fixes the
 * column count, CheckTitles fills the column-to-field indexes, and without those ReadRows and the
 * column checks find no kind, length or key flag. Title row, rows and checks share one TImportRun,
 * whose FirstRow and FirstCol turn block indexes into sheet positions. A bad cell goes to
 * CellFault, which throws at once or notes it for RaiseFaults. Free functions match header rows,
 * derive code table names and fill the result datasets.
 */
#include "exchange/ImportItems.h"

#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/GradeScores.h"
#include "protocol/TextRules.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace ImportItems {

namespace {

// A title cell with this text is read as empty, so its column gets no field and the title checks
// pass over it.
const QString kNoData = QStringLiteral("无数据");
// Counted from 1 like every sheet position here; the data block begins at FirstRow, by default the
// row below.
constexpr int kTitleRow = 3;

bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// True for an empty text, which is why IsDigits asks for emptiness separately.
bool AllOf(const QString& text, const std::function<bool(QChar)>& ok)
{
    for (QChar c : text)
        if (!ok(c)) return false;
    return true;
}

// Only ASCII 0 to 9 pass; QChar::isDigit would also accept digits of other scripts, such as
// full-width ones.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool IsDigits(const QString& text) { return !text.isEmpty() && AllOf(text, IsDigit); }

// A title as read: no blanks at all.
QString TitleText(const QString& cell)
{
    QString t = cell;
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    // Compared after the blanks are gone, so "无 数据" is taken for the no-data mark as well.
    return t == kNoData ? QString() : t;
}

// Keys, codes, dates and numbers lose every blank and "?" (Excel's stand-in for a character it
// cannot show); free text keeps its inner blanks. Every cell is trimmed.
QString CellText(const QString& cell, bool freeText)
{
    QString t = cell.trimmed();
    if (freeText) return t;
    t.remove(QLatin1Char(' '));
    t.remove(QLatin1Char('?'));
    // The ideographic space is a character of its own, which the removal of plain blanks above
    // does not touch.
    t.remove(QChar(0x3000));
    return t;
}

} // namespace

// Walks the pattern once and puts in the next argument for each "%d" or "%s", both as plain text.
// Inserted text is not scanned again, so a "%s" inside a title stays as it is. A missing argument
// gives empty text and a surplus one is ignored; CheckCells relies on the latter, as it hands the
// same three arguments to every pattern. A "%" before any other character, or at the end, is
// copied.
QString FormatMessage(const QString& pattern, const QStringList& args)
{
    QString out;
    int next = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() &&
            (pattern[i + 1] == QLatin1Char('d') || pattern[i + 1] == QLatin1Char('s'))) {
            out += args.value(next++);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// ---- field list

TFieldItem* TFieldList::Items(int index) const
{
    // Null outside the list, so ColItem can pass on a parsed index without a range test.
    return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
}

TFieldItem* TFieldList::Add(const QString& fieldName, const QString& title, const QString& defaultValue, int kind,
                            int length, bool required, bool isKey, bool editable)
{
    auto item = std::make_unique<TFieldItem>();
    item->FieldName = fieldName;
    item->Title = title;
    item->DefaultValue = defaultValue;
    item->Kind = kind;
    item->Length = length;
    item->Required = required;
    item->IsKey = isKey;
    item->Editable = editable;
    // The list owns the item. As the vector holds pointers, the returned address stays valid while
    // more items are added, until Clear or the list's end.
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

int TFieldList::IndexOfTitle(const QString& title) const
{
    // Both spellings are tried on a descriptor before the next one is looked at, so the earliest
    // descriptor wins whichever form matched.
    for (int i = 0; i < Count(); ++i)
        if (SameText(m_items[size_t(i)]->Title, title) || SameText(m_items[size_t(i)]->Title, ToggleRequiredMark(title)))
            return i;
    return -1;
}

int TFieldList::IndexOfField(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(m_items[size_t(i)]->FieldName, name)) return i;
    return -1;
}

// ---- rows

void TExcelItem::SetCell(int col, const QString& text)
{
    // Positions outside the row are ignored: a row does not grow here, only through AddCell.
    if (col >= 0 && col < m_cells.size()) m_cells[col] = text;
}

int TExcelItem::IndexOfText(const QString& text) const
{
    // The text as given is searched for in the whole row first; a cell that matches only with its
    // "*" toggled is taken when no cell matches directly, even if it stands further left.
    for (int i = 0; i < m_cells.size(); ++i)
        if (SameText(m_cells[i], text)) return i;
    // Toggling leaves an empty text empty, so a second pass would only repeat the first.
    if (text.isEmpty()) return -1;
    const QString toggled = ToggleRequiredMark(text);
    for (int i = 0; i < m_cells.size(); ++i)
        if (SameText(m_cells[i], toggled)) return i;
    return -1;
}

void TTitleItem::ReadTitles()
{
    m_cells.clear();
    // The old indexes belong to the old cells. From here until CheckTitles has run, no column has
    // a descriptor.
    m_fieldIndex.clear();
    m_run.ProgressStart(m_run.LastCol - m_run.FirstCol + 1, true);
    for (int c = m_run.FirstCol; c <= m_run.LastCol; ++c) {
        m_run.Step(c, QStringLiteral("正在读取标题..."));
        AddCell(TitleText(m_run.Sheet.Cell(kTitleRow, c)));
    }
}

// Works in three passes: each title to its descriptor, titles that occur twice, required fields
// without a column. The first pass appends exactly one entry to m_fieldIndex per title cell, empty
// for a column without data or with an unknown title, because an entry's position is read as the
// column index.
void TTitleItem::CheckTitles()
{
    const int count = CellCount();
    m_run.ProgressStart(2 * count + 5, true);
    const QString hint = QStringLiteral("正在检查标题...");
    int position = 0;
    m_fieldIndex.clear();
    for (int i = 0; i < count; ++i) {
        m_run.Step(++position, hint);
        if (m_cells[i].isEmpty()) {
            m_fieldIndex << QString();
            continue;
        }
        const int index = m_run.Fields.IndexOfTitle(m_cells[i]);
        if (index < 0) {
            const int col = m_run.FirstCol + i;
            m_run.CellFault(kTitleRow, col,
                            m_run.FilePlace
                                ? FormatMessage(QStringLiteral("%s的标题\"%s\"不是可导入的字段，请在本窗口表格第3行的标题栏中"
                                                               "下拉选择对应的字段(不导入的列选择\"无数据\")后再导入!"),
                                                {m_run.CellPlace(kTitleRow, col), m_cells[i]})
                                : FormatMessage(QStringLiteral("单元格(%d, %d)中的标题名称不正确，请修改后再导入!"),
                                                {QString::number(kTitleRow), QString::number(col)}));
            // Reached only while faults are collected; otherwise CellFault has thrown. The empty
            // entry keeps the later columns aligned.
            m_fieldIndex << QString();
            continue;
        }
        m_fieldIndex << QString::number(index);
    }
    for (int i = 0; i < count; ++i) {
        m_run.Step(++position, hint);
        const QString& t = m_cells[i];
        if (t.isEmpty()) continue;
        for (int c = i + 1; c < count; ++c) {
            const QString& u = m_cells[c];
            if (u.isEmpty()) continue;
            // The two added comparisons make "*姓名" and "姓名" count as the same column.
            if (u == t || QLatin1Char('*') + u == t || u == QLatin1Char('*') + t) {
                m_run.CellFault(kTitleRow, m_run.FirstCol + i, FormatMessage(QStringLiteral("存在重复的标题列 \"%s\"!"), {t}));
                // One fault per left-hand column is enough: with three equal titles the first and
                // the second are each reported once.
                break;
            }
        }
    }
    for (int i = 0; i < m_run.Fields.Count(); ++i) {
        const TFieldItem* f = m_run.Fields.Items(i);
        // A required field with a default needs no column, since GetValue supplies the default for
        // an absent one. The fault carries row 0 because there is no cell to show.
        if (f->Required && f->DefaultValue.isEmpty() && IndexOfText(f->Title) < 0)
            // The title row with the drop-down is the wizard's; the user's file may have its
            // header anywhere, or none.
            m_run.CellFault(0, 0,
                            m_run.FilePlace
                                ? FormatMessage(QStringLiteral("\"%s\" 是必录字段，Excel文件中没有这一列! 请在本窗口表格第3行的标题栏中\r\n"
                                                               "下拉选择该字段并输入数据后导入!"),
                                                {StripLeadingStar(f->Title)})
                                : FormatMessage(QStringLiteral("\"%s\" 是必录字段! 请在Excel文件第%d行标题栏中\r\n"
                                                               "下拉选择该字段并输入数据后导入!"),
                                                {StripLeadingStar(f->Title), QString::number(kTitleRow)}));
    }
}

int TTitleItem::ColOfFieldIndex(int n) const
{
    // The indexes are kept as text, so the number is compared as text. An entry left empty for an
    // unmatched column can equal no number.
    const QString text = QString::number(n);
    for (int i = 0; i < m_fieldIndex.size(); ++i)
        if (m_fieldIndex[i] == text) return i;
    return -1;
}

// ---- the in-memory sheet

TExcelItem* TExcelList::GetRow(int row) const
{
    return row >= 0 && row < RowCount() ? m_rows[size_t(row)].get() : nullptr;
}

TExcelItem* TExcelList::AddRow()
{
    m_rows.push_back(std::make_unique<TExcelItem>());
    return m_rows.back().get();
}

void TExcelList::ReadRows()
{
    ClearRows();
    const int cols = m_run.LastCol - m_run.FirstCol + 1;
    // A LastCol before FirstCol must not become a huge size: FirstCol 3 with LastCol 1 gives -1
    // columns, taken as 0.
    std::vector<char> freeText(size_t(qMax(cols, 0)));
    for (int c = 0; c < cols; ++c) {
        // Resolved through the indexes CheckTitles filled, so that must have run before. A column
        // without a descriptor does not count as free text and loses its inner blanks.
        const TFieldItem* f = ColItem(c);
        freeText[size_t(c)] = f && f->Kind == ikNone && !f->IsKey;
    }
    m_run.ProgressStart(m_run.LastRow - m_run.FirstRow + 1, true);
    // Judged over the whole block after cleaning, so a cell of blanks, or a lone "?" in a code
    // column, does not count as filled. Stays false for a block without rows too. The refusal is
    // raised directly, also while faults are being collected.
    bool filled = false;
    for (int r = m_run.FirstRow; r <= m_run.LastRow; ++r) {
        m_run.Step(r - m_run.FirstRow + 1, QStringLiteral("正在读取数据..."));
        TExcelItem* row = AddRow();
        for (int c = 0; c < cols; ++c) {
            row->AddCell(CellText(m_run.Sheet.Cell(r, m_run.FirstCol + c), freeText[size_t(c)]));
            filled = filled || !row->GetCell(c).isEmpty();
        }
    }
    // A block without one filled cell (an empty sheet, the wrong sheet or start row) would save
    // nothing and say nothing.
    if (!filled) m_run.RaiseCellError(0, 0, NoDataRowsText());
}

QString NoDataRowsText()
{
    return QStringLiteral("所选的数据区域中没有数据行! 请检查打开的工作表和Excel起始行号、起始列号是否正确。");
}

int TExcelList::IndexOfTitle(const QString& title) const
{
    // Without this test an empty title would find the first column that is not imported, whose
    // title cell is empty too.
    if (title.isEmpty() || title == kNoData) return -1;
    return Title.IndexOfText(title);
}

bool TExcelList::HasField(const QString& name) const
{
    // Thrown directly and not through CellFault, so an unknown field name stops the import even
    // while faults are collected.
    if (m_run.Fields.IndexOfField(name) < 0)
        throw AppError(FormatMessage(QStringLiteral("不存在字段\"%s\"!"), {name}));
    return ColOfField(name) >= 0;
}

int TExcelList::ColOfField(const QString& name) const
{
    // Goes from name to descriptor index and from there to the column: with column indexes "0",
    // "", "2", the field of descriptor 2 is in column 2, and the field of descriptor 1 has none,
    // giving -1.
    const int index = m_run.Fields.IndexOfField(name);
    return index < 0 ? -1 : Title.ColOfFieldIndex(index);
}

// An empty cell and an absent column both yield the field's default, whereas Cell returns what the
// sheet block holds. Code that must know whether the user filled the cell has to ask Cell.
QString TExcelList::GetValue(int row, const QString& name) const
{
    const int index = m_run.Fields.IndexOfField(name);
    if (index < 0) return QString();
    const int col = Title.ColOfFieldIndex(index);
    const QString text = col >= 0 ? Cell(row, col) : QString();
    return text.isEmpty() ? m_run.Fields.Items(index)->DefaultValue : text;
}

TFieldItem* TExcelList::ColItem(int col) const
{
    bool ok = false;
    // An empty index text fails to convert, so a column without data, an unknown title and a col
    // outside the row all give null.
    const int index = Title.GetFieldIndexText(col).toInt(&ok);
    return ok ? m_run.Fields.Items(index) : nullptr;
}

// The accessors from here to ColIsKey turn a missing descriptor into a neutral answer: kind -1,
// which equals ikNotImported, an empty text, or false.
int TExcelList::ColKind(int col) const { const TFieldItem* f = ColItem(col); return f ? f->Kind : -1; }
QString TExcelList::ColFieldName(int col) const { const TFieldItem* f = ColItem(col); return f ? f->FieldName : QString(); }
QString TExcelList::ColDefault(int col) const { const TFieldItem* f = ColItem(col); return f ? f->DefaultValue : QString(); }
bool TExcelList::ColRequired(int col) const { const TFieldItem* f = ColItem(col); return f && f->Required; }
bool TExcelList::ColIsKey(int col) const { const TFieldItem* f = ColItem(col); return f && f->IsKey; }
// Taken from the title row's cell, so messages use the wording read from the sheet and can name a
// title that has no descriptor.
QString TExcelList::ColTitle(int col) const { return StripLeadingStar(Title.GetCell(col)); }

QString TExcelList::Cell(int row, int col) const
{
    // A row or column outside the block reads as empty, so callers may pass a col of -1 without a
    // test.
    const TExcelItem* r = GetRow(row);
    return r ? r->GetCell(col) : QString();
}

void TExcelList::SetCell(int row, int col, const QString& text)
{
    if (TExcelItem* r = GetRow(row)) r->SetCell(col, text);
}

bool TExcelList::KeysEmpty(int row) const
{
    // Also true when the block has no key column at all.
    for (int c = 0; c < ColCount(); ++c)
        if (ColIsKey(c) && !Cell(row, c).isEmpty()) return false;
    return true;
}

bool TExcelList::ColumnEmpty(int col) const
{
    for (int r = 0; r < RowCount(); ++r)
        if (!IsSkipped(r) && !Cell(r, col).isEmpty()) return false;
    return true;
}

bool TExcelList::KeyValueMissing(bool checked, int row, const QString& title) const
{
    // A key that is not checked is never missing; for a checked one an absent column counts the
    // same as an empty cell.
    if (!checked) return false;
    const int col = IndexOfTitle(title);
    return col < 0 || Cell(row, col).isEmpty();
}

// ---- checks

void TExcelList::CheckCells(int col, const std::function<bool(const QString&)>& test, const QString& message,
                            const QString& extra)
{
    for (int r = 0; r < RowCount(); ++r) {
        if (IsSkipped(r)) continue;
        const QString text = Cell(r, col);
        // Empty cells pass every check made through here; whether a cell may be empty is decided
        // by CheckRequired.
        if (text.isEmpty() || test(text)) continue;
        // Block indexes become sheet positions: with FirstRow 4 and FirstCol 1, row 0 and column 2
        // are reported as row 4, column 3.
        const int row = r + m_run.FirstRow, c = col + m_run.FirstCol;
        // FormatMessage fills in order, so a pattern must name place, title and extra in this
        // sequence and can reach extra only as its third placeholder.
        m_run.CellFault(row, c, FormatMessage(message, {m_run.CellPlace(row, c), ColTitle(col), extra}));
    }
}

// Looks at one row and returns its first refusal as text instead of raising it. It does not ask
// OnSkipRow, so the caller decides which rows to pass. col may be null and is left untouched when
// every cell fits.
QString TExcelList::OverlongCell(int row, int* col) const
{
    for (int c = 0; c < ColCount(); ++c) {
        const TFieldItem* item = ColItem(c);
        if (!item || item->IsKey) continue;
        const QString text = Cell(row, c);
        if (!protocol::TextTooLong(text, item->Length)) continue;
        if (col) *col = c;
        return protocol::TextTooLongMessage(ColTitle(c), item->Length);
    }
    return QString();
}

void TExcelList::CheckLengths()
{
    // Goes column by column, so when faults are raised at once the leftmost faulty column is named
    // first, even if another column fails in a higher row. Collected faults are sorted by
    // RaiseFaults.
    for (int c = 0; c < ColCount(); ++c) {
        const TFieldItem* item = ColItem(c);
        if (!item || item->IsKey) continue;
        for (int r = 0; r < RowCount(); ++r) {
            if (IsSkipped(r) || !protocol::TextTooLong(Cell(r, c), item->Length)) continue;
            const int row = r + m_run.FirstRow, col = c + m_run.FirstCol;
            m_run.CellFault(row, col, m_run.CellPlace(row, col) + QStringLiteral("的") + protocol::TextTooLongMessage(ColTitle(c), item->Length));
        }
    }
}

void TExcelList::CheckRequired()
{
    m_run.ProgressStart(RowCount(), true);
    for (int r = 0; r < RowCount(); ++r) {
        m_run.Step(r + 1, QStringLiteral("正在检查必录字段信息..."));
        if (IsSkipped(r)) continue;
        for (int c = 0; c < ColCount(); ++c) {
            // Columns without data are passed over, and keys are not judged here: KeysEmpty and
            // KeyValueMissing answer for them.
            if (Title.GetCell(c).isEmpty() || !ColRequired(c) || ColIsKey(c)) continue;
            // A default makes up for an empty cell, as GetValue returns it in the cell's place.
            if (!Cell(r, c).isEmpty() || !ColDefault(c).isEmpty()) continue;
            const int row = r + m_run.FirstRow, col = c + m_run.FirstCol;
            m_run.CellFault(row, col, FormatMessage(QStringLiteral("%s的%s不能为空!"), {m_run.CellPlace(row, col), ColTitle(c)}));
        }
    }
}

void TExcelList::CheckPhone(int col)
{
    // The column's own title says what kind of number it is: "家庭电话" is not made "家庭电话电话号码".
    const QString title = ColTitle(col);
    // "手机号码" stays as it is, "家庭电话" becomes "家庭电话号码", and "手机" becomes "手机电话号码".
    const QString subject = title.contains(QStringLiteral("号码")) ? title
                            : title.endsWith(QStringLiteral("电话")) ? title + QStringLiteral("号码")
                                                                      : title + QStringLiteral("电话号码");
    // The subject is built into the pattern, so a "%" in the title is made full-width first;
    // otherwise FormatMessage could take it for a placeholder. The pattern's one "%s" receives the
    // cell's place, and the title passed by CheckCells goes unused.
    CheckCells(col, [](const QString& t) {
        return AllOf(t, [](QChar c) { return IsDigit(c) || QStringLiteral("-,\b\r").contains(c); });
    }, QStringLiteral("%s") + QString(subject).replace(QLatin1Char('%'), QStringLiteral("％"))
           + QStringLiteral("有非法字符! 区号之间请用\"-\"分隔，多个号码用\",\"分隔!"));
}

void TExcelList::CheckAttendanceUnit(int col)
{
    CheckCells(col, [](const QString& t) {
        return t.contains(QStringLiteral("天")) || t.contains(QStringLiteral("次")) || t.contains(QStringLiteral("节"));
    }, QStringLiteral("%s%s考勤单位不正确! 考勤单位只能是\"天\",\"次\",\"节\"。"));
}

void TExcelList::CheckDigits(int col)
{
    const TFieldItem* f = ColItem(col);
    // The required length is the field's own: with Length 6, "32010" is refused and the message
    // names 6. Without a descriptor the length is 0, so every filled cell is refused.
    const int length = f ? f->Length : 0;
    CheckCells(col, [length](const QString& t) {
        return t.size() == length && AllOf(t, [](QChar c) { return IsDigit(c) || QStringLiteral(" \b\r").contains(c); });
    }, QStringLiteral("%s%s格式不正确! 应为%d位长数字."), QString::number(length));
}

void TExcelList::CheckDate(int col)
{
    static const QRegularExpression date(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})$"));
    for (int r = 0; r < RowCount(); ++r) {
        if (IsSkipped(r) || Cell(r, col).isEmpty()) continue;
        const QString text = NormaliseServerDate(Cell(r, col));
        const QRegularExpressionMatch m = date.match(text);
        // QDate is invalid for a day the calendar lacks, so 2016/02/30 fits the pattern and still
        // fails the next test.
        const QDate d = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()) : QDate();
        if (d.isValid() && d.year() >= 1900) {
            // Written back in one form, so that later readers of the cell find 2016/2/3 as
            // 2016/02/03.
            SetCell(r, col, d.toString(QStringLiteral("yyyy/MM/dd")));
            continue;
        }
        const int row = r + m_run.FirstRow, c = col + m_run.FirstCol;
        // Written right but no day of the calendar (2016/02/30): said so, not called a bad format.
        if (m.hasMatch() && m.captured(1).toInt() >= 1900 && m.captured(2).toInt() >= 1 && m.captured(2).toInt() <= 12
            && m.captured(3).toInt() >= 1 && m.captured(3).toInt() <= 31)
            m_run.CellFault(row, c, FormatMessage(QStringLiteral("%s%s的日期%s不存在!"), {m_run.CellPlace(row, c), ColTitle(col), Cell(r, col)}));
        else
            m_run.CellFault(row, c, FormatMessage(QStringLiteral("%s%s格式不正确!\r\n 正确格式如") + m_run.DateExamples,
                                                  {m_run.CellPlace(row, c), ColTitle(col)}));
    }
}

void TExcelList::CheckZeroOrValue(int col, const QString& value)
{
    CheckCells(col, [value](const QString& t) {
        bool ok = false;
        const int n = t.toInt(&ok);
        // The number is written out afresh before it is compared, so for the value "5" the cells
        // "0", "00", "5" and "05" pass and "3" does not. IsDigits refuses a sign, which toInt
        // alone would accept. The cell keeps its spelling.
        return IsDigits(t) && ok && (n == 0 || QString::number(n) == value);
    }, QStringLiteral("%s%s格式不正确，应为整型数且只能是0或%s!"), value);
}

void TExcelList::CheckPercent(int col)
{
    // The module score's form, as the entry page and the server hold it.
    CheckCells(col, [](const QString& t) { return protocol::IsModuleScore(t); },
               QStringLiteral("%s%s格式不正确，不能为空或且只能是0-100之间的整型数!"));
}

void TExcelList::CheckInteger(int col)
{
    CheckCells(col, [](const QString& t) {
        bool ok = false;
        t.toInt(&ok);
        // Both tests are needed: IsDigits refuses "-5" and "+5", which toInt would accept, and
        // toInt refuses a run of digits beyond the int range, such as 2147483648.
        return IsDigits(t) && ok;
    }, QStringLiteral("%s%s格式不正确，应为整型数!"));
}

void TExcelList::CheckNumber1(int col)
{
    // As the message says: a whole number or one with one decimal place, at most 9999; a number
    // below zero (a loss, a difference) is one too.
    static const QRegularExpression number(QStringLiteral("^-?(\\d+(\\.\\d?)?|\\.\\d)$"));
    CheckCells(col, [](const QString& t) {
        bool ok = false;
        const double v = t.toDouble(&ok);
        return number.match(t).hasMatch() && ok && v <= 9999;
    }, QStringLiteral("%s%s格式不正确! \r\n应为整数或带一位小数的浮点数."));
}

// Replaces each cell by the code (storeCode) or the text of its record in source, whose first
// field is the code and second the text. With a record "1", "男" and storeCode set, "男" becomes "1"
// and a cell already holding "1" is kept, as the code is searched for when the text is not found.
// A source with fewer than two fields leaves the column unchecked.
void TExcelList::CheckCodeColumn(int col, TClientDataSet& source, bool storeCode)
{
    if (source.FieldCount() < 2) return;
    const QString codeField = source.Fields(0)->FieldName(), textField = source.Fields(1)->FieldName();
    // A column repeats a few values over its rows: each text found is searched for once.
    QHash<QString, QString> found;
    for (int r = 0; r < RowCount(); ++r) {
        if (IsSkipped(r)) continue;
        const QString text = Cell(r, col);
        if (text.isEmpty()) continue;
        auto known = found.constFind(text);
        // A successful Locate moves source to the record, and the insert reads the fields from
        // there, so nothing that moves the cursor may come between the two. The text is tried
        // before the code: a value that is one record's text and another's code resolves to the
        // former.
        if (known == found.constEnd() &&
            (source.Locate(textField, text, loCaseInsensitive) || source.Locate(codeField, text, loCaseInsensitive)))
            known = found.insert(text, storeCode ? source.Fields(0)->AsString() : source.Fields(1)->AsString());
        if (known != found.constEnd()) {
            if (text != *known) SetCell(r, col, *known);
        } else {
            // A text not found is not remembered, so the same text in a later row is asked about
            // again, unless the answer was ConvertAll, which has already replaced it in the rows
            // below.
            AskConvert(r, col, storeCode, text, source);
        }
    }
}

void TExcelList::AskConvert(int row, int col, bool storeCode, const QString& text, TClientDataSet& source)
{
    m_run.ProgressHide();
    const int sheetRow = row + m_run.FirstRow, sheetCol = col + m_run.FirstCol;
    if (m_run.Ui.ShowCell) m_run.Ui.ShowCell(sheetRow, sheetCol);
    TConvertResult answer;
    if (m_run.Ui.AskConvert) answer = m_run.Ui.AskConvert({ImeName, sheetRow, sheetCol, m_run.CellPlace(sheetRow, sheetCol), text, &source});
    // Must follow the same storeCode as CheckCodeColumn, or the column would mix codes and texts.
    const QString chosen = storeCode ? answer.Code : answer.Text;
    switch (answer.Answer) {
    case TConvertAnswer::Convert: SetCell(row, col, chosen); break;
    // Starts at the row asked about; the rows above have already been dealt with, and a Keep given
    // there stands.
    case TConvertAnswer::ConvertAll: ReplaceAll(row, col, chosen, text); break;
    case TConvertAnswer::Abort: throw SilentAbort();
    // The unmatched text stays in the cell, and no fault is noted for it.
    case TConvertAnswer::Keep: break;
    }
}

void TExcelList::ReplaceAll(int fromRow, int col, const QString& newText, const QString& oldText)
{
    // Compares without regard to case and does not ask OnSkipRow, so skipped rows are changed as
    // well. A negative start counts as the first row.
    for (int r = qMax(fromRow, 0); r < RowCount(); ++r)
        if (SameText(Cell(r, col), oldText)) SetCell(r, col, newText);
}

// ---- the run

void TImportRun::RaiseCellError(int row, int col, const QString& message) const
{
    ProgressHide();
    // A fault that concerns a whole row (col 0) still brings that row into view; with row 0 no
    // cell is shown.
    if (col == 0) col = 1;
    if (row > 0 && col > 0 && Ui.ShowCell) Ui.ShowCell(row, col);
    throw AppError(message);
}

QString TImportRun::CellPlace(int row, int col) const
{
    if (!FilePlace) return QStringLiteral("单元格(%1,%2)").arg(row).arg(col);
    const QString place = FilePlace(row, col);
    if (!place.isEmpty()) return place;
    // Letters instead of a column number, so that this form matches the file places standing
    // beside it in the same message.
    return QStringLiteral("表格第%1行%2列").arg(row).arg(ExcelColumnName(col));
}

void TImportRun::CellFault(int row, int col, const QString& message)
{
    // RaiseCellError does not return, so the line below runs only while faults are collected.
    // Without CollectFaults the list stays empty and RaiseFaults has nothing to raise.
    if (!CollectFaults) RaiseCellError(row, col, message);
    Faults.push_back({row, col, message});
}

bool TImportRun::RowHasFault(int row) const
{
    // row is a sheet position, not a block index: the first data row is asked for as FirstRow, not
    // as 0.
    return std::any_of(Faults.begin(), Faults.end(), [row](const TFault& f) { return f.Row == row; });
}

void TImportRun::RaiseFaults()
{
    if (Faults.empty()) return;
    // In the sheet's order, as the user goes through his file.
    std::stable_sort(Faults.begin(), Faults.end(),
                     [](const TFault& a, const TFault& b) { return std::pair(a.Row, a.Col) < std::pair(b.Row, b.Col); });
    // One box for the whole sheet: each place and reason on a line of its own, up to a screenful.
    constexpr int kShown = 30;
    // A message may hold a line break of its own, as CheckDate's does; it is folded into one blank
    // so that each fault takes a single line.
    QStringList lines;
    for (size_t i = 0; i < Faults.size() && i < size_t(kShown); ++i)
        lines << QString(Faults[i].Message).replace(QRegularExpression(QStringLiteral("\\s*[\r\n]+\\s*")), QStringLiteral(" "));
    // With 45 faults, 30 are listed and this line reports the other 15.
    if (Faults.size() > size_t(kShown)) lines << QStringLiteral("……另有%1处未列出").arg(Faults.size() - size_t(kShown));
    // The lines go in with the last arg(), so a "%1" inside a title or cell text is not taken for
    // a placeholder.
    const QString message = QStringLiteral("有%1处数据不符合要求，没有保存任何数据。请改正以下各处后再点击“保存数据”：\r\n\r\n%2")
                                .arg(Faults.size())
                                .arg(lines.join(QStringLiteral("\r\n")));
    // Copied, not referenced, because the list is emptied before the throw; otherwise the next
    // check run would report these faults again. Faults with row 0 sort first, and if one leads,
    // no cell is shown.
    const TFault first = Faults.front();
    Faults.clear();
    RaiseCellError(first.Row, first.Col, message);
}

void TImportRun::Step(int position, const QString& hint) const
{
    // Without a ProgressStep callback the run cannot be stopped here. The display is hidden before
    // the throw, as the exception leaves the caller's loop.
    if (Ui.ProgressStep && Ui.ProgressStep(position, hint)) {
        ProgressHide();
        throw SilentAbort();
    }
}

void TImportRun::ProgressStart(int max, bool showCancel) const
{
    if (Ui.ProgressStart) Ui.ProgressStart(max, showCancel);
}

void TImportRun::ProgressHide() const
{
    if (Ui.ProgressHide) Ui.ProgressHide();
}

// ---- unit routines

QString ExcelColumnName(int col)
{
    QString name;
    // Letters count from 1 to 26 with no zero, hence the -1 in both places. For 28, 27 % 26 gives
    // "B" and 27 / 26 leaves 1, which gives "A" in front: "AB". For 26, 25 gives "Z" and 25 / 26
    // ends the loop. Zero or less returns an empty name.
    for (; col > 0; col = (col - 1) / 26) name.prepend(QChar(u'A' + (col - 1) % 26));
    return name;
}

QString FieldToCodeTable(const QString& field)
{
    // The general rule, which drops the last letter, would give HKSX here.
    if (SameText(field, QStringLiteral("HKSXM"))) return QStringLiteral("SX");
    return field.left(field.size() - 1);
}

QString TextFieldToCodeTable(const QString& field)
{
    // These two are exceptions as well: dropping the last two letters would give JTXZ and JTHKSZD.
    if (SameText(field, QStringLiteral("JTXZSM"))) return QStringLiteral("XZ");
    if (SameText(field, QStringLiteral("JTHKSZDSM"))) return QStringLiteral("HKSZD");
    return field.left(field.size() - 2);
}

QString ToggleRequiredMark(const QString& title)
{
    if (title.isEmpty()) return title;
    return title.startsWith(QLatin1Char('*')) ? title.mid(1) : QLatin1Char('*') + title;
}

namespace {

// A title as compared with a header: no mark, no blanks, no part in brackets ("学籍主号(身份证号)"
// is "学籍主号"); the bracketed parts besides.
QStringList TitleForms(const QString& title)
{
    // Half-width and full-width brackets are both accepted, even as a mixed pair.
    static const QRegularExpression brackets(QStringLiteral("[(（][^)）]*[)）]"));
    static const QRegularExpression inner(QStringLiteral("[(（]([^)）]*)[)）]"));
    QString text = TitleText(title);
    if (text.startsWith(QLatin1Char('*'))) text.remove(0, 1);
    QStringList forms{QString(text).remove(brackets)};
    for (auto it = inner.globalMatch(text); it.hasNext();) forms << it.next().captured(1);
    // A title that stands wholly in brackets has an empty first form. Once that is removed, the
    // bracketed name moves to the front, where MatchHeaderRow looks for the title's own name.
    forms.removeAll(QString());
    return forms;
}

} // namespace

THeaderMatch MatchHeaderRow(const QStringList& cells, const QStringList& titles)
{
    THeaderMatch m;
    int filled = 0;
    // Titles gets one entry per cell, also for an empty one, so its indexes stay those of cells.
    // Two cells may be given the same title; that is not refused here.
    for (int i = 0; i < cells.size(); ++i) {
        const QStringList header = TitleForms(cells[i]);
        QString title;
        if (!TitleText(cells[i]).isEmpty()) {
            ++filled;
            // Its own name first (the whole title, brackets aside), then a name in brackets.
            for (int pass = 0; pass < 2 && title.isEmpty() && !header.isEmpty(); ++pass)
                for (const QString& t : titles) {
                    const QStringList forms = TitleForms(t);
                    if (forms.isEmpty()) continue;
                    // The second pass compares every form of both sides, so the cell "身份证号" finds
                    // "学籍主号(身份证号)". Running the first pass over all titles beforehand lets a
                    // template title that is itself "身份证号" win, even when it is listed later.
                    const bool same = pass == 0 ? SameText(forms[0], header[0])
                                                : std::any_of(header.begin(), header.end(), [&](const QString& h) {
                                                      return std::any_of(forms.begin(), forms.end(),
                                                                         [&](const QString& f) { return SameText(f, h); });
                                                  });
                    if (same) {
                        title = t;
                        break;
                    }
                }
            if (title.isEmpty()) m.Unmatched << i;
        }
        m.Titles << (title.isEmpty() ? cells[i].trimmed() : title);
    }
    const int named = filled - int(m.Unmatched.size());
    // Of 5 filled cells, 3 named make a header (6 >= 5) and 2 do not (4 < 5). The test for at
    // least one keeps out an empty row, where 0 >= 0 would hold.
    m.IsHeader = named > 0 && 2 * named >= filled;
    return m;
}

QString GetCodeTextCode(const QString& s)
{
    const int i = s.indexOf(QLatin1Char('_'));
    // "1_男" gives "1". Without an underscore, or with nothing before it, the result is "-1" and
    // not an empty text.
    return i > 0 ? s.left(i) : QStringLiteral("-1");
}

QString GetCodeTextText(const QString& s)
{
    const int i = s.indexOf(QLatin1Char('_'));
    // Splits at the first underscore only, so "1_a_b" gives "a_b".
    return i > 0 ? s.mid(i + 1) : QString();
}

int CountImportFields(TClientDataSet& dataSet)
{
    int n = 0;
    // The field's Tag holds its check kind; 0 (ikNone) means no special check and still counts as
    // imported.
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (IsImportedKind(dataSet.Fields(i)->Tag())) ++n;
    return n;
}

void AddClassCount(TClientDataSet& dataSet, const QString& className, int n)
{
    // Locate also moves to the class's record, which Edit then changes. Calls with 3 and then 2
    // for one class leave a single record with 5; the Post at the end completes either branch.
    if (dataSet.Locate(QStringLiteral("BJMC"), className)) {
        dataSet.Edit();
        dataSet.FieldByName(QStringLiteral("Count"))->SetAsInteger(dataSet.FieldByName(QStringLiteral("Count"))->AsInteger() + n);
    } else {
        dataSet.Append();
        dataSet.FieldByName(QStringLiteral("BJMC"))->SetAsString(className);
        dataSet.FieldByName(QStringLiteral("Count"))->SetAsInteger(n);
    }
    dataSet.Post();
}

void AddImportDuplicate(TClientDataSet& dataSet, const QString& name, int row, int count, int firstRow)
{
    // Read before Append so that the new record is not counted; the numbers run from 1 as long as
    // records are only added.
    const int id = dataSet.RecordCount() + 1;
    dataSet.Append();
    dataSet.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
    dataSet.FieldByName(QStringLiteral("XM"))->SetAsString(name);
    dataSet.FieldByName(QStringLiteral("ROW"))->SetAsString(QString::number(row + firstRow));
    dataSet.FieldByName(QStringLiteral("Count"))->SetAsInteger(count);
    dataSet.Post();
}

void AddImportError(TClientDataSet& dataSet, const QString& name, int row, const QString& reason, int col,
                    int firstRow, int firstCol)
{
    const int id = dataSet.RecordCount() + 1;
    dataSet.Append();
    dataSet.FieldByName(QStringLiteral("ID"))->SetAsInteger(id);
    dataSet.FieldByName(QStringLiteral("XM"))->SetAsString(name);
    dataSet.FieldByName(QStringLiteral("ROW"))->SetAsString(QString::number(row + firstRow));
    // A negative col marks an error of the whole row, and COL is then left unset. Otherwise block
    // column 2 with firstCol 1 is stored as 3.
    if (col >= 0) dataSet.FieldByName(QStringLiteral("COL"))->SetAsInteger(col + firstCol);
    dataSet.FieldByName(QStringLiteral("BZ"))->SetAsString(reason);
    dataSet.Post();
}

} // namespace ImportItems
