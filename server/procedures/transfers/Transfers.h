#pragma once
// The transfers' area of the server: resumption after suspension and the moves of a student
// between schools of the county. Both are registrations of the status-change engine
// (server/procedures/statuschange/): the approval state is computed here, advanced by the other
// school's decision and then by the approval page, and the engine completes the move. Every
// registration is keyed by its GUID_ID: a repeat changes nothing and answers the current state.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

namespace server {
class Store;
}

namespace server::procs {

void AddTransferTables(Schema& schema);
void AddTransferProcedures(ProcedureRegistry& registry);
void SeedTransferDemo(Store& db);

namespace moves {

inline constexpr const char* kResumptions = "XS_YD_FX_TMP";
inline constexpr const char* kWaitingElsewhere = "学生%1已有待审批的%2申请，不能重复登记";

void AddResumptionProcedures(ProcedureRegistry& registry);
void AddCountyMoveProcedures(ProcedureRegistry& registry);

// The approval state of an in-county move: the registering school agreed, the other school
// waits ("1"), the upper levels of the sending side by its transfer-out settings ("71"), the
// receiving central school by its transfer-in settings ("41"); the county and the city decide once,
// on the sending side.
QString CountyMoveState(Store& db, const QString& yxxdm, const QString& xxxdm, const QString& njm, bool bySender);

// The classes (BJBH, BJMC) of the grade at the school in the current term.
QList<QVariantList> GradeClasses(Store& db, const QString& xxdm, const QString& njm);

} // namespace moves
} // namespace server::procs
