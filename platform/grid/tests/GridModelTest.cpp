// The grid over a dataset: lazy model, cursor in step both ways, editing and posting, the check
// column, footers, frozen columns and titles.
#include "platform/grid/DBGridEh.h"
#include "platform/grid/LineLimit.h"
#include "platform/grid/GridPickList.h"
#include "platform/grid/tests/GridFixtures.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace grid_model_tests {

namespace {
// Runs a shown grid over a small dataset and checks that the two stay in step when either side
// changes: the dataset through its own calls, the grid through simulated mouse and keyboard input.
// The data carry a SELECT tick column and load in the order 1003, 1001, 1004, 1002. Tests name
// cells by view row and field through Index, which counts rows from 0, whereas RecNo counts from
// 1. Messages go to the recorder instead of a dialog, so a refused post can be checked without
// blocking the test.
struct GridFixture : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakeStudents(true);
    TDataSource source{ds.get()};
    TDBGridEh grid;
    TUiRecorder ui;

    void SetUp() override
    {
        grid.SetDataSource(&source);
        grid.resize(700, 300);
        grid.show();
        // Clicks and cell rectangles need a laid-out window. A fatal failure here makes gtest skip
        // the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    int Col(const char* field) const { return grid.Model()->ColumnOfField(QLatin1String(field)); }
    QModelIndex Index(int row, const char* field) const { return grid.Model()->index(row, Col(field)); }
    QLineEdit* OpenEditor() const
    {
        // The view deletes closed editors later, so an old one may still be a child. Only one that
        // isn't hidden counts as open.
        for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>())
            if (!e->isHidden()) return e;
        return nullptr;
    }
    void Click(int row, const char* field)
    {
        // Nothing is scrolled first, so the cell must already lie inside the viewport.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(Index(row, field)).center());
    }
};
} // namespace

