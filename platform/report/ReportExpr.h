#pragma once
// The expressions of report templates: a small evaluator, no general script.
//
//   literals      12  3.5  'text' ('' is a quote)  True  False
//   data          cdsMaster.XM   cdsDetail3.CJ    (slot name, a dot, the field name; any case)
//   variables     any other bare name (case-insensitive), asked of the context
//   built-ins     Page  TotalPages  Date  Line (row number in the data band being printed)
//   operators     + - * /  div  mod   = <> < > <= >=   and  or  not   ( )
//                 Precedence, loosest first: or, and, not, comparisons, + -, * / div mod, unary -.
//                 + joins texts when either side is text; a text that reads as a number compares
//                 as a number with a number; null counts as '' or 0.
//   functions     IIF(c, a, b)  Copy(s, start, count) (1-based)  Trim(s)  Len(s)  Upper(s)
//                 Format(fmt, v1, v2 ..) (%s %d %f %.2f %n %e %g %x %%, width and '-' flags)
//                 FormatDate(fmt, date) (yyyy yy mm m dd d hh h nn n ss s; text in quotes kept)
//                 StrToIntDef(s, default)
//                 FieldCount(ds)  FieldByIndex(ds, i)  FieldLabel(ds, i) (i from 0)
//                 FieldByName(ds, name) (null when missing)   ds: a slot name or a text naming it
//                 SUM(expr, Band)  COUNT(Band): over the rows of that data band printed since
//                 the band holding the expression was last printed
//
// Memo texts embed expressions in square brackets: "姓名：[cdsMaster.XM]"; "[[" is a "[".
#include "platform/dataset/AppError.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TClientDataSet;

// What an expression reads while it is evaluated.
class TExprContext {
public:
    virtual ~TExprContext() = default;
    virtual TClientDataSet* DataSet(int slot) const = 0; // nullptr when the slot has no dataset
    // The value of a variable; raises AppError when nobody knows the name.
    virtual QVariant Variable(const QString& name) const = 0;
    virtual int Page() const { return 1; }
    virtual int TotalPages() const { return 1; }
    virtual int Line() const { return 0; }
    virtual QDate Today() const { return QDate::currentDate(); }
    // While a blank padding row prints, data fields read as null.
    virtual bool Blank() const { return false; }
};

class TExprNode;

// A SUM or COUNT inside an expression; the engine feeds it the rows of its band.
class TReportAggregate {
public:
    struct State {
        double Sum = 0;
        qint64 IntSum = 0;
        qint64 Count = 0;
        bool Float = false;
    };
    virtual ~TReportAggregate() = default;
    virtual const QString& BandName() const = 0;
    virtual void Accumulate(const TExprContext& context) = 0;
    virtual void Reset() = 0;
    virtual State Save() const = 0;
    virtual void Restore(const State& state) = 0;
};

class TReportExpr {
public:
    TReportExpr();
    ~TReportExpr();
    TReportExpr(TReportExpr&&) noexcept;
    TReportExpr& operator=(TReportExpr&&) noexcept;

    // Raises AppError "表达式错误：..." for malformed text. An empty text gives an empty expression.
    static TReportExpr Compile(const QString& text);

    bool IsEmpty() const { return !m_root; }
    // Null for an empty expression. Raises AppError on errors of evaluation (unknown variable,
    // unknown field of an open dataset, division by zero, a text that is not a number ...).
    QVariant Evaluate(const TExprContext& context) const;
    bool EvaluateBool(const TExprContext& context) const;
    bool UsesTotalPages() const { return m_usesTotalPages; }
    const std::vector<TReportAggregate*>& Aggregates() const { return m_aggregates; }

private:
    friend class TExprParser;
    std::unique_ptr<TExprNode> m_root;
    std::vector<TReportAggregate*> m_aggregates; // owned by the tree
    bool m_usesTotalPages = false;
};

// A memo text: literal parts and [expressions].
class TReportText {
public:
    static TReportText Compile(const QString& text);

    // The literal parts and the values' texts; each value goes through formatValue when given.
    QString Evaluate(const TExprContext& context,
                     const std::function<QString(const QVariant&)>& formatValue = {}) const;
    bool IsStatic() const { return m_parts.size() <= 1 && (m_parts.empty() || m_parts[0].Expr.IsEmpty()); }
    bool UsesTotalPages() const;
    std::vector<TReportAggregate*> Aggregates() const;

private:
    struct Part {
        QString Literal;
        TReportExpr Expr;
    };
    std::vector<Part> m_parts;
};

// The text of a value as reports print it: null "", booleans "True"/"False", dates "yyyy/MM/dd"
// (with " hh:mm:ss" when not midnight), numbers in their shortest form, bytes "".
QString ReportValueText(const QVariant& value);
// Number pattern of the templates: "0.00", "#,##0.0", "0.0分" (text around the digits is kept).
QString FormatReportNumber(const QString& pattern, double value);
// Date pattern as FormatDate takes it; value a date, a date-time, "yyyy/MM/dd", "yyyy-MM-dd" or
// "yyyyMMdd" text ("00000000" and other unreadable texts give "").
QString FormatReportDate(const QString& pattern, const QVariant& value);
// Format(fmt, args) of the expressions.
QString FormatReportText(const QString& format, const QVariantList& args);
