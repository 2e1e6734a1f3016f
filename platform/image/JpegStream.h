#pragma once
// JPEG streams through libjpeg-turbo, without a picture class.
#include <QByteArray>
#include <QSize>

// The picture size from the stream's header alone; an invalid size when the stream is not a
// JPEG the decoder accepts.
QSize JpegStreamSize(const QByteArray& data);
// Whether the whole picture decodes cleanly: a stream cut short or damaged inside (which the
// decoder would fill with grey and only warn about) does not.
bool JpegStreamDecodes(const QByteArray& data);
// The largest student photo either side takes: a 300 by 420 photo needs well under 200 KiB, so
// anything beyond this is padding that every reader of the photo would pull.
inline constexpr qsizetype kMaxPhotoBytes = 1024 * 1024;
// Encodes rows of 3-byte RGB pixels (stride bytes apart) as a baseline JPEG of the quality
// (1-100). Raises AppError (class "EJPEG") with the encoder's message.
QByteArray EncodeJpegRgb(const unsigned char* rgb, int width, int height, qsizetype stride, int quality);
