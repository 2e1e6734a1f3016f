#include "platform/remoting/ServerHost.h"

#include "platform/dataset/AppError.h"
#include "platform/remoting/RemoteMessage.h"
#include "platform/remoting/ServiceInterface.h"
#include "platform/remoting/TlsStream.h"
#include "platform/remoting/WorkerPool.h"

#include <QDebug>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <csignal>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace remoting {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using beast::error_code;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// After a refusal the peer may still be sending; reading a little more before closing lets the
// answer arrive instead of being destroyed by a reset.
constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;
constexpr int kLingerSeconds = 2;
// The most a connection keeps of a request's body for the next one.
constexpr std::size_t kKeptBodyBytes = 4 * 1024;

// The head of an HTTP/1.1 answer of bodyBytes: the status line and its fields, at most
// kAnswerHeadRoom bytes (the longest reason phrase, the content type, a length of 20 digits and
// "Connection: close" fit), written into out.
std::size_t answerHead(char* out, http::status status, std::size_t bodyBytes, bool keepAlive)
{
    char* at = out;
    const auto put = [&at](std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    put("HTTP/1.1 ");
    at = std::to_chars(at, at + 3, static_cast<unsigned>(status)).ptr;
    put(" ");
    const beast::string_view reason = http::obsolete_reason(status);
    put(std::string_view(reason.data(), std::min<std::size_t>(reason.size(), 64)));
    put("\r\n");
    if (bodyBytes > 0)
        put("Content-Type: application/x-msgpack\r\n");
    if (!keepAlive)
        put("Connection: close\r\n");
    put("Content-Length: ");
    at = std::to_chars(at, at + 20, bodyBytes).ptr;
    put("\r\n\r\n");
    return static_cast<std::size_t>(at - out);
}

// A connection's handler. Each of a connection's steps follows the one before it, so asio may
// run what a step completes at once (a write taken whole, bytes already decrypted) on the same
// thread after it instead of waking another thread to take it over, which cost a thread switch
// and a cold cache at every step.
template <class F> struct Continued {
    F f;
    template <class... Args> void operator()(Args&&... args) { f(std::forward<Args>(args)...); }
    friend bool asio_handler_is_continuation(Continued*) { return true; }
};
template <class F> Continued<std::decay_t<F>> continued(F&& f)
{
    return {std::forward<F>(f)};
}

} // namespace

// Open connections, per address and in total; the excess is refused at accept.
class ConnectionLimits {
public:
    ConnectionLimits(int total, int perAddress) : m_total(total), m_perAddress(perAddress) {}
    bool admit(const std::string& address)
    {
        std::lock_guard lock(m_mutex);
        int& n = m_byAddress[address];
        if (m_open >= m_total || n >= m_perAddress) {
            if (n == 0)
                m_byAddress.erase(address);
            return false;
        }
        ++n;
        ++m_open;
        return true;
    }
    void release(const std::string& address)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_byAddress.find(address);
        if (it != m_byAddress.end() && --it->second <= 0)
            m_byAddress.erase(it);
        --m_open;
    }
    int open() const
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, int> m_byAddress;
    int m_open = 0;
    const int m_total;
    const int m_perAddress;
};

// A connection as the deadline sweep sees it.
class Deadlined {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~Deadlined() = default;
    // Ends the connection from the sweep's thread: its operation under way, or its next one,
    // fails on the connection's own thread, which then closes it.
    virtual void expireLater() = 0;

    void expiresAfter(std::chrono::seconds after)
    {
        m_deadline.store((Clock::now() + after).time_since_epoch().count(), std::memory_order_relaxed);
    }
    void expiresNever() { m_deadline.store(kNever, std::memory_order_relaxed); }
    bool expired(Clock::rep now) const { return m_deadline.load(std::memory_order_relaxed) <= now; }

private:
    static constexpr Clock::rep kNever = std::numeric_limits<Clock::rep>::max();
    std::atomic<Clock::rep> m_deadline{kNever};
};

// Every wait of every connection has a deadline, checked by one sweep a quarter of a second
// rather than by a timer per wait: arming and cancelling a timer for each read and write cost
// a system call or two each, several a request.
class DeadlineSweep {
public:
    static constexpr std::chrono::milliseconds kPeriod{250};

