#include "platform/remoting/WireClient.h"

#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/SessionStore.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace remoting {

namespace {

constexpr qsizetype kJoinedRequestBytes = 256 * 1024;
// The room first made for the rest of an answer's body beyond what came with its head.
constexpr qsizetype kReadRoom = 1024 * 1024;

SSL_CTX* clientContext()
{
    static SSL_CTX* ctx = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
        return c;
    }();
    return ctx;
}

} // namespace

struct WireConnection::Impl {
    QString host;
    quint16 port = 0;
    bool tls = true;
    QString source;
    int fd = -1;
    SSL* ssl = nullptr;
    QByteArray pending;  // read beyond the last answer
    bool used = false;   // an answer came over this connection already
};

WireConnection::WireConnection(QString host, quint16 port, bool tls, QString sourceAddress) : d(std::make_unique<Impl>())
{
    d->host = std::move(host);
    d->port = port;
    d->tls = tls;
    d->source = std::move(sourceAddress);
}

WireConnection::~WireConnection()
{
    close();
}

bool WireConnection::isOpen() const
{
    return d->fd >= 0;
}

void WireConnection::close()
{
    if (d->ssl) {
        SSL_free(d->ssl);
        d->ssl = nullptr;
    }
    if (d->fd >= 0) {
        ::close(d->fd);
        d->fd = -1;
    }
    d->pending.clear();
    d->used = false;
}

