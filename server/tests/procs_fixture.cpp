/*
 * Sets up the databases the procedure tests run on and drives them the way a client would. Each
 * setup follows one order: a store filled with the demo county, the registry filled with the
 * procedures, a resolver built on the store, then the rights installed over all three. Calls go
 * through the registry and their packets come back as an Answer; edits are built into a delta and
 * go through the resolver, which reports an outcome per row. MigrateArchive joins both paths to
 * carry a student's records from one CountyServer to another.
 */
#include "server/tests/procs_fixture.h"
#include "server/tests/ServerTestSupport.h"

#include "platform/dataset/ClientDataSet.h"
#include "server/core/CoreTables.h"
#include "server/core/CountyStatements.h"
#include "server/host/DelegationTicket.h"
#include "server/host/SigningKey.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"
#include "testdata/DemoCounty.h"

#include "platform/dataset/AppError.h"

#include <QFile>
#include <QUuid>

namespace server::test {

// An unknown field and a row out of range both give an invalid QVariant, so a misspelt column name
// reads like an empty value instead of failing.
QVariant Answer::Value(int row, const QString& field) const
{
    const int column = Fields.indexOf(field);
    if (column < 0 || row < 0 || row >= Rows.size())
        return QVariant();
    return Rows[row].value(column);
}

Answer Decode(const QByteArray& packet)
{
    TClientDataSet ds;
    ds.SetData(packet);
    Answer a;
    for (int i = 0; i < ds.FieldCount(); ++i)
        a.Fields.append(ds.Fields(i)->FieldName());
    for (ds.First(); !ds.Eof(); ds.Next()) {
        QVariantList row;
        for (int i = 0; i < ds.FieldCount(); ++i)
            row.append(ds.Fields(i)->Value());
        a.Rows.append(row);
    }
    return a;
}

// All rows of a packet share one field list, so the names are first gathered from the old and new
// maps of every change. Old {XH: 1, XM: A} with new {XM: B} gives the fields XH, XM, old values 1,
// A, new values 1, B and changed field 1.
TDeltaPacket ChangeSet(const QList<Change>& changes)
{
    QStringList names;
    for (const Change& c : changes)
        for (const QVariantMap* m : {&c.Old, &c.New})
            for (auto it = m->constBegin(); it != m->constEnd(); ++it)
                if (!names.contains(it.key()))
                    names << it.key();
    // A picture travels as a blob.
    const auto typeOf = [&](const QString& n) {
        // One byte array in any change makes the column a blob for the whole packet; everything
        // else, numbers included, is declared a string.
        for (const Change& c : changes)
            if (c.Old.value(n).typeId() == QMetaType::QByteArray || c.New.value(n).typeId() == QMetaType::QByteArray)
                return ftBlob;
        return ftString;
    };
    TDeltaPacket delta;
    for (const QString& n : names)
        delta.Fields.append(TFieldDef{n, typeOf(n), 100});
    quint32 id = 0;
    for (const Change& c : changes) {
        TDeltaRow row;
        row.ChangeId = ++id;
        row.UpdateKind = c.Kind;
        for (int i = 0; i < names.size(); ++i) {
            // An insert carries no old values and a delete no new ones; a modification carries
            // both, each as long as the field list.
            if (c.Kind != ukInsert)
                row.OldValues.append(c.Old.value(names[i]));
            if (c.Kind != ukDelete) {
                // A column missing from New keeps its old value. Being named in New is what marks
                // it changed, even if the value is the same.
                row.NewValues.append(c.New.contains(names[i]) ? c.New.value(names[i]) : c.Old.value(names[i]));
                if (c.Kind == ukModify && c.New.contains(names[i]))
                    row.ChangedFields.append(i);
            }
        }
        delta.Rows.append(row);
    }
    return delta;
}

// The columns and old values pair up by position, and a short list of old values leaves the rest
// invalid. A change to a column that is not in the list is dropped without notice.
TDeltaPacket RowModified(const QStringList& columns, const QVariantList& old, const QVariantMap& changes)
{
    TDeltaPacket delta;
    TDeltaRow row;
    row.ChangeId = 1;
    row.UpdateKind = ukModify;
    for (int i = 0; i < columns.size(); ++i) {
        delta.Fields.append(TFieldDef{columns[i], ftString, 1000});
        row.OldValues.append(old.value(i));
        row.NewValues.append(changes.contains(columns[i]) ? changes.value(columns[i]) : old.value(i));
        if (changes.contains(columns[i]))
            row.ChangedFields.append(i);
    }
    delta.Rows = {row};
    return delta;
}

// Null means either that there is no PostgreSQL test database, which is no failure, or that
// filling it failed, which is recorded as one. Callers must check for null before use.
std::unique_ptr<PostgresCounty> PostgresCounty::Create()
{
    auto database = TestDatabase::Create(Engine::PostgreSQL, ServerSchema());
    if (!database)
        return nullptr;
    if (!testdata::FillDemoCounty(database->Db())) {
        ADD_FAILURE() << "the demo county could not be filled on PostgreSQL";
        return nullptr;
    }
    auto county = std::make_unique<PostgresCounty>();
    county->Database = std::move(database);
    RegisterAllProcedures(county->Registry);
    county->Resolver = std::make_unique<ChangeSetResolver>(county->Db());
    rights::InstallRights(county->Db(), county->Registry, *county->Resolver);
    return county;
}

Store& PostgresCounty::Db()
{
    return Database->Db();
}

PostgresCounty::~PostgresCounty()
{
    // The resolver was built on the store inside Database, so it goes first.
    Resolver.reset();
    Database.reset();
}

// Every test works on its own copy of the county, so what it writes cannot reach another test. A
// failed copy leaves SetUp at once, with no store opened.
void ProcsTest::SetUp()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString target = m_dir->filePath(QStringLiteral("test.db"));
    ASSERT_TRUE(testdata::CopyDemoCounty(target));
    m_db = Store::Open(target, ServerSchema());
    RegisterAllProcedures(m_registry);
    m_resolver = std::make_unique<ChangeSetResolver>(*m_db);
    rights::InstallRights(*m_db, m_registry, *m_resolver);
}