    void add(Deadlined* c, std::weak_ptr<Deadlined> alive)
    {
        std::lock_guard lock(m_mutex);
        m_open.emplace(c, std::move(alive));
    }
    void remove(Deadlined* c)
    {
        std::lock_guard lock(m_mutex);
        m_open.erase(c);
    }
    void sweep()
    {
        const auto now = Deadlined::Clock::now().time_since_epoch().count();
        // Held beyond the lock: the last reference may go here, and the connection's end
        // takes the lock.
        std::vector<std::shared_ptr<Deadlined>> expired;
        {
            std::lock_guard lock(m_mutex);
            for (auto& [c, alive] : m_open)
                if (c->expired(now))
                    if (auto held = alive.lock())
                        expired.push_back(std::move(held));
        }
        for (const auto& c : expired)
            c->expireLater();
    }

private:
    std::mutex m_mutex;
    std::unordered_map<Deadlined*, std::weak_ptr<Deadlined>> m_open;
};

// What the connections share with the host.
struct HostCore {
    HostSettings settings;
    RequestHandler handler;
    BodyGate gate;
    LaneSelector slow;
    std::unique_ptr<asio::io_context> io;
    std::unique_ptr<WorkerPool> slowLane;
    std::optional<ssl::context> tls;
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    // They read, parse and write, and run each complete request themselves: handing it to
    // another thread and its answer back cost two wake-ups a call.
    std::vector<std::thread> threads;
    std::unique_ptr<ConnectionLimits> limits;
    DeadlineSweep deadlines;
    std::unique_ptr<asio::steady_timer> sweeper;
    std::atomic<bool> running{false};
    quint16 ports[2] = {0, 0};
    // Calls running on the serving threads, and when the last one ended (steady clock, ns).
    std::atomic<int> callsRunning{0};
    std::atomic<std::int64_t> lastCallEnded{0};
    // What prepareThreads asked every serving thread to run once (see prepareThread).
    std::mutex prepareMutex;
    std::shared_ptr<const std::function<void()>> prepare;
    std::atomic<unsigned> prepareGeneration{0};

    void accept(tcp::acceptor& acceptor);
    void serve(tcp::socket socket);
    void sweepLater();
    void prepareThread();
};

struct ServerHost::Impl : HostCore {};

