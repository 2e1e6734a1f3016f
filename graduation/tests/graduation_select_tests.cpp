// The graduation's selector: the bureau's two links, and the school year of completion asked
// before the conversion page opens.
#include "graduation/tests/graduation_fixture.h"

#include "graduation/ByData.h"
#include "shell/LinkSelectFrm.h"
#include "shell/SelectXNFrm.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace graduation_select_tests {

using namespace managetest;

TEST_F(GraduationTest, OnlyTheBureauIsOfferedTheConversionAndTheReissue)
{
    for (const char* account : {server::demo::kSchool1Admin, server::demo::kBureauAdmin}) {
        SignIn(account);
        OpenGraduation();
        auto* select = Page<TLinkSelectForm>(0);
        const bool bureau = QLatin1String(account) == QLatin1String(server::demo::kBureauAdmin);
        for (const char* link : {"lblJY", "lblBF"})
            EXPECT_EQ(select->Link(link)->isEnabled(), bureau) << account << " " << link;
        EXPECT_TRUE(select->Link("lblBYXC")->isEnabled());
        // A link that is off shows grey, not as a link that does nothing.
        EXPECT_EQ(select->Link("lblBF")->styleSheet(), bureau ? QStringLiteral("color: blue") : QStringLiteral("color: gray"));
        // A primary school has no general senior class to graduate.
        EXPECT_EQ(select->Link("lblBYGZ")->isEnabled(), bureau) << account;
        // A school user's click on the bureau's link leaves the selector shown.
        if (!bureau) {
            QTest::mouseClick(select->Link("lblBF"), Qt::LeftButton);
            EXPECT_EQ(panel->ActivePageIndex, 0);
        }
    }
}

TEST_F(GraduationTest, TheConversionOpensOnlyWithAChosenYearOfCompletion)
{
    SignIn(server::demo::kBureauAdmin);
    OpenGraduation();
    auto* select = Page<TLinkSelectForm>(0);
    QTest::mouseClick(select->Link("lblJY"), Qt::LeftButton);
    EXPECT_EQ(panel->ActivePageIndex, 0);
    drive = [](QDialog& d) {
        auto& f = dynamic_cast<TSelectXNForm&>(d);
        f.cobXN->setCurrentIndex(f.cobXN->findText(QStringLiteral("2023/2024学年")));
        f.actOk->trigger();
        return f.result();
    };
    QTest::mouseClick(select->Link("lblJY"), Qt::LeftButton);
    EXPECT_EQ(select->Handed<TBYData>()->SchoolYear, QStringLiteral("2023/2024"));
    EXPECT_EQ(panel->ActivePageIndex, 3);
}

} // namespace graduation_select_tests
