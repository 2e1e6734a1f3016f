// The paper orders of the first senior school (step 5) and the county's reserve: papers and
// answer cards must cover a subject's candidates, the subject decides which quantities are open,
// "清空" empties a row's order without the check, and the county sees the schools' orders beside
// its own with their totals.
#include "exam/tests/exam_fixture.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "exam/HKSjYdMFrm.h"
#include "exam/HKSjYdXMFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>

namespace paper_orders_tests {

using namespace examtest;

namespace {

class PaperOrders : public ExamPages {
protected:
    THKSjYdManForm* page = nullptr;
    THKBMData step;

    void Open()
    {
        page = OpenStep<THKSjYdManForm>("lblSJYD", 5);
        ChooseNode(School());
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    }
    bool Enabled(const char* AEdit) const { return page->Edit(AEdit)->isEnabled(); }
    bool Writable(const char* AEdit) const { return !page->Edit(AEdit)->ReadOnly(); }
    QVariant Scalar(const QString& ASql, const QVariantList& ABinds = {}) { return gateway->Db().Scalar(ASql, ABinds); }
    void Exec(const QString& ASql) { gateway->Db().Exec(ASql); }
    // The stored order of the school's row of a grade and subject.
    QVariant Stored(const char* AColumn, const QString& ANjm, const QString& AXkm)
    {
        return Scalar(QStringLiteral("SELECT %1 FROM hk_xx_xk WHERE HKXXDM = ? AND NJM = ? AND XKM = ?").arg(QLatin1String(AColumn)),
                      {page->ExamSchoolCode, ANjm, AXkm});
    }
};

TEST_F(PaperOrders, PapersAndCardsCoverTheCandidatesEqualPasses)
{
    Open();
    TClientDataSet& rows = page->cdsHkSjyd;
    ASSERT_EQ(rows.RecordCount(), 7);
    ASSERT_TRUE(rows.Locate(QStringLiteral("NJM;XKM"), QVariantList{QStringLiteral("32"), QStringLiteral("041")}));
    EXPECT_EQ(FieldText(rows, "XKMCalc"), QStringLiteral("英语"));
    EXPECT_EQ(FieldText(rows, "NJMCalc"), QStringLiteral("高二"));
    EXPECT_EQ(rows.FieldByName(QStringLiteral("KSRSCalc"))->AsInteger(),
              Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = ? AND KSCS_041 = 3"), {page->ExamSchoolCode})
                  .toInt());
    EXPECT_TRUE(Enabled("cdbeTL"));
    EXPECT_FALSE(Enabled("cdbeBMG") || Enabled("cdbeGP"));

    // The candidates of the subject as a fixture sets them, registered on the server too (it
    // counts them itself when the order is saved).
    const auto candidates = [&](int n) {
        Exec(QStringLiteral("UPDATE HK_KS_JBXX SET KSCS_041 = CASE WHEN KH IN (SELECT KH FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '%1' "
                            "ORDER BY KH LIMIT %2) THEN 3 ELSE 0 END WHERE SUBSTR(KH, 3, 6) = '%1'")
                 .arg(page->ExamSchoolCode)
                 .arg(n));
        ASSERT_TRUE(page->cdsKsrs.Locate(QStringLiteral("XKM"), QStringLiteral("041")));
        page->cdsKsrs.Edit();
        page->cdsKsrs.FieldByName(QStringLiteral("KSRS"))->SetAsInteger(n);
        page->cdsKsrs.Post();
    };
    const struct {
        int Candidates, Large, Small, Spare, CardsLarge, CardsSmall;
        const char* Refused;
    } cases[] = {
        {61, 2, 0, 0, 3, 0, "预定的试卷数必须大于考生人数！"},
        {61, 2, 0, 1, 2, 0, "预定的答题卡数必须大于考生人数！"},
        {61, 2, 0, 1, 3, 0, ""},
        {45, 0, 3, 0, 0, 3, ""},
        // More packs than the candidates need pass, the total never wrapping round.
        {61, 99999999, 0, 0, 3, 0, ""},
        {61, 3, 0, 0, 3, 6, ""},
        {61, 0, 0, -1, 3, 0, "试卷备用袋的数量不能为负数"},
    };
    for (const auto& c : cases) {
        candidates(c.Candidates);
        failures.clear();
        rows.Edit();
        const std::pair<const char*, int> values[] = {
            {"SJ_DD", c.Large}, {"SJ_XD", c.Small}, {"SJ_BY", c.Spare}, {"DTK_DD", c.CardsLarge}, {"DTK_XD", c.CardsSmall}};
        for (const auto& [field, value] : values)
            rows.FieldByName(QLatin1String(field))->SetAsInteger(value);
        EXPECT_GE(rows.FieldByName(QStringLiteral("SJCalc"))->AsInteger(), 0) << c.Large;
        // The total's edit above the grid follows the packs as the grid does.
        EXPECT_EQ(page->Edit("cdbeSJ")->text(), rows.FieldByName(QStringLiteral("SJCalc"))->AsString()) << c.Large;
        ShortCut(Qt::Key_S);
        EXPECT_EQ(failures.value(0), QString::fromUtf8(c.Refused)) << c.Candidates << " " << c.Spare;
        if (*c.Refused) {
            EXPECT_EQ(rows.State(), dsEdit);
            rows.Cancel();
            continue;
        }
        EXPECT_EQ(Stored("SJ_XD", QStringLiteral("32"), QStringLiteral("041")).toInt(), c.Small);
    }
}

// A quantity typed back to its stored value leaves nothing to save, whether it came back in the
// same edit or after a posted change: the stamps of the save do not count as a change.
TEST_F(PaperOrders, AQuantityBackToItsStoredValueIsNoUnsavedRecord)
{
    Open();
    TClientDataSet& rows = page->cdsHkSjyd;
    ASSERT_TRUE(rows.Locate(QStringLiteral("NJM;XKM"), QVariantList{QStringLiteral("32"), QStringLiteral("041")}));
    const int stored = rows.FieldByName(QStringLiteral("TL"))->AsInteger();
    for (const bool twice : {false, true}) {
        if (twice) {
            rows.Edit();
            rows.FieldByName(QStringLiteral("TL"))->SetAsInteger(stored + 1);
            rows.Post();
            ASSERT_EQ(rows.ChangeCount(), 1);
        }
        rows.Edit();
        rows.FieldByName(QStringLiteral("TL"))->SetAsInteger(stored);
        rows.Post();
        QCoreApplication::processEvents();
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        EXPECT_EQ(rows.ChangeCount(), 0) << twice;
        EXPECT_EQ(panel->StatusText(2), QStringLiteral("未保存记录: 0")) << twice;
        EXPECT_FALSE(page->IsModified()) << twice;
    }
}

TEST_F(PaperOrders, ClearingEmptiesTheOrderButTheDiscsWithoutTheCheck)
{
    Exec(QStringLiteral("UPDATE hk_xx_xk SET GP = 3 WHERE NJM = '32' AND XKM = '041' AND COALESCE(SFJYJ, '') <> '是'"));
    Open();
    TClientDataSet& rows = page->cdsHkSjyd;
    ASSERT_TRUE(rows.Locate(QStringLiteral("NJM;XKM"), QVariantList{QStringLiteral("32"), QStringLiteral("041")}));
    ASSERT_GT(Stored("SJ_DD", QStringLiteral("32"), QStringLiteral("041")).toInt(), 0);
    answers = {QMessageBox::Yes};
    page->actQKSJXX->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(messages.last(), QStringLiteral("确实要清空英语的试卷预定吗？"));
    for (const char* f : {"SJ_DD", "SJ_XD", "SJ_BY", "DTK_DD", "DTK_XD", "TL", "BMG"})
        EXPECT_TRUE(Stored(f, QStringLiteral("32"), QStringLiteral("041")).isNull()) << f;
    EXPECT_EQ(Stored("GP", QStringLiteral("32"), QStringLiteral("041")).toInt(), 3);
    // The check is back for the next entry.
    rows.Edit();
    rows.FieldByName(QStringLiteral("SJ_DD"))->SetAsInteger(1);
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures.value(0), QStringLiteral("预定的试卷数必须大于考生人数！"));
}

TEST_F(PaperOrders, InformationTechnologyOrdersDonglesAndDiscsOnly)
{
    Exec(QStringLiteral("INSERT INTO hk_xx_xk (HKXXDM, NJM, XKM, ZXZHLB, SFJYJ, XN, XQ, BS, ISSEND, GUID_ID) SELECT HKXXDM, '32', '101', '*', "
                        "'', XN, XQ, '0', '0', 'HKXK-TEST-101' FROM hk_xx_xk WHERE NJM = '32' AND XKM = '041' AND COALESCE(SFJYJ, '') <> '是' AND SJ_DD IS NOT NULL"));
    Open();
    TClientDataSet& rows = page->cdsHkSjyd;
    ASSERT_TRUE(rows.Locate(QStringLiteral("NJM;XKM"), QVariantList{QStringLiteral("32"), QStringLiteral("101")}));
    EXPECT_TRUE(Enabled("cdbeBMG") && Enabled("cdbeGP"));
    EXPECT_FALSE(Enabled("cdbeTL"));
    EXPECT_FALSE(Writable("cdbeSJ_DD") || Writable("cdbeDTK_XD"));
    rows.Edit();
    rows.FieldByName(QStringLiteral("BMG"))->SetAsInteger(2);
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored("BMG", QStringLiteral("32"), QStringLiteral("101")).toInt(), 2);
    // Another subject closes them again.
    ASSERT_TRUE(rows.Locate(QStringLiteral("NJM;XKM"), QVariantList{QStringLiteral("32"), QStringLiteral("073")}));
    EXPECT_FALSE(Enabled("cdbeBMG") || Enabled("cdbeTL"));
    EXPECT_TRUE(Writable("cdbeSJ_DD"));
}

