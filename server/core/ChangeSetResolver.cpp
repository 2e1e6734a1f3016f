#include "server/core/ChangeSetResolver.h"
#include "protocol/Reconcile.h"
#include "protocol/TextRules.h"

#include "server/core/Schema.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/DeltaCells.h"
#include "platform/dataset/DateTime.h"
#include "platform/dataset/Utf8Text.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <span>
#include <string_view>
#include <vector>
#include <unordered_map>

namespace server {

namespace {

// A row that cannot be applied: the reconcile code and message for the answer.
struct RowFailure {
    int Code;
    QString Message;
};

QString LogText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return DayText(value.toDate(), '/');
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    case QMetaType::QByteArray:
        return QStringLiteral("<二进制数据 %1 字节>").arg(value.toByteArray().size());
    default:
        return value.toString();
    }
}

bool IsNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QString LogInsertSql(int rows)
{
    return QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES %2")
        .arg(QLatin1String(kChangeLogTable), QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?), ").repeated(rows).chopped(2));
}

constexpr int kLogColumns = 10;

// The values of one change-log row, in LogInsertSql's order.
void AppendLogRow(QVariantList& binds, const SessionContext& session, const QString& table, const QString& key,
                  const QString& operation, const ChangeLogEntry& e, const QVariant& time)
{
    const QString oldText = LogText(e.Old);
    const QString newText = LogText(e.New);
    binds << table << key << operation << e.Field << (oldText.isNull() ? QVariant() : QVariant(oldText))
          << (newText.isNull() ? QVariant() : QVariant(newText)) << session.UserId << session.LoginName << time
          << session.PeerAddress;
}

// key: the columns of the unique key a duplicate breaks, with the row's values, where known.
RowFailure FailureOf(const DbError& e, const TableDef& table, const protocol::KeyValues& key = {})
{
    if (e.IsUniqueViolation())
        return RowFailure{kReconcileDuplicate, protocol::DuplicateRowMessage(table.Name, key)};
    return RowFailure{kReconcileFailed, e.message()};
}

