// Server side without the network: sessions, the dispatcher's checks and the certificate helper.
#include "platform/dataset/AppError.h"
#include "platform/remoting/Certificates.h"
#include "platform/remoting/Dispatcher.h"
#include "platform/remoting/ServiceInterface.h"

#include <QFileInfo>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace server_side_tests {

using namespace remoting;
using namespace std::chrono_literals;

TEST(SessionStore, TokensAreLongRandomAndExpireWhenIdle)
{
    // The store reads its time through the lambda, which captures `now` by reference: adding to
    // `now` moves the store's clock, and the test never sleeps.
    auto now = std::chrono::steady_clock::time_point{};
    SessionStore store(60s, [&] { return now; });
    Session s;
    s.userId = QStringLiteral("u1");
    const QString a = store.create(s);
    const QString b = store.create(s);
    EXPECT_NE(a, b);
    // A hex digit carries 4 bits, so the token needs at least 32 digits to reach 128 bits.
    EXPECT_GE(a.size() * 4, 128);  // hex digits
    // Asserted, not expected: the next two lines dereference what find returns.
    ASSERT_TRUE(store.find(a));
    EXPECT_EQ(store.find(a)->userId, QStringLiteral("u1"));
    EXPECT_EQ(store.find(a)->token, a);

    now += 50s;
    // This find counts as use and restarts a's idle time at 50 s. Nothing touches b, whose idle
    // time still runs from its creation at 0 s.
    EXPECT_TRUE(store.find(a));  // use keeps a session alive
    now += 50s;
    EXPECT_TRUE(store.find(a));
    EXPECT_FALSE(store.find(b));  // b idle for 100 s
    // The clock stands at 160 s and a was last found at 100 s: an idle time equal to the limit of
    // 60 s already ends the session.
    now += 60s;
    EXPECT_FALSE(store.find(a));
    EXPECT_FALSE(store.find(QString()));
    // Neither expired session is counted any more, although purgeExpired was not called.
    EXPECT_EQ(store.count(), 0);
}

TEST(SessionStore, ASessionWithALifeEndsThenHoweverBusy)
{
    auto now = std::chrono::steady_clock::time_point{};
    SessionStore store(60s, [&] { return now; });
    Session s;
    // Two limits apply to this session: 60 s without use and 300 s in all. The loop looks it up
    // every 10 s, so the idle limit is never reached and only the life can end it.
    s.maxLifeSeconds = 300;
    const QString bounded = store.create(s);
    // A Session left at its defaults has no bound on its life: used in the same rhythm, it is
    // still there at 300 s.
    const QString open = store.create(Session{});
    for (int i = 0; i < 29; ++i) {
        now += 10s;
        ASSERT_TRUE(store.find(bounded)) << "after " << (i + 1) * 10 << " s";
        ASSERT_TRUE(store.find(open));
    }
    // The life ends at exactly 300 s, not after it; the last successful lookup was at 290 s.
    now += 10s; // 300 s after the sign-in
    EXPECT_FALSE(store.find(bounded));
    EXPECT_TRUE(store.find(open));
}

TEST(SessionStore, RequireRaisesSessionNotFoundAndRemoveEnds)
{
    SessionStore store;
    const QString t = store.create(Session{});
    EXPECT_TRUE(store.require(t));
    EXPECT_TRUE(store.remove(t));
    // The result tells whether there was a session to remove, so a repeated removal is harmless
    // and reports false.
    EXPECT_FALSE(store.remove(t));
    try {
        store.require(t);
        // Reached only if require returned. FAIL also leaves the test function, so the second
        // check does not run after a failure here.
        FAIL() << "no exception";
    } catch (const AppError& e) {
        EXPECT_EQ(e.errorClass(), QLatin1String(errorclass::SessionNotFound));
    }
    try {
        // A token that was never issued raises the same class as one that was removed, so callers
        // need to handle just one case.
        store.require(QStringLiteral("forged"));
        FAIL() << "no exception";
    } catch (const AppError& e) {
        EXPECT_EQ(e.errorClass(), QLatin1String(errorclass::SessionNotFound));
    }
}

