// The sports-and-health entry pages against the demo county's server in-process: the extracurricular
// sport's levels, the fitness total beside the three test classes' scores and derived from them,
// the year's level by the class's grade with its values and awards, and the domain total.
#include "evaluation/tests/evaluation_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "evaluation/PjSelectFrm.h"
#include "evaluation/PjUtils.h"
#include "evaluation/PjYdjkFrms.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/procedures/evaluation/Evaluation.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

// Its own namespace: the test files of a binary are compiled together.
namespace ydjk_pages_tests {

using namespace managetest;

namespace {

const QString kSenior = QString::fromLatin1(server::demo::kSchool3);
const QString kFirst = QStringLiteral("20223301"); // 高三(1)班: 40 students, every second with a personal item

// The tests share two steps: OpenLink brings the page under test up with a class chosen, and Kind
// reads the stored level, so that what the page shows can be checked against the database and not
// against itself.
class YdjkPages : public EvaluationTest {
protected:
    // Opens the function at the given node, clicks the named link on the selector, which is page
    // 0, and takes the page that has become active. If that page is not a T, the cast gives null
    // and no class is chosen, which is why each test asserts the result before using it.
    template <class T>
    T* OpenLink(const QStringList& classes, int node, const char* link)
    {
        OpenFunction(classes, QStringLiteral("运动与健康"), node);
        auto* selector = qobject_cast<TLinkSelectForm*>(Page<TNormalForm>(0));
        EXPECT_TRUE(selector && selector->Link(link));
        QTest::mouseClick(selector->Link(link), Qt::LeftButton);
        auto* page = qobject_cast<T*>(Page<TNormalForm>(panel->ActivePageIndex));
        if (page) {
            // The node carries the grade code 33 as well as the class code. The year level page
            // picks its item by that grade, so another code here would change what that test sees.
            TNaviNode n = ClassNode(kFirst, QStringLiteral("33"));
            n.Level1Code = kSenior;
            n.Level1Name = QString::fromUtf8(server::demo::kSchool3Name);
            n.Level2Name = QStringLiteral("高三(1)班");
            ChooseNode(n);
        }
        return page;
    }
    // The level stored for one student in the fixture's year. Kind "1" is the one the
    // extracurricular page writes, kind "2" the fitness total.
    QString Kind(const QString& xh, const char* kind)
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT JFDJSM FROM XS_PJ_YDJK WHERE XH = ? AND YDJKM = ? AND XN = ?"), {xh, QLatin1String(kind), kYear})
            .toString();
    }
};

// A level outside the two allowed ones must stop the save with a message, and an allowed one must
// reach the database. Both saves work on the same student.
TEST_F(YdjkPages, ExtracurricularSportTakesItsTwoLevelsAndSavesThemByKind)
{
    auto* page = OpenLink<TPjKwhdManForm>({"TPjKwhdSelectForm", "TPjKwhdManForm"}, 1421, "lblKW");
    ASSERT_TRUE(page);
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    ds.SetRecNo(10);
    const QString xh = FieldText(ds, "XH");
    EXPECT_EQ(FieldText(ds, "JFDJSM"), Kind(xh, "1"));
    EXPECT_EQ(FieldText(ds, "NJLook"), QStringLiteral("高三")); // the class's grade beside each student
    ds.Edit();
    ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(QStringLiteral("优秀"));
    ds.Post();
    ShortCut(Qt::Key_S);
    // An assertion that ends the test, because the next line reads failures[0].
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0], QStringLiteral("课外活动评价等第只能是'合格','不合格' ！请从下拉框中选择"));
    // Emptied so that the check after the second save speaks for that save alone.
    failures.clear();
    // Goes back to row 10, since xh was read there and the stored level is looked up by it.
    ds.SetRecNo(10);
    ds.Edit();
    ds.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(QStringLiteral("不合格"));
    ds.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("缺勤"));
    ds.Post();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Kind(xh, "1"), QStringLiteral("不合格"));
    // A finished save must also leave the page with nothing pending.
    EXPECT_FALSE(page->IsModified());
}

