#include "server/core/ChangeSetResolver.h"

#include "server/core/Schema.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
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
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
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

// One change set in progress: the table, the delta's columns, prepared statements and the log.
class Applier {
public:
    Applier(Store& db, const SessionContext& session, const TableDef& table, const TDeltaPacket& delta,
            bool refreshId, const RowCheck& check)
        : m_db(db), m_session(session), m_table(table), m_delta(delta), m_refreshId(refreshId), m_check(check)
    {
        for (const TFieldDef& f : delta.Fields) {
            const ColumnDef* c = table.Column(f.Name);
            if (!c)
                throw AppError(QStringLiteral("数据表%1没有字段%2，保存被拒绝").arg(table.Name, f.Name));
            m_cols.append(c);
        }
        m_now = QDateTime::currentDateTime();
        m_enteredBy = table.Column(QLatin1String(kAuditEnteredBy));
        m_enteredOn = table.Column(QLatin1String(kAuditEnteredOn));
        m_modifiedBy = table.Column(QLatin1String(kAuditModifiedBy));
        m_modifiedOn = table.Column(QLatin1String(kAuditModifiedOn));
    }

    TRowOutcome ApplyRow(const TDeltaRow& row);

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
    QVariant StampDate(const ColumnDef& c) const
    {
        switch (c.Type) {
        case ColumnType::Date: return m_now.date();
        case ColumnType::DateTime: return m_now;
        default: return m_now.date().toString(QStringLiteral("yyyy/MM/dd"));
        }
    }
    QSqlQuery& Statement(const QString& sql)
    {
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, m_db.Prepare(sql)).first;
        return it->second;
    }
    void Where(const QVariantList& oldValues, QStringList& terms, QVariantList& binds) const;
    QString KeyText(const QVariantList& values, const QVariantMap& extra) const;
    using LogEntry = ChangeLogEntry;
    // Writes the log rows of one record with a single statement.
    void Log(const QString& key, const QString& operation, const QList<LogEntry>& entries);
    ChangeRow MakeChangeRow(const TDeltaRow& row) const;
    int FieldIndex(const QString& column) const
    {
        for (int i = 0; i < m_cols.size(); ++i) {
            if (m_cols[i]->Name.compare(column, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    void AddRefreshed(TRowOutcome& outcome, const ColumnDef& column, const QVariant& value) const
    {
        const int i = FieldIndex(column.Name);
        if (i >= 0)
            outcome.RefreshedValues.insert(m_delta.Fields[i].Name, value);
    }

    TRowOutcome Insert(const TDeltaRow& row);
    void Replace(const TDeltaRow& row, QList<Assignment>& assignments);
    TRowOutcome Modify(const TDeltaRow& row);
    TRowOutcome Delete(const TDeltaRow& row);

    Store& m_db;
    const SessionContext& m_session;
    const TableDef& m_table;
    const TDeltaPacket& m_delta;
    bool m_refreshId;
    const RowCheck& m_check;
    QList<const ColumnDef*> m_cols;
    QDateTime m_now;
    const ColumnDef* m_enteredBy;
    const ColumnDef* m_enteredOn;
    const ColumnDef* m_modifiedBy;
    const ColumnDef* m_modifiedOn;
    std::unordered_map<QString, QSqlQuery> m_statements; // node-based: references stay valid
    QVariant m_logTime;
};

ChangeRow Applier::MakeChangeRow(const TDeltaRow& row) const
{
    ChangeRow change;
    change.Kind = row.UpdateKind;
    for (int i = 0; i < m_cols.size(); ++i) {
        if (i < row.OldValues.size())
            change.OldValues.insert(m_cols[i]->Name, row.OldValues[i]);
        if (i < row.NewValues.size())
            change.NewValues.insert(m_cols[i]->Name, row.NewValues[i]);
    }
    return change;
}

// Every original value the delta carries must still be in the row: NULL as IS NULL, others as
// equality (which keeps the key columns usable by indexes).
void Applier::Where(const QVariantList& oldValues, QStringList& terms, QVariantList& binds) const
{
    for (int i = 0; i < m_cols.size() && i < oldValues.size(); ++i) {
        const ColumnDef& c = *m_cols[i];
        const QVariant v = Db(c, oldValues[i]);
        if (IsNullValue(v)) {
            terms.append(c.Name + QStringLiteral(" IS NULL"));
        } else {
            terms.append(c.Name + QStringLiteral(" = ?"));
            binds.append(v);
        }
    }
    if (terms.isEmpty())
        throw RowFailure{kReconcileFailed, QStringLiteral("修改的记录没有原值，无法定位")};
}

QString Applier::KeyText(const QVariantList& values, const QVariantMap& extra) const
{
    QStringList parts;
    for (const QString& key : m_table.PrimaryKey) {
        if (extra.contains(key)) {
            parts.append(LogText(extra.value(key)));
            continue;
        }
        const int i = FieldIndex(key);
        parts.append(i >= 0 && i < values.size() ? LogText(values[i]) : QString());
    }
    return parts.join(QLatin1Char('|'));
}

void Applier::Log(const QString& key, const QString& operation, const QList<LogEntry>& entries)
{
    if (!m_table.Logged || entries.isEmpty())
        return;
    if (!m_logTime.isValid())
        m_logTime = m_db.ToDb(ColumnType::DateTime, m_now);
    WriteChangeLog(m_db, m_session, m_table.Name, key, operation, entries, m_logTime);
}

TRowOutcome Applier::ApplyRow(const TDeltaRow& row)
{
    if (m_check) {
        try {
            m_check(m_session, m_table, MakeChangeRow(row));
        } catch (const AppError& e) {
            throw RowFailure{kReconcileFailed, e.message()};
        }
    }
    try {
        switch (row.UpdateKind) {
        case ukInsert: return Insert(row);
        case ukModify: return Modify(row);
        case ukDelete: return Delete(row);
        }
    } catch (const DbError& e) {
        if (e.IsUniqueViolation())
            throw RowFailure{kReconcileDuplicate, QStringLiteral("数据表%1中已存在相同的记录").arg(m_table.Name)};
        throw RowFailure{kReconcileFailed, e.message()};
    }
    throw RowFailure{kReconcileFailed, QStringLiteral("未知的修改类型")};
}

TRowOutcome Applier::Insert(const TDeltaRow& row)
{
    QList<Assignment> assignments;
    for (int i = 0; i < m_cols.size() && i < row.NewValues.size(); ++i) {
        const ColumnDef* c = m_cols[i];
        if (!m_table.IsWritable(c->Name) || IsNullValue(row.NewValues[i]))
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

    QStringList names, marks;
    QVariantList binds;
    for (const Assignment& a : assignments) {
        names.append(a.Column->Name);
        marks.append(QStringLiteral("?"));
        binds.append(Db(*a.Column, a.Value));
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
void Applier::Replace(const TDeltaRow& row, QList<Assignment>& assignments)
{
    QStringList terms;
    QVariantList binds;
    for (const QString& key : m_table.PrimaryKey) {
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

TRowOutcome Applier::Modify(const TDeltaRow& row)
{
    QList<Assignment> assignments;
    for (int i : row.ChangedFields) {
        if (i < 0 || i >= m_cols.size() || i >= row.NewValues.size())
            continue;
        const ColumnDef* c = m_cols[i];
        if (!m_table.IsWritable(c->Name))
            continue;
        assignments.append({c, row.NewValues[i], i < row.OldValues.size() ? row.OldValues[i] : QVariant()});
    }
    auto oldOf = [&](const ColumnDef* c) {
        const int i = FieldIndex(c->Name);
        return i >= 0 && i < row.OldValues.size() ? row.OldValues[i] : QVariant();
    };
    if (m_modifiedBy)
        assignments.append({m_modifiedBy, m_session.FullName, oldOf(m_modifiedBy)});
    if (m_modifiedOn)
        assignments.append({m_modifiedOn, StampDate(*m_modifiedOn), oldOf(m_modifiedOn)});

    QStringList terms;
    QVariantList whereBinds;
    Where(row.OldValues, terms, whereBinds);
    const QString where = terms.join(QStringLiteral(" AND "));

    int affected = 0;
    if (assignments.isEmpty()) {
        // Nothing the server writes changed: still confirm that the row is unchanged.
        const QVariant n = m_db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(m_table.Name, where),
                                       whereBinds);
        affected = n.toInt();
    } else {
        QStringList sets;
        QVariantList binds;
        for (const Assignment& a : assignments) {
            sets.append(a.Column->Name + QStringLiteral(" = ?"));
            binds.append(Db(*a.Column, a.Value));
        }
        binds.append(whereBinds);
        QSqlQuery& q = Statement(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                     .arg(m_table.Name, sets.join(QStringLiteral(", ")), where));
        m_db.Run(q, binds);
        affected = q.numRowsAffected();
    }
    if (affected == 0)
        throw RowFailure{kReconcileChanged, QString::fromUtf8(kRecordChangedMessage)};
    if (affected > 1)
        throw RowFailure{kReconcileFailed, QStringLiteral("数据表%1中有多条记录与修改的记录相同").arg(m_table.Name)};

    TRowOutcome outcome;
    outcome.ChangeId = row.ChangeId;
    outcome.Applied = true;
    QList<LogEntry> entries;
    for (const Assignment& a : assignments) {
        entries.append({a.Column->Name, a.Old, a.Value});
        if (m_refreshId && (a.Column == m_modifiedBy || a.Column == m_modifiedOn))
            AddRefreshed(outcome, *a.Column, a.Value);
    }
    Log(KeyText(row.OldValues, QVariantMap()), QStringLiteral("U"), entries);
    return outcome;
}

TRowOutcome Applier::Delete(const TDeltaRow& row)
{
    QStringList terms;
    QVariantList binds;
    Where(row.OldValues, terms, binds);
    QSqlQuery& q = Statement(QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table.Name, terms.join(QStringLiteral(" AND "))));
    m_db.Run(q, binds);
    const int affected = q.numRowsAffected();
    if (affected == 0)
        throw RowFailure{kReconcileChanged, QString::fromUtf8(kRecordChangedMessage)};
    if (affected > 1)
        throw RowFailure{kReconcileFailed, QStringLiteral("数据表%1中有多条记录与删除的记录相同").arg(m_table.Name)};

    QList<LogEntry> entries;
    for (int i = 0; i < m_cols.size() && i < row.OldValues.size(); ++i) {
        if (!IsNullValue(row.OldValues[i]))
            entries.append({m_cols[i]->Name, row.OldValues[i], QVariant()});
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
    QStringList rows;
    QVariantList binds;
    binds.reserve(entries.size() * 10);
    for (const ChangeLogEntry& e : entries) {
        rows.append(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QString oldText = LogText(e.Old);
        const QString newText = LogText(e.New);
        binds << table << key << operation << e.Field << (oldText.isNull() ? QVariant() : QVariant(oldText))
              << (newText.isNull() ? QVariant() : QVariant(newText)) << session.UserId << session.LoginName << time
              << session.PeerAddress;
    }
    db.ExecCount(QStringLiteral("INSERT INTO %1 (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES %2")
                     .arg(QLatin1String(kChangeLogTable), rows.join(QStringLiteral(", "))),
                 binds);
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

TApplyAnswer ChangeSetResolver::Apply(const SessionContext& session, const QString& tableName,
                                      const TDeltaPacket& delta, bool refreshId)
{
    const TableDef* table = m_db.GetSchema().Table(tableName);
    if (!table || !table->ChangeSets)
        throw AppError(QStringLiteral("不允许保存数据表：%1").arg(tableName));
    if (session.Delegated() && !m_check)
        throw AppError(QStringLiteral("其他县区的委托登录不能使用此功能"));
    if (delta.Rows.size() > m_maxRows)
        throw AppError(QString::fromUtf8(kChangeSetTooLargeText));
    Applier applier(m_db, session, *table, delta, refreshId, m_check);

    TApplyAnswer answer;
    if (delta.Rows.isEmpty())
        return answer;
    Transaction tx(m_db);
    int failedAt = -1;
    RowFailure failure{0, QString()};
    for (int i = 0; i < delta.Rows.size(); ++i) {
        try {
            answer.Rows.append(applier.ApplyRow(delta.Rows[i]));
        } catch (const RowFailure& f) {
            failedAt = i;
            failure = f;
            break;
        }
    }
    if (failedAt < 0) {
        tx.Commit();
        return answer;
    }
    tx.Rollback();
    answer.Rows.clear();
    for (int i = 0; i < delta.Rows.size(); ++i) {
        TRowOutcome o;
        o.ChangeId = delta.Rows[i].ChangeId;
        o.Applied = false;
        o.ErrorCode = i == failedAt ? failure.Code : 0;
        o.Message = i == failedAt ? failure.Message : QString::fromUtf8(kNotAppliedMessage);
        answer.Rows.append(o);
    }
    return answer;
}

QByteArray ChangeSetResolver::Apply(const SessionContext& session, const QString& table, const QByteArray& delta,
                                    bool refreshId)
{
    return EncodeApplyAnswer(Apply(session, table, DecodeDelta(delta), refreshId));
}

} // namespace server
