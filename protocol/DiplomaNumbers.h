#pragma once
// The diploma numbers of a class numbered in a run from a typed start: the client numbers its grid
// with them and the server gives the stored numbers by the same rule.
#include <QString>

namespace protocol {

// The number at offset from start: start's width and leading zeros kept, wrapping round within
// that width (99 + 1 gives "00"). start is 1 to 18 digits.
inline QString NextDiplomaNumber(qint64 offset, const QString& start)
{
    // A leading "1" keeps the start's zeros; dropping it again drops a carry out of the width.
    const qint64 value = (QStringLiteral("1") + start).toLongLong() + offset;
    return QString::number(value).mid(1);
}

// True when a run of count numbers from start would wrap round (and so give numbers again).
inline bool DiplomaRunWraps(const QString& start, int count)
{
    if (count <= 1)
        return false;
    // The run wrapped when its last value carried past the leading "1".
    const QString last = QString::number((QStringLiteral("1") + start).toLongLong() + count - 1);
    return last.size() != start.size() + 1 || last.at(0) != QLatin1Char('1');
}

// The refusal of a run of count numbers from start that wraps round, saying how to mend the start;
// "" when the run does not wrap. An 18-digit start cannot grow, so it must be smaller.
inline QString DiplomaRunFault(const QString& start, int count)
{
    if (!DiplomaRunWraps(start, count))
        return QString();
    if (start.size() >= 18)
        return QStringLiteral("证书号起点%1太大：从它起的%2个证书号会超过18位，请改小起点").arg(start).arg(count);
    return QStringLiteral("证书号起点位数不足：从%1起的%2个证书号会超过%3位，请增加起点的位数（如在前面补0）")
        .arg(start)
        .arg(count)
        .arg(start.size());
}

// True for a start the numbering takes: 1 to 18 digits.
inline bool IsDiplomaStart(const QString& start)
{
    if (start.isEmpty() || start.size() > 18)
        return false;
    for (const QChar c : start) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace protocol
