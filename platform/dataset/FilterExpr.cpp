/*
 * Turns the text of a filter condition into a tree of nodes and tests that tree against single
 * records of a RecordStore. Compile has the text cut into tokens, and FilterParser builds nodes
 * from them by recursive descent, resolving field names to columns and converting literals to the
 * type they are compared with. Nodes name their children by index, and Compile keeps the index of
 * the root, where evaluation starts: EvalBool walks the conditions and EvalOperand fetches the
 * values. Bad syntax raises AppError while compiling, so evaluation has no text left to interpret.
 * Keywords match in any letter case; text values follow the caseInsensitive flag.
 */
#include "platform/dataset/FilterExpr.h"

#include "platform/dataset/AppError.h"

#include <QLocale>
#include <cstring>

// The kind tells which member counts: i for Int and Bool, f for Float, s for Str. A numeric
// literal also fills s with its written form, which CoerceLiteral may need.
struct FilterExpr::Val {
    enum Kind : uint8_t { Null, Int, Float, Str, Bool } kind = Null;
    int64_t i = 0;
    double f = 0;
    // A view, never an owner: for a literal it points into the expression's m_texts, so those
    // strings must stay in place as long as the nodes are used.
    std::string_view s;
};

// One struct serves conditions and operands alike; the type decides which members have a meaning.
// Children are indexes into m_nodes, with -1 for none.
struct FilterExpr::Node {
    enum Type : uint8_t { Or, And, Not, Cmp, Like, IsNull, Field, Lit, Substr } type = Lit;
    enum Op : uint8_t { Eq, Ne, Lt, Gt, Le, Ge };
    uint8_t op = Eq;     // Cmp: the operator; Like, IsNull: 1 = negated
    int a = -1, b = -1;  // operands / children
    int column = -1;     // Field
    TFieldType ftype = ftUnknown;
    StoreKind kind = StoreKind::Bytes;
    Val lit;             // Lit
    int start = 1, len = -1; // Substr: 1-based start, length in characters (-1 = to the end)
};

// Named, not anonymous: the class below holds these types, and a class of its own name must not
// hold types that only this file can name.
namespace filter_expr_parts {

// Being noreturn, it can end a branch of a function that returns a value, as at the end of
// ParsePrimary.
[[noreturn]] void Error(const QString& detail)
{
    throw AppError(QStringLiteral("过滤条件错误：%1").arg(detail));
}

// The default type is End, so a plain Token closes the list.
struct Token {
    enum Type { End, Ident, String, Number, Op, LParen, RParen, Comma } type = End;
    std::string text; // identifier, string contents (quotes undone), number or operator text
    size_t pos = 0;
};

// Bytes from 0x80 up belong to multi-byte UTF-8 characters; accepting them all lets field names be
// written in Chinese, for example. The unsigned parameter matters, as std::isalpha must not get a
// negative value.
bool IsIdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
bool IsIdentChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// Cuts UTF-8 text into tokens that own their text, so the source string may go away afterwards.
// White space only separates tokens.
std::vector<Token> Tokenize(const std::string& s)
{
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = uint8_t(s[i]);
        if (std::isspace(c)) { ++i; continue; }
        Token t;
        t.pos = i;
        if (c == '\'') {
            t.type = Token::String;
            ++i;
            for (;;) {
                if (i >= s.size()) Error(QStringLiteral("字符串缺少结束引号"));
                if (s[i] == '\'') {
                    // A doubled quote stands for one quote inside the string: 'it''s' gives it's.
                    // This must be tested before a quote is taken as the end.
                    if (i + 1 < s.size() && s[i + 1] == '\'') { t.text.push_back('\''); i += 2; continue; }
                    ++i;
                    break;
                }
                t.text.push_back(s[i++]);
            }
        } else if (std::isdigit(c) || ((c == '-' || c == '.') && i + 1 < s.size() && std::isdigit(uint8_t(s[i + 1])))) {
            t.type = Token::Number;
            // Takes any run of digits and points, so "1.2.3" becomes one token here and is refused
            // later, when ParseOperand converts it.
            size_t j = i + 1;
            while (j < s.size() && (std::isdigit(uint8_t(s[j])) || s[j] == '.')) ++j;
            t.text = s.substr(i, j - i);
            i = j;
        } else if (IsIdentStart(c)) {
            t.type = Token::Ident;
            size_t j = i + 1;
            while (j < s.size() && IsIdentChar(uint8_t(s[j]))) ++j;
            t.text = s.substr(i, j - i);
            i = j;
        } else if (c == '(') { t.type = Token::LParen; ++i; }
        else if (c == ')') { t.type = Token::RParen; ++i; }
        else if (c == ',') { t.type = Token::Comma; ++i; }
        else if (c == '=' ) { t.type = Token::Op; t.text = std::string(1, '='); ++i; }
        else if (c == '<' || c == '>' || c == '!') {
            t.type = Token::Op;
            t.text = std::string(1, char(c));
            ++i;
            // Joins a second character to give <=, >=, != and <>. A lone "!" is no operator and is
            // refused on the next line.
            if (i < s.size() && (s[i] == '=' || (c == '<' && s[i] == '>'))) t.text.push_back(s[i++]);
            if (t.text == "!") Error(QStringLiteral("无法识别的符号“!”"));
        } else {
            Error(QStringLiteral("无法识别的符号“%1”").arg(QString::fromUtf8(s.substr(i, 1).c_str())));
        }
        out.push_back(std::move(t));
    }
    // The closing End token lets the parser look at the current token without a bounds check; it
    // takes tokens only after seeing that they are of another type.
    Token end;
    end.pos = s.size();
    out.push_back(end);
    return out;
}

