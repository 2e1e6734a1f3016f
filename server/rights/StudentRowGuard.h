#pragma once
// The check of a student's own rows in change sets: it sees the student of every side of a row
// of a table registered with a student column and of the student records (XS_JBXX, a row that is
// changed or deleted), after the scope checks and before the table's own, and raises AppError to
// refuse the row. The procedures keep the freeze of graduates through it.
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace server {
class Store;
struct SessionContext;
}

namespace server::rights {

using StudentRowGuard = std::function<void(Store&, const QString& xh)>;
// The same question for many students in a few statements: of xhs, those the guard refuses.
using StudentRowsGuard = std::function<QSet<QString>(Store&, const QStringList& xhs)>;
void SetStudentRowGuard(StudentRowGuard guard, StudentRowsGuard many = {});
// A writer of the table whose rows reach a frozen student all the same (the province's results
// arrive after graduation): the guard passes the table's rows for a caller `passes` answers true
// for, and the table's own check decides what they may change.
void PassStudentRowGuard(const QString& table, std::function<bool(Store&, const SessionContext&)> passes);

} // namespace server::rights
