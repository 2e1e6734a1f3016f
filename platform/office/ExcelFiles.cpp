/*
 * Reads one worksheet of an .xlsx or .xls workbook into a TExcelSheet as plain text, and writes a
 * TXlsxBook out as an .xlsx file. For reading, BookKind picks the route: zip entries and XML for
 * xlsx, FreeXL for xls, with CannotRead throwing when the file cannot be used. For writing,
 * TXlsxSheet only collects cells, styles, merges and validations in memory, and TXlsxBook::SaveAs
 * later translates them for libxlsxwriter. Rows and columns count from 1 in both sheet classes and
 * are shifted where a library counts from 0.
 */
#include "platform/office/ExcelFiles.h"

#include "platform/office/OfficeZip.h"

#include "platform/grid/ExportWriters.h"

#include "platform/dataset/AppError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include <freexl.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// ---- reading

void TExcelSheet::SetCell(int row, int col, const QString& text)
{
    // Positions below 1 are ignored. Empty text removes the cell, so an empty cell and an absent
    // one are the same thing; removal leaves m_rows and m_cols as they were, and only Recount can
    // lower them.
    if (row < 1 || col < 1) return;
    if (text.isEmpty()) {
        m_cells.remove(Key(row, col));
        return;
    }
    m_cells.insert(Key(row, col), text);
    m_rows = qMax(m_rows, row);
    m_cols = qMax(m_cols, col);
}

// The first matching rule wins, in the order the file lists them. The pointer leads into
// ListValidations and is good only while that list is unchanged; null means no list rule covers
// the cell.
const TExcelListValidation* TExcelSheet::ListValidationAt(int row, int col) const
{
    for (const TExcelListValidation& v : ListValidations)
        for (const TExcelRange& r : v.Ranges)
            if (r.Contains(row, col)) return &v;
    return nullptr;
}

// Only the top-left cell of a merge keeps its text. Cells are removed directly from the map, so
// the extent has to be recounted: a sheet whose last row held nothing but covered text becomes
// shorter.
void TExcelSheet::ClearCoveredCells()
{
    bool changed = false;
    for (const TExcelRange& m : Merges)
        for (int r = m.FirstRow; r <= m.LastRow; ++r)
            for (int c = m.FirstCol; c <= m.LastCol; ++c)
                if ((r != m.FirstRow || c != m.FirstCol) && m_cells.remove(Key(r, c))) changed = true;
    if (changed) Recount();
}

// Copies a merge's value down its first column only. With A2:B4 merged and "X" in A2, A3 and A4
// become "X" while column B is left alone. It has to come after ClearCoveredCells, which would
// remove the copies again. Merges one row high or without text are passed over.
void TExcelSheet::FillMergedDown()
{
    bool changed = false;
    for (const TExcelRange& m : Merges) {
        const QString value = Cell(m.FirstRow, m.FirstCol);
        if (m.LastRow <= m.FirstRow || value.isEmpty())
            continue;
        for (int r = m.FirstRow + 1; r <= m.LastRow; ++r)
            m_cells.insert(Key(r, m.FirstCol), value);
        changed = true;
    }
    if (changed) Recount();
}

// Rebuilds the extent from the keys, which hold the row in the upper 32 bits and the column in the
// lower 32. An empty sheet ends at 0 by 0.
void TExcelSheet::Recount()
{
    m_rows = m_cols = 0;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it) {
        m_rows = qMax(m_rows, int(it.key() >> 32));
        m_cols = qMax(m_cols, int(it.key() & 0xffffffffu));
    }
}