namespace {

// One connection: the TLS handshake, then requests one after another (keep-alive). Every wait
// has a deadline; a complete request goes to the worker pool, whose thread writes its answer.
template <class Stream> class Connection : public Deadlined, public std::enable_shared_from_this<Connection<Stream>> {
public:
    template <class... Args>
    Connection(HostCore& host, std::string address, quint16 port, Args&&... args)
        : m_host(host), m_stream(std::forward<Args>(args)...), m_address(std::move(address)),
          m_buffer(static_cast<std::size_t>(host.settings.maxHeadBytes) + kReadChunk)
    {
        m_peer = PeerInfo{QString::fromStdString(m_address), port, host.settings.tls};
    }
    ~Connection() override
    {
        m_host.deadlines.remove(this);
        m_host.limits->release(m_address);
    }

    // A connection's handlers follow one another (one operation at a time), so they need no strand;
    // only the sweep reaches it from another thread. Shutting the socket down is safe beside the
    // connection's own work, and the lock keeps its descriptor from being closed (and reused by
    // another connection) meanwhile.
    void expireLater() override
    {
        expiresNever();  // once
        std::lock_guard lock(m_closing);
        if (lowest().is_open())
            ::shutdown(lowest().native_handle(), SHUT_RDWR);
    }

    void start()
    {
        m_host.deadlines.add(this, this->shared_from_this());
        if constexpr (std::is_same_v<Stream, tcp::socket>) {
            awaitRequest(true);
        } else {
            expiresAfter(seconds(m_host.settings.headTimeoutSeconds));
            m_stream.async_handshake(ssl::stream_base::server, continued([self = this->shared_from_this()](error_code ec) {
                if (ec)
                    return self->close();
                self->awaitRequest(true);
            }));
        }
    }

private:
    static std::chrono::seconds seconds(int n) { return std::chrono::seconds(std::max(1, n)); }
    tcp::socket& lowest() { return beast::get_lowest_layer(m_stream); }

    // The first request must start within the head time; later ones within the idle time.
    void awaitRequest(bool first)
    {
        const HostSettings& s = m_host.settings;
        m_parser.emplace();
        m_parser->get().body().swap(m_body);
        m_parser->header_limit(static_cast<std::uint32_t>(std::max(1024, s.maxHeadBytes)));
        m_parser->body_limit(static_cast<std::uint64_t>(s.maxPayloadBytes));
        // The head alone first: it is checked before any of the body is taken.
        m_parser->eager(false);
        m_gated = false;
        m_headTimed = false;
        if (m_buffer.size() > 0)
            return parse();
        expiresAfter(seconds(first ? s.headTimeoutSeconds : s.idleTimeoutSeconds));
        readMore(4096);
    }

    // The request is parsed here from what has been read, and more is read only when the parser
    // needs it: a request that came whole is run without another turn of the event loop.
    void parse()
    {
        const HostSettings& s = m_host.settings;
        while (m_buffer.size() > 0) {
            const bool hadHead = m_parser->is_header_done();
            error_code ec;
            const std::size_t used = m_parser->put(m_buffer.data(), ec);
            m_buffer.consume(used);
            if (ec == http::error::need_more)
                break;
            if (ec == http::error::header_limit)
                return refuse(http::status::request_header_fields_too_large, {});
            if (ec == http::error::body_limit)  // declared beyond the cap, or grown beyond it
                return refuse(http::status::payload_too_large, ServerHost::tooLargeAnswer());
            if (ec)
                return close();
            if (!hadHead && m_parser->is_header_done() && !headAllowed())
                return;
            if (m_parser->is_header_done() && !bodyAllowed())
                return;
            if (m_parser->is_done())
                return dispatch();
            if (used == 0)
                break;
        }
        if (!m_parser->is_header_done()) {
            // The head must be complete within the head time once its first byte came.
            if (!m_headTimed && m_parser->got_some()) {
                m_headTimed = true;
                expiresAfter(seconds(s.headTimeoutSeconds));
            }
        } else {
            expiresAfter(seconds(s.readTimeoutSeconds));
        }
        if (m_buffer.size() >= m_buffer.max_size()) {
            if (!m_parser->is_header_done())
                return refuse(http::status::request_header_fields_too_large, {});
            return close();
        }
        readMore(beast::read_size(m_buffer, kReadChunk));
    }

    void readMore(std::size_t size)
    {
        m_stream.async_read_some(m_buffer.prepare(size), continued([self = this->shared_from_this()](error_code ec, std::size_t n) {
            self->m_buffer.commit(n);
            if (ec)
                return self->close();
            self->parse();
        }));
    }

    // The head's own bounds and what it asks for; false when refused.
    bool headAllowed()
    {
        const auto& head = m_parser->get();
        if (std::distance(head.begin(), head.end()) > m_host.settings.maxHeadFields) {
            refuse(http::status::request_header_fields_too_large, {});
            return false;
        }
        if (head.method() != http::verb::post || head.target() != "/bin") {
            refuse(http::status::not_found, {});
            return false;
        }
        return true;
    }

    // A body beyond the anonymous cap goes on only when the gate lets it; false when refused.
    bool bodyAllowed()
    {
        const std::string& body = m_parser->get().body();
        if (m_gated || static_cast<qsizetype>(body.size()) <= m_host.settings.maxAnonymousBytes)
            return true;
        m_gated = true;
        if (m_host.gate && !m_host.gate(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())), m_peer)) {
            refuse(http::status::payload_too_large, ServerHost::tooLargeAnswer());
            return false;
        }
        return true;
    }

    // The body stays here until the answer is written: the handler reads it without a copy.
    // A request runs on the thread that read it; only the slow lane's go to a pool of their own,
    // and their answers come back to the connection's executor to be written.
    void dispatch()
    {
        expiresNever();
        m_keepAlive = m_parser->get().keep_alive();
        m_body = std::move(m_parser->get().body());
        m_parser.reset();
        const QByteArrayView request(m_body.data(), static_cast<qsizetype>(m_body.size()));
        if (m_host.slowLane && m_host.slow(request)) {
            m_host.slowLane->post([self = this->shared_from_this()] {
                int status = 200;
                QByteArray answer = self->handle(status);
                asio::post(self->lowest().get_executor(), [self, status, answer = std::move(answer)]() mutable {
                    self->write(static_cast<http::status>(status), std::move(answer), self->m_keepAlive);
                });
            });
            return;
        }
        m_host.prepareThread();
        int status = 200;
        m_host.callsRunning.fetch_add(1, std::memory_order_relaxed);
        QByteArray answer = handle(status);
        m_host.lastCallEnded.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        m_host.callsRunning.fetch_sub(1, std::memory_order_relaxed);
        write(static_cast<http::status>(status), std::move(answer), m_keepAlive);
    }

    QByteArray handle(int& status)
    {
        try {
            return m_host.handler(QByteArray::fromRawData(m_body.data(), static_cast<qsizetype>(m_body.size())), m_peer);
        } catch (const std::exception& e) {
            qWarning("remoting: request handler failed: %s", e.what());
            status = 500;
            return {};
        }
    }

    // The head is written here rather than by Beast's serializer: an answer is one status line
    // and three fields at most, and the serializer's machinery cost more than the encryption of
    // the head itself. It goes into the room the answer keeps before its bytes (kAnswerHeadRoom),
    // so head and body are one buffer, encrypted from where the answer was encoded and sent in
    // one write; an answer without that room is copied once here. An answer the socket takes at
    // once is done here too: the connection goes on to its next request without an operation and
    // its completion in between.
    void write(http::status status, QByteArray answer, bool keepAlive)
    {
        m_answerBytes = std::move(answer);
        char head[kAnswerHeadRoom];
        const std::size_t headBytes = answerHead(head, status, static_cast<std::size_t>(m_answerBytes.size()), keepAlive);
        m_answerBytes.prepend(QByteArrayView(head, static_cast<qsizetype>(headBytes)));
        const auto out = asio::buffer(m_answerBytes.constData(), static_cast<std::size_t>(m_answerBytes.size()));
        error_code ec;
        const std::size_t taken = writeNow(out, ec);
        if (ec) {
            m_answerBytes.clear();
            return close();
        }
        if (taken == out.size() && !pendingOutput())
            return written(keepAlive, true);
        expiresAfter(seconds(m_host.settings.writeTimeoutSeconds));
        auto done = continued([self = this->shared_from_this(), keepAlive](error_code ec, std::size_t) {
            if (ec) {
                self->m_answerBytes.clear();
                return self->close();
            }
            self->written(keepAlive, false);
        });
        if (taken < out.size())
            asio::async_write(m_stream, out + taken, std::move(done));
        else if constexpr (std::is_same_v<Stream, TlsStream>)
            m_stream.async_flush(std::move(done));
    }

    std::size_t writeNow(asio::const_buffer out, error_code& ec)
    {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            return m_stream.write_now(out, ec);
        } else {
            return sendWithoutWaiting(m_stream.native_handle(), static_cast<const char*>(out.data()), out.size(), ec);
        }
    }
    bool pendingOutput() const
    {
        if constexpr (std::is_same_v<Stream, TlsStream>)
            return m_stream.has_pending_output();
        else
            return false;
    }

    // The answer is out. A request that came behind it is parsed after this handler rather than
    // within it, so that a client's pipelined requests never nest one another on the stack.
    void written(bool keepAlive, bool withinHandler)
    {
        m_answerBytes.clear();
        recycleBody();
        if (!keepAlive)
            return linger();
        if (withinHandler && m_buffer.size() > 0)
            return asio::defer(lowest().get_executor(), continued([self = this->shared_from_this()] { self->awaitRequest(false); }));
        awaitRequest(false);
    }

    // A request's body keeps its room for the next request of the connection, unless one large
    // request grew it: an idle connection then holds it no longer.
    void recycleBody()
    {
        if (m_body.capacity() > kKeptBodyBytes)
            std::string().swap(m_body);
        else
            m_body.clear();
    }

    void refuse(http::status status, QByteArray answer) { write(status, std::move(answer), false); }

    // Reads and drops what the peer still sends, for a moment, before closing: a client that
    // is still uploading reads the answer once its upload is through; closing at once would
    // reset the connection under it.
    void linger()
    {
        expiresAfter(std::chrono::seconds(kLingerSeconds));
        drain();
    }
    void drain()
    {
        m_scratch.resize(16 * 1024);
        lowest().async_read_some(asio::buffer(m_scratch), continued([self = this->shared_from_this()](error_code ec, std::size_t n) {
            self->m_drained += n;
            if (ec || self->m_drained > kLingerBytes)
                return self->close();
            self->drain();
        }));
    }

    void close()
    {
        std::lock_guard lock(m_closing);
        error_code ignored;
        lowest().shutdown(tcp::socket::shutdown_both, ignored);
        lowest().close(ignored);
    }

    HostCore& m_host;
    std::mutex m_closing;
    Stream m_stream;
    std::string m_address;
    PeerInfo m_peer;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::string m_body;
    QByteArray m_answerBytes;
    std::vector<char> m_scratch;
    std::size_t m_drained = 0;
    bool m_gated = false;
    bool m_headTimed = false;
    bool m_keepAlive = true;
};

