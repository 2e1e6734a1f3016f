/*
 * Turns a prepared report into a workbook by cutting the sheet along the edges of the objects on
 * its pages. Column lines are taken from the pages together, while each page has its own row
 * lines, placed below the previous page's by a running row base. An object's rectangle becomes a
 * span of cells; pictures float over theirs, other objects are written into the cells still free.
 * Book owns the libxlsxwriter workbook and shares formats among cells. The workbook is built in a
 * temporary directory and copied to the target after it has closed without error.
 */
#include "platform/report/ReportXlsxExport.h"

#include "platform/dataset/AppError.h"

#include <QDir>
#include <QFile>
#include <QTextDocumentFragment>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>
#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEdgeTolerance = 5; // 0.5 mm: edges closer than this share a grid line

// Units are tenths of a millimetre, 254 to the inch, and an inch is 96 pixels: a width of 2100
// gives about 794 pixels.
double ToPixels(double units) { return units / 254.0 * 96.0; }

// Sorted grid lines from object edges; edges within the tolerance collapse into the first.
std::vector<int> GridLines(std::vector<int> edges)
{
    std::sort(edges.begin(), edges.end());
    std::vector<int> lines;
    for (int e : edges)
        if (lines.empty() || e - lines.back() > kEdgeTolerance) lines.push_back(e);
    return lines;
}

// The grid line an edge belongs to.
int LineOf(const std::vector<int>& lines, int edge)
{
    auto it = std::upper_bound(lines.begin(), lines.end(), edge + kEdgeTolerance);
    return it == lines.begin() ? 0 : int(it - lines.begin()) - 1;
}

// Used both to collect the edges and to build the spans. The two must agree, or an object would be
// placed on lines made without its own edges.
bool Exported(const TPreparedObject& o)
{
    return o.Kind == TPreparedKind::Text || o.Kind == TPreparedKind::RichText || o.Kind == TPreparedKind::Picture || o.Kind == TPreparedKind::CheckBox;
}

uint8_t BorderStyle(const TFrame& f) { return f.Width >= 5 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN; }

// Drops the alpha byte of QRgb, as libxlsxwriter colours are plain 0xRRGGBB.
lxw_color_t Rgb(const QColor& c) { return lxw_color_t(c.rgb() & 0xFFFFFF); }

// Owns the workbook and, through it, the formats, which are gone once it is closed. The normal
// path ends with Close, which reports errors; the destructor acts when an exception leaves the
// scope earlier.
class Book {
public:
    explicit Book(const QString& path)
    {
        m_book = workbook_new(QFile::encodeName(path).constData());
        if (!m_book) throw AppError(QStringLiteral("无法创建 Excel 文件"));
    }
    ~Book()
    {
        if (m_book) workbook_close(m_book); // only after a failure: drops the unfinished file
    }
    lxw_workbook* get() const { return m_book; }
    void Close()
    {
        const lxw_error e = workbook_close(m_book);
        // workbook_close frees the workbook even when it returns an error, so the pointer is
        // cleared before the throw; otherwise the destructor would close it a second time.
        m_book = nullptr;
        if (e != LXW_NO_ERROR) throw AppError(QStringLiteral("写入 Excel 文件失败：%1").arg(QString::fromUtf8(lxw_strerror(e))));
    }

