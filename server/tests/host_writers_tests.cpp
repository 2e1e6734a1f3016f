// Writers do not starve one another: a change set is bounded, a sign-in's log never fails the
// sign-in, and a write that gives up on the lock answers the server's own busy text.
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/PasswordHash.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"
#include "server/host/FileArea.h"
#include "server/host/HostServices.h"
#include "server/host/LoginThrottle.h"
#include "server/rights/Rights.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/remoting/Dispatcher.h"
#include "platform/remoting/RemoteMessage.h"
#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/SessionStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <thread>

// Its own namespace: the test files of a binary are compiled together.
namespace host_writers_tests {

using namespace server;
using namespace remoting;

namespace {

// The SQL strings in the tests spell this name out, so a new name has to be changed there too.
const QString kTable = QStringLiteral("HOST_SAVE");
// Shared by both users. It is not sent as it stands: Open and Login both turn it into a
// LoginDigest with the user's name first.
const QString kPassword = QStringLiteral("writers-Pass-1");

SchemaPtr WritersSchema()
{
    // Built once, on the first call, and then shared by all stores of these tests, including the
    // second one opened on the same file.
    static const SchemaPtr schema = [] {
        auto s = std::make_shared<Schema>();
        AddCoreTables(*s);
        rights::AddRightsTables(*s);
        s->AddTable(kTable).Text(QStringLiteral("BH"), 10, NotNull).Text(QStringLiteral("NR"), 50).Key({QStringLiteral("BH")}).AllowChangeSets();
        return SchemaPtr(s);
    }();
    return schema;
}

// Builds a change set of inserts with the keys prefix0, prefix1 and so on. BH is the table's key,
// so sets applied in one test need different prefixes.
TDeltaPacket Inserts(const QString& prefix, int rows)
{
    TDeltaPacket d;
    d.Fields = {TFieldDef{QStringLiteral("BH"), ftString, 10}, TFieldDef{QStringLiteral("NR"), ftString, 50}};
    for (int i = 0; i < rows; ++i) {
        TDeltaRow r;
        // Change ids start at 1, not 0.
        r.ChangeId = quint32(i + 1);
        r.UpdateKind = ukInsert;
        // Values are matched to Fields by position: BH first, then NR.
        r.NewValues = {prefix + QString::number(i), QStringLiteral("行")};
        d.Rows.append(r);
    }
    return d;
}

// Runs the host services without a network: requests go straight to the dispatcher, over a real
// database file. Open must come first in each test, since it creates everything the other methods
// use. The members are destroyed in reverse order, so the dispatcher goes first and the folder
// with the database last.
class WritersTest : public ::testing::Test {
protected:
    // The timeout is how long a write waits for the lock before it gives up, and it is what the
    // tests vary.
    void Open(int busyTimeoutMs)
    {
        const QString file = m_dir.filePath(QStringLiteral("writers.db"));
        StoreOptions options;
        options.BusyTimeoutMs = busyTimeoutMs;
        m_db = Store::Open(file, WritersSchema(), options);
        CreateSchema(*m_db, m_db->GetSchema());
        m_db->Exec(QStringLiteral("INSERT INTO XX_XX (XXDM, XXMC, JYJSXM) VALUES ('201001', '第一小学', '470102')"));
        // Stores the hash of the digest that Login sends, so both places must derive it from the
        // same name and password.
        for (const char* user : {"writer", "saver"})
            m_db->Exec(QStringLiteral("INSERT INTO SYS_USER (USER_ID, USER_NM, USER_FULL_NM, USERLXM, XXDM, SXM, USER_PWD_HASH) "
                                      "VALUES (?, ?, ?, '3', '201001', '470102', ?)"),
                       {QStringLiteral("U-") + QLatin1String(user), QLatin1String(user), QLatin1String(user),
                        HashPasswordDigest(LoginDigest(QLatin1String(user), kPassword))});
        m_resolver = std::make_unique<ChangeSetResolver>(*m_db);
        m_files = std::make_unique<FileArea>(m_dir.filePath(QStringLiteral("files")));
        m_dispatcher = std::make_unique<Dispatcher>(m_sessions);
        registerHostServices(*m_dispatcher, HostDeps{*m_db, m_registry, *m_resolver, *m_files, m_throttle, nullptr, nullptr, {}, {}});
    }

