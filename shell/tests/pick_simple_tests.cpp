// The simple pick dialogs: one record, a date, a code, a school year and the sort keys.
#include "shell/InputCodeFrm.h"
#include "shell/SelectDateFrm.h"
#include "shell/SelectOneFrm.h"
#include "shell/SelectXNFrm.h"
#include "shell/SortFrm.h"

#include "core/widgets/CcEdit.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/dataset/Packet.h"

#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace pick_simple_tests {

namespace {

// Builds one column description for the packet writer. Size counts for the string columns; the
// integer column leaves it at 0.
TFieldDef Def(const QString& name, TFieldType type, int size = 0)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    return def;
}

// Fills ds with three columns in a fixed order, and each row has to give its values in that order.
// The tests rely on the positions: 0 is the code, 1 the name, 2 the number.
void LoadSchools(TClientDataSet& ds, const QList<QVariantList>& rows)
{
    TPacketWriter writer({Def("XXDM", ftString, 10), Def("XXMC", ftString, 30), Def("NL", ftInteger)});
    for (const QVariantList& row : rows)
        writer.AddRow(row);
    ds.SetData(writer.Packet());
    // The labels can be set only after SetData, as the packet brings the fields. The sort form's
    // test looks for these labels, not the field names, in its drop-downs; XXDM gets none.
    ds.FieldByName("XXMC")->SetDisplayLabel(QStringLiteral("学校名称"));
    ds.FieldByName("NL")->SetDisplayLabel(QStringLiteral("年限"));
}

// Reads by row number, so the values come out in the order the dataset presents them at that
// moment. The sort test uses this to see the effect of an index.
QStringList Column(TClientDataSet& ds, int field)
{
    QStringList values;
    for (int row = 0; row < ds.RowCount(); ++row)
        values << ds.TextAt(row, field);
    return values;
}

// Runs the dialogs without a user and without a server: the modal hook hands each dialog to the
// test's handler, and the exception hook collects what a dialog refuses. Each test fills its own
// dataset.
class PickSimpleTest : public ::testing::Test {
protected:
    // Plays the user; what it returns becomes the dialog's modal result. Left empty, a dialog is
    // answered with Rejected.
    std::function<int(QDialog&)> onModal;
    // Messages in order of arrival, gathered until a test clears them. Tests read value(0), which
    // gives an empty string when nothing was reported.
    QStringList failures;

    void SetUp() override
    {
        // show() returns at once, so the handler works on a visible dialog that takes real clicks
        // and keys, where exec() would wait for a user.
        UiSeams::SetModalHook([this](QDialog& d) {
            d.show();
            const int answer = onModal ? onModal(d) : int(QDialog::Rejected);
            d.hide();
            return answer;
        });
        CcUi::SetExceptionHook([this](const QString& message, bool) { failures << message; });
    }
    void TearDown() override
    {
        // Both hooks hold a pointer to this fixture and must go before it does. SysInfo is global,
        // so a school year set by one test would otherwise reach the next.
        UiSeams::SetModalHook({});
        CcUi::SetExceptionHook(nullptr);
        SysInfo = TSysInfo();
    }
    // Presses "确定" as the user does; the dialog's result afterwards.
    static int PressOk(TDialogForm& d)
    {
        // click() does nothing on a disabled button. The result then stays 0, which is the value
        // of QDialog::Rejected, so a dialog that withholds OK reads as rejected.
        d.bbtnOk->click();
        return d.result();
    }
};

