/*
 * Turns a condition typed by a user into SQL for SQLite or PostgreSQL, with literals replaced by ?
 * placeholders and a list of bound values. Lex cuts the text into tokens, and Parser descends
 * through OR, AND, NOT and single tests, looking each column up in a ColumnCatalogue. Names reach
 * the SQL only as the catalogue's own text. A literal is held as an Operand until the other side's
 * kind is known and is bound when it is written. The n-th placeholder must belong to the n-th
 * bound value, so operands are written in the order in which they appear in the SQL.
 */
#include "server/conditions/ConditionParser.h"

#include "platform/dataset/AppError.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace server {

namespace {

// Plain ASCII ranges, because QChar's own letter and digit tests also accept other scripts.
// Full-width letters and digits are therefore refused by Lex unless they stand inside a string.
bool IsIdentStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool IsIdentPart(QChar c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9'); }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
// Only ASCII blanks separate tokens; a full-width blank outside a literal is not a separator.
bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Accepts "XH" and "A.XH" but not "A.", "A.B.C" or an empty text. These are the shapes Lex reads
// as one name token, so a name that passes can also be typed in a condition.
bool IsQualifiedName(const QString& name)
{
    const int dot = name.indexOf(u'.');
    const auto ident = [](QStringView part) {
        if (part.isEmpty() || !IsIdentStart(part.front()))
            return false;
        for (QChar c : part)
            if (!IsIdentPart(c))
                return false;
        return true;
    };
    if (dot < 0)
        return ident(name);
    return ident(QStringView(name).left(dot)) && ident(QStringView(name).mid(dot + 1));
}

// Declared noreturn so that functions such as Predicate may end in a refusal without returning a
// value.
[[noreturn]] void Fail(const QString& detail)
{
    throw AppError(QStringLiteral("查询条件不正确: ") + detail);
}

// A token as quoted in a message: long texts are cut so the message stays readable.
QString Shown(const QString& text)
{
    return text.size() > 30 ? text.left(30) + QStringLiteral("…") : text;
}

enum class Tok { Name, String, Number, Op, LParen, RParen, Comma, End };

struct Token {
    Tok Kind = Tok::End;
    QString Text; // name, operator or number as written; a string's value with quotes undone
    int Pos = 0;  // 1-based position of the token's first character
};

// Splits the text into tokens or fails at the first character that fits none. The list always
// closes with an End token, which lets the parser look at the current token without testing for
// the end of the list.
QList<Token> Lex(const QString& s)
{
    QList<Token> out;
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        const QChar c = s[i];
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        Token t;
        t.Pos = i + 1;
        if (c == u'\'') {
            // Not a null QString: Qt SQL would bind a null text as NULL, and '' must stay ''.
            QString value = QStringLiteral("");
            int j = i + 1;
            for (;;) {
                // Reports where the string began, as the end of the text would say nothing about
                // which quote is left open.
                if (j >= n)
                    Fail(QStringLiteral("第%1个字符处开始的字符串缺少结束的单引号").arg(i + 1));
                if (s[j] == QChar(0))
                    Fail(QStringLiteral("第%1个字符处的字符串含有空字符").arg(j + 1));
                if (s[j] == u'\'') {
                    // Two quotes in a row stand for one inside the string: 'a''b' has the value
                    // a'b. A single quote ends it.
                    if (j + 1 < n && s[j + 1] == u'\'') {
                        value += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                value += s[j++];
            }
            t.Kind = Tok::String;
            t.Text = value;
            i = j + 1;
        } else if ((c == u'-' && i + 1 < n && s[i + 1] == u'-') || (c == u'/' && i + 1 < n && s[i + 1] == u'*')) {
            // Tested before the number branch, so "--5" counts as a comment mark while "-5" is
            // still a number.
            Fail(QStringLiteral("第%1个字符处不允许注释“%2”").arg(i + 1).arg(s.mid(i, 2)));
        } else if (IsDigit(c) || ((c == u'-' || c == u'+') && i + 1 < n && IsDigit(s[i + 1]))) {
            // A sign belongs to the number only when a digit follows at once. "3-2" thus becomes
            // the numbers 3 and -2, which the parser refuses, as the grammar has no arithmetic.
            int j = i + 1;
            while (j < n && IsDigit(s[j]))
                ++j;
            // The point is taken only with a digit after it. In "5." the number ends at 5 and the
            // point itself is then refused as a character.
            if (j + 1 < n && s[j] == u'.' && IsDigit(s[j + 1])) {
                j += 2;
                while (j < n && IsDigit(s[j]))
                    ++j;
            }
            t.Kind = Tok::Number;
            t.Text = s.mid(i, j - i);
            i = j;
        } else if (IsIdentStart(c)) {
            int j = i + 1;
            while (j < n && IsIdentPart(s[j]))
                ++j;
            // A prefixed column ("A.XH") is one token.
            if (j + 1 < n && s[j] == u'.' && IsIdentStart(s[j + 1])) {
                // Only one prefix is taken: "A.B.C" gives the name A.B, and the second point is
                // refused.
                j += 2;
                while (j < n && IsIdentPart(s[j]))
                    ++j;
            }
            t.Kind = Tok::Name;
            t.Text = s.mid(i, j - i);
            i = j;
        } else if (c == u'=' || c == u'<' || c == u'>') {
            // The two-character forms are tried first, so "<=" is not split into "<" and "=". "!="
            // is not known, since "!" starts no token.
            int len = 1;
            if (c == u'<' && i + 1 < n && (s[i + 1] == u'>' || s[i + 1] == u'='))
                len = 2;
            else if (c == u'>' && i + 1 < n && s[i + 1] == u'=')
                len = 2;
            t.Kind = Tok::Op;
            t.Text = s.mid(i, len);
            i += len;
        } else if (c == u'(') {
            t.Kind = Tok::LParen;
            t.Text = c;
            ++i;
        } else if (c == u')') {
            t.Kind = Tok::RParen;
            t.Text = c;
            ++i;
        } else if (c == u',') {
            t.Kind = Tok::Comma;
            t.Text = c;
            ++i;
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Shown by its code number, as the character itself would be invisible in a message.
            Fail(QStringLiteral("第%1个字符处不允许出现控制字符(%2)").arg(i + 1).arg(c.unicode()));
        } else {
            Fail(QStringLiteral("第%1个字符处不允许出现“%2”").arg(i + 1).arg(QString(c)));
        }
        out.append(t);
    }
    Token end;
    end.Kind = Tok::End;
    // One past the last character, so a message that points at the end still has a position.
    end.Pos = n + 1;
    out.append(end);
    return out;
}

// "yyyy-MM-dd", "yyyy/MM/dd" (also "." and one-digit month or day), optionally followed by
// " hh:mm[:ss]"; answers the canonical "yyyy-MM-dd[ hh:mm:ss]" or an empty text.
QString CanonicalDateTime(const QString& text)
{
    // The back reference \2 demands the same separator twice: "2024/9/1" gives "2024-09-01", while
    // "2024/9-1" does not match.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})([-/.])(\d{1,2})\2(\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return QString();
    // The pattern checks digits only; QDate rejects days that do not exist, such as 2024-02-30.
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    if (!date.isValid())
        return QString();
    QString out = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Missing seconds count as 0, so "2024-9-1 8:00" gives "2024-09-01 08:00:00". Without a time
    // the result stays a bare date of ten characters, a length WriteDate relies on.
    if (m.capturedLength(5) > 0) {
        const QTime time(m.captured(5).toInt(), m.captured(6).toInt(),
                         m.capturedLength(7) > 0 ? m.captured(7).toInt() : 0);
        if (!time.isValid())
            return QString();
        out += u' ' + time.toString(QStringLiteral("hh:mm:ss"));
    }
    return out;
}

// One side of a comparison as parsed: an expression already written, or a literal whose bound
// value waits until the other side's kind is known.
struct Operand {
    enum Form { Expression, Text, Number, DateText, Null };
    Form Shape = Expression;
    QString Sql;                      // Expression
    ColumnKind Kind = ColumnKind::Unknown;
    Token Literal;                    // Text, Number; DateText: canonical date text in Literal.Text
};

// A recursive descent parser for one condition, with one method per level of precedence. It
// collects the bound values as it goes and is meant for a single Run. The catalogue and the limits
// are held by reference and have to outlive it.
class Parser {
public:
    Parser(QList<Token> tokens, const ColumnCatalogue& columns, SqlDialect dialect, const ConditionLimits& limits)
        : m_tokens(std::move(tokens)), m_columns(columns), m_dialect(dialect), m_limits(limits) {}

    // Anything left after a complete condition is an error, as in "XH = 1 )", where the expression
    // ends before the bracket.
    SqlCondition Run()
    {
        QString sql = OrExpr();
        if (Peek().Kind != Tok::End)
            Unexpected(Peek());
        return SqlCondition{sql, m_binds};
    }

private:
    bool Pg() const { return m_dialect == SqlDialect::PostgreSQL; }
    // Stays within the list because a method that takes the End token throws instead of reading
    // on.
    const Token& Peek() const { return m_tokens[m_pos]; }
    // The reference remains valid after the step, as the token list does not change once the
    // parser is built.
    const Token& Next() { return m_tokens[m_pos++]; }
    bool PeekWord(const char* word) const
    {
        // Keywords are ordinary name tokens compared without regard to case. A quoted 'AND' is a
        // string token and never taken for one.
        return Peek().Kind == Tok::Name && Peek().Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool TakeWord(const char* word)
    {
        if (!PeekWord(word))
            return false;
        ++m_pos;
        return true;
    }

    // Refuses a token with its position. A string gets its outer quotes back, as the token holds
    // only the value, and the End token gets a message of its own.
    [[noreturn]] void Unexpected(const Token& t) const
    {
        if (t.Kind == Tok::End)
            Fail(QStringLiteral("条件在末尾不完整"));
        const QString shown = t.Kind == Tok::String ? u'\'' + t.Text + u'\'' : t.Text;
        Fail(QStringLiteral("第%1个字符处的“%2”不符合条件语法").arg(t.Pos).arg(Shown(shown)));
    }
    const Token& Expect(Tok kind)
    {
        if (Peek().Kind != kind)
            Unexpected(Peek());
        return Next();
    }
    void ExpectWord(const char* word)
    {
        if (!TakeWord(word))
            Unexpected(Peek());
    }

    // Keeps the recursion (and so the stack) bounded whatever the text.
    struct Depth {
        // Counts one level for as long as the object lives. With a MaxDepth of 2 the third nested
        // level fails. A throw here skips the destructor, which does no harm since the whole parse
        // is given up.
        Depth(Parser& p, int pos) : m_p(p)
        {
            if (++m_p.m_depth > m_p.m_limits.MaxDepth)
                Fail(QStringLiteral("第%1个字符处的嵌套超过%2层").arg(pos).arg(m_p.m_limits.MaxDepth));
        }
        ~Depth() { --m_p.m_depth; }
        Parser& m_p;
    };

    // Each call adds one value and returns the placeholder for it, so the order of the calls is
    // the order of the binds.
    QString Bind(const QVariant& value)
    {
        m_binds.append(value);
        return QStringLiteral("?");
    }

    // Joins the AND groups without adding brackets: SQL gives AND precedence over OR just as this
    // grammar does, so the written text keeps the parsed meaning.
    QString OrExpr()
    {
        QString sql = AndExpr();
        while (PeekWord("OR")) {
            // With EqualitiesOnly a condition is a plain list of equalities joined by AND, so OR
            // is refused where it stands.
            if (m_limits.EqualitiesOnly)
                Unexpected(Peek());
            Next();
            sql += QStringLiteral(" OR ") + AndExpr();
        }
        return sql;
    }

    QString AndExpr()
    {
        QString sql = NotExpr();
        while (TakeWord("AND"))
            sql += QStringLiteral(" AND ") + NotExpr();
        return sql;
    }

    QString NotExpr()
    {
        // Leaves before NOT and brackets are looked at, which makes both of them syntax errors in
        // this mode.
        if (m_limits.EqualitiesOnly)
            return Equality();
        if (PeekWord("NOT")) {
            // Each NOT takes a level too, as "NOT NOT NOT ..." recurses just like brackets do.
            Depth depth(*this, Next().Pos);
            return QStringLiteral("NOT ") + NotExpr();
        }
        if (Peek().Kind == Tok::LParen) {
            // Values are never parenthesised, so "(" here opens a group of conditions.
            Depth depth(*this, Next().Pos);
            QString inner = OrExpr();
            Expect(Tok::RParen);
            return u'(' + inner + u')';
        }
        return Predicate();
    }

    // The kind of an operand that stands alone, as before IS NULL, where there is no second side
    // to take it from.
    static ColumnKind KindOf(const Operand& o)
    {
        if (o.Shape == Operand::Expression)
            return o.Kind;
        return o.Shape == Operand::DateText ? ColumnKind::DateTime : ColumnKind::Unknown;
    }
    // The kind both sides of a comparison are written as: that of a typed column or function.
    static ColumnKind Common(const Operand& a, const Operand& b)
    {
        // The left side wins when both are typed. Literals add nothing: for a text column XH, "XH
        // = 4701" and "4701 = XH" both give Text.
        if (a.Shape == Operand::Expression && a.Kind != ColumnKind::Unknown)
            return a.Kind;
        if (b.Shape == Operand::Expression && b.Kind != ColumnKind::Unknown)
            return b.Kind;
        return ColumnKind::Unknown;
    }

    // column = literal, nothing else.
    QString Equality()
    {
        const Token& first = Peek();
        // A name followed by a bracket would be a function call. Looking one token ahead stays in
        // range, because a name is never the last token.
        if (first.Kind != Tok::Name || m_tokens[m_pos + 1].Kind == Tok::LParen)
            Unexpected(first);
        const Operand left = Value();
        if (++m_terms > m_limits.MaxTerms)
            Fail(QStringLiteral("条件项超过%1个").arg(m_limits.MaxTerms));
        if (Peek().Kind != Tok::Op || Peek().Text != QLatin1String("="))
            Unexpected(Peek());
        Next();
        if (Peek().Kind != Tok::String && Peek().Kind != Tok::Number)
            Unexpected(Peek());
        const Operand right = Value();
        const ColumnKind kind = Common(left, right);
        const QString l = Write(left, kind);
        return l + QStringLiteral(" = ") + Write(right, kind);
    }

    // Reads one test: a comparison, LIKE, IS [NOT] NULL or IN. Every operand is parsed before any
    // is written, as the kind to write them in may come from either side.
    QString Predicate()
    {
        const Token& start = Peek();
        const int columnsBefore = m_columnRefs;
        const Operand left = Value();
        // Value raises m_columnRefs for each column it reads, even inside a function. LEFT(XH, 2)
        // therefore passes, while a test that starts with a bare literal is refused.
        if (m_limits.ColumnTests && m_columnRefs == columnsBefore)
            Fail(QStringLiteral("第%1个字符处的条件项须以列开头").arg(start.Pos));
        if (++m_terms > m_limits.MaxTerms)
            Fail(QStringLiteral("条件项超过%1个").arg(m_limits.MaxTerms));
        if (Peek().Kind == Tok::Op) {
            const QString op = Next().Text;
            const Operand right = Value();
            const ColumnKind kind = Common(left, right);
            // Text orders by code point on both engines, whatever the database's locale.
            const bool ordered = op != QLatin1String("=") && op != QLatin1String("<>");
            const QString collate = Pg() && ordered && kind == ColumnKind::Text ? QStringLiteral(" COLLATE \"C\"") : QString();
            // Written in its own statement on purpose. C++ does not fix the order in which the
            // operands of + are evaluated, and two Write calls in one expression could bind the
            // values in reverse.
            const QString l = Write(left, kind) + collate;
            return l + u' ' + op + u' ' + Write(right, kind);
        }
        if (TakeWord("LIKE")) {
            const Operand pattern = Value();
            const QString l = AsText(left);
            // Written as text so that a numeric pattern is bound as typed: LIKE 12 binds "12".
            const QString p = Write(pattern, ColumnKind::Text);
            // Both engines match letters without regard to case (SQLite's LIKE does so itself);
            // PostgreSQL would read a backslash in the user's pattern as an escape, SQLite not.
            // Lower case on both sides is what ILIKE compares, and an index of lower(column)
            // can serve a name's start that way.
            if (Pg())
                return QStringLiteral("lower(") + l + QStringLiteral(") LIKE lower(") + p + QStringLiteral(") ESCAPE ''");
            return l + QStringLiteral(" LIKE ") + p;
        }
        if (TakeWord("IS")) {
            const bool negated = TakeWord("NOT");
            ExpectWord("NULL");
            return Write(left, KindOf(left)) + (negated ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
        }
        if (TakeWord("IN")) {
            Depth depth(*this, Expect(Tok::LParen).Pos);
            // At least one item is required: in "IN ()" Value meets the closing bracket and
            // refuses it.
            QList<Operand> items{Value()};
            while (Peek().Kind == Tok::Comma) {
                Next();
                items.append(Value());
            }
            Expect(Tok::RParen);
            // One kind serves the whole list: that of the left side or, failing that, of the first
            // typed item. With a text column, "XH IN (1, '2')" binds the texts "1" and "2".
            ColumnKind kind = Common(left, left);
            for (const Operand& item : items)
                if (kind == ColumnKind::Unknown)
                    kind = Common(item, item);
            const QString l = Write(left, kind);
            QStringList written;
            for (const Operand& item : items)
                written.append(Write(item, kind));
            return l + QStringLiteral(" IN (") + written.join(QStringLiteral(", ")) + u')';
        }
        // A value with no test after it is not a condition, so a lone column name ends here.
        Unexpected(Peek());
    }

    // A column, a literal, NULL or one of the four functions.
    Operand Value()
    {
        const Token& t = Next();
        Operand o;
        switch (t.Kind) {
        case Tok::String:
            o.Shape = Operand::Text;
            o.Literal = t;
            return o;
        case Tok::Number:
            NumberValue(t); // refuses a number out of range at once
            o.Shape = Operand::Number;
            o.Literal = t;
            return o;
        case Tok::Name:
            break;
        default:
            Unexpected(t);
        }
        // Function names count only before a bracket. LEFT without one is looked up as a column
        // like any other name.
        if (Peek().Kind == Tok::LParen)
            return Function(t);
        if (t.Text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
            o.Shape = Operand::Null;
            return o;
        }
        // A keyword in the place of a value is a syntax error, and is reported as such instead of
        // as an unavailable column.
        static const char* const kWords[] = {"AND", "OR", "NOT", "LIKE", "IS", "IN"};
        for (const char* w : kWords)
            if (t.Text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0)
                Unexpected(t);
        const ColumnCatalogue::Column* column = m_columns.Find(t.Text);
        // The catalogue is the complete list of usable columns; a name it does not know is refused
        // here and never reaches the SQL.
        if (!column)
            Fail(QStringLiteral("第%1个字符处的列“%2”不可用于查询").arg(t.Pos).arg(Shown(t.Text)));
        o.Sql = column->Sql;
        o.Kind = column->Kind;
        ++m_columnRefs;
        return o;
    }

    // Writes an operand as a value of the given kind; literals are bound here, so operands must be
    // written in the order their SQL is joined.
    QString Write(const Operand& o, ColumnKind kind)
    {
        switch (o.Shape) {
        case Operand::Expression:
            return o.Sql;
        case Operand::Null:
            return QStringLiteral("NULL");
        case Operand::DateText:
            return WriteDate(o.Literal, kind, true);
        case Operand::Number:
            if (kind == ColumnKind::Text)
                return Bind(o.Literal.Text); // digits as written: "XH = 4701" means the text
            // A bare number is not read as a date, so a date column compared with 20240901 is
            // refused.
            if (kind == ColumnKind::Date || kind == ColumnKind::DateTime)
                Fail(QStringLiteral("第%1个字符处的“%2”应为日期").arg(o.Literal.Pos).arg(Shown(o.Literal.Text)));
            return Bind(NumberValue(o.Literal));
        case Operand::Text:
            break;
        }
        switch (kind) {
        case ColumnKind::Number: {
            Token number = o.Literal;
            // Text compared with a number has to be a plain decimal: ' 12 ' is trimmed and bound
            // as 12, while '1e5' is refused by the pattern.
            number.Text = number.Text.trimmed();
            static const QRegularExpression numeric(QStringLiteral(R"(^[-+]?\d+(\.\d+)?$)"));
            if (!numeric.match(number.Text).hasMatch())
                Fail(QStringLiteral("第%1个字符处的“%2”应为数字").arg(o.Literal.Pos).arg(Shown(o.Literal.Text)));
            return Bind(NumberValue(number));
        }
        case ColumnKind::Date:
        case ColumnKind::DateTime:
            return WriteDate(o.Literal, kind, false);
        default:
            // Covers Text and also Unknown, where neither side says what the literal should be.
            return Bind(o.Literal.Text);
        }
    }

    // A date literal in the form the other side holds. Dates are stored as ISO text on SQLite
    // ("yyyy-MM-dd", date and time "yyyy-MM-dd hh:mm:ss.zzz"), as date and timestamp on
    // PostgreSQL. converted: the text came through CONVERT and is canonical already.
    QString WriteDate(const Token& literal, ColumnKind kind, bool converted)
    {
        const QString value = converted ? literal.Text : CanonicalDateTime(literal.Text);
        if (value.isEmpty())
            Fail(QStringLiteral("第%1个字符处的日期“%2”格式不正确").arg(literal.Pos).arg(Shown(literal.Text)));
        // The canonical date alone is exactly ten characters long, so anything longer carries a
        // time.
        const bool hasTime = value.size() > 10;
        if (Pg()) {
            // A literal with a time is cast to timestamp even against a date column, so that its
            // time still counts in the comparison.
            if (kind == ColumnKind::Date && !hasTime)
                return QStringLiteral("CAST(") + Bind(value) + QStringLiteral(" AS date)");
            return QStringLiteral("CAST(") + Bind(value) + QStringLiteral(" AS timestamp)");
        }
        // SQLite compares these values as text, so the literal needs the full stored shape:
        // '2024/9/1' is bound as "2024-09-01 00:00:00.000".
        if (kind == ColumnKind::DateTime)
            return Bind((hasTime ? value : value + QStringLiteral(" 00:00:00")) + QStringLiteral(".000"));
        // Midnight is cut off for a date column, because "2024-09-01 00:00:00" would not equal the
        // stored "2024-09-01". Another time is kept, and as the longer text it sorts after that
        // day's plain date.
        if (kind == ColumnKind::Date && value.endsWith(QLatin1String(" 00:00:00")))
            return Bind(value.left(10));
        return Bind(value);
    }

    // An expression as text: PostgreSQL has no implicit cast from numbers and dates to text,
    // SQLite converts by itself (and stores dates as text already).
    QString AsText(const Operand& o)
    {
        const QString sql = Write(o, ColumnKind::Text);
        // Only expressions of a known non-text kind need the cast; literals were already bound as
        // text by Write.
        if (Pg() && o.Shape == Operand::Expression && o.Kind != ColumnKind::Text && o.Kind != ColumnKind::Unknown)
            return QStringLiteral("CAST(") + sql + QStringLiteral(" AS text)");
        return sql;
    }

    static QVariant NumberValue(const Token& t)
    {
        bool ok = false;
        QVariant v;
        // The point decides the type: "5" is bound as a 64-bit integer, "5.0" as a double. An
        // integer with too many digits for 64 bits fails the conversion and is refused.
        if (t.Text.contains(u'.')) {
            v = t.Text.toDouble(&ok);
        } else {
            v = t.Text.toLongLong(&ok);
        }
        if (!ok)
            Fail(QStringLiteral("第%1个字符处的数字“%2”无效").arg(t.Pos).arg(Shown(t.Text)));
        return v;
    }

    // A position or length: beyond the engines' integer range it means "to the end" anyway.
    qlonglong IntegerArgument()
    {
        const Token& t = Next();
        if (t.Kind != Tok::Number || t.Text.contains(u'.') || t.Text.startsWith(u'-'))
            Fail(QStringLiteral("第%1个字符处的“%2”应为非负整数").arg(t.Pos).arg(Shown(t.Text)));
        // NumberValue still refuses what does not fit in 64 bits; anything smaller is capped at
        // 2147483647.
        return std::min<qlonglong>(NumberValue(t).toLongLong(), std::numeric_limits<qint32>::max());
    }
    QString BindInteger(qlonglong value)
    {
        // PostgreSQL would otherwise take an untyped parameter of substring for a pattern.
        return Pg() ? QStringLiteral("CAST(") + Bind(value) + QStringLiteral(" AS integer)") : Bind(value);
    }

    // Parses the arguments of a call and answers its SQL as one operand. A literal met as an
    // argument is bound here, so the same order of writing applies within a call.
    Operand Function(const Token& name)
    {
        // Nested calls share the depth limit with brackets and NOT, one level per call.
        Depth depth(*this, name.Pos);
        const QString fn = name.Text.toUpper();
        Expect(Tok::LParen);
        Operand result;
        // The default for the functions that give text; ISNULL, CONVERT and CHARINDEX set their
        // own kind.
        result.Kind = ColumnKind::Text;
        if (fn == QLatin1String("ISNULL")) {
            const Operand a = Value();
            Expect(Tok::Comma);
            const Operand b = Value();
            // Both arguments are written in one kind, which the call then passes on: with a text
            // column, ISNULL(XH, 0) binds "0" and an outer comparison treats the result as text.
            const ColumnKind kind = Common(a, b);
            const QString first = Write(a, kind);
            result.Sql = QStringLiteral("COALESCE(") + first + QStringLiteral(", ") + Write(b, kind) + u')';
            result.Kind = kind;
        } else if (fn == QLatin1String("CONVERT")) {
            // CONVERT produces no SQL. It leaves a checked date literal, whose final form
            // WriteDate picks once the other side of the comparison is known.
            ExpectWord("DATETIME");
            Expect(Tok::Comma);
            Token t = Expect(Tok::String);
            t.Text = CanonicalDateTime(t.Text);
            // The token copy has already lost its text at this point, so the message takes the
            // original from the token just read.
            if (t.Text.isEmpty())
                Fail(QStringLiteral("第%1个字符处的日期“%2”格式不正确").arg(m_tokens[m_pos - 1].Pos).arg(Shown(m_tokens[m_pos - 1].Text)));
            result.Shape = Operand::DateText;
            result.Literal = t;
            result.Kind = ColumnKind::DateTime;
        } else if (fn == QLatin1String("REPLACE")) {
            const Operand a = Value();
            Expect(Tok::Comma);
            const Operand b = Value();
            Expect(Tok::Comma);
            const Operand c = Value();
            // Separate statements bind the first two arguments in their order; the last one then
            // follows within the joining expression.
            const QString sa = AsText(a);
            const QString sb = Write(b, ColumnKind::Text);
            result.Sql = QStringLiteral("replace(") + sa + QStringLiteral(", ") + sb + QStringLiteral(", ") + Write(c, ColumnKind::Text) + u')';
        } else if (fn == QLatin1String("SUBSTRING")) {
            const Operand a = Value();
            Expect(Tok::Comma);
            // Parsing the two numbers binds nothing yet, so they can be read before the text
            // argument is written. The binds then follow as text, start and length.
            const qlonglong from = IntegerArgument();
            Expect(Tok::Comma);
            const qlonglong count = IntegerArgument();
            const QString text = AsText(a);
            const QString f = BindInteger(from);
            // The multi-argument arg() replaces all markers in one pass, so a "%2" inside the
            // inserted SQL would not be taken for a marker.
            result.Sql = (Pg() ? QStringLiteral("substring(%1 from %2 for %3)") : QStringLiteral("substr(%1, %2, %3)"))
                             .arg(text, f, BindInteger(count));
        } else if (fn == QLatin1String("LEFT")) {
            // LEFT(text, n): its first n characters.
            const Operand a = Value();
            Expect(Tok::Comma);
            const qlonglong count = IntegerArgument();
            const QString text = AsText(a);
            result.Sql = (Pg() ? QStringLiteral("substring(%1 from 1 for %2)") : QStringLiteral("substr(%1, 1, %2)"))
                             .arg(text, BindInteger(count));
        } else if (fn == QLatin1String("CHARINDEX")) {
            // CharIndex(needle, text): the 1-based position of needle in text, 0 when absent.
            const Operand needle = Value();
            Expect(Tok::Comma);
            const Operand text = Value();
            // Written in the order of the placeholders: the text first.
            const QString t = AsText(text);
            result.Sql = (Pg() ? QStringLiteral("strpos(%1, %2)") : QStringLiteral("instr(%1, %2)")).arg(t, AsText(needle));
            result.Kind = ColumnKind::Number;
        } else {
            Fail(QStringLiteral("第%1个字符处的函数“%2”不被支持").arg(name.Pos).arg(Shown(name.Text)));
        }
        Expect(Tok::RParen);
        return result;
    }

    QList<Token> m_tokens;
    const ColumnCatalogue& m_columns;
    SqlDialect m_dialect;
    const ConditionLimits& m_limits;
    // Values in the order of the placeholders in the finished SQL.
    QVariantList m_binds;
    int m_pos = 0;
    int m_depth = 0;
    // Counts the tests of the whole condition and is not reset inside brackets.
    int m_terms = 0;
    int m_columnRefs = 0; // columns read so far
};

} // namespace

// Brings its own leading blank and is empty for an empty condition, so it can be appended to a
// statement without a test.
QString SqlCondition::Where() const
{
    return Sql.isEmpty() ? QString() : QStringLiteral(" WHERE ") + Sql;
}

// Keys are kept in upper case, which makes the lookup ignore case, and adding a name again
// replaces its entry. A malformed name is a mistake in the calling code, not in the user's text,
// so it raises invalid_argument and not AppError.
ColumnCatalogue& ColumnCatalogue::Add(const QString& name, const QString& sql, ColumnKind kind)
{
    if (!IsQualifiedName(name))
        throw std::invalid_argument("ColumnCatalogue: not a column name: " + name.toStdString());
    m_columns.insert(name.toUpper(), Column{sql.isEmpty() ? name : sql, kind});
    return *this;
}

ColumnCatalogue& ColumnCatalogue::AddColumns(const QStringList& names)
{
    for (const QString& name : names)
        Add(name);
    return *this;
}

// The prefix is what the user types and the alias what the SQL uses: prefix A, alias t1 and the
// name XH let "A.XH" be written as t1.XH.
ColumnCatalogue& ColumnCatalogue::AddColumns(const QString& prefix, const QString& alias, const QStringList& names)
{
    for (const QString& name : names)
        Add(prefix + u'.' + name, alias + u'.' + name);
    return *this;
}

const ColumnCatalogue::Column* ColumnCatalogue::Find(const QString& name) const
{
    return FindUpper(name.toUpper());
}

// Looks in this catalogue first and then along the chain of bases, so an entry here hides one of
// the same name further down. The pointer leads into the catalogue's own storage and must not
// outlive it.
const ColumnCatalogue::Column* ColumnCatalogue::FindUpper(const QString& upper) const
{
    const auto it = m_columns.constFind(upper);
    if (it != m_columns.constEnd())
        return &it.value();
    return m_base ? m_base->FindUpper(upper) : nullptr;
}

SqlCondition ParseCondition(const QString& text, const ColumnCatalogue& columns, SqlDialect dialect,
                            const ConditionLimits& limits)
{
    // Checked before Lex, so an overlong text is refused without being scanned.
    if (text.size() > limits.MaxLength)
        Fail(QStringLiteral("条件长度超过%1个字符").arg(limits.MaxLength));
    QList<Token> tokens = Lex(text);
    // Only the End token is there, so the text was empty or blank. That gives an empty condition,
    // which restricts nothing, and not an error.
    if (tokens.size() == 1)
        return SqlCondition();
    return Parser(std::move(tokens), columns, dialect, limits).Run();
}

SqlCondition AndScope(const SqlCondition& scope, const SqlCondition& condition)
{
    // An empty side adds nothing, and the other is returned without extra brackets.
    if (scope.IsEmpty())
        return condition;
    if (condition.IsEmpty())
        return scope;
    SqlCondition out;
    // Both sides get brackets since either may hold an OR. Without them, scope S = 3 and condition
    // A = 1 OR B = 2 would read as (S = 3 AND A = 1) OR B = 2 and admit rows outside the scope.
    out.Sql = u'(' + scope.Sql + QStringLiteral(") AND (") + condition.Sql + u')';
    // The scope's values come first, as its placeholders do in the joined SQL.
    out.Binds = scope.Binds + condition.Binds;
    return out;
}

} // namespace server
