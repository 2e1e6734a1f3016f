/*
 * Scrolls text by sliding a window over a tall image prepared in advance. SetActive(true) fixes
 * the window and calls BuildBitmaps, timer ticks shift m_scrollOffset, and paintEvent combines the
 * background with the strip at that offset. Items or a picture set during a run do not change its
 * images, which are built only at the start.
 */
#include "core/widgets/CcScroll.h"

#include "core/widgets/CcUi.h"

#include <QPainter>

TCcScroll::TCcScroll(QWidget* parent) : QWidget(parent)
{
    resize(105, 105);
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] { CcUi::Guard([this] { TimerTick(); }); });
}

QRect TCcScroll::WindowRect() const
{
    if (m_stretch || m_picture.isNull())
        return rect();
    const QSize size = m_picture.size();
    // A picture larger than the widget gets a negative origin and is cropped evenly: widget width
    // 105 and picture width 205 give -50.
    if (m_center)
        return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    return QRect(QPoint(0, 0), size);
}

void TCcScroll::SetActive(bool active)
{
    if (active == m_active)
        return;
    if (active) {
        if (m_items.isEmpty())
            return;
        m_window = WindowRect();
        m_active = true;
        BuildBitmaps();
        m_timer.start();
    } else {
        m_active = false;
        m_timer.stop();
        DoDone();
        m_background = QImage();
        m_text = QImage();
        m_work = QImage();
    }
    update();
}

void TCcScroll::BuildBitmaps()
{
    const int w = qMax(1, m_window.width());
    const int h = qMax(1, m_window.height());
    m_background = QImage(w, h, QImage::Format_RGB32);
    m_background.fill(palette().color(QPalette::Window));
    if (!m_picture.isNull()) {
        QPainter painter(&m_background);
        painter.drawPixmap(QRect(0, 0, w, h), m_picture);
    }
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.lineSpacing();
    // One blank window height stands before and after the lines, so the text enters and leaves
    // through the edge: 3 lines of 16 with h 100 make 248 rows.
    m_text = QImage(w, int(m_items.size()) * lineHeight + 2 * h, QImage::Format_RGB32);
    // White leaves the background unchanged under the AND in paintEvent.
    m_text.fill(Qt::white);
    {
        QPainter painter(&m_text);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        for (int i = 0; i < m_items.size(); ++i)
            painter.drawText(QRect(0, h + i * lineHeight, w, lineHeight),
                             int(m_alignment | Qt::AlignVCenter | Qt::TextSingleLine), m_items.at(i));
    }
    m_work = QImage(w, h, QImage::Format_RGB32);
    m_scrollOffset = m_scrollDown ? m_text.height() - h : 0;
}

void TCcScroll::TimerTick()
{
    if (!m_active)
        return;
    const int h = m_window.height();
    bool moved = false;
    // A step is taken only if it stays inside the strip. With 248 rows, h 100 and steps of 5, an
    // upward run goes from 0 to 145, a downward one from 148 to 3.
    if (m_scrollDown) {
        if (m_scrollOffset > m_scrollPixels) {
            m_scrollOffset -= m_scrollPixels;
            moved = true;
        }
    } else if (m_scrollOffset <= m_text.height() - h - m_scrollPixels) {
        m_scrollOffset += m_scrollPixels;
        moved = true;
    }
    if (!moved) {
        // The run must be inactive before DoScrollDone, whose SetActive(true) would otherwise
        // return at once.
        SetActive(false);
        DoScrollDone();
    }
    update();
}

void TCcScroll::DoDone()
{
    if (OnDone)
        OnDone(this);
}

void TCcScroll::DoScrollDone()
{
    if (OnScrollDone)
        OnScrollDone(this);
    if (m_autoScroll)
        SetActive(true);
}

void TCcScroll::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_active && !m_work.isNull()) {
        // Dark text over the picture: the work picture is the background ANDed with the text rows.
        m_work = m_background.copy();
        {
            QPainter work(&m_work);
            work.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            work.drawImage(QPoint(0, 0), m_text, QRect(0, m_scrollOffset, m_work.width(), m_work.height()));
        }
        painter.drawImage(m_window.topLeft(), m_work);
        return;
    }
    if (!m_picture.isNull())
        painter.drawPixmap(WindowRect(), m_picture);
}