int resolvedThreads(int wanted, int fallback)
{
    return wanted > 0 ? wanted : std::max(1, fallback);
}

// Many idle clients need many descriptors: the soft limit goes up to the hard one.
int raiseFileLimit()
{
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0)
        return 1024;
    if (r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    return r.rlim_cur == RLIM_INFINITY ? 1 << 20 : static_cast<int>(std::min<rlim_t>(r.rlim_cur, 1 << 20));
}

} // namespace

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void HostCore::accept(tcp::acceptor& acceptor)
{
    acceptor.async_accept(*io, [this, &acceptor](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open())
            return;
        if (!ec)
            serve(std::move(socket));
        accept(acceptor);
    });
}

void HostCore::sweepLater()
{
    sweeper->expires_after(DeadlineSweep::kPeriod);
    sweeper->async_wait([this](error_code ec) {
        if (ec == asio::error::operation_aborted || !running)
            return;
        deadlines.sweep();
        sweepLater();
    });
}

// Runs what prepareThreads asked for, once on each thread, before the thread's next request.
void HostCore::prepareThread()
{
    thread_local const HostCore* preparedFor = nullptr;
    thread_local unsigned prepared = 0;
    const unsigned wanted = prepareGeneration.load(std::memory_order_acquire);
    if (wanted == 0 || (preparedFor == this && prepared == wanted))
        return;
    std::shared_ptr<const std::function<void()>> job;
    {
        std::lock_guard lock(prepareMutex);
        job = prepare;
    }
    preparedFor = this;
    prepared = wanted;
    try {
        (*job)();
    } catch (const std::exception& e) {
        qWarning("remoting: a thread's preparation failed: %s", e.what());
    }
}

