#pragma once
// The change-set resolver: applies a client dataset's change set (a delta packet) to one table.
//
// - Allow-list: the table must be declared in the Schema with ChangeSets; every field of the
//   delta must be a column of it. Anything else refuses the whole change set with AppError before
//   the database is touched.
// - One transaction (BEGIN IMMEDIATE on SQLite): all rows or none. Rows are applied in the
//   delta's order; the first failure rolls everything back.
// - Inserted rows write the writable columns with a value; modified rows write the writable
//   columns the delta marks as changed; identity, audit and read-only columns are never taken
//   from the client.
// - The row checks judge a modified or deleted row by the row as stored (see ChangeRow).
// - Optimistic concurrency: a modified or deleted row's WHERE compares every original value the
//   delta carries (NULL-safe). No row affected: reconcile code 1 "记录没有找到或被其它用户更改了.".
// - Audit columns, when the table has them, are stamped from the session: LRR/LRRQ on insert,
//   XGR/XGRQ on update (the full name; dates as the column's type, "yyyy/MM/dd" for text).
// - A table declared ReplaceOnInsert takes an inserted row whose key is stored as a replacement:
//   the stored row goes in the same transaction and its kept columns stay.
// - With RefreshId the answer carries, per inserted row, the identity value the INSERT produced
//   (under the declared key field's name) and the stamped audit values; per modified row the
//   stamped audit values.
// - The change log (table SYS_XGRZ) gets one row per written field, in the same transaction.
// - The answer states every row's outcome: applied rows, or, after a failure, the failed row with
//   its code and message and every other row as not applied (code 0, kNotAppliedMessage).
#include "server/core/SessionContext.h"
#include "protocol/Reconcile.h"

#include "platform/dataset/Packet.h"

#include <QByteArray>
#include <QString>
#include <QHash>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <any>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>
#include <functional>
#include <unordered_map>
#include <vector>

namespace server {

class Store;
struct ColumnDef;
struct TableDef;

// Reconcile codes (the client shows its own text for each).
inline constexpr int kReconcileChanged = 1;      // row not found or changed by another user
inline constexpr int kReconcileDuplicate = protocol::kReconcileDuplicate; // unique key already present
inline constexpr int kReconcileBadValue = 3421;  // a value does not fit its column
inline constexpr int kReconcileFailed = 4098;    // any other database failure (a row check's refusal: protocol/Reconcile.h)

inline constexpr const char* kChangeSetTooLargeText = "数据量太大，请分批保存";
// A change set holds the write lock while it applies; bounding its rows bounds how long every
// other writer (a login's log, another user's save) waits.
inline constexpr int kDefaultMaxChangeSetRows = 10000;

inline constexpr const char* kRecordChangedMessage = "记录没有找到或被其它用户更改了.";
inline constexpr const char* kNotAppliedMessage = "同批的其它记录保存失败，本记录未保存.";

// The rows of a change set as its memo shows them: their kinds and their values by the delta's field.
class ChangeSetRows {
public:
    virtual ~ChangeSetRows() = default;
    virtual qsizetype RowCount() const = 0;
    virtual TUpdateKind Kind(qsizetype row) const = 0;
    // Invalid where the side has no such value.
    virtual QVariant Value(qsizetype row, int field, bool newSide) const = 0;
};

// What the row checks of one change set read over and over (settings, rights, classes): a value
// is kept for the rest of the change set while the tables it came from are not written through
// the store, so a check reads it once a change set instead of once a row. It also shows the
// change set's own values, so that a check can read what all its rows need at once.
class ChangeSetMemo {
public:
    ChangeSetMemo(Store& db, const ChangeSetRows& rows, const QList<const ColumnDef*>& columns);

    // compute()'s value, computed again only after a write to one of tables (none: only after a
    // write the store cannot place).
    template <typename T, typename F>
    T Get(const QString& key, const QStringList& tables, F&& compute);
    // The same under MemoKey(parts), the key made in room the memo keeps: a check asks for
    // several such values on every row.
    template <typename T, typename F>
    T Get(std::initializer_list<QString> parts, const QStringList& tables, F&& compute);
    // A check's own state for the change set, default-made on first use.
    template <typename T>
    T& State(const QString& key);

