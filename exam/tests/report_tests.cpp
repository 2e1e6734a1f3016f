// The summary and the report to the county (step 6): the first senior school's summary computed on
// the first visit without a question, reported and withdrawn, both blocked by a transfer in from
// the province without its former number; the school's user and the exempt school's
// administrator see a reported school's summary as it stands.
#include "exam/tests/exam_fixture.h"

#include "core/DataUtils.h"
#include "exam/HKHDSBMFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>

namespace report_tests {

using namespace examtest;

namespace {

const QString kBlocked = QStringLiteral("入表中有部分省内转入的学生，原考号没有填写,请到第二步：核对考籍变更信息中进行填写");

class Report : public ExamPages {
protected:
    THKHDSBManForm* page = nullptr;

    void Open(const QString& AXxdm = kFirst)
    {
        page = OpenStep<THKHDSBManForm>("lblBMXXHDSB", 6);
        ChooseNode(AXxdm == kFirst ? School() : School(kExempt, kExemptName));
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }
    void Exec(const QString& ASql) { gateway->Db().Exec(ASql); }
    QString Reported()
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT MIN(BS) || MAX(BS) FROM HK_XX_BMJK WHERE HKXXDM = ?"), {page->ExamSchoolCode}).toString();
    }
};

TEST_F(Report, TheFirstVisitComputesTheSummaryThenReportAndWithdrawalWaitForFormerNumbers)
{
    Open();
    EXPECT_EQ(IndexLevels.NaviLevel2, 208);
    EXPECT_EQ(page->Shown(), &page->cdsHkSJYDB);
    TClientDataSet& orders = page->cdsHkSJYDB;
    ASSERT_EQ(orders.RecordCount(), 7);
    ASSERT_TRUE(orders.Locate(QStringLiteral("XKM;ZXZHLB"), QVariantList{QStringLiteral("999"), QStringLiteral("2")}));
    EXPECT_EQ(FieldText(orders, "XKMCalc"), QStringLiteral("科学领域"));
    EXPECT_EQ(FieldText(orders, "NJMCalc"), QStringLiteral("高三"));
    EXPECT_TRUE(page->cdsHkBMJK.IsEmpty());
    EXPECT_EQ(page->actSB->text(), QStringLiteral("确认上报"));

    const int asked = int(messages.size());
    page->actBMJK->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(messages.size(), asked);
    TClientDataSet& summary = page->cdsHkBMJK;
    EXPECT_EQ(page->Shown(), &summary);
    ASSERT_EQ(summary.RecordCount(), 7);
    EXPECT_EQ(FieldText(summary, "QQKCalc"), FieldText(summary, "QSH") + u'-' + FieldText(summary, "JSH"));
    answers = {QMessageBox::No};
    page->actBMJK->trigger();
    EXPECT_EQ(messages.last(), QStringLiteral("如要重新计算报名简况表，请点‘是’，如不需要，则点‘否’"));

    // This year's transfers out take their grade from their numbers.
    page->actZCXX->trigger();
    ASSERT_EQ(page->cdsHKZcxxB.RecordCount(), 3);
    EXPECT_EQ(FieldText(page->cdsHKZcxxB, "NJMCalc"), QStringLiteral("高二"));
    EXPECT_FALSE(FieldText(page->cdsHKZcxxB, "HKZCYYLook").isEmpty());

    page->actSB->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Reported(), QStringLiteral("11"));
    EXPECT_EQ(page->actSB->text(), QStringLiteral("取消上报"));
    EXPECT_EQ(messages.last(), QStringLiteral("报名信息已上报县教育局，共7个报考科目。"));

    // A transfer in from the province without its former number blocks either way.
    Exec(QStringLiteral("UPDATE HK_KS_ZRXX SET YKH = '' WHERE HKZRLXM = '1'"));
    page->actSB->trigger();
    EXPECT_EQ(failures.value(0), kBlocked);
    EXPECT_EQ(page->actSB->text(), QStringLiteral("取消上报"));
    EXPECT_EQ(Reported(), QStringLiteral("11"));
    Exec(QStringLiteral("UPDATE HK_KS_ZRXX SET YKH = '22' || SUBSTR(KH, 3) WHERE HKZRLXM = '1'"));
    page->actSB->trigger();
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(Reported(), QStringLiteral("00"));
    EXPECT_EQ(page->actSB->text(), QStringLiteral("确认上报"));
    EXPECT_EQ(messages.last(), QStringLiteral("已取消上报，可以修改报名信息。"));
}

TEST_F(Report, AReportedSummaryIsShownWithoutRecomputing)
{
    // The exempt school reported; its user and the first school's user after a report see it so.
    SignIn(server::demo::kSchool7Admin);
    Open(kExempt);
    EXPECT_EQ(page->actSB->text(), QStringLiteral("取消上报"));
    const int asked = int(messages.size());
    page->actBMJK->trigger();
    EXPECT_EQ(messages.size(), asked);
    EXPECT_EQ(page->cdsHkBMJK.RecordCount(), 7);
    EXPECT_EQ(FieldText(page->cdsHkBMJK, "SBR"), QStringLiteral("第二高级中学管理员"));

    SignIn(server::demo::kSchool3Admin);
    Open();
    page->actSB->trigger();
    SignIn(server::demo::kSchool3User);
    Open();
    EXPECT_EQ(page->actSB->text(), QStringLiteral("取消上报"));
}

} // namespace

} // namespace report_tests