TEST(SessionStore, UpdateKeepsTokenAndPurgeDropsExpired)
{
    auto now = std::chrono::steady_clock::time_point{};
    SessionStore store(10s, [&] { return now; });
    const QString t = store.create(Session{});
    Session changed;
    // The token is the key the session is stored under. Update puts the key back into the stored
    // copy, so what a caller leaves in this field has no effect.
    changed.token = QStringLiteral("ignored");
    changed.xxdm = QStringLiteral("3301");
    EXPECT_TRUE(store.update(t, changed));
    EXPECT_EQ(store.find(t)->token, t);
    EXPECT_EQ(store.find(t)->xxdm, QStringLiteral("3301"));
    // A second session, so that the purge has two to drop and its result is shown to be a count.
    store.create(Session{});
    // Both sessions were last used at 0 s, so each has been idle for 11 s against a limit of 10 s.
    now += 11s;
    EXPECT_EQ(store.purgeExpired(), 2);
    // Updating a session that is gone reports false and does not bring it back.
    EXPECT_FALSE(store.update(t, changed));
}

namespace {

// A dispatcher with four small handlers standing for the real services. Requests go in as encoded
// bytes and answers are decoded again, so the tests cover the message format along with the
// dispatcher's checks. The handlers choose their outcome from the request's parameters, which lets
// each test provoke one kind of answer.
class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() : dispatcher(sessions)
    {
        // Registered with SessionCheck::None, since a caller signing in has no token to show yet.
        // The other operations here leave that argument out and get the default, which demands a
        // valid session.
        dispatcher.registerOperation(QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
                                     [](CallContext& ctx) {
                                         Session s;
                                         s.userId = ctx.stringParam(QStringLiteral("AUSER_NM"));
                                         s.peerAddress = ctx.peer().address;
                                         // The store makes the token and startSession puts it into
                                         // the answer, where login() picks it up.
                                         ctx.startSession(ctx.sessions().create(s));
                                         ctx.setResult(Value::fromStringList({s.userId}));
                                     },
                                     SessionCheck::None);
        dispatcher.registerOperation(QStringLiteral("LoginService"), QStringLiteral("ServerLogOut"),
                                     [](CallContext& ctx) {
                                         // Removes the caller's session and makes the answer carry
                                         // an empty token, which is how the client learns that its
                                         // own is void.
                                         ctx.endSession();
                                         ctx.setResult(Value(qint32(0)));
                                     });
        dispatcher.registerOperation(QStringLiteral("DBService"), QStringLiteral("ExecMidasProc"),
                                     [](CallContext& ctx) {
                                         // The procedure name selects the outcome. A name that
                                         // matches none of the branches falls through without
                                         // setting a result, and one test relies on that.
                                         const QString proc = ctx.stringParam(QStringLiteral("AProcName"));
                                         if (proc == QLatin1String("fail"))
                                             throw AppError(QStringLiteral("过程失败"));
                                         if (proc == QLatin1String("classed"))
                                             throw AppError(QStringLiteral("x"), QStringLiteral("EDatabaseError"));
                                         if (proc == QLatin1String("crash"))
                                             throw std::runtime_error("secret internals");
                                         // An integer is not a kind this operation is declared to
                                         // return; the dispatcher has to notice that after the
                                         // handler has finished.
                                         if (proc == QLatin1String("wrongkind"))
                                             ctx.setResult(Value(qint32(1)));
                                         // The session can be dereferenced without a test, because
                                         // the dispatcher has refused callers without one before
                                         // the handler runs.
                                         if (proc == QLatin1String("who"))
                                             ctx.setResult(Value::fromStringList({ctx.session()->userId}));
                                     });
        // Sets the result but neither of the operation's out parameters, so the dispatcher has to
        // fill those in.
        dispatcher.registerOperation(QStringLiteral("FileService"), QStringLiteral("DownloadChunk"),
                                     [](CallContext& ctx) { ctx.setResult(Value(qint32(1))); });
    }

