// Client and server over real TLS on the loopback: an in-process host on a free port with a
// generated certificate, and a channel that pins it.
#include "platform/dataset/AppError.h"
#include "platform/remoting/Certificates.h"
#include "platform/remoting/Dispatcher.h"
#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/ServiceProxies.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSettings>
#include <QNetworkReply>
#include <QProcess>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

// Its own namespace: the test files of a binary are compiled together.
namespace loopback_tests {

using namespace remoting;
using Kind = ChannelError::Kind;

namespace {

// One text serves as bind address, as the address in the generated certificates and as the key for
// pins and session tokens. Changing it in one place only would make the pin or token lookups miss.
const QString kLocal = QStringLiteral("127.0.0.1");

// Binding to port 0 lets the system pick a number. The probe socket closes on return, so nothing
// listens on that port until the caller starts something there; one test relies on just that to
// get a refused connection.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Holds values that a careless codec would change: an integer above 32 bits (1 shifted by 40),
// text outside ASCII, 999 milliseconds, and an empty list inside a list. The byte array is given
// its length 5 because it starts with a zero byte, where a length taken from the C string would be
// 0.
Value everyKind()
{
    return Value(ValueList{Value(), Value(true), Value(qint32(-7)), Value(qint64(1) << 40), Value(-0.5),
                           Value(QStringLiteral("张三")), Value(QDateTime(QDate(2023, 2, 28), QTime(23, 59, 59, 999))),
                           Value(QByteArray("\0bin\xff", 5)), Value::fromStringList({QStringLiteral("x")}),
                           Value(ValueList{Value(ValueList{})})});
}

// Hands the caught error back so that the caller can check its kind, class and message. If nothing
// is thrown, the failure is recorded without stopping the test, and the BadAnswer error returned
// only lets the caller's next checks run. Exceptions of other types pass through to the caller.
ChannelError expectChannelError(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ChannelError& e) {
        return e;
    }
    ADD_FAILURE() << "no ChannelError";
    return ChannelError(Kind::BadAnswer, QString());
}

// The certificate of the whole suite (generating one per test would only cost time).
struct Material {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // three paths below are built from it. The directory and the files in it are removed when this
    // object is destroyed.
    QTemporaryDir dir;
    QString cert = dir.filePath(QStringLiteral("server.crt"));
    QString key = dir.filePath(QStringLiteral("server.key"));
    QString otherCert = dir.filePath(QStringLiteral("other.crt"));
    QString fingerprint;
    // Both certificates name the same address but have different keys. A check against the other
    // one can therefore fail only over who signed it, not over the host name.
    Material()
    {
        writeSelfSignedCertificate(cert, key, QStringLiteral("loopback"), {kLocal});
        writeSelfSignedCertificate(otherCert, dir.filePath(QStringLiteral("other.key")), QStringLiteral("other"), {kLocal});
        // Read from the written file, so the pin used by the tests comes from the same certificate
        // that the host loads.
        fingerprint = certificateFileFingerprint(cert);
    }
};

// Everything is generated at the first call and kept until the process exits. Every caller gets
// the same object, so tests must not change its files.
Material& material()
{
    static Material m;
    return m;
}

// A call goes from the channel over TLS to the host, whose handler passes the body to the
// dispatcher, which runs one of the operations registered in SetUp. GoogleTest builds a new
// fixture for each test, so sessions, pins, counters and connections start fresh, while the
// certificates are shared.
class Loopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Login has to work before there is a session, hence SessionCheck::None; the operations
        // registered below leave that argument out and are refused without one. The handler
        // accepts every user and answers the 35 strings "0" to "34", a count that the first test
        // checks.
        dispatcher.registerOperation(QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
                                     [](CallContext& ctx) {
                                         Session s;
                                         s.userId = ctx.stringParam(QStringLiteral("AUSER_NM"));
                                         // Creating the session puts it into the server's store;
                                         // starting it on the context is what makes its token
                                         // travel back with the answer, where the client keeps it
                                         // for later calls.
                                         ctx.startSession(ctx.sessions().create(s));
                                         QStringList items;
                                         for (int i = 0; i < 35; ++i)
                                             items << QString::number(i);
                                         ctx.setResult(Value::fromStringList(items));
                                     },
                                     SessionCheck::None);
        // Ending the session has an effect on both sides: the store loses its entry, and the
        // client finds its token emptied when the answer arrives.
        dispatcher.registerOperation(QStringLiteral("LoginService"), QStringLiteral("ServerLogOut"),
                                     [](CallContext& ctx) {
                                         ctx.endSession();
                                         ctx.setResult(Value(qint32(1)));
                                     });
        // Echoes the delta as it came, so comparing the answer with what was sent covers encoding
        // and decoding in both directions.
        dispatcher.registerOperation(QStringLiteral("DBService"), QStringLiteral("SaveMidasDataV"),
                                     [](CallContext& ctx) { ctx.setResult(ctx.param(QStringLiteral("AInDelta"))); });
        // Answers the procedure's name as bytes. The names "signal" and "await" also work on the
        // semaphore, which lets a test prove that two calls were being handled at the same time.
        dispatcher.registerOperation(QStringLiteral("DBService"), QStringLiteral("OpenMidasProc"),
                                     [this](CallContext& ctx) {
                                         const QString proc = ctx.stringParam(QStringLiteral("AProcName"));
                                         // "await" answers whether a "signal" came while it waited.
                                         if (proc == QLatin1String("signal"))
                                             signals_.release();
                                         // The handler blocks here for up to 5 seconds. A "signal"
                                         // call handled meanwhile by another thread ends the wait
                                         // with "signalled"; without one the answer is "alone", so
                                         // a test fails instead of hanging.
                                         if (proc == QLatin1String("await"))
                                             ctx.setResult(QByteArray(signals_.tryAcquire(1, 5000) ? "signalled" : "alone"));
                                         else
                                             ctx.setResult(proc.toUtf8());
                                     });
        // Sets no result, so a successful call gives the client an empty value. The procedure's
        // name selects the behaviour: a delay, a failure or nothing.
        dispatcher.registerOperation(QStringLiteral("DBService"), QStringLiteral("ExecMidasProc"),
                                     [](CallContext& ctx) {
                                         const QString proc = ctx.stringParam(QStringLiteral("AProcName"));
                                         // The number starts after the six characters of "sleep:",
                                         // so "sleep:1500" blocks the handler for 1500 ms.
                                         if (proc.startsWith(QLatin1String("sleep:")))
                                             QThread::msleep(proc.mid(6).toULong());
                                         // The second argument is the error class. Both texts must
                                         // reach the client unchanged, and the message is not
                                         // ASCII so that its encoding is tested as well.
                                         if (proc == QLatin1String("fail"))
                                             throw AppError(QStringLiteral("过程失败"), QStringLiteral("EProcFailed"));
                                     });
        // Shows out parameters next to a result. The size of 70000 deliberately has nothing to do
        // with the five bytes of data: each value has to arrive as it was set, not be derived from
        // the other.
        dispatcher.registerOperation(QStringLiteral("FileService"), QStringLiteral("DownloadChunk"),
                                     [](CallContext& ctx) {
                                         ctx.setOut(QStringLiteral("AFileData"), QByteArray("chunk"));
                                         ctx.setOut(QStringLiteral("AFileSize"), qint64(70000));
                                         ctx.setResult(qint32(0));
                                     });
        // The operations are registered before the host starts, so no request can meet a
        // half-filled dispatcher. The channel is set up afterwards because the port is known only
        // once the host listens.
        host = startHost(true);
        pins.pin(kLocal, material().fingerprint);
        ChannelSettings s;
        s.host = kLocal;
        s.port = host->port();
        // Generous, so that a slow machine does not turn an ordinary call into a timeout; the
        // tests about time limits set their own value.
        s.timeoutMs = 10000;
        channel.setSettings(s);
    }

    // Every host started here shares the fixture's dispatcher, session store and request counter.
    // A session opened through one host is therefore valid on another, which the plain HTTP part
    // of a test uses. The host must not outlive the fixture, since its handler captures this.
    std::unique_ptr<ServerHost> startHost(bool tls, int idleTimeoutSeconds = 15)
    {
        HostSettings hs;
        hs.idleTimeoutSeconds = idleTimeoutSeconds;
        hs.bindAddress = kLocal;
        hs.port = 0;
        hs.tls = tls;
        hs.certificateFile = material().cert;
        hs.privateKeyFile = material().key;
        // 1 MiB: the tests send 2 MiB to go over it, and their largest regular value, 300000
        // bytes, stays well below.
        hs.maxPayloadBytes = 1024 * 1024;
        // Counts each body before the dispatcher looks at it. Tests use the count to prove that a
        // request never got here, or got here exactly once.
        auto h = std::make_unique<ServerHost>(hs, [this](const QByteArray& body, const PeerInfo& peer) {
            ++handled;
            return dispatcher.handle(body, peer);
        });
        h->start();
        return h;
    }

    // Runs the real login call through the channel, so it also opens the connection and stores the
    // session token under the address. It throws ChannelError when the channel refuses, which
    // several tests expect.
    void login()
    {
        LoginService(channel).ServerLogin(QStringLiteral("2"), QStringLiteral("admin"), QStringLiteral("digest"),
                                          QStringLiteral("pc"));
    }

    // POSTs raw bytes to /bin, the way a hostile client would.
    std::pair<int, QByteArray> rawPost(const QByteArray& body)
    {
        QNetworkAccessManager nam;
        // Keeps a proxy configured on the machine from diverting a request meant for the loopback.
        nam.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest req(QUrl(QStringLiteral("https://127.0.0.1:%1/bin").arg(host->port())));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The certificate is self-signed and would fail Qt's default verification. This helper is
        // about message bytes, so it leaves certificates alone; the pin tests go through the
        // channel.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        req.setSslConfiguration(tls);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-msgpack"));
        QNetworkReply* reply = nam.post(req, body);
        // Waits in a local event loop until the reply is finished. The signal is delivered through
        // events, so connecting after the post does not miss it.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const auto out = std::make_pair(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
        // Deleted directly, which is allowed because the loop has returned and no signal of the
        // reply is being handled any more.
        delete reply;
        return out;
    }

    // The order of these members matters, as they are destroyed in reverse. The channel goes
    // before the pins and context it uses, and the host goes before the semaphore, counter,
    // dispatcher and store that its handler works with.
    SessionStore sessions;
    Dispatcher dispatcher{sessions};
    // Atomic because the host's handler raises it while the test's thread reads it.
    std::atomic<int> handled{0};
    QSemaphore signals_;
    std::unique_ptr<ServerHost> host;
    CertificatePins pins;
    ClientContext context;
    // Uses the fixture's pins and context themselves, not copies: tests change the pins after this
    // line and expect the next call to follow.
    Channel channel{pins, &context};
};

} // namespace

