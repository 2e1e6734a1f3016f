#include "server/conditions/ConditionParser.h"

#include "platform/dataset/AppError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace condition_parser_tests {

using server::AndScope;
using server::ColumnCatalogue;
using server::ParseCondition;
using server::SqlCondition;
using server::SqlDialect;

namespace {

ColumnCatalogue Catalogue()
{
    ColumnCatalogue c;
    c.AddColumns({"XH", "XM", "XB", "XJFH", "SFZ", "FS", "RQ", "CSRQ", "SXM", "SXSM2", "BJBH", "XN", "XQ",
                  "XXDM", "YDM", "XSZT"});
    c.Add("XXMC", "x.XXMC"); // written from the catalogue, not from the text
    c.AddColumns("A", "a", {"XH", "XDM"});
    c.AddColumns("B", "b", {"XM", "XDM"});
    return c;
}

std::string Show(const QVariantList& binds)
{
    QStringList parts;
    for (const QVariant& v : binds)
        parts << QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()), v.toString());
    return parts.join(QStringLiteral(" | ")).toStdString();
}

struct Accepted {
    const char* text;
    const char* sqlite;
    const char* postgres; // nullptr: the same as for SQLite
    QVariantList binds;
};

} // namespace

// The texts the client builds, each with the SQL and binds written for both engines.
TEST(ConditionParser, AcceptsTheClientsConditions)
{
    const Accepted cases[] = {
        // Simple page: double blanks around like, "(空)" through ISNULL.
        {" XM  like  '%张%' AND ISNULL(XJFH,'') = ''", "XM LIKE ? AND COALESCE(XJFH, ?) = ?",
         "lower(XM) LIKE lower(?) ESCAPE '' AND COALESCE(XJFH, ?) = ?", {"%张%", "", ""}},
        // Advanced rows: no blanks, lower-case connectors, dates, numbers and NULL forms.
        {"RQ>=CONVERT(DateTime, '2007-09-01') and FS<=59.5 or FS IS NOT NULL", "RQ >= ? AND FS <= ? OR FS IS NOT NULL",
         "RQ >= CAST(? AS timestamp) AND FS <= ? OR FS IS NOT NULL", {"2007-09-01", 59.5}},
        {"RQ<CONVERT(DateTime, '2007/9/1 8:05') AND FS>-3 AND FS IS NULL AND FS>NULL",
         "RQ < ? AND FS > ? AND FS IS NULL AND FS > NULL", "RQ < CAST(? AS timestamp) AND FS > ? AND FS IS NULL AND FS > NULL",
         {"2007-09-01 08:05:00", qlonglong(-3)}},
        // Term, school, user and student pieces appended by the query page.
        {"(XM<>'张三' or XB='1') AND XN ='2023/2024' AND XQ ='上' AND XXDM='4101' AND  XSZT = '01'",
         "(XM <> ? OR XB = ?) AND XN = ? AND XQ = ? AND XXDM = ? AND XSZT = ?", nullptr,
         {"张三", "1", "2023/2024", "上", "4101", "01"}},
        // Import search: names compared without full-width blanks.
        {" (Replace(XM,'　','')='张三') AND (BJBH='0101')", "(replace(XM, ?, ?) = ?) AND (BJBH = ?)", nullptr,
         {"　", "", "张三", "0101"}},
        // Region filter, as the client writes it (double blank included).
        {"SUBSTRING(SXM,1,2)='41' AND SXSM2= '0' OR SUBSTRING(SXM,1,2)<>'41' AND  SXSM2>= '0' AND SXSM2<= '4' ",
         "substr(SXM, ?, ?) = ? AND SXSM2 = ? OR substr(SXM, ?, ?) <> ? AND SXSM2 >= ? AND SXSM2 <= ?",
         "substring(SXM from CAST(? AS integer) for CAST(? AS integer)) = ? AND SXSM2 = ? OR "
         "substring(SXM from CAST(? AS integer) for CAST(? AS integer)) <> ? AND SXSM2 >= ? AND SXSM2 <= ?",
         {qlonglong(1), qlonglong(2), "41", "0", qlonglong(1), qlonglong(2), "41", "0", "4"}},
        // Print dialog: prefixed columns map to the query's aliases; the catalogue's SQL is used.
        {"A.XH= '001' AND a.xdm='2' AND b.XM='李' AND xxmc LIKE '%实验%'",
         "a.XH = ? AND a.XDM = ? AND b.XM = ? AND x.XXMC LIKE ?",
         "a.XH = ? AND a.XDM = ? AND b.XM = ? AND lower(x.XXMC) LIKE lower(?) ESCAPE ''", {"001", "2", "李", "%实验%"}},
        // Approval search starts with "1=1".
        {"1=1 AND YDM='01' ", "? = ? AND YDM = ?", nullptr, {qlonglong(1), qlonglong(1), "01"}},
        {"XH IN ('1', '2',3) AND NOT (XM='a' OR NOT XB='2')", "XH IN (?, ?, ?) AND NOT (XM = ? OR NOT XB = ?)", nullptr,
         {"1", "2", qlonglong(3), "a", "2"}},
        // A typed quote arrives doubled and stays inside one bound value.
        {"XM='x'' OR ''1''=''1'", "XM = ?", nullptr, {"x' OR '1'='1"}},
        // Comment markers and ";" inside a literal are only text.
        {"SFZ like '%--/*;%'", "SFZ LIKE ?", "lower(SFZ) LIKE lower(?) ESCAPE ''", {"%--/*;%"}},
    };
    for (const Accepted& c : cases) {
        for (SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::PostgreSQL}) {
            SCOPED_TRACE(std::string(c.text) + (dialect == SqlDialect::SQLite ? " [SQLite]" : " [PostgreSQL]"));
            SqlCondition out;
            try {
                out = ParseCondition(QString::fromUtf8(c.text), Catalogue(), dialect);
            } catch (const AppError& e) {
                ADD_FAILURE() << e.message().toStdString();
                continue;
            }
            const char* expected = dialect == SqlDialect::PostgreSQL && c.postgres ? c.postgres : c.sqlite;
            EXPECT_EQ(out.Sql.toStdString(), expected);
            EXPECT_EQ(Show(out.Binds), Show(c.binds));
        }
    }
}

