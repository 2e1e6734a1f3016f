#pragma once
// The two shared progress windows of long loops. A loop starts one, steps it (a step answers true
// once "终止" was pressed; the caller then ends with a silent abort) and hides it on every path.
// While a progress window is shown every other window of the application is disabled, so only
// "终止" takes input.
#include "core/forms/DialogFrm.h"
#include "core/RmtSvrDm.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QWidget {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);
    ~TProgressForm() override;

    QLabel* lblHint = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* bbtnCancel = nullptr;
    bool Cancelled = false;

    // Does not show the window; a maximum of 0 becomes 100.
    void ProgressStart(int Max, bool ShowCancel);
    // Position < 0 leaves the bar; the hint gets "...P%". True once "终止" was pressed.
    bool ProgressStep(int Position, const QString& Hint);
    void ProgressHide();
    void bbtnCancel2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class TProgress2Form : public TDialogForm {
    Q_OBJECT
public:
    explicit TProgress2Form(QWidget* parent = nullptr);
    ~TProgress2Form() override;

    QLabel* lblHint = nullptr;
    QLabel* lblbar1 = nullptr;
    QLabel* lblbar2 = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QProgressBar* ProgressBar2 = nullptr;
    bool Cancelled = false;

    // The first bar keeps a maximum of 0.
    void ProgressStart(int Max, bool ShowCancel);
    void SetMax2(int Max);
    void SetBarCaptions(const QString& Caption1, const QString& Caption2);
    // A negative position leaves its bar; a non-empty hint is shown as it is.
    bool ProgressStep(int Position1, int Position2, const QString& Hint);
    void ProgressHide();
    void bbtnCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

// Tells when the first progress window shows and the last one hides: pages switch their actions
// off and on again by it. It outlives the windows, which come and go with the session.
class TProgressSignals : public QObject {
    Q_OBJECT
signals:
    void Shown();
    void Hidden();
};
TProgressSignals& ProgressSignals();
// True while either progress window is shown.
bool ProgressWindowShown();

// The global instances, living from CreateProgressForms to FreeProgressForms.
extern TProgressForm* ProgressForm;
extern TProgress2Form* Progress2Form;
void CreateProgressForms();
void FreeProgressForms();

// ProgressForm as the file transfers of the server data module use it.
class TProgressFormSink : public IProgressSink {
public:
    void Start(int maximum, bool showStop) override;
    bool Step(int position, const QString& hint) override;
    void Hide() override;
};
