/*
 * Lays the rows of a data set out as a printed table and shows the result in the preview form. A
 * Layout first fixes paper, font and column widths, then measures the header, and only then places
 * title, header cells and rows as objects on pages, because each stage uses the sizes of the one
 * before. If the columns do not fit one page width, BuildGridReport runs a new Layout for each
 * group of columns into the same report, and the last one numbers all the pages. Positions and
 * sizes are in 0.1 mm. Measuring and printing both walk the data set's own cursor, with its
 * controls disabled meanwhile.
 */
#include "platform/report/GridPrint.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/PrintReportFrm.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportUi.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QToolButton>
#include <cmath>

namespace {

// A list of numbers joined by commas ("224701230,224701231,...") is one word to the line breaker,
// which would run it past the cell's edge, where it is cut mid-number: an invisible break chance
// after each separator lets the cell wrap between the items.
QString BreakableList(const QString& text)
{
    static const QString separators = QStringLiteral(",，;；、");
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        // No break is added after the last character or before a blank, which is a break already:
        // "12,34" gets one after the comma, "12, 34" gets none. The added character is the
        // zero-width space, which WidestWord also takes as the end of a piece.
        if (separators.contains(text[i]) && i + 1 < text.size() && !text[i + 1].isSpace())
            out += QChar(0x200B);
    }
    return out;
}

constexpr int kTitleGap = 40;   // between the title and the table
constexpr int kUnitGap = 15;    // between the unit's line and the table
constexpr int kFooterGap = 30;  // between the table's area and the page number
// Bounds of a width worked out from the field, 6 mm to 80 mm. A width given by the caller is not
// held to them, and a long unbreakable value may still widen a column past the upper one.
constexpr int kMinWidth = 60;
constexpr int kMaxWidth = 800;

// Decides the default alignment: these types go to the right, all others to the left.
bool IsNumber(TFieldType type)
{
    switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: case ftFMTBcd:
        return true;
    default:
        return false;
    }
}

// Width in 0.1 mm of a text on one line.
double TextWidth(const TReportFont& font, const QString& text)
{
    // 10000 dots per metre are 254 dpi, so one pixel of this image is 0.1 mm and the metrics need
    // no conversion. The image is never drawn on; it is made once and kept, as measuring runs for
    // every cell.
    static QImage device = [] {
        QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(10000);
        img.setDotsPerMeterY(10000);
        return img;
    }();
    // The padding of both sides is included, so the result is the width a cell needs and can be
    // compared with column widths directly.
    return QFontMetricsF(ReportQFont(font, 254), &device).horizontalAdvance(text) + 2 * kTextPaddingX;
}

// Width in 0.1 mm of the widest piece of text that the line breaker cannot split (a number, a
// Latin word, a date): a cell narrower than that cuts it. Han characters and full-width signs each
// stand alone; blanks and the invisible break chances separate the rest.
double WidestWord(const TReportFont& font, const QString& text)
{
    double widest = 0;
    qsizetype start = -1;
    // Measures the piece that began at `start` and forgets it. With no piece open it does nothing,
    // so it may be called at every separator, even at several in a row.
    const auto close = [&](qsizetype end) {
        if (start >= 0) widest = std::max(widest, TextWidth(font, text.mid(start, end - start)));
        start = -1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace() || c == QChar(0x200B)) {
            close(i);
        } else if (c.unicode() >= 0x2E80 && !c.isSurrogate()) {
            // A character from this range ends the piece before it and is measured alone: "第12页"
            // gives three pieces, with "12" in the middle. Surrogates are kept out of this branch,
            // since measuring half a pair would mean nothing.
            close(i);
            widest = std::max(widest, TextWidth(font, QString(c)));
        } else if (start < 0) {
            start = i;
        }
    }
    // The last piece has no separator behind it and would be missed without this call.
    close(text.size());
    return widest;
}

