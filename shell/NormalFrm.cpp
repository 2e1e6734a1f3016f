/*
 * Carries a control panel page from its construction to its close: its actions, the datum handed
 * over by the selector, its index node, its status bar and its captions. PageActivated starts
 * HandOver when the user comes from the selector; this copies the datum, restarts the index if the
 * page has levels, and ends in the page's own hooks. Index nodes arrive through Dispatch, which
 * stores CurNode before the page hears of it. Action rules are read again after triggers, node
 * changes, hand-overs and showing. FormClose reports the close to the panel, and ClosedByParent
 * tells it who asked.
 */
#include "shell/NormalFrm.h"

#include "platform/dataset/AppError.h"
#include "core/widgets/CcTab.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/ControlFrm.h"
#include "core/DataUtils.h"
#include "core/forms/FormMessages.h"
#include "shell/ShellHub.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace {

// After an action's handler ran, its page reads its rules again at once, so whoever triggered the
// action finds the others as the handler left them. Connected after the page's own handler, once.
void RefreshAfterTrigger(TNormalForm* page, QAction* action)
{
    // One action can arrive here from AddPageAction and from both loops of Constructed; the mark
    // kept in its property holds the refresh to a single connection.
    static const char* const kFollowed = "teqaRefreshesPage";
    if (action->property(kFollowed).toBool())
        return;
    action->setProperty(kFollowed, true);
    QObject::connect(action, &QAction::triggered, page, [page] { page->UpdateActions(); });
}

} // namespace

TNormalForm::TNormalForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TDockForm(AControlForm, ASheet), TActionRules(this), PageIndex(AIndex), ControlPanel(AControlForm)
{
    CopyNaviNode(CurNode, nullptr);
    CopyNaviNode(LoadedNode, nullptr);
    CcTab = new TCcTab(this);
    auto makeAction = [this](const QString& caption, const QString& hint) {
        auto* action = new QAction(caption, this);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        addAction(action);
        return action;
    };
    actClose = makeAction(QStringLiteral("关闭"), QStringLiteral("关闭"));
    // The four data actions get no handler here. A page connects its own while it is built, and
    // Constructed then puts the refresh behind it.
    actSave = makeAction(QStringLiteral("保存"), QString());
    actInsert = makeAction(QStringLiteral("增加"), QStringLiteral("增加一条记录"));
    actDelete = makeAction(QStringLiteral("删除"), QStringLiteral("删除当前记录"));
    actCancel = makeAction(QStringLiteral("取消"), QStringLiteral("取消上一步操作"));
    connect(actClose, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actCloseExecute(); }); });
}

TNormalForm::~TNormalForm() = default;

// ---- Actions

QAction* TNormalForm::AddPageAction(const QString& ACaption, const QString& AHint, std::function<void()> AHandler,
                                    TEnabledRule AEnabledWhen, const TButtonPlace& APlace)
{
    auto* action = new QAction(ACaption, this);
    action->setToolTip(AHint);
    addAction(action);
    // Qt runs slots in the order they were connected, so the handler goes first and the refresh
    // sees its results. Without a handler the refresh waits for Constructed, when the page's own
    // connection is in place.
    if (AHandler) {
        connect(action, &QAction::triggered, this, [handler = std::move(AHandler)] { UiSeams::Guard(handler); });
        RefreshAfterTrigger(this, action);
    }
    EnableWhen(action, std::move(AEnabledWhen));
    if (APlace.FuncPanel || APlace.Row)
        PlaceButton(action, APlace);
    return action;
}

QPushButton* TNormalForm::PlaceButton(QAction*, const TButtonPlace&)
{
    // AddPageAction comes here only for a place that names a row or the function panel, so a
    // default TButtonPlace never raises this. A page that wants buttons must override the method.
    throw std::logic_error("this page places no buttons of its own");
}

void TNormalForm::Constructed()
{
    // The page connected its handlers while it was built: the refresh follows them.
    for (QAction* action : actions())
        RefreshAfterTrigger(this, action);
    // Catches actions that are children of the page but were never added to it with addAction,
    // which the first loop misses.
    for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        RefreshAfterTrigger(this, action);
    FollowRules();
}

int TNormalForm::UnsavedRows(TClientDataSet* DataSet, int Pending) { return DataSet->ChangeCount() + Pending; }

void TNormalForm::ShowInsertState(TClientDataSet* DataSet)
{
    // The row being inserted counts as one pending change and one more record: with 10 rows and 2
    // logged changes the bar gets 3 unsaved and 11 rows.
    ShowDataStatus(ControlPanel, QString::fromUtf8(DataStateNames[1]), 1, UnsavedRows(DataSet, 1), DataSet->RecordCount() + 1);
}

