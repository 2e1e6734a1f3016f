// The form protocol of the shell: opening a function's pages in the control panel, closing them
// (with the ask-to-save of each page), switching pages, the status bar, the page registry.
#include "platform/dataset/AppError.h"
#include "shell/ControlFrm.h"
#include "core/forms/FormMessages.h"
#include "shell/NormalFrm.h"
#include "shell/PageRegistry.h"
#include "shell/PlaceholderFrm.h"
#include "shell/ShellHub.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>

namespace {

// One log shared by the pages, the main-window receiver, the message hook and the exception hook,
// so a single comparison proves the order of steps across all of them. Tests clear it after Open
// when they want only the step under test.
QStringList Trace;

// Works by offset from WM_NAVI_FUNCTION, so the table must follow the numeric order of the
// constants: an offset of 2 gives WM_SET_IME. A number outside the table comes back as its digits.
QString MessageName(int message)
{
    static const char* names[] = {"WM_NAVI_FUNCTION", "WM_SHOW_DOCK", "WM_SET_IME", "WM_FUNCTION_CLOSED",
                                  "WM_PAGE_CLOSED", "WM_SWITCH_PAGE", "WM_REQUEST_FORMS", "WM_SHOW_INDEX",
                                  "WM_INDEX_NODE", "WM_SELECT_NODE", "WM_REFRESH_NODE", "WM_REBUILD_INDEX",
                                  "WM_EXPAND_PATH", "WM_NAVI_PANE", "WM_NAVI_FOCUS", "WM_APPLY_SKIN",
                                  "WM_OPEN_FUNCTION_ID", "WM_FORM_READY"};
    const int at = message - WM_NAVI_FUNCTION;
    // The 18 is the length of the table above and has to grow with it, or a new message is traced
    // as a bare number.
    return at >= 0 && at < 18 ? QString::fromLatin1(names[at]) : QString::number(message);
}

// What each test page does, by page index.
struct TPageBehaviour {
    // Copied into the page while it opens, so it must be set before Open. SaveFails differs: it is
    // looked up again at each save.
    bool Modified = false;
    bool SaveFails = false;
    bool OpenFails = false;
    // Runs in the middle of the page's opening, before OpenFails is looked at, which lets a test
    // send requests while the panel is still busy.
    std::function<void()> DuringOpen;
};
// Keyed by page index. An index without an entry reads as the default: an unmodified page that
// opens and saves without failing.
QMap<int, TPageBehaviour> Behaviour;

// A page that logs the calls the panel makes on it and takes its reactions from Behaviour. The
// page index in each entry tells which of several pages of this one class was called.
class TTestPage : public TNormalForm {
    Q_OBJECT
public:
    using TNormalForm::TNormalForm;
    bool Modified = false;
    QString Received; // what PageActivating copied from the parameter
    // Starts at -2 because -1 is a real answer, the one for a page activated with no page before
    // it. A page that was never activated therefore stays distinguishable.
    int PrevPage = -2;
    int ShortCut = 0;