TEST_F(PaperOrders, TheCountyAddsItsReserveToTheSchoolsOrders)
{
    SignIn(server::demo::kBureauAdmin);
    // The county's selector comes with its other pages: page 2 entered as a link would.
    OpenFunction({QStringLiteral("THKBMXSelectForm"), QStringLiteral("THKScBqManForm"), QStringLiteral("THKSjYdXManForm")},
                 QStringLiteral("会考报名(县)"), 920000);
    step.StepCaption = QStringLiteral("县试卷预定");
    Page<TNormalForm>(0)->TargetPage = 2;
    Page<TNormalForm>(0)->PageParam = &step;
    Page<TNormalForm>(0)->SwitchPage();
    auto* county = Page<THKSjYdXManForm>(2);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& rows = county->cdsHkSjyd;
    ASSERT_EQ(rows.RecordCount(), 7);
    ASSERT_TRUE(rows.Locate(QStringLiteral("NJM;XKM"), QVariantList{QStringLiteral("32"), QStringLiteral("041")}));
    const int schools = Scalar(QStringLiteral("SELECT SUM(30 * COALESCE(SJ_DD, 0) + 15 * COALESCE(SJ_XD, 0) + 5 * COALESCE(SJ_BY, 0)) FROM "
                                              "hk_xx_xk WHERE NJM = '32' AND XKM = '041' AND COALESCE(SFJYJ, '') <> '是'"))
                            .toInt();
    const auto value = [&](const char* f) { return rows.FieldByName(QLatin1String(f))->AsInteger(); };
    EXPECT_EQ(value("SJXXCalc"), schools);
    EXPECT_EQ(value("SJCalc"), 10); // the county's two spare packs
    EXPECT_EQ(value("SJZSCalc"), schools + 10);
    EXPECT_EQ(value("TLZSCalc"), value("TLXXCalc") + value("TL"));
    rows.Edit();
    rows.FieldByName(QStringLiteral("SJ_DD"))->SetAsInteger(4);
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(value("SJZSCalc"), schools + 130);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT SJ_DD FROM hk_xx_xk WHERE NJM = '32' AND XKM = '041' AND SFJYJ = '是'")).toInt(), 4);
}

} // namespace

} // namespace paper_orders_tests
