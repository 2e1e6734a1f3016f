// A server's key pair and file area belong to its database alone: databases in one folder whose
// names differ only in characters outside ASCII or in their suffix, or whose name is another's
// tag, get their own, one of an earlier name is taken over, a second server for a key pair that a
// running one holds does not start, and neither does a second server of a database file, by
// whatever name it reaches the file.
#include "server/host/FileArea.h"
#include "server/host/ServerRuntime.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/Schema.h"
#include "server/tests/ServerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace host_key_pair_tests {

using namespace server;

namespace {

std::unique_ptr<ServerRuntime> Runtime(const QString& db, const QString& certFile = {}, const QString& keyFile = {}, const QString& dataDir = {})
{
    ServerOptions o;
    o.db = db;
    o.dataDir = dataDir;
    o.certFile = certFile;
    o.keyFile = keyFile;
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
    // The last is named as the first's tag: a plain name never takes another database's tag.
    for (const QString& name : {QStringLiteral("县一.db"), QStringLiteral("县二.db"), QStringLiteral("county.db"), QStringLiteral("county.sqlite"),
                                DatabaseTag(QStringLiteral("县一.db"))}) {
        servers.push_back(Runtime(dir.filePath(name)));
        ASSERT_EQ(StartRefusal(*servers.back()), QString()) << name.toStdString();
    }
    EXPECT_NE(DatabaseTag(DatabaseTag(QStringLiteral("县一.db"))), DatabaseTag(QStringLiteral("县一.db")));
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
    auto first = Runtime(dir.filePath(QStringLiteral("县一.db")));
    first->start();
    const QString cert = first->certificateFile(), key = cert.chopped(4) + QStringLiteral(".key");
    // Another database given the running server's pair.
    auto second = Runtime(dir.filePath(QStringLiteral("县二.db")), cert, key);
    const QString refusal = StartRefusal(*second);
    EXPECT_TRUE(refusal.contains(QStringLiteral("正被另一个运行中的服务器使用"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(key))) << refusal.toStdString();
    // Once the first has stopped, the pair is the next server's, the same certificate.
    const QString fingerprint = first->fingerprint();
    first->stop();
    auto third = Runtime(dir.filePath(QStringLiteral("县二.db")), cert, key);
    EXPECT_EQ(StartRefusal(*third), QString());
    EXPECT_EQ(third->fingerprint(), fingerprint);
    third->stop();
}

// One server per database file: its own name again, a symbolic link or a hard link of another
// name in another folder (which would have had a key pair and a file area of its own) is refused
// while the first runs, saying which file it is; once the first has stopped, the link serves.
TEST(HostKeyPair, ASecondServerOfARunningDatabaseFileDoesNotStartWhateverNameReachesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("other"))));
    const QString db = dir.filePath(QStringLiteral("县一.db"));
    const QString symbolic = dir.filePath(QStringLiteral("other/linked.db")), hard = dir.filePath(QStringLiteral("other/hard.db"));
    auto first = Runtime(db);
    ASSERT_EQ(StartRefusal(*first), QString());
    ASSERT_TRUE(QFile::link(db, symbolic));
    ASSERT_EQ(::link(QFile::encodeName(db).constData(), QFile::encodeName(hard).constData()), 0);
    const QString resolved = QDir::toNativeSeparators(QFileInfo(db).canonicalFilePath());
    for (const QString& name : {db, symbolic, hard}) {
        auto second = Runtime(name);
        const QString refusal = StartRefusal(*second);
        EXPECT_TRUE(refusal.contains(QStringLiteral("正被另一个运行中的服务器使用"))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QDir::toNativeSeparators(name))) << refusal.toStdString();
        if (name == symbolic) {
            EXPECT_TRUE(refusal.contains(resolved)) << refusal.toStdString();
        }
        EXPECT_EQ(second->port(), 0) << "listening";
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("other/%1-server.key").arg(DatabaseTag(QFileInfo(name).fileName())))));
    }
    // The first serves on, and once it has stopped the file is the next server's, by any name.
    EXPECT_NE(first->port(), 0);
    first->stop();
    auto next = Runtime(symbolic);
    EXPECT_EQ(StartRefusal(*next), QString());
    next->stop();
}

// One server per PostgreSQL database as well: a second one with a data folder of its own (so a
// key pair and a file area of its own) does not start while the first runs, and starts once the
// first has gone.
TEST(HostKeyPair, ASecondServerOfARunningPostgresDatabaseDoesNotStart)
{
    const auto database = test::TestDatabase::Create(test::Engine::PostgreSQL);
    if (!database)
        GTEST_SKIP() << "no PostgreSQL cluster (TEQA_TEST_PG_URL)";
    QTemporaryDir one, two;
    auto first = Runtime(database->Target(), {}, {}, one.path());
    ASSERT_EQ(StartRefusal(*first), QString());
    auto second = Runtime(database->Target(), {}, {}, two.path());
    const QString refusal = StartRefusal(*second);
    EXPECT_TRUE(refusal.contains(QStringLiteral("正被另一个运行中的服务器使用"))) << refusal.toStdString();
    second.reset();
    first.reset();
    auto next = Runtime(database->Target(), {}, {}, two.path());
    EXPECT_EQ(StartRefusal(*next), QString());
}

} // namespace host_key_pair_tests
