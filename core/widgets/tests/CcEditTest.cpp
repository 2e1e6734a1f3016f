// The code-bound edits driven as a user types: filtering by code and pinyin, one-row completion,
// taking the current row on leaving, clearing silently, the region drill-down and the keys.
#include "core/widgets/CcEdit.h"
#include "platform/grid/LineLimit.h"
#include "core/widgets/CcHntFrm.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/grid/DataSetModel.h"
#include "core/widgets/JbxxEditUtil.h"
#include "core/widgets/HlSortDBGrid.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

// Its own namespace: the test files of a binary are compiled together.
namespace cc_edit_tests {

namespace {

// Three code-bound edits (xb, mz, sx) over one student record, between two plain line edits that
// give the focus somewhere to come from and go to. The members are destroyed in reverse order, so
// the form takes its edits and the hint window down while the data source, the students and the
// code tables still exist; moving form above them would break that.
struct EditForm {
    UiRecorder ui;
    FakeCodeTables tables;
    TClientDataSet students;
    TDataSource source{&students};
    QWidget form;
    TCcHintWnd* hint = new TCcHintWnd(&form);
    QLineEdit* before = new QLineEdit(&form);
    TCcDBEdit* xb = new TCcDBEdit(&form);
    TCcDBEdit* mz = new TCcDBEdit(&form);
    TCcDBEdit* sx = new TCcDBEdit(&form);
    QLineEdit* after = new QLineEdit(&form);

