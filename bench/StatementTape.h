// The statements some server work ran on a store's SQLite connection, with the values they
// were bound to, recorded once and played back as plain prepared statements of the engine's own
// library on another store's connection: a floor that does exactly the work's reads and writes and
// nothing else (no decoding, no checks, no values made, no answer). Recording costs time, so a
// benchmark records untimed and plays back timed.
//
// The engine reports a statement as it starts, its text with "?" and the same text with the values
// written in; the values are read back from the second by walking both side by side (a real comes
// back with the 15 digits the engine writes: enough for the work recorded here, which binds none).
#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

class StatementTape {
public:
    struct Value {
        int Type = SQLITE_NULL;
        sqlite3_int64 Int = 0;
        double Real = 0;
        std::string Bytes; // text (UTF-8) or blob
    };
    struct Statement {
        std::string Sql;
        std::vector<Value> Binds;
    };

    // Runs work with the connection's statements recorded (the statements of triggers are the
    // engine's own work inside the statement that fired them and are not recorded apart).
    void Record(const QSqlDatabase& connection, const std::function<void()>& work)
    {
        sqlite3* h = Handle(connection);
        sqlite3_trace_v2(h, SQLITE_TRACE_STMT, &StatementTape::OnStatement, this);
        try {
            work();
        } catch (...) {
            sqlite3_trace_v2(h, 0, nullptr, nullptr);
            throw;
        }
        sqlite3_trace_v2(h, 0, nullptr, nullptr);
        if (!m_error.empty())
            throw std::runtime_error(m_error);
    }

    const std::vector<Statement>& Statements() const { return m_statements; }

    // Plays the recording on the connection: each text prepared once, bound with the recorded
    // values and stepped to its end, every column of every row read. Answers the rows read.
    long long Play(const QSqlDatabase& connection) const
    {
        sqlite3* h = Handle(connection);
        std::map<const std::string*, sqlite3_stmt*> prepared;
        std::map<std::string, sqlite3_stmt*> byText;
        long long rows = 0;
        size_t bytes = 0;
        const auto finalizeAll = [&] {
            for (auto& [sql, st] : byText)
                sqlite3_finalize(st);
        };
        try {
            for (const Statement& s : m_statements) {
                sqlite3_stmt*& st = byText[s.Sql];
                if (!st && sqlite3_prepare_v3(h, s.Sql.c_str(), int(s.Sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
                    throw std::runtime_error(std::string(sqlite3_errmsg(h)) + ": " + s.Sql);
                for (int i = 0; i < int(s.Binds.size()); ++i) {
                    const Value& v = s.Binds[size_t(i)];
                    switch (v.Type) {
                    case SQLITE_INTEGER:
                        sqlite3_bind_int64(st, i + 1, v.Int);
                        break;
                    case SQLITE_FLOAT:
                        sqlite3_bind_double(st, i + 1, v.Real);
                        break;
                    case SQLITE_TEXT:
                        sqlite3_bind_text(st, i + 1, v.Bytes.data(), int(v.Bytes.size()), SQLITE_STATIC);
                        break;
                    case SQLITE_BLOB:
                        sqlite3_bind_blob(st, i + 1, v.Bytes.data(), int(v.Bytes.size()), SQLITE_STATIC);
                        break;
                    default:
                        sqlite3_bind_null(st, i + 1);
                    }
                }
                int rc;
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
                        switch (sqlite3_column_type(st, c)) {
                        case SQLITE_INTEGER:
                            bytes += size_t(sqlite3_column_int64(st, c) & 1);
                            break;
                        case SQLITE_FLOAT:
                            bytes += sqlite3_column_double(st, c) > 0;
                            break;
                        case SQLITE_TEXT:
                            sqlite3_column_text(st, c);
                            bytes += size_t(sqlite3_column_bytes(st, c));
                            break;
                        case SQLITE_BLOB:
                            sqlite3_column_blob(st, c);
                            bytes += size_t(sqlite3_column_bytes(st, c));
                            break;
                        default:
                            break;
                        }
                    }
                    ++rows;
                }
                if (rc != SQLITE_DONE)
                    throw std::runtime_error(std::string(sqlite3_errmsg(h)) + ": " + s.Sql);
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            }
        } catch (...) {
            finalizeAll();
            throw;
        }
        finalizeAll();
        m_sink += bytes;
        return rows;
    }

    // The values written into `expanded` where `sql` has its parameters ("?", "?NNN", ":name",
    // "@name", "$name"), each with the parameter's spelling, in the order they appear; false when
    // the two do not line up.
    static bool ValuesOf(const char* sql, const char* expanded, std::vector<std::pair<std::string, Value>>& values)
    {
        const auto nameChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); };
        const char* a = sql;
        const char* b = expanded;
        while (*a) {
            if (*a == '\'' || *a == '"') {
                // A literal or quoted name of the text itself: the same in both, doubled quotes
                // included.
                const char quote = *a;
                const char* end = a + 1;
                while (*end && !(*end == quote && end[1] != quote))
                    end += *end == quote ? 2 : 1;
                if (*end)
                    ++end;
                const size_t n = size_t(end - a);
                if (std::strncmp(a, b, n) != 0)
                    return false;
                a += n;
                b += n;
                continue;
            }
            if (*a == '?' || ((*a == ':' || *a == '@' || *a == '$') && nameChar(a[1]))) {
                const char* name = a++;
                while (nameChar(*a))
                    ++a;
                Value v;
                if (!Literal(b, v))
                    return false;
                values.emplace_back(std::string(name, size_t(a - name)), std::move(v));
                continue;
            }
            if (*a != *b)
                return false;
            ++a;
            ++b;
        }
        return *b == '\0';
    }