namespace {

// Being noreturn, it lets callers go on without a return value after it. The AppError also unwinds
// the Closer objects that release FreeXL handles.
[[noreturn]] void CannotRead(const QString& fileName)
{
    throw AppError(QStringLiteral("无法读取Excel文件%1").arg(QDir::toNativeSeparators(fileName)));
}

QString NumberText(double v)
{
    // NaN and infinity have no cell text, and SetCell then stores nothing.
    if (std::isnan(v) || std::isinf(v)) return QString();
    // Whole numbers below 1e15 go through an integer so that 1234567 never turns into exponent
    // form; the limit also keeps the cast in range.
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads as "0.3".
    return QString::number(v, 'g', 15);
}

// An Excel serial date as text; 1900 system unless the workbook counts from 1904.
QString SerialDateText(double serial, bool date1904)
{
    // Written as a negated range so that NaN fails it too. The upper bound is the day after 31
    // December 9999 in the 1900 system; a serial outside the range is shown as a plain number.
    if (!(serial >= 0 && serial < 2958466)) return NumberText(serial);
    qint64 days = qint64(std::floor(serial));
    // The fraction becomes whole seconds: 45000.5 gives 43200, and so "2023-03-15 12:00:00".
    const int seconds = int(std::lround((serial - double(days)) * 86400.0));
    QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Excel counts a 29 February 1900 that never was: serials before it are one day off.
    if (!date1904 && days < 61) base = QDate(1899, 12, 31);
    const QDate date = base.addDays(days);
    if (seconds == 0) return date.toString(QStringLiteral("yyyy-MM-dd"));
    // Rounding can reach a full day, as .999999 gives 86400 seconds. QTime would wrap that to
    // midnight of the same day, so the date moves on instead.
    if (seconds >= 86400) return date.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime(0, 0).addSecs(seconds);
    // A serial below 1 in the 1900 system is a time without a date: 0.25 reads "06:00:00".
    if (days == 0 && !date1904) return time.toString(QStringLiteral("hh:mm:ss"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("hh:mm:ss"));
}

// A number format that shows a date or time: the built-in ones and custom codes with date
// letters outside quotes, brackets and escapes.
bool IsDateFormat(int id, const QString& code)
{
    // Built-in formats are known by id alone, as styles.xml normally carries no code for them;
    // testing only the code would miss them.
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return true;
    if (code.isEmpty()) return false;
    bool quoted = false, bracket = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // The order of these tests matters: inside quotes, brackets and backslashes are ordinary
        // characters. "[Red]0.00" is no date, since its d stands in brackets, while "[h]:mm" is
        // one through the m outside them.
        if (c == QLatin1Char('"')) quoted = !quoted;
        else if (quoted) continue;
        else if (c == QLatin1Char('\\')) ++i;
        else if (c == QLatin1Char('[')) bracket = true;
        else if (c == QLatin1Char(']')) bracket = false;
        else if (!bracket && QStringLiteral("yYmMdDhHsS").contains(c)) return true;
    }
    return false;
}

// Part names are matched without regard to case. An absent part gives an empty array, the same as
// an empty part; HasEntry tells the two apart where that matters.
QByteArray Entry(const QList<TZipEntry>& entries, const QString& name)
{
    for (const TZipEntry& e : entries)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0) return e.Data;
    return QByteArray();
}

bool HasEntry(const QList<TZipEntry>& entries, const QString& name)
{
    for (const TZipEntry& e : entries)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The text of a <si> or <is> element: its <t> parts, phonetic runs left out.
QString InlineText(QXmlStreamReader& x)
{
    // Expects the reader to stand on the start tag and leaves it on the matching end tag, so the
    // caller's loop carries on behind the element. Rich text is split over several runs, whose
    // pieces are joined here.
    QString text;
    const QString outer = x.name().toString();
    int phonetic = 0;
    while (!x.atEnd()) {
        const auto t = x.readNext();
        if (t == QXmlStreamReader::StartElement) {
            // A counter rather than a break, because the phonetic reading has <t> parts of its own
            // that must be consumed but not added.
            if (x.name() == QLatin1String("rPh")) ++phonetic;
            else if (x.name() == QLatin1String("t") && !phonetic) text += x.readElementText();
        } else if (t == QXmlStreamReader::EndElement) {
            if (x.name() == QLatin1String("rPh")) --phonetic;
            else if (x.name() == outer) break;
        }
    }
    return text;
}

// "AB12" -> column 28, row 12.
bool ParseRef(QStringView ref, int& row, int& col)
{
    // The letters form a base-26 number with A as 1 and no zero digit: "AB" is 1 * 26 + 2 = 28.
    // Column 16384 is XFD, the last one Excel has. On failure row and col keep their old values,
    // which ReadXlsx and ParseRanges pass in already set.
    int c = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter()) c = c * 26 + (ref[i++].toUpper().unicode() - 'A' + 1);
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (!ok || c <= 0 || c > 16384 || r <= 0) return false;
    row = r;
    col = c;
    return true;
}

