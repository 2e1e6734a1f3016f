/*
 * Writes the rows of a client dataset to delimited text, HTML, RTF, xlsx or dbf files. The first
 * four take a TExportTable of columns; the dbf writer picks its own from the dataset's visible
 * fields. Each writer settles its field indexes before the rows, then walks them by row number
 * with TextAt or ValueAt. Output collects in a temporary file that replaces the target only at
 * Commit, through TTextOut for text built here and TPendingFile for files a library writes. So the
 * order is write, close the library's handle, commit. A failed write raises AppError; a stop by
 * the user in xlsx or dbf raises SilentAbort.
 */
#include "platform/grid/ExportWriters.h"

#include "platform/grid/GridUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <shapefil.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QString WriteFailed(const QString& fileName)
{
    return QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName));
}

bool IsBinaryOrMemo(TFieldType type)
{
    return IsBlobType(type); // memo and bytes types
}

// -1 marks a column without a field. CellText checks c.Field before it uses the index, so the -1
// never reaches the dataset from there; a caller that reads ValueAt itself must check the field
// first.
int FieldIndexOf(const TExportColumn& c) { return c.Field ? c.Field->Index() : -1; }

// A text file written through QSaveFile: the target appears only when complete.
class TTextOut {
public:
    // Opening fails here, before any row is read, when the target's folder cannot take the file.
    // Bytes gather in a 64 KB buffer so that many short lines cost few writes.
    explicit TTextOut(const QString& fileName) : m_file(fileName), m_name(fileName)
    {
        if (!m_file.open(QIODevice::WriteOnly)) throw AppError(WriteFailed(fileName));
        m_buffer.reserve(1 << 16);
    }
    void Write(const QByteArray& bytes)
    {
        m_buffer += bytes;
        if (m_buffer.size() >= (1 << 16)) Flush();
    }
    void Write(const QString& text) { Write(text.toUtf8()); }
    // Must be the last call. If an exception leaves the writer before it, QSaveFile drops its
    // temporary file and an existing target stays as it was.
    void Commit()
    {
        Flush();
        if (!m_file.commit()) throw AppError(WriteFailed(m_name));
    }

private:
    // A short write counts as a failure. The save is cancelled before the throw, so a later commit
    // could not put a truncated file in place.
    void Flush()
    {
        if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size()) {
            m_file.cancelWriting();
            throw AppError(WriteFailed(m_name));
        }
        m_buffer.clear();
    }
    QSaveFile m_file;
    QString m_name;
    QByteArray m_buffer;
};

// The UTF-8 byte order mark, written first in text and HTML files so that spreadsheet programs and
// browsers recognise the encoding.
const QByteArray kBom("\xEF\xBB\xBF");

// A file that a library writes by name: it writes a temporary file in the target's folder, which
// replaces the target only when complete.
class TPendingFile {
public:
    TPendingFile(const QString& target, const QString& extension) : m_target(target)
    {
        const QFileInfo info(target);
        // The temporary file lies in the target's own folder because rename(2) works only within
        // one file system. Opening it reserves a unique name; with auto-remove off the empty file
        // outlives this object, and the library then writes over it by name.
        QTemporaryFile reserve(info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
                               QStringLiteral("-XXXXXX") + extension);
        reserve.setAutoRemove(false);
        if (!reserve.open()) throw AppError(WriteFailed(target));
        m_temp = reserve.fileName();
    }
    ~TPendingFile()
    {
        // Covers each way out without a successful Commit, exceptions included. The library's
        // handle must be closed by then, or it would go on writing to a file already removed.
        if (!m_committed) QFile::remove(m_temp);
    }
    QString Path() const { return m_temp; }
    QByteArray NativePath() const { return QFile::encodeName(m_temp); }
    // rename(2) replaces an existing target in one step.
    bool Commit()
    {
        // m_committed follows the result of the rename: when that fails, the destructor still
        // removes the temporary file.
        m_committed = std::rename(NativePath().constData(), QFile::encodeName(m_target).constData()) == 0;
        return m_committed;
    }

private:
    QString m_target;
    QString m_temp;
    bool m_committed = false;
};

