#pragma once
// TCcTab: an invisible component that turns Enter into Tab on its form: Enter in a control that
// is neither a push button, a Cc edit nor a grid cell's editor (which handle Enter themselves)
// moves the focus to the next control, Shift+Enter to the previous one. Enter on a push button presses it.
#include <QObject>
#include <QPointer>

class QWidget;

// A control with this property set true keeps Enter for itself (its dialog's default button
// answers it) instead of moving on.
inline constexpr const char* kEnterSubmitsProperty = "teqaEnterSubmits";

class TCcTab : public QObject {
    Q_OBJECT
public:
    // form: the form (or any widget of it) whose keys are turned.
    explicit TCcTab(QWidget* form);
    ~TCcTab() override;

    bool EnterAsTab() const { return m_enterAsTab; }
    void SetEnterAsTab(bool value) { m_enterAsTab = value; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_form;
    bool m_enterAsTab = true;
};
