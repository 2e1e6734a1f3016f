// The date edits driven as a user types: completion of a missing day, the refusals with their
// messages, the keys, and the data-aware edit's field.
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QLabel>
#include <QLineEdit>

// Its own namespace: the test files of a binary are compiled together.
namespace cc_date_edit_tests {

namespace {

struct DateForm {
    UiRecorder ui;
    TClientDataSet students;
    TDataSource source{&students};
    QWidget form;
    QLineEdit* before = new QLineEdit(&form);
    TCcDateEdit* date = new TCcDateEdit(&form);
    TCcDBDateEdit* dbDate = new TCcDBDateEdit(&form);
    QLineEdit* after = new QLineEdit(&form);
    int afterExits = 0;

    DateForm()
    {
        LoadRows(students, {Def("XM", ftString, 20), Def("CSRQ", ftDate)}, {{"张三", QDate(1995, 3, 4)}});
        before->setObjectName("before");
        date->setObjectName("date");
        dbDate->setObjectName("dbDate");
        after->setObjectName("after");
        date->OnAfterExit = [this](QObject*) { ++afterExits; };
        dbDate->SetDataSource(&source);
        dbDate->SetDataField("CSRQ");
        ShowActive(form);
    }
    // Enters an edit by Tab, types and leaves with Enter (unless the full field left by itself).
    void TypeAndLeave(QWidget* edit, const QString& keys)
    {
        edit->setFocus(Qt::TabFocusReason);
        Type(keys);
        if (edit->hasFocus())
            QTest::keyClick(edit, Qt::Key_Return);
    }
};

} // namespace

TEST(CcDateEdit, LeavingChecksTheDate)
{
    const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyyMMdd");
    struct Case {
        QString typed;
        bool readOnly, enableToday;
        QString text;  // the edit's text afterwards
        QString error; // "" = accepted
    } cases[] = {
        {"", false, true, "    /  /  ", ""},
        {"200309", false, true, "2003/09/01", ""},
        {"20030230", false, true, "2003/02/30", "“2003/02/30” 不是一个有效的日期"},
        {"2003", false, true, "2003/  /01", "“2003/  /01” 不是一个有效的日期"}, // eight characters: a day is added
        {"20031", false, true, "2003/1 /01", ""}, // blanks inside a part are read over
        {"18991231", false, true, "1899/12/31", "输入日期不得小于1900年"},
        {tomorrow, false, true, QDate::currentDate().addDays(1).toString("yyyy/MM/dd"), "输入日期不得大于当前日期"},
        {tomorrow, false, false, QDate::currentDate().addDays(1).toString("yyyy/MM/dd"), ""},
    };
    for (const Case& c : cases) {
        DateForm f;
        f.date->SetEnableToday(c.enableToday);
        f.TypeAndLeave(f.date, c.typed);
        EXPECT_EQ(f.date->Text(), c.text) << c.typed.toStdString();
        EXPECT_EQ(f.ui.Errors.value(0), c.error) << c.typed.toStdString();
        if (!c.error.isEmpty()) {
            EXPECT_EQ(FocusName(), "date") << "the focus stays in the refused edit";
            EXPECT_EQ(f.date->selectionLength(), 10);
            EXPECT_EQ(f.afterExits, 0);
        } else {
            EXPECT_NE(FocusName(), "date");
            EXPECT_EQ(f.afterExits, c.typed.isEmpty() ? 0 : 1) << c.typed.toStdString();
        }
    }
}

// A click in the middle of an empty date types from its start.
TEST(CcDateEdit, AClickIntoAnEmptyDateTypesFromItsStart)
{
    DateForm f;
    f.date->clear();
    QTest::mouseClick(f.date, Qt::LeftButton, {}, QPoint(f.date->width() / 2, f.date->height() / 2));
    EXPECT_EQ(f.date->cursorPosition(), 0);
    Type("20250102");
    EXPECT_EQ(f.date->Text(), "2025/01/02");
}

// A future date another field put there (an identity number's birth) lets the focus go back to
// that field; once typed, the same date is refused until it is mended.
TEST(CcDateEdit, OnlyATypedDateIsHeldToTodayOnLeaving)
{
    DateForm f;
    const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyy/MM/dd");
    f.dbDate->setFocus(Qt::TabFocusReason);
    f.students.Edit();
    f.students.FieldByName("CSRQ")->SetAsString(tomorrow);
    EXPECT_EQ(f.dbDate->Text(), tomorrow);
    f.before->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FocusName(), "before");
    EXPECT_TRUE(f.ui.Errors.isEmpty());

