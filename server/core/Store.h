#pragma once
// The store: one interface over Qt SQL for SQLite (the default) and PostgreSQL.
//
// - Every value travels as a bound parameter ("?" placeholders in both engines); SQL text is
//   written by the server's own code, with table and column names from the Schema only.
// - One connection per thread: Connection() opens the calling thread's connection on first use.
//   Each connection keeps the statements it ran prepared (Rows, Scalar, ExecCount, QueryPacket),
//   so a procedure's queries are parsed once per connection, not once per call.
//   A worker thread that ends calls ReleaseThreadConnection(); the store closes the rest when it
//   is destroyed (after its worker threads stopped).
// - SQLite runs in WAL mode with a busy timeout; Transaction starts writes with BEGIN IMMEDIATE,
//   so two writers wait for each other instead of failing half-way.
// - Failures raise DbError. Its message is the store's own text, never the engine's: the engine's
//   text names statements and internals, so it goes to the server's log (and EngineText()) only.
//   A write that gave up waiting for another writer's lock answers kServerBusyText.
// - Text values holding a NUL character are refused before they reach the engine (PostgreSQL
//   rejects them; SQLite would store what other engines cannot read back).
#include "server/core/Schema.h"

#include "platform/dataset/AppError.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

struct sqlite3_stmt;
struct TFieldDef;

namespace server {

enum class DbEngine { SQLite, PostgreSQL };

// One row of a read as SQLite keeps its values: each value's kind, and its bytes in one block of
// the row, a Qt value made only for a value asked for (Value answers what Store::Rows answers for
// it). A change set reads some 60 columns of each stored row and its checks look at a few.
class EngineRow {
public:
    qsizetype size() const { return m_cells.size(); }
    QVariant Value(qsizetype i) const;
    // A text's UTF-8 as the engine keeps it; a view with no data for any other value.
    std::string_view Text(qsizetype i) const;

private:
    friend class Store;
    // A value holds one of an integer, a real or a place in m_bytes: one word for all three keeps
    // a row of some 60 values small to fill and to free.
    struct Cell {
        int Type = 0;  // the engine's kind of the value
        int Bytes = 0; // text and blob: their length in m_bytes from At
        union {
            qint64 Int = 0;
            double Real;
            qsizetype At;
        };
    };
    QList<Cell> m_cells;
    QByteArray m_bytes;
};

inline constexpr const char* kServerBusyText = "服务器忙，请稍后再试";
inline constexpr const char* kDbFailedText = "数据库操作失败";
inline constexpr const char* kNulInTextText = "文本中不能含有空字符";

// A failed statement: the user-facing message plus the engine's own error code and text.
class DbError : public AppError {
public:
    DbError(const QString& message, const QString& nativeCode, const QString& engineText)
        : AppError(message), m_code(nativeCode), m_text(engineText) {}
    const QString& NativeCode() const { return m_code; }
    const QString& EngineText() const { return m_text; }
    // A unique or primary key already holds the value.
    bool IsUniqueViolation() const;
    // Another writer held the lock longer than the store waits (or a deadlock was broken).
    bool IsBusy() const;

private:
    QString m_code;
    QString m_text;
};

struct StoreOptions {
    int BusyTimeoutMs = 10000; // how long a writer waits for another one's lock
    // SQLite: a file no one else opens until its maker syncs it and renames it into place. Its
    // journal is kept in memory and nothing is synced: a crash leaves a file that is thrown away.
    bool Unpublished = false;
};

class Store {
public:
    // target: "postgresql://user[:password]@host[:port]/dbname" (also "postgres://"), or the path
    // of a SQLite file (created when missing). The connection is tried at once; a failure raises
    // AppError. The schema answers column types and spellings (CoreSchema() when null).
    static std::unique_ptr<Store> Open(const QString& target, SchemaPtr schema = nullptr,
                                       const StoreOptions& options = StoreOptions());
    // Loads the SQLite driver, which Qt loads as a plugin with the first connection: a caller may
    // have it loaded beside other work.
    static void LoadSqliteDriver();
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    DbEngine Engine() const;
    // The target for messages and logs (a PostgreSQL password is left out).
    QString Description() const;
    const Schema& GetSchema() const;
    SchemaPtr SharedSchema() const;

