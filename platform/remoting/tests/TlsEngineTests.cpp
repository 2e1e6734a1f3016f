// The host's TLS engine against a plain OpenSSL client in memory: whatever sizes the peer's
// bytes arrive in, the text comes through whole, and once a message is through both queues are
// empty (a waiting connection holds no buffers).
#include "platform/remoting/Certificates.h"
#include "platform/remoting/TlsEngine.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <string>

namespace tls_engine_tests {

using remoting::TlsEngine;

struct Contexts {
    QTemporaryDir dir;
    SSL_CTX* server = SSL_CTX_new(TLS_server_method());
    SSL_CTX* client = SSL_CTX_new(TLS_client_method());
    Contexts()
    {
        const QString cert = dir.filePath(QStringLiteral("s.crt"));
        const QString key = dir.filePath(QStringLiteral("s.key"));
        remoting::writeSelfSignedCertificate(cert, key, QStringLiteral("engine"), {QStringLiteral("127.0.0.1")});
        SSL_CTX_use_certificate_chain_file(server, cert.toLocal8Bit().constData());
        SSL_CTX_use_PrivateKey_file(server, key.toLocal8Bit().constData(), SSL_FILETYPE_PEM);
    }
    ~Contexts()
    {
        SSL_CTX_free(server);
        SSL_CTX_free(client);
    }
};

// A client over two memory BIOs; bytes move between it and the engine in pieces of `piece`.
struct Pair {
    TlsEngine server;
    SSL* client;
    BIO* toClient = BIO_new(BIO_s_mem());
    BIO* fromClient = BIO_new(BIO_s_mem());
    std::size_t piece;

    Pair(Contexts& c, std::size_t pieceSize) : server(c.server), client(SSL_new(c.client)), piece(pieceSize)
    {
        SSL_set_bio(client, toClient, fromClient);
        SSL_set_connect_state(client);
    }
    ~Pair() { SSL_free(client); }

    // The client's pending bytes into the engine, piece by piece.
    void deliver()
    {
        char chunk[65536];
        int n;
        while ((n = BIO_read(fromClient, chunk, int(std::min(piece, sizeof chunk)))) > 0) {
            char* space = server.inputSpace(std::size_t(n) + 7); // more room than arrives
            std::copy(chunk, chunk + n, space);
            server.inputReceived(std::size_t(n));
        }
    }
    void answer()
    {
        BIO_write(toClient, server.output().data(), int(server.output().size()));
        server.outputSent();
    }
    void handshake()
    {
        for (int round = 0; round < 20; ++round) {
            SSL_do_handshake(client);
            deliver();
            const TlsEngine::Want w = server.handshake();
            answer();
            if (w == TlsEngine::Want::Nothing && SSL_is_init_finished(client))
                return;
            ASSERT_EQ(w == TlsEngine::Want::Failed, false) << server.error().message();
        }
        FAIL() << "no handshake";
    }
    std::string readAll(std::size_t size)
    {
        std::string got;
        char buffer[3000];
        while (got.size() < size) {
            std::size_t n = 0;
            const TlsEngine::Want w = server.read(buffer, sizeof buffer, n);
            answer();
            if (w != TlsEngine::Want::Nothing)
                break;
            got.append(buffer, n);
        }
        return got;
    }
};

TEST(TlsEngine, MessagesComeThroughWholeInAnyPiecesAndLeaveNothingHeld)
{
    Contexts contexts;
    for (const std::size_t piece : {std::size_t(1), std::size_t(700), std::size_t(65536)}) {
        SCOPED_TRACE(piece);
        Pair p(contexts, piece);
        p.handshake();

        std::string request(100000, 'x');
        for (std::size_t i = 0; i < request.size(); ++i)
            request[i] = char('a' + i % 26);
        ASSERT_EQ(SSL_write(p.client, request.data(), int(request.size())), int(request.size()));
        p.deliver();
        EXPECT_EQ(p.readAll(request.size()), request);
        EXPECT_FALSE(p.server.hasInput());
        EXPECT_TRUE(p.server.output().empty());

        // An answer of several records reaches the client as written.
        const std::string answer(40000, 'z');
        std::size_t written = 0;
        while (written < answer.size()) {
            std::size_t n = 0;
            ASSERT_EQ(p.server.write(answer.data() + written, answer.size() - written, n), TlsEngine::Want::Nothing);
            written += n;
            p.answer();
        }
        std::string received(answer.size(), '\0');
        std::size_t got = 0;
        while (got < answer.size()) {
            const int n = SSL_read(p.client, received.data() + got, int(answer.size() - got));
            ASSERT_GT(n, 0);
            got += std::size_t(n);
        }
        EXPECT_EQ(received, answer);

        // Nothing more from the client: the engine waits for input, holding none.
        std::size_t n = 0;
        char byte;
        EXPECT_EQ(p.server.read(&byte, 1, n), TlsEngine::Want::Input);
        EXPECT_FALSE(p.server.hasInput());

        // The client's close ends the session as the end of the stream.
        SSL_shutdown(p.client);
        p.deliver();
        EXPECT_EQ(p.server.read(&byte, 1, n), TlsEngine::Want::Closed);
    }
}

// A request's head and body as two records that arrived together come in one read, up to the
// reader's room; the client's close right behind them is told at the read after the data.
TEST(TlsEngine, RecordsReceivedTogetherComeInOneReadAndAnEndBehindThemAfter)
{
    Contexts contexts;
    Pair p(contexts, 65536);
    p.handshake();
    const std::string head = "POST /bin HTTP/1.1\r\nContent-Length: 300\r\n\r\n";
    const std::string body(300, 'b');
    ASSERT_EQ(SSL_write(p.client, head.data(), int(head.size())), int(head.size()));
    ASSERT_EQ(SSL_write(p.client, body.data(), int(body.size())), int(body.size()));
    SSL_shutdown(p.client);
    p.deliver();

    // Less room than both records: the rest waits for the next read.
    char small[100];
    std::size_t n = 0;
    ASSERT_EQ(p.server.read(small, sizeof small, n), TlsEngine::Want::Nothing);
    EXPECT_EQ(std::string(small, n), (head + body).substr(0, sizeof small));

    char buffer[4096];
    ASSERT_EQ(p.server.read(buffer, sizeof buffer, n), TlsEngine::Want::Nothing);
    EXPECT_EQ(std::string(buffer, n), (head + body).substr(sizeof small));
    EXPECT_EQ(p.server.read(buffer, sizeof buffer, n), TlsEngine::Want::Closed);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(p.server.read(buffer, sizeof buffer, n), TlsEngine::Want::Closed);
}

TEST(TlsEngine, BytesThatAreNotTlsFailTheHandshake)
{
    Contexts contexts;
    TlsEngine engine(contexts.server);
    const std::string junk = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    std::copy(junk.begin(), junk.end(), engine.inputSpace(junk.size()));
    engine.inputReceived(junk.size());
    EXPECT_EQ(engine.handshake(), TlsEngine::Want::Failed);
    EXPECT_TRUE(engine.error());
}

} // namespace tls_engine_tests
