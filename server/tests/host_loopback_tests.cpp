// The record server in-process over real TLS on the loopback: the demo county, clients that pin
// its certificate, and the typed proxies a client uses.
#include "server/host/FileArea.h"
#include "server/host/HostServices.h"
#include "server/host/ServerRuntime.h"

#include "server/core/ChangeSetResolver.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/ServiceProxies.h"
#include "platform/remoting/WireClient.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Its own namespace: the test files of a binary are compiled together.
namespace host_loopback_tests {

using namespace server;
using namespace remoting;
using Kind = ChannelError::Kind;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");
const QString kPassword = QStringLiteral("demo-Pass-1");
const QString kNoteTable = QStringLiteral("HOST_NOTE");

QString digestOf(const QString& user, const QString& password)
{
    return LoginDigest(user, password);
}

// The server of the whole suite (the demo county's password hashing makes one per test costly).
struct Server {
    QTemporaryDir dir;
    std::unique_ptr<ServerRuntime> runtime;
    Server()
    {
        // The core tables and one table that change sets may write, with its open procedure.
        auto schema = std::make_shared<Schema>();
        AddCoreTables(*schema);
        schema->AddTable(kNoteTable)
            .Text(QStringLiteral("BH"), 10, NotNull)
            .Text(QStringLiteral("NR"), 50)
            .Audit()
            .Key({QStringLiteral("BH")})
            .AllowChangeSets();
        // The system files' versions, which an upload raises.
        schema->AddTable(QStringLiteral("SYS_FILE"))
            .Text(QStringLiteral("LFileName"), 50, NotNull)
            .Integer(QStringLiteral("Ver"), NotNull, 1)
            .Key({QStringLiteral("LFileName")});
        ServerOptions o;
        o.db = dir.filePath(QStringLiteral("teqa.db"));
        o.demo = true;
        o.demoPassword = kPassword;
        o.bindAddress = kLocal;
        o.port = 0;
        o.httpPort = -1;
        o.workerThreads = 4;
        o.passwordChecks = 2; // as a two-core server, whatever this machine has
        o.maxPayloadBytes = 1024 * 1024;
        runtime = std::make_unique<ServerRuntime>(o);
        runtime->setSchema(schema);
        runtime->addProcedures([](ProcedureRegistry& r) {
            r.Add(QStringLiteral("open_host_note"), [](const ProcCall& call) {
                return ProcResult::FromPacket(
                    call.Db.QueryPacket(QStringLiteral("SELECT BH, NR FROM HOST_NOTE ORDER BY BH")));
            });
        });
        runtime->start();
    }
};

Server& server()
{
    static Server s;
    return s;
}

// A client run of its own: its own session, pinned to the server's certificate.
struct Client {
    CertificatePins pins;
    ClientContext context;
    Channel channel{pins, &context};
    QStringList items;

    Client()
    {
        pins.pin(kLocal, server().runtime->fingerprint());
        ChannelSettings s;
        s.host = kLocal;
        s.port = server().runtime->port();
        s.timeoutMs = 20000;
        channel.setSettings(s);
    }
    explicit Client(const char* user, const QString& password = kPassword) : Client()
    {
        items = login(QString::fromLatin1(user), password);
    }
    QStringList login(const QString& user, const QString& password)
    {
        return LoginService(channel).ServerLogin(QStringLiteral("2"), user, digestOf(user, password),
                                                 QStringLiteral("pc"));
    }
    // [op, kind, user id, county, values...] with the session's own values.
    Value params(qint32 op, const QStringList& values) const
    {
        ValueList v{Value(op), Value(items.value(2)), Value(items.value(0)), Value(items.value(7))};
        for (const QString& s : values)
            v.append(Value(s));
        return Value(v);
    }
    std::optional<QStringList> exec(const QString& proc, const Value& params)
    {
        return DBService(channel).ExecMidasProc(proc, params);
    }
    QString config(const QString& key) { return exec(QStringLiteral("pub_return_sys_config"), params(1, {key}))->value(0); }
};

ChannelError channelError(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ChannelError& e) {
        return e;
    }
    ADD_FAILURE() << "no ChannelError";
    return ChannelError(Kind::BadAnswer, QString());
}

