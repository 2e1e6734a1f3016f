#include "server/core/Store.h"
#include "server/core/PrivateFile.h"

#include "server/core/CoreTables.h"
#include "server/core/Libpq.h"
#include "server/core/WrittenColumns.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/DateTime.h"
#include "platform/dataset/Packet.h"
#include "platform/dataset/Utf8Text.h"

#include <QDate>
#include <QFile>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <QUrl>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace server {

namespace {

std::atomic<quint64> g_nextStoreId{1};
std::atomic<quint64> g_nextConnection{1};

// Statements kept prepared per connection; beyond this many the cache starts afresh (queries
// with condition-made SQL would otherwise grow it without bound).
constexpr int kMaxCachedStatements = 128;

// Per thread and store: the connection name, the transaction nesting and the connection's
// prepared statements by their SQL (a statement is taken out while it runs, so a query run inside
// another of the same text prepares its own).
// The columns of a kept statement's answer as its packet declares them, with the names the
// engine gave them: naming them again from the schema cost a small answer a tenth of its time.
struct AnswerColumns {
    std::vector<std::string> EngineNames;
    QList<ColumnType> Types;
    std::shared_ptr<const TPacketWriter::Layout> Fields; // described once for every answer
    qsizetype LastBytes = 0; // the rows' size last time, to make the next answer's buffer once
};

// How a cell of a PostgreSQL answer's column goes into a packet from its text.
enum class PgCell : quint8 {
    Utf8,    // the text as it is (texts, and integers into text fields)
    Integer, // a whole number of int2, int4 or int8
    Bool,
    Real,    // float4, float8 and numeric, as double
    Date,
    Bytes,   // bytea
};

// How a cell of a column goes into its packet field, decided once when the answer is described.
enum class PgWay : quint8 {
    Utf8,  // into a text field: its bytes as they are
    Whole, // a whole number into a BigInt or identity field
    Int32, // a whole number into an Integer field, when it fits
    Value, // as the driver's value, converted as the store converts any engine value
};

// A read prepared on a PostgreSQL connection, described once.
struct PostgresAnswer {
    QByteArray Name;
    bool Direct = false; // false: its packet needs the driver's reading (times, undeclared texts)
    bool Values = false; // false: its values need the driver's reading (times, other types)
    QList<Oid> Oids;
    QList<ColumnType> Types;
    QList<PgWay> Ways;
    std::shared_ptr<const TPacketWriter::Layout> Fields;
    qsizetype LastBytes = 0;
};

} // namespace

// Statements prepared on SQLite itself with their "?" as written. Qt's driver names each "?"
// anew and the engine finds each name by walking the names before it, so that a statement of n
// values cost n²/2 compares to prepare (a change log's 640 values, a check's 500 keys). Qt's
// driver finalizes only its own statements before it closes a connection, and SQLite leaves a
// connection with a live statement open: the store finalizes a connection's own first.
class EngineStatements {
public:
    class Held {
    public:
        Held(std::shared_ptr<EngineStatements> owner, sqlite3_stmt* stmt, quint64 token)
            : m_owner(std::move(owner)), m_stmt(stmt), m_token(token) {}
        ~Held() { m_owner->Finalize(m_stmt, m_token); }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        sqlite3_stmt* Get() const { return m_stmt; }

    private:
        std::shared_ptr<EngineStatements> m_owner;
        sqlite3_stmt* m_stmt;
        quint64 m_token;
    };

    // The statement of the text on the connection's handle; null with the engine's refusal in
    // *error.
    static std::unique_ptr<Held> Prepare(const std::shared_ptr<EngineStatements>& self, sqlite3* db, const QString& connection,
                                         const QString& sql, QSqlError* error)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK
            || !stmt) {
            *error = QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                               QString::number(sqlite3_extended_errcode(db)));
            sqlite3_finalize(stmt);
            return nullptr;
        }
        const std::lock_guard lock(self->m_mutex);
        const quint64 token = ++self->m_next;
        self->m_live[stmt] = {connection, token};
        return std::make_unique<Held>(self, stmt, token);
    }

    // Before the connection closes: its statements are finalized now, their holders' later
    // finalizing does nothing.
    void FinalizeConnection(const QString& connection)
    {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_live.begin(); it != m_live.end();) {
            if (it->second.first == connection) {
                sqlite3_finalize(it->first);
                it = m_live.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // A statement once: its address may serve a later statement after a connection's were
    // finalized, which the token tells apart.
    void Finalize(sqlite3_stmt* stmt, quint64 token)
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_live.find(stmt);
        if (it == m_live.end() || it->second.second != token)
            return;
        sqlite3_finalize(stmt);
        m_live.erase(it);
    }

    std::mutex m_mutex;
    std::unordered_map<sqlite3_stmt*, std::pair<QString, quint64>> m_live;
    quint64 m_next = 0;
};

namespace {

struct ThreadState {
    QString Name;
    int Depth = 0;
    bool RollbackOnly = false;
    QHash<QString, QSqlQuery> Statements;
    // The reads the store steps itself, prepared on the engine, by their SQL (taken out while
    // they run, as Statements).
    std::unordered_map<QString, std::unique_ptr<EngineStatements::Held>> EngineReads;
    QHash<QString, AnswerColumns> Answers; // by SQL, kept and dropped with the statements
    quint64 SchemaGeneration = 0;
    // The table each statement text writes, found once (a change set runs its few statements
    // thousands of times).
    QHash<QString, QString> WriteTargets;
    // The last few texts found there, known again by their text's own memory: a text of
    // thousands of characters is not hashed again on each of its runs.
    // Each with its table's write count, which stays where it is for the store's life: a write
    // of a text seen again counts without the lock.
    struct RecentTarget {
        QString Sql;
        QString Table;
        std::atomic<quint64>* Count = nullptr;
    };
    std::array<RecentTarget, 4> RecentTargets;
    size_t NextRecent = 0;
    // What the open transaction wrote: its end counts as another write of those tables. The last
    // table put there is not hashed again for each of a change set's thousand writes of it.
    QSet<QString> WrittenTables;
    QString LastWritten;
    bool WroteUnknown = false;
    // The declared text columns each write statement's values go into, found once per text; the
    // last text's, known again by its own memory, are not hashed again for a change set's rows.
    QHash<QString, QList<BoundColumn>> TextColumns;
    QString LastTextSql;
    QList<BoundColumn> LastTextColumns;
    // PostgreSQL: the reads whose answers are built from libpq's results, by their SQL, prepared
    // on Connection under a name of the store's own; names of dropped ones are deallocated when
    // the connection is next used.
    PGconn* Postgres = nullptr;
    quint64 PostgresGeneration = 0;
    QHash<QString, struct PostgresAnswer> PostgresAnswers;
    QList<QByteArray> PostgresStale;
};
thread_local std::unordered_map<quint64, ThreadState> t_states;

// The prepared reads of PostgreSQL answers are forgotten; their names are deallocated when the
// connection is next used for one.
void DropPostgresAnswers(ThreadState& state)
{
    for (const PostgresAnswer& answer : std::as_const(state.PostgresAnswers))
        state.PostgresStale.append(answer.Name);
    state.PostgresAnswers.clear();
}

QString ErrorText(const QSqlError& error)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    return text;
}

bool IsBusyError(const QString& code, const QString& text)
{
    // SQLite: SQLITE_BUSY and SQLITE_LOCKED with their extended codes; PostgreSQL:
    // lock_not_available (lock_timeout), deadlock_detected, serialization_failure.
    static const char* const kCodes[] = {"5", "6", "261", "517", "262", "55P03", "40P01", "40001"};
    for (const char* c : kCodes)
        if (code == QLatin1String(c))
            return true;
    return text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive);
}

// The engine's text goes to the server's log with the start of the statement; the caller gets
// the store's own message.
[[noreturn]] void Fail(const QSqlError& error, const QString& sql)
{
    const QString code = error.nativeErrorCode();
    const QString text = ErrorText(error);
    const bool busy = IsBusyError(code, text);
    qWarning("store: %s (%s) in: %s", qPrintable(text), qPrintable(code), qPrintable(sql.left(300).simplified()));
    throw DbError(QString::fromUtf8(busy ? kServerBusyText : kDbFailedText), code, text);
}