// The key of the table whose columns the engine's text of a unique violation names: SQLite's
// "UNIQUE constraint failed: T.A, T.B", PostgreSQL's "Key (a, b)=(...)" or the name of its
// constraint ("t_pkey", "UX_T_A_B" as the schema names its unique indexes); empty when none fits.
QStringList BrokenKey(const DbError& e, const TableDef& table)
{
    const QString text = e.EngineText();
    const auto names = [&text](const QString& part) {
        const qsizetype at = text.indexOf(part, 0, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        // The whole list or name: a key that is the start of a longer one does not stand for it.
        const QChar next = at + part.size() < text.size() ? text[at + part.size()] : QChar();
        return !(next.isLetterOrNumber() || next == u'_' || next == u',');
    };
    const auto fits = [&](const QStringList& key, const QString& constraint) {
        QStringList qualified;
        for (const QString& c : key)
            qualified << table.Name + u'.' + c;
        return names(QStringLiteral("constraint failed: ") + qualified.join(QStringLiteral(", ")))
            || text.contains(QStringLiteral("Key (") + key.join(QStringLiteral(", ")) + QStringLiteral(")="), Qt::CaseInsensitive)
            || names(u'"' + constraint + u'"');
    };
    if (!table.PrimaryKey.isEmpty() && fits(table.PrimaryKey, table.Name + QStringLiteral("_pkey")))
        return table.PrimaryKey;
    for (const QStringList& key : table.UniqueKeys)
        if (fits(key, QStringLiteral("UX_") + table.Name + u'_' + key.join(u'_')))
            return key;
    return {};
}

// A failure of the change set: the row it belongs to and why.
struct SetFailure {
    int Row;
    RowFailure Failure;
};

// Appends text's UTF-8 as the store binds a text.
void AppendUtf8(QByteArray& out, const QString& text)
{
    const qsizetype start = out.size();
    out.resize(start + text.size() * 3);
    out.truncate(WriteUtf8(out.data() + start, text) - out.constData());
}

// One side of a delta row as the applier reads it: the decoded values, or the packet's cells with
// each value made where it is first read (a modified row's check and write read a few of some 60,
// and its originals are bound as the packet holds their texts).
class DeltaSide : public RowValues::Source {
public:
    DeltaSide() = default;
    explicit DeltaSide(const QVariantList& values) : m_values(&values) {}
    // first < 0: a side the row has not.
    DeltaSide(const TDeltaCells& cells, qsizetype first) : m_cells(first >= 0 ? &cells : nullptr), m_first(first) {}

    qsizetype size() const { return m_values ? m_values->size() : m_cells ? m_cells->Fields.size() : 0; }
    bool isEmpty() const { return size() == 0; }
    const QVariant& operator[](qsizetype i) const { return m_values ? (*m_values)[i] : m_cells->Value(m_first + i, int(i)); }
    // The value's text as UTF-8 where binding that is binding the value (TDeltaCells::Utf8); else
    // a view with no data.
    std::string_view Utf8(qsizetype i) const { return m_cells ? m_cells->Utf8(m_first + i, int(i)) : std::string_view(); }
    // Field i holds the same value on both sides, known from the packet's cells without making
    // either; false where that is not known so.
    bool SameAs(const DeltaSide& other, qsizetype i) const
    {
        return m_cells && m_cells == other.m_cells && i < size() && i < other.size()
               && m_cells->SameCell(m_first + i, other.m_first + i);
    }
    // A NULL sent (a cell is known without making its value).
    bool IsNull(qsizetype i) const { return m_cells ? m_cells->IsNull(m_first + i) : IsNullValue((*m_values)[i]); }
    // The decoded values, null for cells.
    const QVariantList* List() const { return m_values; }

    qsizetype Count() const override { return size(); }
    const QVariant& At(qsizetype i) const override { return (*this)[i]; }

private:
    const QVariantList* m_values = nullptr;
    const TDeltaCells* m_cells = nullptr;
    qsizetype m_first = -1;
};

// A row of the change set (TDeltaRow's parts, its sides read through DeltaSide).
struct DeltaRow {
    quint32 ChangeId = 0;
    TUpdateKind UpdateKind = ukModify;
    DeltaSide OldValues;
    DeltaSide NewValues;
    QList<int> ChangedFields;
};

// One change set in progress: the table, the delta's columns, prepared statements and the log.
class Applier : public ChangeSetRows {
public:
    Applier(Store& db, const SessionContext& session, const TableDef& table, const QList<TFieldDef>& fields,
            const std::vector<DeltaRow>& rows, bool refreshId, const RowCheck& check)
        : m_db(db), m_session(session), m_table(table), m_fields(fields), m_rows(rows), m_refreshId(refreshId), m_check(check)
    {
        for (const TFieldDef& f : fields) {
            const ColumnDef* c = table.Column(f.Name);
            if (!c)
                throw AppError(QStringLiteral("数据表%1没有字段%2，保存被拒绝").arg(table.Name, f.Name));
            m_cols.append(c);
        }
        // The checks see the row's values by name; a repeated column shows its last value.
        QList<int> byName;
        for (int i = 0; i < m_cols.size(); ++i)
            byName.append(i);
        std::stable_sort(byName.begin(), byName.end(), [this](int a, int b) { return m_cols[a]->Name < m_cols[b]->Name; });
        for (int i : byName) {
            if (!m_layout.Names.isEmpty() && m_layout.Names.last() == m_cols[i]->Name) {
                m_layout.Index.last() = i;
                continue;
            }
            m_layout.Names.append(m_cols[i]->Name);
            m_layout.Index.append(i);
        }
        for (const ColumnDef& c : table.Columns) {
            if (c.Type != ColumnType::Blob)
                m_storedCols.append(&c);
        }
        QList<int> storedByName;
        QStringList storedNames;
        for (int i = 0; i < m_storedCols.size(); ++i) {
            storedByName.append(i);
            storedNames.append(m_storedCols[i]->Name);
        }
        std::sort(storedByName.begin(), storedByName.end(), [this](int a, int b) { return m_storedCols[a]->Name < m_storedCols[b]->Name; });
        for (int i : storedByName) {
            m_storedLayout.Names.append(m_storedCols[i]->Name);
            m_storedLayout.Index.append(i);
        }
        m_storedLayout.PositionOf.fill(-1, m_storedCols.size());
        for (qsizetype p = 0; p < m_storedLayout.Index.size(); ++p)
            m_storedLayout.PositionOf[m_storedLayout.Index[p]] = int(p);
        m_storedColumns = storedNames.join(QStringLiteral(", "));
        m_now = QDateTime::currentDateTime();
        m_today = DayText(m_now.date(), '/');
        m_enteredBy = table.Column(QLatin1String(kAuditEnteredBy));
        m_enteredOn = table.Column(QLatin1String(kAuditEnteredOn));
        m_modifiedBy = table.Column(QLatin1String(kAuditModifiedBy));
        m_modifiedOn = table.Column(QLatin1String(kAuditModifiedOn));
        for (const QString& key : table.PrimaryKey)
            m_keyFields.append(FieldIndex(key));
        // Asked of the same few columns on every row: a scan of the table's columns by name each
        // time cost more than the checks that ask.
        m_storedOf.assign(size_t(table.Columns.size()), -1);
        m_fieldOf.assign(size_t(table.Columns.size()), -1);
        for (qsizetype i = 0; i < table.Columns.size(); ++i) {
            m_storedOf[size_t(i)] = int(m_storedCols.indexOf(&table.Columns[i]));
            m_fieldOf[size_t(i)] = FieldIndex(table.Columns[i].Name);
        }
        for (const ColumnDef* c : m_cols)
            m_writable.push_back(table.IsWritable(c->Name));
        if (check)
            m_lastWrite.reserve(qsizetype(rows.size()));
        const TableDef* log = db.GetSchema().Table(QLatin1String(kChangeLogTable));
        const ColumnDef* logOld = log ? log->Column(QStringLiteral("JZ")) : nullptr;
        m_logOldAsIs = !logOld || logOld->Type != ColumnType::Text;
        if (check)
            m_memo.ShowStored([this](int row, int column, bool changed) { return StoredText(row, column, changed); });
    }

    ~Applier() override
    {
        for (auto& [sql, q] : m_statements)
            m_db.Keep(sql, q);
    }

    qsizetype RowCount() const override { return qsizetype(m_rows.size()); }
    TUpdateKind Kind(qsizetype row) const override { return m_rows[size_t(row)].UpdateKind; }
    QVariant Value(qsizetype row, int field, bool newSide) const override
    {
        const DeltaSide& side = newSide ? m_rows[size_t(row)].NewValues : m_rows[size_t(row)].OldValues;
        return field < side.size() ? side[field] : QVariant();
    }

    // The row at index `row` of the delta; RowFailure refuses it.
    TRowOutcome ApplyRow(int row);
    // The row's values of the columns as it would be written: sent new, else as sent old.
    protocol::KeyValues KeyValuesOf(const QStringList& columns, const DeltaRow& row) const;
    // Writes the change-log rows still waiting; SetFailure names the row whose log failed.
    void FlushLog();

private:
    struct Assignment {
        const ColumnDef* Column;
        QVariant Value;   // as the column's type (for the answer and the log)
        QVariant Old;     // original value where known (modified rows)
    };

    QVariant Db(const ColumnDef& c, const QVariant& value) const
    {
        try {
            return m_db.ToDb(c.Type, value);
        } catch (const AppError& e) {
            throw RowFailure{kReconcileBadValue, QStringLiteral("字段%1：%2").arg(c.Name, e.message())};
        }
    }
    // A value to write. One past its column is refused, never cut: the user decides what to
    // leave out. (Original values are compared as stored, so a row can still be mended.)
    QVariant Written(const ColumnDef& c, const QVariant& value) const
    {
        const QVariant v = Db(c, value);
        // No date edit takes a year before the first the system records.
        if ((c.Type == ColumnType::Date || c.Type == ColumnType::DateTime) && v.typeId() == QMetaType::QString) {
            const QDate day = QDate::fromString(v.toString().left(10), Qt::ISODate);
            if (const QString fault = protocol::EnteredDateFault(day, QDate::currentDate(), !c.NotAfterToday); !fault.isEmpty())
                throw RowFailure{kReconcileBadValue, QStringLiteral("字段%1：%2").arg(c.Name, fault)};
        }
        if (c.Type != ColumnType::Text || v.typeId() != QMetaType::QString)
            return v;
        if (const QString fault = ColumnTextFault(c, v.toString()); !fault.isEmpty())
            throw RowFailure{kReconcileBadValue, fault};
        return v;
    }
    // 0 and 1 for the modification stamps, -1 for any other column.
    int StampOf(const ColumnDef* c) const
    {
        if (c == m_modifiedBy)
            return 0;
        return c == m_modifiedOn ? 1 : -1;
    }
    QVariant StampDate(const ColumnDef& c) const
    {
        switch (c.Type) {
        case ColumnType::Date: return m_now.date();
        case ColumnType::DateTime: return m_now;
        default: return m_today;
        }
    }
    QSqlQuery& Statement(const QString& sql)
    {
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, m_db.Take(sql)).first;
        return it->second;
    }
    // shape, when given, gets one byte a column: whether the original value is NULL.
    void Where(const DeltaSide& oldValues, QStringList& terms, QVariantList& binds, QByteArray* shape = nullptr) const;
    // The same values as Where binds, for a run of values kept elsewhere: a text of a text column
    // where the delta holds it (as the packet's UTF-8 where it has it), any other value converted
    // into made, which the caller reserved for every column (so that what it holds stays in place).
    void WhereValues(const DeltaSide& oldValues, QByteArray& shape, QVariantList& made, std::vector<Store::HeldValue>& binds) const;
    QString KeyText(const DeltaSide& values, const QVariantMap& extra) const;
    using LogEntry = ChangeLogEntry;
    // What the log may take of an entry without making its texts: the old value's UTF-8 (no
    // data: made of the entry's value), and for an audit stamp (0, 1) its new value, the same in
    // every row of the change set.
    struct LogHint {
        std::string_view Old;
        int Stamp = -1;
    };
    // Queues the log rows of one record; full chunks of rows go in one statement each. hints,
    // when given, go with the entries.
    void Log(const QString& key, const QString& operation, const QList<LogEntry>& entries, const std::vector<LogHint>* hints = nullptr);
    ChangeRow MakeChangeRow(const DeltaRow& row) const;
    // A modified or deleted row as the table holds it (found by its key, else by the client's
    // originals as the write finds it), read once a change set; the checks judge this row, never
    // the originals the client sends.
    struct StoredRow {
        int Found = 0; // rows found: 0, 1, or 2 for more than one
        // As SQLite keeps it, each value made where a check reads it; else as read, each value
        // made its column's own type.
        bool OnEngine = false;
        EngineRow Cells;
        QVariantList Values;
        QString Key;      // the key it was found by; empty when found by the originals
        qsizetype Seen = 0; // the writes of the change set when it was read
    };
    const StoredRow& Stored(int index);
    // The stored rows a read finds, Found and Key left to the caller.
    QList<StoredRow> ReadStored(const QString& sql, const QVariantList& binds, qsizetype rowsAhead) const;
    // A stored value as read, made its column's own type.
    QVariant FromStored(int column, const QVariant& value) const
    {
        return m_db.FromDb(m_storedCols[column]->Type, value);
    }
    QVariant StoredValue(const StoredRow& row, int column) const
    {
        return row.OnEngine ? FromStored(column, row.Cells.Value(column)) : row.Values[column];
    }
    // The stored row of the row being applied as the checks and the log see it: a value is made
    // the first time it is read (a check reads a few of some 60 columns).
    class CurrentStored : public RowValues::Source {
    public:
        explicit CurrentStored(const Applier& applier) : m_applier(applier) {}
        // The row stays where the applier keeps it while it is shown.
        void Show(const StoredRow& row)
        {
            m_row = &row;
            if (!row.OnEngine)
                return;
            m_values.resize(row.Cells.size());
            m_made.assign(size_t(row.Cells.size()), false);
        }
        qsizetype Count() const override
        {
            return !m_row ? 0 : m_row->OnEngine ? m_row->Cells.size() : m_row->Values.size();
        }
        const QVariant& At(qsizetype i) const override
        {
            if (!m_row->OnEngine)
                return m_row->Values[i];
            if (!m_made[size_t(i)]) {
                m_values[i] = m_applier.FromStored(int(i), m_row->Cells.Value(i));
                m_made[size_t(i)] = true;
            }
            return m_values[i];
        }
        // A stored text's UTF-8 as the engine keeps it, where making the value and encoding it
        // again gives the same bytes; else a view with no data.
        std::string_view Utf8(qsizetype i) const
        {
            return m_row && m_row->OnEngine ? RoundTripUtf8(m_row->Cells.Text(i)) : std::string_view();
        }

    private:
        const Applier& m_applier;
        const StoredRow* m_row = nullptr;
        mutable QVariantList m_values; // kept from row to row
        mutable std::vector<bool> m_made;
    };
    void LoadStored(int index);
    // A column's value in the stored row of a modified or deleted row, or in the changes the
    // write makes of a modified one; invalid where the row is not stored. Nullopt for the changes
    // of a column the write leaves as stored.
    std::optional<QVariant> StoredText(int index, int column, bool changed);
    // A column's place among the table's columns, -1 for one not of the table.
    qsizetype ColumnPos(const ColumnDef* c) const
    {
        const qsizetype pos = c - m_table.Columns.constData();
        return pos >= 0 && pos < m_table.Columns.size() ? pos : -1;
    }
    // A column's index in the stored row (-1: not read) and in the delta (-1: not sent).
    int StoredIndex(const ColumnDef* c) const
    {
        const qsizetype pos = ColumnPos(c);
        return pos >= 0 ? m_storedOf[size_t(pos)] : int(m_storedCols.indexOf(c));
    }
    int FieldOf(const ColumnDef* c) const
    {
        const qsizetype pos = ColumnPos(c);
        return pos >= 0 ? m_fieldOf[size_t(pos)] : FieldIndex(c->Name);
    }
    // Asked for the same few columns (key, audit stamps) on every row: found once.
    int FieldIndex(const QString& column) const
    {
        const auto known = m_fieldIndex.constFind(column);
        if (known != m_fieldIndex.cend())
            return *known;
        int found = -1;
        for (int i = 0; i < m_cols.size() && found < 0; ++i) {
            if (m_cols[i]->Name.compare(column, Qt::CaseInsensitive) == 0)
                found = i;
        }
        m_fieldIndex.insert(column, found);
        return found;
    }
    void AddRefreshed(TRowOutcome& outcome, const ColumnDef& column, const QVariant& value) const
    {
        const int i = FieldIndex(column.Name);
        if (i >= 0)
            outcome.RefreshedValues.insert(m_fields[i].Name, value);
    }

    TRowOutcome Insert(const DeltaRow& row);
    void Replace(const DeltaRow& row, QList<Assignment>& assignments);
    TRowOutcome Modify(const DeltaRow& row);
    TRowOutcome Delete(const DeltaRow& row);

    Store& m_db;
    const SessionContext& m_session;
    const TableDef& m_table;
    const QList<TFieldDef>& m_fields;
    const std::vector<DeltaRow>& m_rows;
    bool m_refreshId;
    const RowCheck& m_check;
    QList<const ColumnDef*> m_cols;
    QDateTime m_now;
    QString m_today; // as a text column keeps it
    const ColumnDef* m_enteredBy;
    const ColumnDef* m_enteredOn;
    const ColumnDef* m_modifiedBy;
    const ColumnDef* m_modifiedOn;
    std::unordered_map<QString, QSqlQuery> m_statements; // node-based: references stay valid
    // A modified row's UPDATE depends only on the columns it writes and which originals are NULL.
    QHash<QByteArray, QSqlQuery*> m_updates;
    RowValues::Layout m_layout; // the checks' view of a row
    // The stored row of a modified or deleted row (blobs left out): its columns, the checks' view
    // of it, its values, and the same with the changes the write makes.
    QList<const ColumnDef*> m_storedCols;
    RowValues::Layout m_storedLayout;
    QString m_storedColumns;
    CurrentStored m_stored{*this};
    RowValues::Changes m_storedChanges;
    std::vector<std::optional<StoredRow>> m_storedRows; // by delta row, as read
    // The writes of the change set so far, and where the last of each key and of an unknown key
    // ("") fell: a stored row read before a write of its key is read again. A change set of a
    // whole sheet reads hundreds of rows at once, so each row asks by its key, not by every write.
    qsizetype m_written = 0;
    qsizetype m_lastUnknown = -1;
    QHash<QString, qsizetype> m_lastWrite;
    void Wrote(const QString& key)
    {
        if (key.isEmpty())
            m_lastUnknown = m_written;
        else
            m_lastWrite.insert(key, m_written);
        ++m_written;
    }
    QString KeyOf(const DeltaSide& values) const;
    QList<int> m_keyFields; // the delta's field of each key column (-1: not sent)
    std::vector<int> m_storedOf; // by the table's column: its index in the stored row
    std::vector<int> m_fieldOf;  // by the table's column: its field in the delta
    std::vector<bool> m_writable; // by the delta's field: the writes take it
    void NoteWritten(const DeltaRow& row);
    bool ReadAhead(int index);
    // The old value the change log keeps: the stored row's where the checks read it, else the
    // client's original (which the write matched).
    // The client's original is made only where no stored value stands for it.
    // The same as UTF-8 where the log takes the stored text as it is (a text column's); else no data.
    std::string_view LoggedOldUtf8(const ColumnDef* c) const
    {
        const int at = m_logOldAsIs && m_check && m_stored.Count() > 0 ? StoredIndex(c) : -1;
        return at >= 0 && (c->Type == ColumnType::Text || c->Type == ColumnType::Memo) ? m_stored.Utf8(at) : std::string_view();
    }
    QVariant LoggedOld(const ColumnDef* c, const DeltaSide& sent, int field) const
    {
        const int at = m_check && m_stored.Count() > 0 ? StoredIndex(c) : -1;
        if (at >= 0)
            return m_stored.At(at);
        return field >= 0 && field < sent.size() ? sent[field] : QVariant();
    }
    mutable QHash<QString, int> m_fieldIndex;
    mutable ChangeSetMemo m_memo{m_db, *this, m_cols}; // the checks' own
    int m_row = -1; // the row being applied
    QVariantMap m_serverValues; // the row's values that its check decided
    // Puts the server's values in place of the client's; they go back to the client too.
    void TakeServerValues(QList<Assignment>& assignments, const std::function<QVariant(const ColumnDef*)>& oldOf) const
    {
        for (auto it = m_serverValues.constBegin(); it != m_serverValues.constEnd(); ++it) {
            const ColumnDef* c = m_table.Column(it.key());
            if (!c || !m_table.IsWritable(c->Name))
                continue;
            auto a = std::find_if(assignments.begin(), assignments.end(), [&](const Assignment& x) { return x.Column == c; });
            if (a != assignments.end())
                a->Value = it.value();
            else
                assignments.append({c, it.value(), oldOf(c)});
        }
    }
    void AddServerValues(TRowOutcome& outcome) const
    {
        for (auto it = m_serverValues.constBegin(); it != m_serverValues.constEnd(); ++it) {
            if (const ColumnDef* c = m_table.Column(it.key()))
                AddRefreshed(outcome, *c, it.value());
        }
    }
    // A modified row's values to bind and those made for it, its writes, the shape of its UPDATE
    // and its log entries: their room kept for the next row.
    std::vector<Store::HeldValue> m_binds;
    QVariantList m_made;
    QList<Assignment> m_assignments;
    QByteArray m_shape;
    QList<ChangeLogEntry> m_entries;
    std::vector<LogHint> m_hints;
    bool m_logOldAsIs = true; // the log's old values are of a column that checks no text
    // Change-log rows waiting for one statement of many rows, with the delta row of each: ten
    // values a row, each a text's UTF-8 in m_logBytes (the values the whole change set shares
    // first, made once) or a Qt value: NULL, the time where the engine keeps no text, and a text
    // the store refuses, left to the store so that it refuses it as it would any other.
    struct LogValue {
        const QVariant* Value = nullptr;
        const QByteArray* In = nullptr; // m_logBytes or m_logNames
        qsizetype At = 0;
        qsizetype Size = 0;
    };
    // A text's value, its UTF-8 put in bytes; a text the store refuses is kept in kept instead.
    LogValue LogValueOf(int column, const QString& text, QByteArray& bytes, std::deque<QVariant>& kept);
    void StartLog();
    // The waiting values from first, count of them, as the store binds them.
    std::span<const Store::HeldValue> LogBinds(qsizetype first, qsizetype count);
    // Lets go of the first rows' values once written.
    void DropLogRows(qsizetype rows);
    std::vector<LogValue> m_logValues;
    QByteArray m_logBytes;          // the waiting rows' own texts
    QByteArray m_logNames;          // texts of the whole change set: its shared values, the fields' names
    std::deque<QVariant> m_logOwn;  // the waiting rows' texts left to the store, in their order
    std::vector<int> m_logOwnCount; // how many of them each waiting row has
    std::deque<QVariant> m_logKept; // the same of the change set's texts
    QList<int> m_logRows;
    std::vector<Store::HeldValue> m_logHeld;
    const QVariant m_null;
    QVariant m_logTime;
    bool m_logStarted = false;
    LogValue m_logTable, m_logUser, m_logLogin, m_logTimeValue, m_logPeer;
    const ColumnDef* m_logColumns[kLogColumns] = {};
    // A field's name, made once a change set (found by its memory, which the held text keeps).
    struct LogField {
        QString Name;
        LogValue Value;
    };
    std::unordered_map<const QChar*, LogField> m_logFields;
    // The audit stamps of a modified row as written, the same in every row: made once, bound as
    // UTF-8 where they are texts the store would bind so.
    struct Stamp {
        bool Made = false;
        QVariant Written;
        QByteArray Utf8;
        bool AsUtf8 = false;
        // Its change-log value, made once the log starts.
        bool Logged = false;
        LogValue Log;
    };
    Stamp m_stamps[2];
    QSqlQuery* m_logChunk = nullptr; // the statement of a full chunk, found once
};

