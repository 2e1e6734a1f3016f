// A call at another county's server through a fresh delegation ticket (the ticket at home, the
// sign-in there, the call) against the same call at the home server, as the client makes them:
// over TLS keep-alive channels to two in-process servers with the two demo counties.
#include "server/host/DelegationTicket.h"
#include "server/host/ServerRuntime.h"

#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/ServiceProxies.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include "bench/BenchMain.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace server;
using namespace remoting;

namespace {

// Both servers are set up with this password, and the home sign-in derives its digest from it.
const QString kPassword = QStringLiteral("bench-Pass-1");

// Member order matters: destruction runs in reverse, so the channels go before the context and
// pins they were given, and the servers before the directory that holds their data.
struct Counties {
    QTemporaryDir dir;
    std::unique_ptr<ServerRuntime> home;
    std::unique_ptr<ServerRuntime> other;
    CertificatePins pins;
    ClientContext context;
    std::unique_ptr<Channel> homeChannel;
    std::unique_ptr<Channel> otherChannel;
    QStringList items;
    int function = 0;

    // The fingerprint is pinned under the server's address once it has started. Two loopback
    // addresses keep the two pins apart.
    std::unique_ptr<ServerRuntime> start(const char* county, const char* address)
    {
        auto runtime = std::make_unique<ServerRuntime>(
            demoCountyOptions(dir.filePath(QLatin1String(county)), QLatin1String(county), QLatin1String(address), 0, kPassword));
        runtime->start();
        pins.pin(QLatin1String(address), runtime->fingerprint());
        return runtime;
    }
    std::unique_ptr<Channel> channel(const char* address, quint16 port)
    {
        auto c = std::make_unique<Channel>(pins, &context);
        ChannelSettings s;
        s.host = QLatin1String(address);
        s.port = port;
        c->setSettings(s);
        return c;
    }

    // Both servers must be running before their ports are read for the channels, and the sign-in
    // needs the home channel.
    Counties()
    {
        home = start(demo::kCounty, "127.0.0.1");
        other = start(demo::kNeighbourCounty, "127.0.0.2");
        // The other county's database is given the home server's ticket key before any ticket is
        // issued.
        TrustCounty(other->db(), QLatin1String(demo::kCounty), home->ticketKey());
        homeChannel = channel("127.0.0.1", home->port());
        otherChannel = channel("127.0.0.2", other->port());
        const QString user = QLatin1String(demo::kBureauUser);
        // The answer is read by position: 0 is the user's id, 2 the kind, 7 the SXM and 10 the
        // XXDM. schools() sends the same four again.
        items = LoginService(*homeChannel).ServerLogin(QStringLiteral("2"), user, LoginDigest(user, kPassword), QStringLiteral("bench"));
        SessionContext s;
        s.UserId = items.value(0);
        s.UserKind = items.value(2);
        s.SXM = items.value(7);
        s.XXDM = items.value(10);
        const QSet<int> held = rights::EffectiveFunctions(home->db(), s);
        // A QSet has no fixed order, so taking the smallest number gives the same function on
        // every run. The user must hold at least one.
        function = *std::min_element(held.begin(), held.end());
    }

    // The county's primary schools (kind 355), as the navigator asks for them.
    Value schools(const QString& county) const
    {
        // Parameters go by position and the county is sent twice. The user's fields come from the
        // home sign-in even when the call goes to the other server.
        return Value(ValueList{Value(qint32(355)), Value(items.value(0)), Value(items.value(2)), Value(items.value(7)),
                               Value(items.value(10)), Value(qint32(function)), Value(QString::fromUtf8(demo::kSchoolYear)),
                               Value(QString::fromUtf8(demo::kTerm)), Value(county), Value(county), Value(QString())});
    }
};

Counties& Shared()
{
    // Built on first use and shared by both benchmarks, which ask for it ahead of their loops, so
    // starting the servers and signing in are not timed.
    static Counties counties;
    return counties;
}

void BM_HomeCall(benchmark::State& state)
{
    Counties& c = Shared();
    const Value params = c.schools(QLatin1String(demo::kCounty));
    for (auto _ : state)
        benchmark::DoNotOptimize(DBService(*c.homeChannel).OpenMidasProc(QStringLiteral("pub_open_data_third"), params));
}
// Real time is needed because the servers work in their own threads while the caller waits, which
// its CPU time would miss.
BENCHMARK(BM_HomeCall)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoteCallFreshTicket(benchmark::State& state)
{
    Counties& c = Shared();
    const Value params = c.schools(QLatin1String(demo::kNeighbourCounty));
    for (auto _ : state) {
        // The ticket names the target county and one function. Every iteration makes three round
        // trips, in this order: the ticket at home, the sign-in with it on the other channel, then
        // the call on that same channel.
        const QString ticket = LoginService(*c.homeChannel).IssueDelegationTicket(QLatin1String(demo::kNeighbourCounty), c.function);
        LoginService(*c.otherChannel).ServerLoginTicket(QStringLiteral("2"), ticket, QStringLiteral("bench"));
        benchmark::DoNotOptimize(DBService(*c.otherChannel).OpenMidasProc(QStringLiteral("pub_open_data_third"), params));
    }
}
BENCHMARK(BM_RemoteCallFreshTicket)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