// A statement that changes tables or their statistics: prepared statements of every connection
// are prepared anew (PostgreSQL refuses to run a prepared SELECT whose table's columns changed;
// SQLite keeps the plans it chose before ANALYZE).
bool ChangesSchema(const QString& sql)
{
    // Asked twice for every statement a call runs: read in place, without copies of the text.
    const QStringView head = QStringView(sql).trimmed();
    for (const char* word : {"CREATE", "ALTER", "DROP", "ANALYZE"}) {
        if (head.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The table an INSERT, UPDATE or DELETE writes, upper case; empty for any other statement.
QString WriteTarget(const QString& sql)
{
    static const QRegularExpression target(
        QStringLiteral("^\\s*(?:INSERT\\s+(?:OR\\s+\\w+\\s+)?INTO|REPLACE\\s+INTO|UPDATE|DELETE\\s+FROM)\\s+[\"`\\[]?(\\w+)[\"`\\]]?(?:\\s|\\(|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = target.match(sql);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

// A statement that only reads (what caches of table contents may ignore).
bool OnlyReads(const QString& sql)
{
    QStringView text(sql);
    while (!text.isEmpty() && text.front().isSpace())
        text = text.mid(1);
    for (const char* word : {"SELECT", "WITH", "PRAGMA", "EXPLAIN", "VALUES", "SHOW"}) {
        if (text.startsWith(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A run's values: a list of them, or values the caller keeps (a Qt value, or a text's UTF-8).
using HeldValues = std::span<const Store::HeldValue>;
const QVariant* ValueAt(const QVariantList& binds, qsizetype i)
{
    return &binds[i];
}
const QVariant* ValueAt(HeldValues binds, qsizetype i)
{
    return binds[size_t(i)].Value;
}
// The UTF-8 of a value held as such (ValueAt null).
std::string_view Utf8At(const QVariantList&, qsizetype)
{
    return {};
}
std::string_view Utf8At(HeldValues binds, qsizetype i)
{
    return binds[size_t(i)].Utf8;
}
qsizetype BindCount(const QVariantList& binds)
{
    return binds.size();
}
qsizetype BindCount(HeldValues binds)
{
    return qsizetype(binds.size());
}

template <class Binds>
void RefuseNul(const Binds& binds)
{
    for (qsizetype i = 0; i < BindCount(binds); ++i) {
        const QVariant* v = ValueAt(binds, i);
        if (v && v->typeId() == QMetaType::QString && static_cast<const QString*>(v->constData())->contains(QChar(0)))
            throw AppError(QString::fromUtf8(kNulInTextText));
    }
}

const char* kDateTimeFormat = "yyyy-MM-dd hh:mm:ss.zzz";

bool ToDate(const QVariant& value, QDate& result)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        result = value.toDate();
        return result.isValid();
    case QMetaType::QDateTime:
        result = value.toDateTime().date();
        return result.isValid();
    case QMetaType::Double:
    case QMetaType::Float:
        result = TDateTime(value.toDouble()).ToDate();
        return result.isValid();
    default: {
        TDateTime dt;
        if (!TDateTime::TryParse(value.toString().trimmed(), dt))
            return false;
        result = dt.ToDate();
        return result.isValid();
    }
    }
}

bool ToDateTime(const QVariant& value, QDateTime& result)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        result = value.toDateTime();
        return result.isValid();
    case QMetaType::QDate:
        result = value.toDate().startOfDay();
        return result.isValid();
    case QMetaType::Double:
    case QMetaType::Float:
        result = TDateTime(value.toDouble()).ToDateTime();
        return result.isValid();
    default: {
        const QString text = value.toString().trimmed();
        TDateTime dt;
        if (TDateTime::TryParse(text, dt)) {
            result = dt.ToDateTime();
            return result.isValid();
        }
        result = QDateTime::fromString(text, Qt::ISODateWithMs);
        return result.isValid();
    }
    }
}

TFieldType FieldTypeOf(ColumnType type)
{
    switch (type) {
    case ColumnType::Text: return ftString;
    case ColumnType::Memo: return ftMemo;
    case ColumnType::Integer: return ftInteger;
    case ColumnType::BigInt: return ftLargeint;
    case ColumnType::Identity: return ftAutoInc;
    case ColumnType::Float: return ftFloat;
    case ColumnType::Date: return ftDate;
    case ColumnType::DateTime: return ftDateTime;
    case ColumnType::Blob: return ftBlob;
    }
    return ftString;
}

ColumnType ColumnTypeOfValue(QMetaType type)
{
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return ColumnType::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ColumnType::BigInt;
    case QMetaType::Double:
    case QMetaType::Float:
        return ColumnType::Float;
    case QMetaType::QDate:
        return ColumnType::Date;
    case QMetaType::QDateTime:
        return ColumnType::DateTime;
    case QMetaType::QByteArray:
        return ColumnType::Blob;
    default:
        return ColumnType::Text;
    }
}

} // namespace

bool DbError::IsUniqueViolation() const
{
    // PostgreSQL: SQLSTATE 23505; SQLite: extended codes 2067 / 1555, or the engine's text.
    return m_code == QLatin1String("23505") || m_code == QLatin1String("2067") || m_code == QLatin1String("1555")
        || m_text.contains(QLatin1String("UNIQUE constraint failed"), Qt::CaseInsensitive);
}

bool DbError::IsBusy() const
{
    return IsBusyError(m_code, m_text);
}

struct Store::Impl {
    quint64 Id = 0;
    DbEngine Engine = DbEngine::SQLite;
    QString Path;     // SQLite file
    QUrl Url;         // PostgreSQL
    StoreOptions Options;
    SchemaPtr Schema;
    std::mutex Mutex;
    QStringList Names; // every connection this store opened
    bool OpenFirst = false;
    std::atomic<quint64> SchemaGeneration{0};
    std::atomic<quint64> WriteGeneration{0};
    // Writes per table, and writes whose table is not known (which count for every table).
    // Each table's count stays where it is for the store's life, so that a reader that asks the
    // same tables over and over holds its counts and reads them without the lock.
    std::mutex WritesMutex;
    QHash<QString, std::shared_ptr<std::atomic<quint64>>> TableWrites;
    std::atomic<quint64> UnknownWrites{0};
    std::shared_ptr<EngineStatements> Engines = std::make_shared<EngineStatements>();
    // The count of a table, made at 0 where it has none; under WritesMutex.
    std::atomic<quint64>& TableCount(const QString& table)
    {
        std::shared_ptr<std::atomic<quint64>>& count = TableWrites[table];
        if (!count)
            count = std::make_shared<std::atomic<quint64>>(0);
        return *count;
    }

    ThreadState& State() { return t_states[Id]; }
    // The thread's state with its kept statements dropped when the schema changed since they
    // were prepared.
    ThreadState& CurrentState()
    {
        ThreadState& state = State();
        const quint64 generation = SchemaGeneration.load();
        if (state.SchemaGeneration != generation) {
            state.Statements.clear();
            state.Answers.clear();
            state.EngineReads.clear();
            state.SchemaGeneration = generation;
        }
        return state;
    }
    void NoteWrite(const QString& sql);
    void NoteTransactionEnd(ThreadState& state);
    // Refuses a bound text longer than its column or with a line break in a one-line column,
    // whichever code wrote the statement: nothing is stored cut or broken.
    template <class Binds>
    void RefuseUnfitTexts(const QString& sql, const Binds& binds);
    // first: the connection Open() tries, whose failure the operator reads in full.
    QSqlDatabase OpenConnection(const QString& name, bool first);
};

namespace {

// The spread aggregates the query pages' statistics ask for, which SQLite lacks: stdevp (the
// population standard deviation) and var (the sample variance), over the non-null values.
struct Spread {
    qint64 Count = 0;
    double Mean = 0;
    double M2 = 0; // sum of squared distances from the mean (Welford)
};

void SpreadStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    auto* s = static_cast<Spread*>(sqlite3_aggregate_context(ctx, sizeof(Spread)));
    if (!s)
        return;
    const double x = sqlite3_value_double(argv[0]);
    ++s->Count;
    const double delta = x - s->Mean;
    s->Mean += delta / double(s->Count);
    s->M2 += delta * (x - s->Mean);
}

void StdevpFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<Spread*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || s->Count == 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, std::sqrt(s->M2 / double(s->Count)));
}

void VarFinal(sqlite3_context* ctx)
{
    auto* s = static_cast<Spread*>(sqlite3_aggregate_context(ctx, 0));
    if (!s || s->Count < 2)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_double(ctx, s->M2 / double(s->Count - 1));
}

// The SQLite object behind a handle of Qt's SQLite driver (the same library this links), or null.
template <typename T>
T* SqliteHandle(const QVariant& handle, const char* typeName)
{
    if (!handle.isValid() || qstrcmp(handle.typeName(), typeName) != 0)
        return nullptr;
    return *static_cast<T* const*>(handle.constData());
}

void RegisterSpreadAggregates(const QSqlDatabase& db)
{
    sqlite3* h = SqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*");
    if (!h)
        return;
    sqlite3_create_function_v2(h, "stdevp", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, SpreadStep, StdevpFinal, nullptr);
    sqlite3_create_function_v2(h, "var", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr, SpreadStep, VarFinal, nullptr);
}

} // namespace

bool KeepFilePrivate(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    // Made here before anyone writes to it, so it is never readable by others for a moment.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0)
        ::close(fd);
    if (::chmod(file.constData(), S_IRUSR | S_IWUSR) != 0)
        return false;
    for (const char* side : {"-wal", "-shm", "-journal"})
        ::chmod((file + side).constData(), S_IRUSR | S_IWUSR);
    return true;
}

QSqlDatabase Store::Impl::OpenConnection(const QString& name, bool first)
{
    QSqlDatabase db;
    if (Engine == DbEngine::SQLite) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(Path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Options.BusyTimeoutMs));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(Url.host().isEmpty() ? QStringLiteral("127.0.0.1") : Url.host());
        db.setPort(Url.port(5432));
        db.setUserName(Url.userName(QUrl::FullyDecoded));
        db.setPassword(Url.password(QUrl::FullyDecoded));
        db.setDatabaseName(Url.path(QUrl::FullyDecoded).mid(1));
        // Notices ("already exists, skipping") are no news for the server; a writer waits for
        // another one's row lock as long as SQLite's busy timeout, then gives up. A kept statement
        // is planned for its values each time: a plan for any value (PostgreSQL's choice after
        // five runs) cannot narrow a name's start to a range of its index, and read a county's
        // students one by one for a school's search.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;options='-c client_min_messages=warning -c lock_timeout=%1 "
                                            "-c plan_cache_mode=force_custom_plan'")
                                 .arg(Options.BusyTimeoutMs));
    }
    if (!db.open()) {
        const QString text = ErrorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        if (first)
            throw AppError(QStringLiteral("无法打开数据库：%1").arg(text));
        qWarning("store: cannot open a connection: %s", qPrintable(text));
        throw AppError(QStringLiteral("无法连接数据库，请稍后再试"));
    }
    if (Engine == DbEngine::SQLite) {
        RegisterSpreadAggregates(db);
        QSqlQuery q(db);
        // WAL lets readers go on while one writer works; NORMAL sync is safe under WAL. The file
        // is read through a shared mapping: a query's count passes over many rows, and through
        // the 2 MB page cache of each connection every page would be copied in again by a call.
        const char* journal = Options.Unpublished ? "PRAGMA journal_mode=MEMORY" : "PRAGMA journal_mode=WAL";
        const char* sync = Options.Unpublished ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL";
        for (const char* pragma : {journal, sync, "PRAGMA foreign_keys=ON", "PRAGMA mmap_size=1073741824"}) {
            if (!q.exec(QLatin1String(pragma))) {
                if (first)
                    throw AppError(QStringLiteral("无法打开数据库：%1").arg(ErrorText(q.lastError())));
                Fail(q.lastError(), QLatin1String(pragma));
            }
        }
    }
    return db;
}

Store::Store() : d(std::make_unique<Impl>()) {}

Store::~Store()
{
    t_states.erase(d->Id);
    std::lock_guard<std::mutex> lock(d->Mutex);
    for (const QString& name : d->Names) {
        d->Engines->FinalizeConnection(name);
        QSqlDatabase::removeDatabase(name);
    }
}

void Store::LoadSqliteDriver()
{
    // The plugin stays loaded once a connection has been made with it.
    const QString name = QStringLiteral("teqa_driver_%1").arg(g_nextConnection++);
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QSqlDatabase::removeDatabase(name);
}

