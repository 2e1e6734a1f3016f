#pragma once
// The client's start-up in its fixed order, shared by teqa-client and its offscreen driver.
#include <functional>

class QWidget;
class TLoginForm;

struct TStartupSeams {
    // Just before the login dialog runs (the driver fills it in).
    std::function<void(TLoginForm&)> BeforeLogin;
    // The main window was shown; the driver ends the run here.
    std::function<void(QWidget&)> MainWindowShown;
};

// Runs the client in the application object the caller created; returns the exit code.
int RunClient(const TStartupSeams& seams = {});
