// The graduation of a general senior-high class against the county's criteria, driven by the
// bureau over the demo county's server in-process: the criteria at their bounds, the counts loaded
// with the class, a special student decided with a reason, and a count's detail.
#include "graduation/tests/graduation_fixture.h"

#include "core/DataUtils.h"
#include "graduation/ByGZMFrm.h"
#include "graduation/ByInitFrm.h"
#include "shell/LinkSelectFrm.h"
#include "graduation/ByExceptionFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "server/core/Store.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include <tuple>

namespace graduation_senior_tests {

using namespace managetest;

// Every case starts from one set of counts that sits exactly on the bounds and changes only what
// its label names, so a wrong verdict points straight at one comparison in MeetsCriteria. Reaching
// a minimum passes, and so does reaching a maximum.
TEST(SeniorCriteria, CreditsAtTheirMinimumsAndFailuresAtTheirMaximumsPass)
{
    // The counts have seven values against six criteria because IA and IB are counted apart but
    // judged by their sum: 3 + 5 gives the required 8. The other bounds are 116 compulsory and 6
    // elective II credits, no failed evaluation, one failed exam and no missed exam.
    const TByCriteria criteria{116, 8, 6, 0, 1, 0};
    const TByCounts meets{116, 3, 5, 6, 0, 1, 0};
    struct Case {
        const char* change;
        TByCounts counts;
        bool passes;
    };
    // Works on a copy of the meeting counts, so a change made for one case cannot leak into the
    // next.
    const auto with = [&](auto set) {
        TByCounts c = meets;
        set(c);
        return c;
    };
    // With IB at 4 the sum is 3 + 4 = 7 and fails, while IA at 8 with IB at 0 still makes 8. The
    // last case leaves the credits alone: it fails because 4, 11 and 11 exceed the maximums 0, 1
    // and 0.
    const Case cases[] = {
        {"every count at its bound", meets, true},
        {"one compulsory credit short", with([](TByCounts& c) { c.XF_BX = 115; }), false},
        {"IA and IB together one short", with([](TByCounts& c) { c.XF_XXIB = 4; }), false},
        {"IA alone makes the sum", with([](TByCounts& c) { c.XF_XXIA = 8; c.XF_XXIB = 0; }), true},
        {"one elective II credit short", with([](TByCounts& c) { c.XF_XXII = 5; }), false},
        {"one failed evaluation", with([](TByCounts& c) { c.PJBJG = 1; }), false},
        {"two failed exams", with([](TByCounts& c) { c.HKBJG = 2; }), false},
        {"one missed exam", with([](TByCounts& c) { c.HKQKS = 1; }), false},
        {"no evaluation or exam data (the page's defaults)", with([](TByCounts& c) { c.PJBJG = 4; c.HKBJG = 11; c.HKQKS = 11; }), false},
    };
    // EXPECT lets the remaining cases run after a failure, and the label tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(MeetsCriteria(c.counts, criteria), c.passes) << c.change;
}

class SeniorPages : public GraduationTest {
protected:
    // The sign-in has to come first, as the account decides what the page allows. The link is
    // pressed on page 0, and the graduation page is then taken from index 2.
    TBYGZManForm* OpenSenior(const char* account)
    {
        SignIn(account);
        OpenGraduation();
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBYGZ"), Qt::LeftButton);
        return Page<TBYGZManForm>(2);
    }
    // This year's first general 高三 class of the first senior school.
    TNaviNode SeniorClass()
    {
        // The class kind is read from the store by class number, year and term instead of being
        // written here, so the node agrees with the demo data.
        TNaviNode n = ClassNode(QStringLiteral("20223301"), QStringLiteral("33"));
        n.Level1Code = QLatin1String(server::demo::kSchool3);
        n.Level1Name = QString::fromUtf8(server::demo::kSchool3Name);
        n.Level2Name = QStringLiteral("高三(1)班");
        n.ClassKindCode = gateway->Db()
                              .Scalar(QStringLiteral("SELECT BJLXM FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"), {n.Level2Code, kYear, kTerm})
                              .toString();
        return n;
    }
    // Reads the server's table directly, not the page's dataset, so a match proves that the value
    // was really saved. The column goes into the SQL text because a bound parameter cannot stand
    // for a column name; the student and the year are bound.
    QString Stored(const QString& xh, const char* column)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT %1 FROM XS_BYXX WHERE XH = ? AND XN = ?").arg(QLatin1String(column)), {xh, kYear}).toString();
    }
};

