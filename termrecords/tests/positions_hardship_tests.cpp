// Positions held and hardship support driven as a user would against the demo county's server
// in-process: a class's positions, a student's new position chosen from the school's list, saved
// and loaded again; the hardship amount's keys, a support record saved, and the query sheet that
// asks by school year only.
#include "termrecords/tests/term_fixture.h"

#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/SelectCodeFrm.h"
#include "termrecords/XsKNBZManFrm.h"
#include "termrecords/XsRZQKManFrm.h"

#include <QAction>
#include <QComboBox>
#include <QTabWidget>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace positions_hardship_tests {

using namespace managetest;

namespace {

class PositionsHardship : public termtest::TermPageTest {
protected:
    template <class T>
    T* Open(const QString& cls, int node)
    {
        OpenFunction({cls}, U("学生任职情况登记"), node);
        return Page<T>(0);
    }
    int ServerCount(const char* table, const QString& where, const QVariantList& binds)
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 r JOIN XS_JBXX s ON s.XH = r.XH WHERE %2").arg(QLatin1String(table), where),
                    binds)
            .toInt();
    }
};

TEST_F(PositionsHardship, APositionChosenFromTheSchoolsListIsStoredAsItsText)
{
    auto* page = Open<TXsRZQKManForm>(QStringLiteral("TXsRZQKManForm"), 24);
    TClientDataSet& ds = page->cdsXsRZQK;
    ChooseNode(ClassNode());
    ASSERT_TRUE(ds.Active());
    const int classRows = ServerCount("XS_RZQK", QStringLiteral("s.BJBH = ? AND r.XN = ? AND r.XQ = ?"), {kClass, kYear, kTerm});
    EXPECT_EQ(ds.RecordCount(), classRows);
    EXPECT_GT(classRows, 0);
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled());
    EXPECT_FALSE(page->actHistory->isEnabled());

    ChooseNode(StudentNode(xh, name));
    page->UpdateActions();
    EXPECT_TRUE(page->actHistory->isEnabled());
    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    QStringList offered;
    UiSeams::SetModalHook([&offered](QDialog& d) {
        auto* picker = qobject_cast<TSelectCodeForm*>(&d);
        if (!picker)
            return int(QDialog::Rejected);
        for (picker->cdsCode.First(); !picker->cdsCode.Eof(); picker->cdsCode.Next())
            offered << picker->cdsCode.Fields(1)->AsString();
        return int(picker->cdsCode.Locate(QStringLiteral("XSZWSM"), U("纪律委员")) ? QDialog::Accepted : QDialog::Rejected);
    });
    page->actZW->trigger();
    EXPECT_EQ(offered.size(), 8); // the school's own positions
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XSZWSM"))->AsString(), U("纪律委员"));
    ds.FieldByName(QStringLiteral("RZKSRQ"))->SetAsString(QStringLiteral("2024/09/02"));
    const QString guid = ds.FieldByName(QStringLiteral("GUID_ID"))->AsString();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT XSZWSM FROM XS_RZQK WHERE GUID_ID = ? AND XH = ? AND XN = ?"),
                                   {guid, xh, kYear}).toString(),
              U("纪律委员"));

    // The school's list may lose the position later; the record keeps its text.
    gateway->Db().Exec(QStringLiteral("DELETE FROM MB_XSZW WHERE XXDM = ? AND XSZWSM = ?"), {kSchool, U("纪律委员")});
    ChooseNode(ClassNode());
    ASSERT_TRUE(ds.Locate(QStringLiteral("GUID_ID"), guid));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XSZWSM"))->AsString(), U("纪律委员"));
    EXPECT_EQ(ds.RecordCount(), classRows + 1);
}

TEST_F(PositionsHardship, TheAmountTakesEightDigitsAndTheQuerySheetAsksByYear)
{
    auto* page = Open<TXsKNBZManForm>(QStringLiteral("TXsKNBZManForm"), 25);
    TClientDataSet& ds = page->cdsXsKNBZ;
    ChooseNode(StudentNode(xh, name));
    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    auto* amount = page->findChild<TCcDBEdit*>(QStringLiteral("cdbeBZJE"));
    ASSERT_NE(amount, nullptr);
    amount->setFocus();
    QTest::keyClicks(amount, QStringLiteral("12a.3456789"));
    EXPECT_EQ(amount->text(), QStringLiteral("12345678"));
    ds.FieldByName(QStringLiteral("PKLBSM"))->SetAsString(U("特困"));
    ds.FieldByName(QStringLiteral("BZJE"))->SetAsString(QStringLiteral("800"));
    const QString guid = ds.FieldByName(QStringLiteral("GUID_ID"))->AsString();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT BZJE FROM XS_KNBZ WHERE GUID_ID = ? AND XH = ?"), {guid, xh}).toString(),
              QStringLiteral("800"));

    // The query sheet: the school year only, the class's support of every term of it.
    page->pgcMain->setCurrentIndex(1);
    EXPECT_EQ(page->pgcMain->tabText(1), U("按学年查询"));
    EXPECT_FALSE(page->cobXQ->isVisible());
    ChooseNode(ClassNode());
    TClientDataSet* query = page->DescribedQuery();
    ASSERT_TRUE(query->Active());
    EXPECT_EQ(query->RecordCount(), ServerCount("XS_KNBZ", QStringLiteral("s.BJBH = ? AND r.XN = ?"), {kClass, kYear}));
    EXPECT_TRUE(query->Locate(QStringLiteral("GUID_ID"), guid));
}

} // namespace

} // namespace positions_hardship_tests
