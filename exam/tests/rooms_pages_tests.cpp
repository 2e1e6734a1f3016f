// The county's room arrangement (function 920000, page 1) against the demo county: the selector's
// link, the subject's rooms on a grade-subject node, "考场编排" of 高二英语 and "考场调整", which
// the 自选综合 nodes do not offer.
#include "exam/tests/exam_fixture.h"

#include "core/DataUtils.h"
#include "exam/HKScBqMFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>

namespace rooms_pages_tests {

using namespace examtest;

namespace {

class RoomPages : public ExamPages {
protected:
    THKScBqManForm* page = nullptr;

    void SetUp() override
    {
        ExamPages::SetUp();
        SignIn(server::demo::kBureauAdmin);
        OpenFunction({QStringLiteral("THKBMXSelectForm"), QStringLiteral("THKScBqManForm"), QStringLiteral("THKSjYdXManForm")},
                     QStringLiteral("会考报名(县)"), 920000);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblSCBP"), Qt::LeftButton);
        page = Page<THKScBqManForm>(1);
    }
    static TNaviNode Subject(const QString& code, const QString& name)
    {
        TNaviNode n = SchoolNode();
        n.Level1Code = code;
        n.Level1Name = name;
        return n;
    }
    QStringList Column(const char* field)
    {
        QStringList values;
        TClientDataSet& rooms = page->cdsHkSCXX;
        for (rooms.First(); !rooms.Eof(); rooms.Next())
            values << FieldText(rooms, field);
        rooms.First();
        return values;
    }
};

TEST_F(RoomPages, ArrangingAndRenumberingShowTheServersRooms)
{
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->SXM2, QStringLiteral("470102"));
    EXPECT_EQ(page->cdsHkXX.RecordCount(), 2);
    EXPECT_FALSE(page->actKCBP->isEnabled());

    // 高三语文: the demo's rooms, named by school, grade and subject.
    ChooseNode(Subject(QStringLiteral("33020"), QStringLiteral("高三语文")));
    ASSERT_GT(page->cdsHkSCXX.RecordCount(), 2);
    EXPECT_EQ(FieldText(page->cdsHkSCXX, "XXMCCalc"), kFirstName);
    EXPECT_EQ(FieldText(page->cdsHkSCXX, "NJMCalc"), QStringLiteral("高三"));
    EXPECT_EQ(FieldText(page->cdsHkSCXX, "XKMCalc"), QStringLiteral("语文"));
    EXPECT_TRUE(page->actKCTZ->isEnabled());

    // 高二英语 has no rooms yet; arranging gives rooms from 02001 and its message.
    ChooseNode(Subject(QStringLiteral("32041"), QStringLiteral("高二英语")));
    EXPECT_EQ(page->cdsHkSCXX.RecordCount(), 0);
    EXPECT_TRUE(page->actKCBP->isEnabled());
    EXPECT_FALSE(page->actKCTZ->isEnabled());
    page->actKCBP->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(messages.last(), QStringLiteral("试场编排成功"));
    const QStringList numbers = Column("SCBH");
    ASSERT_GT(numbers.size(), 2);
    EXPECT_EQ(numbers.first(), QStringLiteral("02001"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_SC_ZKXX WHERE NJM = '32' AND XKM = '041'")), numbers.size());

    page->actKCTZ->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(messages.last(), QStringLiteral("试场调整完成！"));
    EXPECT_EQ(page->cdsHkSCXX.RecordCount(), numbers.size());

    // 自选综合 categories arrange but are not renumbered from their node.
    ChooseNode(Subject(QStringLiteral("33997"), QStringLiteral("高三人文与社会领域")));
    EXPECT_EQ(page->SubjectCode, QStringLiteral("999"));
    EXPECT_EQ(page->SubjectCategory, QStringLiteral("1"));
    EXPECT_TRUE(page->actKCBP->isEnabled());
    EXPECT_FALSE(page->actKCTZ->isEnabled());
}

} // namespace

} // namespace rooms_pages_tests
