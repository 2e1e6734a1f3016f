// The query engine's server side: the query catalogues ("pub_open_sys_query") and the paged
// queries over the registered views ("pub_open_query_page", "pub_open_query_page_count").
// Conditions are parsed by the condition grammar over the view's columns and bound as values;
// the caller's scope is ANDed outside the whole parsed condition.
#include "protocol/Core.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/core/Core.h"
#include "server/procedures/core/QueryViews.h"
#include "server/procedures/core/QueryPaging.h"

#include "server/conditions/ConditionParser.h"
#include "server/rights/Rights.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <optional>
#include <memory>

namespace server::procs {

namespace {

constexpr int kMaxPageSize = 10000;

// ---- Catalogues

int FieldType(const QueryColumn& c)
{
    if (c.List)
        return 5;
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

// "pub_open_sys_query":
//   op 1: the catalogue list QUERY_FILE, Ver; op 2: the rows of catalogue name.
ProcResult QueryCatalogues(const ProcCall& call)
{
    if (call.OpCode == 1) {
        QList<QVariantList> rows;
        QSet<QString> listed; // the graduates' views share their catalogue with the others
        for (const QueryView& v : QueryViews()) {
            if (!listed.contains(v.Catalogue))
                rows.append({v.Catalogue, v.CatalogueVersion});
            listed.insert(v.Catalogue);
        }

        return ProcResult::FromPacket(Packet(call.Db,
                                             {Field(QStringLiteral("QUERY_FILE"), ColumnType::Text, 50),
                                              Field(QStringLiteral("Ver"), ColumnType::Integer)},
                                             {ColumnType::Text, ColumnType::Integer}, rows));
    }
    if (call.OpCode == 2) {
        const QueryView* view = FindQueryCatalogue(call.Text("name"));
        if (!view)
            throw AppError(QStringLiteral("查询目录不存在：%1").arg(Shown(call.Text("name"))));
        return ProcResult::FromPacket(CataloguePacket(call.Db, *view));
    }
    UnknownOperation(call);
}

// ---- Paged queries

// The caller holds one of the functions whose pages query the view; a visitor from another
// county the function of his ticket.
void RequireViewFunction(const ProcCall& call, const QueryView& view)
{
    const SessionContext& s = call.Session;
    if (s.Delegated()) {
        RequireQueryVisitor(call);
        if (!view.Functions.contains(s.DelegatedFunction))
            throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    } else if (!rights::HoldsAnyFunction(call.Db, s, view.Functions)) {
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    }
}

const QueryView& RequireView(const ProcCall& call, const QString& name)
{
    const QueryView* view = FindQueryView(name);
    if (!view)
        throw AppError(QStringLiteral("不能查询数据表“%1”：只能查询已登记的查询视图").arg(Shown(name)));
    RequireViewFunction(call, *view);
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

// The caller's own scope: the bureau administrator the whole county (a visitor, who can only be
// another county's administrator, this county), every other caller the schools of his school
// scope; a view open to every caller the whole county.
SqlCondition CallerScope(const ProcCall& call, const QueryView& view)
{
    if (protocol::IsBureauAdmin(call.Session.UserKind) || !view.SchoolScoped)
        return SqlCondition();
    const QStringList schools = QuerySchoolScope(call);
    SqlCondition scope = InList(view.SchoolSql, schools);
    if (view.OtherSchoolSql.isEmpty() || schools.isEmpty())
        return scope;
    const SqlCondition other = InList(view.OtherSchoolSql, schools);
    scope.Sql = QStringLiteral("(%1 OR %2)").arg(scope.Sql, other.Sql);
    scope.Binds += other.Binds;
    return scope;
}

// A row that concerns two schools answers XXDM (the school piece a school's page adds) as the
// caller's own of the two, so that each finds it under his school.
QString CallersSchoolOfRow(const ProcCall& call, const QueryView& view)
{
    if (protocol::IsBureauAdmin(call.Session.UserKind))
        return QString();
    static const QRegularExpression code(QStringLiteral("^[0-9A-Za-z]{1,16}$"));
    QStringList quoted;
    for (const QString& c : QuerySchoolScope(call))
        if (code.match(c).hasMatch())
            quoted.append(u'\'' + c + u'\'');
    if (quoted.isEmpty())
        return QString();
    return QStringLiteral("CASE WHEN %1 IN (%2) THEN %1 ELSE %3 END").arg(view.OtherSchoolSql, quoted.join(QStringLiteral(", ")), view.SchoolSql);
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
    // The columns other than the caller's id are the same for every call: made once per view.
    static const QHash<const QueryView*, ColumnCatalogue> fixed = [] {
        QHash<const QueryView*, ColumnCatalogue> made;
        for (const QueryView& v : QueryViews()) {
            ColumnCatalogue& catalogue = made[&v];
            for (const QueryColumn& c : v.Columns) {
                if (!c.CallerId)
                    catalogue.Add(c.Name, c.Sql, ConditionKind(c.Type));
            }
        }
        return made;
    }();
    static const QRegularExpression guid(QStringLiteral("^[0-9A-Za-z-]{1,64}$"));
    static const ColumnCatalogue none;
    const auto made = fixed.constFind(&view);
    ColumnCatalogue catalogue(made == fixed.constEnd() ? &none : &made.value());
    for (const QueryColumn& c : view.Columns) {
        if (!c.CallerId)
            continue;
        if (guid.match(call.Session.UserId).hasMatch())
            catalogue.Add(c.Name, u'\'' + call.Session.UserId + u'\'');
        else
            catalogue.Add(c.Name, QStringLiteral("NULL"));
    }
    if (!view.OtherSchoolSql.isEmpty()) {
        const QString school = CallersSchoolOfRow(call, view);
        if (!school.isEmpty())
            catalogue.Add(QStringLiteral("XXDM"), school, ColumnKind::Text);
    }
    return catalogue;
}

SqlCondition Where(const ProcCall& call, const QueryView& view, const QString& text)
{
    const SqlDialect dialect = call.Db.Engine() == DbEngine::PostgreSQL ? SqlDialect::PostgreSQL : SqlDialect::SQLite;
    const SqlCondition condition = ParseCondition(text, Catalogue(call, view), dialect);
    return AndScope(CallerScope(call, view), condition);
}

// A column list of more items than the view has columns (and the fixed aggregates) asks for
// nothing the view can answer: it is refused before any item is looked at.
void RequireColumnCount(const QString& text, const QueryView& view, const QString& list, qsizetype extra)
{
    const qsizetype items = list.count(u',') + 1;
    if (items > view.Columns.size() + extra)
        throw AppError(QStringLiteral("查询的列数(%1)超过查询视图%2的列数(%3)：%4")
                           .arg(items)
                           .arg(view.Names.first())
                           .arg(view.Columns.size())
                           .arg(Shown(text)));
}

// "pub_open_query_page": the page's rows, each with PageIndex = the page number first.
// Paged by the view's own key (the client's usual key), a page is read from the key's index after
// the page before it; by any other column (which no index orders), the rows before the page are
// skipped.
ProcResult QueryPage(const ProcCall& call, PageBoundaries& boundaries)
{
    const QueryView& view = RequireView(call, call.Text("view"));
    QList<const QueryColumn*> columns;
    const QString list = call.Text("columns").trimmed();
    if (list.isEmpty() || list == QLatin1String("*")) {
        for (const QueryColumn& c : view.Columns) {
            if (c.InStar)
                columns.append(&c);
        }
    } else {
        RequireColumnCount(list, view, list, 0);
        for (const QString& part : list.split(u',')) {
            const QueryColumn* c = view.Column(part.trimmed());
            if (!c || c->CallerId)
                throw AppError(QStringLiteral("查询视图%1中没有列“%2”").arg(view.Names.first(), Shown(part.trimmed())));
            columns.append(c);
        }
    }
    const QString keyName = call.Text("key").trimmed();
    const QueryColumn* key = view.Column(keyName.isEmpty() ? view.DefaultKey : keyName);
    if (!key || key->CallerId)
        throw AppError(QStringLiteral("查询视图%1中没有关键列“%2”").arg(view.Names.first(), Shown(keyName)));
    const int pageSize = call.Int("pageSize");
    const int page = call.Int("page");
    if (pageSize < 1 || pageSize > kMaxPageSize)
        throw AppError(QStringLiteral("每页记录数必须在1到%1之间").arg(kMaxPageSize));
    if (page < 1)
        throw AppError(QStringLiteral("页码必须从1开始"));

    const SqlCondition where = Where(call, view, call.Text("condition"));
    QStringList select;
    PageAnswer answer{{Field(QStringLiteral("PageIndex"), ColumnType::Integer)}, {}};
    for (const QueryColumn* c : columns) {
        select.append(c->Sql);
        answer.Fields.append(Field(c->Name, c->Type, c->Size));
        answer.Types.append(c->Type);
    }
    const QueryColumn* viewKey = view.Column(view.DefaultKey);
    if (viewKey && viewKey->Sql == key->Sql)
        return ProcResult::FromPacket(
            KeysetPage(call.Db, boundaries, {select.join(QStringLiteral(", ")), view.From, where, key->Sql}, pageSize, page, answer));
    // The same order on both engines: nulls first (SQLite's own order) and, on PostgreSQL,
    // texts by their code points as SQLite compares them rather than by the database's locale.
    const bool pg = call.Db.Engine() == DbEngine::PostgreSQL;
    const bool text = key->Type == ColumnType::Text || key->Type == ColumnType::Memo;
    QString order = key->Sql + (pg && text ? QStringLiteral(" COLLATE \"C\"") : QString()) + QStringLiteral(" NULLS FIRST");
    if (viewKey)
        order += QStringLiteral(", ") + viewKey->Sql;
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ? OFFSET ?")
                            .arg(select.join(QStringLiteral(", ")), view.From, where.Where(), order);
    return ProcResult::FromPacket(call.Db.RowsPacket(answer.Fields, answer.Types, {page}, sql,
                                                     where.Binds + QVariantList{pageSize, qlonglong(page - 1) * pageSize}));
}

// "pub_open_query_page_count": one row: the number of matching rows. By the
// view's key, the count also tells the pages where the query's keys begin and end.
ProcResult QueryPageCount(const ProcCall& call, PageBoundaries& boundaries)
{
    const QueryView& view = RequireView(call, call.Text("view"));
    const SqlCondition where = Where(call, view, call.Text("condition"));
    const QueryColumn* viewKey = view.Column(view.DefaultKey);
    const int count = viewKey ? KeysetCount(call.Db, boundaries, {QString(), view.From, where, viewKey->Sql})
                              : call.Db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1%2").arg(view.From, where.Where()), where.Binds).toInt();
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("RecordCount"), ColumnType::Integer)},
                                         {ColumnType::Integer}, {{count}}));
}


