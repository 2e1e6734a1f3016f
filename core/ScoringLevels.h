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
