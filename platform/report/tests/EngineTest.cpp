// The engine: bands over data slots, page breaks, groups and totals, padding rows, columns,
// keep-together, stretching, overprint and variables.
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/tests/ReportFixtures.h"

#include "platform/report/ReportRender.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <QImage>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace engine_tests {

namespace {

// Collects the non-empty plain texts of one page, or of the whole report when page is -1. The
// order is that in which the objects are stored, which the exact list comparisons below rely on.
// Blank cells of padding rows leave no entry, and rich text is skipped because it has its own
// kind.
QStringList Texts(const TPreparedReport& r, int page = -1)
{
    QStringList out;
    for (int p = 0; p < r.PageCount(); ++p) {
        if (page >= 0 && p != page) continue;
        for (const TPreparedObject& o : r.Pages[size_t(p)].Objects)
            if (o.Kind == TPreparedKind::Text && !o.Text.isEmpty()) out << o.Text;
    }
    return out;
}

// Returns the first object, in page order, whose whole text equals the argument, so a search for
// 学生1 does not stop at 学生10. The result points into the report's own object list and holds while
// that list is unchanged. On a miss it returns null and leaves *page as it was.
const TPreparedObject* FindText(const TPreparedReport& r, const QString& text, int* page = nullptr)
{
    for (int p = 0; p < r.PageCount(); ++p)
        for (const TPreparedObject& o : r.Pages[size_t(p)].Objects)
            if (o.Kind == TPreparedKind::Text && o.Text == text) {
                if (page) *page = p;
                return &o;
            }
    return nullptr;
}

// Builds count rows with predictable values: row 7 is S007, 学生7, 一班, 67. Odd rows belong to 一班 and
// even ones to 二班. The score is 60 plus i modulo 40, so it stays between 60 and 99 and repeats
// every 40 rows. A count of 0 gives an open data set without rows.
std::unique_ptr<TClientDataSet> Students(int count)
{
    QList<QVariantList> rows;
    for (int i = 1; i <= count; ++i)
        rows << QVariantList{QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("学生%1").arg(i),
                             i % 2 ? QStringLiteral("一班") : QStringLiteral("二班"), 60 + i % 40};
    return MakeDataSet({{"XH", ftString, 21}, {"XM", ftString, 30}, {"BJMC", ftString, 20}, {"CJ", ftInteger}}, rows);
}

// Holds the slots and the result of one run. The tests assign the data sets, and link them where
// needed, before calling Prepare, then read out. Assign gets raw pointers, so the data sets stay
// owned by the test, which declares them ahead of this object so that they outlive it.
struct Prepared {
    TReportDataSets data;
    TPreparedReport out;
    void Prepare(const TReportTemplate& t, TReportEngine::TGetValue getValue = {})
    {
        // Each call makes its own engine, so a second Prepare on the same object starts without
        // the callback of the first.
        TReportEngine engine(t, data);
        // A fixed day makes the text printed for [Date] predictable: 2024/09/01.
        engine.SetToday(QDate(2024, 9, 1));
        // An empty callback is not installed, which leaves variables to the template alone.
        if (getValue) engine.SetGetValue(getValue);
        engine.Prepare(out);
    }
};

// Lengths are in tenths of a millimetre. A hundred rows of 60 need 6000 units, while a page offers
// 2770 between its margins, so the roster has to break, and each break must bring the column
// header back through reprintOnNewPage.
TEST(ReportEngine, RosterBreaksPagesAndRepeatsItsHeader)
{
    auto students = Students(100);
    Prepared run;
    run.data.Assign({students.get()});
    run.Prepare(PageTemplate(QStringLiteral(
        "<Band kind=\"ReportTitle\" height=\"150\"><Memo width=\"1900\" height=\"100\" size=\"16\">新生名册</Memo></Band>"
        "<Band kind=\"PageHeader\" height=\"50\"><Memo width=\"1000\" height=\"50\">[Date]</Memo></Band>"
        "<Band kind=\"MasterData\" name=\"Master\" dataset=\"cdsMaster\" height=\"60\" outline=\"[cdsMaster.XM]\">"
        "  <Band kind=\"Header\" height=\"60\" reprintOnNewPage=\"1\"><Memo width=\"300\" height=\"60\" frame=\"ltrb\">姓名</Memo></Band>"
        "  <Memo width=\"100\" height=\"60\" frame=\"ltrb\">[Line]</Memo>"
        "  <Memo left=\"100\" width=\"300\" height=\"60\" frame=\"ltrb\">[cdsMaster.XM]</Memo>"
        "  <Band kind=\"Footer\" height=\"60\"><Memo width=\"600\" height=\"60\">共[COUNT(Master)]人</Memo></Band>"
        "</Band>"
        "<Band kind=\"PageFooter\" height=\"50\"><Memo width=\"1000\" height=\"50\">第[Page]页 共[TotalPages]页</Memo></Band>")));

    const TPreparedReport& r = run.out;
    // Must hold before the second page is read below, hence an assertion that ends the test.
    ASSERT_GE(r.PageCount(), 2);
    // The title only on the first page; header and page footer on every page.
    EXPECT_EQ(Texts(r, 0).count(QStringLiteral("新生名册")), 1);
    EXPECT_EQ(Texts(r, 1).count(QStringLiteral("新生名册")), 0);
    for (int p = 0; p < r.PageCount(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(Texts(r, p).contains(QStringLiteral("姓名")));
        // The total stands on the first page too, although it is known only once the last page has
        // been laid out.
        EXPECT_TRUE(Texts(r, p).contains(QStringLiteral("第%1页 共%2页").arg(p + 1).arg(r.PageCount())));
        EXPECT_TRUE(Texts(r, p).contains(QStringLiteral("2024/09/01")));
        // No object may reach below 2870: the page height of 2970 less the bottom margin of 100.
        for (const TPreparedObject& o : r.Pages[size_t(p)].Objects) EXPECT_LE(o.Y + o.H, 2970 - 100);
    }
    // Every student once, in order, numbered by Line; the footer counts them.
    int page = -1;
    // page receives the index of the page with the last student; the outline check at the end
    // compares against it.
    ASSERT_TRUE(FindText(r, QStringLiteral("学生100"), &page));
    EXPECT_EQ(page, r.PageCount() - 1);
    const QStringList all = Texts(r);
    // Exactly one text lies between the first two names, the Line number of the second row: 学生1,
    // 2, 学生2.
    EXPECT_EQ(all.indexOf(QStringLiteral("学生1")) + 1, all.indexOf(QStringLiteral("学生2")) - 1);
    // This is the Line number of the last row, which shows that numbering runs on across page
    // breaks instead of restarting.
    EXPECT_TRUE(all.contains(QStringLiteral("100")));
    EXPECT_TRUE(all.contains(QStringLiteral("共100人")));
    // One outline entry per row, on the row's page.
    ASSERT_EQ(r.Outline.size(), 100u);
    EXPECT_EQ(r.Outline.back().Text, QStringLiteral("学生100"));
    EXPECT_EQ(r.Outline.back().Page, page);
}

// Separates a slot that has no data set (cdsDetail5, as two are assigned) from one that is open
// but has no rows (cdsDetail). printIfEmpty with a rowCount brings out blank rows for the open
// slot, yet has no effect on the closed one. Without printIfEmpty the empty slot prints nothing,
// its header included.
TEST(ReportEngine, ClosedAndEmptySlotsPrintNothingUnlessAskedToPadBlankRows)
{
    auto students = Students(2);
    auto empty = Students(0);
    Prepared run;
    run.data.Assign({students.get(), empty.get()});
    run.Prepare(PageTemplate(QStringLiteral(
        "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"60\">"
        "  <Memo width=\"300\" height=\"60\">[cdsMaster.XM]</Memo>"
        "  <Band kind=\"DetailData\" dataset=\"cdsDetail5\" height=\"60\" printIfEmpty=\"1\" rowCount=\"3\">"
        "    <Band kind=\"Header\" height=\"60\"><Memo width=\"300\" height=\"60\">关闭的数据集</Memo></Band>"
        "    <Memo width=\"300\" height=\"60\" frame=\"ltrb\">x</Memo></Band>"
        "  <Band kind=\"DetailData\" dataset=\"cdsDetail\" height=\"60\">"
        "    <Band kind=\"Header\" height=\"60\"><Memo width=\"300\" height=\"60\">空而不打印</Memo></Band>"
        "    <Memo width=\"300\" height=\"60\">y</Memo></Band>"
        "  <Band kind=\"DetailData\" dataset=\"cdsDetail\" height=\"60\" printIfEmpty=\"1\" rowCount=\"4\">"
        "    <Memo name=\"cell\" left=\"0\" width=\"300\" height=\"60\" frame=\"ltrb\">成绩[cdsDetail.CJ]</Memo>"
        "    <Line left=\"0\" top=\"60\" width=\"300\" height=\"0\"/></Band>"
        "</Band>")));
    const QStringList texts = Texts(run.out);
    EXPECT_FALSE(texts.contains(QStringLiteral("关闭的数据集")));
    EXPECT_FALSE(texts.contains(QStringLiteral("x")));
    EXPECT_FALSE(texts.contains(QStringLiteral("空而不打印")));
    // The texts are joined so that the literal part of 成绩[cdsDetail.CJ] is found even if some
    // value followed it.
    EXPECT_FALSE(texts.join(QString()).contains(QStringLiteral("成绩")));
    // Four blank ruled rows under each of the two students: frames and lines, no text.
    int framed = 0, lines = 0;
    for (const TPreparedObject& o : run.out.Pages[0].Objects) {
        if (o.Kind == TPreparedKind::Text && o.Frame.Any()) {
            // A padding row blanks the whole memo, the fixed words around the field as well as the
            // field.
            EXPECT_TRUE(o.Text.isEmpty());
            ++framed;
        }
        if (o.Kind == TPreparedKind::Line) ++lines;
    }
    // Two students times four blank rows make 8. The closed band's memo is framed too, so its
    // three rows per student would raise this count if they were printed.
    EXPECT_EQ(framed, 8);
    EXPECT_EQ(lines, 8);
}

// Each master row must get exactly five detail lines, whatever number of rows it owns. Real rows
// come first and blank framed ones fill the rest.
TEST(ReportEngine, FixedRowCountPadsTheRowsOfEachMaster)
{
    auto master = MakeDataSet({{"XH", ftString, 5}}, {{QStringLiteral("A")}, {QStringLiteral("B")}});
    auto detail = MakeDataSet({{"XH", ftString, 5}, {"KC", ftString, 10}},
                              {{QStringLiteral("A"), QStringLiteral("语文")}, {QStringLiteral("A"), QStringLiteral("数学")},
                               {QStringLiteral("B"), QStringLiteral("英语")}});
    Prepared run;
    run.data.Assign({master.get(), detail.get()});
    // Slot 1 is cdsDetail. The link on XH restricts it to the rows of the current master, so A
    // sees two courses and B one.
    run.data.LinkDetail(run.data.Slot(1), QStringLiteral("XH"), QStringLiteral("XH"));
    run.Prepare(PageTemplate(QStringLiteral(
        "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"50\" startNewPage=\"1\">"
        "  <Memo width=\"300\" height=\"50\">[cdsMaster.XH]</Memo>"
        "  <Band kind=\"DetailData\" dataset=\"cdsDetail\" height=\"50\" rowCount=\"5\">"
        "    <Memo width=\"300\" height=\"50\" frame=\"ltrb\">[Line].[cdsDetail.KC]</Memo></Band>"
        "</Band>")));
    ASSERT_EQ(run.out.PageCount(), 2); // a new page per master row
    // Counts the detail lines of a page, filled or blank, by their frames. The master's memo has
    // no frame and so does not count.
    const auto rows = [&](int page) {
        int n = 0;
        for (const TPreparedObject& o : run.out.Pages[size_t(page)].Objects) n += o.Frame.Any() ? 1 : 0;
        return n;
    };
    // Page one has two courses and three blank lines, page two one course and four blank lines.
    EXPECT_EQ(rows(0), 5);
    EXPECT_EQ(rows(1), 5);
    // Blank lines carry no Line number, and Line starts again at 1 under the next master, as the
    // other page shows.
    EXPECT_EQ(Texts(run.out, 0), (QStringList{QStringLiteral("A"), QStringLiteral("1.语文"), QStringLiteral("2.数学")}));
    EXPECT_EQ(Texts(run.out, 1), (QStringList{QStringLiteral("B"), QStringLiteral("1.英语")}));
    // Rows stack without gaps.
    std::vector<int> tops;
    for (const TPreparedObject& o : run.out.Pages[0].Objects)
        if (o.Frame.Any()) tops.push_back(o.Y);
    // Filled and blank rows must follow one another at the band height of 50, so the step from the
    // last real row to the first blank one is checked as well.
    for (size_t i = 1; i < tops.size(); ++i) EXPECT_EQ(tops[i] - tops[i - 1], 50);
}

// One SUM expression over the band named Rows serves two scopes: in the group footer it covers the
// rows of that group, in the summary all rows.
TEST(ReportEngine, GroupsOpenOnChangeAndTotalTheirRows)
{
    auto rows = MakeDataSet({{"BJ", ftString, 5}, {"XM", ftString, 10}, {"CJ", ftInteger}},
                            {{QStringLiteral("一班"), QStringLiteral("甲"), 80},
                             {QStringLiteral("一班"), QStringLiteral("乙"), 90},
                             {QStringLiteral("二班"), QStringLiteral("丙"), 70}});
    Prepared run;
    run.data.Assign({rows.get()});
    run.Prepare(PageTemplate(QStringLiteral(
        "<Band kind=\"MasterData\" name=\"Rows\" dataset=\"cdsMaster\" height=\"50\">"
        "  <Band kind=\"GroupHeader\" height=\"50\" condition=\"cdsMaster.BJ\">"
        "    <Memo width=\"300\" height=\"50\">[cdsMaster.BJ]</Memo>"
        "    <Band kind=\"GroupFooter\" height=\"50\">"
        "      <Memo width=\"600\" height=\"50\">[cdsMaster.BJ]小计[SUM(cdsMaster.CJ, Rows)]/[COUNT(Rows)]</Memo></Band>"
        "  </Band>"
        "  <Memo width=\"300\" height=\"50\">[cdsMaster.XM]</Memo>"
        "</Band>"
        "<Band kind=\"Summary\" height=\"50\"><Memo width=\"600\" height=\"50\">合计[SUM(cdsMaster.CJ, Rows)]</Memo></Band>")));
    // The first group closes when 丙 brings another class, yet its footer still names 一班 and totals
    // 80 + 90 = 170 over 2 rows. The second gives 70 over 1, and the summary 240, so closing a
    // group does not clear the overall total.
    EXPECT_EQ(Texts(run.out), (QStringList{QStringLiteral("一班"), QStringLiteral("甲"), QStringLiteral("乙"),
                                           QStringLiteral("一班小计170/2"), QStringLiteral("二班"), QStringLiteral("丙"),
                                           QStringLiteral("二班小计70/1"), QStringLiteral("合计240")}));
}

// Five rows in three columns fill one line of three and start a second with two. This is the
// columns setting of a band, which runs across first; the page's own columns run down first and
// have their own test below.
TEST(ReportEngine, ColumnsLayRowsAcross)
{
    auto students = Students(5);
    Prepared run;
    run.data.Assign({students.get()});
    run.Prepare(PageTemplate(QStringLiteral(
        "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"300\" columns=\"3\" columnWidth=\"600\">"
        "  <Memo width=\"500\" height=\"300\" frame=\"ltrb\">[cdsMaster.XM]</Memo></Band>"
        "<Band kind=\"Summary\" height=\"50\"><Memo width=\"300\" height=\"50\">完</Memo></Band>")));
    const auto at = [&](int i) { return FindText(run.out, QStringLiteral("学生%1").arg(i)); };
    // The checks below dereference these pointers, so a missing student has to end the test here.
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(at(i));
    // The left margin is 100 and each column adds 600, giving 100, 700 and 1300; the fourth row
    // returns to 100, one band height lower.
    EXPECT_EQ(at(1)->X, 100);
    EXPECT_EQ(at(2)->X, 700);
    EXPECT_EQ(at(3)->X, 1300);
    EXPECT_EQ(at(4)->X, 100);
    EXPECT_EQ(at(1)->Y, at(3)->Y);
    EXPECT_EQ(at(4)->Y, at(1)->Y + 300);
    EXPECT_EQ(at(5)->Y, at(4)->Y);
    EXPECT_EQ(FindText(run.out, QStringLiteral("完"))->Y, at(4)->Y + 300); // below the unfinished line
}

// A master with its details takes 100 + 20 * 80 = 1700 units of the 2770 on a page. After A there
// are 1070 left. Without keepTogether B starts there and its rows run over to the next page; with
// it the whole of B moves.
TEST(ReportEngine, KeepTogetherMovesARowWithItsDetailsToTheNextPage)
{
    auto master = MakeDataSet({{"XH", ftString, 5}}, {{QStringLiteral("A")}, {QStringLiteral("B")}});
    QList<QVariantList> detailRows;
    for (int i = 0; i < 20; ++i) detailRows << QVariantList{QStringLiteral("A"), i};
    for (int i = 0; i < 20; ++i) detailRows << QVariantList{QStringLiteral("B"), i};
    auto detail = MakeDataSet({{"XH", ftString, 5}, {"N", ftInteger}}, detailRows);
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        // A fresh object per pass keeps the slots and pages of the first pass out of the second.
        Prepared run;
        run.data.Assign({master.get(), detail.get()});
        run.data.LinkDetail(run.data.Slot(1), QStringLiteral("XH"), QStringLiteral("XH"));
        // 20 rows of 8 mm under each master: one master fits a page, two do not.
        run.Prepare(PageTemplate(QStringLiteral(
            "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"100\" keepTogether=\"%1\">"
            "  <Memo width=\"300\" height=\"100\">学生[cdsMaster.XH]</Memo>"
            "  <Band kind=\"DetailData\" dataset=\"cdsDetail\" height=\"80\">"
            "    <Memo width=\"300\" height=\"80\">[cdsDetail.XH][cdsDetail.N]</Memo></Band>"
            "</Band>").arg(keep ? 1 : 0)));
        int page = -1;
        ASSERT_TRUE(FindText(run.out, QStringLiteral("学生B"), &page));
        // The master line of B shows the difference: it is on the first page when rows may split
        // and on the second when they are kept together.
        EXPECT_EQ(page, keep ? 1 : 0);
        ASSERT_TRUE(FindText(run.out, QStringLiteral("B19"), &page));
        // The last row of B is on the second page either way, since only 12 of its rows fit in the
        // 970 units left below its master line.
        EXPECT_EQ(page, 1);
        // A row that has been moved must not also remain where it was first placed.
        EXPECT_EQ(Texts(run.out).count(QStringLiteral("B0")), 1);
        EXPECT_EQ(run.out.PageCount(), 2);
    }
}

// The memo with stretch "actual" grows to fit its own text, and the one with stretch "max" follows
// the height that the band reaches. The first row has a long text and the second a short one, so
// growth and the return to the normal height are both seen.
TEST(ReportEngine, StretchingMemosGrowTheirBand)
{
    auto rows = MakeDataSet({{"BZ", ftString, 800}},
                            {{QString(120, QChar(0x5B66))}, {QStringLiteral("短")}});
    Prepared run;
    run.data.Assign({rows.get()});
    run.Prepare(PageTemplate(QStringLiteral(
        "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"60\" stretch=\"1\">"
        "  <Memo name=\"bz\" width=\"400\" height=\"60\" stretch=\"actual\" frame=\"ltrb\">[cdsMaster.BZ]</Memo>"
        "  <Memo name=\"side\" left=\"400\" width=\"200\" height=\"60\" stretch=\"max\" frame=\"ltrb\">备注</Memo>"
        "</Band>")));
    const auto& objects = run.out.Pages[0].Objects;
    // Two memos for each of two rows, in template order: 0 and 1 belong to the long row, 2 and 3
    // to the short one.
    ASSERT_EQ(objects.size(), 4u);
    // The exact height depends on the font in use, so only a lower bound is checked; the other
    // heights and positions are compared with this one.
    EXPECT_GT(objects[0].H, 300); // 120 characters of 10.5 pt in 39 mm take many lines
    EXPECT_EQ(objects[1].H, objects[0].H);
    EXPECT_EQ(objects[2].Y, objects[0].Y + objects[0].H); // the next row starts below
    // The short row is back at the template's 60, so the stretched height of the row before does
    // not carry over.
    EXPECT_EQ(objects[2].H, 60);
}

// Overprint is for paper that already has the form on it: the tagged memo and shape stay, while
// the untagged ones and the line go. Pictures and check boxes stay without a tag. Of seven objects
// four remain.
TEST(ReportEngine, OverprintKeepsOnlyTaggedTextsAndShapesWithoutFrames)
{
    auto rows = MakeDataSet({{"XM", ftString, 10}}, {{QStringLiteral("张三")}});
    TReportTemplate t = PageTemplate(QStringLiteral(
        "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"400\">"
        "  <Memo tag=\"1\" width=\"300\" height=\"60\" frame=\"ltrb\">[cdsMaster.XM]</Memo>"
        "  <Memo top=\"100\" width=\"300\" height=\"60\" frame=\"ltrb\">姓名</Memo>"
        "  <Shape tag=\"1\" top=\"200\" width=\"100\" height=\"100\" fill=\"#ff0000\"/>"
        "  <Shape top=\"200\" left=\"200\" width=\"100\" height=\"100\"/>"
        "  <Line top=\"350\" width=\"500\" height=\"0\"/>"
        "  <Picture top=\"0\" left=\"600\" width=\"100\" height=\"100\" frame=\"ltrb\"/>"
        "  <CheckBox top=\"0\" left=\"800\" width=\"50\" height=\"50\" expression=\"True\"/>"
        "</Band>"));
    // This changes the template itself, so it has to come before Prepare, and t cannot be const.
    t.SetOverlayPrint();
    Prepared run;
    run.data.Assign({rows.get()});
    run.Prepare(t);
    const auto& objects = run.out.Pages[0].Objects;
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[0].Kind, TPreparedKind::Text);
    EXPECT_EQ(objects[0].Text, QStringLiteral("张三"));
    // The template gives this memo a full frame; overprint takes the frame off and keeps the text.
    EXPECT_FALSE(objects[0].Frame.Any());
    EXPECT_EQ(objects[1].Kind, TPreparedKind::Rect);
    // A kept shape still has its fill.
    EXPECT_EQ(objects[1].Fill, QColor(Qt::red));
    EXPECT_EQ(objects[2].Kind, TPreparedKind::Picture); // untouched by overprint
    EXPECT_TRUE(objects[2].Frame.Any());
    EXPECT_EQ(objects[3].Kind, TPreparedKind::CheckBox);
    EXPECT_TRUE(objects[3].Checked);
}