// ---- The two statements of the query pages ("pub_open_execsql")

// The aggregate columns a statistic may ask for, as the client writes them: function, argument
// ("*" or a column, or two columns multiplied) and answer name.
struct Aggregate {
    const char* Function;
    const char* Arg;
    const char* Arg2;
    const char* Name;
};
constexpr Aggregate kAggregates[] = {
    {"COUNT", "*", "", "STATRESULT"},   {"MAX", "FS", "", "MAXRESULT"},       {"MIN", "FS", "", "MINRESULT"},
    {"AVG", "FS", "", "AVGRESULT"},     {"STDEVP", "FS", "", "STDEVRESULT"},  {"VAR", "FS", "", "VARRESULT"},
    {"SUM", "ZJ", "", "SUMRESULT"},     {"SUM", "JZMJ", "", "SUM2RESULT"},    {"SUM", "SYMJ", "", "SUM3RESULT"},
    {"SUM", "ZDMJ", "", "SUM4RESULT"},  {"SUM", "DGS", "", "DGSRESULT"},      {"SUM", "BSS", "", "BSSRESULT"},
    {"SUM", "JG", "", "JGRESULT"},      {"SUM", "SL", "ZCYZ", "ZCYZRESULT"},  {"SUM", "SL", "ZCXZ", "ZCXZRESULT"},
};

