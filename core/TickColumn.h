#pragma once
// The tick column of a list the user ticks rows in: the integer field "SELECT", 1 = ticked (the
// grid shows it as a check box). RequireSelection and CountSelected (DataUtils.h) read it too.
#include "core/DataUtils.h"
#include "platform/dataset/ClientDataSet.h"

// The tick field of a list loaded from the server, before it first opens: kept beside the
// packet's fields on every load, never sent back.
inline TField* AddTickField(TClientDataSet& ADataSet)
{
    return ADataSet.AddField(QStringLiteral("SELECT"), ftInteger, 0, fkInternalCalc);
}

// The tick field of a list made on the client (CreateDataSet); never in a change set.
inline void AddTickField(TFieldDefs& ADefs) { ADefs.Add(QStringLiteral("SELECT"), ftInteger); }

// The current row is ticked.
inline bool Ticked(const TClientDataSet& ADataSet) { return ADataSet.FieldByName(QStringLiteral("SELECT"))->AsInteger() == 1; }

// Ticks or unticks the current row (in edit or insert state, as any field).
inline void SetTicked(TClientDataSet& ADataSet, bool ATicked)
{
    ADataSet.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(ATicked ? 1 : 0);
}

// Every row ticked, or none; the current row stays (SetFieldForAll).
inline void TickAll(TClientDataSet& ADataSet, bool ATicked)
{
    SetFieldForAll(ADataSet, QStringLiteral("SELECT"), ATicked ? QStringLiteral("1") : QStringLiteral("0"));
}