// Title and Double exist only in the template, while XN is defined in both places, so the output
// tells which source is asked first. Double is built from Title, so one variable may refer to
// another.
TEST(ReportEngine, VariablesComeFromTheCallbackThenTheTemplate)
{
    Prepared run;
    const TReportTemplate t = PageTemplate(
        QStringLiteral("<Band kind=\"ReportTitle\" height=\"60\"><Memo width=\"900\" height=\"60\">[xn]|[Title]|[Double]</Memo></Band>"),
        QString(),
        QStringLiteral("<Variable name=\"Title\" expression=\"'成绩单'\"/><Variable name=\"XN\" expression=\"'模板'\"/>"
                       "<Variable name=\"Double\" expression=\"Title + Title\"/>"));
    run.Prepare(t, [](const QString& name, QVariant& value) {
        // Returning false hands the name on to the template's variables. The comparison ignores
        // case because the memo writes xn and the template XN.
        if (name.compare(QLatin1String("XN"), Qt::CaseInsensitive) != 0) return false;
        // The callback's value wins, so the template's 模板 must not show up in the text.
        value = QStringLiteral("2008/2009");
        return true;
    });
    EXPECT_EQ(Texts(run.out), QStringList{QStringLiteral("2008/2009|成绩单|成绩单成绩单")});

    // A name that neither source knows must raise an error instead of printing blank. This run
    // passes no callback, and the memo has a name so that the message can be checked for it.
    const TReportTemplate unknown = PageTemplate(
        QStringLiteral("<Band kind=\"ReportTitle\" height=\"60\"><Memo name=\"mTitle\" width=\"900\" height=\"60\">[Nope]</Memo></Band>"));
    try {
        run.Prepare(unknown);
        FAIL() << "an unknown variable must stop the preparation";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("报表对象“mTitle”：报表变量“Nope”未定义"));
    }
}