    Response call(const QString& service, const QString& op, ParamList params, const QString& session = {})
    {
        // Parameters must be given in their declared order, because the dispatcher compares names
        // and positions.
        Request r{QString::fromLatin1(kLibraryName), service, op, QStringLiteral("cid"), session, std::move(params)};
        return decodeResponse(dispatcher.handle(encodeRequest(r), PeerInfo{QStringLiteral("10.0.0.9"), 5000, true}));
    }
    QString login()
    {
        const Response r = call(QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
                                {{"AAppId", "2"}, {"AUSER_NM", "admin"}, {"AUSER_PASSWD", "d"}, {"ACompute", "pc"}});
        // EXPECT and not ASSERT: the ASSERT macros return without a value and cannot be used in a
        // function that returns a QString.
        EXPECT_FALSE(r.isError()) << r.errorMessage.toStdString();
        // An answer without a session gives an empty string, so a failed sign-in shows up as an
        // empty token.
        return r.session.value_or(QString());
    }
    Response exec(const QString& proc, const QString& session)
    {
        return call(QStringLiteral("DBService"), QStringLiteral("ExecMidasProc"),
                    {{"AProcName", proc}, {"AInParams", Value(ValueList{})}}, session);
    }

    // Declared before the dispatcher, which is constructed from it: members are built in this
    // order and destroyed in reverse, so the store outlives its user.
    SessionStore sessions;
    Dispatcher dispatcher;
};

} // namespace

TEST_F(DispatcherTest, OnlyTheServedOperationsCanBeRegistered)
{
    // A service that exists does not make a name acceptable: the pair of service and operation has
    // to be a served one, and a wrong pair fails at registration, not at the first call.
    EXPECT_THROW(dispatcher.registerOperation(QStringLiteral("LoginService"), QStringLiteral("ExecMidasProcW"),
                                              [](CallContext&) {}),
                 AppError);
    EXPECT_THROW(dispatcher.registerOperation(QStringLiteral("ChatService"), QStringLiteral("TalkAll"),
                                              [](CallContext&) {}),
                 AppError);
}

TEST_F(DispatcherTest, UnknownOperationsLibrariesAndUnregisteredOnesAreRefused)
{
    // A valid session, so that a refusal can only come from the operation's name and not from the
    // session check.
    const QString t = login();
    struct Case {
        QString library, service, op;
    };
    // The fourth case differs from a registered name in letter case alone, so names are matched
    // exactly. The last one has a known service and operation under a foreign library name.
    const Case cases[] = {
        {QString::fromLatin1(kLibraryName), QStringLiteral("LoginService"), QStringLiteral("GetUpgradeServer")},
        {QString::fromLatin1(kLibraryName), QStringLiteral("ChatService"), QStringLiteral("TalkAll")},
        {QString::fromLatin1(kLibraryName), QStringLiteral("FileService"), QStringLiteral("UploadChunk")},  // served, not registered here
        {QString::fromLatin1(kLibraryName), QStringLiteral("DBService"), QStringLiteral("execmidasproc")},
        {QStringLiteral("OtherLibrary"), QStringLiteral("DBService"), QStringLiteral("ExecMidasProc")},
    };
    for (const Case& c : cases) {
        // Built by hand because call() always fills in the proper library name.
        Request r{c.library, c.service, c.op, QStringLiteral("cid"), t, {}};
        const Response resp = decodeResponse(dispatcher.handle(encodeRequest(r), PeerInfo{}));
        EXPECT_EQ(resp.errorClass, QLatin1String(errorclass::UnknownOperation)) << c.service.toStdString() << "." << c.op.toStdString();
        // The text is the same for every case and does not say which part of the name was unknown.
        EXPECT_EQ(resp.errorMessage, QStringLiteral("unknown operation"));
    }
}