    void AfterOpen() override
    {
        const TPageBehaviour b = Behaviour.value(PageIndex);
        Trace << QStringLiteral("open %1").arg(PageIndex);
        SetPanelCaption(NodeCaption);
        Modified = b.Modified;
        if (b.DuringOpen)
            b.DuringOpen();
        // Thrown before the ready message, so a failing page leaves "open 1" without a
        // WM_FORM_READY after it.
        if (b.OpenFails)
            throw AppError(QStringLiteral("打开失败"));
        SendToMainWindow(WM_FORM_READY);
    }
    bool IsModified() override { return Modified; }
    void SaveData() override
    {
        Trace << QStringLiteral("save %1").arg(PageIndex);
        // The entry is logged before the throw, so a failed save still shows as "save 1". Modified
        // is cleared only after a save that succeeds.
        if (Behaviour.value(PageIndex).SaveFails)
            throw AppError(QStringLiteral("保存失败"));
        Modified = false;
    }
    void CancelData() override
    {
        Trace << QStringLiteral("cancel %1").arg(PageIndex);
        Modified = false;
    }
    void PageActivating(const void* AParam) override
    {
        Trace << QStringLiteral("activating %1").arg(PageIndex);
        // The parameter is untyped, so its sender must pass something that starts with a QString.
        // The hand-over test passes a TBaseDatum to pages of this class, which works because
        // Caption is its first member. The text is copied since the pointer may belong to a local
        // of the caller.
        Received = AParam ? *static_cast<const QString*>(AParam) : QString();
    }
    void PageActivated(const void*, int APrevPage) override { PrevPage = APrevPage; }
    void DoShortCut(int AKey) override { ShortCut = AKey; }
    void NodeChanged(const TNaviNode* ANode, int AParam) override
    {
        Trace << QStringLiteral("node %1 %2").arg(ANode->Level1Name).arg(AParam);
    }
};

// What a selector hands over: a base's part and the fuller record of the page.
struct TBaseDatum {
    QString Caption;
};
// Subject lies beyond the base part, so a page handed a pointer to the base must know that the
// record behind it is this fuller one.
struct TFullDatum : TBaseDatum {
    QString Subject;
};

// A step page that takes its selector's datum, tracing each step of the hand-over.
class TStepPage : public TNormalForm {
    Q_OBJECT
public:
    TStepPage(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TNormalForm(AControlForm, AIndex, ASheet)
    {
        // Both targets are filled from the same parameter. The second call also names the base
        // type, because the sender passes a TBaseDatum pointer and the subject must still reach
        // Full.
        TakesHandOver(Base);
        TakesHandOver<TFullDatum, TBaseDatum>(Full);
    }
    TBaseDatum Base;
    TFullDatum Full;
    // One entry per index level. All zeros leaves the index as it is; otherwise a negative entry
    // keeps the present value of its level and the others are written, zero included.
    std::array<int, 5> Levels{};

protected:
    void DatumTaken() override { Trace << QStringLiteral("datum %1 %2").arg(Base.Caption, Full.Subject); }
    std::array<int, 5> IndexLevelsFor() const override { return Levels; }
    QString CaptionFor() const override { return Base.Caption; }
    // The node's level is logged here and again after the rebuild, which proves that closing still
    // sees the old node (2) while the rebuilt index has none (-1).
    void CloseForHandOver() override { Trace << QStringLiteral("close at level %1").arg(CurNode.Level); }
    void IndexRebuilt() override { Trace << QStringLiteral("rebuilt at level %1").arg(CurNode.Level); }
    // Logs the panel's title instead of the page's own caption, so the entry is right only if the
    // caption was already shown before this last step.
    void HandedOver() override { Trace << QStringLiteral("handed %1").arg(ControlPanel->windowTitle()); }
};

class Frames : public testing::Test {
protected:
    void SetUp() override
    {
        // Trace and Behaviour live outside the fixture and would otherwise carry over from the
        // test before.
        Trace.clear();
        Behaviour.clear();
        Pages().registerPage<TTestPage>();
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        panel = new TControlForm(host.get());
        ControlForm = panel;
        host->show();
        SetMainWindowReceiver([this](int message, qintptr wParam, qintptr lParam) {
            // Skin messages stay out of the log, so the exact comparisons do not depend on when a
            // skin is applied.
            if (message == WM_APPLY_SKIN)
                return;
            // Logged before the request is answered, so WM_REQUEST_FORMS stands ahead of
            // everything the new pages log. CreatePages takes the last page's index, not the
            // count: 2 for three pages.
            Trace << QStringLiteral("%1 %2").arg(MessageName(message)).arg(wParam);
            // The navigator's answer to the panel's request.
            if (message == WM_REQUEST_FORMS)
                reinterpret_cast<TRequestObj*>(lParam)->CreatePages(classes, int(classes.size()) - 1);
        });
        UiSeams::SetMessageHook([this](const UiSeams::TMessageRequest& request) {
            Trace << QStringLiteral("box %1").arg(request.Text);
            // A question the test did not expect gets Ok and still leaves its "box" entry, so it
            // shows up as a difference in the trace.
            if (answers.empty())
                return QMessageBox::Ok;
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        });
        CcUi::SetExceptionHook([](const QString& message, bool) { Trace << QStringLiteral("failure %1").arg(message); });
    }
    void TearDown() override
    {
        // The receiver and the message hook capture this fixture, so they go before the host is
        // destroyed; nothing sent during the destruction can then reach them.
        SetMainWindowReceiver({});
        UiSeams::SetMessageHook({});
        CcUi::SetExceptionHook({});
        host.reset();
        // Pages are released by deferred deletion, and no event loop runs here to carry it out, so
        // the pending deletions are delivered by hand before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ControlForm = nullptr;
    }