// Rows fill the left column to the bottom, go on at the top of the right one, and only then turn
// the page. The column header is printed anew at the top of each column.
TEST(ReportEngine, PageColumnsFlowDownThenAcross)
{
    auto students = Students(60);
    Prepared run;
    run.data.Assign({students.get()});
    run.Prepare(PageTemplate(QStringLiteral(
        "<Band kind=\"ColumnHeader\" height=\"50\"><Memo width=\"300\" height=\"50\">姓名</Memo></Band>"
        "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"100\">"
        "  <Memo width=\"300\" height=\"100\">[cdsMaster.XM]</Memo></Band>"),
        QStringLiteral("columns=\"2\"")));
    // 27.7 cm usable: a header and 27 rows per column, 54 per page.
    EXPECT_EQ(run.out.PageCount(), 2);
    // One header for each of the two columns of the page.
    EXPECT_EQ(Texts(run.out, 0).count(QStringLiteral("姓名")), 2);
    // Of the 2770 usable units the header takes 50, which leaves 2720 and so 27 rows of 100. Row
    // 27 is therefore the last in the left column, and row 28 opens the right one at 100 + 1900 /
    // 2 = 1050.
    EXPECT_EQ(FindText(run.out, QStringLiteral("学生27"))->X, 100);
    EXPECT_EQ(FindText(run.out, QStringLiteral("学生28"))->X, 1050);
    EXPECT_EQ(FindText(run.out, QStringLiteral("学生28"))->Y, 150);
    // Row 55 is the first after the 54 of page one, and starts below the header of the next page:
    // margin 100 plus 50.
    EXPECT_EQ(FindText(run.out, QStringLiteral("学生55"))->Y, 150);
}

} // namespace