    f.TypeAndLeave(f.dbDate, QDate::currentDate().addDays(2).toString("yyyyMMdd"));
    EXPECT_EQ(f.ui.Errors.value(0), "输入日期不得大于当前日期");
    f.before->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FocusName(), "dbDate") << "a typed date stays refused";
    EXPECT_EQ(f.ui.Errors.last(), "输入日期不得大于当前日期");

    // An edit with a caption names its field, so that a page of several dates says which one.
    f.dbDate->EditLabel()->SetCaption(QStringLiteral("*休学日期"));
    f.before->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.ui.Errors.last(), QStringLiteral("休学日期不得大于当前日期"));
}

TEST(CcDateEdit, AnImpossibleDayNamesItsField)
{
    DateForm f;
    f.students.Edit();
    f.dbDate->EditLabel()->SetCaption(QStringLiteral("*撤消日期"));
    f.TypeAndLeave(f.dbDate, "20240230");
    EXPECT_EQ(f.ui.Errors.value(0), QStringLiteral("撤消日期“2024/02/30” 不是一个有效的日期"));
    EXPECT_EQ(FocusName(), "dbDate");
    QTest::keyClick(f.dbDate, Qt::Key_Escape);
    // A dialog's edit is named by the label whose buddy it is.
    QLabel label(QStringLiteral("毕业日期"), &f.form);
    label.setBuddy(f.date);
    f.TypeAndLeave(f.date, "20240230");
    EXPECT_EQ(f.ui.Errors.last(), QStringLiteral("毕业日期“2024/02/30” 不是一个有效的日期"));
    EXPECT_EQ(FocusName(), "date");
}

TEST(CcDateEdit, ReadOnlyEditSkipsYearAndTodayButNotValidity)
{
    DateForm f;
    f.date->setReadOnly(true);
    f.date->SetText("1899/12/31");
    f.date->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.date, Qt::Key_Return);
    EXPECT_TRUE(f.ui.Errors.isEmpty());
    EXPECT_EQ(f.date->DateValue(), QDate(1899, 12, 31));
    f.date->SetText("2003/02/30");
    f.date->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.date, Qt::Key_Return);
    EXPECT_EQ(f.ui.Errors, QStringList({"“2003/02/30” 不是一个有效的日期"}));
    f.date->SetMinYear(2000);
    EXPECT_EQ(f.date->MinYear(), 2000);
}

TEST(CcDateEdit, KeysMoveTheFocusAndAFullFieldMovesOn)
{
    DateForm f;
    f.date->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.date, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(), "before");
    f.date->setFocus(Qt::TabFocusReason);
    f.date->setCursorPosition(0);
    QTest::keyClick(f.date, Qt::Key_Left);
    EXPECT_EQ(FocusName(), "before");
    f.date->setFocus(Qt::TabFocusReason);
    Type("20040506");
    EXPECT_EQ(FocusName(), "dbDate") << "the eighth digit fills the field";
    EXPECT_EQ(f.date->Text(), "2004/05/06");
    f.date->setFocus(Qt::OtherFocusReason);
    f.date->setCursorPosition(10);
    QTest::keyClick(f.date, Qt::Key_Right);
    EXPECT_EQ(FocusName(), "dbDate");
}

