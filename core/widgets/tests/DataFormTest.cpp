// The data-form routines, the Enter-as-Tab control and the widget routines of the general unit.
#include "core/widgets/CcEdit.h"
#include "platform/grid/LineLimit.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/CcTab.h"
#include "core/widgets/DBCtrls.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/HlSortDBGrid.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/widgets/tests/WidgetFixture.h"
#include "platform/grid/DBGridEh.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A one-row dataset with a source over it, shared by the tests that need a record behind their
// controls. A test declares it before its form, so the form and its controls are destroyed first,
// while the source they point to still exists.
struct Record {
    TClientDataSet dataSet;
    // Built from the address of dataSet, so it has to stay declared after it: members are
    // constructed in this order and destroyed in the reverse one.
    TDataSource source{&dataSet};
    Record()
    {
        // One field for each kind of control: a short text, a date, a memo, a yes/no text and a
        // text for the combo box. The check box tests rely on "是" being the stored value that
        // shows as checked.
        LoadRows(dataSet,
                 {Def("XM", ftString, 20), Def("CSRQ", ftDate), Def("BZ", ftMemo), Def("SFZS", ftString, 1),
                  Def("MZSM", ftString, 10)},
                 {{"张三", QDate(1995, 3, 4), "好学生", "是", "汉族"}});
    }
};

// Asks for no colour group, so the answer is the colour of the group the widget is in at that
// moment.
QColor BaseOf(QWidget* w) { return w->palette().color(QPalette::Base); }

// Takes the place of the desktop's file opener in the ShellOpenFile test and keeps each URL it is
// handed. The URL handler is called by slot name, which is why it needs Q_OBJECT, and the moc
// include at the end of the file because the class lives in a .cpp.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    // The name has to match the "open" string given to setUrlHandler, and the one parameter has to
    // be a QUrl, or the call does not arrive.
    void open(const QUrl& url) { Opened << url; }
};

} // namespace

// The controls sit at different depths: the edits in a panel on a tab page, the memo, check box
// and combo box on the page itself, the grid in a panel of the form. The tab widget keeps its
// pages in an inner stack of its own, so a walk over direct children alone would miss them.
TEST(DataForm, BindDataSourceReachesEveryDataControlInNestedContainers)
{
    Record r;
    QWidget form;
    auto* pages = new QTabWidget(&form);
    auto* page = new QWidget;
    pages->addTab(page, "基本");
    auto* panel = new QWidget(page);
    auto* edit = new TCcDBEdit(panel);
    auto* date = new TCcDBDateEdit(panel);
    auto* memo = new TDBMemo(page);
    auto* check = new TDBCheckBox(page);
    auto* combo = new TDBComboBox(page);
    auto* gridPanel = new QWidget(&form);
    auto* grid = new THlSortDBGrid(gridPanel);
    auto* other = new QLabel(&form); // a control the binder knows
    QList<QPair<QWidget*, TDataSource*>> bound;
    // A binder claims a control by returning true. This one turns down everything but the label,
    // so the list counts claimed controls and not the times it was asked.
    const int binder = RegisterDataSourceBinder([&](QWidget* control, TDataSource* source) {
        if (control != other)
            return false;
        bound.append({control, source});
        return true;
    });
    // The fields are named here before a source is attached; the next test attaches the source
    // first. Either order has to end with the controls working on the record.
    edit->SetDataField("XM");
    date->SetDataField("CSRQ");
    memo->SetDataField("BZ");
    check->SetDataField("SFZS");
    combo->SetDataField("MZSM");
    BindDataSource(&form, &r.source);
    EXPECT_EQ(edit->DataSource(), &r.source);
    EXPECT_EQ(date->DataSource(), &r.source);
    EXPECT_EQ(memo->DataSource(), &r.source);
    EXPECT_EQ(check->DataSource(), &r.source);
    EXPECT_EQ(combo->DataSource(), &r.source);
    EXPECT_EQ(grid->DataSource(), &r.source);
    // Stops the test here if the list is empty, since the next lines index into it.
    ASSERT_EQ(bound.size(), 1);
    EXPECT_EQ(bound[0].first, other);
    EXPECT_EQ(bound[0].second, &r.source);
    // The controls show the record.
    EXPECT_EQ(edit->text(), "张三");
    EXPECT_EQ(date->Text(), "1995/03/04");
    EXPECT_EQ(memo->toPlainText(), "好学生");
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(combo->currentText(), "汉族");
    // A null source detaches the controls. The binder is asked for this as well, so its list grows
    // to two entries.
    BindDataSource(&form, nullptr);
    EXPECT_EQ(edit->DataSource(), nullptr);
    // After this the third bind adds nothing: one entry from the first bind, one from the null
    // bind, and the count stays at 2.
    UnregisterDataSourceBinder(binder);
    BindDataSource(&form, &r.source);
    EXPECT_EQ(bound.size(), 2) << "an unregistered binder is not asked";
}