void HostCore::serve(tcp::socket socket)
{
    error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec)
        return;
    std::string address = remote.address().to_string();
    if (!limits->admit(address))
        return;  // the socket closes as it goes
    // Answers are small and come in one write: without this every exchange waits for delayed ACKs.
    socket.set_option(tcp::no_delay(true), ec);
    const auto port = static_cast<quint16>(remote.port());
    if (tls)
        std::make_shared<Connection<TlsStream>>(*this, std::move(address), port, std::move(socket), *tls)->start();
    else
        std::make_shared<Connection<tcp::socket>>(*this, std::move(address), port, std::move(socket))->start();
}

ServerHost::ServerHost(HostSettings settings, RequestHandler handler, BodyGate gate, LaneSelector slow)
    : d(std::make_unique<Impl>())
{
    d->settings = std::move(settings);
    d->handler = std::move(handler);
    d->gate = std::move(gate);
    d->slow = std::move(slow);
}

ServerHost::~ServerHost()
{
    stop();
}

QByteArray ServerHost::tooLargeAnswer()
{
    return encodeResponse(Response::error(QString::fromLatin1(errorclass::MessageTooLarge),
                                          QString::fromLatin1(errortext::MessageTooLarge)));
}

void ServerHost::start()
{
    if (d->running)
        return;
    // A peer that goes away mid-write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    const HostSettings& s = d->settings;

    if (s.tls) {
        try {
            ssl::context ctx(ssl::context::tls_server);
            ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                            ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
            ctx.use_certificate_chain_file(s.certificateFile.toStdString());
            ctx.use_private_key_file(s.privateKeyFile.toStdString(), ssl::context::pem);
            d->tls.emplace(std::move(ctx));
        } catch (const std::exception&) {
            throw AppError(QStringLiteral("无法加载服务器证书或私钥：%1, %2").arg(s.certificateFile, s.privateKeyFile));
        }
    }

    const int files = raiseFileLimit();
    d->limits = std::make_unique<ConnectionLimits>(std::max(1, std::min(s.maxConnections, files - 64)),
                                                   std::max(1, s.maxConnectionsPerAddress));
    d->io = std::make_unique<asio::io_context>();
    const int cores = usableCores();

    auto bind = [&](int port) -> quint16 {
        try {
            auto acceptor = std::make_unique<tcp::acceptor>(*d->io);
            const tcp::endpoint at(asio::ip::make_address(s.bindAddress.toStdString()), static_cast<unsigned short>(port));
            acceptor->open(at.protocol());
            // SO_REUSEADDR only: a second server on the same port must fail, not share the traffic.
            acceptor->set_option(asio::socket_base::reuse_address(true));
            acceptor->bind(at);
            acceptor->listen(asio::socket_base::max_listen_connections);
            const auto bound = acceptor->local_endpoint().port();
            d->acceptors.push_back(std::move(acceptor));
            return bound;
        } catch (const std::exception&) {
            d->acceptors.clear();
            d->io.reset();
            throw AppError(QStringLiteral("无法在 %1:%2 上监听").arg(s.bindAddress).arg(port));
        }
    };
    d->ports[0] = bind(s.port);
    d->ports[1] = s.secondPort >= 0 ? bind(s.secondPort) : 0;

    if (s.slowLaneThreads > 0 && d->slow)
        d->slowLane = std::make_unique<WorkerPool>(s.slowLaneThreads);
    for (auto& acceptor : d->acceptors)
        d->accept(*acceptor);
    d->running = true;
    d->sweeper = std::make_unique<asio::steady_timer>(*d->io);
    d->sweepLater();
    const int threads = resolvedThreads(s.workerThreads, cores);
    for (int i = 0; i < threads; ++i)
        d->threads.emplace_back([io = d->io.get()] {
            // A failing connection (out of memory while it reads) must not take the thread along.
            for (;;) {
                try {
                    io->run();
                    return;
                } catch (const std::exception& e) {
                    qWarning("remoting: connection failed: %s", e.what());
                }
            }
        });
}

