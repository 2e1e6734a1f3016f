// "open_mb_xz": the county's townships and communities, read-only to any signed-in user of the
// county (the settings dialog), and kept by the code editors (845): their lists and deletions.
// The caller's id stands before his kind in this procedure's array, so the handler holds both
// (and the county) to the session itself.
#include "server/procedures/admin/Admin.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/core/Core.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/Packet.h"
#include "protocol/Admin.h"
#include "server/core/SessionContext.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

namespace server::procs::admin {

namespace {

namespace xz = protocol::open_mb_xz;
using T = ColumnType;

// The left join keeps a community whose XZM has no row in MB_XZ: it is listed with no township
// name instead of dropping out.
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

// Code and name only, in code order, for the settings dialog; the editors get more columns from
// EditedTownships.
ProcResult Townships(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(call.Db, {{"XZM", "XZM", T::Text, 3}, {"XZSM", "XZSM", T::Text, 20}},
                                               QStringLiteral("FROM MB_XZ ORDER BY XZM"), {}));
}

// The editors' lists carry every column they edit and save back.
ProcResult EditedTownships(const ProcCall& call)
{
    return ProcResult::FromPacket(
        call.Db.QueryPacket(QStringLiteral("SELECT XZM, XZSM, PY, CANM, BS, ISSEND, LRR, LRRQ FROM MB_XZ ORDER BY XZM")));
}

// Unlike Communities, this list is bound to one township. The code sent is trimmed before it is
// bound, and a township without communities gives an empty list, not an error.
ProcResult EditedCommunities(const ProcCall& call)
{
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT HKSZDM, HKSZDSM, XZM, PY, PCS, BZ, CANM, BS, LRR, LRRQ FROM MB_HKSZD WHERE XZM = ? ORDER BY HKSZDM"),
        {call.Text("township").trimmed()}));
}

// A missing or system row is refused.
void RequireRemovable(Store& db, const QString& sql, const QVariantList& binds)
{
    // The query must select the row's name first and its CANM second, because only the second
    // column of the first row is read below.
    const QList<QVariantList> rows = db.Rows(sql, binds);
    if (rows.isEmpty())
        throw AppError(QStringLiteral("该记录不存在，可能已被其它用户删除"));
    // Only the text "0" locks a row; with another value in CANM the deletion goes on.
    if (TextOf(rows[0][1]) == QLatin1String("0"))
        throw AppError(QStringLiteral("该条记录不能删除或修改"));
}

// The answer of both deletions: a packet that declares the RESULT column and is given no row here.
// A refusal never gets this far, since it leaves as an AppError.
ProcResult Done()
{
    return ProcResult::FromPacket(TPacketWriter({Field(QStringLiteral("RESULT"), ColumnType::Text, 10)}).Packet());
}

ProcResult RemoveTownship(const ProcCall& call)
{
    Store& db = call.Db;
    const QString town = call.Text("township").trimmed();
    RequireRemovable(db, QStringLiteral("SELECT XZSM, CANM FROM MB_XZ WHERE XZM = ?"), {town});
    // Asked after the row is known to exist and before anything is written, so a refusal leaves
    // the table and its version as they were.
    if (CodeInUse(db, QStringLiteral("XZ"), town))
        throw AppError(QString::fromUtf8(kCodeInUse));
    db.Exec(QStringLiteral("DELETE FROM MB_XZ WHERE XZM = ?"), {town});
    // The version is raised under the name without its MB_ prefix, and only after the deletion
    // went through.
    BumpCodeTableVersion(db, QStringLiteral("XZ"));
    return Done();
}

ProcResult RemoveCommunity(const ProcCall& call)
{
    Store& db = call.Db;
    // One list serves the check and the deletion, so its order, township then community, has to
    // match the placeholders of both statements.
    const QVariantList key{call.Text("township").trimmed(), call.Text("community").trimmed()};
    RequireRemovable(db, QStringLiteral("SELECT HKSZDSM, CANM FROM MB_HKSZD WHERE XZM = ? AND HKSZDM = ?"), key);
    // The use check takes the community code alone, although the row itself is found by both
    // codes.
    if (CodeInUse(db, QStringLiteral("HKSZD"), key[1].toString()))
        throw AppError(QString::fromUtf8(kCodeInUse));
    db.Exec(QStringLiteral("DELETE FROM MB_HKSZD WHERE XZM = ? AND HKSZDM = ?"), key);
    BumpCodeTableVersion(db, QStringLiteral("HKSZD"));
    return Done();
}

ProcResult OpenTownships(const ProcCall& call)
{
    const SessionContext& s = call.Session;
    // The three values are compared exactly as sent, without trimming, and a single difference
    // refuses the call before its operation is looked at.
    if (call.Text("id") != s.UserId || call.Text("kind") != s.UserKind || call.Text("county") != s.SXM)
        throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));
    // Text that is no number becomes 0 here; the refusal in the default branch quotes the text as
    // it was sent.
    const int op = call.Text("operation").toInt();
    // The editors' operations are the code-table function's.
    if (op >= xz::Townships && op <= xz::RemoveCommunity && !rights::HoldsAnyFunction(call.Db, s, {kCodeTablesNode}))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    // The right test above goes by the numeric range from Townships to RemoveCommunity, so a new
    // editor operation needs a value inside that range as well as a case here.
    switch (op) {
    case xz::Townships:
        return EditedTownships(call);
    case xz::Communities:
        return EditedCommunities(call);
    case xz::RemoveTownship:
        return RemoveTownship(call);
    case xz::RemoveCommunity:
        return RemoveCommunity(call);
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
    // The operation travels as a parameter, so the single code 0 stands for lists and deletions
    // alike and is registered as writing. The log callback therefore reads the operation again to
    // pick its entry.
    registry.Add(Procedure(xz::Proc, QLatin1String(rights::kRightLogin)).OpenWrites(0, OpenTownships).Logs({0}, [](const ProcCall& call) {
        switch (call.Text("operation").toInt()) {
        case xz::RemoveTownship:
            return LogEntry{QString::fromUtf8(rights::kEventTownshipDeleted), call.Text("township")};
        case xz::RemoveCommunity:
            // Township 01 with community 01003 is logged as "01/01003", from the values as sent.
            return LogEntry{QString::fromUtf8(rights::kEventCommunityDeleted), call.Text("township") + u'/' + call.Text("community")};
        default:
            return LogEntry{}; // the lists
        }
    }));
}

} // namespace server::procs::admin
