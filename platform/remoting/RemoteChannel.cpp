/*
 * Carries a remote call as one HTTP POST over a kept connection and turns whatever goes wrong into
 * a ChannelError. A call gets the client id and the host's session token, is encoded, and is sent
 * over TLS or, through a proxy that allows it, as plain HTTP; a local event loop then feeds the
 * arriving bytes to a parser until the answer is complete. Without a CA file, the peer's
 * certificate must match the pin stored for the host before any request bytes leave. Pins and
 * tokens sit behind mutexes, while the socket and the busy flag belong to the channel, which runs
 * one call at a time.
 */
#include "platform/remoting/RemoteChannel.h"

#include "platform/remoting/Certificates.h"
#include "platform/remoting/ServiceInterface.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUuid>

#include <exception>
#include <optional>
#include <utility>

namespace remoting {

// ---- CertificatePins ----

namespace {
constexpr const char* kPinsGroup = "CertificatePins";
}

// Addresses are trimmed and lowercased here as in pin() and unpin(), so " Host.Example " and
// "host.example" share one entry. An address without a pin gives an empty string, which the
// channel reports as an unknown certificate rather than a mismatch.
QString CertificatePins::fingerprint(const QString& address) const
{
    QMutexLocker lock(&m_mutex);
    return m_pins.value(address.trimmed().toLower());
}

// Replaces an earlier pin of the same address. The fingerprint is normalized on the way in because
// the channel later compares it as an exact string with the one it computes.
void CertificatePins::pin(const QString& address, const QString& fingerprint)
{
    QMutexLocker lock(&m_mutex);
    m_pins.insert(address.trimmed().toLower(), normalizeFingerprint(fingerprint));
}

void CertificatePins::unpin(const QString& address)
{
    QMutexLocker lock(&m_mutex);
    m_pins.remove(address.trimmed().toLower());
}

QHash<QString, QString> CertificatePins::all() const
{
    QMutexLocker lock(&m_mutex);
    return m_pins;
}

// Replaces the whole set instead of merging: pins held in memory but absent from the settings are
// gone afterwards. The new table is built before the lock is taken, so other threads see either
// the old set or the new one, never a half-filled one.
void CertificatePins::load(QSettings& settings)
{
    settings.beginGroup(QLatin1String(kPinsGroup));
    QHash<QString, QString> pins;
    for (const QString& key : settings.childKeys()) {
        // Entries whose fingerprint normalizes to nothing are skipped; such an address then counts
        // as not pinned.
        const QString fp = normalizeFingerprint(settings.value(key).toString());
        if (!fp.isEmpty())
            pins.insert(key.trimmed().toLower(), fp);
    }
    settings.endGroup();
    QMutexLocker lock(&m_mutex);
    m_pins = pins;
}

void CertificatePins::save(QSettings& settings) const
{
    // Works on a copy, so the mutex is not held while the settings are written.
    const QHash<QString, QString> pins = all();
    settings.beginGroup(QLatin1String(kPinsGroup));
    // Clears the current group first; otherwise a pin removed by unpin() would stay in the
    // settings and return with the next load().
    settings.remove(QString());
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

// ---- ClientContext ----

ClientContext::ClientContext() : m_clientId(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

// The context shared by channels that are constructed without one of their own; they then send the
// same client id and share the session tokens per address.
ClientContext& ClientContext::instance()
{
    static ClientContext context;
    return context;
}

QString ClientContext::sessionToken(const QString& address) const
{
    QMutexLocker lock(&m_mutex);
    return m_tokens.value(address.toLower());
}

// An empty token removes the entry, so storing one is how a session is forgotten, both when the
// server ends it and when it no longer knows it.
void ClientContext::setSessionToken(const QString& address, const QString& token)
{
    QMutexLocker lock(&m_mutex);
    if (token.isEmpty())
        m_tokens.remove(address.toLower());
    else
        m_tokens.insert(address.toLower(), token);
}

// ---- Channel ----

namespace {

using Kind = ChannelError::Kind;

// Bounds the buffer only while the blank line that ends the head has not arrived; it sets no limit
// on the body.
constexpr qsizetype kMaxAnswerHead = 64 * 1024;

// Reads one HTTP/1.1 answer as its bytes arrive: the status, then a body framed by
// Content-Length, by chunks, or by the connection's end.
class AnswerReader {
public:
    // Done and Bad are final: feed() parses nothing further after either, so one reader serves
    // exactly one answer.
    enum class State { Head, Body, Done, Bad };

    // Both steps run in one call because the end of the head and the start of the body often
    // arrive together; readHead() moves the state to Body and the second test picks that up at
    // once.
    State feed(const QByteArray& bytes)
    {
        m_buffer += bytes;
        if (m_state == State::Head)
            readHead();
        if (m_state == State::Body)
            readBody();
        return m_state;
    }

    // The peer closed the connection: a body framed by that end is complete.
    State closed()
    {
        // A body with a known length or in chunks stays in state Body when the peer closes early,
        // so the caller sees a cut-off answer as a failure and not as a short but complete body.
        if (m_state == State::Body && m_length < 0 && !m_chunked) {
            m_body = m_buffer;
            m_buffer.clear();
            m_state = State::Done;
        }
        return m_state;
    }

    State state() const { return m_state; }
    bool started() const { return m_started; }
    int status() const { return m_status; }
    bool keepAlive() const { return m_keepAlive; }
    // Moves the body out, so it is meant to be called once, after Done.
    QByteArray takeBody() { return std::move(m_body); }

private:
    void readHead()
    {
        // Set by the very first byte, even before the head can be parsed. The channel repeats a
        // request only while this is false, since a server that has begun to answer has already
        // taken the request.
        if (!m_buffer.isEmpty())
            m_started = true;
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > kMaxAnswerHead)
                m_state = State::Bad;
            return;
        }
        // Splitting at '\n' leaves a '\r' at the end of the lines, which the trimming below
        // removes. "HTTP/1.1 200 OK" splits into three parts and gives status 200; a first line
        // without a numeric second part makes the answer Bad.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        if (statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1."))
            m_status = statusLine[1].toInt(&ok);
        if (!ok) {
            m_state = State::Bad;
            return;
        }
        // The version sets the default: 1.1 keeps the connection, 1.0 closes it. A Connection
        // header further down overrides it either way.
        m_keepAlive = statusLine[0] == "HTTP/1.1";
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                m_length = value.toLongLong(&ok);
                if (!ok || m_length < 0) {
                    m_state = State::Bad;
                    return;
                }
            } else if (name == "transfer-encoding") {
                m_chunked = value.toLower().contains("chunked");
            } else if (name == "connection") {
                const QByteArray v = value.toLower();
                if (v.contains("close"))
                    m_keepAlive = false;
                else if (v.contains("keep-alive"))
                    m_keepAlive = true;
            }
        }
        // Chunked framing wins over a Content-Length sent along with it. With neither, only the
        // close marks the end of the body, so the connection cannot serve another call.
        if (m_chunked)
            m_length = -1;
        else if (m_length < 0)
            m_keepAlive = false;  // the body ends with the connection
        // Drops the head and its four closing bytes, so the buffer now starts with the body and
        // m_pos, still 0, points at the first chunk's size line.
        m_buffer.remove(0, end + 4);
        m_state = State::Body;
    }

