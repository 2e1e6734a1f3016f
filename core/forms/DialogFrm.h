#pragma once
// TDialogForm: the base of the client's modal dialogs. An OK/cancel frame around a body that the
// dialog fills, Enter as Tab, the input method last applied, and CheckAndRaise for the input
// checks of the OK handlers. Its actions and controls may follow rules (TActionRules): a dialog
// follows them from FollowRules (at the end of its constructor) or from its first showing.
#include "core/forms/ActionRules.h"

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QPushButton;
class QVBoxLayout;
class QWidget;
class TCcTab;

class TDialogForm : public QDialog, public TActionRules {
    Q_OBJECT
public:
    explicit TDialogForm(QWidget* parent = nullptr);
    ~TDialogForm() override;

    // The dialog's own controls go here.
    QWidget* Body() const { return m_body; }
    QVBoxLayout* BodyLayout() const { return m_bodyLayout; }

    TCcTab* CcTab = nullptr;
    // Caption "确定"; the base gives it no handler, each dialog connects its own.
    QAction* actOk = nullptr;
    QPushButton* bbtnOk = nullptr;
    QPushButton* bbtnCancel = nullptr; // "取消", rejects
    QString FormImeName;

    // Stores and applies an input method that differs from the one last applied.
    void SetFormIme(const QString& ImeName);
    // Condition true: the control (when it can take the focus) is focused and Msg is raised.
    static void CheckAndRaise(bool Condition, const QString& Msg, QWidget* Control);
    // Runs Call, a call of the server: its refusal of a code or name another record holds (the
    // text names the field) focuses Control before it is raised, as CheckAndRaise does.
    static void FocusIfTaken(QWidget* Control, const std::function<void()>& Call);

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
};
