#pragma once
// The login help window: what to check when the connection fails or the login is refused.
#include <QDialog>
#include <QString>

class QLabel;

class TShowHelpForm : public QDialog {
    Q_OBJECT
public:
    explicit TShowHelpForm(QWidget* parent = nullptr);
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblBody = nullptr;
};

// Shows the window modally. With a message: a beep, centred, the message as its title line;
// without: at the top-left corner of the screen.
void ShowLoginHelp(const QString& VersionText, const QString& Message);
