/*
 * Dresses the base dialog, whose controls and layouts exist by the time this constructor body
 * runs, as a borderless window with its own title strip. The strip is a label watched through an
 * event filter: a left press stores the grab offset, moves reposition the window by it, and a
 * release ends the drag.
 */
#include "core/forms/LoginFrm.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

TLoginForm::TLoginForm(QWidget* parent) : TLoginBaseForm(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    imgTitle = new QLabel(QStringLiteral("学籍管理系统  用户登录"), this);
    imgTitle->setMinimumHeight(56);
    imgTitle->setAlignment(Qt::AlignCenter);
    imgTitle->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f5fa8, stop:1 #4a90d9);"
        "color: white; font-size: 18px; font-weight: bold;"));
    imgTitle->installEventFilter(this);
    // The unchecked cast relies on the base class having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, imgTitle);
    lblVerInfo->setText(QStringLiteral("3.0.9"));
    lblPwd = new QLabel(QStringLiteral("忘记口令?"), m_content);
    lblPwd->hide();
    auto* support = new QLabel(QStringLiteral("技术支持：请联系本县教育局学籍管理员"), m_content);
    static_cast<QGridLayout*>(m_content->layout())->addWidget(support, 6, 0, 1, 4);
    setMinimumWidth(380);
}

bool TLoginForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgTitle) {
        // The borderless dialog moves when its title picture is dragged.
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other event types arrive through the same pointer, so mouse may be read only inside the
        // mouse cases.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                m_dragging = true;
                // A press at (500, 300) on a frame at (400, 280) stores (100, 20); a move to (510,
                // 305) then puts the frame at (410, 285).
                m_dragFrom = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
            }
            break;
        case QEvent::MouseMove:
            if (m_dragging)
                move(mouse->globalPosition().toPoint() - m_dragFrom);
            break;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return TLoginBaseForm::eventFilter(watched, event);
}