ChangeRow Applier::MakeChangeRow(const DeltaRow& row) const
{
    ChangeRow change;
    change.Kind = row.UpdateKind;
    change.Memo = &m_memo;
    const auto side = [this](const DeltaSide& sent) {
        if (!sent.List())
            return RowValues(&m_layout, static_cast<const RowValues::Source*>(&sent));
        const QVariantList& values = *sent.List();
        if (values.isEmpty() || values.size() >= m_cols.size())
            return RowValues(&m_layout, &values);
        // A short row (never from a decoded packet) shows the values it has.
        QVariantMap map;
        for (qsizetype i = 0; i < m_layout.Names.size(); ++i) {
            if (m_layout.Index[i] < values.size())
                map.insert(m_layout.Names[i], values[m_layout.Index[i]]);
        }
        return RowValues(map);
    };
    if (row.UpdateKind == ukInsert) {
        change.NewValues = side(row.NewValues);
        return change;
    }
    change.OldValues = RowValues(&m_storedLayout, &m_stored);
    if (row.UpdateKind == ukModify)
        change.NewValues = RowValues(&m_storedLayout, &m_stored, &m_storedChanges);
    return change;
}

const Applier::StoredRow& Applier::Stored(int index)
{
    if (m_storedRows.size() != size_t(qsizetype(m_rows.size())))
        m_storedRows.resize(size_t(qsizetype(m_rows.size())));
    std::optional<StoredRow>& known = m_storedRows[size_t(index)];
    if (known)
        return *known;
    const DeltaRow& row = m_rows[size_t(index)];
    if (ReadAhead(index))
        return *known;
    // By its key where the delta carries the whole key (a stale row then still meets its check
    // first, and the write reports it as changed), else by every original the delta carries.
    QStringList terms;
    QVariantList binds;
    StoredRow stored;
    stored.Seen = m_written;
    for (const QString& key : m_table.PrimaryKey) {
        const int i = FieldIndex(key);
        const ColumnDef* c = m_table.Column(key);
        if (i < 0 || i >= row.OldValues.size() || !c || IsNullValue(row.OldValues[i])) {
            terms.clear();
            binds.clear();
            break;
        }
        terms.append(c->Name + QStringLiteral(" = ?"));
        binds.append(Db(*c, row.OldValues[i]));
    }
    if (terms.isEmpty())
        Where(row.OldValues, terms, binds);
    else
        stored.Key = KeyOf(row.OldValues);
    QList<StoredRow> found =
        ReadStored(QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIMIT 2").arg(m_storedColumns, m_table.Name, terms.join(QStringLiteral(" AND "))), binds, 2);
    stored.Found = int(found.size());
    if (found.size() == 1) {
        stored.OnEngine = found[0].OnEngine;
        stored.Cells = std::move(found[0].Cells);
        stored.Values = std::move(found[0].Values);
    }
    known = std::move(stored);
    return *known;
}

// Rows of a one-column key are read ahead in chunks, this row and the next ones not read yet: one
// statement for many rows, as a change set of a whole sheet sends them.
bool Applier::ReadAhead(int index)
{
    constexpr int kChunk = 256;
    const ColumnDef* key = m_table.PrimaryKey.size() == 1 ? m_table.Column(m_table.PrimaryKey[0]) : nullptr;
    const int keyAt = key ? int(m_storedCols.indexOf(key)) : -1;
    const int field = key ? FieldIndex(key->Name) : -1;
    if (keyAt < 0 || field < 0)
        return false;
    QList<int> rows;
    QVariantList binds;
    // The rows of each key as a chain through `next` (a place in rows, -1 ending it), so that a
    // key (nearly always one row's) makes no list of its own; the hash holds the first place + 1.
    QHash<QString, int> byKey;
    std::vector<int> next;
    byKey.reserve(kChunk);
    next.reserve(kChunk);
    for (int r = index; r < qsizetype(m_rows.size()) && rows.size() < kChunk; ++r) {
        const DeltaRow& row = m_rows[size_t(r)];
        if (row.UpdateKind == ukInsert || (m_storedRows[size_t(r)] && r != index) || field >= row.OldValues.size()
            || IsNullValue(row.OldValues[field])) {
            if (r == index)
                return false;
            continue;
        }
        const QVariant value = Db(*key, row.OldValues[field]);
        int& first = byKey[value.toString()];
        next.push_back(first - 1);
        first = int(rows.size()) + 1;
        rows.append(r);
        binds.append(value);
    }
    QStringList marks;
    for (qsizetype i = 0; i < binds.size(); ++i)
        marks.append(QStringLiteral("?"));
    const QList<StoredRow> found =
        ReadStored(QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN (%4)").arg(m_storedColumns, m_table.Name, key->Name, marks.join(QLatin1Char(','))), binds,
                   binds.size()); // a row a key at most
    for (int r : rows) {
        StoredRow empty;
        empty.Key = KeyOf(m_rows[size_t(r)].OldValues);
        empty.Seen = m_written;
        m_storedRows[size_t(r)] = std::move(empty);
    }
    for (const StoredRow& values : found) {
        const auto first = byKey.constFind(m_db.ToDb(key->Type, StoredValue(values, keyAt)).toString());
        for (int at = first == byKey.cend() ? -1 : *first - 1; at >= 0; at = next[size_t(at)]) {
            StoredRow& stored = *m_storedRows[size_t(rows[at])];
            ++stored.Found;
            stored.OnEngine = values.OnEngine;
            stored.Cells = values.Cells;
            stored.Values = values.Values;
        }
    }
    return true;
}

QList<Applier::StoredRow> Applier::ReadStored(const QString& sql, const QVariantList& binds, qsizetype rowsAhead) const
{
    QList<StoredRow> rows;
    if (std::optional<QList<EngineRow>> cells = m_db.EngineRows(sql, binds, rowsAhead)) {
        rows.reserve(cells->size());
        for (EngineRow& c : *cells) {
            StoredRow& row = rows.emplace_back();
            row.OnEngine = true;
            row.Cells = std::move(c);
        }
        return rows;
    }
    for (QVariantList& values : m_db.Rows(sql, binds)) {
        for (int i = 0; i < m_storedCols.size() && i < values.size(); ++i)
            values[i] = FromStored(i, values[i]);
        rows.emplace_back().Values = std::move(values);
    }
    return rows;
}

QString Applier::KeyOf(const DeltaSide& values) const
{
    // A one-column key (most tables) is its text.
    if (m_keyFields.size() == 1) {
        const int i = m_keyFields[0];
        return i < 0 || i >= values.size() || IsNullValue(values[i]) ? QString() : LogText(values[i]);
    }
    QStringList parts;
    for (int i : m_keyFields) {
        if (i < 0 || i >= values.size() || IsNullValue(values[i]))
            return QString();
        parts.append(LogText(values[i]));
    }
    return parts.join(QLatin1Char('|'));
}

void Applier::NoteWritten(const DeltaRow& row)
{
    const QString old = row.UpdateKind != ukInsert ? KeyOf(row.OldValues) : QString();
    // A modified row sends its key again as it was (the key's cells alike): the same text.
    const auto sentAgain = [&](int i) { return i >= 0 && row.NewValues.SameAs(row.OldValues, i); };
    const bool keyKept = row.UpdateKind == ukModify && !m_keyFields.isEmpty()
                         && std::all_of(m_keyFields.cbegin(), m_keyFields.cend(), sentAgain);
    QString written = keyKept ? old : QString();
    if (!keyKept && row.UpdateKind != ukDelete)
        written = KeyOf(row.NewValues); // an identity made by the insert: not known
    if (row.UpdateKind == ukModify && !old.isEmpty() && old == written) {
        // A row that keeps its key: one note of it, at the second of its two writes.
        ++m_written;
        Wrote(old);
        return;
    }
    if (row.UpdateKind != ukInsert)
        Wrote(old);
    if (row.UpdateKind != ukDelete)
        Wrote(written);
}

void Applier::LoadStored(int index)
{
    const DeltaRow& row = m_rows[size_t(index)];
    // Read again for the check where a row before it in the change set may have written it.
    if (size_t(index) < m_storedRows.size() && m_storedRows[size_t(index)]) {
        const StoredRow& read = *m_storedRows[size_t(index)];
        if (m_written > read.Seen
            && (read.Key.isEmpty() || m_lastUnknown >= read.Seen || m_lastWrite.value(read.Key, -1) >= read.Seen))
            m_storedRows[size_t(index)].reset();
    }
    const StoredRow& stored = Stored(index);
    if (stored.Found == 0)
        throw RowFailure{kReconcileChanged, QString::fromUtf8(kRecordChangedMessage)};
    if (stored.Found > 1)
        throw RowFailure{kReconcileFailed, row.UpdateKind == ukDelete ? QStringLiteral("数据表%1中有多条记录与删除的记录相同").arg(m_table.Name)
                                                                     : QStringLiteral("数据表%1中有多条记录与修改的记录相同").arg(m_table.Name)};
    m_stored.Show(stored);
    // The changes beside the stored row, not a copy of it with them: a row is some 60 values.
    m_storedChanges.clear();
    if (row.UpdateKind != ukModify)
        return;
    // Only what the write takes changes: the writable columns the delta marks as changed.
    for (int i : row.ChangedFields) {
        if (i < 0 || i >= m_cols.size() || i >= row.NewValues.size() || !m_writable[size_t(i)])
            continue;
        const int at = StoredIndex(m_cols[i]);
        if (at >= 0)
            m_storedChanges.append({at, row.NewValues[i]});
    }
}

std::optional<QVariant> Applier::StoredText(int index, int column, bool changed)
{
    const DeltaRow& row = m_rows[size_t(index)];
    if (changed && row.ChangedFields.contains(column) && column < row.NewValues.size() && m_writable[size_t(column)])
        return row.NewValues[column];
    if (changed)
        return std::nullopt;
    const StoredRow& stored = Stored(index);
    const int at = stored.Found == 1 ? StoredIndex(m_cols[column]) : -1;
    return at >= 0 ? StoredValue(stored, at) : QVariant();
}

// Every original value the delta carries must still be in the row: NULL as IS NULL, others as
// equality (which keeps the key columns usable by indexes).
void Applier::Where(const DeltaSide& oldValues, QStringList& terms, QVariantList& binds, QByteArray* shape) const
{
    binds.reserve(binds.size() + m_cols.size());
    if (shape)
        shape->reserve(m_cols.size() + 8 * 8);
    for (int i = 0; i < m_cols.size() && i < oldValues.size(); ++i) {
        const ColumnDef& c = *m_cols[i];
        QVariant v = Db(c, oldValues[i]);
        const bool null = IsNullValue(v);
        if (shape)
            shape->append(null ? 'n' : 'v');
        else
            terms.append(c.Name + (null ? QStringLiteral(" IS NULL") : QStringLiteral(" = ?")));
        if (!null)
            binds.append(std::move(v));
    }
    if (shape ? shape->isEmpty() : terms.isEmpty())
        throw RowFailure{kReconcileFailed, QStringLiteral("修改的记录没有原值，无法定位")};
}

void Applier::WhereValues(const DeltaSide& oldValues, QByteArray& shape, QVariantList& made, std::vector<Store::HeldValue>& binds) const
{
    // One byte and at most one value a column, written in place: appended one by one they cost
    // a call each.
    const qsizetype start = shape.size();
    const qsizetype columns = std::min(qsizetype(m_cols.size()), oldValues.size());
    shape.resize(start + columns);
    char* out = shape.data() + start;
    const size_t bindsAt = binds.size();
    binds.resize(bindsAt + size_t(columns));
    Store::HeldValue* bound = binds.data() + bindsAt;
    for (int i = 0; i < m_cols.size() && i < oldValues.size(); ++i) {
        const ColumnDef& c = *m_cols[i];
        if (oldValues.IsNull(i)) { // as Db answers NULL
            *out++ = 'n';
            continue;
        }
        const bool text = c.Type == ColumnType::Text || c.Type == ColumnType::Memo;
        if (text) {
            // Bound as the packet holds it: the same text, no value made.
            if (const std::string_view utf8 = oldValues.Utf8(i); utf8.data()) {
                *out++ = 'v';
                *bound++ = {nullptr, utf8};
                continue;
            }
        }
        const QVariant& sent = oldValues[i];
        const QVariant* v = &sent; // as Db answers a text of a text column
        if (!(text && sent.typeId() == QMetaType::QString)) {
            made.append(Db(c, sent));
            v = &made.constLast();
        }
        const bool null = IsNullValue(*v);
        *out++ = null ? 'n' : 'v';
        if (!null)
            *bound++ = {v, {}};
    }
    binds.resize(size_t(bound - binds.data()));
    if (shape.size() == start)
        throw RowFailure{kReconcileFailed, QStringLiteral("修改的记录没有原值，无法定位")};
}

QString Applier::KeyText(const DeltaSide& values, const QVariantMap& extra) const
{
    const auto part = [&](qsizetype k) {
        const QString& key = m_table.PrimaryKey[k];
        if (extra.contains(key))
            return LogText(extra.value(key));
        const int i = m_keyFields[k];
        return i >= 0 && i < values.size() ? LogText(values[i]) : QString();
    };
    // A one-column key (most tables) is its text, as joining it alone makes it.
    if (m_table.PrimaryKey.size() == 1)
        if (QString text = part(0); !text.isEmpty())
            return text;
    QStringList parts;
    for (qsizetype k = 0; k < m_table.PrimaryKey.size(); ++k)
        parts.append(part(k));
    return parts.join(QLatin1Char('|'));
}

// Log rows a statement takes while the change set runs (ten values each).
constexpr int kLogChunk = 64;

Applier::LogValue Applier::LogValueOf(int column, const QString& text, QByteArray& bytes, std::deque<QVariant>& kept)
{
    if (text.isNull())
        return {&m_null, nullptr, 0, 0};
    // What the store would refuse goes to it as a Qt value, refused there as before.
    const ColumnDef* c = m_logColumns[column];
    if (text.contains(QChar(0)) || (c && !ColumnTextFault(*c, text).isEmpty())) {
        kept.emplace_back(text);
        return {&kept.back(), nullptr, 0, 0};
    }
    const qsizetype at = bytes.size();
    AppendUtf8(bytes, text);
    return {nullptr, &bytes, at, bytes.size() - at};
}

void Applier::StartLog()
{
    static const char* const names[kLogColumns] = {"BM", "JLZJ", "CZLX", "ZDM", "JZ", "XZ", "CZRID", "CZR", "CZSJ", "CZIP"};
    const TableDef* log = m_db.GetSchema().Table(QLatin1String(kChangeLogTable));
    for (int i = 0; i < kLogColumns; ++i)
        m_logColumns[i] = log ? log->Column(QLatin1String(names[i])) : nullptr;
    m_logTime = m_db.ToDb(ColumnType::DateTime, m_now);
    // Made once: the same in every row of the change set.
    m_logTable = LogValueOf(0, m_table.Name, m_logNames, m_logKept);
    m_logUser = LogValueOf(6, m_session.UserId, m_logNames, m_logKept);
    m_logLogin = LogValueOf(7, m_session.LoginName, m_logNames, m_logKept);
    m_logTimeValue = m_logTime.typeId() == QMetaType::QString ? LogValueOf(8, m_logTime.toString(), m_logNames, m_logKept)
                                                              : LogValue{&m_logTime, nullptr, 0, 0};
    m_logPeer = LogValueOf(9, m_session.PeerAddress, m_logNames, m_logKept);
    m_logStarted = true;
}

std::span<const Store::HeldValue> Applier::LogBinds(qsizetype first, qsizetype count)
{
    m_logHeld.resize(size_t(count));
    Store::HeldValue* out = m_logHeld.data();
    for (qsizetype k = first; k < first + count; ++k) {
        const LogValue& v = m_logValues[size_t(k)];
        *out++ = v.Value ? Store::HeldValue{v.Value, {}} : Store::HeldValue{nullptr, std::string_view(v.In->constData() + v.At, size_t(v.Size))};
    }
    return m_logHeld;
}

void Applier::DropLogRows(qsizetype rows)
{
    int own = 0;
    for (qsizetype r = 0; r < rows; ++r)
        own += m_logOwnCount[size_t(r)];
    m_logValues.erase(m_logValues.begin(), m_logValues.begin() + rows * kLogColumns);
    m_logOwnCount.erase(m_logOwnCount.begin(), m_logOwnCount.begin() + rows);
    m_logRows.remove(0, rows);
    m_logOwn.erase(m_logOwn.begin(), m_logOwn.begin() + own);
    // The bytes no waiting value reads go (a record's rows share its key's).
    qsizetype keep = m_logBytes.size();
    for (const LogValue& v : m_logValues) {
        if (v.In == &m_logBytes)
            keep = std::min(keep, v.At);
    }
    if (keep == 0)
        return;
    m_logBytes.remove(0, keep);
    for (LogValue& v : m_logValues) {
        if (v.In == &m_logBytes)
            v.At -= keep;
    }
}

void Applier::Log(const QString& key, const QString& operation, const QList<LogEntry>& entries, const std::vector<LogHint>* hints)
{
    if (!m_table.Logged || entries.isEmpty())
        return;
    if (!m_logStarted)
        StartLog();
    // The record's key and operation are made once for all its rows (a text the store refuses
    // is kept once a row, so that each row lets go of its own).
    std::deque<QVariant> refused;
    const LogValue keyValue = LogValueOf(1, key, m_logBytes, refused);
    const LogValue operationValue = LogValueOf(2, operation, m_logBytes, refused);
    for (qsizetype index = 0; index < entries.size(); ++index) {
        const LogEntry& e = entries[index];
        const LogHint* hint = hints && size_t(index) < hints->size() ? &(*hints)[size_t(index)] : nullptr;
        auto field = m_logFields.find(e.Field.constData());
        if (field == m_logFields.end() || field->second.Name != e.Field) {
            const LogValue made = LogValueOf(3, e.Field, m_logNames, m_logKept);
            field = m_logFields.insert_or_assign(e.Field.constData(), LogField{e.Field, made}).first;
        }
        const size_t ownBefore = m_logOwn.size();
        const auto own = [&](const LogValue& v) {
            if (!v.Value || v.Value == &m_null)
                return v;
            m_logOwn.push_back(*v.Value);
            return LogValue{&m_logOwn.back(), nullptr, 0, 0};
        };
        const LogValue k = own(keyValue), o = own(operationValue);
        LogValue oldValue;
        if (hint && hint->Old.data()) {
            oldValue = {nullptr, &m_logBytes, m_logBytes.size(), qsizetype(hint->Old.size())};
            m_logBytes.append(hint->Old.data(), qsizetype(hint->Old.size()));
        } else {
            oldValue = LogValueOf(4, LogText(e.Old), m_logBytes, m_logOwn);
        }
        LogValue newValue;
        if (hint && hint->Stamp >= 0) {
            Stamp& stamp = m_stamps[hint->Stamp];
            if (!stamp.Logged) {
                stamp.Log = LogValueOf(5, LogText(e.New), m_logNames, m_logKept);
                stamp.Logged = true;
            }
            newValue = stamp.Log;
        } else {
            newValue = LogValueOf(5, LogText(e.New), m_logBytes, m_logOwn);
        }
        m_logValues.insert(m_logValues.end(), {m_logTable, k, o, field->second.Value, oldValue, newValue, m_logUser, m_logLogin,
                                               m_logTimeValue, m_logPeer});
        m_logRows.append(m_row);
        m_logOwnCount.push_back(int(m_logOwn.size() - ownBefore));
    }
    if (m_logRows.size() < kLogChunk)
        return;
    if (!m_logChunk) {
        static const QString chunkSql = LogInsertSql(kLogChunk);
        m_logChunk = &Statement(chunkSql);
    }
    QSqlQuery& q = *m_logChunk;
    int done = 0;
    while (m_logRows.size() - done >= kLogChunk) {
        try {
            m_db.Run(q, LogBinds(qsizetype(done) * kLogColumns, kLogChunk * kLogColumns));
        } catch (const DbError& e) {
            // The failed statement wrote nothing: its records again one by one name the row.
            DropLogRows(done);
            m_logValues.resize(size_t(kLogChunk * kLogColumns));
            m_logRows.resize(kLogChunk);
            m_logOwnCount.resize(size_t(kLogChunk));
            FlushLog();
            throw SetFailure{m_logRows.isEmpty() ? m_row : m_logRows.last(), FailureOf(e, m_table)};
        }
        done += kLogChunk;
    }
    DropLogRows(done);
}

void Applier::FlushLog()
{
    // One statement a record, so that a failure falls on its own row.
    const int wide = int(m_logRows.size());
    for (int first = 0; first < wide;) {
        int end = first;
        while (end < wide && m_logRows[end] == m_logRows[first])
            ++end;
        try {
            m_db.Run(Statement(LogInsertSql(end - first)), LogBinds(qsizetype(first) * kLogColumns, qsizetype(end - first) * kLogColumns));
        } catch (const DbError& e) {
            throw SetFailure{m_logRows[first], FailureOf(e, m_table)};
        }
        first = end;
    }
    m_logValues.clear();
    m_logRows.clear();
    m_logOwn.clear();
    m_logOwnCount.clear();
    m_logBytes.clear();
}

protocol::KeyValues Applier::KeyValuesOf(const QStringList& columns, const DeltaRow& row) const
{
    protocol::KeyValues key;
    for (const QString& name : columns) {
        QVariant value;
        for (int i = 0; i < m_cols.size(); ++i) {
            if (m_cols[i]->Name.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const bool sent = row.UpdateKind == ukInsert || row.ChangedFields.contains(i);
            if (sent && i < row.NewValues.size())
                value = row.NewValues[i];
            else if (!sent && i < row.OldValues.size())
                value = row.OldValues[i];
        }
        key.append({name, LogText(value)});
    }
    return key;
}

TRowOutcome Applier::ApplyRow(int index)
{
    m_row = index;
    const DeltaRow& row = m_rows[size_t(index)];
    m_serverValues.clear();
    if (m_check) {
        if (row.UpdateKind != ukInsert) {
            try {
                LoadStored(index);
            } catch (const DbError& e) {
                throw FailureOf(e, m_table);
            }
        }
        try {
            ChangeRow change = MakeChangeRow(row);
            change.ServerValues = &m_serverValues;
            m_check(m_session, m_table, change);
        } catch (const AppError& e) {
            // A text past its column or a line break in a one-line column is refused as that
            // field's, before what the table's rules made of the row (a postcode's length):
            // asked only of a refused row, so a row that passes pays nothing for it.
            const ChangeRow change = MakeChangeRow(row);
            for (qsizetype i = 0; i < change.NewValues.size(); ++i)
                if (const ColumnDef* c = m_table.Column(change.NewValues.keyAt(i));
                    c && c->Type == ColumnType::Text && change.NewValues.valueAt(i).typeId() == QMetaType::QString)
                    if (const QString fault = ColumnTextFault(*c, change.NewValues.valueAt(i).toString()); !fault.isEmpty())
                        throw RowFailure{kReconcileBadValue, fault};
            throw RowFailure{protocol::kReconcileRefused, e.message()};
        }
    }
    try {
        TRowOutcome outcome;
        switch (row.UpdateKind) {
        case ukInsert: outcome = Insert(row); break;
        case ukModify: outcome = Modify(row); break;
        case ukDelete: outcome = Delete(row); break;
        default: throw RowFailure{kReconcileFailed, QStringLiteral("未知的修改类型")};
        }
        if (m_check)
            NoteWritten(row);
        return outcome;
    } catch (const DbError& e) {
        throw FailureOf(e, m_table, e.IsUniqueViolation() ? KeyValuesOf(BrokenKey(e, m_table), row) : protocol::KeyValues());
    }
    throw RowFailure{kReconcileFailed, QStringLiteral("未知的修改类型")};
}

TRowOutcome Applier::Insert(const DeltaRow& row)
{
    QList<Assignment> assignments;
    for (int i = 0; i < m_cols.size() && i < row.NewValues.size(); ++i) {
        const ColumnDef* c = m_cols[i];
        if (!m_writable[size_t(i)] || IsNullValue(row.NewValues[i]))
            continue;
        assignments.append({c, row.NewValues[i], QVariant()});
    }
    if (m_enteredBy)
        assignments.append({m_enteredBy, m_session.FullName, QVariant()});
    if (m_enteredOn)
        assignments.append({m_enteredOn, StampDate(*m_enteredOn), QVariant()});
    // The client stamps a new row's first post as a change too; storing the same stamps (and
    // sending them back) keeps its copy equal to the stored row, so the row can be changed again
    // without a reload.
    if (m_modifiedBy)
        assignments.append({m_modifiedBy, m_session.FullName, QVariant()});
    if (m_modifiedOn)
        assignments.append({m_modifiedOn, StampDate(*m_modifiedOn), QVariant()});

    if (!m_table.KeptOnReplace.isEmpty())
        Replace(row, assignments);
    TakeServerValues(assignments, [](const ColumnDef*) { return QVariant(); });

    QStringList names, marks;
    QVariantList binds;
    for (const Assignment& a : assignments) {
        names.append(a.Column->Name);
        marks.append(QStringLiteral("?"));
        binds.append(Written(*a.Column, a.Value));
    }
    const ColumnDef* identity = m_table.IdentityColumn();
    QString sql = names.isEmpty()
        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table.Name)
        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
              .arg(m_table.Name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // The identity comes from the row's own INSERT, never from a later "last id" query.
    if (identity)
        sql += QStringLiteral(" RETURNING ") + identity->Name;
    QSqlQuery& q = Statement(sql);
    m_db.Run(q, binds);

    TRowOutcome outcome;
    outcome.ChangeId = row.ChangeId;
    outcome.Applied = true;
    QVariantMap generated;
    if (identity) {
        if (!q.next())
            throw RowFailure{kReconcileFailed, QStringLiteral("数据库没有返回新记录的编号")};
        const QVariant id = m_db.FromDb(identity->Type, q.value(0));
        q.finish();
        generated.insert(identity->Name, id);
        if (m_refreshId)
            AddRefreshed(outcome, *identity, id);
    }
    AddServerValues(outcome);
    if (m_refreshId) {
        for (const Assignment& a : assignments) {
            if (a.Column == m_enteredBy || a.Column == m_enteredOn || a.Column == m_modifiedBy
                || a.Column == m_modifiedOn)
                AddRefreshed(outcome, *a.Column, a.Value);
        }
    }
    QList<LogEntry> entries;
    for (const Assignment& a : assignments)
        entries.append({a.Column->Name, QVariant(), a.Value});
    Log(KeyText(row.NewValues, generated), QStringLiteral("I"), entries);
    return outcome;
}

// Takes the stored row of the new row's key out and carries its kept columns over to the new row.
void Applier::Replace(const DeltaRow& row, QList<Assignment>& assignments)
{
    QStringList terms;
    QVariantList binds;
    for (const QString& key : m_table.ReplaceKey.isEmpty() ? m_table.PrimaryKey : m_table.ReplaceKey) {
        const int i = FieldIndex(key);
        const ColumnDef* c = m_table.Column(key);
        if (i < 0 || i >= row.NewValues.size() || IsNullValue(row.NewValues[i]) || !c)
            return;
        terms.append(c->Name + QStringLiteral(" = ?"));
        binds.append(Db(*c, row.NewValues[i]));
    }
    const QString where = terms.join(QStringLiteral(" AND "));
    QStringList kept;
    QList<const ColumnDef*> keptColumns;
    for (const QString& name : m_table.KeptOnReplace) {
        if (const ColumnDef* c = m_table.Column(name)) {
            kept.append(c->Name);
            keptColumns.append(c);
        }
    }
    const QList<QVariantList> stored =
        m_db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(kept.join(QStringLiteral(", ")), m_table.Name, where), binds);
    if (stored.isEmpty())
        return;
    m_db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table.Name, where), binds);
    for (int k = 0; k < keptColumns.size(); ++k) {
        const QVariant value = m_db.FromDb(keptColumns[k]->Type, stored[0][k]);
        auto it = std::find_if(assignments.begin(), assignments.end(),
                               [&](const Assignment& a) { return a.Column == keptColumns[k]; });
        if (it != assignments.end())
            it->Value = value;
        else if (!IsNullValue(value))
            assignments.append({keptColumns[k], value, QVariant()});
    }
}