// The steps build on each other: load the class, initialise the results, make one exception, save,
// then look into a credit count. Later checks rely on the rows and the cursor position left by
// earlier ones.
TEST_F(SeniorPages, TheBureauGraduatesAClassByTheCriteriaWithOneSpecialStudent)
{
    auto* page = OpenSenior(server::demo::kBureauAdmin);
    EXPECT_EQ(IndexLevels.NaviLevel3, 304);
    EXPECT_TRUE(page->lblCon->text().contains(QStringLiteral("必修学分(综合实践学分大于23，计23)不能低于116，选修IA、IB总和不能低于22")));
    ChooseNode(SeniorClass());
    TClientDataSet& rows = page->cdsXSBY;
    ASSERT_TRUE(teqa::hasRows(rows)) << failures.join(u'\n').toStdString();
    // Loading alone must not count as a change.
    EXPECT_FALSE(page->IsModified());
    // The grid shows the loaded rows' names.
    rows.First();
    EXPECT_FALSE(FieldText(rows, "XM").isEmpty());
    EXPECT_EQ(page->dbgResult->model()->index(0, 1).data().toString(), FieldText(rows, "XM"));
    for (rows.First(); !rows.Eof(); rows.Next())
        for (const char* count : {"XF_BX", "XF_ZF", "PJBJG", "HKBJG", "HKQKS"})
            ASSERT_FALSE(FieldText(rows, count).isEmpty()) << count;

    // The initialisation judges every student by his counts: the demo's seniors fall short.
    drive = [](QDialog& d) {
        // The cast to a reference throws if a different dialog opens, so the driver cannot act on
        // the wrong form.
        auto& f = dynamic_cast<TByInitForm&>(d);
        f.rabBYZS->setChecked(true);
        f.cedtBYZS->setText(QStringLiteral("2025300001"));
        f.actOk->trigger();
        return f.result();
    };
    // The driver and the answer are set before the action is triggered, because the dialogs run
    // inside that call.
    answers = {QMessageBox::Yes};
    page->actInsert->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    for (rows.First(); !rows.Eof(); rows.Next())
        EXPECT_EQ(FieldText(rows, "XSZTM"), QStringLiteral("99")) << FieldText(rows, "XM").toStdString();

    // One special student: the reason is required, then he graduates.
    rows.First();
    const QString special = FieldText(rows, "XH");
    // The first OK is pressed with no reason given and must leave the dialog unaccepted with the
    // message recorded; the second, with a reason, is the one whose result is returned.
    drive = [this](QDialog& d) {
        auto& f = dynamic_cast<TBySpecForm&>(d);
        f.actOk->trigger();
        EXPECT_EQ(failures.value(0), QStringLiteral("设置理由不能为空"));
        EXPECT_NE(f.result(), int(QDialog::Accepted));
        f.dmoBZ->setPlainText(QStringLiteral("参军入伍"));
        f.actOk->trigger();
        return f.result();
    };
    page->actSpec->trigger();
    // The refusal above was expected. It is cleared so that the later checks for an empty list see
    // new failures only.
    failures.clear();
    EXPECT_EQ(FieldText(rows, "XSZTM"), QStringLiteral("98"));
    EXPECT_EQ(FieldText(rows, "BZ"), QStringLiteral("参军入伍"));

    // The server takes the bureau's decision with its reason, and the others as the criteria say.
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(special, "XSZTM"), QStringLiteral("98"));
    // The last row stands for the students nobody made an exception for. It also stays the current
    // row, so the detail checks below are about this student.
    rows.Last();
    EXPECT_EQ(Stored(FieldText(rows, "XH"), "XSZTM"), QStringLiteral("99"));

    // A count's detail opens from the button in its cell and names the criterion it is held to.
    QString listed;
    // Notes the title and then rejects, since what is tested is which list opens and not a choice
    // from it.
    drive = [&](QDialog& d) {
        listed = dynamic_cast<TSelectOneForm&>(d).windowTitle();
        return int(QDialog::Rejected);
    };
    ClickCellButton(page->dbgResult, "XF_BX");
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(listed, QStringLiteral("必修学分查看(%1)").arg(FieldText(rows, "XM")));
    EXPECT_TRUE(page->InfoText.startsWith(QStringLiteral("已获必修学分"))) << page->InfoText.toStdString();
    EXPECT_TRUE(page->InfoText.contains(QStringLiteral("(高中毕业最低要求116)"))) << page->InfoText.toStdString();
    // The list names its columns and shows the grade and credit type by their texts.
    ASSERT_TRUE(teqa::hasRows(page->cdsXFInfo));
    EXPECT_EQ(page->cdsXFInfo.FieldByName(QStringLiteral("MKSM"))->DisplayLabel(), QStringLiteral("模块名"));
    EXPECT_FALSE(page->cdsXFInfo.FieldByName(QStringLiteral("XFLXM"))->Visible());
    EXPECT_FALSE(FieldText(page->cdsXFInfo, "NJLook").isEmpty());
    EXPECT_FALSE(FieldText(page->cdsXFInfo, "XFLXLook").isEmpty());

    // The student's credit rows once read are kept: 40 practice credits count 23.
    TClientDataSet& credits = page->cdsXFInfo;
    // Replaces the loaded credits with a small hand-made set. All its fields are strings, so a
    // credit that is not a number can be stored too.
    credits.Close();
    credits.FieldDefs().Clear();
    for (const char* f : {"XH", "XFLXM", "SFZHSJ", "SFSH", "XF"})
        credits.FieldDefs().Add(QLatin1String(f), ftString, 21);
    credits.CreateDataSet();
    // The rows are 40 reviewed practice credits, 60 unreviewed module credits and an unreadable
    // credit "x", which must add nothing to either total.
    for (const auto& [practice, credit, reviewed] : {std::tuple{"是", "40", "是"}, {"否", "60", "否"}, {"否", "x", "否"}}) {
        credits.Append();
        // The rows carry the current student's number, so they pass for his credits already read.
        SetFieldValues(credits, {"XH", "XFLXM", "SFZHSJ", "SFSH", "XF"},
                       {FieldText(rows, "XH"), "1", QString::fromUtf8(practice), QString::fromUtf8(reviewed), QString::fromUtf8(credit)});
        credits.Post();
    }
    page->actInfo->trigger();
    // The 40 practice credits are cut to 23, so the total is 60 + 23 = 83. The unreviewed sum is
    // 60, because the practice row is marked as reviewed.
    EXPECT_EQ(page->InfoText, QStringLiteral("已获必修学分83个(高中毕业最低要求116)，其中模块学分60个，综合实践学分23个(如果综合实践学分超过23，计23)。"
                                             "已认定未审核必修学分60个。"));
}

TEST_F(SeniorPages, ASchoolUserCannotDecideASpecialStudent)
{
    auto* page = OpenSenior(server::demo::kSchool3Admin);
    TNaviNode node = SeniorClass();
    ChooseNode(node);
    ASSERT_TRUE(teqa::hasRows(page->cdsXSBY)) << failures.join(u'\n').toStdString();
    // No driver is set here: the refusal is expected before a dialog would open, and the rows must
    // stay unmodified.
    page->actSpec->trigger();
    EXPECT_EQ(failures.value(0), QStringLiteral("此功能只能由教育局用户使用！"));
    EXPECT_FALSE(page->IsModified());
}

} // namespace graduation_senior_tests
