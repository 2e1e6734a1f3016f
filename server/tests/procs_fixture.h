#pragma once
// The procedures' test fixture: a copy of the demo county (built once per test run, with every
// area's tables and the rights' groups and grants), every procedure registered behind the rights
// gate, and sessions of the demo accounts.
#include "server/core/ChangeSetResolver.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/SessionContext.h"
#include "server/core/Store.h"
#include "server/procedures/Procedures.h"
#include "server/tests/ServerTestSupport.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace server {
class SigningKey;
class CountyStatementsScope;
} // namespace server

namespace server::test {

// The rows of an answer packet.
struct Answer {
    QStringList Fields;
    QList<QVariantList> Rows;
    QVariant Value(int row, const QString& field) const;
    int Count() const { return int(Rows.size()); }
};
Answer Decode(const QByteArray& packet);

// A row of a change set: its kind, its old values and its new ones (the whole row of an insert,
// only the values that change of a modification).
struct Change {
    TUpdateKind Kind;
    QVariantMap Old;
    QVariantMap New;
};
// The change set of these rows as a page sends it: the columns every row names, as texts (a
// QByteArray as a blob).
TDeltaPacket ChangeSet(const QList<Change>& changes);
// A change set of one modified row: its columns, its old values and the ones that change (a
// column not among the row's is no change).
TDeltaPacket RowModified(const QStringList& columns, const QVariantList& old, const QVariantMap& changes);

// The session of a demo account as the login makes it.
SessionContext DemoSession(Store& db, const QString& loginName);

// Pages of the student view by its key, asked through pageOf(page size, page), hold exactly the
// student numbers of expected (the whole query in key order), page by page: in order up to past
// the end, jumping (deep first, past the end, backwards) and past the end first.
void ExpectPagesAsWholeQuery(const std::function<Answer(int size, int page)>& pageOf, const QStringList& expected);

class TestDatabase;

// The demo county on the PostgreSQL cluster of TEQA_TEST_PG_URL, every procedure registered
// behind the rights gate; nullptr without a cluster (the caller skips) or when it cannot be filled.
struct PostgresCounty {
    std::unique_ptr<TestDatabase> Database;
    ProcedureRegistry Registry;
    std::unique_ptr<ChangeSetResolver> Resolver;
    Store& Db();
    static std::unique_ptr<PostgresCounty> Create();
    ~PostgresCounty();
};

// One county's server for the tests between two counties, in-process: a copy of the demo county,
// its procedures and change sets behind the rights.
struct CountyServer {
    QTemporaryDir Dir;
    std::unique_ptr<TestDatabase> Database; // on PostgreSQL: the database made for it
    std::unique_ptr<Store> Db;
    ProcedureRegistry Registry;
    std::unique_ptr<ChangeSetResolver> Resolver;
    // Its ticket key and what it states with it to another county's server, as a server has them.
    std::unique_ptr<SigningKey> Key;
    std::unique_ptr<CountyStatementsScope> Statements;