// Quotes every value, needed or not, so delimiters and line breaks inside it do no harm. Inner
// quotes are doubled: a"b becomes "a""b".
QString QuoteValue(const QString& value)
{
    QString out = value;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString FormatCurrency(double value)
{
    // Two decimals with thousands groups behind the currency sign, as the client's locale shows money.
    const bool negative = value < 0;
    QString digits = QString::number(std::fabs(value), 'f', 2);
    const int dot = digits.indexOf(QLatin1Char('.'));
    // Works leftwards from the decimal point, so an insertion does not shift the places still to
    // come. For 1234567.89 the point is at 7: commas go in at 4 and then 1, giving 1,234,567.89.
    // The test i > 0 keeps 123.45 from getting a leading comma.
    for (int i = dot - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return QStringLiteral("¥") + (negative ? QStringLiteral("-") : QString()) + digits;
}

// Binary fields give empty text, as does a column without a field. Memo types are not in the list
// and are exported as TextAt shows them.
QString CellText(TClientDataSet& ds, int row, const TExportColumn& c, int fieldIndex)
{
    if (!c.Field) return QString();
    switch (c.Field->DataType()) {
    case ftBlob: case ftGraphic: case ftBytes: case ftVarBytes: return QString();
    default: return ds.TextAt(row, fieldIndex);
    }
}

// A grid's column keeps about its width on screen; a dataset's column takes its field's display
// width as it is (a sheet column is at most 255 characters wide).
int ColumnChars(const TExportColumn& c)
{
    // Takes about 7 pixels for a character: 350 pixels give 50 characters, while 20 pixels would
    // give 2 and are raised to 4. A width of 0 means that the column does not come from a grid, as
    // in DataSetTextColumns.
    if (c.WidthPixels > 0) return qBound(4, c.WidthPixels / 7, 80);
    return qBound(1, c.Field ? c.Field->DisplayWidth() : 10, 255);
}

} // namespace

// Takes the visible fields in field order, leaving out memo and binary ones. The table holds plain
// pointers to the dataset and its fields, so it may be used only while they live and the fields
// stay the same.
TExportTable DataSetTextColumns(TClientDataSet& dataSet)
{
    TExportTable table;
    table.DataSet = &dataSet;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField* f = dataSet.Fields(i);
        if (f->Visible() && !IsBinaryOrMemo(f->DataType())) table.Columns.append({f->DisplayLabel(), f, 0});
    }
    return table;
}

QString ChangeFileExt(const QString& fileName, const QString& extension)
{
    const int slash = qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    // A dot counts only behind the last slash of either kind: "a.b/list" with ".csv" becomes
    // "a.b/list.csv", and "a/list.txt" becomes "a/list.csv".
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? fileName.left(dot) : fileName) + extension;
}

// ---- delimited text

void WriteDelimitedText(const TExportTable& table, const QString& fileName, QChar delimiter)
{
    // The dataset pointer is used unchecked here and in the other table writers, so the caller
    // must have set it.
    TClientDataSet& ds = *table.DataSet;
    QList<int> indexes;
    for (const TExportColumn& c : table.Columns) indexes << FieldIndexOf(c);
    TTextOut out(fileName);
    out.Write(kBom);
    QStringList values;
    for (const TExportColumn& c : table.Columns) values << QuoteValue(c.Title);
    out.Write(values.join(delimiter) + QStringLiteral("\r\n"));
    const int rows = ds.RowCount();
    for (int r = 0; r < rows; ++r) {
        values.clear();
        for (int i = 0; i < table.Columns.size(); ++i) values << QuoteValue(CellText(ds, r, table.Columns[i], indexes[i]));
        out.Write(values.join(delimiter) + QStringLiteral("\r\n"));
    }
    out.Commit();
}

// ---- HTML