TEST_F(GridFixture, ModelStaysConsistentThroughEveryKindOfChange)
{
    // The tester listens to the model's signals and aborts on the first one that doesn't fit the
    // rows and columns the model reports. Most steps below therefore need no expectation of their
    // own.
    QAbstractItemModelTester tester(grid.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ds->SetIndexFieldNames("XM");
    ds->SetFilter("XBM = '1'");
    ds->SetFiltered(true);
    ds->SetFiltered(false);
    ds->Append();
    ds->FieldByName("XH")->SetAsString("1005");
    ds->Post();
    // A row that appears and goes again without being posted: the model must announce both its
    // arrival and its removal.
    ds->Append();
    ds->Cancel();
    ds->Last();
    ds->Delete();
    ds->FieldByName("XM")->SetVisible(false);
    ds->SetIndexFieldNames(QString());
    ds->Close();
    // The new data have other fields than the old, so the column count drops from seven to two
    // along with the rows.
    TPacketWriter writer({{"A", ftString, 5}, {"B", ftInteger}});
    writer.AddRow({"x", 1});
    ds->SetData(writer.Packet());
    EXPECT_EQ(grid.Model()->columnCount(), 2);
    EXPECT_EQ(grid.Model()->rowCount(), 1);
}

// A page's own columns replace the automatic ones, each at its width, whether added all at once
// or one by one after.
TEST_F(GridFixture, OwnColumnsReplaceTheAutomaticOnesAtTheirWidths)
{
    QAbstractItemModelTester tester(grid.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The replacement is only tested if automatic columns are there beforehand.
    ASSERT_GT(grid.ColumnCount(), 0) << "automatic columns first";
    grid.AddColumns({{QStringLiteral("XM"), QStringLiteral("姓名"), 120}, {QStringLiteral("XH"), QStringLiteral("学号"), 90}});
    // Once the page has columns of its own, a further one is appended after them and doesn't start
    // the list over.
    grid.AddColumn(QStringLiteral("XBM"), QStringLiteral("性别"), 40);
    const struct {
        const char* Field;
        const char* Caption;
        int Width;
    } expected[] = {{"XM", "姓名", 120}, {"XH", "学号", 90}, {"XBM", "性别", 40}};
    // Three, not ten: the seven automatic columns are gone.
    ASSERT_EQ(grid.ColumnCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grid.Column(i)->FieldName, QLatin1String(expected[i].Field));
        EXPECT_EQ(grid.Model()->headerData(i, Qt::Horizontal).toString(), QString::fromUtf8(expected[i].Caption));
        EXPECT_EQ(grid.columnWidth(i), expected[i].Width) << expected[i].Field;
    }
}

// A dataset closed and made anew while its controls are held: once released, the grid's own
// columns show the new rows through the new fields.
TEST_F(GridFixture, OwnColumnsShowADataSetMadeWhileItsControlsWereHeld)
{
    QAbstractItemModelTester tester(grid.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Neither field exists in the student data yet. The columns are kept by name and find their
    // fields when the new data arrive.
    grid.AddColumns({{QStringLiteral("A"), QStringLiteral("甲")}, {QStringLiteral("B"), QStringLiteral("乙")}});
    // Held before the close, so the grid hears of the close and the new data only once, on
    // release. It must then drop what it knew of the old fields.
    ds->DisableControls();
    ds->Close();
    TPacketWriter writer({{"A", ftString, 5}, {"B", ftInteger}});
    writer.AddRow({"x", 1});
    writer.AddRow({"y", 2});
    ds->SetData(writer.Packet());
    ds->EnableControls();
    EXPECT_EQ(grid.Model()->rowCount(), 2);
    EXPECT_EQ(grid.Model()->index(1, 0).data().toString(), QStringLiteral("y"));
    // B is an integer field, and the model delivers its text.
    EXPECT_EQ(grid.Model()->index(1, 1).data().toString(), QStringLiteral("2"));
}

TEST_F(GridFixture, CellsAreReadFromTheDataSetByViewPosition)
{
    TDataSetModel& m = *grid.Model();
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.columnCount(), ds->FieldCount());
    EXPECT_EQ(m.index(0, Col("XM")).data().toString(), QStringLiteral("王五"));
    EXPECT_EQ(m.index(0, Col("CSRQ")).data().toString(), QStringLiteral("2007/01/20"));
    // The role may also carry a vertical flag, so the value is masked down to the horizontal part
    // before comparing.
    EXPECT_EQ(m.index(0, Col("CJ")).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    ds->SetIndexFieldNames("CJ");
    // 李四 has the lowest CJ, 60, and so moves to view row 0.
    EXPECT_EQ(m.index(0, Col("XM")).data().toString(), QStringLiteral("李四")); // view order, no copy
    ds->Edit();
    ds->FieldByName("XM")->SetAsString("改名");
    // CurrentRow is used because the sort may have moved the record being edited away from row 0.
    EXPECT_EQ(m.index(ds->CurrentRow(), Col("XM")).data().toString(), QStringLiteral("改名")); // the edit buffer

    // A hidden field hides its column; the check column has a box, no text, and the title 操作.
    ds->FieldByName("XBM")->SetVisible(false);
    EXPECT_TRUE(grid.isColumnHidden(Col("XBM")));
    EXPECT_EQ(m.headerData(Col("SELECT"), Qt::Horizontal).toString(), QStringLiteral("操作"));
    EXPECT_FALSE(m.index(0, Col("SELECT")).data().isValid());
    // Unticked is a valid value here, not a missing one: each row was loaded with SELECT 0.
    EXPECT_EQ(m.index(0, Col("SELECT")).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(m.flags(m.index(0, Col("SELECT"))) & Qt::ItemIsUserCheckable);
}

TEST_F(GridFixture, CursorFollowsBothWays)
{
    ds->SetRecNo(3);
    // RecNo 3 is model row 2.
    EXPECT_EQ(grid.currentIndex().row(), 2);
    Click(1, "XM");
    EXPECT_EQ(ds->RecNo(), 2);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(ds->RecNo(), 3);
    // Ctrl+End goes to the last row, so the indicator checks below look at header 3.
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ds->RecNo(), 4);
    // The indicator shows where the dataset is and in which state.
    EXPECT_EQ(grid.Model()->headerData(3, Qt::Vertical).toString(), QStringLiteral("▶"));
    ds->Edit();
    EXPECT_EQ(grid.Model()->headerData(3, Qt::Vertical).toString(), QStringLiteral("I"));
    // Only the current row carries a mark; other rows have an empty header until record numbers
    // are turned on.
    EXPECT_EQ(grid.Model()->headerData(2, Qt::Vertical).toString(), QString());
    grid.SetShowRecNo(true);
    // Mark and number share the header, separated by a space.
    EXPECT_EQ(grid.Model()->headerData(3, Qt::Vertical).toString(), QStringLiteral("I 4"));
    EXPECT_EQ(grid.Model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("3"));
}

TEST_F(GridFixture, AWholeRefreshTellsTheHeadersOfTheRowsTheCursorLeftAndReached)
{
    // Changes made with the controls held come to the grid as one refresh; the header of the
    // row the cursor left must lose its mark and the reached one gain it.
    ds->SetRecNo(2);
    // Created after the move to record 2, so it records only what the batch below causes.
    QSignalSpy told(grid.Model(), &QAbstractItemModel::headerDataChanged);
    ds->DisableControls();
    ds->SetRecNo(4);
    ds->Edit();
    ds->FieldByName(QStringLiteral("XM"))->SetAsString(QStringLiteral("改名"));
    ds->Post();
    ds->EnableControls();
    // A signal carries orientation, first and last section. Each range is unfolded into single
    // rows, and the set absorbs a row told twice.
    std::set<int> rows;
    for (const QList<QVariant>& signal : told)
        if (signal[0].value<Qt::Orientation>() == Qt::Vertical)
            for (int r = signal[1].toInt(); r <= signal[2].toInt(); ++r)
                rows.insert(r);
    // Records 2 and 4 are rows 1 and 3. The exact match also fails if the refresh announces all
    // the headers instead of these two.
    EXPECT_EQ(rows, (std::set<int>{1, 3}));
    EXPECT_EQ(grid.Model()->headerData(3, Qt::Vertical).toString(), QStringLiteral("▶"));
    EXPECT_EQ(grid.Model()->data(Index(3, "XM")).toString(), QStringLiteral("改名"));
}

TEST_F(GridFixture, LeavingAnEditedRowPostsTheEditorsValue)
{
    Click(1, "XM");
    // Opens the editor only. The dataset goes into edit at the first keystroke, as checked below.
    grid.edit(Index(1, "XM"));
    QLineEdit* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("x"));
    EXPECT_EQ(ds->State(), dsEdit); // typing starts the row's edit
    // Replaces the whole text, the typed "x" included, so the posted value is exactly this one.
    editor->setText(QStringLiteral("新名字"));
    // One key does three things: it hands the text to the field, posts the row and moves on to
    // record 3.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(ColumnValues(*ds, "XM")[1], QStringLiteral("新名字"));
    // The log was merged after loading, so it counts this one edited row and not the four loaded
    // ones.
    EXPECT_EQ(ds->ChangeCount(), 1);

    // A post started elsewhere (a save button) takes the open editor's text too.
    grid.edit(Index(2, "XM"));
    editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Zhao"));
    // While the editor is open its text is the only copy; the field still has the old value. Code
    // that reads the field before a post sees that old value.
    EXPECT_EQ(ds->FieldByName("XM")->AsString(), QStringLiteral("赵六")); // not written yet
    ds->CheckBrowseMode(); // the commit happens here
    EXPECT_EQ(ColumnValues(*ds, "XM")[2], QStringLiteral("Zhao"));
}

TEST_F(GridFixture, ACellRefusesTextPastItsFieldSizeWithTheLimitShownAndKeepsOneLine)
{
    Click(1, "XM"); // XM holds 10 characters
    grid.edit(Index(1, "XM"));
    QLineEdit* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    const QString name = editor->text();
    // Two characters, 张三, which leave room for exactly eight more in a field of ten.
    ASSERT_EQ(name.size(), 2);
    editor->selectAll();
    QGuiApplication::clipboard()->setText(QString(24, QChar(0x5f20)));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // The selected text has to survive as well: refusing the paste must not leave the cell empty.
    EXPECT_EQ(editor->text(), name) << "a paste past the size is refused whole, never cut";
    // The tip counts the text as it would have become. The paste would have replaced the
    // selection, so that is 24 and not 26.
    EXPECT_EQ(LimitTipText(editor), QStringLiteral("最多10字，输入的内容有24字，请删减后再输入"));
    // Also clears the selection, so the typing below adds to the name: 2 + 8 = 10, just at the
    // limit.
    editor->setCursorPosition(2);
    QTest::keyClicks(editor, QStringLiteral("abcdefgh"));
    EXPECT_EQ(editor->text(), name + QStringLiteral("abcdefgh"));
    QTest::keyClicks(editor, QStringLiteral("i"));
    EXPECT_EQ(editor->text(), name + QStringLiteral("abcdefgh")) << "typing stops at the size";
    QGuiApplication::clipboard()->setText(QStringLiteral("张\r\n老师"));
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    ds->CheckBrowseMode();
    // The CR and LF together give one space, not two.
    EXPECT_EQ(ColumnValues(*ds, "XM")[1], QStringLiteral("张 老师")) << "a pasted line break becomes a space";
}

TEST_F(GridFixture, ACellCountsCharactersBeyondTheBasicPlaneOnceAsTheStoreDoes)
{
    // XM holds 10 characters; each of these takes two UTF-16 units.
    QString ten;
    // U+20000 to U+20009, ten characters that each need a surrogate pair in a QString.
    for (char32_t c = 0x20000; c < 0x2000a; ++c)
        ten += QString::fromUcs4(&c, 1);
    ASSERT_EQ(ten.size(), 20);
    Click(1, "XM");
    grid.edit(Index(1, "XM"));
    QLineEdit* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QGuiApplication::clipboard()->setText(ten);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    // Counted in UTF-16 units this text would be 20 long and refused. The limit has to count
    // characters, as the field does.
    EXPECT_EQ(editor->text(), ten) << "ten characters fill a field of ten";
    QTest::keyClicks(editor, QStringLiteral("x"));
    EXPECT_EQ(editor->text(), ten) << "an eleventh is refused";
    EXPECT_EQ(LimitTipText(editor), QStringLiteral("最多10字，输入的内容有11字，请删减后再输入"));
    ds->CheckBrowseMode();
    EXPECT_EQ(ColumnValues(*ds, "XM")[1], ten) << "the record keeps all ten";
}

TEST_F(GridFixture, AFailedPostShowsItsMessageAndRefusesTheMove)
{
    // Throwing here stops the post. The exception must end at the grid as a message, with the row
    // still in edit.
    ds->BeforePost = [](TClientDataSet& d) {
        if (d.FieldByName("XM")->AsString().isEmpty()) throw AppError(QStringLiteral("姓名不能为空"));
    };
    Click(1, "XM");
    ds->Edit();
    ds->FieldByName("XM")->SetAsString(QString());
    Click(3, "XM");
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("姓名不能为空")});
    // The dataset stays on the record that failed and the grid's current cell returns to it, so
    // the two can't drift apart.
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    QTest::keyClick(&grid, Qt::Key_Up);
    // Each refused move tries the post again and shows the message again, for the keyboard as for
    // the mouse.
    EXPECT_EQ(ui.messages.size(), 2);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    // Esc gives the row up; then the grid may move.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(ds->State(), dsBrowse);
    // The cancel brought the old name back and left nothing to post, so the same click now passes.
    Click(3, "XM");
    EXPECT_EQ(ds->RecNo(), 4);
}

