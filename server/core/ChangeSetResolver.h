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

#include "platform/dataset/Packet.h"

#include <QByteArray>
#include <QString>
#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

namespace server {

class Store;
struct TableDef;

// Reconcile codes (the client shows its own text for each).
inline constexpr int kReconcileChanged = 1;      // row not found or changed by another user
inline constexpr int kReconcileDuplicate = 3631; // unique key already present
inline constexpr int kReconcileBadValue = 3421;  // a value does not fit its column
inline constexpr int kReconcileFailed = 4098;    // any other refusal or database failure

inline constexpr const char* kChangeSetTooLargeText = "数据量太大，请分批保存";
// A change set holds the write lock while it applies; bounding its rows bounds how long every
// other writer (a login's log, another user's save) waits.
inline constexpr int kDefaultMaxChangeSetRows = 10000;

inline constexpr const char* kRecordChangedMessage = "记录没有找到或被其它用户更改了.";
inline constexpr const char* kNotAppliedMessage = "同批的其它记录保存失败，本记录未保存.";

// A row of a change set as a check sees it: old values (modified and deleted rows) and new
// values (modified and inserted rows, the full row) by declared column name.
struct ChangeRow {
    TUpdateKind Kind = ukModify;
    QVariantMap OldValues;
    QVariantMap NewValues;
};

// Checks one row before it is applied (scope, review locks ...); raises AppError to refuse it.
// The refusal fails the change set with code kReconcileFailed and the error's message.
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
