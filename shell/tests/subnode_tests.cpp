// The folder page (the child functions of a folder as links, on its own copy of the function
// rows) and the record dialog.
#include "shell/tests/navi_fixture.h"

#include "shell/ControlFrm.h"
#include "shell/MainBFrm.h"
#include "shell/PageRegistry.h"
#include "shell/ShowRecordFrm.h"
#include "shell/SubNodeSelectFrm.h"
#include "core/forms/UiSeams.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Its own namespace: the test files of a binary are compiled together.
namespace subnode_tests {

namespace {

// One function row as a test writes it. Parent is the Id of the folder the row hangs under, 0 at
// the top, and Caption is UTF-8, decoded when the row is stored.
struct TRow {
    int Id;
    const char* Caption;
    int Parent;
    QString Explain;
};

// Function rows as "login_open_main_node" gives them.
void FillRows(TClientDataSet& ds, const QList<TRow>& rows)
{
    // Closing and clearing the definitions first means a data set that is already open or already
    // defined starts again with just these four fields.
    ds.Close();
    ds.FieldDefs().Clear();
    ds.FieldDefs().Add(QStringLiteral("CPN_ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("CPN_NM"), ftString, 60);
    ds.FieldDefs().Add(QStringLiteral("PARENT_FOLDER_ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("EXPLAIN"), ftString, 200);
    ds.CreateDataSet();
    for (const TRow& r : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("CPN_ID"))->SetAsString(QString::number(r.Id));
        ds.FieldByName(QStringLiteral("CPN_NM"))->SetAsString(QString::fromUtf8(r.Caption));
        ds.FieldByName(QStringLiteral("PARENT_FOLDER_ID"))->SetAsString(QString::number(r.Parent));
        ds.FieldByName(QStringLiteral("EXPLAIN"))->SetAsString(r.Explain);
        ds.Post();
    }
    // The appended rows become the base data and not pending inserts. First is needed because
    // appending leaves the cursor on the last row.
    ds.MergeChangeLog();
    ds.First();
}

// A folder page opened in a control panel the way the navigator opens a function.
class SubNodePage : public testing::Test {
protected:
    void SetUp() override
    {
        // The global module pointer is swapped before any page is made, so pages opened by a test
        // see this fixture's rows; TearDown puts the old one back.
        savedModule = NaviDataModule;
        NaviDataModule = &module;
        registerShellPages(Pages());
        host = std::make_unique<QWidget>();
        host->resize(800, 600);
        panel = new TControlForm(host.get());
        host->show();
        // Installed last, so nothing sent while the panel is built and shown lands in toMain.
        SetMainWindowReceiver([this](int message, qintptr wParam, qintptr lParam) {
            // Skin messages are dropped before they are recorded, which lets a test compare toMain
            // with an exact list.
            if (message == WM_APPLY_SKIN)
                return;
            toMain << message;
            if (message == WM_OPEN_FUNCTION_ID)
                openedId = int(wParam);
            // A page request is answered on the spot: lParam carries the request object, and the
            // folder page is created from it before the receiver returns, so Open can fetch page 0
            // right after its send.
            if (message == WM_REQUEST_FORMS)
                reinterpret_cast<TRequestObj*>(lParam)->CreatePages({QLatin1String(kSubNodeSelectForm)}, 0);
        });
    }
    void TearDown() override
    {
        // The receiver goes first because its lambda captures this fixture. Deferred deletions are
        // then run while NaviDataModule still points at the fixture's module, so a page that dies
        // late does not meet the restored one.
        SetMainWindowReceiver({});
        host.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NaviDataModule = savedModule;
    }
    TSubNodeSelectForm* Open(int nodeId, const QString& caption)
    {
        // The node lives on this stack frame and only its address is sent, so the pointer must not
        // be used after Open returns. The cast below gives null for a form of another class, which
        // is why callers check the page first.
        TBaseTreeNode node;
        node.NodeId = nodeId;
        node.NodeCaption = caption;
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
        return qobject_cast<TSubNodeSelectForm*>(panel->PageForm(0));
    }

    TNaviDataModule module;
    TNaviDataModule* savedModule = nullptr;
    std::unique_ptr<QWidget> host;
    // Created with host as its parent, so it must not be used once TearDown has reset host.
    TControlForm* panel = nullptr;
    // Message numbers in order of arrival. They add up over a whole test, so a test that counts
    // one step clears the list first.
    QList<int> toMain;
    // The function id from the latest WM_OPEN_FUNCTION_ID, or 0 while none has come.
    int openedId = 0;
};

QStringList Texts(const QList<QLabel*>& labels)
{
    QStringList texts;
    for (const QLabel* l : labels)
        texts << l->text();
    return texts;
}

} // namespace

TEST_F(SubNodePage, ListsTheChildrenInOrderOnItsOwnCopyOfTheRows)
{
    // Folder 2 has the children 20, 22 and 21, in row order and not in order of number. Row 3 is
    // another top-level folder, and 201 hangs under 20, so a page that listed grandchildren would
    // show four links.
    FillRows(module.cdsMainNode, {{2, "学生管理", 0, QStringLiteral("学生的档案")},
                                  {20, "学生基本信息登记", 2, QStringLiteral("登记学生的基本信息")},
                                  {3, "学籍异动", 0, QString()},
                                  {22, "学生体检", 2, QString()},
                                  {201, "照片", 20, QStringLiteral("不是直接的子功能")},
                                  {21, "奖励处分", 2, QStringLiteral("奖励与处分")}});
    // The caption ends in two spaces, and the window title checked further down has none.
    TSubNodeSelectForm* page = Open(2, QStringLiteral("学生管理  "));
    ASSERT_NE(page, nullptr);

    ASSERT_EQ(page->Links.size(), 3);
    EXPECT_EQ(Texts(page->Links), (QStringList{QStringLiteral("学生基本信息登记"), QStringLiteral("学生体检"),
                                               QStringLiteral("奖励处分")}));
    // An explanation that has text ends with a line break, while an empty one stays empty and
    // still has its label, so Links and Explains keep the same indexes.
    EXPECT_EQ(Texts(page->Explains), (QStringList{QStringLiteral("登记学生的基本信息\n"), QString(),
                                                  QStringLiteral("奖励与处分\n")}));
    // Tag holds the CPN_ID of the row behind the link, in the same order as the captions.
    const int tags[] = {20, 22, 21};
    for (int i = 0; i < 3; ++i) {
        const int n = i + 1;
        QLabel* link = page->Links[i];
        QLabel* explain = page->Explains[i];
        EXPECT_EQ(link->property("Tag").toInt(), tags[i]);
        // Rows are 60 pixels apart: the first link is at y 5 with its explanation at 20, the third
        // at 125 with its explanation at 140.
        EXPECT_EQ(link->pos(), QPoint(115, 60 * n - 55));
        EXPECT_EQ(explain->pos(), QPoint(125, 60 * n - 40));
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_TRUE(link->font().bold());
        EXPECT_EQ(link->font().pointSize(), 9);
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(explain->palette().color(QPalette::WindowText), QColor(Qt::black));
        EXPECT_FALSE(explain->font().bold());
        EXPECT_EQ(explain->font().pointSize(), 9);
        // Without this attribute the label has no cursor of its own, so the pointing hand belongs
        // to the link alone.
        EXPECT_FALSE(explain->testAttribute(Qt::WA_SetCursor));
    }

    // The page filtered its copy; the navigator's rows stay whole and unfiltered.
    EXPECT_TRUE(page->cdsNodes.Filtered());
    // Three of the six rows pass the page's filter; the count of six on the module's data set
    // shows that the filter was not put on the shared rows.
    EXPECT_EQ(page->cdsNodes.RecordCount(), 3);
    EXPECT_FALSE(module.cdsMainNode.Filtered());
    EXPECT_EQ(module.cdsMainNode.RecordCount(), 6);

    EXPECT_EQ(panel->windowTitle(), QStringLiteral("学生管理"));
    EXPECT_FALSE(page->UsesIndex);
    EXPECT_EQ(panel->StatusText(0), QStringLiteral("数据状态: 只读"));
    // Exactly one, so opening a page must not announce itself twice.
    EXPECT_EQ(toMain.count(WM_FORM_READY), 1);
}

TEST_F(SubNodePage, AFolderWithoutChildrenShowsAnEmptyPageWithItsCaption)
{
    struct Case {
        const char* Name;
        bool RowsLoaded;
    };
    // Two ways to have no children: row 20 is there but no row names it as parent, or the data set
    // is closed altogether. Both must give a page with a title and no labels.
    for (const Case c : {Case{"no child rows", true}, Case{"no rows at all", false}}) {
        SCOPED_TRACE(c.Name);
        if (c.RowsLoaded)
            FillRows(module.cdsMainNode, {{2, "学生管理", 0, QString()}, {20, "学生基本信息登记", 2, QString()}});
        else
            module.cdsMainNode.Close();
        // Both cases run in one fixture, so the ready message of the first would otherwise be
        // counted in the second.
        toMain.clear();
        TSubNodeSelectForm* page = Open(20, QStringLiteral("学生基本信息登记"));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->Links.isEmpty());
        EXPECT_TRUE(page->Explains.isEmpty());
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("学生基本信息登记"));
        EXPECT_EQ(toMain.count(WM_FORM_READY), 1);
        // The first page has to be gone before the next case, because Open takes whatever form
        // stands at index 0.
        panel->ClearPages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(SubNodeExplain, CutInPiecesOf68CharactersEachOnItsLine)
{
    const QString wide = QString::fromUcs4(U"\U00020000"); // one character, two UTF-16 units
    struct Case {
        QString Text;
        QList<int> Lines; // characters per line
    };
    // 150 characters make 68 + 68 + 14, and exactly 68 must not start an empty second line. In the
    // last case 67 letters and the wide character are 68 characters but 69 UTF-16 units, so a cut
    // counted in units would split the surrogate pair.
    const Case cases[] = {
        {QString(150, u'学'), {68, 68, 14}},
        {QString(68, u'a'), {68}},
        {QString(69, u'a'), {68, 1}},
        {QString(), {}},
        {QString(67, u'a') + wide + u'b', {68, 1}},
    };
    for (const Case& c : cases) {
        const QString shown = TSubNodeSelectForm::SplitExplain(c.Text);
        QStringList lines = shown.split(u'\n');
        // split gives at least one entry even for empty text, so last() is valid there too;
        // removing that entry leaves no lines, as the empty case expects.
        ASSERT_TRUE(lines.last().isEmpty()) << shown.toStdString(); // every piece ends with its break
        lines.removeLast();
        QList<int> sizes;
        // Counted in code points, since size() of the line itself would count the wide character
        // twice.
        for (const QString& line : lines)
            sizes << int(line.toUcs4().size());
        EXPECT_EQ(sizes, c.Lines) << c.Text.size();
        // Joined without the breaks, the pieces must give back the text, so nothing is lost or
        // doubled at a cut.
        EXPECT_EQ(lines.join(QString()), c.Text);
    }
}

TEST_F(SubNodePage, ALongExplanationIsShownOnThreeLines)
{
    FillRows(module.cdsMainNode, {{2, "学生管理", 0, QString()}, {20, "学生基本信息登记", 2, QString(150, u'说')}});
    TSubNodeSelectForm* page = Open(2, QStringLiteral("学生管理"));
    ASSERT_EQ(page->Explains.size(), 1);
    const QStringList lines = page->Explains[0]->text().split(u'\n');
    // The fourth, empty entry comes from the break that ends the third line.
    EXPECT_EQ(lines, (QStringList{QString(68, u'说'), QString(68, u'说'), QString(14, u'说'), QString()}));
    // The label is as tall as its lines, so the next row would not overlap it by surprise.
    EXPECT_GT(page->Explains[0]->height(), 2 * page->Explains[0]->fontMetrics().height());
}

TEST_F(SubNodePage, HoverUnderlinesAndColoursAndTheClickOpensTheChildFunction)
{
    FillRows(module.cdsMainNode, {{2, "学生管理", 0, QString()},
                                  {20, "学生基本信息登记", 2, QString()},
                                  {21, "奖励处分", 2, QString()}});
    TSubNodeSelectForm* page = Open(2, QStringLiteral("学生管理"));
    ASSERT_EQ(page->Links.size(), 2);
    QLabel* link = page->Links[0];
    QLabel* maroon = page->Links[1];
    // The second link gets a colour other than blue to show that hovering turns only a blue link
    // red. This one keeps its maroon and gains just the underline.
    QPalette palette = maroon->palette();
    palette.setColor(QPalette::WindowText, QColor(128, 0, 0));
    maroon->setPalette(palette);

    // The events are sent straight to the label, so its reaction is complete when the call returns
    // and does not depend on where the real pointer is.
    const auto enter = [](QLabel* l) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(l, &event);
    };
    const auto leave = [](QLabel* l) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(l, &event);
    };
    const auto colour = [](QLabel* l) { return l->palette().color(QPalette::WindowText); };

    enter(link);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(colour(link), QColor(Qt::red));
    leave(link);
    EXPECT_FALSE(link->font().underline());
    EXPECT_EQ(colour(link), QColor(Qt::blue));

    enter(maroon);
    EXPECT_TRUE(maroon->font().underline());
    EXPECT_EQ(colour(maroon), QColor(128, 0, 0));
    leave(maroon);
    EXPECT_FALSE(maroon->font().underline());
    EXPECT_EQ(colour(maroon), QColor(128, 0, 0));

    // The click asks the navigator for the child function.
    toMain.clear();
    QTest::mouseClick(link, Qt::LeftButton);
    // Runs anything the click has posted, so the check holds whether the message is sent during
    // the click or after it.
    QCoreApplication::processEvents();
    // The whole list is compared, so the click must send this one message and no other.
    EXPECT_EQ(toMain, (QList<int>{WM_OPEN_FUNCTION_ID}));
    EXPECT_EQ(openedId, 20);
}

TEST(SubNodeNavigator, ChoosingAFolderOpensTheFolderPageWithItsChildren)
{
    registerShellPages(Pages());
    navitest::Client client(server::demo::kSchool1Admin);
    auto main = std::make_unique<TMainBaseForm>(nullptr, true);
    TNaviForm* navi = main->Navi;
    ASSERT_NE(navi, nullptr);
    QTreeWidgetItem* folder = navi->FindFunctionItem(2);
    ASSERT_NE(folder, nullptr);
    ASSERT_GT(folder->childCount(), 0);
    // Taken before the folder is opened, to compare with the count afterwards.
    const int rows = NaviDataModule->cdsMainNode.RecordCount();

    // The action takes no argument, so the folder is made the current item before it is run.
    navi->tvTreeComp->setCurrentItem(folder);
    navi->actTreeShowCompExecute();

    ASSERT_EQ(ControlForm->PageCount(), 1);
    auto* page = qobject_cast<TSubNodeSelectForm*>(ControlForm->PageForm(0));
    ASSERT_NE(page, nullptr);
    // The expected captions are read from the tree and the shown ones from the page, so the two
    // must agree in order as well as in text. Link texts are trimmed, so padding at their ends
    // does not count.
    QStringList children;
    for (int i = 0; i < folder->childCount(); ++i)
        children << folder->child(i)->text(0);
    QStringList shown;
    for (const QLabel* link : page->Links)
        shown << link->text().trimmed();
    EXPECT_EQ(shown, children);
    EXPECT_EQ(page->Links.first()->property("Tag").toInt(), TNaviBaseForm::FunctionNode(folder->child(0))->NodeId);

    // The navigator's rows are untouched: unfiltered, whole, and the tree usable again.
    EXPECT_FALSE(NaviDataModule->cdsMainNode.Filtered());
    EXPECT_EQ(NaviDataModule->cdsMainNode.RecordCount(), rows);
    EXPECT_TRUE(navi->tvTreeComp->isEnabled());
    EXPECT_EQ(navi->OpenedNodeId, 2);

    // The main form is destroyed and its deferred deletions are run here, so that no widget of it
    // is left for the next test.
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ShowRecords, ListsTheDataSetAndReturnsTheModalResult)
{
    TClientDataSet ds;
    FillRows(ds, {{1, "甲", 0, QString()}, {2, "乙", 0, QString()}, {3, "丙", 0, QString()}});
    TDataSource source(&ds);
    struct Case {
        const char* Name;
        bool WithSource;
        bool Ok;
    };
    // Each way of passing the rows is tried with each button, as the result must depend on the
    // button alone.
    const Case cases[] = {
        {"source, ok", true, true},
        {"source, cancel", true, false},
        {"dataset, ok", false, true},
        {"dataset, cancel", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts on the third row, so the record number 1 seen in the dialog shows that opening it
        // moved the cursor to the top.
        ds.Last();
        QString caption, okText, count;
        TDataSource* gridSource = nullptr;
        TClientDataSet* listed = nullptr;
        int recNo = 0;
        // The hook stands in for the modal loop: it shows the dialog, copies out what is to be
        // checked, clicks a button and returns the result. The copies are needed because the
        // checks run after ShowRecords has returned.
        UiSeams::SetModalHook([&](QDialog& d) {
            // A cast to a reference throws if some other dialog is opened, so the hook cannot read
            // the wrong form.
            auto& form = dynamic_cast<TShowRecordForm&>(d);
            d.show();
            caption = form.windowTitle();
            okText = form.bbtnOk->text();
            count = form.lblCount->text();
            gridSource = form.dbgResult->DataSource();
            // A grid without a source leaves listed null, and the test then fails on the
            // comparison instead of crashing here.
            listed = gridSource ? gridSource->DataSet() : nullptr;
            recNo = ds.RecNo();
            (c.Ok ? form.bbtnOk : form.bbtnCancel)->click();
            return d.result();
        });
        // Exactly one of the first two arguments is set, the other being null.
        const int result = ShowRecords(c.WithSource ? &source : nullptr, c.WithSource ? nullptr : &ds,
                                       QStringLiteral("重复的记录"), QStringLiteral("继续"));
        // Removed at once, because the hook holds references to locals of this loop pass.
        UiSeams::SetModalHook({});
        EXPECT_EQ(result, c.Ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        EXPECT_EQ(caption, QStringLiteral("重复的记录"));
        EXPECT_EQ(okText, QStringLiteral("继续"));
        EXPECT_EQ(count, QStringLiteral("3"));
        EXPECT_EQ(recNo, 1);
        EXPECT_EQ(listed, &ds);
        // A source passed in must be the very one the grid uses. When only the data set is passed
        // there is no source to compare, so listed alone is checked.
        if (c.WithSource) {
            EXPECT_EQ(gridSource, &source);
        }
    }
    // A list that closes keeps both buttons, "关闭" and the cancel beside it.
    bool cancelShown = false;
    // isVisible is true only once the dialog itself is shown, so show comes first. No button is
    // clicked, and the accepted result is returned directly.
    UiSeams::SetModalHook([&](QDialog& d) {
        d.show();
        cancelShown = dynamic_cast<TShowRecordForm&>(d).bbtnCancel->isVisible();
        return int(QDialog::Accepted);
    });
    ShowRecords(nullptr, &ds, QStringLiteral("查询结果"), QStringLiteral("关闭"));
    UiSeams::SetModalHook({});
    EXPECT_TRUE(cancelShown);
}

} // namespace subnode_tests