TEST_F(GridFixture, CheckColumnTicksByClickAndAllAtOnce)
{
    Click(2, "SELECT"); // moves there and ticks
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(ColumnValues(*ds, "SELECT"), QStringList({"0", "0", "1", "0"}));
    // Unlike an ordinary edit, a tick is finished at once and doesn't leave the row in edit.
    EXPECT_EQ(ds->State(), dsBrowse);
    Click(2, "SELECT");
    EXPECT_EQ(ColumnValues(*ds, "SELECT"), QStringList({"0", "0", "0", "0"}));
    EXPECT_EQ(ds->ChangeCount(), 0); // the tick is client-only

    grid.SetAllChecked(true);
    EXPECT_EQ(ColumnValues(*ds, "SELECT"), QStringList({"1", "1", "1", "1"}));
    // Ticking all rows passes over each of them, yet the cursor ends where it was.
    EXPECT_EQ(ds->RecNo(), 3);
    // Even when ticking makes rows leave a filtered view.
    ds->SetFilter("SELECT = 1");
    ds->SetFiltered(true);
    // Each row leaves the view as soon as it is unticked. A walk by rising position would skip the
    // row that moves up into the gap.
    grid.SetAllChecked(false);
    EXPECT_EQ(ds->RecordCount(), 0);
    ds->SetFiltered(false);
    // With the filter off, all four rows prove to have been reached, not just those that stayed in
    // view.
    EXPECT_EQ(ColumnValues(*ds, "SELECT"), QStringList({"0", "0", "0", "0"}));
}

