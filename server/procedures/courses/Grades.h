#pragma once
// The grades of the primary, junior and vocational classes: the grade entry's procedures
// ("open_xs_cj", "open_xs_cj_save"), the rule that says whether a stored grade may change, and
// the grades' demo rows.
#include "server/core/ProcedureRegistry.h"

#include <QString>

namespace server {
class Store;
}

namespace server::procs {

void AddGradeProcedures(ProcedureRegistry& registry);
// The records demo's grades keyed to the class courses, the junior English sub-items' grades,
// a few make-up grades of last term and the demo teacher's grade-entry grants.
void SeedGradeDemo(Store& db);

namespace grades {
// Why a grade of this exam type may not be written by the grade entry, or the stored row of this
// ID (0: none yet) may not change; empty when it may. Module grades change only through the
// senior-high save and its review.
QString ChangeRefusal(Store& db, const QString& examType, qint64 id = 0);
// Refuses a grade type (CJLXM) that the code table of grade types does not hold.
void RequireGradeType(Store& db, const QString& cjlxm);
} // namespace grades

} // namespace server::procs
