// A list's columns as described: which cells the user may change, with and without a tick column.
#include "core/TickColumn.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace grid_columns_tests {

using teqa::ColumnDesc;
using teqa::ColumnKind;

// Two students on a list made on the client, the tick first.
class GridColumns : public testing::Test {
protected:
    void SetUp() override
    {
        // The fields must be defined before CreateDataSet builds the table from them.
        AddTickField(Students.FieldDefs());
        Students.FieldDefs().Add(QStringLiteral("XM"), ftString, 30);
        Students.FieldDefs().Add(QStringLiteral("BNBH"), ftString, 10);
        Students.CreateDataSet();
        for (const char* name : {"张三", "李四"}) {
            Students.Append();
            SetTicked(Students, false);
            Students.FieldByName(QStringLiteral("XM"))->SetAsString(QString::fromUtf8(name));
            Students.Post();
        }
        // Makes the two appended rows the original state, so the change count starts at zero and a
        // later count speaks only of what the test did.
        Students.MergeChangeLog();
        Students.First();
    }

    // The tester checks the model's consistency whenever it signals a change, so it is attached
    // before columns and source are set. Each call replaces the previous tester.
    void Watch(TDBGridEh* grid) { Tester = std::make_unique<QAbstractItemModelTester>(grid->Model()); }

    // The fields whose cells take input in the grid's first row, in column order.
    static QStringList Editable(const TDBGridEh& grid)
    {
        // A cell counts if it takes text or a tick, since the tick column is checkable and need
        // not be editable.
        QStringList fields;
        for (int c = 0; c < grid.ColumnCount(); ++c)
            if (grid.Model()->flags(grid.Model()->index(0, c)) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
                fields << grid.Column(c)->FieldName;
        return fields;
    }

    TClientDataSet Students;
    // Holds a pointer to Students, so it is declared after it and destroyed before it.
    TDataSource Source{&Students};
    std::unique_ptr<QAbstractItemModelTester> Tester;
};

// Columns are given as field, caption, width and kind; whatever a row leaves out keeps its
// default.
struct TEditCase {
    const char* Name;
    std::vector<ColumnDesc> Columns;
    QStringList Editable;
};

TEST_F(GridColumns, ATickColumnLeavesOnlyItselfAndTheColumnsMarkedEditableOpenToInput)
{
    const auto tick = teqa::tickColumn();
    const std::vector<TEditCase> cases = {
        {"tick only", {tick, {"XM", "姓名"}, {"BNBH", "班内编号"}}, {QStringLiteral("SELECT")}},
        {"tick and an editable column", {tick, {"XM", "姓名", -1, ColumnKind::Editable}, {"BNBH"}},
         {QStringLiteral("SELECT"), QStringLiteral("XM")}},
        {"no tick: as the fields allow", {{"XM"}, {"BNBH"}}, {QStringLiteral("XM"), QStringLiteral("BNBH")}},
        {"no tick, one column read-only", {{"XM"}, {"BNBH", "", -1, ColumnKind::ReadOnly}}, {QStringLiteral("XM")}},
        {"the tick read-only as any column", {{"SELECT", "", -1, ColumnKind::ReadOnly}, {"XM"}}, {QStringLiteral("XM")}},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case runs in both orders, because the result must not depend on whether the grid
        // already had a source when its columns were described.
        for (bool sourceFirst : {false, true}) {
            SCOPED_TRACE(sourceFirst ? "source set before the columns" : "columns before the source");
            TDBGridEh grid;
            Watch(&grid);
            if (sourceFirst)
                grid.SetDataSource(&Source); // automatic columns first, which the described ones replace
            teqa::buildColumns(&grid, c.Columns);
            // Where the source was set earlier, setting it again must keep the described columns;
            // the count below would show automatic ones coming back.
            grid.SetDataSource(&Source);
            ASSERT_EQ(grid.ColumnCount(), int(c.Columns.size()));
            EXPECT_EQ(Editable(grid), c.Editable);
        }
    }
}

// Stricter than the plain grid above: without a tick column or an editable mark a list takes no
// input at all, where the plain grid follows its fields. A SELECT column described without the
// tick kind counts as ordinary.
TEST_F(GridColumns, AListTakesInputOnlyInItsTickAndTheColumnsMarkedEditable)
{
    const std::vector<TEditCase> cases = {
        {"tick", {teqa::tickColumn(40), {"XM"}, {"BNBH"}}, {QStringLiteral("SELECT")}},
        {"an editable column", {{"SELECT"}, {"XM"}, {"BNBH", "", -1, ColumnKind::Editable}}, {QStringLiteral("BNBH")}},
        {"neither", {{"SELECT"}, {"XM"}, {"BNBH"}}, {}},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TDBGridEhVorendEx> grid(teqa::newListGrid("dbgList", c.Columns, &Source));
        Watch(grid.get());
        EXPECT_EQ(Editable(*grid), c.Editable);
        // Column 0 must keep the described width: 40 for the tick in the first case, the default
        // in the other two.
        EXPECT_EQ(grid->Column(0)->Width, c.Columns[0].Width);
    }
}

TEST_F(GridColumns, AReadOnlyColumnRefusesAnEditAndTickingSetsWhatTickedReads)
{
    TDBGridEh grid;
    Watch(&grid);
    teqa::buildColumns(&grid, {teqa::tickColumn(), {"XM", "姓名"}, {"BNBH", "班内编号", -1, ColumnKind::Editable}});
    grid.SetDataSource(&Source);
    TDataSetModel& model = *grid.Model();

    // Model rows count from 0 and record numbers from 1, so row 1 is record 2, 李四. The refusal
    // must leave both the value and the browse state untouched.
    EXPECT_FALSE(model.setData(model.index(1, 1), QStringLiteral("王五"), Qt::EditRole));
    Students.SetRecNo(2);
    EXPECT_EQ(FieldText(Students, "XM"), QStringLiteral("李四"));
    EXPECT_EQ(Students.State(), dsBrowse);

    EXPECT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    Students.SetRecNo(2);
    EXPECT_TRUE(Ticked(Students));
    Students.SetRecNo(1);
    EXPECT_FALSE(Ticked(Students));
    // The cursor now stands on record 1, which is unticked, so the model must be reading the row
    // asked for and not the current record.
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // A tick is the client's own mark: nothing to save.
    EXPECT_EQ(Students.ChangeCount(), 0);

    EXPECT_TRUE(model.setData(model.index(0, 2), QStringLiteral("07"), Qt::EditRole));
    // Posts the edit that setData may have left pending, so the value is read from the stored
    // record.
    Students.CheckBrowseMode();
    EXPECT_EQ(FieldText(Students, "BNBH"), QStringLiteral("07"));
}

} // namespace grid_columns_tests
