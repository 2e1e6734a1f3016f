// The resumption page against the demo county's server in-process, driven as the school would:
// the one-year rule before any dialog, a resumption that completes at once and one that waits,
// its withdrawal, and the class dialog's own checks.
#include "statuschange/tests/statuschange_fixture.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "statuschange/YdFxMFrm.h"
#include "statuschange/YdSelectFrm.h"
#include "statuschange/YdZrDlg2Frm.h"

#include <QAction>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTabWidget>

// Its own namespace: the test files of a binary are compiled together.
namespace resumption_tests {

using namespace managetest;
using namespace yctest;

namespace {

// Seeds two suspended pupils straight into the demo database, one per side of the one-year rule,
// and answers the class dialog through the modal hook. Tests open the page with OpenPage, put the
// list on one pupil with PickSuspended, trigger an action, and compare the messages with what
// Student reads back from the server.
class Resumption : public StatusChangeTest {
protected:
    // Counts the class dialogs shown, so a test can prove that a refusal came before the dialog or
    // that it was asked exactly once.
    int classDialogs = 0;

    QString lastYear, thisYear; // XH of two pupils of the school suspended last and this school year

    void SetUp() override
    {
        // The base set-up has to run first, because the statements below already use its gateway.
        StatusChangeTest::SetUp();
        // Two pupils of the third grade whose suspension took effect.
        const auto pupils = gateway->Db().Rows(QStringLiteral("SELECT XH, XM, BJMC FROM XS_JBXX s WHERE XXDM = ? AND NJM = '13' AND XSZT = '01' "
                                                              "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) ORDER BY XH"),
                                               {kSchool});
        // The earlier school year is derived from the first four digits of the current one: with a
        // kYear starting 2024, first - 1 and first give "2023/2024". Pupil 0 gets that year, pupil
        // 1 gets kYear itself.
        const int first = kYear.left(4).toInt();
        for (int i = 0; i < 2; ++i) {
            const QVariantList& p = pupils.at(i);
            // Each row gets its own GUID_ID, SUSPENSION-0 and SUSPENSION-1, so the two suspensions
            // stay distinct.
            gateway->Db().Exec(QStringLiteral("INSERT INTO XS_YD_XX_TMP (XH, XM, NJM, YXXDM, YBJ, SPLXM, XN, XQ, GUID_ID, SFFX, XXYYSM) "
                                              "VALUES (?, ?, '13', ?, ?, '33330000', ?, ?, ?, '否', ?)"),
                               {p[0], p[1], kSchool, p[2], i == 0 ? QStringLiteral("%1/%2").arg(first - 1).arg(first) : kYear, kTerm,
                                QStringLiteral("SUSPENSION-%1").arg(i), U("患病")});
            // The pupil's own status must change along with the suspension row; the tests later
            // check whether XSZT is still 02 or back to 01.
            gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '02' WHERE XH = ?"), {p[0]});
        }
        lastYear = pupils.at(0).value(0).toString();
        thisYear = pupils.at(1).value(0).toString();
        // The class dialog: the first class, accepted.
        UiSeams::SetModalHook([this](QDialog& d) {
            // Any other dialog is rejected and not counted. The hook only picks a class and
            // returns Accepted without calling actOkExecute, so the dialog's own checks are
            // exercised separately by the test that builds it directly.
            auto* dialog = qobject_cast<TYdZrDialog2Form*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            ++classDialogs;
            dialog->cobBJ->setCurrentIndex(0);
            return int(QDialog::Accepted);
        });
    }
    // The page is reached through the selection form on page 0, which opens kind 8. The school
    // node is chosen last, once the page exists to receive it.
    TYdFxManForm* OpenPage()
    {
        OpenFunction(kFunction33, U("学籍变更"), 33);
        Page<TYdSelectForm>(0)->OpenKind(8);
        auto* page = Page<TYdFxManForm>(8);
        ChooseNode(SchoolNode());
        return page;
    }
    // Moves the suspended list to the pupil suspended this school year or before it.
    QString PickSuspended(TYdFxManForm& page, bool current)
    {
        // Locate also moves the list's cursor, and the page's actions work on that current row. An
        // empty result means the pupil is not in the list.
        const QString xh = current ? thisYear : lastYear;
        return page.cdsXsXX->Locate(QStringLiteral("XH"), xh) ? xh : QString();
    }
    QString Student(const QString& xh, const char* column)
    {
        // A column name cannot be a bound parameter, so it is pasted into the SQL; pass only
        // literals here. The value comes from the database, not from the page's datasets.
        return gateway->Db().Scalar(QStringLiteral("SELECT %1 FROM XS_JBXX WHERE XH = ?").arg(QLatin1String(column)), {xh}).toString();
    }
};

TEST_F(Resumption, TheOneYearRuleStopsBeforeAnyDialog)
{
    auto* page = OpenPage();
    ASSERT_TRUE(page->cdsXsXX->Active());
    const QString xh = PickSuspended(*page, true);
    ASSERT_FALSE(xh.isEmpty());
    page->UpdateActions();
    // The action stays enabled for this pupil: the rule is applied when it is triggered, not by
    // greying it out.
    ASSERT_TRUE(page->actFX->isEnabled());
    failures.clear();
    page->actFX->trigger();
    EXPECT_EQ(failures, QStringList{U("学生%1的休学时间未到，休学至少要一年，当前学年不能复学！").arg(Student(xh, "XM"))});
    EXPECT_EQ(classDialogs, 0);
    EXPECT_EQ(Student(xh, "XSZT"), QStringLiteral("02"));
}

TEST_F(Resumption, AResumptionWithoutApprovalCompletesWithANewAuxiliaryNumber)
{
    auto* page = OpenPage();
    const QString xh = PickSuspended(*page, false);
    ASSERT_FALSE(xh.isEmpty());
    // The old auxiliary number is read before the action, since completing the resumption replaces
    // it.
    const QString name = Student(xh, "XM"), oldXjfh = Student(xh, "XJFH");
    messages.clear();
    answers = {QMessageBox::Yes};
    page->actFX->trigger();
    EXPECT_EQ(classDialogs, 1);
    EXPECT_EQ(messages, (QStringList{U("您确实同意%1同学复学吗? 执行该操作后有可能不能恢复.").arg(name),
                                     U("学生%1复学登记成功并已生成新学籍辅号! \r\n请到\"已复学学生\"页面中查看。").arg(name)}));
    EXPECT_EQ(Student(xh, "XSZT"), QStringLiteral("01"));
    EXPECT_NE(Student(xh, "XJFH"), oldXjfh);

    // The completed resumption must also appear on the query page, with XJFH2 holding the number
    // the pupil now carries.
    page->pgcMain->setCurrentIndex(1);
    page->actQuery->trigger();
    TClientDataSet& done = *page->cdsQuery;
    ASSERT_TRUE(done.Locate(QStringLiteral("XH"), xh));
    EXPECT_EQ(done.FieldByName(QStringLiteral("XJFH2"))->AsString(), Student(xh, "XJFH"));
}

TEST_F(Resumption, AResumptionNeedingTheBureauWaitsAndIsWithdrawnWithItsGuid)
{
    // Switches on the bureau's step for this school and grade before the page opens, which turns
    // the immediate completion of the previous test into a waiting registration.
    gateway->Db().Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFJYJ = '是' WHERE XXDM = ? AND YDM = '02' AND NJM = '13'"), {kSchool});
    auto* page = OpenPage();
    const QString xh = PickSuspended(*page, false);
    messages.clear();
    answers = {QMessageBox::Yes};
    page->actFX->trigger();
    // Message 0 is the confirming question, message 1 the outcome. Using value() yields an empty
    // string instead of an assertion if the second never came.
    EXPECT_EQ(messages.value(1), U("已保存复学登记, 本次学籍变更需要经过上级部门审核才能正式完成!"));
    EXPECT_EQ(Student(xh, "XSZT"), QStringLiteral("02"));
    TClientDataSet& pending = *page->cdsXsFX;
    ASSERT_TRUE(pending.Locate(QStringLiteral("XH"), xh));
    // Kept now because the withdrawal removes the row it is read from.
    const QString guid = pending.FieldByName(QStringLiteral("GUID_ID"))->AsString();

    // Triggering a disabled QAction does nothing, so the action states are refreshed for the row
    // just located.
    page->UpdateActions();
    messages.clear();
    answers = {QMessageBox::Yes};
    page->actNoFx->trigger();
    EXPECT_EQ(messages.value(0), U("确实要删除学生%1的复学申请吗?").arg(Student(xh, "XM")));
    EXPECT_FALSE(pending.Locate(QStringLiteral("XH"), xh));
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_YD_FX_TMP WHERE GUID_ID = ?"), {guid}).toInt(), 0);
}

TEST_F(Resumption, TheClassDialogWantsAClassAndADateAndPreselectsASingleClass)
{
    TClientDataSet classes;
    classes.AddField(QStringLiteral("BJBH"), ftString, 8);
    classes.AddField(QStringLiteral("BJMC"), ftString, 30);
    classes.CreateDataSet();
    for (const char* c : {"20221401", "20221402"}) {
        classes.Append();
        classes.FieldByName(QStringLiteral("BJBH"))->SetAsString(QLatin1String(c));
        // The name is the last two digits of the code: 20221401 becomes "01".
        classes.FieldByName(QStringLiteral("BJMC"))->SetAsString(QLatin1String(c).right(2));
        classes.Post();
    }
    // Transfer selects the wording, resumption or transfer. Cases without a class carry a valid
    // date, and cases with a bad date carry a class, so each one trips a single check.
    const struct {
        bool Transfer;
        int Class;
        const char* Date;
        const char* Message;
    } cases[] = {
        {false, -1, "2024/10/10", "请先选择要复学的班级! 只能复学到休学前的年级。"},
        {true, -1, "2024/10/10", "请选择要转入的班级! 只能转入到同年级班级。"},
        {false, 0, "", "复学日期不能为空"},
        {true, 1, "", "转入日期不能为空"},
        // A transfer's date is any day that exists.
        {true, 1, "2024/02/30", "转入日期2024/02/30不是有效的日期"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        TYdZrDialog2Form dialog(c.Transfer);
        dialog.FillClasses(classes);
        // With two classes to choose from nothing is preselected.
        EXPECT_EQ(dialog.cobBJ->currentIndex(), -1);
        dialog.cobBJ->setCurrentIndex(c.Class);
        dialog.cdatZXRQ->setText(QLatin1String(c.Date));
        try {
            dialog.actOkExecute();
            // Reached only if the dialog accepted the input instead of throwing AppError.
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), U(c.Message));
        }
    }
    // A day before the request and in another school year is taken.
    TYdZrDialog2Form before(true);
    before.FillClasses(classes);
    before.cobBJ->setCurrentIndex(1);
    before.cdatZXRQ->setText(QStringLiteral("2020/01/01"));
    EXPECT_NO_THROW(before.actOkExecute());
    EXPECT_EQ(before.result(), int(QDialog::Accepted));
    // Removes 20221402, leaving one class, which FillClasses then selects by itself as "01".
    classes.Last();
    classes.Delete();
    TYdZrDialog2Form single(false);
    single.FillClasses(classes);
    EXPECT_EQ(single.cobBJ->currentText(), QStringLiteral("01"));
    EXPECT_EQ(single.windowTitle(), U("选择复学班级"));
}

} // namespace

namespace {

// The status bar counts the list the user is in: the suspended students above, the resumptions below.
TEST_F(Resumption, TheStatusBarCountsTheListThatHasTheFocus)
{
    auto* page = OpenPage();
    ASSERT_TRUE(page->cdsXsXX->Active() && page->cdsXsFX->Active());
    // With equal counts the status text would match whichever list it was taken from.
    ASSERT_NE(page->cdsXsXX->RecordCount(), page->cdsXsFX->RecordCount());
    const auto focus = [](QWidget* grid) {
        // The event is sent directly to the grid, so the test does not depend on the window really
        // being active.
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(grid, &in);
    };
    focus(page->dbgXX);
    EXPECT_TRUE(panel->StatusText(1).startsWith(QStringLiteral("共%1条").arg(page->cdsXsXX->RecordCount())));
    focus(page->dbgResult);
    EXPECT_TRUE(panel->StatusText(1).startsWith(QStringLiteral("共%1条").arg(page->cdsXsFX->RecordCount())));
}

} // namespace

} // namespace resumption_tests