namespace {

// The two rows differ in each setting under test: a score above and below 80, a photo and a null,
// 是 and 否. The results are read by index, so the order of objects in the template matters to the
// checks below.
TEST(ReportEngine, ObjectsCarryTheirFormatsPicturesAndPerRowSettings)
{
    // A small image, encoded once as PNG, is used both as the field's value and, in base64, as the
    // fixed logo, so that the two pictures have the same bytes.
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    const QByteArray photo = png;
    auto rows = MakeDataSet({{"CJ", ftFloat}, {"RQ", ftDate}, {"ZP", ftBlob}, {"BY", ftString, 2}},
                            {{85.456, QDate(2008, 9, 1), photo, QStringLiteral("是")},
                             {60, QDate(2009, 1, 2), QVariant(), QStringLiteral("否")}});
    Prepared run;
    run.data.Assign({rows.get()});
    run.Prepare(PageTemplate(QStringLiteral(
        "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"300\">"
        "  <Memo width=\"300\" height=\"50\" format=\"number:0.0分\">[cdsMaster.CJ]</Memo>"
        "  <Memo top=\"50\" width=\"300\" height=\"50\" format=\"date:yyyy年mm月dd日\">[cdsMaster.RQ]</Memo>"
        "  <Memo top=\"100\" width=\"50\" height=\"200\" rotation=\"90\" visibleExpr=\"cdsMaster.BY = '是'\">毕业</Memo>"
        "  <Picture left=\"400\" width=\"200\" height=\"200\" dataField=\"cdsMaster.ZP\" mode=\"stretch\"/>"
        "  <Picture name=\"logo\" left=\"700\" width=\"100\" height=\"100\">%1</Picture>"
        "  <CheckBox left=\"900\" width=\"50\" height=\"50\" expression=\"cdsMaster.CJ &gt;= 80\" style=\"cross\"/>"
        "</Band>").arg(QString::fromLatin1(photo.toBase64()))));
    const auto& objects = run.out.Pages[0].Objects;
    // Six objects per row would make 12. In the second row the memo's visibleExpr is false and the
    // photo is null, which removes two. Indexes 0 to 5 are the first row, 6 to 9 the second.
    ASSERT_EQ(objects.size(), 10u); // row 2: no turned memo, no bound picture
    // The number format rounds 85.456 to one decimal and appends the literal 分; the 60 of the
    // second row gets its zero, 60.0分.
    EXPECT_EQ(objects[0].Text, QStringLiteral("85.5分"));
    EXPECT_EQ(objects[1].Text, QStringLiteral("2008年09月01日"));
    EXPECT_EQ(objects[2].Rotation, 90);
    EXPECT_EQ(objects[3].Kind, TPreparedKind::Picture);
    // The photo asks for mode "stretch" and the logo names no mode, so the flag belongs to each
    // placed picture and not to the image they share.
    EXPECT_TRUE(objects[3].Stretch);
    EXPECT_EQ(objects[4].Kind, TPreparedKind::Picture);
    EXPECT_FALSE(objects[4].Stretch);
    EXPECT_EQ(objects[3].Image, objects[4].Image); // equal bytes are stored once
    // Three pictures are placed, one photo and two logos, and all of them refer to a single stored
    // image.
    EXPECT_EQ(run.out.ImageCount(), 1);
    EXPECT_EQ(run.out.Image(objects[3].Image).size(), QSize(40, 20));
    EXPECT_TRUE(objects[5].Checked);
    EXPECT_EQ(objects[5].CheckStyle, TCheckStyle::Cross);
    EXPECT_EQ(objects[6].Text, QStringLiteral("60.0分"));
    EXPECT_EQ(objects[7].Text, QStringLiteral("2009年01月02日"));
    // The turned memo and the photo are absent here, so the logo follows the date directly at
    // index 8 and the check box is at 9.
    EXPECT_EQ(objects[8].Kind, TPreparedKind::Picture);
    EXPECT_FALSE(objects[9].Checked);
}

// A template with a formatted text, a cross-tab and a gradient: saved and read back as it was, its
// cross-tab summing each class's scores per subject with the totals, the formatted text taking
// data as text, and the PDF carrying the sums.
TEST(ReportEngine, RichTextCrossTabAndGradientSurviveSavingAndPrintTheirSums)
{
    // The markup of the formatted text is escaped because it sits inside the template's XML. The
    // Sums table adds CJ and prints totals; the Counts table beside it names no cellField, counts
    // rows and has its totals switched off.
    const TReportTemplate written = PageTemplate(QStringLiteral(
        "<Band kind=\"ReportTitle\" height=\"300\">"
        "<Gradient name=\"Bar\" left=\"0\" top=\"0\" width=\"1900\" height=\"80\" fill=\"#4f81bd\" endColor=\"#ffffff\" style=\"vertical\"/>"
        "<RichText name=\"Title\" left=\"0\" top=\"100\" width=\"1900\" height=\"150\" size=\"14\">"
        "&lt;p&gt;&lt;b&gt;成绩汇总&lt;/b&gt; 备注：[cdsMaster.BZ]&lt;/p&gt;</RichText>"
        "</Band>"
        "<Band kind=\"Summary\" height=\"10\">"
        "<CrossTab name=\"Sums\" left=\"0\" top=\"0\" width=\"900\" height=\"180\" dataset=\"cdsMaster\" rowField=\"BJMC\""
        " columnField=\"KCMC\" cellField=\"CJ\" corner=\"班级\" frame=\"ltrb\" fill=\"#eeeeee\" cellWidth=\"250\"/>"
        "<CrossTab name=\"Counts\" left=\"1000\" top=\"0\" width=\"900\" height=\"180\" dataset=\"cdsMaster\" rowField=\"BJMC\""
        " columnField=\"KCMC\" function=\"count\" totals=\"0\"/>"
        "</Band>"));
    // Everything from here on uses the template that was read back, so a setting lost in saving
    // would show in the printed result as well.
    const TReportTemplate t = TReportTemplate::LoadFromData(written.SaveToData(), QStringLiteral("saved"));
    const std::vector<TReportObject>& title = t.Pages[0].Bands[0].Objects;
    ASSERT_EQ(title.size(), 2u);
    EXPECT_EQ(title[0].Kind, TObjectKind::Gradient);
    EXPECT_EQ(title[0].Fill, QColor(0x4f, 0x81, 0xbd));
    EXPECT_EQ(title[0].GradientStyle, TGradientStyle::Vertical);
    EXPECT_EQ(title[1].Kind, TObjectKind::RichText);
    // Escaping is undone exactly once by the round trip: the tags are tags again and the field
    // reference is intact.
    EXPECT_EQ(title[1].Text, QStringLiteral("<p><b>成绩汇总</b> 备注：[cdsMaster.BZ]</p>"));
    EXPECT_EQ(title[1].Font.Size, 14);
    const TReportObject& sums = t.Pages[0].Bands[1].Objects[0];
    EXPECT_EQ(sums.Kind, TObjectKind::CrossTab);
    EXPECT_EQ(sums.Cross.CellField, QStringLiteral("CJ"));
    EXPECT_EQ(sums.Cross.CellWidth, 250);
    EXPECT_EQ(t.Pages[0].Bands[1].Objects[1].Cross.Function, TCrossFunction::Count);
    EXPECT_FALSE(t.Pages[0].Bands[1].Objects[1].Cross.Totals);

    // CJ is a string field, so the scores have to be parsed as numbers. 一班 has two scores for 语文,
    // which tests adding up, and the only row for 英语 has an empty score. The markup in BZ tests
    // that data is printed literally.
    auto scores = MakeDataSet({{"BJMC", ftString, 20}, {"KCMC", ftString, 20}, {"CJ", ftString, 10}, {"BZ", ftString, 20}},
                              {{"一班", "语文", "80", "<i>x</i>"}, {"一班", "数学", "90", ""}, {"二班", "语文", "70", ""}, {"二班", "数学", "60", ""}, {"一班", "语文", "5.5", ""}, {"二班", "英语", "", ""}});
    Prepared p;
    p.data.Assign({scores.get()});
    p.Prepare(t);
    ASSERT_EQ(p.out.PageCount(), 1);
    // These point into p.out, which must not be prepared again while they are in use; the reloaded
    // report is compared with them further down.
    std::vector<const TPreparedObject*> rich, gradients;
    for (const TPreparedObject& o : p.out.Pages[0].Objects) {
        if (o.Kind == TPreparedKind::RichText) rich.push_back(&o);
        if (o.Kind == TPreparedKind::Gradient) gradients.push_back(&o);
    }
    ASSERT_EQ(rich.size(), 1u);
    // The value is escaped when it is put into the formatted text, so the tags in the data appear
    // as characters and do not turn into formatting.
    EXPECT_TRUE(rich[0]->Text.contains(QStringLiteral("备注：&lt;i&gt;x&lt;/i&gt;"))) << rich[0]->Text.toStdString();
    ASSERT_EQ(gradients.size(), 1u);
    EXPECT_TRUE(gradients[0]->Vertical);
    EXPECT_EQ(gradients[0]->EndColor, QColor(Qt::white));

    // The sums' grid, row by row: headers in ascending order, an empty cell where no score is,
    // the English row with no score left out of the sums but counted.
    const auto row = [&](int x0, int y) {
        QStringList cells;
        std::vector<const TPreparedObject*> line;
        for (const TPreparedObject& o : p.out.Pages[0].Objects)
            if (o.Kind == TPreparedKind::Text && o.Y == y && o.X >= x0 && o.X < x0 + 900) line.push_back(&o);
        std::sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->X < b->X; });
        for (const TPreparedObject* o : line) cells << o->Text;
        return cells.join(u'|');
    };
    const TPreparedObject* corner = FindText(p.out, QStringLiteral("班级"));
    ASSERT_TRUE(corner);
    EXPECT_EQ(row(corner->X, corner->Y), QStringLiteral("班级|数学|语文|合计"));
    // The two 语文 scores add up to 80 + 5.5 = 85.5, and with 90 for 数学 the line totals 175.5.
    EXPECT_EQ(row(corner->X, corner->Y + 60), QStringLiteral("一班|90|85.5|175.5"));
    EXPECT_EQ(row(corner->X, corner->Y + 120), QStringLiteral("二班|60|70|130"));
    // Column totals are 90 + 60 = 150 and 85.5 + 70 = 155.5; both the columns and the lines come
    // to 305.5. This fourth line starts 180 below the corner, so the grid extends past the
    // object's declared height of 180.
    EXPECT_EQ(row(corner->X, corner->Y + 180), QStringLiteral("合计|150|155.5|305.5"));
    EXPECT_TRUE(corner->Frame.Left && corner->Frame.Bottom);
    EXPECT_EQ(corner->Fill, QColor(0xee, 0xee, 0xee));
    EXPECT_TRUE(p.out.Font(corner->Font).Bold);
    // The corner is empty as the template gives none, and 英语 has a column here though it has none
    // in the sums. No 合计 follows, since totals are off.
    EXPECT_EQ(row(corner->X + 1000, corner->Y), QStringLiteral("|数学|英语|语文"));
    // 一班 has no row for 英语, which leaves the cell empty instead of printing 0, and two rows for
    // 语文.
    EXPECT_EQ(row(corner->X + 1000, corner->Y + 60), QStringLiteral("一班|1||2"));
    EXPECT_EQ(row(corner->X + 1000, corner->Y + 120), QStringLiteral("二班|1|1|1"));

    // A saved prepared report keeps both new kinds.
    TPreparedReport loaded;
    loaded.LoadFromData(p.out.SaveToData());
    int kept = 0;
    for (const TPreparedObject& o : loaded.Pages[0].Objects)
        kept += (o.Kind == TPreparedKind::RichText && o.Text == rich[0]->Text) || (o.Kind == TPreparedKind::Gradient && o.Vertical && o.EndColor == QColor(Qt::white));
    // One match for the rich text and one for the gradient; each is compared on the properties
    // that set it apart.
    EXPECT_EQ(kept, 2);

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The skip ends the test here, after all checks that need no outside tool have run.
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sums.pdf"));
    ExportReportPdf(p.out, pdf);
    // The temporary directory is deleted with dir at the end of the test, so setting this variable
    // is the way to keep the PDF for viewing.
    if (!qEnvironmentVariableIsEmpty("TEQA_REPORT_OUT")) QFile::copy(pdf, qEnvironmentVariable("TEQA_REPORT_OUT") + "/sums.pdf");
    QProcess run;
    // With -layout the cells of a table row stay on one text line, and the final dash sends the
    // text to standard output, where it is read below.
    run.start(pdftotext, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString text = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("成绩汇总"))) << text.toStdString();
    // In the finished PDF the reader sees the data's tags as plain characters.
    EXPECT_TRUE(text.contains(QStringLiteral("<i>x</i>")));
    // Runs of blanks between the columns shrink to one, so the expected lines need not match the
    // spacing pdftotext chooses.
    const QString flat = QString(text).simplified();
    for (const char* line : {"班级 数学 语文 合计", "一班 90 85.5 175.5", "二班 60 70 130", "合计 150 155.5 305.5"})
        EXPECT_TRUE(flat.contains(QString::fromUtf8(line))) << line << "\n"
                                                            << text.toStdString();
}

