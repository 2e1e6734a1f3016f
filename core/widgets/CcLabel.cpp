/*
 * Ties a caption label to an edit through an event filter on that edit. Moves and resizes go
 * straight to UpdatePlacement, while changes of parent, visibility or enabled state go to
 * FollowParent, which ends by placing the label too. Both return early when the edit no longer
 * exists, as m_edit is a QPointer.
 */
#include "core/widgets/CcLabel.h"

#include <QEvent>

TBoundLabel::TBoundLabel(QWidget* edit) : QLabel(edit->parentWidget()), m_edit(edit)
{
    setObjectName(QStringLiteral("EditLabel"));
    edit->installEventFilter(this);
    FollowParent();
}

void TBoundLabel::SetCaption(const QString& caption)
{
    setText(caption);
    // The size must fit the new caption before FollowParent runs, since placement reads size().
    adjustSize();
    FollowParent();
}

void TBoundLabel::SetPosition(TLabelPosition position)
{
    m_position = position;
    UpdatePlacement();
}

void TBoundLabel::SetSpacing(int spacing)
{
    m_spacing = spacing;
    UpdatePlacement();
}

void TBoundLabel::UpdatePlacement()
{
    if (!m_edit)
        return;
    const QRect e = m_edit->geometry();
    const QSize s = size();
    QPoint at;
    switch (m_position) {
    case lpAbove: at = QPoint(e.left(), e.top() - s.height() - m_spacing); break;
    // QRect::bottom() is the last row inside the edit, hence the + 1: top 10, height 20 and
    // spacing 1 give 29 + 1 + 1 = 31.
    case lpBelow: at = QPoint(e.left(), e.bottom() + 1 + m_spacing); break;
    case lpLeft: at = QPoint(e.left() - m_spacing - s.width(), e.top() + (e.height() - s.height()) / 2); break;
    case lpRight: at = QPoint(e.right() + 1 + m_spacing, e.top() + (e.height() - s.height()) / 2); break;
    }
    move(at);
}

void TBoundLabel::FollowParent()
{
    if (!m_edit)
        return;
    // setParent hides the widget, so it runs only on a real change and before setVisible below.
    if (parentWidget() != m_edit->parentWidget())
        setParent(m_edit->parentWidget());
    setEnabled(m_edit->isEnabled());
    // A label without a caption is not shown: at its default size it would lie over the control
    // laid out beside its edit and take that control's clicks.
    setVisible(m_edit->parentWidget() != nullptr && !m_edit->isHidden() && !text().isEmpty());
    UpdatePlacement();
}

bool TBoundLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            UpdatePlacement();
            break;
        case QEvent::ParentChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::EnabledChange:
            FollowParent();
            break;
        default:
            break;
        }
    }
    return QLabel::eventFilter(watched, event);
}
