// Grid print: multi-level titles, repeated headers, page numbers, the choice of landscape.
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/GridPrint.h"
#include "platform/report/tests/ReportFixtures.h"

#include "platform/report/ReportRender.h"

#include <QFontMetricsF>
#include <QSet>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace grid_print_tests {

namespace {

// A statistics layout: school name, number, and counts under three-level titles.
struct Stats {
    std::unique_ptr<TClientDataSet> data;
    std::vector<TGridPrintColumn> columns;

    // Builds the given number of rows in memory. The columns carry no width, so the builder
    // chooses one unless a test sets it.
    explicit Stats(int rows)
    {
        QList<TFieldDef> fields{{"BHNAME", ftString, 20}, {"BH", ftInteger}};
        for (int i = 1; i <= 6; ++i) fields.append({QStringLiteral("X%1").arg(i), ftInteger});
        QList<QVariantList> values;
        for (int r = 1; r <= rows; ++r) {
            // The number is padded to three digits, so the name of row 7 is 学校007 and has five
            // characters for up to 999 rows. The page test picks out data rows by that length.
            QVariantList row{QStringLiteral("学校%1").arg(r, 3, 10, QLatin1Char('0')), r};
            // Gives counts that can be traced to their cell: row 1 holds 11 to 16, and X6 of row 3
            // is 36.
            for (int i = 1; i <= 6; ++i) row << r * 10 + i;
            values << row;
        }
        data = MakeDataSet(fields, values);
        // The bar separates title levels, and neighbouring columns with the same upper text share
        // one header cell: 班数 covers X2 to X4, 在校学生数 covers X5 and X6. 学校 has a single level and
        // 班数|计|2 has three, so the header is three levels high.
        columns = {{"BHNAME", QStringLiteral("学校")},
                   {"BH", QStringLiteral("编号")},
                   {"X1", QStringLiteral("校数|1")},
                   {"X2", QStringLiteral("班数|计|2")},
                   {"X3", QStringLiteral("班数|一|3")},
                   {"X4", QStringLiteral("班数|二|4")},
                   {"X5", QStringLiteral("在校学生数|计|5")},
                   {"X6", QStringLiteral("在校学生数|一|6")}};
    }
};

// Returns the first object whose whole text matches, or null. The pointer leads into the page's
// own list, so it holds only while that list is unchanged. Where a text occurs twice, as 计 does,
// the order of the objects decides which one is found.
const TPreparedObject* Find(const TPreparedPage& page, const QString& text)
{
    for (const TPreparedObject& o : page.Objects)
        if (o.Text == text) return &o;
    return nullptr;
}

} // namespace

