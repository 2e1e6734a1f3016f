// The host under load and under attack, over real TLS on the loopback: idle and slow peers,
// connection limits, deadlines, oversized heads and bodies, and bodies that would decode into
// far more memory than they take on the wire. Nothing here is timed; the deadlines are set
// short so that the waits stay short.
#include "platform/dataset/AppError.h"
#include "platform/remoting/Certificates.h"
#include "platform/remoting/Dispatcher.h"
#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/RemoteMessage.h"
#include "platform/remoting/ServerHost.h"
#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/ServiceProxies.h"
#include "platform/remoting/WireClient.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace host_load_tests {

using namespace remoting;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");
constexpr qint64 kMiB = 1024 * 1024;

struct Material {
    QTemporaryDir dir;
    QString cert = dir.filePath(QStringLiteral("server.crt"));
    QString key = dir.filePath(QStringLiteral("server.key"));
    QString fingerprint;
    Material()
    {
        writeSelfSignedCertificate(cert, key, QStringLiteral("load"), {kLocal});
        fingerprint = certificateFileFingerprint(cert);
    }
};

Material& material()
{
    static Material m;
    return m;
}

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// The highest resident size seen while the sender runs, as growth over the start.
struct ResidentWatch {
    qint64 start = residentBytes();
    qint64 peak = start;
    void sample() { peak = std::max(peak, residentBytes()); }
    qint64 growth() const { return peak - start; }
};

class HostLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        dispatcher.registerOperation(
            QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
            [](CallContext& ctx) {
                Session s;
                s.userId = ctx.stringParam(QStringLiteral("AUSER_NM"));
                ctx.startSession(ctx.sessions().create(s));
                ctx.setResult(Value::fromStringList({s.userId}));
            },
            SessionCheck::None);
        dispatcher.registerOperation(QStringLiteral("DBService"), QStringLiteral("SaveMidasDataV"), [](CallContext& ctx) {
            ctx.setResult(Value(ctx.param(QStringLiteral("AInDelta")).toBinary().left(16)));
        });
        dispatcher.registerOperation(QStringLiteral("DBService"), QStringLiteral("ExecMidasProc"), [](CallContext&) {});
    }

    void start(const std::function<void(HostSettings&)>& tune = {}, LaneSelector slow = {})
    {
        HostSettings hs;
        hs.bindAddress = kLocal;
        hs.port = 0;
        hs.certificateFile = material().cert;
        hs.privateKeyFile = material().key;
        hs.workerThreads = 2;
        if (tune)
            tune(hs);
        host = std::make_unique<ServerHost>(hs, dispatcher.requestHandler(), dispatcher.bodyGate(), std::move(slow));
        host->start();
    }

    Response login(WireClient& c)
    {
        return c.call(QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
                      {{"AAppId", "2"}, {"AUSER_NM", "admin"}, {"AUSER_PASSWD", "d"}, {"ACompute", "pc"}});
    }
    // A signed-in client's request with its first bytes as they go over the wire.
    QByteArray signedInPrefix(const WireClient& c) const
    {
        return encodeRequest(Request{QString::fromLatin1(kLibraryName), QStringLiteral("DBService"),
                                     QStringLiteral("SaveMidasDataV"), c.clientId, c.token, {}});
    }
    QByteArray head(const QByteArray& extra) const
    {
        return "POST /bin HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-msgpack\r\n" + extra + "\r\n";
    }

    void waitUntilAllClosed()
    {
        for (int i = 0; i < 200 && host->connectionCount() > 0; ++i)
            QThread::msleep(50);
        ASSERT_EQ(host->connectionCount(), 0);
    }

    SessionStore sessions;
    Dispatcher dispatcher{sessions};
    std::unique_ptr<ServerHost> host;
};

QByteArray chunk(const QByteArray& data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

TEST_F(HostLoad, IdleAndSlowPeersLeaveTheWorkersFree)
{
    start([](HostSettings& hs) {
        hs.maxConnectionsPerAddress = 1000;
        hs.headTimeoutSeconds = 60;  // the idle ones stay while the test runs
    });
    std::vector<std::unique_ptr<WireConnection>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<WireConnection>(kLocal, host->port()));
        ASSERT_TRUE(idle.back()->open()) << i;
    }
    std::vector<std::unique_ptr<WireConnection>> slow;
    for (int i = 0; i < 8; ++i) {
        slow.push_back(std::make_unique<WireConnection>(kLocal, host->port()));
        ASSERT_TRUE(slow.back()->open());
        ASSERT_TRUE(slow.back()->send(head("Content-Length: 1000\r\n") + "x"));
    }
    WireClient c(kLocal, host->port());
    const Response r = login(c);
    EXPECT_FALSE(r.isError()) << r.errorMessage.toStdString();
    EXPECT_FALSE(c.token.isEmpty());
    EXPECT_GE(host->connectionCount(), 309);
}