std::unique_ptr<Store> Store::Open(const QString& target, SchemaPtr schema, const StoreOptions& options)
{
    std::unique_ptr<Store> store(new Store());
    Impl& d = *store->d;
    d.Id = g_nextStoreId++;
    d.Options = options;
    d.Schema = schema ? schema : CoreSchema();
    const QString trimmed = target.trimmed();
    if (trimmed.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || trimmed.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        d.Engine = DbEngine::PostgreSQL;
        d.Url = QUrl(trimmed, QUrl::StrictMode);
        if (!d.Url.isValid() || d.Url.path().size() < 2)
            throw AppError(QStringLiteral("数据库地址无效：%1").arg(d.Url.toDisplayString(QUrl::RemovePassword)));
    } else {
        if (trimmed.isEmpty())
            throw AppError(QStringLiteral("没有指定数据库文件"));
        d.Engine = DbEngine::SQLite;
        d.Path = trimmed;
        // SQLite gives its side files the database file's mode.
        if (!trimmed.startsWith(QLatin1Char(':')) && !trimmed.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            KeepFilePrivate(trimmed);
    }
    store->d->OpenFirst = true;
    store->Connection(); // fail early on a wrong target
    store->d->OpenFirst = false;
    return store;
}

DbEngine Store::Engine() const
{
    return d->Engine;
}

QString Store::Description() const
{
    return d->Engine == DbEngine::SQLite ? d->Path : d->Url.toDisplayString(QUrl::RemovePassword);
}

const Schema& Store::GetSchema() const
{
    return *d->Schema;
}

SchemaPtr Store::SharedSchema() const
{
    return d->Schema;
}

QSqlDatabase Store::Connection()
{
    ThreadState& state = d->State();
    if (!state.Name.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(state.Name, false);
        if (db.isValid() && db.isOpen())
            return db;
        d->Engines->FinalizeConnection(state.Name);
        QSqlDatabase::removeDatabase(state.Name);
        state = ThreadState();
    }
    const QString name = QStringLiteral("teqa_store_%1_%2").arg(d->Id).arg(g_nextConnection++);
    QSqlDatabase db = d->OpenConnection(name, d->OpenFirst);
    state.Name = name;
    std::lock_guard<std::mutex> lock(d->Mutex);
    d->Names.append(name);
    return db;
}

void Store::PrepareThreadConnection()
{
    Scalar(d->Engine == DbEngine::SQLite ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master") : QStringLiteral("SELECT 1"));
}

void Store::ReleaseThreadConnection()
{
    auto it = t_states.find(d->Id);
    if (it == t_states.end())
        return;
    const QString name = it->second.Name;
    t_states.erase(it);
    if (name.isEmpty())
        return;
    d->Engines->FinalizeConnection(name);
    QSqlDatabase::removeDatabase(name);
    std::lock_guard<std::mutex> lock(d->Mutex);
    d->Names.removeAll(name);
}

template <class Binds>
void Store::Impl::RefuseUnfitTexts(const QString& sql, const Binds& binds)
{
    // Texts held as UTF-8 come from a change set's packet, whose resolver checked them already.
    bool anyText = false;
    for (qsizetype i = 0; i < BindCount(binds) && !anyText; ++i) {
        const QVariant* v = ValueAt(binds, i);
        anyText = v && v->typeId() == QMetaType::QString;
    }
    if (!anyText)
        return;
    ThreadState& state = State();
    const bool again = sql.data_ptr().isMutable() && state.LastTextSql.constData() == sql.constData()
                       && state.LastTextSql.size() == sql.size();
    if (!again) {
        auto found = state.TextColumns.constFind(sql);
        if (found == state.TextColumns.cend()) {
            if (state.TextColumns.size() >= 4 * kMaxCachedStatements)
                state.TextColumns.clear();
            found = state.TextColumns.insert(sql, BoundTextColumns(sql, *Schema));
        }
        state.LastTextSql = sql.data_ptr().isMutable() ? sql : QString();
        state.LastTextColumns = *found;
    }
    if (state.LastTextColumns.isEmpty())
        return;
    static const QString none;
    const QString fault = BoundTextFault(state.LastTextColumns, BindCount(binds), [&](qsizetype i) -> const QString& {
        const QVariant* v = ValueAt(binds, i);
        return v && v->typeId() == QMetaType::QString ? *static_cast<const QString*>(v->constData()) : none;
    });
    if (!fault.isEmpty())
        throw AppError(fault);
}

void Store::Impl::NoteWrite(const QString& sql)
{
    ++WriteGeneration;
    ThreadState& state = State();
    // Only a text in memory of its own: the kept copy holds it unchanged while the same memory
    // is seen again (a text over another's memory could change under it).
    const bool owned = sql.data_ptr().isMutable();
    const auto recent = std::find_if(state.RecentTargets.begin(), state.RecentTargets.end(), [&](const ThreadState::RecentTarget& r) {
        return owned && r.Sql.constData() == sql.constData() && r.Sql.size() == sql.size();
    });
    QString table;
    std::atomic<quint64>* count = nullptr;
    if (recent != state.RecentTargets.end()) {
        table = recent->Table;
        count = recent->Count;
    } else {
        auto known = state.WriteTargets.constFind(sql);
        if (known == state.WriteTargets.cend()) {
            if (state.WriteTargets.size() >= 4 * kMaxCachedStatements)
                state.WriteTargets.clear();
            known = state.WriteTargets.insert(sql, WriteTarget(sql));
        }
        table = *known;
        if (!table.isEmpty()) {
            const std::lock_guard lock(WritesMutex);
            count = &TableCount(table);
        }
        if (owned)
            state.RecentTargets[state.NextRecent++ % state.RecentTargets.size()] = {sql, table, count};
    }
    if (table.isEmpty()) {
        ++UnknownWrites;
        if (state.Depth > 0)
            state.WroteUnknown = true;
        return;
    }
    ++*count;
    if (state.Depth > 0 && !(state.LastWritten.constData() == table.constData() && state.LastWritten.size() == table.size())) {
        state.WrittenTables.insert(table);
        state.LastWritten = table;
    }
}

void Store::Impl::NoteTransactionEnd(ThreadState& state)
{
    // A reader on another connection may have cached what it read while the transaction was
    // open; now that its writes are seen (or gone), such a cache reads again.
    if (state.WroteUnknown)
        ++UnknownWrites;
    if (!state.WrittenTables.isEmpty()) {
        const std::lock_guard lock(WritesMutex);
        for (const QString& table : std::as_const(state.WrittenTables))
            ++TableCount(table);
    }
    state.WrittenTables.clear();
    state.LastWritten.clear();
    state.WroteUnknown = false;
}

namespace {

// A table's name as its writes are counted; names spelled in upper case already (nearly every
// caller's) go in as they are.
QString CountedName(const QString& table)
{
    const bool asCounted = std::all_of(table.cbegin(), table.cend(), [](QChar c) {
        return c.unicode() < 0x80 && !(c.unicode() >= 'a' && c.unicode() <= 'z');
    });
    return asCounted ? table : table.toUpper();
}

} // namespace

quint64 Store::TablesGeneration(const QStringList& tables) const
{
    quint64 sum = d->UnknownWrites.load();
    const std::lock_guard lock(d->WritesMutex);
    for (const QString& table : tables) {
        const auto count = d->TableWrites.constFind(CountedName(table));
        if (count != d->TableWrites.cend())
            sum += (*count)->load();
    }
    return sum;
}

Store::WriteCounts Store::TablesCounts(const QStringList& tables) const
{
    WriteCounts counts;
    counts.reserve(size_t(tables.size()) + 1);
    counts.push_back(&d->UnknownWrites);
    const std::lock_guard lock(d->WritesMutex);
    for (const QString& table : tables)
        counts.push_back(&d->TableCount(CountedName(table)));
    return counts;
}

namespace {

// A statement that returns no rows, prepared on SQLite itself (EngineStatements): the store runs
// it there, and exec() runs it there too for a caller that binds through the query.
class EngineWriteResult final : public QSqlResult {
public:
    EngineWriteResult(const QSqlDriver* driver, std::unique_ptr<EngineStatements::Held> stmt, const QString& sql)
        : QSqlResult(driver), m_stmt(std::move(stmt))
    {
        setQuery(sql);
        setForwardOnly(true);
    }
    sqlite3_stmt* Statement() const { return m_stmt->Get(); }

protected:
    QVariant data(int) override { return QVariant(); }
    bool isNull(int) override { return true; }
    bool reset(const QString&) override { return false; }
    bool fetch(int) override { return false; }
    bool fetchFirst() override { return false; }
    bool fetchLast() override { return false; }
    int size() override { return -1; }
    int numRowsAffected() override { return m_affected; }
    bool exec() override;

private:
    std::unique_ptr<EngineStatements::Held> m_stmt;
    int m_affected = -1;
};

sqlite3_stmt* SqliteStatement(const QSqlQuery& q)
{
    if (const auto* own = dynamic_cast<const EngineWriteResult*>(q.result()))
        return own->Statement();
    return q.result() ? SqliteHandle<sqlite3_stmt>(q.result()->handle(), "sqlite3_stmt*") : nullptr;
}

// A value Qt's driver would bind as NULL; type is v's type (each ask of it is a call into Qt).
bool BindsNull(const QVariant& v, int type)
{
    if (v.isNull())
        return true;
    switch (type) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime: return !static_cast<const QDateTime*>(v.constData())->isValid();
    case QMetaType::QDate: return !static_cast<const QDate*>(v.constData())->isValid();
    case QMetaType::QTime: return !static_cast<const QTime*>(v.constData())->isValid();
    default: return false;
    }
}

int BindText(sqlite3_stmt* stmt, int i, const QString& text, void (*lifetime)(void*))
{
    // The length is given: the text needs no terminating zero (utf16() would copy to add one).
    return sqlite3_bind_text16(stmt, i, text.constData(), int(text.size() * sizeof(QChar)), lifetime);
}

// The UTF-8 texts of one run's values, kept while the statement steps: bound as UTF-16 each text
// is converted by the engine into memory of its own on the step and freed on the reset, which cost
// a change set's many-valued statements a tenth of their time. Made in one block, so that a text
// bound stays where it is while the others are added.
class Utf8Texts {
public:
    template <class Binds>
    explicit Utf8Texts(const Binds& binds)
    {
        qsizetype room = 0;
        for (qsizetype i = 0; i < BindCount(binds); ++i) {
            const QVariant* v = ValueAt(binds, i);
            if (v && v->typeId() == QMetaType::QString)
                room += static_cast<const QString*>(v->constData())->size() * 3;
        }
        m_block.resize(room);
        m_end = m_block.data();
    }
    int Bind(sqlite3_stmt* stmt, int i, const QString& text)
    {
        // A text bound again in the same run (the change log's table, user, time and address on
        // each of its rows) is encoded once: its memory is the same.
        Encoded& seen = m_seen[(quintptr(text.constData()) >> 4) % m_seen.size()];
        if (seen.Data == text.constData() && seen.Size == text.size() && seen.Data)
            return sqlite3_bind_text(stmt, i, seen.Start, seen.Bytes, SQLITE_STATIC);
        char* start = m_end;
        m_end = Encode(start, text);
        seen = {text.constData(), text.size(), start, int(m_end - start)};
        return sqlite3_bind_text(stmt, i, start, int(m_end - start), SQLITE_STATIC);
    }
    // A text bound so far holds a NUL character (its UTF-8 then holds a zero byte, which no other
    // character makes): one scan of the block instead of one search a text.
    bool HoldsNul() const { return m_end != m_block.data() && std::memchr(m_block.data(), 0, size_t(m_end - m_block.data())); }

private:
    char* Encode(char* out, const QString& text) { return WriteUtf8(out, text); }
    struct Encoded {
        const QChar* Data = nullptr;
        qsizetype Size = 0;
        const char* Start = nullptr;
        int Bytes = 0;
    };
    QVarLengthArray<char, 2048> m_block;
    char* m_end = nullptr;
    std::array<Encoded, 16> m_seen{};
};

// Binds one value as Qt's SQLite driver does (so that the engine compares and stores the same),
// without the driver's per-value naming of positional placeholders, which cost a change set of
// many rows about a fifth of its time.
int BindSqlite(sqlite3_stmt* stmt, int i, const QVariant& v, Utf8Texts& texts)
{
    const int type = v.typeId();
    if (BindsNull(v, type))
        return sqlite3_bind_null(stmt, i);
    switch (type) {
    case QMetaType::QByteArray: {
        const auto* bytes = static_cast<const QByteArray*>(v.constData());
        return sqlite3_bind_blob(stmt, i, bytes->constData(), int(bytes->size()), SQLITE_STATIC);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, i, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, i, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, i, v.toLongLong());
    case QMetaType::QDateTime:
        return BindText(stmt, i, v.toDateTime().toString(Qt::ISODateWithMs), SQLITE_TRANSIENT);
    case QMetaType::QTime:
        return BindText(stmt, i, v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")), SQLITE_TRANSIENT);
    case QMetaType::QString:
        return texts.Bind(stmt, i, *static_cast<const QString*>(v.constData()));
    default:
        return BindText(stmt, i, v.toString(), SQLITE_TRANSIENT);
    }
}

// The engine's last failure on the statement's connection, as the driver reports one.
QSqlError SqliteError(sqlite3_stmt* stmt)
{
    sqlite3* db = sqlite3_db_handle(stmt);
    return QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(db)));
}

// Binds a run's values to a statement made ready for it.
template <class Binds>
void BindAllSqlite(sqlite3_stmt* stmt, const Binds& binds, const QString& sql, Utf8Texts& texts)
{
    sqlite3_reset(stmt); // a failure of the previous run was reported then
    if (sqlite3_bind_parameter_count(stmt) != BindCount(binds))
        Fail(QSqlError(QString(), QStringLiteral("Parameter count mismatch"), QSqlError::StatementError, QString()), sql);
    for (int i = 0; i < BindCount(binds); ++i) {
        const QVariant* v = ValueAt(binds, i);
        const std::string_view utf8 = v ? std::string_view() : Utf8At(binds, i);
        const int rc = v ? BindSqlite(stmt, i + 1, *v, texts) : sqlite3_bind_text(stmt, i + 1, utf8.data(), int(utf8.size()), SQLITE_STATIC);
        if (rc != SQLITE_OK) {
            const QSqlError error = SqliteError(stmt);
            sqlite3_clear_bindings(stmt);
            Fail(error, sql);
        }
    }
}

// Ends a run: the statement lets go of what it read and of the values bound without a copy.
void EndSqlite(sqlite3_stmt* stmt, int rc, const QString& sql)
{
    if (rc != SQLITE_DONE) {
        const QSqlError error = SqliteError(stmt); // before the reset, which may clear it
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        Fail(error, sql);
    }
    // Rows affected stay the connection's until its next write.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

bool EngineWriteResult::exec()
{
    sqlite3_stmt* stmt = Statement();
    const QVariantList values = boundValues();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    int rc = sqlite3_bind_parameter_count(stmt) == values.size() ? SQLITE_OK : SQLITE_RANGE;
    Utf8Texts texts(values);
    for (int i = 0; i < values.size() && rc == SQLITE_OK; ++i)
        rc = BindSqlite(stmt, i + 1, values[i], texts);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(stmt);
    }
    if (rc != SQLITE_DONE) {
        setLastError(SqliteError(stmt));
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        setActive(false);
        return false;
    }
    m_affected = sqlite3_changes(sqlite3_db_handle(stmt));
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    setSelect(false);
    setActive(true);
    return true;
}

// One value of the current row as Qt's driver reads it (NULL as an invalid QVariant).
QVariant SqliteValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
    default: {
        // Read as stored: asked for UTF-16, the engine converts each text into memory of its own
        // first, at about twice the cost of decoding it here.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
    }
    }
}

} // namespace