TEST_F(GridFixture, KeyedCheckColumnEditsItsRowWithTheTwoTexts)
{
    // The first text means ticked, the second unticked.
    grid.Column(Col("XBM"))->CheckKeys = {QStringLiteral("1"), QStringLiteral("0")};
    // Changing a column object directly doesn't tell the grid. This call makes it take the change
    // in.
    grid.ColumnsChanged();
    EXPECT_EQ(Index(0, "XBM").data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(Index(2, "XBM").data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(Index(0, "XBM").data(Qt::DisplayRole).isNull());
    Click(1, "XBM"); // moves there and ticks; the row stays in edit until it is left
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("XBM")->AsString(), QStringLiteral("1"));
    Click(1, "XBM");
    EXPECT_EQ(ds->FieldByName("XBM")->AsString(), QStringLiteral("0"));
    Click(1, "XBM");
    Click(3, "XM");
    // Row 1 was toggled three times, 0 to 1 to 0 to 1, and the click on another row posted the
    // result.
    EXPECT_EQ(ColumnValues(*ds, "XBM"), QStringList({"0", "1", "1", "1"}));
    // Three toggles in one edit count as one change, because only leaving the row posts it.
    EXPECT_EQ(ds->ChangeCount(), 1);
}

// A tick column is narrow, but never narrower than its title; nor is a column the page gives a
// width too small for its title ("班内编号" at 32 showed "内编").
TEST_F(GridFixture, ATickColumnAndANarrowColumnShowTheirWholeTitles)
{
    const QString title = QStringLiteral("需要本县区教育局审核(批)");
    grid.AddColumn(QStringLiteral("XM"), QStringLiteral("班内编号"), 32);
    // No width is given, so the grid works one out for the tick column. AddColumn returns the
    // column, which lets the keys be set right here.
    grid.AddColumn(QStringLiteral("XBM"), title)->CheckKeys = {QStringLiteral("1"), QStringLiteral("0")};
    grid.AddColumn(QStringLiteral("XH"), QStringLiteral("选"))->CheckKeys = {QStringLiteral("1"), QStringLiteral("0")};
    grid.ColumnsChanged();
    const QFontMetrics metrics = grid.horizontalHeader()->fontMetrics();
    // Measured with the header's own font, since that is the font the title is drawn in.
    EXPECT_GE(grid.columnWidth(Col("XBM")), metrics.horizontalAdvance(title));
    EXPECT_GE(grid.columnWidth(Col("XM")), metrics.horizontalAdvance(QStringLiteral("班内编号")));
    // A one-character title fits the normal tick column, so the width stays at its 40 pixels.
    EXPECT_EQ(grid.columnWidth(Col("XH")), 40);
}

// A column's drop-down opens on the value the cell holds.
TEST_F(GridFixture, APickListOpensOnTheCellsValue)
{
    SetPickList(&grid, QStringLiteral("CJ"), {QStringLiteral("60"), QStringLiteral("78"), QStringLiteral("85"), QStringLiteral("92")});
    // Row 2 holds CJ 92, the last entry of the list. A drop-down that ignored the cell's value
    // would open on another one.
    grid.edit(Index(2, "CJ"));
    QComboBox* combo = nullptr;
    for (QComboBox* c : grid.viewport()->findChildren<QComboBox*>())
        if (!c->isHidden()) combo = c;
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(combo->currentText(), QStringLiteral("92"));
}

TEST_F(GridFixture, ACellButtonRunsItsClickWithItsCellCurrent)
{
    QStringList clicked;
    // Reads the name from the dataset at the moment of the click, so the list shows whether the
    // cursor had already moved to the clicked row.
    grid.SetCellButton(QStringLiteral("XM"), [&] { clicked << ds->FieldByName("XM")->AsString(); });
    const auto clickButton = [&](int row) {
        // The button's place is computed from the cell's rectangle by the grid's own function, so
        // the test doesn't repeat its size or margin.
        const QRect button = TDBGridEh::CellButtonRect(grid.visualRect(Index(row, "XM")));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, button.center());
    };
    EXPECT_TRUE(grid.HasCellButton(Col("XM")));
    EXPECT_FALSE(grid.HasCellButton(Col("XBM")));
    clickButton(2);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(grid.currentIndex().column(), Col("XM"));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.value(0), ds->FieldByName("XM")->AsString());
    // The rest of the cell is the cell's.
    Click(1, "XM");
    // A click at the centre of the cell selects it and leaves the count unchanged.
    EXPECT_EQ(clicked.size(), 1);
    // Ctrl+Enter in the cell is its button too; another column has none.
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicked.size(), 2);
    Click(1, "XBM");
    QTest::keyClick(&grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(clicked.size(), 2);
    // A double click on the button opens no editor over it.
    const QRect button = TDBGridEh::CellButtonRect(grid.visualRect(Index(0, "XM")));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(OpenEditor(), nullptr);
    // An empty function takes the button away again.
    grid.SetCellButton(QStringLiteral("XM"), nullptr);
    EXPECT_FALSE(grid.HasCellButton(Col("XM")));
}

