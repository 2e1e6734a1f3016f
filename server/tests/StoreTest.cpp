// The store and the schema module on both engines (PostgreSQL when TEQA_TEST_PG_URL is set).
#include "server/tests/ServerTestSupport.h"

#include "server/core/ChangeSetResolver.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"
#include "server/core/CoreTables.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>

// Its own namespace: the test files of a binary are compiled together.
namespace store_tests {

using namespace server;
using namespace server::test;

namespace {

class StoreTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        m_db = TestDatabase::Create(GetParam());
        if (!m_db)
            GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
        CreateSchema(Db(), Db().GetSchema());
    }
    Store& Db() { return m_db->Db(); }
    std::unique_ptr<TestDatabase> m_db;
};

TEST_P(StoreTest, CreateSchemaIsRepeatableAndAddsDescribedColumns)
{
    CreateSchema(Db(), Db().GetSchema()); // a second start changes nothing
    EXPECT_TRUE(Db().TableExists(QStringLiteral("SYS_USER")));
    EXPECT_TRUE(Db().TableExists(QStringLiteral("mb_xb")));
    EXPECT_FALSE(Db().TableExists(QStringLiteral("NO_SUCH_TABLE")));

    Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"),
              {QStringLiteral("K"), QStringLiteral("V")});
    Schema grown;
    AddCoreTables(grown);
    grown.MutableTable(QStringLiteral("SYS_CONFIG"))->Text(QStringLiteral("CONFIG_NAME"), 50, NotNull, QStringLiteral("无"));
    // A column whose size grew takes the new size in a database made before (PostgreSQL holds the old one).
    for (ColumnDef& c : grown.MutableTable(QStringLiteral("SYS_CONFIG"))->Columns)
        if (c.Name == QLatin1String("CONFIG_KEY"))
            c.Size = 80;
    CreateSchema(Db(), grown);
    // Written as the grown description's server would: this store still holds its own sizes, by
    // which it refuses a bound text.
    Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES ('%1', 'V')").arg(QString(70, QLatin1Char('k'))));
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QString(70, QLatin1Char('k'))}).toInt(), 1);
    EXPECT_TRUE(Db().TableColumns(QStringLiteral("SYS_CONFIG")).contains(QStringLiteral("CONFIG_NAME"), Qt::CaseInsensitive));
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT CONFIG_NAME FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QStringLiteral("K")})
                  .toString(),
              QStringLiteral("无"));
}

// A statement that changes a table, however it is spelled, lets go of the statements kept
// prepared: the next read of the table answers its new column.
TEST_P(StoreTest, ASchemaChangeHoweverSpelledDropsTheKeptStatements)
{
    Db().Exec(QStringLiteral("CREATE TABLE T_GROWS (ID INTEGER)"));
    Db().Exec(QStringLiteral("INSERT INTO T_GROWS (ID) VALUES (?)"), {1});
    // With a value and without: both are kept prepared.
    const auto fieldsRead = [&] {
        TClientDataSet byKey, all;
        byKey.SetData(Db().QueryPacket(QStringLiteral("SELECT * FROM T_GROWS WHERE ID = ?"), {1}));
        all.SetData(Db().QueryPacket(QStringLiteral("SELECT * FROM T_GROWS")));
        return QList<int>{byKey.FieldCount(), all.FieldCount()};
    };
    EXPECT_EQ(fieldsRead(), (QList<int>{1, 1}));
    Db().Exec(QStringLiteral("\n  alter table T_GROWS add column EXTRA_N INTEGER"));
    EXPECT_EQ(fieldsRead(), (QList<int>{2, 2}));
}

TEST_P(StoreTest, UniqueKeysAreEnforcedAndRecognised)
{
    const QString sql = QStringLiteral("INSERT INTO SYS_USER (USER_ID, USER_NM, USERLXM) VALUES (?, ?, ?)");
    Db().Exec(sql, {QStringLiteral("1"), QStringLiteral("same"), QStringLiteral("4")});
    try {
        Db().Exec(sql, {QStringLiteral("2"), QStringLiteral("same"), QStringLiteral("4")});
        FAIL() << "duplicate user name accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.IsUniqueViolation()) << e.NativeCode().toStdString() << " " << e.EngineText().toStdString();
    }
    try {
        Db().Exec(QStringLiteral("INSERT INTO SYS_USER (USER_ID, USER_NM) VALUES (?, ?)"),
                  {QStringLiteral("3"), QStringLiteral("other")});
        FAIL() << "NOT NULL column left empty";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.IsUniqueViolation());
    }
}