// With the columns' kinds known, literals are bound as the column holds its values and text
// functions get text on both engines: the same rows on SQLite and PostgreSQL.
TEST(ConditionParser, TypedColumnsBindLiteralsAsTheirKind)
{
    ColumnCatalogue typed;
    typed.Add("XH", QString(), server::ColumnKind::Text)
        .Add("XM", QString(), server::ColumnKind::Text)
        .Add("FS", QString(), server::ColumnKind::Number)
        .Add("CSRQ", QString(), server::ColumnKind::Date)
        .Add("XGRQ", QString(), server::ColumnKind::DateTime);
    struct Typed {
        const char* text;
        const char* sqlite;
        const char* postgres; // nullptr: the same as for SQLite
        QVariantList binds;
        QVariantList postgresBinds; // empty: the same as for SQLite
    };
    const Typed cases[] = {
        {"XH = 4701", "XH = ?", nullptr, {"4701"}, {}},
        {"FS = '80' AND FS IN ('1', 2)", "FS = ? AND FS IN (?, ?)", nullptr, {qlonglong(80), qlonglong(1), qlonglong(2)}, {}},
        {"CSRQ >= '2012/9/1'", "CSRQ >= ?", "CSRQ >= CAST(? AS date)", {"2012-09-01"}, {}},
        {"XGRQ < CONVERT(DateTime,'2024-01-01')", "XGRQ < ?", "XGRQ < CAST(? AS timestamp)", {"2024-01-01 00:00:00.000"},
         {"2024-01-01"}},
        {"XM > '王' AND XM = '王'", "XM > ? AND XM = ?", "XM COLLATE \"C\" > ? AND XM = ?", {"王", "王"}, {}},
        {"FS LIKE '8%'", "FS LIKE ?", "lower(CAST(FS AS text)) LIKE lower(?) ESCAPE ''", {"8%"}, {}},
        {"SUBSTRING(XH, 1, 2147483648) = 47", "substr(XH, ?, ?) = ?",
         "substring(XH from CAST(? AS integer) for CAST(? AS integer)) = ?", {qlonglong(1), qlonglong(2147483647), "47"}, {}},
        {"ISNULL(FS, '0') > 5", "COALESCE(FS, ?) > ?", nullptr, {qlonglong(0), qlonglong(5)}, {}},
        {"(left(xh,2)='08' or ( (isnull(fs,0)=3)))", "(substr(XH, 1, ?) = ? OR ((COALESCE(FS, ?) = ?)))",
         "(substring(XH from 1 for CAST(? AS integer)) = ? OR ((COALESCE(FS, ?) = ?)))",
         {qlonglong(2), "08", qlonglong(0), qlonglong(3)}, {}},
    };
    for (const Typed& c : cases) {
        for (SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::PostgreSQL}) {
            SCOPED_TRACE(std::string(c.text) + (dialect == SqlDialect::SQLite ? " [SQLite]" : " [PostgreSQL]"));
            const SqlCondition out = ParseCondition(QString::fromUtf8(c.text), typed, dialect);
            const bool pg = dialect == SqlDialect::PostgreSQL;
            EXPECT_EQ(out.Sql.toStdString(), pg && c.postgres ? c.postgres : c.sqlite);
            EXPECT_EQ(Show(out.Binds), Show(pg && !c.postgresBinds.isEmpty() ? c.postgresBinds : c.binds));
        }
    }
    const struct {
        const char* text;
        QString fragment;
    } refused[] = {
        {"FS = 'abc'", QStringLiteral("第6个字符处的“abc”应为数字")},
        {"CSRQ = 'soon'", QStringLiteral("日期“soon”格式不正确")},
        {"CSRQ = 20120901", QStringLiteral("“20120901”应为日期")},
    };
    for (const auto& r : refused) {
        try {
            ParseCondition(QString::fromUtf8(r.text), typed, SqlDialect::PostgreSQL);
            ADD_FAILURE() << r.text << " accepted";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(r.fragment)) << e.message().toStdString();
        }
    }
}

