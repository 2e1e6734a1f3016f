#pragma once
// Picture routines of the photo capture: a JPEG file's size from its header, the brightness,
// contrast and saturation filters over 24-bit rows, and the two quarter turns.
#include <QImage>
#include <QString>

// True with the width and height of the JPEG file; false (outputs untouched) when the file
// cannot be read as JPEG.
bool GetJpegSize(const QString& FileName, int& Width, int& Height);

// Per-pixel filters from Source into Target (made a 24-bit picture of Source's size; the two may
// be one picture); Amount from -100 to 100.
void AdjustBrightness(const QImage& Source, QImage& Target, int Amount);
void AdjustContrast(const QImage& Source, QImage& Target, int Amount);
void AdjustSaturation(const QImage& Source, QImage& Target, int Amount);

// Quarter turns in place: counter-clockwise (column x, row y to column y, row W-1-x) and
// clockwise (to column H-1-y, row x).
void RotateLeft90(QImage& Graphic);
void RotateRight90(QImage& Graphic);