TEST_F(YdjkPages, TheFitnessTotalShowsTheScoresAndIsDerivedFromThem)
{
    auto* page = OpenLink<TPjTncsZhManForm>({"TPjTncsSelectForm", "TPjTncsManForm", "TPjTncsZhManForm"}, 1422, "lblZP");
    ASSERT_TRUE(page);
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    // The first student has his own item; the second has none: its column stays empty and adds 0.
    for (int row : {1, 2}) {
        ds.SetRecNo(row);
        const QString xh = FieldText(ds, "XH");
        int sum = 0;
        QStringList shown;
        // The order by CSLXM decides which score belongs to which column: the first row is
        // expected in DF_XM1, the second in DF_XM2 and the third in DF_XM3.
        for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT r.DF, t.TNCSSM FROM XS_PJ_YDJK_TNCS r JOIN MB_TNCS t ON "
                                                                       "t.TNCSM = r.TNCSM WHERE r.XH = ? ORDER BY t.CSLXM"),
                                                        {xh})) {
            sum += r[0].toInt();
            shown << QStringLiteral("%1(%2)").arg(r[0].toString(), r[1].toString().trimmed());
        }
        EXPECT_EQ(shown.size(), row == 1 ? 3 : 2);
        // One empty text is added and the list cut to three, so that both cases compare alike: two
        // scores a and b become "a|b|", while three scores stay as they are.
        EXPECT_EQ(QStringList({FieldText(ds, "DF_XM1"), FieldText(ds, "DF_XM2"), FieldText(ds, "DF_XM3")}).join(u'|'),
                  (shown + QStringList{QString()}).mid(0, 3).join(u'|'));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("ZF"))->AsInteger(), sum);
    }
    // The scores are the load's second step of five, the processing its fourth.
    QStringList steps;
    // A timer of interval 0 fires whenever events are processed, so it samples the progress window
    // while the load is still running inside ChooseNode.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString hint = ProgressForm->lblHint->text(); // the step's text, then its percentage
        // The text is cut just after its three dots. With the percentage left on, one step would
        // be recorded again for each new percentage.
        const QString step = QStringLiteral("%1/%2 %3")
                                 .arg(ProgressForm->ProgressBar->value())
                                 .arg(ProgressForm->ProgressBar->maximum())
                                 .arg(hint.left(hint.indexOf(QStringLiteral("...")) + 3));
        if (ProgressForm->isVisible() && (steps.isEmpty() || steps.last() != step))
            steps << step;
    });
    watch.start(0);
    // Choosing the node the page already has loads the same class again, this time under the
    // timer's eye.
    ChooseNode(page->CurNode);
    watch.stop();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("1/5 正在获取高三(1)班的学生信息..."), QStringLiteral("2/5 正在获取高三(1)班的体能测试信息..."),
                                  QStringLiteral("3/5 正在获取高三(1)班的评价信息..."), QStringLiteral("4/5 正在处理高三(1)班的评价信息...")}));
    ASSERT_EQ(ds.RecordCount(), 40);
    // The derive gives every student the level of his scores: 不合格 without a personal item.
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    page->actZdsc->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    for (int row : {1, 2}) {
        ds.SetRecNo(row);
        // A column holds the score with the test's name in parentheses, so only the part in front
        // goes to the server's rule. The page must arrive at the same level as that rule.
        const QStringList scores{PjUtils::TextBeforeParen(FieldText(ds, "DF_XM1")), PjUtils::TextBeforeParen(FieldText(ds, "DF_XM2")),
                                 PjUtils::TextBeforeParen(FieldText(ds, "DF_XM3"))};
        EXPECT_EQ(FieldText(ds, "JFDJSM"), server::procs::evaluation::DeriveYdjkLevel(QString(), QStringLiteral("2"), scores));
    }
    // The loop compares the page with the server's function. Here one result is pinned as a fixed
    // word, which also notices a change in the rule itself.
    ds.SetRecNo(2);
    EXPECT_EQ(FieldText(ds, "JFDJSM"), QStringLiteral("不合格"));
    const QString xh = FieldText(ds, "XH");
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Kind(xh, "2"), QStringLiteral("不合格"));
}

TEST_F(YdjkPages, TheYearLevelTakesTheItemOfTheClasssGradeAndShowsItsValues)
{
    // Four results joined into one text: 31 gives 2100, 32 gives 2200, 33 gives 2300, and the
    // unlisted 99 gives 2300 as well.
    EXPECT_EQ(YdjkYearItem(QStringLiteral("31")) + YdjkYearItem(QStringLiteral("32")) + YdjkYearItem(QStringLiteral("33")) +
                  YdjkYearItem(QStringLiteral("99")),
              QStringLiteral("2100220023002300"));
    auto* page = OpenLink<TPjYdjkXnManForm>({"TPjYdjkXnSelectForm", "TPjYdjkXnManForm"}, 1423, "lblXN");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->PjData.ItemCode, QStringLiteral("2300"));
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    ds.SetRecNo(1); // a student with his fitness total and, as the rules gave it, his year level
    const QString xh = FieldText(ds, "XH");
    EXPECT_EQ(FieldText(ds, "KWTYHD"), Kind(xh, "1"));
    EXPECT_EQ(FieldText(ds, "TNCSZP"), Kind(xh, "2"));
    EXPECT_FALSE(FieldText(ds, "TNCSDX").isEmpty());
    EXPECT_EQ(FieldText(ds, "HJQK"), QStringLiteral("无"));
    // The caption follows the current row, so it must name the student chosen by SetRecNo above.
    EXPECT_EQ(page->lblDetail->text(), QStringLiteral("获奖情况(%1)").arg(FieldText(ds, "XM")));
    const QString stored = gateway->Db()
                               .Scalar(QStringLiteral("SELECT JFDJSM FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = '2300' AND XN = ? AND XQ = ?"),
                                       {xh, kYear, kTerm})
                               .toString();
    EXPECT_EQ(FieldText(ds, "JFDJSM"), stored);
    // Showing the values and awards must not count as an edit.
    EXPECT_FALSE(page->IsModified());
}

TEST_F(YdjkPages, TheDomainTotalShowsTheYearLevels)
{
    auto* page = OpenLink<TPjYdjkZhManForm>({"TPjYdjkZhSelectForm", "TPjYdjkZhManForm"}, 1424, "lblZH");
    ASSERT_TRUE(page);
    EXPECT_EQ(IndexLevels.NaviLevel3, 360);
    TClientDataSet& ds = page->cdsDisplay;
    ASSERT_EQ(ds.RecordCount(), 40) << failures.join(u'\n').toStdString();
    ds.SetRecNo(1);
    const QString xh = FieldText(ds, "XH");
    // Newest year first, then newest term, with no limit to the current year. A class now in grade
    // 33 can therefore still show its level for item 2200.
    const auto latest = [&](const char* item) {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT JFDJSM FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = ? ORDER BY XN DESC, XQ DESC"), {xh, QLatin1String(item)})
            .toString();
    };
    EXPECT_EQ(FieldText(ds, "DD_32"), latest("2200"));
    EXPECT_EQ(FieldText(ds, "DD_33"), latest("2300"));
    // Two empty texts would also compare equal, so the first level is checked to be there at all.
    EXPECT_FALSE(FieldText(ds, "DD_32").isEmpty());
}

} // namespace
} // namespace ydjk_pages_tests
