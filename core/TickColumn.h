#pragma once
// The tick column of a list the user ticks rows in: the integer field "SELECT", 1 = ticked (the
// grid shows it as a check box). RequireSelection and CountSelected (DataUtils.h) read it too.
#include "core/DataUtils.h"

// The current row is ticked.
inline bool Ticked(const TClientDataSet& ADataSet) { return ADataSet.FieldByName(QStringLiteral("SELECT"))->AsInteger() == 1; }

// Every row ticked, or none; the current row stays (SetFieldForAll).
inline void TickAll(TClientDataSet& ADataSet, bool ATicked)
{
    SetFieldForAll(ADataSet, QStringLiteral("SELECT"), ATicked ? QStringLiteral("1") : QStringLiteral("0"));
}