TEST_F(HostLoad, ConnectionLimitsRefuseTheExcessAtOnce)
{
    start([](HostSettings& hs) {
        hs.maxConnectionsPerAddress = 3;
        hs.maxConnections = 5;
    });
    auto connect = [&](const char* from) {
        auto c = std::make_unique<WireConnection>(kLocal, host->port(), true, QString::fromLatin1(from));
        return c->open() ? std::move(c) : nullptr;
    };
    std::vector<std::unique_ptr<WireConnection>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(connect("127.0.0.2"));
    EXPECT_TRUE(held[2]);
    EXPECT_FALSE(connect("127.0.0.2")) << "beyond the limit of one address";
    held.push_back(connect("127.0.0.3"));
    held.push_back(connect("127.0.0.3"));
    EXPECT_TRUE(held[4]);
    EXPECT_FALSE(connect("127.0.0.4")) << "beyond the limit in total";

    held[0].reset();
    for (int i = 0; i < 100 && host->connectionCount() > 4; ++i)
        QThread::msleep(10);
    WireClient c(kLocal, host->port(), QStringLiteral("127.0.0.4"));
    EXPECT_FALSE(login(c).isError());
}

TEST_F(HostLoad, DeadlinesCloseSilentHalfSentAndIdleConnections)
{
    start([](HostSettings& hs) {
        hs.headTimeoutSeconds = 1;
        hs.idleTimeoutSeconds = 1;
    });
    WireConnection silent(kLocal, host->port());
    ASSERT_TRUE(silent.open());
    WireConnection halfHead(kLocal, host->port());
    ASSERT_TRUE(halfHead.open());
    ASSERT_TRUE(halfHead.send("POST /bin HTTP/1.1\r\nHost: x\r\n"));
    EXPECT_EQ(silent.readAnswer(10000).status, 0);
    EXPECT_EQ(halfHead.readAnswer(10000).status, 0);
    EXPECT_FALSE(silent.isOpen());

    // A keep-alive connection left idle is closed by the server; the next call opens a new one.
    WireClient wire(kLocal, host->port());
    ASSERT_FALSE(login(wire).isError());
    waitUntilAllClosed();
    EXPECT_FALSE(wire.call(QStringLiteral("DBService"), QStringLiteral("ExecMidasProc"),
                           {{"AProcName", "p"}, {"AInParams", Value(ValueList{})}})
                     .isError());

    // So does the client's channel, with no event loop running while the server closes.
    CertificatePins pins;
    pins.pin(kLocal, material().fingerprint);
    ClientContext context;
    Channel channel(pins, &context);
    ChannelSettings s;
    s.host = kLocal;
    s.port = host->port();
    s.timeoutMs = 10000;
    channel.setSettings(s);
    LoginService(channel).ServerLogin(QStringLiteral("2"), QStringLiteral("admin"), QStringLiteral("d"),
                                      QStringLiteral("pc"));
    waitUntilAllClosed();
    EXPECT_NO_THROW(DBService(channel).ExecMidasProc(QStringLiteral("p"), Value(ValueList{})));
}

TEST_F(HostLoad, DeadlinesCloseStalledBodiesAndUnreadAnswers)
{
    start([](HostSettings& hs) { hs.readTimeoutSeconds = 1; });
    WireConnection halfBody(kLocal, host->port());
    ASSERT_TRUE(halfBody.open());
    ASSERT_TRUE(halfBody.send(head("Content-Length: 1000\r\n") + "x"));
    EXPECT_EQ(halfBody.readAnswer(10000).status, 0);
    waitUntilAllClosed();

    // An answer far beyond the sockets' buffers, to a client that never reads it.
    HostSettings hs;
    hs.bindAddress = kLocal;
    hs.port = 0;
    hs.certificateFile = material().cert;
    hs.privateKeyFile = material().key;
    hs.writeTimeoutSeconds = 1;
    ServerHost big(hs, [](const QByteArray&, const PeerInfo&) { return QByteArray(64 * kMiB, 'a'); });
    big.start();
    WireConnection unread(kLocal, big.port());
    ASSERT_TRUE(unread.open());
    ASSERT_TRUE(unread.send(head("Content-Length: 1\r\n") + "x"));
    QThread::msleep(200);
    EXPECT_EQ(big.connectionCount(), 1) << "writing";
    for (int i = 0; i < 200 && big.connectionCount() > 0; ++i)
        QThread::msleep(50);
    EXPECT_EQ(big.connectionCount(), 0);
}

