#include "core/DiplomaNumbers.h"

QString NextDiplomaNumber(qint64 offset, const QString& start)
{
    // A leading "1" keeps the start's zeros; dropping it again drops a carry out of the width.
    const qint64 value = (QStringLiteral("1") + start).toLongLong() + offset;
    return QString::number(value).mid(1);
}

bool DiplomaRunWraps(const QString& start, int count)
{
    if (count <= 1)
        return false;
    // The run wrapped when its last value carried past the leading "1".
    const QString last = QString::number((QStringLiteral("1") + start).toLongLong() + count - 1);
    return last.size() != start.size() + 1 || last.at(0) != QLatin1Char('1');
}
