// "open_xs_yd": the lists of the one-step registration pages. Per kind the registrations still in
// approval (waiting or refused) and the completed ones of a school year (and term where the page
// asks by term), of the school of the node; the target classes of a repeat or a grade skip.
//
// The values of every op: protocol/StatusChange.h.
#include "server/procedures/statuschange/StatusChange.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/StatusChange.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/RowsQuery.h"
#include "server/rights/Rights.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

namespace server::procs::yd {

QStringList ColumnsOf(const QString& table)
{
    QStringList columns;
    for (const ColumnDef& c : ServerSchema()->Table(table)->Columns)
        columns.append(QStringLiteral("r.") + c.Name);
    return columns;
}

QStringList ColumnsOf(const QString& table, const QString& alias, const QStringList& beside)
{
    QStringList columns = ColumnsOf(table);
    for (const QString& name : beside) {
        const qsizetype own = columns.indexOf(QStringLiteral("r.") + name);
        if (own < 0)
            columns.append(alias + QLatin1Char('.') + name);
        else
            columns[own] = QStringLiteral("COALESCE(%1.%2, r.%2) AS %2").arg(alias, name);
    }
    return columns;
}

namespace {

const QString& CompleteStates()
{
    static const QString c = QStringLiteral("r.SPLXM IN ('%1', '%2')").arg(QLatin1String(kOneSidedComplete), QLatin1String(kTwoSidedComplete));
    return c;
}

// The registrations of a kind at the school of the call; pending or completed.
RowsQuery Registrations(const Kind& kind, bool completed, bool byTerm)
{
    const QString table = QLatin1String(kind.Table);
    RowsQuery q;
    q.From = table + QStringLiteral(" r LEFT JOIN XS_JBXX s ON s.XH = r.XH");
    q.Columns = ColumnsOf(table, QStringLiteral("s"), {QStringLiteral("SFZ"), QStringLiteral("BNBH")});
    // A move keeps the auxiliary number it was registered with; the others show the student's.
    if (table != QLatin1String(kTransfers))
        q.Columns.append(QStringLiteral("s.XJFH"));
    q.School = {QStringLiteral("r.YXXDM"), QStringLiteral("school")};
    QString condition = completed ? CompleteStates() : QStringLiteral("NOT ") + CompleteStates();
    if (table == QLatin1String(kTransfers))
        condition += QStringLiteral(" AND r.YDM = '%1'").arg(QLatin1String(kind.Ydm));
    q.Condition = condition;
    if (completed) {
        q.Filters = {{QStringLiteral("r.XN"), QStringLiteral("year")}};
        if (byTerm)
            q.Filters.append({QStringLiteral("r.XQ"), QStringLiteral("term")});
    }
    q.OrderBy = QStringLiteral("r.ID");
    return q;
}

ProcHandler Targets(bool repeat)
{
    return [repeat](const ProcCall& call) {
        const QString xxdm = call.Text(QStringLiteral("school")).trimmed();
        rights::RequireSchoolScope(call, xxdm);
        return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("BJBH"), ColumnType::Text, 8), Field(QStringLiteral("BJMC"), ColumnType::Text, 30)},
                                             {ColumnType::Text, ColumnType::Text},
                                             TargetClasses(call.Db, xxdm, call.Text(QStringLiteral("grade")).trimmed(), repeat)));
    };
}

} // namespace

QList<QVariantList> TargetClasses(Store& db, const QString& xxdm, const QString& njm, bool repeat)
{
    if (njm.size() != 2)
        return {};
    const int stage = njm.left(1).toInt();
    const int year = njm.right(1).toInt() + (repeat ? -1 : 1);
    const int last = stage == 1 ? 6 : 3;
    if (year < 1 || year > last)
        return {};
    return db.Rows(QStringLiteral("SELECT BJBH, BJMC FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"),
                   {xxdm, QString::number(stage * 10 + year), Setting(db, QLatin1String(core::kCfgSchoolYear)), Setting(db, QLatin1String(core::kCfgTerm))});
}

void AddListProcedures(ProcedureRegistry& registry)
{
    namespace op = protocol::open_xs_yd;
    ProcedureDef proc = Procedure(op::Proc, rights::Nodes({kRegisterNode}));
    // Pending and completed ops per kind; the completed list of 退学 and 死亡 is asked by term.
    const struct {
        const char* Ydm;
        int Pending;
        int Completed;
        bool ByTerm;
    } ops[] = {{"01", op::SuspensionsPending, op::SuspensionsDone, false},
               {"31", op::DropOutsPending, op::DropOutsDone, true},
               {"41", op::DeathsPending, op::DeathsDone, true},
               {"51", op::OtherDecreasesPending, op::OtherDecreasesDone, false},
               {"21", op::RepeatsPending, op::RepeatsDone, false},
               {"24", op::SkipsPending, op::SkipsDone, false},
               {"61", op::OutOfProvincePending, op::OutOfProvinceDone, false}};
    for (const auto& o : ops) {
        const Kind& kind = *KindOf(QLatin1String(o.Ydm));
        proc.Open(o.Pending, Rows(Registrations(kind, false, false)));
        proc.Open(o.Completed, Rows(Registrations(kind, true, o.ByTerm)));
    }
    proc.Open(op::RepeatClasses, Targets(true)).Open(op::SkipClasses, Targets(false));
    registry.Add(proc);
}

} // namespace server::procs::yd
