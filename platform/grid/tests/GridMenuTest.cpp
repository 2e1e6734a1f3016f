// The extended grid: title sorting, the context menu and its commands, the style file.
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/FieldMenuCustomizableFrm.h"
#include "platform/grid/DBGridEhStyleSetFrm.h"
#include "platform/grid/tests/GridFixtures.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace grid_menu_tests {

namespace {
// Drives the extended grid with simulated title clicks and menu actions, then checks the result on
// the dataset, the grid and the style file. Each test gets a fresh four-row dataset, a data
// source, a shown grid, a recorder that answers dialogs, and a temporary style directory. The
// members are declared so that the grid is destroyed before the source and the dataset it shows.
// OpenMenu builds the menu through the grid's own entry point, while Item only searches the menu
// as it stands, so a test has to open or build the menu before it triggers an entry.
struct MenuFixture : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakeStudents();
    TDataSource source{ds.get()};
    TDBGridEhVorendEx grid;
    TUiRecorder ui;
    QTemporaryDir styleDir;

    void SetUp() override
    {
        // The directory is set through a static call rather than on one grid, so each test points
        // it at its own temporary folder and starts without a style file left by another.
        TDBGridEhVorendEx::SetStyleDirectory(styleDir.path());
        grid.SetDataSource(&source);
        grid.resize(700, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    int Col(const char* field) const { return grid.Model()->ColumnOfField(QLatin1String(field)); }
    void ClickTitle(const char* field)
    {
        QHeaderView* h = grid.horizontalHeader();
        const int col = Col(field);
        // The click lands in the middle of the section, away from the edges where a header takes a
        // press as the start of a resize. The viewport position already allows for horizontal
        // scrolling.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2));
    }
    QMenu* OpenMenu()
    {
        grid.ShowContextMenu(grid.mapToGlobal(QPoint(20, 40)));
        QMenu* menu = grid.PopupMenu();
        // The actions outlive the hiding, so callers can read and trigger them without a popup
        // left open over the grid.
        menu->hide();
        return menu;
    }
    // The menu as text: separators "-", the column submenu by its title.
    QStringList MenuTexts()
    {
        QStringList out;
        for (QAction* a : OpenMenu()->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }
    QAction* Item(const QString& text)
    {
        for (QAction* a : grid.PopupMenu()->actions())
            if (a->text() == text) return a;
        // A missing text gives null, and the tests call trigger() on the result directly, so the
        // text must match exactly, including the "&" shortcut part.
        return nullptr;
    }
};
} // namespace

TEST_F(MenuFixture, TitleClicksSortAndAlternateWithoutTouchingThePagesIndexes)
{
    ds->AddIndex("byXH", "XH"); // the page's own
    int events = 0;
    grid.OnTitleBtnClick = [&](TDBGridEh&, int) { ++events; };
    // Record 3 is 1004 with CJ 92, which ascending order moves to the last place. That makes it a
    // real check that the current row follows its record and not its position.
    ds->SetRecNo(3);
    ClickTitle("CJ");
    EXPECT_EQ(ColumnValues(*ds, "CJ"), QStringList({"60", "78", "85", "92"}));
    EXPECT_EQ(ds->FieldByName("XH")->AsString(), QStringLiteral("1004")); // the same row stays current
    EXPECT_EQ(grid.currentIndex().row(), ds->CurrentRow());
    // In this grid smDownEh marks ascending order, the state after the first click on a title.
    EXPECT_EQ(grid.Column(Col("CJ"))->Title.SortMarker, smDownEh);
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), Col("CJ"));
    ClickTitle("CJ");
    EXPECT_EQ(ColumnValues(*ds, "CJ"), QStringList({"92", "85", "78", "60"}));
    ClickTitle("CJ");
    // A third click is ascending again: the clicks switch between two orders and do not pass
    // through an unsorted state.
    EXPECT_EQ(ColumnValues(*ds, "CJ"), QStringList({"60", "78", "85", "92"}));
    ClickTitle("XM");
    EXPECT_EQ(grid.Column(Col("CJ"))->Title.SortMarker, smNoneEh);
    // 张 is U+5F20, below 李 (U+674E), 王 (U+738B) and 赵 (U+8D75). A pinyin order would have put 李四
    // first.
    EXPECT_EQ(ColumnValues(*ds, "XM").first(), QStringLiteral("张三")); // code-point order
    // Three clicks on CJ and one on XM.
    EXPECT_EQ(events, 4);
    ASSERT_NE(ds->IndexDefs().Find("byXH"), nullptr);
    ds->SetIndexName("byXH");
    EXPECT_EQ(ColumnValues(*ds, "XH"), QStringList({"1001", "1002", "1003", "1004"}));

