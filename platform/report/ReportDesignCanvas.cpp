/*
 * Displays one page of a report template and turns mouse, keyboard and drops into edits of the
 * TReportDesignDoc. Refresh takes the band layout into m_rows and builds m_drawing, a one-page
 * prepared report that paintEvent hands to the report renderer; both are snapshots that lag behind
 * the document until Refresh runs again. Input is converted from pixels to 0.1 mm, tested against
 * m_rows and passed to the document. A drag runs from mousePressEvent through DragTo to
 * mouseReleaseEvent and works from the state saved at the press.
 */
#include "platform/report/ReportDesignCanvas.h"

#include "platform/dataset/AppError.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportRender.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <cmath>

namespace {

constexpr int kPad = 24;       // pixels around the paper
constexpr int kHandle = 4;     // half a handle, pixels
constexpr int kGrip = 4;       // how near the mouse must be to a band's lower edge, pixels

QColor KindColor(TBandKind kind)
{
    switch (kind) {
    case TBandKind::ReportTitle:
    case TBandKind::Summary: return QColor(0x8e, 0x6c, 0xc7);
    case TBandKind::PageHeader:
    case TBandKind::PageFooter: return QColor(0x5b, 0x8d, 0xc9);
    case TBandKind::ColumnHeader:
    case TBandKind::ColumnFooter: return QColor(0x4f, 0xa3, 0xa5);
    case TBandKind::MasterData: return QColor(0xd0, 0x8a, 0x2c);
    case TBandKind::DetailData: return QColor(0xc9, 0x6b, 0x4a);
    case TBandKind::Header:
    case TBandKind::Footer: return QColor(0x6f, 0x9e, 0x4c);
    case TBandKind::GroupHeader:
    case TBandKind::GroupFooter: return QColor(0xb0, 0x5d, 0x9a);
    case TBandKind::Child: return QColor(0x88, 0x88, 0x88);
    }
    return Qt::gray;
}

// Builds the strip text from the parts that apply: a RowCount of 5 adds "固定5行", while a RowCount
// of 0 or a single column adds nothing.
QString BandCaption(const TReportBand& b)
{
    QString text = BandKindCaption(b.Kind);
    if (!b.Name.isEmpty()) text += QStringLiteral("：") + b.Name;
    if (b.IsDataBand()) text += QStringLiteral("  [%1]").arg(b.DataSet);
    if (b.Kind == TBandKind::GroupHeader) text += QStringLiteral("  按 %1").arg(b.Condition);
    if (b.RowCount > 0) text += QStringLiteral("  固定%1行").arg(b.RowCount);
    if (b.Columns > 1) text += QStringLiteral("  %1栏").arg(b.Columns);
    return text;
}

// Sizes in 0.1 mm for an object placed by a click without a drag, so a memo becomes 30 by 6 mm.
// The line has height 0, which makes it horizontal.
QSize DefaultSize(TObjectKind kind)
{
    switch (kind) {
    case TObjectKind::Memo: return QSize(300, 60);
    case TObjectKind::Line: return QSize(300, 0);
    case TObjectKind::Shape: return QSize(300, 200);
    case TObjectKind::Picture: return QSize(250, 350);
    case TObjectKind::CheckBox: return QSize(50, 50);
    case TObjectKind::RichText:
        return QSize(600, 200);
    case TObjectKind::CrossTab: {
        // Taken from a default cross-tab: the row header plus two cell columns, by three rows.
        // That is the room CrossTabSketch needs for its grid with totals.
        const TCrossTab c;
        return QSize(c.RowHeaderWidth + 2 * c.CellWidth, 3 * c.CellHeight);
    }
    case TObjectKind::Gradient:
        return QSize(600, 100);
    }
    return QSize(300, 60);
}

// Projects p onto the line through a and b and clamps the foot to the segment. For a (0,0), b
// (10,0) and p (13,4), t is 1.3 and becomes 1, so the distance is measured to b and is 5. A
// segment of no length counts as a point, which also avoids the division by zero.
double SegmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::sqrt(QPointF::dotProduct(d, d));
}

} // namespace

