// The desktop input method as the edits steer it: off for digits and codes, on for Chinese text,
// kept through read-only switches and switched by the code-edit mode.
#include "core/widgets/InputMethodUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/JbxxEditUtil.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

// Its own namespace: the test files of a binary are compiled together.
namespace input_method_tests {

TEST(InputMethod, DigitAndCodeEditsTurnItOffAndChineseEditsLeaveItOn)
{
    struct Case {
        const char* name;
        TKeyMode mode;
        TKeySet set;
        TEditInput mark;
        bool on;
    };
    const Case cases[] = {
        {"free text", kmNone, ksNone, eiAuto, true},
        {"ksNumber", kmNone, ksNumber, eiAuto, false},
        {"ksAlpha", kmNone, ksAlpha, eiAuto, false},
        {"ksAlNum", kmNone, ksAlNum, eiAuto, false},
        {"ksReal", kmNone, ksReal, eiAuto, false},
        {"ksPhone", kmNone, ksPhone, eiAuto, false},
        {"ksSFZ", kmNone, ksSFZ, eiAuto, false},
        {"code edit", kmMB, ksNone, eiAuto, false},
        {"region edit", kmSX, ksNone, eiAuto, false},
        {"school edit", kmXX, ksNone, eiAuto, false},
        {"free text marked for codes", kmNone, ksNone, eiCode, false},
        {"digits marked for Chinese", kmNone, ksNumber, eiChinese, true},
    };
    for (const Case& c : cases) {
        TCcEdit edit;
        edit.SetKeyMode(c.mode);
        edit.SetKeySet(c.set);
        MarkEditInput(&edit, c.mark);
        EXPECT_EQ(InputMethodOn(&edit), c.on) << c.name;
        EXPECT_EQ(edit.testAttribute(Qt::WA_InputMethodEnabled), c.on) << c.name;
    }
    TCcEdit digits;
    digits.SetKeySet(ksNumber);
    EXPECT_TRUE(digits.inputMethodHints() & Qt::ImhDigitsOnly);

    TCcDateEdit date;
    EXPECT_FALSE(InputMethodOn(&date));
    EXPECT_TRUE(date.inputMethodHints() & Qt::ImhDate);

    QLineEdit code;
    QPlainTextEdit memo;
    QComboBox combo;
    combo.setEditable(true);
    MarkEditInput(&code, eiCode);
    MarkEditInput(&memo, eiChinese);
    MarkEditInput(&combo, eiCode);
    EXPECT_FALSE(InputMethodOn(&code));
    EXPECT_TRUE(InputMethodOn(&memo));
    EXPECT_FALSE(InputMethodOn(&combo));
}

// Qt's edits turn the input method on again when they become editable; the mark must outlast
// the read-only switches every data form makes on insert, edit and browse.
TEST(InputMethod, MarkOutlastsReadOnlySwitches)
{
    TCcEdit digits;
    digits.SetKeySet(ksNumber);
    QLineEdit code;
    MarkEditInput(&code, eiCode);
    QLineEdit chinese;
    MarkEditInput(&chinese, eiChinese);
    for (QLineEdit* edit : {static_cast<QLineEdit*>(&digits), &code, &chinese}) {
        edit->setReadOnly(true);
        edit->setReadOnly(false);
    }
    EXPECT_FALSE(InputMethodOn(&digits));
    EXPECT_FALSE(digits.testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_FALSE(InputMethodOn(&code));
    EXPECT_TRUE(InputMethodOn(&chinese));
    EXPECT_TRUE(chinese.testAttribute(Qt::WA_InputMethodEnabled));
}

TEST(InputMethod, CodeEditModeSwitchesIt)
{
    FakeCodeTables tables;
    TCcDBEdit edit;
    MarkEditInput(&edit, eiChinese);
    SetCodeEditMode(&edit, true, tables.CodeTableSource("dsXB"));
    EXPECT_FALSE(InputMethodOn(&edit));
    SetCodeEditMode(&edit, false, nullptr);
    EXPECT_TRUE(InputMethodOn(&edit));
    SetCodeEditMode(&edit, true, tables.CodeTableSource("dsXB"));
    EXPECT_FALSE(InputMethodOn(&edit));
}

} // namespace input_method_tests
