#include "server/procedures/graduation/DiplomaNumbers.h"

namespace server::procs::graduation {

bool IsDiplomaStart(const QString& start)
{
    if (start.isEmpty() || start.size() > 18)
        return false;
    for (const QChar c : start) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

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

} // namespace server::procs::graduation