    // While the row is edited a click drops the grid's order instead of sorting.
    ClickTitle("CJ");
    // The click just before sorted by CJ again, so there is an order of the grid's own to drop.
    ds->Edit();
    ClickTitle("CJ");
    EXPECT_EQ(grid.Column(Col("CJ"))->Title.SortMarker, smNoneEh);
    EXPECT_TRUE(ds->IndexFieldNames().isEmpty());
    EXPECT_TRUE(ds->IndexName().isEmpty());
    // This is the load order. The page's index byXH was active before the last sort, and it is
    // neither restored nor deleted.
    EXPECT_EQ(ColumnValues(*ds, "XH"), QStringList({"1003", "1001", "1004", "1002"}));
    EXPECT_NE(ds->IndexDefs().Find("byXH"), nullptr);
    // The click made during the edit is counted too, although it did not sort.
    EXPECT_EQ(events, 6);
}

TEST_F(MenuFixture, UnsortableFieldsWarnAndTheClickEventStillFires)
{
    int events = 0;
    grid.OnTitleBtnClick = [&](TDBGridEh&, int) { ++events; };
    // BZ is the memo field, the one kind of field in the fixture that the grid declines to sort.
    ClickTitle("BZ");
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("无法排序.")});
    EXPECT_EQ(ui.messages.first().kind, TGridMsgKind::Warning);
    EXPECT_EQ(events, 1);
}

TEST_F(MenuFixture, MenuGroupsFollowTheOptions)
{
    // The default options give these two groups. The row commands are absent because their flags
    // start off, and the style entry is absent while ApplyGridStyle is off.
    const QStringList copy = {QStringLiteral("复制当前行"), QStringLiteral("复制当前列"), QStringLiteral("数据集导出"), "-"};
    const QStringList tail = {QStringLiteral("自动排列宽度"), "-", QStringLiteral("显示所有列(&A)"), QStringLiteral("自定义列(&V)...")};
    EXPECT_EQ(MenuTexts(), copy + tail); // no row items: nothing precedes the copy group

    // Built once; a rebuild keeps a form's items and puts a separator after them.
    grid.PopupMenu()->insertAction(grid.PopupMenu()->actions().first(), new QAction(QStringLiteral("刷新"), &grid));
    // A reference to the grid's own options, so the assignments here and further down change the
    // grid directly. They show in the menu only after BuildPopupMenu, because opening an already
    // built menu does not build it again.
    TDBGridEhPopupMenuOptions& o = grid.DBGridEhPopupMenuOptions();
    o.DataRowAllowInsert = o.DataRowAllowEdit = o.DataRowAllowPost = true;
    grid.DBGridEhOtherOptions().ApplyGridStyle = true;
    grid.BuildPopupMenu();
    EXPECT_EQ(MenuTexts(), QStringList({QStringLiteral("刷新"), "-", QStringLiteral("添加数据行(&I)"),
                                        QStringLiteral("修改数据行(&U)"), QStringLiteral("保存数据行(&S)"), "-"}) +
                               copy + QStringList({QStringLiteral("自动排列宽度"), "-", QStringLiteral("表格显示设置"),
                                                   QStringLiteral("显示所有列(&A)"), QStringLiteral("自定义列(&V)...")}));

    // Assigning a default object through the reference switches the row commands off again.
    // ApplyGridStyle stays on, so it is DBGridEhVorendStyle that removes the style entry below.
    o = TDBGridEhPopupMenuOptions();
    o.DataRowAllowCopy = o.DataColumnAllowCopy = o.DataRowAllowExport = false;
    o.DBGridEhVorendStyle = o.FieldMenuDisplay = o.FieldMenuCustomizable = false;
    grid.BuildPopupMenu();
    // With every group empty the form's item stands alone, without the separator that followed it
    // before.
    EXPECT_EQ(MenuTexts(), QStringList{QStringLiteral("刷新")});
}

