#pragma once
// The login help window: what to check when the connection fails or the login is refused.
#include <QDialog>
#include <QString>

class QLabel;

class TShowHelpForm : public QDialog {
    Q_OBJECT
public:
    // port: the server port the client connects to, named where the text speaks of blocked ports.
    explicit TShowHelpForm(QWidget* parent = nullptr, int port = 212);
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblBody = nullptr;
};

// Shows the window modally. With a message: a beep, the message as its title line, centred on
// the screen; without one (the help link): at the screen's top-left corner.
void ShowLoginHelp(const QString& VersionText, const QString& Message, int Port = 212);
