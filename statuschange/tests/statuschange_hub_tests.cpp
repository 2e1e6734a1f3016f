// The status-change hub and the small dialogs of the approval, driven as a user would against the
// demo county's server in-process: kind switches for school and bureau users, the pages the
// pictures and labels open, the approval-state viewer's panels, the refusal opinion's cut and the
// search dialog's condition texts.
#include "statuschange/tests/statuschange_fixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "statuschange/YdSelectFrm.h"
#include "statuschange/YdSpNoFrm.h"
#include "statuschange/YdSpSearchFrm.h"
#include "statuschange/YdSpStateFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

// Its own namespace: the test files of a binary are compiled together.
namespace statuschange_hub_tests {

using namespace managetest;
using namespace yctest;

namespace {

// The hub is page 0 of function 33. A kind is looked up by the page number it opens, so the tests
// do not depend on the order of Kinds.
class Hub : public StatusChangeTest {
protected:
    TYdSelectForm* OpenHub()
    {
        OpenFunction(kFunction33, U("学籍变更"), 33);
        return Page<TYdSelectForm>(0);
    }
    // The result refers into hub->Kinds and is valid only as long as the hub's list stands. An
    // unknown page number throws, so a mistyped number fails the test instead of reading a wrong
    // entry.
    const TYdSelectForm::TKind& KindOf(TYdSelectForm* hub, int page)
    {
        for (const auto& kind : hub->Kinds)
            if (kind.Page == page)
                return kind;
        throw std::logic_error("no such kind");
    }
};

TEST_F(Hub, ASchoolUserSeesASwitchedOffKindMarkedAndInert)
{
    // The settings are written before the hub opens, because the marks are checked as they stand
    // right after opening.
    Setting("留级", "否");
    Setting("跳级", "是");
    Setting("转往省外", "否");
    TYdSelectForm* hub = OpenHub();
    const auto& repeat = KindOf(hub, 14);
    EXPECT_EQ(repeat.Label->text(), U("留级(学校禁用)"));
    EXPECT_FALSE(repeat.Picture->isEnabled());
    // A kind set to "是" keeps its plain caption, so the mark above comes from the setting.
    EXPECT_EQ(KindOf(hub, 15).Label->text(), U("跳级"));
    // A picture whose hint is not its caption is switched off all the same.
    EXPECT_EQ(KindOf(hub, 7).Picture->toolTip(), U("转往泓屿省外"));
    EXPECT_FALSE(KindOf(hub, 7).Picture->isEnabled());
    // The label is a second way to the page besides the disabled picture, so it is clicked as
    // well: the panel must stay on page 0, the hub.
    QTest::mouseClick(repeat.Label, Qt::LeftButton);
    EXPECT_EQ(panel->ActivePageIndex, 0);

    // The other kinds open their pages with their kind word.
    QTest::mouseClick(KindOf(hub, 4).Label, Qt::LeftButton);
    EXPECT_EQ(panel->ActivePageIndex, 4);
    // The page alone does not tell the kind. The chosen kind's word is left in the hub's Data, and
    // it has to match the label that was clicked.
    EXPECT_EQ(hub->Data.KindName, U("学籍减少"));
}

TEST_F(Hub, ABureauUserSeesTheMarkButStillOpensTheKind)
{
    Setting("留级", "否");
    // The sign-in comes before OpenHub, so that the hub is set up for the bureau account and not
    // for the school user.
    SignIn(server::demo::kBureauAdmin);
    TYdSelectForm* hub = OpenHub();
    const auto& repeat = KindOf(hub, 14);
    EXPECT_EQ(repeat.Label->text(), U("留级(学校禁用)"));
    // With the same caption as for a school user, the picture stays enabled: for the bureau the
    // mark only informs.
    EXPECT_TRUE(repeat.Picture->isEnabled());
    QTest::mouseClick(repeat.Picture, Qt::LeftButton);
    EXPECT_EQ(panel->ActivePageIndex, 14);
    EXPECT_EQ(hub->Data.KindName, U("留级"));
}

TEST_F(Hub, PicturesAndLabelsOpenTheirKindsAndTheHubIsNotReadAgain)
{
    Setting("留级", "否");
    TYdSelectForm* hub = OpenHub();
    const struct {
        int Page;
        const char* Word;
    } cases[] = {{7, "转往省外"}, {11, "省外转入"}, {6, "转往省内"}, {10, "省内转入"}, {12, "学籍增加"}};
    for (const auto& c : cases) {
        // Picture and label are cast to QWidget because an initializer list needs one common type.
        for (QWidget* trigger : {static_cast<QWidget*>(KindOf(hub, c.Page).Picture), static_cast<QWidget*>(KindOf(hub, c.Page).Label)}) {
            // Each round starts from the hub again. The assertion stops the test if the return
            // failed, since a click would then prove nothing about the trigger.
            panel->Dispatch(WM_SWITCH_PAGE, 0, 0);
            ASSERT_EQ(panel->ActivePageIndex, 0);
            QTest::mouseClick(trigger, Qt::LeftButton);
            EXPECT_EQ(panel->ActivePageIndex, c.Page) << c.Word;
            EXPECT_EQ(hub->Data.KindName, U(c.Word));
        }
    }
    panel->Dispatch(WM_SWITCH_PAGE, 0, 0);
    // Five kinds with two triggers each make ten trips away from the hub. The mark from its
    // opening is still on the label after the last return.
    EXPECT_EQ(KindOf(hub, 14).Label->text(), U("留级(学校禁用)"));
}

// ---- The approval-state viewer

TEST(SpState, ShowsOneOrTwoSidesByCharactersFiveToEight)
{
    // One digit stands for one level: 3 agreed, 2 refused, 1 waiting, 0 no text. In "32130000"
    // characters 5 to 8 are all 0, so one side is shown, and characters 2, 3 and 4 give refused,
    // waiting, agreed. In "33330300" the single 3 at character 6 is enough for two sides.
    const struct {
        const char* State;
        bool OneSided;
        QStringList Shown; // one-sided: central school, county, city; two-sided: the eight levels
    } cases[] = {
        {"33330000", true, {"已同意", "已同意", "已同意"}},
        {"31110000", true, {"待审核", "待审核", "待审核"}},
        {"32130000", true, {"不同意", "待审核", "已同意"}},
        {"33133111", false, {"已同意", "已同意", "待审核", "已同意", "已同意", "待审核", "待审核", "待审核"}},
        {"33330300", false, {"已同意", "已同意", "已同意", "已同意", "", "已同意", "", ""}},
    };
    for (const auto& c : cases) {
        // A new form for each case keeps the texts of one state from showing up in the next.
        TYdSpStateForm form;
        form.ShowState(QString::fromLatin1(c.State));
        // The form is never shown, so isVisible() would be false for both panels. isVisibleTo()
        // tells what would appear if it were.
        EXPECT_EQ(form.pnlFZX->isVisibleTo(&form), c.OneSided) << c.State;
        EXPECT_EQ(form.pnlZX->isVisibleTo(&form), !c.OneSided) << c.State;
        QStringList shown;
        if (c.OneSided)
            shown = {form.lblZXX->text(), form.lblXQ->text(), form.lblDS->text()};
        else
            for (QLabel* l : {form.lblZcXX, form.lblZcZXX, form.lblZcXQ, form.lblZcDS, form.lblZrXX, form.lblZrZXX,
                              form.lblZrXQ, form.lblZrDS})
                shown << l->text();
        QStringList expected;
        for (const QString& s : c.Shown)
            expected << s;
        EXPECT_EQ(shown, expected) << c.State;
    }
}

TEST(SpState, AStateNotEightCharactersLongShowsNothing)
{
    int shown = 0;
    // The hook takes the place of the modal dialog, so its calls count how often a viewer really
    // came up.
    UiSeams::SetModalHook([&shown](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    // Seven and nine characters are the nearest wrong lengths on either side. The eight-character
    // state afterwards shows that the hook does count.
    ShowYdSpStateForm(U("学生休学登记审核状态查看(张三)"), QStringLiteral("3111000"));
    ShowYdSpStateForm(U("学生休学登记审核状态查看(张三)"), QStringLiteral("311100000"));
    EXPECT_EQ(shown, 0);
    ShowYdSpStateForm(U("学生休学登记审核状态查看(张三)"), QStringLiteral("31110000"));
    EXPECT_EQ(shown, 1);
    // The hook holds a reference to the local counter and has to go before the test returns, or a
    // later dialog would write to a variable that no longer exists.
    UiSeams::SetModalHook({});
}

// ---- The refusal opinion

TEST(SpNo, OkRefusesAnOpinionPastTwoHundredBytesAndSendsAFittingOneWhole)
{
    // 100 Chinese characters fit; one more, or 201 letters, do not: refused with the count, never cut.
    QStringList warnings;
    UiSeams::SetMessageHook([&warnings](const UiSeams::TMessageRequest& r) {
        warnings << r.Text;
        return QMessageBox::Ok;
    });
    // 99 Chinese characters at two bytes and two letters at one make exactly 200 bytes, the
    // longest opinion that passes.
    const QString fits = QString(99, QChar(0x4E0D)) + QStringLiteral("ab");
    // The whole session runs inside the hook on one form: two refused attempts, then the fitting
    // text. A refusal must therefore leave the dialog usable for a correction.
    UiSeams::SetModalHook([&fits](QDialog& d) {
        auto& form = static_cast<TYdSpNoForm&>(d);
        for (const QString& tooLong : {QString(101, QChar(0x4E0D)), QString(201, QLatin1Char('x'))}) {
            form.memoResult->setPlainText(tooLong);
            form.actOk->trigger();
            EXPECT_NE(form.result(), int(QDialog::Accepted));
        }
        form.memoResult->setPlainText(fits);
        form.actOk->trigger();
        // The form's own result is handed back, so the Accepted expected below was set by the OK
        // action and not by the test.
        return form.result();
    });
    QString opinion;
    bool same = false;
    EXPECT_EQ(ShowYdSpNoForm(U("张三"), U("实验小学"), U("休学"), opinion, same), int(QDialog::Accepted));
    EXPECT_EQ(opinion, fits);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].contains(U("最多100字"))) << warnings[0].toStdString();
    // The count is in bytes: 101 Chinese characters are reported as 202.
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("202"))) << warnings[0].toStdString();
    UiSeams::SetMessageHook({});
    UiSeams::SetModalHook({});
}