QString Squeezed(const QString& text)
{
    QString s = text.simplified().toUpper();
    s.replace(QStringLiteral(" ("), QStringLiteral("("));
    s.replace(QStringLiteral("( "), QStringLiteral("("));
    s.replace(QStringLiteral(" )"), QStringLiteral(")"));
    s.replace(QStringLiteral(" * "), QStringLiteral("*"));
    return s;
}

const Aggregate* FindAggregate(const QString& item)
{
    const QString s = Squeezed(item);
    for (const Aggregate& a : kAggregates) {
        const QString arg = *a.Arg2 ? QStringLiteral("%1*%2").arg(QLatin1String(a.Arg), QLatin1String(a.Arg2)) : QLatin1String(a.Arg);
        if (s == QStringLiteral("%1(%2) AS %3").arg(QLatin1String(a.Function), arg, QLatin1String(a.Name)))
            return &a;
    }
    return nullptr;
}

[[noreturn]] void RefuseStatement(const QString& text, const QString& why)
{
    throw AppError(QStringLiteral("服务器不执行该查询语句（%1）：%2").arg(why, Shown(text)));
}

// A column of the view as a value a numeric aggregate may use: numbers as they are, number texts
// converted (a text that is no number counts as empty).
QString NumericSql(const ProcCall& call, const QueryColumn& c)
{
    if (c.Type != ColumnType::Text && c.Type != ColumnType::Memo)
        return c.Sql;
    if (call.Db.Engine() == DbEngine::PostgreSQL)
        return QStringLiteral("(CASE WHEN trim(%1) ~ '^-?[0-9]+(\\.[0-9]+)?$' THEN CAST(trim(%1) AS DOUBLE PRECISION) END)").arg(c.Sql);
    return QStringLiteral("(CASE WHEN trim(%1) GLOB '*[0-9]*' AND trim(%1) NOT GLOB '*[^0-9.-]*' THEN CAST(trim(%1) AS REAL) END)").arg(c.Sql);
}

