// The grid print preview takes what the grid shows: its shown columns in screen order, their
// titles as levels when the grid uses multi-line titles, their widths, and every row.
#include "platform/grid/DBGridEh.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/tests/GridFixtures.h"
#include "platform/grid/PrintDBGridEh.h"

#include <QHeaderView>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace print_grid_tests {

TEST(PrintDBGridEh, PrintsTheShownColumnsInScreenOrderWithTheirTitles)
{
    auto ds = MakeStudents();
    TDataSource source{ds.get()};
    TDBGridEh grid;
    grid.SetDataSource(&source);
    const auto col = [&](const char* f) { return grid.Model()->ColumnOfField(QLatin1String(f)); };
    grid.Column(col("CJ"))->Title.Caption = QStringLiteral("成绩|总分");
    grid.Column(col("BZ"))->Visible = false;
    grid.ColumnsChanged();
    grid.setColumnWidth(col("XM"), 96);
    grid.horizontalHeader()->moveSection(grid.horizontalHeader()->visualIndex(col("XM")), 0);

    TPrintDBGridEh print;
    print.DBGridEh = &grid;
    print.Title = QStringLiteral("学生列表");
    const std::vector<TGridPrintColumn> columns = print.Columns();
    QStringList fields;
    for (const TGridPrintColumn& c : columns) fields << c.FieldName;
    EXPECT_EQ(fields, (QStringList{"XM", "XH", "XBM", "CJ", "CSRQ"}));
    EXPECT_EQ(columns[0].Width, qRound(96 * 254.0 / grid.logicalDpiX()));

    TPreparedReport report;
    grid.SetUseMultiTitle(false);
    ASSERT_TRUE(print.Build(report));
    QStringList texts;
    for (const TPreparedObject& o : report.Pages[0].Objects) texts << o.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("成绩|总分")));
    grid.SetUseMultiTitle(true);
    ASSERT_TRUE(print.Build(report));
    texts.clear();
    for (const TPreparedObject& o : report.Pages[0].Objects) texts << o.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("成绩")) && texts.contains(QStringLiteral("总分")));
    EXPECT_TRUE(texts.contains(QStringLiteral("学生列表")));
    EXPECT_TRUE(texts.contains(QStringLiteral("赵六")));
    EXPECT_FALSE(texts.contains(QStringLiteral("备注\n第二行"))); // the hidden column

    ds->Close();
    EXPECT_FALSE(print.Build(report));
    EXPECT_EQ(report.PageCount(), 0);
}

} // namespace print_grid_tests