// The text a cell of the field prints.
QString CellText(TField* f)
{
    // Binary fields print as an empty cell, memo fields as their text. WordNeeds and Rows both
    // take their text from here, so what is measured is what gets printed, break chances included.
    return BreakableList(f->IsBlob() && f->DataType() != ftMemo && f->DataType() != ftWideMemo ? QString() : f->AsString());
}

struct Column {
    TField* Field = nullptr;
    // The caller's column as it came, kept so that SplitIntoParts can pass it on with only the
    // width changed.
    TGridPrintColumn Given;
    QStringList Levels;
    int Width = 0;
    THAlign Align = THAlign::Left;
};

// Both ranges include their ends. A group title spans several columns on one level; a column's own
// title covers one column and reaches down to the lowest level.
struct HeaderCell {
    int First = 0, Last = 0; // columns
    int Level = 0, LastLevel = 0;
    QString Text;
};

// One Layout makes one table. It keeps references to the report, the data set and the options,
// which must outlive it, and it is good for a single Run, because BuildHeader adds to m_cells
// without emptying it first.
class Layout {
public:
    Layout(TPreparedReport& out, TClientDataSet& data, const std::vector<TGridPrintColumn>& columns, const TGridPrintOptions& o)
        : m_out(out), m_data(data), m_options(o), m_font(o.Font)
    {
        for (const TGridPrintColumn& c : columns) {
            Column col;
            col.Field = data.FieldByName(c.FieldName);
            col.Given = c;
            const QString title = c.Title.isEmpty() ? col.Field->DisplayLabel() : c.Title;
            // With MultiTitle, "A|B" becomes the levels A and B, the outermost first. A split
            // gives at least one part even for an empty title, so Levels is never empty and last()
            // can be used on it.
            col.Levels = o.MultiTitle ? title.split(QLatin1Char('|')) : QStringList{title};
            for (QString& l : col.Levels) l = l.trimmed();
            col.Width = c.Width;
            // A negative Align leaves the choice to the field's type. Values above 2 are held at 2
            // before the cast, so it always gives one of the first three alignments.
            col.Align = c.Align >= 0 ? THAlign(std::clamp(c.Align, 0, 2)) : IsNumber(col.Field->DataType()) ? THAlign::Right : THAlign::Left;
            m_columns.push_back(col);
        }
    }

    // Columns wider together than a page even with the smallest font a list is printed in: the
    // parts to print one after another, each over every row (empty: the list fits one width).
    // Each part starts with the list's first column, so that its rows can be told apart.
    std::vector<std::vector<TGridPrintColumn>> Parts()
    {
        ChoosePaper();
        return m_parts;
    }
    // Meaningful only after Parts(): until then it is the font of the options, not the reduced one
    // chosen for the parts.
    TReportFont PartFont() const { return m_font; }