    // The trimmed texts of a declared column in every row of the change set: the old side of
    // modified and deleted rows and the new side of inserted and modified rows ("" where a side
    // has no value); empty when the change set lacks the column. While the resolver applies the
    // change set, a modified or deleted row's old side is the row as stored and a modified row's
    // new side that row with the changes the write makes, as the checks see them.
    // The source answers nullopt for a new side the write leaves as stored (the old side's value).
    using StoredSource = std::function<std::optional<QVariant>(int row, int column, bool changed)>;
    void ShowStored(StoredSource stored) { m_stored = std::move(stored); }
    struct RowTexts {
        TUpdateKind Kind = ukModify;
        QString Old;
        QString New;
    };
    QList<RowTexts> ColumnTexts(const QString& column) const;
    // How many rows name each of these texts on either side, by the text in upper case: a key
    // the engine might match in another spelling counts too. upper, when given, gets each row's
    // sides in upper case (New only where it differs from Old).
    static QHash<QString, int> Naming(const QList<RowTexts>& texts, QList<RowTexts>* upper = nullptr);

private:
    struct Entry {
        std::any Value;
        quint64 Generation = 0;
        // The tables it was computed from and their write counts, found once: a check asks a
        // value on every row, and finding the counts again each time took the store's lock.
        QStringList Tables;
        std::vector<const std::atomic<quint64>*> Counts;
    };
    Store& m_db;
    const ChangeSetRows& m_rows;
    const QList<const ColumnDef*>& m_columns;
    // Keys are short and asked several times a row: hashed in line (FNV-1a over the UTF-16 units).
    struct KeyHash {
        size_t operator()(const QString& key) const noexcept
        {
            size_t h = 14695981039346656037ull;
            for (const QChar c : key)
                h = (h ^ c.unicode()) * 1099511628211ull;
            return h;
        }
    };
    std::unordered_map<QString, Entry, KeyHash> m_values;
    std::unordered_map<QString, std::any, KeyHash> m_states;
    StoredSource m_stored;
    QString m_key; // the last key made of parts
};

// One side of a change-set row: values by declared column name, in name order. While the resolver
// applies a change set it is a view of the delta row's values (a check reads a few of some 60
// columns, so copying all of them into a map per row cost more than the checks); made from a map
// it keeps its own copy.
class RowValues {
public:
    // The names of a view in name order, each with its index in the viewed values (the last
    // index where a name repeats).
    struct Layout {
        QStringList Names;
        QList<int> Index;
        // By index in the values, its position among Names (-1: none); may be left empty.
        QList<int> PositionOf;
    };

    RowValues() = default;
    RowValues(const QVariantMap& values); // NOLINT: a map is the plain way to make one
    RowValues& operator=(const QVariantMap& values);
    // A view: layout and values must outlive it; empty values make an empty side.
    RowValues(const Layout* layout, const QVariantList* values);
    // A view of values with some of them replaced (by index in the values, the last of an index
    // counting): the resolver shows a modified row so without copying the stored row for it.
    using Changes = QList<QPair<int, QVariant>>;
    RowValues(const Layout* layout, const QVariantList* values, const Changes* changes);
    // Values made where they are first read (a stored row kept as the engine's values: a check
    // reads a few of its columns). A source with no values makes an empty side.
    class Source {
    public:
        virtual ~Source() = default;
        virtual qsizetype Count() const = 0;
        virtual const QVariant& At(qsizetype i) const = 0;
    };
    RowValues(const Layout* layout, const Source* source, const Changes* changes = nullptr);

