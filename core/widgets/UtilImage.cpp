/*
 * Reads the size of JPEG files and changes pictures in memory. The colour filters first bring the
 * target to three bytes per pixel through Prepare and then overwrite it, so source and target may
 * be the same picture. Brightness and contrast map each byte through a table, saturation needs the
 * whole pixel, and quarter turns build a new picture.
 */
#include "core/widgets/UtilImage.h"

#include "platform/image/JpegStream.h"

#include <QFile>
#include <QPoint>

#include <algorithm>
#include <array>

namespace {

// The source's pixels as 24-bit rows in the target; the filters then work row by row in place.
void Prepare(const QImage& Source, QImage& Target)
{
    if (&Source != &Target || Target.format() != QImage::Format_RGB888)
        Target = Source.convertToFormat(QImage::Format_RGB888);
    else
        Target.detach();
}

template <typename Channel>
void EachChannel(QImage& Image, Channel map)
{
    // Rows are padded to a multiple of four bytes, so only width * 3 bytes are pixels: 15 of 16 at
    // width 5.
    const qsizetype rowBytes = qsizetype(Image.width()) * 3;
    for (int y = 0; y < Image.height(); ++y) {
        uchar* line = Image.scanLine(y);
        for (qsizetype i = 0; i < rowBytes; ++i)
            line[i] = uchar(map(int(line[i])));
    }
}

// A quarter turn, pixel by pixel: the target place of source pixel (x, y) of a W by H picture.
template <typename Place>
void Turn(QImage& Graphic, Place place)
{
    const QImage source = Graphic.convertToFormat(QImage::Format_RGB32);
    const int w = source.width();
    const int h = source.height();
    // Width and height change places. The 32-bit format carries no transparency, so an alpha
    // channel is lost.
    QImage turned(h, w, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const QPoint to = place(x, y, w, h);
            reinterpret_cast<QRgb*>(turned.scanLine(to.y()))[to.x()] = line[x];
        }
    }
    Graphic = turned;
}

} // namespace

bool GetJpegSize(const QString& FileName, int& Width, int& Height)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QSize size = JpegStreamSize(file.readAll());
    if (!size.isValid())
        return false;
    // Written only on success; after false the caller's values are unchanged.
    Width = size.width();
    Height = size.height();
    return true;
}

void AdjustBrightness(const QImage& Source, QImage& Target, int Amount)
{
    Prepare(Source, Target);
    std::array<uchar, 256> table{};
    // With 40, 230 becomes 255; with -40, 30 becomes 0.
    for (int v = 0; v < 256; ++v)
        table[size_t(v)] = uchar(Amount > 0 ? std::min(255, v + Amount) : std::max(0, v + Amount));
    EachChannel(Target, [&table](int v) { return table[size_t(v)]; });
}

void AdjustContrast(const QImage& Source, QImage& Target, int Amount)
{
    Prepare(Source, Target);
    // Values move away from the middle, or toward it without crossing it.
    std::array<uchar, 256> table{};
    // With 20, 200 becomes 220 and 100 becomes 80. With -20, 200 becomes 180, while 140 and 120
    // both stop at 128.
    for (int v = 0; v < 256; ++v) {
        int w;
        if (Amount >= 0)
            w = v >= 128 ? std::min(255, v + Amount) : std::max(0, v - Amount);
        else
            w = v >= 128 ? std::max(128, v + Amount) : std::min(128, v - Amount);
        table[size_t(v)] = uchar(w);
    }
    EachChannel(Target, [&table](int v) { return table[size_t(v)]; });
}

void AdjustSaturation(const QImage& Source, QImage& Target, int Amount)
{
    Prepare(Source, Target);
    // Integer scale tables instead of a multiplication and division per pixel.
    std::array<int, 256> scaled{};
    std::array<int, 768> base{};
    // Each channel becomes its scaled value plus the average less the scaled average. At -255 all
    // three equal the average; at 255 the pixel 90, 120, 150 becomes 60, 120, 179.
    for (int i = 0; i < 256; ++i)
        scaled[size_t(i)] = ((Amount + 255) * i) >> 8;
    for (int k = 0; k < 768; ++k)
        base[size_t(k)] = k / 3 - scaled[size_t(k / 3)];
    for (int y = 0; y < Target.height(); ++y) {
        uchar* p = Target.scanLine(y);
        for (int x = 0; x < Target.width(); ++x, p += 3) {
            // Taken before the loop overwrites the channels. The largest sum, 765, fits the table.
            const int b = base[size_t(p[0] + p[1] + p[2])];
            for (int c = 0; c < 3; ++c) {
                const int v = scaled[p[c]] + b;
                p[c] = uchar(v <= 0 ? 0 : std::min(255, v));
            }
        }
    }
}

void RotateLeft90(QImage& Graphic)
{
    // In a picture 3 wide, the top right pixel (2, 0) goes to (0, 0).
    Turn(Graphic, [](int x, int y, int w, int) { return QPoint(y, w - 1 - x); });
}

void RotateRight90(QImage& Graphic)
{
    // In a picture 2 high, the top left pixel (0, 0) goes to (1, 0).
    Turn(Graphic, [](int x, int y, int, int h) { return QPoint(h - 1 - y, x); });
}
