#pragma once
// The seams through which every window of the client talks to the user, so that tests can
// pre-answer them: message boxes and modal dialogs (the ones of the Cc controls, so there is one
// of each), file dialogs, and the central exception handler with the guard that every slot and
// action runs in.
#include "core/widgets/CcUi.h"

#include <QString>

#include <exception>
#include <functional>

class QFileDialog;
class QWidget;

namespace UiSeams {

using CcUi::ExecModal;
using CcUi::Guard;
using CcUi::MessageDlg;
using CcUi::SetMessageHook;
using CcUi::SetModalHook;
using CcUi::TMessageRequest;
using CcUi::TMsgDlgType;

// ---- File dialogs
struct TFileDialogRequest {
    QWidget* Parent = nullptr;
    bool Save = false;   // a file to write; false: an existing file to open
    QString Caption;
    QString Directory;   // or a suggested file name
    QString Filter;      // "Excel (*.xlsx);;所有文件 (*)"
    bool Folder = false; // an existing folder to choose
};
// The chosen file; empty when the user cancelled.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory = QString(),
                        const QString& filter = QString());
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory = QString(),
                        const QString& filter = QString());
// The chosen folder; empty when the user cancelled.
QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory = QString());
using TFileDialogHook = std::function<QString(const TFileDialogRequest&)>;
// Replaces the file dialogs; an empty hook restores the real ones.
void SetFileDialogHook(TFileDialogHook hook);
// Dresses a file dialog as the client shows it: Qt's own, dates as "yyyy/MM/dd HH:mm", no column
// cut.
void PrepareFileDialog(QFileDialog& dialog);

// ---- The central exception handler
// The text shown in place of an unexpected internal failure (anything but AppError and SilentAbort).
inline constexpr const char* kUnexpectedErrorText = "程序发生意外错误, 请重新运行, 如果还有问题, 请联系技术人员!";

// What the user sees for a failure: nothing for SilentAbort (silent is set), the message of an
// AppError, the fixed text above for anything else.
QString ExceptionText(std::exception_ptr error, bool* silent = nullptr);

// While nobody is signed in the login dialog shows failures itself: it registers its handler
// here for its lifetime (an empty function removes it).
void SetLoginExceptionHandler(std::function<void(std::exception_ptr)> handler);

// The handler of the whole application. Nobody signed in: the login dialog's handler, if any,
// else nothing. Signed in: WM_FORM_READY to the main window (so a page whose opening failed does
// not leave the function tree disabled), then the failure's text in a message box after the
// failing handler has returned; a silent abort shows nothing.
void HandleApplicationException(std::exception_ptr error);

// Once the user's exit is accepted, a failure that reaches the handler ends the program at once
// without a message: nothing is left to report it to. The main window sets it.
void SetApplicationClosing(bool closing);
// How the program ends then; tests replace it (an empty hook restores the real end).
void SetHaltHook(std::function<void()> hook);

// True for the failure of a call that the server answered with "session not found" (it was
// restarted, or the session expired): every further call would fail the same way.
bool IsSessionLost(std::exception_ptr error);
// Called, after the failing handler has returned, in place of the message of a lost session;
// the main window offers to sign in again. Unset: the message alone. Failures of the same kind
// that arrive while the handler runs are not shown again.
void SetSessionLostHandler(std::function<void()> handler);

// Routes every Guard of the Cc controls and of the forms to HandleApplicationException.
void InstallCentralHandler();

} // namespace UiSeams