    // Invalid when the column is not there.
    QVariant value(const QString& column) const;
    bool contains(const QString& column) const { return Find(column) >= 0; }
    // The position of a column (for valueAt), -1 when it is not there: one search for both.
    qsizetype indexOf(const QString& column) const { return Find(column); }
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const QString& keyAt(qsizetype i) const { return m_layout->Names[i]; }
    const QVariant& valueAt(qsizetype i) const
    {
        const int at = m_layout->Index[i];
        if (m_changes) {
            for (qsizetype c = m_changes->size() - 1; c >= 0; --c)
                if ((*m_changes)[c].first == at)
                    return (*m_changes)[c].second;
        }
        return m_source ? m_source->At(at) : (*m_values)[at];
    }
    // Both sides name the same columns at the same positions (the resolver's two sides of a row).
    bool SameNames(const RowValues& other) const { return m_layout == other.m_layout && size() == other.size(); }
    // Both sides show the very same value at i (one stored row, neither side changing it): equal
    // without making or comparing it.
    bool SharesValueAt(const RowValues& other, qsizetype i) const
    {
        // One layout over the same values is the same names at the same positions.
        if (!m_layout || m_layout != other.m_layout || m_values != other.m_values || m_source != other.m_source)
            return false;
        const int at = m_layout->Index[i];
        const auto changes = [at](const Changes* c) {
            return c && std::any_of(c->cbegin(), c->cend(), [at](const QPair<int, QVariant>& x) { return x.first == at; });
        };
        return !changes(m_changes) && !changes(other.m_changes);
    }
    // Where both sides are one view of the same values, the positions (in name order) at which
    // either shows a change: every other position shares its value (SharesValueAt). Nullopt for
    // sides that are not one view; a check then compares every position.
    std::optional<QList<qsizetype>> ChangedPositions(const RowValues& other) const
    {
        if (!SameNames(other) || m_values != other.m_values || m_source != other.m_source || !m_layout)
            return std::nullopt;
        QList<qsizetype> positions;
        if (size() == 0)
            return positions;
        const QList<int>& positionOf = m_layout->PositionOf;
        for (const Changes* c : {m_changes, other.m_changes}) {
            if (!c)
                continue;
            for (const QPair<int, QVariant>& x : *c) {
                if (!positionOf.isEmpty()) { // each index has one position at most
                    const int i = x.first >= 0 && x.first < positionOf.size() ? positionOf[x.first] : -1;
                    if (i >= 0 && !positions.contains(i))
                        positions.append(i);
                    continue;
                }
                for (qsizetype i = 0; i < m_layout->Index.size(); ++i)
                    if (m_layout->Index[i] == x.first && !positions.contains(i))
                        positions.append(i);
            }
        }
        std::sort(positions.begin(), positions.end());
        return positions;
    }

    class const_iterator {
    public:
        const_iterator(const RowValues* values, qsizetype i) : m_v(values), m_i(i) {}
        const QString& key() const { return m_v->keyAt(m_i); }
        const QVariant& value() const { return m_v->valueAt(m_i); }
        const_iterator& operator++() { ++m_i; return *this; }
        bool operator==(const const_iterator& o) const { return m_i == o.m_i; }
        bool operator!=(const const_iterator& o) const { return m_i != o.m_i; }

