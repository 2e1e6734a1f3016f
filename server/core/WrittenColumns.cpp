/*
 * Splits an SQL statement into tokens and walks them to pair bind positions with declared text
 * columns. BoundTextColumns looks at the first word to choose the INSERT or the UPDATE walk, and
 * either walk finds its table through TableNamed and hands candidates to AddColumn. Both count the
 * marks inside expressions too: such a mark gets no entry of its own, but it moves the position of
 * those after it. This matches a few shapes and is no SQL parser, so a statement whose opening it
 * does not recognise gives an empty list, not an error.
 */
#include "server/core/WrittenColumns.h"

#include <QStringView>

namespace server {

namespace {

// Text is a view into the string given to Tokens, so a token must not outlive that string.
struct Token {
    enum Kind { Word, Mark, Open, Close, Comma, Equals, Other } Type = Other;
    QStringView Text;
};

// The statement as words, bind marks and the punctuation that shapes it; quoted literals and
// identifiers are one token each, so a "?" or "," inside them is no mark or separator.
QList<Token> Tokens(QStringView sql)
{
    QList<Token> tokens;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c.isLetterOrNumber() || c == u'_') {
            const qsizetype start = i;
            while (i < sql.size() && (sql[i].isLetterOrNumber() || sql[i] == u'_'))
                ++i;
            tokens.append({Token::Word, sql.mid(start, i - start)});
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            // Without a closing quote the loop stops at the end and the extra step leaves i one
            // past it, hence the qMin below. A doubled quote, as in 'it''s', gives two adjacent
            // Other tokens.
            const qsizetype start = i++;
            while (i < sql.size() && sql[i] != c)
                ++i;
            ++i;
            tokens.append({Token::Other, sql.mid(start, qMin(i, sql.size()) - start)});
        } else {
            const Token::Kind kind = c == u'?' ? Token::Mark
                : c == u'(' ? Token::Open
                : c == u')' ? Token::Close
                : c == u',' ? Token::Comma
                : c == u'=' ? Token::Equals
                              : Token::Other;
            tokens.append({kind, sql.mid(i, 1)});
            ++i;
        }
    }
    return tokens;
}

// Past the end the answer is false, so callers may probe i + 1 or t.size() without a bounds check.
bool IsWord(const QList<Token>& t, qsizetype i, const char* word)
{
    return i < t.size() && t[i].Type == Token::Word && t[i].Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The declared table, a term table's by the name it copies ("XS_CJ_20241": "XS_CJ").
const TableDef* TableNamed(const Schema& schema, QStringView name)
{
    // The exact name goes first, so a declared table that itself ends in five digits is not cut
    // short.
    if (const TableDef* t = schema.Table(name.toString()))
        return t;
    // In "XS_CJ_20241" the last underscore is at 5 and the size is 11: the difference of 6 is the
    // underscore and five digits.
    const qsizetype cut = name.lastIndexOf(u'_');
    if (cut > 0 && name.size() - cut == 6) {
        for (qsizetype i = cut + 1; i < name.size(); ++i)
            if (name[i] < u'0' || name[i] > u'9')
                return nullptr;
        return schema.Table(name.left(cut).toString());
    }
    return nullptr;
}

void AddColumn(QList<BoundColumn>& out, const TableDef& table, QStringView name, qsizetype bind)
{
    const ColumnDef* c = table.Column(name.toString());
    if (c && c->Type == ColumnType::Text && (c->Size > 0 || c->OneLine))
        out.append({bind, *c});
}

} // namespace

QList<BoundColumn> BoundTextColumns(const QString& sql, const Schema& schema)
{
    QList<BoundColumn> out;
    const QList<Token> t = Tokens(sql);
    qsizetype i = 0;
    if (IsWord(t, 0, "INSERT")) {
        i = 1;
        if (IsWord(t, i, "OR"))
            i += 2;
        if (!IsWord(t, i, "INTO") || i + 1 >= t.size() || t[i + 1].Type != Token::Word)
            return out;
        const TableDef* table = TableNamed(schema, t[i + 1].Text);
        i += 2;
        if (!table || i >= t.size() || t[i].Type != Token::Open)
            return out;
        QList<QStringView> columns;
        // Names are matched to values by position, so an unexpected token, a quoted name for
        // instance, gives up the statement; passing over it would shift the later names.
        for (++i; i < t.size() && t[i].Type != Token::Close; ++i) {
            if (t[i].Type == Token::Word)
                columns.append(t[i].Text);
            else if (t[i].Type != Token::Comma)
                return out;
        }
        // i stands on the closing bracket of the column list here.
        if (!IsWord(t, i + 1, "VALUES"))
            return out;
        i += 2;
        // Each row's values: an item that is a lone mark goes whole into its column.
        qsizetype marks = 0;
        // marks runs on from row to row: in (?, ?), (?, ?) the first value of the second row is
        // bind 2.
        while (i < t.size() && t[i].Type == Token::Open) {
            int depth = 1;
            qsizetype item = 0, itemStart = i + 1;
            for (++i; i < t.size() && depth > 0; ++i) {
                const Token::Kind k = t[i].Type;
                if (k == Token::Open)
                    ++depth;
                else if (k == Token::Close)
                    --depth;
                const bool itemEnds = depth == 0 || (depth == 1 && k == Token::Comma);
                if (itemEnds) {
                    // A lone mark is already counted when its item ends, so its position is marks
                    // - 1. In (UPPER(?), ?) the first item is four tokens long and only raises
                    // marks to 1; the second is a lone mark and gets bind 1.
                    if (i - itemStart == 1 && t[itemStart].Type == Token::Mark && item < columns.size())
                        AddColumn(out, *table, columns[item], marks - 1);
                    ++item;
                    itemStart = i + 1;
                }
                if (k == Token::Mark)
                    ++marks;
            }
            if (i < t.size() && t[i].Type == Token::Comma)
                ++i;
            else
                break;
        }
        return out;
    }
    if (IsWord(t, 0, "UPDATE") && t.size() > 2 && t[1].Type == Token::Word && IsWord(t, 2, "SET")) {
        const TableDef* table = TableNamed(schema, t[1].Text);
        if (!table)
            return out;
        qsizetype marks = 0;
        int depth = 0;
        qsizetype itemStart = 3;
        // Goes one step past the last token so that the end of the statement closes the last
        // assignment; end is tested first, so t[i] is not read there.
        for (i = 3; i <= t.size(); ++i) {
            // Only at depth 0, as a WHERE or FROM inside a bracketed subquery does not end the SET
            // list.
            const bool end = i == t.size()
                || (depth == 0 && (IsWord(t, i, "WHERE") || IsWord(t, i, "FROM") || IsWord(t, i, "RETURNING")));
            if (end || (depth == 0 && t[i].Type == Token::Comma)) {
                // Exactly name, equals, mark. In "a = a + ?, b = ?" the first item has five tokens
                // and is passed over, and b gets bind 1.
                if (i - itemStart == 3 && t[itemStart].Type == Token::Word && t[itemStart + 1].Type == Token::Equals
                    && t[itemStart + 2].Type == Token::Mark)
                    AddColumn(out, *table, t[itemStart].Text, marks - 1);
                itemStart = i + 1;
                if (end)
                    break;
                continue;
            }
            if (t[i].Type == Token::Open)
                ++depth;
            else if (t[i].Type == Token::Close)
                --depth;
            else if (t[i].Type == Token::Mark)
                ++marks;
        }
    }
    return out;
}

} // namespace server