TEST(GridPrint, MultiLevelHeadersRepeatOnEveryPageOverAllRowsOnce)
{
    Stats stats(200);
    // Starting away from the first row tests two things: the print must still begin with row 1,
    // and it must return the cursor to 17.
    stats.data->SetRecNo(17);
    TGridPrintOptions options;
    options.Title = QStringLiteral("小学校数、班数");
    options.Unit = QStringLiteral("单位：示范县教育局");
    options.Date = QStringLiteral("日期：2009/03/05");
    TPreparedReport report;
    BuildGridReport(report, *stats.data, stats.columns, options);

    // Requires several pages, so that the loop below really checks repeated headers and rows
    // carried over page breaks.
    ASSERT_GT(report.PageCount(), 3);
    EXPECT_EQ(stats.data->RecNo(), 17); // the cursor is put back
    const TPreparedPage& first = report.Pages[0];
    EXPECT_FALSE(first.Landscape);
    const TPreparedObject* school = Find(first, QStringLiteral("学校"));
    const TPreparedObject* classes = Find(first, QStringLiteral("班数"));
    const TPreparedObject* total = Find(first, QStringLiteral("计"));
    // The texts 1, 2 and 4 also occur as numbers in the BH column, so this depends on header cells
    // coming before data rows in the page's objects.
    const TPreparedObject* one = Find(first, QStringLiteral("1"));
    const TPreparedObject* two = Find(first, QStringLiteral("2"));
    const TPreparedObject* four = Find(first, QStringLiteral("4"));
    ASSERT_TRUE(school && classes && total && one && two && four);
    // "班数" spans its three columns; a one-level title spans all three levels; "校数|1" two.
    EXPECT_EQ(classes->X, two->X);
    EXPECT_EQ(classes->X + classes->W, four->X + four->W);
    EXPECT_EQ(school->Y, classes->Y);
    EXPECT_EQ(school->Y + school->H, two->Y + two->H);
    // Coordinates are whole numbers, so the added 1 lets the two cells touch while still ruling
    // out an overlap.
    EXPECT_LT(classes->Y + classes->H, total->Y + 1);
    EXPECT_EQ(one->Y + one->H, two->Y + two->H);
    // 校数|1 has two levels in a header of three, so its lower cell takes the height left over and
    // is taller than the cell of 2.
    EXPECT_GT(one->H, two->H);

    // Both counters run on across the pages, so a row lost or printed twice at a page break shows
    // up as a jump in the numbers.
    int rows = 0, lastRow = 0;
    for (int p = 0; p < report.PageCount(); ++p) {
        const TPreparedPage& page = report.Pages[size_t(p)];
        // Title and headers at the same place on every page, the page number at its foot.
        ASSERT_TRUE(Find(page, options.Title));
        const TPreparedObject* header = Find(page, QStringLiteral("班数"));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->Y, classes->Y);
        // The unit and the date between the title and the table, at the table's two edges.
        const TPreparedObject* unit = Find(page, options.Unit);
        const TPreparedObject* date = Find(page, options.Date);
        ASSERT_TRUE(unit && date);
        EXPECT_GT(unit->Y, Find(page, options.Title)->Y);
        // The table's top edge is taken from the first page, which also requires later pages to
        // start their table no higher than the unit line allows.
        EXPECT_LE(unit->Y + unit->H, school->Y);
        EXPECT_EQ(unit->Y, date->Y);
        EXPECT_EQ(unit->X, school->X);
        EXPECT_EQ(unit->HAlign, THAlign::Left);
        EXPECT_EQ(date->HAlign, THAlign::Right);
        // 在校学生数 covers the last two columns, so its right edge is the right edge of the table.
        EXPECT_EQ(date->X + date->W, Find(page, QStringLiteral("在校学生数"))->X + Find(page, QStringLiteral("在校学生数"))->W);
        EXPECT_TRUE(Find(page, QStringLiteral("第 %1 页  共 %2 页").arg(p + 1).arg(report.PageCount())));
        for (const TPreparedObject& o : page.Objects) {
            // Keeps the school names of the data rows and passes over the header 学校, which has two
            // characters instead of five.
            if (!o.Text.startsWith(QStringLiteral("学校")) || o.Text.size() != 5) continue;
            // Dropping the two leading characters leaves the row number: 学校017 gives 17.
            const int n = o.Text.mid(2).toInt();
            EXPECT_EQ(n, lastRow + 1);
            EXPECT_GT(o.Y, header->Y);
            // Coordinates are in 0.1 mm, so rows must end at least 10 mm above the lower edge of
            // the paper.
            EXPECT_LE(o.Y + o.H, page.Height() - 100);
            lastRow = n;
            ++rows;
        }
    }
    // Together with the unbroken numbering above, the count shows that the 200 rows were printed
    // once and in order.
    EXPECT_EQ(rows, 200);
    // Numbers stand to the right, texts to the left.
    const TPreparedObject* value = Find(report.Pages[0], QStringLiteral("11"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->HAlign, THAlign::Right);
    EXPECT_EQ(Find(report.Pages[0], QStringLiteral("学校001"))->HAlign, THAlign::Left);
}

