#pragma once
// The messages between the main window, the navigator, the control panel and the pages, with
// their numbers (WM_USER + 100 .. + 117), and the road to the main window. The shell's typed
// message hub carries them between its windows; until the main window registers its receiver
// nothing is delivered.
#include <QtGlobal>

#include <functional>

inline constexpr int WM_USER = 0x0400;

enum TFormMessage : int {
    WM_NAVI_FUNCTION = WM_USER + 100,
    WM_SHOW_DOCK = WM_USER + 101,
    WM_SET_IME = WM_USER + 102,
    WM_FUNCTION_CLOSED = WM_USER + 103,
    WM_PAGE_CLOSED = WM_USER + 104,
    WM_SWITCH_PAGE = WM_USER + 105,
    WM_REQUEST_FORMS = WM_USER + 106,
    WM_SHOW_INDEX = WM_USER + 107,
    WM_INDEX_NODE = WM_USER + 108,
    WM_SELECT_NODE = WM_USER + 109,
    WM_REFRESH_NODE = WM_USER + 110,
    WM_REBUILD_INDEX = WM_USER + 111,
    WM_EXPAND_PATH = WM_USER + 112,
    WM_NAVI_PANE = WM_USER + 113,
    WM_NAVI_FOCUS = WM_USER + 114,
    WM_APPLY_SKIN = WM_USER + 115,
    WM_OPEN_FUNCTION_ID = WM_USER + 116,
    WM_FORM_READY = WM_USER + 117,
};

// The main window's handler of a message: (message, WParam, LParam).
using TMainWindowReceiver = std::function<void(int message, qintptr wParam, qintptr lParam)>;
// The main window registers itself when it is created and clears the receiver when it goes.
void SetMainWindowReceiver(TMainWindowReceiver receiver);
bool HasMainWindowReceiver();
// Delivered at once (a synchronous send); nothing when no main window is there.
void SendToMainWindow(int message, qintptr wParam = 0, qintptr lParam = 0);
// Queued, then every pending message is processed before returning, so the receiver has handled
// it while the data behind the parameters is still alive.
void PostToMainWindow(int message, qintptr wParam = 0, qintptr lParam = 0);