// The aggregate over the view: STDEVP and VAR are the population deviation and the sample
// variance; SQLite has them registered by the store, PostgreSQL under its own names.
QString AggregateSql(const ProcCall& call, const QueryView& view, const QString& text, const Aggregate& a)
{
    const QString fn = QLatin1String(a.Function);
    if (QLatin1String(a.Arg) == QLatin1String("*"))
        return QStringLiteral("COUNT(*)");
    const QueryColumn* c = view.Column(QLatin1String(a.Arg));
    const QueryColumn* c2 = *a.Arg2 ? view.Column(QLatin1String(a.Arg2)) : nullptr;
    if (!c || c->CallerId || (*a.Arg2 && (!c2 || c2->CallerId)))
        RefuseStatement(text, QStringLiteral("查询视图中没有统计列%1").arg(QLatin1String(*a.Arg2 && c ? a.Arg2 : a.Arg)));
    if (fn == QLatin1String("MAX") || fn == QLatin1String("MIN"))
        return QStringLiteral("%1(%2)").arg(fn, c->Sql);
    QString arg = NumericSql(call, *c);
    if (c2)
        arg += u'*' + NumericSql(call, *c2);
    const bool pg = call.Db.Engine() == DbEngine::PostgreSQL;
    if (fn == QLatin1String("STDEVP"))
        return QStringLiteral("%1(%2)").arg(pg ? QStringLiteral("STDDEV_POP") : QStringLiteral("stdevp"), arg);
    if (fn == QLatin1String("VAR"))
        return QStringLiteral("%1(%2)").arg(pg ? QStringLiteral("VAR_SAMP") : QStringLiteral("var"), arg);
    return QStringLiteral("%1(%2)").arg(fn, arg);
}

bool IsBlank(QChar c)
{
    return c.isSpace();
}

bool IsNameStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool IsNameChar(QChar c)
{
    return IsNameStart(c) || (c >= u'0' && c <= u'9');
}

// Whether the word (upper case) stands at i, case aside.
bool WordAt(const QString& text, qsizetype i, QLatin1String word)
{
    return QStringView(text).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0 && i + word.size() <= text.size();
}

