// The rights model inside a running server: sign-in, sign-out and failed sign-ins reach the
// system log, the function tree travels over the wire, and the gate refuses an ungranted call.
#include "server/host/ServerRuntime.h"

#include "platform/dataset/ClientDataSet.h"
#include "server/core/CoreTables.h"
#include "server/core/PasswordHash.h"
#include "server/core/ProcedureRegistry.h"
#include "server/rights/Rights.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/ServiceProxies.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace rights_host_tests {

using namespace server;
using namespace remoting;
namespace r = server::rights;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");
const QString kPassword = QStringLiteral("rights-Pass-1");
const QString kSchool = QStringLiteral("201001");

TEST(RightsHost, SessionsAreLoggedAndCallsGated)
{
    // Declared before the runtime and so destroyed after it, which keeps the database file in
    // place as long as the server object lives.
    QTemporaryDir dir;
    auto schema = std::make_shared<Schema>();
    AddCoreTables(*schema);
    r::AddRightsTables(*schema);
    ServerOptions o;
    o.db = dir.filePath(QStringLiteral("rights.db"));
    o.bindAddress = kLocal;
    // Port 0 lets the system pick a free port. The real one is read from the runtime after start,
    // when the channel is set up.
    o.port = 0;
    o.httpPort = -1;
    o.workerThreads = 2;
    ServerRuntime runtime(o);
    runtime.setSchema(schema);
    runtime.addProcedures([](ProcedureRegistry& registry) {
        // Bound to function 821, which the teacher's group does not hold. The handler itself would
        // answer "ok", so a refusal can only come from the gate in front of it.
        registry.Add(QStringLiteral("open_t_users"), [](const ProcCall&) { return ProcResult::FromStrings({QStringLiteral("ok")}); },
                     ParamLayout::Standard, QStringLiteral("821"));
    });
    runtime.start();

    // A school user whose head teachers' group holds the student register.
    Store& db = runtime.db();
    db.Exec(QStringLiteral("INSERT INTO XX_XX (XXDM, XXMC, JYJSXM) VALUES (?, ?, '470102')"), {kSchool, QStringLiteral("第一中学")});
    // The client sends the digest of name and password, and the table stores a hash of that
    // digest. The name in the digest must therefore be the USER_NM of this row, or the sign-in
    // fails.
    db.Exec(QStringLiteral("INSERT INTO SYS_USER (USER_ID, USER_NM, USER_FULL_NM, USERLXM, XXDM, SXM, USER_PWD_HASH) "
                           "VALUES ('U4', 'teacher', '王老师', '4', ?, '470102', ?)"),
            {kSchool, HashPasswordDigest(LoginDigest(QStringLiteral("teacher"), kPassword))});
    r::SeedRightsDemo(db);

    CertificatePins pins;
    // The channel is told to expect this server's own certificate, whose fingerprint is read from
    // the running runtime.
    pins.pin(kLocal, runtime.fingerprint());
    ClientContext context;
    Channel channel{pins, &context};
    ChannelSettings settings;
    settings.host = kLocal;
    settings.port = runtime.port();
    settings.timeoutMs = 20000;
    channel.setSettings(settings);

    LoginService login(channel);
    // The failed attempt comes first on purpose: it must leave the first row of the log read at
    // the end.
    EXPECT_THROW(login.ServerLogin(QStringLiteral("2"), QStringLiteral("teacher"), LoginDigest(QStringLiteral("teacher"), QStringLiteral("wrong")),
                                   QStringLiteral("pc-7")),
                 ChannelError);
    const QStringList items = login.ServerLogin(QStringLiteral("2"), QStringLiteral("teacher"),
                                                LoginDigest(QStringLiteral("teacher"), kPassword), QStringLiteral("pc-7"));
    ASSERT_EQ(items.value(0), QStringLiteral("U4"));

    // The tree: the head teachers' functions with their folders, parents first.
    TClientDataSet tree;
    tree.SetData(DBService(channel).OpenMidasProc(
        QStringLiteral("login_open_main_node"),
        Value(ValueList{Value(QStringLiteral("U4")), Value(QStringLiteral("4")), Value(QStringLiteral("2")),
                        Value(QStringLiteral("470102")), Value(qint32(1))})));
    QList<int> ids;
    for (tree.First(); !tree.Eof(); tree.Next())
        ids.append(tree.FieldByName(QStringLiteral("CPN_ID"))->AsInteger());
    // An ASSERT, because the next line reads the first id.
    ASSERT_GE(ids.size(), 2);
    EXPECT_EQ(ids[0], 2);
    EXPECT_TRUE(ids.contains(20));

    try {
        DBService(channel).ExecMidasProc(QStringLiteral("open_t_users"),
                                         Value(ValueList{Value(qint32(1)), Value(QStringLiteral("4")), Value(QStringLiteral("U4")),
                                                         Value(QStringLiteral("470102"))}));
        // Reached only if the call returns normally. Without it, a gate that let the call through
        // would pass unnoticed.
        ADD_FAILURE() << "an ungranted call ran";
    } catch (const ChannelError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(r::kNoFunctionRight));
    }

    // Signing out has to come before the log is read, since it writes the third row.
    login.ServerLogOut();
    const auto log = db.Rows(QStringLiteral("SELECT USER_NM, EVENTSM, XXMC, COMPUTER FROM SYS_USER_LOG ORDER BY ID"));
    // Three rows for three events, in ID order: the refused procedure call adds none. The indexes
    // below depend on this size.
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].value(1).toString(), QString::fromUtf8(r::kEventLoginFailed));
    // The computer name is the last argument of ServerLogin, while the client never sent the
    // school's name: it matches the XX_XX row of the user's XXDM.
    EXPECT_EQ(log[1], (QVariantList{QStringLiteral("teacher"), QString::fromUtf8(r::kEventLogin), QStringLiteral("第一中学"),
                                    QStringLiteral("pc-7")}));
    EXPECT_EQ(log[2].value(1).toString(), QString::fromUtf8(r::kEventLogout));
    runtime.stop();
}

} // namespace

} // namespace rights_host_tests