    // The one row loaded, codes 0, 01 and 470102, is what the edits show as 男, 汉族 and 甲县. The
    // tests rely on that record being in browse state at first: those about typing into an empty
    // edit call Append before they enter it, the others start from these texts.
    EditForm()
    {
        LoadRows(students, {Def("XM", ftString, 20), Def("XBM", ftString, 1), Def("MZM", ftString, 2), Def("HKSXM", ftString, 6)},
                 {{"张三", "0", "01", "470102"}});
        form.resize(640, 420);
        before->setObjectName("before");
        after->setObjectName("after");
        before->setGeometry(100, 10, 120, 24);
        Setup(xb, "xb", "dsXB", "XBM", kmMB, 50);
        Setup(mz, "mz", "dsMZ", "MZM", kmMB, 90);
        Setup(sx, "sx", "dsSX", "HKSXM", kmSX, 130);
        after->setGeometry(100, 170, 120, 24);
        ShowActive(form);
    }
    // The key mode is set before the code table is bound, because an edit in mode kmNone binds no
    // table (see BindingAPlainDataSetIsRefused). All three edits share one hint window and one
    // data source; only the table, the field and the mode differ.
    void Setup(TCcDBEdit* edit, const char* name, const char* table, const char* field, TKeyMode mode, int y)
    {
        edit->setObjectName(name);
        edit->setGeometry(100, y, 120, 24);
        edit->SetKeyMode(mode);
        BindCodeSource(edit, tables.CodeTableSource(table));
        edit->SetCcHintWnd(hint);
        edit->SetDataSource(&source);
        edit->SetDataField(field);
    }
    QString Field(const char* name) { return students.FieldByName(name)->AsString(); }
    // Focuses an edit the way Tab does.
    void Enter(QWidget* edit) { edit->setFocus(Qt::TabFocusReason); }
    void Key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w, key, mods); }
    // Double-clicks the row of the hint grid that shows code.
    void PickInHint(const QString& code)
    {
        THlSortDBGrid* grid = hint->Form()->dbgHint();
        // The position in the list of codes serves as the grid row, which holds because the grid's
        // own data set is read with its current filter. A code that is filtered out gives -1.
        const int row = int(Codes(*grid->DataModel()->DataSet()).indexOf(code));
        // A failed ASSERT returns from this helper only, so the calling test goes on and fails at
        // its next expectation as well.
        ASSERT_GE(row, 0) << code.toStdString();
        // visualRect answers in viewport coordinates, hence the double-click is sent to the
        // viewport and not to the grid itself.
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

} // namespace

// XBM is one character wide, so the single key 0 is a whole code: the edit takes it, writes the
// field and passes the focus on without Enter. The code 0 must count as a value and not as an
// empty field.
TEST(CcEdit, SexCodeTakesZeroAndMovesOn)
{
    EditForm f;
    f.students.Append();
    f.Enter(f.xb);
    EXPECT_TRUE(f.hint->Visible());
    Type("0");
    EXPECT_EQ(FocusName(), "mz");
    EXPECT_EQ(f.xb->text(), "男");
    EXPECT_EQ(f.xb->AcceptedValue(), "0");
    EXPECT_EQ(f.Field("XBM"), "0");
    EXPECT_TRUE(f.ui.Errors.isEmpty()) << f.ui.Errors.join('|').toStdString();
}

// The first digit leaves the five rows that begin with 0 and drops row 11, so the edit waits. The
// second makes the filter 01, one row remains, and the edit takes it, shows its text and moves on
// by itself.
TEST(CcEdit, TypingNarrowsTheTableAndCompletesOnOneRow)
{
    EditForm f;
    // A reference to the very table the edit filters, so each key's effect on it can be read here
    // without going through the hint window.
    TCcClientDataSet& mz = f.tables.Table("MZ");
    f.students.Append();
    f.Enter(f.mz);
    Type("0");
    EXPECT_EQ(Codes(mz), QStringList({"01", "02", "03", "04", "05"}));
    EXPECT_EQ(FocusName(), "mz");
    Type("1");
    EXPECT_EQ(mz.FilterText(), "01");
    EXPECT_EQ(FocusName(), "sx");
    EXPECT_EQ(f.mz->text(), "汉族");
    EXPECT_EQ(f.Field("MZM"), "01");
}

// Letters switch the filter from the code to the pinyin initials. The match is made from the start
// of the initials: z finds only 藏族 (ZZ), although the initials of 汉族 (HZ) contain a Z too.
TEST(CcEdit, PinyinInitialsFilterThePinyinColumnAndComplete)
{
    struct Case {
        const char* typed;
        QStringList rows; // what remains after typing, when the edit stays
        const char* focus;
        const char* shown; // after leaving
        const char* code;
    } cases[] = {
        {"m", {"02", "11"}, "mz", "蒙古族", "02"},   // two rows: stays; leaving takes the first match
        {"mg", {}, "sx", "蒙古族", "02"},            // one row: moves on by itself
        {"hz", {"01", "03"}, "mz", "汉族", "01"},
        {"z", {}, "sx", "藏族", "04"},
    };
    for (const Case& c : cases) {
        // A fresh form for each case, so that neither the filter and tag of the table nor the
        // focus carries over from the case before.
        EditForm f;
        TCcClientDataSet& mz = f.tables.Table("MZ");
        f.students.Append();
        f.Enter(f.mz);
        Type(c.typed);
        // Tag tells which filter is in force on the table, and 1 is the one for pinyin. The
        // letters are typed in lower case, but the filter text holds them in upper case.
        EXPECT_EQ(mz.Tag(), 1) << c.typed;
        EXPECT_EQ(mz.FilterText(), QString(c.typed).toUpper());
        // The codes of this table have two characters, yet the limit is 7 once letters are typed,
        // which leaves room for initials longer than a code.
        EXPECT_EQ(f.mz->MaxLength(), 7);
        // An empty list marks the cases in which the edit has already left by itself; there only
        // the outcome is checked.
        if (!c.rows.isEmpty()) {
            EXPECT_EQ(Codes(mz), c.rows) << c.typed;
        }
        EXPECT_EQ(FocusName(), c.focus) << c.typed;
        // Only an edit that stayed needs Enter. For hz, with rows 01 and 03 left, Enter takes the
        // first of them, 01. In the one-row cases the edit has been left already, and a further
        // key would go to an edit without the focus.
        if (f.mz->hasFocus())
            f.Key(f.mz, Qt::Key_Return);
        EXPECT_EQ(f.mz->text(), c.shown) << c.typed;
        EXPECT_EQ(f.Field("MZM"), c.code) << c.typed;
    }
}

// An unknown code is treated as nothing typed: on Enter the edit empties itself, keeps the focus
// and leaves the hint window open, without an error or a message. The code accepted for the record
// before, 03, is the trap here, since falling back on it would give the new student another's
// code.
TEST(CcEdit, CodeWithoutMatchClearsSilentlyAndKeepsTheFocus)
{
    EditForm f;
    // The previous record's accepted code must not reach the new record.
    f.students.Edit();
    // The first half only builds up that earlier value. The ASSERT below proves it was accepted;
    // without it, the empty AcceptedValue expected later would show nothing.
    f.Enter(f.mz);
    Type("03");
    ASSERT_EQ(f.mz->AcceptedValue(), "03");
    f.students.Post();
    f.students.Append();
    f.Enter(f.mz);
    // No code in the table begins with 9, so the filter leaves no current row that Enter could
    // take.
    Type("9");
    f.Key(f.mz, Qt::Key_Return);
    EXPECT_EQ(FocusName(), "mz");
    EXPECT_EQ(f.mz->text(), "");
    EXPECT_EQ(f.mz->AcceptedValue(), "");
    EXPECT_EQ(f.Field("MZM"), "");
    EXPECT_TRUE(f.hint->Visible());
    EXPECT_TRUE(f.ui.Errors.isEmpty());
    EXPECT_TRUE(f.ui.Messages.isEmpty());
    // Typing a code that exists then goes on as usual.
    Type("11");
    EXPECT_EQ(FocusName(), "sx");
    EXPECT_EQ(f.Field("MZM"), "11");
}

// An empty edit takes a row on leaving when the arrow keys have moved the table. Down, Down, Up
// goes from record 1 to 2, 3 and back to 2, so Enter accepts code 02, though no character was
// typed.
TEST(CcEdit, LeavingEmptyAfterMovingTheTableTakesThatRow)
{
    EditForm f;
    f.students.Append();
    f.Enter(f.mz);
    f.Key(f.mz, Qt::Key_Down);
    f.Key(f.mz, Qt::Key_Down);
    f.Key(f.mz, Qt::Key_Up);
    EXPECT_EQ(f.tables.Table("MZ").RecNo(), 2);
    f.Key(f.mz, Qt::Key_Return);
    EXPECT_EQ(FocusName(), "sx");
    EXPECT_EQ(f.mz->text(), "蒙古族");
    EXPECT_EQ(f.Field("MZM"), "02");
}

// The shown text stands for a code, so part of it means nothing. With the cursor after the second
// character an ordinary Backspace would leave 汉; here the whole text goes.
TEST(CcEdit, BackspaceOverAShownTextClearsItAll)
{
    EditForm f;
    f.Enter(f.mz);
    ASSERT_EQ(f.mz->text(), "汉族");
    f.mz->setCursorPosition(2);
    f.Key(f.mz, Qt::Key_Backspace);
    EXPECT_EQ(f.mz->text(), "");
    EXPECT_EQ(f.students.State(), dsEdit) << "Backspace puts the record into edit state";
}

// Space on a new record fills in the code accepted last, here 04 from the record just posted, and
// moves on as a typed code does. It depends on EnableCopy, which the second half switches off.
TEST(CcEdit, SpaceRepeatsTheLastAcceptedCodeOnANewRecord)
{
    EditForm f;
    f.students.Append();
    f.Enter(f.mz);
    Type("04");
    f.students.Post();
    f.students.Append();
    f.Enter(f.mz);
    f.Key(f.mz, Qt::Key_Space);
    EXPECT_EQ(FocusName(), "sx");
    EXPECT_EQ(f.mz->text(), "藏族");
    EXPECT_EQ(f.Field("MZM"), "04");
    f.mz->SetEnableCopy(false);
    f.Enter(f.mz);
    // The edit shows 藏族 again at this point. Backspace empties it first, so that the text checked
    // below can consist of the typed space alone.
    f.Key(f.mz, Qt::Key_Backspace);
    f.Key(f.mz, Qt::Key_Space);
    EXPECT_EQ(f.mz->text(), " ") << "without EnableCopy Space is typed";
}

// The window opens on entry even in browse state, and the slash only shows or hides it: it changes
// neither the text nor the focus. Leaving the edit or hiding the form closes it too.
TEST(CcEdit, SlashTogglesTheHintWindowAndKeepsTheFocus)
{
    EditForm f;
    f.Enter(f.mz);
    ASSERT_TRUE(f.hint->Visible());
    // The window is shared by the edits of the form, so on entry the grid has to be pointed at the
    // table of the edit that now has the focus.
    EXPECT_EQ(f.hint->Form()->dbgHint()->DataSource(), f.tables.CodeTableSource("dsMZ"));
    f.Key(f.mz, Qt::Key_Slash);
    EXPECT_FALSE(f.hint->Visible());
    EXPECT_EQ(FocusName(), "mz");
    f.Key(f.mz, Qt::Key_Slash);
    EXPECT_TRUE(f.hint->Visible());
    EXPECT_EQ(FocusName(), "mz");
    EXPECT_EQ(f.mz->text(), "汉族") << "the slash is not typed";
    f.Enter(f.after);
    EXPECT_FALSE(f.hint->Visible()) << "leaving hides the window";
    f.Enter(f.mz);
    ASSERT_TRUE(f.hint->Visible());
    f.form.hide();
    EXPECT_FALSE(f.hint->Visible()) << "the window goes with its form";
}

// The window has to keep clear of the edit itself and of its neighbours, since the user goes on
// working in the form while it is open. Escape closes it without touching the shown text, and so
// does cancelling the record.
TEST(CcEdit, TheHintWindowLeavesTheOtherFieldsFreeAndGoesOnEscapeOrACancelledRecord)
{
    EditForm f;
    // A field to the right of the edit, where the window would open by default; the form is
    // tall enough for the window to open below the field instead.
    auto* score = new QLineEdit(&f.form);
    score->setObjectName("score");
    // The edit mz ends at x 220 and this field starts at 230, so a window opened directly at the
    // edit's right would cover it.
    score->setGeometry(230, 90, 120, 24);
    score->show();
    // The form gets the height of the screen, so there is room below the fields; 100 pixels stay
    // free at its right.
    f.form.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(0, 0, -100, 0));
    f.Enter(f.mz);
    ASSERT_TRUE(f.hint->Visible());
    const QRect window = f.hint->Form()->frameGeometry();
    // The window's frame is in screen coordinates, so each widget's rectangle is mapped to the
    // screen before the two are compared.
    for (QWidget* w : std::initializer_list<QWidget*>{score, f.mz, f.xb, f.sx, f.before, f.after})
        EXPECT_FALSE(window.intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())))
            << w->objectName().toStdString() << " " << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();

    f.Key(f.mz, Qt::Key_Escape);
    EXPECT_FALSE(f.hint->Visible());
    EXPECT_EQ(FocusName(), "mz");
    EXPECT_EQ(f.mz->text(), "汉族");

    f.Key(f.mz, Qt::Key_Slash);
    ASSERT_TRUE(f.hint->Visible());
    // Escape closed the window above and the slash opened it again, so here it can only be the
    // cancel that takes it away.
    f.students.Edit();
    f.students.Cancel();
    EXPECT_FALSE(f.hint->Visible()) << "a cancelled record takes the window away";
}

