// Step 3 of the school registration against the demo county: the term's groups, the stored
// choices ticked, a re-choice asked for, unticked subjects deleted with their registrations,
// both categories of 自选综合 kept, and the checks of the second term.
#include "exam/tests/exam_fixture.h"

#include "core/StdGlbal.h"
#include "exam/HKKmXzMFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QCheckBox>

namespace subject_choice_tests {

using namespace examtest;

namespace {

class SubjectChoice : public ExamPages {
protected:
    THKKmXzManForm* page = nullptr;

    void Open()
    {
        page = OpenStep<THKKmXzManForm>("lblBKKMXZ", 3);
        ChooseNode(School());
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }
    // The slots (1 to 16) whose box is enabled, or ticked.
    QList<int> Slots(bool ticked) const
    {
        QList<int> found;
        for (int i = 0; i < 16; ++i)
            if (ticked ? page->Boxes[i]->isChecked() : page->Boxes[i]->isEnabled())
                found << i + 1;
        return found;
    }
    void Tick(std::initializer_list<int> which, bool on = true)
    {
        for (int s : which)
            page->Boxes[s - 1]->setChecked(on);
    }
    int Rows(const char* njm, const char* xkm)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM hk_xx_xk WHERE HKXXDM = '470123' AND NJM = ? AND XKM = ? AND XQ = ?"),
                     {QLatin1String(njm), QLatin1String(xkm), SysInfo.XQ});
    }
    // The second term on the server and in the session.
    void SecondTerm()
    {
        gateway->Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = '下' WHERE CONFIG_KEY = 'DQXQ'"));
        SignIn(server::demo::kSchool3Admin);
        ASSERT_EQ(SysInfo.XQ, QStringLiteral("下"));
    }
};

TEST_F(SubjectChoice, TheFirstTermChoosesHighTwosFirstGroupAndHighThree)
{
    Open();
    EXPECT_EQ(IndexLevels.NaviLevel3, 0);
    EXPECT_EQ(page->ExamSchoolCode, QStringLiteral("470123"));
    EXPECT_EQ(Slots(false), (QList<int>{5, 6, 7, 14, 15, 16}));
    EXPECT_EQ(Slots(true), (QList<int>{5, 6, 7, 14, 15, 16}));

    // A re-choice is asked for; No changes nothing.
    Tick({6}, false);
    answers = {QMessageBox::No};
    page->actSave->trigger();
    EXPECT_EQ(messages.last(), QStringLiteral("重新设置报考科目后，需对其后面的步骤重新操作一次\r\n确实要重新设置报考科目吗？"));
    EXPECT_EQ(Rows("32", "073"), 1);

    // Yes: 物理 goes with its registrations; 自选综合 keeps a row per category.
    const QString registered = QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE KH LIKE '23470123%' AND KSCS_073 = 3");
    ASSERT_GT(Count(registered), 0);
    answers = {QMessageBox::Yes};
    page->actSave->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Rows("32", "073"), 0);
    EXPECT_EQ(Count(registered), 0);
    EXPECT_EQ(Rows("32", "041"), 1);
    EXPECT_EQ(Rows("33", "999"), 2);
    EXPECT_FALSE(page->IsModified());

    // Ticked again, the grade's candidates are registered again.
    Tick({6});
    answers = {QMessageBox::Yes};
    page->actSave->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Rows("32", "073"), 1);
    EXPECT_GT(Count(registered), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM hk_xx_xk WHERE HKXXDM = '470123' AND XQ = ?"), {SysInfo.XQ}), 7);
}

TEST_F(SubjectChoice, TheSecondTermRefusesTwoTechnologiesAndSubjectsOfBothGrades)
{
    SecondTerm();
    Open();
    EXPECT_EQ(Slots(false), (QList<int>{1, 2, 3, 4, 8, 9, 10, 11, 12, 13}));
    EXPECT_TRUE(Slots(true).isEmpty());
    const struct {
        std::initializer_list<int> Ticked;
        const char* Message;
    } refused[] = {
        {{3, 4}, "信息技术与通用技术只能选报一门！"},
        {{10, 11}, "信息技术与通用技术只能选报一门！"},
        {{1, 12}, "高一高二同时报了历史！\r\n请去掉高二历史前面的勾，在\"第四步:核对报名信息\"中，以\"特殊学生报名\"的形式进行报名 "},
        {{4, 11}, "高一高二同时报了通用技术！\r\n请去掉高二通用技术前面的勾，在\"第四步:核对报名信息\"中，以\"特殊学生报名\"的形式进行报名 "},
        {{3, 8, 10}, "高一高二同时报了信息技术！\r\n请去掉高二信息技术前面的勾，在\"第四步:核对报名信息\"中，以\"特殊学生报名\"的形式进行报名 "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Message);
        Tick({1, 2, 3, 4, 8, 9, 10, 11, 12, 13}, false);
        Tick(c.Ticked);
        failures.clear();
        page->actSave->trigger();
        EXPECT_EQ(failures.value(0), QString::fromUtf8(c.Message));
    }
    // The first choice of the term asks nothing and is stored.
    Tick({1, 2, 3, 4, 8, 9, 10, 11, 12, 13}, false);
    Tick({1, 3, 9});
    messages.clear();
    failures.clear();
    page->actSave->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Rows("31", "050"), 1);
    EXPECT_EQ(Rows("32", "075"), 1);

    // What 高二 took in 高一 last year is named, and not offered to 高二 again.
    gateway->Db().Exec(QStringLiteral("INSERT INTO hk_xx_xk (HKXXDM, NJM, XKM, ZXZHLB, XN, XQ, GUID_ID) VALUES ('470123', '31', '050', '*', "
                                      "'2023/2024', '下', 'A1'), ('470123', '31', '060', '*', '2023/2024', '下', 'A2')"));
    ChooseNode(Grade(QStringLiteral("31")));
    ChooseNode(School());
    EXPECT_EQ(page->lblNotice->text(), QStringLiteral("注意:本界高二在高一时已报考的科目：历史,地理！"));
    EXPECT_FALSE(page->Boxes[11]->isEnabled());
    EXPECT_FALSE(page->Boxes[12]->isEnabled());
    EXPECT_TRUE(page->Boxes[0]->isChecked());
}

} // namespace
} // namespace subject_choice_tests
