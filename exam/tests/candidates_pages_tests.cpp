// Steps 1 and 2 of the school registration against the demo county: a grade brought from the
// records with its wrong numbers listed, the pages of 100, a stopped load, the deletion rule, the
// period's hold on every change, and the transfer lists filled from the pick dialog.
#include "exam/tests/exam_fixture.h"

#include "core/DataUtils.h"
#include "exam/HKKJBGMFrm.h"
#include "exam/HKXSDRMFrm.h"
#include "exchange/SelectMoreFrm.h"
#include "server/core/Schema.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QDate>
#include <QSet>

namespace candidates_pages_tests {

using namespace examtest;

namespace {

// The distinct numbers of a list: a page read twice or skipped shows here.
int DistinctNumbers(TClientDataSet& ds)
{
    QSet<QString> numbers;
    for (ds.First(); !ds.Eof(); ds.Next())
        numbers.insert(FieldText(ds, "KH"));
    return int(numbers.size());
}

class CandidatesPages : public ExamPages {
protected:
    // More candidates of the first school's 高一, which has none in the demo.
    void AddFreshmen(int from, int to)
    {
        gateway->Db().Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                          "INSERT INTO HK_KS_JBXX (KH, XM, XH, XXDM, SFKH, SFZR, SFZC, GUID_ID) SELECT '24470123' || "
                                          "printf('%04d', i), 'T' || i, 'TX' || i, ?, '否', '否', '否', lower(hex(randomblob(16))) FROM n"),
                           {from, to, kFirst});
    }
};