    lxw_format* Format(const TPreparedReport& report, const TPreparedObject& o)
    {
        // The key has to name each property applied below, or two different looks would share one
        // format. The font index stands for the font's family, size, style and colour, so a Book
        // serves a single report. A check box has no font applied and uses -1.
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6%7%8%9|%10|%11|%12")
                                .arg(o.Kind == TPreparedKind::Text || o.Kind == TPreparedKind::RichText ? o.Font : -1)
                                .arg(int(o.HAlign))
                                .arg(int(o.VAlign))
                                .arg(o.WordWrap)
                                .arg(o.Rotation)
                                .arg(o.Frame.Left)
                                .arg(o.Frame.Top)
                                .arg(o.Frame.Right)
                                .arg(o.Frame.Bottom)
                                .arg(BorderStyle(o.Frame))
                                .arg(o.Frame.Color.rgb())
                                .arg(o.Fill.isValid() ? qint64(o.Fill.rgb()) : -1);
        if (lxw_format* f = m_formats.value(key)) return f;
        lxw_format* f = workbook_add_format(m_book);
        if (o.Kind == TPreparedKind::Text || o.Kind == TPreparedKind::RichText) {
            const TReportFont& font = report.Font(o.Font);
            format_set_font_name(f, font.Family.toUtf8().constData());
            format_set_font_size(f, font.Size);
            if (font.Bold) format_set_bold(f);
            if (font.Italic) format_set_italic(f);
            if (font.Underline) format_set_underline(f, LXW_UNDERLINE_SINGLE);
            if (font.Color != QColor(Qt::black)) format_set_font_color(f, Rgb(font.Color));
            format_set_align(f, o.HAlign == THAlign::Center ? LXW_ALIGN_CENTER
                              : o.HAlign == THAlign::Right ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT);
            // Horizontal and vertical alignment are separate settings in the format, so this
            // second call does not undo the first.
            format_set_align(f, o.VAlign == TVAlign::Center ? LXW_ALIGN_VERTICAL_CENTER
                              : o.VAlign == TVAlign::Bottom ? LXW_ALIGN_VERTICAL_BOTTOM : LXW_ALIGN_VERTICAL_TOP);
            if (o.WordWrap) format_set_text_wrap(f);
            // The library takes angles from -90 to 90, counter-clockwise, so 270 goes over as -90;
            // 270 itself would ask it for stacked letters. Other angles leave the text upright.
            if (o.Rotation == 90) format_set_rotation(f, 90);
            else if (o.Rotation == 270) format_set_rotation(f, -90);
        }
        const uint8_t style = BorderStyle(o.Frame);
        if (o.Frame.Left) format_set_left(f, style);
        if (o.Frame.Top) format_set_top(f, style);
        if (o.Frame.Right) format_set_right(f, style);
        if (o.Frame.Bottom) format_set_bottom(f, style);
        if (o.Frame.Any() && o.Frame.Color != QColor(Qt::black)) format_set_border_color(f, Rgb(o.Frame.Color));
        if (o.Fill.isValid()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, Rgb(o.Fill));
        }
        m_formats.insert(key, f);
        return f;
    }

private:
    lxw_workbook* m_book = nullptr;
    QHash<QString, lxw_format*> m_formats;
};

} // namespace

