#pragma once
// TCcDrag: the crop frame of the photo capture. A dotted frame that shows on any picture, moved
// by dragging inside it and sized by grips on its right edge, bottom edge and bottom-right
// corner; with a limiting control it never leaves that control's bounds.
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

class TCcDrag : public QWidget {
    Q_OBJECT
public:
    enum TGripKind { gkMove = 0, gkCorner = 1, gkRight = 2, gkBottom = 3 };

    explicit TCcDrag(QWidget* parent = nullptr);

    QWidget* LtdControl() const { return m_ltdControl; }
    // A control (other than the current one) limits the frame from now on and the frame is
    // fitted into it; nullptr ends the limit.
    void SetLtdControl(QWidget* control);
    TGripKind GripKind() const { return m_gripKind; }
    bool Limited() const { return m_limited; }

    // The grip under a point of a frame of that size.
    static TGripKind GripAt(int x, int y, int width, int height);
    // The frame moved back inside the limit, its size kept.
    static QRect ClampPosition(const QRect& frame, const QRect& limit);
    // The frame's left and top raised to the limit, then its size cut at the limit's right and
    // bottom.
    static QRect ClampSize(const QRect& frame, const QRect& limit);

signals:
    // Every mouse move over the frame, with or without a button held.
    void FrameMouseMove();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect Limit() const;
    void ApplyClampSize();

    QPointer<QWidget> m_ltdControl; // becomes null when the control goes
    bool m_limited = false;
    QRect m_limitRect;
    bool m_dragging = false;
    QPoint m_down;
    QSize m_downSize;
    TGripKind m_gripKind = gkMove;
};
