// A server's key pair and file area belong to its database alone: databases in one folder whose
// names differ only in characters outside ASCII or in their suffix get their own, one of an
// earlier name is taken over, and a second server for a key pair that a running one holds does
// not start.
#include "server/host/FileArea.h"
#include "server/host/ServerRuntime.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/Schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace host_key_pair_tests {

using namespace server;

namespace {

std::unique_ptr<ServerRuntime> Runtime(const QString& db)
{
    ServerOptions o;
    o.db = db;
    o.bindAddress = QStringLiteral("127.0.0.1");
    o.port = 0;
    o.httpPort = -1;
    o.workerThreads = 1;
    o.passwordChecks = 1;
    auto runtime = std::make_unique<ServerRuntime>(o);
    auto schema = std::make_shared<Schema>();
    AddCoreTables(*schema);
    runtime->setSchema(schema);
    return runtime;
}

QString StartRefusal(ServerRuntime& runtime)
{
    try {
        runtime.start();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(HostKeyPair, DatabasesOfOneFolderKeepTheirOwnKeyPairAndFileArea)
{
    QTemporaryDir dir;
    // The area of the name an earlier version gave county.db goes on serving it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("county_files/News"))));
    QFile kept(dir.filePath(QStringLiteral("county_files/News/kept.txt")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    std::vector<std::unique_ptr<ServerRuntime>> servers;
    for (const char* name : {"县一.db", "县二.db", "county.db", "county.sqlite"}) {
        servers.push_back(Runtime(dir.filePath(QString::fromUtf8(name))));
        ASSERT_EQ(StartRefusal(*servers.back()), QString()) << name;
    }
    for (size_t i = 0; i < servers.size(); ++i)
        for (size_t j = i + 1; j < servers.size(); ++j) {
            EXPECT_NE(servers[i]->certificateFile(), servers[j]->certificateFile()) << i << " " << j;
            EXPECT_NE(servers[i]->fingerprint(), servers[j]->fingerprint()) << i << " " << j;
            EXPECT_NE(servers[i]->files().root(), servers[j]->files().root()) << i << " " << j;
        }
    EXPECT_TRUE(QFile::exists(servers[2]->files().root() + QStringLiteral("/News/kept.txt")));
    for (auto& s : servers)
        s->stop();
}

TEST(HostKeyPair, ASecondServerOfARunningServersKeyPairDoesNotStart)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("县一.db"));
    auto first = Runtime(db);
    first->start();
    auto second = Runtime(db);
    const QString refusal = StartRefusal(*second);
    EXPECT_TRUE(refusal.contains(QStringLiteral("正被另一个运行中的服务器使用"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(first->certificateFile()).chopped(4))) << refusal.toStdString();
    // Once the first has stopped, the pair is the next server's, the same certificate.
    const QString fingerprint = first->fingerprint();
    first->stop();
    auto third = Runtime(db);
    EXPECT_EQ(StartRefusal(*third), QString());
    EXPECT_EQ(third->fingerprint(), fingerprint);
    third->stop();
}

} // namespace host_key_pair_tests
