#pragma once
// The typed checks of a sheet of student records, column by column by each column's check kind:
// yes/no and code columns against their code tables, dates, numbers, fixed digits, telephone
// numbers, household and native counties, and the township and community texts while they are
// picked from their code tables. The student import and the batch modification run the same.
#include "exchange/ImportItems.h"

class TClientDataSet;

namespace ImportItems {

// xzSelect and hkszdSelect are the settings "XZ_SELECT_MB" and "HKSZD_SELECT_MB"; classes, the
// class list a class column is checked against (none: not checked). Code columns end up holding
// codes, description columns texts. phones: telephone columns are checked (the import's; the
// batch modification's sheet leaves them as typed).
void CheckStudentColumns(TImportRun& run, const QString& xzSelect, const QString& hkszdSelect, TClientDataSet* classes,
                         bool phones = true);

// The code table of a code-table source name ("dsXB"), from the client's code-table cache.
TClientDataSet* CodeSourceData(const QString& name);

} // namespace ImportItems
