// The writes a change set of new rows requires, as plain SQL through the engine's own library:
// each row's INSERT of the values the resolver writes (the writable values sent and the entry
// stamps) answering its identity, and a change-log row per written value, 64 a statement as the
// resolver writes them. Everything but the writes is made before timing.
#pragma once

#include "bench/RawSqlite.h"
#include "platform/dataset/Packet.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include <QDate>
#include <QDateTime>

namespace bench {

// The constructor turns a delta into bind values and SQL text, and Write only binds and steps
// them. The INSERT text is taken from the first row and m_names from the last, so every row of the
// delta must fill the same columns in the same order.
class InsertFloor {
public:
    InsertFloor(server::Store& db, const QString& table, const QByteArray& delta, const server::SessionContext& session)
        : m_table(table), m_session(session)
    {
        const server::TableDef* def = db.GetSchema().Table(table);
        const TDeltaPacket packet = DecodeDelta(delta);
        int logRows = 0;
        const QDateTime now = QDateTime::currentDateTime();
        const QString today = now.date().toString(QStringLiteral("yyyy/MM/dd"));
        // All rows share one moment, given in the form the column's type needs; a column that is
        // neither Date nor DateTime gets the day as text.
        const auto stamp = [&](const server::ColumnDef& c) -> QVariant {
            switch (c.Type) {
            case server::ColumnType::Date: return now.date();
            case server::ColumnType::DateTime: return now;
            default: return today;
            }
        };
        // The log keeps a value's text as the resolver writes it: days as yyyy/MM/dd.
        const auto text = [](const QVariant& v) {
            switch (v.typeId()) {
            case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
            case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
            default: return v.toString();
            }
        };
        for (const TDeltaRow& row : packet.Rows) {
            QStringList names, texts;
            QVariantList values;
            for (qsizetype i = 0; i < packet.Fields.size(); ++i) {
                const server::ColumnDef* c = def->Column(packet.Fields[i].Name);
                // A field the table lacks, one that isn't writable or one without a value gets
                // neither a bind nor a log row.
                if (!c || !def->IsWritable(c->Name) || row.NewValues[i].isNull() || !row.NewValues[i].isValid())
                    continue;
                names << c->Name;
                values << db.ToDb(c->Type, row.NewValues[i]);
                texts << text(row.NewValues[i]);
            }
            // Stamps follow the sent values, and only where the table has the column. Names,
            // values and texts grow together, so one index serves all three.
            for (const char* by : {server::kAuditEnteredBy, server::kAuditModifiedBy})
                if (const server::ColumnDef* c = def->Column(QLatin1String(by))) {
                    names << c->Name;
                    values << session.FullName;
                    texts << session.FullName;
                }
            for (const char* on : {server::kAuditEnteredOn, server::kAuditModifiedOn})
                if (const server::ColumnDef* c = def->Column(QLatin1String(on))) {
                    names << c->Name;
                    values << db.ToDb(c->Type, stamp(*c));
                    texts << text(stamp(*c));
                }
            // Three names give "?, ?, ?, ", and dropping the last two characters leaves "?, ?, ?".
            if (m_insert.isEmpty())
                m_insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
                               .arg(table, names.join(QStringLiteral(", ")), QStringLiteral("?, ").repeated(int(names.size())).chopped(2),
                                    def->IdentityColumn()->Name)
                               .toUtf8();
            m_names = names;
            m_rows.append(values);
            m_texts.append(texts);
            logRows += int(values.size());
        }
        m_logTime = db.ToDb(server::ColumnType::DateTime, now);
        m_log = LogSql(kLogChunk);
        // The remainder needs a shorter statement: 10 rows of 15 values make 150 log rows, so two
        // statements of 64 and a tail of 22. With an exact multiple of 64 no tail text is made.
        if (logRows % kLogChunk)
            m_logTail = LogSql(logRows % kLogChunk);
        m_logBinds.reserve(kLogChunk * kLogColumns);
    }

    int Rows() const { return int(m_rows.size()); }

    // The writes, in one transaction on `raw`; `beforeRow(i)` does what the rules read before row i.
    template <class BeforeRow>
    void Write(RawSqlite& raw, BeforeRow&& beforeRow)
    {
        // Takes the write lock at the start, so any wait for another writer comes before the first
        // row.
        raw.Exec("BEGIN IMMEDIATE");
        m_logBinds.clear();
        for (qsizetype r = 0; r < m_rows.size(); ++r) {
            const QVariantList& values = m_rows[r];
            beforeRow(r);
            // The text is the same for each row, so Bound prepares it once and afterwards only
            // resets and rebinds it.
            sqlite3_stmt* insert = raw.Bound(m_insert.constData(), values);
            raw.Next(insert);
            // The identity has to be read while the statement stands on its RETURNING row. The
            // second step then runs the INSERT to its end, as a write statement still in progress
            // would make COMMIT fail.
            const QString id = QString::number(sqlite3_column_int64(insert, 0));
            raw.Next(insert);
            for (qsizetype i = 0; i < values.size(); ++i) {
                // These ten values must keep the column order of LogSql.
                m_logBinds << m_table << id << QStringLiteral("I") << m_names[i] << QVariant() << m_texts[r][i] << m_session.UserId
                           << m_session.LoginName << m_logTime << m_session.PeerAddress;
                // The list counts single binds, so a chunk is full at 64 * 10 = 640. That can
                // happen in the middle of a row, whose remaining values then open the next chunk.
                if (m_logBinds.size() == kLogChunk * kLogColumns) {
                    raw.Run(m_log.constData(), m_logBinds);
                    m_logBinds.clear();
                }
            }
        }
        // What is left is exactly the remainder the constructor sized m_logTail for, since both
        // count one log row per value.
        if (!m_logBinds.isEmpty())
            raw.Run(m_logTail.constData(), m_logBinds);
        raw.Exec("COMMIT");
    }
    void Write(RawSqlite& raw)
    {
        Write(raw, [](qsizetype) {});
    }

private:
    static constexpr int kLogChunk = 64;
    static constexpr int kLogColumns = 10;
    // Needs at least one row, because the trailing ", " is cut from the repeated groups; the
    // constructor therefore asks for a tail only when the remainder isn't zero.
    static QByteArray LogSql(int rows)
    {
        return QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES %1")
            .arg(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?), ").repeated(rows).chopped(2))
            .toUtf8();
    }

    QString m_table;
    server::SessionContext m_session;
    QByteArray m_insert, m_log, m_logTail;
    QStringList m_names;
    // m_rows holds the values as bound to the INSERT and m_texts the same values as logged,
    // matched by row and by position within the row.
    QList<QVariantList> m_rows;
    QList<QStringList> m_texts;
    QVariant m_logTime;
    QVariantList m_logBinds;
};

} // namespace bench