// "B1:E1 A3" -> the ranges; a single cell is a range of one.
QList<TExcelRange> ParseRanges(const QString& sqref)
{
    QList<TExcelRange> ranges;
    for (const QString& part : sqref.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // ParseRef knows no "$", so absolute marks go first. A part without row numbers, such as
        // "A:C", does not parse and is left out while the other parts still count.
        const QStringList ends = QString(part).remove(QLatin1Char('$')).split(QLatin1Char(':'));
        TExcelRange r;
        if (!ParseRef(ends[0], r.FirstRow, r.FirstCol)) continue;
        r.LastRow = r.FirstRow;
        r.LastCol = r.FirstCol;
        if (ends.size() > 1 && !ParseRef(ends[1], r.LastRow, r.LastCol)) continue;
        // Corners may come in either order; "C5:A2" is stored as A2:C5, since loops over a range
        // and its Contains test need first before last.
        if (r.LastRow < r.FirstRow) std::swap(r.FirstRow, r.LastRow);
        if (r.LastCol < r.FirstCol) std::swap(r.FirstCol, r.LastCol);
        ranges << r;
    }
    return ranges;
}

// A list rule's entries when they are written out: "\"a,b,c\"".
QStringList ListItems(const QString& formula)
{
    // The size test keeps a lone quote, which both starts and ends with one, from passing. A
    // formula that refers to cells, such as Lists!$A$1:$A$30, gives no items; ReadXlsx still keeps
    // that rule with its ranges. Doubled quotes inside the text stand for one.
    if (formula.size() < 2 || !formula.startsWith(QLatin1Char('"')) || !formula.endsWith(QLatin1Char('"'))) return {};
    return formula.mid(1, formula.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")).split(QLatin1Char(','));
}

// The workbook part: sheet names with their relationship ids, the active tab, the date system.
struct TXlsxWorkbook {
    // Names and RelIds run in parallel: the same index is the same sheet, in tab order.
    QStringList Names;
    QStringList RelIds;
    int ActiveTab = 0;
    bool Date1904 = false;
};

TXlsxWorkbook ReadWorkbookPart(const QList<TZipEntry>& entries, const QString& fileName)
{
    TXlsxWorkbook book;
    QXmlStreamReader x(Entry(entries, QStringLiteral("xl/workbook.xml")));
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement) continue;
        if (x.name() == QLatin1String("workbookPr")) {
            const QString v = x.attributes().value(QLatin1String("date1904")).toString();
            book.Date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (x.name() == QLatin1String("workbookView")) {
            book.ActiveTab = x.attributes().value(QLatin1String("activeTab")).toInt();
        } else if (x.name() == QLatin1String("sheet")) {
            book.Names << x.attributes().value(QLatin1String("name")).toString();
            QString id;
            // The id attribute carries a namespace prefix, usually "r", so it is found by its
            // local name. A missing one is stored as an empty string to keep the two lists in
            // step, and ReadXlsx refuses that sheet.
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == QLatin1String("id")) id = a.value().toString();
            book.RelIds << id;
        }
    }
    // An absent workbook part parses as a premature end and is refused here as well.
    if (x.hasError() || book.Names.isEmpty()) CannotRead(fileName);
    // An active tab that points past the sheets falls back to the first, so callers can use it as
    // an index.
    if (book.ActiveTab < 0 || book.ActiveTab >= book.Names.size()) book.ActiveTab = 0;
    return book;
}

