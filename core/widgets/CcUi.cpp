#include "core/widgets/CcUi.h"

#include "core/widgets/TitleWidth.h"
#include "platform/dataset/AppError.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QDialog>
#include <QFocusEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace CcUi {
namespace {

TMessageHook& MessageHook()
{
    static TMessageHook hook;
    return hook;
}

TModalHook& ModalHook()
{
    static TModalHook hook;
    return hook;
}

// A progress window stays on top: a message or dialog shown while it is up would sit under it
// and the client would look hung. Windows that mark themselves so are hidden first (the loop that
// steps one shows it again).
void BeforeModal()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->property("HideBeforeModal").toBool())
            w->hide();
}

// A dialog opened without a parent was the window manager's to stack: a question its window asked
// later (a lost session's) raised that window over the dialog, which then looked closed while it
// still held the input. It belongs to the window the user works in, as a message box does.
void BelongToWorkingWindow(QDialog& dialog)
{
    if (dialog.parentWidget() || (dialog.windowHandle() && dialog.windowHandle()->transientParent()))
        return;
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner || owner == &dialog)
        owner = QApplication::activeWindow();
    if (!owner || owner == &dialog || !owner->window()->isVisible())
        return;
    dialog.winId(); // the window handle the transient parent is set on
    if (QWindow* handle = dialog.windowHandle())
        handle->setTransientParent(owner->window()->windowHandle());
}

// Qt centres a dialog by where the window system last reported its owner. Under a window
// manager a borderless window just mapped (the start-up login) may still be reported at the
// screen's origin although it stands in the middle: the login's refusal then stood at the
// screen's corner. The owner's own geometry is right: the dialog is centred on it, within the
// owner's screen. A dialog that placed itself is left where it put itself.
void CentreOverOwner(QWidget& dialog, const QWidget* owner)
{
    static const char* const kPlaced = "CentredOverOwner";
    if (!owner || (dialog.testAttribute(Qt::WA_Moved) && !dialog.property(kPlaced).toBool()))
        return;
    const QWidget* window = owner->window();
    if (!window || window == &dialog || !window->isVisible())
        return;
    if (!dialog.testAttribute(Qt::WA_Resized))
        dialog.adjustSize();
    QRect placed(QPoint(), dialog.size());
    placed.moveCenter(window->geometry().center());
    if (const QScreen* screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
        placed.moveTop(std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
    }
    dialog.move(placed.topLeft());
    dialog.setProperty(kPlaced, true);
}

// The window a dialog belongs to: its parent's, else the one it was made transient for.
const QWidget* OwnerOf(const QDialog& dialog)
{
    if (dialog.parentWidget())
        return dialog.parentWidget();
    const QWindow* handle = dialog.windowHandle();
    const QWindow* owner = handle ? handle->transientParent() : nullptr;
    if (!owner)
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == owner)
            return w;
    return nullptr;
}

TExceptionHook& ExceptionHook()
{
    static TExceptionHook hook;
    return hook;
}

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtConfirmation: return QMessageBox::Question;
    case mtInformation: break;
    }
    return QMessageBox::Information;
}

} // namespace

QMessageBox::StandardButton MessageDlg(const QString& text, TMsgDlgType type, QMessageBox::StandardButtons buttons,
                                       const QString& caption, QWidget* parent)
{
    TMessageRequest request;
    request.Parent = parent;
    request.Type = type;
    request.Caption = caption;
    request.Text = text;
    request.Buttons = buttons;
    BeforeModal();
    if (MessageHook())
        return MessageHook()(request);
    // The window title is the product's name, not the program file's.
    const QString title = !caption.isEmpty()                                   ? caption
                          : !QApplication::applicationDisplayName().isEmpty() ? QApplication::applicationDisplayName()
                                                                               : QApplication::applicationName();
    // A box that only tells something closes with "确定", whichever single button its caller
    // named; the caller still hears the button it named.
    const bool tellOnly = type == mtInformation && (buttons == QMessageBox::Yes || buttons == QMessageBox::Ok);
    // A box without a parent was placed by the window manager, at the screen's corner, away from
    // the window it speaks of: it belongs to the window the user works in.
    if (!parent) {
        parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
    }
    // A window not on the screen (not shown yet, or hidden) places nothing.
    if (parent && !parent->window()->isVisible())
        parent = nullptr;
    QMessageBox box(IconOf(type), title, text, tellOnly ? QMessageBox::Ok : buttons, parent);
    // A short text made a box narrower than its own title, which the window frame then cut: the
    // box is at least as wide as the title with the frame's buttons beside it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(WindowWidthForTitle(box, title) - 40, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    CentreOverOwner(box, parent);
    if (!parent) {
        // No window to belong to: the middle of the screen, not its corner.
        box.adjustSize();
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            box.move(screen->availableGeometry().center() - box.rect().center());
    }
    const auto answer = QMessageBox::StandardButton(box.exec());
    return tellOnly && answer == QMessageBox::Ok ? QMessageBox::StandardButton(int(buttons)) : answer;
}

int WindowWidthForTitle(const QWidget& window, const QString& title)
{
    // The frame's font is not the window's: a quarter more, and room for the icon and buttons.
    return window.fontMetrics().horizontalAdvance(title) * 5 / 4 + 160;
}

void SetMessageHook(TMessageHook hook) { MessageHook() = std::move(hook); }

int ExecModal(QDialog& dialog)
{
    BeforeModal();
    BelongToWorkingWindow(dialog);
    CentreOverOwner(dialog, OwnerOf(dialog));
    if (ModalHook())
        return ModalHook()(dialog);
    return dialog.exec();
}

void SetModalHook(TModalHook hook) { ModalHook() = std::move(hook); }

void HandleException(std::exception_ptr error)
{
    QString message;
    bool silent = false;
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        silent = true;
    } catch (const AppError& e) {
        message = e.message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("未知错误");
    }
    if (ExceptionHook()) {
        ExceptionHook()(message, silent);
        return;
    }
    if (silent)
        return;
    // The box opens after the handler that failed has returned (a failure may come from inside
    // a focus change, where a nested modal loop would disturb the change).
    QMetaObject::invokeMethod(
        qApp, [message] { MessageDlg(message, mtError); }, Qt::QueuedConnection);
}

void SetExceptionHook(TExceptionHook hook) { ExceptionHook() = std::move(hook); }

bool Guard(const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

bool IsRealFocusChange(const QFocusEvent* event)
{
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

} // namespace CcUi