void WriteHtmlTable(const TExportTable& table, const QString& fileName, const QStringList& header,
                    const QStringList& footer, const THtmlCellFormatter& format)
{
    TClientDataSet& ds = *table.DataSet;
    TTextOut out(fileName);
    out.Write(kBom);
    auto line = [&](const QString& text) { out.Write(text + QStringLiteral("\r\n")); };
    // Lines given by the caller replace the standard opening and are written as they stand,
    // without escaping. Header and footer are tested separately: a header given alone must open
    // html and body itself, as the standard footer closes both.
    if (header.isEmpty()) {
        line(QStringLiteral("<html>"));
        line(QStringLiteral("<head> <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"> <title> ") +
             QFileInfo(fileName).fileName().toHtmlEscaped() + QStringLiteral("</title> </head>"));
        line(QStringLiteral("<body>"));
    } else {
        for (const QString& l : header) line(l);
    }
    const int rows = ds.RowCount();
    line(QStringLiteral("<table border = \"1\" rows = \"%1\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"2\">")
             .arg(rows));
    line(QStringLiteral("<tr>"));
    for (int i = 0; i < table.Columns.size(); ++i) {
        const TExportColumn& c = table.Columns[i];
        QString text = c.Title;
        QString attributes = QStringLiteral("bgcolor=\"#FFFF00\"");
        // The formatter counts from 1 with the title as row 1, so data row r is passed as r + 2
        // and column i as i + 1. It receives plain text, since escaping follows the call; the
        // attributes go into the tag unescaped.
        if (format) format(1, text, attributes, c.Field ? c.Field->FieldName() : QString(), i + 1);
        line(QStringLiteral("<th ") + attributes + QStringLiteral(" >") + text.toHtmlEscaped() + QStringLiteral(" </th>"));
    }
    line(QStringLiteral("</tr>"));
    QList<int> indexes;
    for (const TExportColumn& c : table.Columns) indexes << FieldIndexOf(c);
    for (int r = 0; r < rows; ++r) {
        line(QStringLiteral("<tr>"));
        for (int i = 0; i < table.Columns.size(); ++i) {
            const TExportColumn& c = table.Columns[i];
            QString text;
            // Currency is formatted here from the raw value instead of taking the dataset's text.
            // A null value leaves the text empty rather than showing a zero amount.
            if (c.Field && c.Field->DataType() == ftCurrency) {
                const QVariant v = ds.ValueAt(r, indexes[i]);
                if (v.isValid()) text = FormatCurrency(v.toDouble());
            } else {
                text = CellText(ds, r, c, indexes[i]);
            }
            QString attributes;
            if (format) format(r + 2, text, attributes, c.Field ? c.Field->FieldName() : QString(), i + 1);
            const QString cell = text.isEmpty() ? QStringLiteral("&nbsp") : text.toHtmlEscaped();
            line(QStringLiteral("<td nowrap ") + attributes + QStringLiteral(" >") + cell + QStringLiteral(" </td>"));
        }
        line(QStringLiteral("</tr>"));
    }
    line(QStringLiteral("</table>"));
    if (footer.isEmpty()) {
        line(QStringLiteral("</body>"));
        line(QStringLiteral("</html>"));
    } else {
        for (const QString& l : footer) line(l);
    }
    out.Commit();
}

// ---- RTF

namespace {
// Turns text into pure ASCII RTF. Backslash and braces are escaped because they would be read as
// markup. A carriage return is dropped, so a CR LF pair gives one \line; other control characters
// become a space.
QByteArray RtfText(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\r') {
            continue;
        } else if (u < 0x20) {
            out += ' ';
        } else if (u < 0x80) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
        }
    }
    return out;
}
} // namespace

void WriteRtfTable(const TExportTable& table, const QString& fileName)
{
    TClientDataSet& ds = *table.DataSet;
    TTextOut out(fileName);
    // 宋体 in the font table is written in the code page the document declares (936).
    out.Write(QByteArray("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\r\n"
                         "\\uc1\\f0\\fs18\r\n"));
    QByteArray rowDef("\\trowd\\trgaph60\\trleft0");
    // \cellx wants the right edge of a cell, measured from the left of the table, so the widths
    // are added up: columns of 10 and 20 characters end at 1200 and 3600.
    int right = 0;
    for (const TExportColumn& c : table.Columns) {
        right += ColumnChars(c) * 120; // twips: about one digit's width each
        rowDef += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx" +
                  QByteArray::number(right);
    }
    rowDef += "\r\n";
    out.Write(rowDef);
    QByteArray line("\\pard\\intbl\\b ");
    for (const TExportColumn& c : table.Columns) line += RtfText(c.Title) + "\\cell ";
    line += "\\b0\\row\r\n";
    out.Write(line);
    QList<int> indexes;
    for (const TExportColumn& c : table.Columns) indexes << FieldIndexOf(c);
    const int rows = ds.RowCount();
    for (int r = 0; r < rows; ++r) {
        // The row definition is repeated before each row, since in RTF \trowd starts a row's
        // properties afresh.
        line = rowDef + "\\pard\\intbl ";
        for (int i = 0; i < table.Columns.size(); ++i) line += RtfText(CellText(ds, r, table.Columns[i], indexes[i])) + "\\cell ";
        line += "\\row\r\n";
        out.Write(line);
    }
    out.Write(QByteArray("\\pard\\par\r\n}\r\n"));
    out.Commit();
}