TEST(DataForm, DataControlsWriteTheirValueIntoTheRecord)
{
    Record r;
    QWidget form;
    auto* check = new TDBCheckBox(&form);
    auto* memo = new TDBMemo(&form);
    auto* combo = new TDBComboBox(&form);
    auto* last = new QLineEdit(&form);
    BindDataSource(&form, &r.source);
    check->SetDataField("SFZS");
    memo->SetDataField("BZ");
    combo->SetDataField("MZSM");
    ShowActive(form);
    // A check box writes at once: the click alone puts the dataset into edit state and turns "是"
    // into "否", with no change of focus.
    check->click();
    EXPECT_EQ(r.dataSet.State(), dsEdit);
    EXPECT_EQ(r.dataSet.FieldByName("SFZS")->AsString(), "否");
    memo->setFocus(Qt::TabFocusReason);
    Type("!");
    // Leaving the memo is what makes its text certain to be in the record. The test looks only
    // after the focus has moved, so it does not settle whether single key presses write too.
    combo->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(r.dataSet.FieldByName("BZ")->AsString().contains("!"));
    // Changes the text as typing would, without picking a list item; it has an effect only because
    // the combo box is editable. The value is read after the focus has gone on to the last edit.
    combo->setEditText("回族");
    last->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(r.dataSet.FieldByName("MZSM")->AsString(), "回族");
    // Drops all three edits together, so SFZS is "是" again and the box has to be checked again
    // without being clicked.
    r.dataSet.Cancel();
    EXPECT_TRUE(check->isChecked()) << "the controls follow the record back";
    check->SetReadOnly(true);
    check->click();
    EXPECT_TRUE(check->isChecked()) << "a read-only check box does not toggle";
}

TEST(DataForm, AMemoStopsAtItsFieldsSizeWithTheLimitShownAndKeepsAnOlderLongerText)
{
    // The dataset cuts a longer text without a word: the memo refuses what would not fit.
    TClientDataSet dataSet;
    TDataSource source{&dataSet};
    // The first row has 3 characters and leaves room for 7 more. The second has 12 in a field of
    // 10, a text already over the limit.
    LoadRows(dataSet, {Def("BZ2", ftString, 10)}, {{"好学生"}, {"一二三四五六七八九十十一"}});
    QWidget form;
    auto* memo = new TDBMemo(&form);
    auto* last = new QLineEdit(&form);
    memo->SetDataField("BZ2");
    memo->SetDataSource(&source);
    EXPECT_EQ(memo->MaxLength(), 10);
    EXPECT_EQ(memo->toolTip(), QStringLiteral("最多10字"));
    ShowActive(form);
    memo->setFocus(Qt::TabFocusReason);
    // Moving the cursor also drops any selection, so the paste adds to the text instead of
    // replacing part of it.
    memo->moveCursor(QTextCursor::End);
    // Eight characters: 3 + 8 = 11, one more than the field holds. The paste is not cut to fit, it
    // changes nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("上课认真听讲积极"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("好学生")) << "a paste past the limit is refused whole";
    EXPECT_TRUE(LimitTipText(memo).startsWith(QStringLiteral("最多10字"))) << LimitTipText(memo).toStdString();
    // Eight keys for seven free places: "abcdefg" brings the text to 10 and the "h" is refused.
    Type("abcdefgh");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("好学生abcdefg")) << "typing stops at the limit";
    last->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dataSet.FieldByName("BZ2")->AsString(), QStringLiteral("好学生abcdefg"));
    dataSet.Post();

    dataSet.Next(); // stored before the limit held: shown whole, and it may be shortened
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("一二三四五六七八九十十一"));
    memo->setFocus(Qt::TabFocusReason);
    memo->moveCursor(QTextCursor::End);
    // Backspace takes 12 characters to 11. That is still over 10, yet it is allowed because it
    // shortens the text; the "x" that follows would lengthen it again and is refused.
    QTest::keyClick(memo, Qt::Key_Backspace);
    Type("x");
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("一二三四五六七八九十十"));
}