TEST_P(StoreTest, QueryPacketKeepsDeclaredNamesTypesAndValues)
{
    Db().Exec(QStringLiteral("INSERT INTO SYS_MB (CODE, NAME, MBSQL, Ver) VALUES (?, ?, ?, ?)"),
              {QStringLiteral("XB"), QStringLiteral("性别"), QStringLiteral("SELECT 1"), 7});
    Db().Exec(QStringLiteral("INSERT INTO JYJ_JBXX (SXM, JYJMC, LRRQ) VALUES (?, ?, ?)"),
              {QStringLiteral("470102"), QStringLiteral("教育局"), Db().ToDb(ColumnType::Date, QDate(2024, 9, 1))});

    TClientDataSet list;
    list.SetData(Db().QueryPacket(QStringLiteral("SELECT CODE, Ver, NAME FROM SYS_MB WHERE CODE = ?"), {QStringLiteral("XB")}));
    EXPECT_EQ(list.FieldNames(), (QStringList{QStringLiteral("CODE"), QStringLiteral("Ver"), QStringLiteral("NAME")}));
    EXPECT_EQ(list.FieldByName(QStringLiteral("Ver"))->DataType(), ftInteger);
    EXPECT_EQ(list.FieldByName(QStringLiteral("CODE"))->Size(), 10);
    EXPECT_EQ(list.FieldByName(QStringLiteral("Ver"))->AsInteger(), 7);
    EXPECT_EQ(list.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("性别"));

    TClientDataSet bureau;
    bureau.SetData(Db().QueryPacket(QStringLiteral("SELECT SXM, LRRQ, LRR, COUNT(*) AS N FROM JYJ_JBXX GROUP BY SXM, LRRQ, LRR")));
    ASSERT_EQ(bureau.RecordCount(), 1);
    EXPECT_EQ(bureau.FieldByName(QStringLiteral("LRRQ"))->DataType(), ftDate);
    EXPECT_EQ(bureau.FieldByName(QStringLiteral("LRRQ"))->AsString(), QStringLiteral("2024/09/01"));
    EXPECT_TRUE(bureau.FieldByName(QStringLiteral("LRR"))->IsNull());
    EXPECT_EQ(bureau.FieldByName(QStringLiteral("n"))->AsInteger(), 1);
}

// Answers whose columns are all declared are read row by row as they come; the statement is kept
// for the next call whether it ended with rows, without any, or was run again at once.
TEST_P(StoreTest, QueryPacketAnswersEveryRowOnceAcrossRepeatedCalls)
{
    const QString insert = QStringLiteral("INSERT INTO JYJ_JBXX (SXM, JYJMC, SJSXM, LRRQ) VALUES (?, ?, ?, ?)");
    Db().Exec(insert, {QStringLiteral("470101"), QStringLiteral("一局"), QVariant(), QVariant()});
    Db().Exec(insert, {QStringLiteral("470102"), QStringLiteral("二局 O'Brien"), QStringLiteral("4701"),
                       Db().ToDb(ColumnType::Date, QDate(2024, 9, 1))});
    Db().Exec(insert, {QStringLiteral("470103"), QStringLiteral(""), QStringLiteral("4701"), QVariant()});
    const QString sql = QStringLiteral("SELECT SXM, JYJMC, SJSXM, LRRQ FROM JYJ_JBXX WHERE SXM >= ? ORDER BY SXM");
    const auto rows = [&](const QString& from) {
        TClientDataSet ds;
        ds.SetData(Db().QueryPacket(sql, {from}));
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList cells;
            for (const char* f : {"SXM", "JYJMC", "SJSXM", "LRRQ"})
                cells << (ds.FieldByName(QLatin1String(f))->IsNull() ? QStringLiteral("-") : ds.FieldByName(QLatin1String(f))->AsString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    const QStringList all{QStringLiteral("470101|一局|-|-"), QStringLiteral("470102|二局 O'Brien|4701|2024/09/01"),
                          QStringLiteral("470103||4701|-")};
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(rows(QStringLiteral("470101")), all);
        EXPECT_EQ(rows(QStringLiteral("470102")), all.mid(1));
        EXPECT_EQ(rows(QStringLiteral("9")), QStringList());
    }
    EXPECT_EQ(rows(QStringLiteral("470103")), all.mid(2));
}

// A read handed row by row gives the rows Rows gives, in order; a reader that stops early leaves
// the statement ready for the next read.
TEST_P(StoreTest, EachRowHandsTheRowsOfRowsAndStopsWhenAsked)
{
    const QString insert = QStringLiteral("INSERT INTO JYJ_JBXX (SXM, JYJMC, SJSXM) VALUES (?, ?, ?)");
    Db().Exec(insert, {QStringLiteral("470101"), QStringLiteral("一局"), QVariant()});
    Db().Exec(insert, {QStringLiteral("470102"), QStringLiteral(""), QStringLiteral("4701")});
    Db().Exec(insert, {QStringLiteral("470103"), QStringLiteral("三局"), QStringLiteral("4701")});
    const QString sql = QStringLiteral("SELECT SXM, JYJMC, SJSXM FROM JYJ_JBXX WHERE SXM >= ? ORDER BY SXM");
    const QList<QVariantList> expected = Db().Rows(sql, {QStringLiteral("470101")});
    ASSERT_EQ(expected.size(), 3);
    for (const int stopAfter : {1, 3}) {
        SCOPED_TRACE(stopAfter);
        QList<QVariantList> seen;
        Db().EachRow(sql, {QStringLiteral("470101")}, [&](const QVariantList& row) {
            seen.append(row);
            return seen.size() < stopAfter;
        });
        EXPECT_EQ(seen, expected.mid(0, stopAfter));
        EXPECT_EQ(Db().Rows(sql, {QStringLiteral("470102")}), expected.mid(1));
    }
    EXPECT_THROW(Db().EachRow(QStringLiteral("SELECT NO_SUCH FROM JYJ_JBXX"), {}, [](const QVariantList&) { return true; }), DbError);
}

TEST_P(StoreTest, InnerRollbackUndoesTheWholeTransaction)
{
    const QString insert = QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)");
    {
        Transaction outer(Db());
        Db().Exec(insert, {QStringLiteral("A"), QStringLiteral("1")});
        {
            Transaction inner(Db());
            Db().Exec(insert, {QStringLiteral("B"), QStringLiteral("2")});
        } // left without commit: rolls back
        EXPECT_THROW(outer.Commit(), AppError);
    }
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_CONFIG")).toInt(), 0);

    {
        Transaction outer(Db());
        Db().Exec(insert, {QStringLiteral("C"), QStringLiteral("3")});
        Transaction inner(Db());
        inner.Commit();
        outer.Commit();
    }
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_CONFIG")).toInt(), 1);
}

