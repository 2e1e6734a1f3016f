#pragma once
// The way to the record server as a user's client has it. With TEQA_BENCH_WIRE=1 in the
// environment a benchmark's fixture, once it has prepared its county's database, serves that file
// with a record server in the same process over TLS on loopback and moves the client's server data
// module onto it: every call then goes through the client's own channel (MessagePack over TLS, the
// server's dispatcher, sessions and worker threads), signed in again there. Without it the server's
// library runs in-process, with no sockets.
#include "core/RmtSvrDm.h"
#include "localdb/AdoDm.h"
#include "platform/remoting/RemoteChannel.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/host/ServerRuntime.h"

#include <QFileInfo>

#include <memory>

namespace bench {

inline bool OverWire()
{
    return qEnvironmentVariableIntValue("TEQA_BENCH_WIRE") == 1;
}

// The benchmark's label for what it went through.
inline const char* RoadLabel()
{
    return OverWire() ? "over TLS" : "in-process";
}

class WireServer {
public:
    // Serves databaseFile (its files beside it: the in-process server's area, which the server
    // takes over at its first start). The in-process server on the same file must be let go first.
    explicit WireServer(const QString& databaseFile)
    {
        server::ServerOptions o;
        o.db = databaseFile;
        o.bindAddress = QStringLiteral("127.0.0.1");
        o.port = 0;
        o.httpPort = -1;
        o.dataDir = QFileInfo(databaseFile).path();
        o.idleTimeoutSeconds = 600;
        m_runtime = std::make_unique<server::ServerRuntime>(o, [](const QString&) {});
        m_runtime->start();
    }

    // The module talks to this server from now on, signed in as loginName.
    void Attach(TRemoteServerDataModule& module, const QString& loginName, const QString& password)
    {
        const QString address = QStringLiteral("127.0.0.1");
        module.ChannelConfig().DirectPort = m_runtime->port();
        module.SetGateway(module.MakeRemoteGateway(&m_context));
        module.PinCertificate(address, m_runtime->fingerprint());
        module.ServerLogin(loginName, server::LoginDigest(loginName, password), remoting::kDirectPort, address);
    }

    server::Store& Db() { return m_runtime->db(); }

private:
    std::unique_ptr<server::ServerRuntime> m_runtime;
    remoting::ClientContext m_context;
};

// When the run asks for the wire: a server over databaseFile with the module moved onto it and
// signed in as loginName; otherwise nullptr and the module stays in-process.
inline std::unique_ptr<WireServer> MoveToWireIfAsked(TRemoteServerDataModule& module, const QString& databaseFile,
                                                     const QString& loginName, const QString& password)
{
    if (!OverWire())
        return nullptr;
    auto wire = std::make_unique<WireServer>(databaseFile);
    wire->Attach(module, loginName, password);
    return wire;
}

} // namespace bench
