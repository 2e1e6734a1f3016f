#include "server/procedures/RowsQuery.h"

#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

#include <QRegularExpression>

namespace server::procs {

namespace {

// ":name" placeholders of a condition turned into "?" with the named values bound in order.
QString BindNamed(const ProcCall& call, const QString& condition, QVariantList& binds)
{
    static const QRegularExpression named(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString sql;
    qsizetype from = 0;
    for (auto it = named.globalMatch(condition); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sql += condition.mid(from, m.capturedStart() - from) + QLatin1Char('?');
        binds.append(call.Text(m.captured(1)).trimmed());
        from = m.capturedEnd();
    }
    return sql + condition.mid(from);
}

QString Marks(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

ProcResult Answer(const RowsQuery& q, const ProcCall& call)
{
    QStringList where;
    QVariantList binds;
    const auto filter = [&](const ParamFilter& f) {
        const QString value = call.Text(f.Param).trimmed();
        if (value.isEmpty() && f.Optional)
            return;
        where.append(f.Column + QStringLiteral(" = ?"));
        binds.append(value);
    };
    if (!q.School.Param.isEmpty()) {
        rights::RequireSchoolScope(call, call.Text(q.School.Param).trimmed());
        filter(q.School);
    }
    if (!q.Class.Param.isEmpty()) {
        const QString bjbh = call.Text(q.Class.Param).trimmed();
        if (bjbh.isEmpty() && q.Class.Optional) {
            if (const auto classes = rights::ClassLimit(call.Db, call.Session, call.Def->RequiredRight)) {
                where.append(classes->isEmpty() ? QStringLiteral("1 = 0")
                                                : QStringLiteral("%1 IN (%2)").arg(q.Class.Column, Marks(classes->size())));
                for (const QString& c : *classes)
                    binds.append(c);
            }
        } else {
            rights::RequireClassScope(call.Db, call.Session, call.Def->RequiredRight, bjbh);
            filter(q.Class);
        }
    }
    for (const ParamFilter& f : q.Filters)
        filter(f);
    if (!q.Condition.isEmpty())
        where.append(QLatin1Char('(') + BindNamed(call, q.Condition, binds) + QLatin1Char(')'));

    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(q.Columns.join(QStringLiteral(", ")), q.From);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!q.OrderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + q.OrderBy;
    return ProcResult::FromPacket(call.Db.QueryPacket(sql, binds));
}

} // namespace

ProcHandler Rows(RowsQuery query)
{
    if (query.From.isEmpty() || query.Columns.isEmpty())
        throw AppError(QStringLiteral("数据查询的描述不完整"));
    return [q = std::move(query)](const ProcCall& call) { return Answer(q, call); };
}

} // namespace server::procs