TEST_F(PickSimpleTest, SelectOneReturnsTheChosenRecordAndLeavesTheDataSetThere)
{
    TClientDataSet ds;
    LoadSchools(ds, {{"001", "实验小学", 6}, {"002", "第一初中", 3}, {"003", "第一高中", 3}});
    // Parks the dataset on the third row, so finding record 1 inside the dialog proves that
    // opening it moved the cursor.
    ds.Last();
    QString text = "unchanged", key = "unchanged";
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectOneForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("学校选择"));
        EXPECT_EQ(f.lblHint->text(), QStringLiteral("请选择学校。"));
        EXPECT_FALSE(f.lblInfo->isVisibleTo(&f));
        EXPECT_EQ(ds.RecNo(), 1) << "the dialog starts on the first record";
        EXPECT_TRUE(f.actOk->isEnabled());
        // Model rows count from 0 and RecNo from 1: row 1 is 第一初中, and the click on it makes RecNo
        // 2.
        const QModelIndex second = f.dbgResult->model()->index(1, 1);
        QTest::mouseClick(f.dbgResult->viewport(), Qt::LeftButton, {}, f.dbgResult->visualRect(second).center());
        EXPECT_EQ(ds.RecNo(), 2);
        // The signal is emitted directly. Accepted has to come from the form's own reaction to it,
        // because the handler returns nothing but f.result().
        emit f.dbgResult->doubleClicked(second);
        return f.result();
    };
    // The last two arguments name the fields read at the chosen record: XXMC goes to text and XXDM
    // to key, giving 第一初中 and 002.
    EXPECT_EQ(SelectOne(&ds, QStringLiteral("学校选择"), QStringLiteral("请选择学校。"), false, text, key, "XXMC", "XXDM"),
              QDialog::Accepted);
    EXPECT_EQ(key, "002");
    EXPECT_EQ(text, QStringLiteral("第一初中"));
    EXPECT_EQ(ds.RecNo(), 2);

    // Without field names the outs keep their values; a field the dataset lacks fails after OK.
    onModal = [](QDialog& d) { return PressOk(dynamic_cast<TDialogForm&>(d)); };
    key = text = "kept";
    EXPECT_EQ(SelectOne(&ds, "x", "y", true, text, key, "", ""), QDialog::Accepted);
    EXPECT_EQ(key + text, "keptkept");
    // BJBH is not among the columns LoadSchools makes. The error reaches the caller as a C++
    // exception and does not go through the exception hook.
    EXPECT_THROW(SelectOne(&ds, "x", "y", true, text, key, "", "BJBH"), AppError);
}

TEST_F(PickSimpleTest, SelectOneOverAnEmptyDataSetLeavesOnlyByCancel)
{
    TClientDataSet ds;
    // The columns exist and only the rows are missing, so the field names passed below are valid
    // and the refusal comes from the emptiness alone.
    LoadSchools(ds, {});
    QString text = "unchanged", key = "unchanged";
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectOneForm&>(d);
        EXPECT_TRUE(f.lblInfo->isVisibleTo(&f));
        EXPECT_FALSE(f.bbtnOk->isEnabled());
        // Calls the handler and emits the double click past the disabled button: each has to
        // refuse an empty dataset by itself. The invalid index stands for a double click that hits
        // no row.
        f.actOkExecute();
        emit f.dbgResult->doubleClicked(QModelIndex());
        EXPECT_EQ(f.result(), 0) << "neither OK nor a double click ends the dialog";
        f.bbtnCancel->click();
        return f.result();
    };
    EXPECT_EQ(SelectOne(&ds, "学生选择", "请选择要增加的学生。", true, text, key, "XXMC", "XXDM"), QDialog::Rejected);
    EXPECT_EQ(key + text, "unchangedunchanged");
}

TEST_F(PickSimpleTest, SelectDateGivesTheCalendarsDateAlsoOnCancel)
{
    QString date;
    onModal = [](QDialog& d) {
        auto& f = dynamic_cast<TSelectDateForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("日期选择"));
        EXPECT_EQ(f.edtDate->text(), "2004/06/03") << "written once before showing";
        f.Calendar->setSelectedDate(QDate(2007, 9, 1));
        // Calls the timer's handler by hand instead of waiting for a tick. This is the step that
        // copies the calendar's date into the edit.
        f.TimerTimer();
        EXPECT_EQ(f.edtDate->text(), "2007/09/01");
        return int(QDialog::Rejected);
    };
    // SelectOne and InputCode leave their outs alone on Cancel; this one writes the date
    // regardless. A caller has to go by the return value, not by whether date is filled.
    EXPECT_EQ(SelectDate(date), QDialog::Rejected);
    EXPECT_EQ(date, "2007/09/01");
}