TEST(DataForm, AMemoCountsCharactersBeyondTheBasicPlaneOnceAsTheStoreDoes)
{
    // Each of these takes two UTF-16 units: counted by units, a name would keep half its characters.
    const QString four = QStringLiteral("𠀀𠮷𡈽𤭢");
    TClientDataSet dataSet;
    TDataSource source{&dataSet};
    LoadRows(dataSet, {Def("BZ2", ftString, 4)}, {{""}});
    QWidget form;
    auto* memo = new TDBMemo(&form);
    auto* last = new QLineEdit(&form);
    memo->SetDataField("BZ2");
    memo->SetDataSource(&source);
    ShowActive(form);
    memo->setFocus(Qt::TabFocusReason);
    QGuiApplication::clipboard()->setText(four);
    // Four characters are eight UTF-16 units, so this paste gets in only if the limit of 4 is held
    // against characters.
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), four) << "four characters fill a field of four";
    last->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dataSet.FieldByName("BZ2")->AsString(), four) << "the record keeps all four";

    memo->setFocus(Qt::TabFocusReason);
    memo->moveCursor(QTextCursor::End);
    // One character more makes 4 + 1 = 5. The tip names both numbers, the limit and the length the
    // text would have had.
    QGuiApplication::clipboard()->setText(QStringLiteral("𠀀"));
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo->toPlainText(), four) << "a fifth is refused";
    EXPECT_EQ(LimitTipText(memo), QStringLiteral("最多4字，输入的内容有5字，请删减后再输入"));
}

TEST(DataForm, AFieldShownAgainResetsTheUsersTypingEvenToTheSameText)
{
    // Unchanged text is not set again, but an edit the user typed in is no longer at rest: showing
    // the field must still clear its undo history and put the cursor where setting the text does.
    Record r;
    QWidget form;
    auto* edit = new TCcDBEdit(&form);
    edit->SetDataField("XM");
    edit->SetDataSource(&r.source);
    auto* memo = new TDBMemo(&form);
    memo->SetDataField("BZ");
    memo->SetDataSource(&r.source);
    ASSERT_EQ(edit->text(), "张三");
    ASSERT_EQ(memo->toPlainText(), "好学生");

    // Insert a character and delete it again: the text is "张三" as before, but the edit now has an
    // undo history. The memo gets the same treatment below.
    edit->setCursorPosition(0);
    edit->insert("李");
    edit->setCursorPosition(0);
    edit->del();
    memo->moveCursor(QTextCursor::End);
    memo->insertPlainText("!");
    memo->textCursor().deletePreviousChar();
    ASSERT_EQ(edit->text(), "张三");
    ASSERT_EQ(memo->toPlainText(), "好学生");
    // Without an undo history at this point the checks after the reset would pass without proving
    // anything.
    ASSERT_TRUE(edit->isUndoAvailable());
    ASSERT_TRUE(memo->document()->isUndoAvailable());

    // Makes each control show its field again, although the text it holds already equals the
    // field's.
    edit->FieldLink().Reset();
    memo->FieldLink().Reset();
    EXPECT_FALSE(edit->isUndoAvailable());
    // Two is the end of "张三": setting a line edit's text leaves the cursor behind it, while
    // setting a memo's text leaves it at 0.
    EXPECT_EQ(edit->cursorPosition(), 2);
    EXPECT_FALSE(memo->document()->isUndoAvailable());
    EXPECT_EQ(memo->textCursor().position(), 0);

    // A memo's lines are compared as lines: another break is another text.
    r.dataSet.Edit();
    // A field changed in code has to reach the memo while the record is still being edited. Both
    // texts have the same characters and two lines, so only comparing the place of the break tells
    // them apart.
    r.dataSet.FieldByName("BZ")->SetAsString("好\n学生");
    EXPECT_EQ(memo->document()->blockCount(), 2);
    r.dataSet.FieldByName("BZ")->SetAsString("好学\n生");
    EXPECT_EQ(memo->toPlainText(), "好学\n生");
}