TEST(ConditionParser, EmptyTextGivesNoCondition)
{
    for (const char* text : {"", "   ", " \t\r\n"}) {
        const SqlCondition out = ParseCondition(QString::fromUtf8(text), Catalogue(), SqlDialect::SQLite);
        EXPECT_TRUE(out.IsEmpty());
        EXPECT_TRUE(out.Binds.isEmpty());
        EXPECT_EQ(out.Where(), QString());
    }
    EXPECT_EQ(ParseCondition("XM='a'", Catalogue(), SqlDialect::SQLite).Where(), QStringLiteral(" WHERE XM = ?"));
}

// Everything outside the grammar is refused with a message naming what and where.
TEST(ConditionParser, RefusesEverythingElse)
{
    struct Refused {
        QString text;
        QString fragment; // part of the message after "查询条件不正确: "
    };
    const QString deep = QString(17, u'(') + QStringLiteral("XM='a'") + QString(17, u')');
    QStringList many;
    for (int i = 0; i < 201; ++i)
        many << QStringLiteral("XH='%1'").arg(i);
    const Refused cases[] = {
        {"1=1; DROP TABLE X", "第4个字符处不允许出现“;”"},
        {"XM='a' -- and the rest", "第8个字符处不允许注释“--”"},
        {"XM='a' /* hidden */", "第8个字符处不允许注释“/*”"},
        {"XM=(SELECT XM FROM T)", "第4个字符处的“(”不符合条件语法"},
        {"XH IN (SELECT XH FROM XS_XKC_XK)", "第8个字符处的列“SELECT”不可用于查询"},
        {"XM='a' UNION SELECT XM FROM SYS_USER", "第8个字符处的“UNION”不符合条件语法"},
        {"EXEC xp_cmdshell 'dir'", "第1个字符处的列“EXEC”不可用于查询"},
        {"MM='a'", "第1个字符处的列“MM”不可用于查询"},
        {"C.XH='1'", "第1个字符处的列“C.XH”不可用于查询"},
        {"A.XM='1'", "第1个字符处的列“A.XM”不可用于查询"},
        {"LOWER(XM)='a'", "第1个字符处的函数“LOWER”不被支持"},
        {"XM=CHAR(59)", "第4个字符处的函数“CHAR”不被支持"},
        {"CONVERT(varchar, XM)='a'", "第9个字符处的“varchar”不符合条件语法"},
        {"RQ>CONVERT(DateTime,'2020-02-30')", "第21个字符处的日期“2020-02-30”格式不正确"},
        {"RQ>CONVERT(DateTime,'2020-01-01 25:00')", "日期“2020-01-01 25:00”格式不正确"},
        {"RQ>CONVERT(DateTime,XM)", "第21个字符处的“XM”不符合条件语法"},
        {"SUBSTRING(SXM,'1',2)='41'", "第15个字符处的“1”应为非负整数"},
        {"SUBSTRING(SXM,1,-2)='41'", "第17个字符处的“-2”应为非负整数"},
        {"XM='abc", "第4个字符处开始的字符串缺少结束的单引号"},
        {QStringLiteral("XM='a") + QChar(0) + QStringLiteral("b'"), "第6个字符处的字符串含有空字符"},
        {QStringLiteral("XM='a'") + QChar(0), "第7个字符处不允许出现控制字符(0)"},
        {"XM='x''''", "第4个字符处开始的字符串缺少结束的单引号"},
        {"XM='a' 'b'", "第8个字符处的“'b'”不符合条件语法"},
        {"XM=\"a\"", "第4个字符处不允许出现“\"”"},
        {"[XM]='a'", "第1个字符处不允许出现“[”"},
        {"XM!='a'", "第3个字符处不允许出现“!”"},
        {"姓名='a'", "第1个字符处不允许出现“姓”"},
        {"XM　='a'", "第3个字符处不允许出现“　”"},
        {"XM=0x41", "第5个字符处的“x41”不符合条件语法"},
        {"FS=1-1", "第5个字符处的“-1”不符合条件语法"},
        {"FS=99999999999999999999", "第4个字符处的数字“99999999999999999999”无效"},
        {"XM='a' AND", "条件在末尾不完整"},
        {"XM", "条件在末尾不完整"},
        {"XM='a')", "第7个字符处的“)”不符合条件语法"},
        {"(XM='a'", "条件在末尾不完整"},
        {"XM IS 'a'", "第7个字符处的“'a'”不符合条件语法"},
        {"XH IN ()", "第8个字符处的“)”不符合条件语法"},
        {"XM=AND", "第4个字符处的“AND”不符合条件语法"},
        {deep, "第17个字符处的嵌套超过16层"},
        {QStringLiteral("NOT ").repeated(17) + QStringLiteral("XM='a'"), "第65个字符处的嵌套超过16层"},
        {many.join(QStringLiteral(" OR ")), "条件项超过200个"},
        {QStringLiteral("XM='%1'").arg(QString(8000, u'a')), "条件长度超过8000个字符"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.text.left(80).toStdString());
        try {
            ParseCondition(c.text, Catalogue(), SqlDialect::SQLite);
            ADD_FAILURE() << "accepted";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("查询条件不正确: "))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(c.fragment)) << e.message().toStdString();
        }
    }
}

