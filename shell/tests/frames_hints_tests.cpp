// The index-empty hints: when each shows, its text, and the show-again flag.
#include "platform/dataset/ClientDataSet.h"
#include "shell/ControlFrm.h"
#include "shell/IndexHints.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>

// Its own namespace: the test files of a binary are compiled together.
namespace frames_hints_tests {

namespace {

// Checks the index-empty hints by calling the HintNo... functions directly and recording what they
// would show. Those functions take part of their input from the globals SysInfo and ControlForm,
// so the fixture fills both before each test and puts them back afterwards. A modal hook stands in
// for the user: it stores the dialog's text and caption, sets the box from tick and answers OK or
// Cancel from accept. Tests then compare the recorded lists and the caller's flag.
class IndexHints : public testing::Test {
protected:
    void SetUp() override
    {
        // Copied before the assignments below, or TearDown would put the test's values back
        // instead of the earlier ones.
        saved = SysInfo;
        panel = std::make_unique<TControlForm>();
        ControlForm = panel.get();
        SysInfo.XN = QStringLiteral("2026/2027");
        SysInfo.XQ = QStringLiteral("上");
        SysInfo.UserType = QStringLiteral("3");
        UiSeams::SetModalHook([this](QDialog& dialog) {
            // The cast is unchecked, so a test in this fixture may raise no modal dialog other
            // than the hint form.
            auto& hint = static_cast<TShowIndexEmptyForm&>(dialog);
            // The memo shows each "\r\n" as one line break.
            shown << hint.memHint->toPlainText().replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
            captions << hint.windowTitle();
            hint.chkNoMore->setChecked(tick);
            return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        UiSeams::SetModalHook({});
        // The panel is freed with the fixture, after TearDown; clearing the global keeps it from
        // pointing at a dead form.
        ControlForm = nullptr;
        SysInfo = saved;
    }

    TSysInfo saved;
    std::unique_ptr<TControlForm> panel;
    QStringList shown;
    QStringList captions;
    // Read by the hook each time a dialog is raised, so a test can change the answer between two
    // calls.
    bool tick = false;
    bool accept = true;
};

// Each of the first three calls fails one condition: level 2, then 3 children, then a lowered
// flag. None may show, so the one recorded text comes from the last call.
TEST_F(IndexHints, LevelChildrenAndFlagGateTheHints)
{
    bool again = true;
    HintNoYeClass(2, QStringLiteral("一中"), again); // wrong level
    panel->ChildCount = 3;
    HintNoYeClass(1, QStringLiteral("一中"), again); // the school has classes
    panel->ChildCount = 0;
    bool silenced = false;
    HintNoYeClass(1, QStringLiteral("一中"), silenced);
    EXPECT_TRUE(shown.isEmpty());
    HintNoStudents(2, QStringLiteral("一中"), QStringLiteral("一年级1班"), again);
    EXPECT_EQ(shown, QStringList({"一年级1班目前没有在校学生，请先进入[学生成长档案管理\\学生基本信息登记]中录入学生。"}));
    EXPECT_EQ(captions, QStringList({"提示(一中)"}));
}

TEST_F(IndexHints, TextsByUserKindAndGrade)
{
    struct Case {
        const char* UserType;
        const char* Grade;
        const char* Stage;
        QString Expected;
    };
    const QString heading = QStringLiteral("无法获得一中的班级信息，可能原因有：\r\n\r\n");
    const QString teacher = QStringLiteral("■您没有所任教的班级，请咨询学校管理员在[用户与权限管理]中为您设置任教班级和课程。\r\n");
    const QString always = QStringLiteral("■本校目前没有设置班级或班级已毕业，请到[年级和班级登记]中设置班级。\r\n");
    const Case cases[] = {
        {"4", "", "", heading + teacher + always},
        {"3", "23", "3", heading + QStringLiteral("■实行新课程的普通高中学生不需要录入期末成绩，请到[模块成绩登记]中录入成绩。\r\n") + always},
        {"3", "23", "2", heading + always},
        {"3", "21", "2", heading + QStringLiteral("■初三毕业班已设置为毕业，如要登记成绩，请到[毕业信息登记]中取消毕业。\r\n") + always},
    };
    // Grade 23 gains the module line with stage 3 but not with stage 2, while grade 21 with stage
    // 2 gains the graduation line.
    for (const Case& c : cases) {
        // The list grows with every hint, so it is emptied for each case to be compared as a
        // single text.
        shown.clear();
        SysInfo.UserType = QString::fromLatin1(c.UserType);
        bool again = true;
        HintNoScoreClass(1, QString::fromLatin1(c.Grade), QString::fromLatin1(c.Stage), again, QStringLiteral("一中"));
        EXPECT_EQ(shown, QStringList({c.Expected})) << c.UserType << c.Grade << c.Stage;
    }
    shown.clear();
    // The last case left the kind at 3, and the expected text opens with the line for kind 4.
    SysInfo.UserType = QStringLiteral("4");
    bool again = true;
    HintNoCourses(2, QStringLiteral("10"), QStringLiteral("三年级2班"), again);
    EXPECT_EQ(shown.value(0), QStringLiteral("无法获得三年级2班要录入的课程信息，可能原因有：\r\n\r\n"
                                             "■您没有所任教的课程，请咨询学校管理员在[用户与权限管理]中为您设置任教班级和课程。\r\n"
                                             "■本班没有设置好班级课程，请咨询学校管理员在[课程设置]中登记班级所上课程。\r\n"));
    EXPECT_EQ(captions.value(0), QStringLiteral("提示"));
}

TEST_F(IndexHints, TheBoxSilencesOnlyWithOk)
{
    tick = true;
    accept = false;
    bool again = true;
    HintNoElectiveModules(1, QStringLiteral("一中"), again);
    EXPECT_TRUE(again); // ticked, then Cancel: the hint keeps coming
    accept = true;
    HintNoElectiveModules(1, QStringLiteral("一中"), again);
    EXPECT_FALSE(again);
    // The year and term come from SetUp: XN 2026/2027 and XQ 上 give 2026/2027学年上学期. Entry 0 is the
    // cancelled hint, recorded before its answer.
    EXPECT_TRUE(shown.value(0).startsWith(QStringLiteral("无法获得2026/2027学年上学期要录入成绩的选修IB、IC、II模块信息")));
}

TEST_F(IndexHints, TeachingClassHintOnlyForAnEmptyDataSet)
{
    TClientDataSet data;
    data.FieldDefs().Add(QStringLiteral("XH"), ftString, 20);
    data.CreateDataSet();
    panel->ChildCount = 5; // no gate on the index node
    bool again = true;
    HintNoTeachingClassStudents(&data, QStringLiteral("一中"), QStringLiteral("数学1"), again, QStringLiteral("甲班"));
    // Stops the test here if nothing was shown, since shown[0] below needs an entry.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("目前还没有学生编入到数学1模块的甲班教学班！\r\n\r\n请请进入[学生成长档案管理\\学生成绩登记\\课程设置(学校)]，"
                                       "完成\"第二步：普高新课程学生自选课设置！\"，设置好学生所选模块。"));
    // One posted row is all the test changes between the two calls, so the count staying at 1
    // shows that a filled data set suppresses the hint.
    data.Append();
    data.FieldByName(QStringLiteral("XH"))->SetAsString(QStringLiteral("1"));
    data.Post();
    HintNoTeachingClassStudents(&data, QStringLiteral("一中"), QStringLiteral("数学1"), again, QStringLiteral("甲班"));
    EXPECT_EQ(shown.size(), 1);
}

} // namespace

} // namespace frames_hints_tests