TEST_F(Loopback, EveryValueKindAndTheTypedProxiesRoundTrip)
{
    LoginService loginService(channel);
    const QStringList loginResult =
        loginService.ServerLogin(QStringLiteral("2"), QStringLiteral("admin"), QStringLiteral("d"), QStringLiteral("pc"));
    EXPECT_EQ(loginResult.size(), 35);
    // The token is kept per address, without the port, which is why other hosts and channels on
    // the same address can use it too.
    EXPECT_FALSE(context.sessionToken(kLocal).isEmpty());

    DBService db(channel);
    const Value all = everyKind();
    const Value back = db.SaveMidasDataV(QStringLiteral("XS_JBXX"), all, true);
    EXPECT_EQ(back, all) << back.debugText().toStdString();
    // Each kind is also sent by itself, so it is proved as a parameter and as a result, not just
    // as an item inside a list.
    for (const Value& item : all.toArray())
        EXPECT_EQ(db.SaveMidasDataV(QStringLiteral("T"), item, false), item) << item.debugText().toStdString();

    EXPECT_EQ(db.OpenMidasProc(QStringLiteral("open_xs"), Value(ValueList{qint32(0), "1"})), QByteArray("open_xs"));
    // The handler sets no result for this name, and that must arrive as a value holding nothing
    // rather than as an error.
    EXPECT_FALSE(db.ExecMidasProc(QStringLiteral("nothing"), Value(ValueList{})).has_value());

    // Both are filled from the answer's out parameters, while the function's own result is the
    // code 0.
    qint64 size = 0;
    QByteArray data;
    EXPECT_EQ(FileService(channel).DownloadChunk(QStringLiteral("Docs"), QStringLiteral("a.txt"), 1, size, data), 0);
    EXPECT_EQ(size, 70000);
    EXPECT_EQ(data, QByteArray("chunk"));
}