void ProcsTest::TearDown()
{
    // The resolver goes before the store it works on, and the store before the directory holding
    // its file, which lasts until the fixture itself is destroyed.
    m_resolver.reset();
    m_db.reset();
}

// Runs the same check on the fixture's store and then on a fresh PostgreSQL county. Without such a
// database only the SQLite half runs and the test can still pass; the trace tells which engine a
// failure came from.
void ProcsTest::OnBothEngines(const std::function<void(Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver)>& check)
{
    {
        SCOPED_TRACE("SQLite");
        check(Db(), Registry(), Resolver());
    }
    if (const auto pg = PostgresCounty::Create()) {
        SCOPED_TRACE("PostgreSQL");
        check(pg->Db(), pg->Registry, *pg->Resolver);
    }
}

CountyServer::CountyServer(const QString& county)
{
    const QString file = Dir.filePath(QStringLiteral("county.db"));
    testdata::CopyDemoCounty(file, county);
    Db = Store::Open(file, ServerSchema());
    Serve();
}

std::unique_ptr<CountyServer> CountyServer::OnPostgres(const QString& county)
{
    auto database = TestDatabase::Create(Engine::PostgreSQL, ServerSchema());
    if (!database)
        return nullptr;
    std::unique_ptr<CountyServer> server(new CountyServer());
    server->Database = std::move(database);
    // Database keeps the test database itself, while Db is a store of its own opened on the same
    // target; the filling and all later calls go through Db.
    server->Db = Store::Open(server->Database->Target(), ServerSchema());
    if (!testdata::FillDemoCounty(*server->Db, county)) {
        ADD_FAILURE() << "the demo county could not be filled on PostgreSQL";
        return nullptr;
    }
    server->Serve();
    return server;
}

