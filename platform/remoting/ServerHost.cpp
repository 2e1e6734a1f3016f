#include "ServerHost.h"

#include "../dataset/AppError.h"
#include "RemoteMessage.h"
#include "ServiceInterface.h"

#include <QDebug>

#include <httplib.h>

#include <csignal>
#include <thread>

namespace remoting {

struct ServerHost::Impl {
    HostSettings settings;
    RequestHandler handler;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
};

namespace {

constexpr const char* kContentType = "application/x-msgpack";

void answer(httplib::Response& res, const QByteArray& body)
{
    res.set_content(body.constData(), static_cast<size_t>(body.size()), kContentType);
}

} // namespace

ServerHost::ServerHost(HostSettings settings, RequestHandler handler) : d(std::make_unique<Impl>())
{
    d->settings = std::move(settings);
    d->handler = std::move(handler);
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
    if (d->server)
        return;
    // A peer that goes away mid-write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    const HostSettings& s = d->settings;
    std::unique_ptr<httplib::Server> server;
    if (s.tls) {
        const QByteArray cert = s.certificateFile.toLocal8Bit();
        const QByteArray key = s.privateKeyFile.toLocal8Bit();
        auto ssl = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
        if (!ssl->is_valid())
            throw AppError(QStringLiteral("无法加载服务器证书或私钥：%1, %2").arg(s.certificateFile, s.privateKeyFile));
        server = std::move(ssl);
    } else {
        server = std::make_unique<httplib::Server>();
    }

    // The library's default shares the port with any other listener (SO_REUSEPORT); a second
    // server on the same port must fail instead of silently splitting the traffic.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const int threads = std::max(1, s.workerThreads);
    server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // Answers are small and come in one write: without this every exchange waits for delayed ACKs.
    server->set_tcp_nodelay(true);
    server->set_payload_max_length(static_cast<size_t>(s.maxPayloadBytes));
    server->set_read_timeout(s.readTimeoutSeconds, 0);
    server->set_write_timeout(s.writeTimeoutSeconds, 0);
    server->set_keep_alive_timeout(s.keepAliveSeconds);
    server->set_keep_alive_max_count(static_cast<size_t>(std::max(1, s.keepAliveMaxRequests)));

    const bool tls = s.tls;
    RequestHandler handler = d->handler;
    server->Post("/bin", [handler, tls](const httplib::Request& req, httplib::Response& res) {
        PeerInfo peer{QString::fromStdString(req.remote_addr), static_cast<quint16>(req.remote_port), tls};
        const QByteArray body(req.body.data(), static_cast<qsizetype>(req.body.size()));
        try {
            answer(res, handler(body, peer));
        } catch (const std::exception& e) {
            qWarning("remoting: request handler failed: %s", e.what());
            res.status = 500;
        }
    });
    // The body cap answers 413 before any handler runs; the client still gets a readable message.
    server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.status == 413)
            answer(res, tooLargeAnswer());
    });

    const QByteArray host = s.bindAddress.toUtf8();
    int port = s.port;
    if (port == 0)
        port = server->bind_to_any_port(host.constData());
    else if (!server->bind_to_port(host.constData(), port))
        port = -1;
    if (port <= 0)
        throw AppError(QStringLiteral("无法在 %1:%2 上监听").arg(s.bindAddress).arg(s.port));
    d->port = port;
    d->server = std::move(server);
    httplib::Server* raw = d->server.get();
    d->thread = std::thread([raw] { raw->listen_after_bind(); });
    // stop() only takes effect on a running server, so wait until it runs.
    for (int i = 0; i < 5000 && !raw->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ServerHost::stop()
{
    if (!d->server)
        return;
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
}

bool ServerHost::isRunning() const
{
    return d->server && d->server->is_running();
}

quint16 ServerHost::port() const
{
    return static_cast<quint16>(d->port);
}

} // namespace remoting