    Response Call(const QString& service, const QString& op, ParamList params, const QString& session = {})
    {
        Request r{QString::fromLatin1(kLibraryName), service, op, QStringLiteral("cid"), session, std::move(params)};
        return m_dispatcher->dispatch(r, PeerInfo{QStringLiteral("10.0.0.7"), 5000, true});
    }
    Response Login(const QString& user)
    {
        return Call(QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
                    {{"AAppId", "2"}, {"AUSER_NM", user}, {"AUSER_PASSWD", LoginDigest(user, kPassword)}, {"ACompute", "pc"}});
    }
    // Records one insert in a client data set and sends its delta. A response without an error
    // does not yet mean the row was stored: the caller has to decode the answer and look at
    // Applied.
    Response SaveOneRow(const QString& session, const QString& bh)
    {
        TClientDataSet ds;
        ds.FieldDefs().Add(QStringLiteral("BH"), ftString, 10);
        ds.FieldDefs().Add(QStringLiteral("NR"), ftString, 50);
        ds.CreateDataSet();
        ds.Append();
        ds.FieldByName(QStringLiteral("BH"))->SetAsString(bh);
        ds.Post();
        return Call(QStringLiteral("DBService"), QStringLiteral("SaveMidasData"),
                    {{"AInTable", kTable}, {"AInDelta", Value(ds.Delta())}, {"AInRefreshId", false}}, session);
    }
    int Count(const QString& sql) { return m_db->Scalar(sql).toInt(); }
    int LogEntries() { return Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(rights::kSystemLogTable))); }

    QTemporaryDir m_dir;
    std::unique_ptr<Store> m_db;
    ProcedureRegistry m_registry;
    std::unique_ptr<ChangeSetResolver> m_resolver;
    std::unique_ptr<FileArea> m_files;
    LoginThrottle m_throttle;
    SessionStore m_sessions;
    std::unique_ptr<Dispatcher> m_dispatcher;
};

// While one user's change set of the largest allowed size holds the write lock, another user's
// sign-in and one-row save wait for it and then succeed; one row more is refused whole.
TEST_F(WritersTest, LoginAndSaveSucceedWhileTheLargestChangeSetApplies)
{
    // Uses the default timeout, so the test shows that the largest set fits within it.
    Open(StoreOptions().BusyTimeoutMs);
    // Filled in by hand, because Apply is called directly here and not through a signed-in
    // session.
    SessionContext writer;
    writer.UserId = QStringLiteral("U-writer");
    writer.LoginName = QStringLiteral("writer");
    writer.UserKind = QStringLiteral("3");
    writer.XXDM = QStringLiteral("201001");

    const TDeltaPacket tooLarge = Inserts(QStringLiteral("T"), kDefaultMaxChangeSetRows + 1);
    try {
        m_resolver->Apply(writer, kTable, tooLarge, false);
        ADD_FAILURE() << "a change set over the bound was applied";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(kChangeSetTooLargeText));
    }
    // Refused whole: not even the rows within the bound were stored.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HOST_SAVE")), 0);

    // The large change set stops at its first row (the lock is held by then) until the other
    // user's calls are under way.
    std::promise<void> holding, othersStarted;
    std::shared_future<void> started = othersStarted.get_future().share();
    // The check stays set for the rest of the test and so also sees the other user's row. Only the
    // very first row stops; later ones pass at once.
    m_resolver->SetRowCheck([&, first = true](const SessionContext&, const TableDef&, const ChangeRow&) mutable {
        if (!first)
            return;
        // Cleared before set_value, because a promise can be fulfilled only once and a second call
        // would throw.
        first = false;
        holding.set_value();
        started.wait();
    });
    const TDeltaPacket largest = Inserts(QStringLiteral("L"), kDefaultMaxChangeSetRows);
    // Needs a thread of its own, since Apply blocks in the row check until the test thread lets it
    // go on.
    auto big = std::async(std::launch::async, [&] {
        const TApplyAnswer answer = m_resolver->Apply(writer, kTable, largest, false);
        m_db->ReleaseThreadConnection();
        return answer;
    });
    holding.get_future().wait();
    // Must be set before Login: a sign-in waiting for the lock would otherwise wait for a change
    // set that is itself waiting for this signal.
    othersStarted.set_value();

    const Response login = Login(QStringLiteral("saver"));
    ASSERT_FALSE(login.isError()) << login.errorMessage.toStdString();
    const Response save = SaveOneRow(login.session.value_or(QString()), QStringLiteral("ONE"));
    ASSERT_FALSE(save.isError()) << save.errorMessage.toStdString();
    const TApplyAnswer saved = DecodeApplyAnswer(save.result.toBinary());
    ASSERT_EQ(saved.Rows.size(), 1);
    EXPECT_TRUE(saved.Rows[0].Applied) << saved.Rows[0].Message.toStdString();

    // get() rethrows whatever Apply threw in the other thread, so a failure there fails the test.
    const TApplyAnswer answer = big.get();
    ASSERT_EQ(answer.Rows.size(), kDefaultMaxChangeSetRows);
    EXPECT_TRUE(answer.Rows.last().Applied) << answer.Rows.last().Message.toStdString();
    // The rows of the largest set plus the row ONE.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HOST_SAVE")), kDefaultMaxChangeSetRows + 1);
    // The one entry is the saver's sign-in.
    EXPECT_EQ(LogEntries(), 1);
}