// ---- xlsx

QString ExcelSheetName(const QString& caption)
{
    // Meets Excel's rules for sheet names: none of the listed characters, at most 31 characters,
    // no apostrophe at either end. The trailing apostrophes are taken off after the cut, because
    // the cut can bring one to the end. A name of blanks alone becomes Sheet1; other names keep
    // their spaces.
    QString name = caption;
    for (QChar& c : name)
        if (QStringLiteral("[]:*?/\\").contains(c) || c.unicode() < 0x20) c = QLatin1Char('_');
    while (name.startsWith(QLatin1Char('\''))) name.remove(0, 1);
    name = name.left(31);
    while (name.endsWith(QLatin1Char('\''))) name.chop(1);
    return name.trimmed().isEmpty() ? QStringLiteral("Sheet1") : name;
}

namespace {
bool IsTextField(const TField* f)
{
    return f && (f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString);
}
} // namespace

void WriteXlsxSheet(const TExportTable& table, const QString& fileName, const TXlsxSheetOptions& sheetOptions)
{
    TClientDataSet& ds = *table.DataSet;
    // Declared before the workbook, so each throw below removes the temporary file on the way out.
    TPendingFile pending(fileName, QStringLiteral(".xlsx"));
    QList<QStringList> titles;
    int titleRows = 1;
    for (const TExportColumn& c : table.Columns) {
        // In multi-title mode "A|B" becomes two levels, and the deepest title sets how many rows
        // the head takes. Otherwise the bar stays in the text and the head is one row.
        titles << (sheetOptions.MultiTitle ? c.Title.split(QLatin1Char('|')) : QStringList{c.Title});
        titleRows = std::max(titleRows, int(titles.last().size()));
    }
    lxw_workbook_options options = {};
    // Merged titles write below the row they start in, which the row-by-row mode does not allow.
    const int top = sheetOptions.Caption.isEmpty() ? 0 : 1;
    // A caption rules out the row-by-row mode as well: with one title row, the titles in row 1 are
    // written before the caption in row 0, and that mode cannot go back to an earlier row.
    options.constant_memory = titleRows > 1 || top ? LXW_FALSE : LXW_TRUE;
    const QByteArray path = pending.NativePath();
    lxw_workbook* book = workbook_new_opt(path.constData(), &options);
    if (!book) throw AppError(WriteFailed(fileName));
    const QByteArray sheetName = ExcelSheetName(sheetOptions.SheetName).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.constData());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* textFormat = workbook_add_format(book);
    format_set_num_format(textFormat, "@");
    // Keeps the first failure. The loops and writes below run only while it is LXW_NO_ERROR, so a
    // null sheet is never used, yet control still reaches workbook_close, which releases the book.
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    // Empty data cells are skipped, but an empty bold title is still written so that its cell
    // carries the format. The cut matters because the library refuses a longer string, and one
    // such cell would fail the whole export.
    auto writeText = [&](lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format) {
        if (error != LXW_NO_ERROR || (text.isEmpty() && format != bold)) return;
        // Excel keeps at most 32767 characters in a cell.
        const QByteArray utf8 = (text.size() > 32767 ? text.left(32767) : text).toUtf8();
        error = worksheet_write_string(sheet, row, col, utf8.constData(), format);
    };
    QList<int> indexes;
    for (int i = 0; i < table.Columns.size() && error == LXW_NO_ERROR; ++i) {
        const TExportColumn& c = table.Columns[i];
        indexes << FieldIndexOf(c);
        // Text fields give the whole column Excel's text format, so its empty cells have it too
        // and a code such as 00123 typed there later keeps its zeros.
        worksheet_set_column(sheet, lxw_col_t(i), lxw_col_t(i), ColumnChars(c) + (c.WidthPixels > 0 ? 1 : 0), IsTextField(c.Field) ? textFormat : nullptr);
        if (titleRows == 1)
            writeText(lxw_row_t(top), lxw_col_t(i), c.Title, bold);
    }
    if (top && error == LXW_NO_ERROR) {
        const QByteArray caption = sheetOptions.Caption.toUtf8();
        const lxw_col_t last = lxw_col_t(std::max(int(table.Columns.size()) - 1, 0));
        // The library refuses to merge a single cell, so a table of one column gets a plain write.
        error = last == 0 ? worksheet_write_string(sheet, 0, 0, caption.constData(), bold)
                          : worksheet_merge_range(sheet, 0, 0, 0, last, caption.constData(), bold);
    }
    // Builds the title tree one level at a time. For "A|B", "A|C" and "D", level 0 merges A over
    // columns 0 and 1 and stretches D down both rows; level 1 writes B and C and skips D, which
    // has no part there.
    for (int level = 0; titleRows > 1 && level < titleRows && error == LXW_NO_ERROR; ++level) {
        const int count = int(titles.size());
        for (int i = 0; i < count && error == LXW_NO_ERROR;) {
            const QStringList& parts = titles[i];
            if (level >= parts.size()) {
                ++i;
                continue;
            }
            const QByteArray text = parts[level].toUtf8();
            const auto merge = [&](int lastRow, int lastCol) {
                error = lastRow == level && lastCol == i
                            ? worksheet_write_string(sheet, lxw_row_t(top + level), lxw_col_t(i), text.constData(), bold)
                            : worksheet_merge_range(sheet, lxw_row_t(top + level), lxw_col_t(i), lxw_row_t(top + lastRow),
                                                    lxw_col_t(lastCol), text.constData(), bold);
            };
            // The last part of a title fills the rows that are left below it, so shorter titles
            // reach down to the data.
            if (level == parts.size() - 1) {
                merge(titleRows - 1, i);
                ++i;
                continue;
            }
            // The neighbours under the same parts so far, each with more parts below.
            int last = i;
            // Compares all the parts down to this level, not just the current one: "A|X|1" and
            // "B|X|2" share X but have different parents, so their X cells stay apart.
            while (last + 1 < count && titles[last + 1].size() > level + 1 && titles[last + 1].mid(0, level + 1) == parts.mid(0, level + 1))
                ++last;
            merge(level, last);
            i = last + 1;
        }
    }
    const int rows = ds.RowCount();
    bool stopped = false;
    // Rows go strictly downwards, as the row-by-row mode requires.
    for (int r = 0; r < rows && error == LXW_NO_ERROR && !stopped; ++r) {
        for (int i = 0; i < table.Columns.size() && error == LXW_NO_ERROR; ++i) {
            const TExportColumn& c = table.Columns[i];
            const lxw_row_t row = lxw_row_t(top + r + titleRows);
            if (c.Field && IsNumericType(c.Field->DataType())) {
                const QVariant v = ds.ValueAt(r, indexes[i]);
                // A null number leaves the cell empty instead of writing 0.
                if (!v.isValid()) continue;
                const double number = v.toDouble();
                // Beyond 2^53 a double no longer holds every integer: such values stay text.
                if (std::fabs(number) < 9007199254740992.0) {
                    error = worksheet_write_number(sheet, row, lxw_col_t(i), number, nullptr);
                    continue;
                }
            }
            writeText(row, lxw_col_t(i), CellText(ds, r, c, indexes[i]), IsTextField(c.Field) ? textFormat : nullptr);
        }
        // Reports the number of rows done; a true result ends the export, even after the last row.
        if (sheetOptions.RowWritten && error == LXW_NO_ERROR) stopped = sheetOptions.RowWritten(r + 1);
    }
    // The library assembles the file at the temporary path only here, so the close must come
    // before Commit. It also runs after an error or a stop, to release the book.
    const lxw_error closed = workbook_close(book);
    if (stopped) throw SilentAbort(); // the pending file goes with it
    // Commit stands last in the condition: it is tried only when writing and closing both
    // succeeded, so an incomplete workbook never replaces the target.
    if (error != LXW_NO_ERROR || closed != LXW_NO_ERROR || !pending.Commit()) throw AppError(WriteFailed(fileName));
}