void TNormalForm::ShowBrowseState(TClientDataSet* DataSet)
{
    if (!DataSet || !DataSet->Active()) {
        ShowClosedState(ControlPanel);
        return;
    }
    const int changes = UnsavedRows(DataSet, 0);
    const int count = DataSet->RecordCount();
    ShowDataStatus(ControlPanel, QString::fromUtf8(DataStateNames[changes > 0 ? 1 : 0]),
                   count > 0 ? DataSet->RecNo() : 0, changes, count);
}

void TNormalForm::ShowEditState(TClientDataSet* DataSet)
{
    // A row already changed and edited again is still one unsaved row.
    const bool counted = DataSet->State() == dsInsert || DataSet->UpdateStatus() != usUnmodified;
    // With 2 changes in the log, editing an untouched row shows 3 unsaved, while editing one of
    // the changed rows again still shows 2.
    const int changes = UnsavedRows(DataSet, counted ? 0 : 1);
    ShowDataStatus(ControlPanel, QString::fromUtf8(DataStateNames[changes > 0 ? 1 : 0]), DataSet->RecNo(), changes,
                   DataSet->RecordCount());
}

void TNormalForm::ShowDataSetState(TClientDataSet* DataSet)
{
    if (!ControlPanel)
        return;
    if (!DataSet || !DataSet->Active()) {
        ShowClosedState(ControlPanel);
        return;
    }
    // Tested before ReadOnlyData, so an insert is shown as such even on a read-only page. After
    // that read-only wins over changes and reports 0 unsaved whatever the log holds.
    if (DataSet->State() == dsInsert) {
        ShowInsertState(DataSet);
        return;
    }
    const int changes = UnsavedRows(DataSet, 0);
    const int count = DataSet->RecordCount();
    if (ReadOnlyData)
        ShowDataStatus(ControlPanel, QString::fromUtf8(DataStateNames[2]), DataSet->RecNo(), 0, count);
    else if (changes > 0)
        ShowDataStatus(ControlPanel, QString::fromUtf8(DataStateNames[1]), DataSet->RecNo(), changes, count);
    else if (count > 0)
        ShowDataStatus(ControlPanel, QString::fromUtf8(DataStateNames[0]), DataSet->RecNo(), 0, count);
    else
        ShowDataStatus(ControlPanel, QString::fromUtf8(DataStateNames[0]), 0, 0, 0);
}

