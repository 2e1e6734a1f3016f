#pragma once
// The seams through which the Cc controls talk to the user: message boxes, modal dialogs and
// the central exception handler. The shell routes them to its own handlers at start-up; tests
// pre-answer them. No exception may cross Qt's event dispatch: every event handler of the
// controls runs its work through Guard, which hands a failure to the central handler.
#include <QMessageBox>
#include <QString>

#include <exception>
#include <functional>

class QDialog;
class QFocusEvent;
class QWidget;

namespace CcUi {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

struct TMessageRequest {
    QWidget* Parent = nullptr;
    TMsgDlgType Type = mtInformation;
    QString Caption; // empty: the application's name
    QString Text;
    QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
};

// Shows a message box and gives the button pressed.
QMessageBox::StandardButton MessageDlg(const QString& text, TMsgDlgType type,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       const QString& caption = QString(), QWidget* parent = nullptr);
using TMessageHook = std::function<QMessageBox::StandardButton(const TMessageRequest&)>;
// Replaces the message boxes; an empty hook restores the real ones.
void SetMessageHook(TMessageHook hook);

// Runs a dialog modally and gives its result (QDialog::Accepted or Rejected).
int ExecModal(QDialog& dialog);
using TModalHook = std::function<int(QDialog&)>;
void SetModalHook(TModalHook hook);

// The central handler: shows the message of an AppError (or of any other exception); a
// SilentAbort shows nothing. Call it inside a catch block or with a captured exception.
void HandleException(std::exception_ptr error);
// Tests receive (message, silent) instead of the message box.
using TExceptionHook = std::function<void(const QString& message, bool silent)>;
void SetExceptionHook(TExceptionHook hook);

// Runs work; any exception goes to the central handler. True when work completed.
bool Guard(const std::function<void()>& work);

// False when focus went only because the window was deactivated or a popup opened: the user has
// not left the control, so its exit checks must not run.
bool IsRealFocusChange(const QFocusEvent* event);

} // namespace CcUi
