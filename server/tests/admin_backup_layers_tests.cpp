// The file layers under the backup's connections: a copy equal to its source whatever the buffers'
// sizes against the file's, with pages both in the database file and in its WAL; and a source
// read under one read transaction never served under the next.
#include "server/procedures/admin/BackupFileLayers.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace admin_backup_layers_tests {

using namespace server::procs::admin;

class Connection {
public:
    explicit Connection(const QString& path, const char* vfs = nullptr)
    {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &m_con, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, vfs), SQLITE_OK);
    }
    ~Connection() { sqlite3_close(m_con); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Exec(const char* sql)
    {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(m_con, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << " in " << sql;
        sqlite3_free(error);
    }
    // Each row's values joined by '|'.
    QStringList Rows(const char* sql)
    {
        QStringList rows;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_con, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(m_con);
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
            rows << values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(stmt);
        return rows;
    }
    QString Value(const char* sql) { return Rows(sql).value(0); }

private:
    sqlite3* m_con = nullptr;
};

constexpr const char* kContent = "SELECT id, hex(v) FROM t ORDER BY id";

// A WAL database of some 200 pages, part of its latest rows only in the WAL while `writer` lives.
class BackupLayers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        writer = std::make_unique<Connection>(path);
        writer->Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                     "CREATE TABLE t (id INTEGER PRIMARY KEY, v BLOB);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)"
                     " INSERT INTO t SELECT i, randomblob(3000 + i) FROM n;"
                     "PRAGMA wal_checkpoint(TRUNCATE);"
                     "UPDATE t SET v = randomblob(2500) WHERE id % 4 = 0;"
                     "WITH RECURSIVE n(i) AS (SELECT 151 UNION ALL SELECT i + 1 FROM n WHERE i < 170)"
                     " INSERT INTO t SELECT i, randomblob(5000) FROM n;");
        ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0) << "some pages are read from the WAL";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("source.db"));
    std::unique_ptr<Connection> writer;
};

TEST_F(BackupLayers, TheCopyIsTheSourceWhateverTheBuffersSizes)
{
    const int page = 4096;
    const struct {
        const char* what;
        BackupBuffers sizes;
    } cases[] = {
        {"a page each", {page, page}},
        {"sizes no multiple of the page's nor of each other", {3 * page + 100, 5 * page + 1000}},
        {"buffers larger than the file", {1 << 20, 4 << 20}},
    };
    const QStringList source = writer->Rows(kContent);
    ASSERT_EQ(source.size(), 170);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = dir.filePath(QStringLiteral("copy%1.db").arg(++n));
        CopySqliteDatabase(path, target, c.sizes);
        Connection copy(target);
        EXPECT_EQ(copy.Value("PRAGMA integrity_check"), QStringLiteral("ok"));
        EXPECT_EQ(copy.Value("PRAGMA journal_mode"), QStringLiteral("delete")) << "the file alone is the whole database";
        EXPECT_EQ(QFileInfo(target).size(), copy.Value("PRAGMA page_count").toLongLong() * copy.Value("PRAGMA page_size").toLongLong());
        EXPECT_TRUE(copy.Rows(kContent) == source);
    }
}

TEST_F(BackupLayers, AReadTransactionIsNeverServedTheChunkOfAnEarlierOne)
{
    const BackupFileLayers layers;
    Connection reader(path, layers.ReadAhead());
    // Row 7 lives in the database file, not the WAL: the reader's chunk holds its page.
    const QString before = reader.Value("SELECT hex(v) FROM t WHERE id = 7");
    ASSERT_FALSE(before.isEmpty());
    // Between the reader's transactions its page changes in the database file itself.
    writer->Exec("UPDATE t SET v = x'0102' WHERE id = 7; PRAGMA wal_checkpoint(TRUNCATE);");
    ASSERT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    EXPECT_EQ(reader.Value("SELECT hex(v) FROM t WHERE id = 7"), QStringLiteral("0102"));
    EXPECT_EQ(reader.Value("SELECT COUNT(*) FROM t"), QStringLiteral("170"));
}

} // namespace admin_backup_layers_tests