TExcelSheet ReadXlsx(const QString& fileName, int sheetIndex)
{
    QList<TZipEntry> entries;
    if (!ReadZipPackage(fileName, entries)) CannotRead(fileName);

    // The sheet's part through the workbook and its relationships.
    const TXlsxWorkbook book = ReadWorkbookPart(entries, fileName);
    if (sheetIndex < 0 || sheetIndex >= book.Names.size() || book.RelIds[sheetIndex].isEmpty()) CannotRead(fileName);
    const QString relId = book.RelIds[sheetIndex], sheetName = book.Names[sheetIndex];
    const bool date1904 = book.Date1904;
    QString part;
    {
        QXmlStreamReader x(Entry(entries, QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("Relationship") &&
                x.attributes().value(QLatin1String("Id")) == relId)
                part = x.attributes().value(QLatin1String("Target")).toString();
        // Targets are relative to the xl folder unless they start with a slash:
        // "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml". If no relationship matched,
        // this leaves just "xl/", and the entry test below refuses the file.
        part = part.startsWith(QLatin1Char('/')) ? part.mid(1) : QStringLiteral("xl/") + part;
        if (part.isEmpty() || !HasEntry(entries, part)) CannotRead(fileName);
    }

    // Cells of type "s" hold an index into this list, so each <si> needs its place even when its
    // text is empty. A workbook without the part leaves the list empty.
    QStringList shared;
    {
        QXmlStreamReader x(Entry(entries, QStringLiteral("xl/sharedStrings.xml")));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("si")) shared << InlineText(x);
    }

    // Which cell formats show dates.
    QList<bool> dateStyle;
    {
        QHash<int, QString> codes;
        QXmlStreamReader x(Entry(entries, QStringLiteral("xl/styles.xml")));
        // cellStyleXfs holds <xf> elements too, but a cell's s attribute counts only those in
        // cellXfs; without this flag the indexes would shift. Custom codes stand earlier in the
        // part, so codes is filled by the time they are looked up.
        bool inXfs = false;
        while (!x.atEnd()) {
            const auto t = x.readNext();
            if (t == QXmlStreamReader::StartElement) {
                if (x.name() == QLatin1String("numFmt"))
                    codes.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                                 x.attributes().value(QLatin1String("formatCode")).toString());
                else if (x.name() == QLatin1String("cellXfs")) inXfs = true;
                else if (inXfs && x.name() == QLatin1String("xf")) {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    dateStyle << IsDateFormat(id, codes.value(id));
                }
            } else if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("cellXfs")) {
                inXfs = false;
            }
        }
    }

    TExcelSheet sheet;
    sheet.Name = sheetName;
    QXmlStreamReader x(Entry(entries, part));
    int row = 0, col = 0;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement) continue;
        if (x.name() == QLatin1String("mergeCell")) {
            sheet.Merges << ParseRanges(x.attributes().value(QLatin1String("ref")).toString());
        } else if (x.name() == QLatin1String("dataValidation")) {
            // Both the plain rule and the 2010 extension's (whose cells follow in <xm:sqref>).
            const bool list = x.attributes().value(QLatin1String("type")) == QLatin1String("list");
            TExcelListValidation v;
            v.Ranges = ParseRanges(x.attributes().value(QLatin1String("sqref")).toString());
            const QString element = x.qualifiedName().toString();
            while (!x.atEnd()) {
                const auto t = x.readNext();
                if (t == QXmlStreamReader::EndElement && x.qualifiedName() == element) break;
                if (t != QXmlStreamReader::StartElement) continue;
                if (x.name() == QLatin1String("formula1")) {
                    // The extension's rule wraps its formula in a child <xm:f>, which the default
                    // reading mode would treat as an error.
                    const QString f = x.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    v.Items = ListItems(f);
                } else if (x.name() == QLatin1String("sqref")) {
                    v.Ranges << ParseRanges(x.readElementText());
                }
            }
            if (list && !v.Ranges.isEmpty()) sheet.ListValidations << v;
        } else if (x.name() == QLatin1String("row")) {
            const int r = x.attributes().value(QLatin1String("r")).toInt();
            // The r attributes of rows and cells are optional: without them a row follows the
            // previous one and a cell stands one column to the right of its neighbour.
            row = r > 0 ? r : row + 1;
            col = 0;
        } else if (x.name() == QLatin1String("c")) {
            const QXmlStreamAttributes a = x.attributes();
            int r = row, c = col + 1;
            if (a.hasAttribute(QLatin1String("r")) && !ParseRef(a.value(QLatin1String("r")), r, c)) continue;
            col = c;
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString value;
            bool hasValue = false;
            while (!x.atEnd()) {
                const auto t = x.readNext();
                if (t == QXmlStreamReader::EndElement && x.name() == QLatin1String("c")) break;
                if (t != QXmlStreamReader::StartElement) continue;
                // Only the stored result is read; a formula's own <f> element is passed over, so
                // nothing is calculated here.
                if (x.name() == QLatin1String("v")) {
                    value = x.readElementText();
                    hasValue = true;
                } else if (x.name() == QLatin1String("is")) {
                    value = InlineText(x);
                    hasValue = true;
                }
            }
            if (!hasValue) continue;
            QString text;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = value.toInt(&ok);
                // An index outside the shared strings gives empty text, not an error.
                text = ok ? shared.value(i) : QString();
            } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr")) {
                text = value;
            } else if (type == QLatin1String("b")) {
                text = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == QLatin1String("e")) {
                // Error cells such as #N/A count as empty.
                text.clear();
            } else {
                // Numbers carry no type or "n". What does not parse as one, such as an ISO date of
                // type "d", is kept as written. Dates are stored as plain numbers, so only the
                // cell's style tells 45000 from "2023-03-15".
                bool ok = false;
                const double v = value.toDouble(&ok);
                if (!ok) text = value;
                else if (style >= 0 && style < dateStyle.size() && dateStyle[style]) text = SerialDateText(v, date1904);
                else text = NumberText(v);
            }
            sheet.SetCell(r, c, text);
        }
    }
    if (x.hasError()) CannotRead(fileName);
    // Merges stand after the cells in the sheet part, so covered cells can be cleared only once
    // everything has been read.
    sheet.ClearCoveredCells();
    return sheet;
}

