/*
 * Stores on each key-taking widget, as a dynamic property, whether the input method may be used,
 * and has one shared event filter hold Qt to it. SetInputMethodOn writes the mark, the hints and
 * the widget attribute; the filter later reads the mark whenever Qt changes or asks about that
 * state. InputMethodOn sends the same query event the desktop sends, so its answer passes through
 * the filter too.
 */
#include "core/widgets/InputMethodUtils.h"

#include "core/widgets/CcEdit.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

const char* const kImeOn = "teqaInputMethodOn";

// Keeps the marked state: Qt's edits turn the input method back on when they leave read-only,
// and a line edit answers the desktop's question from its read-only state alone.
class TInputMethodKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = static_cast<QWidget*>(watched);
        const QVariant mark = widget->property(kImeOn);
        if (!mark.isValid())
            return false;
        const bool on = mark.toBool();
        switch (event->type()) {
        // Qt sends the read-only event after it has set the attribute, so clearing it here has the
        // last word. The event still goes on to the edit.
        case QEvent::ReadOnlyChange:
        case QEvent::FocusIn:
            if (!on)
                widget->setAttribute(Qt::WA_InputMethodEnabled, false);
            return false;
        case QEvent::InputMethodQuery: {
            if (on)
                return false;
            auto* query = static_cast<QInputMethodQueryEvent*>(event);
            // One event may ask several questions, one per bit. Only Qt::ImEnabled is answered
            // with false; the others get the widget's own answer.
            for (int bit = 0; bit < 32; ++bit) {
                const auto q = static_cast<Qt::InputMethodQuery>(int(query->queries()) & (1 << bit));
                if (q == 0)
                    continue;
                query->setValue(q, q == Qt::ImEnabled ? QVariant(false) : widget->inputMethodQuery(q));
            }
            // Stops the event here, since the widget's own handler would overwrite the answers.
            return true;
        }
        default:
            return false;
        }
    }
};

TInputMethodKeeper* Keeper()
{
    // The application object owns the keeper. When it is destroyed the QPointer turns null, and
    // the next call makes a new keeper.
    static QPointer<TInputMethodKeeper> keeper;
    if (keeper == nullptr)
        keeper = new TInputMethodKeeper(QCoreApplication::instance());
    return keeper;
}

// The widgets that take the keys of an edit: the edit itself and the line edit of a combo box
// or spin box.
QList<QWidget*> InputTargets(QWidget* edit)
{
    QList<QWidget*> targets{edit};
    if (auto* combo = qobject_cast<QComboBox*>(edit)) {
        if (combo->lineEdit() != nullptr)
            targets << combo->lineEdit();
    } else if (qobject_cast<QAbstractSpinBox*>(edit) != nullptr) {
        if (auto* line = edit->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
            targets << line;
    }
    return targets;
}

} // namespace

void SetInputMethodOn(QWidget* edit, bool on, Qt::InputMethodHints hints)
{
    if (edit == nullptr)
        return;
    for (QWidget* target : InputTargets(edit)) {
        // A valid mark shows that the filter is already installed, so this test must come before
        // the property is set.
        if (!target->property(kImeOn).isValid())
            target->installEventFilter(Keeper());
        target->setProperty(kImeOn, on);
        target->setInputMethodHints(hints);
        const auto* line = qobject_cast<QLineEdit*>(target);
        // A read-only line edit stays off even when marked on; Qt switches it on when it becomes
        // writable, and the filter lets that stand.
        target->setAttribute(Qt::WA_InputMethodEnabled, on && (line == nullptr || !line->isReadOnly()));
    }
}

void MarkEditInput(QWidget* edit, TEditInput input)
{
    if (auto* cc = qobject_cast<TCcCustomEdit*>(edit)) {
        cc->SetEditInput(input);
        return;
    }
    if (input == eiCode)
        SetInputMethodOn(edit, false, Qt::ImhPreferLatin | Qt::ImhNoPredictiveText);
    else
        SetInputMethodOn(edit, true);
}

bool InputMethodOn(QWidget* edit)
{
    if (auto* combo = qobject_cast<QComboBox*>(edit); combo != nullptr && combo->lineEdit() != nullptr)
        edit = combo->lineEdit();
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(edit, &query);
    return query.value(Qt::ImEnabled).toBool();
}
