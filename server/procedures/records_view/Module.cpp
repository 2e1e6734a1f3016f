/*
 * Declares the records_view area by name and hands over its procedure registration function.
 */
#include "server/procedures/Procedures.h"
#include "server/procedures/records_view/RecordView.h"

namespace server {

AreaModule RecordViewModule()
{
    AreaModule m;
    m.Name = "records_view";
    m.AddProcedures = procs::AddRecordViewProcedures;
    return m;
}

} // namespace server