TExcelSheet ReadXls(const QString& fileName, int sheetIndex)
{
    const void* handle = nullptr;
    const QByteArray path = QFile::encodeName(fileName);
    // Holds the handle by reference because freexl_open fills it in later; the file is then closed
    // on return and on each CannotRead.
    struct Closer {
        const void*& h;
        ~Closer() { if (h) freexl_close(h); }
    } closer{handle};
    if (freexl_open(path.constData(), &handle) != FREEXL_OK) CannotRead(fileName);
    unsigned int count = 0;
    // FreeXL reads size and cells from the selected worksheet, so the selection has to succeed
    // before the calls below.
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || sheetIndex < 0 ||
        unsigned(sheetIndex) >= count || freexl_select_active_worksheet(handle, (unsigned short)sheetIndex) != FREEXL_OK)
        CannotRead(fileName);
    TExcelSheet sheet;
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, (unsigned short)sheetIndex, &name) == FREEXL_OK && name)
        sheet.Name = QString::fromUtf8(name);
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) CannotRead(fileName);
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) CannotRead(fileName);
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT: text = QString::number(v.value.int_value); break;
            case FREEXL_CELL_DOUBLE: text = NumberText(v.value.double_value); break;
            // FreeXL hands dates and times over as finished text, so SerialDateText is not needed
            // on this route. Merges and list rules are not filled in for .xls.
            case FREEXL_CELL_TEXT: case FREEXL_CELL_SST_TEXT: case FREEXL_CELL_DATE: case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
                break;
            default: break;
            }
            sheet.SetCell(int(r) + 1, int(c) + 1, text);
        }
    }
    return sheet;
}

enum class TBookKind { Xlsx, Xls };

// Goes by the file's opening bytes, so a workbook saved under the wrong extension is still read by
// the right route. Content with neither opening is refused.
TBookKind BookKind(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) CannotRead(fileName);
    const QByteArray magic = f.read(8);
    if (magic.startsWith("PK\x03\x04")) return TBookKind::Xlsx;
    if (magic == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return TBookKind::Xls;
    CannotRead(fileName);
}

} // namespace

TExcelSheet ReadExcelSheet(const QString& fileName, int sheetIndex)
{
    return BookKind(fileName) == TBookKind::Xlsx ? ReadXlsx(fileName, sheetIndex) : ReadXls(fileName, sheetIndex);
}

TExcelBookInfo ReadExcelBookInfo(const QString& fileName)
{
    TExcelBookInfo info;
    if (BookKind(fileName) == TBookKind::Xlsx) {
        QList<TZipEntry> entries;
        if (!ReadZipPackage(fileName, entries)) CannotRead(fileName);
        const TXlsxWorkbook book = ReadWorkbookPart(entries, fileName);
        info.SheetNames = book.Names;
        info.ActiveSheet = book.ActiveTab;
        return info;
    }
    const void* handle = nullptr;
    struct Closer {
        const void*& h;
        ~Closer() { if (h) freexl_close(h); }
    } closer{handle};
    unsigned int count = 0;
    if (freexl_open_info(QFile::encodeName(fileName).constData(), &handle) != FREEXL_OK ||
        freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0)
        CannotRead(fileName);
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        freexl_get_worksheet_name(handle, (unsigned short)i, &name);
        // A sheet whose name cannot be read still gets an entry, which keeps positions in
        // SheetNames usable as sheet indexes.
        info.SheetNames << (name ? QString::fromUtf8(name) : QString());
    }
    // The active tab is not read from an .xls, so with several sheets it is -1. Callers must
    // choose one themselves, as ReadExcelSheet refuses a negative index.
    info.ActiveSheet = count == 1 ? 0 : -1;
    return info;
}

// ---- writing

void TXlsxSheet::SetCell(int row, int col, const QString& text)
{
    if (row < 1 || col < 1) return;
    // Subscripting creates the cell if needed and leaves an existing style in place, so text and
    // style can be set in either order. Unlike in TExcelSheet, empty text does not remove the
    // cell.
    Cell& c = m_cells[{row, col}];
    c.Text = text;
    c.IsNumber = false;
}

