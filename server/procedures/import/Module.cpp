/*
 * Describes the import area to the server: its name and procedures alone.
 */
#include "server/procedures/Procedures.h"
#include "server/procedures/import/Import.h"

namespace server {

AreaModule ImportModule()
{
    AreaModule m;
    m.Name = "import";
    m.AddProcedures = procs::AddImportProcedures;
    return m;
}

} // namespace server
