/*
 * Drives the two shared progress windows and locks the application's other windows while one is
 * visible. ProgressStart resets the first bar and the Cancelled flag; a step then updates the
 * display, shows the window and pumps events, so that a press of the stop button can set Cancelled
 * before the step returns it. Locking hangs on the show and hide events of both windows, which
 * share one counted InputLock. TProgressFormSink passes a transfer's calls on to ProgressForm and
 * does nothing while that window does not exist.
 */
#include "core/forms/ProgressFrm.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

TProgressForm* ProgressForm = nullptr;
TProgress2Form* Progress2Form = nullptr;

namespace {

const char* const kCaption = "请稍侯...";

// The windows disabled while a progress window is shown; nested shows share one lock.
struct InputLock {
    int depth = 0;
    // A QPointer turns null when its window is destroyed during the run, so Release can skip it.
    std::vector<QPointer<QWidget>> disabled;

    void Acquire(QWidget* progress)
    {
        // With both windows shown, depth goes 0, 1, 2 and only the first show disables anything;
        // the hides take it to 1 and then 0, and only the last one enables the windows again.
        if (depth++ > 0)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // A window that was disabled beforehand is not recorded, because Release would
            // otherwise enable something the lock never turned off.
            if (w == ProgressForm || w == Progress2Form || w == progress || !w->isEnabled())
                continue;
            w->setEnabled(false);
            disabled.emplace_back(w);
        }
        emit ProgressSignals().Shown();
    }
    void Release()
    {
        // A release without a matching acquire is ignored, which keeps depth from going below 0.
        if (depth == 0 || --depth > 0)
            return;
        for (const QPointer<QWidget>& w : disabled)
            if (w)
                w->setEnabled(true);
        // Emptied before the signal, so a slot that shows a progress window again starts with a
        // fresh list.
        disabled.clear();
        emit ProgressSignals().Hidden();
    }
};

InputLock& Lock()
{
    static InputLock lock;
    return lock;
}

// No window is locked yet when a run starts. User input therefore stays queued here, since a click
// delivered now could start another action.
void LetPendingEventsThrough() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The step runs inside a loop of the caller: repaint now, and let a press of "终止" through.
void PumpStep(QWidget* window)
{
    window->repaint();
    // Timers and queued signals are handled here as well as input, so their handlers run in the
    // middle of the caller's loop.
    QCoreApplication::processEvents();
}

void Flags(QWidget* w)
{
    w->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    w->setWindowTitle(QString::fromUtf8(kCaption));
    w->setFont(QFont(QStringLiteral("宋体"), 9));
    w->setCursor(Qt::BusyCursor);
    // Hidden before any message box or dialog, which it would cover (core/widgets/CcUi).
    w->setProperty("HideBeforeModal", true);
}

} // namespace

// ---- TProgressForm

TProgressForm::TProgressForm(QWidget* parent) : QWidget(parent)
{
    Flags(this);
    resize(353, 94);
    auto* layout = new QVBoxLayout(this);
    lblHint = new QLabel(QStringLiteral("正在备份"), this);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setTextVisible(false);
    bbtnCancel = new QPushButton(QStringLiteral("终止"), this);
    bbtnCancel->setCursor(Qt::ArrowCursor);
    connect(bbtnCancel, &QPushButton::clicked, this, &TProgressForm::bbtnCancel2Click);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(bbtnCancel);
    layout->addWidget(lblHint);
    layout->addWidget(ProgressBar);
    layout->addLayout(row);
}

TProgressForm::~TProgressForm() = default;

void TProgressForm::ProgressStart(int Max, bool ShowCancel)
{
    LetPendingEventsThrough();
    ProgressBar->setValue(0);
    // Qt draws a bar whose minimum and maximum are both 0 as a busy indicator; 100 keeps it an
    // ordinary bar.
    ProgressBar->setMaximum(Max == 0 ? 100 : Max);
    ProgressBar->setValue(0);
    bbtnCancel->setVisible(ShowCancel);
    // A stop left over from the previous run would end the new one at its first step.
    Cancelled = false;
}

bool TProgressForm::ProgressStep(int Position, const QString& Hint)
{
    const int max = ProgressBar->maximum();
    // QProgressBar ignores a value above its maximum, so the position is capped to let the bar
    // fill up.
    if (Position >= 0)
        ProgressBar->setValue(qMin(Position, max));
    // The 64-bit type keeps at * 100 from overflowing, which an int would do above 21474836.
    // Position 50 of 200 gives 25, and 1 of 3 is cut to 33.
    const qint64 at = Position >= 0 ? Position : ProgressBar->value();
    const qint64 percent = max != 0 ? at * 100 / max : 0;
    // The first step makes the window visible and so takes the lock; show() on a window already
    // visible sends no further show event.
    show();
    lblHint->setText(QStringLiteral("%1...%2%").arg(Hint).arg(percent));
    PumpStep(this);
    return Cancelled;
}

void TProgressForm::ProgressHide() { hide(); }