// Each own item shows the picture of its option; the form's items keep theirs.
TEST_F(MenuFixture, OwnItemsShowTheirOptionsPictures)
{
    TDBGridEhPopupMenuOptions& o = grid.DBGridEhPopupMenuOptions();
    o.DataRowAllowInsert = o.DataRowAllowEdit = o.DataRowAllowDelete = o.DataRowAllowPost = true;
    grid.DBGridEhOtherOptions().ApplyGridStyle = true;
    // Added before the first build, so the form's item is already in the menu when the grid adds
    // its own.
    grid.PopupMenu()->addAction(new QAction(QStringLiteral("刷新"), &grid));
    grid.BuildPopupMenu();
    QMap<QString, QImage> pictures;
    int own = 0;
    for (QAction* a : OpenMenu()->actions()) {
        if (a->isSeparator())
            continue;
        if (a->text() == QStringLiteral("刷新")) {
            EXPECT_TRUE(a->icon().isNull());
            continue;
        }
        ++own;
        ASSERT_FALSE(a->icon().isNull()) << a->text().toStdString();
        // QIcon has no equality operator, so both icons are rendered at 16 pixels and compared as
        // images.
        const QImage picture = a->icon().pixmap(16).toImage();
        EXPECT_EQ(picture, GridMenuIcon(a->objectName()).pixmap(16).toImage()) << a->text().toStdString();
        // Keyed by object name, so the two copy items fall on one entry: eleven items leave ten
        // pictures.
        pictures.insert(a->objectName(), picture);
    }
    // Four row commands, two copies, the export, the width item, the style entry and the two
    // column entries make 11.
    EXPECT_EQ(own, 11); // both copy items share one option and its picture
    // These are the object names by which GridMenuIcon finds a picture. FDataRowAllowEdit and
    // DataAllowExport are not spelled like the option fields DataRowAllowEdit and
    // DataRowAllowExport, so the strings can't be derived from the fields.
    const QStringList names = {"DataRowAllowInsert", "FDataRowAllowEdit", "DataRowAllowDelete", "DataRowAllowPost",
                               "DataRowAllowCopy", "DataAllowExport", "AutoFitColWidths", "DBGridEhVorendStyle",
                               "FieldMenuDisplay", "FieldMenuCustomizable"};
    EXPECT_EQ(QStringList(pictures.keys()).size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(pictures.contains(names[i])) << names[i].toStdString();
        // Compares each pair once, 45 for ten names, so that two options can't end up with the
        // same picture unnoticed.
        for (int j = i + 1; j < names.size(); ++j)
            EXPECT_NE(pictures[names[i]], pictures[names[j]]) << names[i].toStdString() << " " << names[j].toStdString();
    }
}

