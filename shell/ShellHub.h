#pragma once
// The typed message hub of the shell. The main window, the control panel and the navigator each
// register one receiver; the messages (WM_USER + 100 .. + 117, FormMessages.h) travel between
// them only through here. "Send" is a direct call that returns when the receiver has handled
// the message; "post" queues the call and then processes every pending message, so the receiver
// has handled it while the data behind the parameters is still alive. A target without a
// receiver drops the message.
#include "core/forms/FormMessages.h"

enum class THubTarget { MainWindow, ControlPanel, Navigator };

// The main window's receiver is the one of FormMessages.h (SetMainWindowReceiver), so code
// below the shell reaches the main window the same way.
void SetHubReceiver(THubTarget target, TMainWindowReceiver receiver);
bool HasHubReceiver(THubTarget target);
void HubSend(THubTarget target, int message, qintptr wParam = 0, qintptr lParam = 0);
void HubPost(THubTarget target, int message, qintptr wParam = 0, qintptr lParam = 0);