// A region code is typed in three pairs, and each pair narrows the table by one level: 47 leaves
// its cities, 01 the counties of 470100 without the city's own row, 02 the single county 470102.
// The tag changes with the level, and the focus moves on only when all six digits are there.
TEST(CcEdit, RegionDrillDownByTyping)
{
    EditForm f;
    TCcClientDataSet& sx = f.tables.Table("SX");
    f.students.Append();
    f.Enter(f.sx);
    EXPECT_EQ(Codes(sx), QStringList({"110000", "320000", "470000"})) << "filtered entry shows the provinces";
    struct Step {
        const char* typed;
        int tag;
        QStringList rows;
    } steps[] = {
        {"47", 4, {"470100", "470200"}},
        {"01", 2, {"470102", "470103"}},
        {"02", 6, {"470102"}},
    };
    for (const Step& step : steps) {
        Type(step.typed);
        EXPECT_EQ(sx.Tag(), step.tag) << step.typed;
        EXPECT_EQ(Codes(sx), step.rows) << step.typed;
    }
    EXPECT_EQ(FocusName(), "after") << "the full code moves on";
    EXPECT_EQ(f.sx->text(), "甲县");
    EXPECT_EQ(f.Field("HKSXM"), "470102");

    // The edit now shows 甲县, so one Backspace clears it whole and the drill-down starts again from
    // the top. Under 11 there is no city level: the municipality's own row and its county come at
    // once, under a tag of their own.
    f.Enter(f.sx);
    f.Key(f.sx, Qt::Key_Backspace);
    Type("11");
    EXPECT_EQ(sx.Tag(), 3);
    EXPECT_EQ(Codes(sx), QStringList({"110000", "110101"})) << "a municipality's counties, kind 6 left out";
}

