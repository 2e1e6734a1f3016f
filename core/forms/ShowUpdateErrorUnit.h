#pragma once
// The dialog for one row of a change set that the server rejected: the error code's text, the
// server's own message and, for a few codes, a remedy. The row is always skipped: it stays in the
// change log and the save ends silently.
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TRemoteServerDataModule;

// Captions of the reconcile actions skip, abort, merge, correct, cancel, refresh.
inline constexpr const char* ReconcileActionNames[6] = {"忽略", "退出", "合并", "纠正", "取消", "更新"};

// The text of a reconcile error code; "数据更新未知错误。" for a code without one.
QString ReconcileErrorText(int ErrorCode);
// The remedy of a code; empty for codes without one.
QString ReconcileRemedyText(int ErrorCode);

class TShowUpdateErrorForm : public QDialog {
    Q_OBJECT
public:
    explicit TShowUpdateErrorForm(QWidget* parent = nullptr);

    QLabel* LabelErrorCode = nullptr;
    QPlainTextEdit* MemoErrorInfo = nullptr;
    QPlainTextEdit* MemoHowDo = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel* LabelSendEmail = nullptr;
    QComboBox* ComboBoxAction = nullptr;
    TReconcileAction Action = raSkip;

    void FormShow();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Shows the dialog for one rejected row and returns the action chosen (always skip: the action
// box is hidden and its first entry selected).
TReconcileAction ShowReconcileError(int ErrorCode, const QString& Message);

// A row the server's rules refused: its message as a plain warning, then the cursor in the
// control of the field the message names (when one is shown). The row is skipped.
TReconcileAction ShowRuleRefusal(TClientDataSet& DataSet, const QString& Message);

// The server data module's per-row callback of SaveClientData: a rule's refusal goes to
// ShowRuleRefusal, a row held back for another row's failure passes silently, the rest goes to
// ShowReconcileError.
void InstallReconcileDialog(TRemoteServerDataModule& Module);
