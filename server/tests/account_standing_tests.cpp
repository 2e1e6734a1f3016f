// What a signed-in session may still do as its account's password changes, called over the real
// channel: a password someone else set opens nothing but its own change (no remember-token,
// ticket or file), a changed password ends every other session and token of the account, and a
// stored hash that asks for unbounded work is refused without being computed.
#include "server/host/HostServices.h"
#include "server/host/ServerRuntime.h"
#include "server/tests/ServerConnection.h"

#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/ServiceProxies.h"
#include "protocol/Admin.h"
#include "server/core/DemoData.h"
#include "server/core/LoginTokens.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "testdata/DemoCounty.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace account_standing_tests {

using namespace server;
using namespace remoting;
using servertest::Connection;

namespace {

const QString kAdmin = QLatin1String(demo::kSchool1Admin);
const QString kUser = QLatin1String(demo::kSchool1User);

class AccountStanding : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString county = QLatin1String(demo::kCounty);
        QDir().mkpath(dir.filePath(county));
        testdata::CopyDemoCounty(dir.filePath(county) + QStringLiteral("/county.db"), county);
        runtime = std::make_unique<ServerRuntime>(
            demoCountyOptions(dir.filePath(county), county, QStringLiteral("127.0.0.1"), 0, testdata::DemoPassword()));
        runtime->start();
    }

    Store& Db() { return runtime->db(); }
    QString UserId(const QString& login)
    {
        return Db().Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {login}).toString();
    }
    std::unique_ptr<Connection> SignedIn(const QString& login, const QString& password = testdata::DemoPassword())
    {
        auto c = std::make_unique<Connection>(*runtime);
        c->items = c->Login().ServerLogin(QStringLiteral("2"), login, LoginDigest(login, password), QStringLiteral("pc"));
        return c;
    }
    // A procedure's leading values: op and the connection's signed-in identity.
    static ValueList Head(const Connection& c, int op)
    {
        return {Value(qint32(op)), Value(c.items.value(2)), Value(c.items.value(0)), Value(c.items.value(7))};
    }
    // The own password change of the connection's account.
    static void ChangeOwnPassword(Connection& c, const QString& login, const QString& from, const QString& to)
    {
        ValueList p = Head(c, 0);
        p += {Value(login), Value(LoginDigest(login, from)), Value(LoginDigest(login, to)), Value(to)};
        DBService(*c.channel).ExecMidasProc(QStringLiteral("pub_save_password"), Value(p));
    }
    // An ordinary call of any signed-in user: the code tables' list.
    static void AnyCall(Connection& c)
    {
        ValueList p = Head(c, 2);
        p.append(Value(QString()));
        DBService(*c.channel).OpenMidasProc(QStringLiteral("pub_open_sys_mb"), Value(p));
    }
    QString TokenSignIn(const QString& login, const QString& token)
    {
        Connection c(*runtime);
        return c.Refusal([&] { c.Login().ServerLoginToken(QStringLiteral("2"), login, token, QStringLiteral("pc")); });
    }

    QTemporaryDir dir;
    std::unique_ptr<ServerRuntime> runtime;
};

