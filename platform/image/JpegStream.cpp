/*
 * Checks and encodes JPEG data in memory through libjpeg-turbo. The public functions at the end
 * hand raw pointers to ReadHeader, DecodeAll and EncodeRaw, which each set a jump point, run the
 * codec and destroy its state whether the library finishes or jumps back. Those three report only
 * a bool; the public functions turn it into a size, a yes or no, or a byte array or AppError.
 */
#include "platform/image/JpegStream.h"

#include "platform/dataset/AppError.h"

#include "platform/image/JpegErrors.h"

#include <cstdlib>
#include <vector>

// The manager has to outlive the codec structure, which keeps the returned pointer. The caller
// sets its jump before jpeg_create_*, since that call can already raise an error.
jpeg_error_mgr* InstallJpegErrors(JpegErrorManager* manager)
{
    jpeg_std_error(&manager->pub);
    manager->message[0] = '\0';
    manager->pub.error_exit = [](j_common_ptr cinfo) {
        // The cast holds because pub is the first member of JpegErrorManager, so both share one
        // address.
        auto* m = reinterpret_cast<JpegErrorManager*>(cinfo->err);
        (*cinfo->err->format_message)(cinfo, m->message);
        // libjpeg does not expect error_exit to return. The jump makes setjmp return 1, which
        // sends the caller into its cleanup branch.
        std::longjmp(m->jump, 1);
    };
    // A silenced warning is still counted in num_warnings, which DecodeAll relies on.
    manager->pub.output_message = [](j_common_ptr) {};
    return &manager->pub;
}

// The code between setjmp and the jump touches only plain data; the C++ objects live in the
// callers.
namespace {

bool ReadHeader(const unsigned char* data, unsigned long size, unsigned* width, unsigned* height)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = InstallJpegErrors(&errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    const int result = jpeg_read_header(&cinfo, TRUE);
    *width = cinfo.image_width;
    *height = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return result == JPEG_HEADER_OK;
}

// Decodes every scanline into the one row buffer; false on an error or any warning.
bool DecodeAll(const unsigned char* data, unsigned long size, unsigned char* row, size_t rowBytes)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    cinfo.err = InstallJpegErrors(&errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    bool ok = jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
    if (ok) {
        // Only completeness is asked, not the picture: every coefficient is still read (that is
        // where damage shows), but an eighth-scale grey output needs no inverse transform beyond
        // each block's mean.
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
        cinfo.out_color_space = JCS_GRAYSCALE;
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
        jpeg_start_decompress(&cinfo);
        // A photo 300 pixels wide comes out at one eighth as rows of 38 grey bytes, well within
        // the 1200 that JpegStreamDecodes provides. The test stands before the loop because every
        // scanline is written over the same buffer.
        ok = size_t(cinfo.output_width) * size_t(cinfo.output_components) <= rowBytes;
        while (ok && cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW rows[1] = {row};
            jpeg_read_scanlines(&cinfo, rows, 1);
        }
        // Finishing with scanlines still unread would raise an error, so it follows only a
        // completed loop; destroying works from any state.
        if (ok)
            jpeg_finish_decompress(&cinfo);
        ok = ok && cinfo.err->num_warnings == 0;
    }
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

// The error manager comes from the caller so that its message is still there after a failed
// return.
bool EncodeRaw(const unsigned char* rgb, unsigned width, unsigned height, size_t stride, int quality,
               unsigned char** output, unsigned long* outputSize, JpegErrorManager* errors)
{
    jpeg_compress_struct cinfo;
    cinfo.err = InstallJpegErrors(errors);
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
    // The defaults depend on in_color_space, which must be set first, and they include
    // quantization tables that the quality call then replaces.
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

QSize JpegStreamSize(const QByteArray& data)
{
    unsigned width = 0;
    unsigned height = 0;
    if (data.isEmpty()
        || !ReadHeader(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()), &width, &height)
        || width == 0 || height == 0)
        return QSize();
    return QSize(int(width), int(height));
}

bool JpegStreamDecodes(const QByteArray& data)
{
    const QSize size = JpegStreamSize(data);
    if (!size.isValid())
        return false;
    // Allocated here rather than in DecodeAll, because a longjmp past a live vector would skip its
    // destructor.
    std::vector<unsigned char> row(size_t(size.width()) * 4);
    return DecodeAll(reinterpret_cast<const unsigned char*>(data.constData()), static_cast<unsigned long>(data.size()), row.data(),
                     row.size());
}

QByteArray EncodeJpegRgb(const unsigned char* rgb, int width, int height, qsizetype stride, int quality)
{
    // Starting from null makes jpeg_mem_dest allocate the buffer itself with malloc, hence
    // std::free below.
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    JpegErrorManager errors;
    const bool ok = EncodeRaw(rgb, unsigned(width), unsigned(height), size_t(stride), qBound(1, quality, 100), &output,
                              &outputSize, &errors);
    QByteArray result;
    if (ok)
        result = QByteArray(reinterpret_cast<const char*>(output), qsizetype(outputSize));
    std::free(output);
    if (!ok)
        throw AppError(QString::fromLocal8Bit(errors.message), QStringLiteral("EJPEG"));
    return result;
}
