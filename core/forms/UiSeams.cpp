#include "UiSeams.h"

#include "AppError.h"
#include "FormMessages.h"
#include "StdGlbal.h"

#include <QApplication>
#include <QFileDialog>
#include <QMetaObject>

namespace UiSeams {
namespace {

TFileDialogHook& FileDialogHook()
{
    static TFileDialogHook hook;
    return hook;
}

std::function<void(std::exception_ptr)>& LoginHandler()
{
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

QString RunFileDialog(const TFileDialogRequest& request)
{
    if (FileDialogHook())
        return FileDialogHook()(request);
    return request.Save ? QFileDialog::getSaveFileName(request.Parent, request.Caption, request.Directory, request.Filter)
                        : QFileDialog::getOpenFileName(request.Parent, request.Caption, request.Directory, request.Filter);
}

} // namespace

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    return RunFileDialog({parent, false, caption, directory, filter});
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    return RunFileDialog({parent, true, caption, directory, filter});
}

void SetFileDialogHook(TFileDialogHook hook) { FileDialogHook() = std::move(hook); }

QString ExceptionText(std::exception_ptr error, bool* silent)
{
    if (silent)
        *silent = false;
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        if (silent)
            *silent = true;
        return QString();
    } catch (const AppError& e) {
        return e.message();
    } catch (...) {
        // An internal fault's own text means nothing to the user.
        return QString::fromUtf8(kUnexpectedErrorText);
    }
}

void SetLoginExceptionHandler(std::function<void(std::exception_ptr)> handler)
{
    LoginHandler() = std::move(handler);
}

void HandleApplicationException(std::exception_ptr error)
{
    if (!error)
        return;
    if (SysInfo.UserId.isEmpty()) {
        if (LoginHandler())
            LoginHandler()(error);
        return;
    }
    SendToMainWindow(WM_FORM_READY);
    bool silent = false;
    const QString text = ExceptionText(error, &silent);
    if (silent)
        return;
    // After the failing handler has returned: a failure inside a focus change must not open a
    // nested modal loop there.
    QMetaObject::invokeMethod(
        qApp, [text] { MessageDlg(text, CcUi::mtError); }, Qt::QueuedConnection);
}

void InstallCentralHandler()
{
    CcUi::SetExceptionHook([](const QString& message, bool silent) {
        // The Cc controls' guard calls this inside its catch block, so the failure itself is
        // still at hand; otherwise rebuild it from what the hook was given.
        std::exception_ptr error = std::current_exception();
        if (!error)
            error = silent ? std::make_exception_ptr(SilentAbort()) : std::make_exception_ptr(AppError(message));
        HandleApplicationException(error);
    });
}

} // namespace UiSeams