// A search key the user typed: "column = literal" joined by AND, nothing else.
TEST(ConditionParser, EqualitiesOnlyTakesSearchKeysAndNothingMore)
{
    server::ConditionLimits limits;
    limits.EqualitiesOnly = true;
    const SqlCondition ok = ParseCondition("B.XM= 'O''Brien' AND B.XDM='2'", Catalogue(), SqlDialect::SQLite, limits);
    EXPECT_EQ(ok.Sql, QStringLiteral("b.XM = ? AND b.XDM = ?"));
    EXPECT_EQ(Show(ok.Binds), Show({"O'Brien", "2"}));
    // The classic injection is one harmless literal.
    const SqlCondition quoted = ParseCondition("XM= 'x'' OR ''1''=''1'", Catalogue(), SqlDialect::SQLite, limits);
    EXPECT_EQ(quoted.Sql, QStringLiteral("XM = ?"));
    EXPECT_EQ(Show(quoted.Binds), Show({"x' OR '1'='1"}));
    for (const char* refused : {"XM='a' OR XM='b'", "NOT XM='a'", "(XM='a')", "XM<>'a'", "XM>'a'", "XM LIKE 'a%'",
                                "XM IS NULL", "XH IN ('1')", "'a'=XM", "XM=XH", "UPPER(XM)='A'", "XM=NULL", "x' OR '1'='1"}) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(ParseCondition(QString::fromUtf8(refused), Catalogue(), SqlDialect::SQLite, limits), AppError);
    }
}