// The common end of both ways to build a server. Db must be open and filled by now, and the key
// has to exist before the statements, which are made from it.
void CountyServer::Serve()
{
    RegisterAllProcedures(Registry);
    Resolver = std::make_unique<ChangeSetResolver>(*Db);
    rights::InstallRights(*Db, Registry, *Resolver);
    EnsureTicketTables(*Db);
    Key = std::make_unique<SigningKey>(Dir.filePath(QStringLiteral("ticket-sign.key")), QStringLiteral("委托凭证签名密钥"));
    Statements = std::make_unique<CountyStatementsScope>(*Db, MakeCountyStatements(*Db, *Key));
}

// Members are destroyed in reverse order of declaration, so their order in the class decides
// whether those built on Db go before it does.
CountyServer::~CountyServer() = default;

// Trust goes one way: this server's store is given the other's public key under that county's
// code. For both directions each server needs its own call, and both must have been through Serve,
// which makes the keys.
void CountyServer::Trust(const CountyServer& other, const QString& otherCounty)
{
    TrustCounty(*Db, otherCounty, other.Key->publicKeyHex());
}

ProcResult CountyServer::Call(const SessionContext& s, const QString& name, const QVariantList& params)
{
    return Registry.Call(*Db, s, name, params);
}

Answer CountyServer::Open(const SessionContext& s, const QString& name, const QVariantList& params)
{
    return Decode(Call(s, name, params).Data);
}

