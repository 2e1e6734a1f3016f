#pragma once
// The diploma numbers of a class numbered in a run from a typed start. The client numbers its
// grid with the same rule; the server keeps its own copy, as it links nothing of the client.
#include <QString>

namespace server::procs::graduation {

// The number at offset from start: start's width and leading zeros kept, wrapping round within
// that width (99 + 1 gives "00"). start is 1 to 18 digits.
QString NextDiplomaNumber(qint64 offset, const QString& start);
// True when a run of count numbers from start would wrap round (and so give numbers again).
bool DiplomaRunWraps(const QString& start, int count);
// True for a start the numbering takes: 1 to 18 digits.
bool IsDiplomaStart(const QString& start);

} // namespace server::procs::graduation