TEST_F(PickSimpleTest, InputCodeEnablesOkOnlyAtTheGivenLength)
{
    // A length of 6 refuses five digits and takes six. A length of 0 sets no fixed length: one
    // digit is enough, but an empty entry is still refused.
    struct Case {
        int length;
        const char* typed;
        bool enabled;
    } cases[] = {{6, "12345", false}, {6, "123456", true}, {0, "7", true}, {0, "", false}};
    for (const Case& c : cases) {
        // Set afresh for each case, so a refused entry can be seen to leave it alone.
        QString code = "kept";
        onModal = [&](QDialog& d) {
            auto& f = dynamic_cast<TInputCodeForm&>(d);
            EXPECT_EQ(f.windowTitle(), QStringLiteral("请输入"));
            EXPECT_EQ(f.lblHint->text(), QStringLiteral("请输入新的学籍号"));
            EXPECT_EQ(f.cedtCodeDM->EditLabel()->Caption(), QStringLiteral("学籍号"));
            QTest::keyClicks(f.cedtCodeDM, QString::fromLatin1(c.typed));
            EXPECT_EQ(f.bbtnOk->isEnabled(), c.enabled) << c.length << " " << c.typed;
            return PressOk(f);
        };
        const int result = InputCode(QStringLiteral("请输入新的学籍号"), QStringLiteral("学籍号"), QString(), code, c.length,
                                     ksNumber, QString());
        EXPECT_EQ(result, c.enabled ? QDialog::Accepted : QDialog::Rejected) << c.typed;
        EXPECT_EQ(code, c.enabled ? QString::fromLatin1(c.typed) : QStringLiteral("kept"));
    }

    // The key set refuses letters; the initial text is offered.
    QString code;
    // The edit opens with 12. Typing a3 loses the a to ksNumber and keeps the 3, which makes 123;
    // length 0 lets three digits pass.
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TInputCodeForm&>(d);
        EXPECT_EQ(f.cedtCodeDM->text(), "12");
        QTest::keyClicks(f.cedtCodeDM, "a3");
        return PressOk(f);
    };
    EXPECT_EQ(InputCode("h", "l", QString(), code, 0, ksNumber, "12"), QDialog::Accepted);
    EXPECT_EQ(code, "123");
}

TEST_F(PickSimpleTest, SelectXNOffersTheYearsBackTo2004)
{
    // The current school year sets the top of the list. From 2006/2007 down to 2004/2005 makes
    // three entries, newest first.
    SysInfo.XN = "2006/2007";
    QString year = "kept";
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectXNForm&>(d);
        QStringList items;
        for (int i = 0; i < f.cobXN->count(); ++i)
            items << f.cobXN->itemText(i);
        EXPECT_EQ(items, QStringList({QStringLiteral("2006/2007学年"), QStringLiteral("2005/2006学年"),
                                      QStringLiteral("2004/2005学年")}));
        EXPECT_EQ(f.cobXN->currentIndex(), 0);
        // Index -1 clears the choice, so OK has to report it and leave the dialog usable for the
        // second try.
        f.cobXN->setCurrentIndex(-1);
        f.bbtnOk->click();
        EXPECT_EQ(failures.value(0), QStringLiteral("请选择学年!"));
        // Entry 1 reads 2005/2006学年; the caller gets the year without the 学年 suffix.
        f.cobXN->setCurrentIndex(1);
        return PressOk(f);
    };
    EXPECT_EQ(SelectXN(QStringLiteral("请选择学年"), year), QDialog::Accepted);
    EXPECT_EQ(year, "2005/2006");
}