TReportDesignCanvas::TReportDesignCanvas(TReportDesignDoc* doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_drawing(std::make_unique<TPreparedReport>())
{
    setObjectName(QStringLiteral("Canvas"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events would come only while a button is held, and the hover cursor
    // and the position text depend on them.
    setMouseTracking(true);
    setAcceptDrops(true);
    setAutoFillBackground(false);
    Refresh();
}

// Destroying the unique_ptr needs the complete TPreparedReport, which this file includes.
TReportDesignCanvas::~TReportDesignCanvas() = default;

// ---------------------------------------------------------------- state

void TReportDesignCanvas::SetPageIndex(int page)
{
    // An index the document does not have is ignored, so m_page stays on a page that can be drawn.
    if (page == m_page || !m_doc->Page(page)) return;
    m_page = page;
    ClearSelection();
    Refresh();
}

void TReportDesignCanvas::SetZoom(int percent)
{
    m_zoom = std::clamp(percent, 25, 400);
    Refresh();
}

void TReportDesignCanvas::SetShowGrid(bool on)
{
    m_showGrid = on;
    update();
}

// Objects and a band are never selected together: choosing one kind clears the other here and in
// SelectBand. The view switches to the page of the first object, which also leads in moves and in
// CurrentBand.
void TReportDesignCanvas::SelectObjects(const std::vector<TObjectRef>& refs)
{
    m_objects = refs;
    m_band = TBandRef();
    if (!refs.empty() && refs[0].Band.Page != m_page && m_doc->Page(refs[0].Band.Page)) {
        m_page = refs[0].Band.Page;
        Refresh();
    }
    update();
    emit SelectionChanged();
}

void TReportDesignCanvas::SelectBand(const TBandRef& ref)
{
    m_objects.clear();
    m_band = ref;
    if (ref.Valid() && ref.Page != m_page && m_doc->Page(ref.Page)) {
        m_page = ref.Page;
        Refresh();
    }
    update();
    emit SelectionChanged();
}

void TReportDesignCanvas::ClearSelection()
{
    m_objects.clear();
    m_band = TBandRef();
    update();
    emit SelectionChanged();
}

// Finds a band to insert into: the selected band, else the band of the first selected object, else
// the top row of the page. The result is invalid only when the page has no bands.
TBandRef TReportDesignCanvas::CurrentBand() const
{
    if (m_doc->Band(m_band)) return m_band;
    if (!m_objects.empty() && m_doc->Band(m_objects[0].Band)) return m_objects[0].Band;
    return m_rows.empty() ? TBandRef() : m_rows.front().Ref;
}

// Drops references that no longer resolve, as happens after objects, bands or pages have been
// removed from the document. The signal is sent only when something was dropped.
void TReportDesignCanvas::ValidateSelection()
{
    if (!m_doc->Page(m_page)) m_page = 0;
    const size_t before = m_objects.size();
    m_objects.erase(std::remove_if(m_objects.begin(), m_objects.end(), [&](const TObjectRef& r) { return !m_doc->Object(r); }),
                    m_objects.end());
    const bool bandGone = m_band.Valid() && !m_doc->Band(m_band);
    if (bandGone) m_band = TBandRef();
    if (bandGone || before != m_objects.size()) emit SelectionChanged();
}

void TReportDesignCanvas::DeleteSelection()
{
    if (!m_objects.empty()) {
        // The references are copied and the selection is emptied before the document changes, so
        // that nothing running during the deletion finds references to objects already gone.
        const std::vector<TObjectRef> refs = m_objects;
        m_objects.clear();
        m_doc->DeleteObjects(refs);
    } else if (m_band.Valid()) {
        const TBandRef ref = m_band;
        m_band = TBandRef();
        m_doc->DeleteBand(ref);
    } else {
        return;
    }
    emit SelectionChanged();
}

void TReportDesignCanvas::CopySelection()
{
    // An empty selection leaves the earlier clipboard content in place.
    if (m_objects.empty()) return;
    // The clipboard holds the objects by value, so they can still be pasted after the originals
    // were changed or deleted.
    m_clipboard.clear();
    for (const TObjectRef& r : m_objects)
        if (const TReportObject* o = m_doc->Object(r)) m_clipboard.push_back(*o);
}

void TReportDesignCanvas::Paste()
{
    // The target is fixed first, because SelectObjects below replaces the selection CurrentBand
    // looks at.
    const TBandRef band = CurrentBand();
    if (m_clipboard.empty() || !band.Valid()) return;
    const int step = m_doc->GridStep();
    SelectObjects(m_doc->AddObjects(band, m_clipboard, QPoint(step, step)));
    // A second paste lands a step further on, not on top of the first.
    for (TReportObject& o : m_clipboard) {
        o.Left += step;
        o.Top += step;
    }
}

// Arms the next left press to start placing an object of this kind. The focus is taken so that
// Escape reaches keyPressEvent, which calls the placing off.
void TReportDesignCanvas::BeginPlace(TObjectKind kind)
{
    m_placing = kind;
    setCursor(Qt::CrossCursor);
    setFocus();
}

// ---------------------------------------------------------------- geometry

double TReportDesignCanvas::Scale() const
{
    // Pixels per 0.1 mm; an inch has 254 such units. At 96 dpi and 100 % this is about 0.378, so a
    // paper width of 2100 takes about 794 pixels.
    return logicalDpiX() / 254.0 * m_zoom / 100.0;
}

QPoint TReportDesignCanvas::PageOrigin() const
{
    return QPoint(kPad, kPad);
}

// Units count from the paper's top left corner, so (0, 0) lands at pixel (24, 24), inside the
// padding.
QPoint TReportDesignCanvas::ToPixels(const QPoint& units) const
{
    const double s = Scale();
    return PageOrigin() + QPoint(int(std::lround(units.x() * s)), int(std::lround(units.y() * s)));
}

// The inverse of ToPixels up to rounding: at 96 dpi and 100 % one pixel covers about 2.6 units, so
// a round trip need not return the same value. Points left of or above the paper come out
// negative.
QPoint TReportDesignCanvas::ToUnits(const QPoint& pixels) const
{
    const double s = Scale();
    const QPoint p = pixels - PageOrigin();
    return QPoint(int(std::lround(p.x() / s)), int(std::lround(p.y() / s)));
}

// The pointer leads into m_rows and must not be kept across a Refresh, which replaces the vector.
// Bands that are not in the current layout give nullptr.
const TDesignBandRow* TReportDesignCanvas::Row(const TBandRef& ref) const
{
    for (const TDesignBandRow& r : m_rows)
        if (r.Ref == ref) return &r;
    return nullptr;
}

// An object's position is stored relative to the left margin and its band; this adds both. With a
// margin of 100, a row top of 400 and an object at (50, 20) the rectangle starts at (150, 420). A
// line may have a negative width or height, so callers use left() + width() and not right(), which
// in QRect is one less.
QRect TReportDesignCanvas::ObjectRect(const TObjectRef& ref) const
{
    const TReportObject* o = m_doc->Object(ref);
    const TDesignBandRow* row = Row(ref.Band);
    const TReportPage* page = m_doc->Page(m_page);
    if (!o || !row || !page) return QRect();
    return QRect(page->LeftMargin + o->Left, row->Top + o->Top, o->Width, o->Height);
}

// The left and right page margins count as part of the band. includeCaption extends the hit area
// up over the strip that carries the band's name.
TBandRef TReportDesignCanvas::BandAt(const QPoint& u, bool includeCaption) const
{
    const TReportPage* page = m_doc->Page(m_page);
    if (!page || u.x() < 0 || u.x() > page->Width()) return TBandRef();
    for (const TDesignBandRow& r : m_rows) {
        const int top = includeCaption ? r.CaptionTop : r.Top;
        // A band of height 0 still counts as one unit high, so it can be found and pulled open.
        if (u.y() >= top && u.y() < r.Top + std::max(r.Height, 1)) return r.Ref;
    }
    return TBandRef();
}

TObjectRef TReportDesignCanvas::ObjectAt(const QPoint& u) const
{
    // Three pixels expressed in units, so that the reach of the mouse stays the same on screen at
    // every zoom.
    const double tolerance = 3 / Scale();
    // Rows and objects are searched backwards, against the drawing order, so that of two
    // overlapping objects the one on top is hit.
    for (auto row = m_rows.rbegin(); row != m_rows.rend(); ++row) {
        const TReportBand* band = m_doc->Band(row->Ref);
        if (!band) continue;
        for (int i = int(band->Objects.size()) - 1; i >= 0; --i) {
            const TObjectRef ref{row->Ref, i};
            const QRect r = ObjectRect(ref);
            if (band->Objects[size_t(i)].Kind == TObjectKind::Line) {
                if (SegmentDistance(u, r.topLeft(), QPointF(r.left() + r.width(), r.top() + r.height())) <= tolerance + 1)
                    return ref;
            } else if (QRectF(r).adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(u)) {
                return ref;
            }
        }
    }
    return TObjectRef();
}

// A line has its two ends, start first. Other objects have eight points clockwise from the top
// left corner: 0 is top left, 2 top right, 4 bottom right, 6 bottom left, with the edge centres
// between them. DragTo and the cursor table in mouseMoveEvent depend on this order.
std::vector<QPoint> TReportDesignCanvas::Handles(const TObjectRef& ref) const
{
    const TReportObject* o = m_doc->Object(ref);
    const QRect r = ObjectRect(ref);
    if (!o || r.isNull()) return {};
    const int l = r.left(), t = r.top(), w = r.width(), h = r.height();
    if (o->Kind == TObjectKind::Line) return {QPoint(l, t), QPoint(l + w, t + h)};
    return {QPoint(l, t),         QPoint(l + w / 2, t),     QPoint(l + w, t),     QPoint(l + w, t + h / 2),
            QPoint(l + w, t + h), QPoint(l + w / 2, t + h), QPoint(l, t + h),     QPoint(l, t + h / 2)};
}

// Handles exist only for a single selected object. The test is made in pixels, a square of 5 to
// each side, so it does not shrink with the zoom; where handles overlap on a small object, the
// lowest index wins.
int TReportDesignCanvas::HandleAt(const QPoint& pixels) const
{
    if (m_objects.size() != 1) return -1;
    const std::vector<QPoint> handles = Handles(m_objects[0]);
    for (size_t i = 0; i < handles.size(); ++i) {
        const QPoint d = ToPixels(handles[i]) - pixels;
        if (std::abs(d.x()) <= kHandle + 1 && std::abs(d.y()) <= kHandle + 1) return int(i);
    }
    return -1;
}

QSize TReportDesignCanvas::sizeHint() const
{
    const TReportPage* page = m_doc->Page(m_page);
    if (!page) return QSize(200, 200);
    const double s = Scale();
    // CanvasHeight is used in place of the paper height, because bands and captions may need more
    // room than one sheet offers.
    return QSize(int(page->Width() * s) + 2 * kPad, int(m_doc->CanvasHeight(m_page) * s) + 2 * kPad);
}

void TReportDesignCanvas::UpdateSize()
{
    const QSize size = sizeHint();
    setMinimumSize(size);
    resize(size);
}

// ---------------------------------------------------------------- drawing

void TReportDesignCanvas::Refresh()
{
    // The page may have been removed from the document; the first one then takes its place.
    if (!m_doc->Page(m_page)) m_page = 0;
    // The rows come first, as BuildDrawing positions the objects by them.
    m_rows = m_doc->Layout(m_page);
    BuildDrawing();
    UpdateSize();
    update();
}

void TReportDesignCanvas::BuildDrawing()
{
    m_drawing->Clear();
    const TReportPage* page = m_doc->Page(m_page);
    if (!page) return;
    TPreparedPage out;
    // Width() already takes the orientation into account. Landscape stays false in the new page,
    // otherwise the sides would be swapped a second time.
    out.PaperWidth = page->Width();
    out.PaperHeight = m_doc->CanvasHeight(m_page);
    for (const TDesignBandRow& row : m_rows) {
        const TReportBand* band = m_doc->Band(row.Ref);
        for (const TReportObject& o : band->Objects) {
            TPreparedObject p;
            p.X = page->LeftMargin + o.Left;
            p.Y = row.Top + o.Top;
            p.W = o.Width;
            p.H = o.Height;
            p.Frame = o.Frame;
            p.Fill = o.Fill;
            switch (o.Kind) {
            case TObjectKind::Memo:
                p.Kind = TPreparedKind::Text;
                p.Text = o.Text;
                p.Font = m_drawing->AddFont(o.Font);
                p.HAlign = o.HAlign;
                p.VAlign = o.VAlign;
                p.WordWrap = o.WordWrap;
                p.Rotation = o.Rotation;
                break;
            case TObjectKind::Line: p.Kind = TPreparedKind::Line; break;
            case TObjectKind::Shape: p.Kind = TPreparedKind::Rect; break;
            case TObjectKind::Picture:
                if (!o.Picture.isEmpty()) {
                    p.Kind = TPreparedKind::Picture;
                    p.Image = m_drawing->AddImage(o.Picture);
                    p.Stretch = o.PictureMode == TPictureMode::Stretch;
                } else {
                    // A picture from the data: its field written in the box.
                    p.Kind = TPreparedKind::Text;
                    TReportFont font;
                    font.Size = 8;
                    font.Color = Qt::darkGray;
                    p.Font = m_drawing->AddFont(font);
                    p.Text = o.DataField.isEmpty() ? QStringLiteral("图片") : QStringLiteral("图片\n%1").arg(o.DataField);
                    p.HAlign = THAlign::Center;
                    p.VAlign = TVAlign::Center;
                    // The light gray appears only where the object has no fill of its own.
                    if (!p.Fill.isValid()) p.Fill = QColor(0xf4, 0xf4, 0xf4);
                }
                break;
            case TObjectKind::CheckBox:
                p.Kind = TPreparedKind::CheckBox;
                // Drawn as checked so that the chosen mark can be seen.
                p.Checked = true;
                p.CheckStyle = o.CheckStyle;
                break;
            case TObjectKind::RichText:
                p.Kind = TPreparedKind::RichText;
                p.Text = o.Text;
                p.Font = m_drawing->AddFont(o.Font);
                break;
            case TObjectKind::Gradient:
                p.Kind = TPreparedKind::Gradient;
                p.EndColor = o.EndColor;
                p.Vertical = o.GradientStyle == TGradientStyle::Vertical;
                break;
            case TObjectKind::CrossTab:
                CrossTabSketch(o, p.X, p.Y, out);
                // The sketch has already added its cells to the page, so the push below must be
                // skipped, or an extra empty text box would cover them.
                continue;
            }
            out.Objects.push_back(p);
        }
    }
    // The only page, which paintEvent draws as index 0.
    m_drawing->Pages.push_back(std::move(out));
}

// A cross-tab as its header row, one body row and its total row, the fields named in the cells.
void TReportDesignCanvas::CrossTabSketch(const TReportObject& o, int x, int y, TPreparedPage& out)
{
    const TCrossTab& c = o.Cross;
    TReportFont bold = o.Font;
    bold.Bold = true;
    const int cellFont = m_drawing->AddFont(o.Font), headerFont = m_drawing->AddFont(bold);
    const QString value = c.Function == TCrossFunction::Count ? QStringLiteral("计数") : QStringLiteral("合计 %1").arg(c.CellField);
    // Two rows of two cells; with totals a third column and a third row are added, giving three by
    // three.
    std::vector<QStringList> grid{{c.Corner, c.ColumnField}, {c.RowField, value}};
    if (c.Totals) {
        grid[0] << QStringLiteral("合计");
        grid[1] << value;
        grid.push_back({QStringLiteral("合计"), value, value});
    }
    TFrame frame = o.Frame;
    // A cross-tab with a frame on any side shows its cells framed all round.
    frame.SetAll(o.Frame.Any());
    for (int r = 0; r < int(grid.size()); ++r)
        for (int col = 0; col < grid[size_t(r)].size(); ++col) {
            TPreparedObject p;
            p.Kind = TPreparedKind::Text;
            // Column 0 takes the row header's width and the others the cell width: with widths of
            // 200 and 150 the columns start at 0, 200 and 350.
            p.X = x + (col == 0 ? 0 : c.RowHeaderWidth + (col - 1) * c.CellWidth);
            p.Y = y + r * c.CellHeight;
            p.W = col == 0 ? c.RowHeaderWidth : c.CellWidth;
            p.H = c.CellHeight;
            p.Text = grid[size_t(r)][col];
            // Index 2 exists only with totals, where it is the total row or column and is styled
            // like a header.
            const bool header = r == 0 || col == 0 || (c.Totals && (r == 2 || col == 2));
            p.Font = header ? headerFont : cellFont;
            p.HAlign = header ? THAlign::Center : THAlign::Right;
            p.VAlign = TVAlign::Center;
            p.Frame = frame;
            if (header) p.Fill = o.Fill;
            out.Objects.push_back(p);
        }
}

// Paints from back to front: paper, margins, bands with their grid, the objects, outlines for
// objects without a full frame, then the selection and the rectangle being drawn. Moving a step
// changes what covers what; the handles, for example, have to stay above the objects.
void TReportDesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x9a, 0xa0, 0xa8));
    const TReportPage* page = m_doc->Page(m_page);
    if (!page) return;
    const double s = Scale();
    const int canvasHeight = m_doc->CanvasHeight(m_page);
    const QRect paper(ToPixels(QPoint(0, 0)), ToPixels(QPoint(page->Width(), canvasHeight)));
    p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
    p.fillRect(paper, Qt::white);
    if (canvasHeight > page->Height()) {
        // Beyond the paper: the bands do not fit on one sheet.
        const QRect over(ToPixels(QPoint(0, page->Height())), paper.bottomRight());
        p.fillRect(over, QColor(0xfb, 0xee, 0xee));
    }
    const int left = page->LeftMargin, right = page->Width() - page->RightMargin;

    // Margins.
    p.setPen(QPen(QColor(0xb0, 0xb8, 0xc4), 1, Qt::DashLine));
    p.drawRect(QRect(ToPixels(QPoint(left, page->TopMargin)), ToPixels(QPoint(right, canvasHeight - page->BottomMargin))));

    QFont captionFont = font();
    // Captions shrink with the zoom but stay readable: 50 % would give 4 points and is raised to
    // 6.5, and above 100 % the size stays at 8.
    captionFont.setPointSizeF(std::max(6.5, 8.0 * std::min(1.0, m_zoom / 100.0)));
    p.setFont(captionFont);
    for (const TDesignBandRow& row : m_rows) {
        const TReportBand* band = m_doc->Band(row.Ref);
        const QColor color = KindColor(band->Kind);
        const QRect caption(ToPixels(QPoint(left, row.CaptionTop)), ToPixels(QPoint(right, row.Top)));
        QColor strip = color;
        strip.setAlpha(row.Ref == m_band ? 110 : 60);
        p.fillRect(caption, strip);
        p.setPen(color.darker(160));
        p.drawText(caption.adjusted(4 + row.Depth * 12, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   BandCaption(*band));
        const QRect body(ToPixels(QPoint(left, row.Top)), ToPixels(QPoint(right, row.Top + row.Height)));
        QColor tint = color;
        tint.setAlpha(14);
        p.fillRect(body, tint);
        if (m_showGrid) {
            const int step = m_doc->GridStep();
            // Lines closer than 6 pixels would merge into a gray area, so grid steps are left out
            // until the gap is wide enough. With a step of 10 and a scale of 0.378 one step is 3.8
            // pixels, so lines are drawn every 20 units, 7.6 pixels apart. The step must be above
            // zero for the loop to end.
            int minor = step;
            while (minor * s < 6) minor += step;
            for (int x = 0; left + x <= right; x += minor) {
                // Lines on a full centimetre from the left margin are darker.
                p.setPen(x % 100 == 0 ? QColor(0xd5, 0xdb, 0xe5) : QColor(0xec, 0xef, 0xf4));
                const int px = ToPixels(QPoint(left + x, 0)).x();
                p.drawLine(px, body.top(), px, body.bottom());
            }
            for (int y = 0; y <= row.Height; y += minor) {
                p.setPen(y % 100 == 0 ? QColor(0xd5, 0xdb, 0xe5) : QColor(0xec, 0xef, 0xf4));
                const int py = ToPixels(QPoint(0, row.Top + y)).y();
                p.drawLine(body.left(), py, body.right(), py);
            }
        }
        p.setPen(QPen(color, 1, Qt::DotLine));
        p.drawLine(body.bottomLeft(), body.bottomRight());
        if (row.Ref == m_band) {
            p.setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 2));
            p.drawRect(body.adjusted(0, 0, -1, 0));
        }
    }

    // The objects, drawn as they print.
    p.save();
    // PaintReportPage works in 0.1 mm, so the painter is moved and scaled for it. The save and
    // restore around this bring back plain pixels for the drawing that follows.
    p.translate(PageOrigin());
    p.scale(s, s);
    PaintReportPage(p, *m_drawing, 0);
    p.restore();

    // Outlines of objects without a full frame, so that empty boxes can be found and grabbed.
    for (const TDesignBandRow& row : m_rows) {
        const TReportBand* band = m_doc->Band(row.Ref);
        for (int i = 0; i < int(band->Objects.size()); ++i) {
            const TReportObject& o = band->Objects[size_t(i)];
            if (o.Kind == TObjectKind::Line || o.Kind == TObjectKind::Shape) continue;
            const QRect r(ToPixels(ObjectRect({row.Ref, i}).topLeft()), ToPixels(ObjectRect({row.Ref, i}).bottomRight()));
            // Comes before the frame test, so hidden objects are hatched even when their full
            // frame makes an outline unnecessary.
            if (!o.Visible) p.fillRect(r, QBrush(QColor(0xc0, 0x40, 0x40, 50), Qt::BDiagPattern));
            if (o.Frame.Left && o.Frame.Top && o.Frame.Right && o.Frame.Bottom) continue;
            p.setPen(QPen(QColor(0xa8, 0xb0, 0xbc), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
        }
    }

    // Selection.
    p.setBrush(Qt::NoBrush);
    const QColor select(0x1e, 0x6f, 0xd9);
    for (const TObjectRef& ref : m_objects) {
        const TReportObject* o = m_doc->Object(ref);
        const QRect r = ObjectRect(ref);
        if (!o || r.isNull()) continue;
        p.setPen(QPen(select, 1, Qt::DashLine));
        // The end point is computed from width and height, so a line running up or to the left is
        // drawn in its true direction.
        if (o->Kind == TObjectKind::Line) p.drawLine(ToPixels(r.topLeft()), ToPixels(QPoint(r.left() + r.width(), r.top() + r.height())));
        else p.drawRect(QRect(ToPixels(r.topLeft()), ToPixels(QPoint(r.left() + r.width(), r.top() + r.height()))).normalized());
    }
    // Matches HandleAt, which offers no handles for a selection of several objects.
    if (m_objects.size() == 1) {
        p.setPen(select.darker(130));
        p.setBrush(Qt::white);
        for (const QPoint& h : Handles(m_objects[0])) {
            const QPoint c = ToPixels(h);
            p.drawRect(QRect(c.x() - kHandle, c.y() - kHandle, 2 * kHandle, 2 * kHandle));
        }
    }
    if (m_drag == Drag::Place) {
        p.setPen(QPen(select, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(ToPixels(m_dragStart), ToPixels(m_dragNow)).normalized());
    }
}

// ---------------------------------------------------------------- mouse and keys

void TReportDesignCanvas::ShowPosition(const QPoint& u)
{
    const TReportPage* page = m_doc->Page(m_page);
    // Over a caption or outside the bands there is no position to give, and the empty text clears
    // the display.
    const TBandRef band = BandAt(u, false);
    const TDesignBandRow* row = Row(band);
    if (page && row) {
        const TReportBand* b = m_doc->Band(band);
        emit PositionText(QStringLiteral("%1 %2：左 %3 毫米，上 %4 毫米")
                              .arg(BandKindCaption(b->Kind), b->Name)
                              .arg((u.x() - page->LeftMargin) / 10.0, 0, 'f', 1)
                              .arg((u.y() - row->Top) / 10.0, 0, 'f', 1));
    } else {
        emit PositionText(QString());
    }
}

// Decides by priority what a left press means: placing an armed object, then a resize handle, an
// object, a band's lower edge, and last the band itself. Handles come before objects because they
// lie over them and would otherwise be out of reach.
void TReportDesignCanvas::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    if (event->button() != Qt::LeftButton) return;
    const QPoint pixels = event->position().toPoint();
    const QPoint u = ToUnits(pixels);
    m_dragStart = m_dragNow = u;
    m_moved = false;
    // Each press gets its own number, from which DragTo forms the key that all steps of one drag
    // pass to Modify.
    ++m_dragSerial;
    if (m_placing) {
        m_drag = Drag::Place;
        return;
    }
    const int handle = HandleAt(pixels);
    if (handle >= 0) {
        m_drag = Drag::Resize;
        m_handle = handle;
        // The object as it was at the press. DragTo computes each step from this copy, so snapping
        // errors do not add up along the way.
        m_original = {*m_doc->Object(m_objects[0])};
        return;
    }
    const TObjectRef hit = ObjectAt(u);
    if (hit.Valid()) {
        const auto found = std::find(m_objects.begin(), m_objects.end(), hit);
        // Ctrl adds the object to the selection or takes it out, and starts no drag.
        if (event->modifiers() & Qt::ControlModifier) {
            if (found != m_objects.end()) m_objects.erase(found);
            else m_objects.push_back(hit);
            m_band = TBandRef();
            update();
            emit SelectionChanged();
            return;
        }
        // A press on an object outside the selection selects it alone; a press on one that is
        // already selected keeps the group, so that it can be moved together.
        if (found == m_objects.end()) SelectObjects({hit});
        else if (found != m_objects.begin()) std::rotate(m_objects.begin(), found, found + 1); // the grabbed one leads
        m_drag = Drag::Move;
        m_original.clear();
        // Filled after the rotation above, because DragTo pairs m_original with m_objects by
        // index.
        for (const TObjectRef& r : m_objects) m_original.push_back(*m_doc->Object(r));
        return;
    }
    for (const TDesignBandRow& row : m_rows) {
        const int edge = ToPixels(QPoint(0, row.Top + row.Height)).y();
        // The edge test looks at the height only. BandAt at the row's top adds the check that the
        // mouse is within the paper's width.
        if (std::abs(pixels.y() - edge) <= kGrip && BandAt(QPoint(u.x(), row.Top), false) == row.Ref) {
            // DragTo changes the height of m_band, so the band has to be selected before the drag
            // begins.
            SelectBand(row.Ref);
            m_drag = Drag::BandHeight;
            m_originalHeight = row.Height;
            return;
        }
    }
    const TBandRef band = BandAt(u);
    if (band.Valid()) SelectBand(band);
    else ClearSelection();
}

void TReportDesignCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pixels = event->position().toPoint();
    const QPoint u = ToUnits(pixels);
    ShowPosition(u);
    if (m_drag == Drag::None) {
        // Keeps the cross cursor that BeginPlace has set.
        if (m_placing) return;
        const int handle = HandleAt(pixels);
        Qt::CursorShape shape = Qt::ArrowCursor;
        if (handle >= 0) {
            const TReportObject* o = m_doc->Object(m_objects[0]);
            if (o->Kind == TObjectKind::Line) shape = Qt::CrossCursor;
            else {
                // Indexed by handle number in the order of Handles: opposite points, such as 0 and
                // 4, share a shape.
                static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                         Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                         Qt::SizeBDiagCursor, Qt::SizeHorCursor};
                shape = shapes[handle];
            }
        } else if (ObjectAt(u).Valid()) {
            shape = Qt::SizeAllCursor;
        } else {
            for (const TDesignBandRow& row : m_rows)
                if (std::abs(pixels.y() - ToPixels(QPoint(0, row.Top + row.Height)).y()) <= kGrip &&
                    BandAt(QPoint(u.x(), row.Top), false) == row.Ref)
                    shape = Qt::SplitVCursor;
        }
        setCursor(shape);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) return;
    DragTo(u, event->modifiers() & Qt::ShiftModifier);
}