TRowOutcome Applier::Modify(const DeltaRow& row)
{
    QList<Assignment>& assignments = m_assignments;
    assignments.clear();
    for (int i : row.ChangedFields) {
        if (i < 0 || i >= m_cols.size() || i >= row.NewValues.size())
            continue;
        const ColumnDef* c = m_cols[i];
        if (!m_writable[size_t(i)])
            continue;
        assignments.append({c, row.NewValues[i], LoggedOld(c, row.OldValues, i)});
    }
    auto oldOf = [&](const ColumnDef* c) { return LoggedOld(c, row.OldValues, FieldOf(c)); };
    // A stamp's old value is made only where the log cannot take the stored text as it is.
    const auto stampOld = [&](const ColumnDef* c) { return LoggedOldUtf8(c).data() ? QVariant() : oldOf(c); };
    if (m_modifiedBy)
        assignments.append({m_modifiedBy, m_session.FullName, stampOld(m_modifiedBy)});
    if (m_modifiedOn)
        assignments.append({m_modifiedOn, StampDate(*m_modifiedOn), stampOld(m_modifiedOn)});
    TakeServerValues(assignments, oldOf);

    QStringList terms;
    QByteArray& shape = m_shape;
    shape.resize(0); // keeps its room
    int affected = 0;
    if (assignments.isEmpty()) {
        QVariantList whereBinds;
        // Nothing the server writes changed: still confirm that the row is unchanged.
        terms.clear();
        whereBinds.clear();
        Where(row.OldValues, terms, whereBinds);
        const QVariant n = m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2")
                                           .arg(m_table.Name, terms.join(QStringLiteral(" AND "))),
                                       whereBinds);
        affected = n.toInt();
    } else {
        // The SET values, then the originals straight after them, bound where they are.
        m_binds.clear();
        m_made.clear();
        m_made.reserve(assignments.size() + m_cols.size()); // never grown below: its values stay in place
        for (const Assignment& a : assignments) {
            const int stamp = StampOf(a.Column);
            if (stamp < 0) {
                m_made.append(Written(*a.Column, a.Value));
                m_binds.push_back({&m_made.constLast(), {}});
                continue;
            }
            Stamp& made = m_stamps[stamp];
            if (!made.Made) { // a refusal is made again on every row, as of any value
                made.Written = Written(*a.Column, a.Value);
                if (made.Written.typeId() == QMetaType::QString) {
                    const QString& text = *static_cast<const QString*>(made.Written.constData());
                    made.AsUtf8 = !text.isNull() && !text.contains(QChar(0));
                    if (made.AsUtf8)
                        AppendUtf8(made.Utf8, text);
                }
                made.Made = true;
            }
            m_binds.push_back(made.AsUtf8 ? Store::HeldValue{nullptr, std::string_view(made.Utf8.constData(), size_t(made.Utf8.size()))}
                                          : Store::HeldValue{&made.Written, {}});
        }
        WhereValues(row.OldValues, shape, m_made, m_binds);
        const qsizetype columnsAt = shape.size();
        shape.resize(columnsAt + assignments.size() * qsizetype(sizeof(const ColumnDef*)));
        for (qsizetype k = 0; k < assignments.size(); ++k)
            std::memcpy(shape.data() + columnsAt + k * qsizetype(sizeof(const ColumnDef*)), &assignments[k].Column, sizeof(const ColumnDef*));
        QSqlQuery*& q = m_updates[shape];
        if (!q) {
            QVariantList unused;
            Where(row.OldValues, terms, unused);
            QStringList sets;
            for (const Assignment& a : assignments)
                sets.append(a.Column->Name + QStringLiteral(" = ?"));
            q = &Statement(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                               .arg(m_table.Name, sets.join(QStringLiteral(", ")), terms.join(QStringLiteral(" AND "))));
        }
        affected = m_db.Run(*q, std::span<const Store::HeldValue>(m_binds));
    }
    if (affected == 0)
        throw RowFailure{kReconcileChanged, QString::fromUtf8(kRecordChangedMessage)};
    if (affected > 1)
        throw RowFailure{kReconcileFailed, QStringLiteral("数据表%1中有多条记录与修改的记录相同").arg(m_table.Name)};

    TRowOutcome outcome;
    outcome.ChangeId = row.ChangeId;
    outcome.Applied = true;
    AddServerValues(outcome);
    QList<LogEntry>& entries = m_entries;
    entries.clear();
    m_hints.clear();
    for (const Assignment& a : assignments) {
        entries.append({a.Column->Name, a.Old, a.Value});
        m_hints.push_back({LoggedOldUtf8(a.Column), StampOf(a.Column)});
        if (m_refreshId && (a.Column == m_modifiedBy || a.Column == m_modifiedOn))
            AddRefreshed(outcome, *a.Column, a.Value);
    }
    Log(KeyText(row.OldValues, QVariantMap()), QStringLiteral("U"), entries, &m_hints);
    return outcome;
}

