#pragma once
// The condition grammar of the record server.
//
// Clients send WHERE texts (without the word WHERE) in the dialect they were written for:
// comparisons, LIKE patterns, IS [NOT] NULL, IN lists, ISNULL/CONVERT(DateTime)/Replace/SUBSTRING/LEFT/CharIndex,
// AND/OR/NOT with parentheses, quoted texts ('' for a quote) and numbers. The server never runs
// such a text: ParseCondition reads it over a catalogue of the columns the caller may use and
// writes a new condition for SQLite or PostgreSQL in which
//   - every column is the catalogue's SQL expression, never a name from the text,
//   - every literal is a bound value ("?" placeholders, in order),
//   - anything else (other functions, sub-selects, comments, ";", unknown columns) is refused
//     with an AppError whose Chinese message names the offending token and its position.
// The server's own scope is combined outside the whole parsed condition (AndScope).
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace server {

enum class SqlDialect { SQLite, PostgreSQL };

// What a column holds, as far as a condition cares. Literals compared with a typed column are
// bound as that type (a date text in the stored form, digits as text for a text column), so
// both engines compare the same values; Unknown binds literals as written.
enum class ColumnKind { Unknown, Text, Number, Date, DateTime };

struct SqlCondition {
    QString Sql;        // without the word WHERE; empty = no condition
    QVariantList Binds; // one value per "?" of Sql, in order

    bool IsEmpty() const { return Sql.isEmpty(); }
    // " WHERE " followed by the condition, or an empty text when there is none.
    QString Where() const;
};

// The columns a condition may name. Names are compared without regard to case; a name is a
// plain column ("XM") or a column under a prefix of a joined query ("A.XH").
class ColumnCatalogue {
public:
    ColumnCatalogue() = default;
    // The columns of base (which outlives this one) and those added here: a call adds its own
    // few to a catalogue made once, without copying it.
    explicit ColumnCatalogue(const ColumnCatalogue* base) : m_base(base) {}
    // sql: the expression written for the column (the name itself when empty). A name that is
    // not an identifier (or prefix.identifier) raises std::invalid_argument.
    ColumnCatalogue& Add(const QString& name, const QString& sql = QString(), ColumnKind kind = ColumnKind::Unknown);
    // Every name as a plain column, written as it stands.
    ColumnCatalogue& AddColumns(const QStringList& names);
    // Every name under prefix ("A"), written as alias + "." + name.
    ColumnCatalogue& AddColumns(const QString& prefix, const QString& alias, const QStringList& names);
    struct Column {
        QString Sql;
        ColumnKind Kind = ColumnKind::Unknown;
    };
    // The column, or nullptr when the catalogue lacks it.
    const Column* Find(const QString& name) const;
    int Count() const { return int(m_columns.size()) + (m_base ? m_base->Count() : 0); }

private:
    const Column* FindUpper(const QString& upper) const;
    QHash<QString, Column> m_columns; // by upper-case name
    const ColumnCatalogue* m_base = nullptr;
};

// Bounds on what one condition may hold; beyond them the text is refused.
struct ConditionLimits {
    int MaxLength = 8000; // characters of the text
    int MaxDepth = 16;    // nesting of parentheses, NOT and function calls
    int MaxTerms = 200;   // comparisons, LIKE, IS and IN tests
    // Only "column = literal" tests joined by AND (a search key the user typed, nothing more).
    bool EqualitiesOnly = false;
    // Every test begins with a column (or a function of one): no test of literals alone ("1=1").
    bool ColumnTests = false;
};

// Parses a client's condition text. An empty (or blank) text gives an empty condition.
// Raises AppError ("查询条件不正确: ...") for anything outside the grammar.
SqlCondition ParseCondition(const QString& text, const ColumnCatalogue& columns, SqlDialect dialect,
                            const ConditionLimits& limits = ConditionLimits());

// The server's scope ANDed outside a parsed condition: "(<scope>) AND (<condition>)", binds in
// placeholder order; either part alone when the other is empty.
SqlCondition AndScope(const SqlCondition& scope, const SqlCondition& condition);

} // namespace server
