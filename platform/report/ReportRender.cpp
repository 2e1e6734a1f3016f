/*
 * Paints prepared pages object by object and measures how high their texts will be, all in units
 * of 0.1 mm. PaintReportPage picks a drawing helper by the kind of each object; PDF export and
 * printing only choose the pages, set the paper and scale, and call it. ReportQFont supplies the
 * fonts for both measuring and drawing, which is what keeps line breaks the same in both. The list
 * of installed fonts, the measuring device and the font metrics are built on first use and kept
 * until the program ends; the metrics cache has no lock, so measuring belongs on one thread.
 */
#include "platform/report/ReportRender.h"

#include "platform/dataset/AppError.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QAbstractTextDocumentLayout>
#include <QLinearGradient>
#include <QTextDocument>

namespace {

// The faces Chinese text is drawn with, in this order. The first is the one the dependencies install
// (fonts-wqy-microhei). The Noto CJK faces come last: they draw an ideograph and the radical of the
// same shape with one glyph, and a PDF then maps that glyph back to the radical ("⽯" for "石"), so
// that copying or searching the PDF finds nothing.
const QStringList& CjkFallbacks()
{
    static const QStringList families = {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),
                                         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
    return families;
}

// A template's face is used only where it is installed under that name: "宋体" and "黑体" are
// otherwise matched by the system's substitutes, which may be any CJK face.
bool Installed(const QString& family)
{
    // Read once; a font installed while the program runs is not noticed until the next start.
    static const QStringList installed = QFontDatabase::families();
    return installed.contains(family, Qt::CaseInsensitive);
}

// Cache key of the properties that affect text size, for example "Arial|12|100" for bold 12.
// Colour is left out because it does not change the metrics; a new property that does must be
// added here.
QString FontKey(const TReportFont& f)
{
    return QStringLiteral("%1|%2|%3%4%5").arg(f.Family).arg(f.Size).arg(int(f.Bold)).arg(int(f.Italic)).arg(int(f.Underline));
}

// A paint device of 254 dpi: one pixel is 0.1 mm.
QPaintDevice* MeasureDevice()
{
    // 10000 dots per metre are 254 dpi. Only the resolution matters, not the 4 by 4 pixels, and
    // being static keeps the returned pointer valid.
    static QImage device = [] {
        QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(10000);
        img.setDotsPerMeterY(10000);
        return img;
    }();
    return &device;
}

int TextFlags(const TPreparedObject& o)
{
    int flags = 0;
    switch (o.HAlign) {
    case THAlign::Left: flags |= Qt::AlignLeft; break;
    case THAlign::Center: flags |= Qt::AlignHCenter; break;
    case THAlign::Right: flags |= Qt::AlignRight; break;
    }
    switch (o.VAlign) {
    case TVAlign::Top: flags |= Qt::AlignTop; break;
    case TVAlign::Center: flags |= Qt::AlignVCenter; break;
    case TVAlign::Bottom: flags |= Qt::AlignBottom; break;
    }
    // Without this flag lines break only at line breaks in the text. It has to agree with the
    // wordWrap the height was measured with.
    if (o.WordWrap) flags |= Qt::TextWordWrap;
    return flags;
}

void DrawFrame(QPainter& p, const QRectF& r, const TFrame& f)
{
    if (!f.Any() || f.Width <= 0) return;
    QPen pen(f.Color, f.Width);
    // Square caps run half the pen width past each end, which fills the corner where two sides
    // meet. The pen is centred on the edge, so a frame 4 wide reaches 2 units outside the box.
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    if (f.Left) p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.Top) p.drawLine(r.topLeft(), r.topRight());
    if (f.Right) p.drawLine(r.topRight(), r.bottomRight());
    if (f.Bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

// dpi is the device's own logical resolution and sets only the font size; zoom and scale come from
// the painter's transform.
void DrawText(QPainter& p, const TPreparedReport& report, const TPreparedObject& o, const QRectF& r, double dpi)
{
    if (o.Text.isEmpty()) return;
    const TReportFont& f = report.Font(o.Font);
    p.setFont(ReportQFont(f, dpi));
    p.setPen(f.Color);
    if (o.Rotation == 0) {
        p.drawText(r.adjusted(kTextPaddingX, kTextPaddingY, -kTextPaddingX, -kTextPaddingY), TextFlags(o), o.Text);
        return;
    }
    p.save();
    // Turned text: the box's height becomes the line length.
    QRectF box(0, 0, r.height(), r.width());
    // 90 reads from bottom to top, and any other value except 0 reads from top to bottom. For a
    // box at (100, 200), 50 wide and 300 high, the origin moves to (100, 500) and the far corner
    // (300, 50) of the turned box lands on (150, 200).
    if (o.Rotation == 90) {
        p.translate(r.left(), r.bottom());
        p.rotate(-90);
    } else {
        p.translate(r.right(), r.top());
        p.rotate(90);
    }
    p.drawText(box.adjusted(kTextPaddingX, kTextPaddingY, -kTextPaddingX, -kTextPaddingY), TextFlags(o), o.Text);
    p.restore();
}

void DrawPicture(QPainter& p, const TPreparedReport& report, const TPreparedObject& o, const QRectF& r)
{
    const QImage image = report.Image(o.Image);
    if (image.isNull() || r.width() <= 0 || r.height() <= 0) return;
    QRectF target = r;
    // Without Stretch the picture keeps its proportions and is centred: 400 by 200 in a box of 300
    // by 300 becomes 300 by 150, 75 below the top.
    if (!o.Stretch) {
        const QSizeF size = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        target = QRectF(r.left() + (r.width() - size.width()) / 2, r.top() + (r.height() - size.height()) / 2,
                        size.width(), size.height());
    }
    p.drawImage(target, image);
}

void DrawCheckBox(QPainter& p, const TPreparedObject& o, const QRectF& r)
{
    // An unchecked box shows only its fill and frame, which PaintReportPage draws.
    if (!o.Checked) return;
    // The mark sits in the largest centred square. A box of 60 by 40 gives side 40, a pen of 4 and
    // a mark 24 wide; the pen never gets thinner than 2 units. Its colour is the frame's, even if
    // no side of the frame is drawn.
    const double side = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    QPen pen(o.Frame.Color, std::max(side / 10, 2.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF in = box.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2);
    if (o.CheckStyle == TCheckStyle::Cross) {
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomLeft());
    } else {
        QPainterPath path;
        path.moveTo(in.left(), in.top() + in.height() * 0.55);
        path.lineTo(in.left() + in.width() * 0.4, in.bottom());
        path.lineTo(in.right(), in.top());
        p.drawPath(path);
    }
}

// A formatted text: laid out on the 254 dpi device (one pixel 0.1 mm), as the engine measures,
// and drawn through the painter's transform.
void DrawRichText(QPainter& p, const TPreparedReport& report, const TPreparedObject& o, const QRectF& r)
{
    if (o.Text.isEmpty()) return;
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(MeasureDevice());
    // Built for 254 dpi and not for the painter's device, because the layout uses the measuring
    // device.
    doc.setDefaultFont(ReportQFont(report.Font(o.Font), 254));
    // Qt's own document margin would come on top of the text padding and narrow the lines.
    doc.setDocumentMargin(0);
    doc.setHtml(o.Text);
    const QRectF inner = r.adjusted(kTextPaddingX, kTextPaddingY, -kTextPaddingX, -kTextPaddingY);
    // A negative width would mean no wrapping at all to QTextDocument.
    doc.setTextWidth(std::max(inner.width(), 1.0));
    p.save();
    p.translate(inner.topLeft());
    const QRectF clip(0, 0, inner.width(), inner.height());
    // Cuts off text that overflows the box. Intersecting keeps a clip set by the caller, such as
    // the page clip of the preview.
    p.setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    // Applies to text whose HTML names no colour of its own.
    context.palette.setColor(QPalette::Text, report.Font(o.Font).Color);
    doc.documentLayout()->draw(&p, context);
    p.restore();
}

// Runs from Fill to EndColor, downwards when Vertical and otherwise to the right; a missing colour
// counts as white.
void DrawGradient(QPainter& p, const TPreparedObject& o, const QRectF& r)
{
    QLinearGradient g(r.topLeft(), o.Vertical ? r.bottomLeft() : r.topRight());
    g.setColorAt(0, o.Fill.isValid() ? o.Fill : QColor(Qt::white));
    g.setColorAt(1, o.EndColor.isValid() ? o.EndColor : QColor(Qt::white));
    p.fillRect(r, QBrush(g));
}

// Paper sizes in 0.1 mm become millimetres, 2100 giving 210. They are passed unturned because
// QPageLayout swaps the sides for landscape, and ExactMatch stops Qt from taking a similar
// standard size instead.
QPageLayout LayoutOf(const TPreparedPage& page)
{
    // The paper as given, turned by the orientation; no printer margins (the template has its own).
    const QPageSize size(QSizeF(page.PaperWidth / 10.0, page.PaperHeight / 10.0), QPageSize::Millimeter,
                         QString(), QPageSize::ExactMatch);
    return QPageLayout(size, page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

QFont ReportQFont(const TReportFont& font, double deviceDpi)
{
    QFont f;
    QStringList families;
    if (Installed(font.Family))
        families << font.Family;
    families << CjkFallbacks();
    f.setFamilies(families);
    // The painter's transform scales the glyphs again, so the device's dpi is divided out here.
    // Size 12 at 96 dpi becomes 31.75 points, which is 42.3 device pixels and so 42.3 units before
    // scaling, the same as 12 points at 254 dpi.
    f.setPointSizeF(font.Size * 254.0 / deviceDpi);
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    // Unhinted outlines scale evenly, so the layout measured at 254 dpi holds at every zoom.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double MeasureReportText(const TReportFont& font, double width, const QString& text, bool wordWrap)
{
    // An empty text still takes up its top and bottom padding.
    if (text.isEmpty()) return 2 * kTextPaddingY;
    static QHash<QString, QFontMetricsF> cache;
    const QString key = FontKey(font);
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, QFontMetricsF(ReportQFont(font, 254), MeasureDevice()));
    // A box narrower than its padding is measured as 1 unit wide.
    const double inner = std::max(width - 2 * kTextPaddingX, 1.0);
    // The huge height leaves room for any number of lines. Alignment does not affect the height,
    // so left and top serve for all objects.
    const QRectF bounds = it->boundingRect(QRectF(0, 0, inner, 1e7), (wordWrap ? Qt::TextWordWrap : 0) | Qt::AlignLeft | Qt::AlignTop, text);
    return bounds.height() + 2 * kTextPaddingY;
}

// An index out of range draws nothing. The painter's state is restored at the end, so the caller's
// transform and clip survive.
void PaintReportPage(QPainter& painter, const TPreparedReport& report, int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= report.PageCount()) return;
    const double dpi = painter.device() ? painter.device()->logicalDpiY() : 254;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // List order is stacking order: later objects cover earlier ones. Within an object the fill
    // comes first and the frame last, so that the content cannot hide the frame.
    for (const TPreparedObject& o : report.Pages[size_t(pageIndex)].Objects) {
        const QRectF r(o.X, o.Y, o.W, o.H);
        switch (o.Kind) {
        case TPreparedKind::Text:
            if (o.Fill.isValid()) painter.fillRect(r, o.Fill);
            DrawText(painter, report, o, r, dpi);
            DrawFrame(painter, r, o.Frame);
            break;
        // W and H are the offset to the end point, so H = 0 gives a horizontal line. Of the frame
        // only colour and width count here, not its sides.
        case TPreparedKind::Line: {
            if (o.Frame.Width <= 0) break;
            painter.setPen(QPen(o.Frame.Color, o.Frame.Width));
            painter.drawLine(QPointF(o.X, o.Y), QPointF(o.X + o.W, o.Y + o.H));
            break;
        }
        case TPreparedKind::Rect:
            // A QPen of width 0 would still draw a line one pixel wide, so no width has to mean no
            // pen.
            painter.setPen(o.Frame.Width > 0 ? QPen(o.Frame.Color, o.Frame.Width) : QPen(Qt::NoPen));
            painter.setBrush(o.Fill.isValid() ? QBrush(o.Fill) : QBrush(Qt::NoBrush));
            painter.drawRect(r);
            // Keeps the fill from carrying over to shapes drawn later.
            painter.setBrush(Qt::NoBrush);
            break;
        case TPreparedKind::Picture:
            if (o.Fill.isValid()) painter.fillRect(r, o.Fill);
            DrawPicture(painter, report, o, r);
            DrawFrame(painter, r, o.Frame);
            break;
        case TPreparedKind::CheckBox:
            if (o.Fill.isValid()) painter.fillRect(r, o.Fill);
            DrawCheckBox(painter, o, r);
            DrawFrame(painter, r, o.Frame);
            break;
        case TPreparedKind::RichText:
            if (o.Fill.isValid()) painter.fillRect(r, o.Fill);
            DrawRichText(painter, report, o, r);
            DrawFrame(painter, r, o.Frame);
            break;
        case TPreparedKind::Gradient:
            DrawGradient(painter, o, r);
            DrawFrame(painter, r, o.Frame);
            break;
        }
    }
    painter.restore();
}

void ExportReportPdf(const TPreparedReport& report, const QString& fileName, const QString& title)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit; an exception
    // before that leaves an existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) throw AppError(QStringLiteral("无法写入文件：%1").arg(fileName));
    {
        QPdfWriter writer(&file);
        // At 254 dpi a PDF pixel is exactly one unit, so the scale below comes out as 1.
        writer.setResolution(254);
        writer.setCreator(QStringLiteral("学籍管理"));
        if (!title.isEmpty()) writer.setTitle(title);
        // The painter opens the first page in begin, so its paper must be set before that.
        if (report.PageCount() > 0) writer.setPageLayout(LayoutOf(report.Pages[0]));
        QPainter painter;
        if (!painter.begin(&writer)) throw AppError(QStringLiteral("无法写入文件：%1").arg(fileName));
        const double scale = ReportScale(writer.resolution());
        for (int i = 0; i < report.PageCount(); ++i) {
            if (i > 0) {
                // The layout applies to the page started next, so it has to be set before newPage.
                writer.setPageLayout(LayoutOf(report.Pages[size_t(i)]));
                writer.newPage();
            }
            painter.resetTransform();
            painter.scale(scale, scale);
            PaintReportPage(painter, report, i);
        }
        // Finishes the PDF while the writer still exists; the writer is then destroyed at the end
        // of the block, before the file is committed.
        painter.end();
    }
    if (!file.commit()) throw AppError(QStringLiteral("无法写入文件：%1").arg(fileName));
}

void PrintPreparedReport(const TPreparedReport& report, QPrinter& printer, int currentPage)
{
    int from = 1, to = report.PageCount();
    // With 10 pages, a range of 3 to 20 prints 3 to 10, and an end of 0 means up to the last page.
    // A range without a start prints everything.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(printer.fromPage(), 1);
        to = std::min(printer.toPage() > 0 ? printer.toPage() : to, to);
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        // The inner max keeps the bounds of clamp in order for a report without pages.
        from = to = std::clamp(currentPage, 1, std::max(report.PageCount(), 1));
    }
    // A range that starts after the last page ends here without printing or an error.
    if (from > to || report.PageCount() == 0) return;
    printer.setFullPage(true);
    printer.setPageLayout(LayoutOf(report.Pages[size_t(from - 1)]));
    QPainter painter;
    if (!painter.begin(&printer)) throw AppError(QStringLiteral("无法启动打印机“%1”").arg(printer.printerName()));
    for (int i = from; i <= to; ++i) {
        // Opening the painter has already started the first sheet, so a new page is needed only
        // from the second one on.
        if (i > from) {
            printer.setPageLayout(LayoutOf(report.Pages[size_t(i - 1)]));
            printer.newPage();
        }
        // Scaling multiplies into the current transform. Without the reset, the factor 2.36 of a
        // 600 dpi printer would be 5.58 on the second page.
        painter.resetTransform();
        const double scale = ReportScale(printer.resolution());
        painter.scale(scale, scale);
        PaintReportPage(painter, report, i - 1);
    }
    painter.end();
}
