// A connection of the engine's own C library to a county file, beside the server's: the floors'
// way to the store, without a driver between. Statements are prepared once and kept.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <map>
#include <stdexcept>
#include <string>

namespace bench {

class RawSqlite {
public:
    explicit RawSqlite(const QString& file)
    {
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + file.toStdString());
        sqlite3_busy_timeout(m_db, 5000);
        // The server's own settings of a connection, so that a commit costs both sides alike.
        Exec("PRAGMA synchronous=NORMAL");
        Exec("PRAGMA foreign_keys=ON");
        Exec("PRAGMA mmap_size=1073741824");
    }
    ~RawSqlite()
    {
        for (auto& [sql, st] : m_statements)
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    // The statement of `sql`, reset, with `binds` bound (text as UTF-8, numbers as numbers).
    sqlite3_stmt* Bound(const char* sql, const QVariantList& binds = {})
    {
        sqlite3_stmt*& st = m_statements[sql];
        if (!st && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + ": " + sql);
        sqlite3_reset(st);
        for (int i = 0; i < int(binds.size()); ++i) {
            const QVariant& v = binds[i];
            switch (v.isNull() ? QMetaType::UnknownType : v.typeId()) {
            case QMetaType::UnknownType:
                sqlite3_bind_null(st, i + 1);
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
                break;
            case QMetaType::Double:
                sqlite3_bind_double(st, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                sqlite3_bind_blob(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
            }
        }
        return st;
    }

    // Runs a statement that answers no rows (or whose rows are not wanted).
    void Run(const char* sql, const QVariantList& binds = {})
    {
        sqlite3_stmt* st = Bound(sql, binds);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + ": " + sql);
        sqlite3_reset(st);
    }

    // Steps `st` once: true while it has a row.
    bool Next(sqlite3_stmt* st)
    {
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return rc == SQLITE_ROW;
    }

    // Reads every value of every row, as an answer must; the number of rows.
    qint64 ReadAll(const char* sql, const QVariantList& binds = {})
    {
        sqlite3_stmt* st = Bound(sql, binds);
        qint64 rows = 0;
        size_t bytes = 0;
        while (Next(st)) {
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                sqlite3_column_text(st, c);
                bytes += size_t(sqlite3_column_bytes(st, c));
            }
            ++rows;
        }
        m_sink += bytes;
        return rows;
    }

    void Exec(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + ": " + sql);
    }

private:
    sqlite3* m_db = nullptr;
    size_t m_sink = 0;
    std::map<std::string, sqlite3_stmt*> m_statements;
};

} // namespace bench