TEST(ConditionParser, ScopeIsAndedOutsideTheWholeCondition)
{
    const SqlCondition scope{QStringLiteral("XXDM = ?"), {QStringLiteral("4101")}};
    const SqlCondition parsed = ParseCondition("XM='a' OR 1=1", Catalogue(), SqlDialect::SQLite);
    const SqlCondition both = AndScope(scope, parsed);
    EXPECT_EQ(both.Sql, QStringLiteral("(XXDM = ?) AND (XM = ? OR ? = ?)"));
    EXPECT_EQ(Show(both.Binds), Show({"4101", "a", qlonglong(1), qlonglong(1)}));
    EXPECT_EQ(AndScope(scope, SqlCondition()).Sql, scope.Sql);
    EXPECT_EQ(AndScope(SqlCondition(), parsed).Sql, parsed.Sql);
    EXPECT_TRUE(AndScope(SqlCondition(), SqlCondition()).IsEmpty());
}

TEST(ConditionParser, CatalogueRefusesNamesThatAreNotColumns)
{
    ColumnCatalogue c;
    for (const char* bad : {"", "1XM", "XM;", "A.", "A.B.C", "X M"})
        EXPECT_THROW(c.Add(QString::fromUtf8(bad)), std::invalid_argument) << bad;
    EXPECT_EQ(c.Count(), 0);
}

// Parsed conditions run on a real SQLite table with their binds.
TEST(ConditionParser, RunsOnSqlite)
{
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE XS (XH TEXT, XM TEXT, XJFH TEXT, FS INTEGER, CSRQ DATE, SXM TEXT, XXDM TEXT)"));
        const char* rows[] = {
            "('1', '张三', NULL, 80, '2010-09-01', '410101', 'A')",
            "('2', '张　三', '', 55, '2011-03-15', '410102', 'A')",
            "('3', '李四', 'F3', NULL, '2009-12-31', '420101', 'A')",
            "('4', '王五', NULL, 90, '2012-01-01', '410101', 'B')",
            "('5', 'x'' OR ''1''=''1x', NULL, 70, '2012-01-01', '410101', 'A')",
        };
        for (const char* row : rows)
            ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO XS VALUES ") + QString::fromUtf8(row))) << q.lastError().text().toStdString();

        ColumnCatalogue columns;
        columns.AddColumns({"XH", "XM", "XJFH", "FS", "CSRQ", "SXM"});
        const SqlCondition scope{QStringLiteral("XXDM = ?"), {QStringLiteral("A")}};
        const struct {
            const char* text;
            const char* keys; // XH of the rows found, in order
        } cases[] = {
            {" XM  like  '%张%' AND ISNULL(XJFH,'') = ''", "1,2"},
            {"(Replace(XM,'　','')='张三')", "1,2"},
            {"CSRQ>=CONVERT(DateTime, '2010/9/1') AND CSRQ<CONVERT(DateTime,'2012-01-01')", "1,2"},
            {"SUBSTRING(SXM,1,2)='42' OR FS IS NULL", "3"},
            {"XH IN ('1','3',4) AND NOT FS<60", "1"},
            {"FS>=60", "1,5"},
            {"XM='x'' OR ''1''=''1'", ""},
            {"XM like '%'' OR ''1''=''1%'", "5"},
            {"XM='李四' OR 1=1", "1,2,3,5"}, // the scope still holds
            {"", "1,2,3,5"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            const SqlCondition where = AndScope(scope, ParseCondition(QString::fromUtf8(c.text), columns, SqlDialect::SQLite));
            ASSERT_TRUE(q.prepare(QStringLiteral("SELECT XH FROM XS") + where.Where() + QStringLiteral(" ORDER BY XH")));
            for (const QVariant& v : where.Binds)
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            QStringList keys;
            while (q.next())
                keys << q.value(0).toString();
            EXPECT_EQ(keys.join(u',').toStdString(), c.keys);
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace condition_parser_tests