// A cache of some tables reads again after a write to one of them, written in any of the
// statement forms, after a statement whose table is not known, and when a transaction that
// wrote them ends; writes to other tables leave it.
TEST_P(StoreTest, TablesGenerationFollowsOnlyTheNamedTablesWrites)
{
    const QStringList watched{QStringLiteral("SYS_CONFIG")};
    // Counts held from before the table's first write follow it as the generation does.
    const Store::WriteCounts held = Db().TablesCounts({QStringLiteral("sys_config")});
    quint64 last = Db().TablesGeneration(watched);
    const auto grew = [&] {
        const quint64 now = Db().TablesGeneration(watched);
        EXPECT_EQ(Db().TablesGeneration({QStringLiteral("sys_Config")}), now); // a name in any case is the same table
        quint64 counted = 0;
        for (const std::atomic<quint64>* c : held)
            counted += c->load();
        EXPECT_EQ(counted, now);
        const bool changed = now != last;
        last = now;
        return changed;
    };
    const struct {
        const char* Sql;
        bool Counts;
    } cases[] = {
        {"INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES ('A', '1')", true},
        {"  update sys_config SET CONFIG_VALUE = '2' WHERE CONFIG_KEY = 'A'", true},
        {"DELETE FROM \"SYS_CONFIG\" WHERE CONFIG_KEY = 'X'", true},
        {"SELECT * FROM SYS_CONFIG", false},
        {"INSERT INTO SYS_USER (USER_ID, USER_NM, USERLXM) VALUES ('9', 'n', '4')", false},
        {"UPDATE SYS_CONFIG_OTHER_NAME_PREFIX SET X = 1 WHERE 1 = 0", false}, // a longer name is another table
        {"CREATE TABLE T_SCRATCH (A INTEGER)", true},                           // not known: counts for all
    };
    for (const auto& c : cases) {
        try {
            Db().Exec(QString::fromLatin1(c.Sql));
        } catch (const AppError&) {
            // a statement the engine refuses still counts as a possible write
        }
        EXPECT_EQ(grew(), c.Counts) << c.Sql;
    }

    // Inside a transaction the write counts when run and again when the transaction ends.
    Transaction tx(Db());
    Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"), {QStringLiteral("B"), QStringLiteral("1")});
    EXPECT_TRUE(grew());
    tx.Commit();
    EXPECT_TRUE(grew());
    Transaction other(Db());
    Db().Exec(QStringLiteral("INSERT INTO SYS_USER (USER_ID, USER_NM, USERLXM) VALUES (?, ?, ?)"),
              {QStringLiteral("8"), QStringLiteral("m"), QStringLiteral("4")});
    other.Commit();
    EXPECT_FALSE(grew());
}