TEST_F(MenuFixture, MenuIsNotBuiltWithoutAnOpenDataSet)
{
    // Closed before the menu was opened for the first time. The request must leave the menu empty
    // and still due to be built, so that a later opening with data can fill it.
    ds->Close();
    grid.ShowContextMenu(grid.mapToGlobal(QPoint(20, 40)));
    EXPECT_TRUE(grid.MenuNeedsBuild());
    EXPECT_TRUE(grid.PopupMenu()->actions().isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(MenuFixture, RowCommandsActOnTheDataSet)
{
    TDBGridEhPopupMenuOptions& o = grid.DBGridEhPopupMenuOptions();
    o.DataRowAllowInsert = o.DataRowAllowEdit = o.DataRowAllowDelete = o.DataRowAllowPost = true;
    // The flags are set before this first opening, which builds the menu with the row commands in
    // it.
    OpenMenu();
    ui.answerYes = false;
    Item(QStringLiteral("删除当前行(&D)"))->trigger();
    EXPECT_EQ(ui.questions, QStringList{QStringLiteral("确认要删除当前行吗？")});
    // The question was asked, but answering no leaves all four rows.
    EXPECT_EQ(ds->RecordCount(), 4);
    ui.answerYes = true;
    Item(QStringLiteral("删除当前行(&D)"))->trigger();
    EXPECT_EQ(ds->RecordCount(), 3);
    Item(QStringLiteral("修改数据行(&U)"))->trigger();
    EXPECT_EQ(ds->State(), dsEdit);
    ds->FieldByName("XM")->SetAsString("改");
    Item(QStringLiteral("保存数据行(&S)"))->trigger();
    EXPECT_EQ(ds->State(), dsBrowse);
    Item(QStringLiteral("添加数据行(&I)"))->trigger();
    EXPECT_EQ(ds->State(), dsInsert);
}

TEST_F(MenuFixture, CopyKeepsEmptyValuesInPlaceAndLeavesTheCursor)
{
    ds->SetRecNo(2);
    ds->Edit();
    // Empties the first field and one in the middle, the two places where leaving out an empty
    // value would shift the values after it.
    ds->FieldByName("XH")->Clear();
    ds->FieldByName("XBM")->Clear();
    ds->Post();
    OpenMenu();
    Item(QStringLiteral("复制当前行"))->trigger();
    // The leading tab stands for the empty XH and the double tab after 张三 for the empty XBM. The
    // memo's line break is copied as it is.
    EXPECT_EQ(ui.clipboard, QStringLiteral("\t张三\t\t85\t2008/03/01\t备注\n第二行"));

    grid.SetSelectedIndex(Col("XH"));
    Item(QStringLiteral("复制当前列"))->trigger();
    // Rows are joined by CRLF with none at the end, and the emptied XH of row 2 stays as a blank
    // line, so line numbers still match rows.
    EXPECT_EQ(ui.clipboard, QStringLiteral("1003\r\n\r\n1004\r\n1002"));
    EXPECT_EQ(ds->RecNo(), 2);
}

TEST_F(MenuFixture, ColumnMenuNeverOffersMarkedOrHiddenFields)
{
    // Two ways to keep a field out of the menu: XBM is hidden before the menu is built, while CSRQ
    // stays visible and carries only the tag.
    ds->FieldByName("XBM")->SetVisible(false);
    ds->FieldByName("CSRQ")->SetTag(TDBGridEhVorendEx::HiddenFieldTag);
    OpenMenu();
    QStringList offered;
    for (QAction* a : grid.ColumnMenuItem()->actions())
        if (a->isVisible()) offered << a->text();
    EXPECT_EQ(offered, QStringList({"XH", "XM", "CJ", "BZ"}));
    // Opening the menu put the tag on the hidden XBM, which is how it stays out of the offer from
    // then on.
    EXPECT_EQ(ds->FieldByName("XBM")->Tag(), TDBGridEhVorendEx::HiddenFieldTag);

    // Unticking an item hides its column; marked fields are left alone.
    grid.ColumnMenuItem()->actions()[Col("XM")]->trigger();
    // The action was picked by column number, so the submenu must keep its actions in column
    // order. Triggering it changes the field's Visible, and the grid's column follows.
    EXPECT_FALSE(ds->FieldByName("XM")->Visible());
    EXPECT_TRUE(grid.isColumnHidden(Col("XM")));
    EXPECT_TRUE(ds->FieldByName("CSRQ")->Visible());

    // The column dialog lists the same fields; OK applies, "取消(&C)" changes nothing.
    QStringList listed;
    // The recorder passes the dialog as a plain QDialog. The cast holds only because the command
    // triggered below opens this form.
    ui.modal = [&](QDialog& d) {
        auto& f = static_cast<TFieldMenuCustomizableFrm&>(d);
        listed.clear();
        for (int i = 0; i < f.FieldCount(); ++i) listed << f.CheckListBoxFields->item(i)->text();
        f.ButtonSelect->click();
        f.ButtonCancel->click();
    };
    Item(QStringLiteral("自定义列(&V)..."))->trigger();
    // XM is listed although it is hidden by now: it was hidden through the menu and carries no
    // tag, so the user can bring it back.
    EXPECT_EQ(listed, QStringList({"XH", "XM", "CJ", "BZ"}));
    EXPECT_FALSE(ds->FieldByName("XM")->Visible());
    ui.modal = [](QDialog& d) {
        auto& f = static_cast<TFieldMenuCustomizableFrm&>(d);
        f.ButtonSelect->click();
        // Item 0 is XH. Everything is ticked first and this one cleared, so OK has to show XM
        // again and hide XH in one go, leaving the unlisted XBM hidden.
        f.CheckListBoxFields->item(0)->setCheckState(Qt::Unchecked);
        f.ButtonOk->click();
    };
    Item(QStringLiteral("自定义列(&V)..."))->trigger();
    EXPECT_TRUE(ds->FieldByName("XM")->Visible());
    EXPECT_FALSE(ds->FieldByName("XH")->Visible());
    EXPECT_FALSE(ds->FieldByName("XBM")->Visible());
}

TEST_F(MenuFixture, StyleFileIsWrittenInOrderAndReadWithoutRegardToCase)
{
    const QString file = TDBGridEhVorendEx::StyleFileName();
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The section and keys are spelled in mixed case and stand between two foreign sections,
        // so one file tests both the lookup and the preservation of other content.
        f.write("[Other]\r\nA=1\r\n[dbgridehvorend-base]\r\ntable-backcolor=255\r\nTABLE-Font-Size=14\r\n"
                "TABLE-dgRowLines=0\r\nTABLE-dgColLines=true\r\nTABLE-ROWHEIGHT=30\r\n[Tail]\r\nB=2\r\n");
    }
    grid.LoadStyle(); // ApplyGridStyle is off: the file is not read
    EXPECT_NE(grid.Color(), QColor(Qt::red));

    grid.DBGridEhOtherOptions().ApplyGridStyle = true;
    grid.LoadStyle();
    // The low byte is red, then come green and blue.
    EXPECT_EQ(grid.Color(), QColor(Qt::red)); // 255 is $0000FF: red
    EXPECT_EQ(grid.font().pointSize(), 14);
    EXPECT_FALSE(grid.RowLines());
    EXPECT_FALSE(grid.ColLines()); // only "1" is on
    EXPECT_TRUE(grid.Indicator()); // missing: the default
    EXPECT_EQ(grid.RowHeight(), 30);

    grid.SetColor(QColor(0x12, 0x34, 0x56));
    grid.SaveStyle();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const int at = lines.indexOf(QStringLiteral("[DBGridEhVorend-BASE]"));
    // Only [Other] and A=1 come before it: the section keeps its place, and its name is rewritten
    // in the grid's own spelling.
    ASSERT_EQ(at, 2);
    QStringList keys;
    for (int i = at + 1; i < lines.size() && !lines[i].startsWith('['); ++i) keys << lines[i].section('=', 0, 0);
    EXPECT_EQ(keys.mid(0, 5), QStringList({"TABLE-ROWHEIGHT", "TABLE-BACKCOLOR", "TABLE-TITLECOLOR", "TABLE-BORDERCOLOR",
                                           "TABLE-TITLEFONT-Name"}));
    // The file held five keys, but saving writes the full set.
    EXPECT_EQ(keys.size(), 25);
    EXPECT_EQ(keys.last(), QStringLiteral("TABLE-Flat"));
    // The bytes 12, 34, 56 are stored with red lowest, as 0x563412, and arg() writes that in
    // decimal: 5649426.
    EXPECT_TRUE(lines.contains(QStringLiteral("TABLE-BACKCOLOR=%1").arg(0x563412)));
    EXPECT_EQ(lines.first(), QStringLiteral("[Other]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("B=2")));

    // Through the menu: "OK" saves, "DEFAULT" reloads what is stored.
    ui.modal = [](QDialog& d) {
        auto& s = static_cast<TDBGridEhStyleSetForm&>(d);
        // The recorder calls this function in place of running the dialog, so the dialog has to be
        // shown here.
        s.show();
        s.CB_dgIndicator->setChecked(false);
        s.ButtonOK->click();
    };
    OpenMenu();
    Item(QStringLiteral("表格显示设置"))->trigger();
    EXPECT_FALSE(grid.Indicator());
    ui.modal = [](QDialog& d) {
        auto& s = static_cast<TDBGridEhStyleSetForm&>(d);
        s.show();
        s.ButtonDefault->click();
        s.ButtonCancel->click();
    };
    Item(QStringLiteral("表格显示设置"))->trigger();
    // The built-in default is on, as the first load showed, so an indicator that is off can only
    // come from the file the OK above saved.
    EXPECT_FALSE(grid.Indicator()); // the saved style came back over the defaults
    EXPECT_EQ(grid.Color(), QColor(0x12, 0x34, 0x56));
}

} // namespace grid_menu_tests