TRowOutcome Applier::Delete(const DeltaRow& row)
{
    QStringList terms;
    QVariantList binds;
    Where(row.OldValues, terms, binds);
    QSqlQuery& q = Statement(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table.Name, terms.join(QStringLiteral(" AND "))));
    const int affected = m_db.Run(q, binds);
    if (affected == 0)
        throw RowFailure{kReconcileChanged, QString::fromUtf8(kRecordChangedMessage)};
    if (affected > 1)
        throw RowFailure{kReconcileFailed, QStringLiteral("数据表%1中有多条记录与删除的记录相同").arg(m_table.Name)};

    QList<LogEntry> entries;
    for (int i = 0; i < m_cols.size() && i < row.OldValues.size(); ++i) {
        if (!IsNullValue(row.OldValues[i]))
            entries.append({m_cols[i]->Name, LoggedOld(m_cols[i], row.OldValues, i), QVariant()});
    }
    Log(KeyText(row.OldValues, QVariantMap()), QStringLiteral("D"), entries);
    TRowOutcome outcome;
    outcome.ChangeId = row.ChangeId;
    outcome.Applied = true;
    return outcome;
}

} // namespace

void WriteChangeLog(Store& db, const SessionContext& session, const QString& table, const QString& key,
                    const QString& operation, const QList<ChangeLogEntry>& entries, const QVariant& when)
{
    if (entries.isEmpty())
        return;
    const QVariant time = when.isValid() ? when : db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    QVariantList binds;
    binds.reserve(entries.size() * kLogColumns);
    for (const ChangeLogEntry& e : entries)
        AppendLogRow(binds, session, table, key, operation, e, time);
    db.ExecCount(LogInsertSql(int(entries.size())), binds);
}

