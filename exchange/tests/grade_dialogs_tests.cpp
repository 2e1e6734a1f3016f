// The shared dialogs of the course and grade pages: the multi-select dialog leaves its ticks in
// the caller's dataset, the batch-set dialog sets one field of the ticked students, and the
// bulk-delete confirmation names what goes.
#include "exchange/CjDelAllFrm.h"
#include "exchange/InitEditFrm.h"
#include "exchange/SelectMoreFrm.h"

#include "core/DataUtils.h"
#include "shell/tests/dialog_fixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/DataSetModel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace grade_dialogs_tests {

namespace {

// Builds small in-memory datasets for the dialogs under test. Each test assigns onModal, which
// acts on the open dialog in place of a user and returns the dialog's result; the texts the
// dialogs raise are then compared through failures and messages.
class GradeDialogsTest : public DialogTest {
protected:
    // Students (or classes) with the check column; "XH" and the names.
    static void Fill(TClientDataSet& ds, const QStringList& numbers, bool withSelect = true)
    {
        // The batch-set tests leave this column out: TInitEditForm works on its own cdsStudent,
        // which has a SELECT column even when the caller's dataset has none.
        if (withSelect)
            ds.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
        ds.FieldDefs().Add(QStringLiteral("XH"), ftString, 21);
        ds.FieldDefs().Add(QStringLiteral("XM"), ftString, 30);
        ds.FieldDefs().Add(QStringLiteral("BNBH"), ftString, 10);
        ds.FieldDefs().Add(QStringLiteral("FS"), ftString, 10);
        ds.CreateDataSet();
        for (const QString& xh : numbers) {
            ds.Append();
            if (withSelect)
                ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(0);
            ds.FieldByName(QStringLiteral("XH"))->SetAsString(xh);
            ds.FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("学生") + xh);
            // Every row starts with the score 80, so a changed score stands out from an untouched
            // one. BNBH is never filled.
            ds.FieldByName(QStringLiteral("FS"))->SetAsString(QStringLiteral("80"));
            ds.Post();
        }
        ds.First();
    }
    // Returns the numbers in row order and leaves the cursor past the last row, so a test has to
    // call First before it edits a row.
    static QStringList Ticked(TClientDataSet& ds)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName(QStringLiteral("SELECT"))->AsInteger() == 1)
                out << ds.FieldByName(QStringLiteral("XH"))->AsString();
        return out;
    }
};

TEST_F(GradeDialogsTest, SelectMoreMarksKeepsTheTicksInTheCallersDataSetAndNeedsOne)
{
    TClientDataSet ds;
    Fill(ds, {"1", "2", "3"});
    // A hidden field gets no grid column, which is why FS is missing from the column list expected
    // below.
    ds.FieldByName(QStringLiteral("FS"))->SetVisible(false);
    // Marking 1 ticks everything before the dialog shows; Cancel leaves the ticks to the caller.
    QStringList columns;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        for (int i = 0; i < f.dbgResult->ColumnCount(); ++i)
            columns << f.dbgResult->Column(i)->FieldName;
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(ShowSelectMore(&ds, 1, QStringLiteral("复制课程到本年级同类型班级"), QString(), QStringLiteral("请先选中班级!")),
              QDialog::Rejected);
    // Fill wrote 0 in all three rows, so these ticks come from the dialog and survive its
    // rejection.
    EXPECT_EQ(Ticked(ds), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(columns, (QStringList{"SELECT", "XH", "XM", "BNBH"}));

    // Marking 2 keeps the caller's ticks; "全不选" then OK with a message refuses and stays open;
    // a tick still being edited counts at OK.
    ds.First();
    ds.Edit();
    // Only row 1 loses its tick. The hook then finds 2 and 3, which shows that marking 2 neither
    // ticks nor clears anything on opening.
    ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(0);
    ds.Post();
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        EXPECT_EQ(Ticked(ds), (QStringList{"2", "3"}));
        f.btnNotSelect->click();
        // Nothing is ticked now, so this OK must raise the message and leave the dialog open for
        // the second attempt.
        f.actOk->trigger();
        EXPECT_TRUE(f.isVisible());
        ds.First();
        ds.Edit();
        // Left without Post on purpose: the second OK has to count a tick that is still in the
        // edit buffer.
        ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        f.actOk->trigger();
        return f.result();
    };
    EXPECT_EQ(ShowSelectMore(&ds, 2, QStringLiteral("选择班级"), QString(), QStringLiteral("请先选中班级!")), QDialog::Accepted);
    // Exactly one message: the first OK was refused and the second raised none.
    EXPECT_EQ(failures, QStringList{QStringLiteral("请先选中班级!")});
    EXPECT_EQ(Ticked(ds), QStringList{QStringLiteral("1")});

    // Without a message OK closes with nothing ticked.
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        f.actOk->trigger();
        return f.result();
    };
    // Row 1 was still ticked from the previous dialog, and the hook only presses OK, so the empty
    // result below shows that marking 0 clears the ticks on opening.
    EXPECT_EQ(ShowSelectMore(&ds, 0, QStringLiteral("选择课程"), QString(), QString()), QDialog::Accepted);
    EXPECT_TRUE(Ticked(ds).isEmpty());
}

TEST_F(GradeDialogsTest, SelectMoreOverAnEmptyDataSetOffersOnlyCancel)
{
    TClientDataSet ds;
    // The fields exist but there are no rows, so marking 1 has nothing to tick and OK could never
    // be satisfied.
    Fill(ds, {});
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        EXPECT_FALSE(f.actOk->isEnabled());
        EXPECT_FALSE(f.btnSelectAll->isEnabled());
        EXPECT_FALSE(f.btnNotSelect->isEnabled());
        EXPECT_TRUE(f.dbgResult->ReadOnly());
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(ShowSelectMore(&ds, 1, QStringLiteral("复制课程到其他学校"), QString(), QStringLiteral("请先选中学校!")), QDialog::Rejected);
}

