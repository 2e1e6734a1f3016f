#include "shell/ControlFrm.h"

#include "core/OpenFunction.h"
#include "core/forms/FormMessages.h"
#include "shell/NormalFrm.h"
#include "shell/PageRegistry.h"
#include "shell/SharedPaletteStyle.h"
#include "shell/ShellHub.h"
#include "core/forms/UiSeams.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmapCache>
#include <QPointer>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QVBoxLayout>

#ifdef __GLIBC__
#include <malloc.h>
#endif

TControlForm* ControlForm = nullptr;

// ---- TFormList

void TFormList::Add(int Index, TNormalForm* Form) { m_entries.push_back(TFormEntry{Index, false, Form}); }

void TFormList::Clear()
{
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        if (it->Form) {
            it->Form->hide();
            it->Form->deleteLater();
        }
    }
    m_entries.clear();
}

void TFormList::ResetClosed()
{
    for (auto& entry : m_entries)
        entry.Closed = false;
}

TNormalForm* TFormList::Forms(int i) const
{
    return i >= 0 && i < m_entries.size() ? m_entries[i].Form.data() : nullptr;
}

TFormEntry* TFormList::Items(int i) { return i >= 0 && i < m_entries.size() ? &m_entries[i] : nullptr; }

bool TFormList::AllClosed() const
{
    // A page that no longer exists holds nothing to save.
    return std::all_of(m_entries.begin(), m_entries.end(),
                       [](const TFormEntry& e) { return e.Closed || e.Form.isNull(); });
}

void TRequestObj::CreatePages(const QStringList& classNames, int High)
{
    if (m_owner)
        m_owner->CreatePages(classNames, High);
}

// ---- TControlForm

namespace {
// The style keeps frames and backgrounds it drew, per size, in the pixmap cache (10 MB by default).
// Pages of many sizes come and go here all day, so the cache filled round after round; at this
// size a few more backgrounds are drawn again.
constexpr int kPixmapCacheKB = 1024;
} // namespace