TEST(HostLoopback, LoginAnswersTheThirtyFiveItemsFromAccountUnitAndSchool)
{
    Client c;
    const QStringList items = c.login(QStringLiteral("xxuser"), kPassword);
    ASSERT_EQ(items.size(), kLoginResultItems);
    EXPECT_EQ(items[0].size(), 36);  // USER_ID
    EXPECT_EQ(items[2], QStringLiteral("4"));
    EXPECT_EQ(items[3], QStringLiteral("4"));
    EXPECT_EQ(items[4], QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(items[5], QString::fromUtf8(demo::kSchoolYear));
    EXPECT_EQ(items[6], QString::fromUtf8(demo::kTerm));
    EXPECT_EQ(items[7], QLatin1String(demo::kCounty));
    EXPECT_EQ(items[8], QStringLiteral("示范县"));  // the region, not the bureau
    EXPECT_EQ(items[10], QLatin1String(demo::kSchool1));
    EXPECT_EQ(items[11], QString::fromUtf8(demo::kSchool1Name));
    EXPECT_EQ(items[12], QStringLiteral("21"));
    // Flags 16-26: the first school is a primary school (SFXXB).
    for (int i = 16; i <= 26; ++i)
        EXPECT_EQ(items[i], i == 19 ? QStringLiteral("是") : QStringLiteral("否")) << i;
    EXPECT_TRUE(items[30].isEmpty() && items[31].isEmpty());  // no shared account for other counties
    EXPECT_EQ(items[34].size(), 38);
    EXPECT_TRUE(items[34].startsWith(QLatin1Char('{')));
    // The session token travels in the envelope and is not part of the answer.
    const QString token = c.context.sessionToken(kLocal);
    EXPECT_FALSE(token.isEmpty());
    EXPECT_FALSE(items.contains(token));

    const QStringList bureau = Client("jyjadmin").items;
    EXPECT_EQ(bureau[2], QStringLiteral("1"));
    EXPECT_EQ(bureau[10], QLatin1String(core::kBureauSchoolCode));
    EXPECT_EQ(bureau[11], QString::fromUtf8(demo::kBureauName));

    // The names compare without regard to case, as the digest does.
    EXPECT_EQ(Client().login(QStringLiteral("XXUser"), kPassword)[0], items[0]);
}

TEST(HostLoopback, WrongPasswordsAreThrottledAndDisabledAccountsRefused)
{
    Client c;
    for (int i = 0; i < 5; ++i) {
        const ChannelError e = channelError([&] { c.login(QStringLiteral("xx2admin"), QStringLiteral("wrong")); });
        ASSERT_EQ(e.errorClass(), QLatin1String(hosterror::LoginFailed));
        EXPECT_EQ(e.message(), QString::fromUtf8(hosttext::LoginFailed));
    }
    // Now even the right password waits; other accounts from the same address still sign in.
    const ChannelError locked = channelError([&] { c.login(QStringLiteral("xx2admin"), kPassword); });
    EXPECT_EQ(locked.errorClass(), QLatin1String(hosterror::LoginThrottled));
    EXPECT_TRUE(locked.message().startsWith(QStringLiteral("登录失败次数过多")));
    EXPECT_EQ(Client("xx2user").items.size(), kLoginResultItems);

    // An unknown account fails like a wrong password.
    EXPECT_EQ(channelError([&] { c.login(QStringLiteral("nobody"), kPassword); }).errorClass(),
              QLatin1String(hosterror::LoginFailed));

    server().runtime->db().Exec(QStringLiteral("UPDATE SYS_USER SET SFUSE = ? WHERE USER_NM = ?"),
                                {QStringLiteral("否"), QStringLiteral("xx2user")});
    EXPECT_EQ(channelError([&] { c.login(QStringLiteral("xx2user"), kPassword); }).errorClass(),
              QLatin1String(hosterror::AccountDisabled));
    server().runtime->db().Exec(QStringLiteral("UPDATE SYS_USER SET SFUSE = ? WHERE USER_NM = ?"),
                                {QStringLiteral("是"), QStringLiteral("xx2user")});
}

TEST(HostLoopback, AHashOfOtherSettingsIsMadeAnewAtItsOwnersNextSignIn)
{
    // xx3user's digest under the former settings (Argon2id, 64 MiB, two passes).
    const QString old = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$/bGL6wjdF26BWnoYEAFjqg$1er4oDG8ptRydSXTldLqrg0wbgK9rqGfMKf9lS6V4FQ");
    Store& db = server().runtime->db();
    const auto stored = [&db] {
        return db.Scalar(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_NM = ?"), {QStringLiteral("xx3user")}).toString();
    };
    db.Exec(QStringLiteral("UPDATE SYS_USER SET USER_PWD_HASH = ? WHERE USER_NM = ?"), {old, QStringLiteral("xx3user")});
    ASSERT_FALSE(PasswordHashIsCurrent(old));

    // A wrong password changes nothing.
    Client c;
    EXPECT_EQ(channelError([&] { c.login(QStringLiteral("xx3user"), QStringLiteral("wrong-pass")); }).errorClass(),
              QLatin1String(hosterror::LoginFailed));
    EXPECT_EQ(stored(), old);

    // The right one signs in with the old hash, which is then made with the server's settings.
    EXPECT_EQ(c.login(QStringLiteral("xx3user"), kPassword).size(), kLoginResultItems);
    const QString renewed = stored();
    EXPECT_NE(renewed, old);
    EXPECT_TRUE(PasswordHashIsCurrent(renewed));
    EXPECT_TRUE(renewed.contains(QStringLiteral("m=19456,t=2,p=1"))) << renewed.toStdString();
    EXPECT_TRUE(VerifyPasswordDigest(renewed, digestOf(QStringLiteral("xx3user"), kPassword)));

    // The next sign-in keeps it.
    EXPECT_EQ(Client().login(QStringLiteral("xx3user"), kPassword).size(), kLoginResultItems);
    EXPECT_EQ(stored(), renewed);
}

TEST(HostLoopback, IdentityComesFromTheSessionOnly)
{
    Client c("xxuser");
    EXPECT_EQ(c.config(QLatin1String(core::kCfgSchoolYear)), QString::fromUtf8(demo::kSchoolYear));

    const QString other = Client("jyjadmin").items[0];
    const struct {
        int position;
        QString value;
    } spoofs[] = {{1, QStringLiteral("1")}, {2, other}, {3, QStringLiteral("470199")}};
    for (const auto& s : spoofs) {
        ValueList p = c.params(1, {QLatin1String(core::kCfgSchoolYear)}).toArray();
        p[s.position] = Value(s.value);
        const ChannelError e = channelError([&] { c.exec(QStringLiteral("pub_return_sys_config"), Value(p)); });
        EXPECT_EQ(e.kind(), Kind::ServerException) << s.position;
        EXPECT_EQ(e.errorClass(), QLatin1String(errorclass::ServerError));
    }

    // Without a session, and after the logout, the session-not-found class comes back.
    Client anonymous;
    const ChannelError none = channelError([&] {
        anonymous.exec(QStringLiteral("pub_return_sys_config"), c.params(1, {QStringLiteral("DQXN")}));
    });
    EXPECT_EQ(none.kind(), Kind::SessionNotFound);
    EXPECT_EQ(none.errorClass(), QLatin1String(errorclass::SessionNotFound));
    EXPECT_EQ(LoginService(c.channel).ServerLogOut(), 0);
    EXPECT_EQ(channelError([&] { c.config(QStringLiteral("DQXN")); }).errorClass(),
              QLatin1String(errorclass::SessionNotFound));

    // The county's settings are the bureau administrator's to change.
    Client schoolAdmin("xxadmin");
    const Value save{ValueList{Value(QStringLiteral("IP_DOMAIN_NAME")), Value(QStringLiteral("records.example"))}};
    EXPECT_EQ(channelError([&] { schoolAdmin.exec(QStringLiteral("pub_save_sys_Config"), save); }).kind(),
              Kind::ServerException);
    EXPECT_EQ(schoolAdmin.config(QStringLiteral("IP_DOMAIN_NAME")), QString());
    Client bureau("jyjadmin");
    EXPECT_FALSE(bureau.exec(QStringLiteral("pub_save_sys_Config"), save).has_value());
    EXPECT_EQ(schoolAdmin.config(QStringLiteral("IP_DOMAIN_NAME")), QStringLiteral("records.example"));
}

ParamList signInParams(const QString& user, const QString& password)
{
    return {{QStringLiteral("AAppId"), Value(QStringLiteral("2"))},
            {QStringLiteral("AUSER_NM"), Value(user)},
            {QStringLiteral("AUSER_PASSWD"), Value(digestOf(user, password))},
            {QStringLiteral("ACompute"), Value(QStringLiteral("pc"))}};
}

// A stranger's wrong guesses delay his own address only: the account's owner signs in from his,
// and the stranger keeps waiting even after the owner did.
TEST(HostLoopback, AStrangersGuessesDoNotLockTheOwnerOut)
{
    const QString account = QLatin1String(demo::kSchool5Admin);
    const auto signIn = [&](const QString& from, const QString& password) {
        WireClient c(kLocal, server().runtime->port(), from);
        return c.call(QStringLiteral("LoginService"), QStringLiteral("ServerLogin"), signInParams(account, password)).errorClass;
    };
    const QString stranger = QStringLiteral("127.0.0.3"), owner = QStringLiteral("127.0.0.4");
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(signIn(stranger, QStringLiteral("guess%1").arg(i)), QLatin1String(hosterror::LoginFailed)) << i;
    EXPECT_EQ(signIn(stranger, kPassword), QLatin1String(hosterror::LoginThrottled));
    EXPECT_EQ(signIn(owner, kPassword), QString());
    EXPECT_EQ(signIn(stranger, kPassword), QLatin1String(hosterror::LoginThrottled));
}

// Password checks run on a lane of their own, a few at a time: a call made while many sign-ins
// wait is answered before most of them, and the lane takes only password sign-ins.
TEST(HostLoopback, CallsAreAnsweredWhileSignInsWait)
{
    const struct {
        const char* Operation;
        bool SignIn;
    } requests[] = {{"ServerLogin", true}, {"ServerLoginToken", false}, {"ServerLoginTicket", false}, {"GetUpgradeInfo", false}};
    for (const auto& r : requests) {
        Request q;
        q.library = QLatin1String(kLibraryName);
        q.service = QStringLiteral("LoginService");
        q.operation = QLatin1String(r.Operation);
        q.params = signInParams(QStringLiteral("xxuser"), kPassword);
        EXPECT_EQ(isSignInRequest(encodeRequest(q)), r.SignIn) << r.Operation;
    }
    EXPECT_FALSE(isSignInRequest(QByteArrayView("ServerLogin")));

    Client caller("xxuser");
    constexpr int kSignIns = 16;
    std::atomic<int> answered{0};
    std::vector<std::thread> signIns;
    for (int i = 0; i < kSignIns; ++i)
        signIns.emplace_back([&] {
            WireClient c(kLocal, server().runtime->port());
            c.call(QStringLiteral("LoginService"), QStringLiteral("ServerLogin"), signInParams(QStringLiteral("xxuser"), kPassword));
            ++answered;
        });
    // Once the first sign-in is answered the others wait for their checks; the call then must not
    // queue behind them.
    while (answered.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(caller.config(QLatin1String(core::kCfgTerm)), QString::fromUtf8(demo::kTerm));
    const int before = answered.load();
    for (std::thread& t : signIns)
        t.join();
    EXPECT_LT(before, kSignIns / 2);
    EXPECT_EQ(answered.load(), kSignIns);
}

TEST(HostLoopback, AReplayedTokenIsRefusedAndCannotSignTheOwnerOut)
{
    Client owner("xxadmin");
    const QString stolen = owner.context.sessionToken(kLocal);
    ASSERT_FALSE(stolen.isEmpty());
    const Value params = owner.params(1, {QLatin1String(core::kCfgTerm)});

    // The token from another client run, and from the owner's client id at another address.
    WireClient otherRun(kLocal, server().runtime->port());
    WireClient otherAddress(kLocal, server().runtime->port(), QStringLiteral("127.0.0.2"));
    otherAddress.clientId = owner.context.clientId();
    for (WireClient* thief : {&otherRun, &otherAddress}) {
        thief->token = stolen;
        const Response run = thief->call(QStringLiteral("DBService"), QStringLiteral("ExecMidasProc"),
                                         {{QStringLiteral("AProcName"), Value(QStringLiteral("pub_return_sys_config"))},
                                          {QStringLiteral("AInParams"), params}});
        EXPECT_EQ(run.errorClass, QLatin1String(errorclass::SessionNotFound));
        thief->token = stolen;
        EXPECT_EQ(thief->call(QStringLiteral("LoginService"), QStringLiteral("ServerLogOut"), {}).errorClass,
                  QLatin1String(errorclass::SessionNotFound));
        // Signing in with an account of one's own does not end the session the token names.
        thief->token = stolen;
        const Response own = thief->call(
            QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
            {{QStringLiteral("AAppId"), Value(QStringLiteral("2"))},
             {QStringLiteral("AUSER_NM"), Value(QStringLiteral("xxuser"))},
             {QStringLiteral("AUSER_PASSWD"), Value(digestOf(QStringLiteral("xxuser"), kPassword))},
             {QStringLiteral("ACompute"), Value(QStringLiteral("pc"))}});
        EXPECT_FALSE(own.isError()) << own.errorMessage.toStdString();
    }
    EXPECT_EQ(owner.config(QLatin1String(core::kCfgTerm)), QString::fromUtf8(demo::kTerm));
}

TEST(HostLoopback, TwoClientsEditingTheSameRowTheSecondGetsCodeOne)
{
    Client a("xxadmin");
    Client b("xxuser");
    const auto openNotes = [](Client& c, TClientDataSet& ds) {
        ds.SetData(DBService(c.channel).OpenMidasProc(QStringLiteral("open_host_note"), c.params(0, {})));
    };
    const auto save = [](Client& c, TClientDataSet& ds) {
        return DecodeApplyAnswer(DBService(c.channel).SaveMidasData(kNoteTable, ds.Delta(), true));
    };

    TClientDataSet first;
    openNotes(a, first);
    first.Append();
    first.FieldByName(QStringLiteral("BH"))->SetAsString(QStringLiteral("N1"));
    first.FieldByName(QStringLiteral("NR"))->SetAsString(QStringLiteral("原文"));
    first.Post();
    ASSERT_TRUE(first.Reconcile(save(a, first)));

    TClientDataSet mine, theirs;
    openNotes(a, mine);
    openNotes(b, theirs);
    ASSERT_EQ(mine.RecordCount(), 1);
    mine.Edit();
    mine.FieldByName(QStringLiteral("NR"))->SetAsString(QStringLiteral("甲改"));
    mine.Post();
    theirs.Edit();
    theirs.FieldByName(QStringLiteral("NR"))->SetAsString(QStringLiteral("乙改"));
    theirs.Post();

    const TApplyAnswer ok = save(a, mine);
    ASSERT_EQ(ok.Rows.size(), 1);
    EXPECT_TRUE(ok.Rows[0].Applied);
    const TApplyAnswer refused = save(b, theirs);
    ASSERT_EQ(refused.Rows.size(), 1);
    EXPECT_FALSE(refused.Rows[0].Applied);
    EXPECT_EQ(refused.Rows[0].ErrorCode, kReconcileChanged);
    EXPECT_EQ(theirs.Reconcile(refused), false);  // the rejected edit stays with its user

    TClientDataSet now;
    openNotes(b, now);
    EXPECT_EQ(now.FieldByName(QStringLiteral("NR"))->AsString(), QStringLiteral("甲改"));
    // The audit stamp is the session's, whatever the client sent.
    EXPECT_EQ(server().runtime->db().Scalar(QStringLiteral("SELECT XGR FROM HOST_NOTE WHERE BH = 'N1'")).toString(),
              a.items[1]);

    // Tables outside the allow-list take no change set, whatever the delta says.
    TClientDataSet users;
    users.FieldDefs().Add(QStringLiteral("USER_NM"), ftString, 30);
    users.FieldDefs().Add(QStringLiteral("USERLXM"), ftString, 1);
    users.CreateDataSet();
    users.Append();
    users.FieldByName(QStringLiteral("USER_NM"))->SetAsString(QStringLiteral("intruder"));
    users.FieldByName(QStringLiteral("USERLXM"))->SetAsString(QStringLiteral("1"));
    users.Post();
    EXPECT_EQ(channelError([&] { DBService(b.channel).SaveMidasData(QStringLiteral("SYS_USER"), users.Delta(), true); })
                  .kind(),
              Kind::ServerException);
    EXPECT_EQ(server().runtime->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE USER_NM = 'intruder'"))
                  .toInt(),
              0);
}

TEST(HostLoopback, FilesMoveInChunksAndStayConfined)
{
    // News attachments are published by administrators on a server without the rights model.
    Client user("xxadmin");
    FileService files(user.channel);
    QByteArray data(131072, Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    const QString news = QStringLiteral("News\\");

    EXPECT_EQ(files.UploadChunk(news, QStringLiteral("a.bin"), 1, false, data.left(65536)), 0);
    EXPECT_EQ(files.UploadChunk(news, QStringLiteral("a.bin"), 2, false, data.mid(65536)), 0);
    qint64 size = -1;
    QByteArray chunk;
    EXPECT_EQ(files.DownloadChunk(news, QStringLiteral("a.bin"), 1, size, chunk), FileNotFound);  // not yet
    EXPECT_EQ(files.UploadChunk(news, QStringLiteral("a.bin"), 3, false, QByteArray()), 0);

    QByteArray back;
    for (qint64 n = 1;; ++n) {
        ASSERT_EQ(files.DownloadChunk(news, QStringLiteral("a.bin"), n, size, chunk), 0);
        EXPECT_EQ(size, data.size());
        if (chunk.isEmpty()) {
            EXPECT_EQ(n, 3);
            break;
        }
        back.append(chunk);
    }
    EXPECT_EQ(back, data);

    EXPECT_EQ(files.UploadChunk(QStringLiteral("..\\x"), QStringLiteral("a.bin"), 1, true, data.left(10)), FileNoRight);
    EXPECT_EQ(files.DownloadChunk(QStringLiteral("..\\x"), QStringLiteral("a.bin"), 1, size, chunk), FileNotFound);
    EXPECT_EQ(files.UploadChunk(QStringLiteral("Docs"), QStringLiteral("VoDezedOre.exe"), 1, true, data.left(10)),
              FileNoRight);
    EXPECT_FALSE(files.DelServerFile(QStringLiteral("News"), QStringLiteral("../teqa.db")));

    // A truncated upload never shows, also not after its session ended.
    EXPECT_EQ(files.UploadChunk(news, QStringLiteral("cut.bin"), 1, false, data.left(65536)), 0);
    LoginService(user.channel).ServerLogOut();
    Client again("xxadmin");
    EXPECT_EQ(FileService(again.channel).DownloadChunk(news, QStringLiteral("cut.bin"), 1, size, chunk), FileNotFound);
    EXPECT_EQ(server().runtime->files().pendingUploads(), 0);
    EXPECT_TRUE(FileService(again.channel).DelServerFile(QStringLiteral("News"), QStringLiteral("a.bin")));
}

// A template replaced through the upload takes a new version, so that each client's cache
// fetches it again; a news attachment keeps none.
TEST(HostLoopback, AnUploadedSystemFileTakesANewVersion)
{
    Client admin("jyjadmin");
    FileService files(admin.channel);
    Store& db = server().runtime->db();
    db.Exec(QStringLiteral("DELETE FROM SYS_FILE"));
    db.Exec(QStringLiteral("INSERT INTO SYS_FILE (LFileName, Ver) VALUES ('card.fr3', 1)"));
    const auto version = [&](const char* name) {
        return db.Scalar(QStringLiteral("SELECT Ver FROM SYS_FILE WHERE LFileName = ?"), {QLatin1String(name)});
    };
    const auto upload = [&](const QString& folder, const QString& name, const QByteArray& data) {
        EXPECT_EQ(files.UploadChunk(folder, name, 1, true, data), 0);
        EXPECT_EQ(files.UploadChunk(folder, name, 2, true, QByteArray()), 0);
    };
    upload(QStringLiteral("Report\\fr3\\"), QStringLiteral("card.fr3"), "first");
    EXPECT_EQ(version("card.fr3").toInt(), 2);
    upload(QStringLiteral("Report\\fr3\\"), QStringLiteral("card.fr3"), "second");
    EXPECT_EQ(version("card.fr3").toInt(), 3);
    // A file not listed yet is listed at its first version; a started upload raises nothing.
    upload(QStringLiteral("Report\\xs\\"), QStringLiteral("new.docx"), "doc");
    EXPECT_EQ(version("new.docx").toInt(), 1);
    EXPECT_EQ(files.UploadChunk(QStringLiteral("Report\\fr3\\"), QStringLiteral("card.fr3"), 1, true, "third"), 0);
    EXPECT_EQ(version("card.fr3").toInt(), 3);
    upload(QStringLiteral("News\\"), QStringLiteral("note.bin"), "news");
    EXPECT_TRUE(version("note.bin").isNull());
    EXPECT_TRUE(FileService(admin.channel).DelServerFile(QStringLiteral("News"), QStringLiteral("note.bin")));
}

TEST(HostLoopback, UpgradeInfoIsAnsweredBeforeTheLogin)
{
    QFile manifest(server().runtime->files().root() + QStringLiteral("/upgrade.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"2": {"build": "12", "notes": "新版", "date": "2024-06-01", "sizeK": "3000"}})");
    manifest.close();
    Client c;
    // The four items the client shows, the digests and sizes of the upgrade program and of the new
    // client, then the offer's signature.
    const QStringList info = LoginService(c.channel).GetUpgradeInfo(QStringLiteral("2"));
    ASSERT_EQ(info.size(), 9);
    EXPECT_EQ(info.mid(0, 4), QStringList({QStringLiteral("12"), QStringLiteral("新版"),
                                           QStringLiteral("2024-06-01"), QStringLiteral("3000")}));
    manifest.remove();
}

// POSTs raw bytes to /bin, as a broken or hostile client would.
Response rawPost(const QByteArray& body)
{
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1/bin").arg(server().runtime->port())));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    req.setSslConfiguration(tls);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-msgpack"));
    QNetworkReply* reply = nam.post(req, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    delete reply;
    return decodeResponse(answer);
}

TEST(HostLoopback, MalformedAndOversizedMessagesAreAnsweredAndServingGoesOn)
{
    EXPECT_EQ(rawPost("not a message").errorClass, QLatin1String(errorclass::MalformedMessage));
    EXPECT_EQ(rawPost(QByteArray(2 * 1024 * 1024, 'x')).errorClass, QLatin1String(errorclass::MessageTooLarge));

    // A sign-in cut inside its envelope, its parameter list or a parameter is malformed, not large.
    Request signIn;
    signIn.library = QLatin1String(kLibraryName);
    signIn.service = QStringLiteral("LoginService");
    signIn.operation = QStringLiteral("ServerLogin");
    signIn.params = signInParams(QStringLiteral("xxuser"), kPassword);
    const QByteArray whole = encodeRequest(signIn);
    const qsizetype params = whole.indexOf("params") + 6;
    for (const qsizetype cut : {qsizetype(1), params + 1, params + 3, whole.indexOf("AUSER_NM") + 4, whole.size() - 1})
        EXPECT_EQ(rawPost(whole.left(cut)).errorClass, QLatin1String(errorclass::MalformedMessage)) << cut;

    Request r;
    r.library = QLatin1String(kLibraryName);
    r.service = QStringLiteral("DBService");
    r.operation = QStringLiteral("ExecMidasProc");
    r.params = {Param{QStringLiteral("AProcName"), Value(QStringLiteral("pub_return_sys_config"))}};
    EXPECT_EQ(rawPost(encodeRequest(r)).errorClass, QLatin1String(errorclass::SessionNotFound));

    // A session with parameters of the wrong kind.
    Client c("xxuser");
    r.session = c.context.sessionToken(kLocal);
    r.clientId = c.context.clientId();  // a token counts only with its own client id
    r.params.append(Param{QStringLiteral("AInParams"), Value(QStringLiteral("no array"))});
    EXPECT_EQ(rawPost(encodeRequest(r)).errorClass, QLatin1String(errorclass::InvalidParameters));

    EXPECT_EQ(c.config(QLatin1String(core::kCfgTerm)), QString::fromUtf8(demo::kTerm));
}

} // namespace

} // namespace host_loopback_tests
