/*
 * Runs registered procedures and applies change sets against one local database file, using the
 * session last set. Procedure calls go through the registry on the main store. Change sets take
 * one of two routes: tables whose description allows them use the main resolver, the others a
 * second store on the same file with a widened schema, built on first need.
 */
#include "server/core/LocalProcedureHost.h"

#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

#include <QRegularExpression>

namespace server {

LocalProcedureHost::LocalProcedureHost(const QString& sqliteFile, SchemaPtr schema, const ProcedureRegistry& registry)
    : m_registry(registry), m_file(sqliteFile)
{
    // Checked before anything is opened, so a PostgreSQL connection string never reaches
    // Store::Open from here.
    if (sqliteFile.trimmed().startsWith(QLatin1String("postgres"), Qt::CaseInsensitive))
        throw AppError(QStringLiteral("本地数据库必须是本机的数据文件"));
    m_db = Store::Open(sqliteFile, std::move(schema));
    CreateSchema(*m_db, m_db->GetSchema());
    m_resolver = std::make_unique<ChangeSetResolver>(*m_db);
}

// Defined here because the header only forward-declares Store, and unique_ptr needs the complete
// type to delete it.
LocalProcedureHost::~LocalProcedureHost() = default;

Store& LocalProcedureHost::Db()
{
    return *m_db;
}

ChangeSetResolver& LocalProcedureHost::Resolver()
{
    return *m_resolver;
}

void LocalProcedureHost::SetSession(const SessionContext& session)
{
    m_session = session;
}

const SessionContext& LocalProcedureHost::Session() const
{
    return m_session;
}

QByteArray LocalProcedureHost::OpenProc(const QString& name, const QVariantList& params)
{
    const ProcResult result = m_registry.Call(*m_db, m_session, name, params, CallKind::Open);
    if (result.ResultKind != ProcResult::Packet)
        throw AppError(QStringLiteral("操作未返回数据! 可能数据库后台程序(%1)设置错误，请咨询软件技术支持人员").arg(name));
    return result.Data;
}

std::optional<QStringList> LocalProcedureHost::ExecProc(const QString& name, const QVariantList& params)
{
    // A packet is answered as "no strings" here, so the kind is not checked.
    const ProcResult result = m_registry.Call(*m_db, m_session, name, params);
    if (result.ResultKind != ProcResult::Strings)
        return std::nullopt;
    return result.Values;
}

QByteArray LocalProcedureHost::SaveDelta(const QString& table, const QByteArray& delta, bool refreshId)
{
    const TableDef* def = m_db->GetSchema().Table(table);
    if (def && def->ChangeSets)
        return m_resolver->Apply(m_session, table, delta, refreshId);
    return CopyResolver(table).Apply(m_session, table, delta, refreshId);
}

ChangeSetResolver& LocalProcedureHost::CopyResolver(const QString& table)
{
    // Reused as long as the widened schema knows the table; otherwise everything below is rebuilt.
    if (m_copyDb && m_copyDb->GetSchema().Table(table))
        return *m_copyResolver;
    auto schema = std::make_shared<Schema>(m_db->GetSchema());
    static const QRegularExpression perTerm(QStringLiteral("^([A-Za-z_]+)_\\d{4}[12]$"));
    const QRegularExpressionMatch m = perTerm.match(table);
    // For example, GRADE_20241 takes the description of GRADE, provided the schema has GRADE and
    // the database already holds GRADE_20241. GRADE_20243 does not match, as the last digit must
    // be 1 or 2.
    if (m.hasMatch() && !schema->Table(table) && schema->Table(m.captured(1)) && m_db->TableExists(table)) {
        TableDef copy = *schema->Table(m.captured(1));
        copy.Name = table.toUpper();
        schema->AddTable(copy.Name) = copy;
    }
    // The per-term tables made earlier stay writable too.
    if (m_copyDb)
        for (const TableDef& t : m_copyDb->GetSchema().Tables())
            if (!schema->Table(t.Name))
                schema->AddTable(t.Name) = t;
    // Only this private copy is changed; the main store's schema keeps its own ChangeSets flags.
    for (const TableDef& t : schema->Tables())
        schema->MutableTable(t.Name)->ChangeSets = true;
    // The resolver works over the copy store, so it goes first. References returned by earlier
    // calls end here and must not be kept across saves.
    m_copyResolver.reset();
    m_copyDb.reset();
    m_copyDb = Store::Open(m_file, schema);
    m_copyResolver = std::make_unique<ChangeSetResolver>(*m_copyDb);
    return *m_copyResolver;
}

} // namespace server