TEST_F(DispatcherTest, SessionIsRequiredIssuedAndEndedByLogout)
{
    EXPECT_EQ(exec(QStringLiteral("who"), QString()).errorClass, QLatin1String(errorclass::SessionNotFound));
    EXPECT_EQ(exec(QStringLiteral("who"), QStringLiteral("forged")).errorClass, QLatin1String(errorclass::SessionNotFound));

    const QString t = login();
    ASSERT_FALSE(t.isEmpty());
    // The address given as PeerInfo in call() reached the handler through ctx.peer() and was
    // stored with the session.
    EXPECT_EQ(sessions.find(t)->peerAddress, QStringLiteral("10.0.0.9"));
    const Response who = exec(QStringLiteral("who"), t);
    ASSERT_FALSE(who.isError());
    EXPECT_EQ(who.result.toStringList(), QStringList{QStringLiteral("admin")});

    const Response out = call(QStringLiteral("LoginService"), QStringLiteral("ServerLogOut"), {}, t);
    ASSERT_FALSE(out.isError());
    // Present but empty differs from absent: an empty token tells the client to forget the one it
    // holds.
    ASSERT_TRUE(out.session.has_value());
    EXPECT_TRUE(out.session->isEmpty());
    EXPECT_EQ(exec(QStringLiteral("who"), t).errorClass, QLatin1String(errorclass::SessionNotFound));
}

TEST_F(DispatcherTest, ParametersMustBeTheDeclaredOnesInOrder)
{
    const QString t = login();
    // Two of these lists name the procedure "who", which the handler would answer for a signed-in
    // caller. An error for them shows that the parameters are checked before the handler runs.
    const ParamList bad[] = {
        {},                                                                      // missing
        {{"AInParams", Value(ValueList{})}, {"AProcName", "who"}},               // swapped
        {{"AProcName", qint32(5)}, {"AInParams", Value(ValueList{})}},           // wrong kind
        {{"AProcName", "who"}, {"AInParams", Value()}, {"Extra", Value()}},      // one too many
    };
    for (const ParamList& params : bad)
        EXPECT_EQ(call(QStringLiteral("DBService"), QStringLiteral("ExecMidasProc"), params, t).errorClass,
                  QLatin1String(errorclass::InvalidParameters));
}

TEST_F(DispatcherTest, HandlerFailuresBecomeErrorAnswers)
{
    const QString t = login();
    Response r = exec(QStringLiteral("fail"), t);
    // An AppError thrown without a class is sent as ServerError with its text unchanged, while one
    // that names a class keeps it, as the next call shows.
    EXPECT_EQ(r.errorClass, QLatin1String(errorclass::ServerError));
    EXPECT_EQ(r.errorMessage, QStringLiteral("过程失败"));
    EXPECT_EQ(exec(QStringLiteral("classed"), t).errorClass, QStringLiteral("EDatabaseError"));
    r = exec(QStringLiteral("crash"), t);
    EXPECT_EQ(r.errorClass, QLatin1String(errorclass::InternalError));
    // The text of an exception that is not an AppError stays on the server; the client gets only
    // the general class.
    EXPECT_FALSE(r.errorMessage.contains(QStringLiteral("secret")));
    EXPECT_EQ(exec(QStringLiteral("wrongkind"), t).errorClass, QLatin1String(errorclass::InternalError));
    // No array at all is a valid answer of ExecMidasProc.
    r = exec(QStringLiteral("nothing"), t);
    EXPECT_FALSE(r.isError());
    EXPECT_TRUE(r.result.isNil());
}

TEST_F(DispatcherTest, UnsetOutParametersGoBackEmptyInDeclaredOrder)
{
    const QString t = login();
    const Response r = call(QStringLiteral("FileService"), QStringLiteral("DownloadChunk"),
                            {{"ASubDir", "Docs"}, {"AFileName", "x"}, {"ASequence", qint64(1)}}, t);
    ASSERT_FALSE(r.isError()) << r.errorMessage.toStdString();
    ASSERT_EQ(r.outParams.size(), 2);
    // A parameter the handler left unset is sent as the empty value of its declared kind, here a
    // 64-bit zero and an empty byte array, so the client can decode both as usual.
    EXPECT_EQ(r.outParams[0], (Param{QStringLiteral("AFileSize"), Value(qint64(0))}));
    EXPECT_EQ(r.outParams[1], (Param{QStringLiteral("AFileData"), Value(QByteArray())}));
}

