#pragma once
// The shell's area of the server: the index tree's level loaders, the pick dialogs, the main
// window's own services and the manage bases' tables.
#include "server/core/ProcedureRegistry.h"
#include "server/procedures/shell/IndexKinds.h"
#include "server/core/Schema.h"

#include <QString>

namespace server {
class Store;
}

namespace server::procs {

// ---- The shell's index tree: the five level loaders ("pub_open_data_first" .. "pub_open_data_fifth") over a table of level kinds
void AddShellIndexTables(Schema& schema);
void AddShellIndexProcedures(ProcedureRegistry& registry);
// The kinds every area's trees share: the county, its schools, classes, grades, students, teachers.
void AddShellIndexKinds(IndexKinds& kinds);
// Demo rows of the area, inside the demo county's transaction.
void SeedShellIndexDemo(Store& db);

// ---- The pick dialogs: the trees of "pub_open_query_tree" and the users of "pub_open_sys_group_user"
void AddPickTables(Schema& schema);
void AddPickProcedures(ProcedureRegistry& registry);
// Demo rows of the area, inside the demo county's transaction.
void SeedPickDemo(Store& db);

// ---- The main window's own services: account settings and password change, personal information, messages between users, the news board
void AddOfficeTables(Schema& schema);
void AddOfficeProcedures(ProcedureRegistry& registry);
// Demo rows of the area, inside the demo county's transaction.
void SeedOfficeDemo(Store& db);
// The demo files of the area in a server's file area: the news archive "Docs/news.zip" and the
// announcements' attachments in "News/". Files already there are left alone.
void WriteOfficeDemoFiles(const QString& filesRoot);

// ---- The manage-form bases: the "ReqField" code table and the tables their pages save through change sets
void AddManageTables(Schema& schema);
void AddManageProcedures(ProcedureRegistry& registry);
// Demo rows of the area, inside the demo county's transaction.
void SeedManageDemo(Store& db);

} // namespace server::procs