int Store::Run(QSqlQuery& query, const QVariantList& binds)
{
    QVarLengthArray<HeldValue, 64> held;
    held.reserve(binds.size());
    for (const QVariant& v : binds)
        held.append({&v, {}});
    return Run(query, HeldValues(held.constData(), size_t(held.size())));
}

int Store::Run(QSqlQuery& query, std::span<const QVariant* const> binds)
{
    QVarLengthArray<HeldValue, 64> held;
    held.reserve(qsizetype(binds.size()));
    for (const QVariant* v : binds)
        held.append({v, {}});
    return Run(query, HeldValues(held.constData(), size_t(held.size())));
}

int Store::Run(QSqlQuery& query, std::span<const HeldValue> binds)
{
    const QString sql = query.lastQuery();
    const bool writes = !OnlyReads(sql); // asked once: a change set runs thousands of statements
    if (writes)
        d->RefuseUnfitTexts(sql, HeldValues(binds));
    sqlite3_stmt* raw = d->Engine == DbEngine::SQLite ? SqliteStatement(query) : nullptr;
    // A statement that returns no rows runs on the engine itself, its texts bound as UTF-8; a text
    // holding a NUL character is then found in the bound texts in one scan.
    const bool onEngine = raw && sqlite3_column_count(raw) == 0;
    std::optional<Utf8Texts> texts;
    if (onEngine) {
        texts.emplace(binds);
        BindAllSqlite(raw, binds, sql, *texts);
        if (texts->HoldsNul()) {
            sqlite3_clear_bindings(raw);
            throw AppError(QString::fromUtf8(kNulInTextText));
        }
    } else {
        RefuseNul(binds);
    }
    if (writes)
        d->NoteWrite(sql);
    int affected = -1;
    if (onEngine) {
        int rc = sqlite3_step(raw);
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(raw);
        EndSqlite(raw, rc, sql);
        affected = sqlite3_changes(sqlite3_db_handle(raw));
    } else {
        for (qsizetype i = 0; i < BindCount(binds); ++i) {
            const QVariant* v = ValueAt(binds, i);
            const std::string_view utf8 = v ? std::string_view() : Utf8At(binds, i);
            query.bindValue(int(i), v ? *v : QVariant(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))));
        }
        if (!query.exec())
            Fail(query.lastError(), sql);
        affected = query.numRowsAffected();
    }
    // Outside a transaction the write is seen now: a reader that cached meanwhile reads again.
    if (d->State().Depth == 0 && writes)
        d->NoteWrite(sql);
    return writes ? affected : -1;
}

quint64 Store::WriteGeneration() const
{
    return d->WriteGeneration.load();
}

QSqlQuery Store::Exec(const QString& sql, const QVariantList& binds)
{
    if (binds.isEmpty()) {
        // Run directly: PostgreSQL cannot prepare DDL statements.
        QSqlQuery q(Connection());
        q.setForwardOnly(true);
        if (ChangesSchema(sql))
            ++d->SchemaGeneration;
        if (!OnlyReads(sql))
            d->NoteWrite(sql);
        if (!q.exec(sql))
            Fail(q.lastError(), sql);
        if (d->State().Depth == 0 && !OnlyReads(sql))
            d->NoteWrite(sql);
        return q;
    }
    QSqlQuery q = Prepare(sql);
    Run(q, binds);
    return q;
}

QSqlQuery Store::Prepare(const QString& sql)
{
    QSqlDatabase db = Connection();
    // On SQLite a write is prepared on the engine, which the store runs it on anyway; a read stays
    // with the driver, which its caller may read through.
    if (d->Engine == DbEngine::SQLite && !OnlyReads(sql)) {
        if (sqlite3* h = SqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*")) {
            QSqlError error;
            std::unique_ptr<EngineStatements::Held> stmt = EngineStatements::Prepare(d->Engines, h, d->State().Name, sql, &error);
            if (!stmt)
                Fail(error, sql);
            if (sqlite3_column_count(stmt->Get()) == 0)
                return QSqlQuery(new EngineWriteResult(db.driver(), std::move(stmt), sql));
        }
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        Fail(q.lastError(), sql);
    return q;
}

bool Store::Cacheable(const QString& sql, const QVariantList& binds) const
{
    // Without values PostgreSQL may be asked for DDL, which it cannot prepare.
    return !binds.isEmpty() || (d->Engine == DbEngine::SQLite && !ChangesSchema(sql));
}

QSqlQuery Store::TakeCached(const QString& sql)
{
    ThreadState& state = d->CurrentState();
    const auto kept = state.Name.isEmpty() ? state.Statements.end() : state.Statements.find(sql);
    if (kept == state.Statements.end())
        return Prepare(sql);
    QSqlQuery q = std::move(*kept);
    state.Statements.erase(kept);
    return q;
}

QSqlQuery Store::ExecCached(const QString& sql, const QVariantList& binds, int* affected)
{
    if (!Cacheable(sql, binds)) {
        QSqlQuery q = Exec(sql, binds);
        if (affected)
            *affected = q.numRowsAffected();
        return q;
    }
    QSqlQuery q = TakeCached(sql);
    const int n = Run(q, binds);
    if (affected)
        *affected = n;
    return q;
}

void Store::Recycle(const QString& sql, const QVariantList& binds, QSqlQuery& query)
{
    query.finish();
    if (!Cacheable(sql, binds))
        return;
    ThreadState& state = d->State();
    if (state.Name.isEmpty() || state.SchemaGeneration != d->SchemaGeneration.load())
        return;
    if (state.Statements.size() >= kMaxCachedStatements) {
        state.Statements.clear();
        state.Answers.clear();
    }
    state.Statements.insert(sql, std::move(query));
}

QSqlQuery Store::Take(const QString& sql)
{
    return Cacheable(sql, {}) ? TakeCached(sql) : Prepare(sql);
}

void Store::Keep(const QString& sql, QSqlQuery& query)
{
    Recycle(sql, {}, query);
}

int Store::ExecCount(const QString& sql, const QVariantList& binds)
{
    int count = -1;
    QSqlQuery q = ExecCached(sql, binds, &count);
    Recycle(sql, binds, q);
    return count;
}

namespace {

// Binds the values and steps the statement on the engine while eachRow answers go on.
template <class EachRow>
void StepOnEngine(sqlite3_stmt* stmt, const QVariantList& binds, const QString& sql, EachRow&& eachRow)
{
    RefuseNul(binds);
    Utf8Texts texts(binds);
    BindAllSqlite(stmt, binds, sql, texts);
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW && eachRow(stmt))
        rc = sqlite3_step(stmt);
    EndSqlite(stmt, rc == SQLITE_ROW ? SQLITE_DONE : rc, sql); // a reader that stopped early is done
}

} // namespace

bool Store::ReadOnEngine(const QString& sql, const QVariantList& binds, const std::function<bool(sqlite3_stmt*)>& eachRow)
{
    if (d->Engine != DbEngine::SQLite || !Cacheable(sql, binds) || !OnlyReads(sql))
        return false;
    ThreadState& state = d->CurrentState();
    std::unique_ptr<EngineStatements::Held> stmt;
    if (const auto kept = state.EngineReads.find(sql); kept != state.EngineReads.end() && !state.Name.isEmpty()) {
        stmt = std::move(kept->second);
        state.EngineReads.erase(kept);
    } else {
        QSqlDatabase db = Connection();
        sqlite3* h = SqliteHandle<sqlite3>(db.driver()->handle(), "sqlite3*");
        if (!h)
            return false;
        QSqlError error;
        stmt = EngineStatements::Prepare(d->Engines, h, state.Name, sql, &error);
        if (!stmt)
            Fail(error, sql);
    }
    StepOnEngine(stmt->Get(), binds, sql, eachRow);
    // Kept while the schema is the one it was prepared for (a read run inside another of the
    // same text made its own, and the last one back is kept).
    ThreadState& after = d->State();
    if (after.SchemaGeneration == d->SchemaGeneration.load() && !after.Name.isEmpty()) {
        if (after.EngineReads.size() >= size_t(kMaxCachedStatements))
            after.EngineReads.clear();
        after.EngineReads[sql] = std::move(stmt);
    }
    return true;
}

namespace {
bool PreparableRead(const QString& sql);
std::optional<QList<QVariantList>> PostgresRows(Store& store, ThreadState& state, quint64 schemaGeneration,
                                                const QString& sql, const QVariantList& binds);
} // namespace

QVariant Store::Scalar(const QString& sql, const QVariantList& binds)
{
    if (d->Engine == DbEngine::PostgreSQL && PreparableRead(sql)) {
        RefuseNul(binds);
        if (std::optional<QList<QVariantList>> rows = PostgresRows(*this, d->State(), d->SchemaGeneration.load(), sql, binds))
            return rows->isEmpty() ? QVariant() : rows->first().value(0);
    }
    QVariant value;
    if (ReadOnEngine(sql, binds, [&value](sqlite3_stmt* stmt) {
            value = SqliteValue(stmt, 0);
            return false;
        }))
        return value;
    QSqlQuery q = ExecCached(sql, binds);
    QVariant result;
    if (q.next() && !q.value(0).isNull())
        result = q.value(0);
    Recycle(sql, binds, q);
    return result;
}

