#pragma once
// TControlForm: the control panel, the one holder of the open function's pages. It creates one
// page per class the navigator names (on sheets without tabs), shows one page at a time, hands
// the index node to the shown page, closes all pages together and shows a breadcrumb and a
// four-panel status bar. One panel exists for the run (the global ControlForm).
#include "shell/DockFrm.h"

#include <QPointer>
#include <QVector>

#include <functional>

class QLabel;
class QStackedWidget;
class QStatusBar;
class TNormalForm;
class TControlForm;

struct TFormEntry {
    int Index = 0;
    bool Closed = false;
    QPointer<TNormalForm> Form;
};

class TFormList {
public:
    void Add(int Index, TNormalForm* Form);
    // Frees every page (later, never under a running handler) and empties the list.
    void Clear();
    void ResetClosed();
    int Count() const { return int(m_entries.size()); }
    TNormalForm* Forms(int i) const;
    TFormEntry* Items(int i);
    // True when every page is closed or gone (also for an empty list).
    bool AllClosed() const;

private:
    QVector<TFormEntry> m_entries;
};

// The handle the navigator receives with WM_REQUEST_FORMS (as LParam).
class TRequestObj {
public:
    explicit TRequestObj(TControlForm* owner) : m_owner(owner) {}
    // Creates one page per class name, page 0 first; High is the highest index to create.
    void CreatePages(const QStringList& classNames, int High);

private:
    TControlForm* m_owner;
};

class TControlForm : public TDockForm {
    Q_OBJECT
public:
    explicit TControlForm(QWidget* parent = nullptr);
    ~TControlForm() override;

    int ChildCount = 0;
    TFormList Pages;
    int ActivePageIndex = 0;
    TRequestObj Request{this};

    QWidget* pnlTop = nullptr;
    QLabel* lblPos = nullptr;
    QLabel* imgPos = nullptr;
    QLabel* lblCpn = nullptr;
    QStackedWidget* pgcControl = nullptr;
    QStatusBar* stbStatus = nullptr;

    // The path of a function node's ancestors for the breadcrumb: ";" + caption per node, nearest
    // first (the navigator's node path). Set by the main window.
    std::function<QString(int)> NodePathSource;

    // True while a function opens (from the open request until every page ran its AfterOpen):
    // a new function choice must wait, and the pages are not cleared meanwhile.
    bool IsOpening() const { return m_opening; }

    void CreatePages(const QStringList& classNames, int High);
    void AddPage(const QString& className, int Index);
    TNormalForm* PageForm(int i) const { return Pages.Forms(i); }
    int PageCount() const { return Pages.Count(); }
    void ShowAllPages();
    void RebuildIndex(const TMsgParam* MsgParam, int AParam);
    void RefreshIndexNode(const TNaviNode& Node, int Level, int Mode);
    void SelectIndexNode(const TNaviNode& Node);
    void RequestSkin(qintptr Handle);
    void FocusActivePage();
    void ShowBreadcrumb(int NodeId, int ParentId, const QString& Caption);
    // Ctrl+D/F/I/Q/S go to the shown page; true when the key counts as handled.
    bool FormShortCut(int key, Qt::KeyboardModifiers modifiers);
    void ShowLongHint(const QString& hint);
    // The text of status panel 0..3.
    QString StatusText(int panel) const;
    void SetStatusText(int panel, const QString& text);

    void AfterOpen() override;
    void QueryClose(bool& CanClose) override;
    void ClearPages() override;
    void Dispatch(int message, qintptr wParam, qintptr lParam) override;

protected:
    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    bool event(QEvent* event) override;

private:
    void CloseOtherPages(int index);

    QLabel* m_status[4] = {};
    bool m_opening = false;
};

// The panel of the run; created and freed by the main window.
extern TControlForm* ControlForm;

void ShowDataStatus(TControlForm* Panel, const QString& State, int RecNo, int Unsaved, int Count);
void ShowReadOnlyState(TControlForm* Panel);
void ShowClosedState(TControlForm* Panel);
void ShowPageInfo(TControlForm* Panel, int PageCount, int PageNo);