// A setting kept for a request is read again once the request itself writes the settings, inside
// its transaction too; a rolled-back write is not kept, and no scope keeps anything after it.
TEST_P(StoreTest, SettingsScopeSeesTheRequestsOwnWrites)
{
    const QString key = QStringLiteral("SCOPE_KEY");
    Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, '1')"), {key});
    const auto set = [&](const char* value) {
        Db().ExecCount(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?"), {QLatin1String(value), key});
    };
    {
        const SettingsScope scope(Db());
        EXPECT_EQ(SettingsScope::Value(Db(), key).toString(), QStringLiteral("1"));
        set("2");
        EXPECT_EQ(SettingsScope::Value(Db(), key).toString(), QStringLiteral("2"));
        {
            Transaction tx(Db());
            set("3");
            EXPECT_EQ(SettingsScope::Value(Db(), key).toString(), QStringLiteral("3"));
        } // rolled back
        EXPECT_EQ(SettingsScope::Value(Db(), key).toString(), QStringLiteral("2"));
        EXPECT_FALSE(SettingsScope::Value(Db(), QStringLiteral("NO_SUCH_KEY")).isValid());
    }
    set("4");
    EXPECT_EQ(SettingsScope::Value(Db(), key).toString(), QStringLiteral("4"));
}
// The engine's text stays on the server: a failed statement answers the store's own message,
// and a text with a NUL is refused before it reaches the engine.
TEST_P(StoreTest, FailuresAnswerTheStoresOwnText)
{
    const auto messageOf = [&](const QString& sql, const QVariantList& binds) {
        try {
            Db().Exec(sql, binds);
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(messageOf(QStringLiteral("SELECT NO_SUCH_COLUMN FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QStringLiteral("x")}),
              QString::fromUtf8(kDbFailedText));
    EXPECT_EQ(messageOf(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"), {}), QString::fromUtf8(kDbFailedText));
    EXPECT_EQ(messageOf(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"),
                        {QStringLiteral("K"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")}),
              QString::fromUtf8(kNulInTextText));
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_CONFIG")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) {
                             return info.param == Engine::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

// On PostgreSQL a read's packet and rows are made from libpq's result, not from the driver's values:
// a packet must hold the same bytes as the driver's way and as SQLite's for the same rows, rows the
// same values of the same types as the driver's, every kind of value included, and repeated and
// failing calls must answer as the driver's way does.
TEST(StorePostgresPackets, LibpqReadsEqualTheDriversAndSqlitesForEveryKindOfValue)
{
    auto schema = std::make_shared<Schema>();
    schema->AddTable(QStringLiteral("T_KINDS"))
        .Integer(QStringLiteral("ID"), NotNull)
        .Text(QStringLiteral("T"), 20)
        .Memo(QStringLiteral("M"))
        .Integer(QStringLiteral("I"))
        .BigInt(QStringLiteral("B"))
        .Float(QStringLiteral("F"))
        .Date(QStringLiteral("D"))
        .Blob(QStringLiteral("X"))
        .Key({QStringLiteral("ID")});
    auto pg = TestDatabase::Create(Engine::PostgreSQL, schema);
    if (!pg)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    auto lite = TestDatabase::Create(Engine::SQLite, schema);
    const QList<QVariantList> rows{
        {1, QStringLiteral("O'Brien 王?"), QStringLiteral("多行\n备注 \\ \"q\""), qint64(INT32_MIN), Q_INT64_C(9007199254740993),
         0.1, QDate(2024, 2, 29), QByteArray("\0\xff'\\x", 5)},
        {2, QStringLiteral(""), QStringLiteral(""), 0, Q_INT64_C(-1), -1.5e300, QDate(1900, 1, 1), QByteArray()},
        {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    for (Store* db : {&pg->Db(), &lite->Db()}) {
        CreateSchema(*db, *schema);
        for (const QVariantList& row : rows) {
            QVariantList binds = row;
            binds[6] = db->ToDb(ColumnType::Date, row[6]);
            db->Exec(QStringLiteral("INSERT INTO T_KINDS (ID, T, M, I, B, F, D, X) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"), binds);
        }
    }
    const QString sql = QStringLiteral("SELECT ID, T, M, I, B, F, D, X FROM T_KINDS WHERE ID >= ? ORDER BY ID");
    // The same read with a time bound to it: a value the driver binds its own way, so the driver
    // reads the answer.
    const QString byDriver = QStringLiteral("SELECT ID, T, M, I, B, F, D, X FROM T_KINDS WHERE ID >= ? "
                                            "AND CAST(? AS TIMESTAMP) IS NOT NULL ORDER BY ID");
    const QDateTime now = QDateTime::currentDateTime();
    for (const int from : {1, 2, 4}) {
        SCOPED_TRACE(from);
        const QByteArray direct = pg->Db().QueryPacket(sql, {from});
        EXPECT_EQ(direct, pg->Db().QueryPacket(byDriver, {from, now}));
        EXPECT_EQ(direct, lite->Db().QueryPacket(sql, {from}));
        EXPECT_EQ(direct, pg->Db().QueryPacket(sql, {from})); // kept and run again
    }
    const QString everyRow = QStringLiteral("SELECT ID, T, M, I, B, F, D, X FROM T_KINDS ORDER BY ID");
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(pg->Db().QueryPacket(everyRow), lite->Db().QueryPacket(everyRow)) << run;
    // Inside a transaction, and after a failure in one, as the driver's way answers.
    {
        Transaction tx(pg->Db());
        EXPECT_EQ(pg->Db().QueryPacket(sql, {3}), lite->Db().QueryPacket(sql, {3}));
        EXPECT_THROW(pg->Db().QueryPacket(QStringLiteral("SELECT ID FROM T_KINDS WHERE ID = CAST(? AS INTEGER)"), {QStringLiteral("x")}),
                     DbError);
    }
    EXPECT_EQ(pg->Db().QueryPacket(sql, {3}), lite->Db().QueryPacket(sql, {3}));

    // Rows and Scalar read from libpq too: the same values of the same types as the driver's,
    // sums and averages (numeric), truth values and counts included.
    const auto typed = [](const QList<QVariantList>& rows) {
        QStringList out;
        for (const QVariantList& row : rows)
            for (const QVariant& v : row)
                out << QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()),
                                                   v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                                                       : v.toString());
        return out;
    };
    const QString aggregates = QStringLiteral("SELECT COUNT(*), SUM(B), AVG(I), MAX(F), MIN(D), ID > 1 AS LATER, MAX(T) "
                                              "FROM T_KINDS WHERE ID >= ? GROUP BY ID > 1 ORDER BY 6");
    const QString aggregatesByDriver = QStringLiteral("SELECT COUNT(*), SUM(B), AVG(I), MAX(F), MIN(D), ID > 1 AS LATER, MAX(T) "
                                                      "FROM T_KINDS WHERE ID >= ? AND CAST(? AS TIMESTAMP) IS NOT NULL "
                                                      "GROUP BY ID > 1 ORDER BY 6");
    EXPECT_EQ(typed(pg->Db().Rows(aggregates, {1})), typed(pg->Db().Rows(aggregatesByDriver, {1, now})));
    EXPECT_EQ(typed(pg->Db().Rows(sql, {1})), typed(pg->Db().Rows(byDriver, {1, now})));
    EXPECT_EQ(typed(pg->Db().Rows(QStringLiteral("SELECT ID, T, X FROM T_KINDS ORDER BY ID"))),
              typed(pg->Db().Rows(QStringLiteral("SELECT ID, T, X FROM T_KINDS WHERE CAST(? AS TIMESTAMP) IS NOT NULL ORDER BY ID"), {now})));
    const QVariant n = pg->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM T_KINDS WHERE ID >= ?"), {2});
    EXPECT_EQ(typed({{n}}), typed({{pg->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM T_KINDS WHERE ID >= ? "
                                                                  "AND CAST(? AS TIMESTAMP) IS NOT NULL"),
                                                   {2, now})}}));
    EXPECT_EQ(n.toInt(), 2);
    EXPECT_FALSE(pg->Db().Scalar(QStringLiteral("SELECT T FROM T_KINDS WHERE ID = ?"), {3}).isValid());
    EXPECT_FALSE(pg->Db().Scalar(QStringLiteral("SELECT T FROM T_KINDS WHERE ID = ?"), {9}).isValid());
}

// A statement prepared once and run many times goes to SQLite itself: it must store every kind of
// value as Qt's driver stores it, answer the rows it affected, and fail as the driver's path fails.
TEST(StoreSqliteRuns, PreparedWritesStoreWhatTheDriverStoresAndCountTheirRows)
{
    auto t = TestDatabase::Create(Engine::SQLite);
    Store& db = t->Db();
    db.Exec(QStringLiteral("CREATE TABLE T_BIND (K INTEGER, V)"));
    const QVariantList values{QStringLiteral("文本 text"), QString(), QStringLiteral(""), QVariant(), 42, true, 2.5,
                              qlonglong(1) << 40, QByteArray("a\0b", 3), QByteArray(""),
                              QDateTime(QDate(2024, 9, 1), QTime(8, 30, 15, 250)), QDate(2024, 9, 1), QDateTime(),
                              QVariant::fromValue(QStringList{QStringLiteral("x")})};
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO T_BIND (K, V) VALUES (?, ?)"));
    QSqlQuery driver(db.Connection());
    ASSERT_TRUE(driver.prepare(QStringLiteral("INSERT INTO T_BIND (K, V) VALUES (?, ?)")));
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(db.Run(insert, {i, values[i]}), 1);
        // The same values bound where the caller keeps them.
        const QVariant key = 500 + i;
        const QVariant* kept[] = {&key, &values[i]};
        EXPECT_EQ(db.Run(insert, std::span<const QVariant* const>(kept)), 1);
        driver.bindValue(0, -1 - i);
        driver.bindValue(1, values[i]);
        ASSERT_TRUE(driver.exec());
        // And bound through the store's prepared query itself, as the driver's would be.
        insert.bindValue(0, 700 + i);
        insert.bindValue(1, values[i]);
        ASSERT_TRUE(insert.exec()) << insert.lastError().text().toStdString();
        EXPECT_EQ(insert.numRowsAffected(), 1);
    }
    const QString stored = QStringLiteral("SELECT typeof(V), quote(V) FROM T_BIND WHERE K = ?");
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(db.Rows(stored, {i}), db.Rows(stored, {-1 - i})) << "value " << i;
        EXPECT_EQ(db.Rows(stored, {500 + i}), db.Rows(stored, {-1 - i})) << "value " << i;
        EXPECT_EQ(db.Rows(stored, {700 + i}), db.Rows(stored, {-1 - i})) << "value " << i;
    }
    db.ExecCount(QStringLiteral("DELETE FROM T_BIND WHERE K >= 500"));
    // A text holding a NUL character is refused on either way, nothing stored, the statement
    // usable afterwards.
    const QVariant nulKey = 600, nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b"), plain = QStringLiteral("é");
    const QVariant* withNul[] = {&nulKey, &nul};
    try {
        db.Run(insert, std::span<const QVariant* const>(withNul));
        FAIL() << "a text with a NUL character was stored";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(kNulInTextText));
    }
    const QVariant* clean[] = {&nulKey, &plain};
    EXPECT_EQ(db.Run(insert, std::span<const QVariant* const>(clean)), 1);
    EXPECT_EQ(db.Rows(QStringLiteral("SELECT V FROM T_BIND WHERE K = 600")), QList<QVariantList>{{QStringLiteral("é")}});
    db.ExecCount(QStringLiteral("DELETE FROM T_BIND WHERE K = 600"));

    QSqlQuery update = db.Prepare(QStringLiteral("UPDATE T_BIND SET V = ? WHERE K >= ?"));
    EXPECT_EQ(db.Run(update, {QStringLiteral("x"), 1000}), 0);
    EXPECT_EQ(db.Run(update, {QStringLiteral("x"), values.size() - 1}), 1);
    EXPECT_EQ(db.Run(update, {QStringLiteral("y"), values.size() - 2}), 2);
    EXPECT_EQ(db.ExecCount(QStringLiteral("DELETE FROM T_BIND WHERE K < ?"), {0}), values.size());
    QSqlQuery read = db.Prepare(QStringLiteral("SELECT V FROM T_BIND WHERE K = ?"));
    EXPECT_EQ(db.Run(read, {0}), -1);
    ASSERT_TRUE(read.next());
    EXPECT_EQ(read.value(0).toString(), values[0].toString());

    db.Exec(QStringLiteral("CREATE UNIQUE INDEX T_BIND_K ON T_BIND (K)"));
    try {
        db.Run(insert, {0, QStringLiteral("again")});
        FAIL() << "a duplicate key was stored";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.IsUniqueViolation()) << e.NativeCode().toStdString();
        EXPECT_EQ(e.message(), QString::fromUtf8(kDbFailedText));
    }
    EXPECT_THROW(db.Run(insert, {1000}), DbError); // a value short
    EXPECT_EQ(db.Run(insert, {1000, QStringLiteral("after")}), 1); // the statement still runs
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT V FROM T_BIND WHERE K = 1000")).toString(), QStringLiteral("after"));
}

// Rows are read on SQLite itself too: every declared type and stored kind of value comes back as
// the driver's own reading gives it.
// Rows, and the same rows kept as the engine's values (each value made when asked for), read
// what the driver reads, every kind of value included.
TEST(StoreSqliteRuns, RowsReadWhatTheDriverReads)
{
    auto t = TestDatabase::Create(Engine::SQLite);
    Store& db = t->Db();
    db.Exec(QStringLiteral("CREATE TABLE T_READ (K INTEGER, I INTEGER, R REAL, T TEXT, B BLOB, D DATE, DT DATETIME, F BOOLEAN, "
                           "N NUMERIC, V VARCHAR(10), X)"));
    const QVariantList stored{7, 2.5, QStringLiteral("文本"), QByteArray("a\0b", 3), QStringLiteral("2024-09-01"),
                              QStringLiteral("2024-09-01 08:30:15.250"), 1, QStringLiteral("12.50"), QStringLiteral("07"), QVariant()};
    db.Exec(QStringLiteral("INSERT INTO T_READ VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"), stored);
    db.Exec(QStringLiteral("INSERT INTO T_READ (K, T, X) VALUES (2, '', ?)"), {QByteArray()});
    db.Exec(QStringLiteral("INSERT INTO T_READ (K, I, R, X) VALUES (3, 'text in a number', 4, 5.0)"));
    const QString sql = QStringLiteral("SELECT * FROM T_READ WHERE K >= ? ORDER BY K");
    QSqlQuery driver(db.Connection());
    ASSERT_TRUE(driver.prepare(sql));
    driver.bindValue(0, 1);
    ASSERT_TRUE(driver.exec());
    QList<QVariantList> expected;
    while (driver.next()) {
        QVariantList row;
        for (int i = 0; i < driver.record().count(); ++i)
            row.append(driver.value(i).isNull() ? QVariant() : driver.value(i));
        expected.append(row);
    }
    for (int pass = 0; pass < 2; ++pass) { // the second run takes the kept statement
        const QList<QVariantList> rows = db.Rows(sql, {1});
        ASSERT_EQ(rows.size(), expected.size());
        for (qsizetype r = 0; r < rows.size(); ++r) {
            for (qsizetype c = 0; c < rows[r].size(); ++c) {
                EXPECT_EQ(rows[r][c], expected[r][c]) << "row " << r << " column " << c;
                EXPECT_EQ(rows[r][c].typeId(), expected[r][c].typeId()) << "row " << r << " column " << c;
            }
        }
        const std::optional<QList<EngineRow>> cells = db.EngineRows(sql, {1});
        ASSERT_TRUE(cells);
        ASSERT_EQ(cells->size(), expected.size());
        for (qsizetype r = 0; r < cells->size(); ++r) {
            ASSERT_EQ((*cells)[r].size(), expected[r].size());
            for (qsizetype c = 0; c < expected[r].size(); ++c) {
                const QVariant v = (*cells)[r].Value(c);
                EXPECT_EQ(v, expected[r][c]) << "row " << r << " column " << c;
                EXPECT_EQ(v.typeId(), expected[r][c].typeId()) << "row " << r << " column " << c;
                EXPECT_EQ(v.isNull(), expected[r][c].isNull()) << "row " << r << " column " << c;
            }
        }
    }
    EXPECT_TRUE(db.Rows(sql, {100}).isEmpty());
    EXPECT_TRUE(db.EngineRows(sql, {100})->isEmpty());
    EXPECT_THROW(db.EngineRows(QStringLiteral("SELECT NO_SUCH FROM T_READ WHERE K = ?"), {1}), DbError);
    EXPECT_THROW(db.Rows(QStringLiteral("SELECT NO_SUCH FROM T_READ WHERE K = ?"), {1}), DbError);
    EXPECT_THROW(db.Rows(sql, {}), DbError); // a value short
}

// A page's packet read straight from the engine holds what the rows read as values and
// converted for their columns hold, every kind of value included; columns past the fields give
// the last row's values instead.
TEST(StoreSqliteRuns, RowsPacketHoldsWhatTheConvertedRowsHold)
{
    auto t = TestDatabase::Create(Engine::SQLite);
    Store& db = t->Db();
    db.Exec(QStringLiteral("CREATE TABLE T_PAGE (K TEXT, I INTEGER, L INTEGER, R REAL, T TEXT, D TEXT, DT TEXT, B BLOB)"));
    db.Exec(QStringLiteral("INSERT INTO T_PAGE VALUES ('a', 7, 9007199254740993, 2.5, '文本 long enough to pass thirty-one bytes', "
                           "'2024-09-01', '2024-09-01 08:30:15.250', X'0001')"));
    db.Exec(QStringLiteral("INSERT INTO T_PAGE VALUES ('b', 3000000000, 4, 3, 12, 'no date', NULL, NULL)"));
    db.Exec(QStringLiteral("INSERT INTO T_PAGE (K, T) VALUES ('c', '')"));
    const QList<ColumnType> types{ColumnType::Text,  ColumnType::Integer, ColumnType::BigInt,   ColumnType::Float,
                                  ColumnType::Text,  ColumnType::Date,    ColumnType::DateTime, ColumnType::Blob};
    const QList<TFieldType> kinds{ftString, ftInteger, ftLargeint, ftFloat, ftString, ftDate, ftDateTime, ftBlob};
    QList<TFieldDef> fields;
    TFieldDef page;
    page.Name = QStringLiteral("PageIndex");
    page.DataType = ftInteger;
    fields.append(page);
    for (qsizetype i = 0; i < types.size(); ++i) {
        TFieldDef f;
        f.Name = QStringLiteral("C%1").arg(i);
        f.DataType = kinds[i];
        f.Size = kinds[i] == ftString ? 60 : 0;
        fields.append(f);
    }
    const QString sql = QStringLiteral("SELECT K, I, L, R, T, D, DT, B, K || '!' FROM T_PAGE WHERE K >= ? ORDER BY K");
    TPacketWriter expected(fields);
    for (const QVariantList& row : db.Rows(sql, {QStringLiteral("a")})) {
        QVariantList values{3};
        for (qsizetype i = 0; i < types.size(); ++i)
            values.append(db.FromDb(types[i], row[i]));
        expected.AddRow(values);
    }
    for (int pass = 0; pass < 2; ++pass) { // the second run takes the kept statement
        QVariantList rest;
        EXPECT_EQ(db.RowsPacket(fields, types, {3}, sql, {QStringLiteral("a")}, &rest), expected.Packet());
        EXPECT_EQ(rest, QVariantList{QStringLiteral("c!")});
    }
    QVariantList rest{1};
    TClientDataSet none;
    none.SetData(db.RowsPacket(fields, types, {3}, sql, {QStringLiteral("z")}, &rest));
    EXPECT_EQ(none.RecordCount(), 0);
    EXPECT_EQ(none.FieldCount(), fields.size());
    EXPECT_TRUE(rest.isEmpty());
}

// The keys of a paged query are counted and ordered as the engine orders them, whether all of
// them are kept or only the least and greatest; a column of another collation is left to the
// engine.
TEST(StoreSqliteRuns, ScanKeysOrdersAndCountsAsTheEngine)
{
    auto t = TestDatabase::Create(Engine::SQLite);
    Store& db = t->Db();
    db.Exec(QStringLiteral("CREATE TABLE T_KEYS (G INTEGER, T TEXT, X, N TEXT COLLATE NOCASE)"));
    // Texts that share a start, differ only past it or in bytes above 0x7f (UTF-8 orders them by
    // code point), and an empty one; in the untyped column numbers of both kinds, texts and blobs.
    const QVariantList texts{QStringLiteral("ab"),  QStringLiteral("a"),  QStringLiteral("abc"), QString(""),
                             QStringLiteral("B"),   QStringLiteral("é"),  QStringLiteral("王"),   QStringLiteral("😀"),
                             QStringLiteral("a b"), QStringLiteral("ﬀ"), QStringLiteral("Z"),   QStringLiteral("ab\x7f")};
    const QVariantList mixed{10, -3, 2.5, Q_INT64_C(9007199254740993), 9007199254740992.0, QStringLiteral("10"),
                             QStringLiteral(""), QByteArray("\x01", 1), QByteArray(), -0.5, QStringLiteral("-3"), 0};
    for (qsizetype i = 0; i < texts.size(); ++i)
        db.Exec(QStringLiteral("INSERT INTO T_KEYS VALUES (?, ?, ?, ?)"), {int(i % 2), texts[i], mixed[i], texts[i]});
    for (const char* column : {"T", "X"}) {
        for (const QString& where : {QString(), QStringLiteral(" WHERE G = ?")}) {
            const QVariantList binds = where.isEmpty() ? QVariantList() : QVariantList{1};
            QVariantList ordered;
            for (const QVariantList& row :
                 db.Rows(QStringLiteral("SELECT %1 FROM T_KEYS%2 ORDER BY %1").arg(QLatin1String(column), where), binds))
                ordered.append(row.value(0));
            const QString sql = QStringLiteral("SELECT %1 FROM T_KEYS%2").arg(QLatin1String(column), where);
            for (const qsizetype keep : {qsizetype(100), ordered.size(), ordered.size() - 1, qsizetype(1), qsizetype(0)}) {
                SCOPED_TRACE(QStringLiteral("%1%2 keeping %3").arg(QLatin1String(column), where).arg(keep).toStdString());
                const std::optional<Store::KeyScan> scan = db.ScanKeys(sql, binds, keep);
                ASSERT_TRUE(scan);
                EXPECT_EQ(scan->Count, ordered.size());
                EXPECT_EQ(scan->First, ordered.first());
                EXPECT_EQ(scan->Last, ordered.last());
                EXPECT_EQ(scan->First.typeId(), ordered.first().typeId());
                EXPECT_EQ(scan->Keys, keep >= ordered.size() ? ordered : QVariantList());
            }
        }
    }
    const std::optional<Store::KeyScan> none = db.ScanKeys(QStringLiteral("SELECT T FROM T_KEYS WHERE G = ?"), {5}, 10);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Count, 0);
    EXPECT_FALSE(none->First.isValid());
    EXPECT_FALSE(none->Last.isValid());
    EXPECT_FALSE(db.ScanKeys(QStringLiteral("SELECT N FROM T_KEYS"), {}, 100));
}

// Writers on two threads, each with its own connection: BEGIN IMMEDIATE and the busy timeout
// make them wait for each other instead of failing with "database is locked".
TEST(StoreThreads, ConcurrentWritersOnSqliteAllSucceed)
{
    auto schema = std::make_shared<Schema>();
    AddCoreTables(*schema);
    schema->AddTable(QStringLiteral("T_COUNT")).Identity(QStringLiteral("ID")).Text(QStringLiteral("WHO"), 10).AllowChangeSets();
    auto t = TestDatabase::Create(Engine::SQLite, schema);
    CreateSchema(t->Db(), *schema);
    EXPECT_EQ(t->Db().Scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));

    const SessionContext session = SchoolAdminSession();
    std::atomic<int> failures{0};
    auto writer = [&](const QString& who) {
        ChangeSetResolver resolver(t->Db());
        for (int i = 0; i < 40; ++i) {
            TDeltaPacket delta;
            delta.Fields = {TFieldDef{QStringLiteral("WHO"), ftString, 10}};
            TDeltaRow row;
            row.ChangeId = 1;
            row.UpdateKind = ukInsert;
            row.NewValues = {who};
            delta.Rows = {row};
            try {
                const TApplyAnswer a = resolver.Apply(session, QStringLiteral("T_COUNT"), delta, false);
                if (a.Rows.size() != 1 || !a.Rows[0].Applied)
                    ++failures;
            } catch (const std::exception&) {
                ++failures;
            }
        }
        t->Db().ReleaseThreadConnection();
    };
    std::thread a(writer, QStringLiteral("a"));
    std::thread b(writer, QStringLiteral("b"));
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(t->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM T_COUNT")).toInt(), 80);
}

// A store closes its connections while a thread that used them still lives, with the statements
// it kept: SQLite closes a connection only without live statements, and the last connection to
// close folds the write-ahead log into the file and removes it.
TEST(StoreThreads, AStoreClosesTheConnectionsOfAThreadThatOutlivesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.db"));
    auto db = Store::Open(path);
    db->Exec(QStringLiteral("CREATE TABLE T_LIVE (K INTEGER, V TEXT)"));
    std::mutex mutex;
    std::condition_variable changed;
    bool used = false, closed = false;
    std::thread user([&] {
        QSqlQuery insert = db->Prepare(QStringLiteral("INSERT INTO T_LIVE (K, V) VALUES (?, ?)"));
        db->Run(insert, {1, QStringLiteral("a")});
        db->Keep(QStringLiteral("INSERT INTO T_LIVE (K, V) VALUES (?, ?)"), insert);
        db->Rows(QStringLiteral("SELECT V FROM T_LIVE WHERE K = ?"), {1});
        std::unique_lock lock(mutex);
        used = true;
        changed.notify_all();
        changed.wait(lock, [&] { return closed; }); // the thread's kept statements live on
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return used; });
    }
    db->Rows(QStringLiteral("SELECT V FROM T_LIVE WHERE K = ?"), {1});
    db.reset();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    {
        std::lock_guard lock(mutex);
        closed = true;
        changed.notify_all();
    }
    user.join();
    EXPECT_EQ(Store::Open(path)->Scalar(QStringLiteral("SELECT V FROM T_LIVE WHERE K = 1")).toString(), QStringLiteral("a"));
}

} // namespace

} // namespace store_tests