// Where the last "GROUP BY" that starts a word outside quoted texts stands (-1 when absent), in
// one pass.
qsizetype GroupByOutsideQuotes(const QString& text)
{
    qsizetype found = -1;
    bool quoted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || (i > 0 && !IsBlank(text[i - 1])) || !WordAt(text, i, QLatin1String("GROUP")))
            continue;
        qsizetype j = i + 5;
        const qsizetype blanks = j;
        while (j < n && IsBlank(text[j]))
            ++j;
        if (j > blanks && WordAt(text, j, QLatin1String("BY")) && j + 2 < n && IsBlank(text[j + 2]))
            found = i;
        i = j - 1;
    }
    return found;
}

// The parts of "SELECT <columns> FROM <view>[ <rest>]" as the statement's shape reads them, in
// one pass: the columns end before the first blank run followed by FROM, blanks and a name that
// ends the text or a blank. Empty when the text has another shape.
struct StatementParts {
    QString Columns, View, Rest;
};
std::optional<StatementParts> SplitStatement(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && IsBlank(text[i]))
        ++i;
    if (!WordAt(text, i, QLatin1String("SELECT")) || i + 6 >= n || !IsBlank(text[i + 6]))
        return std::nullopt;
    i += 6;
    while (i < n && IsBlank(text[i]))
        ++i;
    const qsizetype columns = i;
    // Each blank run is tried once, from its start.
    for (qsizetype k = columns + 1; k < n; ++k) {
        if (!IsBlank(text[k]) || IsBlank(text[k - 1]))
            continue;
        qsizetype j = k;
        while (j < n && IsBlank(text[j]))
            ++j;
        if (!WordAt(text, j, QLatin1String("FROM")) || j + 4 >= n || !IsBlank(text[j + 4]))
            continue;
        qsizetype v = j + 4;
        while (v < n && IsBlank(text[v]))
            ++v;
        if (v >= n || !IsNameStart(text[v]))
            continue;
        qsizetype e = v;
        while (e < n && IsNameChar(text[e]))
            ++e;
        if (e < n && !IsBlank(text[e]))
            continue;
        return StatementParts{text.mid(columns, k - columns), text.mid(v, e - v), text.mid(e)};
    }
    return std::nullopt;
}

const QueryColumn& ViewColumn(const QueryView& view, const QString& text, const QString& name)
{
    const QueryColumn* c = view.Column(name.trimmed());
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!c || c->CallerId || !ident.match(name.trimmed()).hasMatch())
        RefuseStatement(text, QStringLiteral("查询视图%1中没有列“%2”").arg(view.Names.first(), name.trimmed()));
    return *c;
}

} // namespace

