#pragma once
// The record server's procedures, area by area. Each area keeps one home,
// server/procedures/<area>/, with one module entry that adds its tables, its procedures (with the
// right the rights gate checks), the tables its pages save through change sets, its demo rows and
// demo files. Procedures.cpp lists the modules once; the server, the local database mode, the
// demo builder and the tests all iterate that list, so they set up one and the same server.
//
// Adding an area: write server/procedures/<area>/Module.cpp defining `AreaModule <Area>Module()`
// (its tables, procedures, index kinds, demo rows) and add it to the list in Procedures.cpp; a
// module that builds on another's tables, procedures or demo rows names it in After, and the list
// is checked against that once, at start-up.
#include "server/core/DemoData.h"
#include "server/core/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace server {

class ProcedureRegistry;
class Store;
namespace procs {
class IndexKinds;
}

// One area of the server. Every step may be empty.
struct AreaModule {
    const char* Name = "";
    // The modules that must come before it (their tables, procedures or demo rows it uses).
    QStringList After = {};
    void (*AddTables)(Schema& schema) = nullptr;
    // Its procedures and the tables its pages save through change sets (with their rights and
    // scope columns).
    void (*AddProcedures)(ProcedureRegistry& registry) = nullptr;
    // The index tree's level kinds its pages ask for (server/procedures/shell/IndexKinds.h).
    void (*AddIndexKinds)(procs::IndexKinds& kinds) = nullptr;
    // Its demo rows, inside the demo county's transaction, after the schools, classes and students.
    void (*SeedDemo)(Store& db) = nullptr;
    // Its demo files in a server's file area; files already there are left alone.
    void (*WriteDemoFiles)(const QString& filesRoot) = nullptr;
    // The rows every database of the area holds from its creation, demo or not (the standards the
    // server rates with); rows already there are left alone.
    void (*EnsureBaseRows)(Store& db) = nullptr;
};

// Every area, in the order their tables are created and their demo rows written; the order is
// checked (CheckModuleOrder) the first time the list is asked for.
const QList<AreaModule>& AreaModules();
// AppError naming the module when one comes before a module it names in After, or names one that
// is not in the list, or two modules share a name.
void CheckModuleOrder(const QList<AreaModule>& modules);

// Every registered procedure's ops, one line each: procedure, operation ("*": every other
// operation), the right the gate checks, the source file that answers it; sorted by procedure.
QStringList ProcedureListing(const ProcedureRegistry& registry);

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
// the head teacher's class, the schools of the bureau user and the central school. county: one of
// the demo counties (470102 or 470103).
// An empty SQLite database gets a copy of the build's prepared county (PreparedDemoFile) when
// there is one made for this schema; otherwise, and on PostgreSQL, the county is generated.
// With passwordsPending, a copied county's password hashes are left to the caller (SetDemoPasswords)
// and *passwordsPending says so; a generated county has them already.
bool BuildServerDemo(Store& db, const QString& password, const QString& county = QStringLiteral("470102"),
                     bool* passwordsPending = nullptr);
// Always generates the county (the build's own step, and the check that a copy is the same);
// passwords as for BuildDemoCounty.
bool GenerateServerDemo(Store& db, const QString& password, const QString& county = QStringLiteral("470102"),
                        DemoPasswords passwords = DemoPasswords::Now);

// Every area's demo files in a server's file area.
void WriteAreaDemoFiles(const QString& filesRoot);
// Every area's base rows in a database whose schema holds the areas' tables; a schema without
// them (a bare host's) is left alone.
void EnsureAreaBaseRows(Store& db);

// A code table's rows changed: its version in the code-table list goes up by one, so that every
// client fetches it again. Call inside the transaction that changed the rows.
void BumpCodeTableVersion(Store& db, const QString& code);
// The code editors save the code table "MB_<code>" (with its column CANM) through change sets.
void RegisterEditableCodeTable(const QString& code);

} // namespace server