// An answer's head shares its first record with the body, and a large answer goes out in
// batches of records: answers just short of, at and past those edges arrive whole, over TLS and
// over plain HTTP.
TEST_F(Loopback, AnswersAroundTheRecordEdgesArriveWhole)
{
    login();
    DBService db(channel);
    std::vector<int> sizes{0, 1, 5000, 64 * 1024, 64 * 1024 + 3000, 300000};
    // Walks from 16184 to 16418 in steps of 13, across 16384, the most plain data one TLS record
    // can hold. The answer's head and the message around the value take room as well, so the edge
    // is met at a value somewhat below 16384; a range finds it without knowing their exact size.
    for (int n = 16384 - 200; n <= 16384 + 40; n += 13)
        sizes.push_back(n);
    const auto bytes = [](int n) {
        QByteArray b(n, Qt::Uninitialized);
        // The pattern must not repeat evenly, or a lost or swapped block could go unnoticed.
        // Multiplying by 7 alone repeats every 256 bytes; the added i / 251 shifts it, so byte 0
        // is 0 but byte 256 is 1792 + 1 = 1793, which is 1 as a byte.
        for (int i = 0; i < n; ++i)
            b[i] = char(i * 7 + i / 251);
        return b;
    };
    for (const int n : sizes)
        EXPECT_EQ(db.SaveMidasDataV(QStringLiteral("T"), Value(bytes(n)), false).toBinary(), bytes(n)) << n;

    // Runs beside the TLS host and shares its session store, so the token from the login above is
    // accepted here.
    const std::unique_ptr<ServerHost> plainHost = startHost(false);
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    for (const int n : {0, 16300, 300000}) {
        // Built by hand because the fixture's channel is set up for TLS. The client id and token
        // are those of the channel's context, and the parameter AInDelta is the one the echo
        // handler reads.
        Request q;
        q.library = QLatin1String(kLibraryName);
        q.service = QStringLiteral("DBService");
        q.operation = QStringLiteral("SaveMidasDataV");
        q.clientId = context.clientId();
        q.session = context.sessionToken(kLocal);
        q.params = {{QStringLiteral("AInTable"), Value(QStringLiteral("T"))},
                    {QStringLiteral("AInDelta"), Value(bytes(n))},
                    {QStringLiteral("AInRefreshId"), Value(false)}};
        QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/bin").arg(plainHost->port())));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-msgpack"));
        QNetworkReply* reply = nam.post(req, encodeRequest(q));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << n;
        // Decoding the body and comparing the value shows a missing or doubled piece even when the
        // status is 200.
        EXPECT_EQ(decodeResponse(reply->readAll()).result.toBinary(), bytes(n)) << n;
        delete reply;
    }
}

