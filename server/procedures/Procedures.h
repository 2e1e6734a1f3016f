#pragma once
// The record server's procedures. Every area adds its tables, its procedures (with the required
// right the rights gate checks) and the tables its pages save through change sets here, so that
// the server, the local database mode and the tests set up one and the same server.
//
// Areas: the client core (core_*.cpp): code tables and their versions, registered code-table
// queries, system files, query catalogues and paged query views, settings, school data and the
// checks of the student record.
#include <Schema.h>

#include <QString>

namespace server {

class ProcedureRegistry;
class Store;

// Adds every area's tables to a schema that already holds the core and the rights tables.
void AddProcedureTables(Schema& schema);
// The core tables, the rights tables and every area's tables, validated; built once.
SchemaPtr ServerSchema();

// Registers every area's procedures and the tables their pages save through change sets.
// Registering into the same registry twice raises AppError (a name registered twice).
void RegisterAllProcedures(ProcedureRegistry& registry);

// Only the two settings procedures ("pub_return_sys_config", "pub_save_sys_Config"), each
// when not yet registered: for a host that does not run every area.
void RegisterSettingsProcedures(ProcedureRegistry& registry);

// BuildDemoCounty with the rights' groups and grants: every account in the groups of its kind,
// the head teacher's class, the schools of the bureau user and the central school.
bool BuildServerDemo(Store& db, const QString& password);

// A code table's rows changed: its version in the code-table list goes up by one, so that every
// client fetches it again. Call inside the transaction that changed the rows.
void BumpCodeTableVersion(Store& db, const QString& code);

} // namespace server