void TXlsxSheet::SetNumber(int row, int col, double value)
{
    if (row < 1 || col < 1) return;
    Cell& c = m_cells[{row, col}];
    c.Number = value;
    c.IsNumber = true;
}

// Equal styles share one entry. Cells and merges hold these indexes, so m_styles may grow but must
// not be reordered or shortened.
int TXlsxSheet::StyleIndex(const TXlsxStyle& style)
{
    const int at = int(m_styles.indexOf(style));
    if (at >= 0) return at;
    m_styles.append(style);
    return int(m_styles.size()) - 1;
}

void TXlsxSheet::SetCellStyle(int row, int col, const TXlsxStyle& style)
{
    if (row < 1 || col < 1) return;
    m_cells[{row, col}].Style = StyleIndex(style);
}

// Frames only the outline: for B2:D4 eight cells are touched and C3 is not, and the corner B2 gets
// its left and top sides. Sides are added to what a cell already has, so overlapping frames build
// up.
void TXlsxSheet::FrameRange(int firstRow, int firstCol, int lastRow, int lastCol)
{
    if (firstRow < 1 || firstCol < 1 || lastRow < firstRow || lastCol < firstCol) return;
    const auto edge = [&](int row, int col) {
        Cell& c = m_cells[{row, col}];
        // Worked on as a copy, since other cells may share the entry; the changed style then gets
        // an index of its own.
        TXlsxStyle style = c.Style >= 0 ? m_styles[c.Style] : TXlsxStyle();
        style.FrameLeft |= col == firstCol;
        style.FrameRight |= col == lastCol;
        style.FrameTop |= row == firstRow;
        style.FrameBottom |= row == lastRow;
        c.Style = StyleIndex(style);
    };
    for (int col = firstCol; col <= lastCol; ++col) {
        edge(firstRow, col);
        edge(lastRow, col);
    }
    for (int row = firstRow + 1; row < lastRow; ++row) {
        edge(row, firstCol);
        edge(row, lastCol);
    }
}

void TXlsxSheet::MergeCells(int firstRow, int firstCol, int lastRow, int lastCol, const QString& text, const TXlsxStyle& style)
{
    // The text given here is what SaveAs writes; cells set separately inside the range are
    // skipped. The range must span more than one cell, because libxlsxwriter refuses a single-cell
    // merge and the save then fails.
    m_merges.append({{firstRow, firstCol, lastRow, lastCol}, text, StyleIndex(style)});
}

void TXlsxSheet::SetColumnText(int col, bool text) { m_columns[col].Text = text; }
void TXlsxSheet::SetColumnWidth(int col, double characters) { m_columns[col].Width = characters; }

void TXlsxSheet::SetCellValidationList(int firstRow, int firstCol, int lastRow, int lastCol, const QString& listText,
                                       bool ignoreBlank)
{
    // The range's earlier validation gives way, as Validation.Delete does.
    m_validations.removeIf([&](const Validation& v) {
        return v.FirstRow == firstRow && v.FirstCol == firstCol && v.LastRow == lastRow && v.LastCol == lastCol;
    });
    QStringList items = listText.split(QLatin1Char(','));
    m_validations.append({firstRow, firstCol, lastRow, lastCol, items, ignoreBlank});
}

void SetCellValidationList(TXlsxSheet& sheet, int firstRow, int firstCol, int lastRow, int lastCol,
                           const QString& listText, bool ignoreBlank)
{
    sheet.SetCellValidationList(firstRow, firstCol, lastRow, lastCol, listText, ignoreBlank);
}

TXlsxSheet& TXlsxBook::AddSheet()
{
    m_sheets.append(TXlsxSheet());
    // The first sheet keeps the default name; later ones are numbered by position, so the second
    // is "Sheet2".
    if (m_sheets.size() > 1) m_sheets.last().Name = QStringLiteral("Sheet%1").arg(m_sheets.size());
    return m_sheets.last();
}

