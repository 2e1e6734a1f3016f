/*
 * Builds the OK/cancel frame that derived dialogs fill and keeps its exits in step. The OK button
 * mirrors actOk and triggers it under UiSeams::Guard, while the cancel button, Escape and the
 * window's close box first ask RunBehind. The static helpers serve OK handlers: they move the
 * focus to the field at fault and then let the AppError travel on.
 */
#include "core/forms/DialogFrm.h"

#include "platform/dataset/AppError.h"
#include "core/widgets/CcTab.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/TitleWidth.h"
#include "protocol/Shell.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TDialogForm::TDialogForm(QWidget* parent) : QDialog(parent), TActionRules(this, ProgressShown())
{
    setFont(QFont(QStringLiteral("宋体"), 9));
    resize(289, 281);
    auto* outer = new QVBoxLayout(this);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body, 1);

    actOk = new QAction(QStringLiteral("确定"), this);
    bbtnOk = new QPushButton(actOk->text(), this);
    bbtnOk->setObjectName(QStringLiteral("bbtnOk"));
    bbtnOk->setDefault(true);
    connect(bbtnOk, &QPushButton::clicked, this, [this] {
        if (actOk->isEnabled())
            UiSeams::Guard([this] { actOk->trigger(); });
    });
    // The button is not bound to the action by Qt, so a change of actOk's text, enabled state or
    // visibility reaches it only through this signal.
    connect(actOk, &QAction::changed, this, [this] {
        bbtnOk->setText(actOk->text());
        bbtnOk->setEnabled(actOk->isEnabled());
        bbtnOk->setVisible(actOk->isVisible());
    });
    bbtnCancel = new QPushButton(QStringLiteral("取消"), this);
    bbtnCancel->setObjectName(QStringLiteral("bbtnCancel"));
    connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbtnOk);
    buttons->addWidget(bbtnCancel);
    outer->addLayout(buttons);

    CcTab = new TCcTab(this);
}

TDialogForm::~TDialogForm() = default;

void TDialogForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A narrow dialog would have its caption cut by the frame.
    const int needed = CcUi::WindowWidthForTitle(*this, windowTitle());
    // Only ever widens: with a width of 289 and 340 needed the dialog becomes 340, but a maximum
    // width below 340 leaves it alone.
    if (width() < needed && maximumWidth() >= needed)
        resize(needed, height());
    FollowRules();
}

void TDialogForm::reject()
{
    // Escape and the cancel button both arrive here; while RunBehind returns true the dialog stays
    // open.
    if (!RunBehind())
        QDialog::reject();
}

void TDialogForm::closeEvent(QCloseEvent* event)
{
    // Before a dialog's own reject, which may ask a question first.
    if (RunBehind())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TDialogForm::SetFormIme(const QString& ImeName)
{
    // Only the name is kept: an input method cannot be chosen by name on this desktop (README,
    // "What it does not do"); the edits steer the desktop's own (MarkEditInput).
    if (ImeName == FormImeName)
        return;
    FormImeName = ImeName;
}

namespace {

void FocusWhenAble(QWidget* Control)
{
    if (Control && Control->isVisible() && Control->isEnabled() && Control->focusPolicy() != Qt::NoFocus)
        Control->setFocus();
}

} // namespace

void TDialogForm::CheckAndRaise(bool Condition, const QString& Msg, QWidget* Control)
{
    if (!Condition)
        return;
    // The focus moves first, because the throw leaves the function.
    FocusWhenAble(Control);
    throw AppError(Msg);
}

void TDialogForm::FocusIfTaken(QWidget* Control, const std::function<void()>& Call)
{
    try {
        Call();
    } catch (const AppError& e) {
        // Other error classes leave the focus where it is; the bare rethrow keeps the original
        // exception with its class and text.
        if (e.errorClass() == QLatin1String(protocol::usererror::ValueTaken))
            FocusWhenAble(Control);
        throw;
    }
}
