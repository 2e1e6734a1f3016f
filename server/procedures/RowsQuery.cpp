/*
 * Turns a description of a query into a handler that builds one SELECT per call and answers its
 * rows as a packet. Rows checks the description once, when the handler is made; Answer then
 * gathers the WHERE pieces with their values, puts them after FROM and the joins, and runs the
 * statement. The marks are positional, so whatever adds a "?" must append its value in the same
 * order. Declared columns get their table from TableOf and their type from DeclaredColumns.
 */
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
    // "XN = :year AND XQ = :term" becomes "XN = ? AND XQ = ?" with the values of year and term
    // bound in that order; a name used twice is bound twice.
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

// The table behind an alias of From ("TABLE alias ...") or of a join ("... JOIN TABLE alias ON ...").
QString TableOf(const RowsQuery& q, const QString& alias)
{
    // "LEFT JOIN T b ON ..." yields T and b. The match is case-sensitive and wants exactly one
    // word between table and ON, so "T AS b" finds nothing.
    static const QRegularExpression joined(QStringLiteral("JOIN\\s+(\\S+)\\s+(\\S+)\\s+ON\\b"));
    const QStringList from = q.From.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A From of one word has no alias, so declared columns cannot refer to it.
    if (from.size() >= 2 && from[1] == alias)
        return from[0];
    for (const QString& j : q.Joins) {
        const QRegularExpressionMatch m = joined.match(j);
        if (m.hasMatch() && m.captured(2) == alias)
            return m.captured(1);
    }
    throw AppError(QStringLiteral("数据查询中没有别名%1").arg(alias));
}

QList<AnswerColumn> TypedColumns(const RowsQuery& q, Store& db)
{
    QList<AnswerColumn> columns;
    for (const QString& d : q.Declared) {
        const QString alias = d.section(QLatin1Char('.'), 0, 0);
        const QString name = d.section(QLatin1Char('.'), 1);
        columns += DeclaredColumns(db, TableOf(q, alias), alias, {name});
    }
    return columns + q.Typed;
}

// Three gives "?, ?, ?"; zero gives an empty text, which is no valid IN list, so the caller
// handles that case itself.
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
        const QString value = f.Setting.isEmpty() ? call.Text(f.Param).trimmed() : Setting(call.Db, f.Setting);
        if (value.isEmpty() && f.Optional)
            return;
        where.append(f.Column + QStringLiteral(" = ?"));
        binds.append(value);
    };
    if (q.LayoutOnly) {
        // The layout discloses no rows: no scope to check.
        where.append(QStringLiteral("1 = 0"));
    } else {
        // School and Class take effect only through Param; a Setting alone does not switch them
        // on.
        if (!q.School.Param.isEmpty()) {
            rights::RequireSchoolScope(call, call.Text(q.School.Param).trimmed());
            filter(q.School);
        }
        if (!q.Class.Param.isEmpty()) {
            const QString bjbh = call.Text(q.Class.Param).trimmed();
            if (bjbh.isEmpty() && q.Class.Optional) {
                // No value means no class limit and adds no condition. An empty list means no
                // class at all and must match nothing; two classes give "IN (?, ?)".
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
        // The parentheses keep an OR inside the condition from widening the scope and filters
        // joined to it by AND.
        if (!q.Condition.isEmpty())
            where.append(QLatin1Char('(') + BindNamed(call, q.Condition, binds) + QLatin1Char(')'));
    }

    QString rest = QStringLiteral("FROM ") + q.From;
    for (const QString& j : q.Joins)
        rest += QLatin1Char(' ') + j;
    if (!where.isEmpty())
        rest += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    if (!q.OrderBy.isEmpty() && !q.LayoutOnly)
        rest += QStringLiteral(" ORDER BY ") + q.OrderBy;
    // Declared or Typed takes precedence: Columns is then ignored.
    if (!q.Declared.isEmpty() || !q.Typed.isEmpty())
        return ProcResult::FromPacket(SelectPacket(call.Db, TypedColumns(q, call.Db), rest, binds));
    // Both texts are filled in by one arg call, so a "%1" or "%2" inside them is not replaced
    // again.
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT %1 %2").arg(q.Columns.join(QStringLiteral(", ")), rest), binds));
}

} // namespace

ProcHandler Rows(RowsQuery query)
{
    if (query.From.isEmpty() || (query.Columns.isEmpty() && query.Declared.isEmpty() && query.Typed.isEmpty()))
        throw AppError(QStringLiteral("数据查询的描述不完整"));
    // The handler owns its copy of the description and only reads it; conditions and values are
    // built afresh for each call.
    return [q = std::move(query)](const ProcCall& call) { return Answer(q, call); };
}

QList<AnswerColumn> DeclaredColumns(Store& db, const QString& table, const QString& alias, const QStringList& names)
{
    const TableDef* t = db.GetSchema().Table(table);
    if (!t)
        throw AppError(QStringLiteral("数据表%1不存在").arg(table));
    QStringList wanted = names;
    // "*" expands only as the sole name; beside others it is looked up as a column and refused.
    if (names == QStringList{QStringLiteral("*")}) {
        wanted.clear();
        for (const ColumnDef& c : t->Columns)
            wanted.append(c.Name);
    }
    QList<AnswerColumn> columns;
    for (const QString& name : wanted) {
        const ColumnDef* c = t->Column(name);
        if (!c)
            throw AppError(QStringLiteral("数据表%1没有字段%2").arg(table, name));
        columns.append({alias + QLatin1Char('.') + c->Name, c->Name, c->Type, c->Size});
    }
    return columns;
}

} // namespace server::procs
