// Attendance driven as a user would against the demo county's server in-process: the selector's
// link, a student's stored record split into numbers and units, a unit changed alone, a cleared
// number, a new record inserted once and updated after, its deletion, and the class's records on
// the query sheet; the split and join of the stored values as one table.
#include "termrecords/tests/term_fixture.h"

#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "termrecords/XsKQManFrm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace attendance_tests {

using namespace managetest;

namespace {

TEST(KqAmount, SplitsAndJoinsAsStored)
{
    struct Case {
        const char* Stored;
        const char* Number;
        const char* Unit;
    };
    const Case cases[] = {
        {"2节", "2", "节"},      {"3天", "3", "天"},   {" 1.5 次", "1.5", "次"},
        {"5", "5", ""},          {"", "", ""},         {"2节3天", "2节3", "天"}, // the units' order decides, not the text's
        {"半天", "半", "天"},
    };
    for (const Case& c : cases) {
        const TKqAmount a = SplitKqAmount(QString::fromUtf8(c.Stored));
        EXPECT_EQ(a.Number, QString::fromUtf8(c.Number)) << c.Stored;
        EXPECT_EQ(a.Unit, QString::fromUtf8(c.Unit)) << c.Stored;
    }
    EXPECT_EQ(JoinKqAmount(QStringLiteral("2"), QStringLiteral("节")), QStringLiteral("2节"));
    EXPECT_EQ(JoinKqAmount(QString(), QStringLiteral("天")), QString()); // a cleared number stores empty
    EXPECT_EQ(JoinKqAmount(QStringLiteral("4"), QString()), QStringLiteral("4"));
}

class Attendance : public termtest::TermPageTest {
protected:
    TXsKQManForm* Open()
    {
        auto* page = OpenCommentsAttendance<TXsKQManForm>("lblKNBZ", 2);
        EXPECT_EQ(IndexLevels.NaviLevel4, 401);
        return page;
    }
    QList<QVariantList> Stored(const char* columns)
    {
        return gateway->Db().Rows(QStringLiteral("SELECT %1 FROM XS_KQ WHERE XH = ? AND XN = ? AND XQ = ?").arg(QLatin1String(columns)),
                                  {xh, kYear, kTerm});
    }
    void StoreDemo(const QString& qk, const QString& cd)
    {
        gateway->Db().Exec(QStringLiteral("UPDATE XS_KQ SET QK = ?, CD = ?, SJ = '' WHERE XH = ? AND XN = ? AND XQ = ?"),
                           {qk, cd, xh, kYear, kTerm});
    }
    static QString Unit(TXsKQManForm* page, int kind) { return page->UnitLists[kind]->currentText(); }
};

TEST_F(Attendance, AStoredRecordIsSplitAndAUnitChangeAloneIsSaved)
{
    StoreDemo(U("2节"), QStringLiteral("3"));
    auto* page = Open();
    EXPECT_EQ(panel->windowTitle(), U("学生考勤登记"));
    TClientDataSet& ds = page->cdsXsKQ;

    ChooseNode(ClassNode());
    EXPECT_FALSE(ds.Active()); // no student, no record
    ChooseNode(StudentNode(xh, name));
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(page->Edit("cdbeQK")->text(), QStringLiteral("2"));
    EXPECT_EQ(Unit(page, 2), U("节"));
    // A value without a unit word fills the number and leaves the unit ("次" for 迟到).
    EXPECT_EQ(page->Edit("cdbeCD")->text(), QStringLiteral("3"));
    EXPECT_EQ(Unit(page, 4), U("次"));
    EXPECT_FALSE(page->IsModified());

    // Only the unit: the row changes and the save joins the number with the new unit.
    page->UnitLists[2]->setCurrentText(U("天"));
    emit page->UnitLists[2]->activated(page->UnitLists[2]->currentIndex());
    EXPECT_TRUE(page->IsModified());
    page->UpdateActions();
    EXPECT_TRUE(page->actSave->isEnabled());
    // A cleared number stores empty, whatever its unit.
    ds.FieldByName(QStringLiteral("TmpCD"))->SetAsString(QString());
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->IsModified());
    const QList<QVariantList> rows = Stored("QK, CD");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), U("2天"));
    EXPECT_EQ(rows[0][1].toString(), QString());
}