std::optional<QByteArray> QueryStatementPacket(const ProcCall& call, const QString& text)
{
    // The length first: nothing beyond a condition's limit and room for the columns is read.
    const int limit = 2 * ConditionLimits().MaxLength;
    if (text.size() > limit)
        throw AppError(QStringLiteral("查询语句长度超过%1个字符，服务器不执行：%2").arg(limit).arg(Shown(text)));
    const std::optional<StatementParts> m = SplitStatement(text);
    if (!m)
        return std::nullopt;
    const QueryView* found = FindQueryView(m->View);
    if (!found) {
        // Not a query view: the registered code-table queries decide; a name that looks like one is told so.
        if (m->View.startsWith(QLatin1String("VQ_"), Qt::CaseInsensitive))
            RefuseStatement(text, QStringLiteral("查询视图不存在"));
        return std::nullopt;
    }
    const QueryView& view = RequireView(call, m->View);
    // The rest: [WHERE <condition>] [GROUP BY <columns>], the keywords outside quoted texts.
    QString rest = m->Rest.trimmed();
    QString condition, groupBy;
    const qsizetype group = GroupByOutsideQuotes(rest + u' ');
    if (group >= 0) {
        groupBy = rest.mid(group).section(QRegularExpression(QStringLiteral("\\s+")), 2).trimmed();
        rest = rest.left(group).trimmed();
    }
    if (!rest.isEmpty()) {
        if (!WordAt(rest, 0, QLatin1String("WHERE")) || rest.size() < 6 || !IsBlank(rest[5]))
            RefuseStatement(text, QStringLiteral("只能跟查询条件或分组"));
        condition = rest.mid(5).trimmed();
        if (condition.isEmpty())
            RefuseStatement(text, QStringLiteral("查询条件为空"));
    }

    QList<AnswerColumn> columns;
    QStringList plain;
    static const QRegularExpression pageIndex(QStringLiteral("^\\*\\s*,\\s*1\\s+AS\\s+PAGEINDEX$"), QRegularExpression::CaseInsensitiveOption);
    const bool rows = pageIndex.match(m->Columns.trimmed()).hasMatch();
    RequireColumnCount(text, view, m->Columns, qsizetype(std::size(kAggregates)));
    if (!groupBy.isEmpty())
        RequireColumnCount(text, view, groupBy, 0);
    if (rows) {
        // The unpaged query: every row of the view, page 1.
        if (!groupBy.isEmpty())
            RefuseStatement(text, QStringLiteral("查询不能分组"));
        columns.append({QStringLiteral("1"), QStringLiteral("PageIndex"), ColumnType::Integer, 0});
        for (const QueryColumn& c : view.Columns) {
            if (c.InStar)
                columns.append({c.Sql, c.Name, c.Type, c.Size});
        }
    } else {
        // The statistic: grouping columns and the fixed aggregates.
        bool aggregates = false;
        for (const QString& item : m->Columns.split(u',')) {
            if (const Aggregate* a = FindAggregate(item)) {
                const bool count = QLatin1String(a->Arg) == QLatin1String("*");
                const QueryColumn* arg = count ? nullptr : view.Column(QLatin1String(a->Arg));
                const bool keepsType = arg && (QLatin1String(a->Function) == QLatin1String("MAX") || QLatin1String(a->Function) == QLatin1String("MIN"));
                columns.append({AggregateSql(call, view, text, *a), QLatin1String(a->Name),
                                count ? ColumnType::Integer : keepsType ? arg->Type : ColumnType::Float, keepsType ? arg->Size : 0});
                aggregates = true;
            } else {
                const QueryColumn& c = ViewColumn(view, text, item);
                columns.append({c.Sql, c.Name, c.Type, c.Size});
                plain.append(c.Name.toUpper());
            }
        }
        QStringList grouped;
        for (const QString& name : groupBy.isEmpty() ? QStringList() : groupBy.split(u','))
            grouped.append(ViewColumn(view, text, name).Name.toUpper());
        if (!grouped.isEmpty() ? (QSet<QString>(plain.begin(), plain.end()) != QSet<QString>(grouped.begin(), grouped.end()) || !aggregates)
                               : (aggregates && !plain.isEmpty()))
            RefuseStatement(text, QStringLiteral("统计列与分组列不一致"));
        groupBy.clear();
        for (const QString& name : grouped)
            groupBy += (groupBy.isEmpty() ? QString() : QStringLiteral(", ")) + view.Column(name)->Sql;
    }
    const SqlCondition where = Where(call, view, condition);
    QString tail = QStringLiteral("FROM %1%2").arg(view.From, where.Where());
    if (!groupBy.isEmpty())
        tail += QStringLiteral(" GROUP BY %1 ORDER BY %1").arg(groupBy);
    else if (rows)
        tail += QStringLiteral(" ORDER BY ") + view.Column(view.DefaultKey)->Sql;
    return SelectPacket(call.Db, columns, tail, where.Binds);
}

std::optional<QByteArray> QueryListPacket(const ProcCall& call, const QString& name)
{
    const QString catalogue = name.section(u'.', 0, 0).trimmed();
    const QueryView* view = FindQueryCatalogue(catalogue);
    if (!view || name.count(u'.') != 1)
        return std::nullopt;
    const QueryColumn* c = view->Column(name.section(u'.', 1).trimmed());
    if (!c || !c->List)
        throw AppError(QStringLiteral("查询目录%1中没有列表“%2”").arg(catalogue, Shown(name)));
    RequireViewFunction(call, *view);
    SqlCondition where = AndScope(CallerScope(call, *view), SqlCondition{QStringLiteral("%1 IS NOT NULL AND %1 <> ''").arg(c->Sql), {}});
    return SelectPacket(call.Db, {{c->Sql, QStringLiteral("DM"), c->Type, c->Size}, {c->Sql, QStringLiteral("SM"), c->Type, c->Size}},
                        QStringLiteral("FROM %1%2 GROUP BY %3 ORDER BY %3").arg(view->From, where.Where(), c->Sql), where.Binds);
}