TEST_F(Loopback, SessionIsNeededAndEndsWithLogout)
{
    DBService db(channel);
    // No login has happened, so the dispatcher refuses the call before the handler runs, and the
    // client sees a kind of its own instead of a general server exception.
    const ChannelError before = expectChannelError([&] { db.OpenMidasProc(QStringLiteral("p"), Value()); });
    EXPECT_EQ(before.kind(), Kind::SessionNotFound);
    EXPECT_EQ(before.errorClass(), QLatin1String(errorclass::SessionNotFound));

    login();
    EXPECT_EQ(db.OpenMidasProc(QStringLiteral("p"), Value()), QByteArray("p"));
    EXPECT_EQ(LoginService(channel).ServerLogOut(), 1);
    // Logging out must clear both ends: the client's token here and the server's entry on the next
    // line. The last call then fails just like the one before the login.
    EXPECT_TRUE(context.sessionToken(kLocal).isEmpty());
    EXPECT_EQ(sessions.count(), 0);
    EXPECT_EQ(expectChannelError([&] { db.OpenMidasProc(QStringLiteral("p"), Value()); }).kind(), Kind::SessionNotFound);
}

TEST_F(Loopback, ServerFailuresArriveWithClassAndMessage)
{
    login();
    const ChannelError e = expectChannelError([&] { DBService(channel).ExecMidasProc(QStringLiteral("fail"), Value()); });
    EXPECT_EQ(e.kind(), Kind::ServerException);
    EXPECT_EQ(e.errorClass(), QStringLiteral("EProcFailed"));
    EXPECT_EQ(e.message(), QStringLiteral("过程失败"));

    // There is no proxy method for this, so the request goes straight to the channel. The service
    // is registered but the operation is not, so the error must be about the operation.
    Request unknown;
    unknown.service = QStringLiteral("LoginService");
    unknown.operation = QStringLiteral("GetUpgradeServer");
    unknown.params = {{QStringLiteral("AAppId"), "2"}};
    const ChannelError u = expectChannelError([&] { channel.call(unknown); });
    EXPECT_EQ(u.kind(), Kind::ServerException);
    EXPECT_EQ(u.errorClass(), QLatin1String(errorclass::UnknownOperation));
    EXPECT_EQ(u.message(), QStringLiteral("unknown operation"));
}