TEST(SpNo, CancelGivesAnEmptyOpinionAndClearsSameForAll)
{
    UiSeams::SetModalHook([](QDialog& d) {
        auto& form = static_cast<TYdSpNoForm&>(d);
        EXPECT_TRUE(form.ckbSame->isChecked());
        EXPECT_EQ(form.lblXM->text(), U("张三"));
        return int(QDialog::Rejected);
    });
    // Both values go in filled, so that an empty opinion and a false flag can only come from the
    // cancel.
    QString opinion = QStringLiteral("old");
    bool same = true;
    EXPECT_EQ(ShowYdSpNoForm(U("张三"), U("实验小学"), U("休学"), opinion, same), int(QDialog::Rejected));
    EXPECT_TRUE(opinion.isEmpty());
    EXPECT_FALSE(same);
    UiSeams::SetModalHook({});
}

// ---- The search dialog

class Search : public ::testing::Test {
protected:
    // Declared before the form, and so destroyed after it, because the form keeps a pointer to
    // this dataset in KindData.
    TClientDataSet kinds;
    std::unique_ptr<TYdSpSearchForm> form;
    void SetUp() override
    {
        kinds.FieldDefs().Add(QStringLiteral("YDM"), ftString, 2);
        kinds.FieldDefs().Add(QStringLiteral("YDSM"), ftString, 30);
        kinds.CreateDataSet();
        for (auto [code, text] : {std::pair{"11", "休学"}, std::pair{"22", "转往省内"}}) {
            kinds.Append();
            kinds.FieldByName(QStringLiteral("YDM"))->SetAsString(QLatin1String(code));
            kinds.FieldByName(QStringLiteral("YDSM"))->SetAsString(U(text));
            kinds.Post();
        }
        form = std::make_unique<TYdSpSearchForm>();
        // KindData is set before FormShow, which is called by hand because the dialog is never
        // shown. The year is added afterwards, and the XN condition of the cases relies on it.
        form->KindData = &kinds;
        form->FormShow();
        form->cobXN->addItem(QStringLiteral("2024/2025"));
        form->cobXQ->setCurrentIndex(0);
    }
};