void TXlsxBook::SaveAs(const QString& fileName) const
{
    const QString failed = QStringLiteral("文件写入失败：%1").arg(QDir::toNativeSeparators(fileName));
    const QFileInfo target(fileName);
    QString temp;
    {
        // The workbook is built under a unique name in the target's own folder, which keeps the
        // final rename within one file system. Until then the target is untouched.
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.completeBaseName() +
                               QStringLiteral("-XXXXXX.xlsx"));
        // The file must stay after reserve goes out of scope: it holds the name until
        // libxlsxwriter writes to the same path.
        reserve.setAutoRemove(false);
        if (!reserve.open()) throw AppError(failed);
        temp = reserve.fileName();
    }
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook* book = workbook_new(tempName.constData());
    if (!book) {
        QFile::remove(temp);
        throw AppError(failed);
    }
    lxw_error error = LXW_NO_ERROR;
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");

    // Sheet names must differ, ignoring case.
    QSet<QString> taken;
    QList<lxw_worksheet*> sheets;
    for (const TXlsxSheet& s : m_sheets) {
        QString name = ExcelSheetName(s.Name);
        // Cutting to 27 characters leaves room for "(2)" up to "(99)" within Excel's limit of 31.
        for (int n = 2; taken.contains(name.toLower()); ++n) name = ExcelSheetName(s.Name).left(27) + QStringLiteral("(%1)").arg(n);
        taken.insert(name.toLower());
        // All sheets are added before any content, so the hidden list sheet lands behind them and
        // sheets[i] belongs to m_sheets[i].
        sheets << workbook_add_worksheet(book, name.toUtf8().constData());
    }
    // Long lists live on a hidden sheet of their own, one column per list.
    lxw_worksheet* lists = nullptr;
    int listColumns = 0;
    QList<QByteArray> keep; // the list items' bytes live until the validation is added

    for (int i = 0; i < m_sheets.size() && error == LXW_NO_ERROR; ++i) {
        const TXlsxSheet& s = m_sheets[i];
        lxw_worksheet* ws = sheets[i];
        if (!ws) {
            error = LXW_ERROR_MEMORY_MALLOC_FAILED;
            break;
        }
        for (const auto& [col, c] : s.m_columns)
            worksheet_set_column(ws, lxw_col_t(col - 1), lxw_col_t(col - 1), c.Width >= 0 ? c.Width : LXW_DEF_COL_WIDTH,
                                 c.Text ? text : nullptr);
        // A style's format, with the column's text format where the column has it.
        QHash<int, lxw_format*> styled;
        // A cell's own format replaces the column's in Excel, so a styled cell in a text column
        // needs the "@" again. The cache key keeps both variants apart: style 3 is 6 plain and 7
        // as text. It is made anew per sheet, because style indexes belong to their sheet.
        const auto formatOf = [&](int style, bool asText) -> lxw_format* {
            if (style < 0) return asText ? text : nullptr;
            const int key = style * 2 + (asText ? 1 : 0);
            if (lxw_format* f = styled.value(key)) return f;
            const TXlsxStyle& st = s.m_styles[style];
            lxw_format* f = workbook_add_format(book);
            if (asText) format_set_num_format(f, "@");
            if (st.FontColor.isValid()) format_set_font_color(f, lxw_color_t(st.FontColor.rgb() & 0xFFFFFF));
            if (st.Wrap) format_set_text_wrap(f);
            if (st.VCenter) format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
            if (st.FrameLeft) format_set_left(f, LXW_BORDER_MEDIUM);
            if (st.FrameTop) format_set_top(f, LXW_BORDER_MEDIUM);
            if (st.FrameRight) format_set_right(f, LXW_BORDER_MEDIUM);
            if (st.FrameBottom) format_set_bottom(f, LXW_BORDER_MEDIUM);
            styled.insert(key, f);
            return f;
        };
        const auto textColumn = [&](int col) {
            const auto column = s.m_columns.find(col);
            return column != s.m_columns.end() && column->second.Text;
        };
        for (const TXlsxSheet::Merge& m : s.m_merges) {
            const QByteArray utf8 = m.Text.toUtf8();
            error = worksheet_merge_range(ws, lxw_row_t(m.Range.FirstRow - 1), lxw_col_t(m.Range.FirstCol - 1),
                                          lxw_row_t(m.Range.LastRow - 1), lxw_col_t(m.Range.LastCol - 1), utf8.constData(),
                                          formatOf(m.Style, textColumn(m.Range.FirstCol)));
            if (error != LXW_NO_ERROR) break;
        }
        for (const auto& [pos, c] : s.m_cells) {
            if (error != LXW_NO_ERROR) break;
            // A merged range's cells were written with it.
            if (std::any_of(s.m_merges.begin(), s.m_merges.end(),
                            [&](const TXlsxSheet::Merge& m) { return m.Range.Contains(pos.first, pos.second); }))
                continue;
            lxw_format* format = formatOf(c.Style, textColumn(pos.second));
            // A cell that only has a style, such as one made by FrameRange, is written as a blank
            // so that its frame still shows.
            if (!c.IsNumber && c.Text.isEmpty() && c.Style >= 0) {
                error = worksheet_write_blank(ws, lxw_row_t(pos.first - 1), lxw_col_t(pos.second - 1), format);
            } else if (c.IsNumber) {
                error = worksheet_write_number(ws, lxw_row_t(pos.first - 1), lxw_col_t(pos.second - 1), c.Number, format);
            } else {
                // Excel keeps at most 32767 characters in a cell; a text is never a formula here.
                const QByteArray utf8 = c.Text.left(32767).toUtf8();
                error = worksheet_write_string(ws, lxw_row_t(pos.first - 1), lxw_col_t(pos.second - 1), utf8.constData(), format);
            }
            if (error != LXW_NO_ERROR) break;
        }
        for (const TXlsxSheet::Validation& v : s.m_validations) {
            if (error != LXW_NO_ERROR) break;
            lxw_data_validation dv = {};
            dv.validate = LXW_VALIDATION_TYPE_LIST;
            dv.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
            dv.error_type = LXW_VALIDATION_ERROR_TYPE_STOP;
            dv.ignore_blank = v.IgnoreBlank ? LXW_VALIDATION_ON : LXW_VALIDATION_OFF;
            dv.dropdown = LXW_VALIDATION_ON;
            dv.show_error = LXW_VALIDATION_ON;
            std::vector<char*> items;
            QByteArray formula;
            // Excel allows 255 characters for a list written into the rule. Counting UTF-8 bytes
            // is stricter: 30 items of three Chinese characters make 270 bytes plus 29 commas, 299
            // in all, and go to the hidden sheet.
            if (v.Items.join(QLatin1Char(',')).toUtf8().size() <= 255) {
                for (const QString& item : v.Items) {
                    keep << item.toUtf8();
                    // The pointer stays good while keep grows, since that moves the QByteArray
                    // objects and not their bytes.
                    items.push_back(keep.last().data());
                }
                items.push_back(nullptr);
                dv.value_list = items.data();
            } else {
                if (!lists) {
                    lists = workbook_add_worksheet(book, "Lists");
                    if (!lists) {
                        error = LXW_ERROR_MEMORY_MALLOC_FAILED;
                        break;
                    }
                    worksheet_hide(lists);
                }
                for (int r = 0; r < v.Items.size(); ++r)
                    worksheet_write_string(lists, lxw_row_t(r), lxw_col_t(listColumns), v.Items[r].toUtf8().constData(), nullptr);
                char column[16];
                lxw_col_to_name(column, lxw_col_t(listColumns), false);
                // The first long list, with 30 items, gives "=Lists!$A$1:$A$30"; the next one
                // takes column B.
                formula = QByteArray("=Lists!$") + column + "$1:$" + column + "$" + QByteArray::number(v.Items.size());
                dv.validate = LXW_VALIDATION_TYPE_LIST_FORMULA;
                dv.value_formula = formula.data();
                ++listColumns;
            }
            error = worksheet_data_validation_range(ws, lxw_row_t(v.FirstRow - 1), lxw_col_t(v.FirstCol - 1),
                                                    lxw_row_t(v.LastRow - 1), lxw_col_t(v.LastCol - 1), &dv);
        }
    }
    if (!sheets.isEmpty() && sheets.first()) worksheet_activate(sheets.first());
    // Closing also frees the workbook, so it is called even after an error. The rename in the
    // condition below is reached only when both results are good.
    const lxw_error closed = workbook_close(book);
    if (error != LXW_NO_ERROR || closed != LXW_NO_ERROR ||
        std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temp);
        throw AppError(failed);
    }
}

int WriteSheetTitles(int row, TXlsxSheet& sheet, TClientDataSet& dataSet, const QString& sheetName)
{
    sheet.Name = sheetName;
    // Counts only the columns written, so skipped hidden and blob fields leave no gaps. Whoever
    // writes the rows below has to skip the same fields to stay under the right titles.
    int c = 0;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField* f = dataSet.Fields(i);
        if (!f->Visible() || IsBlobType(f->DataType())) continue;
        ++c;
        const TFieldType t = f->DataType();
        // The text format keeps codes such as "007" from losing their zeros when someone types
        // them into the column.
        if (t == ftString || t == ftFixedChar || t == ftWideString) sheet.SetColumnText(c);
        sheet.SetCell(row, c, f->DisplayLabel());
        sheet.SetColumnWidth(c, f->DisplayWidth());
    }
    return c;
}
