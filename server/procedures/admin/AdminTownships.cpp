// "open_mb_xz": the county's townships and communities as the settings dialog shows them, read-only
// to any signed-in user of the county. The caller's id stands before his kind in this procedure's
// array, so the handler holds both (and the county) to the session itself.
#include "server/procedures/admin/Admin.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Admin.h"
#include "server/core/SessionContext.h"
#include "server/rights/Rights.h"

namespace server::procs::admin {

namespace {

namespace xz = protocol::open_mb_xz;
using T = ColumnType;

ProcResult Communities(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(call.Db,
                                               {{"h.HKSZDM", "HKSZDM", T::Text, 6},
                                                {"h.HKSZDSM", "HKSZDSM", T::Text, 30},
                                                {"x.XZSM", "XZSM", T::Text, 20},
                                                {"h.PCS", "PCS", T::Text, 30},
                                                {"h.BZ", "BZ", T::Text, 100}},
                                               QStringLiteral("FROM MB_HKSZD h LEFT JOIN MB_XZ x ON x.XZM = h.XZM ORDER BY h.HKSZDM"), {}));
}

ProcResult Townships(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(call.Db, {{"XZM", "XZM", T::Text, 3}, {"XZSM", "XZSM", T::Text, 20}},
                                               QStringLiteral("FROM MB_XZ ORDER BY XZM"), {}));
}

ProcResult OpenTownships(const ProcCall& call)
{
    const SessionContext& s = call.Session;
    if (call.Text("id") != s.UserId || call.Text("kind") != s.UserKind || call.Text("county") != s.SXM)
        throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));
    switch (call.Text("operation").toInt()) {
    case xz::ViewCommunities:
        return Communities(call);
    case xz::ViewTownships:
        return Townships(call);
    default:
        throw AppError(QStringLiteral("过程%1不支持操作%2").arg(call.Name, call.Text("operation")));
    }
}

} // namespace

void AddTownshipProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(xz::Proc, QLatin1String(rights::kRightLogin)).Open(0, OpenTownships));
}

} // namespace server::procs::admin