TEST_F(GradeDialogsTest, InitEditSetsTheTickedStudentsAndSkipsTheMissing)
{
    TClientDataSet target, students;
    // The two lists overlap only in 1 and 2. Student 9 has no row in the target and must be
    // skipped, while 3 is in the target only and must keep its 80.
    Fill(target, {"1", "2", "3"}, false);
    Fill(students, {"1", "2", "9"}, false);
    // One free item: chosen at once; the value set is typed, "空" empties.
    const auto run = [&](const QString& value, const QStringList& unticked) {
        // The hook stays assigned after run returns, so it holds its own copies of the two
        // parameters.
        onModal = [&, value, unticked](QDialog& d) {
            auto& f = dynamic_cast<TInitEditForm&>(d);
            EXPECT_EQ(f.SelectedItem, 0);
            EXPECT_TRUE(f.Radios[0]->isChecked());
            // No choices are passed for the item, so the list is empty and the value has to be
            // typed.
            EXPECT_EQ(f.cobInit->count(), 0);
            // The students start ticked, so the test only removes ticks, and does so in the
            // dialog's own dataset.
            for (f.cdsStudent.First(); !f.cdsStudent.Eof(); f.cdsStudent.Next())
                if (unticked.contains(f.cdsStudent.FieldByName(QStringLiteral("XH"))->AsString())) {
                    f.cdsStudent.Edit();
                    f.cdsStudent.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(0);
                    f.cdsStudent.Post();
                }
            f.cobInit->setEditText(value);
            f.btnInit->click();
            return int(QDialog::Rejected);
        };
        // The button writes to the target straight away. The result is still false because the
        // hook then rejects the dialog, so the effect is checked in the target.
        EXPECT_FALSE(ShowInitEdit(QStringLiteral("成绩批量设置"), &target, &students, {"FS"}, {}, {}, {}, {"考试成绩"}, {"0"}));
        // The last change may still be in the edit buffer; it is posted before the scores are
        // read.
        if (target.State() == dsEdit)
            target.Post();
    };
    run(QStringLiteral("95"), {QStringLiteral("2")});
    const auto scores = [&] {
        QStringList out;
        for (target.First(); !target.Eof(); target.Next())
            out << target.FieldByName(QStringLiteral("FS"))->AsString();
        return out;
    };
    // Student 1 gets 95, 2 was unticked, and 3 is not among the students.
    EXPECT_EQ(scores(), (QStringList{"95", "80", "80"}));
    EXPECT_EQ(messages.last(), QStringLiteral("确实要将所选中的学生的考试成绩设置为'95'吗?"));
    // Nobody is unticked this time, so 1 and 2 are both emptied. That 2 changes too shows that the
    // tick removed in the first run did not carry over.
    run(QString(), {});
    EXPECT_EQ(scores(), (QStringList{"", "", "80"}));
    EXPECT_EQ(messages.last(), QStringLiteral("确实要将所选中的学生的考试成绩设置为空吗?"));
}

TEST_F(GradeDialogsTest, InitEditWithSeveralItemsWaitsForAChoiceAndATick)
{
    TClientDataSet target, students;
    Fill(target, {"1"}, false);
    Fill(students, {"1"}, false);
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TInitEditForm&>(d);
        // With two items none is preselected, unlike the single item above, which is chosen at
        // once.
        EXPECT_EQ(f.SelectedItem, -1);
        // The students are still ticked here, so the refusal can only concern the missing item.
        // The second click has an item but no ticks and draws the other message.
        f.btnInit->click();
        f.Radios[1]->click();
        EXPECT_EQ(f.SelectedItem, 1);
        f.btnUnSelect->click();
        f.btnInit->click();
        return int(QDialog::Rejected);
    };
    // The return value is not checked; the two refusals in failures, in this order, are the
    // result.
    ShowInitEdit(QStringLiteral("成绩批量设置"), &target, &students, {"FS", "XM"}, {}, {}, {}, {"考试成绩", "姓名"}, {});
    EXPECT_EQ(failures, (QStringList{QStringLiteral("请选择要初始化的项目!"), QStringLiteral("请先选中学生!")}));
}

TEST_F(GradeDialogsTest, BulkDeleteConfirmationNamesWhatGoesInTheModulesWording)
{
    // Runs once with the course wording and once with the module wording; the class name and the
    // accepted result must be the same in both.
    for (const bool module : {false, true}) {
        onModal = [&, module](QDialog& d) {
            auto& f = dynamic_cast<TCjDelAllForm&>(d);
            EXPECT_EQ(f.edtBJ->text(), QStringLiteral("初一(1)班"));
            EXPECT_EQ(f.lblKC->text(), module ? QStringLiteral("模块") : QStringLiteral("课程"));
            // The text must mention 课程 for a course and must not mention it for a module, so a
            // label changed without its text would fail.
            EXPECT_EQ(f.lblText->text().contains(QStringLiteral("课程")), !module);
            f.actOk->trigger();
            return f.result();
        };
        EXPECT_EQ(ConfirmBulkGradeDelete(QStringLiteral("示范县第一初级中学"), QStringLiteral("初一(1)班"), QStringLiteral("英语"), module),
                  QDialog::Accepted);
    }
}

} // namespace

} // namespace grade_dialogs_tests
