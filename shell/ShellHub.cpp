/*
 * Routes each message to the one receiver its target has. Calls for the main window are passed on
 * to the functions of FormMessages.h, while the other two targets keep their receivers in statics
 * here. A posted message ends in HubSend, which looks the receiver up when the queued call runs,
 * not when it was posted.
 */
#include "shell/ShellHub.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

TMainWindowReceiver& Receiver(THubTarget target)
{
    static TMainWindowReceiver panel;
    static TMainWindowReceiver navigator;
    // MainWindow would land on the navigator here, so callers branch it off first.
    return target == THubTarget::ControlPanel ? panel : navigator;
}

} // namespace

void SetHubReceiver(THubTarget target, TMainWindowReceiver receiver)
{
    if (target == THubTarget::MainWindow)
        SetMainWindowReceiver(std::move(receiver));
    else
        Receiver(target) = std::move(receiver);
}

bool HasHubReceiver(THubTarget target)
{
    return target == THubTarget::MainWindow ? HasMainWindowReceiver() : bool(Receiver(target));
}

void HubSend(THubTarget target, int message, qintptr wParam, qintptr lParam)
{
    if (target == THubTarget::MainWindow) {
        SendToMainWindow(message, wParam, lParam);
        return;
    }
    // A copy: the receiver may replace itself while it runs.
    const TMainWindowReceiver receiver = Receiver(target);
    if (receiver)
        receiver(message, wParam, lParam);
}

void HubPost(THubTarget target, int message, qintptr wParam, qintptr lParam)
{
    if (target == THubTarget::MainWindow) {
        PostToMainWindow(message, wParam, lParam);
        return;
    }
    auto* app = QCoreApplication::instance();
    // Without an application object nothing can be queued, so the receiver runs directly.
    if (!app) {
        HubSend(target, message, wParam, lParam);
        return;
    }
    QMetaObject::invokeMethod(
        app, [=] { HubSend(target, message, wParam, lParam); }, Qt::QueuedConnection);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