// Applies the whole distance from the press to the saved originals, not the distance since the
// last event. free, set while Shift is held, turns snapping off.
void TReportDesignCanvas::DragTo(const QPoint& u, bool free)
{
    m_dragNow = u;
    const int dx = u.x() - m_dragStart.x(), dy = u.y() - m_dragStart.y();
    const auto snap = [&](int v) { return free ? v : m_doc->Snap(v); };
    const QString key = QStringLiteral("drag%1").arg(m_dragSerial);
    switch (m_drag) {
    case Drag::Move: {
        if (m_original.empty()) return;
        // Only the leading object is snapped, and the others move by the same distance, so the
        // group keeps its spacing. If the leader is at 53, dx is 14 and 67 snaps to 70, ddx is 17
        // and an object at 85 goes to 102.
        const int ddx = snap(m_original[0].Left + dx) - m_original[0].Left;
        const int ddy = snap(m_original[0].Top + dy) - m_original[0].Top;
        // A click that trembles a little is no move. Once the objects have moved, though, a zero
        // distance has to be applied, since it brings them back to the start.
        if (!m_moved && ddx == 0 && ddy == 0) return;
        m_moved = true;
        const std::vector<TObjectRef> refs = m_objects;
        const std::vector<TReportObject> original = m_original;
        m_doc->Modify(key, [&](TReportTemplate& t) {
            for (size_t i = 0; i < refs.size() && i < original.size(); ++i)
                if (TReportObject* o = TReportDesignDoc::ObjectOf(t, refs[i])) {
                    o->Left = original[i].Left + ddx;
                    o->Top = original[i].Top + ddy;
                }
        });
        break;
    }
    case Drag::Resize: {
        const TReportObject& o = m_original[0];
        // Works on the four edges, so each handle changes just the ones it touches and the
        // opposite edges stay put.
        int l = o.Left, t = o.Top, r = o.Left + o.Width, b = o.Top + o.Height;
        // The ends of a line may pass each other, which gives a negative width or height and thus
        // its direction.
        if (o.Kind == TObjectKind::Line) {
            if (m_handle == 0) {
                l = snap(l + dx);
                t = snap(t + dy);
            } else {
                r = snap(r + dx);
                b = snap(b + dy);
            }
        } else {
            const int h = m_handle;
            // An edge stops at the opposite one, so a box shrinks to 0 but does not turn over.
            // With left 100 and right 150, dragging the left edge by 80 stops at 150.
            if (h == 0 || h == 6 || h == 7) l = std::min(snap(l + dx), r);
            if (h == 0 || h == 1 || h == 2) t = std::min(snap(t + dy), b);
            if (h == 2 || h == 3 || h == 4) r = std::max(snap(r + dx), l);
            if (h == 4 || h == 5 || h == 6) b = std::max(snap(b + dy), t);
        }
        const TObjectRef ref = m_objects[0];
        m_doc->Modify(key, [&](TReportTemplate& tpl) {
            if (TReportObject* w = TReportDesignDoc::ObjectOf(tpl, ref)) {
                w->Left = l;
                w->Top = t;
                w->Width = r - l;
                w->Height = b - t;
            }
        });
        m_moved = true;
        break;
    }
    case Drag::BandHeight: {
        // Limits the band to between nothing and 2 metres, after snapping.
        const int height = std::clamp(snap(m_originalHeight + dy), 0, 20000);
        const TBandRef ref = m_band;
        m_doc->Modify(key, [&](TReportTemplate& tpl) {
            if (TReportBand* band = TReportDesignDoc::BandOf(tpl, ref)) band->Height = height;
        });
        m_moved = true;
        break;
    }
    case Drag::Place:
        // The document is not changed until the button is released; only the rectangle is redrawn.
        update();
        break;
    case Drag::None:
        break;
    }
}

void TReportDesignCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_drag == Drag::None) return;
    const Drag drag = m_drag;
    const QPoint u = ToUnits(event->position().toPoint());
    // The release may come at a point no move event has reported, so the last step is made up
    // here. Place gets the end point directly.
    if (drag != Drag::Place && u != m_dragNow) DragTo(u, event->modifiers() & Qt::ShiftModifier);
    // The drag is over before FinishMove or Place change the document or the selection, so a
    // repaint they cause no longer shows one in progress.
    m_drag = Drag::None;
    if (drag == Drag::Move) FinishMove();
    else if (drag == Drag::Place) Place(m_dragStart, u);
    m_original.clear();
    update();
    emit DragFinished();
}

void TReportDesignCanvas::FinishMove()
{
    if (!m_moved || m_objects.empty()) return;
    // Dropped over another band: the objects move into it, where they were let go.
    const QRect first = ObjectRect(m_objects[0]);
    // The centre of the leading object decides the band. For a line running upwards the height is
    // negative, and its starting point is used instead.
    const TBandRef target = BandAt(QPoint(first.left() + first.width() / 2, first.top() + std::max(first.height(), 0) / 2), false);
    const TBandRef source = m_objects[0].Band;
    if (!target.Valid() || target == source) return;
    // One distance fits one source band only; a selection gathered from several bands stays where
    // it belongs.
    for (const TObjectRef& r : m_objects)
        if (r.Band != source) return;
    // Converts a Top counted from the source band into one counted from the target, so the object
    // stays in place on the page. With bands at 500 and 800, dy is -300, and an object at Top 320
    // gets 20: both are 820 on the page.
    const int dy = Row(source)->Top - Row(target)->Top;
    const std::vector<TObjectRef> moved = m_doc->MoveObjectsToBand(m_objects, target, dy);
    // The objects have new references in the target band, and the selection must carry those
    // instead of the old ones.
    m_objects = moved;
    emit SelectionChanged();
}

