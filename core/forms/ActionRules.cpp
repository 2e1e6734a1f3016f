#include "core/forms/ActionRules.h"

#include "core/forms/ProgressFrm.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Stands in for the idle-time update of the actions: after the user's input anywhere in a window,
// the window brings its actions up to date, and so do the windows that opened it.
class TInputWatch : public QObject {
public:
    static void Install()
    {
        static TInputWatch* watch = nullptr;
        if (!watch && qApp) {
            watch = new TInputWatch;
            qApp->installEventFilter(watch);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
        case QEvent::FocusIn:
            break;
        default: return false;
        }
        // Every window up the chain: a dialog and the page or dialog that opened it.
        for (auto* w = qobject_cast<QWidget*>(watched); w; w = w->parentWidget())
            if (auto* rules = dynamic_cast<TActionRules*>(w))
                rules->RequestUpdateActions();
        return false;
    }
};

} // namespace

TActionRules::TActionRules(QObject* AOwner, bool AOverProgress) : m_owner(AOwner), m_overProgress(AOverProgress)
{
    QObject::connect(&ProgressSignals(), &TProgressSignals::Shown, AOwner, [this] { RequestUpdateActions(); });
    QObject::connect(&ProgressSignals(), &TProgressSignals::Hidden, AOwner, [this] {
        m_overProgress = false;
        RequestUpdateActions();
    });
    TInputWatch::Install();
}

TActionRules::~TActionRules() = default;

void TActionRules::SetRule(QObject* ATarget, TEnabledRule ARule)
{
    for (TActionRule& r : m_rules)
        if (r.Target == ATarget) {
            r.Rule = std::move(ARule);
            return;
        }
    m_rules.push_back({ATarget, std::move(ARule)});
}

void TActionRules::EnableWhen(QAction* AAction, TEnabledRule ARule) { SetRule(AAction, std::move(ARule)); }

void TActionRules::EnableWhen(std::initializer_list<QAction*> AActions, const TEnabledRule& ARule)
{
    for (QAction* action : AActions)
        EnableWhen(action, ARule);
}

void TActionRules::EnableWhen(QWidget* AControl, TEnabledRule ARule) { SetRule(AControl, std::move(ARule)); }

bool TActionRules::Allowed(const QAction* AAction) const
{
    for (const TActionRule& r : m_rules)
        if (r.Target == AAction)
            return !r.Rule || r.Rule();
    return AAction && AAction->isEnabled();
}

void TActionRules::UpdateActions()
{
    if (!m_following)
        return;
    const bool idle = m_overProgress || !ProgressShown();
    for (const TActionRule& r : m_rules) {
        const bool enabled = idle && (!r.Rule || r.Rule());
        if (auto* action = qobject_cast<QAction*>(r.Target))
            action->setEnabled(enabled);
        else
            static_cast<QWidget*>(r.Target)->setEnabled(enabled);
    }
}

void TActionRules::RequestUpdateActions()
{
    // Later, never while a derived window is half destroyed; one update for a burst of changes.
    if (m_updatePending || !m_following)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, m_owner, [this] {
        m_updatePending = false;
        UpdateActions();
    });
}

bool TActionRules::ProgressShown() { return ProgressWindowShown(); }

void TActionRules::FollowRules()
{
    m_following = true;
    UpdateActions();
}