TEST(DataForm, SetControlsReadOnlyUsesThePropertyAndLeavesOthersAlone)
{
    Record r;
    QWidget form;
    auto* edit = new TCcDBEdit(&form);
    auto* plain = new QLineEdit(&form);
    auto* label = new QLabel("标签", &form);
    edit->SetDataSource(&r.source);
    edit->SetDataField("XM");
    const QPalette labelPalette = label->palette();
    // Three cases in one list: the data edit is switched through its own property, which reaches
    // its field link too; the plain line edit through Qt's read-only flag and a grey background;
    // the label has nothing to switch and must keep its palette.
    SetControlsReadOnly({edit, plain, label}, true);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_TRUE(edit->FieldLink().ReadOnly());
    EXPECT_TRUE(plain->isReadOnly());
    EXPECT_EQ(BaseOf(plain), BtnFaceColor());
    EXPECT_EQ(label->palette(), labelPalette);
    SetControlsReadOnly({edit, plain}, false);
    EXPECT_FALSE(edit->ReadOnly());
    EXPECT_EQ(BaseOf(edit), WindowColor());
}

// Edits become read-only and take the given background, while the combo box, tool button and spin
// box are disabled. The data check box gets both: read-only and disabled.
TEST(DataForm, SetContainerReadOnlySwitchesChildrenByClass)
{
    Record r;
    QWidget form;
    auto* dbEdit = new TCcDBEdit(&form);
    auto* ccEdit = new TCcEdit(&form);
    auto* dateEdit = new TCcDateEdit(&form);
    auto* check = new TDBCheckBox(&form);
    auto* combo = new QComboBox(&form);
    auto* tool = new QToolButton(&form);
    auto* spin = new QSpinBox(&form);
    auto* inner = new QWidget(&form);
    auto* innerEdit = new QLineEdit(inner);
    BindDataSource(&form, &r.source);
    dbEdit->SetDataField("XM");
    check->SetDataField("SFZS");
    SetContainerReadOnly(&form, true, BtnFaceColor());
    EXPECT_TRUE(dbEdit->ReadOnly());
    EXPECT_TRUE(ccEdit->isReadOnly());
    EXPECT_FALSE(dateEdit->isReadOnly()) << "a plain date edit is not in the list";
    EXPECT_TRUE(check->ReadOnly());
    EXPECT_FALSE(check->isEnabled());
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_FALSE(tool->isEnabled());
    EXPECT_FALSE(spin->isEnabled());
    EXPECT_TRUE(innerEdit->isReadOnly()) << "child containers are walked";
    EXPECT_EQ(BaseOf(innerEdit), BtnFaceColor());
    EXPECT_EQ(BaseOf(ccEdit), BtnFaceColor());
    // The colour passed is the same as before, but unlocking does not use it as the background:
    // the edits go back to the window colour.
    SetContainerReadOnly(&form, false, BtnFaceColor());
    EXPECT_FALSE(dbEdit->ReadOnly());
    EXPECT_TRUE(check->isEnabled());
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_TRUE(tool->isEnabled());
    EXPECT_TRUE(spin->isEnabled());
    EXPECT_FALSE(innerEdit->isReadOnly());
    EXPECT_EQ(BaseOf(ccEdit), WindowColor());
    // The kept controls are the caller's, in nested containers too.
    SetContainerReadOnly(&form, true, BtnFaceColor(), {ccEdit, innerEdit});
    // Everything was unlocked just before, so the two kept edits staying writable shows that they
    // were skipped. One of them lies in the inner container, so the list has to be handed down the
    // walk.
    EXPECT_TRUE(dbEdit->ReadOnly());
    EXPECT_FALSE(ccEdit->isReadOnly());
    EXPECT_FALSE(innerEdit->isReadOnly());
    EXPECT_EQ(BaseOf(innerEdit), WindowColor());
}