TEST_F(Loopback, MalformedAndOversizedMessagesAreAnsweredAndServingGoesOn)
{
    login();
    // The first byte announces an array of three items, while a request has to be a map. The
    // refusal is still a regular answer with status 200; only the decoded error class tells what
    // went wrong.
    const auto [status, body] = rawPost(QByteArray("\x93\x01garbage"));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(decodeResponse(body).errorClass, QLatin1String(errorclass::MalformedMessage));

    // Twice the host's limit of 1 MiB. The status is 413 here, yet the body is still a decodable
    // message, so a client can report it like other server errors.
    const auto [bigStatus, bigBody] = rawPost(QByteArray(2 * 1024 * 1024, 'x'));
    EXPECT_EQ(bigStatus, 413);
    EXPECT_EQ(decodeResponse(bigBody).errorClass, QLatin1String(errorclass::MessageTooLarge));

    // The channel reads the same answer as a server exception.
    const ChannelError e = expectChannelError(
        [&] { DBService(channel).SaveMidasDataV(QStringLiteral("T"), QByteArray(2 * 1024 * 1024, 'x'), false); });
    EXPECT_EQ(e.kind(), Kind::ServerException);
    EXPECT_EQ(e.errorClass(), QLatin1String(errorclass::MessageTooLarge));

    // Shows that the refusals above leave both the host and this channel usable.
    EXPECT_EQ(DBService(channel).OpenMidasProc(QStringLiteral("still"), Value()), QByteArray("still"));
}

TEST_F(Loopback, CallsShareOneConnectionAndOneTheServerClosedWhileIdleIsOpenedAgain)
{
    // An idle limit of one second, so that the wait below can outlast it without making the test
    // slow.
    std::unique_ptr<ServerHost> quick = startHost(true, 1);
    channel.setTarget(kLocal, quick->port());
    login();
    DBService db(channel);
    // Each round sends a different letter, so an answer left over from the call before on the same
    // connection would be noticed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(db.SaveMidasDataV(QStringLiteral("T"), QByteArray(100 * 1024, char('a' + i)), false),
                  Value(QByteArray(100 * 1024, char('a' + i))));
    EXPECT_EQ(quick->connectionCount(), 1);

    // The server drops the idle connection while the client's events are not handled: the
    // request finds it closed and goes once more on a new one, and is answered once.
    QThread::msleep(2500);
    // Taken after the pause so that only the next call is counted. A rise by exactly one proves
    // that the repeated request was not carried out twice.
    const int before = handled.load();
    EXPECT_EQ(db.OpenMidasProc(QStringLiteral("again"), Value()), QByteArray("again"));
    EXPECT_EQ(handled.load(), before + 1);
    EXPECT_EQ(quick->connectionCount(), 1);
}