    QSqlDatabase Connection();
    void ReleaseThreadConnection();
    // Opens the calling thread's connection with the database's schema read, as its first
    // statement would (SQLite reads every table's and index's definition then).
    void PrepareThreadConnection();

    // Prepares and runs one statement with its values bound in order. The returned query is
    // positioned before the first row of a result.
    QSqlQuery Exec(const QString& sql, const QVariantList& binds = QVariantList());
    // Rows affected by an INSERT, UPDATE or DELETE.
    int ExecCount(const QString& sql, const QVariantList& binds = QVariantList());
    // The first column of the first row, or an invalid QVariant when there is no row.
    QVariant Scalar(const QString& sql, const QVariantList& binds = QVariantList());
    // Grows with every statement that may write and with every commit, on any thread: a cache of
    // table contents read while it had one value is stale once it has another. Writes made
    // through another Store (or process) are not counted.
    quint64 WriteGeneration() const;
    // The same for the writes of the named tables only (an INSERT, UPDATE or DELETE counts for
    // the table it names; any other writing statement counts for every table).
    quint64 TablesGeneration(const QStringList& tables) const;
    // The counts TablesGeneration adds up, for a reader that asks the same tables over and over:
    // they live as long as the store, and their sum is TablesGeneration(tables), read without a
    // lock.
    using WriteCounts = std::vector<const std::atomic<quint64>*>;
    WriteCounts TablesCounts(const QStringList& tables) const;

    // A prepared statement for many runs with different values (Run binds and executes it and
    // answers the rows an INSERT, UPDATE or DELETE affected, else -1). On SQLite a statement that
    // returns no rows runs on the engine itself: its query's own numRowsAffected() is not kept.
    QSqlQuery Prepare(const QString& sql);
    int Run(QSqlQuery& query, const QVariantList& binds);
    // The same with values the caller keeps, each valid while the run lasts: on SQLite they are
    // bound as they are, without a list of copies made of them.
    int Run(QSqlQuery& query, std::span<const QVariant* const> binds);
    // A value to bind: a Qt value the caller keeps, or (Value null) a text as UTF-8 bytes the
    // caller keeps, bound as a text whose UTF-8 they are; the caller sees that they hold no NUL.
    struct HeldValue {
        const QVariant* Value = nullptr;
        std::string_view Utf8;
    };
    // The same with such values: a text read from a packet is bound as the packet holds it.
    int Run(QSqlQuery& query, std::span<const HeldValue> binds);
    // The same from the calling thread's cache of prepared statements, for a caller that runs a
    // statement of its own text on every request: handed back with Keep when it is done.
    QSqlQuery Take(const QString& sql);
    void Keep(const QString& sql, QSqlQuery& query);
    // All rows, each as its column values in order.
    QList<QVariantList> Rows(const QString& sql, const QVariantList& binds = QVariantList());
    // The same rows handed to eachRow one at a time, while it answers true to go on: a long read
    // that a procedure sorts into rules of its own keeps no list of every row. The row passed is
    // valid only during the call.
    void EachRow(const QString& sql, const QVariantList& binds, const std::function<bool(const QVariantList&)>& eachRow);
    // The same rows as the engine keeps their values, where SQLite runs the read itself; nullopt
    // otherwise (another engine, a statement that may write): the caller reads Rows then.
    std::optional<QList<EngineRow>> EngineRows(const QString& sql, const QVariantList& binds = QVariantList(),
                                                qsizetype rowsAhead = 0);
    // The rows of a query as a dataset data packet. Field names take the Schema's spelling where a
    // column of that name is declared (else as the engine reports them); types and sizes come from
    // the Schema, else from the values. Key columns of the Schema are not marked; identity columns
    // are read-only.
    QByteArray QueryPacket(const QString& sql, const QVariantList& binds = QVariantList());
    // The rows of a read as a data packet of the given fields: `leading` values first in every
    // row, then the read's columns, each converted for its type (types[i] for the read's column i)
    // as FromDb converts it. Columns past the fields stay out of the packet; *lastRest gets the
    // last row's values of them (empty without rows).
    QByteArray RowsPacket(const QList<TFieldDef>& fields, const QList<ColumnType>& types, const QVariantList& leading,
                          const QString& sql, const QVariantList& binds, QVariantList* lastRest = nullptr);

