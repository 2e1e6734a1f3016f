// The photo capture's tools: the JPEG header size, the three colour filters against their tables,
// the quarter turns, the crop frame's grips and clamping, and the combo filled from a dataset.
#include "core/widgets/CcDrag.h"
#include "core/widgets/JpegCodec.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/widgets/UtilImage.h"
#include "core/widgets/tests/WidgetFixture.h"

#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>

// Its own namespace: the test files of a binary are compiled together.
namespace photo_tools_tests {

namespace {

QImage OnePixel(int r, int g, int b)
{
    QImage image(1, 1, QImage::Format_RGB888);
    image.setPixelColor(0, 0, QColor(r, g, b));
    return image;
}

// The same image is passed as source and destination, so every case also requires the filter to
// work in place.
QColor Filtered(void (*filter)(const QImage&, QImage&, int), int amount, int r, int g, int b)
{
    QImage image = OnePixel(r, g, b);
    filter(image, image, amount);
    return image.pixelColor(0, 0);
}

TEST(UtilImage, FiltersFollowTheirTables)
{
    // Brightness adds the amount to each channel and clamps: 250 + 40 becomes 255 and 12 - 20
    // becomes 0. Contrast pushes away from 128, which itself goes up: 10 - 30 becomes 0, 128 + 30
    // gives 158. Negative contrast pulls toward 128 and stops there: at -100 both 200 and 50 end
    // at 128, while 250 only reaches 150. Saturation 0 is no identity for a coloured pixel: pure
    // red gains 1 in green and blue.
    const struct {
        const char* Name;
        void (*Filter)(const QImage&, QImage&, int);
        int Amount;
        QColor In;
        QColor Out;
    } cases[] = {
        {"brightness 0", AdjustBrightness, 0, QColor(12, 130, 250), QColor(12, 130, 250)},
        {"brightness up clamps", AdjustBrightness, 40, QColor(12, 130, 250), QColor(52, 170, 255)},
        {"brightness down clamps", AdjustBrightness, -20, QColor(12, 130, 250), QColor(0, 110, 230)},
        {"contrast 0", AdjustContrast, 0, QColor(10, 128, 255), QColor(10, 128, 255)},
        {"contrast up away from the middle", AdjustContrast, 30, QColor(10, 128, 240), QColor(0, 158, 255)},
        {"contrast -100 toward 128 never across", AdjustContrast, -100, QColor(200, 250, 50), QColor(128, 150, 128)},
        {"contrast -100 of 10", AdjustContrast, -100, QColor(10, 10, 10), QColor(110, 110, 110)},
        {"saturation 0 keeps grey", AdjustSaturation, 0, QColor(77, 77, 77), QColor(77, 77, 77)},
        {"saturation 0 moves colour one step", AdjustSaturation, 0, QColor(255, 0, 0), QColor(255, 1, 1)},
        {"saturation -100 toward grey", AdjustSaturation, -100, QColor(255, 0, 0), QColor(188, 34, 34)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Filtered(c.Filter, c.Amount, c.In.red(), c.In.green(), c.In.blue()), c.Out) << c.Name;
}

TEST(UtilImage, QuarterTurnsMoveEachPixelAndSwapTheSize)
{
    // 3 wide, 2 high, every pixel its own colour.
    QImage source(3, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.setPixel(x, y, qRgb(x * 80, y * 120, 7));
    QImage left = source;
    RotateLeft90(left);
    QImage right = source;
    RotateRight90(right);
    ASSERT_EQ(left.size(), QSize(2, 3));
    ASSERT_EQ(right.size(), QSize(2, 3));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Left sends (x, y) to (y, 2 - x) and right sends it to (1 - y, x): source pixel (2,
            // 1) lands at (1, 0) and at (0, 2).
            EXPECT_EQ(left.pixel(y, 3 - 1 - x), source.pixel(x, y)) << x << "," << y;
            EXPECT_EQ(right.pixel(2 - 1 - y, x), source.pixel(x, y)) << x << "," << y;
        }
    }
    // A left turn must undo a right turn. QImage equality compares the pixel format too, so the
    // turns have to leave the picture in RGB32.
    RotateLeft90(right);
    EXPECT_EQ(right, source.convertToFormat(QImage::Format_RGB32));
}

TEST(UtilImage, JpegSizeComesFromTheHeaderAndOtherFilesFail)
{
    QTemporaryDir dir;
    QImage picture(299, 420, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    // Returns the full path. The file is flushed and closed when f goes out of scope, before
    // GetJpegSize opens it.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    int w = -1, h = -1;
    ASSERT_TRUE(GetJpegSize(write("a.jpg", EncodeJpeg(picture, 80)), w, h));
    EXPECT_EQ(w, 299);
    EXPECT_EQ(h, 420);
    for (const QString& bad : {write("b.jpg", "not a picture"), write("c.jpg", QByteArray()), dir.filePath("missing.jpg")}) {
        // The -1 marks prove that a failed read leaves both outputs as they were, whether the
        // content is wrong, empty or missing.
        w = h = -1;
        EXPECT_FALSE(GetJpegSize(bad, w, h)) << bad.toStdString();
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
    }
}

TEST(CcDrag, GripsAndClampingKeepTheFrameInsideItsLimit)
{
    const QRect limit(0, 0, 200, 500);
    // On a 100 by 140 frame the edge grips begin 5 pixels in, at x = 95 and y = 135; the point
    // (94, 134) is just short of both and still moves the frame.
    const struct {
        QPoint At;
        TCcDrag::TGripKind Grip;
    } grips[] = {{{10, 10}, TCcDrag::gkMove}, {{96, 136}, TCcDrag::gkCorner}, {{95, 10}, TCcDrag::gkRight},
                 {{10, 135}, TCcDrag::gkBottom}, {{94, 134}, TCcDrag::gkMove}};
    for (const auto& g : grips)
        EXPECT_EQ(TCcDrag::GripAt(g.At.x(), g.At.y(), 100, 140), g.Grip) << g.At.x() << "," << g.At.y();

    // ClampPosition keeps the size and shifts the frame: past the right, x becomes 200 - 100 =
    // 100. ClampSize keeps the corner and cuts: the width becomes 200 - 150 = 50. A frame that
    // starts left of or above the limit is brought to 0 by both, at full size.
    const struct {
        const char* Name;
        QRect Frame;
        QRect Moved; // ClampPosition
        QRect Sized; // ClampSize
    } frames[] = {
        {"inside", {10, 10, 100, 140}, {10, 10, 100, 140}, {10, 10, 100, 140}},
        {"left and above", {-30, -5, 100, 140}, {0, 0, 100, 140}, {0, 0, 100, 140}},
        {"past the right", {150, 10, 100, 140}, {100, 10, 100, 140}, {150, 10, 50, 140}},
        {"past the bottom", {10, 420, 100, 140}, {10, 360, 100, 140}, {10, 420, 100, 80}},
    };
    for (const auto& f : frames) {
        EXPECT_EQ(TCcDrag::ClampPosition(f.Frame, limit), f.Moved) << f.Name;
        EXPECT_EQ(TCcDrag::ClampSize(f.Frame, limit), f.Sized) << f.Name;
    }
}

TEST(CcDrag, DraggingTheCornerStopsAtTheConstraintsAndTheLimit)
{
    QWidget parent;
    parent.resize(800, 800);
    auto* picture = new QWidget(&parent);
    picture->setGeometry(0, 0, 600, 800);
    auto* frame = new TCcDrag(&parent);
    frame->setMaximumSize(300, 420);
    frame->setGeometry(0, 0, 100, 100);
    frame->SetLtdControl(picture);
    parent.show();
    const QPoint corner(98, 98);
    // A move without a button lets the frame choose its grip first; (98, 98) lies within the last
    // 5 pixels of both edges.
    QTest::mouseMove(frame, corner);
    ASSERT_EQ(frame->GripKind(), TCcDrag::gkCorner);
    QTest::mousePress(frame, Qt::LeftButton, {}, corner);
    // This asks for 600 by 600. The picture is at least that large, so the maximum size of 300 by
    // 420 decides.
    QTest::mouseMove(frame, corner + QPoint(500, 500));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, corner + QPoint(500, 500));
    EXPECT_EQ(frame->size(), QSize(300, 420));

    // The picture shrinks without another call of SetLtdControl, and the drag must follow its new
    // bounds: the width stops at the picture's 200, the height at the maximum of 420.
    picture->setGeometry(0, 0, 200, 500);
    frame->setGeometry(0, 0, 100, 100);
    QTest::mouseMove(frame, corner);
    QTest::mousePress(frame, Qt::LeftButton, {}, corner);
    QTest::mouseMove(frame, corner + QPoint(500, 500));
    QTest::mouseRelease(frame, Qt::LeftButton, {}, corner + QPoint(500, 500));
    EXPECT_EQ(frame->size(), QSize(200, 420));
}

TEST(FillComboFromDataSet, SelectsTheOnlyRowOrTheNamedItem)
{
    // Selected is the expected index, -1 for none. A lone row is chosen even when its text differs
    // from the wanted name; among several rows only a match selects.
    const struct {
        const char* Name;
        QStringList Texts;
        QString Select;
        int Selected;
    } cases[] = {
        {"one row whatever the text", {"甲校"}, "乙校", 0},
        {"named item", {"甲校", "乙校", "丙校"}, "乙校", 1},
        {"absent name", {"甲校", "乙校"}, "丁校", -1},
        {"no name", {"甲校", "乙校"}, QString(), -1},
        {"no rows", {}, "甲校", -1},
    };
    for (const auto& c : cases) {
        TClientDataSet ds;
        QList<QVariantList> rows;
        for (int i = 0; i < c.Texts.size(); ++i)
            rows.append({c.Texts[i], QStringLiteral("K%1").arg(i)});
        LoadRows(ds, {Def("XXMC", ftString, 20), Def("XXDM", ftString, 10)}, rows);
        QComboBox combo;
        // This item must be gone after the fill, or the count is one too high.
        combo.addItem(QStringLiteral("left over"));
        FillComboFromDataSet(&combo, ds, QStringLiteral("XXMC"), c.Select, QStringLiteral("XXDM"));
        EXPECT_EQ(combo.count(), c.Texts.size()) << c.Name;
        EXPECT_EQ(combo.currentIndex(), c.Selected) << c.Name;
        if (c.Selected >= 0) {
            EXPECT_EQ(combo.currentData().toString(), QStringLiteral("K%1").arg(c.Selected)) << c.Name;
        }
    }
}

} // namespace

} // namespace photo_tools_tests
