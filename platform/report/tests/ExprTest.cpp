// The expression evaluator over a table of expressions, its errors, memo texts and number patterns.
#include "platform/report/ReportDataSets.h"
#include "platform/report/ReportExpr.h"
#include "platform/report/tests/ReportFixtures.h"

#include <QMap>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace expr_tests {

namespace {

// Supplies the expression evaluator with a fixed set of data: two filled data slots, two
// variables, and constant page, line and date values. The expected texts in the tables below
// follow from these values, so changing one here changes the cases that use it. The student row
// goes to cdsMaster and the pivoted row to cdsDetail, while cdsDetail3 gets nothing, and the
// closed-slot cases depend on that. Eval shares one instance between its calls; the memo test
// builds its own.
class TestContext : public TExprContext {
public:
    TestContext()
    {
        auto master = MakeDataSet({{"XM", ftString, 10}, {"CJ", ftFloat}, {"NJ", ftInteger}, {"CSRQ", ftDate}},
                                  {{QStringLiteral("张三"), 75.5, 3, QDate(2008, 9, 1)}});
        // A pivoted dataset: one column per subject, labelled by the subject.
        auto pivot = MakeDataSet({{"XH", ftString, 21}, {"XK_01", ftString, 20}, {"XK_02", ftString, 20}},
                                 {{QStringLiteral("S1"), QStringLiteral("优"), QStringLiteral("良")}});
        pivot->FieldByName(QStringLiteral("XK_01"))->SetDisplayLabel(QStringLiteral("语文"));
        // The two datasets are destroyed when the constructor returns, so the slots must hold
        // copies. The label of XK_01 has to be set before this call, or the copy would not carry
        // it and FieldLabel(cdsDetail, 1) would not give 语文.
        data.Assign({master.get(), pivot.get()});
        // Keys are stored in capitals because Variable folds the asked name with toUpper; a key
        // with small letters would not be found.
        vars.insert(QStringLiteral("XN"), QStringLiteral("2008/2009"));
        vars.insert(QStringLiteral("SZCOUNT"), 5);
    }

    TClientDataSet* DataSet(int slot) const override { return data.Slot(slot); }
    QVariant Variable(const QString& name) const override
    {
        const auto it = vars.find(name.toUpper());
        // This exception is what turns the expression UnknownVar into a failed evaluation.
        if (it == vars.end()) throw AppError(QStringLiteral("报表变量“%1”未定义").arg(name));
        return *it;
    }
    int Page() const override { return 2; }
    int TotalPages() const override { return 5; }
    int Line() const override { return 4; }
    QDate Today() const override { return QDate(2024, 9, 1); }

