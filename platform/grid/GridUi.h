#pragma once
// The grid's seams to the user: message boxes, the save-file dialog, the colour and font pickers,
// modal dialogs, the clipboard and the shared progress window. Every grid, dialog and export writer
// of this folder goes through them, so that tests pre-answer them and the shell can route them to
// the system's own windows. The defaults use plain Qt dialogs (the progress defaults do nothing).
#include <QColor>
#include <QFont>
#include <QString>
#include <exception>
#include <functional>

class QDialog;
class QWidget;

enum class TGridMsgKind { Information, Warning, Error };

struct TGridUi {
    // A message box with one OK button.
    std::function<void(QWidget* parent, TGridMsgKind kind, const QString& title, const QString& text)> Message;
    // A question with Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> AskYesNo;
    // The save dialog: filter in Qt form ("*.csv (*.csv)"); defaultSuffix is added to a name typed
    // without extension. An empty result means the user cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter,
                          const QString& defaultSuffix, const QString& proposedName)>
        SaveFileName;
    // Shows a dialog modally; returns its result code.
    std::function<int(QDialog& dialog)> RunModal;
    // Colour and font pickers; false when cancelled.
    std::function<bool(QWidget* parent, QColor& color)> PickColor;
    std::function<bool(QWidget* parent, QFont& font)> PickFont;
    std::function<void(const QString& text)> SetClipboardText;
    // The shared progress window: start with a caption and a maximum, step (true once the user
    // asked to stop), hide.
    std::function<void(const QString& caption, int maximum)> ProgressStart;
    std::function<bool(int position)> ProgressStep;
    std::function<void()> ProgressHide;
    // An exception caught at the edge of a Qt event (slot, menu item, editor commit): the default
    // shows an AppError's message and ignores a SilentAbort.
    std::function<void(QWidget* parent, std::exception_ptr error)> HandleError;

    // The hooks in force; Set replaces them (members left empty keep the defaults).
    static const TGridUi& Current();
    static void Set(const TGridUi& hooks);
    static TGridUi Defaults();
};

// The caption of message boxes: the application's title.
QString ApplicationTitle();

// The white strip at the top of the grid's dialogs: the caption in bold and, at the right, the
// dialog's picture (a standard icon of the style, QStyle::StandardPixmap), named "imgHeader".
QWidget* DialogHeader(const QString& caption, int standardPixmap, QWidget* parent);

// Runs f and hands any exception to TGridUi::HandleError, so none crosses Qt's event dispatch.
template <class F>
void GridGuard(QWidget* parent, F&& f)
{
    try {
        f();
    } catch (...) {
        TGridUi::Current().HandleError(parent, std::current_exception());
    }
}
