// The column choice, grid style and export dialogs, driven as a user would.
#include "platform/grid/DBGridEhExportFrm.h"
#include "platform/grid/DBGridEhStyleSetFrm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/FieldMenuCustomizableFrm.h"
#include "platform/grid/tests/GridFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace grid_dialog_tests {

TEST(ColumnDialog, SelectInvertAndTheCaptionResult)
{
    TFieldMenuCustomizableFrm dialog;
    dialog.setWindowTitle(QStringLiteral("自定义显示列"));
    // The number is the caller's own field index, independent of the position in the list: the
    // entry at position 2 carries 5 and returns it from FieldIndexAt.
    dialog.AddField(QStringLiteral("学号"), 0, true);
    dialog.AddField(QStringLiteral("姓名"), 2, false);
    dialog.AddField(QStringLiteral("成绩"), 5, true);
    auto checks = [&] {
        QList<bool> out;
        for (int i = 0; i < dialog.FieldCount(); ++i) out << dialog.CheckedAt(i);
        return out;
    };
    // The button inverts instead of clearing: true, false, true becomes false, true, false, and a
    // second click restores the start.
    dialog.ButtonUnSelect->click();
    EXPECT_EQ(checks(), QList<bool>({false, true, false}));
    dialog.ButtonUnSelect->click();
    EXPECT_EQ(checks(), QList<bool>({true, false, true}));
    dialog.ButtonSelect->click();
    EXPECT_EQ(checks(), QList<bool>({true, true, true}));
    EXPECT_EQ(dialog.FieldIndexAt(2), 5);
    // Cancelling leaves the window title alone, while OK writes "OK" into it, so the title tells
    // which way the dialog ended.
    dialog.ButtonCancel->click();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("自定义显示列"));
    dialog.ButtonOk->click();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected); // closed through the cancel button
}

// Both dialogs open under a white header with their caption and a picture.
TEST(GridDialogs, HeadersCarryTheirCaptionAndAPicture)
{
    TDBGridEhExportForm exportDialog;
    TDBGridEhStyleSetForm styleDialog;
    const std::pair<QDialog*, const char*> cases[] = {{&exportDialog, "数据导出"}, {&styleDialog, "表格设置"}};
    for (const auto& [dialog, caption] : cases) {
        SCOPED_TRACE(caption);
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("lblHeader"));
        auto* picture = dialog->findChild<QLabel*>(QStringLiteral("imgHeader"));
        // Stops the test here if a label is missing, since both pointers are used below.
        ASSERT_TRUE(title && picture);
        EXPECT_EQ(title->text(), QString::fromUtf8(caption));
        EXPECT_FALSE(picture->pixmap().isNull());
        // With the variable set, each dialog is shown and its picture saved there. Events are
        // processed first so that the window is laid out and painted before the grab.
        if (!qEnvironmentVariableIsEmpty("TEQA_GRID_OUT")) {
            dialog->show();
            QApplication::processEvents();
            dialog->grab().save(qEnvironmentVariable("TEQA_GRID_OUT") + QLatin1Char('/') + QString::fromUtf8(caption) + ".png");
        }
    }
}

namespace {
// The member order matters: source takes its pointer from ds, so ds comes first. Destruction runs
// backwards, so the dialog goes before the grid it works on, and the grid before its source and
// dataset.
struct StyleFixture : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakeStudents();
    TDataSource source{ds.get()};
    TDBGridEh grid;
    TUiRecorder ui;
    TDBGridEhStyleSetForm dialog;

    void SetUp() override
    {
        grid.SetDataSource(&source);
        // A start title unlike any result word, so a test can see whether the dialog replaced it.
        dialog.setWindowTitle(QStringLiteral("学籍"));
        // Column 1 is the current column, the one the cell colour button changes.
        dialog.SetGrid(&grid, 1);
    }
};
} // namespace

TEST_F(StyleFixture, ShowsTheGridAndChangesItAtOnce)
{
    // A height of 1 is shown as 16 in the spin box, yet the grid must keep 1: filling the controls
    // may not write back to the grid.
    grid.SetRowHeight(1);
    grid.SetColLines(false);
    dialog.show();
    EXPECT_EQ(dialog.SpinEditRowHeight->value(), 16);
    EXPECT_EQ(grid.RowHeight(), 1); // showing changes nothing
    EXPECT_TRUE(dialog.CB_dgRowLines->isChecked());
    EXPECT_FALSE(dialog.CB_dgColLines->isChecked());

    // From here each control has to reach the grid at once, before any closing button is clicked.
    dialog.CB_dgRowLines->setChecked(false);
    EXPECT_FALSE(grid.RowLines());
    dialog.CB_dgIndicator->setChecked(false);
    EXPECT_FALSE(grid.Indicator());
    dialog.SpinEditRowHeight->setValue(24);
    EXPECT_EQ(grid.RowHeight(), 24);
    // The recorder returns this colour as the user's pick.
    ui.pickColor = QColor(Qt::green);
    dialog.ButtonTableBackColor->click();
    EXPECT_EQ(grid.Color(), QColor(Qt::green));
    ui.pickColor = QColor(Qt::blue);
    dialog.ButtonCellBackColor->click(); // the current column only
    EXPECT_EQ(grid.Column(1)->Color, QColor(Qt::blue));
    // An invalid colour means that the column has none of its own, so column 0 was left alone.
    EXPECT_FALSE(grid.Column(0)->Color.isValid());
    dialog.ButtonTableTitleBackColor->click(); // every column's title
    // The first and last of the columns stand for all titles.
    EXPECT_EQ(grid.Column(0)->Title.Color, QColor(Qt::blue));
    EXPECT_EQ(grid.Column(5)->Title.Color, QColor(Qt::blue));

    // Cancel reports itself in the title but rolls nothing back.
    dialog.ButtonCancel->click();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("CANCEL"));
    EXPECT_EQ(grid.RowHeight(), 24); // changes stay on the grid
}