// A lock held past the busy time: the sign-in still succeeds (its log entry waits and is written
// with the next one), and a save answers the busy text, never the engine's.
TEST_F(WritersTest, ALockHeldTooLongFailsNoLoginAndAnswersBusy)
{
    // 200 ms, so that the writes below give up quickly.
    Open(200);
    // A second store on the same file, so its transaction competes with m_db for the lock. Nothing
    // is written through it: opening the transaction is enough to hold the lock.
    auto other = Store::Open(m_db->Description(), WritersSchema());
    auto blocker = std::make_unique<Transaction>(*other);

    const Response login = Login(QStringLiteral("saver"));
    ASSERT_FALSE(login.isError()) << login.errorMessage.toStdString();
    const Response save = SaveOneRow(login.session.value_or(QString()), QStringLiteral("ONE"));
    ASSERT_TRUE(save.isError());
    EXPECT_EQ(save.errorMessage, QString::fromUtf8(kServerBusyText));

    blocker->Rollback();
    // The lock is free again, but the saver's entry is still waiting.
    EXPECT_EQ(LogEntries(), 0);
    ASSERT_FALSE(Login(QStringLiteral("writer")).isError());
    // The writer's sign-in wrote its own entry and the waiting one.
    EXPECT_EQ(LogEntries(), 2);
    const QList<QVariantList> names =
        m_db->Rows(QStringLiteral("SELECT USER_NM FROM %1 ORDER BY EVENT_TIME, USER_NM").arg(QLatin1String(rights::kSystemLogTable)));
    // The saver signed in first. Should both times be equal, the name decides, and saver sorts
    // before writer.
    EXPECT_EQ(names.value(0).value(0).toString(), QStringLiteral("saver"));
}

// A login name with a NUL is an unknown account, not a database failure.
TEST_F(WritersTest, ANulInALoginNameIsAFailedLogin)
{
    Open(StoreOptions().BusyTimeoutMs);
    // QString carries its length, so the name keeps all six characters and does not end at the
    // NUL.
    const Response r = Login(QStringLiteral("sav") + QChar(0) + QStringLiteral("er"));
    ASSERT_TRUE(r.isError());
    EXPECT_EQ(r.errorMessage, QString::fromUtf8(hosttext::LoginFailed));
    // The failed sign-in is logged too.
    EXPECT_EQ(LogEntries(), 1);
}

} // namespace

} // namespace host_writers_tests
