#pragma once
// The diploma numbers of a class numbered in a run from a typed start: the initialisation numbers
// its grid with them, and the server gives the stored numbers by the same rule (its own copy).
#include <QString>

// The number at offset from start: start's width and leading zeros kept, wrapping round within
// that width (99 + 1 gives "00"). start is 1 to 18 digits.
QString NextDiplomaNumber(qint64 offset, const QString& start);
// True when a run of count numbers from start would wrap round (and so give numbers again).
bool DiplomaRunWraps(const QString& start, int count);
