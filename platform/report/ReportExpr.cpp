/*
 * Compiles the expressions written in report templates into node trees and evaluates them, and
 * also turns values, numbers and dates into printed text. TExprParser reads one token ahead and
 * builds the tree by recursive descent, noting in the TReportExpr under construction its
 * aggregates and its use of TotalPages. Evaluation walks the tree with a TExprContext that
 * supplies data sets, variables, page numbers and line number, so one compiled tree serves many
 * rows. TReportText splits a text into literals and bracketed expressions and joins their results.
 * Aggregates must be fed through Accumulate beforehand, since evaluating one just reads its
 * running state. Bad syntax and unusable values raise AppError.
 */
#include "platform/report/ReportExpr.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DateTime.h"
#include "platform/report/ReportDataSets.h"

#include <algorithm>
#include <cmath>

// Named, not anonymous: the parser class below holds these types, and a class of its own name
// must not hold types that only this file can name.
namespace report_expr_parts {

// ---------------------------------------------------------------- values

bool IsNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Bool counts as a number, so True compares equal to 1 and can be added up. A text of digits does
// not count; callers that accept one use ParseNumber.
bool IsNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Decides whether arithmetic may hand back a whole number instead of a double. Bool is included,
// so True + 1 gives the integer 2.
bool IsInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// A bare QTime is not a date here, so ToNumber raises an error for one.
bool IsDate(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

bool IsText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

bool ParseNumber(const QString& text, double& out)
{
    bool ok = false;
    out = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(out);
}

// A date read from a value: dates, date-times and their usual texts.
bool ReadDateTime(const QVariant& v, QDateTime& out)
{
    // A plain date becomes midnight of that day, so it compares equal to a date-time at 00:00.
    if (v.typeId() == QMetaType::QDate) {
        out = QDateTime(v.toDate(), QTime(0, 0));
        return v.toDate().isValid();
    }
    if (v.typeId() == QMetaType::QDateTime) {
        out = v.toDateTime();
        return out.isValid();
    }
    if (!IsText(v)) return false;
    const QString text = v.toString().trimmed();
    // Eight digits are read as yyyyMMdd before the general parser is tried: '20240315' is 15 March
    // 2024. Eight digits that form no valid date are refused here and do not reach TryParse.
    if (text.size() == 8 && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); })) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        out = QDateTime(d, QTime(0, 0));
        return d.isValid();
    }
    TDateTime t;
    if (!TDateTime::TryParse(text, t)) return false;
    out = t.ToDateTime();
    return out.isValid();
}

// Null and blank text count as 0, dates become their TDateTime value, and numeric text is parsed.
// Other text, such as '12abc', raises AppError instead of passing as zero.
double ToNumber(const QVariant& v)
{
    if (IsNull(v)) return 0;
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1 : 0;
    if (IsNumber(v)) return v.toDouble();
    if (IsDate(v)) return TDateTime::FromDateTime(v.toDateTime()).Value();
    if (IsText(v)) {
        if (v.toString().trimmed().isEmpty()) return 0;
        double d = 0;
        if (ParseNumber(v.toString(), d)) return d;
    }
    throw AppError(QStringLiteral("表达式错误：“%1”不是数值").arg(ReportValueText(v)));
}

// Integers skip the trip through double, which would lose digits above 2^53. Other values are cut
// towards zero: 2.9 gives 2 and -2.9 gives -2. The 9.0e18 limit sits just inside the qint64 range,
// because converting a larger double would be undefined.
qint64 ToInteger(const QVariant& v)
{
    if (IsInteger(v)) return v.toLongLong();
    const double d = ToNumber(v);
    if (std::fabs(d) > 9.0e18) throw AppError(QStringLiteral("表达式错误：数值超出范围"));
    return qint64(std::trunc(d));
}

// Null and blank text are false, and numeric text is true when it is not zero. A date, or a text
// such as 'yes', has no logical reading and raises AppError.
bool ToBool(const QVariant& v)
{
    if (IsNull(v)) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (IsNumber(v)) return v.toDouble() != 0;
    if (IsText(v)) {
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t.isEmpty()) return false;
        double d = 0;
        if (ParseNumber(t, d)) return d != 0;
    }
    throw AppError(QStringLiteral("表达式错误：“%1”不是逻辑值").arg(ReportValueText(v)));
}

// Arithmetic runs in double; this turns the result back into qint64 when both operands were whole.
// A result too large for qint64 stays a double instead of wrapping round.
QVariant NumberResult(double d, bool integral)
{
    if (integral && std::fabs(d) < 9.0e18) return QVariant(qint64(d));
    return QVariant(d);
}