bool WireConnection::open()
{
    close();
    d->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d->fd < 0)
        return false;
    const int yes = 1;
    setsockopt(d->fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (!d->source.isEmpty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, d->source.toLatin1().constData(), &local.sin_addr);
        if (::bind(d->fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            return close(), false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(d->port);
    if (inet_pton(AF_INET, d->host.toLatin1().constData(), &to.sin_addr) != 1 ||
        ::connect(d->fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return close(), false;
    if (d->tls) {
        d->ssl = SSL_new(clientContext());
        SSL_set_fd(d->ssl, d->fd);
        if (SSL_connect(d->ssl) != 1)
            return close(), false;
    }
    fcntl(d->fd, F_SETFL, fcntl(d->fd, F_GETFL) | O_NONBLOCK);
    return true;
}

namespace {

// Waits until the socket is ready for events, up to timeoutMs (-1: no limit); false past the time.
bool waitFor(int fd, short events, int timeoutMs)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, timeoutMs);
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

int millisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    return static_cast<int>(std::max<qint64>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
}

} // namespace

// The socket does not block once the connection is open: a read or write is tried first and the
// socket polled only when it would wait, so that an answer already there costs one system call.
bool WireConnection::send(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (isOpen() && done < bytes.size()) {
        const int chunk = static_cast<int>(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        short wait = POLLOUT;
        if (d->ssl) {
            const int n = SSL_write(d->ssl, bytes.data() + done, chunk);
            if (n > 0) {
                done += n;
                continue;
            }
            const int error = SSL_get_error(d->ssl, n);
            if (error == SSL_ERROR_WANT_READ)
                wait = POLLIN;
            else if (error != SSL_ERROR_WANT_WRITE)
                return false;
        } else {
            const ssize_t n = ::send(d->fd, bytes.data() + done, static_cast<size_t>(chunk), MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
        }
        if (!waitFor(d->fd, wait, -1))
            return false;
    }
    return isOpen();
}

bool WireConnection::readable(int timeoutMs)
{
    if (!isOpen())
        return false;
    if (!d->pending.isEmpty())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (d->ssl) {
            if (SSL_pending(d->ssl) > 0)
                return true;
            // TLS records without data (session tickets after the handshake) wake the socket too.
            char c;
            const int n = SSL_peek(d->ssl, &c, 1);
            if (n > 0 || SSL_get_error(d->ssl, n) != SSL_ERROR_WANT_READ)
                return true;  // data, or the close
        } else {
            char c;
            const ssize_t n = ::recv(d->fd, &c, 1, MSG_PEEK);
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return true;  // data, or the close
        }
        const int left = millisecondsLeft(deadline);
        if (!waitFor(d->fd, POLLIN, left) || left == 0)
            return false;
    }
}

int WireConnection::readSome(char* into, int size, int timeoutMs)
{
    if (!isOpen())
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        short wait = POLLIN;
        if (d->ssl) {
            const int n = SSL_read(d->ssl, into, size);
            if (n > 0)
                return n;
            const int error = SSL_get_error(d->ssl, n);
            if (error == SSL_ERROR_WANT_WRITE)
                wait = POLLOUT;
            else if (error != SSL_ERROR_WANT_READ)
                return -1;
        } else {
            const ssize_t n = ::recv(d->fd, into, static_cast<size_t>(size), 0);
            if (n > 0)
                return static_cast<int>(n);
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return -1;
        }
        const int left = millisecondsLeft(deadline);
        if (!waitFor(d->fd, wait, left))
            return -1;
    }
}

WireConnection::Answer WireConnection::readAnswer(int timeoutMs)
{
    Answer answer;
    QByteArray& in = d->pending;
    char buf[64 * 1024];
    qsizetype headEnd = -1;
    while ((headEnd = in.indexOf("\r\n\r\n")) < 0) {
        const int n = readSome(buf, sizeof buf, timeoutMs);
        if (n < 0)
            return close(), answer;
        in.append(buf, n);
    }
    const QList<QByteArray> lines = in.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "content-length")
            length = std::max<qsizetype>(0, value.toLongLong());
        else if (name == "connection" && value == "close")
            answer.keepAlive = false;
    }
    const qsizetype bodyAt = headEnd + 4;
    if (in.size() - bodyAt >= length) {
        answer.body = in.mid(bodyAt, length);
        in.remove(0, bodyAt + length);
    } else {
        // The rest of the body is read straight into its place: no copy of it on the way. The
        // room grows with what arrives, whatever length the head claims.
        QByteArray& body = answer.body;
        qsizetype got = in.size() - bodyAt;
        body.resize(std::min(length, got + kReadRoom));
        std::memcpy(body.data(), in.constData() + bodyAt, static_cast<size_t>(got));
        in.clear();
        while (got < length) {
            if (got == body.size())
                body.resize(std::min(length, 2 * got));
            const int n = readSome(body.data() + got, static_cast<int>(std::min<qsizetype>(body.size() - got, 1 << 30)), timeoutMs);
            if (n < 0) {
                answer.body.clear();
                return close(), answer;
            }
            got += n;
        }
    }
    answer.status = statusLine.value(1).toInt();
    d->used = true;
    if (!answer.keepAlive)
        close();
    return answer;
}

WireConnection::Answer WireConnection::post(QByteArrayView body)
{
    QByteArray head = QStringLiteral("POST /bin HTTP/1.1\r\nHost: %1:%2\r\nContent-Type: application/x-msgpack\r\n"
                                     "Content-Length: %3\r\n\r\n")
                          .arg(d->host)
                          .arg(d->port)
                          .arg(body.size())
                          .toLatin1();
    // A call's request goes in one write: one record and one segment, so that the server is woken
    // once with all of it rather than for the head and again for the body. A large body is not
    // copied for that.
    if (body.size() <= kJoinedRequestBytes) {
        head.append(body);
        body = {};
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A reused connection with something to read before a request was closed by the server.
        const bool reused = isOpen() && d->used;
        if (reused && d->pending.isEmpty() && readable(0))
            close();
        if (!isOpen() && !open())
            return {};
        const bool fresh = !d->used;
        if (send(head) && (body.isEmpty() || send(body))) {
            Answer a = readAnswer();
            if (a.status != 0 || fresh)
                return a;
        } else if (fresh) {
            return {};
        }
        close();  // the server had closed the idle connection: once more on a new one
    }
    return {};
}

WireClient::WireClient(const QString& host, quint16 port, const QString& sourceAddress)
    : clientId(QStringLiteral("wire-") + randomToken(16)), connection(host, port, true, sourceAddress)
{
}

Response WireClient::call(const QString& service, const QString& operation, ParamList params)
{
    Request r;
    r.library = QLatin1String(kLibraryName);
    r.service = service;
    r.operation = operation;
    r.clientId = clientId;
    r.session = token;
    r.params = std::move(params);
    const WireConnection::Answer a = connection.post(encodeRequest(r));
    if (a.status == 0)
        throw std::runtime_error("request failed: no answer");
    Response answer = decodeResponse(a.body);
    if (answer.session)
        token = *answer.session;
    return answer;
}

} // namespace remoting