TEST_F(AccountStanding, AnInitialPasswordOpensNothingButItsOwnChange)
{
    // As a new school's administrator starts: the password someone else knows too.
    Db().Exec(QStringLiteral("UPDATE SYS_USER SET SFCSMM = '是' WHERE USER_NM = ?"), {kAdmin});
    const QString earlierToken = IssueLoginToken(Db(), UserId(kAdmin));
    auto admin = SignedIn(kAdmin);
    ASSERT_EQ(admin->items.value(35), QStringLiteral("是"));

    qint64 size = 0;
    QByteArray data;
    const struct {
        const char* What;
        std::function<void()> Call;
    } calls[] = {
        {"a remember-token", [&] { admin->Login().IssueLoginToken(QString()); }},
        {"a delegation ticket", [&] { admin->Login().IssueDelegationTicket(QLatin1String(demo::kNeighbourCounty), 0); }},
        {"a client file", [&] { FileService(*admin->channel).DownloadChunk(QStringLiteral("Docs"), QStringLiteral("help.htm"), 1, size, data); }},
        {"a news attachment", [&] { FileService(*admin->channel).DownloadChunk(QStringLiteral("News"), QStringLiteral("a.doc"), 1, size, data); }},
        {"an upload", [&] { FileService(*admin->channel).UploadChunk(QStringLiteral("Docs"), QStringLiteral("x.txt"), 1, true, "x"); }},
        {"a procedure", [&] { AnyCall(*admin); }},
    };
    for (const auto& c : calls)
        EXPECT_EQ(admin->Refusal(c.Call), QString::fromUtf8(rights::kInitialPassword)) << c.What;
    EXPECT_EQ(TokenSignIn(kAdmin, earlierToken), QString::fromUtf8(hosttext::LoginFailed));

    ChangeOwnPassword(*admin, kAdmin, testdata::DemoPassword(), QStringLiteral("own-secret-9"));
    for (const auto& c : calls)
        EXPECT_EQ(admin->Refusal(c.Call), QString()) << c.What << " after the change";
    EXPECT_FALSE(admin->Login().IssueLoginToken(QString()).isEmpty());
}

TEST_F(AccountStanding, AChangedPasswordEndsEveryOtherSessionAndTokenOfTheAccount)
{
    auto mine = SignedIn(kUser);
    auto elsewhere = SignedIn(kUser);
    auto other = SignedIn(kAdmin);
    const QString token = elsewhere->Login().IssueLoginToken(QString());
    ASSERT_EQ(TokenSignIn(kUser, token), QString());

    // The owner's own change: his session goes on, the other one and the token end; another
    // account's session is left alone.
    ChangeOwnPassword(*mine, kUser, testdata::DemoPassword(), QStringLiteral("changed-pass-1"));
    EXPECT_EQ(mine->Refusal([&] { AnyCall(*mine); }), QString());
    EXPECT_EQ(elsewhere->Refusal([&] { AnyCall(*elsewhere); }), QString::fromUtf8(rights::kPasswordChangedSession));
    EXPECT_NE(elsewhere->Refusal([&] { elsewhere->Login().IssueLoginToken(QString()); }), QString());
    EXPECT_NE(elsewhere->Refusal([&] { ChangeOwnPassword(*elsewhere, kUser, QStringLiteral("changed-pass-1"), QStringLiteral("taken-over-2")); }),
              QString());
    EXPECT_EQ(TokenSignIn(kUser, token), QString::fromUtf8(hosttext::LoginFailed));
    EXPECT_EQ(other->Refusal([&] { AnyCall(*other); }), QString());

    // The administrator's reset ends the owner's session as well; the new password signs in.
    namespace uie = protocol::open_sys_userinfo_insertedit;
    const QString reset = QStringLiteral("reset-by-admin-3");
    ValueList edit = Head(*other, uie::Edit);
    for (const QString& v : {other->items.value(10), UserId(kUser), kUser, QStringLiteral("张老师"), QStringLiteral("4"), LoginDigest(kUser, reset),
                             QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                             QString(), QString(), QString(), QStringLiteral("是"), reset})
        edit.append(Value(v));
    DBService(*other->channel).ExecMidasProc(QLatin1String(uie::Proc.Name), Value(edit));
    EXPECT_EQ(mine->Refusal([&] { AnyCall(*mine); }), QString::fromUtf8(rights::kPasswordChangedSession));
    EXPECT_EQ(other->Refusal([&] { AnyCall(*other); }), QString());
    auto again = SignedIn(kUser, reset);
    EXPECT_EQ(again->items.value(35), QStringLiteral("是"));
}

