#pragma once
// The code-table hint window: while the user types into a code edit, a small stay-on-top window
// beside the form lists the rows of the edit's code table as the typing filters them; a double
// click takes the current row into the edit. Users may add rows to, or delete rows from, a code
// table that they are allowed to maintain. TCcHintWnd is the non-visual component a form owns and
// the edits drive; it owns one THintForm. The window never takes the keyboard focus, so the edit
// keeps it while the window is shown or clicked.
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class TCcCustomEdit;
class TDataSource;
class THlSortDBGrid;

// A label that answers a click (the hand-cursor labels of the hint window).
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit TClickLabel(const QString& text, QWidget* parent = nullptr);
    std::function<void()> OnClick;
    // What a click does: OnClick, with a failure handed to the central handler.
    void Click();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class THintForm : public QWidget {
    Q_OBJECT
public:
    explicit THintForm(QWidget* parent = nullptr);

    THlSortDBGrid* dbgHint() const { return m_grid; }
    QWidget* pnlFunction() const { return m_pnlFunction; }
    TClickLabel* lblAdd() const { return m_lblAdd; }
    TClickLabel* lblDel() const { return m_lblDel; }
    TClickLabel* lblHelp() const { return m_lblHelp; }

    // The edit that receives a chosen row (only a code edit).
    TCcCustomEdit* TargetEdit() const { return m_target; }
    void SetTargetEdit(TCcCustomEdit* edit) { m_target = edit; }
    QString TableDisplayName() const { return m_tableName; }

    // Stores the screen rectangles, places the window and shows it when it has open data (hides
    // it when it has none). keepClear: the form's other controls, which the window covers only
    // where no place beside the edit leaves them all free.
    void PlaceBeside(const QRect& controlRect, const QRect& formRect, const QList<QRect>& keepClear = {});
    void Reposition();
    int RequiredWidth();
    bool HasActiveData() const;

    void FormShow();
    void dbgHintDblClick();
    void lblAddClick();
    void lblDelClick();
    void lblHelpClick();

protected:
    void showEvent(QShowEvent* event) override;
    // A modal window (a message, a dialog) blocks it: it steps aside, for it stays on top and
    // would hide the message, and comes back when the modal window has gone.
    bool event(QEvent* event) override;
public:
    void setVisible(bool visible) override;

private:
    bool m_hiddenForModal = false;
    void RefreshTable(const QString& code);
    QString TableCode() const;

    THlSortDBGrid* m_grid;
    QWidget* m_pnlFunction;
    TClickLabel* m_lblAdd;
    TClickLabel* m_lblDel;
    TClickLabel* m_lblHelp;
    QRect m_controlRect;
    QRect m_formRect;
    QList<QRect> m_keepClear;
    QPointer<TCcCustomEdit> m_target;
    QString m_tableName;
};

class TCcHintWnd : public QObject {
    Q_OBJECT
public:
    explicit TCcHintWnd(QObject* owner = nullptr);
    ~TCcHintWnd() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    QWidget* HintControl() const { return m_hintControl; }
    void SetHintControl(QWidget* control);
    QFont Font() const;
    void SetFont(const QFont& font);
    THintForm* Form() const { return m_form; }

    // Places the window beside the hint control; false without a control or parent form.
    bool UpdatePosition();
    bool Visible() const;
    void SetVisible(bool visible);
    void Hide() { SetVisible(false); }

protected:
    // The window goes away with the form it belongs to.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WatchForm(QWidget* form);

    THintForm* m_form;
    QPointer<QWidget> m_hintControl;
    QPointer<QWidget> m_parentForm;
};
