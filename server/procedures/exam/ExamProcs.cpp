// The exam's procedures of the school's registration (910000) and the county's paper orders
// (920000).
#include "server/procedures/exam/Exam.h"

#include "server/procedures/ProcSupport.h"

namespace server::procs {

void AddExamProcedures(ProcedureRegistry&)
{
    RegisterSettingCheck(exam::CheckExamSetting);
}

} // namespace server::procs
