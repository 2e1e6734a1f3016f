#pragma once
// The server end of the road: answers POST "/bin" over HTTP/1.1 with TLS (or plain HTTP when
// explicitly configured). Connections are served by the worker threads without blocking: a
// thread reads, and runs a request only once it is complete, so idle and slow peers cost a
// socket and a little memory, never a worker.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace remoting {

// The peer as the connection shows it; nothing is taken from request headers.
struct PeerInfo {
    QString address;
    quint16 port = 0;
    bool tls = true;
};

using RequestHandler = std::function<QByteArray(const QByteArray& request, const PeerInfo& peer)>;
// Asked once when a body grows beyond HostSettings::maxAnonymousBytes, with the bytes read so
// far: may this request go on up to maxPayloadBytes (a signed-in caller)? No gate: it may.
using BodyGate = std::function<bool(QByteArrayView prefix, const PeerInfo& peer)>;
// Whether a complete request runs on the slow lane (HostSettings::slowLaneThreads) instead of
// the workers: work that holds a core and much memory for long (a password check) then never
// makes the other calls wait.
using LaneSelector = std::function<bool(QByteArrayView request)>;

struct HostSettings {
    QString bindAddress = QStringLiteral("0.0.0.0");
    quint16 port = 212;            // 0 picks a free port (tests)
    int secondPort = -1;           // a second listener on the same pool (the proxy route); -1: none
    bool tls = true;               // plain HTTP only when set to false on purpose
    QString certificateFile;       // PEM
    QString privateKeyFile;        // PEM
    qsizetype maxPayloadBytes = 64 * 1024 * 1024;  // larger bodies get a "message too large" answer
    qsizetype maxAnonymousBytes = 32 * 1024;       // the cap while the body gate has not let a body on
    int maxHeadBytes = 16 * 1024;  // request line and header fields; beyond: 431
    int maxHeadFields = 64;
    int headTimeoutSeconds = 5;    // TLS handshake, and a request head once its first byte came
    int idleTimeoutSeconds = 15;   // a keep-alive connection waiting for its next request
    int readTimeoutSeconds = 30;   // between two reads of a body
    int writeTimeoutSeconds = 30;
    int maxConnections = 8192;     // in total (also kept below the process's file limit)
    int maxConnectionsPerAddress = 256;
    int workerThreads = 0;         // requests at once (their threads also do the I/O); 0: one per core the process may run on
    int slowLaneThreads = 0;       // threads of the slow lane; 0: no lane, every request on the workers
};

class ServerHost {
public:
    // The handler runs on worker threads, several at once; it must not throw.
    ServerHost(HostSettings settings, RequestHandler handler, BodyGate gate = {}, LaneSelector slow = {});
    ~ServerHost();  // stops
    ServerHost(const ServerHost&) = delete;
    ServerHost& operator=(const ServerHost&) = delete;

    // Binds and starts serving; AppError when it cannot.
    void start();
    void stop();
    bool isRunning() const;
    // Every worker thread, of the slow lane too, runs the job once before its next request (at
    // once when idle): what each would otherwise make on its first request.
    void prepareThreads(const std::function<void()>& job);
    // The bound ports (the picked ones when the settings asked for 0); secondPort() is 0 without one.
    quint16 port() const;
    quint16 secondPort() const;
    // Connections open now.
    int connectionCount() const;
    // Whether a call (a request off the slow lane) runs now or ended within the last `within`:
    // the slow lane's long work makes way for calls while they come.
    bool callsUnderWay(std::chrono::milliseconds within) const;

    // The answer for a body beyond the cap (encoded error response).
    static QByteArray tooLargeAnswer();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The cores this process may run on (its CPU affinity), at least one.
int usableCores();

} // namespace remoting
