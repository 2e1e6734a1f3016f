#pragma once
// The scriptable client of the record server behind teqa-call: sign in, call procedures, send
// change sets and move files, over one TLS channel with its own session. Failures raise
// remoting::ChannelError (transport, server exceptions) or AppError (file-service refusals).
#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/RemoteValue.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace teqacall {

struct ClientOptions {
    QString host;
    quint16 port = remoting::kDirectPort;
    QString caFile;          // trust by CA (chain and host name) ...
    QString fingerprint;     // ... or by the server certificate's SHA-256 fingerprint
    QString appId = QStringLiteral("2");
    int timeoutMs = 120000;
};

// "HOST[:PORT]" into host and port (212 when no port is given). AppError when malformed.
void parseServerAddress(const QString& text, QString& host, quint16& port);

// The login digest: MD5 of the user name (ASCII letters lower-cased) followed by the password,
// 32 lower-case hex digits.
QString loginDigest(const QString& userName, const QString& password);

// The file service's text for result codes 1-4 (others name the code), the placeholder being the
// sub-folder with a trailing "\" and the name.
QString fileErrorText(int code, const QString& subDir, const QString& name);

class CallClient {
public:
    explicit CallClient(const ClientOptions& options);
    ~CallClient();
    CallClient(const CallClient&) = delete;
    CallClient& operator=(const CallClient&) = delete;

    // The 35 login items.
    QStringList login(const QString& userName, const QString& password);
    QStringList loginWithDigest(const QString& userName, const QString& digest);
    // A ticket of this (home) server for acting at the server of county, and the sign-in at
    // another county's server with such a ticket.
    QString issueTicket(const QString& county, int function);
    QStringList loginWithTicket(const QString& ticket);
    qint32 logout();
    QStringList upgradeInfo();
    const QStringList& loginItems() const { return m_loginItems; }

    QByteArray open(const QString& procedure, const remoting::ValueList& params);
    std::optional<QStringList> exec(const QString& procedure, const remoting::ValueList& params);
    // The delta packet in, the server's answer packet out.
    QByteArray save(const QString& table, const QByteArray& delta, bool refreshId = true);

    // Whole files, in chunks of 65,536 bytes. download() returns the file only when every byte
    // arrived; upload() ends with the empty chunk that makes the server publish the file.
    QByteArray download(const QString& subDir, const QString& name);
    void upload(const QString& subDir, const QString& name, const QByteArray& data, bool canOverride);
    bool remove(const QString& subDir, const QString& name);

    remoting::Channel& channel() { return *m_channel; }

private:
    remoting::CertificatePins m_pins;
    remoting::ClientContext m_context;  // this client's own session, apart from others in the process
    std::unique_ptr<remoting::Channel> m_channel;
    QString m_appId;
    QStringList m_loginItems;
};

} // namespace teqacall