TEST_F(GridFixture, FootersFollowTheData)
{
    grid.SetFooterRowCount(1);
    // The three parts are the kind of footer, the field it reads and a fixed text. With the field
    // left empty the column's own field is used.
    grid.Column(Col("XH"))->Footer = {fvtStaticText, QString(), QStringLiteral("合计")};
    grid.Column(Col("XM"))->Footer = {fvtCount, QString(), QString()};
    grid.Column(Col("CJ"))->Footer = {fvtSum, QString(), QString()};
    // The average stands under XBM but reads CJ: 315 / 4 = 78.75.
    grid.Column(Col("XBM"))->Footer = {fvtAvg, QStringLiteral("CJ"), QString()};
    grid.Column(Col("CSRQ"))->Footer = {fvtFieldValue, QString(), QString()};
    EXPECT_EQ(grid.FooterText(Col("XH")), QStringLiteral("合计"));
    EXPECT_EQ(grid.FooterText(Col("XM")), QStringLiteral("4"));
    EXPECT_EQ(grid.FooterText(Col("CJ")), QStringLiteral("315"));
    EXPECT_EQ(grid.FooterText(Col("XBM")), QStringLiteral("78.75"));
    // This kind shows the value of the current record, here still the first one.
    EXPECT_EQ(grid.FooterText(Col("CSRQ")), QStringLiteral("2007/01/20"));
    ds->SetFilter("XBM = '1'");
    ds->SetFiltered(true);
    // Only 92 and 60 pass the filter. The footers are not set again; the sum follows the view.
    EXPECT_EQ(grid.FooterText(Col("CJ")), QStringLiteral("152"));
    // The footer takes room below the cells: the last row can still be scrolled into view.
    ds->SetFiltered(false);
    // Too low for all four rows, so the last one has to be scrolled to.
    grid.resize(700, 90);
    ds->Last();
    const QRect last = grid.visualRect(Index(3, "XM"));
    EXPECT_LE(last.bottom(), grid.viewport()->height());
}