TEST(GridPrint, TurnsThePaperOnlyWhenTheColumnsNeedItAndShrinksWhatStillDoesNotFit)
{
    Stats stats(3);
    struct Case {
        int width;      // of each of the 8 columns, 0.1 mm
        bool landscape;
        bool shrunk;
    };
    // The asked widths add up to 1600, 2400 and 4000, and the table may take the page width less
    // 200. The first fits the upright page, the second needs the turned one, and the third is too
    // wide even there and must be shrunk.
    for (const Case& c : {Case{200, false, false}, Case{300, true, false}, Case{500, true, true}}) {
        for (TGridPrintColumn& col : stats.columns) col.Width = c.width;
        TPreparedReport report;
        BuildGridReport(report, *stats.data, stats.columns);
        ASSERT_EQ(report.PageCount(), 1);
        const TPreparedPage& page = report.Pages[0];
        EXPECT_EQ(page.Landscape, c.landscape) << c.width;
        const TPreparedObject* firstCell = Find(page, QStringLiteral("学校001"));
        const TPreparedObject* lastCell = Find(page, QStringLiteral("36"));
        ASSERT_TRUE(firstCell && lastCell);
        // Measured from the left edge of the first column to the right edge of the last; 36 is X6
        // in row 3, 3 * 10 + 6.
        const int tableWidth = lastCell->X + lastCell->W - firstCell->X;
        EXPECT_LE(tableWidth, page.Width() - 200) << c.width;
        // Compares two truth values: the table must have exactly the asked width when nothing is
        // shrunk, and a different one when it is.
        EXPECT_EQ(tableWidth == 8 * c.width, !c.shrunk) << c.width;
    }
}

TEST(GridPrint, AListOfNumbersWrapsBetweenItsItemsInsteadOfRunningPastTheCell)
{
    QStringList numbers;
    // Gives 24 numbers of nine digits; with the 23 commas the joined text has 239 characters,
    // which fits the field's 400.
    for (int i = 0; i < 24; ++i) numbers << QString::number(224701230 + i);
    const auto data = MakeDataSet({{"XM", ftString, 20}, {"TSKSLB", ftString, 400}},
                                  {{QStringLiteral("一"), numbers[0]}, {QStringLiteral("全部"), numbers.join(u',')}});
    TPreparedReport report;
    BuildGridReport(report, *data, {{"XM", QStringLiteral("科目"), 200}, {"TSKSLB", QStringLiteral("特殊考生列表"), 500}});
    ASSERT_EQ(report.PageCount(), 1);
    // The first row holds a single number, and its height serves as the measure of one line.
    const TPreparedObject* one = Find(report.Pages[0], numbers[0]);
    const TPreparedObject* all = nullptr;
    for (const TPreparedObject& o : report.Pages[0].Objects)
        if (o.Text.startsWith(numbers[0] + u',')) all = &o;
    // The long cell was found by the first number followed by a comma, which the cell with the
    // single number cannot match.
    ASSERT_TRUE(one && all);
    QString shown = all->Text;
    // U+200B is the zero-width space, an invisible place where a line may break. It is removed
    // from a copy of the text, so the comparison covers only the visible characters.
    EXPECT_EQ(shown.remove(QChar(0x200B)), numbers.join(u',')) << "every number printed, none cut";
    // 24 numbers of 9 digits need several lines in 50 mm; as one word the row kept one line's height.
    EXPECT_GT(all->H, 3 * one->H);
}

