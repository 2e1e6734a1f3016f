#pragma once
// JPEG streams through libjpeg-turbo, without a picture class.
#include <QByteArray>
#include <QSize>

// The picture size from the stream's header alone; an invalid size when the stream is not a
// JPEG the decoder accepts.
QSize JpegStreamSize(const QByteArray& data);
// Encodes rows of 3-byte RGB pixels (stride bytes apart) as a baseline JPEG of the quality
// (1-100). Raises AppError (class "EJPEG") with the encoder's message.
QByteArray EncodeJpegRgb(const unsigned char* rgb, int width, int height, qsizetype stride, int quality);