    void Run(bool clear = true, bool footers = true)
    {
        // Later parts of a split list pass false and add their pages behind those already there.
        if (clear) m_out.Clear();
        ChoosePaper();
        BuildHeader();
        // Copied only now, since ChoosePaper may have replaced m_font with a smaller one.
        m_bold = m_font;
        m_bold.Bold = true;
        m_headerFont = m_out.AddFont(m_bold);
        m_cellFont = m_out.AddFont(m_font);
        // Taken from the options and not from m_font, so the title keeps its size when the table's
        // text is shrunk.
        TReportFont title = m_options.Font;
        title.Size = m_options.Font.Size + 5;
        title.Bold = true;
        m_titleFont = m_out.AddFont(title);
        // Height 0 stands for "no title", and NewPage then leaves out the title together with its
        // gap. The unit's line works the same way.
        m_titleHeight = m_options.Title.isEmpty() ? 0 : int(std::ceil(MeasureReportText(title, m_usable, m_options.Title, true)));
        m_unitHeight = m_options.Unit.isEmpty() && m_options.Date.isEmpty()
                           ? 0
                           : int(std::ceil(MeasureReportText(m_font, 1000, QStringLiteral("字"), false)));
        TReportFont footer = m_options.Font;
        footer.Size = std::max(m_options.Font.Size - 1, 6.0);
        m_footerFont = m_out.AddFont(footer);
        // Measured even when this run writes no footers: Rows subtracts this height from every
        // page, and the last part's footers go onto these pages too.
        m_footerHeight = int(std::ceil(MeasureReportText(footer, m_usable, QStringLiteral("第 1 页"), false)));
        Rows();
        // Comes last because each footer states the total number of pages.
        if (footers) Footers();
    }

private:
    // The widest unbreakable piece of each column's title and values at the font.
    std::vector<int> WordNeeds(const TReportFont& font)
    {
        // Titles are measured in bold, as the header prints them; bold text is usually wider than
        // the same text in the plain font.
        TReportFont bold = font;
        bold.Bold = true;
        std::vector<double> need(m_columns.size(), 0);
        for (size_t c = 0; c < m_columns.size(); ++c)
            for (const QString& level : m_columns[c].Levels) need[c] = std::max(need[c], WidestWord(bold, level));
        if (m_data.Active()) {
            const int recNo = m_data.RecNo();
            m_data.DisableControls();
            // A full pass over the rows. ChoosePaper may ask for it up to three times, once for
            // each font size it tries.
            for (m_data.First(); !m_data.Eof(); m_data.Next())
                for (size_t c = 0; c < m_columns.size(); ++c) need[c] = std::max(need[c], WidestWord(font, CellText(m_columns[c].Field)));
            // Puts the cursor back on the record the user was on. A number of 0 or less means
            // there was no such record.
            if (recNo > 0) m_data.SetRecNo(recNo);
            m_data.EnableControls();
        }
        std::vector<int> out;
        // Rounded up: a width cut down to whole units would be a fraction too small for the piece
        // it was measured from.
        for (double n : need) out.push_back(int(std::ceil(n)));
        return out;
    }

