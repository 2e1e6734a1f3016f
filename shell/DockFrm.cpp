/*
 * Runs the open and close protocol shared by the control panel and its pages. An open message
 * makes Dispatch store the node, show the form, then call FormShow and AfterOpen in that order. A
 * close message asks QueryClose first and then calls Close, whose closeEvent goes through
 * FormCloseQuery, where changes are saved or dropped, and on to FormClose, which tells the main
 * window. An embedded page takes the same path but sends nothing from FormClose.
 */
#include "shell/DockFrm.h"

#include "shell/ControlFrm.h"
#include "core/forms/FormMessages.h"
#include "shell/ShellHub.h"
#include "core/forms/UiSeams.h"

#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>

QStringList& ScreenImeNames()
{
    static QStringList names;
    return names;
}

TDockForm::TDockForm(QWidget* parent) : QWidget(parent)
{
    // Closing the panel must never end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
}

TDockForm::TDockForm(TControlForm* AControlForm, QWidget* ASheet)
    : QWidget(ASheet), Sheet(ASheet), Embedded(true), m_panel(AControlForm)
{
    setAttribute(Qt::WA_QuitOnClose, false);
    if (ASheet) {
        // Fills its sheet.
        auto* layout = qobject_cast<QVBoxLayout*>(ASheet->layout());
        if (!layout) {
            layout = new QVBoxLayout(ASheet);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(this);
    }
}

TDockForm::~TDockForm() = default;

void TDockForm::QueryClose(bool& CanClose)
{
    Q_UNUSED(CanClose);
    // CanClose keeps the caller's value, which Dispatch sets to true, so the base agrees to every
    // close request.
    if (isVisible() && isEnabled() && focusPolicy() != Qt::NoFocus)
        setFocus();
}

void TDockForm::SetFormIme(const QString& Name)
{
    // Only the name is kept, for the pages: an input method cannot be chosen by name on this
    // desktop (README, "What it does not do"); the edits steer the desktop's own (MarkEditInput).
    if (Name != ImeName)
        ImeName = Name;
}

void TDockForm::ActivateIme(int Index)
{
    Q_UNUSED(Index); // nothing to switch by name (see SetFormIme)
}

QString TDockForm::FunctionCaption() const
{
    // m_panel is null in a docked form, which then shows its own title.
    const QWidget* panel = m_panel ? static_cast<const QWidget*>(m_panel) : this;
    return panel->windowTitle();
}

void TDockForm::Dispatch(int message, qintptr wParam, qintptr lParam)
{
    if (message == WM_NAVI_FUNCTION) {
        if (wParam == 1) {
            const auto* node = reinterpret_cast<const TBaseTreeNode*>(lParam);
            if (!node)
                return;
            // The node's fields are all taken here, before events are processed below, so the
            // sender's pointer is not read afterwards.
            const TBaseTreeNode copy = *node;
            NodeId = copy.NodeId;
            ParentNodeId = copy.ParentId;
            NodeCaption = copy.NodeCaption;
            // Only trailing white space goes: "A B  " becomes "A B".
            while (!NodeCaption.isEmpty() && NodeCaption.back().isSpace())
                NodeCaption.chop(1);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            show();
            FormShow();
            AfterOpen();
        } else if (wParam == 2) {
            bool canClose = true;
            QueryClose(canClose);
            if (canClose) {
                // Set before Close, because FormClose runs inside it and reads the flag to choose
                // its message.
                CloseRequested = true;
                Close();
            }
        }
    } else if (message == WM_SET_IME) {
        const QStringList& names = ScreenImeNames();
        // Checked before narrowing to int; with two names, 0 and 1 pass and 2 is ignored.
        if (wParam >= 0 && wParam < names.size()) {
            SetFormIme(names.at(int(wParam)));
            ActivateIme(int(wParam));
        }
    }
}

bool TDockForm::Close() { return QWidget::close(); }

void TDockForm::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
    if (!HasUnsavedChanges())
        return;
    QApplication::beep();
    QString error;
    const TSaveAnswer answer = AskToSave(FunctionCaption(), error);
    CanClose = answer == TSaveAnswer::GoOn;
    // A failed save keeps the page open with its data; the user learns why (nothing for a silent
    // abort, whose reporter has already spoken).
    if (answer == TSaveAnswer::SaveFailed && !error.isEmpty())
        UiSeams::MessageDlg(error, CcUi::mtError);
}

QString TDockForm::FailureText(std::exception_ptr error)
{
    bool silent = false;
    const QString text = UiSeams::ExceptionText(error, &silent);
    return silent ? QString() : text;
}

TDockForm::TSaveAnswer TDockForm::AskToSave(const QString& ACaption, QString& AError)
{
    AError.clear();
    const auto answer = UiSeams::MessageDlg(QStringLiteral("%1尚未保存，需要保存吗?").arg(ACaption),
                                            CcUi::mtConfirmation,
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        // A failed save becomes an answer instead of leaving this method. CancelData below has no
        // such catch, so its exception travels up to the Guard in closeEvent.
        try {
            SaveData();
            return TSaveAnswer::GoOn;
        } catch (...) {
            AError = FailureText(std::current_exception());
            return TSaveAnswer::SaveFailed;
        }
    }
    if (answer == QMessageBox::No) {
        CancelData();
        return TSaveAnswer::GoOn;
    }
    return TSaveAnswer::Cancelled;
}

void TDockForm::FormClose()
{
    // A page closes as part of its panel, so the main window hears only from the docked form.
    if (Embedded)
        return;
    SendToMainWindow(WM_SHOW_INDEX, 0, 0);
    if (CloseRequested) {
        CloseRequested = false;
        SendToMainWindow(WM_FUNCTION_CLOSED, 0, reinterpret_cast<qintptr>(this));
    } else if (!isWindow()) {
        // Docked into the main window (not floating): the information pane comes back.
        SendToMainWindow(WM_SHOW_DOCK, 0, 0);
    }
    // Lets the work queued by these messages run while user input is held back until the close is
    // through.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TDockForm::closeEvent(QCloseEvent* event)
{
    // Starts as false so that an exception in FormCloseQuery leaves the form open. FormClose can
    // fail when canClose is already true, which is why done is tested as well.
    bool canClose = false;
    m_stayOpen = false;
    const bool done = UiSeams::Guard([&] {
        FormCloseQuery(canClose);
        if (canClose)
            FormClose();
    });
    if (done && canClose && !m_stayOpen)
        event->accept();
    else
        event->ignore();
    m_stayOpen = false;
}
