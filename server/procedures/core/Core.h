#pragma once
// The client core's area of the server: code tables, settings, school data, the checks of the
// student record, query catalogues and the paged queries over the query views.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace server {
class Store;
}

namespace server::procs {

void AddCoreAreaTables(Schema& schema);
void AddCodeProcedures(ProcedureRegistry& registry);
void AddConfigProcedures(ProcedureRegistry& registry);
void AddQueryProcedures(ProcedureRegistry& registry);
// The query pages' two statement shapes that "pub_open_execsql" answers (an unpaged query and a
// statistic over a query view), parsed and rebuilt by the server; nothing when the text has
// neither shape.
std::optional<QByteArray> QueryStatementPacket(const ProcCall& call, const QString& text);
// "pub_open_mb_data" op 1 for a list of a query catalogue (FIELD_TYPE 5, named "<catalogue>.<column>"):
// the column's distinct values within the caller's scope; nothing when the name is no such list.
std::optional<QByteArray> QueryListPacket(const ProcCall& call, const QString& name);
// A caller signed in with another county's delegation ticket may only query: his county's bureau
// administrator (kind 1), with a ticket signed for a query function. AppError otherwise; nothing
// for the county's own users.
void RequireQueryVisitor(const ProcCall& call);
// The schools a query, its lists and its pick dialogs cover: the caller's school scope, and for a
// visitor from another county every school of this county.
QStringList QuerySchoolScope(const ProcCall& call);
// xxdm within QuerySchoolScope: the caller's school scope, or for a visitor this county.
void RequireQuerySchool(const ProcCall& call, const QString& xxdm);
// The code tables whose editors save them through change sets.
void RegisterCodeTableChangeSets();
// A code ("XZ") registered with RegisterEditableCodeTable: saved under the code tables' guard.
bool IsEditableCodeTable(const QString& code);
// Whether records or another code table still use the code value of table code ("XZ", "001"): a
// column named after the code ("XZM", "JFLXM2") holds it, of the same school where both tables
// have a school column and xxdm is given; townships and communities are also kept by name.
bool CodeInUse(Store& db, const QString& code, const QString& value, const QString& xxdm = QString());
inline constexpr const char* kCodeInUse = "该代码已被使用，不能删除";
// Who may add or delete codes of a table: holders of the code-maintenance function; a school's
// own table also the school's administrators and, for the courses, the course set-up functions.
void RequireCodeMaintenance(const ProcCall& call, const QString& code, bool schoolTable, const QString& xxdm);

} // namespace server::procs