    void readBody()
    {
        if (!m_chunked) {
            // Nothing goes to m_body until the full length is there. A length of 0 completes at
            // once with an empty body, and bytes beyond the length are discarded.
            if (m_length >= 0 && m_buffer.size() >= m_length) {
                m_body = m_buffer.left(m_length);
                m_buffer.clear();
                m_state = State::Done;
            }
            return;
        }
        // For "5\r\nhello\r\n0\r\n\r\n" the first line end is at 1, so the chunk needs 1 + 2 + 5 +
        // 2 = 10 bytes; "hello" is taken from offset 3 and m_pos becomes 10. There the size is 0
        // with its line end at 11, and the empty line at 13 finishes the body.
        while (m_state == State::Body) {
            const qsizetype eol = m_buffer.indexOf("\r\n", m_pos);
            if (eol < 0)
                return;
            bool ok = false;
            // The size is hexadecimal and may be followed by extensions after a semicolon, which
            // are ignored: "1a;x" means 26 bytes.
            const QByteArray sizeText = m_buffer.mid(m_pos, eol - m_pos).split(';').first().trimmed();
            const qlonglong size = sizeText.toLongLong(&ok, 16);
            if (!ok || size < 0) {
                m_state = State::Bad;
                return;
            }
            if (size == 0) {
                // The last chunk; trailer fields, if any, end with an empty line.
                if (m_buffer.mid(eol + 2, 2) != "\r\n" && m_buffer.indexOf("\r\n\r\n", eol) < 0)
                    return;
                m_buffer.clear();
                m_state = State::Done;
                return;
            }
            // Waits for the chunk and its closing line break. m_pos has not moved, so the next
            // feed() reads the same size line again and nothing is appended twice.
            if (m_buffer.size() < eol + 2 + size + 2)
                return;
            m_body += m_buffer.mid(eol + 2, size);
            m_pos = eol + 2 + size + 2;
        }
    }

