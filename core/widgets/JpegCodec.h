#pragma once
// JPEG pictures (student photos) through libjpeg-turbo.
#include <QByteArray>
#include <QImage>

// Decodes a JPEG stream (grey, colour and CMYK pictures). A stream that is not a valid JPEG
// raises AppError with the decoder's own message (error class "EJPEG").
QImage DecodeJpeg(const QByteArray& data);
// Encodes a picture as a baseline JPEG of the quality (1-100).
QByteArray EncodeJpeg(const QImage& image, int quality = 90);