// The host parses a request from whatever it has read: requests back to back in one write, and a
// request cut within its head or its body, are each answered once and whole.
TEST_F(HostLoad, RequestsAreAnsweredWholeWhateverPiecesTheyComeIn)
{
    start();
    WireClient c(kLocal, host->port());
    ASSERT_FALSE(login(c).isError());  // the connection is open and has answered once
    const QString user = QStringLiteral("a-user-whose-name-fills-the-body");
    const QByteArray body = encodeRequest(Request{QString::fromLatin1(kLibraryName), QStringLiteral("LoginService"),
                                                  QStringLiteral("ServerLogin"), c.clientId, {},
                                                  {{"AAppId", "2"}, {"AUSER_NM", Value(user)}, {"AUSER_PASSWD", "d"}, {"ACompute", "pc"}}});
    const QByteArray request = head("Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body;
    WireConnection& conn = c.connection;
    const auto answered = [&](const char* what) {
        const WireConnection::Answer a = conn.readAnswer(10000);
        ASSERT_EQ(a.status, 200) << what;
        const Response r = decodeResponse(a.body);
        ASSERT_FALSE(r.isError()) << what << ": " << r.errorMessage.toStdString();
        EXPECT_EQ(r.result.toStringList(), QStringList{user}) << what;
    };

    ASSERT_TRUE(conn.send(request + request));
    answered("first of two in one write");
    answered("second of two in one write");
    const qsizetype bodyAt = request.indexOf("\r\n\r\n") + 4;
    for (const qsizetype cut : {qsizetype(7), bodyAt - 2, bodyAt + 5}) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(conn.send(request.left(cut)));
        QThread::msleep(30);  // the first piece is read on its own
        EXPECT_FALSE(conn.readable(0));
        ASSERT_TRUE(conn.send(request.mid(cut)));
        answered("in two pieces");
    }
}

// Each answer reaches the request it belongs to, byte for byte, whether it went out at once or had
// to wait for the socket: requests pipelined in one write, answers on both sides of the size that
// is encrypted and sent at once, clients that read only once all their requests are sent (their
// sockets fill up), several at the same time on two threads, over TLS and plain HTTP.
TEST(HostAnswers, EveryAnswerGoesWholeToItsOwnRequestPipelinedAndSideBySide)
{
    // The body "client request size"; the answer is size bytes that only that request gets.
    const auto answerTo = [](const QByteArray& body) {
        const QList<QByteArray> f = body.split(' ');
        const int seed = f.value(0).toInt() * 131 + f.value(1).toInt();
        QByteArray out(f.value(2).toInt(), Qt::Uninitialized);
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i] = char('a' + (seed + i / 97) % 26);
        return out;
    };
    // The first requests' answers fill the socket while the client waits; the others are mixed.
    const int filling[] = {60000, 64 * 1024 - 120, 50000, 21696};
    const int sizes[] = {0, 120, 21696, 64 * 1024 - 120, 64 * 1024, 64 * 1024 + 1, 300000, 60000, 7};
    constexpr int kFilling = 200;
    constexpr int kRequests = 230;
    constexpr int kClients = 4;
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "TLS" : "plain HTTP");
        HostSettings hs;
        hs.bindAddress = kLocal;
        hs.port = 0;
        hs.tls = tls;
        hs.certificateFile = material().cert;
        hs.privateKeyFile = material().key;
        hs.workerThreads = 2;
        ServerHost host(hs, [&](const QByteArray& body, const PeerInfo&) { return answerTo(body); });
        host.start();

        std::vector<std::thread> clients;
        std::vector<QString> failures(kClients);
        for (int c = 0; c < kClients; ++c)
            clients.emplace_back([&, c] {
                WireConnection conn(kLocal, host.port(), tls);
                if (!conn.open()) {
                    failures[c] = QStringLiteral("no connection");
                    return;
                }
                QByteArray burst;
                QList<QByteArray> bodies;
                for (int r = 0; r < kRequests; ++r) {
                    bodies.append(QByteArray::number(c) + ' ' + QByteArray::number(r) + ' ' +
                                  QByteArray::number(r < kFilling ? filling[(c + r) % std::size(filling)] : sizes[(c + r) % std::size(sizes)]));
                    burst += "POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(bodies.last().size()) +
                             "\r\n\r\n" + bodies.last();
                }
                if (!conn.send(burst)) {
                    failures[c] = QStringLiteral("send failed");
                    return;
                }
                QThread::msleep(200);  // the server meanwhile fills the socket
                for (int r = 0; r < kRequests; ++r) {
                    const WireConnection::Answer a = conn.readAnswer(10000);
                    if (a.status != 200 || !a.keepAlive || a.body != answerTo(bodies[r])) {
                        failures[c] = QStringLiteral("request %1: status %2, %3 bytes").arg(r).arg(a.status).arg(a.body.size());
                        return;
                    }
                }
            });
        for (std::thread& t : clients)
            t.join();
        for (int c = 0; c < kClients; ++c)
            EXPECT_TRUE(failures[c].isEmpty()) << "client " << c << ": " << failures[c].toStdString();
    }

    // The bytes on the wire, head included, for two requests in one write.
    HostSettings hs;
    hs.bindAddress = kLocal;
    hs.port = 0;
    hs.tls = false;
    ServerHost host(hs, [&](const QByteArray& body, const PeerInfo&) { return answerTo(body); });
    host.start();
    QTcpSocket raw;
    raw.connectToHost(QHostAddress(kLocal), host.port());
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write("POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\n\r\n0 1 300"
              "POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nConnection: close\r\n\r\n0 2 0");
    const QByteArray expected = "HTTP/1.1 200 OK\r\nContent-Type: application/x-msgpack\r\nContent-Length: 300\r\n\r\n" +
                                answerTo("0 1 300") + "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    QByteArray wire;
    while (wire.size() < expected.size() && raw.waitForReadyRead(5000))
        wire += raw.readAll();
    EXPECT_EQ(wire, expected);
}

