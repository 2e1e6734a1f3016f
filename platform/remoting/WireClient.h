#pragma once
// A blocking HTTP/1.1 client over one keep-alive connection, TLS without certificate checks:
// for load drivers, benchmarks and probes that need many connections, raw bytes or no event
// loop. Clients of users go through Channel.
#include "platform/remoting/RemoteMessage.h"

#include <memory>

namespace remoting {

class WireConnection {
public:
    // sourceAddress: the local address to connect from (127.0.0.x on the loopback); empty: any.
    WireConnection(QString host, quint16 port, bool tls = true, QString sourceAddress = {});
    ~WireConnection();
    WireConnection(const WireConnection&) = delete;
    WireConnection& operator=(const WireConnection&) = delete;

    bool open();  // connects and shakes hands; false when either fails
    bool isOpen() const;
    void close();

    bool send(QByteArrayView bytes);  // false when the connection broke
    // Something to read (an answer or the peer's close) within the time.
    bool readable(int timeoutMs);

    struct Answer {
        int status = 0;  // 0: the connection closed or broke before a whole answer
        QByteArray body;
        bool keepAlive = true;
    };
    Answer readAnswer(int timeoutMs = 60000);

    // POSTs the body to "/bin" and reads the answer. A connection the server closed while idle
    // is opened anew and the request sent again, once.
    Answer post(QByteArrayView body);

private:
    int readSome(char* into, int size, int timeoutMs);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// MessagePack calls with a session of their own over a WireConnection.
class WireClient {
public:
    WireClient(const QString& host, quint16 port, const QString& sourceAddress = {});
    // The decoded answer (error answers included); std::runtime_error when the transport failed.
    Response call(const QString& service, const QString& operation, ParamList params);

    QString clientId;
    QString token;  // taken from answers that start or end a session
    WireConnection connection;
};

} // namespace remoting
