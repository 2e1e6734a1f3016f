/*
 * Keeps the one shared set of hooks through which grid code reaches the user, filled at first with
 * plain Qt dialogs. Callers fetch it with Current() and call a member; Set() changes the members
 * of that same object, so later calls use the new hooks. The remaining functions supply the title
 * for message boxes and the header strip for dialogs.
 */
#include "platform/grid/GridUi.h"

#include "platform/dataset/AppError.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStyle>

namespace {
// Built from Defaults() on first use. Defaults() must not call Current() while it fills the set,
// as that would re-enter this initialisation; its lambdas may, because they run later.
TGridUi& Hooks()
{
    static TGridUi hooks = TGridUi::Defaults();
    return hooks;
}
} // namespace

TGridUi TGridUi::Defaults()
{
    TGridUi d;
    d.Message = [](QWidget* parent, TGridMsgKind kind, const QString& title, const QString& text) {
        switch (kind) {
        case TGridMsgKind::Information: QMessageBox::information(parent, title, text); break;
        case TGridMsgKind::Warning: QMessageBox::warning(parent, title, text); break;
        case TGridMsgKind::Error: QMessageBox::critical(parent, title, text); break;
        }
    };
    // Closing the box with Esc counts as No, so only a press of Yes gives true.
    d.AskYesNo = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    d.SaveFileName = [](QWidget* parent, const QString& caption, const QString& filter, const QString& suffix,
                        const QString& proposed) {
        QFileDialog dialog(parent, caption, proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(suffix);
        // Cancelling and an accepted dialog without a file both give the empty string, so callers
        // need just one test.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                      : QString();
    };
    d.RunModal = [](QDialog& dialog) { return dialog.exec(); };
    d.PickColor = [](QWidget* parent, QColor& color) {
        // An invalid colour opens the picker on white. Cancelling returns an invalid colour, and
        // the caller's value then stays as it was.
        const QColor chosen = QColorDialog::getColor(color.isValid() ? color : QColor(Qt::white), parent);
        if (!chosen.isValid()) return false;
        color = chosen;
        return true;
    };
    d.PickFont = [](QWidget* parent, QFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, font, parent);
        if (ok) font = chosen;
        return ok;
    };
    d.SetClipboardText = [](const QString& text) { QApplication::clipboard()->setText(text); };
    d.ProgressStart = [](const QString&, int) {};
    // false means no stop was asked for, so a loop that polls this default runs to its end.
    d.ProgressStep = [](int) { return false; };
    d.ProgressHide = [] {};
    // Rethrows the stored exception so that the catch clauses can sort it by type.
    d.HandleError = [](QWidget* parent, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const AppError& e) {
            // Current() is looked up when the error occurs, so a Message replaced through Set() is
            // used here even while HandleError is still the default.
            Current().Message(parent, TGridMsgKind::Error, ApplicationTitle(), e.message());
        } catch (const SilentAbort&) {
        } catch (const std::exception& e) {
            Current().Message(parent, TGridMsgKind::Error, ApplicationTitle(), QString::fromUtf8(e.what()));
        }
    };
    return d;
}

const TGridUi& TGridUi::Current() { return Hooks(); }

// An empty member falls back to the default, not to the hook in force: setting only Message and
// then only PickFont leaves Message at its default again. To change one hook and keep the others,
// copy Current(), alter the copy and pass it in. A member added to TGridUi needs its own line
// here, or Set would ignore it.
void TGridUi::Set(const TGridUi& hooks)
{
    const TGridUi d = Defaults();
    TGridUi& h = Hooks();
    h.Message = hooks.Message ? hooks.Message : d.Message;
    h.AskYesNo = hooks.AskYesNo ? hooks.AskYesNo : d.AskYesNo;
    h.SaveFileName = hooks.SaveFileName ? hooks.SaveFileName : d.SaveFileName;
    h.RunModal = hooks.RunModal ? hooks.RunModal : d.RunModal;
    h.PickColor = hooks.PickColor ? hooks.PickColor : d.PickColor;
    h.PickFont = hooks.PickFont ? hooks.PickFont : d.PickFont;
    h.SetClipboardText = hooks.SetClipboardText ? hooks.SetClipboardText : d.SetClipboardText;
    h.ProgressStart = hooks.ProgressStart ? hooks.ProgressStart : d.ProgressStart;
    h.ProgressStep = hooks.ProgressStep ? hooks.ProgressStep : d.ProgressStep;
    h.ProgressHide = hooks.ProgressHide ? hooks.ProgressHide : d.ProgressHide;
    h.HandleError = hooks.HandleError ? hooks.HandleError : d.HandleError;
}

QString ApplicationTitle()
{
    const QString title = QApplication::applicationDisplayName();
    return title.isEmpty() ? QApplication::applicationName() : title;
}

// The strip belongs to parent; with a null parent the caller must take ownership. standardPixmap
// is cast unchecked, so it has to be a valid QStyle::StandardPixmap value.
QWidget* DialogHeader(const QString& caption, int standardPixmap, QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("pnlHeader"));
    // A plain child widget does not paint its own background by default; without this the white
    // set in the palette would not show.
    header->setAutoFillBackground(true);
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    header->setPalette(white);
    auto* title = new QLabel(caption, header);
    title->setObjectName(QStringLiteral("lblHeader"));
    // Works on a copy of the label's font, so family and size stay and only the weight changes.
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* picture = new QLabel(header);
    picture->setObjectName(QStringLiteral("imgHeader"));
    picture->setPixmap(header->style()->standardIcon(QStyle::StandardPixmap(standardPixmap)).pixmap(32, 32));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 6, 8, 6);
    row->addWidget(title);
    // The stretch between the two labels pushes the picture to the right edge.
    row->addStretch(1);
    row->addWidget(picture);
    return header;
}