    QByteArray m_buffer;
    QByteArray m_body;
    State m_state = State::Head;
    bool m_started = false;
    int m_status = 0;
    // -1 means that no usable length is known: the body is chunked or runs until the connection
    // closes.
    qlonglong m_length = -1;
    bool m_chunked = false;
    bool m_keepAlive = true;
    qsizetype m_pos = 0;  // the next chunk's size line
};

// A host containing a colon is taken as an IPv6 literal and put in brackets, so that its own
// colons cannot be confused with the one before the port.
QByteArray authority(const QString& host, quint16 port)
{
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return (h + QLatin1Char(':') + QString::number(port)).toUtf8();
}

// The whole request in one write, so that it leaves in as few segments as its size needs.
QByteArray httpRequest(const ChannelSettings& s, const QString& host, const QByteArray& body, bool plainViaProxy)
{
    const QByteArray hostPort = authority(host, s.port);
    QByteArray out;
    out.reserve(body.size() + 256);
    out += "POST ";
    // A proxy that forwards plain HTTP needs the full URL to know the target. Through a tunnel or
    // directly, the server itself reads the request and the path is enough.
    out += plainViaProxy ? "http://" + hostPort + "/bin" : QByteArray("/bin");
    out += " HTTP/1.1\r\nHost: " + hostPort + "\r\n";
    out += "Content-Type: application/x-msgpack\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: keep-alive\r\n";
    // Only the plain route carries the proxy credentials in the request. For a tunnel they are
    // given to the socket's proxy setting instead, so they are not part of what the server
    // receives.
    if (plainViaProxy && s.proxyAuth)
        out += "Proxy-Authorization: Basic " + (s.proxyUser + QLatin1Char(':') + s.proxyPassword).toUtf8().toBase64()
               + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

// The SHA-256 of the certificate as 64 lowercase hex digits; stored pins have to be in the same
// form to match.
QString fingerprintOf(const QSslSocket& socket)
{
    return QString::fromLatin1(socket.peerCertificate().digest(QCryptographicHash::Sha256).toHex());
}

} // namespace

Channel::Channel(CertificatePins& pins, ClientContext* context, QObject* parent)
    : QObject(parent), m_pins(pins), m_context(context ? *context : ClientContext::instance())
{
}

Channel::~Channel() { dropConnection(); }