TEST_F(StyleFixture, DefaultsAndTheResultCaption)
{
    dialog.show();
    // Two settings are moved away from their defaults first, so the reset has something to undo.
    dialog.CB_dgColLines->setChecked(false);
    grid.SetColor(Qt::yellow);
    dialog.ButtonDefault->click();
    EXPECT_EQ(grid.RowHeight(), 15);
    EXPECT_EQ(dialog.SpinEditRowHeight->value(), 15);
    EXPECT_TRUE(grid.ColLines());
    EXPECT_TRUE(dialog.CB_dgColLines->isChecked());
    EXPECT_NE(grid.Color(), QColor(Qt::yellow));
    EXPECT_EQ(grid.TitleFont().family(), dialog.font().family());
    // After a reset, Cancel gives "DEFAULT" instead of "CANCEL", so the caller still learns that
    // the defaults were applied. OK after a reset gives plain "OK", as the second dialog shows.
    dialog.ButtonCancel->click();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("DEFAULT"));

    TDBGridEhStyleSetForm second;
    second.setWindowTitle(QStringLiteral("学籍"));
    second.SetGrid(&grid, 0);
    second.show();
    second.ButtonDefault->click();
    second.ButtonOK->click();
    EXPECT_EQ(second.windowTitle(), QStringLiteral("OK"));

    TDBGridEhStyleSetForm third;
    third.setWindowTitle(QStringLiteral("学籍"));
    third.SetGrid(&grid, 0);
    third.show();
    // The close box writes no result, so the start title survives.
    third.close(); // the window's close box
    EXPECT_EQ(third.windowTitle(), QStringLiteral("学籍"));
}

namespace {
// As above, the dataset is declared before the source that points to it, and the dialog after the
// grid, so that nothing outlives what it uses.
struct ExportDialogFixture : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakeStudents();
    TDataSource source{ds.get()};
    TDBGridEhVorendEx grid;
    TUiRecorder ui;
    QTemporaryDir dir;
    TDBGridEhExportForm dialog;

    void SetUp() override
    {
        grid.SetDataSource(&source);
        dialog.SetGrid(&grid);
        dialog.show();
    }
};
} // namespace

TEST_F(ExportDialogFixture, EachChoiceWritesItsFileAndReportsOnlyAfterwards)
{
    // Excel reports success in its own words; the other four formats share one text.
    struct Case { QRadioButton* radio; const char* suffix; const char* message; };
    const Case cases[] = {
        {dialog.RB_Excel, "xlsx", "恭喜您，导出成功。"},
        {dialog.RB_Txt, "txt", "导出成功!"},
        {dialog.RB_Csv, "csv", "导出成功!"},
        {dialog.RB_Html, "htm", "导出成功!"},
        {dialog.RB_Rtf, "rtf", "导出成功!"},
    };
    EXPECT_TRUE(dialog.RB_Excel->isChecked());
    for (const Case& c : cases) {
        // Messages of the previous case are dropped, so exactly one may be there after the click.
        ui.messages.clear();
        c.radio->setChecked(true);
        ui.saveName = dir.filePath(QStringLiteral("out.") + QLatin1String(c.suffix));
        dialog.Button_Export->click();
        EXPECT_EQ(ui.lastSuffix, QLatin1String(c.suffix));
        EXPECT_TRUE(ui.lastFilter.contains(QStringLiteral("*.") + QLatin1String(c.suffix))) << ui.lastFilter.toStdString();
        EXPECT_EQ(ui.Texts(), QStringList{QString::fromUtf8(c.message)}) << c.suffix;
        // A missing file also has size 0, so this checks both that it exists and that it has
        // content.
        EXPECT_GT(QFile(ui.saveName).size(), 0) << c.suffix;
        EXPECT_TRUE(dialog.isVisible()); // the dialog stays open
    }

    // Cancelling the save dialog shows nothing; a file that cannot be written shows the failure only.
    ui.messages.clear();
    // An empty name stands for a cancelled save dialog.
    ui.saveName.clear();
    dialog.Button_Export->click();
    EXPECT_TRUE(ui.messages.isEmpty());
    // The folder "missing" does not exist, so the file cannot be created. One error is expected
    // and no success message with it.
    ui.saveName = dir.filePath(QStringLiteral("missing/out.csv"));
    dialog.Button_Export->click();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.first().kind, TGridMsgKind::Error);
    EXPECT_TRUE(ui.messages.first().text.startsWith(QStringLiteral("文件写入失败")));
    // The five files are those of the loop, one for each format.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 5); // no leftovers

    dialog.Button_Cancel->click();
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace grid_dialog_tests