void TNormalForm::SwitchPage()
{
    // PageParam travels as a bare address, so what it points to must stay alive until the
    // receiving page has copied it.
    if (ControlPanel)
        ControlPanel->Dispatch(WM_SWITCH_PAGE, TargetPage, reinterpret_cast<qintptr>(PageParam));
    // Lets pending paints and posted events run while clicks and keys stay queued, so the user
    // cannot start another switch inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TNormalForm::SetPanelCaption(const QString& Value)
{
    // Only the page shown names the panel: a page opened behind the selector leaves its title.
    if (ControlPanel && ControlPanel->ActivePageIndex == PageIndex)
        ControlPanel->setWindowTitle(Value);
}

QString TNormalForm::PanelCaption() const { return ControlPanel ? ControlPanel->windowTitle() : QString(); }

bool TNormalForm::CloseByParent()
{
    // Set before Close so that FormClose finds it, reports 1 instead of 0 to the panel, and clears
    // it again.
    ClosedByParent = true;
    const bool closed = Close();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return closed;
}

void TNormalForm::SetCurNode(const TNaviNode* Node) { CopyNaviNode(CurNode, Node); }

void TNormalForm::SetLoadedNode(const TNaviNode* Node) { CopyNaviNode(LoadedNode, Node); }

// Going from page 0 to page 2 hands over; going from 3 back to 2 does not, nor does the first
// activation with -1.
void TNormalForm::PageActivated(const void* AParam, int APrevPage)
{
    // Only the selector hands a page its datum; returning from another page changes nothing.
    if (APrevPage == 0 && PageIndex != 0)
        HandOver(AParam);
}

void TNormalForm::HandOver(const void* AParam)
{
    // A page that keeps a record of its selector's datum opens afresh only when handed one: a
    // link that hands nothing (a hub's own return) leaves it as it was.
    if (!AParam && !m_takeHandOver.empty())
        return;
    // When there is a record to fill, AParam is not null here, so the copies may dereference it.
    // DatumTaken and IndexLevelsFor come after and can rely on the new records.
    for (const auto& take : m_takeHandOver)
        take(AParam);
    DatumTaken();
    // A negative kind also counts as non-zero: levels of -1 throughout keep every kind but still
    // close the data and rebuild the index.
    const std::array<int, 5> levels = IndexLevelsFor();
    if (std::any_of(levels.begin(), levels.end(), [](int kind) { return kind != 0; }))
        RestartIndex(levels);
    if (const QString caption = CaptionFor(); !caption.isEmpty())
        SetPanelCaption(caption);
    // The rules are read before HandedOver, so they do not yet see what that step loads.
    UpdateActions();
    HandedOver();
}

void TNormalForm::RestartIndex(const std::array<int, 5>& ALevels)
{
    // Runs while CurNode and LoadedNode still hold the old nodes, in case the page needs them to
    // close its data.
    CloseForHandOver();
    SetCurNode(nullptr);
    SetLoadedNode(nullptr);
    int* indexLevels[] = {&IndexLevels.NaviLevel1, &IndexLevels.NaviLevel2, &IndexLevels.NaviLevel3, &IndexLevels.NaviLevel4,
                          &IndexLevels.NaviLevel5};
    // {2, -1, 0, 0, 0} sets the first level to 2, keeps the second and sets the last three to 0.
    for (int i = 0; i < 5; ++i)
        if (ALevels[i] >= 0)
            *indexLevels[i] = ALevels[i];
    // The new levels must be in place before the rebuild. IndexRebuilt is called even when there
    // is no panel.
    if (ControlPanel)
        ControlPanel->RebuildIndex(nullptr, 0);
    IndexRebuilt();
}

QString TNormalForm::CurrentSchoolYear() { return SysInfo.XN; }

QString TNormalForm::CurrentTerm() { return SysInfo.XQ; }

void TNormalForm::CompleteSchoolYear(QLineEdit* Sender)
{
    // Acts on exactly four characters, so it can be called while the user types: "200" is left
    // alone, and so is a finished "2003/2004".
    if (!Sender || Sender->text().size() != 4)
        return;
    const QString text = Sender->text();
    bool digits = true;
    // Comparing with '0' to '9' also refuses signs, which toInt would accept: "+123" has four
    // characters but is no year.
    for (const QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits) {
        // The selected text is replaced by the next key typed.
        Sender->setSelection(0, 4);
        throw AppError(QStringLiteral("学年格式不正确(正确格式如2003/2004)!"));
    }
    const int year = text.toInt();
    // Above 9998 the following year no longer has four digits.
    if (year < 1980 || year > 9998) {
        Sender->setFocus();
        Sender->setSelection(0, 4);
        throw AppError(QStringLiteral("学年不能小于1980/1981."));
    }
    // "2003" becomes "2003/2004". If the change of text calls this method again, the nine
    // characters return at once. The Return key follows only a completed year, as both errors
    // leave earlier.
    Sender->setText(QStringLiteral("%1/%2").arg(year).arg(year + 1));
    SendReturnKey(Sender);
}

void TNormalForm::Dispatch(int message, qintptr wParam, qintptr lParam)
{
    if (message == WM_INDEX_NODE) {
        const auto* node = reinterpret_cast<const TNaviNode*>(wParam);
        // Stored before NodeChanged so that the page can use the GetLevel methods there.
        // LoadedNode is not touched: the page sets it when it shows the node's data.
        SetCurNode(node);
        NodeChanged(node, int(lParam));
        UpdateActions();
        return;
    }
    TDockForm::Dispatch(message, wParam, lParam);
}

void TNormalForm::actCloseExecute()
{
    // Taking the focus makes the field being typed in lose it, so a field that commits its text on
    // focus loss has done so before Close.
    if (isVisible() && isEnabled())
        setFocus();
    Close();
}

// postEvent takes ownership of the event and returns at once; the key is handled when the event
// loop next runs.
void TNormalForm::actHelpExecute()
{
    // The main window opens the help file for F1 wherever it was pressed.
    QCoreApplication::postEvent(window(), new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
}

void TNormalForm::FormShow()
{
    if (!ControlPanel)
        return;
    ControlPanel->RequestSkin(reinterpret_cast<qintptr>(this));
    ControlPanel->ShowBreadcrumb(NodeId, ParentNodeId, NodeCaption);
}

void TNormalForm::showEvent(QShowEvent* event)
{
    TDockForm::showEvent(event);
    // Returning from a page other than the selector runs no hand-over, so the rules are read again
    // here.
    UpdateActions();
}

void TNormalForm::FormClose()
{
    TDockForm::FormClose();
    // Copied before the panel is told, as handling that message or the events after it may change
    // the flag.
    const bool byUser = !ClosedByParent;
    if (ControlPanel)
        ControlPanel->Dispatch(WM_PAGE_CLOSED, PageIndex, ClosedByParent ? 1 : 0);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A user's close that another page refused leaves the function open with this page shown.
    if (byUser && ControlPanel) {
        const TFormEntry* entry = ControlPanel->Pages.Items(PageIndex);
        if (entry && !entry->Closed)
            m_stayOpen = true;
    }
    // The next close counts as the user's unless CloseByParent sets the flag again.
    ClosedByParent = false;
}