// Gives an empty string when the call goes through and records no failure, unlike
// ProcsTest::Refusal, so the test has to check the text itself. Exceptions other than AppError
// pass on to the caller.
QString CountyServer::Refusal(const SessionContext& s, const QString& name, const QVariantList& params)
{
    try {
        Call(s, name, params);
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

// Copies rows inside one table, with some columns replaced. With changes {XH: B}, the condition
// "XH = ?" and the bind A, a table of XH and XM gets "SELECT ?,XM ... WHERE XH = ?" with the
// values B, A.
void CopyRows(Store& db, const QString& table, const QString& where, const QVariantList& binds, const QVariantMap& changes)
{
    QStringList names, values;
    QVariantList all;
    for (const ColumnDef& c : db.GetSchema().Table(table)->Columns) {
        // An identity column is left out so that the database numbers the copies itself.
        if (c.Type == ColumnType::Identity)
            continue;
        names << c.Name;
        values << (changes.contains(c.Name) ? QStringLiteral("?") : c.Name);
        if (changes.contains(c.Name))
            all << changes.value(c.Name);
    }
    // The placeholders of the select list stand before those of the condition, so the replacement
    // values, gathered in column order, must come before the binds.
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4").arg(table, names.join(u','), values.join(u','), where), all + binds);
}

// Works on its own copy of the session, so the caller's stays undelegated.
SessionContext DelegatedAs(SessionContext s, int function)
{
    s.DelegatedFrom = s.SXM;
    s.DelegatedFunction = function;
    return s;
}

// Plays the client's part of a move: operation 1 lists the tables, 22 announces them to the
// target, 32 gives a table's columns, 33 its first batch and 34 each further one, until a batch is
// empty. Batches of 2, 2 and 1 rows leave 33, 34, 34, 34 in Reads and 5 in Saved.
Migration MigrateArchive(CountyServer& source, const SessionContext& sourceUser, CountyServer& target, const SessionContext& targetUser,
                         const QString& from, const QString& to, const QString& xh, int batch)
{
    const QString proc = QStringLiteral("pub_open_move_stu");
    const auto params = [&](const SessionContext& s, int op, const QString& table = {}, const QString& key = {}, const QString& last = {}) {
        return QVariantList{op, s.UserKind, s.UserId, s.SXM, from, to, xh, table, key, last, batch};
    };
    Migration run;
    const Answer tables = source.Open(sourceUser, proc, params(sourceUser, 1));
    QStringList names, keys;
    for (int i = 0; i < tables.Count(); ++i) {
        names << tables.Value(i, QStringLiteral("TableName")).toString();
        keys << tables.Value(i, QStringLiteral("TableKey")).toString();
    }
    if (!names.isEmpty())
        target.Call(targetUser, proc, params(targetUser, 22, names.join(u','), keys.join(u',')));
    for (int i = 0; i < tables.Count(); ++i) {
        const QString name = names[i], key = keys[i];
        TClientDataSet container;
        container.SetData(source.Call(sourceUser, proc, params(sourceUser, 32, name, key)).Data);
        TClientDataSet rows;
        rows.SetData(source.Call(sourceUser, proc, params(sourceUser, 33, name, key)).Data);
        run.Reads[name].append(33);
        // The dialog makes its container of the first batch's columns: they are the columns' own
        // answer, attributes and order included, then the key.
        const auto described = [](const TClientDataSet& ds) {
            QStringList out;
            for (const TFieldDef& f : ds.FieldDefs().List())
                out << QStringLiteral("%1 %2 %3 %4%5%6").arg(f.Name).arg(f.DataType).arg(f.Size).arg(f.Required).arg(f.ReadOnly).arg(f.ClientOnly);
            return out;
        };
        QStringList batchColumns = described(rows);
        // Taking off the last column is part of the check: it must be _KEY, and only without it
        // can the batch's columns equal the container's below.
        EXPECT_TRUE(!batchColumns.isEmpty() && batchColumns.takeLast().startsWith(QStringLiteral("_KEY "))) << name.toStdString();
        EXPECT_EQ(batchColumns, described(container)) << name.toStdString();
        while (rows.RecordCount() > 0) {
            // Clears the previous batch and its change log but keeps the columns, so that the
            // delta holds only the inserts of this batch.
            container.EmptyDataSet();
            container.MergeChangeLog();
            QString last;
            for (rows.First(); !rows.Eof(); rows.Next()) {
                container.Append();
                // Values are matched by name, so _KEY, for which the container has no field, stays
                // behind.
                for (int f = 0; f < rows.FieldCount(); ++f)
                    if (TField* out = container.FindField(rows.Fields(f)->FieldName()); out && !out->ReadOnly())
                        out->SetValue(rows.Fields(f)->Value());
                for (const char* flag : {"BS", "ISSEND"})
                    if (TField* out = container.FindField(QLatin1String(flag)))
                        out->SetAsString(QStringLiteral("1"));
                // The copy gets a fresh identifier in place of the source row's.
                if (TField* g = container.FindField(QStringLiteral("GUID_ID")))
                    g->SetAsString(QUuid::createUuid().toString(QUuid::WithoutBraces));
                container.Post();
                const QVariant k = rows.FieldByName(QStringLiteral("_KEY"))->Value();
                // The key goes back as an SQL literal: text in quotes, a number bare. After the
                // loop it is the key of the batch's last row, from which operation 34 goes on.
                last = k.typeId() == QMetaType::QString ? QStringLiteral("'%1'").arg(k.toString()) : k.toString();
            }
            const QByteArray answer = target.Resolver->Apply(targetUser, name, container.Delta(), true);
            EXPECT_TRUE(container.Reconcile(answer)) << name.toStdString();
            // Counts the rows sent, whether or not they were accepted, and must do so before the
            // next batch replaces them.
            run.Saved[name] += rows.RecordCount();
            rows.SetData(source.Call(sourceUser, proc, params(sourceUser, 34, name, key, last)).Data);
            run.Reads[name].append(34);
        }
    }
    return run;
}

// Builds the session straight from the account's row, without a login or password; the token is
// just made from the login name. An unknown account throws instead of giving an empty session.
SessionContext DemoSession(Store& db, const QString& loginName)
{
    const QList<QVariantList> rows = db.Rows(
        QStringLiteral("SELECT USER_ID, USER_FULL_NM, USERLXM, XXDM, SXM FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
        {loginName});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("no demo account %1").arg(loginName));
    SessionContext s;
    s.UserId = rows[0][0].toString();
    s.LoginName = loginName;
    s.FullName = rows[0][1].toString();
    s.UserKind = rows[0][2].toString();
    s.XXDM = rows[0][3].toString();
    s.SXM = rows[0][4].toString();
    s.PeerAddress = QStringLiteral("127.0.0.1");
    s.SessionToken = QStringLiteral("token-") + loginName;
    return s;
}

SessionContext ProcsTest::Session(const QString& loginName)
{
    return DemoSession(*m_db, loginName);
}

QString ProcsTest::NewGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Puts the operation and the caller's kind, id and SXM before the procedure's own values, the same
// opening that MigrateArchive uses.
QVariantList ProcsTest::Std(const SessionContext& s, int op, const QVariantList& values)
{
    QVariantList params{op, s.UserKind, s.UserId, s.SXM};
    params += values;
    return params;
}

ProcResult ProcsTest::Call(const SessionContext& s, const QString& name, const QVariantList& params)
{
    return m_registry.Call(*m_db, s, name, params);
}

Answer ProcsTest::Open(const SessionContext& s, const QString& name, const QVariantList& params)
{
    // A wrong result kind is recorded but does not stop the test; the data is decoded all the
    // same.
    const ProcResult r = Call(s, name, params);
    EXPECT_EQ(r.ResultKind, ProcResult::Packet) << name.toStdString();
    return Decode(r.Data);
}

QStringList ProcsTest::Exec(const SessionContext& s, const QString& name, const QVariantList& params)
{
    const ProcResult r = Call(s, name, params);
    EXPECT_EQ(r.ResultKind, ProcResult::Strings) << name.toStdString();
    return r.Values;
}

// Returns the first row's outcome only, so it suits packets of one row; Save looks at them all. A
// refusal of the whole packet by AppError is turned into an outcome with its message.
TRowOutcome ProcsTest::Apply(const SessionContext& s, const QString& table, const TDeltaPacket& delta)
{
    try {
        return Resolver().Apply(s, table, delta, true).Rows.value(0);
    } catch (const AppError& e) {
        TRowOutcome refused;
        refused.Message = e.message();
        return refused;
    }
}

// The values go to one side only: new for an insert, old for any other kind. That fits inserts and
// deletes; a modification needs both sides and goes through ModifyRow.
TRowOutcome ProcsTest::SendRow(const SessionContext& s, const QString& table, TUpdateKind kind, const QVariantMap& values)
{
    TDeltaPacket delta;
    TDeltaRow row;
    row.ChangeId = 1;
    row.UpdateKind = kind;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        delta.Fields.append(TFieldDef{it.key(), ftString, 100});
        (kind == ukInsert ? row.NewValues : row.OldValues).append(it.value());
    }
    delta.Rows = {row};
    return Apply(s, table, delta);
}

TRowOutcome ProcsTest::ModifyRow(const SessionContext& s, const QString& table, const QVariantMap& old, const QVariantMap& changes)
{
    // keys() and values() of a map run in the same order, which gives RowModified its matching
    // positions. A changed column must therefore also be in old.
    return Apply(s, table, RowModified(old.keys(), old.values(), changes));
}

// An empty string means every row was applied. If row 1 carries only the general message and row 2
// its own reason, the reason of row 2 is returned.
QString ProcsTest::Save(const SessionContext& s, const QString& table, const QList<Change>& changes)
{
    try {
        const TApplyAnswer answer = Resolver().Apply(s, table, ChangeSet(changes), true);
        // The refused row's own message before the "not saved" its companions carry.
        for (const TRowOutcome& o : answer.Rows)
            if (!o.Applied && o.Message != QString::fromUtf8(kNotAppliedMessage))
                return o.Message;
        // Reached when no refused row has a message of its own; the general one is then better
        // than reporting success.
        for (const TRowOutcome& o : answer.Rows)
            if (!o.Applied)
                return o.Message;
        return QString();
    } catch (const AppError& e) {
        return e.message();
    }
}

QString ProcsTest::Refusal(const SessionContext& s, const QString& name, const QVariantList& params)
{
    try {
        Call(s, name, params);
    } catch (const AppError& e) {
        return e.message();
    }
    // Only a call that went through gets here, and for this helper that fails the test.
    ADD_FAILURE() << name.toStdString() << " was not refused";
    return QString();
}

} // namespace server::test
