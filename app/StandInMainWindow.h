#pragma once
// The main window until the shell's lands: it shows the session record of the sign-in and
// receives the messages meant for the main window.
#include <QMainWindow>

class QLabel;

class TStandInMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TStandInMainForm(QWidget* parent = nullptr);
    ~TStandInMainForm() override;

    // The session as shown: user, unit, school, term.
    QString SessionText() const;
    int FormReadyCount() const { return m_formReady; }

private:
    QLabel* m_session = nullptr;
    int m_formReady = 0;
};