    private:
        const RowValues* m_v;
        qsizetype m_i;
    };
    const_iterator constBegin() const { return {this, 0}; }
    const_iterator constEnd() const { return {this, size()}; }

private:
    qsizetype Find(const QString& column) const;
    struct Own {
        Layout Names;
        QVariantList Values;
    };
    std::shared_ptr<const Own> m_own;
    const Layout* m_layout = nullptr;
    const QVariantList* m_values = nullptr;
    const Source* m_source = nullptr;
    const Changes* m_changes = nullptr;
};

// A row of a change set as a check sees it, by declared column name. An inserted row shows the
// client's values. A modified or deleted row shows the row as stored (found by its key; blobs
// left out) as its old values, never the originals the client sends; a modified row's new values
// are that stored row with the changes the write makes (the writable columns the delta marks).
struct ChangeRow {
    TUpdateKind Kind = ukModify;
    RowValues OldValues;
    RowValues NewValues;
    // The change set's memo while the resolver applies it; nullptr for a row checked alone.
    ChangeSetMemo* Memo = nullptr;
    // Values the server decides for an inserted or modified row (a score it computes): a check
    // puts them here, the resolver writes them in place of the client's and sends them back as
    // refreshed values. nullptr for a row checked alone.
    QVariantMap* ServerValues = nullptr;
};

quint64 MemoGeneration(Store& db, const QStringList& tables);
// The write counts of tables and of writes to no known table; their sum is MemoGeneration.
std::vector<const std::atomic<quint64>*> MemoCounts(Store& db, const QStringList& tables);
inline quint64 MemoGeneration(const std::vector<const std::atomic<quint64>*>& counts)
{
    quint64 sum = 0;
    for (const std::atomic<quint64>* c : counts)
        sum += c->load();
    return sum;
}

template <typename T, typename F>
T ChangeSetMemo::Get(const QString& key, const QStringList& tables, F&& compute)
{
    const auto it = m_values.find(key);
    const bool sameTables = it != m_values.end() && it->second.Tables == tables;
    if (sameTables && MemoGeneration(it->second.Counts) == it->second.Generation)
        return std::any_cast<const T&>(it->second.Value);
    Entry entry;
    entry.Tables = tables;
    entry.Counts = sameTables ? std::move(it->second.Counts) : MemoCounts(m_db, tables);
    // Taken before computing: a write while it computes makes the value stale.
    entry.Generation = MemoGeneration(entry.Counts);
    const QString own = key; // the key may be m_key, which an ask while computing makes again
    T value = compute();     // may ask the memo too: it is not held across
    entry.Value = value;
    m_values.insert_or_assign(own, std::move(entry));
    return value;
}

template <typename T>
T& ChangeSetMemo::State(const QString& key)
{
    auto it = m_states.find(key);
    if (it == m_states.end())
        it = m_states.emplace(key, std::any(T())).first;
    return std::any_cast<T&>(it->second);
}

// A memo key of several parts written into key; each part's length goes first (as two UTF-16
// units), so that no two lists of parts make the same key.
inline void MemoKeyInto(QString& key, std::initializer_list<QString> parts)
{
    qsizetype size = 0;
    for (const QString& p : parts)
        size += p.size() + 2;
    key.resize(size); // keeps its room
    QChar* out = key.data();
    for (const QString& p : parts) {
        *out++ = QChar(char16_t(p.size() & 0xFFFF));
        *out++ = QChar(char16_t((p.size() >> 16) & 0xFFFF));
        std::copy(p.cbegin(), p.cend(), out);
        out += p.size();
    }
}

inline QString MemoKey(std::initializer_list<QString> parts)
{
    QString key;
    MemoKeyInto(key, parts);
    return key;
}

template <typename T, typename F>
T ChangeSetMemo::Get(std::initializer_list<QString> parts, const QStringList& tables, F&& compute)
{
    MemoKeyInto(m_key, parts);
    return Get<T>(m_key, tables, std::forward<F>(compute));
}

// The memo's value where a row comes with one, else compute()'s.
template <typename T, typename F>
T Remembered(const ChangeRow& row, const QString& key, const QStringList& tables, F&& compute)
{
    return row.Memo ? row.Memo->Get<T>(key, tables, std::forward<F>(compute)) : compute();
}
// The same under MemoKey(parts).
template <typename T, typename F>
T Remembered(const ChangeRow& row, std::initializer_list<QString> parts, const QStringList& tables, F&& compute)
{
    return row.Memo ? row.Memo->Get<T>(parts, tables, std::forward<F>(compute)) : compute();
}

// Checks one row before it is applied (scope, review locks ...); raises AppError to refuse it.
// The refusal fails the change set with code protocol::kReconcileRefused and the error's message.
using RowCheck = std::function<void(const SessionContext&, const TableDef&, const ChangeRow&)>;

class ChangeSetResolver {
public:
    explicit ChangeSetResolver(Store& db);
    void SetRowCheck(RowCheck check);
    // Change sets with more rows are refused whole with kChangeSetTooLargeText.
    void SetMaxRows(int rows);
    int MaxRows() const { return m_maxRows; }

    TApplyAnswer Apply(const SessionContext& session, const QString& table, const TDeltaPacket& delta,
                       bool refreshId);
    // The delta packet in, the answer packet (EncodeApplyAnswer) out.
    QByteArray Apply(const SessionContext& session, const QString& table, const QByteArray& delta,
                     bool refreshId);

private:
    Store& m_db;
    RowCheck m_check;
    int m_maxRows = kDefaultMaxChangeSetRows;
};

// The change log: append-only, never offered to change sets, never deleted from.
inline constexpr const char* kChangeLogTable = "SYS_XGRZ";

// One written field of a record for the change log.
struct ChangeLogEntry {
    QString Field;
    QVariant Old;
    QVariant New;
};
// Appends the change-log rows of one record with one statement, in the caller's transaction:
// the table, the record's key text, the operation ("I", "U", "D"), the fields with their old and
// new values, the session's user and address, and the time (as the store keeps a date and time;
// invalid: now). The change sets and the procedures that write records log through here.
void WriteChangeLog(Store& db, const SessionContext& session, const QString& table, const QString& key,
                    const QString& operation, const QList<ChangeLogEntry>& entries, const QVariant& when = QVariant());

} // namespace server