TEST_F(Search, ConditionsAreBuiltFromWhatIsTypedAndChosen)
{
    // The conditions are compared as whole strings, trailing blanks included. Year and term come
    // after the typed conditions and the state comes last. State 0 adds nothing, and a quote in a
    // name is doubled, so O'Neil becomes 'O''Neil'.
    const struct {
        const char *Kind, *School, *Name, *Applicant;
        int State;
        const char* Expected;
    } cases[] = {
        {"休学", "", "", "", 0, "1=1 AND YDM='11' AND XN = '2024/2025' AND XQ = '上' "},
        {"", "实验", "", "", 0, "1=1 AND XXMC LIKE '%实验%' AND XN = '2024/2025' AND XQ = '上' "},
        {"", "", "张三", "李四", 0, "1=1 AND XM='张三' AND SQR = '李四' AND XN = '2024/2025' AND XQ = '上' "},
        {"", "", "O'Neil", "", 0, "1=1 AND XM='O''Neil' AND XN = '2024/2025' AND XQ = '上' "},
        {"", "", "", "", 1,
         "1=1 AND XN = '2024/2025' AND XQ = '上' AND (CharIndex('1',SPLXM)>0 and CharIndex('2',SPLXM)=0)"},
        {"", "", "", "", 2, "1=1 AND XN = '2024/2025' AND XQ = '上' AND (SPLXM='33330000' or SPLXM='33333333') "},
        {"", "", "", "", 3, "1=1 AND XN = '2024/2025' AND XQ = '上' AND (CharIndex('2',SPLXM)>0) "},
    };
    for (const auto& c : cases) {
        // One form serves all cases, so every input is set each time, the empty ones too. A value
        // left over would turn up in the next condition.
        form->cobYDM->setEditText(U(c.Kind));
        form->cobXX->setEditText(U(c.School));
        form->cedtXM->setText(U(c.Name));
        form->cedtLRR->setText(U(c.Applicant));
        form->cobSPLXM->setCurrentIndex(c.State);
        EXPECT_EQ(form->BuildWhere(), U(c.Expected)) << c.Expected;
    }
}

TEST_F(Search, AKindNotInTheListIsRefusedAndYearAndTermAloneCannotBeConfirmed)
{
    // Year is already filled and the term chosen here, yet OK stays off. A text typed into the
    // state box that is none of its entries does not turn it on either.
    EXPECT_FALSE(form->actOk->isEnabled());
    form->cobSPLXM->setEditText(U("别的"));
    EXPECT_FALSE(form->actOk->isEnabled());
    // The first half of "休学" is enough to enable OK, but it is no entry of the list, so BuildWhere
    // has to refuse it.
    form->cobYDM->setEditText(U("休"));
    EXPECT_TRUE(form->actOk->isEnabled());
    try {
        form->BuildWhere();
        // Without this line a BuildWhere that returned normally would let the test pass.
        ADD_FAILURE() << "a typed kind passed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), U("请从下拉框中选择学籍变更类型!"));
    }
}

} // namespace

} // namespace statuschange_hub_tests
