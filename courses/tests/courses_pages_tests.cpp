// The course setting driven as its users would against the demo county's server in-process: a
// primary school's class courses added, refused and copied; the junior school's unified setup;
// the bureau's copy to schools; the sub-items' bans.
#include "courses/tests/courses_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "courses/CoursesPages.h"
#include "courses/KcFxMFrm.h"
#include "courses/KcMFrm.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/LinkSelectFrm.h"
#include "shell/SelectCodeFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace courses_pages_tests {

using namespace managetest;

namespace {

const QString kPages = QStringLiteral("TKcXczSelectForm,TKcManForm,TKcFxManForm");
const QString kJunior = QString::fromLatin1(server::demo::kSchool2);

// The index's course node of the junior school's 初一 普通班 英语.
TNaviNode JuniorEnglishNode()
{
    TNaviNode n = SchoolNode();
    n.Level = 4;
    n.Level1Code = kJunior;
    n.Level2Code = QStringLiteral("21");
    n.Level2Name = QStringLiteral("初一");
    n.Level3Code = QStringLiteral("01");
    n.Level3Name = QStringLiteral("普通班");
    n.Level4Code = QStringLiteral("041");
    n.Level4Name = QStringLiteral("英语");
    return n;
}

class CoursesPages : public CoursesTest {
protected:
    // The function opened on its selector, and its first or second step clicked.
    template <class T>
    T* OpenStep(const char* link, int page)
    {
        OpenFunction(kPages.split(u','), QStringLiteral("课程设置(小学初中)"), 1301);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        return Page<T>(page);
    }
    static TNaviNode Class(const QString& school, const QString& bjbh, const QString& grade, const QString& name)
    {
        TNaviNode n = ClassNode(bjbh, grade);
        n.Level1Code = school;
        n.ClassKindCode = QStringLiteral("01");
        n.Level2Name = name;
        return n;
    }
    int Stored(const QString& bjbh, const QString& xkm)
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?"), {bjbh, kYear, kTerm, xkm})
            .toInt();
    }
};

TEST_F(CoursesPages, ASchoolAddsACourseCannotDeleteGradedOnesAndCopiesToTheGrade)
{
    auto* page = OpenStep<TKcManForm>("lblXXKC", 1);
    EXPECT_EQ(IndexLevels.NaviLevel3, 309);
    EXPECT_FALSE(page->actJYJCopy->isVisible());
    ChooseNode(Class(kSchool, kClass, QStringLiteral("11"), QStringLiteral("一年级(1)班")));
    TClientDataSet& kc = page->cdsKC;
    ASSERT_EQ(kc.RecordCount(), 7);
    ASSERT_TRUE(kc.Locate(QStringLiteral("XKM"), QStringLiteral("030")));
    EXPECT_EQ(FieldText(kc, "XKLook"), QStringLiteral("数学"));
    EXPECT_EQ(FieldText(kc, "RKJS"), QStringLiteral("王晓梅"));

    // A listed course is not added twice; a new one is stored with the ordinary save.
    const auto pick = [this](const QString& code) {
        drive = [code](QDialog& d) {
            auto& f = dynamic_cast<TSelectCodeForm&>(d);
            f.cdsCode.Locate(f.cdsCode.Fields(0)->FieldName(), code);
            f.actOk->trigger();
            return f.result();
        };
    };
    pick(QStringLiteral("030"));
    ShortCut(Qt::Key_I);
    EXPECT_EQ(kc.RecordCount(), 7);
    pick(QStringLiteral("120"));
    ShortCut(Qt::Key_I);
    ASSERT_EQ(kc.State(), dsInsert) << failures.join(u'\n').toStdString();
    EXPECT_EQ(FieldText(kc, "XKM"), QStringLiteral("120"));
    EXPECT_EQ(FieldText(kc, "SFJYJ"), QStringLiteral("否"));
    kc.FieldByName(QStringLiteral("JFLXM"))->SetAsString(QStringLiteral("02"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(kc.RecordCount(), 8);
    EXPECT_EQ(Stored(kClass, QStringLiteral("120")), 1);

    // Graded courses stay; an ungraded one goes after the question, and is not sent again.
    ASSERT_TRUE(kc.Locate(QStringLiteral("XKM"), QStringLiteral("030")));
    ShortCut(Qt::Key_D);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("删除失败！本学期一年级(1)班已录入数学课程的成绩")));
    ASSERT_TRUE(kc.Locate(QStringLiteral("XKM"), QStringLiteral("120")));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_EQ(messages.last(), QStringLiteral("确实要删除音乐课程吗? "));
    EXPECT_EQ(Stored(kClass, QStringLiteral("120")), 0);
    EXPECT_FALSE(page->IsModified());

    // Copy to the grade's other classes: both ticked, each replaced by this class's courses.
    QStringList offered;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        offered << FieldText(page->cdsCopyBJ, "BJMC");
        f.actOk->trigger();
        return f.result();
    };
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    page->actCopy->trigger();
    EXPECT_EQ(messages.last(), QStringLiteral("复制成功!"));
    for (const char* other : {"20241102", "20241103"}) {
        EXPECT_EQ(Stored(QLatin1String(other), QStringLiteral("130")), 1);
        EXPECT_EQ(Stored(QLatin1String(other), QStringLiteral("140")), 0);
    }
}