void RequireQueryVisitor(const ProcCall& call)
{
    const SessionContext& s = call.Session;
    if (!s.Delegated())
        return;
    // Only an administrator sees his whole county at home; at another county's server he sees
    // that county as its own administrator would, and no one else sees anything there.
    if (!protocol::IsBureauAdmin(s.UserKind))
        throw AppError(QStringLiteral("其他县区只有教育局管理员可以查询本县区的数据"));
    for (const QueryView& v : QueryViews()) {
        if (v.Functions.contains(s.DelegatedFunction))
            return;
    }
    throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
}

QStringList QuerySchoolScope(const ProcCall& call)
{
    if (!call.Session.Delegated())
        return rights::SchoolScope(call.Db, call.Session);
    RequireQueryVisitor(call);
    QStringList codes;
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT XXDM FROM %1 WHERE JYJSXM = ? ORDER BY XXDM")
                                                  .arg(QLatin1String(core::kSchoolTable)),
                                              {Setting(call.Db, QLatin1String(core::kCfgCounty))}))
        codes.append(r.value(0).toString());
    return codes;
}

void RequireQuerySchool(const ProcCall& call, const QString& xxdm)
{
    if (!call.Session.Delegated())
        rights::RequireSchoolScope(call, xxdm);
    else if (!QuerySchoolScope(call).contains(xxdm.trimmed()))
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
}

namespace {

// "pub_open_query_district": [op, kind, id, county, node, application id] -> the servers the
// caller may query (SXM, SXSM2): his own county's, and for the bureau administrator also every
// other county's with a server address (there he queries through a delegation ticket, as the
// other county's administrator would).
ProcResult QueryDistricts(const ProcCall& call)
{
    const bool others = protocol::IsBureauAdmin(call.Session.UserKind) && !call.Session.Delegated();
    const QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT SXM, CASE WHEN SXSM2 IS NULL OR SXSM2 = '' THEN SXSM ELSE SXSM2 END FROM MB_KVSX WHERE SXM = ?%1 "
                       "ORDER BY CASE WHEN SXM = ? THEN 0 ELSE 1 END, SXM")
            .arg(others ? QStringLiteral(" OR (IP IS NOT NULL AND IP <> '')") : QString()),
        {call.Session.SXM, call.Session.SXM});
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("SXM"), ColumnType::Text, 6), Field(QStringLiteral("SXSM2"), ColumnType::Text, 60)},
                                         {ColumnType::Text, ColumnType::Text}, rows));
}

} // namespace

void EnsureEventCodeTable(Store& db)
{
    if (!db.GetSchema().Table(QStringLiteral("MB_EVENT")) || !db.GetSchema().Table(QLatin1String(core::kCodeTableList)))
        return;
    // The events the log writes, each its own code: the log keeps their texts.
    QList<DemoCode> events;
    for (const rights::SystemEvent& e : rights::kSystemEvents)
        events.append({e.Text, e.Text, e.Py});
    // A database that listed the texts its log then held reads the whole table from now on, at a
    // new version.
    const QString sql = QStringLiteral("SELECT EVENTM, EVENTSM, PY FROM MB_EVENT ORDER BY EVENTM");
    db.Exec(QStringLiteral("UPDATE %1 SET MBSQL = ?, Ver = Ver + 1 WHERE CODE = 'EVENT' AND MBSQL <> ?").arg(QLatin1String(core::kCodeTableList)),
            {sql, sql});
    EnsureSystemCodes(db, QStringLiteral("EVENT"), QStringLiteral("事件"), events);
}

