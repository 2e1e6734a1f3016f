// Template files: the saved form reads back unchanged, malformed content is refused with its
// place; drawing puts objects where their 0.1 mm positions say.
#include "platform/report/PreparedReport.h"
#include "platform/report/tests/ReportDemoData.h"
#include "platform/report/tests/ReportFixtures.h"
#include "platform/report/ReportRender.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <random>

// Its own namespace: the test files of a binary are compiled together.
namespace template_tests {

namespace {

// Two saved forms are compared rather than the file and its saved form, so a template's own layout
// need not survive. A value the reader drops would be missing from both, which is why the second
// half checks single values of a template written here.
TEST(ReportTemplate, SavedFormReadsBackUnchanged)
{
    for (const char* name : {"xsmc.fr3", "xsxxk.fr3", "xjk.fr3", "byzs.fr3"}) {
        SCOPED_TRACE(name);
        const TReportTemplate t = TReportTemplate::LoadFromFile(DemoTemplatePath(QLatin1String(name)));
        // A template without pages would pass the byte comparison without proving anything.
        ASSERT_FALSE(t.Pages.empty());
        const QByteArray saved = t.SaveToData();
        EXPECT_EQ(TReportTemplate::LoadFromData(saved).SaveToData(), saved);
    }
    // PageTemplate adds its A4 paper only when the attributes name none, so the 16K given here is
    // the page's one paper attribute.
    TReportTemplate t = PageTemplate(QStringLiteral(
        "<Band kind=\"MasterData\" dataset=\"cdsDetail7\" height=\"50\" columns=\"2\" rowCount=\"4\" keepTogether=\"1\">"
        "  <Memo name=\"m\" left=\"1\" top=\"2\" width=\"3\" height=\"4\" tag=\"1\" frame=\"lb\" frameWidth=\"2.5\" fill=\"#102030\""
        "        font=\"黑体\" size=\"12\" bold=\"1\" align=\"right\" valign=\"bottom\" wrap=\"0\" rotation=\"270\""
        "        format=\"number:0.00\" stretch=\"max\" visibleExpr=\"Line &gt; 1\">  两 端 空 格  </Memo>"
        "  <Band kind=\"Child\" height=\"10\"/>"
        "</Band>"), QStringLiteral("paper=\"16K\" orientation=\"landscape\""));
    // The checks below read the reloaded copy, whose values have gone through the reader twice and
    // the writer once.
    const TReportTemplate back = TReportTemplate::LoadFromData(t.SaveToData());
    const TReportPage& page = back.Pages[0];
    EXPECT_EQ(page.Paper, QStringLiteral("16K"));
    EXPECT_TRUE(page.Landscape);
    // In 0.1 mm, so 260 mm: the width is that of the turned page, the long side of the sheet.
    EXPECT_EQ(page.Width(), 2600);
    const TReportBand& band = page.Bands[0];
    EXPECT_EQ(band.DataSet, QStringLiteral("cdsDetail7"));
    EXPECT_EQ(band.Columns, 2);
    EXPECT_EQ(band.RowCount, 4);
    EXPECT_TRUE(band.KeepTogether);
    // The nested band is reached through FindChild, while the memo beside it is the first entry of
    // Objects.
    ASSERT_NE(band.FindChild(TBandKind::Child), nullptr);
    const TReportObject& m = band.Objects[0];
    // The spaces at both ends are part of the text; trimming on reading or saving would shift what
    // is printed.
    EXPECT_EQ(m.Text, QStringLiteral("  两 端 空 格  "));
    EXPECT_EQ(m.Tag, 1);
    EXPECT_TRUE(m.Frame.Left && m.Frame.Bottom && !m.Frame.Top && !m.Frame.Right);
    EXPECT_DOUBLE_EQ(m.Frame.Width, 2.5);
    EXPECT_EQ(m.Fill, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(m.Font.Family, QStringLiteral("黑体"));
    EXPECT_TRUE(m.Font.Bold);
    EXPECT_EQ(m.HAlign, THAlign::Right);
    EXPECT_EQ(m.VAlign, TVAlign::Bottom);
    EXPECT_FALSE(m.WordWrap);
    EXPECT_EQ(m.Rotation, 270);
    EXPECT_EQ(m.Stretch, TStretchMode::MaxHeight);
    // The XML carries the sign as an entity: reading must decode it and saving must escape it
    // again, or the second load would fail or change the expression.
    EXPECT_EQ(m.VisibleExpr, QStringLiteral("Line > 1"));
}

TEST(ReportTemplate, RefusesMalformedContentWithItsPlace)
{
    // PageTemplate wraps each entry in an otherwise valid page, so the refusal comes from the
    // entry itself. The last one is not even well-formed XML.
    const char* const bad[] = {
        "<Band kind=\"Banner\" height=\"10\"/>",                                    // unknown band
        "<Band kind=\"DetailData\" dataset=\"cdsDetail\" height=\"10\"/>",          // a detail on the page
        "<Band kind=\"PageHeader\" height=\"10\"><Band kind=\"Header\" height=\"1\"/></Band>", // header of no data
        "<Band kind=\"MasterData\" dataset=\"cdsDetail25\" height=\"10\"/>",        // no such slot
        "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"-1\"/>",
        "<Band kind=\"MasterData\" dataset=\"cdsMaster\"><Band kind=\"GroupHeader\"/></Band>", // no condition
        "<Band kind=\"ReportTitle\"><Memo rotation=\"45\"/></Band>",
        "<Band kind=\"ReportTitle\"><Memo fill=\"nocolor\"/></Band>",
        "<Band kind=\"ReportTitle\"><Table/></Band>",
        "<Band kind=\"ReportTitle\"><Picture>@@@</Picture></Band>",
        "<Band kind=\"ReportTitle\"><Picture dataField=\"ZP\"/></Band>",
        "<Band kind=\"ReportTitle\"><Band kind=\"Child\"/><Band kind=\"Child\"/></Band>",
        "<Band kind=\"ReportTitle\"><Memo>unclosed</Band>",
    };
    for (const char* bands : bad) {
        SCOPED_TRACE(bands);
        EXPECT_THROW(PageTemplate(QString::fromUtf8(bands)), AppError);
    }
    try {
        PageTemplate(QStringLiteral("<Band kind=\"ReportTitle\">\n<Memo rotation=\"45\"/></Band>"));
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("报表模板“test”格式错误（第2行）：对象“”的旋转角度只能是 0、90 或 270"));
    }
    EXPECT_THROW(PageTemplate(QString(), QStringLiteral("left=\"1500\" right=\"1500\"")), AppError); // margins over the paper
    // Content that is no XML at all has to end in the same exception type as a bad template.
    EXPECT_THROW(TReportTemplate::LoadFromData("PK\x03\x04 binary"), AppError);
}

// The page is 40 x 30 mm. The rectangle covers x 100 to 300 and y 100 to 200; the line lies below
// it at y 250, across the whole width.
TEST(ReportRender, DrawsAtThePositionsAndSizesOfThePage)
{
    TPreparedReport report;
    TPreparedPage page;
    page.PaperWidth = 400;
    page.PaperHeight = 300;
    TPreparedObject rect;
    rect.Kind = TPreparedKind::Rect;
    rect.X = 100;
    rect.Y = 100;
    rect.W = 200;
    rect.H = 100;
    rect.Frame.Width = 0;
    rect.Fill = Qt::red;
    page.Objects.push_back(rect);
    TPreparedObject line;
    line.Kind = TPreparedKind::Line;
    line.X = 0;
    line.Y = 250;
    line.W = 400;
    // With no height the line is horizontal, and its thickness comes from the frame width alone.
    line.H = 0;
    line.Frame.Width = 10;
    page.Objects.push_back(line);
    report.Pages.push_back(page);

    // Drawn at 1 pixel per 0.1 mm, and at half that scale.
    for (double dpi : {254.0, 127.0}) {
        SCOPED_TRACE(dpi);
        const double s = ReportScale(dpi);
        // 400 x 300 pixels at 254 dpi, 200 x 150 at 127 dpi.
        QImage image(int(400 * s), int(300 * s), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(s, s);
        PaintReportPage(painter, report, 0);
        // Drawing is finished before any pixel is read.
        painter.end();
        // Takes page positions, so the same probes serve both scales: (200, 150) reads pixel (100,
        // 75) at half scale.
        const auto at = [&](int x, int y) { return image.pixelColor(int(x * s), int(y * s)); };
        EXPECT_EQ(at(200, 150), QColor(Qt::red));
        // This probe and the next lie 10 units outside the left and right edges, so a shifted or
        // wrongly scaled rectangle shows up.
        EXPECT_EQ(at(90, 150), QColor(Qt::white));
        EXPECT_EQ(at(310, 150), QColor(Qt::white));
        EXPECT_EQ(at(200, 250), QColor(Qt::black));
        // The stroke has to cover y 250 without reaching 10 units above it.
        EXPECT_EQ(at(200, 240), QColor(Qt::white));
    }
}

} // namespace

namespace {

// Damage may go unnoticed by the loader, for instance a changed letter in a text, so acceptance is
// no failure. What counts is that a load either throws AppError or gives indexes below the size of
// their tables.
TEST(PreparedReportFile, DamagedBytesAreRefusedNeverMisread)
{
    TPreparedReport report;
    report.Pages.resize(2);
    TPreparedObject text;
    text.Text = QStringLiteral("学籍卡");
    // The object keeps only the index of its font; the picture below refers to its image in the
    // same way.
    text.Font = report.AddFont(TReportFont());
    report.Pages[0].Objects.push_back(text);
    TPreparedObject picture;
    picture.Kind = TPreparedKind::Picture;
    picture.Image = report.AddImage(QByteArray(100, 'x'));
    report.Pages[1].Objects.push_back(picture);
    report.Outline.push_back({QStringLiteral("甲"), 1, 20, 0});
    const QByteArray good = report.SaveToData();

    // A fixed seed repeats the same damage on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        QByteArray bad = good;
        // Every third round cuts the data to between 0 and size - 1 bytes, so at least one byte is
        // lost and empty input can occur. The others overwrite one to four randomly chosen bytes:
        // i = 7 gives 1 + 7 % 4 = 4 writes. These may hit the same place or write the value
        // already there.
        if (i % 3 == 0) bad.truncate(int(rng() % unsigned(good.size())));
        else
            for (int k = 0; k < 1 + i % 4; ++k) bad[int(rng() % unsigned(bad.size()))] = char(rng());
        // A new report each round, so nothing from an earlier load can hide a bad index.
        TPreparedReport loaded;
        try {
            loaded.LoadFromData(bad);
        } catch (const AppError&) {
            // Refusal is a good outcome. Only AppError is caught; another exception type would
            // fail the test.
            continue;
        }
        // Whatever was accepted is consistent: every index points into its table.
        for (const TPreparedPage& p : loaded.Pages)
            for (const TPreparedObject& o : p.Objects) {
                // The font index is checked for text objects only, as the image index is for
                // pictures.
                if (o.Kind == TPreparedKind::Text) {
                    ASSERT_LT(o.Font, loaded.FontCount());
                }
                if (o.Kind == TPreparedKind::Picture) {
                    ASSERT_LT(o.Image, loaded.ImageCount());
                }
            }
        // Page numbers count from 0, so with two pages loaded the highest accepted is 1.
        for (const TOutlineItem& item : loaded.Outline) ASSERT_LT(item.Page, loaded.PageCount());
    }
}

} // namespace

} // namespace template_tests