// ---- dbf

QStringList DbfColumnNames(const QStringList& fieldNames)
{
    // Counts UTF-8 bytes, not characters, because a dbf column name holds 10 bytes: of four
    // Chinese characters at three bytes each, three remain.
    auto cut = [](const QString& name, int bytes) {
        QString out;
        int used = 0;
        for (const QChar ch : name) {
            const int size = QString(ch).toUtf8().size();
            if (used + size > bytes) break;
            out += ch;
            used += size;
        }
        return out;
    };
    QStringList out;
    auto taken = [&](const QString& name) {
        for (const QString& n : out)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    // Keeps one name for each field in the same order, which WriteDbfTable relies on when it pairs
    // names with columns. CUSTOMER_NAME and CUSTOMER_NUMBER both cut to CUSTOMER_N; the second is
    // cut again to 8 bytes and becomes CUSTOMER_1. Clashes are found without regard to case.
    for (const QString& name : fieldNames) {
        QString candidate = cut(name, 10);
        for (int n = 1; taken(candidate); ++n) {
            const QString suffix = QLatin1Char('_') + QString::number(n);
            candidate = cut(name, 10 - int(suffix.size())) + suffix;
        }
        out << candidate;
    }
    return out;
}

namespace {
struct TDbfColumn {
    TField* Field;
    int FieldIndex;
    char Type;
    int Width;
    int Decimals;
};

// Chooses the dbf type and width; c is complete only when the result is true. Integer widths leave
// room for the longest value with its sign, such as 11 for -2147483648. Dates and times become
// character columns filled from TextAt.
bool DbfColumnFor(TField* f, TDbfColumn& c)
{
    c.Field = f;
    c.FieldIndex = f->Index();
    c.Decimals = 0;
    switch (f->DataType()) {
    case ftString: case ftFixedChar: case ftWideString:
        // Sizes count characters; a UTF-8 character takes up to three bytes here.
        c.Type = 'C';
        // A field of 20 characters gets 60 bytes; from 85 characters on, the limit of 254 for a
        // character column applies.
        c.Width = qBound(1, f->Size() * 3, 254);
        return true;
    case ftSmallint: c.Type = 'N'; c.Width = 6; return true;
    case ftWord: c.Type = 'N'; c.Width = 5; return true;
    case ftInteger: case ftAutoInc: c.Type = 'N'; c.Width = 11; return true;
    case ftLargeint: c.Type = 'N'; c.Width = 20; return true;
    case ftBoolean: c.Type = 'L'; c.Width = 1; return true;
    case ftFloat: case ftBCD: c.Type = 'N'; c.Width = 20; c.Decimals = 6; return true;
    case ftDate: c.Type = 'C'; c.Width = 10; return true;
    case ftTime: c.Type = 'C'; c.Width = 8; return true;
    case ftDateTime: case ftTimeStamp: c.Type = 'C'; c.Width = 19; return true;
    default: return false; // currency, memo, binary and the rest are not exported
    }
}

// Whole UTF-8 characters that fit in the column's bytes.
QByteArray FitUtf8(const QString& text, int bytes)
{
    // Steps back from the cut while it falls on a continuation byte (10xxxxxx). Two three-byte
    // characters cut to 4 bytes move back to 3, which leaves the first one whole.
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes) return utf8;
    int end = bytes;
    while (end > 0 && (uchar(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.left(end);
}

// A number right-aligned in the column; fewer decimals (or exponent form) when it would not fit.
QByteArray DbfNumber(const QVariant& v, const TDbfColumn& c)
{
    QByteArray digits;
    if (c.Decimals == 0) {
        digits = QByteArray::number(v.toLongLong());
    } else {
        const double d = v.toDouble();
        // Gives up decimals one by one before resorting to exponent form: 12345678901234.5 needs
        // 21 places with six decimals and fits into 20 with five.
        for (int decimals = c.Decimals; decimals >= 0; --decimals) {
            digits = QByteArray::number(d, 'f', decimals);
            if (digits.size() <= c.Width) break;
        }
        // 7 places are kept for the sign, the point and an exponent such as e+308, which leaves 13
        // significant digits in a width of 20.
        if (digits.size() > c.Width) digits = QByteArray::number(d, 'g', c.Width - 7);
    }
    return digits.rightJustified(c.Width, ' ', true);
}

QString CannotReplace(const QString& fileName)
{
    return QStringLiteral("创建失败! 文件(%1)已存在且正被使用").arg(fileName);
}
} // namespace

void WriteDbfTable(TClientDataSet& ds, const QString& fileName)
{
    const QFileInfo target(fileName);
    // Tested before any work, so a target that is a folder, or lies in a folder without write
    // permission, is reported before the rows are exported.
    if (target.exists() && (!target.isFile() || !QFileInfo(target.absolutePath()).isWritable()))
        throw AppError(CannotReplace(fileName));

    QList<TDbfColumn> columns;
    QStringList names;
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField* f = ds.Fields(i);
        TDbfColumn c;
        if (f->Visible() && DbfColumnFor(f, c)) {
            columns << c;
            names << f->FieldName();
        }
    }
    // Shortened only after the list is complete, so a field that is not exported cannot cause a
    // numbered name.
    names = DbfColumnNames(names);

    TPendingFile pending(fileName, QStringLiteral(".dbf"));
    // DBFCreateEx, given the UTF-8 code page, writes a .cpg file beside the table under the same
    // base name, here that of the temporary file. CpgCleanup removes it on each exit unless it was
    // moved to its final name.
    const QString cpgTemp = ChangeFileExt(pending.Path(), QStringLiteral(".cpg"));
    struct CpgCleanup {
        QString path;
        bool keep = false;
        ~CpgCleanup() { if (!keep) QFile::remove(path); }
    } cpg{cpgTemp};

    DBFHandle dbf = DBFCreateEx(pending.NativePath().constData(), "UTF-8");
    if (!dbf) throw AppError(WriteFailed(fileName));
    bool ok = true;
    // The columns are defined before the first record, in list order, so the index i used for the
    // values below is also the dbf field number.
    for (int i = 0; i < columns.size() && ok; ++i)
        ok = DBFAddNativeFieldType(dbf, names[i].toUtf8().constData(), columns[i].Type, columns[i].Width,
                                   columns[i].Decimals) >= 0;

    const TGridUi& ui = TGridUi::Current();
    const int rows = ds.RowCount();
    bool stopped = false;
    ui.ProgressStart(QStringLiteral("正在导出数据"), rows);
    try {
        for (int r = 0; r < rows && ok; ++r) {
            // Asked before the row is written, so a stop leaves whole rows only.
            if (ui.ProgressStep(r + 1)) {
                stopped = true;
                break;
            }
            for (int i = 0; i < columns.size() && ok; ++i) {
                const TDbfColumn& c = columns[i];
                const QVariant v = ds.ValueAt(r, c.FieldIndex);
                if (!v.isValid()) {
                    ok = DBFWriteNULLAttribute(dbf, r, i);
                    continue;
                }
                switch (c.Type) {
                case 'L': ok = DBFWriteLogicalAttribute(dbf, r, i, v.toBool() ? 'T' : 'F'); break;
                case 'N':
                    // The digits go in as text, so a 64-bit integer beyond 2^53 is not rounded
                    // through a double. The temporary QByteArray lives until the end of the
                    // statement, which keeps the pointer valid during the call.
                    ok = DBFWriteAttributeDirectly(dbf, r, i, (void*)DbfNumber(v, c).constData());
                    break;
                default: {
                    const QByteArray text = FitUtf8(ds.TextAt(r, c.FieldIndex), c.Width);
                    ok = DBFWriteStringAttribute(dbf, r, i, text.constData());
                    break;
                }
                }
            }
        }
    } catch (...) {
        // The dataset or the progress display may throw; the handle is closed here before
        // unwinding reaches the destructors that remove the files.
        DBFClose(dbf);
        ui.ProgressHide();
        throw;
    }
    // Closing writes out the last record and the header, so it must come before the rename.
    DBFClose(dbf);
    ui.ProgressHide();
    if (!ok) throw AppError(WriteFailed(fileName));
    if (!pending.Commit()) throw AppError(CannotReplace(fileName));
    // The code page file travels with the table.
    const QString cpgTarget = ChangeFileExt(fileName, QStringLiteral(".cpg"));
    if (QFile::exists(cpgTemp)) {
        // QFile::rename does not overwrite, so an old .cpg has to go first. If the rename fails,
        // keep stays false and the temporary one is removed.
        QFile::remove(cpgTarget);
        cpg.keep = QFile::rename(cpgTemp, cpgTarget);
    }
    // Thrown only after the commit: unlike the xlsx export, a stopped dbf export leaves a table
    // with the rows written so far.
    if (stopped) throw SilentAbort();
}