RowValues::RowValues(const QVariantMap& values)
{
    *this = values;
}

RowValues& RowValues::operator=(const QVariantMap& values)
{
    auto own = std::make_shared<Own>();
    own->Names.Names = values.keys();
    own->Values = values.values();
    for (int i = 0; i < own->Values.size(); ++i)
        own->Names.Index.append(i);
    m_layout = &own->Names;
    m_values = &own->Values;
    m_own = std::move(own);
    return *this;
}

RowValues::RowValues(const Layout* layout, const QVariantList* values) : m_layout(layout), m_values(values) {}

RowValues::RowValues(const Layout* layout, const QVariantList* values, const Changes* changes)
    : m_layout(layout), m_values(values), m_changes(changes)
{
}

RowValues::RowValues(const Layout* layout, const Source* source, const Changes* changes)
    : m_layout(layout), m_source(source), m_changes(changes)
{
}

qsizetype RowValues::size() const
{
    if (m_source)
        return m_source->Count() > 0 ? m_layout->Names.size() : 0;
    return m_values && !m_values->isEmpty() ? m_layout->Names.size() : 0;
}

qsizetype RowValues::Find(const QString& column) const
{
    if (size() == 0)
        return -1;
    // Compared as UTF-16 units in line (the order of QString's own compare, which is a call a
    // step): a check asks a row for a few names, each a search among some 60.
    const auto units = [](const QString& s) { return std::u16string_view(reinterpret_cast<const char16_t*>(s.constData()), size_t(s.size())); };
    const std::u16string_view wanted = units(column);
    const QStringList& names = m_layout->Names;
    const auto it = std::lower_bound(names.cbegin(), names.cend(), wanted, [&](const QString& name, std::u16string_view w) { return units(name) < w; });
    return it != names.cend() && units(*it) == wanted ? it - names.cbegin() : -1;
}