    explicit CountyServer(const QString& county);
    // The same county on the PostgreSQL cluster of TEQA_TEST_PG_URL; nullptr without one.
    static std::unique_ptr<CountyServer> OnPostgres(const QString& county);
    ~CountyServer();
    // This server takes the other's statements and tickets.
    void Trust(const CountyServer& other, const QString& otherCounty);
    ProcResult Call(const SessionContext& s, const QString& name, const QVariantList& params);
    Answer Open(const SessionContext& s, const QString& name, const QVariantList& params);
    // The message of the AppError a call raises; empty when it raises none.
    QString Refusal(const SessionContext& s, const QString& name, const QVariantList& params);
    QString Text(const QString& sql, const QVariantList& binds = {}) { return Db->Scalar(sql, binds).toString(); }
    int Count(const QString& sql, const QVariantList& binds = {}) { return Db->Scalar(sql, binds).toInt(); }

private:
    CountyServer() = default;
    void Serve();
};

// A user of one county as the other county's server sees him after the sign-in with a ticket for
// the function.
SessionContext DelegatedAs(SessionContext s, int function);

// Copies of the rows of the table that the condition finds, with some of their values changed
// (text values; the columns the schema declares, its identity column left to the engine).
void CopyRows(Store& db, const QString& table, const QString& where, const QVariantList& binds, const QVariantMap& changes);

// A student's archive moved from one county's server to the other's as the migration dialog
// runs it ("pub_open_move_stu", batches saved as change sets on the target); the reads of each
// table, in order, and the rows saved.
struct Migration {
    QMap<QString, QList<int>> Reads;
    QMap<QString, int> Saved;
};
Migration MigrateArchive(CountyServer& source, const SessionContext& sourceUser, CountyServer& target, const SessionContext& targetUser,
                         const QString& from, const QString& to, const QString& xh, int batch = 10);

class ProcsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Store& Db() { return *m_db; }
    ProcedureRegistry& Registry() { return m_registry; }
    ChangeSetResolver& Resolver() { return *m_resolver; }
    // Runs check on this test's county, then on the demo county on the PostgreSQL cluster where one
    // is set, each under its engine's name, with the county's procedures and change-set resolver.
    void OnBothEngines(const std::function<void(Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver)>& check);
    void OnBothEngines(const std::function<void(Store& db, ProcedureRegistry& registry)>& check)
    {
        OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver&) { check(db, registry); });
    }

    // The session of a demo account as the login makes it.
    SessionContext Session(const QString& loginName);
    // [op, kind, id, county] of the session followed by values.
    static QVariantList Std(const SessionContext& s, int op, const QVariantList& values = {});

    ProcResult Call(const SessionContext& s, const QString& name, const QVariantList& params);
    Answer Open(const SessionContext& s, const QString& name, const QVariantList& params);
    QStringList Exec(const SessionContext& s, const QString& name, const QVariantList& params);
    // The message of the AppError a call raises; fails the test when it raises none.
    QString Refusal(const SessionContext& s, const QString& name, const QVariantList& params);
    // The single value a query of the database gives, as a number or as a text.
    int Count(const QString& sql, const QVariantList& binds = {}) { return Db().Scalar(sql, binds).toInt(); }
    QString Text(const QString& sql, const QVariantList& binds = {}) { return Db().Scalar(sql, binds).toString(); }
    // A change set's first row's outcome; a change set refused as a whole is a row not applied.
    TRowOutcome Apply(const SessionContext& s, const QString& table, const TDeltaPacket& delta);
    // A change set of one row of these text values: the new row of an insert, the old of the others.
    TRowOutcome SendRow(const SessionContext& s, const QString& table, TUpdateKind kind, const QVariantMap& values);
    // A change set of one modified row: its old text values and the ones that change.
    TRowOutcome ModifyRow(const SessionContext& s, const QString& table, const QVariantMap& old, const QVariantMap& changes);
    // A change set of several rows: the message of its first refused row, empty when every row
    // was applied.
    QString Save(const SessionContext& s, const QString& table, const QList<Change>& changes);
    // A fresh record key as the client makes one.
    static QString NewGuid();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Store> m_db;
    ProcedureRegistry m_registry;
    std::unique_ptr<ChangeSetResolver> m_resolver;
};

// Runs check on a county database made without the demo (its tables created, nothing in them), on
// SQLite and on the PostgreSQL cluster where one is set, each under its engine's name.
inline void OnNewDatabases(const std::function<void(Store& db)>& check)
{
    for (const Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
        SCOPED_TRACE(engine == Engine::SQLite ? "SQLite" : "PostgreSQL");
        const auto database = TestDatabase::Create(engine, ServerSchema());
        if (!database)
            continue; // no PostgreSQL cluster named
        Store& db = database->Db();
        CreateSchema(db, db.GetSchema());
        check(db);
    }
}

} // namespace server::test