TControlForm::TControlForm(QWidget* parent) : TDockForm(parent)
{
    QPixmapCache::setCacheLimit(kPixmapCacheKB);
    // So that a page opened again meets the frames its first open drew instead of adding its own.
    teqa::SharedPaletteStyle::install();
    setObjectName(QStringLiteral("ControlForm"));
    setWindowTitle(QStringLiteral("控制面板"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(6, 3, 6, 3);
    imgPos = new QLabel(QStringLiteral("▶"), pnlTop);
    lblPos = new QLabel(QStringLiteral("您的位置:"), pnlTop);
    lblCpn = new QLabel(pnlTop);
    lblCpn->setObjectName(QStringLiteral("lblCpn"));
    top->addWidget(imgPos);
    top->addWidget(lblPos);
    top->addWidget(lblCpn, 1);
    layout->addWidget(pnlTop);

    pgcControl = new QStackedWidget(this);
    pgcControl->setObjectName(QStringLiteral("pgcControl"));
    layout->addWidget(pgcControl, 1);

    stbStatus = new QStatusBar(this);
    stbStatus->setObjectName(QStringLiteral("stbStatus"));
    stbStatus->setSizeGripEnabled(false);
    const int stretch[4] = {0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        m_status[i] = new QLabel(stbStatus);
        m_status[i]->setMinimumWidth(i < 3 ? 140 : 0);
        stbStatus->addPermanentWidget(m_status[i], stretch[i]);
    }
    layout->addWidget(stbStatus);

    // The navigator reaches the panel through the hub (open/close requests, input method, node).
    SetHubReceiver(THubTarget::ControlPanel, [this](int message, qintptr wParam, qintptr lParam) {
        Dispatch(message, wParam, lParam);
    });
}

TControlForm::~TControlForm()
{
    SetHubReceiver(THubTarget::ControlPanel, {});
    m_opening = false;
    Pages.Clear();
    if (ControlForm == this)
        ControlForm = nullptr;
}

void TControlForm::CreatePages(const QStringList& classNames, int High)
{
    for (int i = 0; i <= High && i < classNames.size(); ++i)
        AddPage(classNames.at(i), i);
    if (PageCount() == 0)
        return;
    ActivePageIndex = 0;
    pgcControl->setCurrentIndex(0);
    if (TNormalForm* page = PageForm(0)) {
        page->PageActivating(nullptr);
        const QPointer<TNormalForm> shown(page);
        page->PageActivated(nullptr, -1);
        if (shown)
            shown->UpdateActions();
    }
}

void TControlForm::AddPage(const QString& className, int Index)
{
    auto* sheet = new QWidget(pgcControl);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    pgcControl->addWidget(sheet);
    TNormalForm* page = ::Pages().create(className, this, Index, sheet);
    Pages.Add(Index, page);
}

void TControlForm::ShowAllPages()
{
    for (int i = 0; i < Pages.Count(); ++i)
        if (TNormalForm* page = Pages.Forms(i))
            page->show();
}

void TControlForm::RebuildIndex(const TMsgParam* MsgParam, int AParam)
{
    PostToMainWindow(WM_REBUILD_INDEX, reinterpret_cast<qintptr>(MsgParam), AParam);
}

void TControlForm::RefreshIndexNode(const TNaviNode& Node, int Level, int Mode)
{
    TNaviNode copy = Node;
    copy.Level = Level;
    PostToMainWindow(WM_REFRESH_NODE, reinterpret_cast<qintptr>(&copy), Mode);
}

void TControlForm::SelectIndexNode(const TNaviNode& Node)
{
    const TNaviNode copy = Node;
    PostToMainWindow(WM_SELECT_NODE, reinterpret_cast<qintptr>(&copy), 0);
}

void TControlForm::RequestSkin(qintptr Handle) { PostToMainWindow(WM_APPLY_SKIN, Handle, 0); }

void TControlForm::FocusActivePage()
{
    if (!isVisible() || PageCount() == 0)
        return;
    // The focus comes from a floating navigator too: the page's window comes forward with it.
    if (!window()->isActiveWindow())
        window()->activateWindow();
    if (QWidget* sheet = pgcControl->currentWidget(); sheet && sheet->isEnabled())
        sheet->setFocus();
}

void TControlForm::ShowBreadcrumb(int NodeId, int ParentId, const QString& Caption)
{
    Q_UNUSED(NodeId);
    const QString path = NodePathSource ? NodePathSource(ParentId) : QString();
    // A page without a path above it (a top folder) shows its caption alone, never the path of
    // the page shown before it.
    QString text;
    if (!path.isEmpty()) {
        QStringList parts = path.mid(path.startsWith(u';') ? 1 : 0).split(u';', Qt::SkipEmptyParts);
        std::reverse(parts.begin(), parts.end());
        for (const QString& part : parts)
            text += part + QStringLiteral(" > ");
    }
    lblCpn->setText(text + Caption);
}

bool TControlForm::FormShortCut(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier))
        return false;
    if (key != Qt::Key_D && key != Qt::Key_F && key != Qt::Key_I && key != Qt::Key_Q && key != Qt::Key_S)
        return false;
    if (isVisible() && PageCount() > 0)
        if (TNormalForm* page = PageForm(ActivePageIndex))
            page->DoShortCut(key); // Qt's letter keys are their upper-case character codes
    return true;
}

void TControlForm::ShowLongHint(const QString& hint)
{
    // The long part of a hint follows the first "|".
    const int bar = hint.indexOf(u'|');
    SetStatusText(3, bar >= 0 ? hint.mid(bar + 1) : hint);
}

QString TControlForm::StatusText(int panel) const
{
    return panel >= 0 && panel < 4 ? m_status[panel]->text() : QString();
}

void TControlForm::SetStatusText(int panel, const QString& text)
{
    if (panel >= 0 && panel < 4)
        m_status[panel]->setText(text);
}

