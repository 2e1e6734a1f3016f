#include "core/widgets/JpegCodec.h"

#include "platform/dataset/AppError.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

// The decoder reports errors through longjmp, so the code between setjmp and the jump touches
// only plain data reached through pointers; the C++ objects live in the callers.
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void SilentMessage(j_common_ptr) {}

struct RawPicture {
    unsigned char* pixels = nullptr; // 4 bytes per pixel: RGBX, or CMYK for CMYK streams
    unsigned width = 0;
    unsigned height = 0;
    bool cmyk = false;
    bool inverted = false; // Adobe CMYK streams store inverted values
};

bool DecodeRaw(const unsigned char* data, unsigned long size, RawPicture* out, ErrorManager* errors)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = ErrorExit;
    errors->pub.output_message = SilentMessage;
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(out->pixels);
        out->pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    out->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    out->inverted = out->cmyk && cinfo.saw_Adobe_marker;
    cinfo.out_color_space = out->cmyk ? JCS_CMYK : JCS_EXT_RGBX;
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    const size_t stride = size_t(out->width) * 4;
    out->pixels = static_cast<unsigned char*>(std::malloc(stride * out->height));
    if (out->pixels == nullptr) {
        std::strcpy(errors->message, "out of memory");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->pixels + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool EncodeRaw(const unsigned char* rgb, unsigned width, unsigned height, size_t stride, int quality,
               unsigned char** output, unsigned long* outputSize, ErrorManager* errors)
{
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = ErrorExit;
    errors->pub.output_message = SilentMessage;
    if (setjmp(errors->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, output, outputSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(rgb + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data)
{
    RawPicture raw;
    ErrorManager errors;
    errors.message[0] = '\0';
    if (!DecodeRaw(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()),
                   &raw, &errors))
        throw AppError(QString::fromLocal8Bit(errors.message), QStringLiteral("EJPEG"));
    QImage image(int(raw.width), int(raw.height), QImage::Format_RGB32);
    for (unsigned y = 0; y < raw.height; ++y) {
        const unsigned char* src = raw.pixels + size_t(y) * raw.width * 4;
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (unsigned x = 0; x < raw.width; ++x, src += 4) {
            if (raw.cmyk) {
                int c = src[0], m = src[1], ye = src[2], k = src[3];
                if (!raw.inverted)
                    c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
                dst[x] = qRgb(c * k / 255, m * k / 255, ye * k / 255);
            } else {
                dst[x] = qRgb(src[0], src[1], src[2]);
            }
        }
    }
    std::free(raw.pixels);
    return image;
}

QByteArray EncodeJpeg(const QImage& image, int quality)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    ErrorManager errors;
    errors.message[0] = '\0';
    const bool ok = EncodeRaw(rgb.constBits(), unsigned(rgb.width()), unsigned(rgb.height()),
                              size_t(rgb.bytesPerLine()), qBound(1, quality, 100), &output, &outputSize, &errors);
    QByteArray result;
    if (ok)
        result = QByteArray(reinterpret_cast<const char*>(output), qsizetype(outputSize));
    std::free(output);
    if (!ok)
        throw AppError(QString::fromLocal8Bit(errors.message), QStringLiteral("EJPEG"));
    return result;
}
