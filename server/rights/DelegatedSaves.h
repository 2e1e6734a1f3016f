#pragma once
// Tables that users of another county save with a delegation ticket (the upper exam server's
// report tables): their rows pass the table's check alone, and only with a ticket for its
// function; nobody else's rows are taken unless the table is registered for change sets as well.
#include "server/rights/Rights.h"

namespace server::rights {

void RegisterDelegatedChangeSetTable(const QString& table, int function, ExtraRowCheck check);

} // namespace server::rights