void TControlForm::AfterOpen()
{
    TDockForm::AfterOpen();
    // Calls to another county's server that name no function of their own serve this one.
    teqa::setOpenFunction(NodeId);
    SendToMainWindow(WM_REQUEST_FORMS, NodeId, reinterpret_cast<qintptr>(&Request));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TControlForm::QueryClose(bool& CanClose)
{
    TDockForm::QueryClose(CanClose);
    for (int i = 0; i < Pages.Count(); ++i) {
        QPointer<TNormalForm> page = Pages.Forms(i);
        if (!page)
            break;
        page->CloseByParent();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    CanClose = Pages.AllClosed();
    if (!CanClose) {
        Pages.ResetClosed();
        ShowAllPages();
    }
}

void TControlForm::ClearPages()
{
    // Never under an open in progress: its handlers still run on these pages.
    if (m_opening)
        return;
    Pages.Clear();
    const bool closing = pgcControl->count() > 0;
    while (pgcControl->count() > 0) {
        QWidget* sheet = pgcControl->widget(pgcControl->count() - 1);
        pgcControl->removeWidget(sheet);
        sheet->hide();
        sheet->deleteLater();
    }
    ActivePageIndex = 0;
#ifdef __GLIBC__
    // What the closed function's pages held goes back to the system once their deletion has run:
    // the allocator would otherwise keep it, and a day of functions would grow the client.
    if (closing)
        QTimer::singleShot(0, this, [] { malloc_trim(0); });
#endif
}

void TControlForm::Dispatch(int message, qintptr wParam, qintptr lParam)
{
    switch (message) {
    case WM_NAVI_FUNCTION:
        if (wParam == 1) {
            if (m_opening)
                return;
            struct Opening {
                bool& flag;
                explicit Opening(bool& f) : flag(f) { flag = true; }
                ~Opening() { flag = false; }
            } opening(m_opening);
            TDockForm::Dispatch(message, wParam, lParam);
            for (int i = 0; i < Pages.Count(); ++i) {
                QPointer<TNormalForm> page = Pages.Forms(i);
                if (!page)
                    break;
                // Each page reports once: ready, or its failure through the central handler, so
                // one failing page neither keeps the others closed nor the function tree disabled.
                UiSeams::Guard([&] { page->Dispatch(WM_NAVI_FUNCTION, 1, lParam); });
            }
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        } else if (wParam == 2) {
            if (m_opening)
                return;
            TDockForm::Dispatch(message, wParam, lParam);
        }
        return;
    case WM_PAGE_CLOSED: {
        TFormEntry* entry = Pages.Items(int(wParam));
        if (!entry)
            return;
        entry->Closed = true;
        if (lParam == 0)
            CloseOtherPages(int(wParam));
        return;
    }
    case WM_SWITCH_PAGE: {
        const int target = int(wParam);
        if (target < 0 || target >= pgcControl->count())
            return;
        TNormalForm* page = PageForm(target);
        if (!page)
            return;
        const int previous = ActivePageIndex;
        ActivePageIndex = target;
        pgcControl->setCurrentIndex(target);
        const void* param = reinterpret_cast<const void*>(lParam);
        page->PageActivating(param);
        const QPointer<TNormalForm> shown(page);
        page->PageActivated(param, previous);
        // The page's actions as the switch left them, whatever its activation did.
        if (shown)
            shown->UpdateActions();
        SendToMainWindow(WM_SHOW_INDEX, page->UsesIndex ? 1 : 0, 0);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    case WM_INDEX_NODE:
        if (TNormalForm* page = PageForm(ActivePageIndex)) {
            page->Dispatch(message, wParam, lParam);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return;
    case WM_SET_IME:
        for (int i = 0; i < Pages.Count(); ++i)
            if (TNormalForm* page = Pages.Forms(i))
                page->Dispatch(message, wParam, lParam);
        return;
    default:
        TDockForm::Dispatch(message, wParam, lParam);
    }
}

void TControlForm::CloseOtherPages(int index)
{
    for (int i = 0; i < Pages.Count(); ++i) {
        if (i == index)
            continue;
        QPointer<TNormalForm> page = Pages.Forms(i);
        if (!page)
            break;
        page->CloseByParent();
    }
    if (Pages.AllClosed()) {
        Close();
    } else {
        Pages.ResetClosed();
        ShowAllPages();
    }
}

void TControlForm::FormShow() { RequestSkin(reinterpret_cast<qintptr>(this)); }

void TControlForm::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
    if (!Pages.AllClosed())
        QueryClose(CanClose);
    if (CanClose)
        TDockForm::FormCloseQuery(CanClose);
}

bool TControlForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        ShowLongHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return TDockForm::event(event);
}

// ---- Status bar

void ShowDataStatus(TControlForm* Panel, const QString& State, int RecNo, int Unsaved, int Count)
{
    if (!Panel)
        return;
    Panel->SetStatusText(0, QStringLiteral("数据状态: ") + State);
    Panel->SetStatusText(1, QStringLiteral("共%1条，当前第%2条").arg(Count).arg(RecNo));
    Panel->SetStatusText(2, QStringLiteral("未保存记录: %1").arg(Unsaved));
}

void ShowReadOnlyState(TControlForm* Panel) { ShowDataStatus(Panel, QStringLiteral("只读"), 0, 0, 0); }

void ShowClosedState(TControlForm* Panel) { ShowDataStatus(Panel, QStringLiteral("关闭"), 0, 0, 0); }

void ShowPageInfo(TControlForm* Panel, int PageCount, int PageNo)
{
    if (Panel)
        Panel->SetStatusText(2, QStringLiteral("共%1页,当前第%2页").arg(PageCount).arg(PageNo));
}
