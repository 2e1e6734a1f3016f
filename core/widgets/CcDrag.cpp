/*
 * Lets the user drag a small frame over a picture and resize it by its edges, within the bounds of
 * an optional limiting control. Moves without a button choose the grip and the cursor; a left
 * press then fixes that grip, the mouse position and the size, and later moves turn the mouse's
 * offset into a new geometry. Moving goes through ClampPosition, sizing through ClampSize.
 */
#include "core/widgets/CcDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

TCcDrag::TCcDrag(QWidget* parent) : QWidget(parent)
{
    resize(45, 60);
    // Without tracking, Qt sends moves only while a button is held, and mouseMoveEvent could not
    // choose the grip before the press.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TCcDrag::SetLtdControl(QWidget* control)
{
    if (control == m_ltdControl)
        return;
    m_ltdControl = control;
    m_limited = control != nullptr;
    if (m_limited) {
        m_limitRect = Limit();
        ApplyClampSize();
    }
}

QRect TCcDrag::Limit() const
{
    if (!m_ltdControl)
        return m_limitRect;
    // The limiting control's bounds in the frame's parent's coordinates.
    const QRect own = m_ltdControl->geometry();
    if (m_ltdControl->parentWidget() == parentWidget() || !parentWidget() || !m_ltdControl->parentWidget())
        return own;
    return QRect(parentWidget()->mapFrom(m_ltdControl->window(), m_ltdControl->mapTo(m_ltdControl->window(), QPoint(0, 0))),
                 own.size());
}

TCcDrag::TGripKind TCcDrag::GripAt(int x, int y, int width, int height)
{
    // In a 45 by 60 frame the right strip starts at x 40 and the bottom strip at y 55. The corner
    // lies in both, so it is tested first.
    const bool right = x >= width - 5;
    const bool bottom = y >= height - 5;
    if (right && bottom)
        return gkCorner;
    if (right)
        return gkRight;
    if (bottom)
        return gkBottom;
    return gkMove;
}

QRect TCcDrag::ClampPosition(const QRect& frame, const QRect& limit)
{
    // Expects a frame no larger than the limit. With a limit from 0 to 100, a frame 45 wide at
    // left 80 goes back to left 55.
    QRect r = frame;
    if (r.left() < limit.left())
        r.moveLeft(limit.left());
    if (r.top() < limit.top())
        r.moveTop(limit.top());
    if (r.left() + r.width() > limit.left() + limit.width())
        r.moveLeft(limit.left() + limit.width() - r.width());
    if (r.top() + r.height() > limit.top() + limit.height())
        r.moveTop(limit.top() + limit.height() - r.height());
    return r;
}

QRect TCcDrag::ClampSize(const QRect& frame, const QRect& limit)
{
    QRect r = frame;
    // moveLeft and moveTop keep the size, so the frame is shifted first and cut afterwards: at
    // left 80 and 45 wide, a limit ending at 100 leaves it 20 wide.
    r.moveLeft(std::max(r.left(), limit.left()));
    r.moveTop(std::max(r.top(), limit.top()));
    const int right = limit.left() + limit.width();
    const int bottom = limit.top() + limit.height();
    if (r.left() + r.width() > right)
        r.setWidth(right - r.left());
    if (r.top() + r.height() > bottom)
        r.setHeight(bottom - r.top());
    return r;
}

void TCcDrag::ApplyClampSize()
{
    setGeometry(ClampSize(geometry(), m_limitRect));
}

void TCcDrag::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Inverting the pixels under it keeps the frame visible on light and dark pictures alike.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen dotted(Qt::white, 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int w = width();
    const int h = height();
    for (const QPoint& c : {QPoint(w - 2, h / 2), QPoint(w / 2, h - 2), QPoint(w - 2, h - 2)})
        painter.fillRect(QRect(c.x() - 2, c.y() - 2, 4, 4), Qt::black);
}

void TCcDrag::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    // Global coordinates, because the widget itself moves under the mouse and local ones would
    // shift with it.
    m_down = event->globalPosition().toPoint();
    m_downSize = size();
    // The control may have moved or been resized since the last drag.
    if (m_ltdControl)
        m_limitRect = Limit();
    if (m_gripKind == gkMove)
        QApplication::setOverrideCursor(Qt::ClosedHandCursor);
}

void TCcDrag::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    if (!m_dragging) {
        m_gripKind = GripAt(at.x(), at.y(), width(), height());
        // Indexed by TGripKind, so the order must follow that enum.
        static const Qt::CursorShape shapes[] = {Qt::ArrowCursor, Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::SizeVerCursor};
        setCursor(shapes[m_gripKind]);
    } else {
        const QPoint d = event->globalPosition().toPoint() - m_down;
        if (m_gripKind == gkMove) {
            QRect r(pos() + d, size());
            // The reference point follows the mouse because r starts from the current position;
            // the sizing branch instead keeps the press point and adds the whole offset to
            // m_downSize.
            m_down += d;
            if (m_limited)
                r = ClampPosition(r, m_limitRect);
            move(r.topLeft());
        } else {
            int w = m_downSize.width() + (m_gripKind != gkBottom ? d.x() : 0);
            int h = m_downSize.height() + (m_gripKind != gkRight ? d.y() : 0);
            // The constraints (at most 300 by 420) cap the size before the limit cuts it.
            w = w > 0 ? std::min(w, maximumWidth()) : width();
            h = h > 0 ? std::min(h, maximumHeight()) : height();
            resize(w, h);
            if (m_limited)
                ApplyClampSize();
        }
    }
    emit FrameMouseMove();
}

void TCcDrag::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_dragging && m_gripKind == gkMove)
        QApplication::restoreOverrideCursor();
    m_dragging = false;
}
