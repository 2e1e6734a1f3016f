/*
 * Shows the pages of a prepared report stacked on one canvas widget in a scroll area, beside a
 * tree built from the report's outline. TReportPreview holds the report pointer, the zoom mode and
 * the navigation, while TPreviewPages works out where the pages lie and paints them. A new report
 * or zoom mode goes through ApplyZoom, which picks the factor and hands it with the report to the
 * canvas; Layout there rebuilds the page tops that painting, page lookup and scrolling all read.
 * Page numbers are 1-based in the navigation methods and 0-based in the canvas and ScrollToPage.
 */
#include "platform/report/ReportPreview.h"

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportRender.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
constexpr int kGap = 12; // pixels around and between pages
constexpr int kOutlineWidth = 121;
} // namespace

// The canvas inside the scroll area: all pages, one below the other.
class TPreviewPages : public QWidget {
public:
    explicit TPreviewPages(QWidget* parent) : QWidget(parent)
    {
        // Qt no longer erases the background, so paintEvent has to cover the whole exposed area
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    void SetReport(const TPreparedReport* report, double zoom)
    {
        m_report = report;
        m_zoom = zoom;
        Layout();
    }

    // Pages are measured in 0.1 mm, 254 to the inch. At 96 dpi and zoom 1.0 a unit is 0.378
    // pixels, so a page 2100 units wide takes 794 pixels.
    double PixelsPerUnit() const { return m_zoom * logicalDpiX() / 254.0; }

    // Must run after each change of report, zoom or view width. Two pages 2970 units high at 96
    // dpi and 100 % are 1123 pixels each, which gives tops of 12 and 1147 and a canvas 2282 high.
    void Layout()
    {
        m_tops.clear();
        int y = kGap, width = 0;
        const double s = PixelsPerUnit();
        if (m_report) {
            for (const TPreparedPage& p : m_report->Pages) {
                m_tops.push_back(y);
                y += int(std::ceil(p.Height() * s)) + kGap;
                width = std::max(width, int(std::ceil(p.Width() * s)));
            }
        }
        m_contentWidth = width + 2 * kGap;
        setMinimumSize(m_contentWidth, std::max(y, 1));
        // At least as wide as the parent, so that PageRect can centre narrow pages; the scroll
        // area does not resize the canvas itself.
        resize(std::max(m_contentWidth, parentWidget() ? parentWidget()->width() : 0), std::max(y, 1));
        update();
    }

    // Needs a valid index and a Layout made for the current report. Sizes are rounded up as in
    // Layout, so the gaps stay exact.
    QRect PageRect(int i) const
    {
        const TPreparedPage& p = m_report->Pages[size_t(i)];
        const double s = PixelsPerUnit();
        const int w = int(std::ceil(p.Width() * s)), h = int(std::ceil(p.Height() * s));
        return QRect((width() - w) / 2, m_tops[size_t(i)], w, h);
    }

    int PageAt(int y) const
    {
        if (m_tops.empty()) return -1;
        // The first top beyond y belongs to the next page, so the one before it holds y. With tops
        // 12 and 1147, y 1146 is still page 0, gap included, and y 5 above the first page also
        // counts as page 0.
        const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
        return it == m_tops.begin() ? 0 : int(it - m_tops.begin()) - 1;
    }

    int PageTop(int i) const { return i >= 0 && i < int(m_tops.size()) ? m_tops[size_t(i)] : 0; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), QColor(128, 128, 128));
        if (!m_report) return;
        const double s = PixelsPerUnit();
        for (int i = std::max(PageAt(event->rect().top()), 0); i < m_report->PageCount(); ++i) {
            const QRect r = PageRect(i);
            // Tops ascend, so no later page can be in view either.
            if (r.top() > event->rect().bottom()) break;
            if (!r.intersects(event->rect())) continue;
            // The shadow goes first; the white page then covers all but its right and bottom
            // edges.
            painter.fillRect(r.translated(3, 3), QColor(64, 64, 64));
            painter.fillRect(r, Qt::white);
            painter.save();
            // The clip is set while coordinates are still widget pixels, and keeps objects that
            // reach past the paper out of the gaps. Moving comes before scaling because the page
            // corner is given in pixels too.
            painter.setClipRect(r);
            painter.translate(r.topLeft());
            painter.scale(s, s);
            PaintReportPage(painter, *m_report, i);
            painter.restore();
        }
    }

private:
    const TPreparedReport* m_report = nullptr;
    double m_zoom = 1.0;
    // Top of each page in canvas pixels, ascending, as of the last Layout.
    std::vector<int> m_tops;
    int m_contentWidth = 0;
};

TReportPreview::TReportPreview(QWidget* parent) : QWidget(parent)
{
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_outline = new QTreeWidget(m_splitter);
    m_outline->setObjectName(QStringLiteral("Outline"));
    m_outline->header()->hide();
    m_outline->setColumnCount(1);
    m_scroll = new QScrollArea(m_splitter);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_pages = new TPreviewPages(m_scroll);
    // The viewport becomes the canvas's parent here, and its width is what Layout reads.
    m_scroll->setWidget(m_pages);
    m_scroll->viewport()->installEventFilter(this); // the canvas follows the view's width
    m_splitter->addWidget(m_outline);
    m_splitter->addWidget(m_scroll);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kOutlineWidth, 800});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    connect(m_outline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OutlineClicked(item); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const int page = PageNo();
        if (page != m_lastPage) {
            m_lastPage = page;
            emit PageChanged(page);
        }
    });
}