    // The values of a read of one column, as the keys of a paged query: how many rows it has,
    // the least and the greatest value, and all the values in order when there are at most
    // `keep` of them - as "ORDER BY" the column would give them, without the engine's sort of
    // the whole answer (or a second read for the count). Empty where the order is not the
    // engine's binary one (another engine, a column of another collation); the caller then asks
    // the engine to order.
    struct KeyScan {
        qint64 Count = 0;
        QVariant First, Last; // invalid without rows
        QVariantList Keys;    // empty when more than `keep`
    };
    std::optional<KeyScan> ScanKeys(const QString& sql, const QVariantList& binds, qsizetype keep);

    // A value converted for storage in a column of the given type (dates as ISO text on SQLite,
    // empty text for a number column as null, ...), and back to the column's Qt type.
    QVariant ToDb(ColumnType type, const QVariant& value) const;
    QVariant FromDb(ColumnType type, const QVariant& value) const;

    // SQL dialect: a NULL-safe comparison of a column with one "?" value.
    QString NullSafeEquals(const QString& column) const;
    bool TableExists(const QString& table);
    QStringList TableColumns(const QString& table); // as the engine spells them

private:
    friend class Transaction;
    Store();
    // Rows, Scalar, ExecCount and QueryPacket run their statement from the calling thread's
    // cache of prepared statements and hand it back when done.
    bool Cacheable(const QString& sql, const QVariantList& binds) const;
    QSqlQuery ExecCached(const QString& sql, const QVariantList& binds, int* affected = nullptr);
    // The calling thread's prepared statement of the text (prepared now when there is none).
    QSqlQuery TakeCached(const QString& sql);
    // A read on SQLite bound and stepped on the engine itself, as the driver would: the driver
    // names every bound value anew and copies every row into its own cache first. eachRow gets
    // the statement on each row and answers whether to go on. False (nothing run) on another
    // engine, for a statement that may write, or one not kept prepared.
    bool ReadOnEngine(const QString& sql, const QVariantList& binds, const std::function<bool(sqlite3_stmt*)>& eachRow);
    void Recycle(const QString& sql, const QVariantList& binds, QSqlQuery& query);
    // BEGIN / COMMIT: false with the engine's error when it refuses.
    bool RunControl(const QString& sql, QSqlError* error);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A write transaction on the calling thread's connection: BEGIN IMMEDIATE on SQLite, BEGIN on
// PostgreSQL. Rolled back on destruction unless committed. A Transaction opened while another
// one is active on the same thread joins it: only the outermost commits; a rollback of an inner
// one marks the whole transaction for rollback.
class Transaction {
public:
    explicit Transaction(Store& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();
    void Rollback();

private:
    Store& m_store;
    bool m_outer = false;
    bool m_done = false;
};

// The settings a request reads, each read once while a scope is open on the thread: a call asks
// for the county and the school year again in each of its checks. A write to the settings table
// through the store reads them again. Scopes nest; the outermost one keeps the values.
class SettingsScope {
public:
    explicit SettingsScope(Store& store);
    ~SettingsScope();
    SettingsScope(const SettingsScope&) = delete;
    SettingsScope& operator=(const SettingsScope&) = delete;
    // The stored value of the setting (invalid when it has no row), as the scope open for the
    // store keeps it, else read now.
    static QVariant Value(Store& store, const QString& key);

private:
    bool m_outer = false;
};

} // namespace server