TEST_F(GridFixture, FrozenColumnsStayAndShareTheCursor)
{
    grid.SetFrozenCols(2);
    // The frozen part is a second table view, a child of the grid, found here by its type.
    auto* frozen = grid.findChild<QTableView*>();
    ASSERT_NE(frozen, nullptr);
    EXPECT_FALSE(frozen->isColumnHidden(Col("XH")));
    EXPECT_FALSE(frozen->isColumnHidden(Col("XM")));
    EXPECT_TRUE(frozen->isColumnHidden(Col("CJ")));
    grid.horizontalScrollBar()->setValue(grid.horizontalScrollBar()->maximum());
    // Index gives cells of the grid's model, and the frozen view can locate them because it shows
    // the same model. The click there must move the dataset and the main grid's current cell.
    QTest::mouseClick(frozen->viewport(), Qt::LeftButton, {}, frozen->visualRect(Index(2, "XM")).center());
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(grid.currentIndex(), Index(2, "XM"));
    grid.SetFrozenCols(0);
    // The extra view is gone as soon as the call returns, not merely hidden.
    EXPECT_EQ(grid.findChild<QTableView*>(), nullptr);
}

TEST_F(GridFixture, MultiLineTitlesAndCellHooks)
{
    grid.Column(Col("CJ"))->Title.Caption = QStringLiteral("成绩|总分");
    grid.ColumnsChanged();
    EXPECT_EQ(grid.Model()->headerData(Col("CJ"), Qt::Horizontal).toString(), QStringLiteral("成绩|总分"));
    // Measured while the title is still on one line, for comparison with the two-line height
    // below.
    const int plain = grid.horizontalHeader()->sizeHint().height();
    grid.SetUseMultiTitle(true);
    EXPECT_EQ(grid.Model()->headerData(Col("CJ"), Qt::Horizontal).toString(), QStringLiteral("成绩\n总分"));
    EXPECT_GT(grid.horizontalHeader()->sizeHint().height(), plain);

    QList<int> paintedRows;
    // The hook is asked while cells are painted and may change their look. Only row 3, with CJ 60,
    // is below 70.
    grid.OnGetCellParams = [&](TDBGridEh& g, int row, int, TCellParamsEh& p) {
        if (g.CellValue(row, "CJ").toInt() < 70) p.Background = Qt::red;
        paintedRows << row;
    };
    // repaint() paints at once, whereas update() would wait for the event loop and could leave the
    // list empty at the next check.
    grid.viewport()->repaint();
    EXPECT_TRUE(paintedRows.contains(3));
    const QImage image = grid.viewport()->grab().toImage();
    const QRect cell = grid.visualRect(Index(3, "XH"));
    // XH is examined although CJ decides the colour: the hook answers by row, so the whole row
    // turns red. The point two pixels in from the corner avoids both the grid line and the text.
    EXPECT_EQ(image.pixelColor(cell.left() + 2, cell.top() + 2), QColor(Qt::red));
}

} // namespace grid_model_tests