void TReportXlsxExport::Export(const TPreparedReport& report, const QString& fileName) const
{
    QTemporaryDir work;
    if (!work.isValid()) throw AppError(QStringLiteral("无法创建临时目录"));
    const QString temp = work.filePath(QStringLiteral("report.xlsx"));
    {
        Book book(temp);
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), SheetName.toUtf8().constData());
        if (!sheet) throw AppError(QStringLiteral("工作表名“%1”无效").arg(SheetName));
        worksheet_set_margins(sheet, 0.2, 0.2, 0.2, 0.2);
        if (report.PageCount() > 0) {
            const TPreparedPage& first = report.Pages[0];
            // A worksheet has one paper size and orientation, so the first page decides for the
            // whole sheet. 2100 by 2970 is A4, Excel's paper index 9; for other sizes no paper is
            // set.
            if (first.PaperWidth == 2100 && first.PaperHeight == 2970) worksheet_set_paper(sheet, 9);
            if (first.Landscape) worksheet_set_landscape(sheet);
        }

        // Columns: one grid for the whole sheet.
        std::vector<int> xEdges;
        // Column widths hold for the whole sheet, so the edges of all pages are gathered before
        // any row is laid out. The leftmost edge becomes the first line, so the page's left margin
        // makes no column.
        for (const TPreparedPage& p : report.Pages)
            for (const TPreparedObject& o : p.Objects)
                if (Exported(o)) {
                    xEdges.push_back(o.X);
                    xEdges.push_back(o.X + o.W);
                }
        const std::vector<int> cols = GridLines(xEdges);
        // n lines bound n - 1 columns. Lines lie more than 5 units apart, so the narrowest column,
        // 6 units, still rounds to 2 pixels.
        for (size_t c = 0; c + 1 < cols.size(); ++c)
            worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), uint32_t(std::max(1.0, std::round(ToPixels(cols[c + 1] - cols[c])))), nullptr);

        std::vector<lxw_row_t> breaks;
        lxw_row_t rowBase = 0;
        std::vector<QByteArray> keepAlive; // the picture buffers must live until the workbook closes
        for (const TPreparedPage& p : report.Pages) {
            std::vector<int> yEdges;
            for (const TPreparedObject& o : p.Objects)
                if (Exported(o)) {
                    yEdges.push_back(o.Y);
                    yEdges.push_back(o.Y + o.H);
                }
            // A page with nothing to export adds neither rows nor a page break.
            if (yEdges.empty()) continue;
            std::vector<int> rows = GridLines(yEdges);
            if (!EmptyLines) {
                std::vector<int> kept;
                for (size_t r = 0; r + 1 < rows.size(); ++r) {
                    const bool covered = std::any_of(p.Objects.begin(), p.Objects.end(), [&](const TPreparedObject& o) {
                        return Exported(o) && o.Y < rows[r + 1] && o.Y + o.H > rows[r];
                    });
                    if (covered || kept.empty()) kept.push_back(rows[r]);
                }
                // The loop stops before the last line, which is still needed to close the last
                // row.
                kept.push_back(rows.back());
                rows = kept;
            }
            // rowBase is 0 until an earlier page has added rows, so no break stands before the
            // first. Once 1023 breaks are listed, later pages follow without one.
            if (rowBase > 0 && PageBreaks && breaks.size() < 1023) breaks.push_back(rowBase);
            for (size_t r = 0; r + 1 < rows.size(); ++r)
                worksheet_set_row_pixels(sheet, lxw_row_t(rowBase + r), uint32_t(std::max(1.0, std::round(ToPixels(rows[r + 1] - rows[r])))), nullptr);

            // One flag per cell of this page's grid, row after row: with 4 column lines a row
            // takes 5 flags, so cell(2, 3) is 13. The sizes exceed the real cell counts because a
            // span that starts on the last line still takes one cell beyond it.
            std::vector<bool> used((rows.size() + 1) * (cols.size() + 1), false);
            const auto cell = [&](int r, int c) { return size_t(r) * (cols.size() + 1) + size_t(c); };
            // Half-open, in the page's own grid: rows r0 to r1 - 1 and columns c0 to c1 - 1.
            // rowBase is added only when writing.
            struct Span {
                const TPreparedObject* o;
                int r0, c0, r1, c1;
            };
            std::vector<Span> spans;
            for (const TPreparedObject& o : p.Objects) {
                if (!Exported(o)) continue;
                const int r0 = LineOf(rows, o.Y), c0 = LineOf(cols, o.X);
                // An object thinner than the tolerance has both edges on one line; the + 1 still
                // gives it a cell.
                spans.push_back({&o, r0, c0, std::max(LineOf(rows, o.Y + o.H), r0 + 1), std::max(LineOf(cols, o.X + o.W), c0 + 1)});
            }
            // Smaller texts first: a wide text that overlaps them gives way instead of hiding them.
            std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
                // Size is counted in grid cells. The sort is stable, so of two equally large
                // objects on the same cell the earlier one on the page keeps it.
                return (a.r1 - a.r0) * (a.c1 - a.c0) < (b.r1 - b.r0) * (b.c1 - b.c0);
            });
            for (Span& s : spans) {
                const TPreparedObject& o = *s.o;
                if (o.Kind == TPreparedKind::Picture) {
                    // Pictures neither check nor mark the used cells, so a text under one is still
                    // written.
                    if (!Pictures || o.Image < 0) continue;
                    const QImage image = report.Image(o.Image);
                    if (image.isNull()) continue;
                    QSizeF target(ToPixels(o.W), ToPixels(o.H));
                    // Resolution turned from dots per metre into dots per inch, 96 if the image
                    // has none. An image 600 pixels wide at 300 dpi has a natural width of 192
                    // pixels, the base for the scale factors below.
                    const double dpiX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 96;
                    const double dpiY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 96;
                    const QSizeF natural(image.width() * 96.0 / dpiX, image.height() * 96.0 / dpiY);
                    // Without Stretch the picture is fitted into its box, enlarged if need be,
                    // with its proportions kept: 200 by 100 in a box of 100 by 100 becomes 100 by
                    // 50.
                    if (!o.Stretch) target = natural.scaled(target, Qt::KeepAspectRatio);
                    lxw_image_options options{};
                    // The object's distance from its grid line plus half the room left over, which
                    // centres the picture: 50 pixels high in a box of 100 starts 25 lower.
                    options.x_offset = int32_t(ToPixels(o.X - cols[size_t(s.c0)]) + (ToPixels(o.W) - target.width()) / 2);
                    options.y_offset = int32_t(ToPixels(o.Y - rows[size_t(s.r0)]) + (ToPixels(o.H) - target.height()) / 2);
                    options.x_scale = target.width() / natural.width();
                    options.y_scale = target.height() / natural.height();
                    options.object_position = LXW_OBJECT_MOVE_AND_SIZE;
                    // Growing the vector moves the QByteArray handles but not their data, so
                    // pointers handed over earlier stay valid.
                    keepAlive.push_back(report.ImageData(o.Image));
                    worksheet_insert_image_buffer_opt(sheet, lxw_row_t(rowBase + s.r0), lxw_col_t(s.c0),
                                                      reinterpret_cast<const unsigned char*>(keepAlive.back().constData()),
                                                      size_t(keepAlive.back().size()), &options);
                    continue;
                }
                // An object whose first cell is already taken is left out of the sheet.
                if (used[cell(s.r0, s.c0)]) continue;
                // The range shrinks to the cells still free to the right and below its first cell.
                for (int c = s.c0 + 1; c < s.c1; ++c)
                    if (used[cell(s.r0, c)]) {
                        s.c1 = c;
                        break;
                    }
                // Rows are tested over the width left by the step above. The break leaves only the
                // inner loop, but setting s.r1 to r ends the outer one too.
                for (int r = s.r0 + 1; r < s.r1; ++r)
                    for (int c = s.c0; c < s.c1; ++c)
                        if (used[cell(r, c)]) {
                            s.r1 = r;
                            break;
                        }
                // A formatted text goes over as its plain text.
                const QString text = o.Kind == TPreparedKind::Text       ? o.Text
                                     : o.Kind == TPreparedKind::RichText ? QTextDocumentFragment::fromHtml(o.Text).toPlainText()
                                     : o.Checked                         ? QStringLiteral("√")
                                                                         : QString();
                lxw_format* format = book.Format(report, o);
                const QByteArray utf8 = text.toUtf8();
                // A merge needs at least two cells, so a single one is written directly. The
                // library's last row and column are inclusive, hence the - 1. An empty text goes
                // through as well, which keeps its frame and fill.
                if (s.r1 - s.r0 > 1 || s.c1 - s.c0 > 1)
                    worksheet_merge_range(sheet, lxw_row_t(rowBase + s.r0), lxw_col_t(s.c0), lxw_row_t(rowBase + s.r1 - 1),
                                          lxw_col_t(s.c1 - 1), utf8.constData(), format);
                else
                    worksheet_write_string(sheet, lxw_row_t(rowBase + s.r0), lxw_col_t(s.c0), utf8.constData(), format);
                for (int r = s.r0; r < s.r1; ++r)
                    for (int c = s.c0; c < s.c1; ++c) used[cell(r, c)] = true;
            }
            // The next page starts right below: n row lines made n - 1 rows.
            rowBase += lxw_row_t(rows.size() - 1);
        }
        if (!breaks.empty()) {
            // The library reads the list up to a terminating 0.
            breaks.push_back(0);
            worksheet_set_h_pagebreaks(sheet, breaks.data());
        }
        // Closed explicitly, as the file is written only now, its errors have to be thrown, and it
        // must be complete before it is read back.
        book.Close();
    }

    QFile built(temp);
    if (!built.open(QIODevice::ReadOnly)) throw AppError(QStringLiteral("写入 Excel 文件失败：%1").arg(fileName));
    // The target is replaced at commit; until then a file already there keeps its content.
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(built.readAll()) < 0 || !out.commit())
        throw AppError(QStringLiteral("无法写入文件：%1").arg(fileName));
}