TEST(CcDateEdit, SpaceRepeatsTheDateOfTheLastExit)
{
    DateForm f;
    f.date->SetEnableCopy(true);
    f.TypeAndLeave(f.date, "20050607");
    f.date->setFocus(Qt::TabFocusReason);
    f.date->clear();
    QTest::keyClick(f.date, Qt::Key_Space);
    EXPECT_EQ(FocusName(), "dbDate");
    EXPECT_EQ(f.date->Text(), "2005/06/07");
    EXPECT_EQ(f.afterExits, 2);
}

TEST(CcDBDateEdit, WritesTheDateAndClearsTheFieldWhenBlank)
{
    DateForm f;
    EXPECT_EQ(f.dbDate->Text(), "1995/03/04");
    EXPECT_TRUE(f.dbDate->isReadOnly()) << "browse state";
    f.TypeAndLeave(f.dbDate, "200309");
    EXPECT_EQ(f.students.State(), dsEdit) << "typing puts the record into edit state";
    EXPECT_EQ(f.students.FieldByName("CSRQ")->AsString(), "2003/09/01");

    f.dbDate->setFocus(Qt::TabFocusReason);
    f.dbDate->selectAll();
    QTest::keyClick(f.dbDate, Qt::Key_Delete);
    QTest::keyClick(f.dbDate, Qt::Key_Return);
    EXPECT_TRUE(f.students.FieldByName("CSRQ")->IsNull());
    f.students.Post();

    f.students.Append();
    EXPECT_EQ(f.dbDate->Text(), "    /  /  ");
    f.dbDate->setFocus(Qt::TabFocusReason);
    Type("20030230"); // the full field moves on, and the check keeps it
    EXPECT_EQ(FocusName(), "dbDate");
    EXPECT_EQ(f.ui.Errors, QStringList({"“2003/02/30” 不是一个有效的日期"}));
    EXPECT_TRUE(f.students.FieldByName("CSRQ")->IsNull()) << "a refused date never reaches the field";

    // Esc gives the field's value back.
    f.dbDate->selectAll();
    Type("1999");
    QTest::keyClick(f.dbDate, Qt::Key_Escape);
    EXPECT_EQ(f.dbDate->Text(), "    /  /  ");
}

// A check that refuses an empty birth date puts the cursor into the edit: the digits typed next go
// in, as after a click, and so after a message closed over it.
TEST(CcDBDateEdit, AnEmptyDateTakesTypingWhenACheckFocusesIt)
{
    DateForm f;
    f.students.Append();
    f.after->setFocus(Qt::TabFocusReason);
    f.dbDate->setCursorPosition(10);
    for (Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::ActiveWindowFocusReason}) {
        f.after->setFocus(Qt::TabFocusReason);
        f.dbDate->setCursorPosition(10);
        f.dbDate->setFocus(reason);
        ASSERT_EQ(FocusName(), "dbDate");
        Type("20030901");
        EXPECT_EQ(f.students.FieldByName("CSRQ")->AsString(), "2003/09/01") << reason;
        f.dbDate->setFocus(Qt::TabFocusReason);
        f.dbDate->selectAll();
        QTest::keyClick(f.dbDate, Qt::Key_Delete);
        QTest::keyClick(f.dbDate, Qt::Key_Return);
        ASSERT_TRUE(f.students.FieldByName("CSRQ")->IsNull());
    }
}

TEST(CcDBDateEdit, OnlyDateFieldsCanBeBound)
{
    DateForm f;
    try {
        f.dbDate->SetDataField("XM");
        FAIL() << "no error";
    } catch (const EInvalidDate& e) {
        EXPECT_EQ(e.message(), "DataField属性只能与日期类型的字段相关联");
    }
    EXPECT_EQ(f.dbDate->DataField(), "CSRQ");
    EXPECT_TRUE(IsBlankDate("    .  .  "));
    EXPECT_FALSE(IsBlankDate("2003/  /  "));
}

} // namespace cc_date_edit_tests