TEST_F(CandidatesPages, AGradeIsBroughtFromTheRecordsAndItsWrongNumbersListed)
{
    auto* page = OpenStep<THKXSDRManForm>("lblBMXXDR", 1);
    EXPECT_EQ(IndexLevels.NaviLevel3, 349);
    EXPECT_TRUE(page->InPeriod);
    ChooseNode(School());
    EXPECT_EQ(page->ExamSchoolCode, QStringLiteral("470123"));
    EXPECT_FALSE(page->cdsHkBmxx.Active());

    // 高一 has no candidates yet: they come from its general classes, but for the two students
    // whose auxiliary numbers cannot serve, listed after the load.
    answers = {QMessageBox::Yes};
    ChooseNode(Grade(QStringLiteral("31")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(messages.value(0), QStringLiteral("是否要更新示范县第一高级中学会考报名库?"));
    EXPECT_EQ(page->EntryYear, QStringLiteral("24"));
    TClientDataSet& list = page->cdsHkBmxx;
    EXPECT_EQ(list.RecordCount(), 118);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE KH LIKE '24470123%'")), 118);
    EXPECT_EQ(DistinctNumbers(list), 118);
    EXPECT_EQ(list.FieldByName(QStringLiteral("KH"))->DisplayLabel(), QStringLiteral("学籍辅号"));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs[0].startsWith(QStringLiteral("学籍辅号不正确的学生名单！")));
    EXPECT_EQ(page->cdsKHError.RecordCount(), 2);

    // No: the list only; the exempt school's grade next brings its own exam school code.
    SignIn(server::demo::kBureauAdmin);
    answers = {QMessageBox::No};
    dialogs.clear();
    ChooseNode(Grade(QStringLiteral("32"), kExempt, kExemptName));
    EXPECT_EQ(page->ExamSchoolCode, QStringLiteral("470124"));
    EXPECT_EQ(list.RecordCount(), 40);
    EXPECT_TRUE(dialogs.isEmpty());
    ChooseNode(School(kExempt, kExemptName));
    EXPECT_FALSE(list.Active());
}

TEST_F(CandidatesPages, CandidatesComeInPagesOf100AndAStopLeavesTheListEmpty)
{
    auto* page = OpenStep<THKXSDRManForm>("lblBMXXDR", 1);
    int added = 0;
    for (int n : {0, 100, 250, 300}) { // 100: exactly one full page
        SCOPED_TRACE(n);
        if (n > added)
            AddFreshmen(added + 1, n);
        added = n;
        answers = {QMessageBox::No};
        ChooseNode(Grade(QStringLiteral("31")));
        ASSERT_TRUE(page->cdsHkBmxx.Active());
        EXPECT_EQ(page->cdsHkBmxx.RecordCount(), n);
        EXPECT_EQ(DistinctNumbers(page->cdsHkBmxx), n);
    }
    // "终止" as the pages begin to come.
    const QMetaObject::Connection stop =
        QObject::connect(&ProgressSignals(), &TProgressSignals::Shown, [] { ProgressForm->bbtnCancel2Click(); });
    answers = {QMessageBox::No};
    ChooseNode(Grade(QStringLiteral("31")));
    QObject::disconnect(stop);
    EXPECT_FALSE(teqa::hasRows(page->cdsHkBmxx));
}

TEST_F(CandidatesPages, OnlyAnEmptyNumberWithATransferFlagIsDeleted)
{
    auto* page = OpenStep<THKXSDRManForm>("lblBMXXDR", 1);
    answers = {QMessageBox::No};
    ChooseNode(Grade(QStringLiteral("32")));
    TClientDataSet& list = page->cdsHkBmxx;
    const struct {
        const char* Kh;
        bool Deleted;
    } cases[] = {{"234701230904", true}, {"234701230901", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kh);
        dialogs.clear();
        messages.clear();
        ASSERT_TRUE(list.Locate(QStringLiteral("KH"), QLatin1String(c.Kh)));
        ShortCut(Qt::Key_D);
        ShortCut(Qt::Key_S);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE KH = ?"), {QLatin1String(c.Kh)}), c.Deleted ? 0 : 1);
        if (!c.Deleted) {
            // The server refuses the row: its message names the rule.
            EXPECT_TRUE(messages.join(u'\n').contains(QStringLiteral("只能删除空号且有转入或转出标志的考生信息")));
            page->CancelData();
        }
    }
}

TEST_F(CandidatesPages, OutsideThePeriodNothingChangesInEitherStep)
{
    ClosePeriod();
    auto* first = OpenStep<THKXSDRManForm>("lblBMXXDR", 1);
    EXPECT_FALSE(first->InPeriod);
    ChooseNode(Grade(QStringLiteral("32")));
    EXPECT_TRUE(messages.isEmpty()); // no question outside the period
    EXPECT_GT(first->cdsHkBmxx.RecordCount(), 0);
    first->UpdateActions();
    EXPECT_FALSE(first->actDelete->isEnabled());

    first->actReturn->trigger();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblKJBGHD"), Qt::LeftButton);
    auto* second = Page<THKKJBGManForm>(2);
    ChooseNode(Grade(QStringLiteral("32")));
    for (QAction* mode : {second->actKHXX, second->actZCXX, second->actZRXX}) {
        mode->trigger();
        second->UpdateActions();
        EXPECT_FALSE(second->actInsert->isEnabled()) << second->ListMode;
        EXPECT_FALSE(second->actYC->isEnabled()) << second->ListMode;
    }
}

TEST_F(CandidatesPages, TransfersOutArePickedFromTheEmptyNumbersAndRemoved)
{
    auto* page = OpenStep<THKKJBGManForm>("lblKJBGHD", 2);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("第二步:核对考籍变更信息 "));
    ChooseNode(Grade(QStringLiteral("33")));
    page->actZCXX->trigger();
    EXPECT_EQ(page->cdsHKZcxx.RecordCount(), 0);
    // Another grade's lists replace this one's.
    ChooseNode(Grade(QStringLiteral("32")));
    EXPECT_EQ(page->ListMode, THKKJBGManForm::lmEmpty);
    EXPECT_EQ(page->cdsHKKhxx.RecordCount(), 6);
    page->actZCXX->trigger();
    TClientDataSet& out = page->cdsHKZcxx;
    ASSERT_EQ(out.RecordCount(), 3);
    EXPECT_EQ(FieldText(out, "HKZCYYLook").isEmpty(), FieldText(out, "HKZCYYM").isEmpty());

    // Nothing ticked: nothing sent, nothing added.
    QStringList offered;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        for (page->cdsHKZcInsert.First(); !page->cdsHKZcInsert.Eof(); page->cdsHKZcInsert.Next())
            offered << FieldText(page->cdsHKZcInsert, "KH");
        f.actOkExecute();
        return f.result();
    };
    page->actInsert->trigger();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("234701230901"), QStringLiteral("234701230902"), QStringLiteral("234701230903")}));
    EXPECT_EQ(out.RecordCount(), 3);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_ZCXX")), 3);

    // The student behind the number left the roll: the transfer out takes why and when.
    gateway->Db().Exec(QStringLiteral("INSERT INTO XS_YD (XH, XN, XQ, NJM, YDM, YY, LRRQ, GUID_ID) SELECT XH, '2024/2025', '上', '32', "
                                      "'31', '家庭困难', ?, 'a0c1f3e2-0000-4000-8000-000000000902' FROM HK_KS_JBXX WHERE KH = '234701230902'"),
                       {gateway->Db().ToDb(server::ColumnType::Date, QDate(2024, 10, 9))});
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        page->cdsHKZcInsert.Locate(QStringLiteral("KH"), QStringLiteral("234701230902"));
        page->cdsHKZcInsert.Edit();
        page->cdsHKZcInsert.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        page->cdsHKZcInsert.Post();
        f.actOkExecute();
        return f.result();
    };
    page->actInsert->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(out.RecordCount(), 4);
    EXPECT_EQ(out.ChangeCount(), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_ZCXX WHERE KH = '234701230902'")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE KH = '234701230902' AND SFZC = '是'")), 1);

    ASSERT_TRUE(out.Locate(QStringLiteral("KH"), QStringLiteral("234701230902")));
    EXPECT_EQ(FieldText(out, "HKZCYYLook"), QStringLiteral("退学"));
    EXPECT_FALSE(FieldText(out, "ydrq").isEmpty());
    answers = {QMessageBox::Yes};
    page->actYC->trigger();
    EXPECT_EQ(messages.last(), QStringLiteral("是否要将学生李子涵从本次的出入表中移除!"));
    EXPECT_EQ(out.RecordCount(), 3);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_ZCXX WHERE KH = '234701230902'")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE KH = '234701230902' AND SFZC = '否'")), 1);
}

} // namespace
} // namespace candidates_pages_tests