// Keywords arrive as ordinary identifiers and are told apart here. A quoted 'and' is a String
// token and so never counts as a keyword.
bool KeywordIs(const Token& t, const char* word)
{
    return t.type == Token::Ident && t.text.size() == std::strlen(word) &&
           QByteArray::fromStdString(t.text).compare(word, Qt::CaseInsensitive) == 0;
}

// Steps over one UTF-8 character by skipping its continuation bytes (10xxxxxx). Needs i <
// s.size(); the result is at most s.size().
size_t NextChar(std::string_view s, size_t i)
{
    ++i;
    while (i < s.size() && (uint8_t(s[i]) & 0xc0) == 0x80) ++i;
    return i;
}

// Folds ASCII letters only. Bytes of multi-byte characters pass unchanged, so folding never alters
// a length or breaks a character.
inline uint8_t Fold(uint8_t c, bool ci) { return ci && c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// Matches without recursion by remembering only the last %. With "aab" and "%ab", the a matches, b
// fails against the second a, so the % swallows one character more and the match restarts at index
// 1, where "ab" fits. Going back to earlier % signs is not needed, since the last one can absorb
// whatever they could.
bool LikeMatch(std::string_view s, std::string_view p, bool ci)
{
    size_t si = 0, pi = 0, starP = std::string_view::npos, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p[pi] == '%') { starP = ++pi; starS = si; continue; }
        // The _ stands for one whole character, not one byte, so the text moves by NextChar while
        // the pattern moves by one.
        if (pi < p.size() && p[pi] == '_') { si = NextChar(s, si); ++pi; continue; }
        if (pi < p.size() && Fold(uint8_t(p[pi]), ci) == Fold(uint8_t(s[si]), ci)) { ++pi; ++si; continue; }
        if (starP != std::string_view::npos) { starS = NextChar(s, starS); si = starS; pi = starP; continue; }
        return false;
    }
    while (pi < p.size() && p[pi] == '%') ++pi;
    return pi == p.size();
}