// A double-click on a province or a city only goes one level down, through the same tags 4 and 2
// as typing, and the focus stays with the edit although the click landed in another window. Only a
// county is accepted as the value.
TEST(CcEdit, RegionDrillDownThroughTheHintWindow)
{
    EditForm f;
    TCcClientDataSet& sx = f.tables.Table("SX");
    f.students.Append();
    f.Enter(f.sx);
    f.PickInHint("470000");
    EXPECT_EQ(sx.Tag(), 4);
    EXPECT_EQ(Codes(sx), QStringList({"470100", "470200"}));
    f.PickInHint("470100");
    EXPECT_EQ(sx.Tag(), 2);
    EXPECT_EQ(Codes(sx), QStringList({"470102", "470103"}));
    EXPECT_EQ(FocusName(), "sx");
    f.PickInHint("470103");
    EXPECT_EQ(FocusName(), "after");
    EXPECT_EQ(f.sx->text(), "乙市");
    EXPECT_EQ(f.Field("HKSXM"), "470103");
}

// This table has no levels, so unlike in the region edit the first double-click accepts the row,
// writes the field and moves on.
TEST(CcEdit, DoubleClickInTheHintWindowTakesTheRow)
{
    EditForm f;
    f.students.Append();
    f.Enter(f.mz);
    f.PickInHint("05");
    EXPECT_EQ(FocusName(), "sx");
    EXPECT_EQ(f.mz->text(), "维吾尔族");
    EXPECT_EQ(f.Field("MZM"), "05");
}

