#pragma once
// Record servers as real processes for the tests of faults between servers: a teqa-server over a
// copy of a demo county's database that a test kills (SIGKILL) and starts again, and the client's
// road to the servers with a hook ahead of and behind each call, where a test plants the kill.
#include "core/RmtSvrDm.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTcpServer>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/prctl.h>

namespace managetest {

// A teqa-server process over its database file (filled beforehand: --demo then hashes nothing).
struct ServerProcess {
    QString County, Address, Db, Password;
    quint16 Port = 0;
    QStringList Extra; // further options (--exam-upper)
    QProcess Process;
    QString TicketKey;

    bool Start()
    {
        // A test that dies leaves no server behind.
        Process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        Process.start(QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../server/app/teqa-server")).absolutePath(),
                      QStringList{QStringLiteral("--db"), Db, QStringLiteral("--demo"), QStringLiteral("--demo-county"), County,
                                  QStringLiteral("--demo-password"), Password, QStringLiteral("--bind"), Address, QStringLiteral("--port"),
                                  QString::number(Port), QStringLiteral("--http-port"), QStringLiteral("-1")}
                          + Extra);
        if (!Process.waitForStarted(10000))
            return false;
        while (Process.waitForReadyRead(120000)) {
            while (Process.canReadLine()) {
                const QString line = QString::fromUtf8(Process.readLine()).trimmed();
                if (line.startsWith(QLatin1String("ticket-key: ")))
                    TicketKey = line.mid(12);
                if (line == QLatin1String("ready"))
                    return true;
            }
        }
        return false;
    }
    void Kill()
    {
        Process.kill(); // SIGKILL: nothing of the running call is finished
        Process.waitForFinished(10000);
    }
    void Stop()
    {
        if (Process.state() == QProcess::NotRunning)
            return;
        Process.terminate();
        if (!Process.waitForFinished(10000))
            Kill();
    }
    ~ServerProcess() { Stop(); }
    // Takes the other server's delegation tickets.
    bool Trust(const ServerProcess& other)
    {
        QProcess p;
        p.start(Process.program(), {QStringLiteral("--db"), Db, QStringLiteral("--trust-county"), other.County, other.TicketKey});
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }
    std::unique_ptr<server::Store> Open(server::SchemaPtr schema = server::ServerSchema()) const { return server::Store::Open(Db, schema); }
};

// A port free on both addresses, so that two servers listen on one port.
inline quint16 FreePort(const QString& first, const QString& second)
{
    for (;;) {
        QTcpServer one, two;
        if (one.listen(QHostAddress(first), 0) && two.listen(QHostAddress(second), one.serverPort()))
            return one.serverPort();
    }
}

// The client's road to the servers with a fault planted on it: Before runs ahead of a procedure
// call or change set, After behind it (name, address, parameters).
class FaultGateway : public IServerGateway {
public:
    using Hook = std::function<void(const QString&, const QString&, const QVariantList&)>;
    FaultGateway(std::unique_ptr<IServerGateway> inner, Hook& before, Hook& after) : m_inner(std::move(inner)), m_before(before), m_after(after) {}

    QStringList ServerLogin(const TServerTarget& t, const QString& appId, const QString& user, const QString& digest,
                            const QString& computer) override
    {
        return m_inner->ServerLogin(t, appId, user, digest, computer);
    }
    qint32 ServerLogOut(const TServerTarget& t) override { return m_inner->ServerLogOut(t); }
    QString IssueDelegationTicket(const TServerTarget& t, const QString& county, int function) override
    {
        return m_inner->IssueDelegationTicket(t, county, function);
    }
    QStringList ServerLoginTicket(const TServerTarget& t, const QString& appId, const QString& ticket, const QString& computer) override
    {
        return m_inner->ServerLoginTicket(t, appId, ticket, computer);
    }
    QByteArray OpenMidasProc(const TServerTarget& t, const QString& proc, const QVariantList& params) override
    {
        return Around(t, proc, params, [&] { return m_inner->OpenMidasProc(t, proc, params); });
    }
    std::optional<QStringList> ExecMidasProc(const TServerTarget& t, const QString& proc, const QVariantList& params) override
    {
        return Around(t, proc, params, [&] { return m_inner->ExecMidasProc(t, proc, params); });
    }
    QByteArray SaveMidasData(const TServerTarget& t, const QString& table, const QByteArray& delta, bool refresh) override
    {
        return Around(t, table, {}, [&] { return m_inner->SaveMidasData(t, table, delta, refresh); });
    }
    QByteArray SaveMidasDataV(const TServerTarget& t, const QString& table, const QByteArray& delta, bool refresh) override
    {
        return Around(t, table, {}, [&] { return m_inner->SaveMidasDataV(t, table, delta, refresh); });
    }
    qint32 DownloadChunk(const TServerTarget& t, const QString& dir, const QString& name, qint64 seq, qint64& size, QByteArray& data) override
    {
        return m_inner->DownloadChunk(t, dir, name, seq, size, data);
    }
    qint32 UploadChunk(const TServerTarget& t, const QString& dir, const QString& name, qint64 seq, bool over, const QByteArray& data) override
    {
        return m_inner->UploadChunk(t, dir, name, seq, over, data);
    }
    bool DelServerFile(const TServerTarget& t, const QString& dir, const QString& name) override { return m_inner->DelServerFile(t, dir, name); }
    bool ChannelBusy(const TServerTarget& t) const override { return m_inner->ChannelBusy(t); }
    void SetMeanwhile(std::function<void()> work) override { m_inner->SetMeanwhile(std::move(work)); }

private:
    template <class F>
    auto Around(const TServerTarget& t, const QString& name, const QVariantList& params, F&& call) -> decltype(call())
    {
        if (m_before)
            m_before(name, t.Address, params);
        auto answer = call();
        if (m_after)
            m_after(name, t.Address, params);
        return answer;
    }
    std::unique_ptr<IServerGateway> m_inner;
    Hook& m_before;
    Hook& m_after;
};

} // namespace managetest