TEST_F(CoursesPages, TheJuniorSchoolWaitsForTheBureausFirstCourse)
{
    SignIn(server::demo::kSchool2Admin);
    auto* page = OpenStep<TKcManForm>("lblXXKC", 1);
    ChooseNode(Class(kJunior, QStringLiteral("20242104"), QStringLiteral("21"), QStringLiteral("初一(4)班")));
    ASSERT_TRUE(page->cdsKC.Active());
    EXPECT_TRUE(page->cdsKC.IsEmpty());
    int pickers = 0;
    drive = [&](QDialog&) { return ++pickers, int(QDialog::Rejected); };
    ShortCut(Qt::Key_I);
    page->actInit->trigger();
    EXPECT_EQ(pickers, 0);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("为保证成绩录入格式的一致性，教育局需要统一设置课程")));

    // Next door the bureau's courses stand: the school may not delete them.
    ChooseNode(Class(kJunior, QStringLiteral("20242101"), QStringLiteral("21"), QStringLiteral("初一(1)班")));
    ShortCut(Qt::Key_D);
    EXPECT_EQ(failures.last(), QStringLiteral("该课程由教育局设置，无法删除!"));
}

TEST_F(CoursesPages, TheBureauCopiesAClassesCoursesToTheOtherPrimarySchool)
{
    SignIn(server::demo::kBureauAdmin);
    auto* page = OpenStep<TKcManForm>("lblXXKC", 1);
    EXPECT_TRUE(page->actJYJCopy->isVisible());
    ChooseNode(Class(kSchool, QStringLiteral("20231201"), QStringLiteral("12"), QStringLiteral("二年级(1)班")));
    ASSERT_GT(page->cdsKC.RecordCount(), 0);
    // The primary school's second grade goes to the other primary school only.
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        EXPECT_EQ(page->cdsCopyXX.RecordCount(), 1);
        f.actOk->trigger();
        return f.result();
    };
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    page->actJYJCopy->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(messages.last(), QStringLiteral("复制成功!"));
    // The grid the copy held still is given back on the first course.
    EXPECT_TRUE(page->dbgResult->isEnabled());
    EXPECT_EQ(page->cdsKC.RecNo(), 1);
    EXPECT_EQ(gateway->Db()
                  .Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC WHERE XXDM = ? AND NJM = '12' AND XN = ? AND XQ = ? AND SFJYJ = '是'"),
                          {QLatin1String(server::demo::kSchool5), kYear, kTerm})
                  .toInt(),
              page->cdsKC.RecordCount());
}

