// The sorting grid, the photo image and the scrolling text.
#include "core/widgets/CcDBImage.h"
#include "core/widgets/CcScroll.h"
#include "platform/grid/DataSetModel.h"
#include "core/widgets/HlSortDBGrid.h"
#include "core/widgets/JpegCodec.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTemporaryDir>

// Its own namespace: the test files of a binary are compiled together.
namespace grid_image_scroll_tests {

namespace {

// Drives the sorting grid, the photo image and the scrolling text through clicks, cursor moves and
// timer ticks, and checks the JPEG codec directly. Roster is the grid tests' shared data; its
// calculated field joins XM and NL and is refused as a sort key. A click on a sortable title puts
// an index on the dataset, and the grid then shows the dataset's new order, so the tests compare
// both. The image decodes the current record's blob as the cursor moves; the scroller is ticked by
// hand.
struct Roster {
    TClientDataSet dataSet;
    TDataSource source{&dataSet};
    Roster()
    {
        // Added before the load, so XMNL is the first field and heads the column menu, and its
        // label and calculation are in place when the rows arrive.
        TField* calc = dataSet.AddField("XMNL", ftString, 30, fkCalculated);
        calc->SetDisplayLabel("姓名年龄");
        dataSet.OnCalcFields = [](TClientDataSet& ds) {
            ds.FieldByName("XMNL")->SetAsString(ds.FieldByName("XM")->AsString() + ds.FieldByName("NL")->AsString());
        };
        LoadRows(dataSet, {Def("XH", ftString, 4), Def("XM", ftString, 10), Def("NL", ftInteger), Def("ZP", ftBlob)},
                 {{"002", "乙", 13}, {"001", "甲", 11}, {"003", "丙", 12}});
    }
};

QStringList Column(TClientDataSet& dataSet, const char* field)
{
    QStringList values;
    const int index = dataSet.FieldByName(field)->Index();
    // Rows are read by view position, so the list shows the order of the current index.
    for (int row = 0; row < dataSet.RowCount(); ++row)
        values << dataSet.TextAt(row, index);
    return values;
}

void ClickTitle(THlSortDBGrid& grid, int column)
{
    QHeaderView* header = grid.horizontalHeader();
    // The middle of the section is hit because near its edges a header can take the press as a
    // resize.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

QByteArray Jpeg(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return EncodeJpeg(image, 90);
}

} // namespace

TEST(HlSortDBGrid, TitleClicksSortAscendingDescendingAscending)
{
    UiRecorder ui;
    Roster r;
    THlSortDBGrid grid;
    QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    grid.SetDataSource(&r.source);
    grid.resize(500, 200);
    ShowActive(grid);
    const int xm = grid.DataModel()->ColumnOfField("XM");
    const int nl = grid.DataModel()->ColumnOfField("NL");
    struct Step {
        int column;
        const char* index;
        bool ascending;
        QStringList order; // XH in view order
    } steps[] = {
        {xm, "incXM", true, {"003", "002", "001"}}, // 丙 乙 甲 by code point
        {xm, "decXM", false, {"001", "002", "003"}},
        {xm, "incXM", true, {"003", "002", "001"}},
        {nl, "incNL", true, {"001", "003", "002"}}, // another title starts ascending
        {xm, "incXM", true, {"003", "002", "001"}},
    };
    // The steps share one grid and build on each other: the second click on XM turns incXM into
    // decXM, the third turns it back, and the click on NL makes XM start ascending again.
    for (const Step& step : steps) {
        ClickTitle(grid, step.column);
        EXPECT_EQ(r.dataSet.IndexName(), step.index);
        EXPECT_EQ(grid.SortAscending(), step.ascending);
        EXPECT_EQ(grid.SortColumn(), step.column);
        EXPECT_EQ(Column(r.dataSet, "XH"), step.order) << step.index;
        EXPECT_EQ(grid.model()->data(grid.model()->index(0, grid.DataModel()->ColumnOfField("XH"))).toString(),
                  step.order.first());
    }
    EXPECT_GE(r.dataSet.IndexDefs().IndexOf("decNL"), 0) << "both directions are defined after the first click";
    EXPECT_TRUE(ui.Messages.isEmpty());
}

TEST(HlSortDBGrid, CalculatedAndBlobColumnsCannotBeSorted)
{
    UiRecorder ui;
    Roster r;
    THlSortDBGrid grid;
    grid.SetDataSource(&r.source);
    ShowActive(grid);
    ClickTitle(grid, grid.DataModel()->ColumnOfField("XMNL"));
    ClickTitle(grid, grid.DataModel()->ColumnOfField("ZP"));
    // The message names the field by its display label where one is set, as for XMNL, and by its
    // name for ZP.
    EXPECT_EQ(ui.Messages, QStringList({"字段'姓名年龄'不能排序", "字段'ZP'不能排序"}));
    EXPECT_EQ(r.dataSet.IndexName(), "");
    EXPECT_EQ(grid.SortColumn(), -1);
    grid.SetCanSortByTitle(false);
    ClickTitle(grid, grid.DataModel()->ColumnOfField("XM"));
    EXPECT_EQ(r.dataSet.IndexName(), "");
}

TEST(HlSortDBGrid, GridAndCursorFollowEachOther)
{
    Roster r;
    THlSortDBGrid grid;
    grid.SetDataSource(&r.source);
    ShowActive(grid);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    r.dataSet.Last();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    const QRect cell = grid.visualRect(grid.model()->index(1, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    // RecNo counts from 1, so grid row 1 is record 2.
    EXPECT_EQ(r.dataSet.RecNo(), 2);
}

TEST(HlSortDBGrid, ColumnMenuShowsAndHidesFields)
{
    Roster r;
    THlSortDBGrid grid;
    grid.SetDataSource(&r.source);
    // Hidden before the first menu is built, ZP is not marked: its Tag stays 0 while a listed
    // field such as XM gets -1.
    r.dataSet.FieldByName("ZP")->SetVisible(false);
    QMenu* menu = grid.ColumnMenu();
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, QStringList({"姓名年龄", "XH", "XM", "NL"}));
    EXPECT_EQ(r.dataSet.FieldByName("XM")->Tag(), -1);
    EXPECT_EQ(r.dataSet.FieldByName("ZP")->Tag(), 0);
    menu->actions()[2]->trigger(); // XM
    EXPECT_FALSE(r.dataSet.FieldByName("XM")->Visible());
    EXPECT_TRUE(grid.isColumnHidden(grid.DataModel()->ColumnOfField("XM")));
    // Later menus list the fields marked the first time, hidden ones unchecked.
    menu = grid.ColumnMenu();
    // XM is hidden by now but still listed thanks to its Tag, so the size is 4 and index 2 is
    // valid; a menu built from the visible fields would have 3 entries.
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_FALSE(menu->actions()[2]->isChecked());
    menu->actions()[2]->trigger();
    EXPECT_TRUE(r.dataSet.FieldByName("XM")->Visible());
}

TEST(CcDBImage, ShowsScalesAndReplacesTheJpegOfTheRecord)
{
    UiRecorder ui;
    TClientDataSet photos;
    LoadRows(photos, {Def("XH", ftString, 4), Def("ZP", ftBlob)},
             {{"001", Jpeg(40, 20, Qt::red)}, {"002", QVariant()}, {"003", QByteArray("not a photo")}});
    TDataSource source(&photos);
    TCcDBImage image;
    image.resize(100, 100);
    image.SetDataSource(&source);
    image.SetDataField("ZP");
    ASSERT_EQ(image.Picture().size(), QSize(40, 20));
    // The scale is the smaller of 100/40 and 100/20, so 2.5: 40 by 20 becomes 100 by 50, centred
    // with (100 - 50) / 2 = 25 above.
    EXPECT_EQ(image.PictureRect(), QRect(0, 25, 100, 50));
    const QColor shown = image.Picture().pixelColor(20, 10);
    EXPECT_GT(shown.red(), 200);
    EXPECT_LT(shown.green(), 60);
    image.show();
    const QImage painted = image.grab().toImage();
    EXPECT_GT(painted.pixelColor(50, 50).red(), 200) << "the photo fills the middle";

    photos.Next();
    EXPECT_TRUE(image.Picture().isNull()) << "a null field clears the image";
    photos.Next();
    EXPECT_TRUE(image.Picture().isNull());
    // One error for two records without a picture: the null field clears the image silently, the
    // unreadable bytes are reported.
    ASSERT_EQ(ui.Errors.size(), 1) << "the decoder's error is reported";
    EXPECT_FALSE(ui.Errors[0].isEmpty());

    // A new photo is stored into the field and shown.
    QTemporaryDir dir;
    const QString file = dir.filePath("001.jpg");
    const QByteArray green = Jpeg(60, 60, Qt::green);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(green);
    out.close();
    photos.First();
    image.LoadFromFile(file);
    EXPECT_EQ(photos.State(), dsEdit);
    // The file's bytes go into the field as they are; a re-encoded picture would not be expected
    // to compare equal.
    EXPECT_EQ(photos.FieldByName("ZP")->AsBytes(), green);
    EXPECT_EQ(image.Picture().size(), QSize(60, 60));
    EXPECT_EQ(image.PictureRect(), QRect(0, 0, 100, 100));
    photos.Post();

    try {
        // A failed store must leave the field as it was, which the last check compares with the
        // green photo.
        image.StoreJpeg("still not a photo");
        FAIL() << "no decoder error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.errorClass(), "EJPEG");
    }
    EXPECT_EQ(photos.FieldByName("ZP")->AsBytes(), green);
}

TEST(JpegCodec, PicturesDecodeAndBadStreamsFail)
{
    QImage grey(8, 4, QImage::Format_Grayscale8);
    grey.fill(128);
    const QImage decoded = DecodeJpeg(EncodeJpeg(grey));
    EXPECT_EQ(decoded.size(), QSize(8, 4));
    EXPECT_NEAR(decoded.pixelColor(3, 2).red(), 128, 6);
    // Colour pictures come out with their channels in place and opaque, as Qt's own reader has them.
    QImage colour(32, 16, QImage::Format_RGB32);
    // Four stripes, each 8 pixels wide, differ in their red, green and blue shares, so a swap of
    // channels would show. The points sampled below lie one inside each stripe.
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 16; ++y)
            colour.setPixel(x, y, x < 8 ? qRgb(220, 20, 20) : x < 16 ? qRgb(20, 200, 30) : x < 24 ? qRgb(10, 30, 230) : qRgb(240, 220, 40));
    const QByteArray jpeg = EncodeJpeg(colour);
    const QImage ours = DecodeJpeg(jpeg);
    const QImage qts = QImage::fromData(jpeg, "JPG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(ours.size(), qts.size());
    for (const QPoint at : {QPoint(3, 3), QPoint(11, 8), QPoint(19, 12), QPoint(28, 5)}) {
        EXPECT_EQ(ours.pixel(at), qts.pixel(at)) << at.x();
        EXPECT_EQ(qAlpha(ours.pixel(at)), 255);
    }
    // Empty input, a three-byte start and a picture cut after 40 bytes must each throw, not return
    // a null or partly filled image.
    for (const QByteArray& bad : {QByteArray(), QByteArray("\xFF\xD8\xFF"), Jpeg(16, 16, Qt::blue).left(40)}) {
        EXPECT_THROW(DecodeJpeg(bad), AppError);
    }
}

TEST(CcScroll, LinesScrollUpUntilTheLastHasLeft)
{
    TCcScroll scroll;
    EXPECT_EQ(scroll.size(), QSize(105, 105));
    scroll.SetActive(true);
    EXPECT_FALSE(scroll.Active()) << "no items, no scrolling";

    QStringList events;
    scroll.OnDone = [&](QObject*) { events << "done"; };
    scroll.OnScrollDone = [&](QObject*) { events << "scroll done"; };
    scroll.SetItems({"第一行", "第二行", "第三行"});
    scroll.SetScrollPixels(7);
    scroll.SetActive(true);
    ASSERT_TRUE(scroll.Active());
    EXPECT_EQ(scroll.ScrollOffset(), 0);
    const int limit = scroll.TextHeight() - 105;
    int ticks = 0;
    // The cap of 1000 keeps a scroller that never stops from hanging the test.
    while (scroll.Active() && ticks < 1000) {
        scroll.TimerTick();
        ++ticks;
    }
    EXPECT_FALSE(scroll.Active());
    EXPECT_EQ(events, QStringList({"done", "scroll done"}));
    // The run ends on the first step past the limit. With a limit of 100, 14 ticks reach 98 and
    // the 15th passes it: 100 / 7 + 1 = 15.
    EXPECT_EQ(ticks, limit / 7 + 1);

    events.clear();
    scroll.SetScrollDown(true);
    scroll.SetAutoScroll(true);
    scroll.SetActive(true);
    // Scrolling down runs the range backwards, starting at the limit.
    EXPECT_EQ(scroll.ScrollOffset(), limit);
    // The loop waits for the events, since with AutoScroll the scroller is active again right
    // after a run.
    while (events.isEmpty())
        scroll.TimerTick();
    EXPECT_EQ(events, QStringList({"done", "scroll done"}));
    EXPECT_TRUE(scroll.Active()) << "AutoScroll starts again";
    EXPECT_EQ(scroll.ScrollOffset(), limit);
    scroll.SetActive(false);
}

} // namespace grid_image_scroll_tests
