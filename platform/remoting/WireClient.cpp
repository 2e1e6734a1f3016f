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

#include <chrono>
#include <stdexcept>

namespace remoting {

namespace {

constexpr qsizetype kJoinedRequestBytes = 256 * 1024;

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
    return true;
}

bool WireConnection::send(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (isOpen() && done < bytes.size()) {
        const int chunk = static_cast<int>(std::min<qsizetype>(bytes.size() - done, 1 << 20));
        const int n = d->ssl ? SSL_write(d->ssl, bytes.data() + done, chunk)
                             : static_cast<int>(::send(d->fd, bytes.data() + done, static_cast<size_t>(chunk), MSG_NOSIGNAL));
        if (n <= 0)
            return false;
        done += n;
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
        if (d->ssl && SSL_pending(d->ssl) > 0)
            return true;
        const auto left = std::max<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{d->fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            return false;
        if (!d->ssl)
            return true;
        // TLS records without data (session tickets after the handshake) wake the socket too.
        const int flags = fcntl(d->fd, F_GETFL);
        fcntl(d->fd, F_SETFL, flags | O_NONBLOCK);
        char c;
        const int n = SSL_peek(d->ssl, &c, 1);
        const int error = n > 0 ? SSL_ERROR_NONE : SSL_get_error(d->ssl, n);
        fcntl(d->fd, F_SETFL, flags);
        if (n > 0 || error != SSL_ERROR_WANT_READ)
            return true;  // data, or the close
        if (left == 0)
            return false;
    }
}

int WireConnection::readSome(char* into, int size, int timeoutMs)
{
    if (!readable(timeoutMs))
        return -1;
    const int n = d->ssl ? SSL_read(d->ssl, into, size) : static_cast<int>(::recv(d->fd, into, static_cast<size_t>(size), 0));
    return n > 0 ? n : -1;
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
            length = value.toLongLong();
        else if (name == "connection" && value == "close")
            answer.keepAlive = false;
    }
    in.remove(0, headEnd + 4);
    while (in.size() < length) {
        const int n = readSome(buf, sizeof buf, timeoutMs);
        if (n < 0)
            return close(), answer;
        in.append(buf, n);
    }
    answer.status = statusLine.value(1).toInt();
    answer.body = in.left(length);
    in.remove(0, length);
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
