#pragma once
// The floor of a call that reads the database over TLS: a server that reads each request, does the
// least database work that answers it (the benchmark's own, on the serving thread) and writes a
// recorded answer of the server's in one write. One epoll loop a core the process may run on, each
// thread serving the connections handed to it from start to end: no executor, no strand, no
// deadline, no HTTP parser beyond finding the head's end and its length. A benchmark runs it in a
// process of its own ("<program> --tls-floor CERT KEY ARG ANSWER..."); the requests of a
// connection get the answers in turn, as the server answers a fixed sequence of calls.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sched.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// What a connection does for each request before its answer goes out; made on the thread that
// serves the connection. `answered` counts the connection's earlier requests.
class FloorWork {
public:
    virtual ~FloorWork() = default;
    virtual void Run(std::size_t answered) = 0;
};
using FloorWorkFactory = std::function<std::unique_ptr<FloorWork>(const std::string& arg)>;

namespace tlsfloor {

struct Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    bool open = false; // the handshake is through
    std::string in;
    std::size_t answered = 0;
    std::unique_ptr<FloorWork> work;
};

// Waits until the socket can take more (a write the kernel did not take whole); loopback buffers
// take an answer of these sizes at once, so this is rare.
inline bool AwaitWritable(int fd)
{
    pollfd p{fd, POLLOUT, 0};
    return poll(&p, 1, 30000) == 1;
}

// Whole requests in c.in get their work and answers; false when the connection is to end.
inline bool Answer(Connection& c, const std::vector<std::string>& replies)
{
    for (;;) {
        const std::size_t head = c.in.find("\r\n\r\n");
        if (head == std::string::npos)
            return true;
        std::size_t length = 0;
        for (std::size_t at = 0; at < head;) {
            const std::size_t end = c.in.find("\r\n", at);
            if (strncasecmp(c.in.data() + at, "content-length:", 15) == 0)
                length = std::strtoul(c.in.data() + at + 15, nullptr, 10);
            at = end + 2;
        }
        const std::size_t whole = head + 4 + length;
        if (c.in.size() < whole)
            return true;
        c.in.erase(0, whole);
        c.work->Run(c.answered);
        const std::string& reply = replies[c.answered++ % replies.size()];
        for (;;) {
            const int n = SSL_write(c.ssl, reply.data(), static_cast<int>(reply.size()));
            if (n > 0)
                break;
            if (SSL_get_error(c.ssl, n) != SSL_ERROR_WANT_WRITE || !AwaitWritable(c.fd))
                return false;
        }
    }
}

// Everything the connection can give now: the handshake's next step, then what it sent.
inline bool Readable(Connection& c, const std::vector<std::string>& replies)
{
    if (!c.open) {
        const int r = SSL_do_handshake(c.ssl);
        if (r != 1) {
            const int e = SSL_get_error(c.ssl, r);
            if (e == SSL_ERROR_WANT_READ)
                return true;
            return e == SSL_ERROR_WANT_WRITE && AwaitWritable(c.fd);
        }
        c.open = true;
    }
    char buf[16 * 1024];
    for (;;) {
        const int n = SSL_read(c.ssl, buf, sizeof buf);
        if (n <= 0) {
            const int e = SSL_get_error(c.ssl, n);
            return e == SSL_ERROR_WANT_READ || (e == SSL_ERROR_WANT_WRITE && AwaitWritable(c.fd));
        }
        c.in.append(buf, static_cast<std::size_t>(n));
        if (!Answer(c, replies))
            return false;
        // A request answered and nothing more decrypted or waiting: back to the loop without
        // asking the socket again.
        if (c.in.empty() && SSL_pending(c.ssl) == 0)
            return true;
    }
}

inline void Close(Connection* c)
{
    SSL_free(c->ssl);
    close(c->fd);
    delete c;
}

} // namespace tlsfloor

// Prints its port on the first line and serves until its input closes.
inline int RunTlsFloor(const char* cert, const char* key, const std::string& arg, const std::vector<const char*>& answerFiles,
                       FloorWorkFactory makeWork)
{
    static std::vector<std::string> replies;
    for (const char* name : answerFiles) {
        std::ifstream file(name, std::ios::binary);
        std::ostringstream body;
        body << file.rdbuf();
        const std::string answer = body.str();
        replies.push_back("HTTP/1.1 200 OK\r\nContent-Type: application/x-msgpack\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n" + answer);
    }
    if (replies.empty())
        return 1;
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_chain_file(ctx, cert) != 1 || SSL_CTX_use_PrivateKey_file(ctx, key, SSL_FILETYPE_PEM) != 1)
        return 1;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return 1;
    std::printf("%u\n", ntohs(at.sin_port));
    std::fflush(stdout);
    std::thread([] {
        for (char buf[64]; std::fread(buf, 1, sizeof buf, stdin) > 0;) {
        }
        _exit(0);
    }).detach();

    // As many loops as the cores the process may run on, as the server runs as many threads.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    const int loops = sched_getaffinity(0, sizeof cores, &cores) == 0 ? std::max(1, CPU_COUNT(&cores)) : 2;
    std::vector<int> polls;
    for (int i = 0; i < loops; ++i) {
        const int ep = epoll_create1(0);
        polls.push_back(ep);
        std::thread([ep, arg, makeWork] {
            epoll_event events[64];
            for (;;) {
                const int n = epoll_wait(ep, events, 64, -1);
                for (int i = 0; i < n; ++i) {
                    auto* c = static_cast<tlsfloor::Connection*>(events[i].data.ptr);
                    // The work is made on the thread that serves the connection, for its own state.
                    if (!c->work)
                        c->work = makeWork(arg);
                    if ((events[i].events & (EPOLLHUP | EPOLLERR)) || !tlsfloor::Readable(*c, replies)) {
                        epoll_ctl(ep, EPOLL_CTL_DEL, c->fd, nullptr);
                        tlsfloor::Close(c);
                    }
                }
            }
        }).detach();
    }
    for (std::size_t next = 0;; ++next) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto* c = new tlsfloor::Connection;
        c->fd = fd;
        c->ssl = SSL_new(ctx);
        SSL_set_fd(c->ssl, fd);
        SSL_set_accept_state(c->ssl);
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.ptr = c;
        epoll_ctl(polls[next % polls.size()], EPOLL_CTL_ADD, fd, &e);
    }
}

// The floor's command line: "--tls-floor CERT KEY ARG ANSWER..."; *asked false when argv is not one.
inline int RunTlsFloorIfAsked(int argc, char** argv, bool* asked, FloorWorkFactory makeWork)
{
    *asked = argc > 5 && std::string(argv[1]) == "--tls-floor";
    if (!*asked)
        return 0;
    return RunTlsFloor(argv[2], argv[3], argv[4], std::vector<const char*>(argv + 5, argv + argc), std::move(makeWork));
}

} // namespace bench