private:
    static sqlite3* Handle(const QSqlDatabase& connection)
    {
        const QVariant handle = connection.driver()->handle();
        if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
            throw std::runtime_error("not a SQLite connection");
        return *static_cast<sqlite3* const*>(handle.constData());
    }

    // One literal as the engine writes a bound value into the text: NULL, a number, 'text' with
    // doubled quotes, or x'hex' for a blob.
    static bool Literal(const char*& p, Value& v)
    {
        if (std::strncmp(p, "NULL", 4) == 0) {
            v.Type = SQLITE_NULL;
            p += 4;
            return true;
        }
        if (*p == '\'') {
            v.Type = SQLITE_TEXT;
            ++p;
            for (;;) {
                if (!*p)
                    return false;
                if (*p == '\'') {
                    if (p[1] == '\'') {
                        v.Bytes.push_back('\'');
                        p += 2;
                        continue;
                    }
                    ++p;
                    return true;
                }
                v.Bytes.push_back(*p++);
            }
        }
        if ((*p == 'x' || *p == 'X') && p[1] == '\'') {
            v.Type = SQLITE_BLOB;
            p += 2;
            while (*p && *p != '\'') {
                const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
                if (!p[1])
                    return false;
                v.Bytes.push_back(char(nibble(p[0]) << 4 | nibble(p[1])));
                p += 2;
            }
            if (*p != '\'')
                return false;
            ++p;
            return true;
        }
        char* end = nullptr;
        const long long i = std::strtoll(p, &end, 10);
        if (end != p && *end != '.' && *end != 'e' && *end != 'E') {
            v.Type = SQLITE_INTEGER;
            v.Int = i;
            p = end;
            return true;
        }
        const double d = std::strtod(p, &end);
        if (end == p)
            return false;
        v.Type = SQLITE_FLOAT;
        v.Real = d;
        p = end;
        return true;
    }

    static int OnStatement(unsigned, void* self, void* stmt, void* text)
    {
        auto* tape = static_cast<StatementTape*>(self);
        // A trigger's statements come as comments naming the trigger.
        if (std::strncmp(static_cast<const char*>(text), "--", 2) == 0)
            return 0;
        auto* st = static_cast<sqlite3_stmt*>(stmt);
        Statement s;
        s.Sql = sqlite3_sql(st);
        if (const int count = sqlite3_bind_parameter_count(st); count > 0) {
            char* expanded = sqlite3_expanded_sql(st);
            std::vector<std::pair<std::string, Value>> values;
            bool ok = expanded && ValuesOf(sqlite3_sql(st), expanded, values);
            sqlite3_free(expanded);
            // A named parameter written twice is one value; a bare "?" takes the next number.
            s.Binds.resize(size_t(count));
            int last = 0;
            for (auto& [name, value] : values) {
                const int index = name == "?" ? last + 1 : sqlite3_bind_parameter_index(st, name.c_str());
                if (index < 1 || index > count) {
                    ok = false;
                    break;
                }
                last = std::max(last, index);
                s.Binds[size_t(index - 1)] = std::move(value);
            }
            if (!ok && tape->m_error.empty())
                tape->m_error = "cannot read the values of: " + s.Sql;
        }
        tape->m_statements.push_back(std::move(s));
        return 0;
    }

    std::vector<Statement> m_statements;
    std::string m_error;
    mutable size_t m_sink = 0;
};

} // namespace bench