QList<QVariantList> Store::Rows(const QString& sql, const QVariantList& binds)
{
    if (d->Engine == DbEngine::PostgreSQL && PreparableRead(sql)) {
        RefuseNul(binds);
        if (std::optional<QList<QVariantList>> rows = PostgresRows(*this, d->State(), d->SchemaGeneration.load(), sql, binds))
            return std::move(*rows);
    }
    QList<QVariantList> rows;
    if (ReadOnEngine(sql, binds, [&rows](sqlite3_stmt* stmt) {
            const int columns = sqlite3_column_count(stmt);
            QVariantList row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i)
                row.append(SqliteValue(stmt, i));
            rows.append(std::move(row));
            return true;
        }))
        return rows;
    QSqlQuery q = ExecCached(sql, binds);
    const int columns = q.record().count();
    while (q.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row.append(q.value(i).isNull() ? QVariant() : q.value(i));
        rows.append(row);
    }
    Recycle(sql, binds, q);
    return rows;
}

void Store::EachRow(const QString& sql, const QVariantList& binds, const std::function<bool(const QVariantList&)>& eachRow)
{
    // On SQLite one row's list is filled again for each row, so that a read of thousands makes
    // no list of its own for each.
    QVariantList row;
    if (ReadOnEngine(sql, binds, [&row, &eachRow](sqlite3_stmt* stmt) {
            const int columns = sqlite3_column_count(stmt);
            row.resize(columns);
            for (int i = 0; i < columns; ++i)
                row[i] = SqliteValue(stmt, i);
            return eachRow(row);
        }))
        return;
    for (const QVariantList& r : Rows(sql, binds))
        if (!eachRow(r))
            return;
}

QVariant EngineRow::Value(qsizetype i) const
{
    const Cell& c = m_cells[i];
    switch (c.Type) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return qlonglong(c.Int);
    case SQLITE_FLOAT: return c.Real;
    case SQLITE_BLOB: return QByteArray(m_bytes.constData() + c.At, c.Bytes);
    default: return QString::fromUtf8(m_bytes.constData() + c.At, c.Bytes);
    }
}

std::string_view EngineRow::Text(qsizetype i) const
{
    const Cell& c = m_cells[i];
    return c.Type == SQLITE_TEXT ? std::string_view(m_bytes.constData() + c.At, size_t(c.Bytes)) : std::string_view();
}

std::optional<QList<EngineRow>> Store::EngineRows(const QString& sql, const QVariantList& binds, qsizetype rowsAhead)
{
    if (d->Engine != DbEngine::SQLite)
        return std::nullopt;
    QList<EngineRow> rows;
    rows.reserve(rowsAhead);
    // Where each text or blob of the current row lies in the engine (valid until the next step):
    // each value is asked of the engine once, then the row's bytes are copied into one block.
    std::vector<const void*> from;
    const auto eachRow = [&rows, &from](sqlite3_stmt* stmt) {
        const int columns = sqlite3_column_count(stmt);
        EngineRow row;
        row.m_cells.resize(columns);
        from.assign(size_t(columns), nullptr);
        qsizetype bytes = 0;
        for (int i = 0; i < columns; ++i) {
            EngineRow::Cell& c = row.m_cells[i];
            c.Type = sqlite3_column_type(stmt, i);
            switch (c.Type) {
            case SQLITE_INTEGER: c.Int = sqlite3_column_int64(stmt, i); break;
            case SQLITE_FLOAT: c.Real = sqlite3_column_double(stmt, i); break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                // A text as stored (UTF-8), as SqliteValue reads it: its length is asked after it.
                from[size_t(i)] = c.Type == SQLITE_BLOB ? sqlite3_column_blob(stmt, i) : sqlite3_column_text(stmt, i);
                c.Bytes = sqlite3_column_bytes(stmt, i);
                bytes += c.Bytes;
                break;
            default: break;
            }
        }
        row.m_bytes.resize(bytes);
        char* out = row.m_bytes.data();
        for (int i = 0; i < columns; ++i) {
            EngineRow::Cell& c = row.m_cells[i];
            if (c.Type != SQLITE_TEXT && c.Type != SQLITE_BLOB)
                continue;
            c.At = out - row.m_bytes.constData();
            if (c.Bytes > 0)
                std::memcpy(out, from[size_t(i)], size_t(c.Bytes));
            out += c.Bytes;
        }
        rows.append(std::move(row));
        return true;
    };
    if (ReadOnEngine(sql, binds, eachRow))
        return rows;
    return std::nullopt;
}

namespace {

// A date as the store writes it ("yyyy-MM-dd"), read without the general parser, which costs an
// answer of dates a tenth of its time; anything else is left to FromDb.
bool StoredDate(const char* text, int bytes, QDate& date)
{
    if (bytes != 10 || text[4] != '-' || text[7] != '-')
        return false;
    int digits[8];
    for (int i = 0, k = 0; i < 10; ++i) {
        if (i == 4 || i == 7)
            continue;
        if (text[i] < '0' || text[i] > '9')
            return false;
        digits[k++] = text[i] - '0';
    }
    date = QDate(digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3], digits[4] * 10 + digits[5], digits[6] * 10 + digits[7]);
    return date.isValid();
}

// A value other than a text of a text column (see AddSqliteCell).
void AddOtherSqliteCell(const Store& store, TPacketWriter& writer, sqlite3_value* cell, int kind, ColumnType type)
{
    switch (kind) {
    case SQLITE_NULL:
        writer.AddNull();
        return;
    case SQLITE_INTEGER: {
        const qint64 n = sqlite3_value_int64(cell);
        // An integer column's value goes in as it is: FromDb would make it the same number.
        if (type == ColumnType::BigInt || type == ColumnType::Identity
            || (type == ColumnType::Integer && n >= INT32_MIN && n <= INT32_MAX))
            writer.AddInt64(n);
        else
            writer.AddValue(store.FromDb(type, QVariant(n)));
        return;
    }
    case SQLITE_FLOAT:
        writer.AddValue(store.FromDb(type, QVariant(sqlite3_value_double(cell))));
        return;
    case SQLITE_BLOB: {
        const char* data = static_cast<const char*>(sqlite3_value_blob(cell));
        writer.AddValue(store.FromDb(type, QByteArray(data, sqlite3_value_bytes(cell))));
        return;
    }
    default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        const int bytes = sqlite3_value_bytes(cell);
        QDate date;
        if (type == ColumnType::Date && StoredDate(text, bytes, date))
            writer.AddValue(QVariant(date));
        else
            writer.AddValue(store.FromDb(type, QString::fromUtf8(text, bytes)));
        return;
    }
    }
}

// One value of the current row, given the packet as the driver would have read it: integers
// as qint64, reals as double, blobs as bytes; texts of text columns go in as their bytes.
inline void AddSqliteCell(const Store& store, TPacketWriter& writer, sqlite3_stmt* stmt, int i, ColumnType type)
{
    // The cell is looked up once: each sqlite3_column_* call finds the column again and checks
    // the connection, which cost an answer of texts a fifth of its reading. The value is read
    // at once, on the thread that owns the connection.
    sqlite3_value* cell = sqlite3_column_value(stmt, i);
    const int kind = sqlite3_value_type(cell);
    // Texts of text columns, most cells of an answer, go in here without a call of their own.
    if (kind == SQLITE_TEXT && (type == ColumnType::Text || type == ColumnType::Memo)) {
        const char* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        writer.AddUtf8(std::string_view(text, size_t(sqlite3_value_bytes(cell))));
        return;
    }
    AddOtherSqliteCell(store, writer, cell, kind, type);
}
} // namespace

namespace {

// A read PostgreSQL can prepare, with or without values (not SHOW, EXPLAIN, ...).
bool PreparableRead(const QString& sql)
{
    const QStringView text = QStringView(sql).trimmed();
    for (const char* word : {"SELECT", "WITH", "VALUES"}) {
        const qsizetype n = qsizetype(qstrlen(word));
        if (text.startsWith(QLatin1String(word), Qt::CaseInsensitive) && (text.size() == n || !text[n].isLetterOrNumber()))
            return true;
    }
    return false;
}

// libpq's type numbers of the columns PostgresPacket reads itself.
constexpr Oid kPgBool = 16, kPgBytea = 17, kPgName = 19, kPgInt8 = 20, kPgInt2 = 21, kPgInt4 = 23, kPgText = 25,
              kPgFloat4 = 700, kPgFloat8 = 701, kPgBpchar = 1042, kPgVarchar = 1043, kPgDate = 1082, kPgNumeric = 1700;

// The statement with "?" placeholders numbered as PostgreSQL's "$1", "$2", ... (none inside quotes);
// the number of placeholders in count.
QByteArray NumberedPlaceholders(const QString& sql, int& count)
{
    const QByteArray text = sql.toUtf8();
    QByteArray out;
    out.reserve(text.size() + 16);
    count = 0;
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += '$';
            out += QByteArray::number(++count);
        } else {
            out += c;
        }
    }
    return out;
}

// A bound value as the text libpq sends (null: SQL NULL); false for a value whose text the driver
// writes in a way of its own (times, bytes): the driver runs those reads.
bool PostgresParam(const QVariant& v, QByteArray& text, bool& null)
{
    null = !v.isValid() || v.isNull();
    if (null)
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: text = v.toString().toUtf8(); return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong: text = QByteArray::number(v.toLongLong()); return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULongLong: text = QByteArray::number(v.toULongLong()); return true;
    case QMetaType::Bool: text = v.toBool() ? "true" : "false"; return true;
    case QMetaType::Double: text = QByteArray::number(v.toDouble(), 'g', 17); return true;
    case QMetaType::QDate: text = v.toDate().toString(Qt::ISODate).toLatin1(); return !text.isEmpty();
    default: return false;
    }
}

// How a column of the type number goes into a field of the type, or nothing when the driver must
// read it (times, and types the store does not write).
std::optional<PgCell> PostgresCell(Oid oid, ColumnType type)
{
    switch (oid) {
    case kPgText:
    case kPgVarchar:
    case kPgBpchar:
    case kPgName: return PgCell::Utf8;
    case kPgInt2:
    case kPgInt4:
    case kPgInt8:
        // Into a text field the number's digits are the text the driver would make of it.
        return type == ColumnType::Text || type == ColumnType::Memo ? PgCell::Utf8 : PgCell::Integer;
    case kPgBool: return PgCell::Bool;
    case kPgFloat4:
    case kPgFloat8:
    case kPgNumeric: return PgCell::Real;
    case kPgDate: return PgCell::Date;
    case kPgBytea: return PgCell::Bytes;
    default: return std::nullopt;
    }
}

// The column type the driver's value of an undeclared column gives (ColumnTypeOfValue of it).
ColumnType PostgresColumnType(Oid oid)
{
    switch (oid) {
    case kPgInt2:
    case kPgInt4: return ColumnType::Integer;
    case kPgInt8: return ColumnType::BigInt;
    case kPgFloat4:
    case kPgFloat8:
    case kPgNumeric: return ColumnType::Float;
    case kPgDate: return ColumnType::Date;
    case kPgBytea: return ColumnType::Blob;
    default: return ColumnType::Text;
    }
}

[[noreturn]] void FailPostgres(const Libpq& pq, PGconn* pg, const PGresult* result, const QString& sql)
{
    const char* code = result ? pq.ResultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* text = result ? pq.ResultErrorMessage(result) : pq.ErrorMessage(pg);
    Fail(QSqlError(QString(), QString::fromUtf8(text ? text : ""), QSqlError::StatementError,
                   QString::fromLatin1(code ? code : "")),
         sql);
}