// Orders by unsigned byte value, and a prefix comes before the longer text: "ab" < "abc". Folding
// goes to upper case, which also affects order: "_" comes before "a" when case counts but after it
// when case is ignored.
int CompareBytes(std::string_view a, std::string_view b, bool ci)
{
    const size_t n = std::min(a.size(), b.size());
    if (!ci) {
        const int r = std::memcmp(a.data(), b.data(), n);
        if (r) return r < 0 ? -1 : 1;
    } else {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t x = Fold(uint8_t(a[i]), true), y = Fold(uint8_t(b[i]), true);
            if (x != y) return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace filter_expr_parts

using namespace filter_expr_parts;

// Each Parse method starts at the current token, leaves m_pos behind what it used and returns the
// index of the node it built. Precedence follows from the call order ParseOr, ParseAnd, ParseNot,
// ParsePrimary: "a=1 OR b=2 AND c=3" groups as a=1 OR (b=2 AND c=3).
class FilterParser {
public:
    using Node = FilterExpr::Node;
    using Val = FilterExpr::Val;

    // The text is cut up here, so a bad symbol is reported before any field is resolved. The
    // resolver is held by reference and must outlive the parser.
    FilterParser(FilterExpr& expr, const FilterExpr::Resolver& resolve, const std::string& text)
        : m_e(expr), m_resolve(resolve), m_tokens(Tokenize(text)) {}

    // Input left after a complete condition is an error, not ignored: in "a=1 b=2" parsing stops
    // at b.
    int Parse()
    {
        const int root = ParseOr();
        if (Cur().type != Token::End) Error(QStringLiteral("多余的内容“%1”").arg(QString::fromStdString(Cur().text)));
        return root;
    }

private:
    const Token& Cur() const { return m_tokens[m_pos]; }
    const Token& Take() { return m_tokens[m_pos++]; }
    void Expect(Token::Type type, const char* what)
    {
        if (Cur().type != type) Error(QStringLiteral("缺少%1").arg(QString::fromUtf8(what)));
        ++m_pos;
    }

    // Children are added before their parent, so a node's child indexes are always smaller than
    // its own.
    int Add(const Node& n)
    {
        // Evaluation recurses over the tree; a bound keeps hostile texts from exhausting the stack.
        if (m_e.m_nodes.size() >= 4096) Error(QStringLiteral("条件过长"));
        m_e.m_nodes.push_back(n);
        return int(m_e.m_nodes.size() - 1);
    }
    int Binary(Node::Type type, int a, int b)
    {
        Node n;
        n.type = type;
        n.a = a;
        n.b = b;
        return Add(n);
    }

    int ParseOr()
    {
        int left = ParseAnd();
        while (KeywordIs(Cur(), "OR")) { ++m_pos; left = Binary(Node::Or, left, ParseAnd()); }
        return left;
    }
    int ParseAnd()
    {
        int left = ParseNot();
        while (KeywordIs(Cur(), "AND")) { ++m_pos; left = Binary(Node::And, left, ParseNot()); }
        return left;
    }
    int ParseNot()
    {
        // Nested parentheses and repeated NOT both pass through here, so one counter limits both.
        // Conditions side by side do not add up, since the count drops again on the way out.
        if (++m_depth > 256) Error(QStringLiteral("嵌套过深"));
        int node;
        if (KeywordIs(Cur(), "NOT")) { ++m_pos; node = Binary(Node::Not, ParseNot(), -1); }
        else node = ParsePrimary();
        --m_depth;
        return node;
    }
    // Parentheses group conditions, not values: "(a) = 1" fails because a alone is no condition.
    // For the same reason a boolean field must be compared, as in f = 1 or f = 'true'.
    int ParsePrimary()
    {
        if (Cur().type == Token::LParen) {
            ++m_pos;
            const int inner = ParseOr();
            Expect(Token::RParen, "右括号");
            return inner;
        }
        const int lhs = ParseOperand();
        if (Cur().type == Token::Op) {
            const std::string op = Take().text;
            Node n;
            n.type = Node::Cmp;
            // The tokenizer yields only seven operators, so what remains for the last branch is
            // >=.
            n.op = op == "=" ? Node::Eq : op == "<>" || op == "!=" ? Node::Ne : op == "<" ? Node::Lt
                 : op == ">" ? Node::Gt : op == "<=" ? Node::Le : Node::Ge;
            if (KeywordIs(Cur(), "NULL")) { // "f = NULL" reads as "f IS NULL"
                ++m_pos;
                if (n.op != Node::Eq && n.op != Node::Ne) Error(QStringLiteral("NULL 只能用 = 或 <> 比较"));
                return NullTest(lhs, n.op == Node::Ne);
            }
            n.a = lhs;
            n.b = ParseOperand();
            // Must run after both operands exist and before evaluation, which compares kinds as
            // they stand and converts no text.
            Coerce(n.a, n.b);
            return Add(n);
        }
        if (KeywordIs(Cur(), "IS")) {
            ++m_pos;
            bool negate = false;
            if (KeywordIs(Cur(), "NOT")) { ++m_pos; negate = true; }
            if (!KeywordIs(Cur(), "NULL")) Error(QStringLiteral("IS 之后应为 NULL"));
            ++m_pos;
            return NullTest(lhs, negate);
        }
        bool negate = false;
        if (KeywordIs(Cur(), "NOT")) { ++m_pos; negate = true; }
        if (KeywordIs(Cur(), "LIKE")) {
            ++m_pos;
            if (Cur().type != Token::String) Error(QStringLiteral("LIKE 之后应为字符串"));
            if (!IsText(lhs)) Error(QStringLiteral("LIKE 只能用于文本"));
            Node n;
            n.type = Node::Like;
            n.op = negate ? 1 : 0;
            n.a = lhs;
            n.b = StringLiteral(Take().text);
            return Add(n);
        }
        Error(QStringLiteral("条件不完整"));
    }

    // Also serves "= NULL" and "<> NULL". A literal is never null, so testing one is refused.
    int NullTest(int operand, bool negate)
    {
        if (m_e.m_nodes[size_t(operand)].type == Node::Lit) Error(QStringLiteral("IS NULL 之前应为字段"));
        Node n;
        n.type = Node::IsNull;
        n.op = negate ? 1 : 0;
        n.a = operand;
        return Add(n);
    }

    int StringLiteral(const std::string& text)
    {
        // The token's text dies with the parser, so the expression keeps its own copy and the node
        // views that copy.
        m_e.m_texts.push_back(text);
        Node n;
        n.type = Node::Lit;
        n.lit.kind = Val::Str;
        n.lit.s = m_e.m_texts.back();
        return Add(n);
    }

    int ParseOperand()
    {
        const Token& t = Cur();
        if (t.type == Token::String) return StringLiteral(Take().text);
        if (t.type == Token::Number) {
            const std::string text = Take().text;
            const int node = StringLiteral(text); // keeps the text for comparisons with text fields
            Val& v = m_e.m_nodes[size_t(node)].lit;
            bool ok = false;
            const QString q = QString::fromStdString(text);
            // An integer too large for 64 bits leaves ok false and falls through to the double
            // conversion: 9223372036854775808 becomes a Float.
            if (text.find('.') == std::string::npos) {
                v.i = q.toLongLong(&ok);
                v.kind = Val::Int;
            }
            if (!ok) {
                v.f = QLocale::c().toDouble(q, &ok);
                v.kind = Val::Float;
            }
            if (!ok) Error(QStringLiteral("无效的数字“%1”").arg(q));
            return node;
        }
        if (t.type != Token::Ident) Error(QStringLiteral("缺少字段或值"));
        // Only a following parenthesis makes this the function, so a field named SUBSTRING stays
        // usable. Looking one token ahead is within bounds because End comes after any identifier.
        if (KeywordIs(t, "SUBSTRING") && m_tokens[m_pos + 1].type == Token::LParen) {
            m_pos += 2;
            Node n;
            n.type = Node::Substr;
            n.a = ParseOperand();
            if (!IsText(n.a)) Error(QStringLiteral("SUBSTRING 只能用于文本字段"));
            Expect(Token::Comma, "逗号");
            n.start = SmallInt();
            if (Cur().type == Token::Comma) {
                ++m_pos;
                n.len = SmallInt();
            }
            Expect(Token::RParen, "右括号");
            return Add(n);
        }
        // These words are reserved: one found where a value belongs is reported as misplaced
        // instead of being looked up as a field.
        for (const char* kw : {"AND", "OR", "NOT", "LIKE", "IS", "NULL"})
            if (KeywordIs(t, kw)) Error(QStringLiteral("“%1”的位置不对").arg(QString::fromStdString(t.text)));
        const QString name = QString::fromStdString(Take().text);
        FilterExpr::FieldInfo info;
        if (!m_resolve(name, info)) Error(QStringLiteral("字段“%1”不存在").arg(name));
        Node n;
        n.type = Node::Field;
        n.column = info.column;
        n.ftype = info.type;
        n.kind = StoreKindOf(info.type);
        return Add(n);
    }

    int SmallInt()
    {
        if (Cur().type != Token::Number) Error(QStringLiteral("SUBSTRING 的位置和长度应为整数"));
        bool ok = false;
        const int v = QString::fromStdString(Take().text).toInt(&ok);
        if (!ok || v < 0) Error(QStringLiteral("SUBSTRING 的位置和长度应为非负整数"));
        return v;
    }

    // A number literal does not count as text although it keeps its written form, because its kind
    // is Int or Float by now.
    bool IsText(int node) const
    {
        const Node& n = m_e.m_nodes[size_t(node)];
        return n.type == Node::Substr || (n.type == Node::Field && n.kind == StoreKind::Bytes) ||
               (n.type == Node::Lit && n.lit.kind == Val::Str);
    }

    // Gives a literal the type of the field it is compared with; rejects comparisons that could
    // never be meaningful (text field with a numeric field).
    void Coerce(int a, int b)
    {
        Node& x = m_e.m_nodes[size_t(a)];
        Node& y = m_e.m_nodes[size_t(b)];
        if (x.type == Node::Lit && y.type != Node::Lit) { CoerceLiteral(x, y); return; }
        if (y.type == Node::Lit && x.type != Node::Lit) { CoerceLiteral(y, x); return; }
        // Two literals stay as written; if one is text and the other a number, EvalBool finds the
        // comparison false.
        if (x.type == Node::Lit) return;
        if (IsText(a) != IsText(b)) Error(QStringLiteral("文本不能与数值比较"));
    }

    void CoerceLiteral(Node& lit, const Node& other)
    {
        Val& v = lit.lit;
        const std::string text(v.s); // text form of the token
        const QString q = QString::fromStdString(text).trimmed();
        if (other.type == Node::Substr || (other.type == Node::Field && other.kind == StoreKind::Bytes)) {
            // The view still holds the untrimmed written form, so a text field compared with 007
            // matches "007" and not "7".
            v.kind = Val::Str; // numbers compare with text by their written form
            return;
        }
        // Decided by the field type, as StoreKind has no date kind of its own. Dates compare as
        // day numbers, so a plain number is accepted as a day count too.
        if (IsDateTimeType(other.ftype)) {
            if (v.kind == Val::Str) {
                TDateTime t;
                if (!TDateTime::TryParse(q, t)) Error(QStringLiteral("“%1”不是有效的日期").arg(q));
                v.f = t.Value();
            } else if (v.kind == Val::Int) {
                v.f = double(v.i);
            }
            v.kind = Val::Float;
            return;
        }
        if (other.kind == StoreKind::Bool) {
            if (v.kind == Val::Str) {
                if (q.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || q == QLatin1String("1")) v.i = 1;
                else if (q.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || q == QLatin1String("0")) v.i = 0;
                else Error(QStringLiteral("“%1”不是有效的布尔值").arg(q));
            } else {
                // Any number but zero counts as true, so 2 and 0.5 both become 1, the form in
                // which booleans are compared.
                v.i = v.kind == Val::Int ? (v.i != 0) : (v.f != 0);
            }
            v.kind = Val::Bool;
            return;
        }
        // Quoted numbers work for numeric fields: '12' becomes Int 12 and '12.5' Float 12.5.
        // Unquoted ones keep the kind they were parsed with.
        if (v.kind == Val::Str) { // numeric field
            bool ok = false;
            const qint64 n = q.toLongLong(&ok);
            if (ok) { v.kind = Val::Int; v.i = n; return; }
            const double d = QLocale::c().toDouble(q, &ok);
            if (!ok) Error(QStringLiteral("“%1”不是有效的数字").arg(q));
            v.kind = Val::Float;
            v.f = d;
        }
    }

    FilterExpr& m_e;
    const FilterExpr::Resolver& m_resolve;
    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    int m_depth = 0;
};

// Defined here because Node is complete only in this file, and building or destroying the node
// list needs its definition.
FilterExpr::FilterExpr() = default;
FilterExpr::~FilterExpr() = default;

// An error leaves by exception before the return, so a caller never gets a half-built expression.
// The caseInsensitive flag is stored for evaluation and does not reach the resolver.
std::unique_ptr<FilterExpr> FilterExpr::Compile(const QString& text, const Resolver& resolve, bool caseInsensitive)
{
    auto expr = std::make_unique<FilterExpr>();
    expr->m_caseInsensitive = caseInsensitive;
    FilterParser parser(*expr, resolve, text.toStdString());
    expr->m_root = parser.Parse();
    return expr;
}

// Gives the value of a literal, field or SUBSTRING node for one record; a null field gives kind
// Null. Text comes back as a view, so use it before the record changes.
FilterExpr::Val FilterExpr::EvalOperand(int index, const RecordStore& store, uint32_t rec) const
{
    const Node& n = m_nodes[size_t(index)];
    Val v;
    switch (n.type) {
    case Node::Lit:
        return n.lit;
    case Node::Field:
        if (store.IsNull(rec, n.column)) return v;
        switch (n.kind) {
        case StoreKind::Bytes: v.kind = Val::Str; v.s = store.Bytes(rec, n.column); break;
        case StoreKind::Int32: case StoreKind::Int64: v.kind = Val::Int; v.i = store.Int(rec, n.column); break;
        case StoreKind::Bool: v.kind = Val::Bool; v.i = store.Int(rec, n.column); break;
        case StoreKind::Float64: v.kind = Val::Float; v.f = store.Float(rec, n.column); break;
        }
        return v;
    case Node::Substr: {
        v = EvalOperand(n.a, store, rec);
        if (v.kind != Val::Str) return v;
        const std::string_view s = v.s;
        size_t from = 0;
        // Counts characters from 1: SUBSTRING(f, 2, 3) on "abcdef" moves from to 1 and to to 4,
        // giving "bcd". A start of 0 acts like 1, and a start past the end gives an empty text,
        // not null.
        for (int k = 1; k < n.start && from < s.size(); ++k) from = NextChar(s, from);
        size_t to = from;
        if (n.len < 0) to = s.size();
        else for (int k = 0; k < n.len && to < s.size(); ++k) to = NextChar(s, to);
        v.s = s.substr(from, to - from);
        return v;
    }
    default:
        return v;
    }
}

// Logic has two values, not SQL's three: a comparison with null is simply false. For a null f, "f
// <> 1" is therefore false, yet "NOT (f = 1)" is true.
bool FilterExpr::EvalBool(int index, const RecordStore& store, uint32_t rec) const
{
    const Node& n = m_nodes[size_t(index)];
    switch (n.type) {
    case Node::Or: return EvalBool(n.a, store, rec) || EvalBool(n.b, store, rec);
    case Node::And: return EvalBool(n.a, store, rec) && EvalBool(n.b, store, rec);
    case Node::Not: return !EvalBool(n.a, store, rec);
    case Node::IsNull: return (EvalOperand(n.a, store, rec).kind == Val::Null) != (n.op == 1);
    case Node::Like: {
        const Val v = EvalOperand(n.a, store, rec);
        // A null text matches neither LIKE nor NOT LIKE, so this return comes before the negation
        // is applied.
        if (v.kind != Val::Str) return false;
        return LikeMatch(v.s, m_nodes[size_t(n.b)].lit.s, m_caseInsensitive) != (n.op == 1);
    }
    case Node::Cmp: {
        const Val x = EvalOperand(n.a, store, rec);
        const Val y = EvalOperand(n.b, store, rec);
        if (x.kind == Val::Null || y.kind == Val::Null) return false;
        int c;
        if (x.kind == Val::Str || y.kind == Val::Str) {
            // Reached with different kinds only for two literals such as '1' = 1; the result is
            // false for every operator, <> included.
            if (x.kind != y.kind) return false;
            c = CompareBytes(x.s, y.s, m_caseInsensitive);
        } else if (x.kind != Val::Float && y.kind != Val::Float) {
            // Int and Bool both live in i, so a boolean field compares with an integer field as 0
            // or 1, and large integers are not rounded through double.
            c = x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
        } else {
            const double a = x.kind == Val::Float ? x.f : double(x.i);
            const double b = y.kind == Val::Float ? y.f : double(y.i);
            c = a < b ? -1 : (a > b ? 1 : 0);
        }
        switch (n.op) {
        case Node::Eq: return c == 0;
        case Node::Ne: return c != 0;
        case Node::Lt: return c < 0;
        case Node::Gt: return c > 0;
        case Node::Le: return c <= 0;
        default: return c >= 0;
        }
    }
    // Operand nodes are no conditions; the parser never makes one the root or a child of AND, OR
    // or NOT.
    default:
        return false;
    }
}