// -1, 0, 1
int Compare(const QVariant& a, const QVariant& b)
{
    // Two nulls are equal. Against a number, null counts as 0; against a text or date it ends up
    // in the text comparison below as an empty string, so null = '' holds.
    const bool an = IsNull(a), bn = IsNull(b);
    if (an && bn) return 0;
    double x = 0, y = 0;
    if ((IsNumber(a) || an) && (IsNumber(b) || bn)) {
        x = ToNumber(a);
        y = ToNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A numeric text next to a number is compared by value, so 10 < '9' is false. Between two
    // texts the characters decide, so '10' < '9' is true.
    if (IsNumber(a) && IsText(b) && ParseNumber(b.toString(), y)) {
        x = ToNumber(a);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (IsText(a) && IsNumber(b) && ParseNumber(a.toString(), x)) {
        y = ToNumber(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    QDateTime da, db;
    // One real date is enough for a date comparison, provided the other side can be read as a
    // date: a date field equals '20240315' on that day. If it cannot, both sides are compared as
    // printed text.
    if ((IsDate(a) || IsDate(b)) && ReadDateTime(a, da) && ReadDateTime(b, db))
        return da < db ? -1 : (da > db ? 1 : 0);
    // The last resort is a case-sensitive comparison of the printed forms, so this function gives
    // an answer for mixed types instead of raising an error.
    const int c = ReportValueText(a).compare(ReportValueText(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---------------------------------------------------------------- tokens

enum class Tok { End, Number, String, Ident, LParen, RParen, Comma, Dot, Op };

// Which member is filled depends on kind: number for Number, text for Ident, Op and String. pos is
// where the token starts after leading spaces, and error messages quote the source from there.
struct Token {
    Tok kind = Tok::End;
    QString text; // identifier, operator, string value
    QVariant number;
    int pos = 0;
};

} // namespace report_expr_parts

// ---------------------------------------------------------------- nodes

class TExprNode {
public:
    // Nodes are owned and deleted through pointers to this base class, so the destructor has to be
    // virtual.
    virtual ~TExprNode() = default;
    // Const, because the same tree is evaluated again for each row. Whatever a node remembers
    // between calls must not change its result, as with the field cache; aggregates change through
    // Accumulate instead.
    virtual QVariant Eval(const TExprContext& c) const = 0;
};

namespace report_expr_parts {

using NodePtr = std::unique_ptr<TExprNode>;

// Holds literals, True and False, and also a data set name standing alone, which is kept as text
// for functions such as FieldByName.
class ConstNode : public TExprNode {
public:
    explicit ConstNode(QVariant v) : m_value(std::move(v)) {}
    QVariant Eval(const TExprContext&) const override { return m_value; }

private:
    QVariant m_value;
};

// Reads a field from the current row of a slot. The slot is fixed when the expression is compiled,
// but the field name is looked up during evaluation, so a misspelt field is reported only then.
class FieldNode : public TExprNode {
public:
    FieldNode(int slot, QString name) : m_slot(slot), m_name(std::move(name)) {}
    QVariant Eval(const TExprContext& c) const override
    {
        TClientDataSet* ds = c.DataSet(m_slot);
        // This test comes before the field lookup, so a closed or absent data set, or a blank
        // context, gives null and raises no missing-field error.
        if (!ds || !ds->Active() || c.Blank()) return QVariant();
        TField* f = Find(ds);
        if (!f)
            throw AppError(QStringLiteral("报表引用的字段不存在：%1.%2").arg(TReportDataSets::SlotName(m_slot), m_name));
        // Checked after the lookup on purpose of order: a wrong field name is reported even when
        // the data set has no rows.
        if (ds->IsEmpty()) return QVariant();
        return f->Value();
    }

private:
    TField* Find(TClientDataSet* ds) const
    {
        // The position found last time is checked by name, so a changed structure is never misread.
        if (m_cachedSet == ds && m_cachedIndex < ds->FieldCount()) {
            TField* f = ds->Fields(m_cachedIndex);
            if (f->FieldName().compare(m_name, Qt::CaseInsensitive) == 0) return f;
        }
        // Slow path for the first call, a different data set or a changed structure. The cache is
        // refreshed only when the field is found, so a miss is looked up again next time.
        TField* f = ds->FindField(m_name);
        if (f) {
            m_cachedSet = ds;
            m_cachedIndex = f->Index();
        }
        return f;
    }

    int m_slot;
    QString m_name;
    // Mutable because Eval is const. Evaluation therefore writes to the node, so one compiled
    // expression must not be evaluated from two threads at once.
    mutable TClientDataSet* m_cachedSet = nullptr;
    mutable int m_cachedIndex = 0;
};

// Stands for an identifier that the parser did not recognise as a slot or reserved word. The
// context resolves it at each evaluation, so an unknown name is not an error at compile time.
class VariableNode : public TExprNode {
public:
    explicit VariableNode(QString name) : m_name(std::move(name)) {}
    QVariant Eval(const TExprContext& c) const override { return c.Variable(m_name); }

private:
    QString m_name;
};

enum class Builtin { Page, TotalPages, Date, Line };

// Page, total and line numbers are returned as qint64, so arithmetic on them stays whole and
// prints without decimals.
class BuiltinNode : public TExprNode {
public:
    explicit BuiltinNode(Builtin b) : m_b(b) {}
    QVariant Eval(const TExprContext& c) const override
    {
        switch (m_b) {
        case Builtin::Page: return QVariant(qint64(c.Page()));
        case Builtin::TotalPages: return QVariant(qint64(c.TotalPages()));
        case Builtin::Date: return QVariant(c.Today());
        case Builtin::Line: return QVariant(qint64(c.Line()));
        }
        return QVariant();
    }

private:
    Builtin m_b;
};

// The operator is '!' for the word not and '-' for negation. Not treats null as false and so gives
// true, while the negative of null stays null.
class UnaryNode : public TExprNode {
public:
    UnaryNode(QChar op, NodePtr a) : m_op(op), m_a(std::move(a)) {}
    QVariant Eval(const TExprContext& c) const override
    {
        const QVariant v = m_a->Eval(c);
        if (m_op == QLatin1Char('!')) return !ToBool(v);
        if (IsNull(v)) return QVariant();
        // A negated integer stays an integer, but a numeric text such as '5' becomes the double
        // -5.
        return NumberResult(-ToNumber(v), IsInteger(v));
    }

private:
    QChar m_op;
    NodePtr m_a;
};

enum class BinOp { Add, Sub, Mul, Div, IntDiv, Mod, Eq, Ne, Lt, Gt, Le, Ge, And, Or };

class BinaryNode : public TExprNode {
public:
    BinaryNode(BinOp op, NodePtr a, NodePtr b) : m_op(op), m_a(std::move(a)), m_b(std::move(b)) {}
    QVariant Eval(const TExprContext& c) const override
    {
        // The right side is evaluated only if the left has not settled the result, so X <> 0 and
        // 10 / X > 2 raises no division error when X is 0. This has to stay ahead of the lines
        // that evaluate both operands.
        if (m_op == BinOp::And) return ToBool(m_a->Eval(c)) && ToBool(m_b->Eval(c));
        if (m_op == BinOp::Or) return ToBool(m_a->Eval(c)) || ToBool(m_b->Eval(c));
        const QVariant a = m_a->Eval(c);
        const QVariant b = m_b->Eval(c);
        switch (m_op) {
        case BinOp::Eq: return Compare(a, b) == 0;
        case BinOp::Ne: return Compare(a, b) != 0;
        case BinOp::Lt: return Compare(a, b) < 0;
        case BinOp::Gt: return Compare(a, b) > 0;
        case BinOp::Le: return Compare(a, b) <= 0;
        case BinOp::Ge: return Compare(a, b) >= 0;
        // A date joins as its printed text, just as a text does, so + does no date arithmetic.
        // Subtraction takes the other path and works on the numeric values of dates.
        case BinOp::Add:
            // A text on either side joins texts: 'No.' + 3 gives 'No.3'; null + null stays null.
            if (IsText(a) || IsText(b) || IsDate(a) || IsDate(b)) return ReportValueText(a) + ReportValueText(b);
            if (IsNull(a) && IsNull(b)) return QVariant();
            return NumberResult(ToNumber(a) + ToNumber(b), Integral(a, b));
        // Unlike addition, subtracting or multiplying two nulls gives 0, since ToNumber reads each
        // null as 0.
        case BinOp::Sub: return NumberResult(ToNumber(a) - ToNumber(b), Integral(a, b));
        case BinOp::Mul: return NumberResult(ToNumber(a) * ToNumber(b), Integral(a, b));
        // The quotient is a double even for whole operands; 6 / 3 still prints as 2 because
        // ReportValueText drops an empty fraction. A null or blank divisor counts as 0 and raises
        // the error.
        case BinOp::Div: {
            const double d = ToNumber(b);
            if (d == 0) throw AppError(QStringLiteral("表达式错误：除数为零"));
            return QVariant(ToNumber(a) / d);
        }
        // Operands are cut to integers first, so 7.9 div 2 is 3, and 5 div 0.5 raises the zero
        // error because the divisor becomes 0. Results follow C++ rounding towards zero: -7 mod 2
        // is -1.
        case BinOp::IntDiv:
        case BinOp::Mod: {
            const qint64 x = ToInteger(a), y = ToInteger(b);
            if (y == 0) throw AppError(QStringLiteral("表达式错误：除数为零"));
            return QVariant(m_op == BinOp::IntDiv ? x / y : x % y);
        }
        default: break;
        }
        return QVariant();
    }

private:
    // Null counts as whole because it is read as 0, so null + 3 is the integer 3. Numeric text
    // does not, so '5' * 2 is a double.
    static bool Integral(const QVariant& a, const QVariant& b)
    {
        return (IsInteger(a) || IsNull(a)) && (IsInteger(b) || IsNull(b));
    }

    BinOp m_op;
    NodePtr m_a, m_b;
};

enum class Fn { IIF, Copy, Trim, Len, Upper, Format, FormatDate, StrToIntDef, FieldCount, FieldByIndex, FieldLabel, FieldByName };

// The parser checks the argument count against this entry, and that check is what lets CallNode
// index its arguments without testing their number.
struct FnInfo {
    const char* name;
    Fn fn;
    int minArgs, maxArgs; // maxArgs -1: any
};

// Names are matched without regard to case. SUM and COUNT are absent because ParseCall handles
// them first. A new function needs an entry here, an Fn value and a case in CallNode::Eval;
// without the case it would evaluate to null.
const FnInfo kFunctions[] = {
    {"IIF", Fn::IIF, 3, 3},
    {"COPY", Fn::Copy, 2, 3},
    {"TRIM", Fn::Trim, 1, 1},
    {"LEN", Fn::Len, 1, 1},
    {"UPPER", Fn::Upper, 1, 1},
    {"FORMAT", Fn::Format, 1, -1},
    {"FORMATDATE", Fn::FormatDate, 2, 2},
    {"STRTOINTDEF", Fn::StrToIntDef, 2, 2},
    {"FIELDCOUNT", Fn::FieldCount, 1, 1},
    {"FIELDBYINDEX", Fn::FieldByIndex, 2, 2},
    {"FIELDLABEL", Fn::FieldLabel, 2, 2},
    {"FIELDBYNAME", Fn::FieldByName, 2, 2},
};

class CallNode : public TExprNode {
public:
    CallNode(Fn fn, std::vector<NodePtr> args) : m_fn(fn), m_args(std::move(args)) {}
    QVariant Eval(const TExprContext& c) const override
    {
        switch (m_fn) {
        case Fn::IIF:
            // Only the chosen branch is evaluated, so IIF(X = 0, 0, 10 / X) does not divide by
            // zero.
            return ToBool(Arg(c, 0)) ? Arg(c, 1) : Arg(c, 2);
        case Fn::Copy: {
            const QString s = ReportValueText(Arg(c, 0));
            // Positions count from 1: Copy('abcdef', 3, 2) gives 'cd'. A start below 1 is moved to
            // 1 without shortening the count, so Copy('abcdef', 0, 2) gives 'ab'. Without a count
            // the rest of the text is taken.
            qint64 start = ToInteger(Arg(c, 1));
            const qint64 count = m_args.size() > 2 ? ToInteger(Arg(c, 2)) : qint64(s.size());
            if (start < 1) start = 1;
            if (count <= 0 || start > s.size()) return QString();
            // Limiting the count to the text length keeps a huge value from overflowing the
            // conversion to int; mid itself stops at the end of the text.
            return s.mid(int(start - 1), int(std::min<qint64>(count, s.size())));
        }
        case Fn::Trim: return ReportValueText(Arg(c, 0)).trimmed();
        case Fn::Len: return QVariant(qint64(ReportValueText(Arg(c, 0)).size()));
        case Fn::Upper: return ReportValueText(Arg(c, 0)).toUpper();
        case Fn::Format: {
            QVariantList values;
            // Argument 0 is the format, so the values to insert start at index 1.
            for (size_t i = 1; i < m_args.size(); ++i) values << m_args[i]->Eval(c);
            return FormatReportText(ReportValueText(Arg(c, 0)), values);
        }
        case Fn::FormatDate: return FormatReportDate(ReportValueText(Arg(c, 0)), Arg(c, 1));
        // The default is evaluated only when the text is not a whole number. Blank text and '12.5'
        // both take the default.
        case Fn::StrToIntDef: {
            bool ok = false;
            const qint64 n = ReportValueText(Arg(c, 0)).trimmed().toLongLong(&ok);
            return ok ? QVariant(n) : QVariant(ToInteger(Arg(c, 1)));
        }
        case Fn::FieldCount: {
            TClientDataSet* ds = DataSetArg(c);
            return QVariant(qint64(ds ? ds->FieldCount() : 0));
        }
        case Fn::FieldByIndex:
        case Fn::FieldLabel: {
            TClientDataSet* ds = DataSetArg(c);
            const qint64 i = ToInteger(Arg(c, 1));
            // Indexes count from 0. An index out of range, or a closed data set, gives null, so a
            // template may ask for more columns than the data has.
            if (!ds || i < 0 || i >= ds->FieldCount()) return QVariant();
            TField* f = ds->Fields(int(i));
            // The label belongs to the structure and not to a row, so it is returned before the
            // blank and empty tests and column titles still print without data.
            if (m_fn == Fn::FieldLabel) return f->DisplayLabel();
            return c.Blank() || ds->IsEmpty() ? QVariant() : f->Value();
        }
        case Fn::FieldByName: {
            TClientDataSet* ds = DataSetArg(c);
            const QString name = ReportValueText(Arg(c, 1));
            TField* f = ds ? ds->FindField(name) : nullptr;
            // An unknown field name gives null here, whereas the slot.field form raises AppError.
            // Use this form for fields that may be absent.
            if (!f || c.Blank() || ds->IsEmpty()) return QVariant();
            return f->Value();
        }
        }
        return QVariant();
    }

private:
    QVariant Arg(const TExprContext& c, size_t i) const { return m_args[i]->Eval(c); }

    // The first argument is evaluated to text and resolved as a slot name; a bare slot name
    // arrives here as the constant the parser made of it. An unknown name raises AppError, while
    // an absent or closed data set returns nullptr, which callers have to check.
    TClientDataSet* DataSetArg(const TExprContext& c) const
    {
        const QString name = ReportValueText(Arg(c, 0));
        const int slot = TReportDataSets::SlotIndex(name);
        if (slot < 0) throw AppError(QStringLiteral("表达式错误：“%1”不是数据集").arg(name));
        TClientDataSet* ds = c.DataSet(slot);
        return ds && ds->Active() ? ds : nullptr;
    }

    Fn m_fn;
    std::vector<NodePtr> m_args;
};

// Sits in the tree as a node and is also listed in the expression as a TReportAggregate. Code
// outside the tree calls Accumulate for each row that counts and Reset to start afresh; Save and
// Restore put back an earlier state. For COUNT, m_expr is null and must not be touched.
class AggregateNode : public TExprNode, public TReportAggregate {
public:
    AggregateNode(bool sum, NodePtr expr, QString band) : m_sum(sum), m_expr(std::move(expr)), m_band(std::move(band)) {}

    QVariant Eval(const TExprContext&) const override
    {
        if (!m_sum) return QVariant(m_state.Count);
        // Whole and fractional values are summed apart, so integers stay exact. After 1, 2 and
        // 0.5, IntSum is 3 and Sum is 0.5, giving 3.5. With whole values alone the result stays an
        // integer.
        if (m_state.Float) return QVariant(m_state.Sum + double(m_state.IntSum));
        return QVariant(m_state.IntSum);
    }
    const QString& BandName() const override { return m_band; }
    void Accumulate(const TExprContext& c) override
    {
        // COUNT counts calls, whatever the fields of the row hold.
        if (!m_sum) {
            ++m_state.Count;
            return;
        }
        const QVariant v = m_expr->Eval(c);
        // Null and blank values are left out of the sum. Other text that is not a number raises
        // AppError through ToNumber below.
        if (IsNull(v) || (IsText(v) && v.toString().trimmed().isEmpty())) return;
        ++m_state.Count;
        // A numeric text is not an integer by type, so '5' goes to the fractional side and makes
        // the whole sum a double.
        if (IsInteger(v)) m_state.IntSum += v.toLongLong();
        else {
            m_state.Float = true;
            m_state.Sum += ToNumber(v);
        }
    }
    void Reset() override { m_state = State(); }
    State Save() const override { return m_state; }
    void Restore(const State& s) override { m_state = s; }

private:
    bool m_sum;
    NodePtr m_expr;
    QString m_band;
    State m_state;
};

} // namespace report_expr_parts

using namespace report_expr_parts;

// ---------------------------------------------------------------- parser

class TExprParser {
public:
    // Keeps references to both arguments, so the text and the TReportExpr must outlive the parser.
    // The latter receives the aggregate list and the TotalPages flag while parsing runs.
    TExprParser(const QString& text, TReportExpr& out) : m_text(text), m_out(out) {}

    // Loads the first token before descending, since the Parse methods expect the current token to
    // be ready in m_tok. Anything left over, as in '1 2', is an error.
    NodePtr ParseAll()
    {
        Advance();
        NodePtr n = ParseOr();
        if (m_tok.kind != Tok::End) Fail(QStringLiteral("多余的内容“%1”").arg(m_text.mid(m_tok.pos)));
        return n;
    }

private:
    // The noreturn mark matters: ParsePrimary and ParseCall rely on it to go no further after an
    // error.
    [[noreturn]] void Fail(const QString& what) const
    {
        throw AppError(QStringLiteral("表达式错误：%1（%2）").arg(what, m_text));
    }

    // Replaces m_tok with the next token. At the end of the text it yields End, and further calls
    // keep yielding End.
    void Advance()
    {
        const int n = int(m_text.size());
        while (m_pos < n && m_text[m_pos].isSpace()) ++m_pos;
        m_tok = Token();
        m_tok.pos = m_pos;
        if (m_pos >= n) return;
        const QChar ch = m_text[m_pos];
        // A number has to start with a digit and carries no sign or exponent; '-5' is an operator
        // followed by a number, and '.5' starts with a Dot.
        if (ch.isDigit()) {
            int e = m_pos;
            while (e < n && m_text[e].isDigit()) ++e;
            bool isFloat = false;
            // The point belongs to the number only if a digit follows, so '1.' is read as a number
            // and then a Dot.
            if (e + 1 < n && m_text[e] == QLatin1Char('.') && m_text[e + 1].isDigit()) {
                isFloat = true;
                ++e;
                while (e < n && m_text[e].isDigit()) ++e;
            }
            const QString digits = m_text.mid(m_pos, e - m_pos);
            m_tok.kind = Tok::Number;
            bool ok = false;
            if (!isFloat) {
                const qint64 v = digits.toLongLong(&ok);
                // A run of digits too long for qint64 becomes a double instead of failing.
                m_tok.number = ok ? QVariant(v) : QVariant(digits.toDouble());
            } else {
                m_tok.number = QVariant(digits.toDouble());
            }
            m_pos = e;
            return;
        }
        if (ch == QLatin1Char('\'')) {
            QString s;
            int i = m_pos + 1;
            for (;;) {
                if (i >= n) Fail(QStringLiteral("文字缺少结尾的单引号"));
                // A doubled quote stands for one quote inside the text: 'it''s' gives it's. A
                // single one ends it.
                if (m_text[i] == QLatin1Char('\'')) {
                    if (i + 1 < n && m_text[i + 1] == QLatin1Char('\'')) {
                        s += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += m_text[i++];
            }
            m_tok.kind = Tok::String;
            m_tok.text = s;
            m_pos = i;
            return;
        }
        // isLetter covers all Unicode letters, so Chinese field and band names need no quoting.
        // Words such as and, or and div are also Ident tokens; the Parse methods tell them apart
        // by position.
        if (ch.isLetter() || ch == QLatin1Char('_')) {
            int e = m_pos;
            while (e < n && (m_text[e].isLetterOrNumber() || m_text[e] == QLatin1Char('_'))) ++e;
            m_tok.kind = Tok::Ident;
            m_tok.text = m_text.mid(m_pos, e - m_pos);
            m_pos = e;
            return;
        }
        // The character is consumed before the switch, so the '<' and '>' cases can look at m_pos
        // for the second character of '<=', '>=' or '<>'.
        ++m_pos;
        switch (ch.unicode()) {
        case '(': m_tok.kind = Tok::LParen; return;
        case ')': m_tok.kind = Tok::RParen; return;
        case ',': m_tok.kind = Tok::Comma; return;
        case '.': m_tok.kind = Tok::Dot; return;
        case '+': case '-': case '*': case '/': case '=':
            m_tok.kind = Tok::Op;
            m_tok.text = ch;
            return;
        case '<':
        case '>':
            m_tok.kind = Tok::Op;
            m_tok.text = ch;
            if (m_pos < n && (m_text[m_pos] == QLatin1Char('=') || (ch == QLatin1Char('<') && m_text[m_pos] == QLatin1Char('>'))))
                m_tok.text += m_text[m_pos++];
            return;
        default:
            Fail(QStringLiteral("无法识别的字符“%1”").arg(ch));
        }
    }

    bool IsWord(const char* word) const
    {
        return m_tok.kind == Tok::Ident && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsOp(const char* op) const { return m_tok.kind == Tok::Op && m_tok.text == QLatin1String(op); }

    void Expect(Tok kind, const char* what)
    {
        if (m_tok.kind != kind) Fail(QStringLiteral("缺少“%1”").arg(QLatin1String(what)));
        Advance();
    }

    // Lowest level of precedence. From loosest to tightest the order is or, and, not, comparison,
    // + and -, * / div mod, then signs. Each method parses its operands with the next tighter one.
    NodePtr ParseOr()
    {
        NodePtr a = ParseAnd();
        while (IsWord("or")) {
            Advance();
            a = std::make_unique<BinaryNode>(BinOp::Or, std::move(a), ParseAnd());
        }
        return a;
    }

    NodePtr ParseAnd()
    {
        NodePtr a = ParseNot();
        while (IsWord("and")) {
            Advance();
            a = std::make_unique<BinaryNode>(BinOp::And, std::move(a), ParseNot());
        }
        return a;
    }

    // Not binds looser than a comparison, so not A = B means not (A = B), without brackets.
    NodePtr ParseNot()
    {
        if (IsWord("not")) {
            Advance();
            return std::make_unique<UnaryNode>(QLatin1Char('!'), ParseNot());
        }
        return ParseCompare();
    }

    // Takes at most one comparison. A chain such as a < b < c leaves the second '<' unread and
    // fails later; write (a < b) = c to compare a result.
    NodePtr ParseCompare()
    {
        NodePtr a = ParseAdd();
        static const struct { const char* op; BinOp bin; } ops[] = {
            {"=", BinOp::Eq}, {"<>", BinOp::Ne}, {"<", BinOp::Lt}, {">", BinOp::Gt}, {"<=", BinOp::Le}, {">=", BinOp::Ge}};
        // IsOp matches the whole operator text, so '<' does not match a '<=' token and the order
        // of the table does not matter.
        for (const auto& o : ops) {
            if (IsOp(o.op)) {
                Advance();
                return std::make_unique<BinaryNode>(o.bin, std::move(a), ParseAdd());
            }
        }
        return a;
    }

    // The loop groups from the left: 10 - 3 - 2 is (10 - 3) - 2, which is 5. Parsing the right
    // side by recursion into this method would give 9.
    NodePtr ParseAdd()
    {
        NodePtr a = ParseMul();
        for (;;) {
            if (IsOp("+")) {
                Advance();
                a = std::make_unique<BinaryNode>(BinOp::Add, std::move(a), ParseMul());
            } else if (IsOp("-")) {
                Advance();
                a = std::make_unique<BinaryNode>(BinOp::Sub, std::move(a), ParseMul());
            } else {
                return a;
            }
        }
    }

    // Div and mod are words with the same rank as * and /, also grouped from the left: 7 div 2 * 2
    // is 3 * 2, which is 6.
    NodePtr ParseMul()
    {
        NodePtr a = ParseUnary();
        for (;;) {
            BinOp op;
            if (IsOp("*")) op = BinOp::Mul;
            else if (IsOp("/")) op = BinOp::Div;
            else if (IsWord("div")) op = BinOp::IntDiv;
            else if (IsWord("mod")) op = BinOp::Mod;
            else return a;
            Advance();
            a = std::make_unique<BinaryNode>(op, std::move(a), ParseUnary());
        }
    }

    // Recursion allows repeated signs and a signed right operand, as in 2 * -3. A plus sign makes
    // no node, so its operand passes through unchanged, even a text.
    NodePtr ParseUnary()
    {
        if (IsOp("-")) {
            Advance();
            return std::make_unique<UnaryNode>(QLatin1Char('-'), ParseUnary());
        }
        if (IsOp("+")) {
            Advance();
            return ParseUnary();
        }
        return ParsePrimary();
    }

    NodePtr ParsePrimary()
    {
        switch (m_tok.kind) {
        case Tok::Number: {
            // The value is copied out before Advance, which overwrites m_tok; the string and
            // identifier branches below do the same.
            QVariant v = m_tok.number;
            Advance();
            return std::make_unique<ConstNode>(v);
        }
        case Tok::String: {
            QString s = m_tok.text;
            Advance();
            return std::make_unique<ConstNode>(s);
        }
        case Tok::LParen: {
            Advance();
            NodePtr n = ParseOr();
            Expect(Tok::RParen, ")");
            return n;
        }
        // An identifier is the one case that leaves the switch; the remaining two end in Fail.
        case Tok::Ident: break;
        case Tok::End: Fail(QStringLiteral("表达式不完整"));
        default: Fail(QStringLiteral("此处不能是“%1”").arg(m_text.mid(m_tok.pos, 1)));
        }
        const QString name = m_tok.text;
        Advance();
        // An opening bracket is tested first, so a name followed by one is taken as a function
        // even if it is also a slot or variable name.
        if (m_tok.kind == Tok::LParen) return ParseCall(name);
        const int slot = TReportDataSets::SlotIndex(name);
        if (m_tok.kind == Tok::Dot) {
            if (slot < 0) Fail(QStringLiteral("“%1”不是数据集").arg(name));
            Advance();
            if (m_tok.kind != Tok::Ident) Fail(QStringLiteral("数据集“%1”后缺少字段名").arg(name));
            const QString field = m_tok.text;
            Advance();
            return std::make_unique<FieldNode>(slot, field);
        }
        // A slot name without a field becomes constant text, which is how FieldCount and its
        // relatives receive their data set argument.
        if (slot >= 0) return std::make_unique<ConstNode>(TReportDataSets::SlotName(slot));
        // Slot names and the reserved words below win over variables: a variable named Page or
        // Line cannot be reached from an expression.
        if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return std::make_unique<ConstNode>(true);
        if (name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return std::make_unique<ConstNode>(false);
        if (name.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0) return std::make_unique<BuiltinNode>(Builtin::Page);
        if (name.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0) {
            // Set while parsing, so it holds even if TotalPages stands in an IIF branch that is
            // not evaluated.
            m_out.m_usesTotalPages = true;
            return std::make_unique<BuiltinNode>(Builtin::TotalPages);
        }
        if (name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0) return std::make_unique<BuiltinNode>(Builtin::Date);
        if (name.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0) return std::make_unique<BuiltinNode>(Builtin::Line);
        return std::make_unique<VariableNode>(name);
    }

    // Entered with the opening bracket as the current token. SUM and COUNT are parsed apart
    // because their last argument is a band name and not an expression.
    NodePtr ParseCall(const QString& name)
    {
        Advance(); // (
        const bool sum = name.compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0;
        const bool count = name.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0;
        if (sum || count) {
            NodePtr expr;
            if (sum) {
                expr = ParseOr();
                Expect(Tok::Comma, ",");
            }
            // The band is a bare identifier. Whether such a band exists is not checked here.
            if (m_tok.kind != Tok::Ident) Fail(QStringLiteral("%1 缺少数据带名").arg(name.toUpper()));
            const QString band = m_tok.text;
            Advance();
            Expect(Tok::RParen, ")");
            auto node = std::make_unique<AggregateNode>(sum, std::move(expr), band);
            // The list holds a plain pointer while the tree owns the node. The node stays at its
            // heap address when the tree is moved, so the pointer remains valid as long as the
            // tree lives.
            m_out.m_aggregates.push_back(node.get());
            return node;
        }
        const FnInfo* info = nullptr;
        for (const FnInfo& f : kFunctions)
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0) info = &f;
        if (!info) Fail(QStringLiteral("未知的函数“%1”").arg(name));
        std::vector<NodePtr> args;
        // Allows an empty list such as TRIM(), which the count check below then rejects with a
        // message naming the function.
        if (m_tok.kind != Tok::RParen) {
            for (;;) {
                args.push_back(ParseOr());
                if (m_tok.kind != Tok::Comma) break;
                Advance();
            }
        }
        Expect(Tok::RParen, ")");
        const int n = int(args.size());
        if (n < info->minArgs || (info->maxArgs >= 0 && n > info->maxArgs))
            Fail(QStringLiteral("函数“%1”的参数个数不对").arg(name));
        return std::make_unique<CallNode>(info->fn, std::move(args));
    }

    const QString& m_text;
    TReportExpr& m_out;
    int m_pos = 0;
    Token m_tok;
};

// ---------------------------------------------------------------- TReportExpr

TReportExpr::TReportExpr() = default;
// Defaulted here, after TExprNode is defined, so the code that destroys or moves the tree sees the
// complete type.
TReportExpr::~TReportExpr() = default;
TReportExpr::TReportExpr(TReportExpr&&) noexcept = default;
TReportExpr& TReportExpr::operator=(TReportExpr&&) noexcept = default;

// Blank text is valid and leaves the expression without a tree, so it evaluates to null. If
// parsing fails, the exception discards the half-built expression together with its aggregate
// list.
TReportExpr TReportExpr::Compile(const QString& text)
{
    TReportExpr e;
    if (text.trimmed().isEmpty()) return e;
    TExprParser parser(text, e);
    e.m_root = parser.ParseAll();
    return e;
}

QVariant TReportExpr::Evaluate(const TExprContext& context) const
{
    return m_root ? m_root->Eval(context) : QVariant();
}

// An empty condition evaluates to null and therefore counts as false; a caller that wants 'no
// condition' to mean true has to test for that first.
bool TReportExpr::EvaluateBool(const TExprContext& context) const
{
    return ToBool(Evaluate(context));
}

// ---------------------------------------------------------------- TReportText

TReportText TReportText::Compile(const QString& text)
{
    // Each part is a literal followed by an optional expression. 'Page [Page] of [TotalPages].'
    // gives three parts: 'Page ' with Page, ' of ' with TotalPages, and '.' alone.
    TReportText t;
    QString literal;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const QChar ch = text[i];
        if (ch != QLatin1Char('[')) {
            literal += ch;
            ++i;
            continue;
        }
        // A doubled '[[' prints one '['. A ']' outside brackets is ordinary text and needs no
        // doubling.
        if (i + 1 < n && text[i + 1] == QLatin1Char('[')) {
            literal += QLatin1Char('[');
            i += 2;
            continue;
        }
        // Find the closing bracket outside quoted texts.
        int j = i + 1;
        // Inside quotes a ']' does not end the expression, so [Trim('a]b')] works. A doubled quote
        // flips the flag twice and leaves it as it was.
        bool quoted = false;
        while (j < n && (quoted || text[j] != QLatin1Char(']'))) {
            if (text[j] == QLatin1Char('\'')) quoted = !quoted;
            ++j;
        }
        if (j >= n) throw AppError(QStringLiteral("表达式错误：缺少“]”（%1）").arg(text));
        Part p;
        p.Literal = literal;
        literal.clear();
        p.Expr = TReportExpr::Compile(text.mid(i + 1, j - i - 1));
        t.m_parts.push_back(std::move(p));
        i = j + 1;
    }
    // Keeps the text after the last bracket, and gives an empty input one empty part, so a
    // compiled text has at least one part.
    if (!literal.isEmpty() || t.m_parts.empty()) {
        Part p;
        p.Literal = literal;
        t.m_parts.push_back(std::move(p));
    }
    return t;
}

// When formatValue is given it receives each expression's value, nulls included, and so decides
// how an empty field prints. Literals are not passed to it.
QString TReportText::Evaluate(const TExprContext& context, const std::function<QString(const QVariant&)>& formatValue) const
{
    QString out;
    for (const Part& p : m_parts) {
        out += p.Literal;
        if (p.Expr.IsEmpty()) continue;
        const QVariant v = p.Expr.Evaluate(context);
        out += formatValue ? formatValue(v) : ReportValueText(v);
    }
    return out;
}

bool TReportText::UsesTotalPages() const
{
    for (const Part& p : m_parts)
        if (p.Expr.UsesTotalPages()) return true;
    return false;
}

// Collects the plain pointers of all the parts. The nodes remain owned by this text, so the list
// must not be used after the text is destroyed.
std::vector<TReportAggregate*> TReportText::Aggregates() const
{
    std::vector<TReportAggregate*> all;
    for (const Part& p : m_parts) all.insert(all.end(), p.Expr.Aggregates().begin(), p.Expr.Aggregates().end());
    return all;
}

// ---------------------------------------------------------------- formatting

QString ReportValueText(const QVariant& value)
{
    if (IsNull(value)) return QString();
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole doubles below 1e15 print as integers: 2.0 gives '2'. The limit also keeps the
        // conversion to qint64 in range.
        if (d == std::trunc(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
        // Fifteen significant digits hide binary rounding noise, so 0.1 + 0.2 prints as 0.3.
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date-time at exactly midnight prints as a date alone, so date columns stored as
        // date-times show no time.
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("yyyy/MM/dd"));
        return dt.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    }
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QByteArray: return QString();
    default: return value.toString();
    }
}

// Replaces the first run of 0 # , . in the pattern with the number and keeps the text around it.
// With '#,##0.0#', 1234.5 is first written as 1234.50, loses the optional last zero and gains a
// comma: 1,234.5.
QString FormatReportNumber(const QString& pattern, double value)
{
    const int n = int(pattern.size());
    int start = 0;
    while (start < n && pattern[start] != QLatin1Char('0') && pattern[start] != QLatin1Char('#')) ++start;
    // A pattern without 0 or # has no place for the number, so it is returned as it is and the
    // value does not appear.
    if (start >= n) return pattern;
    int end = start;
    while (end < n && QStringLiteral("0#,.").contains(pattern[end])) ++end;
    const QString part = pattern.mid(start, end - start);
    const int dot = int(part.indexOf(QLatin1Char('.')));
    const QString intPattern = dot < 0 ? part : part.left(dot);
    const QString fracPattern = dot < 0 ? QString() : part.mid(dot + 1).remove(QLatin1Char(','));
    const bool thousands = intPattern.contains(QLatin1Char(','));
    // Zeros are counted, not located: each 0 demands a digit, while # allows one. A comma anywhere
    // in the integer part turns on grouping by thousands.
    const int minInt = int(intPattern.count(QLatin1Char('0')));
    const int minFrac = int(fracPattern.count(QLatin1Char('0')));
    const int maxFrac = int(fracPattern.size());

    // Works on the absolute value, rounded to the most decimals the pattern allows; the sign is
    // added at the end so that padding and commas do not have to deal with it.
    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString intPart = digits, fracPart;
    const int p = int(digits.indexOf(QLatin1Char('.')));
    if (p >= 0) {
        intPart = digits.left(p);
        fracPart = digits.mid(p + 1);
    }
    while (fracPart.size() > minFrac && fracPart.endsWith(QLatin1Char('0'))) fracPart.chop(1);
    // Without a 0 before the point the leading zero is dropped: 0.5 with '#.00' prints as .50, and
    // 0 with '#' prints nothing.
    if (intPart == QLatin1String("0") && minInt == 0) intPart.clear();
    while (intPart.size() < minInt) intPart.prepend(QLatin1Char('0'));
    if (thousands) {
        // Commas go in from the right, so positions still to come do not shift: 1234567 becomes
        // 1234,567 and then 1,234,567.
        for (int i = int(intPart.size()) - 3; i > 0; i -= 3) intPart.insert(i, QLatin1Char(','));
    }
    QString number = intPart;
    if (!fracPart.isEmpty()) number += QLatin1Char('.') + fracPart;
    // Looks at the rounded digits, so -0.001 with '0.00' prints 0.00 and not -0.00.
    const bool zero = !std::any_of(number.begin(), number.end(), [](QChar c) { return c.isDigit() && c != QLatin1Char('0'); });
    if (value < 0 && !zero) number.prepend(QLatin1Char('-'));
    return pattern.left(start) + number + pattern.mid(end);
}

// A value that cannot be read as a date, null included, gives an empty text and no error.
QString FormatReportDate(const QString& pattern, const QVariant& value)
{
    QDateTime dt;
    if (!ReadDateTime(value, dt)) return QString();
    static const char* const kWeek[] = {"日", "一", "二", "三", "四", "五", "六"};
    QString out;
    const int n = int(pattern.size());
    int i = 0;
    while (i < n) {
        const QChar ch = pattern[i];
        // Text in single or double quotes is copied as it stands, so it may contain pattern
        // letters. An unclosed quote runs to the end of the pattern.
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            int j = i + 1;
            while (j < n && pattern[j] != ch) out += pattern[j++];
            i = j + 1;
            continue;
        }
        const QChar lower = ch.toLower();
        if (!QStringLiteral("ymdhns").contains(lower)) {
            out += ch;
            ++i;
            continue;
        }
        // The length of a run of the same letter, in either case, picks the form: for 5 March, 'm'
        // gives 3 and 'mm' gives 03. Minutes are 'n', because 'm' is the month.
        int run = 1;
        while (i + run < n && pattern[i + run].toLower() == lower) ++run;
        i += run;
        auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        const QDate d = dt.date();
        const QTime t = dt.time();
        switch (lower.unicode()) {
        // One or two letters give the last two digits, three or more the full year: 'yy' gives 24
        // and 'yyyy' gives 2024.
        case 'y': out += run >= 3 ? QString::number(d.year()) : two(d.year() % 100); break;
        case 'm': out += run == 1 ? QString::number(d.month()) : two(d.month()); break;
        case 'd':
            // dayOfWeek runs from 1 for Monday to 7 for Sunday; the remainder by 7 moves Sunday to
            // 0, the first entry of kWeek. For Friday 15 March 2024, 'ddd' gives 周五 and 'dddd'
            // gives 星期五.
            if (run >= 3) out += QString::fromUtf8(run == 3 ? "周" : "星期") + QString::fromUtf8(kWeek[d.dayOfWeek() % 7]);
            else out += run == 1 ? QString::number(d.day()) : two(d.day());
            break;
        case 'h': out += run == 1 ? QString::number(t.hour()) : two(t.hour()); break;
        case 'n': out += run == 1 ? QString::number(t.minute()) : two(t.minute()); break;
        case 's': out += run == 1 ? QString::number(t.second()) : two(t.second()); break;
        }
    }
    return out;
}

// Handles % [-] [width] [.precision] type, taking the arguments in order. Too few arguments raise
// AppError and surplus ones are ignored. For example, '%-4s|%6.1f' with 'ab' and 3.14159 gives 'ab
// |   3.1'.
QString FormatReportText(const QString& format, const QVariantList& args)
{
    QString out;
    int next = 0;
    const int n = int(format.size());
    int i = 0;
    while (i < n) {
        const QChar ch = format[i];
        if (ch != QLatin1Char('%')) {
            out += ch;
            ++i;
            continue;
        }
        ++i;
        if (i < n && format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        bool left = false;
        if (i < n && format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        // Width is capped at 1000 and precision at 100 while their digits are read, so a long run
        // of digits cannot overflow the int or demand a huge text.
        int width = 0;
        while (i < n && format[i].isDigit()) width = std::min(width * 10 + format[i++].digitValue(), 1000);
        // -1 means that no precision was given and each type picks its own default. A point
        // without digits means precision 0.
        int prec = -1;
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            prec = 0;
            while (i < n && format[i].isDigit()) prec = std::min(prec * 10 + format[i++].digitValue(), 100);
        }
        if (i >= n) throw AppError(QStringLiteral("表达式错误：格式“%1”不完整").arg(format));
        const QChar type = format[i++].toLower();
        if (next >= args.size()) throw AppError(QStringLiteral("表达式错误：格式“%1”的参数不足").arg(format));
        const QVariant arg = args[next++];
        QString piece;
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            // Zeros are added before the sign, so '%.3d' with -7 gives -007. 'u' is handled like
            // 'd' and keeps a minus sign.
            const qint64 v = ToInteger(arg);
            piece = QString::number(std::llabs(v));
            if (prec > 0) piece = piece.rightJustified(prec, QLatin1Char('0'));
            if (v < 0) piece.prepend(QLatin1Char('-'));
            break;
        }
        case 'f': piece = QString::number(ToNumber(arg), 'f', prec < 0 ? 2 : prec); break;
        // Like 'f' but with thousands grouped, by building a pattern for FormatReportNumber: '%n'
        // with 1234.5 uses '#,##0.00' and gives 1,234.50.
        case 'n': {
            const int decimals = prec < 0 ? 2 : prec;
            QString pattern = QStringLiteral("#,##0");
            if (decimals > 0) pattern += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
            piece = FormatReportNumber(pattern, ToNumber(arg));
            break;
        }
        // The precision here counts all significant digits, whereas Qt counts those after the
        // point, hence the minus 1: '%.3e' with 1234.5 gives 1.23E+03.
        case 'e': piece = QString::number(ToNumber(arg), 'E', prec < 0 ? 14 : std::max(prec - 1, 0)); break;
        case 'g': piece = QString::number(ToNumber(arg), 'g', prec < 0 ? 15 : std::max(prec, 1)); break;
        case 'x': {
            piece = QString::number(ToInteger(arg), 16).toUpper();
            if (prec > 0) piece = piece.rightJustified(prec, QLatin1Char('0'));
            break;
        }
        // For a text the precision is a maximum length: '%.2s' with 'abcdef' gives 'ab'.
        case 's':
            piece = ReportValueText(arg);
            if (prec >= 0) piece = piece.left(prec);
            break;
        default:
            throw AppError(QStringLiteral("表达式错误：格式“%1”中有无法识别的“%%2”").arg(format, type));
        }
        // Width is a minimum: shorter pieces are padded with spaces, on the right if '-' was
        // given, and longer ones are left whole.
        if (piece.size() < width) piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}