TEST(DataForm, RequiredMarkBindingAndFocusByTabOrder)
{
    FakeCodeTables tables;
    QWidget form;
    auto* panel = new QWidget(&form);
    auto* plain = new QLineEdit(panel);
    auto* xm = new TCcDBEdit(panel);
    auto* csrq = new TCcDBDateEdit(panel);
    auto* cc = new TCcEdit(panel);
    xm->setObjectName("xm");
    xm->EditLabel()->SetCaption("姓名");
    cc->EditLabel()->SetCaption("备注");
    // Marked twice on purpose: the caption must get one star, not two. The date edit has no
    // caption and ends up with the star alone; the plain Cc edit is not a data edit and keeps its
    // caption.
    MarkRequiredEdit(xm);
    MarkRequiredEdit(xm);
    MarkRequiredEdit(csrq);
    MarkRequiredEdit(cc);
    EXPECT_EQ(xm->EditLabel()->Caption(), "*姓名");
    EXPECT_EQ(csrq->EditLabel()->Caption(), "*");
    EXPECT_EQ(cc->EditLabel()->Caption(), "备注");

    cc->SetKeyMode(kmMB);
    // The code field, the description field and the code length are not set by the test; they have
    // to come from the source being bound.
    BindCodeSource(cc, tables.CodeTableSource("dsMZ"));
    EXPECT_EQ(cc->MBFieldName(), "MZM");
    EXPECT_EQ(cc->SMFieldName(), "MZSM");
    EXPECT_EQ(cc->EditLength(), 2);

    ShowActive(form);
    // Positions count from 0 within the panel, here in the order the edits were created: plain 0,
    // xm 1, csrq 2, cc 3. A position nobody holds, such as 9, gives null.
    EXPECT_EQ(TabOrderOf(plain), 0);
    EXPECT_EQ(TabOrderOf(xm), 1);
    EXPECT_EQ(FindControlByTabOrder(panel, 2), csrq);
    EXPECT_EQ(FindControlByTabOrder(panel, 9), nullptr);
    plain->setObjectName("plain");
    plain->setFocus();
    FocusEditByTabOrder(panel, 0);
    EXPECT_EQ(FocusName(), "plain") << "only Cc data edits are focused";
    FocusEditByTabOrder(panel, 1);
    EXPECT_EQ(FocusName(), "xm");
}

TEST(CcTab, EnterActsAsTabOutsideButtonsAndCcEdits)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* a = new QLineEdit;
    auto* b = new QLineEdit;
    auto* c = new TCcEdit;
    auto* d = new QLineEdit;
    auto* button = new QPushButton("确定");
    for (auto* w : std::initializer_list<QWidget*>{a, b, c, d, button})
        layout->addWidget(w);
    a->setObjectName("a");
    b->setObjectName("b");
    c->setObjectName("c");
    d->setObjectName("d");
    button->setObjectName("button");
    button->setFocusPolicy(Qt::StrongFocus);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto* tab = new TCcTab(&form);
    ShowActive(form);
    a->setFocus();
    struct Step {
        Qt::KeyboardModifiers mods;
        const char* focus;
    } steps[] = {
        {Qt::NoModifier, "b"}, {Qt::ShiftModifier, "a"}, {Qt::NoModifier, "b"},
        {Qt::NoModifier, "c"}, {Qt::NoModifier, "d"}, // the Cc edit moves once, by itself
        {Qt::NoModifier, "button"},
    };
    // Each key goes to whichever widget has the focus, so a step starts where the one before it
    // ended: a, b, back to a with Shift, b, c, d, button. If the Cc edit's own move and the form's
    // were both made, Return on c would skip d.
    for (const Step& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, step.mods);
        EXPECT_EQ(FocusName(), step.focus);
    }
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 1) << "Enter presses a button";
    EXPECT_EQ(FocusName(), "button");
    // With the switch off, Return in a line edit leaves the focus where it is.
    tab->SetEnterAsTab(false);
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    EXPECT_EQ(FocusName(), "a");
}

// Return in a grid cell being edited is the grid's: the typed value is committed to the row and
// the focus stays in the grid; outside the cell Return moves on as before.
TEST(CcTab, ReturnInAGridCellKeepsTheTypedValue)
{
    Record r;
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* grid = new THlSortDBGrid;
    auto* after = new QLineEdit;
    after->setObjectName("after");
    layout->addWidget(grid);
    layout->addWidget(after);
    grid->SetDataSource(&r.source);
    new TCcTab(&form);
    ShowActive(form);
    const int xm = grid->DataModel()->ColumnOfField("XM");
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, xm));
    grid->edit(grid->currentIndex());
    // The open cell editor holds the focus, so this is how the test gets hold of it. Were it the
    // grid itself, the keys below would go to the grid and not into a cell.
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid) << "the cell is being edited";
    // Selects the old text, so that "Wang" replaces "张三" and is not added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Wang");
    QTest::keyClick(editor, Qt::Key_Return);
    // Qt's item delegates handle Return in an editor through the event queue, so the queue has to
    // run before the record is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(r.dataSet.FieldByName("XM")->AsString(), "Wang");
    // Either the grid itself or a widget inside it may have the focus, so the check does not
    // depend on whether another cell editor opens.
    EXPECT_TRUE(grid->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == grid);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(FocusName(), "after") << "Return on the grid itself still moves on";
}