// The slow lane's long work makes way while calls are under way: a call counts from its start to its
// end (and for as long after as asked), a request on the slow lane never does.
TEST_F(HostLoad, CallsAreUnderWayWhileTheyRunAndNotForTheSlowLane)
{
    using std::chrono::hours;
    using std::chrono::milliseconds;
    std::atomic<int> inCall{-1}, inSlowLane{-1};
    dispatcher.registerOperation(
        QStringLiteral("LoginService"), QStringLiteral("ServerLogin"),
        [&](CallContext& ctx) {
            inSlowLane = host->callsUnderWay(milliseconds(0));
            ctx.setResult(Value::fromStringList({}));
        },
        SessionCheck::None);
    dispatcher.registerOperation(
        QStringLiteral("DBService"), QStringLiteral("ExecMidasProc"), [&](CallContext&) { inCall = host->callsUnderWay(milliseconds(0)); },
        SessionCheck::None);
    start([](HostSettings& hs) { hs.slowLaneThreads = 1; },
          [](QByteArrayView request) {
              return peekNamesOperation(request.first(std::min<qsizetype>(request.size(), 512)), "LoginService", "ServerLogin");
          });
    EXPECT_FALSE(host->callsUnderWay(hours(1)));

    WireClient c(kLocal, host->port());
    ASSERT_FALSE(login(c).isError());
    EXPECT_EQ(inSlowLane.load(), 0);
    EXPECT_FALSE(host->callsUnderWay(hours(1)));

    ASSERT_FALSE(
        c.call(QStringLiteral("DBService"), QStringLiteral("ExecMidasProc"), {{"AProcName", "p"}, {"AInParams", Value(ValueList{})}})
            .isError());
    EXPECT_EQ(inCall.load(), 1);
    EXPECT_FALSE(host->callsUnderWay(milliseconds(0)));
    EXPECT_TRUE(host->callsUnderWay(hours(1)));
}

TEST_F(HostLoad, HugeHeadsAreRefusedAsTheyArrive)
{
    start();
    struct Case {
        const char* name;
        QByteArray line;
        int lines;
    };
    const Case cases[] = {
        {"a million header lines", "X-Filler: aaaaaaaaaaaa\r\n", 1000000},
        {"too many small fields", "X: a\r\n", 200},
    };
    for (const Case& c : cases) {
        WireConnection conn(kLocal, host->port());
        ASSERT_TRUE(conn.open());
        ResidentWatch rss;
        conn.send("POST /bin HTTP/1.1\r\nHost: x\r\n");
        int sent = 0;
        QByteArray batch;
        for (int i = 0; i < 1000; ++i)
            batch += c.line;
        while (sent < c.lines && !conn.readable(0)) {
            const int n = std::min(1000, c.lines - sent);
            if (!conn.send(n == 1000 ? QByteArrayView(batch) : QByteArrayView(batch).first(n * c.line.size())))
                break;
            sent += n;
            rss.sample();
        }
        conn.send("Content-Length: 0\r\n\r\n");
        EXPECT_EQ(conn.readAnswer(10000).status, 431) << c.name;
        // Room for what the loopback's socket buffers take in before the refusal is seen.
        EXPECT_LT(sent, 400000) << c.name;
        EXPECT_LT(rss.growth(), 32 * kMiB) << c.name;
    }
}

