#include "server/tests/procs_fixture.h"
#include "server/tests/ServerTestSupport.h"

#include "platform/dataset/ClientDataSet.h"
#include "server/core/CoreTables.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"
#include "testdata/DemoCounty.h"

#include "platform/dataset/AppError.h"

#include <QFile>
#include <QUuid>

namespace server::test {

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
    Resolver.reset();
    Database.reset();
}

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
    m_resolver.reset();
    m_db.reset();
}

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

QString ProcsTest::Refusal(const SessionContext& s, const QString& name, const QVariantList& params)
{
    try {
        Call(s, name, params);
    } catch (const AppError& e) {
        return e.message();
    }
    ADD_FAILURE() << name.toStdString() << " was not refused";
    return QString();
}

} // namespace server::test
