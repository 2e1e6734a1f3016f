#pragma once
// The server end of the road: answers POST "/bin" over HTTP/1.1 with TLS (or plain HTTP when
// explicitly configured), on its own listening thread with a pool of workers.
#include <QByteArray>
#include <QString>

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

struct HostSettings {
    QString bindAddress = QStringLiteral("0.0.0.0");
    quint16 port = 212;            // 0 picks a free port (tests)
    bool tls = true;               // plain HTTP only when set to false on purpose
    QString certificateFile;       // PEM
    QString privateKeyFile;        // PEM
    qsizetype maxPayloadBytes = 64 * 1024 * 1024;  // larger bodies get a "message too large" answer
    int readTimeoutSeconds = 30;
    int writeTimeoutSeconds = 30;
    int keepAliveSeconds = 30;
    int keepAliveMaxRequests = 1000;
    int workerThreads = 8;
};

class ServerHost {
public:
    // The handler runs on worker threads, several at once; it must not throw.
    ServerHost(HostSettings settings, RequestHandler handler);
    ~ServerHost();  // stops
    ServerHost(const ServerHost&) = delete;
    ServerHost& operator=(const ServerHost&) = delete;

    // Binds and starts serving on a thread of its own; AppError when it cannot.
    void start();
    void stop();
    bool isRunning() const;
    // The bound port (the picked one when the settings asked for 0).
    quint16 port() const;

    // The answer for a body beyond maxPayloadBytes (encoded error response).
    static QByteArray tooLargeAnswer();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace remoting
