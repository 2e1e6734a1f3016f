#include "core/DataUtils.h"
#include "core/XsTzUtil.h"
#include "core/tests/DataSetFixture.h"

#include <gtest/gtest.h>

#include <QStringList>

// Its own namespace: the test files of a binary are compiled together.
namespace xs_tz_util_tests {

namespace {

enum Kind { Int, Float, MinSec };

void Check(Kind kind, const QString& label, const QString& value, int min, int max)
{
    if (kind == Int) CheckIntValue(label, value, min, max);
    if (kind == Float) CheckFloatValue(label, value, min, max);
    if (kind == MinSec) CheckMinSecValue(label, value, min, max);
}

// A sheet of one data block held in memory; the cell error raises as the import's does.
struct Sheet {
    QList<QStringList> rows;
    QList<int> skipped;
    QString failedAt;
    TTzImportColumns columns()
    {
        TTzImportColumns c;
        c.RowCount = int(rows.size());
        c.FirstRow = 4;
        c.FirstCol = 2;
        c.IsSkipped = [this](int r) { return skipped.contains(r); };
        c.Cell = [this](int r, int col) { return rows[r].value(col); };
        c.SetCell = [this](int r, int col, const QString& t) { rows[r][col] = t; };
        c.Title = [](int col) { return col == 0 ? U("50米跑") : U("1000米跑"); };
        c.RaiseCellError = [this](int row, int col, const QString& message) {
            failedAt = QStringLiteral("%1,%2").arg(row).arg(col);
            throw AppError(message);
        };
        return c;
    }
};

void LoadItems(TClientDataSet& items)
{
    LoadRows(items, {Def(U("CSXM"), ftString, 10), Def(U("MMin"), ftInteger), Def(U("MMax"), ftInteger)},
             {{U("M50"), 5, 20}, {U("M1000"), 180, 600}, {U("TS"), 0, 300}});
}

} // namespace

TEST(XsTzUtil, ValueChecks)
{
    const QString format = U("跑的格式应为\"分'秒\", 在分与秒之间加单引号''' !");
    const QString seconds = U("跑的格式应为\"分'秒\", 秒必须在0到59之间");
    struct Case {
        Kind kind;
        const char* value;
        int min, max;
        QString error; // empty: accepted
    };
    const Case cases[] = {
        {MinSec, "3:25", 0, 300, {}},
        {MinSec, "3'25", 205, 205, {}}, // both separators give 205 seconds
        {MinSec, "325", 0, 1000, format},
        {MinSec, "3'60", 0, 1000, seconds},
        {MinSec, "3'-1", 0, 1000, seconds},
        {MinSec, "a'10", 0, 1000, seconds},
        {MinSec, "5'01", 180, 300, U("跑不能大于300秒且不小于180秒!")},
        {MinSec, "1:2'3", 0, 1000, seconds}, // the ":" separates, and "2'3" is no whole number
        {Int, "12.0", 0, 100, U("跑应是一个不大于100且不小于0的整数!")},
        {Int, "-3", -3, 10, {}},
        {Int, "-3", -2, 10, U("跑应是一个不大于10且不小于-2的整数!")},
        {Int, "", 0, 10, U("跑应是一个不大于10且不小于0的整数!")},
        {Int, "11", 0, 10, U("跑应是一个不大于10且不小于0的整数!")},
        {Float, "8", 5, 20, {}},
        {Float, "5", 5, 20, {}},
        {Float, "20", 5, 20, {}},
        {Float, "20.01", 5, 20, U("跑应是一个不大于20且不小于5的浮点数!")},
        {Float, "8.x", 5, 20, U("跑应是一个不大于20且不小于5的浮点数!")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { Check(c.kind, U("跑"), U(c.value), c.min, c.max); }), c.error) << c.value;
}

TEST(XsTzUtil, ColumnChecksRewriteAndNameTheFirstBadCell)
{
    TClientDataSet items;
    LoadItems(items);
    Sheet sheet;
    sheet.rows = {{U("8.46"), U("3’25\"")}, {U("12"), U("4:05")}, {U("99"), U("x")}, {U(""), U("4''10")}};
    sheet.skipped = {2};
    // The item code is found without regard to case; skipped rows and empty cells are left.
    CheckFloatColumn(items, sheet.columns(), 0, U("m50"));
    EXPECT_EQ(sheet.rows[0][0], U("8.5"));
    EXPECT_EQ(sheet.rows[1][0], U("12.0"));
    EXPECT_EQ(sheet.rows[2][0], U("99"));

    EXPECT_EQ(ErrorOf([&] { CheckMinSecColumn(items, sheet.columns(), 1, U("M1000")); }),
              U("单元格(7,3)1000米跑格式不正确!\r\n应为[分'秒]或[分'秒\"]，秒必须在0到59之间,\r\n"
                "且不能大于600秒或小于180秒"));
    EXPECT_EQ(sheet.failedAt, U("7,3"));
    EXPECT_EQ(sheet.rows[0][1], U("3'25")); // rewritten before the bad cell stays rewritten
    EXPECT_EQ(sheet.rows[1][1], U("4'05"));
    EXPECT_EQ(sheet.rows[3][1], U("410"));  // "''" is dropped, which leaves no separator

    sheet.skipped.clear();
    EXPECT_EQ(ErrorOf([&] { CheckFloatColumn(items, sheet.columns(), 0, U("M50")); }),
              U("单元格(6,2)50米跑格式不正确，应是一个不大于20且不小于5的浮点数!"));
    EXPECT_EQ(ErrorOf([&] { CheckIntColumn(items, sheet.columns(), 0, U("TS")); }),
              U("单元格(4,2)50米跑格式不正确，应是一个不大于300且不小于0的整数!"));

    // An item the table lacks: no range test, but the time is still normalised and its seconds
    // checked, the bounds of the message being 0.
    Sheet unknown;
    unknown.rows = {{U("999"), U("99:59")}, {U(""), U("1'75")}};
    CheckIntColumn(items, unknown.columns(), 0, U("XX"));
    EXPECT_EQ(ErrorOf([&] { CheckMinSecColumn(items, unknown.columns(), 1, U("XX")); }),
              U("单元格(5,3)1000米跑格式不正确!\r\n应为[分'秒]或[分'秒\"]，秒必须在0到59之间,\r\n"
                "且不能大于0秒或小于0秒"));
    EXPECT_EQ(unknown.rows[0][1], U("99'59"));
}

} // namespace xs_tz_util_tests