// A query list of many columns: numbers of 18 digits and dates are never cut at a cell's edge.
// Where the columns do not fit one page width even in the smallest font, they go over several
// widths, each part over every row and starting with the first column; a few columns still shrink
// onto one page as before.
TEST(GridPrint, EveryValuePrintsWholeTheColumnsGoingOverSeveralWidthsWhereNeeded)
{
    // Eight columns must end up on one page, while 46 must be split into parts.
    for (const int columnCount : {8, 46}) {
        SCOPED_TRACE(columnCount);
        QList<TFieldDef> fields{{"XM", ftString, 30}};
        std::vector<TGridPrintColumn> columns{{"XM", QStringLiteral("姓名"), 150}};
        for (int i = 1; i < columnCount; ++i) {
            fields.append({QStringLiteral("F%1").arg(i), ftString, 21});
            // As narrow as the query grid shows them.
            columns.push_back({QStringLiteral("F%1").arg(i), QStringLiteral("学籍主号%1").arg(i), 120});
        }
        QList<QVariantList> values;
        // The checks below take one page for one part, so the row count has to stay low enough for
        // a part to fit on a single page.
        for (int r = 0; r < 19; ++r) {
            QVariantList row{QStringLiteral("学生%1").arg(r)};
            // Odd columns get 16 fixed digits and a two-digit ending, 18 digits in all; even
            // columns get a date of ten characters.
            for (int i = 1; i < columnCount; ++i) row << (i % 2 ? QStringLiteral("4701022017030112%1").arg(r % 10, 2, 10, QLatin1Char('0'))
                                                                : QStringLiteral("2017-03-01"));
            values << row;
        }
        const auto data = MakeDataSet(fields, values);
        TPreparedReport report;
        TGridPrintOptions options;
        options.Title = QStringLiteral("学生基本信息");
        BuildGridReport(report, *data, columns, options);

        QSet<QString> titles;
        int firstColumnCells = 0;
        for (const TPreparedPage& page : report.Pages) {
            EXPECT_TRUE(page.Landscape);
            for (const TPreparedObject& o : page.Objects) {
                if (o.Kind != TPreparedKind::Text) continue;
                titles.insert(o.Text);
                // The comparison adds 0 or 1. Student names begin with 学生, and so does the report
                // title, which the second condition leaves out.
                firstColumnCells += o.Text.startsWith(QStringLiteral("学生")) && !o.Text.startsWith(QStringLiteral("学生基本"));
                if (o.Text.startsWith(QStringLiteral("4701")) || o.Text == QStringLiteral("2017-03-01")) {
                    // At 254 dots to the inch one pixel is 0.1 mm, so the measured width is in the
                    // same unit as the cell's W. The padding counts twice, once for each side, and
                    // the half unit below allows for rounding.
                    const double width = QFontMetricsF(ReportQFont(report.Font(o.Font), 254)).horizontalAdvance(o.Text) + 2 * kTextPaddingX;
                    EXPECT_LE(width, o.W + 0.5) << o.Text.toStdString() << " cut in a cell of " << o.W;
                }
                EXPECT_LE(o.X + o.W, page.Width()) << o.Text.toStdString();
            }
        }
        for (int i = 1; i < columnCount; ++i) EXPECT_TRUE(titles.contains(QStringLiteral("学籍主号%1").arg(i))) << i;
        if (columnCount == 8) {
            EXPECT_EQ(report.PageCount(), 1);
            EXPECT_EQ(firstColumnCells, 19);
        } else {
            ASSERT_GT(report.PageCount(), 1);
            // The name column is repeated in each part, so 19 rows on every page give 19 times the
            // page count.
            EXPECT_EQ(firstColumnCells, 19 * report.PageCount()) << "each part starts with the names";
            EXPECT_TRUE(titles.contains(QStringLiteral("学生基本信息（第1/%1部分）").arg(report.PageCount())));
            // Both places take the same number, so this is the text of the last page: the
            // numbering runs through the parts and does not restart.
            EXPECT_TRUE(titles.contains(QStringLiteral("第 %1 页  共 %1 页").arg(report.PageCount())));
        }
    }
}

TEST(GridPrint, WithoutMultiTitlesABarIsText)
{
    Stats stats(1);
    TGridPrintOptions options;
    // With levels switched off the title is not split, so the bar is printed as part of the text.
    options.MultiTitle = false;
    TPreparedReport report;
    BuildGridReport(report, *stats.data, stats.columns, options);
    EXPECT_TRUE(Find(report.Pages[0], QStringLiteral("班数|计|2")));
    // A column whose field is not in the dataset must make the builder throw instead of printing
    // an empty column.
    stats.columns.push_back({"NOPE", QString()});
    EXPECT_THROW(BuildGridReport(report, *stats.data, stats.columns, options), AppError);
}

} // namespace grid_print_tests