// A cross-tab of a slot without its fields, or with a score that is no number, names the object.
TEST(ReportEngine, ACrossTabOfMissingFieldsOrTextScoresNamesItself)
{
    // Both cases below share this template. The first data set has no KCMC field, and the second
    // has all the fields but a score of 优, which cannot be summed.
    const TReportTemplate t = PageTemplate(QStringLiteral(
        "<Band kind=\"Summary\" height=\"10\"><CrossTab name=\"Sums\" dataset=\"cdsMaster\" rowField=\"BJMC\""
        " columnField=\"KCMC\" cellField=\"CJ\"/></Band>"));
    const struct {
        QList<TFieldDef> Fields;
        QVariantList Row;
        const char* Message;
    } cases[] = {
        {{{"BJMC", ftString, 20}, {"CJ", ftString, 10}}, {"一班", "80"}, "报表引用的字段不存在：cdsMaster.KCMC"},
        {{{"BJMC", ftString, 20}, {"KCMC", ftString, 20}, {"CJ", ftString, 10}}, {"一班", "语文", "优"}, "字段CJ的值“优”不是数字"},
    };
    // The message must contain the name of the cross-tab as well as the cause, so that whoever
    // maintains the template can find the object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        auto ds = MakeDataSet(c.Fields, {c.Row});
        Prepared p;
        p.data.Assign({ds.get()});
        try {
            p.Prepare(t);
            // Records the failure without leaving the test, so the remaining case still runs.
            ADD_FAILURE() << "prepared";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Sums"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.Message))) << e.message().toStdString();
        }
    }
    // A template naming no sum field, or an unknown function, is refused when read.
    for (const char* attrs : {"rowField=\"A\" columnField=\"B\"", "rowField=\"A\" columnField=\"B\" cellField=\"C\" function=\"avg\""})
        EXPECT_THROW(PageTemplate(QStringLiteral("<Band kind=\"Summary\" height=\"10\"><CrossTab dataset=\"cdsMaster\" %1/></Band>")
                                      .arg(QLatin1String(attrs))),
                     AppError)
            << attrs;
}

} // namespace

} // namespace engine_tests