// Work set for a call's wait runs once the request is out on a kept connection: another channel's
// call is answered while the first server still works on its own.
TEST_F(Loopback, WorkMeanwhileRunsWhileTheAnswerIsAwaited)
{
    // Also opens the connection that the first part needs, since the work runs only for a call on
    // a kept connection.
    login();
    // Shares the context, so it uses the session of the login above without one of its own, but it
    // has its own connection and its own busy state.
    Channel other(pins, &context);
    other.setSettings(channel.settings());
    DBService db(channel), otherDb(other);
    QByteArray otherAnswer;
    bool busyMeanwhile = false;
    // Runs inside the wait for the "await" answer. It notes that this channel is busy and sends
    // "signal" through the other one, which releases the handler that is still blocked.
    channel.setMeanwhile([&] {
        busyMeanwhile = channel.isBusy();
        otherAnswer = otherDb.OpenMidasProc(QStringLiteral("signal"), Value());
    });
    // If the work ran only after the answer, nobody would signal in time: the handler would wait
    // its 5 seconds and answer "alone".
    EXPECT_EQ(db.OpenMidasProc(QStringLiteral("await"), Value()), QByteArray("signalled"));
    EXPECT_EQ(otherAnswer, QByteArray("signal"));
    EXPECT_TRUE(busyMeanwhile);

    // A call on a new connection drops the work unrun: its setter runs it after.
    Channel fresh(pins, &context);
    fresh.setSettings(channel.settings());
    int runs = 0;
    // The first call has to open a connection, so it drops the work. The second one uses the kept
    // connection, and the count staying 0 shows that the dropped work was not saved up for it.
    fresh.setMeanwhile([&] { ++runs; });
    EXPECT_EQ(DBService(fresh).OpenMidasProc(QStringLiteral("p"), Value()), QByteArray("p"));
    EXPECT_EQ(DBService(fresh).OpenMidasProc(QStringLiteral("q"), Value()), QByteArray("q"));
    EXPECT_EQ(runs, 0);

    // What the work throws comes after the call's own answer was read: the next call gets its own.
    channel.setMeanwhile([] { throw AppError(QStringLiteral("meanwhile failed")); });
    // The call itself succeeds on the server, but its answer is given up in favour of the work's
    // exception, which reaches the caller with its own type.
    try {
        db.OpenMidasProc(QStringLiteral("first"), Value());
        ADD_FAILURE() << "the work's failure was lost";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("meanwhile failed"));
    }
    // The exception must not leave the channel marked busy, nor leave the answer to "first" unread
    // where "second" would pick it up.
    EXPECT_FALSE(channel.isBusy());
    EXPECT_EQ(db.OpenMidasProc(QStringLiteral("second"), Value()), QByteArray("second"));
}

TEST_F(Loopback, CertificateTrustIsPinnedPerAddress)
{
    const QString real = material().fingerprint;
    // Replaces the pin from SetUp with one that does not match the host's certificate. The error
    // has to carry the fingerprint really seen and the address, so that a caller can show both.
    pins.pin(kLocal, QString(64, QLatin1Char('0')));
    const ChannelError mismatch = expectChannelError([&] { login(); });
    EXPECT_EQ(mismatch.kind(), Kind::CertificateMismatch);
    EXPECT_EQ(mismatch.fingerprint(), real);
    EXPECT_EQ(mismatch.address(), kLocal);

    // First use: nothing pinned yet; the caller may pin what it was shown and try again.
    pins.unpin(kLocal);
    // With no pin at all the kind differs from a mismatch, so a caller can tell a first contact
    // from a changed certificate.
    const ChannelError unknown = expectChannelError([&] { login(); });
    EXPECT_EQ(unknown.kind(), Kind::UnknownCertificate);
    EXPECT_EQ(unknown.fingerprint(), real);
    // The login carries a user's credentials, so nothing may be sent until the certificate is
    // accepted; the counter shows that no request reached the handler.
    EXPECT_EQ(handled.load(), 0) << "a request left before the certificate was accepted";
    // Not accepted: the connection kept for the answer still sends nothing.
    EXPECT_EQ(expectChannelError([&] { login(); }).kind(), Kind::UnknownCertificate);
    EXPECT_EQ(handled.load(), 0) << "a request left on the connection kept after the first refusal";

    // Pins what the error reported, in capitals, to show that the comparison does not depend on
    // letter case.
    pins.pin(kLocal, unknown.fingerprint().toUpper());
    EXPECT_NO_THROW(login());
}

TEST_F(Loopback, CaFileVerifiesInsteadOfPins)
{
    // Without a pin, the login that follows can succeed only because of the CA file.
    pins.unpin(kLocal);
    ChannelSettings s = channel.settings();
    s.caFile = material().cert;  // self-signed: its own authority
    channel.setSettings(s);
    EXPECT_NO_THROW(login());

    // The other certificate did not sign the host's, so verification fails. The login just
    // accepted must not help either: new settings have to be applied to the next call. The kind is
    // TlsFailure, not UnknownCertificate, because pins play no part here.
    s.caFile = material().otherCert;
    channel.setSettings(s);
    EXPECT_EQ(expectChannelError([&] { login(); }).kind(), Kind::TlsFailure);
}