    // Sends the navigator's open request: 1 in the first parameter opens, 2 closes. The node is a
    // local, so the request has to be handled before HubSend returns; the tests read the results
    // straight after it.
    void Open(const QStringList& pageClasses, int nodeId = 25)
    {
        classes = pageClasses;
        TBaseTreeNode node;
        node.NodeId = nodeId;
        node.ParentId = 2;
        // The two trailing blanks are deliberate input: captions are expected to reach the page,
        // the questions and the breadcrumb without them.
        node.NodeCaption = QStringLiteral("学生登记  ");
        node.NaviLevel1 = 101;
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
    }
    // The cast is unchecked, so the index must hold a TTestPage. For a step page or a placeholder
    // the tests go through PageForm.
    TTestPage* Page(int i) const { return static_cast<TTestPage*>(panel->PageForm(i)); }
    QStringList Visible() const
    {
        QStringList shown;
        // isHidden tells whether the page itself was hidden. isVisible would also be false for a
        // page whose sheet is merely behind another, and three open pages could never read as
        // three pluses.
        for (int i = 0; i < panel->PageCount(); ++i)
            shown << (panel->PageForm(i)->isHidden() ? QStringLiteral("-") : QStringLiteral("+"));
        return shown;
    }
    QStringList ClosedMarks() const
    {
        QStringList marks;
        for (int i = 0; i < panel->PageCount(); ++i)
            marks << (panel->Pages.Items(i)->Closed ? QStringLiteral("c") : QStringLiteral("o"));
        return marks;
    }

    std::unique_ptr<QWidget> host;
    TControlForm* panel = nullptr;
    QStringList classes;
    std::deque<QMessageBox::StandardButton> answers;
};

const QStringList ThreePages = {QStringLiteral("TTestPage"), QStringLiteral("TTestPage"), QStringLiteral("TTestPage")};

TEST_F(Frames, OpeningCreatesThePagesActivatesPageZeroAndOpensEachInOrder)
{
    Open(ThreePages);
    // Page 0 is activated before any page opens. The 0 after WM_FORM_READY is the message's
    // parameter and not a page index, so it is the same for all three.
    EXPECT_EQ(Trace, QStringList({"WM_REQUEST_FORMS 25", "activating 0", "open 0", "WM_FORM_READY 0", "open 1",
                                  "WM_FORM_READY 0", "open 2", "WM_FORM_READY 0"}));
    ASSERT_EQ(panel->PageCount(), 3);
    EXPECT_EQ(Page(0)->PrevPage, -1);
    EXPECT_EQ(Page(2)->NodeId, 25);
    EXPECT_EQ(Page(2)->ParentNodeId, 2);
    EXPECT_EQ(Page(2)->NodeCaption, QStringLiteral("学生登记")); // trailing blanks go
    EXPECT_EQ(panel->pgcControl->currentIndex(), 0);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->IsOpening());
}

// The close request of the navigator against every answer of the ask-to-save.
struct TCloseCase {
    const char* Name;
    int ModifiedPage; // -1: none
    QMessageBox::StandardButton Answer;
    bool SaveFails;
    bool Closes;
    // What is logged after the close request only; the entries from opening are cleared first.
    QStringList Trace;
};

class FramesClose : public Frames, public testing::WithParamInterface<TCloseCase> {};

TEST_P(FramesClose, CloseRequestFollowsTheAnswers)
{
    const TCloseCase& c = GetParam();
    // The fields are in declaration order: modified, save fails, open fails, nothing during the
    // opening.
    if (c.ModifiedPage >= 0)
        Behaviour[c.ModifiedPage] = TPageBehaviour{true, c.SaveFails, false, {}};
    Open(ThreePages);
    Trace.clear();
    // Only one answer is queued, so a second box, such as the report of a failed save, gets Ok. In
    // the case with nothing to save it stays unused.
    answers = {c.Answer};
    HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
    EXPECT_EQ(Trace, c.Trace);
    EXPECT_EQ(panel->isVisible(), !c.Closes);
    if (c.Closes) {
        EXPECT_EQ(Visible(), QStringList({"-", "-", "-"}));
    } else {
        // The whole function stays open as it was.
        EXPECT_EQ(Visible(), QStringList({"+", "+", "+"}));
        EXPECT_EQ(ClosedMarks(), QStringList({"o", "o", "o"}));
    }
    // Checked for both outcomes: a refused close must take the flag down as well.
    EXPECT_FALSE(panel->CloseRequested);
}

const QString Ask = QStringLiteral("box 学生登记尚未保存，需要保存吗?");

// Yes saves and closes, No cancels the changes and closes, Cancel touches nothing. A failed save
// is reported in a second box and keeps the function open. The names become part of the test
// names, where googletest takes only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Answers, FramesClose,
    testing::Values(
        TCloseCase{"NothingToSave", -1, QMessageBox::Ok, false, true, {"WM_SHOW_INDEX 0", "WM_FUNCTION_CLOSED 0"}},
        TCloseCase{"Yes", 1, QMessageBox::Yes, false, true, {Ask, "save 1", "WM_SHOW_INDEX 0", "WM_FUNCTION_CLOSED 0"}},
        TCloseCase{"YesSaveFails", 1, QMessageBox::Yes, true, false, {Ask, "save 1", "box 保存失败"}},
        TCloseCase{"No", 2, QMessageBox::No, false, true, {Ask, "cancel 2", "WM_SHOW_INDEX 0", "WM_FUNCTION_CLOSED 0"}},
        TCloseCase{"Cancel", 0, QMessageBox::Cancel, false, false, {Ask}}),
    [](const testing::TestParamInfo<TCloseCase>& info) { return std::string(info.param.Name); });