// The edit follows the record as well as the keyboard: it translates the code on loading, empties
// on Append, and shows a code set through the field by other code.
TEST(CcEdit, DataChangeShowsTheTextOfTheRecordsCode)
{
    EditForm f;
    EXPECT_EQ(f.xb->text(), "男");
    EXPECT_EQ(f.mz->text(), "汉族");
    EXPECT_EQ(f.sx->text(), "甲县");
    f.students.Append();
    EXPECT_EQ(f.mz->text(), "");
    f.students.FieldByName("MZM")->SetAsString("77");
    EXPECT_EQ(f.mz->text(), "77") << "a code the table lacks shows as it is";
    EXPECT_EQ(f.mz->EditLength(), 2);
}

// Delete clears only what the edit shows and opens the record for editing. Escape then reads the
// text back from the record and selects it, so that the next typed key replaces it whole.
TEST(CcEdit, DeletePutsTheRecordIntoEditStateAndEscGivesTheRecordsValueBack)
{
    EditForm f;
    f.Enter(f.mz);
    f.Key(f.mz, Qt::Key_Delete);
    EXPECT_EQ(f.students.State(), dsEdit);
    EXPECT_EQ(f.mz->text(), "") << "a shown text is cleared whole";
    f.Key(f.mz, Qt::Key_Escape);
    EXPECT_EQ(f.mz->text(), "汉族");
    EXPECT_EQ(f.mz->selectedText(), "汉族");
    EXPECT_EQ(f.Field("MZM"), "01");
}