// Sign-ins with the old password started every few milliseconds around a change: those whose
// check overlapped the change must not come out with a working session (each was stamped with
// the hash read after the check, which was already the new one).
TEST_F(AccountStanding, NoSignInOverlappingAPasswordChangeWorksAfterIt)
{
    auto owner = SignedIn(kUser);
    constexpr int kSignIns = 24;
    constexpr auto kApart = std::chrono::milliseconds(10);
    std::atomic<bool> changed{false};
    std::atomic<int> signedIn{0}, working{0};
    std::vector<std::thread> signIns;
    for (int i = 0; i < kSignIns; ++i)
        signIns.emplace_back([&, i] {
            std::this_thread::sleep_for(kApart * i);
            Connection c(*runtime);
            if (!c.Refusal([&] {
                      c.items = c.Login().ServerLogin(QStringLiteral("2"), kUser, LoginDigest(kUser, testdata::DemoPassword()),
                                                      QStringLiteral("pc"));
                  }).isEmpty())
                return;
            ++signedIn;
            while (!changed.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (c.Refusal([&] { AnyCall(c); }).isEmpty())
                ++working;
        });
    std::this_thread::sleep_for(kApart * (kSignIns / 3));
    ChangeOwnPassword(*owner, kUser, testdata::DemoPassword(), QStringLiteral("changed-in-the-rush-4"));
    changed = true;
    for (std::thread& t : signIns)
        t.join();
    EXPECT_GT(signedIn.load(), 0);
    EXPECT_EQ(working.load(), 0) << "of " << signedIn.load() << " sign-ins with the old password";
    EXPECT_EQ(owner->Refusal([&] { AnyCall(*owner); }), QString());
}

// Two counties' servers whose databases share a folder, started together: each serves a
// certificate of its own whose print it gave, and a client pinned to that print signs in.
TEST(TwoServersInOneFolder, EachServesTheCertificateItPrinted)
{
    QTemporaryDir dir;
    std::unique_ptr<ServerRuntime> servers[2];
    for (int i = 0; i < 2; ++i) {
        ServerOptions o = demoCountyOptions(dir.path(), QLatin1String(demo::kCounty), QStringLiteral("127.0.0.1"), 0, testdata::DemoPassword());
        o.db = dir.filePath(QStringLiteral("county%1.db").arg(i));
        testdata::CopyDemoCounty(o.db, QLatin1String(demo::kCounty));
        servers[i] = std::make_unique<ServerRuntime>(o);
    }
    std::thread second([&] { servers[1]->start(); });
    servers[0]->start();
    second.join();
    EXPECT_NE(servers[0]->fingerprint(), servers[1]->fingerprint());
    for (const auto& server : servers) {
        Connection c(*server);
        EXPECT_EQ(c.Refusal([&] { c.SignIn(demo::kSchool1User); }), QString());
    }
}

// A hash written with settings that would hold a check slot for good (or take gigabytes) is not
// computed: the sign-in is refused at once and the system log names the event for an
// administrator; the account signs in again once a sound hash is stored.
TEST_F(AccountStanding, AStoredHashAskingForUnboundedWorkIsRefusedNotComputed)
{
    const QString sound = Db().Scalar(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_NM = ?"), {kUser}).toString();
    const qsizetype settingsEnd = sound.indexOf(QLatin1Char('$'), sound.indexOf(QStringLiteral("p=")));
    const QString saltAndHash = sound.mid(settingsEnd);
    for (const char* settings : {"m=19456,t=1000000,p=1", "m=4194304,t=2,p=255", "m=19456,t=2,p=255", "m=67108864,t=1,p=1"}) {
        SCOPED_TRACE(settings);
        Db().Exec(QStringLiteral("UPDATE SYS_USER SET USER_PWD_HASH = ? WHERE USER_NM = ?"),
                  {QStringLiteral("$argon2id$v=19$") + QLatin1String(settings) + saltAndHash, kUser});
        Connection c(*runtime);
        EXPECT_EQ(c.Refusal([&] {
            c.Login().ServerLogin(QStringLiteral("2"), kUser, LoginDigest(kUser, testdata::DemoPassword()), QStringLiteral("pc"));
        }),
                  QString::fromUtf8(hosttext::LoginFailed));
    }
    EXPECT_GE(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE USER_NM = ? AND EVENTSM = ?"),
                          {kUser, QString::fromUtf8(rights::kEventPasswordHashRefused)})
                  .toInt(),
              4);

    Db().Exec(QStringLiteral("UPDATE SYS_USER SET USER_PWD_HASH = ? WHERE USER_NM = ?"), {sound, kUser});
    EXPECT_FALSE(SignedIn(kUser)->items.isEmpty());
}

} // namespace

} // namespace account_standing_tests