void TReportDesignCanvas::Place(const QPoint& from, const QPoint& to)
{
    // Requires m_placing to be set. The kind is copied before the reset, which makes each
    // BeginPlace good for one object, even if the placing fails.
    const TObjectKind kind = *m_placing;
    m_placing.reset();
    setCursor(Qt::ArrowCursor);
    // The band where the drag began receives the object, wherever the drag ends.
    const TBandRef band = BandAt(from);
    const TReportPage* page = m_doc->Page(m_page);
    if (!band.Valid() || !page) {
        emit Failed(QStringLiteral("请在数据带上放置对象"));
        return;
    }
    const TDesignBandRow* row = Row(band);
    const QPoint origin(page->LeftMargin, row->Top);
    QPoint a = from - origin;
    // A press on the caption lies above the band and gives a negative height, which becomes 0.
    a = QPoint(m_doc->Snap(a.x()), std::max(m_doc->Snap(a.y()), 0));
    QRect rect;
    const QPoint d = to - from;
    // Less than 4 pixels in both directions counts as a click and gives the default size. A line
    // drawn straight across passes this test by its width alone.
    if (std::abs(d.x()) * Scale() < 4 && std::abs(d.y()) * Scale() < 4) {
        rect = QRect(a, DefaultSize(kind));
    } else {
        const QPoint b = QPoint(m_doc->Snap(to.x() - origin.x()), m_doc->Snap(to.y() - origin.y()));
        // A line runs from where the drag began to where it ended; other objects fill the rectangle.
        rect = kind == TObjectKind::Line ? QRect(a.x(), a.y(), b.x() - a.x(), b.y() - a.y())
                                         : QRect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                                                 std::abs(b.y() - a.y()));
    }
    const TObjectRef ref = m_doc->AddObject(band, kind, rect);
    SelectObjects({ref});
}