void TProgressForm::bbtnCancel2Click()
{
    // Hiding releases the lock through hideEvent, so the other windows are enabled before the loop
    // sees the flag. The ProgressHide that follows finds the window hidden and releases nothing
    // twice.
    hide();
    Cancelled = true;
}

void TProgressForm::showEvent(QShowEvent* event)
{
    Lock().Acquire(this);
    QWidget::showEvent(event);
}

void TProgressForm::hideEvent(QHideEvent* event)
{
    Lock().Release();
    QWidget::hideEvent(event);
}

// ---- TProgress2Form

TProgress2Form::TProgress2Form(QWidget* parent) : TDialogForm(parent)
{
    Flags(this);
    // The caller's loop keeps running while this window is up; InputLock blocks the other windows
    // in place of modality.
    setModal(false);
    resize(353, 114);
    bbtnOk->hide();
    actOk->setVisible(false);
    bbtnCancel->setText(QStringLiteral("终止"));
    bbtnCancel->setCursor(Qt::ArrowCursor);
    // Removes the connections from this button to the dialog made by the base class, so that a
    // press runs only bbtnCancelClick.
    disconnect(bbtnCancel, nullptr, this, nullptr);
    connect(bbtnCancel, &QPushButton::clicked, this, &TProgress2Form::bbtnCancelClick);

    lblHint = new QLabel(QStringLiteral("正在评分"), Body());
    lblbar1 = new QLabel(QStringLiteral("学校"), Body());
    lblbar2 = new QLabel(QStringLiteral("考生"), Body());
    lblbar1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblbar2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressBar = new QProgressBar(Body());
    ProgressBar2 = new QProgressBar(Body());
    ProgressBar->setTextVisible(false);
    ProgressBar2->setTextVisible(false);
    auto* grid = new QGridLayout;
    grid->addWidget(lblHint, 0, 0, 1, 2);
    grid->addWidget(lblbar1, 1, 0);
    grid->addWidget(ProgressBar, 1, 1);
    grid->addWidget(lblbar2, 2, 0);
    grid->addWidget(ProgressBar2, 2, 1);
    BodyLayout()->addLayout(grid);
}

TProgress2Form::~TProgress2Form() = default;

// Touches only the first bar; the second keeps its value and range until SetMax2 and ProgressStep
// change them.
void TProgress2Form::ProgressStart(int Max, bool ShowCancel)
{
    LetPendingEventsThrough();
    ProgressBar->setValue(0);
    ProgressBar->setMaximum(Max);
    ProgressBar->setValue(0);
    bbtnCancel->setVisible(ShowCancel);
    Cancelled = false;
}

void TProgress2Form::SetMax2(int Max) { ProgressBar2->setMaximum(Max); }

void TProgress2Form::SetBarCaptions(const QString& Caption1, const QString& Caption2)
{
    lblbar1->setText(Caption1);
    lblbar2->setText(Caption2);
}

bool TProgress2Form::ProgressStep(int Position1, int Position2, const QString& Hint)
{
    if (Position1 >= 0)
        ProgressBar->setValue(Position1);
    if (Position2 >= 0)
        ProgressBar2->setValue(Position2);
    if (!Hint.isEmpty())
        lblHint->setText(Hint);
    show();
    PumpStep(this);
    return Cancelled;
}

void TProgress2Form::ProgressHide() { hide(); }

void TProgress2Form::bbtnCancelClick()
{
    hide();
    Cancelled = true;
}

void TProgress2Form::showEvent(QShowEvent* event)
{
    Lock().Acquire(this);
    TDialogForm::showEvent(event);
}

void TProgress2Form::hideEvent(QHideEvent* event)
{
    Lock().Release();
    TDialogForm::hideEvent(event);
}

// ---- globals

TProgressSignals& ProgressSignals()
{
    // Built at first use and kept until the program ends, so connections to it survive
    // FreeProgressForms.
    static TProgressSignals instance;
    return instance;
}

bool ProgressWindowShown()
{
    return (ProgressForm && ProgressForm->isVisible()) || (Progress2Form && Progress2Form->isVisible());
}

void CreateProgressForms()
{
    // A repeated call keeps the existing windows. They have no parent, so FreeProgressForms has to
    // delete them.
    if (!ProgressForm)
        ProgressForm = new TProgressForm;
    if (!Progress2Form)
        Progress2Form = new TProgress2Form;
}

void FreeProgressForms()
{
    delete ProgressForm;
    ProgressForm = nullptr;
    delete Progress2Form;
    Progress2Form = nullptr;
}

void TProgressFormSink::Start(int maximum, bool showStop)
{
    if (ProgressForm)
        ProgressForm->ProgressStart(maximum, showStop);
}

bool TProgressFormSink::Step(int position, const QString& hint)
{
    // Without the window the answer is false, so a transfer simply runs on.
    return ProgressForm && ProgressForm->ProgressStep(position, hint);
}

void TProgressFormSink::Hide()
{
    if (ProgressForm)
        ProgressForm->ProgressHide();
}
