#pragma once
// One signed-in connection of a test to an in-process server on 127.0.0.1, over the real channel.
#include "server/core/PasswordHash.h"
#include "server/host/ServerRuntime.h"
#include "testdata/DemoCounty.h"

#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/ServiceProxies.h"

#include <QStringList>

#include <memory>

namespace servertest {

struct Connection {
    remoting::CertificatePins pins;
    remoting::ClientContext context;
    std::unique_ptr<remoting::Channel> channel;
    QStringList items;

    explicit Connection(const server::ServerRuntime& server)
    {
        const QString local = QStringLiteral("127.0.0.1");
        pins.pin(local, server.fingerprint());
        channel = std::make_unique<remoting::Channel>(pins, &context);
        remoting::ChannelSettings s;
        s.host = local;
        s.port = server.port();
        s.timeoutMs = 20000;
        channel->setSettings(s);
    }
    remoting::LoginService Login() { return remoting::LoginService(*channel); }
    // Signs in with the tests' demo password.
    void SignIn(const char* user)
    {
        items = Login().ServerLogin(QStringLiteral("2"), QLatin1String(user),
                                    server::LoginDigest(QLatin1String(user), testdata::DemoPassword()), QStringLiteral("pc"));
    }
    // The server's refusal of a call, or "" when it ran.
    template <class F> QString Refusal(F&& call)
    {
        try {
            call();
        } catch (const remoting::ChannelError& e) {
            return e.message();
        }
        return QString();
    }
};

} // namespace servertest