void TReportDesignCanvas::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Delete:
        DeleteSelection();
        return;
    case Qt::Key_C:
        if (ctrl) CopySelection();
        return;
    case Qt::Key_V:
        if (ctrl) Paste();
        return;
    case Qt::Key_Escape:
        if (m_placing) {
            m_placing.reset();
            setCursor(Qt::ArrowCursor);
        } else {
            ClearSelection();
        }
        return;
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The arrows go by grid steps, or by 0.1 mm with Ctrl.
    const int step = ctrl ? 1 : m_doc->GridStep();
    if (m_objects.empty()) {
        // With a band selected and no objects, Shift with up or down changes the band's height.
        if (m_band.Valid() && shift && dy != 0) m_doc->SetBandHeight(m_band, m_doc->Band(m_band)->Height + dy * step);
        return;
    }
    if (shift) {
        const std::vector<TObjectRef> refs = m_objects;
        m_doc->Modify(QString(), [&](TReportTemplate& t) {
            for (const TObjectRef& r : refs)
                if (TReportObject* o = TReportDesignDoc::ObjectOf(t, r)) {
                    // Boxes stop at 0, lines may turn round: a width of 5 reduced by 10 becomes 0
                    // for a box and -5 for a line.
                    o->Width = o->Kind == TObjectKind::Line ? o->Width + dx * step : std::max(o->Width + dx * step, 0);
                    o->Height = o->Kind == TObjectKind::Line ? o->Height + dy * step : std::max(o->Height + dy * step, 0);
                }
        });
    } else {
        m_doc->MoveObjects(m_objects, dx * step, dy * step, !ctrl);
    }
    // Sent after key edits too, so listeners treat them like a finished drag.
    emit DragFinished();
}

void TReportDesignCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void TReportDesignCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    // Asked anew at each move, so the cursor shows whether a drop here would find a band.
    const bool onBand = BandAt(ToUnits(event->position().toPoint())).Valid();
    if (onBand && event->mimeData()->hasText()) event->acceptProposedAction();
    else event->ignore();
}

void TReportDesignCanvas::dropEvent(QDropEvent* event)
{
    const QPoint u = ToUnits(event->position().toPoint());
    const TBandRef band = BandAt(u);
    const TReportPage* page = m_doc->Page(m_page);
    if (!band.Valid() || !page || !event->mimeData()->hasText()) return;
    const TDesignBandRow* row = Row(band);
    const QPoint at(m_doc->Snap(u.x() - page->LeftMargin), std::max(m_doc->Snap(u.y() - row->Top), 0));
    // Fits the new memo to the band with a height between 40 and 60. In a band of 50, a drop at 5
    // gives 45, while a drop at 30 counts as 10 and gives 40. Bands lower than 40 get the full 60.
    const int height = row->Height >= 40 ? std::min(60, row->Height - std::min(at.y(), row->Height - 40)) : 60;
    // Qt does not support exceptions leaving an event handler, so a refusal by the document is
    // reported through Failed.
    try {
        const TObjectRef ref = m_doc->AddObject(band, TObjectKind::Memo, QRect(at, QSize(300, height)), event->mimeData()->text());
        SelectObjects({ref});
    } catch (const AppError& e) {
        emit Failed(e.message());
    }
    event->acceptProposedAction();
}
