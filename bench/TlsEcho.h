#pragma once
// The floor of a call over TLS: a server that does nothing but read each request and write back a
// recorded answer to it, a thread per connection with blocking OpenSSL calls: TLS, the loopback
// and the least HTTP framing, with no event loop, no timers and no hand-off. A benchmark runs it
// in a process of its own ("<program> --echo CERT KEY ANSWER..."); with several answers the
// requests of a connection get them in turn, as the server answers a fixed sequence of calls.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

inline void ServeEchoConnection(SSL_CTX* ctx, int fd, const std::vector<std::string>& replies)
{
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string in;
        char buf[16 * 1024];
        const auto more = [&] {
            const int n = SSL_read(ssl, buf, sizeof buf);
            if (n > 0)
                in.append(buf, static_cast<size_t>(n));
            return n > 0;
        };
        for (std::size_t answered = 0;; ++answered) {
            std::size_t head;
            while ((head = in.find("\r\n\r\n")) == std::string::npos)
                if (!more())
                    goto done;
            std::size_t length = 0;
            for (std::size_t at = 0; at < head;) {
                const std::size_t end = in.find("\r\n", at);
                if (strncasecmp(in.data() + at, "content-length:", 15) == 0)
                    length = std::strtoul(in.data() + at + 15, nullptr, 10);
                at = end + 2;
            }
            const std::size_t whole = head + 4 + length;
            while (in.size() < whole)
                if (!more())
                    goto done;
            in.erase(0, whole);
            const std::string& reply = replies[answered % replies.size()];
            if (SSL_write(ssl, reply.data(), static_cast<int>(reply.size())) <= 0)
                break;
        }
    }
done:
    SSL_free(ssl);
    close(fd);
}

// Prints its port on the first line and serves until its input closes.
inline int RunTlsEcho(const char* cert, const char* key, const std::vector<const char*>& answerFiles)
{
    static std::vector<std::string> replies;
    for (const char* name : answerFiles) {
        std::ifstream file(name, std::ios::binary);
        std::ostringstream body;
        body << file.rdbuf();
        const std::string answer = body.str();
        replies.push_back("HTTP/1.1 200 OK\r\nContent-Type: application/x-msgpack\r\nContent-Length: " +
                          std::to_string(answer.size()) + "\r\n\r\n" + answer);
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
    if (bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        return 1;
    std::printf("%u\n", ntohs(at.sin_port));
    std::fflush(stdout);
    std::thread([] {
        for (char buf[64]; std::fread(buf, 1, sizeof buf, stdin) > 0;) {
        }
        _exit(0);
    }).detach();
    for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::thread(ServeEchoConnection, ctx, fd, std::cref(replies)).detach();
    }
}

// The echo's command line after "--echo": CERT KEY ANSWER...; 0 when argv is not one.
inline int RunTlsEchoIfAsked(int argc, char** argv, bool* asked)
{
    *asked = argc > 4 && std::string(argv[1]) == "--echo";
    if (!*asked)
        return 0;
    return RunTlsEcho(argv[2], argv[3], std::vector<const char*>(argv + 4, argv + argc));
}

} // namespace bench