// A cell's text as the driver's value of it: int2 and int4 as int, int8 as a 64-bit integer, float4,
// float8 and numeric as double, texts as QString, date as QDate, bytea as bytes. Packets and rows
// both convert here, so the two reads cannot differ.
QVariant PostgresValue(const Libpq& pq, const char* text, int bytes, Oid oid)
{
    switch (oid) {
    case kPgBool: return QVariant(text[0] == 't');
    case kPgInt2:
    case kPgInt4: return QVariant(int(std::strtol(text, nullptr, 10)));
    // As the driver reads int8: unsigned unless negative.
    case kPgInt8: return text[0] == '-' ? QVariant(qlonglong(std::strtoll(text, nullptr, 10))) : QVariant(qulonglong(std::strtoull(text, nullptr, 10)));
    case kPgFloat4:
    case kPgFloat8:
    case kPgNumeric:
        if (qstrcmp(text, "Infinity") == 0)
            return QVariant(qInf());
        if (qstrcmp(text, "-Infinity") == 0)
            return QVariant(-qInf());
        if (qstrcmp(text, "NaN") == 0)
            return QVariant(qQNaN());
        return QVariant(QByteArray::fromRawData(text, bytes).toDouble());
    case kPgDate: return QVariant(QDate::fromString(QLatin1StringView(text, bytes), Qt::ISODate));
    case kPgBytea: {
        size_t size = 0;
        unsigned char* raw = pq.UnescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray value(reinterpret_cast<const char*>(raw), qsizetype(size));
        pq.FreeMem(raw);
        return QVariant(value);
    }
    default: return QVariant(QString::fromUtf8(text, bytes));
    }
}

// A cell's text and its length, or false for NULL. libpq gives a NULL the length 0, so only an
// empty cell costs the further call that tells it from an empty text (a page has thousands).
inline bool PostgresText(const Libpq& pq, const PGresult* result, int row, int i, const char*& text, int& bytes)
{
    bytes = pq.Length(result, row, i);
    if (bytes == 0 && pq.IsNull(result, row, i))
        return false;
    text = pq.Value(result, row, i);
    return true;
}

// A whole number as PostgreSQL writes it (its digits, '-' first when negative).
qint64 PostgresWhole(const char* text, int bytes)
{
    qint64 n = 0;
    std::from_chars(text, text + bytes, n);
    return n;
}

// How a cell of the column goes into a field of the type.
PgWay PostgresWay(PgCell cell, ColumnType type)
{
    if (cell == PgCell::Utf8 && (type == ColumnType::Text || type == ColumnType::Memo))
        return PgWay::Utf8;
    if (cell == PgCell::Integer && (type == ColumnType::BigInt || type == ColumnType::Identity))
        return PgWay::Whole;
    if (cell == PgCell::Integer && type == ColumnType::Integer)
        return PgWay::Int32;
    return PgWay::Value;
}

// The table a read's answer comes from: the first table of its outermost FROM (nullptr for a
// read of a subquery or of no known table).
const TableDef* ReadFrom(const Schema& schema, const QString& sql)
{
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (c == u'\'')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && c.isSpace() && sql.mid(i + 1, 5).compare(QLatin1String("FROM "), Qt::CaseInsensitive) == 0) {
            qsizetype start = i + 6;
            while (start < sql.size() && sql[start].isSpace())
                ++start;
            qsizetype end = start;
            while (end < sql.size() && (sql[end].isLetterOrNumber() || sql[end] == u'_'))
                ++end;
            return end > start ? schema.Table(sql.mid(start, end - start)) : nullptr;
        }
    }
    return nullptr;
}

// A column of a read's answer as declared: by the read's own table where that table has it (a
// record's community text is the record's width, not its code table's), else by its first
// declaration anywhere.
const ColumnDef* AnswerColumn(const Schema& schema, const TableDef* readFrom, const QString& name)
{
    if (readFrom)
        if (const ColumnDef* own = readFrom->Column(name))
            return own;
    return schema.AnyColumn(name);
}

// The columns of a read as its packet's fields and its values' types, from a result or a prepared
// statement's description.
void DescribePostgresAnswer(const Store& store, const Libpq& pq, const PGresult* description, const QString& sql, PostgresAnswer& answer)
{
    const TableDef* readFrom = ReadFrom(store.GetSchema(), sql);
    answer.Direct = true;
    answer.Values = true;
    QList<TFieldDef> fields;
    for (int i = 0, n = pq.Fields(description); i < n; ++i) {
        const Oid oid = pq.FieldType(description, i);
        answer.Oids.append(oid);
        const QString name = QString::fromUtf8(pq.FieldName(description, i));
        const ColumnDef* def = AnswerColumn(store.GetSchema(), readFrom, name);
        const ColumnType type = def ? def->Type : PostgresColumnType(oid);
        const std::optional<PgCell> cell = PostgresCell(oid, type);
        if (!cell)
            answer.Values = false;
        // Texts sized by their values stay with the driver's reading.
        if (!cell || (type == ColumnType::Text && (!def || def->Size == 0))) {
            answer.Direct = false;
            continue;
        }
        answer.Types.append(type);
        answer.Ways.append(PostgresWay(*cell, type));
        TFieldDef f;
        f.Name = def ? def->Name : name;
        f.DataType = FieldTypeOf(type);
        f.Size = type == ColumnType::Text ? std::max(1, def->Size) : 0;
        f.ReadOnly = type == ColumnType::Identity;
        fields.append(f);
    }
    if (answer.Direct)
        answer.Fields = TPacketWriter::MakeLayout(fields);
}

// A read's result on PostgreSQL straight from libpq, for a packet (packet) or for its values: the
// driver would turn every cell into a QVariant (and run a kept read row by row). Every read, with
// values or without, is prepared once per connection under a name of the store's own: run as text
// each time, the backend would parse and plan it again on every call. Null (nothing run) when the
// driver must run it: the connection is busy with another read, a value is of a kind bound here,
// or a column of a kind read here. The caller clears the result.
PGresult* PostgresRead(Store& store, ThreadState& state, quint64 schemaGeneration, const QString& sql,
                       const QVariantList& binds, bool packet, PostgresAnswer*& described)
{
    const Libpq* loaded = LoadedLibpq();
    if (!loaded)
        return nullptr;
    const Libpq& pq = *loaded;
    PGconn* pg = PostgresConnection(store.Connection());
    if (!pg)
        return nullptr;
    if (pq.TransactionStatus(pg) == PQTRANS_ACTIVE) {
        // The driver's last read, finished with rows left, is still taken row by row: its rest is
        // read and dropped, as the driver does before its next statement.
        while (PGresult* rest = pq.GetResult(pg))
            pq.Clear(rest);
        if (pq.TransactionStatus(pg) == PQTRANS_ACTIVE)
            return nullptr;
    }
    if (state.Postgres != pg) {
        // Another connection: the names prepared on the last one are gone with it.
        state.PostgresAnswers.clear();
        state.PostgresStale.clear();
        state.Postgres = pg;
    }
    if (state.PostgresGeneration != schemaGeneration) {
        // Tables changed: their reads are described and prepared anew.
        DropPostgresAnswers(state);
        state.PostgresGeneration = schemaGeneration;
    }
    std::vector<QByteArray> texts(size_t(binds.size()));
    std::vector<const char*> values(size_t(binds.size()));
    for (qsizetype i = 0; i < binds.size(); ++i) {
        bool null = false;
        if (!PostgresParam(binds[i], texts[size_t(i)], null))
            return nullptr;
        values[size_t(i)] = null ? nullptr : texts[size_t(i)].constData();
    }
    // Inside a transaction a failed DEALLOCATE would abort it: they wait for a moment outside one.
    while (!state.PostgresStale.isEmpty() && pq.TransactionStatus(pg) == PQTRANS_IDLE)
        pq.Clear(pq.Exec(pg, ("DEALLOCATE " + state.PostgresStale.takeLast()).constData()));

    const auto readable = [packet](const PostgresAnswer& a) { return packet ? a.Direct : a.Values; };
    auto answer = state.PostgresAnswers.find(sql);
    if (answer != state.PostgresAnswers.end() && !readable(*answer))
        return nullptr;
    PGresult* result = nullptr;
    auto clear = qScopeGuard([&] {
        if (result)
            pq.Clear(result);
    });
    const auto made = [&](PostgresAnswer&& a) {
        if (state.PostgresAnswers.size() >= kMaxCachedStatements)
            DropPostgresAnswers(state);
        return state.PostgresAnswers.insert(sql, std::move(a));
    };
    if (answer == state.PostgresAnswers.end()) {
        static std::atomic<quint64> s_names{0};
        PostgresAnswer a;
        a.Name = "teqa_read_" + QByteArray::number(++s_names);
        int params = 0;
        const QByteArray text = NumberedPlaceholders(sql, params);
        if (params != binds.size())
            return nullptr;
        result = pq.Prepare(pg, a.Name.constData(), text.constData(), 0, nullptr);
        if (pq.ResultStatus(result) != PGRES_COMMAND_OK)
            FailPostgres(pq, pg, result, sql);
        pq.Clear(result);
        result = pq.DescribePrepared(pg, a.Name.constData());
        if (pq.ResultStatus(result) != PGRES_COMMAND_OK)
            FailPostgres(pq, pg, result, sql);
        DescribePostgresAnswer(store, pq, result, sql, a);
        pq.Clear(result);
        result = nullptr;
        answer = made(std::move(a));
        if (!readable(*answer))
            return nullptr;
    }
    result = pq.ExecPrepared(pg, answer->Name.constData(), int(values.size()), values.data(), nullptr, nullptr, 0);
    if (pq.ResultStatus(result) != PGRES_TUPLES_OK) {
        // The prepared read may be what failed (a table's columns changed under it): prepared
        // anew next time.
        state.PostgresStale.append(answer->Name);
        state.PostgresAnswers.erase(answer);
        FailPostgres(pq, pg, result, sql);
    }
    if (pq.Fields(result) != int(answer->Oids.size()))
        FailPostgres(pq, pg, nullptr, sql);
    described = &*answer;
    clear.dismiss();
    return result;
}

std::optional<QByteArray> PostgresPacket(Store& store, ThreadState& state, quint64 schemaGeneration, const QString& sql,
                                         const QVariantList& binds)
{
    PostgresAnswer* answer = nullptr;
    PGresult* result = PostgresRead(store, state, schemaGeneration, sql, binds, true, answer);
    if (!result)
        return std::nullopt;
    const Libpq& pq = *LoadedLibpq();
    const auto clear = qScopeGuard([&] { pq.Clear(result); });
    const int columns = int(answer->Types.size());
    const PgWay* ways = answer->Ways.constData();
    TPacketWriter rows(answer->Fields, answer->LastBytes);
    // Each cell as the driver's value of it would go in (see AddSqliteCell); a page has thousands,
    // so the common ones go straight from libpq's text.
    for (int r = 0, n = pq.Tuples(result); r < n; ++r) {
        rows.BeginRow();
        for (int i = 0; i < columns; ++i) {
            const char* text = nullptr;
            int bytes = 0;
            if (!PostgresText(pq, result, r, i, text, bytes)) {
                rows.AddNull();
                continue;
            }
            switch (ways[i]) {
            case PgWay::Utf8:
                rows.AddUtf8(std::string_view(text, size_t(bytes)));
                continue;
            case PgWay::Whole:
                rows.AddInt64(PostgresWhole(text, bytes));
                continue;
            case PgWay::Int32:
                if (const qint64 n = PostgresWhole(text, bytes); n >= INT32_MIN && n <= INT32_MAX) {
                    rows.AddInt64(n);
                    continue;
                }
                break;
            case PgWay::Value:
                break;
            }
            rows.AddValue(store.FromDb(answer->Types.at(i), PostgresValue(pq, text, bytes, answer->Oids.at(i))));
        }
        rows.EndRow();
    }
    QByteArray packet = rows.TakePacket();
    answer->LastBytes = packet.size();
    return packet;
}