void Channel::setSettings(const ChannelSettings& settings)
{
    const ChannelSettings& o = m_settings;
    // Covers what decides where the connection goes and how it is secured. A change of the
    // time-out alone is not in the list, so it applies from the next call on and the kept
    // connection survives.
    const bool reconnect = o.host != settings.host || o.port != settings.port || o.route != settings.route
                           || o.proxyHost != settings.proxyHost || o.proxyPort != settings.proxyPort
                           || o.proxyAuth != settings.proxyAuth || o.proxyUser != settings.proxyUser
                           || o.proxyPassword != settings.proxyPassword || o.allowPlainHttp != settings.allowPlainHttp
                           || o.caFile != settings.caFile;
    m_settings = settings;
    if (settings.route == Route::HttpProxy && settings.allowPlainHttp
        && !(o.route == Route::HttpProxy && o.allowPlainHttp))
        qWarning("remoting: calls to %s go as plain HTTP through the proxy, unencrypted", qPrintable(settings.host));
    if (reconnect)
        disconnectAll();
}

// Goes through setSettings(), so an unchanged host and port leave the connection standing, while a
// new target drops it.
void Channel::setTarget(const QString& host, quint16 port)
{
    ChannelSettings s = m_settings;
    s.host = host;
    s.port = port;
    setSettings(s);
}

void Channel::disconnectAll()
{
    // A call in flight keeps its connection until it ends.
    if (m_busy) {
        m_resetPending = true;
        return;
    }
    m_resetPending = false;
    dropConnection();
}

void Channel::dropConnection()
{
    if (!m_socket)
        return;
    // Comes before abort() so that the signals abort() raises no longer reach handlers belonging
    // to this channel.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket.reset();
}

// Waits for the answer in a nested event loop, so other code on this thread can run and even
// re-enter the channel meanwhile. A second call is then refused as Busy instead of mixing its
// bytes into the first one's connection. Error answers leave here as exceptions; the caller gets
// back only a successful response.
Response Channel::call(Request request)
{
    // Taken at once: however this call ends, the work set for it is not left for a later one.
    const std::function<void()> meanwhile = std::exchange(m_meanwhile, {});
    // A copy, because the settings may be replaced while the call waits; the token in the answer
    // must be stored for the host that was actually asked.
    const QString host = m_settings.host;
    if (m_busy)
        throw ChannelError(Kind::Busy, QString::fromLatin1(kChannelBusyText)).withAddress(host);
    if (host.isEmpty())
        throw ChannelError(Kind::ConnectionFailed, QStringLiteral("no server address")).withAddress(host);
    // Set only after the Busy check has passed, so a refused call never reaches the guard below
    // and cannot clear the flag of the one still running.
    m_busy = true;
    const auto idle = qScopeGuard([this] {
        // Must be cleared before disconnectAll(), which would otherwise just postpone the reset
        // again and leave the old connection in use.
        m_busy = false;
        if (m_resetPending)
            disconnectAll();
    });

    if (request.library.isEmpty())
        request.library = QString::fromLatin1(kLibraryName);
    request.clientId = m_context.clientId();
    request.session = m_context.sessionToken(host);

    Response response = callOnce(encodeRequest(request), host, meanwhile);
    // Stored before the error check, so a token sent with an error answer counts too. An answer
    // that carries an empty token logs the client out; one without the field leaves the stored
    // token as it is.
    if (response.session)
        m_context.setSessionToken(host, *response.session);
    if (response.isError()) {
        if (response.errorClass == QLatin1String(errorclass::SessionNotFound)) {
            // Forgets the dead token, so the next call goes out without it and a new login can
            // start cleanly.
            m_context.setSessionToken(host, QString());
            throw ChannelError(Kind::SessionNotFound, response.errorMessage, response.errorClass).withAddress(host);
        }
        throw ChannelError(Kind::ServerException, response.errorMessage, response.errorClass).withAddress(host);
    }
    return response;
}