QVariant RowValues::value(const QString& column) const
{
    const qsizetype i = Find(column);
    return i < 0 ? QVariant() : valueAt(i);
}

ChangeSetMemo::ChangeSetMemo(Store& db, const ChangeSetRows& rows, const QList<const ColumnDef*>& columns)
    : m_db(db), m_rows(rows), m_columns(columns)
{
}

QHash<QString, int> ChangeSetMemo::Naming(const QList<RowTexts>& texts, QList<RowTexts>* upper)
{
    QHash<QString, int> naming;
    naming.reserve(texts.size());
    if (upper) {
        upper->clear();
        upper->resize(texts.size());
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const RowTexts& t = texts[i];
        const QString o = t.Old.toUpper();
        if (!o.isEmpty())
            ++naming[o];
        if (upper)
            (*upper)[i].Old = o;
        // A side that keeps its text names what the old side named.
        if (t.New.isEmpty() || t.New == t.Old)
            continue;
        const QString n = t.New.toUpper();
        if (n != o)
            ++naming[n];
        if (upper)
            (*upper)[i].New = n;
    }
    return naming;
}

QList<ChangeSetMemo::RowTexts> ChangeSetMemo::ColumnTexts(const QString& column) const
{
    QList<RowTexts> texts;
    // The last of a repeated column, as the check's maps hold it.
    int i = int(m_columns.size()) - 1;
    while (i >= 0 && m_columns[i]->Name != column)
        --i;
    if (i < 0)
        return texts;
    const auto shown = [](const QVariant& v) { return v.isNull() ? QString() : v.toString().trimmed(); };
    const qsizetype rows = m_rows.RowCount();
    texts.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        RowTexts t;
        t.Kind = m_rows.Kind(r);
        // A modified or deleted row as stored, and as the write leaves it, where the resolver shows it.
        if (t.Kind != ukInsert)
            t.Old = shown(m_stored ? m_stored(r, i, false).value_or(QVariant()) : m_rows.Value(r, i, false));
        if (t.Kind == ukInsert || (t.Kind == ukModify && !m_stored))
            t.New = shown(m_rows.Value(r, i, true));
        else if (t.Kind == ukModify) {
            const std::optional<QVariant> v = m_stored(r, i, true);
            t.New = v ? shown(*v) : t.Old; // nullopt: the write leaves it as stored
        }
        texts.append(t);
    }
    return texts;
}

