#pragma once
// TDockForm: the base of the control panel and of every page. A form lives either embedded (a
// child filling one hidden sheet of the control panel: every page) or docked (a top-level form
// the main window docks: the control panel). Forms talk through the messages of FormMessages.h;
// Dispatch is a form's window procedure. Closing runs the ask-to-save protocol: QueryClose, then
// FormCloseQuery (IsModified -> "save?" -> SaveData / CancelData), then FormClose.
#include "core/NaviNode.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>

class TControlForm;
class QCloseEvent;

class TDockForm : public QWidget {
    Q_OBJECT
public:
    // Docked mode (the control panel).
    explicit TDockForm(QWidget* parent = nullptr);
    // Embedded mode: a child of ASheet, owned by the control panel.
    TDockForm(TControlForm* AControlForm, QWidget* ASheet);
    ~TDockForm() override;

    QString ImeName;
    int NodeId = 0;
    int ParentNodeId = 0;
    QString NodeCaption;
    QWidget* Sheet = nullptr;
    bool Embedded = false;
    bool CloseRequested = false;

    // Runs after the form received its function node and was shown. A page ends it by sending
    // WM_FORM_READY to the main window exactly once.
    virtual void AfterOpen() {}
    // A close request asks here first; the base only focuses the form.
    virtual void QueryClose(bool& CanClose);
    // Saves the pending changes; raises on failure.
    virtual void SaveData() {}
    virtual void CancelData() {}
    virtual bool IsModified() { return false; }
    virtual void ClearPages() {}

    bool HasUnsavedChanges() { return IsModified(); }
    void SetNodeId(int Value) { NodeId = Value; }
    void SetParentNodeId(int Value) { ParentNodeId = Value; }
    void SetFormIme(const QString& Name);
    void ActivateIme(int Index);

    // The form's window procedure: WM_NAVI_FUNCTION and WM_SET_IME here; derived forms add theirs
    // and pass the rest on.
    virtual void Dispatch(int message, qintptr wParam, qintptr lParam);

    // Runs the whole close protocol; true when the form closed.
    bool Close();

protected:
    // The name shown in the ask-to-save box: the open function's name (the panel's caption).
    virtual QString FunctionCaption() const;
    enum class TSaveAnswer { GoOn, Cancelled, SaveFailed };
    // "<ACaption>尚未保存，需要保存吗?" with Yes, No, Cancel: Yes saves (a failure's text in AError,
    // empty for a silent abort), No cancels the changes.
    TSaveAnswer AskToSave(const QString& ACaption, QString& AError);
    // The failure's text for a message box; empty for a silent abort.
    static QString FailureText(std::exception_ptr error);
    // Runs once the form is shown for an open, before AfterOpen.
    virtual void FormShow() {}
    virtual void FormCloseQuery(bool& CanClose);
    virtual void FormClose();
    void closeEvent(QCloseEvent* event) override;

    TControlForm* m_panel = nullptr; // the owning panel of an embedded form
    // Set by FormClose when the close turned out refused after all (the panel kept the function
    // open): the form stays shown.
    bool m_stayOpen = false;
};

// The names of the screen's input methods. Named input methods do not exist on this platform, so
// the list stays empty unless a test fills it; WM_SET_IME with an index outside it changes nothing.
QStringList& ScreenImeNames();
