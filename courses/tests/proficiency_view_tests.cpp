// The proficiency grades' view against the demo county's server in-process: a class's letters in
// one subject, then one student's in every subject, each mode's button off while it is active.
#include "courses/tests/courses_fixture.h"

#include "core/DataUtils.h"
#include "courses/CjHkLFrm.h"
#include "courses/CjSFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/LinkSelectFrm.h"

#include <QAction>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace proficiency_view_tests {

using namespace managetest;

namespace {

class ProficiencyView : public CoursesTest {};

// One page and one navigation node serve both halves of the test: the node's first three levels
// stay on the same class, while level 3 holds a subject in the first half and a student in the
// second.
TEST_F(ProficiencyView, AClassBySubjectThenAStudentInEverySubject)
{
    SignIn(server::demo::kSchool3Admin);
    OpenFunction({QStringLiteral("TCjSelectForm"), QStringLiteral("TCjManXcForm"), QStringLiteral("TCjManGzForm"), QStringLiteral("TCjBkManForm"),
                  QStringLiteral("TCjHkListForm")},
                 QStringLiteral("成绩录入"), 1302);
    // The click on page 0 leads to page 4, the fifth class name given to OpenFunction above.
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblHK"), Qt::LeftButton);
    auto* page = Page<TCjHkListForm>(4);
    // NaviLevel4 tells the modes apart: 404 while subjects are offered below the class, 401 once
    // the page has switched to students.
    EXPECT_EQ(IndexLevels.NaviLevel4, 404);
    EXPECT_FALSE(page->actQueryXK->isEnabled());
    EXPECT_TRUE(page->actQueryXS->isEnabled());

    const QString bjbh = QStringLiteral("20233201");
    TNaviNode node;
    node.Level = 3;
    node.Level0Code = QString::fromLatin1(server::demo::kCounty);
    node.Level1Code = QString::fromLatin1(server::demo::kSchool3);
    node.Level2Code = bjbh;
    node.Level2Name = QStringLiteral("高二(1)班");
    node.Level3Code = QStringLiteral("030");
    node.Level3Name = QStringLiteral("数学");
    ChooseNode(node);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->cdsHkXk.RecordCount(), 40);
    EXPECT_EQ(page->cdsHkXk.FieldByName(QStringLiteral("DD"))->DisplayLabel(), QStringLiteral("等第"));

    // The switch loads nothing by itself: the student's set stays closed until a node is chosen.
    page->actQueryXS->trigger();
    EXPECT_EQ(IndexLevels.NaviLevel4, 401);
    EXPECT_FALSE(page->cdsHkXs.Active());
    // Taking the lowest XH of the same class gives one definite student without fixing a number
    // here, and keeps the node's class levels valid.
    const QString xh = gateway->Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh}).toString();
    node.Level3Code = xh;
    node.Level3Name = QStringLiteral("学生");
    ChooseNode(node);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // A student has one row with the subjects side by side, so the grade of subject 030 is read
    // from the column DD_030.
    ASSERT_EQ(page->cdsHkXs.RecordCount(), 1);
    EXPECT_EQ(FieldText(page->cdsHkXs, "DD_030"),
              gateway->Db().Scalar(QStringLiteral("SELECT DD_030 FROM HK_KS_JBXX WHERE XH = ?"), {xh}).toString());
    EXPECT_EQ(page->cdsHkXs.FieldByName(QStringLiteral("DD_999"))->DisplayLabel(), QStringLiteral("自选综合等第"));
}

} // namespace

} // namespace proficiency_view_tests