TReportPreview::~TReportPreview() = default;

// The canvas must have the new report before PageNo is asked, since that looks in its page tops.
// Without pages the signal carries 0.
void TReportPreview::SetReport(const TPreparedReport* report)
{
    m_report = report;
    BuildOutline();
    ApplyZoom();
    m_scroll->verticalScrollBar()->setValue(0);
    m_lastPage = PageNo();
    emit PageChanged(m_lastPage);
}

void TReportPreview::SetZoomMode(TZoomMode mode)
{
    // Read before the zoom moves the page tops; afterwards the view returns to the top of that
    // page, not to the spot within it.
    const int page = PageNo();
    m_mode = mode;
    ApplyZoom();
    if (page > 0) SetPageNo(page);
}

int TReportPreview::PageCount() const
{
    return m_report ? m_report->PageCount() : 0;
}

int TReportPreview::PageNo() const
{
    if (PageCount() == 0) return 0;
    // The page that holds the point a little below the top of the view.
    return m_pages->PageAt(m_scroll->verticalScrollBar()->value() + kGap + 1) + 1;
}

void TReportPreview::SetPageNo(int page)
{
    if (PageCount() == 0) return;
    // Out-of-range numbers are clamped, which lets Prior on page 1 pass 0 and Next on the last
    // page pass one too many.
    ScrollToPage(std::clamp(page, 1, PageCount()) - 1);
}

void TReportPreview::First() { SetPageNo(1); }
void TReportPreview::Prior() { SetPageNo(PageNo() - 1); }
void TReportPreview::Next() { SetPageNo(PageNo() + 1); }
void TReportPreview::Last() { SetPageNo(PageCount()); }

void TReportPreview::ScrollBy(int pixels)
{
    QScrollBar* bar = m_scroll->verticalScrollBar();
    bar->setValue(bar->value() + pixels);
}

void TReportPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The fitting modes depend on the view size and need a new factor; at 100 % only the centring
    // changes.
    if (m_mode != TZoomMode::Zoom100) {
        const int page = PageNo();
        ApplyZoom();
        if (page > 0) SetPageNo(page);
    } else {
        m_pages->Layout();
    }
}

bool TReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) m_pages->Layout();
    return QWidget::eventFilter(watched, event);
}

void TReportPreview::ApplyZoom()
{
    double zoom = 1.0;
    if (m_report && m_report->PageCount() > 0 && m_mode != TZoomMode::Zoom100) {
        // Starting at 1 avoids a division by zero. The largest width and height are taken
        // separately, so one zoom fits pages of mixed sizes.
        int maxW = 1, maxH = 1;
        for (const TPreparedPage& p : m_report->Pages) {
            maxW = std::max(maxW, p.Width());
            maxH = std::max(maxH, p.Height());
        }
        const double unit = m_pages->logicalDpiX() / 254.0; // pixels per 0.1 mm at 100 %
        const QSize view = m_scroll->viewport()->size();
        const double byWidth = (view.width() - 2 * kGap - m_scroll->verticalScrollBar()->sizeHint().width()) / (maxW * unit);
        const double byHeight = (view.height() - 2 * kGap) / (maxH * unit);
        zoom = m_mode == TZoomMode::PageWidth ? byWidth : std::min(byWidth, byHeight);
        // A view smaller than the gaps would give a zero or negative factor.
        zoom = std::clamp(zoom, 0.05, 10.0);
    }
    m_zoom = zoom;
    m_pages->SetReport(m_report, m_zoom);
}

void TReportPreview::BuildOutline()
{
    m_outline->clear();
    if (!m_report) return;
    std::vector<QTreeWidgetItem*> parents;
    for (size_t i = 0; i < m_report->Outline.size(); ++i) {
        const TOutlineItem& item = m_report->Outline[i];
        // The parents vector holds the path to the last node, cut back to the new item's level.
        // Levels 0, 1, 1, 0 give a root with two children and then a second root; a level that
        // skips ahead is attached under the last node.
        const size_t level = std::min<size_t>(size_t(item.Level), parents.size());
        parents.resize(level);
        auto* node = parents.empty() ? new QTreeWidgetItem(m_outline) : new QTreeWidgetItem(parents.back());
        node->setText(0, item.Text);
        // The index into Outline is how OutlineClicked finds the entry again, so the tree must be
        // rebuilt when the outline changes.
        node->setData(0, Qt::UserRole, int(i));
        parents.push_back(node);
    }
}

void TReportPreview::OutlineClicked(QTreeWidgetItem* item)
{
    if (!item || !m_report) return;
    const int index = item->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= int(m_report->Outline.size())) return;
    const TOutlineItem& entry = m_report->Outline[size_t(index)];
    ScrollToPage(entry.Page, entry.Top);
}

void TReportPreview::ScrollToPage(int pageIndex, int topUnits)
{
    if (pageIndex < 0 || pageIndex >= PageCount()) return;
    // Leaves the gap visible above the target. For the page with top 1147 and 500 units down at 96
    // dpi and 100 %, y is 1147 - 12 + 188 = 1323.
    const int y = m_pages->PageTop(pageIndex) - kGap + int(topUnits * m_pages->PixelsPerUnit());
    m_scroll->verticalScrollBar()->setValue(std::max(y, 0));
    m_lastPage = PageNo();
    // Sent even when the page stays the same, and the scroll bar's handler may have sent it
    // already, so receivers must accept repeats.
    emit PageChanged(m_lastPage);
}