TEST_F(Loopback, PinsPersistInSettings)
{
    QTemporaryDir dir;
    {
        // The inner scope matters: QSettings writes its pending changes at the latest when it is
        // destroyed, so the file is complete before the second object reads it.
        QSettings ini(dir.filePath(QStringLiteral("c.ini")), QSettings::IniFormat);
        pins.pin(QStringLiteral("10.1.2.3"), QStringLiteral("AA:BB"));
        pins.save(ini);
    }
    QSettings ini(dir.filePath(QStringLiteral("c.ini")), QSettings::IniFormat);
    CertificatePins loaded;
    loaded.load(ini);
    // Fingerprints are kept in one form, lower case without colons, so "AA:BB" comes back as
    // "aabb".
    EXPECT_EQ(loaded.fingerprint(QStringLiteral("10.1.2.3")), QStringLiteral("aabb"));
    // The pin set in SetUp was saved as well, so saving covers the whole set and not just the last
    // entry.
    EXPECT_EQ(loaded.fingerprint(kLocal), material().fingerprint);
}

TEST_F(Loopback, TimeOutBusyAndRefusedConnectionsAreReported)
{
    // Done before the short limit is set, so the login itself cannot run into it.
    login();
    ChannelSettings s = channel.settings();
    s.timeoutMs = 300;
    channel.setSettings(s);
    DBService db(channel);
    // The handler sleeps 1500 ms against a limit of 300 ms, so the client gives up long before the
    // answer.
    const ChannelError timeout = expectChannelError([&] { db.ExecMidasProc(QStringLiteral("sleep:1500"), Value()); });
    EXPECT_EQ(timeout.kind(), Kind::Timeout);
    EXPECT_FALSE(channel.isBusy());

    // A second call while one waits in its nested loop is refused; the first one completes.
    s.timeoutMs = 10000;
    channel.setSettings(s);
    std::optional<ChannelError> second;
    // The timer fires after 100 ms, inside the nested event loop of the 600 ms call below. It
    // writes to locals by reference, which works because that call has not returned yet.
    QTimer::singleShot(100, [&] {
        EXPECT_TRUE(channel.isBusy());
        second = expectChannelError([&] { db.OpenMidasProc(QStringLiteral("p"), Value()); });
    });
    EXPECT_NO_THROW(db.ExecMidasProc(QStringLiteral("sleep:600"), Value()));
    // Stops the test if the timer never fired, as the lines below would otherwise read an empty
    // optional.
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->kind(), Kind::Busy);
    EXPECT_EQ(second->message(), QString::fromLatin1(kChannelBusyText));

    // Nothing listens on this port, so the connection is refused at once and does not wait for the
    // time limit.
    channel.setTarget(kLocal, freePort());
    EXPECT_EQ(expectChannelError([&] { db.OpenMidasProc(QStringLiteral("p"), Value()); }).kind(), Kind::ConnectionFailed);
}