    void ChoosePaper()
    {
        // Both Parts() and Run() come through here. A second pass would shrink widths and font
        // that have been shrunk already.
        if (m_planned) return;
        m_planned = true;
        TReportPage page;
        // A paper name that is not known falls back to A4.
        if (!page.SetPaper(m_options.Paper)) page.SetPaper(QStringLiteral("A4"));
        m_paperWidth = page.PaperWidth;
        m_paperHeight = page.PaperHeight;
        // Natural widths: the field's characters or the widest title part, whichever is more, and
        // never narrower than a value's widest unbreakable piece (a number is never cut).
        const double charWidth = m_font.Size * 254.0 / 72.0 * 0.55;
        const std::vector<int> need = WordNeeds(m_font);
        int total = 0;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            Column& c = m_columns[i];
            if (c.Width <= 0) {
                double w = c.Field->DisplayWidth() * charWidth + 2 * kTextPaddingX;
                TReportFont bold = m_font;
                bold.Bold = true;
                // Only the lowest title level is measured as a whole. A group title stands over
                // several columns, so a single one need not hold it on one line.
                w = std::max(w, TextWidth(bold, c.Levels.last()));
                c.Width = std::clamp(int(std::ceil(w)), kMinWidth, kMaxWidth);
            }
            // Applied after the clamp and to given widths as well: a caller's width of 100 becomes
            // 180 if the longest number needs 180.
            c.Width = std::max(c.Width, need[i]);
            total += c.Width;
        }
        const int portrait = m_paperWidth - m_options.LeftMargin - m_options.RightMargin;
        // A landscape page is used if asked for, or if allowed and the natural widths exceed the
        // portrait page. The total is therefore summed before the page size is known.
        m_landscape = m_options.Landscape || (m_options.AutoLandscape && total > portrait);
        m_pageWidth = m_landscape ? m_paperHeight : m_paperWidth;
        m_pageHeight = m_landscape ? m_paperWidth : m_paperHeight;
        // At least 100, so that margins wider than the paper cannot make the share below zero or
        // negative.
        m_usable = std::max(m_pageWidth - m_options.LeftMargin - m_options.RightMargin, 100);
        if (total > m_usable) {
            // Still too wide: every column gives up the same share, the text shrinks a little and
            // wraps, as long as no value's unbreakable piece is then wider than its cell.
            const double factor = double(m_usable) / total;
            TReportFont shrunk = m_font;
            // The font follows the widths down to three quarters and not below 6 pt. For 2400 on
            // 2000 the factor is 0.83 and 10 pt become 8.3; for 4000 on 2000 the widths halve but
            // the font stops at 7.5 pt, and the text wraps more.
            shrunk.Size = std::max(m_font.Size * std::max(factor, 0.75), 6.0);
            const std::vector<int> shrunkNeed = WordNeeds(shrunk);
            bool fits = true;
            // Uses the same truncation as the assignment below, so a column accepted here really
            // gets the width it was tested with.
            for (size_t i = 0; i < m_columns.size(); ++i) fits = fits && int(m_columns[i].Width * factor) >= shrunkNeed[i];
            if (fits) {
                int sum = 0;
                for (Column& c : m_columns) {
                    c.Width = std::max(int(c.Width * factor), 1);
                    sum += c.Width;
                }
                // Truncating loses up to one unit per column. The last column takes the remainder,
                // so the widths add up to the usable width exactly.
                if (!m_columns.empty()) m_columns.back().Width += m_usable - sum;
                m_font = shrunk;
                total = m_usable;
            } else {
                // Too many columns for one width: the smallest font, and the columns over as many
                // page widths as they take.
                TReportFont smallest = m_font;
                smallest.Size = std::max(m_font.Size * 0.75, 6.0);
                // Not always 0.75: a 7 pt font stops at 6 pt, which gives 0.86. Widths are scaled
                // by what the font really lost.
                const double scale = smallest.Size / m_font.Size;
                const std::vector<int> smallNeed = WordNeeds(smallest);
                std::vector<int> widths;
                // Each column is as wide as its longest piece needs at this font, but never wider
                // than a page.
                for (size_t i = 0; i < m_columns.size(); ++i)
                    widths.push_back(std::min(std::max(int(m_columns[i].Width * scale), smallNeed[i]), m_usable));
                m_font = smallest;
                SplitIntoParts(widths);
            }
        }
        m_tableWidth = total;
        // Centres the table between the margins.
        m_left = m_options.LeftMargin + (m_usable - total) / 2;
        m_x.clear();
        int x = m_left;
        for (const Column& c : m_columns) {
            // Left edge of each column, used for header cells and rows alike, so their frames line
            // up.
            m_x.push_back(x);
            x += c.Width;
        }
    }

    void SplitIntoParts(const std::vector<int>& widths)
    {
        m_parts.clear();
        if (m_columns.empty()) return;
        // Handing on the width keeps the part's own Layout from working out a natural one, which
        // might not match this division.
        const auto given = [&](size_t i) {
            TGridPrintColumn c = m_columns[i].Given;
            c.Width = widths[i];
            return c;
        };
        // The first column is repeated only where it leaves most of the width to the others.
        const bool repeatFirst = widths[0] * 3 <= m_usable;
        std::vector<TGridPrintColumn> part{given(0)};
        int used = widths[0];
        for (size_t i = 1; i < m_columns.size(); ++i) {
            // True when the part holds nothing but the repeated first column. The next column is
            // then added whatever its width; closing the part here would print a table with no new
            // column in it.
            const bool onlyRepeated = repeatFirst && part.size() == 1 && m_parts.size() > 0;
            // With 1000 usable and widths 300, 400, 500, 200, the first two make 700 and the third
            // does not fit. The next part starts with the repeated 300, takes 500, and the last
            // 200 fill it to exactly 1000.
            if (used + widths[i] > m_usable && !part.empty() && !onlyRepeated) {
                m_parts.push_back(part);
                part.clear();
                used = 0;
                if (repeatFirst) {
                    part.push_back(given(0));
                    used = widths[0];
                }
            }
            part.push_back(given(i));
            used += widths[i];
        }
        m_parts.push_back(part);
        if (m_parts.size() == 1) m_parts.clear();
    }

    void BuildHeader()
    {
        int depth = 1;
        // The header has as many levels as the most deeply divided title; shorter titles stretch
        // down over the rest.
        for (const Column& c : m_columns) depth = std::max(depth, int(c.Levels.size()));
        m_levels.assign(size_t(depth), 0);
        TReportFont bold = m_font;
        bold.Bold = true;
        const double line = MeasureReportText(bold, 1000, QStringLiteral("字"), false);
        // For the titles "A", "B|C" and "B|D", level 0 gives A a cell over both levels and B a
        // cell over two columns. Level 1 passes over the first column and adds C and D.
        for (int level = 0; level < depth; ++level) {
            for (int c = 0; c < int(m_columns.size());) {
                const QStringList& parts = m_columns[size_t(c)].Levels;
                const int n = int(parts.size());
                if (level == n - 1) {
                    m_cells.push_back({c, c, level, depth - 1, parts[level]});
                    ++c;
                } else if (level < n - 1) {
                    // A group title: the neighbours that share every part up to this level join it.
                    int e = c;
                    while (e + 1 < int(m_columns.size())) {
                        const QStringList& next = m_columns[size_t(e + 1)].Levels;
                        // A neighbour joins only if it has a further part below this level and
                        // agrees in all parts from the top. Equal subtitles under different groups
                        // therefore stay separate cells.
                        if (int(next.size()) <= level + 1 || next.mid(0, level + 1) != parts.mid(0, level + 1)) break;
                        ++e;
                    }
                    m_cells.push_back({c, e, level, level, parts[level]});
                    c = e + 1;
                } else {
                    // This column's title ended on a higher level, and its cell already reaches
                    // down to here.
                    ++c;
                }
            }
        }
        for (int level = 0; level < depth; ++level) m_levels[size_t(level)] = int(std::ceil(line));
        // Group titles come first, as each can only raise its own level. The titles checked after
        // them reach over several levels and need those heights to be settled.
        for (const HeaderCell& h : m_cells)
            if (h.Level == h.LastLevel && h.LastLevel < depth - 1) {
                const int need = int(std::ceil(MeasureReportText(bold, CellWidth(h), h.Text, true)));
                m_levels[size_t(h.Level)] = std::max(m_levels[size_t(h.Level)], need);
            }
        for (const HeaderCell& h : m_cells) {
            if (h.LastLevel != depth - 1) continue;
            const int need = int(std::ceil(MeasureReportText(bold, CellWidth(h), h.Text, true)));
            int have = 0;
            for (int l = h.Level; l < depth; ++l) have += m_levels[size_t(l)];
            // The missing height goes to the lowest level, where these cells all end: with levels
            // of 40 and 40 and a title that needs 100, the lowest becomes 60. Later cells in the
            // loop already count it.
            if (need > have) m_levels.back() += need - have;
        }
        m_headerHeight = 0;
        for (int h : m_levels) m_headerHeight += h;
    }

    int CellWidth(const HeaderCell& h) const
    {
        int w = 0;
        for (int c = h.First; c <= h.Last; ++c) w += m_columns[size_t(c)].Width;
        return w;
    }

    // Defaults suit a table cell: framed, wrapped and centred vertically. Title, unit line and
    // footer start from the same object and switch the frame off.
    TPreparedObject Cell(int x, int y, int w, int h, const QString& text, int font, THAlign align) const
    {
        TPreparedObject o;
        o.Kind = TPreparedKind::Text;
        o.X = x;
        o.Y = y;
        o.W = w;
        o.H = h;
        o.Text = text;
        o.Font = font;
        o.HAlign = align;
        o.VAlign = TVAlign::Center;
        o.WordWrap = true;
        o.Frame.SetAll(true);
        return o;
    }

    void NewPage()
    {
        TPreparedPage page;
        // The size is stored as in portrait, with the turn in the flag of its own; m_pageWidth and
        // m_pageHeight hold the swapped values.
        page.PaperWidth = m_paperWidth;
        page.PaperHeight = m_paperHeight;
        page.Landscape = m_landscape;
        int y = m_options.TopMargin;
        if (m_titleHeight > 0) {
            TPreparedObject title = Cell(m_options.LeftMargin, y, m_usable, m_titleHeight, m_options.Title, m_titleFont, THAlign::Center);
            title.Frame.SetAll(false);
            page.Objects.push_back(title);
            y += m_titleHeight + kTitleGap;
        }
        if (m_unitHeight > 0) {
            // Over the table: the unit at its left edge, the date at its right.
            for (const auto& [text, align] : {std::pair{m_options.Unit, THAlign::Left}, std::pair{m_options.Date, THAlign::Right}}) {
                // Unit and date share one box as wide as the table and differ only in alignment.
                // The line keeps its height if just one of them is given.
                if (text.isEmpty()) continue;
                TPreparedObject line = Cell(m_left, y, m_tableWidth, m_unitHeight, text, m_cellFont, align);
                line.Frame.SetAll(false);
                line.WordWrap = false;
                page.Objects.push_back(line);
            }
            y += m_unitHeight + kUnitGap;
        }
        for (const HeaderCell& h : m_cells) {
            // Levels above the cell move it down, and the levels it covers make up its height.
            // With levels of 40 and 60, a cell on level 1 starts 40 below the header's top and is
            // 60 high.
            int top = y, height = 0;
            for (int l = 0; l < h.Level; ++l) top += m_levels[size_t(l)];
            for (int l = h.Level; l <= h.LastLevel; ++l) height += m_levels[size_t(l)];
            TPreparedObject cell = Cell(m_x[size_t(h.First)], top, CellWidth(h), height, h.Text, m_headerFont, THAlign::Center);
            cell.Fill = QColor(0xf0, 0xf0, 0xf0);
            page.Objects.push_back(cell);
        }
        // From here on m_y is the top of the next row, and Rows adds to the page pushed last.
        m_y = y + m_headerHeight;
        m_rowsOnPage = 0;
        m_out.Pages.push_back(std::move(page));
    }

    void Rows()
    {
        // Rows must end above the page number and its gap, which are kept free on every page.
        const int bottom = m_pageHeight - m_options.BottomMargin - m_footerHeight - kFooterGap;
        const double line = MeasureReportText(m_font, 1000, QStringLiteral("字"), false);
        // Made before the data is looked at, so a closed or empty data set still prints a page
        // with title and header.
        NewPage();
        if (!m_data.Active()) return;
        const int recNo = m_data.RecNo();
        m_data.DisableControls();
        try {
            QStringList texts;
            for (m_data.First(); !m_data.Eof(); m_data.Next()) {
                texts.clear();
                // Starts at one line, so a row whose cells are all empty keeps a visible height.
                double height = line;
                for (size_t c = 0; c < m_columns.size(); ++c) {
                    texts << CellText(m_columns[c].Field);
                    if (!texts.last().isEmpty())
                        height = std::max(height, MeasureReportText(m_font, m_columns[c].Width, texts.last(), true));
                }
                int h = int(std::ceil(height));
                // The row moves whole to the next page, unless it would be the first on this one.
                // Without that test a row taller than a page would leave a page with only the
                // header before it.
                if (m_y + h > bottom && m_rowsOnPage > 0) NewPage();
                if (m_y + h > bottom) h = std::max(bottom - m_y, 1); // taller than a page: cut
                ++m_rowsOnPage;
                // All cells of a row get the height of the tallest, so their frames meet.
                for (size_t c = 0; c < m_columns.size(); ++c)
                    m_out.Pages.back().Objects.push_back(
                        Cell(m_x[c], m_y, m_columns[c].Width, h, texts[int(c)], m_cellFont, m_columns[c].Align));
                m_y += h;
            }
        } catch (...) {
            // Controls must be enabled again on this way out too, or whatever is bound to the data
            // set would stay frozen after a failed print.
            m_data.EnableControls();
            throw;
        }
        if (recNo > 0) m_data.SetRecNo(recNo);
        m_data.EnableControls();
    }

    void Footers()
    {
        // Counts every page in the report, including those added by earlier parts. One y serves
        // them all, as the parts share paper, orientation and margins.
        const int total = m_out.PageCount();
        const int y = m_pageHeight - m_options.BottomMargin - m_footerHeight;
        for (int i = 0; i < total; ++i) {
            TPreparedObject footer = Cell(m_options.LeftMargin, y, m_usable, m_footerHeight,
                                          QStringLiteral("第 %1 页  共 %2 页").arg(i + 1).arg(total), m_footerFont, THAlign::Center);
            footer.Frame.SetAll(false);
            m_out.Pages[size_t(i)].Objects.push_back(footer);
        }
    }

    TPreparedReport& m_out;
    TClientDataSet& m_data;
    const TGridPrintOptions& m_options;
    // Starts as the options' font and becomes the reduced one when the table does not fit.
    TReportFont m_font;
    TReportFont m_bold;
    std::vector<Column> m_columns;
    std::vector<HeaderCell> m_cells;
    std::vector<int> m_levels;
    std::vector<int> m_x;
    // Paper size as in portrait; the next line holds the page as it is printed.
    int m_paperWidth = 2100, m_paperHeight = 2970;
    int m_pageWidth = 2100, m_pageHeight = 2970;
    bool m_landscape = false;
    int m_usable = 0, m_left = 0, m_tableWidth = 0;
    int m_headerHeight = 0, m_titleHeight = 0, m_unitHeight = 0, m_footerHeight = 0;
    // Numbers returned by the report's AddFont, valid only for that report.
    int m_headerFont = 0, m_cellFont = 0, m_titleFont = 0, m_footerFont = 0;
    int m_y = 0;
    int m_rowsOnPage = 0;
    bool m_planned = false;
    std::vector<std::vector<TGridPrintColumn>> m_parts;
};

} // namespace