void ServerHost::stop()
{
    if (!d->running)
        return;
    d->running = false;
    for (auto& acceptor : d->acceptors) {
        error_code ignored;
        acceptor->close(ignored);
    }
    // Procedures under way finish; their answers go nowhere.
    d->io->stop();
    for (std::thread& t : d->threads)
        t.join();
    d->threads.clear();
    if (d->slowLane)
        d->slowLane->join();
    d->acceptors.clear();
    d->sweeper.reset();
    // Connections still waiting are freed with the pending operations that hold them.
    d->io.reset();
    d->slowLane.reset();
}

void ServerHost::prepareThreads(const std::function<void()>& job)
{
    if (!d->running)
        return;
    {
        std::lock_guard lock(d->prepareMutex);
        d->prepare = std::make_shared<const std::function<void()>>(job);
        d->prepareGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    // Idle threads prepare at once; one that takes two of these leaves the other's to its next
    // request.
    for (std::size_t i = 0; i < d->threads.size(); ++i)
        asio::post(*d->io, [core = d.get()] { core->prepareThread(); });
    if (d->slowLane)
        d->slowLane->prepareEveryThread(job);
}

bool ServerHost::isRunning() const
{
    return d->running;
}

quint16 ServerHost::port() const
{
    return d->ports[0];
}

quint16 ServerHost::secondPort() const
{
    return d->ports[1];
}

int ServerHost::connectionCount() const
{
    return d->limits ? d->limits->open() : 0;
}

bool ServerHost::callsUnderWay(std::chrono::milliseconds within) const
{
    if (d->callsRunning.load(std::memory_order_relaxed) > 0)
        return true;
    const std::int64_t ended = d->lastCallEnded.load(std::memory_order_relaxed);
    return ended != 0 && std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(ended) < within;
}

} // namespace remoting