namespace {

// tinyproxy on a free port with basic authentication, allowing CONNECT to one port only.
class Tinyproxy {
public:
    // Writes a configuration, starts the program and returns true once its port accepts
    // connections. It returns false when the program is missing, the file cannot be written, the
    // process does not start or the port stays closed.
    bool start(quint16 connectPort)
    {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
        if (exe.isEmpty())
            return false;
        port = freePort();
        QFile conf(dir.filePath(QStringLiteral("tinyproxy.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        QByteArray text = QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\n"
                                         "BasicAuth user pass\nConnectPort %2\nLogLevel Critical\n")
                              .arg(port)
                              .arg(connectPort)
                              .toUtf8();
        // Started as root, tinyproxy is told which unprivileged user and group to switch to; other
        // users cannot switch, so the lines are left out for them.
        if (geteuid() == 0)
            text += "User nobody\nGroup nogroup\n";
        conf.write(text);
        conf.close();
        process.setProgram(exe);
        // The -d option keeps tinyproxy in the foreground. Otherwise it would detach, and the
        // destructor would have no process to stop.
        process.setArguments({QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        // A started process does not listen yet, so the port is tried up to 100 times with 50 ms
        // between tries. With 100 ms for each attempt, that gives up after about 15 seconds at
        // worst.
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(100))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // Asks the process to end, kills it if that takes more than 3 seconds, and waits again so that
    // it is gone before its members are destroyed. The directory is declared first and so is
    // removed last, after the process that was given a file in it.
    ~Tinyproxy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(3000);
        }
    }
    QTemporaryDir dir;
    QProcess process;
    quint16 port = 0;
};

} // namespace

TEST_F(Loopback, ThroughAnHttpProxyWithBasicAuthentication)
{
    Tinyproxy proxy;
    // Checked apart from start(), so that a machine without tinyproxy skips the test while a proxy
    // that fails to start makes it fail.
    if (QStandardPaths::findExecutable(QStringLiteral("tinyproxy")).isEmpty())
        GTEST_SKIP() << "tinyproxy is not installed";
    ASSERT_TRUE(proxy.start(host->port()));

    ChannelSettings s = channel.settings();
    s.route = Route::HttpProxy;
    s.proxyHost = kLocal;
    s.proxyPort = proxy.port;
    s.proxyAuth = true;
    s.proxyUser = QStringLiteral("user");
    s.proxyPassword = QStringLiteral("wrong");
    channel.setSettings(s);
    // The proxy turns down the wrong password, which must be reported as the proxy's failure and
    // not the server's; the counter confirms that the host saw nothing.
    const ChannelError refused = expectChannelError([&] { login(); });
    EXPECT_EQ(refused.kind(), Kind::ProxyFailure) << refused.message().toStdString();
    EXPECT_EQ(handled.load(), 0);

    s.proxyPassword = QStringLiteral("pass");
    channel.setSettings(s);
    login();
    EXPECT_EQ(DBService(channel).SaveMidasDataV(QStringLiteral("T"), everyKind(), false), everyKind());

    // The pin still guards the tunnelled connection.
    pins.pin(kLocal, QString(64, QLatin1Char('1')));
    EXPECT_EQ(expectChannelError([&] { login(); }).kind(), Kind::CertificateMismatch);
}

TEST_F(Loopback, PlainHttpThroughTheProxyOnlyWhenAllowed)
{
    Tinyproxy proxy;
    if (QStandardPaths::findExecutable(QStringLiteral("tinyproxy")).isEmpty())
        GTEST_SKIP() << "tinyproxy is not installed";
    std::unique_ptr<ServerHost> plainHost = startHost(false);
    // The proxy allows CONNECT to one port only, so it has to be given the plain host's port and
    // not that of the fixture's TLS host.
    ASSERT_TRUE(proxy.start(plainHost->port()));

    ChannelSettings s = channel.settings();
    s.port = plainHost->port();
    s.route = Route::HttpProxy;
    s.proxyHost = kLocal;
    s.proxyPort = proxy.port;
    s.proxyAuth = true;
    s.proxyUser = QStringLiteral("user");
    s.proxyPassword = QStringLiteral("pass");
    channel.setSettings(s);
    EXPECT_THROW(login(), ChannelError);  // TLS expected, the host speaks plain HTTP
    // Plain HTTP has to be switched on explicitly. Everything else stays the same, so this one
    // setting decides between the failure above and the success below.
    s.allowPlainHttp = true;
    channel.setSettings(s);
    EXPECT_NO_THROW(login());
}

TEST(ServerHost, StartFailsClearlyWithoutCertificateOrPort)
{
    HostSettings hs;
    hs.bindAddress = kLocal;
    hs.port = 0;
    hs.certificateFile = QStringLiteral("/nonexistent/server.crt");
    hs.privateKeyFile = QStringLiteral("/nonexistent/server.key");
    // Only there to satisfy the constructor: no request is sent in this test.
    auto echo = [](const QByteArray& b, const PeerInfo&) { return b; };
    EXPECT_THROW(ServerHost(hs, echo).start(), AppError);

    hs.certificateFile = material().cert;
    hs.privateKeyFile = material().key;
    ServerHost first(hs, echo);
    first.start();
    EXPECT_TRUE(first.isRunning());
    // The first host was given a free port by the system and still holds it, so a second host with
    // the same settings and that number cannot listen. It must throw instead of running without a
    // port.
    hs.port = first.port();
    EXPECT_THROW(ServerHost(hs, echo).start(), AppError);
    first.stop();
    EXPECT_FALSE(first.isRunning());
}

} // namespace loopback_tests
