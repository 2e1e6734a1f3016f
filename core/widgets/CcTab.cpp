/*
 * Makes Enter move the focus on, and Shift+Enter back, inside one form's window. An
 * application-wide filter sees the key before the focused widget does; returning true consumes it,
 * and returning false leaves it to widgets with an Enter of their own.
 */
#include "core/widgets/CcTab.h"

#include "core/widgets/CcUi.h"
#include "core/widgets/StdCtrlUtils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace {

// Compares the name of the widget's own class, ignoring case, so a subclass with its own Q_OBJECT
// and a name outside the list is not matched.
bool IsSelfEnterEdit(const QWidget* widget)
{
    static const QStringList names = {
        QStringLiteral("TCCEDIT"), QStringLiteral("TCCDBEDIT"), QStringLiteral("TCCDATEEDIT"),
        QStringLiteral("TCCMASKEDIT"), QStringLiteral("TCCDBDATEEDIT"), QStringLiteral("TCCDBMASKEDIT"),
    };
    return names.contains(QString::fromLatin1(widget->metaObject()->className()).toUpper());
}

// A control inside a grid's cells (the editor of the cell being edited): Return is the grid's,
// whose delegate commits the cell; moving on would drop what was typed.
bool IsCellEditor(const QWidget* widget)
{
    // The walk goes up through the ancestors, so the inner field of a composite editor counts too;
    // the view is a grandparent because editors are children of its viewport.
    for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        auto* view = parent ? qobject_cast<const QAbstractItemView*>(parent->parentWidget()) : nullptr;
        if (view != nullptr && view->viewport() == parent)
            return true;
    }
    return false;
}

} // namespace

TCcTab::TCcTab(QWidget* form) : QObject(form), m_form(form) { qApp->installEventFilter(this); }

TCcTab::~TCcTab()
{
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
}

bool TCcTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_enterAsTab || !m_form)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    QWidget* focus = QApplication::focusWidget();
    // A key a widget ignores is offered to its parents and passes this filter again; only the
    // delivery to the focus widget counts.
    if (focus == nullptr || watched != focus || focus->window() != m_form->window())
        return false;
    // The keypad flag is masked out, so the keypad's Enter counts as unmodified.
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods != Qt::NoModifier && mods != Qt::ShiftModifier)
        return false;
    if (IsSelfEnterEdit(focus) || focus->property(kEnterSubmitsProperty).toBool() || IsCellEditor(focus))
        return false;
    if (auto* push = qobject_cast<QPushButton*>(focus)) {
        // A push button that does not answer Enter itself is pressed here, as on the platform.
        if (push->autoDefault() || push->isDefault())
            return false;
        CcUi::Guard([push] { push->click(); });
        return true;
    }
    if (qobject_cast<QToolButton*>(focus) != nullptr)
        return false;
    CcUi::Guard([&] { MoveFocusFrom(focus, mods == Qt::NoModifier); });
    return true;
}
