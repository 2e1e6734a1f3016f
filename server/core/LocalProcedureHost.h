#pragma once
// Local database mode: the server's procedure library run in-process over a local SQLite file,
// for the client's forced-local calls. Nothing listens on the network; calls run on the caller's
// thread with the session given here, through the same registry dispatch and change-set resolver
// as on the server (identity values come from the row's own INSERT and return in the declared
// key field).
#include "server/core/ChangeSetResolver.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/core/SessionContext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace server {

class Store;

class LocalProcedureHost {
public:
    // Opens (creating when missing) the SQLite file and creates the schema's missing tables.
    LocalProcedureHost(const QString& sqliteFile, SchemaPtr schema, const ProcedureRegistry& registry);
    ~LocalProcedureHost();

    Store& Db();
    ChangeSetResolver& Resolver();
    void SetSession(const SessionContext& session);
    const SessionContext& Session() const;

    // The procedure's data packet; AppError when it answers no packet.
    QByteArray OpenProc(const QString& name, const QVariantList& params);
    // The procedure's strings; nullopt when it answers none.
    std::optional<QStringList> ExecProc(const QString& name, const QVariantList& params);
    // Applies a change set; the answer packet. Every table of the schema takes one here (the
    // local file is its user's own), and so does an existing per-term table (a table's name, "_",
    // four digits and "1" or "2") by its table's description.
    QByteArray SaveDelta(const QString& table, const QByteArray& delta, bool refreshId);

private:
    std::unique_ptr<Store> m_db;
    const ProcedureRegistry& m_registry;
    std::unique_ptr<ChangeSetResolver> m_resolver;
    SessionContext m_session;
    // The resolver of the tables the schema offers no change sets for, over a second connection
    // whose schema offers them; made again when a per-term table it lacks is written.
    ChangeSetResolver& CopyResolver(const QString& table);
    QString m_file;
    std::unique_ptr<Store> m_copyDb;
    std::unique_ptr<ChangeSetResolver> m_copyResolver;
};

} // namespace server