// Sends one encoded request and waits for its answer, on the kept connection if it is usable and
// otherwise on a new one. At most two attempts are made: the second only when a kept connection
// turns out to be dead before the answer begins.
Response Channel::callOnce(const QByteArray& body, const QString& host, const std::function<void()>& meanwhile)
{
    // Fixed for the whole call, both attempts included, even if setSettings() runs while the event
    // loop is spinning.
    const ChannelSettings s = m_settings;
    const bool viaProxy = s.route == Route::HttpProxy;
    const bool plain = viaProxy && s.allowPlainHttp;
    const QByteArray request = httpRequest(s, host, body, plain);

    QList<QSslCertificate> cas;
    if (!plain && !s.caFile.isEmpty()) {
        // Read before connecting: a CA file without certificates fails the call instead of falling
        // back to the pin check.
        cas = QSslCertificate::fromPath(s.caFile, QSsl::Pem);
        if (cas.isEmpty())
            throw ChannelError(Kind::TlsFailure, QStringLiteral("CA file %1 holds no certificate").arg(s.caFile))
                .withAddress(host);
    }

    // The time-out covers the whole call: connecting, the handshake, sending and the answer.
    QElapsedTimer clock;
    clock.start();
    const int timeoutMs = std::max(1, s.timeoutMs);

    std::exception_ptr meanwhileFailure;
    for (int attempt = 0;; ++attempt) {
        // Bytes no call asked for mean the connection is out of step: a new one.
        const bool reused = m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0;
        if (!reused) {
            dropConnection();
            if (plain) {
                m_socket = std::make_unique<QTcpSocket>();
            } else {
                auto tls = std::make_unique<QSslSocket>();
                QSslConfiguration config = QSslConfiguration::defaultConfiguration();
                if (!cas.isEmpty()) {
                    config.setCaCertificates(cas);
                    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
                } else {
                    // The pinned fingerprint decides, checked when the handshake is done.
                    config.setPeerVerifyMode(QSslSocket::VerifyNone);
                }
                tls->setSslConfiguration(config);
                m_socket = std::move(tls);
            }
            // The plain route gets no proxy setting because the socket connects to the proxy
            // itself and the request names the target. Setting NoProxy explicitly also keeps an
            // application-wide proxy from applying to direct connections.
            m_socket->setProxy(viaProxy && !plain ? QNetworkProxy(QNetworkProxy::HttpProxy, s.proxyHost, s.proxyPort,
                                                                  s.proxyAuth ? s.proxyUser : QString(),
                                                                  s.proxyAuth ? s.proxyPassword : QString())
                                                  : QNetworkProxy(QNetworkProxy::NoProxy));
        }
        QTcpSocket* socket = m_socket.get();
        // The cast holds because the kind of socket follows from the route and allowPlainHttp, and
        // changing either makes setSettings() drop the connection. A new setting that affects this
        // choice must be added to that comparison as well.
        QSslSocket* tls = plain ? nullptr : static_cast<QSslSocket*>(socket);

        std::optional<ChannelError> trustFailure;
        QStringList sslErrorTexts;
        bool timedOut = false;
        bool connected = reused;  // the TCP connection stands (through the proxy: the tunnel)
        bool ready = reused;      // and the handshake is done: the request may go
        bool failed = false;
        bool closed = false;
        AnswerReader answer;
        QEventLoop loop;

        // A connection is trusted once per handshake; a kept one again on every call, since the
        // pin may have changed meanwhile.
        auto checkPin = [&]() -> bool {
            // With a CA file the handshake has already verified the chain and the host, so the pin
            // is not consulted.
            if (!tls || !s.caFile.isEmpty())
                return true;
            const QString actual = fingerprintOf(*tls);
            const QString pinned = m_pins.fingerprint(host);
            if (pinned == actual)
                return true;
            trustFailure.emplace(pinned.isEmpty() ? Kind::UnknownCertificate : Kind::CertificateMismatch,
                                 pinned.isEmpty() ? QStringLiteral("the certificate of %1 is not trusted yet").arg(host)
                                                  : QStringLiteral("the certificate of %1 differs from the pinned one")
                                                        .arg(host));
            trustFailure->withAddress(host).withFingerprint(actual);
            return false;
        };
        auto send = [&] {
            ready = true;
            if (!checkPin()) {
                loop.quit();
                return;
            }
            socket->write(request);
        };

        QList<QMetaObject::Connection> links;
        // The handlers capture this attempt's locals by reference while the socket may outlive
        // them. The guard is declared after the captured locals and so runs before they are
        // destroyed, on return, retry and exception alike.
        const auto unlink = qScopeGuard([&links] {
            for (const QMetaObject::Connection& c : links)
                QObject::disconnect(c);
        });
        links << connect(socket, &QAbstractSocket::connected, this, [&] {
            connected = true;
            // Nagle's wait on a request of several segments, against the server's delayed
            // acknowledgement, costs tens of milliseconds a call.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
            if (!tls)
                send();
        });
        if (tls) {
            links << connect(tls, &QSslSocket::encrypted, this, send);
            // Only collects the texts for the error message. The errors are not ignored, so with a
            // CA file the handshake still fails.
            links << connect(tls, &QSslSocket::sslErrors, this, [&](const QList<QSslError>& errors) {
                for (const QSslError& e : errors)
                    sslErrorTexts.append(e.errorString());
            });
        }
        links << connect(socket, &QIODevice::readyRead, this, [&] {
            const AnswerReader::State state = answer.feed(socket->readAll());
            if (state == AnswerReader::State::Done || state == AnswerReader::State::Bad)
                loop.quit();
        });
        links << connect(socket, &QAbstractSocket::errorOccurred, this, [&](QAbstractSocket::SocketError) {
            failed = true;
            loop.quit();
        });
        links << connect(socket, &QAbstractSocket::disconnected, this, [&] {
            closed = true;
            loop.quit();
        });
        QTimer timer;
        timer.setSingleShot(true);
        links << connect(&timer, &QTimer::timeout, this, [&] {
            // The answer may have come while other work held the thread past the time-out.
            const AnswerReader::State state = answer.state();
            if (state == AnswerReader::State::Done || state == AnswerReader::State::Bad)
                return;
            timedOut = true;
            loop.quit();
        });
        // The second attempt gets only what is left: with 5000 ms and 1200 ms already spent, it
        // waits 3800 ms. The minimum of 1 keeps a used-up budget from becoming a negative
        // interval.
        timer.start(std::max(1, timeoutMs - int(clock.elapsed())));

        if (reused)
            send();
        else if (tls)
            tls->connectToHostEncrypted(host, s.port);
        else
            socket->connectToHost(s.proxyHost, s.proxyPort);

        // Tested before each loop run, because a quit() issued while the loop is not running has
        // no effect. A pin failure on a kept connection, or an answer that arrives during the
        // other work, would otherwise leave the loop waiting for an event that has already passed.
        auto waiting = [&] {
            if (trustFailure || timedOut)
                return false;
            const AnswerReader::State state = answer.state();
            if (state == AnswerReader::State::Done || state == AnswerReader::State::Bad)
                return false;
            return !failed && !closed;
        };
        // The request is out on a kept connection: the other work goes on meanwhile. Its events
        // and this call's are handled by whichever loop runs.
        if (meanwhile && attempt == 0 && reused && !trustFailure) {
            // write() only buffers; without the flush the request could stay in this process until
            // the other work returns to an event loop.
            socket->flush();
            try {
                meanwhile();
            } catch (...) {
                // Held back so that the answer is still read and the connection stays in step. It
                // is rethrown only once the exchange has succeeded; a failure of the call itself
                // takes precedence.
                meanwhileFailure = std::current_exception();
            }
        }
        while (waiting())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        timer.stop();
        // Bytes that came with the close.
        if (socket->bytesAvailable() > 0)
            answer.feed(socket->readAll());
        if ((closed || failed) && answer.state() == AnswerReader::State::Body)
            answer.closed();

        if (trustFailure) {
            // Nothing was sent. A certificate seen for the first time keeps its connection for the
            // call the user's answer allows, which checks the pin again before it sends: one
            // handshake instead of two at a county's first contact.
            if (trustFailure->kind() != Kind::UnknownCertificate)
                dropConnection();
            throw *trustFailure;
        }
        if (timedOut) {
            // A late answer on this connection would otherwise be read as the reply to the next
            // call.
            dropConnection();
            throw ChannelError(Kind::Timeout, QStringLiteral("no answer from %1 within %2 ms").arg(host).arg(s.timeoutMs))
                .withAddress(host);
        }
        if (answer.state() == AnswerReader::State::Bad) {
            dropConnection();
            throw ChannelError(Kind::BadAnswer, QStringLiteral("%1 did not answer in HTTP").arg(host)).withAddress(host);
        }
        if (answer.state() != AnswerReader::State::Done) {
            // A kept connection the server closed while it was idle: once more on a new one.
            if (reused && !answer.started() && attempt == 0) {
                // The second pass cannot reuse anything and has attempt 1, so neither another
                // retry nor a second run of the other work follows.
                dropConnection();
                continue;
            }
            // The text and the error code are read while the socket still exists; dropConnection()
            // below destroys it.
            QString text = socket->errorString();
            if (!sslErrorTexts.isEmpty())
                text += QStringLiteral(" (") + sslErrorTexts.join(QStringLiteral("; ")) + QLatin1Char(')');
            const QAbstractSocket::SocketError error = socket->error();
            // Before the tunnel stands, a failure is the proxy's: unreachable, credentials
            // refused, port not allowed, server not reachable from the proxy.
            const bool proxyRefused = viaProxy && !connected;
            // The proxy case is tested first because no handshake with the server can have begun
            // without the tunnel. A peer that hangs up after connecting but before the handshake
            // completes counts as a TLS failure, even though the socket reports only a closed
            // connection.
            const Kind kind = proxyRefused ? Kind::ProxyFailure
                              : (error == QAbstractSocket::SslHandshakeFailedError
                                 || error == QAbstractSocket::SslInternalError
                                 || error == QAbstractSocket::SslInvalidUserDataError || (tls && !ready && connected))
                                  ? Kind::TlsFailure
                                  : Kind::ConnectionFailed;
            dropConnection();
            throw ChannelError(kind, text).withAddress(host);
        }

        const int status = answer.status();
        const QByteArray bytes = answer.takeBody();
        // Done before decoding, so whichever exception follows, a connection the server is closing
        // is not kept for the next call.
        if (!answer.keepAlive() || closed || failed)
            dropConnection();

        // An error status may still carry an error answer (the body cap does).
        std::optional<Response> decoded;
        try {
            decoded = decodeResponse(bytes);
        } catch (const MessageError& e) {
            // With any other status an undecodable body is expected, such as a proxy's HTML page,
            // and the status checks below report it.
            if (status == 200)
                throw ChannelError(Kind::BadAnswer,
                                   QStringLiteral("unreadable answer from %1: %2").arg(host, QString::fromUtf8(e.what())))
                    .withAddress(host);
        }
        if (viaProxy && status == 407)
            throw ChannelError(Kind::ProxyFailure, QStringLiteral("the proxy requires other credentials")).withAddress(host);
        if (status != 200 && !(decoded && decoded->isError()))
            throw ChannelError(Kind::HttpError, QStringLiteral("HTTP %1 from %2").arg(status).arg(host))
                .withAddress(host)
                .withHttpStatus(status);
        if (meanwhileFailure)
            std::rethrow_exception(meanwhileFailure);
        // Holds a value here: with status 200 an unreadable body has already thrown, and another
        // status gets this far only with a decoded error answer, which call() turns into an
        // exception.
        return *decoded;
    }
}

} // namespace remoting