// Passing through the edit in browse state must not fire the event. On the second visit typing 02
// puts the record into edit state and completes the code, so the edit leaves by itself and the
// event fires exactly once.
TEST(CcEdit, AfterExitFiresOnlyWhenTheRecordWasEdited)
{
    EditForm f;
    int fired = 0;
    f.mz->OnAfterExit = [&](QObject*) { ++fired; };
    f.Enter(f.mz);
    f.Enter(f.after);
    EXPECT_EQ(fired, 0) << "browse state";
    f.Enter(f.mz);
    Type("02");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(f.Field("MZM"), "02");
}

// Entering the edit must not lift the read-only state, the keys must not open the record for
// editing, and the field keeps its 01.
TEST(CcEdit, ReadOnlyLinkKeepsTheEditReadOnly)
{
    EditForm f;
    f.mz->SetReadOnly(true);
    f.Enter(f.mz);
    EXPECT_TRUE(f.mz->isReadOnly());
    QTest::keyClicks(f.mz, "02");
    EXPECT_EQ(f.students.State(), dsBrowse);
    EXPECT_EQ(f.Field("MZM"), "01");
    EXPECT_FALSE(f.hint->Visible()) << "a read-only edit shows no hint window";
}

// A code edit filters its table, so only the Cc kind of data set is taken; any other throws and
// leaves the edit unbound. In mode kmNone the same call neither throws nor binds.
TEST(CcEdit, BindingAPlainDataSetIsRefused)
{
    UiRecorder ui;
    TClientDataSet plain;
    LoadRows(plain, {Def("XBM", ftString, 1), Def("XBSM", ftString, 4)}, {{"0", "男"}});
    TDataSource source(&plain);
    TCcEdit edit;
    // The mode comes first, because only an edit in a code mode checks the data set it is given.
    edit.SetKeyMode(kmMB);
    try {
        edit.SetMBSource(&source);
        FAIL() << "no error";
    } catch (const EInvalidDataSetType& e) {
        EXPECT_EQ(e.message(), "请选用CC系列的DataSet配合CcEdit使用");
    }
    EXPECT_EQ(edit.MBSource(), nullptr);
    edit.SetKeyMode(kmNone);
    edit.SetMBSource(&source);
    EXPECT_EQ(edit.MBSource(), nullptr) << "a plain edit binds no table";
}

// Each set drops the characters outside it and keeps the rest in order. Some sets are wider than
// their names: ksNumber keeps the space (a1 2- becomes 1 2), ksAlpha keeps the question mark, and
// ksSFZ takes x in both cases.
TEST(CcEdit, KeySetsFilterTypedCharacters)
{
    QWidget form;
    TCcEdit* edit = new TCcEdit(&form);
    // With EnableCopy on, Space would repeat a value and not be typed, and the ksNumber case could
    // not show that a space is kept.
    edit->SetEnableCopy(false);
    ShowActive(form);
    edit->setFocus();
    struct Case {
        TKeySet set;
        const char* typed;
        const char* kept;
    } cases[] = {
        {ksNone, "a1-x", "a1-x"}, {ksNumber, "a1 2-", "1 2"}, {ksAlpha, "a1?B", "a?B"},
        {ksReal, "1.5e", "1.5"},  {ksPhone, "1-2,3a", "1-2,3"}, {ksSFZ, "12x3X!", "12x3X"},
    };
    for (const Case& c : cases) {
        edit->clear();
        edit->SetKeySet(c.set);
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.kept) << c.typed;
    }
    // Character 8 is Backspace. It has to pass even the digits-only set, or typed text could not
    // be corrected.
    EXPECT_EQ(FilterKeyChar(QChar(8), ksNumber), QChar(8));
    EXPECT_TRUE(AllCharsInSet("", ksNumber));

    // A refused key says so under the edit, naming it, until the next key: "-5" is not taken for 5
    // without a word.
    edit->clear();
    edit->SetKeySet(ksReal);
    edit->EditLabel()->SetCaption(QStringLiteral("病假"));
    QTest::keyClicks(edit, "-");
    EXPECT_EQ(LimitTipText(edit), QStringLiteral("病假只能输入数字和小数点"));
    QTest::keyClicks(edit, "5");
    EXPECT_EQ(edit->text(), "5");
    EXPECT_TRUE(LimitTipText(edit).isEmpty());
}