quint64 MemoGeneration(Store& db, const QStringList& tables)
{
    return db.TablesGeneration(tables);
}

std::vector<const std::atomic<quint64>*> MemoCounts(Store& db, const QStringList& tables)
{
    return db.TablesCounts(tables);
}

ChangeSetResolver::ChangeSetResolver(Store& db) : m_db(db) {}

void ChangeSetResolver::SetRowCheck(RowCheck check)
{
    m_check = std::move(check);
}

void ChangeSetResolver::SetMaxRows(int rows)
{
    m_maxRows = std::max(1, rows);
}

namespace {

TApplyAnswer ApplyRows(Store& db, const RowCheck& check, int maxRows, const SessionContext& session, const QString& tableName,
                       const QList<TFieldDef>& fields, const std::vector<DeltaRow>& rows, bool refreshId)
{
    const TableDef* table = db.GetSchema().Table(tableName);
    if (!table || !table->ChangeSets)
        throw AppError(QStringLiteral("不允许保存数据表：%1").arg(tableName));
    if (session.Delegated() && !check)
        throw AppError(QStringLiteral("其他县区的委托登录不能使用此功能"));
    if (qsizetype(rows.size()) > maxRows)
        throw AppError(QString::fromUtf8(kChangeSetTooLargeText));
    const SettingsScope settings(db);
    Applier applier(db, session, *table, fields, rows, refreshId, check);

    TApplyAnswer answer;
    if (rows.empty())
        return answer;
    Transaction tx(db);
    int failedAt = -1;
    RowFailure failure{0, QString()};
    try {
        for (int i = 0; i < int(rows.size()); ++i) {
            try {
                answer.Rows.append(applier.ApplyRow(i));
            } catch (const RowFailure& f) {
                throw SetFailure{i, f};
            }
        }
        applier.FlushLog();
    } catch (const SetFailure& f) {
        failedAt = f.Row;
        failure = f.Failure;
    }
    if (failedAt < 0) {
        tx.Commit();
        return answer;
    }
    tx.Rollback();
    answer.Rows.clear();
    for (int i = 0; i < int(rows.size()); ++i) {
        TRowOutcome o;
        o.ChangeId = rows[size_t(i)].ChangeId;
        o.Applied = false;
        o.ErrorCode = i == failedAt ? failure.Code : protocol::kReconcileNotApplied;
        o.Message = i == failedAt ? failure.Message : QString::fromUtf8(kNotAppliedMessage);
        answer.Rows.append(o);
    }
    return answer;
}

} // namespace

TApplyAnswer ChangeSetResolver::Apply(const SessionContext& session, const QString& tableName,
                                      const TDeltaPacket& delta, bool refreshId)
{
    std::vector<DeltaRow> rows;
    rows.reserve(size_t(delta.Rows.size()));
    for (const TDeltaRow& r : delta.Rows)
        rows.push_back({r.ChangeId, r.UpdateKind, DeltaSide(r.OldValues), DeltaSide(r.NewValues), r.ChangedFields});
    return ApplyRows(m_db, m_check, m_maxRows, session, tableName, delta.Fields, rows, refreshId);
}

QByteArray ChangeSetResolver::Apply(const SessionContext& session, const QString& table, const QByteArray& delta,
                                    bool refreshId)
{
    // The packet's cells stay as they came: a value is made only where the change set reads it.
    const TDeltaCells cells = DecodeDeltaCells(delta);
    std::vector<DeltaRow> rows;
    rows.reserve(size_t(cells.Rows.size()));
    for (const TDeltaCells::Row& r : cells.Rows)
        rows.push_back({r.ChangeId, r.UpdateKind, DeltaSide(cells, r.Old), DeltaSide(cells, r.New), r.ChangedFields});
    return EncodeApplyAnswer(ApplyRows(m_db, m_check, m_maxRows, session, table, cells.Fields, rows, refreshId));
}

} // namespace server
