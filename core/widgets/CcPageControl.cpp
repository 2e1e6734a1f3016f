/*
 * Draws the tab panel's frame by way of QPixmapCache. Outside document mode a paint fills a style
 * option, turns it into a key and, when no picture is found under it, has the style draw one into
 * a pixmap that is then copied to the widget. What the style reads from the option has to be in
 * the key, or a stale frame could be shown.
 */
#include "core/widgets/CcPageControl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

TCcPageControl::TCcPageControl(QWidget* parent) : QTabWidget(parent) {}

void TCcPageControl::paintEvent(QPaintEvent* event)
{
    // The document mode draws no panel frame: nothing to keep.
    if (documentMode()) {
        QTabWidget::paintEvent(event);
        return;
    }
    QStyleOptionTabWidgetFrame opt;
    initStyleOption(&opt);
    opt.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &opt, this);
    if (opt.rect.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QPoint at = opt.rect.topLeft();
    // With the position kept apart and the rectangle moved to the origin, a frame of equal size
    // can be reused wherever the pane stands.
    opt.rect.moveTopLeft(QPoint(0, 0));
    // Everything the style may draw the frame from, relative to the frame.
    const auto rect = [&at](const QRect& r) { return QStringLiteral("%1,%2,%3,%4").arg(r.x() - at.x()).arg(r.y() - at.y()).arg(r.width()).arg(r.height()); };
    // Built before the tab rectangles are translated, because the lambda subtracts the pane's
    // position itself: a tab bar at 2,0 with the pane at 0,30 is written as 2,-30.
    const QString key = QStringLiteral("teqa-tabframe:%1:%2x%3@%4:%5:%6:%7:%8:%9:%10:%11")
                            .arg(quintptr(style()), 0, 16)
                            .arg(opt.rect.width())
                            .arg(opt.rect.height())
                            .arg(ratio)
                            .arg(opt.palette.cacheKey())
                            .arg(int(opt.state))
                            .arg(int(opt.shape))
                            .arg(rect(opt.tabBarRect), rect(opt.selectedTabRect))
                            .arg(QStringLiteral("%1x%2,%3x%4,%5x%6")
                                     .arg(opt.tabBarSize.width())
                                     .arg(opt.tabBarSize.height())
                                     .arg(opt.leftCornerWidgetSize.width())
                                     .arg(opt.leftCornerWidgetSize.height())
                                     .arg(opt.rightCornerWidgetSize.width())
                                     .arg(opt.rightCornerWidgetSize.height()))
                            .arg(opt.lineWidth);
    opt.tabBarRect.translate(-at);
    opt.selectedTabRect.translate(-at);
    QPixmap frame;
    if (!QPixmapCache::find(key, &frame)) {
        // The pixmap is sized in device pixels, 300x200 at ratio 1.5 becoming 450x300; the ratio
        // is set before painting so that the style draws in logical units.
        frame = QPixmap((QSizeF(opt.rect.size()) * ratio).toSize());
        frame.setDevicePixelRatio(ratio);
        frame.fill(Qt::transparent);
        QPainter painter(&frame);
        style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, &painter, this);
        painter.end();
        QPixmapCache::insert(key, frame);
    }
    QPainter painter(this);
    painter.drawPixmap(at, frame);
}