    TReportDataSets data;
    QMap<QString, QVariant> vars;
};

QString Eval(const QString& text)
{
    // Built on the first call and reused afterwards, so an evaluation that moved a slot's cursor
    // would change the cases after it.
    static TestContext context;
    // The result is compared as display text: a Boolean reads True, a date 2008/09/01, and null an
    // empty string.
    return ReportValueText(TReportExpr::Compile(text).Evaluate(context));
}

struct Case {
    const char* expr;
    const char* expected;
};

TEST(ReportExpr, EvaluatesTheTableOfExpressions)
{
    // Some cases fix a counting base. Copy counts from 1, so position 3 of 中华人民共和国 is 人, and a
    // start of 0 acts like 1. FieldByIndex counts from 0, so 1 is XK_01, because XH is 0. With NJ
    // = 3, -cdsMaster.NJ + 10 gives 7, as the minus binds to the field alone. Two quoted numbers
    // joined by + stay texts: 8090, not 170.
    const Case cases[] = {
        // arithmetic and precedence
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 div 2", "3"},
        {"7 mod 3", "1"},
        {"7 / 2", "3.5"},
        {"-cdsMaster.NJ + 10", "7"},
        {"cdsMaster.NJ + 0.5", "3.5"},
        // texts
        {"'No.' + 3", "No.3"},
        {"'80' + '90'", "8090"},
        {"'it''s'", "it's"},
        // data slots, any case
        {"cdsMaster.XM", "张三"},
        {"CDSMASTER.xm", "张三"},
        {"cdsMaster.CSRQ", "2008/09/01"},
        {"cdsDetail3.XM", ""}, // a closed slot reads as null
        // comparisons and logic: comparisons bind tighter than and/or
        {"cdsMaster.CJ >= 60 and cdsMaster.NJ = 3", "True"},
        {"not (1 > 2) and False or 1 = 1", "True"},
        {"'10' = 10", "True"},
        {"'abc' < 'abd'", "True"},
        {"cdsMaster.CSRQ > '2008/01/01'", "True"},
        {"cdsMaster.XM <> ''", "True"},
        // functions
        {"IIF(cdsMaster.CJ >= 90, '优', IIF(cdsMaster.CJ >= 60, '合格', '不合格'))", "合格"},
        {"IIF(True, 'a', 1 div 0)", "a"}, // only the chosen branch is evaluated
        {"Copy('中华人民共和国', 3, 2)", "人民"},
        {"Copy('abc', 0, 2)", "ab"},
        {"Copy('abc', 5, 1)", ""},
        {"Trim('  a b  ')", "a b"},
        {"Len('学籍卡')", "3"},
        {"Upper('abc')", "ABC"},
        {"Format('%s-%.2f-%3d|%-4s|%%', 'A', 2.5, 7, 'x')", "A-2.50-  7|x   |%"},
        {"Format('%n', 1234567.891)", "1,234,567.89"},
        {"Format('%.3d', 7)", "007"},
        {"FormatDate('yyyy年mm月dd日', cdsMaster.CSRQ)", "2008年09月01日"},
        {"FormatDate('yyyy.m.d', '20080901')", "2008.9.1"},
        {"FormatDate('yyyy', '00000000')", ""},
        {"StrToIntDef('12', 0) + StrToIntDef('abc', 5)", "17"},
        // variables, case-insensitive, and built-ins
        {"xn", "2008/2009"},
        {"SZCount * 2", "10"},
        {"'第' + Page + '页/共' + TotalPages + '页'", "第2页/共5页"},
        {"Line", "4"},
        {"Date", "2024/09/01"},
        // dynamic fields of a pivoted dataset
        {"FieldCount(cdsDetail)", "3"},
        {"FieldLabel(cdsDetail, 1)", "语文"},
        {"FieldLabel(cdsDetail, 2)", "XK_02"},
        {"FieldByIndex(cdsDetail, 1)", "优"},
        {"FieldByIndex(cdsDetail, 9)", ""},
        {"FieldByName('cdsDetail', 'XK_' + '02')", "良"},
        {"FieldByName(cdsDetail, 'XK_99')", ""},
        {"FieldCount(cdsDetail3)", "0"},
    };
    for (const Case& c : cases) {
        // The loop shares one expectation, so the trace names the expression that failed.
        SCOPED_TRACE(c.expr);
        EXPECT_EQ(Eval(QString::fromUtf8(c.expr)), QString::fromUtf8(c.expected));
    }
}

TEST(ReportExpr, RefusesMalformedTextsAndFailedEvaluations)
{
    // Compile alone must refuse these, with no context at hand: argument counts and function names
    // are checked before any evaluation.
    const char* const compileErrors[] = {"1 +", "(1 + 2", "'open", "Copy('a')", "Foo(1)", "xx.yy", "1 2", "SUM(1)", "a ? b"};
    for (const char* text : compileErrors) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TReportExpr::Compile(QString::fromUtf8(text)), AppError);
    }
    // Eval compiles and then evaluates, so an error from either step satisfies this loop.
    const char* const evalErrors[] = {"cdsMaster.NOPE", "UnknownVar", "1 div 0", "1 / 0", "'abc' * 2", "Format('%d %d', 1)",
                                      "FieldCount('cdsOther')"};
    for (const char* text : evalErrors) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Eval(QString::fromUtf8(text)), AppError);
    }
    // The loop above already requires this text to throw; here the message must name the slot and
    // the field.
    try {
        Eval(QStringLiteral("cdsMaster.NOPE"));
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("报表引用的字段不存在：cdsMaster.NOPE"));
    }
}

TEST(ReportExpr, MemoTextsEmbedExpressionsInBrackets)
{
    TestContext context;
    // A doubled opening bracket stands for one literal bracket, and a closing bracket outside an
    // expression is plain text.
    EXPECT_EQ(TReportText::Compile(QStringLiteral("姓名：[cdsMaster.XM]，[[备注]")).Evaluate(context),
              QStringLiteral("姓名：张三，[备注]"));
    // The bracket inside the quotes belongs to the string and must not end the expression.
    EXPECT_EQ(TReportText::Compile(QStringLiteral("[ 'a]b' ]")).Evaluate(context), QStringLiteral("a]b"));
    EXPECT_TRUE(TReportText::Compile(QStringLiteral("学籍卡")).IsStatic());
    EXPECT_TRUE(TReportText::Compile(QStringLiteral("第[Page]页，共[TotalPages]页")).UsesTotalPages());
    EXPECT_THROW(TReportText::Compile(QStringLiteral("[cdsMaster.XM")), AppError);
    // A display format applies to each value.
    const auto twoPlaces = [](const QVariant& v) { return FormatReportNumber(QStringLiteral("0.00"), v.toDouble()); };
    // The formatter sees the value 75.5 and returns 75.50; the literal text around the brackets is
    // left alone.
    EXPECT_EQ(TReportText::Compile(QStringLiteral("成绩[cdsMaster.CJ]")).Evaluate(context, twoPlaces),
              QStringLiteral("成绩75.50"));
}

TEST(ReportExpr, NumberPatterns)
{
    // A 0 forces a digit and a # drops it when it is not needed: 0.5 under #.## is .5, and 7 under
    // 000 is 007. Rounding comes before the sign, so -0.4 under 0 gives 0 without a minus, while
    // -12.6 gives -13.
    const struct {
        const char* pattern;
        double value;
        const char* expected;
    } cases[] = {
        {"0.00", 3.14159, "3.14"}, {"#,##0.0", 1234.56, "1,234.6"}, {"0.0分", 85, "85.0分"},
        {"#.##", 0.5, ".5"},       {"0", -0.4, "0"},                {"0.##", 2.10, "2.1"},
        {"0", -12.6, "-13"},       {"000", 7, "007"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatReportNumber(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.expected));
    }
}

} // namespace

} // namespace expr_tests