TEST_F(HostLoad, BodiesBeyondTheCapsAreRefusedWhileTheyStream)
{
    start([](HostSettings& hs) { hs.maxPayloadBytes = 16 * kMiB; });
    WireClient signedIn(kLocal, host->port());
    ASSERT_FALSE(login(signedIn).isError());

    struct Case {
        const char* name;
        bool session;    // the body starts as a signed-in request
        qint64 refusedBy;  // sent bytes by which the answer must have come
    };
    // Before a login only a small message is read; a session's request up to the cap. The bounds
    // leave room for what the loopback's socket buffers take in before the refusal is seen.
    const Case cases[] = {{"chunked, before a login", false, 16 * kMiB}, {"chunked, signed in", true, 48 * kMiB}};
    const QByteArray block(64 * 1024, 'z');
    for (const Case& c : cases) {
        WireConnection conn(kLocal, host->port());
        ASSERT_TRUE(conn.open());
        ResidentWatch rss;
        ASSERT_TRUE(conn.send(head("Transfer-Encoding: chunked\r\n")));
        if (c.session)
            conn.send(chunk(signedInPrefix(signedIn)));
        qint64 sent = 0;
        const QByteArray piece = chunk(block);
        while (sent < 400 * kMiB && !conn.readable(0)) {
            if (!conn.send(piece))
                break;
            sent += block.size();
            if (sent % (4 * kMiB) == 0)
                rss.sample();
        }
        const WireConnection::Answer a = conn.readAnswer(10000);
        EXPECT_EQ(a.status, 413) << c.name;
        EXPECT_EQ(decodeResponse(a.body).errorClass, QLatin1String(errorclass::MessageTooLarge)) << c.name;
        EXPECT_LT(sent, c.refusedBy) << c.name;
        EXPECT_LT(rss.growth(), 48 * kMiB) << c.name;
    }

    // A declared length beyond the cap is refused before any of the body.
    WireConnection declared(kLocal, host->port());
    ASSERT_TRUE(declared.open());
    ASSERT_TRUE(declared.send(head("Content-Length: 419430400\r\n")));
    EXPECT_EQ(declared.readAnswer(10000).status, 413);

    // Within the cap a session's large body goes through.
    const Response r = signedIn.call(QStringLiteral("DBService"), QStringLiteral("SaveMidasDataV"),
                                     {{"AInTable", "T"}, {"AInDelta", Value(QByteArray(kMiB, 'd'))}, {"AInRefreshId", false}});
    EXPECT_FALSE(r.isError()) << r.errorMessage.toStdString();
}

TEST_F(HostLoad, EmptyArraysCannotAmplifyDecoding)
{
    start([](HostSettings& hs) { hs.maxPayloadBytes = 64 * kMiB; });
    WireClient c(kLocal, host->port());
    ASSERT_FALSE(login(c).isError());
    // A request whose one parameter is an array of 30 million empty arrays (one byte each).
    constexpr quint32 kItems = 30 * 1024 * 1024;
    QByteArray body = encodeRequest(Request{QString::fromLatin1(kLibraryName), QStringLiteral("DBService"),
                                            QStringLiteral("ExecMidasProc"), c.clientId, c.token, {}});
    body.chop(1);  // the empty parameter list
    body += "\x91\x92\xa9" "AProcName\xdd";
    for (int shift = 24; shift >= 0; shift -= 8)
        body += static_cast<char>((kItems >> shift) & 0xff);
    body += QByteArray(kItems, '\x90');

    ResidentWatch rss;
    std::atomic<bool> done{false};
    std::thread watch([&] {
        while (!done) {
            rss.sample();
            QThread::msleep(5);
        }
    });
    const WireConnection::Answer a = c.connection.post(body);
    done = true;
    watch.join();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(decodeResponse(a.body).errorClass, QLatin1String(errorclass::MessageTooLarge));
    // The body itself is held once; decoding adds no multiple of it.
    EXPECT_LT(rss.growth(), 80 * kMiB);
}

} // namespace

} // namespace host_load_tests
