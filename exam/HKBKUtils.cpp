#include "exam/HKBKUtils.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "exam/HKUnit.h"
#include "protocol/Procedure.h"

namespace hkbk {

QByteArray Open(const protocol::Procedure& AProc, int AOp, const QVariantList& AValues)
{
    return teqa::openWhole(AProc, QVariantList{AOp, SysInfo.UserType, SysInfo.UserId, GetRegionCode2()} + AValues);
}

} // namespace hkbk
