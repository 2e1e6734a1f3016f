#pragma once
// Pages that work with two county servers: 470102 on 127.0.0.1 and 470103 on 127.0.0.2, on one
// port, each a record server over a copy of its demo county, and the client signed in at either
// over TLS as a fresh client signs in (its own cache folder each time).
#include "shell/tests/manage_fixture.h"

#include "platform/remoting/RemoteChannel.h"
#include "server/core/PasswordHash.h"
#include "server/host/ServerRuntime.h"
#include "testdata/DemoCounty.h"

#include <QDir>

#include <memory>

namespace managetest {

// A county's server in this process over the tests' copy of its demo county, kept in
// dir/<county>: --demo finds it filled and hashes no password.
inline std::unique_ptr<server::ServerRuntime> StartCounty(const QTemporaryDir& dir, const QString& county, const QString& address, int port)
{
    QDir().mkpath(dir.filePath(county));
    testdata::CopyDemoCounty(dir.filePath(county) + QStringLiteral("/county.db"), county);
    auto runtime = std::make_unique<server::ServerRuntime>(
        server::demoCountyOptions(dir.filePath(county), county, address, port, testdata::DemoPassword()), [](const QString&) {});
    runtime->start();
    return runtime;
}

// A page fixture (Base) whose client reaches the two servers over TLS.
template <class Base>
class OverTls : public Base {
protected:
    quint16 port = 0; // the one port of both servers
    QString password = testdata::DemoPassword();
    remoting::ClientContext context;
    int signIns = 0;

    // The road to the servers; a test may wrap it.
    virtual std::unique_ptr<IServerGateway> Road() { return RemoteServerDataModule->MakeRemoteGateway(&context); }

    // Signs in at a county's server as a fresh client would (its own cache folder).
    void SignInAt(bool other, const char* user)
    {
        delete MBDataModule;
        qputenv("TEQA_CLIENT_DIR", this->dir.filePath(QStringLiteral("client-%1").arg(++signIns)).toUtf8());
        RemoteServerDataModule->ChannelConfig().DirectPort = port;
        RemoteServerDataModule->ChannelConfig().TimeoutMs = 30000;
        RemoteServerDataModule->SetGateway(Road());
        RemoteServerDataModule->OnConfirmCertificate = [](const QString&, const QString&) { return true; };
        SignInAgain(other, user);
        MBDataModule = new TMBDataModule(RemoteServerDataModule);
    }
    // A new session on the same road, as after the server restarted.
    void SignInAgain(bool other, const char* user)
    {
        const QString name = QLatin1String(user);
        RemoteServerDataModule->ServerLogin(name, server::LoginDigest(name, password), int(port),
                                            other ? QStringLiteral("127.0.0.2") : QStringLiteral("127.0.0.1"));
    }
};

} // namespace managetest