TEST_F(Attendance, ANewRecordIsInsertedOnceUpdatedThenDeleted)
{
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_KQ WHERE XH = ? AND XN = ? AND XQ = ?"), {xh, kYear, kTerm});
    auto* page = Open();
    TClientDataSet& ds = page->cdsXsKQ;
    ChooseNode(StudentNode(xh, name));
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_TRUE(page->Edit("cdbeQK")->text().isEmpty());
    page->UpdateActions();
    EXPECT_FALSE(page->actDelete->isEnabled()); // nothing stored yet

    ds.Edit();
    ds.FieldByName(QStringLiteral("TmpQK"))->SetAsString(QStringLiteral("2"));
    page->UnitLists[2]->setCurrentText(U("节"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(Stored("QK").size(), 1);
    EXPECT_EQ(Stored("QK")[0][0].toString(), U("2节"));

    // Saved again from the same page: the stored row is updated, never a second one.
    ds.Edit();
    ds.FieldByName(QStringLiteral("TmpQK"))->SetAsString(QStringLiteral("4"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(Stored("QK").size(), 1);
    EXPECT_EQ(Stored("QK")[0][0].toString(), U("4节"));

    // Reopened, then deleted after the question: the reload shows an empty working row.
    ChooseNode(ClassNode());
    ChooseNode(StudentNode(xh, name));
    EXPECT_EQ(page->Edit("cdbeQK")->text(), QStringLiteral("4"));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_EQ(messages.value(0), U("确实要删除当前学生的考勤信息吗?"));
    EXPECT_TRUE(Stored("QK").isEmpty());
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_TRUE(page->Edit("cdbeQK")->text().isEmpty());
    EXPECT_FALSE(page->IsModified());
}

TEST_F(Attendance, ImpossibleCountsAreRefusedBeforeAnythingIsSent)
{
    StoreDemo(U("2节"), U("1次"));
    auto* page = Open();
    TClientDataSet& ds = page->cdsXsKQ;
    ChooseNode(StudentNode(xh, name));
    struct Case {
        const char* Tmp;
        int Kind;
        const char* Number;
        const char* Unit;
        const char* Refused; // empty: stored
    };
    const Case cases[] = {
        {"TmpQK", 2, "99999", "节", "缺课应是一个不大于999且不小于0的整数!"},
        {"TmpCD", 4, "2.5", "次", "迟到应是一个不大于999且不小于0的整数!"},
        {"TmpQK", 2, "2.5", "天", ""}, // half days are days
    };
    for (const Case& c : cases) {
        ds.Edit();
        ds.FieldByName(QLatin1String(c.Tmp))->SetAsString(QLatin1String(c.Number));
        page->UnitLists[c.Kind]->setCurrentText(U(c.Unit));
        failures.clear();
        ShortCut(Qt::Key_S);
        if (*c.Refused) {
            EXPECT_EQ(failures, QStringList{U(c.Refused)}) << c.Number;
            EXPECT_TRUE(page->IsModified()) << c.Number;
            EXPECT_EQ(Stored("QK, CD").value(0), (QVariantList{U("2节"), U("1次")})) << c.Number;
            ds.Cancel();
        } else {
            EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Stored("QK").value(0).value(0).toString(), U("2.5天"));
        }
    }
}

TEST_F(Attendance, TheQuerySheetListsTheClassOfTheChosenTerm)
{
    auto* page = Open();
    page->pgcMain->setCurrentIndex(1);
    ChooseNode(ClassNode());
    TClientDataSet* query = page->DescribedQuery();
    ASSERT_TRUE(query->Active());
    const int inClass = gateway->Db()
                            .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_KQ k JOIN XS_JBXX s ON s.XH = k.XH WHERE s.BJBH = ? "
                                                   "AND k.XN = ? AND k.XQ = ?"),
                                    {kClass, kYear, kTerm})
                            .toInt();
    EXPECT_EQ(query->RecordCount(), inClass);
    EXPECT_GT(inClass, 0);
    EXPECT_EQ(panel->windowTitle(), U("学生考勤登记(%1)").arg(kClass));
}

} // namespace

} // namespace attendance_tests