TEST_F(CoursesPages, SubItemsOfTheBureauStayAndLastYearNeedsAnEmptyCourse)
{
    SignIn(server::demo::kSchool2Admin);
    auto* page = OpenStep<TKcFxManForm>("lblFXCJ", 2);
    EXPECT_EQ(IndexLevels.NaviLevel5, 501);
    const TNaviNode course = JuniorEnglishNode();
    panel->ChildCount = 0;
    ChooseNode(course);
    ASSERT_EQ(page->cdsFX.RecordCount(), 3);
    EXPECT_EQ(page->cedtXKSM->text(), QStringLiteral("英语"));
    page->actInit->trigger();
    EXPECT_EQ(failures.value(0), QStringLiteral("如要从上学年复制成绩分项，请先删除已有的成绩分项"));
    ShortCut(Qt::Key_D);
    EXPECT_EQ(failures.value(1), QStringLiteral("该分项由教育局设置，无法删除!"));

    // The grade hint shows once a level-2 node has no courses, until "下次不再提示".
    int hints = 0;
    drive = [&](QDialog& d) {
        ++hints;
        if (auto* box = d.findChild<QCheckBox*>())
            box->setChecked(true);
        return int(QDialog::Accepted);
    };
    TNaviNode grade = course;
    grade.Level = 2;
    ChooseNode(grade);
    ChooseNode(grade);
    EXPECT_EQ(hints, 1);
    EXPECT_FALSE(page->cdsFX.Active());
}

// Last year's sub-items are offered with their evaluation type by its name, not by its code.
TEST_F(CoursesPages, LastYearsSubItemsShowTheirEvaluationTypeByName)
{
    // The bureau: a school waits for its unified sub-items, which are removed here.
    SignIn(server::demo::kBureauAdmin);
    auto* page = OpenStep<TKcFxManForm>("lblFXCJ", 2);
    const QVariantList course{kJunior, QStringLiteral("21"), QStringLiteral("01"), QStringLiteral("041")};
    gateway->Db().Exec(QStringLiteral("DELETE FROM XX_KC_FX WHERE XXDM = ? AND NJM = ? AND BJLXM = ? AND XKM = ?"), course);
    gateway->Db().Exec(QStringLiteral("INSERT INTO XX_KC_FX (XXDM, NJM, BJLXM, XKM, XN, XQ, FXM, FXSM, JFLXM, SFJYJ, GUID_ID) "
                                      "VALUES (?, ?, ?, ?, '2023/2024', ?, '1', '听力', '02', '否', 'FX-LASTYEAR')"),
                       course + QVariantList{kTerm});
    const QString type = gateway->Db().Scalar(QStringLiteral("SELECT JFLXSM FROM mb_jflx WHERE JFLXM = '02'")).toString();
    ASSERT_FALSE(type.isEmpty());
    const TNaviNode node = JuniorEnglishNode();
    panel->ChildCount = 0;
    ChooseNode(node);
    ASSERT_TRUE(page->cdsFX.IsEmpty());
    QStringList titles, cells;
    drive = [&](QDialog& d) {
        const TDBGridEh* grid = d.findChild<TDBGridEh*>();
        for (int c : grid->ShownColumns()) {
            titles << grid->Column(c)->Title.Caption;
            cells << grid->Model()->data(grid->Model()->index(0, c)).toString();
        }
        return int(QDialog::Accepted);
    };
    page->actInit->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("分项码"), QStringLiteral("分项名称"), QStringLiteral("评价方式")}));
    EXPECT_EQ(cells, (QStringList{QStringLiteral("1"), QStringLiteral("听力"), type}));
    ASSERT_EQ(page->cdsFX.RecordCount(), 1);
    EXPECT_EQ(FieldText(page->cdsFX, "JFLXM"), QStringLiteral("02")) << "the code is what is copied";
}

} // namespace

} // namespace courses_pages_tests
