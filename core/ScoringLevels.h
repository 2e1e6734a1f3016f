#pragma once
// The level texts of a scoring type, from the scoring levels' code table (JFDJ), in its order;
// the grade entry's and the term records' pages fill their pick lists of levels from it.
#include "platform/dataset/ClientDataSet.h"

#include <QStringList>

inline QStringList ScoringLevels(TClientDataSet& AJfdj, const QString& AType)
{
    QStringList levels;
    if (!AJfdj.Active())
        return levels;
    const int type = AJfdj.FieldByName(QStringLiteral("JFLXM"))->Index();
    const int name = AJfdj.FieldByName(QStringLiteral("JFDJSM"))->Index();
    for (int row = 0; row < AJfdj.RowCount(); ++row)
        if (AJfdj.TextAt(row, type) == AType)
            levels << AJfdj.TextAt(row, name);
    return levels;
}

// The levels a score of the type may take; where the type is not known ("-1" or empty), those of
// every type, as the server takes them.
inline QStringList ScoreLevels(TClientDataSet& AJfdj, const QString& AType)
{
    if (!AType.isEmpty() && AType != QLatin1String("-1"))
        return ScoringLevels(AJfdj, AType);
    QStringList levels;
    if (!AJfdj.Active())
        return levels;
    const int name = AJfdj.FieldByName(QStringLiteral("JFDJSM"))->Index();
    for (int row = 0; row < AJfdj.RowCount(); ++row)
        levels << AJfdj.TextAt(row, name);
    return levels;
}
