#pragma once
// The client end of the road: a channel POSTs a request to "/bin" of one server over HTTPS,
// directly (port 212) or through an HTTP proxy with CONNECT (port 213), and waits for the answer
// in a nested event loop that leaves user input alone. One call at a time per channel, on one
// kept connection that sends without delay; while it waits, other work may run (another server's
// call on another channel), so two servers can work at once.
#include "platform/dataset/AppError.h"
#include "platform/remoting/RemoteMessage.h"

#include <QHash>
#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>

class QTcpSocket;
class QSettings;

namespace remoting {

inline constexpr quint16 kDirectPort = 212;
inline constexpr quint16 kProxyPort = 213;

// Why a call failed. The message is a plain technical text; callers translate by kind.
class ChannelError : public AppError {
public:
    enum class Kind {
        ConnectionFailed,     // refused, unreachable, name not resolved, connection dropped
        Timeout,              // no complete answer within the channel's time-out
        TlsFailure,           // handshake failed, or the certificate failed CA verification
        UnknownCertificate,   // no pin and no CA file for this address; nothing was sent. After the
                              // user accepts fingerprint(): pins.pin(address(), fingerprint()), retry
        CertificateMismatch,  // the server's certificate differs from the pinned one: fingerprint()
        ProxyFailure,         // the proxy refused the credentials or the tunnel (port not allowed,
                              // server not reachable from the proxy)
        HttpError,            // the server answered with an HTTP error and no message: httpStatus()
        BadAnswer,            // the answer could not be decoded or did not fit the operation
        ServerException,      // the server raised: errorClass() and message()
        SessionNotFound,      // the token is unknown or expired on the server (class SessionNotFound)
        Busy,                 // a call is already in flight on this channel
    };

    ChannelError(Kind kind, const QString& message, const QString& errorClass = QString())
        : AppError(message, errorClass), m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString address() const { return m_address; }           // the server's host
    QString fingerprint() const { return m_fingerprint; }    // the certificate kinds
    int httpStatus() const { return m_httpStatus; }          // HttpError

    ChannelError& withAddress(const QString& a) { m_address = a; return *this; }
    ChannelError& withFingerprint(const QString& f) { m_fingerprint = f; return *this; }
    ChannelError& withHttpStatus(int s) { m_httpStatus = s; return *this; }

private:
    Kind m_kind;
    QString m_address;
    QString m_fingerprint;
    int m_httpStatus = 0;
};

// The message of a second call on a busy channel.
inline constexpr const char* kChannelBusyText = "Channel is busy. Try again later.";

// Certificate fingerprints pinned per server address (host name or IP, without port).
class CertificatePins {
public:
    QString fingerprint(const QString& address) const;
    void pin(const QString& address, const QString& fingerprint);
    void unpin(const QString& address);
    QHash<QString, QString> all() const;

    // The pins live in the settings group "CertificatePins" (key: address, value: hex).
    void load(QSettings& settings);
    void save(QSettings& settings) const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_pins;
};

// What every channel of a run shares: the client identifier (one per run) and the session
// tokens the servers handed out, per server address.
class ClientContext {
public:
    ClientContext();
    static ClientContext& instance();

    QString clientId() const { return m_clientId; }
    QString sessionToken(const QString& address) const;
    void setSessionToken(const QString& address, const QString& token);  // empty clears

private:
    QString m_clientId;
    mutable QMutex m_mutex;
    QHash<QString, QString> m_tokens;
};

enum class Route {
    Direct,     // TLS to host:212
    HttpProxy,  // TLS to host:213 through an HTTP proxy (CONNECT)
};

struct ChannelSettings {
    QString host;
    quint16 port = kDirectPort;
    Route route = Route::Direct;
    QString proxyHost;
    quint16 proxyPort = 0;
    bool proxyAuth = false;
    QString proxyUser;
    QString proxyPassword;
    // Plain HTTP through the proxy: an explicit opt-in, warned about in the log at every use.
    bool allowPlainHttp = false;
    int timeoutMs = 120000;
    // Trust: a CA file verifies chain and host name; without one the pinned fingerprint decides.
    QString caFile;
};

class Channel : public QObject {
    Q_OBJECT
public:
    // pins and context must outlive the channel; context defaults to ClientContext::instance().
    explicit Channel(CertificatePins& pins, ClientContext* context = nullptr, QObject* parent = nullptr);
    ~Channel() override;

    // New settings take effect with the next call; a changed target or proxy drops open connections.
    void setSettings(const ChannelSettings& settings);
    const ChannelSettings& settings() const { return m_settings; }
    void setTarget(const QString& host, quint16 port);

    bool isBusy() const { return m_busy; }

    // Sends the request (library, client id and session token are filled in) and returns the
    // answer. Raises ChannelError; a server error answer becomes ServerException or SessionNotFound.
    Response call(Request request);

    // Work for the next call's wait: it runs once that call's request has gone out on a kept
    // connection, before its answer is read, and it must not use this channel. The next call drops
    // it whether it ran or not (a new connection, a certificate question, a failure before
    // sending): whoever set it runs it itself when it did not. What it throws is thrown by the
    // call once its own answer is read, so the connection stays in step; a call that fails
    // itself throws its own failure.
    void setMeanwhile(std::function<void()> work) { m_meanwhile = std::move(work); }

    // Drops open connections (the next call connects anew; during a call, once it has ended).
    void disconnectAll();

private:
    Response callOnce(const QByteArray& body, const QString& host, const std::function<void()>& meanwhile);
    void dropConnection();

    CertificatePins& m_pins;
    ClientContext& m_context;
    ChannelSettings m_settings;
    std::unique_ptr<QTcpSocket> m_socket;  // the kept connection (TLS, or plain to the proxy)
    bool m_busy = false;
    bool m_resetPending = false;  // disconnectAll() asked for while a call was in flight
    std::function<void()> m_meanwhile;
};

} // namespace remoting
