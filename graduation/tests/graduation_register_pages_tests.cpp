// The registration of a primary class's graduation driven as its school's administrator would,
// against the demo county's server in-process: the initialisation dialog's refusals, a run of
// diploma numbers from a typed start, the save and the restore.
#include "graduation/tests/graduation_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/widgets/CcMaskEdit.h"
#include "graduation/ByInitFrm.h"
#include "graduation/ByXCMFrm.h"
#include "shell/LinkSelectFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/dataset/AppError.h"
#include "server/core/Store.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>

namespace graduation_register_pages_tests {

using namespace managetest;

// Drives the registration page and its initialisation dialog the way a user would. SixthGrade
// reads a class from the database, OpenRegistration reaches the page through the selector's link,
// and Initialise leaves a drive for the dialog to come. Both drive and answers must be set before
// an action is triggered, because the modal windows open and close inside the trigger. Outcomes
// are then read from the page's dataset, from the collected messages and failures, and from the
// server's tables.
class RegisterPages : public GraduationTest {
protected:
    // This year's graduating sixth-grade class of the first school, as the index gives it.
    TNaviNode SixthGrade()
    {
        // The order by BJBH makes the pick repeatable: the lowest class number is taken. With no
        // matching class the value() calls below give empty strings rather than reading out of
        // range.
        const QList<QVariantList> r = gateway->Db().Rows(
            QStringLiteral("SELECT BJBH, BJMC, BJLXM FROM XX_BJ WHERE XXDM = ? AND NJM = '16' AND XN = ? AND XQ = ? ORDER BY BJBH"),
            {kSchool, kYear, kTerm});
        TNaviNode n = ClassNode(r.value(0).value(0).toString(), QStringLiteral("16"));
        n.Level2Name = r.value(0).value(1).toString();
        n.ClassKindCode = r.value(0).value(2).toString();
        return n;
    }
    TByXCManForm* OpenRegistration()
    {
        OpenGraduation();
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBYXC"), Qt::LeftButton);
        // Page numbers follow the order of names in kGraduationPages: the selector is 0, this page
        // is 1.
        return Page<TByXCManForm>(1);
    }
    // The initialisation dialog answered with a run from start (empty: the auxiliary numbers).
    void Initialise(const QString& start)
    {
        // The start is captured by value because the dialog runs this lambda long after Initialise
        // has returned.
        drive = [start](QDialog& d) {
            auto& f = dynamic_cast<TByInitForm&>(d);
            if (!start.isEmpty()) {
                // The typed-number choice is checked first since the start box is disabled until
                // then.
                f.rabBYZS->setChecked(true);
                f.cedtBYZS->setText(start);
            }
            f.actOk->trigger();
            return f.result();
        };
    }
    QString StoredState(const QString& xh)
    {
        // Reads the student's own table on the server, so a state changed only in the page's rows
        // does not satisfy a test.
        return gateway->Db().Scalar(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {xh}).toString();
    }
};

TEST_F(RegisterPages, TheInitialisationRefusesAnEmptyStartAndARunThatWraps)
{
    TByInitForm junior(nullptr, QStringLiteral("23"), 40);
    EXPECT_TRUE(junior.rabXNBH->isEnabled());
    // For the year 2024/2025, mid(5, 4) takes 2025, so the date offered is 2025/07/01.
    EXPECT_EQ(junior.cedtBYRQ->text(), kYear.mid(5, 4) + QStringLiteral("/07/01"));
    EXPECT_FALSE(junior.cedtBYZS->isEnabled());
    TByInitForm senior(nullptr, QStringLiteral("33"), 40);
    EXPECT_FALSE(senior.rabXNBH->isEnabled());

    struct Case {
        const char* start;
        const char* refusal; // empty: accepted
    };
    // The run covers 40 numbers, so its last one is the start plus 39. From 99 that is 138, three
    // digits where the start has two. From 999999999999999990 it passes 18 digits. From 2025000001
    // it ends at 2025000040, still ten digits, and is accepted.
    for (const Case& c : {Case{"", "证书号起点不能为空"},
                          Case{"99", "证书号起点位数不足：从99起的40个证书号会超过2位，请增加起点的位数（如在前面补0）"},
                          Case{"999999999999999990", "证书号起点999999999999999990太大：从它起的40个证书号会超过18位，请改小起点"},
                          Case{"2025000001", ""}}) {
        TByInitForm form(nullptr, QStringLiteral("16"), 40);
        form.rabBYZS->setChecked(true);
        EXPECT_TRUE(form.cedtBYZS->isEnabled());
        form.cedtBYZS->setText(QLatin1String(c.start));
        QString refusal;
        try {
            // The handler is called directly so that its AppError reaches the catch here; through
            // the action the refusal would land in failures instead.
            form.bbtnOkClick();
        } catch (const AppError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, QString::fromUtf8(c.refusal)) << c.start;
        // An empty refusal text means the case is accepted, so the dialog must close with Accepted
        // exactly then.
        EXPECT_EQ(form.result() == QDialog::Accepted, !*c.refusal) << c.start;
    }
    TByInitForm blank(nullptr, QStringLiteral("16"), 40);
    blank.cedtBYRQ->setText(QString());
    EXPECT_THROW(blank.bbtnOkClick(), AppError);

    // A graduation date outside the school year being closed would print another year.
    const int second = kYear.mid(5, 4).toInt();
    // With the year 2024/2025, second is 2025 and the accepted dates run from 2024/09/01 to
    // 2025/08/31, both ends included. The cases stand on each side of both limits, plus one far in
    // the future.
    for (const auto& [date, accepted] : {std::pair{QStringLiteral("2099/07/01"), false}, {QStringLiteral("%1/08/31").arg(second - 1), false},
                                        {QStringLiteral("%1/09/01").arg(second - 1), true}, {QStringLiteral("%1/08/31").arg(second), true},
                                        {QStringLiteral("%1/09/01").arg(second), false}}) {
        TByInitForm form(nullptr, QStringLiteral("16"), 40);
        form.cedtBYRQ->setText(date);
        QString refusal;
        try {
            form.bbtnOkClick();
        } catch (const AppError& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal.isEmpty(), accepted) << date.toStdString();
        if (!accepted) {
            EXPECT_TRUE(refusal.startsWith(QStringLiteral("毕业日期%1不在%2学年内").arg(date, kYear))) << refusal.toStdString();
        }
    }

    // 取消 leaves at once, however the date stands.
    TByInitForm cancelled(nullptr, QStringLiteral("16"), 40);
    // The dialog is really shown and the date box focused, so the click on the cancel button meets
    // a half-typed, impossible date (month 13) still being edited.
    cancelled.show();
    cancelled.cedtBYRQ->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(cancelled.cedtBYRQ, QStringLiteral("2025139"));
    failures.clear();
    QTest::mouseClick(cancelled.bbtnCancel, Qt::LeftButton);
    // Lets queued events run first, so that a complaint raised late would still be found in
    // failures.
    QCoreApplication::processEvents();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    EXPECT_EQ(cancelled.result(), int(QDialog::Rejected));
    EXPECT_FALSE(cancelled.isVisible());
}

TEST_F(RegisterPages, CancellingAnInitialisationTakesBackTheWholeClass)
{
    auto* page = OpenRegistration();
    ChooseNode(SixthGrade());
    TClientDataSet& rows = page->cdsXSBY;
    ASSERT_TRUE(teqa::hasRows(rows)) << failures.join(u'\n').toStdString();
    // Walks the whole dataset and leaves its cursor past the last row, so nothing after a call may
    // rely on the current row.
    const auto states = [&rows] {
        QStringList all;
        for (rows.First(); !rows.Eof(); rows.Next())
            all << FieldText(rows, "XSZTM");
        return all;
    };
    const QStringList before = states();
    const QString question = QStringLiteral("确实要初始化%1学生的毕业信息吗?").arg(page->GetLevel2Name());
    answers = {QMessageBox::Yes};
    Initialise(QStringLiteral("2025000001"));
    // Clearing the messages lets the whole list be compared, which proves that this one question
    // and no other was asked.
    messages.clear();
    page->actInsert->trigger();
    EXPECT_EQ(messages, QStringList{question}) << "nothing typed, nothing to lose";
    // Unless the initialisation changed something, finding the old states after the cancel would
    // prove nothing.
    ASSERT_NE(states(), before);
    // A second initialisation over values not yet saved says it replaces them.
    answers = {QMessageBox::No};
    messages.clear();
    page->actInsert->trigger();
    EXPECT_EQ(messages, QStringList{question + QStringLiteral("\r\n\r\n已输入但尚未保存的毕(结)业、毕业证书号和毕业日期将被初始化的值替换。")});
    // Refreshes the actions by hand, since a disabled QAction ignores trigger() and the cancel
    // would silently do nothing.
    page->UpdateActions();
    page->actCancel->trigger();
    EXPECT_EQ(states(), before);
    // Equal states alone are not enough: the dataset must also hold no pending change that a later
    // save could send.
    EXPECT_EQ(rows.ChangeCount(), 0);
    EXPECT_FALSE(page->IsModified());
}

TEST_F(RegisterPages, AClassGraduatesWithARunOfNumbersAndIsRestored)
{
    auto* page = OpenRegistration();
    EXPECT_EQ(IndexLevels.NaviLevel1, 138);
    EXPECT_EQ(IndexLevels.NaviLevel2, 241);
    const TNaviNode node = SixthGrade();
    ChooseNode(node);
    TClientDataSet& rows = page->cdsXSBY;
    ASSERT_TRUE(teqa::hasRows(rows)) << failures.join(u'\n').toStdString();
    const int count = rows.RecordCount();
    // The grid shows the loaded rows' names.
    rows.First();
    EXPECT_EQ(page->dbgResult->model()->index(0, 1).data().toString(), FieldText(rows, "XM"));
    // Guards the comparison above, which two empty names would also pass.
    EXPECT_FALSE(FieldText(rows, "XM").isEmpty());
    EXPECT_FALSE(page->actSave->isEnabled());
    EXPECT_FALSE(page->actRestore->isEnabled());
    // Enter goes down the class and stops on its last student.
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    // RecNo counts from 1, so one Enter on the first row leads to 2.
    EXPECT_EQ(rows.RecNo(), 2);
    rows.Last();
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    EXPECT_EQ(rows.RecNo(), count);
    // Enter on the last row must not append an empty student either.
    EXPECT_EQ(rows.RecordCount(), count);

    answers = {QMessageBox::Yes};
    Initialise(QStringLiteral("2025000001"));
    page->actInsert->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    rows.First();
    EXPECT_EQ(FieldText(rows, "XSZTM"), QStringLiteral("98"));
    rows.Last();
    // The run starts at 1 in its last digits, so the last student's number ends in the class size:
    // with 40 students, 2025000040. Two padded digits cover a class of up to 99.
    EXPECT_EQ(FieldText(rows, "BYZSH"), QStringLiteral("20250000%1").arg(count, 2, 10, QLatin1Char('0')));
    EXPECT_TRUE(page->actSave->isEnabled());

    // One row completes instead; the save asks once, the server stores the class.
    rows.First();
    const QString first = FieldText(rows, "XH");
    rows.Next();
    const QString second = FieldText(rows, "XH");
    rows.Edit();
    rows.FieldByName(QStringLiteral("XSZTM"))->SetAsString(QStringLiteral("99"));
    rows.Post();
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("已成功将%1的学生设置为毕业").arg(node.Level2Name)));
    EXPECT_EQ(StoredState(first), QStringLiteral("98"));
    EXPECT_EQ(StoredState(second), QStringLiteral("99"));
    // The first row receives the typed start itself, not the number after it.
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT BYZSH FROM XS_BYXX WHERE XH = ? AND XN = ?"), {first, kYear}).toString(),
              QStringLiteral("2025000001"));
    EXPECT_FALSE(page->IsModified());
    EXPECT_TRUE(page->actRestore->isEnabled());

    // A second save has nothing to send; the restore takes the class back to school.
    EXPECT_FALSE(page->actSave->isEnabled());
    // The restore's window runs over the class with the grid held still, a line for every student.
    int maximum = 0;
    // The starting values are the wrong ones on purpose: if the progress window never appears, the
    // checks below fail.
    bool gridOn = true;
    QString lastLine;
    rows.Last();
    const QString lastName = FieldText(rows, "XM");
    const auto shown = QObject::connect(&ProgressSignals(), &TProgressSignals::Shown, [&] {
        maximum = ProgressForm->ProgressBar->maximum();
        gridOn = page->dbgResult->isEnabled();
    });
    // Reading the hint when the window hides catches its last line, which must name the last
    // student.
    const auto hidden = QObject::connect(&ProgressSignals(), &TProgressSignals::Hidden, [&] { lastLine = ProgressForm->lblHint->text(); });
    answers = {QMessageBox::Yes};
    page->actRestore->trigger();
    // Both handlers refer to local variables of this test, so they are disconnected before the
    // assertion below can return early.
    QObject::disconnect(shown);
    QObject::disconnect(hidden);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(maximum, rows.RecordCount());
    EXPECT_FALSE(gridOn);
    EXPECT_TRUE(lastLine.startsWith(QStringLiteral("正在取消学生%1的毕业状态...").arg(lastName))) << lastLine.toStdString();
    EXPECT_TRUE(page->dbgResult->isEnabled());
    EXPECT_EQ(messages.last(), QStringLiteral("已成功取消%1的学生毕业状态并恢复到在校生。").arg(node.Level2Name));
    // Graduated (98) and completed (99) students alike go back to 01.
    EXPECT_EQ(StoredState(first), QStringLiteral("01"));
    EXPECT_EQ(StoredState(second), QStringLiteral("01"));

    // A student node closes the list.
    ChooseNode(StudentNode(first, QStringLiteral("x"), node.Level2Code));
    EXPECT_FALSE(rows.Active());
}

} // namespace graduation_register_pages_tests