// Each character of 1.2.3 is allowed by ksReal, so the key filter cannot catch the second point;
// only the check on leaving sees the whole text. It reports the error, brings the focus back and
// selects the text for retyping.
TEST(CcEdit, RealTextThatIsNoNumberIsRefusedOnLeaving)
{
    UiRecorder ui;
    QWidget form;
    TCcEdit* edit = new TCcEdit(&form);
    edit->setObjectName("real");
    QLineEdit* next = new QLineEdit(&form);
    edit->SetKeySet(ksReal);
    ShowActive(form);
    edit->setFocus();
    QTest::keyClicks(edit, "1.2.3");
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ui.Errors, QStringList({"输入非法实数！"}));
    EXPECT_EQ(FocusName(), "real");
    EXPECT_EQ(edit->selectedText(), "1.2.3");
    edit->setText("12.5");
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->AcceptedValue(), "12.5");
    // Still the one error from before: leaving with 12.5 added none.
    EXPECT_EQ(ui.Errors.size(), 1);
}

// The steps form one walk, each starting where the last one ended: a to b, back to a, b, c, and by
// Left from the empty c to b. Left and Right leave an edit only at the start or the end of its
// text.
TEST(CcEdit, EnterShiftEnterArrowsAndFullFieldMoveTheFocus)
{
    QWidget form;
    TCcEdit* a = new TCcEdit(&form);
    TCcEdit* b = new TCcEdit(&form);
    TCcEdit* c = new TCcEdit(&form);
    a->setObjectName("a");
    b->setObjectName("b");
    c->setObjectName("c");
    b->SetEditLength(3);
    ShowActive(form);
    a->setFocus(Qt::TabFocusReason);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* focus;
    } steps[] = {
        {Qt::Key_Return, Qt::NoModifier, "b"}, {Qt::Key_Return, Qt::ShiftModifier, "a"},
        {Qt::Key_Enter, Qt::NoModifier, "b"},  {Qt::Key_Return, Qt::NoModifier, "c"},
        {Qt::Key_Left, Qt::NoModifier, "b"},
    };
    for (const Step& step : steps) {
        // The key goes to whichever edit has the focus at that moment, so one wrong step makes the
        // later ones fail too.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.mods);
        EXPECT_EQ(FocusName(), step.focus);
    }
    // b is entered with its (empty) text; three characters fill it and move on.
    QTest::keyClicks(b, "ab");
    EXPECT_EQ(FocusName(), "b");
    QTest::keyClicks(b, "c");
    EXPECT_EQ(FocusName(), "c");
    EXPECT_EQ(b->text(), "abc");
    // The cursor is put behind the third character, since Right anywhere before the end would only
    // move it within the text.
    b->setFocus(Qt::OtherFocusReason);
    b->setCursorPosition(3);
    QTest::keyClick(b, Qt::Key_Right);
    EXPECT_EQ(FocusName(), "c");
    b->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(b, "d");
    EXPECT_EQ(b->text(), "abc") << "a full field takes no more";
    EXPECT_EQ(FocusName(), "b") << "and a key it refused moves nothing";
}

// Typed on past a full field in one burst, the surplus keys never reach the field it moved on
// to: a code edit there would take them as a code. The next burst is that field's own.
TEST(CcEdit, KeysTypedPastAFullFieldAreNotPassedOn)
{
    QWidget form;
    TCcEdit* a = new TCcEdit(&form);
    TCcEdit* b = new TCcEdit(&form);
    a->setObjectName("a");
    b->setObjectName("b");
    a->SetEditLength(6);
    ShowActive(form);
    a->setFocus(Qt::TabFocusReason);
    Type("1234567"); // a postcode with one digit too many
    EXPECT_EQ(a->text(), "123456");
    EXPECT_EQ(FocusName(), "b");
    EXPECT_EQ(b->text(), "");
    // A separate call, but without a pause since the last key, so it still counts as part of the
    // burst and is swallowed.
    Type("89");
    EXPECT_EQ(b->text(), "") << "still the same burst";
    // The burst ends with a pause longer than Qt's keyboard input interval; the extra 100 ms keep
    // the wait clear of that limit.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    Type("5");
    EXPECT_EQ(b->text(), "5");
}