TEST(StdCtrlUtils, SchoolYearAndTermCombos)
{
    QComboBox combo;
    // Five years are listed from the given one backwards: 2008/2009 down to 2004/2005.
    FillSchoolYearCombo("2008/2009", &combo);
    EXPECT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.itemText(0), "2008/2009");
    EXPECT_EQ(combo.itemText(4), "2004/2005");
    EXPECT_FALSE(combo.isEditable());
    struct Case {
        const char* xn;
        const char* grade;
        const char* select;
        QStringList items;
        int current;
    } cases[] = {
        {"2008/2009", "13", "", {"2008/2009", "2007/2008", "2006/2007"}, 0},
        {"2008/2009", "13", "2007/2008", {"2008/2009", "2007/2008", "2006/2007"}, 1},
        {"2008/2009", "13", "2001/2002", {"2008/2009", "2007/2008", "2006/2007"}, 0},
        {"2005/2006", "16", "", {"2005/2006", "2004/2005"}, 0},
    };
    // The same combo box is filled again and again, so every fill has to drop the earlier items. A
    // year to select that is in the list becomes current, as 2007/2008 does at index 1; an empty
    // or unlisted one leaves index 0.
    for (const Case& c : cases) {
        FillGradeSchoolYearCombo(c.xn, &combo, c.grade, c.select);
        QStringList items;
        for (int i = 0; i < combo.count(); ++i)
            items << combo.itemText(i);
        EXPECT_EQ(items, c.items) << c.xn << c.grade;
        EXPECT_EQ(combo.currentIndex(), c.current) << c.select;
    }
    FillTermCombo("下", &combo);
    EXPECT_EQ(combo.currentText(), "下");
    FillTermCombo("上", &combo);
    EXPECT_EQ(combo.currentIndex(), 0);
    QLabel link("链接");
    SetFontUnderline(&link, true);
    EXPECT_TRUE(link.font().underline());
}

TEST(StdCtrlUtils, MovedListItemsKeepTheirKeysAndTheSourceItsRow)
{
    QListWidget source, target;
    for (const char* name : {"一", "二", "三", "四"}) {
        auto* item = new QListWidgetItem(QString::fromUtf8(name), &source);
        // The key travels with the item as user data. Text and key are compared together later, so
        // a move that copied only the text would fail.
        item->setData(Qt::UserRole, QStringLiteral("K") + QString::fromUtf8(name));
    }
    const auto texts = [](const QListWidget& list) {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.item(i)->text() + '=' + list.item(i)->data(Qt::UserRole).toString();
        return out;
    };
    // Items 1 and 3 selected arrive last first; the source keeps its row.
    source.setCurrentRow(1);
    // Setting the current row has also selected it, hence the clearing. The mode has to change
    // first: in single selection the second setSelected would undo the first.
    source.setSelectionMode(QAbstractItemView::MultiSelection);
    source.clearSelection();
    source.item(0)->setSelected(true);
    source.item(2)->setSelected(true);
    // Rows 0 and 2 leave, so "二" and "四" move up to rows 0 and 1. The current row stays 1 as a
    // number, although another item now stands there.
    MoveSelectedItems(&source, &target);
    EXPECT_EQ(texts(target), (QStringList{"三=K三", "一=K一"}));
    EXPECT_EQ(texts(source), (QStringList{"二=K二", "四=K四"}));
    EXPECT_EQ(source.currentRow(), 1);
    // A row that no longer exists: the last item.
    source.setCurrentRow(1);
    source.clearSelection();
    source.item(1)->setSelected(true);
    // Takes row 1, the last one. Only row 0 is left, so the current row falls back to it.
    MoveSelectedItems(&source, &target);
    EXPECT_EQ(source.currentRow(), 0);
    EXPECT_EQ(texts(target), (QStringList{"三=K三", "一=K一", "四=K四"}));
    // All of them, in order, and the source is empty.
    MoveAllItems(&target, &source);
    EXPECT_EQ(texts(source), (QStringList{"二=K二", "三=K三", "一=K一", "四=K四"}));
    EXPECT_EQ(target.count(), 0);
}