void BuildGridReport(TPreparedReport& out, TClientDataSet& data, const std::vector<TGridPrintColumn>& columns,
                     const TGridPrintOptions& options)
{
    // Plans the list as a whole. If it fits one width, the same object goes on to print and keeps
    // that plan.
    Layout whole(out, data, columns, options);
    const std::vector<std::vector<TGridPrintColumn>> parts = whole.Parts();
    if (parts.empty()) {
        whole.Run();
        return;
    }
    // One part after another, each over every row, the pages numbered through.
    out.Clear();
    TGridPrintOptions o = options;
    // The parts' widths were worked out for this smaller font, so the parts have to be set in it.
    o.Font = whole.PartFont();
    // Fixed for every part, so that a narrow one does not turn to portrait among landscape pages.
    o.Landscape = true;
    o.AutoLandscape = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!options.Title.isEmpty())
            o.Title = QStringLiteral("%1（第%2/%3部分）").arg(options.Title).arg(i + 1).arg(parts.size());
        // Only the last part writes footers, because the total is not known before. Each Layout is
        // gone before the next pass changes the title in the options it refers to.
        Layout(out, data, parts[i], o).Run(false, i + 1 == parts.size());
    }
}

void ShowGridPrint(TClientDataSet& data, const std::vector<TGridPrintColumn>& columns, const TGridPrintOptions& options)
{
    TPrintReportForm form(QApplication::activeWindow());
    // Named after the title: the proposals of saving and exporting, the print job's name.
    QString name = options.Title.isEmpty() ? QStringLiteral("打印") : options.Title;
    // Slashes would be taken for folders in a file name: "2023/2024" becomes "2023_2024".
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    form.TemplateCopyFile = name;
    // No template behind a grid print: nothing to design, and the layout follows the columns.
    form.spbDesign->setVisible(false);
    form.spbPageSetup->setVisible(false);
    // Written straight into the form's own report, which has to be complete before ShowPrepared.
    BuildGridReport(form.Prepared(), data, columns, options);
    form.ShowPrepared();
    TReportUi::Current().RunModal(form);
}
