#pragma once
// TActionRules: the actions (and controls) of a page or a dialog with the rule that says when each
// may be used. Once the window follows its rules, each of them is enabled when its rule holds and
// no progress window is shown, brought up to date after the user's input in the window (or in a
// dialog it opened), when a progress window shows or hides, and whenever the window asks.
#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QObject;
class QWidget;

class TActionRules {
public:
    // When an action may be used; an empty rule: whenever no progress window is shown.
    using TEnabledRule = std::function<bool()>;

    TActionRules(const TActionRules&) = delete;
    TActionRules& operator=(const TActionRules&) = delete;

    // Gives AAction its rule, in place of any it had.
    void EnableWhen(QAction* AAction, TEnabledRule ARule);
    void EnableWhen(std::initializer_list<QAction*> AActions, const TEnabledRule& ARule);
    // The same for a control that stands for no action (a button, a grid).
    void EnableWhen(QWidget* AControl, TEnabledRule ARule);
    // AAction's rule as it stands, without the progress window: for a rule that follows another
    // action's.
    bool Allowed(const QAction* AAction) const;
    // Every action with a rule enabled when its rule holds and no progress window is shown.
    // Nothing before the window follows its rules.
    void UpdateActions();
    // The same from the event loop, once for a burst of changes.
    void RequestUpdateActions();
    static bool ProgressShown();
    // A progress window shows and this window did not open over it: its run may be this window's.
    bool RunBehind() const { return !m_overProgress && ProgressShown(); }

protected:
    // AOwner: the window that holds the list; a deferred update dies with it. AOverProgress: the
    // window opens over a progress window already shown (a dialog asked in the middle of a run),
    // so that window does not turn its actions off; one shown after it hid does.
    explicit TActionRules(QObject* AOwner, bool AOverProgress = false);
    virtual ~TActionRules();
    // From here on the actions follow their rules; they are brought up to date at once. Called
    // when the window is fully built, never earlier: the rules read its members.
    void FollowRules();

private:
    struct TActionRule {
        QObject* Target;
        TEnabledRule Rule;
    };
    void SetRule(QObject* ATarget, TEnabledRule ARule);
    QObject* m_owner;
    std::vector<TActionRule> m_rules;
    bool m_following = false;
    bool m_overProgress = false;
    bool m_updatePending = false;
};