// A read's rows on PostgreSQL straight from libpq (see PostgresRead), or nothing when the driver
// must read them.
std::optional<QList<QVariantList>> PostgresRows(Store& store, ThreadState& state, quint64 schemaGeneration,
                                                const QString& sql, const QVariantList& binds)
{
    PostgresAnswer* answer = nullptr;
    PGresult* result = PostgresRead(store, state, schemaGeneration, sql, binds, false, answer);
    if (!result)
        return std::nullopt;
    const Libpq& pq = *LoadedLibpq();
    const auto clear = qScopeGuard([&] { pq.Clear(result); });
    const int columns = int(answer->Oids.size());
    QList<QVariantList> rows;
    const int n = pq.Tuples(result);
    rows.reserve(n);
    for (int r = 0; r < n; ++r) {
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i) {
            const char* text = nullptr;
            int bytes = 0;
            row.append(PostgresText(pq, result, r, i, text, bytes) ? PostgresValue(pq, text, bytes, answer->Oids[i]) : QVariant());
        }
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace

QByteArray Store::QueryPacket(const QString& sql, const QVariantList& binds)
{
    struct Column {
        QString Name;
        ColumnType Type = ColumnType::Text;
        int Size = 0;
        bool Declared = false;
    };
    QList<Column> cols;
    const auto declare = [&cols](const ColumnDef& def) { cols.append(Column{def.Name, def.Type, def.Size, true}); };
    // Text sizes of undeclared columns (and unbounded ones) follow the longest value, so those
    // rows are kept until the last one was read; else each row goes into the packet as it comes.
    const auto sizedByValues = [](const Column& c) { return c.Type == ColumnType::Text && (!c.Declared || c.Size == 0); };
    const auto fieldDefs = [&cols] {
        QList<TFieldDef> fields;
        for (const Column& c : cols) {
            TFieldDef f;
            f.Name = c.Name;
            f.DataType = FieldTypeOf(c.Type);
            f.Size = c.Type == ColumnType::Text ? std::max(1, c.Size) : 0;
            f.ReadOnly = c.Type == ColumnType::Identity;
            fields.append(f);
        }
        return fields;
    };
    std::optional<TPacketWriter> writer;

    if (d->Engine == DbEngine::PostgreSQL && PreparableRead(sql)) {
        RefuseNul(binds);
        if (std::optional<QByteArray> packet = PostgresPacket(*this, d->State(), d->SchemaGeneration.load(), sql, binds))
            return std::move(*packet);
    }

    // On SQLite, when every column is declared with its size, the statement is run and read on
    // the engine itself: Qt's driver would turn the first row into QVariants when it runs the
    // statement and describe every column again on each call.
    if (d->Engine == DbEngine::SQLite && Cacheable(sql, binds) && OnlyReads(sql)) {
        QSqlQuery q = TakeCached(sql);
        if (sqlite3_stmt* stmt = SqliteStatement(q)) {
            const int columns = sqlite3_column_count(stmt);
            ThreadState& state = d->State();
            // Kept columns serve while the engine names the answer's columns as it did.
            const auto namedAsKept = [&](const AnswerColumns& kept) {
                if (int(kept.EngineNames.size()) != columns)
                    return false;
                for (int i = 0; i < columns; ++i) {
                    const char* name = sqlite3_column_name(stmt, i);
                    if (!name || kept.EngineNames[size_t(i)] != name)
                        return false;
                }
                return true;
            };
            auto kept = state.Answers.find(sql);
            if (kept == state.Answers.end() || !namedAsKept(*kept)) {
                const TableDef* readFrom = ReadFrom(*d->Schema, sql);
                for (int i = 0; i < columns; ++i) {
                    // Named as the driver names them, without double quotes.
                    const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i)).remove(QLatin1Char('"'));
                    const ColumnDef* def = AnswerColumn(*d->Schema, readFrom, name);
                    if (!def || sizedByValues(Column{name, def->Type, def->Size, true}))
                        break;
                    declare(*def);
                }
                kept = state.Answers.end();
                if (cols.size() == columns) {
                    AnswerColumns answer;
                    for (int i = 0; i < columns; ++i) {
                        answer.EngineNames.emplace_back(sqlite3_column_name(stmt, i));
                        answer.Types.append(cols[i].Type);
                    }
                    answer.Fields = TPacketWriter::MakeLayout(fieldDefs());
                    if (state.Answers.size() >= 4 * kMaxCachedStatements)
                        state.Answers.clear();
                    kept = state.Answers.insert(sql, std::move(answer));
                }
                cols.clear();
            }
            if (kept != state.Answers.end()) {
                const QList<ColumnType> types = kept->Types;
                TPacketWriter rows(kept->Fields, kept->LastBytes);
                StepOnEngine(stmt, binds, sql, [&](sqlite3_stmt* row) {
                    rows.BeginRow();
                    for (int i = 0; i < columns; ++i)
                        AddSqliteCell(*this, rows, row, i, types[i]);
                    rows.EndRow();
                    return true;
                });
                QByteArray packet = rows.TakePacket();
                kept->LastBytes = packet.size(); // before Recycle, which may clear the table
                Recycle(sql, binds, q);
                return packet;
            }
        }
        Recycle(sql, binds, q);
    }

    QSqlQuery q = ExecCached(sql, binds);
    const QSqlRecord record = q.record();
    const int columns = record.count();
    const TableDef* readFrom = columns > 0 ? ReadFrom(*d->Schema, sql) : nullptr;
    for (int i = 0; i < columns; ++i) {
        if (const ColumnDef* def = AnswerColumn(*d->Schema, readFrom, record.fieldName(i)))
            declare(*def);
        else
            cols.append(Column{record.fieldName(i), ColumnTypeOfValue(record.field(i).metaType()), 0, false});
    }
    const bool streamed = std::none_of(cols.cbegin(), cols.cend(), sizedByValues);
    if (streamed)
        writer.emplace(fieldDefs());
    if (streamed && d->Engine == DbEngine::SQLite) {
        if (sqlite3_stmt* stmt = SqliteStatement(q)) {
            // Read the rows from SQLite itself: the driver turns each text into UTF-16 and a
            // QVariant, which the packet turns back into UTF-8 - most of an answer's cost.
            // The first row is the one the driver stepped to when it ran the statement; it
            // resets a statement that had none.
            int rc = sqlite3_stmt_busy(stmt) ? SQLITE_ROW : SQLITE_DONE;
            for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
                writer->BeginRow();
                for (int i = 0; i < columns; ++i)
                    AddSqliteCell(*this, *writer, stmt, i, cols[i].Type);
                writer->EndRow();
            }
            if (rc != SQLITE_DONE)
                Fail(SqliteError(stmt), sql);
            Recycle(sql, binds, q);
            return writer->Packet();
        }
    }
    QList<QVariantList> rows;
    QVariantList row(columns);
    while (q.next()) {
        for (int i = 0; i < columns; ++i) {
            QVariant raw = q.value(i);
            const Column& c = cols[i];
            if (raw.isNull())
                row[i] = QVariant();
            else if ((c.Type == ColumnType::Text || c.Type == ColumnType::Memo) && raw.typeId() == QMetaType::QString)
                row[i] = std::move(raw); // already what FromDb makes of it
            else
                row[i] = FromDb(c.Type, raw);
            if (!streamed && sizedByValues(c) && row[i].isValid())
                cols[i].Size = std::max<int>(c.Size, int(row[i].toString().size()));
        }
        if (streamed)
            writer->AddRow(row);
        else
            rows.append(row);
    }
    Recycle(sql, binds, q);
    if (!streamed) {
        writer.emplace(fieldDefs());
        for (const QVariantList& kept : rows)
            writer->AddRow(kept);
    }
    return writer->Packet();
}

QByteArray Store::RowsPacket(const QList<TFieldDef>& fields, const QList<ColumnType>& types, const QVariantList& leading,
                              const QString& sql, const QVariantList& binds, QVariantList* lastRest)
{
    const qsizetype packed = std::min<qsizetype>(types.size(), fields.size() - leading.size());
    TPacketWriter writer(fields);
    if (lastRest)
        lastRest->clear();
    // On SQLite each value goes from the engine into the packet, with no QVariant in between.
    const bool onEngine = ReadOnEngine(sql, binds, [&](sqlite3_stmt* stmt) {
        const int columns = sqlite3_column_count(stmt);
        writer.BeginRow();
        for (const QVariant& v : leading)
            writer.AddValue(v);
        for (int i = 0; i < columns && i < packed; ++i)
            AddSqliteCell(*this, writer, stmt, i, types[i]);
        writer.EndRow();
        if (lastRest) {
            lastRest->clear();
            for (int i = int(packed); i < columns; ++i)
                lastRest->append(SqliteValue(stmt, i));
        }
        return true;
    });
    if (onEngine)
        return writer.TakePacket();
    const QList<QVariantList> rows = Rows(sql, binds);
    QVariantList values;
    for (const QVariantList& row : rows) {
        values = leading;
        for (qsizetype i = 0; i < row.size() && i < packed; ++i)
            values.append(FromDb(types[i], row[i]));
        writer.AddRow(values);
    }
    if (lastRest && !rows.isEmpty())
        *lastRest = rows.last().mid(packed);
    return writer.TakePacket();
}