TEST_F(Frames, UserClosingTheOnlyPageClosesThePanel)
{
    Open({QStringLiteral("TTestPage")});
    Trace.clear();
    Page(0)->actClose->trigger();
    // Closing from the page itself ends with WM_SHOW_DOCK, whereas the navigator's request ends
    // with WM_FUNCTION_CLOSED.
    EXPECT_EQ(Trace, QStringList({"WM_SHOW_INDEX 0", "WM_SHOW_DOCK 0"}));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(Frames, UserCloseRefusedByAnotherPageKeepsEveryPageShown)
{
    // The page being closed is page 0, which has no changes; the question comes from page 1.
    // Closing one page therefore depends on the others' answers.
    Behaviour[1] = TPageBehaviour{true, false, false, {}};
    Open(ThreePages);
    Trace.clear();
    answers = {QMessageBox::Cancel};
    Page(0)->actClose->trigger();
    EXPECT_EQ(Trace, QStringList({Ask}));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(Visible(), QStringList({"+", "+", "+"}));
    EXPECT_EQ(ClosedMarks(), QStringList({"o", "o", "o"}));
}

TEST_F(Frames, AnOpenInProgressRefusesNewRequestsAndFreesNothing)
{
    // A QPointer turns null when its page is destroyed, so it can be tested without touching freed
    // memory.
    QPointer<TNormalForm> first;
    Behaviour[1].DuringOpen = [&] {
        first = panel->PageForm(0);
        TBaseTreeNode other;
        other.NodeId = 26;
        // A close, an open of another function and a direct clearing all arrive while page 1 is
        // opening, with page 0 already open and page 2 still to come. None may take effect.
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&other));
        panel->ClearPages();
        EXPECT_TRUE(panel->IsOpening());
    };
    Open(ThreePages);
    // Without this a page wrongly queued for deletion would still exist and the check below would
    // pass.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel->PageCount(), 3);
    EXPECT_FALSE(first.isNull());
    // The filter is case-sensitive, so it picks the pages' own entries and none of the WM_ names.
    EXPECT_EQ(Trace.filter(QStringLiteral("open")), QStringList({"open 0", "open 1", "open 2"}));
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(Frames, ClearedPagesAreFreedLaterNotAtOnce)
{
    Open(ThreePages);
    QPointer<TNormalForm> page = panel->PageForm(1);
    panel->ClearPages();
    EXPECT_EQ(panel->PageCount(), 0);
    EXPECT_EQ(panel->pgcControl->count(), 0);
    // The page has left the panel but still exists, so code of the page that is still running can
    // return before the deletion is delivered.
    EXPECT_FALSE(page.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

TEST_F(Frames, AFailingPageStillLetsTheOthersOpenAndReport)
{
    Behaviour[1].OpenFails = true;
    Open(ThreePages);
    // The first entry, the request for the forms, is skipped. Page 1 logs a failure where its
    // ready message would be, and page 2 opens as usual.
    EXPECT_EQ(Trace.mid(1), QStringList({"activating 0", "open 0", "WM_FORM_READY 0", "open 1", "failure 打开失败",
                                         "open 2", "WM_FORM_READY 0"}));
}

TEST_F(Frames, SwitchPageHandsTheParameterAndShowsTheIndexByTheTarget)
{
    Open(ThreePages);
    // The target's setting decides, not that of the page being left: with it on, the index message
    // carries 1.
    Page(2)->UsesIndex = true;
    Trace.clear();
    QString param = QStringLiteral("条件");
    Page(0)->TargetPage = 2;
    Page(0)->PageParam = &param;
    Page(0)->SwitchPage();
    EXPECT_EQ(Trace, QStringList({"activating 2", "WM_SHOW_INDEX 1"}));
    EXPECT_EQ(Page(2)->Received, QStringLiteral("条件"));
    EXPECT_EQ(Page(2)->PrevPage, 0);
    EXPECT_EQ(panel->ActivePageIndex, 2);
    EXPECT_EQ(panel->pgcControl->currentIndex(), 2);

    Trace.clear();
    Page(2)->TargetPage = 3; // outside: ignored
    Page(2)->SwitchPage();
    EXPECT_TRUE(Trace.isEmpty());
    Page(2)->TargetPage = 2; // its own index: shown again
    Page(2)->SwitchPage();
    // PrevPage was 0 from the first switch, so the 2 proves that switching to itself ran the
    // activation again.
    EXPECT_EQ(Page(2)->PrevPage, 2);
}

TEST_F(Frames, AStepTakesItsSelectorsDatumInOneHandOver)
{
    Pages().registerPage<TStepPage>();
    Open({QStringLiteral("TTestPage"), QStringLiteral("TStepPage"), QStringLiteral("TTestPage")});
    auto* step = static_cast<TStepPage*>(panel->PageForm(1));
    // IndexLevels is shared state outside the fixture that SetUp does not reset, so it is saved
    // here and put back at the end.
    const TBaseTreeNode levelsBefore = IndexLevels;
    // A value found nowhere else in the test, so finding it afterwards proves that the -1 entry
    // for level 2 wrote nothing.
    IndexLevels.NaviLevel2 = 777;
    step->Levels = {108, -1, 308, 0, 0};
    TNaviNode node;
    node.Level = 2;
    // Both the current and the loaded node are put at level 2, so their fall to -1 during the
    // hand-over can be seen.
    step->SetCurNode(&node);
    step->SetLoadedNode(&node);
    TFullDatum datum;
    datum.Caption = QStringLiteral("免考登分");
    datum.Subject = QStringLiteral("语文");
    Trace.clear();
    Page(0)->TargetPage = 1;
    // The cast matters because the pointer travels as untyped: what arrives must be the address of
    // the base part, the type the step page registered.
    Page(0)->PageParam = static_cast<const TBaseDatum*>(&datum);
    Page(0)->SwitchPage();
    // Copied whole before the page's own steps; the data closed on the old node, the index
    // rebuilt with none; the caption shown before the last step.
    EXPECT_EQ(Trace, QStringList({"datum 免考登分 语文", "close at level 2", "WM_REBUILD_INDEX 0", "rebuilt at level -1",
                                  "handed 免考登分", "WM_SHOW_INDEX 0"}));
    EXPECT_EQ(step->LoadedNode.Level, -1);
    EXPECT_EQ(IndexLevels.NaviLevel1, 108);
    EXPECT_EQ(IndexLevels.NaviLevel2, 777); // a negative kind leaves its level
    EXPECT_EQ(IndexLevels.NaviLevel3, 308);
    EXPECT_EQ(IndexLevels.NaviLevel4, 0);

    // Back from another page of the function: nothing is taken, the index stays.
    datum.Subject = QStringLiteral("数学");
    // Goes through TNormalForm because the page being left may be a test page or the step page.
    // The datum is captured by reference, so each switch passes its present contents.
    const auto show = [&](int from, int to) {
        TNormalForm* page = panel->PageForm(from);
        page->TargetPage = to;
        page->PageParam = static_cast<const TBaseDatum*>(&datum);
        page->SwitchPage();
    };
    show(1, 2);
    Trace.clear();
    show(2, 1);
    // Coming from page 2 hands over nothing although a datum was passed, so the subject changed
    // meanwhile does not reach the step.
    EXPECT_EQ(Trace, QStringList({"WM_SHOW_INDEX 0"}));
    EXPECT_EQ(step->Full.Subject, QStringLiteral("语文"));

    // A step without index levels leaves the index alone.
    step->Levels = {};
    show(1, 0);
    Trace.clear();
    show(0, 1);
    // Compared with the first hand-over, the closing, the rebuild request and the step after it
    // are gone; taking the datum and the final step remain.
    EXPECT_EQ(Trace, QStringList({"datum 免考登分 数学", "handed 免考登分", "WM_SHOW_INDEX 0"}));

    // Entered from the selector with no datum (a link that hands nothing): the page keeps what it
    // was handed before and starts nothing that would read an empty record.
    show(1, 0);
    Page(0)->TargetPage = 1;
    Page(0)->PageParam = nullptr;
    Trace.clear();
    Page(0)->SwitchPage();
    EXPECT_EQ(Trace, QStringList({"WM_SHOW_INDEX 0"}));
    EXPECT_EQ(step->Full.Subject, QStringLiteral("数学"));
    IndexLevels = levelsBefore;
}

TEST_F(Frames, IndexNodeReachesOnlyTheShownPage)
{
    Open(ThreePages);
    EXPECT_EQ(Page(0)->CurNode.Level, -1);
    EXPECT_EQ(Page(0)->GetLevel1Name(), QString());
    Trace.clear();
    TNaviNode node;
    node.Level = 1;
    node.Level0Code = QStringLiteral("470101");
    node.Level1Code = QStringLiteral("4701010001");
    node.Level1Name = QStringLiteral("第一中学");
    // Here the node's pointer travels in the first parameter and the -1 in the second, which the
    // page receives as AParam. The open request carries its node in the second.
    HubSend(THubTarget::ControlPanel, WM_INDEX_NODE, reinterpret_cast<qintptr>(&node), -1);
    EXPECT_EQ(Trace, QStringList({"node 第一中学 -1"}));
    EXPECT_EQ(Page(0)->GetLevel1Code(), QStringLiteral("4701010001"));
    EXPECT_EQ(Page(1)->CurNode.Level, -1);
}

TEST_F(Frames, ShortCutsGoToTheShownPageOnlyWhileThePanelIsShown)
{
    Open(ThreePages);
    EXPECT_TRUE(panel->FormShortCut(Qt::Key_S, Qt::ControlModifier));
    // 83 is the code of the letter S. True means the key was used up; Ctrl+A and a plain S return
    // false and stay free for others.
    EXPECT_EQ(Page(0)->ShortCut, 83);
    EXPECT_FALSE(panel->FormShortCut(Qt::Key_A, Qt::ControlModifier));
    EXPECT_FALSE(panel->FormShortCut(Qt::Key_S, Qt::NoModifier));
    // Reset so that the 83 left by Ctrl+S cannot be taken for an effect of the key sent while the
    // panel is hidden.
    Page(0)->ShortCut = 0;
    panel->hide();
    EXPECT_TRUE(panel->FormShortCut(Qt::Key_D, Qt::ControlModifier)); // swallowed
    EXPECT_EQ(Page(0)->ShortCut, 0);
}

TEST_F(Frames, StatusBarTexts)
{
    // The numbers are the current record, the unsaved records and the total, in that order: 3, 2,
    // 10 reads as record 3 of 10 with 2 unsaved.
    ShowDataStatus(panel, QStringLiteral("修改"), 3, 2, 10);
    EXPECT_EQ(panel->StatusText(0), QStringLiteral("数据状态: 修改"));
    EXPECT_EQ(panel->StatusText(1), QStringLiteral("共10条，当前第3条"));
    EXPECT_EQ(panel->StatusText(2), QStringLiteral("未保存记录: 2"));
    // The page count uses the same cell as the unsaved count, so it replaces that text.
    ShowPageInfo(panel, 5, 2);
    EXPECT_EQ(panel->StatusText(2), QStringLiteral("共5页,当前第2页"));
    ShowClosedState(panel);
    EXPECT_EQ(panel->StatusText(0), QStringLiteral("数据状态: 关闭"));
}

TEST_F(Frames, BreadcrumbRunsFromTheRootDown)
{
    // The source lists the nearest folder first with a separator in front, and the label shows the
    // reverse, ending in the page's caption. It answers for id 2, the parent that Open sets, and
    // must be in place before Open.
    panel->NodePathSource = [](int id) { return id == 2 ? QStringLiteral(";学籍管理;学生档案") : QString(); };
    Open({QStringLiteral("TTestPage")});
    EXPECT_EQ(panel->lblCpn->text(), QStringLiteral("学生档案 > 学籍管理 > 学生登记"));
    // A top folder's page has no path above it: its own caption, not the last page's path.
    panel->ShowBreadcrumb(1, 0, QStringLiteral("学校管理"));
    EXPECT_EQ(panel->lblCpn->text(), QStringLiteral("学校管理"));
}

TEST_F(Frames, UnregisteredClassOpensAPlaceholderThatReportsReady)
{
    Open({QStringLiteral("TXsKNBZManForm"), QStringLiteral("TTestPage")});
    auto* placeholder = qobject_cast<TPlaceholderForm*>(panel->PageForm(0));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->ClassName(), QStringLiteral("TXsKNBZManForm"));
    EXPECT_TRUE(placeholder->UsesIndex); // the function has index levels
    // Two entries for two pages: the placeholder reports ready just as a real page does.
    EXPECT_EQ(Trace.count(QStringLiteral("WM_FORM_READY 0")), 2);
    EXPECT_NE(dynamic_cast<TTestPage*>(panel->PageForm(1)), nullptr);
    EXPECT_TRUE(Pages().isRegistered(QStringLiteral("TTestPage")));
    EXPECT_FALSE(Pages().isRegistered(QStringLiteral("TXsKNBZManForm")));
}

TEST(FramesSchoolYear, CompleteSchoolYear)
{
    struct Case {
        const char* Typed;
        const char* After;
        // Null means the text is accepted without an exception.
        const char* Error;
    };
    // Four digits from 1980 on gain the following year, 2008 becoming 2008/2009. Four characters
    // with a letter fail on the format, and a text of five is left alone without an error.
    const Case cases[] = {
        {"2008", "2008/2009", nullptr},
        {"1980", "1980/1981", nullptr},
        {"1979", "1979", "学年不能小于1980/1981."},
        {"9999", "9999", "学年不能小于1980/1981."},
        {"20a8", "20a8", "学年格式不正确(正确格式如2003/2004)!"},
        {"20088", "20088", nullptr},
    };
    for (const Case& c : cases) {
        QLineEdit edit;
        edit.setText(QString::fromUtf8(c.Typed));
        QString error;
        try {
            TNormalForm::CompleteSchoolYear(&edit);
        } catch (const AppError& e) {
            error = e.message();
            // After a refusal the whole text is selected, so the user's next typing replaces it.
            EXPECT_EQ(edit.selectedText(), edit.text()) << c.Typed;
        }
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.After)) << c.Typed;
        EXPECT_EQ(error, c.Error ? QString::fromUtf8(c.Error) : QString()) << c.Typed;
    }
}

} // namespace

#include "frames_tests.moc"
