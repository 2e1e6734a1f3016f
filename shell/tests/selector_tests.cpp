// A selector page drawn from its description: its links in order, each with its icon before it and
// its explanation beside it, link and icon switching to its own page, the function's caption where the description names none, and
// the closing link.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/FormMessages.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageRegistry.h"

#include <QLabel>
#include <QTest>

#include <string>

// Its own namespace: the test files of a binary are compiled together.
namespace selector_tests {

namespace {

using namespace managetest;

// The pages are not in link order, so that a link that switched by its position would fail.
const teqa::SelectorDesc kThreeSteps = {
    .Title = "三步设置",
    .Links = {{"lblA", "第一步", "先做这一步。", 1}, {"lblB", "第二步", "再做这一步。", 3}, {"lblC", "第三步", "最后做这一步。", 2}},
};

class SelectorPage : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        Pages().registerSelector(QStringLiteral("TThreeStepsSelectForm"), kThreeSteps);
        OpenFunction({QStringLiteral("TThreeStepsSelectForm"), QStringLiteral("TStepA"), QStringLiteral("TStepC"),
                      QStringLiteral("TStepB")},
                     U("设置向导"));
    }
    TLinkSelectForm* Shown() const { return Page<TLinkSelectForm>(0); }
};

TEST_F(SelectorPage, LinksStandInOrderUnderTheTitleAndSwitchToTheirOwnPages)
{
    ASSERT_NE(qobject_cast<TLinkSelectForm*>(panel->PageForm(0)), nullptr);
    EXPECT_EQ(Shown()->windowTitle(), U("三步设置"));
    EXPECT_EQ(panel->windowTitle(), U("设置向导")); // no caption of its own: the function's
    const QWidget* above = Shown()->findChild<QLabel*>(QStringLiteral("lblTitle"));
    for (const teqa::SelectorLink& l : kThreeSteps.Links) {
        SCOPED_TRACE(l.Name);
        QLabel* link = Shown()->Link(l.Name);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->text(), U(l.Caption));
        const auto* explanation = Shown()->findChild<QLabel*>(QLatin1String(l.Name) + QLatin1String("Explain"));
        ASSERT_NE(explanation, nullptr);
        EXPECT_EQ(explanation->text(), U(l.Explanation));
        EXPECT_GT(link->y(), above->geometry().bottom());
        // Beside the link, on its line.
        EXPECT_GT(explanation->x(), link->geometry().right());
        EXPECT_LT(explanation->y(), link->geometry().bottom());
        EXPECT_GE(explanation->geometry().bottom(), link->y());
        const auto* icon = Shown()->findChild<QLabel*>(QStringLiteral("img") + QLatin1String(l.Name).mid(3));
        ASSERT_NE(icon, nullptr);
        EXPECT_FALSE(icon->pixmap().isNull());
        EXPECT_LT(icon->geometry().right(), link->x());
        EXPECT_LT(icon->y(), link->geometry().bottom());
        above = explanation->geometry().bottom() > link->geometry().bottom() ? static_cast<const QWidget*>(explanation) : link;

        for (QWidget* click : std::initializer_list<QWidget*>{link, const_cast<QLabel*>(icon)}) {
            QTest::mouseClick(click, Qt::LeftButton);
            EXPECT_EQ(panel->ActivePageIndex, l.TargetPage) << click->objectName().toStdString();
            HubSend(THubTarget::ControlPanel, WM_SWITCH_PAGE, 0, 0);
            ASSERT_EQ(panel->ActivePageIndex, 0);
            EXPECT_EQ(panel->windowTitle(), U("设置向导"));
        }
    }
    EXPECT_GT(Shown()->Link("lblClose")->y(), above->geometry().bottom());
    EXPECT_EQ(Shown()->Link("lblD"), nullptr);
    EXPECT_EQ(Shown()->findChild<QLabel*>(QStringLiteral("lblTitle2")), nullptr); // no shadow unless described
}

TEST_F(SelectorPage, ALongExplanationWrapsWithinThePageAndPushesTheNextLinkDown)
{
    // Many words: the test machine may lack the fonts that give a short text its width.
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 200; ++i)
            t += "evaluated ";
        return t;
    }();
    static const teqa::SelectorDesc kLong = {
        .Title = "说明很长",
        .Links = {{"lblA", "第一步", text.c_str(), 1}, {"lblB", "第二步", "短说明。", 2}},
    };
    Pages().registerSelector(QStringLiteral("TLongSelectForm"), kLong);
    OpenFunction({QStringLiteral("TLongSelectForm"), QStringLiteral("TStepA"), QStringLiteral("TStepB")}, U("说明"));
    QWidget* page = panel->PageForm(0);
    page->resize(500, 400);
    const auto* explanation = page->findChild<QLabel*>(QStringLiteral("lblAExplain"));
    ASSERT_NE(explanation, nullptr);
    EXPECT_LE(explanation->geometry().right(), page->width());
    EXPECT_TRUE(explanation->wordWrap());
    EXPECT_GT(Page<TLinkSelectForm>(0)->Link("lblB")->y(), explanation->geometry().bottom());
}

TEST_F(SelectorPage, TheClosingLinkClosesTheFunction)
{
    ASSERT_TRUE(panel->isVisible());
    QTest::mouseClick(Shown()->Link("lblClose"), Qt::LeftButton);
    EXPECT_FALSE(panel->isVisible());
}

} // namespace

} // namespace selector_tests