// The two characters present and the six pasted make the 8 that the message names against the
// limit of 6. The paste is refused whole and not cut to fit, which would leave a shortened text
// unnoticed. The second paste, 2 and 2, fits.
TEST(CcEdit, APasteOverTheLimitIsRefusedWithTheLimitNamed)
{
    QWidget form;
    TCcEdit* edit = new TCcEdit(&form);
    edit->SetMaxLength(6);
    ShowActive(form);
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(edit, "ab");
    QGuiApplication::clipboard()->setText(QStringLiteral("呼和浩特路8"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), "ab");
    EXPECT_EQ(LimitTipText(edit), QStringLiteral("最多6字，输入的内容有8字，请删减后再输入"));
    // The refusal stays past the paste's own key release and a modifier, until the next key.
    QTest::keyClick(edit, Qt::Key_Shift);
    EXPECT_EQ(LimitTipText(edit), QStringLiteral("最多6字，输入的内容有8字，请删减后再输入"));
    QGuiApplication::clipboard()->setText(QStringLiteral("8号"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("ab8号"));
    EXPECT_EQ(LimitTipText(edit), QString()) << "the next key takes it away";
}

// Each line break becomes one space, and the pair of carriage return and line feed counts as a
// single break. The field receives the joined line, with the character typed after it, when the
// edit is left.
TEST(CcEdit, ABlockOfLinesPastedIntoTheOneLineEditBecomesTheLineItShows)
{
    TClientDataSet dataSet;
    TDataSource source{&dataSet};
    LoadRows(dataSet, {Def("XM", ftString, 30)}, {{"张三"}});
    QWidget form;
    auto* edit = new TCcDBEdit(&form);
    auto* last = new QLineEdit(&form);
    // Field before source, the reverse of EditForm::Setup: the binding has to work in either
    // order.
    edit->SetDataField("XM");
    edit->SetDataSource(&source);
    ShowActive(form);
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QGuiApplication::clipboard()->setText(QStringLiteral("张三\r\n李四\n王五"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("张三 李四 王五"));
    Type("!");
    EXPECT_EQ(edit->text(), QStringLiteral("张三 李四 王五!")) << "the cursor stays at the end of the paste";
    last->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dataSet.FieldByName("XM")->AsString(), QStringLiteral("张三 李四 王五!"));
}

// In this mode the table only helps with typing: wwe finds the row by its pinyin initials, but the
// accepted value is the text 维吾尔族 and not its code 05. An unknown text is kept for correction,
// while a code edit would clear it.
TEST(CcEdit, FreeTextModeLooksTheTextUp)
{
    UiRecorder ui;
    FakeCodeTables tables;
    QWidget form;
    TCcEdit* edit = new TCcEdit(&form);
    edit->setObjectName("other");
    QLineEdit* next = new QLineEdit(&form);
    next->setObjectName("next");
    ShowActive(form);
    SetCodeEditMode(edit, true, tables.CodeTableSource("dsMZ"));
    EXPECT_EQ(edit->KeyMode(), kmOther);
    EXPECT_EQ(edit->KeySet(), ksAlNum);
    edit->setFocus(Qt::TabFocusReason);
    Type("wwe");
    EXPECT_EQ(FocusName(), "next");
    EXPECT_EQ(edit->text(), "维吾尔族");
    EXPECT_EQ(edit->AcceptedValue(), "维吾尔族") << "the value is the text";
    // A text the table lacks keeps the focus and stays.
    edit->setFocus(Qt::TabFocusReason);
    edit->setText("火星族");
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FocusName(), "other");
    EXPECT_EQ(edit->text(), "火星族");
    // Switching the mode off also releases the table, so the same text that held the focus a
    // moment ago is now accepted as it stands.
    SetCodeEditMode(edit, false, nullptr);
    EXPECT_EQ(edit->KeyMode(), kmNone);
    EXPECT_EQ(edit->MBSource(), nullptr);
    next->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(FocusName(), "next");
    EXPECT_EQ(edit->AcceptedValue(), "火星族");
}

} // namespace cc_edit_tests