namespace {

// A value read from the engine, ordered as SQLite orders values under the binary collation:
// nulls, then numbers by value, then texts and then blobs by their bytes.
struct EngineKey {
    int Class = 0; // 0 null, 1 number, 2 text, 3 blob
    bool Integer = true;
    qint64 Int = 0;
    double Real = 0;
    qsizetype Offset = 0, Size = 0; // bytes of a text or blob in the scan's byte store
};

int CompareKeys(const EngineKey& a, const EngineKey& b, const char* aBytes, const char* bBytes)
{
    if (a.Class != b.Class)
        return a.Class < b.Class ? -1 : 1;
    if (a.Class == 1) {
        if (a.Integer && b.Integer)
            return a.Int < b.Int ? -1 : a.Int > b.Int ? 1 : 0;
        // long double holds every 64-bit integer exactly.
        const long double x = a.Integer ? (long double)a.Int : a.Real;
        const long double y = b.Integer ? (long double)b.Int : b.Real;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (a.Class == 0)
        return 0;
    const size_t common = size_t(std::min(a.Size, b.Size));
    const int c = common == 0 ? 0 : std::memcmp(aBytes + a.Offset, bBytes + b.Offset, common);
    return c != 0 ? c : a.Size < b.Size ? -1 : a.Size > b.Size ? 1 : 0;
}

// The read's one column orders by the binary collation: a table column declared without
// another one, or an expression, which orders by it unless it names a collation.
bool OrdersByBytes(sqlite3_stmt* stmt, const QString& sql)
{
    const char* table = sqlite3_column_table_name(stmt, 0);
    const char* column = sqlite3_column_origin_name(stmt, 0);
    if (!table || !column)
        return !sql.contains(QLatin1String("COLLATE"), Qt::CaseInsensitive);
    const char* collation = nullptr;
    if (sqlite3_table_column_metadata(sqlite3_db_handle(stmt), sqlite3_column_database_name(stmt, 0), table, column, nullptr,
                                      &collation, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    return collation && qstricmp(collation, "BINARY") == 0;
}

} // namespace

std::optional<Store::KeyScan> Store::ScanKeys(const QString& sql, const QVariantList& binds, qsizetype keep)
{
    if (d->Engine != DbEngine::SQLite)
        return std::nullopt;
    KeyScan scan;
    // The first `keep` values, their bytes in one store; past that only the least and the
    // greatest, each with a store of its own.
    std::vector<EngineKey> keys;
    std::string bytes, least, greatest;
    EngineKey first, last;
    bool byBytes = true, checked = false;
    const bool read = ReadOnEngine(sql, binds, [&](sqlite3_stmt* stmt) {
        if (!checked) {
            checked = true;
            byBytes = sqlite3_column_count(stmt) == 1 && OrdersByBytes(stmt, sql);
            if (!byBytes)
                return false;
        }
        sqlite3_value* cell = sqlite3_column_value(stmt, 0);
        EngineKey key;
        std::string_view data;
        switch (sqlite3_value_type(cell)) {
        case SQLITE_NULL: break;
        case SQLITE_INTEGER:
            key.Class = 1;
            key.Int = sqlite3_value_int64(cell);
            break;
        case SQLITE_FLOAT:
            key.Class = 1;
            key.Integer = false;
            key.Real = sqlite3_value_double(cell);
            break;
        case SQLITE_BLOB:
            key.Class = 3;
            data = std::string_view(static_cast<const char*>(sqlite3_value_blob(cell)), size_t(sqlite3_value_bytes(cell)));
            break;
        default:
            key.Class = 2;
            data = std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(cell)), size_t(sqlite3_value_bytes(cell)));
            break;
        }
        key.Size = qsizetype(data.size());
        if (++scan.Count <= keep) {
            key.Offset = qsizetype(bytes.size());
            bytes.append(data);
            keys.push_back(key);
            return true;
        }
        if (scan.Count == keep + 1) {
            // Too many to keep: the values kept so far give way to their least and greatest.
            if (keys.empty()) {
                first = last = key;
                least.assign(data);
                greatest.assign(data);
                return true;
            }
            const char* kept = bytes.data();
            const auto [low, high] = std::minmax_element(keys.begin(), keys.end(), [kept](const EngineKey& a, const EngineKey& b) {
                return CompareKeys(a, b, kept, kept) < 0;
            });
            first = *low;
            last = *high;
            least.assign(bytes, size_t(first.Offset), size_t(first.Size));
            greatest.assign(bytes, size_t(last.Offset), size_t(last.Size));
            first.Offset = last.Offset = 0;
            keys = {};
            bytes = {};
        }
        if (CompareKeys(key, first, data.data(), least.data()) < 0) {
            least.assign(data);
            first = key;
        } else if (CompareKeys(key, last, data.data(), greatest.data()) > 0) {
            greatest.assign(data);
            last = key;
        }
        return true;
    });
    if (!read || !byBytes)
        return std::nullopt;
    const auto value = [](const EngineKey& key, const std::string& store) {
        const char* data = store.data() + key.Offset;
        switch (key.Class) {
        case 0: return QVariant();
        case 1: return key.Integer ? QVariant(qlonglong(key.Int)) : QVariant(key.Real);
        case 3: return QVariant(QByteArray(data, key.Size));
        default: return QVariant(QString::fromUtf8(data, key.Size));
        }
    };
    if (scan.Count > keep) {
        scan.First = value(first, least);
        scan.Last = value(last, greatest);
        return scan;
    }
    const char* store = bytes.data();
    std::sort(keys.begin(), keys.end(), [store](const EngineKey& a, const EngineKey& b) { return CompareKeys(a, b, store, store) < 0; });
    if (!keys.empty()) {
        scan.First = value(keys.front(), bytes);
        scan.Last = value(keys.back(), bytes);
    }
    scan.Keys.reserve(qsizetype(keys.size()));
    for (const EngineKey& key : keys)
        scan.Keys.append(value(key, bytes));
    return scan;
}

QVariant Store::ToDb(ColumnType type, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    auto bad = [&value]() {
        return AppError(QStringLiteral("数据值%1的类型不符").arg(value.toString()));
    };
    if (type == ColumnType::Text || type == ColumnType::Memo) {
        switch (value.typeId()) {
        case QMetaType::QString: return value;
        case QMetaType::QDate: return DayText(value.toDate(), '/');
        default: return value.toString();
        }
    }
    const bool emptyText = value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty();
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        break;
    case ColumnType::Integer: {
        if (emptyText)
            return QVariant();
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok)
            throw bad();
        return v;
    }
    case ColumnType::BigInt:
    case ColumnType::Identity: {
        if (emptyText)
            return QVariant();
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        if (!ok)
            throw bad();
        return v;
    }
    case ColumnType::Float: {
        if (emptyText)
            return QVariant();
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok)
            throw bad();
        return v;
    }
    case ColumnType::Date: {
        if (emptyText)
            return QVariant();
        QDate date;
        if (!ToDate(value, date))
            throw bad();
        // ISO text in both engines: SQLite keeps it as text, PostgreSQL casts it to DATE.
        return DayText(date, '-');
    }
    case ColumnType::DateTime: {
        if (emptyText)
            return QVariant();
        QDateTime dt;
        if (!ToDateTime(value, dt))
            throw bad();
        return dt.toString(QLatin1String(kDateTimeFormat));
    }
    case ColumnType::Blob:
        return value.toByteArray();
    }
    return value;
}

QVariant Store::FromDb(ColumnType type, const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (type) {
    case ColumnType::Text:
    case ColumnType::Memo:
        // A text read as text is its column's own already (most values of a record): no copy.
        return value.typeId() == QMetaType::QString ? value : QVariant(value.toString());
    case ColumnType::Integer:
        return value.toInt();
    case ColumnType::BigInt:
    case ColumnType::Identity:
        return value.toLongLong();
    case ColumnType::Float:
        return value.toDouble();
    case ColumnType::Date: {
        QDate date;
        return ToDate(value, date) ? QVariant(date) : QVariant();
    }
    case ColumnType::DateTime: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QString) {
            dt = QDateTime::fromString(value.toString(), QLatin1String(kDateTimeFormat));
            if (dt.isValid())
                return dt;
        }
        return ToDateTime(value, dt) ? QVariant(dt) : QVariant();
    }
    case ColumnType::Blob:
        return value.toByteArray();
    }
    return value;
}

QString Store::NullSafeEquals(const QString& column) const
{
    return d->Engine == DbEngine::SQLite ? column + QStringLiteral(" IS ?")
                                         : column + QStringLiteral(" IS NOT DISTINCT FROM ?");
}

bool Store::TableExists(const QString& table)
{
    const QVariant found = d->Engine == DbEngine::SQLite
        ? Scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"),
                 {table})
        : Scalar(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                "AND table_name = lower(?)"),
                 {table});
    return found.isValid();
}

QStringList Store::TableColumns(const QString& table)
{
    const QList<QVariantList> rows = d->Engine == DbEngine::SQLite
        ? Rows(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table})
        : Rows(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                              "current_schema() AND table_name = lower(?) ORDER BY ordinal_position"),
               {table});
    QStringList names;
    for (const QVariantList& row : rows)
        names.append(row.value(0).toString());
    return names;
}

// ---- Transaction

// BEGIN and COMMIT on SQLite run from the thread's kept statements, on the engine itself: parsed
// anew through the driver they cost a short write call a tenth of its time.
bool Store::RunControl(const QString& sql, QSqlError* error)
{
    if (d->Engine != DbEngine::SQLite) {
        QSqlQuery q(Connection());
        const bool done = q.exec(sql);
        if (!done)
            *error = q.lastError();
        return done;
    }
    QSqlQuery q = TakeCached(sql);
    sqlite3_stmt* stmt = SqliteStatement(q);
    if (!stmt) {
        const bool done = q.exec();
        if (!done)
            *error = q.lastError();
        return done;
    }
    int rc = sqlite3_step(stmt);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE)
        *error = SqliteError(stmt);
    sqlite3_reset(stmt);
    Recycle(sql, {}, q);
    return rc == SQLITE_DONE;
}

Transaction::Transaction(Store& store) : m_store(store)
{
    store.Connection();
    ThreadState& state = store.d->State();
    if (state.Depth == 0) {
        const QString begin = store.Engine() == DbEngine::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                                 : QStringLiteral("BEGIN");
        QSqlError error;
        if (!store.RunControl(begin, &error))
            Fail(error, begin);
        state.RollbackOnly = false;
        m_outer = true;
    }
    ++state.Depth;
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            Rollback();
        } catch (...) {
        }
    }
}

void Transaction::Commit()
{
    if (m_done)
        return;
    m_done = true;
    ThreadState& state = m_store.d->State();
    --state.Depth;
    if (!m_outer)
        return;
    if (state.RollbackOnly) {
        QSqlQuery(m_store.Connection()).exec(QStringLiteral("ROLLBACK"));
        state.RollbackOnly = false;
        m_store.d->NoteTransactionEnd(state);
        throw AppError(QStringLiteral("数据库操作已撤销"));
    }
    QSqlError error;
    const bool committed = m_store.RunControl(QStringLiteral("COMMIT"), &error);
    // Readers that cached what they read while this transaction was open read again.
    ++m_store.d->WriteGeneration;
    m_store.d->NoteTransactionEnd(state);
    if (!committed) {
        QSqlQuery(m_store.Connection()).exec(QStringLiteral("ROLLBACK"));
        Fail(error, QStringLiteral("COMMIT"));
    }
}

void Transaction::Rollback()
{
    if (m_done)
        return;
    m_done = true;
    ThreadState& state = m_store.d->State();
    --state.Depth;
    if (!m_outer) {
        state.RollbackOnly = true;
        return;
    }
    state.RollbackOnly = false;
    QSqlQuery q(m_store.Connection());
    q.exec(QStringLiteral("ROLLBACK"));
    m_store.d->NoteTransactionEnd(state);
}

namespace {

struct KeptSettings {
    const Store* Owner = nullptr;
    int Depth = 0;
    quint64 Generation = 0;
    QHash<QString, QVariant> Values;
};
thread_local KeptSettings t_settings;

} // namespace

SettingsScope::SettingsScope(Store& store)
{
    if (t_settings.Depth == 0) {
        t_settings.Owner = &store;
        t_settings.Values.clear();
        m_outer = true;
    }
    ++t_settings.Depth;
}

SettingsScope::~SettingsScope()
{
    --t_settings.Depth;
    if (m_outer) {
        t_settings.Owner = nullptr;
        t_settings.Values.clear();
    }
}

QVariant SettingsScope::Value(Store& store, const QString& key)
{
    static const QString sql = QStringLiteral("SELECT CONFIG_VALUE FROM %1 WHERE CONFIG_KEY = ?").arg(QLatin1String(core::kConfigTable));
    static const QStringList tables{QLatin1String(core::kConfigTable)};
    if (t_settings.Depth == 0 || t_settings.Owner != &store)
        return store.Scalar(sql, {key});
    const quint64 generation = store.TablesGeneration(tables);
    if (generation != t_settings.Generation) {
        t_settings.Values.clear();
        t_settings.Generation = generation;
    }
    const auto kept = t_settings.Values.constFind(key);
    if (kept != t_settings.Values.cend())
        return *kept;
    const QVariant value = store.Scalar(sql, {key});
    t_settings.Values.insert(key, value);
    return value;
}

} // namespace server
