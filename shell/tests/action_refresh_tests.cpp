// The points where a page's actions follow their rules without the page asking: after an action's
// handler, a node change, a page switch, and the edited dataset's open, close, state change,
// scroll and apply. Each case reads the action right after the point, with no event processed in
// between, as a test driving a page does.
#include "shell/tests/manage_fixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBaseNormalFrm.h"

#include <QAction>

#include <functional>

using namespace managetest;

namespace {

// A page with a dataset of its own as its edited data, an action connected by hand, an action
// with a handler, and a probe whose rule each case chooses.
class TRefreshPage : public TManBaseNormalForm {
    Q_OBJECT
public:
    TRefreshPage(TControlForm* panel, int index, QWidget* sheet) : TManBaseNormalForm(panel, index, sheet)
    {
        cdsData.FieldDefs().Add(QStringLiteral("XH"), ftString, 20);
        SetDataSource(&dsData);
        actHand = new QAction(QStringLiteral("标记"), this);
        connect(actHand, &QAction::triggered, this, [this] { Marked = true; });
        actPage = AddPageAction(QStringLiteral("标记2"), QString(), [this] { Marked = true; });
        actProbe = AddPageAction(QStringLiteral("探测"), QString(), {}, [this] { return Rule && Rule(*this); });
    }
    void PageActivated(const void* AParam, int APrevPage) override
    {
        ++Activations;
        TManBaseNormalForm::PageActivated(AParam, APrevPage);
    }
    void AddRows(int count)
    {
        cdsData.CreateDataSet();
        for (int i = 0; i < count; ++i) {
            cdsData.Append();
            cdsData.FieldByName(QStringLiteral("XH"))->SetAsString(QStringLiteral("S%1").arg(i));
            cdsData.Post();
        }
        cdsData.First();
    }

    TClientDataSet cdsData;
    TDataSource dsData{&cdsData};
    QAction* actHand = nullptr;
    QAction* actPage = nullptr;
    QAction* actProbe = nullptr;
    bool Marked = false;
    int Activations = 0;
    std::function<bool(TRefreshPage&)> Rule;
};

struct TTriggerCase {
    const char* Name;
    std::function<void(TRefreshPage&)> Arrange;
    std::function<bool(TRefreshPage&)> Rule;
    // On the second of the function's three pages, not shown before the act.
    std::function<void(TRefreshPage& page)> Act;
};

const TNaviNode kClassNode = ClassNode();

const TTriggerCase kTriggerCases[] = {
    {"HandConnectedHandler", {}, [](TRefreshPage& p) { return p.Marked; },
     [](TRefreshPage& p) { p.actHand->trigger(); }},
    {"PageActionHandler", {}, [](TRefreshPage& p) { return p.Marked; },
     [](TRefreshPage& p) { p.actPage->trigger(); }},
    {"NodeChange", {}, [](TRefreshPage& p) { return p.CurNode.Level == 2; },
     [](TRefreshPage& p) { p.Dispatch(WM_INDEX_NODE, reinterpret_cast<qintptr>(&kClassNode), 0); }},
    // From a page other than the selector, so that no hand-over runs.
    {"PageSwitch", [](TRefreshPage& p) { p.ControlPanel->Dispatch(WM_SWITCH_PAGE, 2, 0); },
     [](TRefreshPage& p) { return p.Activations > 0; },
     [](TRefreshPage& p) { p.ControlPanel->Dispatch(WM_SWITCH_PAGE, 1, 0); }},
    {"DataSetOpened", {}, [](TRefreshPage& p) { return p.cdsData.Active(); },
     [](TRefreshPage& p) { p.cdsData.CreateDataSet(); }},
    {"DataSetClosed", [](TRefreshPage& p) { p.AddRows(1); }, [](TRefreshPage& p) { return !p.cdsData.Active(); },
     [](TRefreshPage& p) { p.cdsData.Close(); }},
    {"DataSetEdited", [](TRefreshPage& p) { p.AddRows(1); }, [](TRefreshPage& p) { return p.cdsData.State() == dsEdit; },
     [](TRefreshPage& p) { p.cdsData.Edit(); }},
    {"DataSetPosted", [](TRefreshPage& p) { p.AddRows(1); p.cdsData.Edit(); },
     [](TRefreshPage& p) { return p.cdsData.State() == dsBrowse; },
     [](TRefreshPage& p) { p.cdsData.Post(); }},
    {"DataSetScrolled", [](TRefreshPage& p) { p.AddRows(2); }, [](TRefreshPage& p) { return p.cdsData.RecNo() == 2; },
     [](TRefreshPage& p) { p.cdsData.Next(); }},
    {"ChangesApplied", [](TRefreshPage& p) { p.AddRows(1); }, [](TRefreshPage& p) { return p.cdsData.ChangeCount() == 0; },
     [](TRefreshPage& p) { p.cdsData.MergeChangeLog(); }},
};

class ActionRefresh : public ManageTest, public testing::WithParamInterface<TTriggerCase> {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        Pages().registerPage<TRefreshPage, TManBaseNormalForm>();
    }
};

TEST_P(ActionRefresh, TheRuleIsReadAgainRightAfterThePoint)
{
    const TTriggerCase& c = GetParam();
    OpenFunction({QStringLiteral("TRefreshPage"), QStringLiteral("TRefreshPage"), QStringLiteral("TRefreshPage")});
    TRefreshPage* page = Page<TRefreshPage>(1);
    ASSERT_TRUE(page);
    if (c.Arrange)
        c.Arrange(*page);
    page->Rule = c.Rule;
    page->UpdateActions();
    ASSERT_FALSE(page->actProbe->isEnabled());
    c.Act(*page);
    EXPECT_TRUE(page->actProbe->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Points, ActionRefresh, testing::ValuesIn(kTriggerCases),
                         [](const testing::TestParamInfo<TTriggerCase>& info) { return std::string(info.param.Name); });

} // namespace

#include "action_refresh_tests.moc"
