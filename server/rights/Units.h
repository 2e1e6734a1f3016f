#pragma once
// The names of units as the log and the lists of users show them.
#include <QString>

namespace server {
class Store;
}

namespace server::rights {

// The name of a unit: its school's, or the county bureau's for "999990"; empty for no unit.
QString UnitName(Store& db, const QString& xxdm, const QString& sxm);

} // namespace server::rights
