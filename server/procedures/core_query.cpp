// The query engine's server side: the query catalogues ("pub_open_sys_query") and the paged
// queries over the registered views ("pub_open_query_page", "pub_open_query_page_count").
// Conditions are parsed by the condition grammar over the view's columns and bound as values;
// the caller's scope is ANDed outside the whole parsed condition.
#include "server/procedures/ProcSupport.h"
#include "server/procedures/QueryViews.h"
#include "server/procedures/QueryPaging.h"

#include "server/conditions/ConditionParser.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>

namespace server::procs {

namespace {

constexpr int kMaxPageSize = 10000;

// ---- Catalogues

int FieldType(const QueryColumn& c)
{
    if (!c.DsName.isEmpty())
        return 2;
    switch (c.Type) {
    case ColumnType::Date:
    case ColumnType::DateTime: return 3;
    case ColumnType::Integer:
    case ColumnType::BigInt:
    case ColumnType::Identity:
    case ColumnType::Float: return 4;
    default: break;
    }
    return c.Name.compare(QLatin1String("SFZ"), Qt::CaseInsensitive) == 0 ? 4 : 1;
}

int DataType(const QueryColumn& c)
{
    switch (c.Type) {
    case ColumnType::Date:
    case ColumnType::DateTime: return 2;
    case ColumnType::Integer:
    case ColumnType::BigInt:
    case ColumnType::Identity:
    case ColumnType::Float: return 1;
    default: return 0;
    }
}

QByteArray CataloguePacket(Store& db, const QueryView& view)
{
    const QList<TFieldDef> fields{
        Field(QStringLiteral("FIELD_NO"), ColumnType::Integer),       Field(QStringLiteral("FIELD_NAME"), ColumnType::Text, 30),
        Field(QStringLiteral("DISPLAY_LABEL"), ColumnType::Text, 40), Field(QStringLiteral("DISPLAY_FIELD_NAME"), ColumnType::Text, 30),
        Field(QStringLiteral("DS_NAME"), ColumnType::Text, 20),       Field(QStringLiteral("FIELD_TYPE"), ColumnType::Integer),
        Field(QStringLiteral("DATA_TYPE"), ColumnType::Integer),      Field(QStringLiteral("DISPLAY_WIDTH"), ColumnType::Integer),
        Field(QStringLiteral("FIELD_LENGTH"), ColumnType::Integer),   Field(QStringLiteral("ISCHINESE"), ColumnType::Text, 1),
        Field(QStringLiteral("USE_SMVALUE"), ColumnType::Text, 1),
    };
    QList<ColumnType> types;
    for (const TFieldDef& f : fields)
        types.append(f.DataType == ftInteger ? ColumnType::Integer : ColumnType::Text);
    QList<QVariantList> rows;
    int no = 0;
    for (const QueryColumn& c : view.Columns) {
        if (c.Label.isEmpty())
            continue;
        const int length = c.Type == ColumnType::Text ? c.Size : 0;
        const int width = c.Type == ColumnType::Text ? std::clamp(c.Size, 4, 20) : DataType(c) == 2 ? 10 : 8;
        // ISCHINESE is left empty: the client decides it from the field type.
        rows.append({++no, c.Name, c.Label, c.Name, c.DsName, FieldType(c), DataType(c), width, length, QString(),
                     QStringLiteral("0")});
    }
    return Packet(db, fields, types, rows);
}

// "pub_open_sys_query": [op, kind, id, county, name]
//   op 1: the catalogue list QUERY_FILE, Ver; op 2: the rows of catalogue name.
ProcResult QueryCatalogues(const ProcCall& call)
{
    if (call.OpCode == 1) {
        QList<QVariantList> rows;
        for (const QueryView& v : QueryViews())
            rows.append({v.Catalogue, v.CatalogueVersion});
        return ProcResult::FromPacket(Packet(call.Db,
                                             {Field(QStringLiteral("QUERY_FILE"), ColumnType::Text, 50),
                                              Field(QStringLiteral("Ver"), ColumnType::Integer)},
                                             {ColumnType::Text, ColumnType::Integer}, rows));
    }
    if (call.OpCode == 2) {
        const QueryView* view = FindQueryCatalogue(call.Text(4));
        if (!view)
            throw AppError(QStringLiteral("查询目录不存在：%1").arg(Shown(call.Text(4))));
        return ProcResult::FromPacket(CataloguePacket(call.Db, *view));
    }
    UnknownOperation(call);
}

// ---- Paged queries

const QueryView& RequireView(const ProcCall& call, const QString& name)
{
    const QueryView* view = FindQueryView(name);
    if (!view)
        throw AppError(QStringLiteral("不能查询数据表“%1”：只能查询已登记的查询视图").arg(Shown(name)));
    if (!rights::HoldsAnyFunction(call.Db, call.Session, view->Functions))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    return *view;
}

SqlCondition InList(const QString& sql, const QStringList& values)
{
    SqlCondition c;
    if (values.isEmpty()) {
        c.Sql = QStringLiteral("1 = 0");
        return c;
    }
    QStringList marks;
    for (const QString& v : values) {
        marks.append(QStringLiteral("?"));
        c.Binds.append(v);
    }
    c.Sql = sql + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + u')';
    return c;
}

// The caller's own scope: the bureau administrator the whole county, every other caller the
// schools of his school scope.
SqlCondition CallerScope(const ProcCall& call, const QueryView& view)
{
    if (call.Session.UserKind == QLatin1String("1"))
        return SqlCondition();
    return InList(view.SchoolSql, rights::SchoolScope(call.Db, call.Session));
}

ColumnKind ConditionKind(ColumnType type)
{
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo: return ColumnKind::Text;
    case ColumnType::Integer:
    case ColumnType::BigInt:
    case ColumnType::Identity:
    case ColumnType::Float: return ColumnKind::Number;
    case ColumnType::Date: return ColumnKind::Date;
    case ColumnType::DateTime: return ColumnKind::DateTime;
    case ColumnType::Blob: break;
    }
    return ColumnKind::Unknown;
}

// The view's columns as the condition grammar may name them. The caller-id column answers the
// session's own user id, written as a literal only after it proved to be a plain GUID text.
ColumnCatalogue Catalogue(const ProcCall& call, const QueryView& view)
{
    static const QRegularExpression guid(QStringLiteral("^[0-9A-Za-z-]{1,64}$"));
    ColumnCatalogue catalogue;
    for (const QueryColumn& c : view.Columns) {
        if (!c.CallerId)
            catalogue.Add(c.Name, c.Sql, ConditionKind(c.Type));
        else if (guid.match(call.Session.UserId).hasMatch())
            catalogue.Add(c.Name, u'\'' + call.Session.UserId + u'\'');
        else
            catalogue.Add(c.Name, QStringLiteral("NULL"));
    }
    return catalogue;
}

SqlCondition Where(const ProcCall& call, const QueryView& view, const QString& text)
{
    const SqlDialect dialect = call.Db.Engine() == DbEngine::PostgreSQL ? SqlDialect::PostgreSQL : SqlDialect::SQLite;
    const SqlCondition condition = ParseCondition(text, Catalogue(call, view), dialect);
    return AndScope(CallerScope(call, view), condition);
}

// "pub_open_query_page": [view, columns ("*" or a comma list), key column, page size, page (from
// 1), reserved, condition] -> the page's rows, each with PageIndex = the page number first.
// Paged by the view's own key (the client's usual key), a page is read from the key's index after
// the page before it; by any other column (which no index orders), the rows before the page are
// skipped.
ProcResult QueryPage(const ProcCall& call, PageBoundaries& boundaries)
{
    const QueryView& view = RequireView(call, call.Text(0));
    QList<const QueryColumn*> columns;
    const QString list = call.Text(1).trimmed();
    if (list.isEmpty() || list == QLatin1String("*")) {
        for (const QueryColumn& c : view.Columns) {
            if (c.InStar)
                columns.append(&c);
        }
    } else {
        for (const QString& part : list.split(u',')) {
            const QueryColumn* c = view.Column(part.trimmed());
            if (!c || c->CallerId)
                throw AppError(QStringLiteral("查询视图%1中没有列“%2”").arg(view.Names.first(), Shown(part.trimmed())));
            columns.append(c);
        }
    }
    const QString keyName = call.Text(2).trimmed();
    const QueryColumn* key = view.Column(keyName.isEmpty() ? view.DefaultKey : keyName);
    if (!key || key->CallerId)
        throw AppError(QStringLiteral("查询视图%1中没有关键列“%2”").arg(view.Names.first(), Shown(keyName)));
    const int pageSize = call.Int(3);
    const int page = call.Int(4);
    if (pageSize < 1 || pageSize > kMaxPageSize)
        throw AppError(QStringLiteral("每页记录数必须在1到%1之间").arg(kMaxPageSize));
    if (page < 1)
        throw AppError(QStringLiteral("页码必须从1开始"));

    const SqlCondition where = Where(call, view, call.Text(6));
    QStringList select;
    QList<TFieldDef> fields{Field(QStringLiteral("PageIndex"), ColumnType::Integer)};
    QList<ColumnType> types{ColumnType::Integer};
    for (const QueryColumn* c : columns) {
        select.append(c->Sql);
        fields.append(Field(c->Name, c->Type, c->Size));
        types.append(c->Type);
    }
    const QueryColumn* viewKey = view.Column(view.DefaultKey);
    QList<QVariantList> rows;
    if (viewKey && viewKey->Sql == key->Sql) {
        rows = KeysetPage(call.Db, boundaries, {select.join(QStringLiteral(", ")), view.From, where, key->Sql}, pageSize, page);
    } else {
        // The same order on both engines: nulls first (SQLite's own order) and, on PostgreSQL,
        // texts by their code points as SQLite compares them rather than by the database's locale.
        const bool pg = call.Db.Engine() == DbEngine::PostgreSQL;
        const bool text = key->Type == ColumnType::Text || key->Type == ColumnType::Memo;
        QString order = key->Sql + (pg && text ? QStringLiteral(" COLLATE \"C\"") : QString()) + QStringLiteral(" NULLS FIRST");
        if (viewKey)
            order += QStringLiteral(", ") + viewKey->Sql;
        const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ? OFFSET ?")
                                .arg(select.join(QStringLiteral(", ")), view.From, where.Where(), order);
        rows = call.Db.Rows(sql, where.Binds + QVariantList{pageSize, qlonglong(page - 1) * pageSize});
    }
    for (QVariantList& row : rows)
        row.prepend(page);
    return ProcResult::FromPacket(Packet(call.Db, fields, types, rows));
}

// "pub_open_query_page_count": [view, condition] -> one row: the number of matching rows. By the
// view's key, the count also tells the pages where the query's keys begin and end.
ProcResult QueryPageCount(const ProcCall& call, PageBoundaries& boundaries)
{
    const QueryView& view = RequireView(call, call.Text(0));
    const SqlCondition where = Where(call, view, call.Text(1));
    const QueryColumn* viewKey = view.Column(view.DefaultKey);
    const int count = viewKey ? KeysetCount(call.Db, boundaries, {QString(), view.From, where, viewKey->Sql})
                              : call.Db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(view.From, where.Where()), where.Binds).toInt();
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("RecordCount"), ColumnType::Integer)},
                                         {ColumnType::Integer}, {{count}}));
}

} // namespace

void AddQueryProcedures(ProcedureRegistry& registry)
{
    const QString login = QLatin1String(rights::kRightLogin);
    registry.Add(Procedure(QStringLiteral("pub_open_sys_query"), login).Open({1, 2}, QueryCatalogues));
    // The view decides the function right: every view names the functions whose pages query it.
    // What the pages remember of their queries lives as long as the registry that serves them.
    auto boundaries = std::make_shared<PageBoundaries>();
    registry.Add(Procedure(QStringLiteral("pub_open_query_page"), login, ParamLayout::Free)
                     .Open(0, [boundaries](const ProcCall& call) { return QueryPage(call, *boundaries); }));
    registry.Add(Procedure(QStringLiteral("pub_open_query_page_count"), login, ParamLayout::Free)
                     .Open(0, [boundaries](const ProcCall& call) { return QueryPageCount(call, *boundaries); }));
}

} // namespace server::procs