TEST_F(PickSimpleTest, SortFormOffersDataFieldsAndRefusesBadKeys)
{
    TClientDataSet ds;
    LoadSchools(ds, {{"001", "甲", 6}, {"002", "乙", 3}, {"003", "丙", 9}});
    // Hides the code column from the form. The field stays in the dataset, and its values are read
    // at position 0 at the end.
    ds.FieldByName("XXDM")->SetVisible(false);
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSortForm&>(d);
        QStringList items;
        for (int i = 0; i < f.cob1->count(); ++i)
            items << f.cob1->itemText(i);
        EXPECT_EQ(items, QStringList({QStringLiteral("(无)"), QStringLiteral("学校名称"), QStringLiteral("年限")}))
            << "hidden fields are not offered";
        // Each row is a refused combination with its message. 学校 is only part of 学校名称 and is
        // refused, so a label has to match whole. 年限 as first and third key counts as a repeat
        // even with (无) between them.
        struct Step {
            QString first, second, third;
            QString message;
        } steps[] = {
            {QStringLiteral("(无)"), "", "", QStringLiteral("主关键字不能为空!")},
            {QStringLiteral("年龄"), "", "", QStringLiteral("主要关键字无效，请从下拉框中选择!")},
            {QStringLiteral("年限"), QStringLiteral("学校"), "", QStringLiteral("次要关键字无效，请从下拉框中选择!")},
            {QStringLiteral("年限"), QStringLiteral("(无)"), QStringLiteral("年限"), QStringLiteral("不能有重复排序字段!")},
            {QStringLiteral("年限"), QStringLiteral("学校名称"), QStringLiteral("学校名称"), QStringLiteral("不能有重复排序字段!")},
        };
        for (const Step& s : steps) {
            // Without this, value(0) would still show the message of the step before.
            failures.clear();
            f.cob1->setCurrentText(s.first);
            f.cob2->setCurrentText(s.second);
            f.cob3->setCurrentText(s.third);
            f.bbtnOk->click();
            EXPECT_EQ(failures.value(0), s.message) << s.first.toStdString();
            EXPECT_EQ(f.result(), 0) << "the dialog stays open";
        }
        // The last refused step left 学校名称 in the second and third boxes, so all three are set
        // again before a valid sort.
        f.cob1->setCurrentText(QStringLiteral("年限"));
        f.cob2->setCurrentText(QStringLiteral("(无)"));
        f.cob3->setCurrentText(QStringLiteral("(无)"));
        f.rabDesc1->setChecked(true);
        // The second list repeats just the keys marked descending, so a single descending key
        // stands in both.
        EXPECT_EQ(f.SortFieldList(), "NL");
        EXPECT_EQ(f.SortDescFieldList(), "NL");
        return PressOk(f);
    };
    EXPECT_EQ(ShowSortForm(&ds), QDialog::Accepted);
    // NL was loaded as 6, 3, 9, so descending order reads 9, 6, 3.
    EXPECT_EQ(ds.IndexName(), "Index0");
    EXPECT_EQ(Column(ds, 2), QStringList({"9", "6", "3"}));

    // A second sort adds the next definition; the earlier one stays defined.
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSortForm&>(d);
        f.cob1->setCurrentText(QStringLiteral("学校名称"));
        f.cob2->setCurrentText(QStringLiteral("年限"));
        // Marks only the second key descending. It is then in both lists, while XXMC is in the
        // first alone; the names are joined with a semicolon.
        f.rabDesc2->setChecked(true);
        EXPECT_EQ(f.SortFieldList(), "XXMC;NL");
        EXPECT_EQ(f.SortDescFieldList(), "NL");
        return PressOk(f);
    };
    EXPECT_EQ(ShowSortForm(&ds), QDialog::Accepted);
    EXPECT_EQ(ds.IndexName(), "Index1");
    EXPECT_GE(ds.IndexDefs().IndexOf("Index0"), 0);
    // The three names differ, so NL never has a tie to settle: U+4E19, U+4E59 and U+7532 put codes
    // 003, 002 and 001 in that order.
    EXPECT_EQ(Column(ds, 0), QStringList({"003", "002", "001"})) << "丙 乙 甲 by code point";
}

} // namespace

} // namespace pick_simple_tests