// Demo rows the query functions find beyond the records of the areas: each account's sign-ins
// and sign-outs of the last days, and the primary-school graduation of the junior schools' first
// grade (their graduates' records of the previous school year).
void SeedQueryDemo(Store& db)
{
    const QDateTime start = QDateTime(QDate::currentDate().addDays(-6), QTime(8, 0));
    const QList<QVariantList> users = db.Rows(
        QStringLiteral("SELECT U.USER_ID, U.USER_NM, U.USER_FULL_NM, U.XXDM, X.XXMC FROM SYS_USER U LEFT JOIN XX_XX X ON X.XXDM = U.XXDM "
                       "ORDER BY U.USER_NM"));
    int n = 0;
    for (const QVariantList& u : users) {
        for (int day = 0; day < 3; ++day) {
            const QDateTime in = start.addDays(day * 2).addSecs(60 * (n++ % 240));
            // Signed out some hours after signing in.
            for (const auto& [event, at] : {std::pair{rights::kEventLogin, in}, std::pair{rights::kEventLogout, in.addSecs(3600 * (1 + n % 5))}}) {
                db.Exec(QStringLiteral("INSERT INTO SYS_USER_LOG (USER_ID, USER_NM, USER_FULL_NM, XXDM, XXMC, EVENTSM, EVENT_TIME, COMPUTER, IP) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                        {u[0], u[1], u[2], u[3], u[4], QString::fromUtf8(event), db.ToDb(ColumnType::DateTime, at),
                         QStringLiteral("PC-%1").arg(n % 7 + 1), QStringLiteral("192.168.1.%1").arg(n % 50 + 10)});
            }
        }
    }
    EnsureEventCodeTable(db);
    const QString year = db.Scalar(QStringLiteral("SELECT MAX(XN) FROM XX_BJ")).toString();
    const int first = year.left(4).toInt();
    const QString previous = QStringLiteral("%1/%2").arg(first - 1).arg(first);
    const QList<QVariantList> juniors = db.Rows(QStringLiteral("SELECT XH, SXM FROM XS_JBXX WHERE NJM = '21' AND XSZT = '01' ORDER BY XH"));
    // They were entered at their junior school from the primary school's sixth grade, where this
    // county keeps it: the rows keep the place they left.
    const QString primary = QString::fromUtf8(demo::kSchool1Name);
    const QVariant left = db.Scalar(QStringLiteral("SELECT MIN(XXDM) FROM XX_XX WHERE XXMC = ?"), {primary});
    int k = 0;
    for (const QVariantList& s : juniors) {
        ++k;
        const QString klass = QStringLiteral("六(%1)班").arg(k % 2 + 1);
        db.Exec(QStringLiteral("INSERT INTO XS_BYXX (XH, XDM, XSZTM, BYZSH, BYRQ, BYXXMC, BYBJMC, BYQXSM, XN, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, "
                               "YXXDM, YNJM, YBJMC) VALUES (?, '1', '98', ?, ?, ?, ?, '升入初中', ?, '16', ?, 'demo', ?, '0', '0', ?, ?, ?, ?)"),
                {s[0], QStringLiteral("BY%1%2").arg(first).arg(k, 4, 10, QLatin1Char('0')), db.ToDb(ColumnType::Date, QDate(first, 7, 1)),
                 primary, klass, previous, s[1], db.ToDb(ColumnType::Date, QDate(first, 7, 5)),
                 QStringLiteral("00000000-0000-4000-8000-%1").arg(k, 12, 10, QLatin1Char('0')), left,
                 left.isNull() ? QVariant() : QVariant(QStringLiteral("16")), left.isNull() ? QVariant() : QVariant(klass)});
    }
}

void AddQueryProcedures(ProcedureRegistry& registry)
{
    const QString login = QLatin1String(rights::kRightLogin);
    registry.Add(Procedure(protocol::pub_open_sys_query::Proc, login).Open({1, 2}, QueryCatalogues));
    registry.Add(Procedure(protocol::pub_open_query_district::Proc, login).Open(1, QueryDistricts));
    // The view decides the function right: every view names the functions whose pages query it.
    // What the pages remember of their queries lives as long as the registry that serves them.
    auto boundaries = std::make_shared<PageBoundaries>();
    // Another county's administrator queries here through his ticket (RequireViewFunction).
    registry.Add(Procedure(protocol::pub_open_query_page::Proc, login)
                     .Open(0, [boundaries](const ProcCall& call) { return QueryPage(call, *boundaries); })
                     .FromOtherCounty());
    registry.Add(Procedure(protocol::pub_open_query_page_count::Proc, login)
                     .Open(0, [boundaries](const ProcCall& call) { return QueryPageCount(call, *boundaries); })
                     .FromOtherCounty());
}

} // namespace server::procs
