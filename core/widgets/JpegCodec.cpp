#include "core/widgets/JpegCodec.h"

#include "platform/dataset/AppError.h"
#include "platform/image/JpegStream.h"

#include "platform/image/JpegErrors.h"

#include <cstring>

// The decoder reports errors through longjmp, so the code between setjmp and the jump touches
// only plain data reached through pointers; the C++ objects live in the callers.
namespace {

// One decode in two steps, each guarding its own calls with setjmp: the header tells the size, the
// caller makes the picture, and the rows are decoded straight into it.
struct Decoder {
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    bool cmyk = false;
    bool inverted = false; // Adobe CMYK streams store inverted values
};

bool StartDecode(const unsigned char* data, unsigned long size, Decoder* d)
{
    d->cinfo.err = InstallJpegErrors(&d->errors);
    if (setjmp(d->errors.jump)) {
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }
    jpeg_create_decompress(&d->cinfo);
    jpeg_mem_src(&d->cinfo, data, size);
    jpeg_read_header(&d->cinfo, TRUE);
    d->cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
    d->inverted = d->cmyk && d->cinfo.saw_Adobe_marker;
    // Colour and grey pictures come out in the byte order of a 32-bit QRgb with its alpha set.
    const bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    d->cinfo.out_color_space = d->cmyk ? JCS_CMYK : (littleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    jpeg_start_decompress(&d->cinfo);
    return true;
}

// Decodes every row into the picture's lines (4 bytes per pixel) and releases the decoder.
bool ReadRows(Decoder* d, unsigned char* lines, size_t stride)
{
    if (setjmp(d->errors.jump)) {
        jpeg_destroy_decompress(&d->cinfo);
        return false;
    }
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = lines + stride * d->cinfo.output_scanline;
        jpeg_read_scanlines(&d->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d->cinfo);
    jpeg_destroy_decompress(&d->cinfo);
    return true;
}

void Abandon(Decoder* d)
{
    jpeg_destroy_decompress(&d->cinfo);
}

} // namespace

QImage DecodeJpeg(const QByteArray& data)
{
    Decoder d;
    d.errors.message[0] = '\0';
    const auto fail = [&d] { return AppError(QString::fromLocal8Bit(d.errors.message), QStringLiteral("EJPEG")); };
    if (!StartDecode(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()), &d))
        throw fail();
    QImage image(int(d.cinfo.output_width), int(d.cinfo.output_height), QImage::Format_RGB32);
    if (image.isNull()) {
        Abandon(&d);
        throw AppError(QStringLiteral("out of memory"), QStringLiteral("EJPEG"));
    }
    if (!ReadRows(&d, image.bits(), size_t(image.bytesPerLine())))
        throw fail();
    if (d.cmyk) {
        // Decoded in place as C, M, Y, K bytes; made RGB pixel by pixel.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const auto* src = reinterpret_cast<const unsigned char*>(line);
            for (int x = 0; x < image.width(); ++x, src += 4) {
                int c = src[0], m = src[1], ye = src[2], k = src[3];
                if (!d.inverted)
                    c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
                line[x] = qRgb(c * k / 255, m * k / 255, ye * k / 255);
            }
        }
    }
    return image;
}

QByteArray EncodeJpeg(const QImage& image, int quality)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return EncodeJpegRgb(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(), quality);
}
