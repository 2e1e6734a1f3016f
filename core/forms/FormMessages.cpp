/*
 * Keeps one receiver for the whole process and hands messages to it directly or through the event
 * queue.
 */
#include "core/forms/FormMessages.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

TMainWindowReceiver& Receiver()
{
    static TMainWindowReceiver receiver;
    return receiver;
}

} // namespace

void SetMainWindowReceiver(TMainWindowReceiver receiver) { Receiver() = std::move(receiver); }

bool HasMainWindowReceiver() { return bool(Receiver()); }

void SendToMainWindow(int message, qintptr wParam, qintptr lParam)
{
    if (Receiver())
        Receiver()(message, wParam, lParam);
}

void PostToMainWindow(int message, qintptr wParam, qintptr lParam)
{
    auto* app = QCoreApplication::instance();
    // Without an application object there is no queue, so the message is delivered at once.
    if (!app) {
        SendToMainWindow(message, wParam, lParam);
        return;
    }
    QMetaObject::invokeMethod(
        app, [=] { SendToMainWindow(message, wParam, lParam); }, Qt::QueuedConnection);
    // User input stays queued, so a click cannot start something in the middle of the caller.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
