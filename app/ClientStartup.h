#pragma once
// The client's start-up in its fixed order, shared by teqa-client and its offscreen driver.
#include <QString>

#include <functional>

class QWidget;
class TLoginForm;

struct TStartupSeams {
    // Just before the login dialog runs (the driver fills it in).
    std::function<void(TLoginForm&)> BeforeLogin;
    // The main window was shown; the driver ends the run here.
    std::function<void(QWidget&)> MainWindowShown;
    // Not empty: the term-data copy in this folder is opened without a server and without the
    // login dialog, as its school's administrator.
    QString LocalFolder;
};

// The office documents (status-change forms, sheets) reach the server, the code tables, the
// session and the progress window through these; the start-up wires them after the sign-in.
void WireOfficeUi();

// Runs the client in the application object the caller created; returns the exit code.
int RunClient(const TStartupSeams& seams = {});