TEST(StdCtrlUtils, ComboAndGridSwitchesTakeTheirColoursAndTheDataSetsControls)
{
    QComboBox combo;
    SetComboEnabled(&combo, false);
    EXPECT_FALSE(combo.isEnabled());
    // Both roles are checked because a style may paint the box with either one, and in the
    // Disabled group because that is what a disabled combo box is drawn with.
    EXPECT_EQ(combo.palette().color(QPalette::Disabled, QPalette::Base), BtnFaceColor());
    EXPECT_EQ(combo.palette().color(QPalette::Disabled, QPalette::Button), BtnFaceColor());
    SetComboEnabled(&combo, true);
    EXPECT_TRUE(combo.isEnabled());
    EXPECT_EQ(combo.palette().color(QPalette::Active, QPalette::Base), WindowColor());
    EXPECT_EQ(combo.palette().color(QPalette::Active, QPalette::Button), WindowColor());

    TClientDataSet students;
    LoadRows(students, {Def("XM", ftString, 20)}, {{"张三"}, {"李四"}});
    TDataSource source(&students);
    TDBGridEh grid;
    grid.SetDataSource(&source);
    // Disabling the grid also disables the controls of the dataset behind it. The second grid uses
    // the same dataset, so the first pair of calls has to leave it enabled again.
    DisableGrid(&grid);
    EXPECT_FALSE(grid.isEnabled());
    EXPECT_TRUE(students.ControlsDisabled());
    EnableGrid(&grid);
    EXPECT_TRUE(grid.isEnabled());
    EXPECT_FALSE(students.ControlsDisabled());
    THlSortDBGrid sorting;
    sorting.SetDataSource(&source);
    DisableGrid(&sorting);
    EXPECT_TRUE(students.ControlsDisabled());
    EnableGrid(&sorting);
    EXPECT_FALSE(students.ControlsDisabled());
}

TEST(StdCtrlUtils, ShellOpenFileOpensDataFilesOnly)
{
    QTemporaryDir dir;
    // Writes a file into the temporary directory and returns its full path. The execute permission
    // is added after closing, on top of the permissions the file already has.
    const auto make = [&](const QString& name, const QByteArray& content, bool exec = false) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        if (exec)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        return path;
    };
    UrlRecorder recorder;
    // Sends file URLs to the recorder, so no real application starts and the test can see what
    // would have been opened.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    struct Case {
        QString path;
        QString error; // "" = opened
    } cases[] = {
        {make("report.txt", "成绩单"), ""},
        {make("photo.jpg", "\xFF\xD8\xFF\xE0"), ""},
        {make("game.exe", "MZ\x90"), "应用程序运行失败，请确认文件%1是否存在或有效!"},
        {make("run.sh", "#!/bin/sh\necho hi\n"), "无法打开%1!"},
        {make("notes.txt", "#!/bin/sh\nrm -rf ~\n"), "无法打开%1!"}, // a script whatever its name
        {make("data.csv", "a,b", true), "无法打开%1!"},                // an executable permission
        {make("start.desktop", "[Desktop Entry]\nExec=xterm\n"), "无法打开%1!"},
        {make("tool.bat", "del *.*"), "无法打开%1!"},
        {dir.filePath("missing.pdf"), "无法打开%1!"},
        {dir.path(), "无法打开%1!"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so a refused file must leave 0 entries and an opened one exactly
        // 1; an error raised after opening would show up here.
        recorder.Opened.clear();
        QString error;
        try {
            // A refusal arrives as an AppError. When nothing is thrown the error stays empty,
            // which stands for "opened" in the table. The %1 of an expected message is filled with
            // the path.
            ShellOpenFile(nullptr, c.path);
        } catch (const AppError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error.isEmpty() ? QString() : c.error.arg(c.path)) << c.path.toStdString();
        EXPECT_EQ(recorder.Opened.size(), c.error.isEmpty() ? 1 : 0) << c.path.toStdString();
    }
    // The recorder is a local object, so the handler has to be taken out before it is destroyed.
    QDesktopServices::unsetUrlHandler("file");
}

#include "DataFormTest.moc"