TEST_F(DispatcherTest, GarbageIsAnsweredNotThrown)
{
    Response r = decodeResponse(dispatcher.handle(QByteArray("not msgpack"), PeerInfo{}));
    EXPECT_EQ(r.errorClass, QLatin1String(errorclass::MalformedMessage));
    SessionStore s2;
    DecodeLimits tight;
    // The message below has 100 bytes against a limit of 16. It is no valid request either, so the
    // answer MessageTooLarge shows that the size is judged before the content.
    tight.maxMessageBytes = 16;
    Dispatcher small(s2, tight);
    r = decodeResponse(small.handle(QByteArray(100, 'x'), PeerInfo{}));
    EXPECT_EQ(r.errorClass, QLatin1String(errorclass::MessageTooLarge));
}

TEST(Certificates, SelfSignedFilesLoadAndFingerprintMatchesQt)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("server.crt"));
    const QString key = dir.filePath(QStringLiteral("server.key"));
    // An address, IPv4 or IPv6, is written as one; a name that merely starts like one is a name.
    writeSelfSignedCertificate(cert, key, QStringLiteral("学籍服务器"),
                               {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral("::1"),
                                QStringLiteral("10.0.0.5.example")});

    // The mask keeps the group's and others' read and write bits; none may be set, so only the
    // owner can get at the private key.
    EXPECT_EQ(QFileInfo(key).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    const QList<QSslCertificate> certs = QSslCertificate::fromPath(cert);
    ASSERT_EQ(certs.size(), 1);
    EXPECT_EQ(certs[0].subjectInfo(QSslCertificate::CommonName).value(0), QStringLiteral("学籍服务器"));
    EXPECT_EQ(certs[0].subjectAlternativeNames().values(QSsl::IpAddressEntry).size(), 2);
    EXPECT_TRUE(certs[0].subjectAlternativeNames().values(QSsl::IpAddressEntry).contains(QStringLiteral("127.0.0.1")));
    QStringList names = certs[0].subjectAlternativeNames().values(QSsl::DnsEntry);
    // Sorted because the order in which the entries come back is not part of what is tested.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("10.0.0.5.example"), QStringLiteral("localhost")}));
    QFile keyFile(key);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    EXPECT_FALSE(QSslKey(&keyFile, QSsl::Ec).isNull());

    const QString fp = certificateFileFingerprint(cert);
    // SHA-256 gives 32 bytes, written as 64 hex digits without separators.
    EXPECT_EQ(fp.size(), 64);
    EXPECT_EQ(fp, QString::fromLatin1(certs[0].digest(QCryptographicHash::Sha256).toHex()));
    // The same function takes a certificate as DER here and as PEM at the end of the test.
    EXPECT_EQ(certificateFingerprint(certs[0].toDer()), fp);
    // Input that is no certificate gives an empty string and raises nothing, so callers must test
    // for empty before they compare.
    EXPECT_TRUE(certificateFingerprint("no certificate").isEmpty());
    // Colons and blanks are dropped and letters lowered, which brings a fingerprint typed or
    // pasted by hand into the form the functions above return.
    EXPECT_EQ(normalizeFingerprint(QStringLiteral("AB:cd 01")), QStringLiteral("abcd01"));
    // Two generated certificates are different certificates.
    EXPECT_NE(certificateFingerprint(createSelfSignedCertificate(QStringLiteral("x")).certificatePem),
              certificateFingerprint(createSelfSignedCertificate(QStringLiteral("x")).certificatePem));
}

} // namespace server_side_tests
