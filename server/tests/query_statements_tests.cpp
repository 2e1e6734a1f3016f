// The query pages' server side beyond paging: every domain's view and catalogue, the two
// statements "pub_open_execsql" rebuilds (the unpaged query and the statistic), the caller's
// scope whatever view or condition arrives, the server list and the lists of FIELD_TYPE 5.
#include "server/tests/ServerTestSupport.h"
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/procedures/Procedures.h"
#include "testdata/DemoCounty.h"
#include "server/procedures/core/QueryViews.h"
#include "server/rights/Rights.h"

#include <cmath>

// Its own namespace: the test files of a binary are compiled together.
namespace query_statements_tests {

using namespace server;
using namespace server::test;

namespace {

// Run and Refused below send this procedure the whole statement as one text argument. The tests
// therefore pin which texts the server accepts, not only what rows it returns.
const QString kExecSql = QStringLiteral("pub_open_execsql");

class QueryStatementTest : public ProcsTest {
protected:
    // Sends the statement as op 1, the only argument after the caller's standard ones, and gives
    // back the decoded rows.
    Answer Run(const SessionContext& s, const QString& sql) { return Open(s, kExecSql, Std(s, 1, {sql})); }
    // The same call for a statement that must not run. It gives the refusal text, and the tests
    // take an empty one to mean that nothing was refused.
    QString Refused(const SessionContext& s, const QString& sql) { return Refusal(s, kExecSql, Std(s, 1, {sql})); }
    // Reads the store with SQL written in the test, past the procedure and its scope, so expected
    // counts do not come from the code being tested. A result that is no number turns into 0.
    int Direct(const QString& sql, const QVariantList& binds = {}) { return Db().Scalar(sql, binds).toInt(); }
};

// Every query function's view answers its page, count, catalogue and an unpaged query.
TEST_F(QueryStatementTest, EveryDomainHasItsViewsAndCatalogue)
{
    // One row per query function. Node must be among the Functions of each of its views, Base is
    // the view name without its leading V and also the catalogue's argument, and UserViews says
    // whether a "_USER" twin exists.
    struct Domain {
        int Node;
        const char* Base;
        bool UserViews;
    };
    // Written by hand, so a new view is not checked here until it gets a row. {613, "Q_XS_JL",
    // true}, for example, checks VQ_XS_JL and VQ_XS_JL_USER against function 613, then the
    // catalogue of Q_XS_JL.
    const QList<Domain> domains{
        {601, "Q_XX_XX", false},      {604, "Q_XX_ZY", false},      {650, "Q_SYS_USERLOGS", false}, {651, "Q_SYS_USERINFO", false},
        {602, "Q_XX_NJ", false},      {603, "Q_XX_BJ", false},      {610, "Q_XS_JBXX", true},       {613, "Q_XS_JL", true},
        {614, "Q_XS_CF", true},       {616, "Q_XS_TZJK", true},     {618, "Q_XS_STSZ", true},       {619, "Q_XS_RZQK", true},
        {620, "Q_XS_KNBZ", true},     {621, "Q_XS_PY", true},       {622, "Q_XS_KQ", true},         {623, "Q_XS_CJ", true},
        {624, "Q_XS_SZ", true},       {638, "Q_XS_YD_ZR", true},    {639, "Q_XS_YD_ZC", true},      {641, "Q_XS_YD_XNBD", true},
        {642, "Q_XS_YD_TX", true},    {643, "Q_XS_YD_XX", true},    {644, "Q_XS_YD_FX", true},      {645, "Q_XS_YD_SW", true},
        {646, "Q_XS_YD_LJTJ", true},  {647, "Q_XS_YD_QTJS", true},  {648, "Q_XS_YD_QTZJ", true},   {653, "Q_XS_YD_SP_TMP", false},
        {649, "Q_XS_BYXX", true},
    };
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    for (const Domain& d : domains) {
        const QString base = QLatin1String(d.Base);
        SCOPED_TRACE(d.Base);
        QStringList names{u'V' + base};
        if (d.UserViews)
            names << u'V' + base + QStringLiteral("_USER");
        // Function 610 is served by two further views that do not follow from its base name, so
        // they are added by hand.
        if (d.Node == 610)
            names << QStringLiteral("VQ_XS_JBXX_BY") << QStringLiteral("VQ_XS_JBXX_BY_USER");
        for (const QString& view : names) {
            // An ASSERT, because the next line dereferences the result. A missing view ends the
            // whole test, and the domains after it are not tried.
            ASSERT_TRUE(FindQueryView(view)) << view.toStdString();
            EXPECT_TRUE(FindQueryView(view)->Functions.contains(d.Node));
            // value(0) on a missing row or cell gives an empty value, so a count that came back
            // without rows reads as 0 here instead of crashing.
            const int count = Open(bureau, QStringLiteral("pub_open_query_page_count"), {view, QString()}).Rows.value(0).value(0).toInt();
            // Asks for at most 100 rows with no condition. A view of 250 rows must give 100, one
            // of 7 rows must give 7.
            const Answer page = Open(bureau, QStringLiteral("pub_open_query_page"), {view, QStringLiteral("*"), QString(), 100, 1, 0, QString()});
            EXPECT_EQ(page.Count(), std::min(count, 100));
            // The unpaged statement has no such cap, so it must return as many rows as the count
            // procedure reported.
            const Answer all = Run(bureau, QStringLiteral("SELECT *,1 AS PAGEINDEX FROM ") + view);
            EXPECT_EQ(all.Count(), count);
            // The statement writes PAGEINDEX after the star and in capitals, yet the answer must
            // carry it first and spelled PageIndex. The comparison is case-sensitive.
            EXPECT_EQ(all.Fields.first(), QStringLiteral("PageIndex"));
        }
        // Op 2 takes the base name, without the V that the view names carry.
        const Answer catalogue = Open(bureau, QStringLiteral("pub_open_sys_query"), Std(bureau, 2, {base}));
        EXPECT_GT(catalogue.Count(), 3);
    }
    // The demo county holds rows in the main domains.
    for (const char* view : {"VQ_XX_XX", "VQ_XX_NJ", "VQ_XX_BJ", "VQ_XS_CF", "VQ_XS_CJ", "VQ_XS_YD_TX", "VQ_SYS_USERINFO"})
        EXPECT_GT(Run(bureau, QStringLiteral("SELECT COUNT(*) AS STATRESULT FROM %1").arg(QLatin1String(view))).Value(0, "STATRESULT").toInt(), 0)
            << view;
}

TEST_F(QueryStatementTest, AcceptedStatementsAnswerAsTheStore)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // The unpaged query with and without a condition, page 1 on every row.
    const Answer schools = Run(bureau, QStringLiteral("SELECT *,1 AS PAGEINDEX FROM VQ_XX_XX WHERE (XXMC like '%小学%')"));
    // The expected figure comes from the table itself, so a condition lost or changed on its way
    // through the view shows as a different count.
    EXPECT_EQ(schools.Count(), Direct(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE XXMC LIKE '%小学%'")));
    for (const QVariantList& row : schools.Rows)
        EXPECT_EQ(row.value(0).toInt(), 1);

    // A statistic with two group fields and the row count, as the statistics page writes it.
    const Answer bySchoolAndSex = Run(bureau, QStringLiteral("SELECT  XXMC, XBM, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX WHERE "
                                                             "(XM like '张%' or XBM = '1') GROUP BY  XXMC, XBM "));
    // The columns must come back in the order the statement lists them, with the aggregate under
    // its alias.
    EXPECT_EQ(bySchoolAndSex.Fields, (QStringList{"XXMC", "XBM", "STATRESULT"}));
    // The loop can only check groups that were returned. The sum is compared with the whole table
    // afterwards, because a missing group would leave every single comparison correct and only
    // make the total too small.
    int total = 0;
    for (int i = 0; i < bySchoolAndSex.Count(); ++i) {
        const int n = bySchoolAndSex.Value(i, "STATRESULT").toInt();
        total += n;
        // The OR pair stands in its own brackets because AND binds tighter. Without them, rows of
        // other schools with XBM '1' would be counted into this group.
        EXPECT_EQ(n, Direct(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX A JOIN XX_XX X ON X.XXDM = A.XXDM WHERE X.XXMC = ? AND A.XBM = ? "
                                           "AND (A.XM LIKE '张%' OR A.XBM = '1')"),
                            {bySchoolAndSex.Value(i, "XXMC"), bySchoolAndSex.Value(i, "XBM")}));
    }
    EXPECT_EQ(total, Direct(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XM LIKE '张%' OR XBM = '1'")));

    // The spread of grades: population deviation and sample variance, with MAX/MIN/AVG.
    Db().Exec(QStringLiteral("UPDATE XS_CJ SET FS = '90', XKSM = '测试' WHERE ID IN (SELECT ID FROM XS_CJ ORDER BY ID LIMIT 2)"));
    // OFFSET 2 over the same ID order takes the next two rows, so the pairs do not overlap and the
    // group holds exactly 90, 90, 60 and 60.
    Db().Exec(QStringLiteral("UPDATE XS_CJ SET FS = '60', XKSM = '测试' WHERE ID IN (SELECT ID FROM XS_CJ ORDER BY ID LIMIT 2 OFFSET 2)"));
    const Answer spread = Run(bureau, QStringLiteral("SELECT  XKSM, COUNT(*) AS STATRESULT, Max(FS) AS MAXRESULT, Min(FS) AS MINRESULT, "
                                                     "AVG(FS) AS AVGRESULT, STDEVP(FS) AS STDEVRESULT, VAR(FS) AS VARRESULT FROM VQ_XS_CJ "
                                                     "WHERE XKSM = '测试' GROUP BY XKSM"));
    ASSERT_EQ(spread.Count(), 1);
    EXPECT_DOUBLE_EQ(spread.Value(0, "AVGRESULT").toDouble(), 75.0);
    // The mean is 75 and each grade lies 15 from it, so the squares add up to 900. STDEVP divides
    // by all four rows, 900 / 4 = 225 with root 15, while VAR divides by one less, 900 / 3 = 300.
    // Swapping the two kinds would fail both checks.
    EXPECT_DOUBLE_EQ(spread.Value(0, "STDEVRESULT").toDouble(), 15.0);
    EXPECT_DOUBLE_EQ(spread.Value(0, "VARRESULT").toDouble(), 300.0);
    EXPECT_EQ(spread.Value(0, "MAXRESULT").toString(), QStringLiteral("90"));
}

TEST_F(QueryStatementTest, OtherTextsAreRefused)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // Each text leaves the accepted shapes in its own way: a second statement, a comment, an
    // unknown view or column, a subquery, sorting, grouping without an aggregate, a table in place
    // of a view, a selected column that is not grouped, an aggregate outside the accepted forms, a
    // second source or a UNION. Only the fact of a refusal is checked, not its wording.
    const QList<const char*> texts{
        "SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX; DELETE FROM XS_JBXX",
        "SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE XM = 'a'; DROP TABLE XS_JBXX",
        "SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE XM = 'a' -- comment",
        "SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE XM = 'a' /* c */",
        "SELECT *,1 AS PAGEINDEX FROM VQ_NO_SUCH_VIEW",
        "SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE NOPE = '1'",
        "SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE XH IN (SELECT XH FROM XS_JBXX)",
        "SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX ORDER BY XM",
        "SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX GROUP BY XM",
        "SELECT *,1 AS PAGEINDEX FROM XS_JBXX",
        "SELECT USER_PWD_HASH FROM VQ_SYS_USERINFO",
        "SELECT XM, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX",
        "SELECT XM, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX GROUP BY XBM",
        "SELECT XM, COUNT(XH) AS STATRESULT FROM VQ_XS_JBXX GROUP BY XM",
        "SELECT XM, SUM(ZJ) AS SUMRESULT FROM VQ_XS_JBXX GROUP BY XM",
        "SELECT USER_ID, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX_USER GROUP BY USER_ID",
        "SELECT XM, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX, SYS_USER GROUP BY XM",
        "SELECT XM FROM VQ_XS_JBXX UNION SELECT USER_NM FROM SYS_USER",
    };
    for (const char* text : texts)
        EXPECT_FALSE(Refused(bureau, QString::fromUtf8(text)).isEmpty()) << text;
    // Two of the texts carry a DELETE or DROP on XS_JBXX, so its rows must still be there after
    // the loop.
    EXPECT_GT(Direct(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")), 0);
}

// Texts far beyond what any page sends are refused by their length or their number of columns
// before anything reads them word by word (they once held a worker for minutes); the refusal
// names the limit. The query pages' own calls take the same limits.
TEST_F(QueryStatementTest, LongTextsAndColumnListsAreRefusedByTheirSizeFirst)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString where = QStringLiteral("XM = 'a' AND ").repeated(50000) + QStringLiteral("XM = 'a'");
    // The list is 39,000 characters long. Inside a statement it passes the 16,000-character limit
    // first, so the length is refused; as a page's column argument it is refused by its number of
    // columns.
    const QString names = QStringLiteral("XM,").repeated(13000);
    // The cases with 3,000 repeats of "XM," stay near 9,000 characters, under the length limit, so
    // that the column check is the one that answers. 3,000 names plus COUNT(*), or plus the
    // closing X of the grouping, make the 3001 in the expected text.
    const struct {
        const char* What;
        QString Proc;
        QVariantList Params;
        // Only a part of the message, matched with contains, so the server may add more text
        // around it.
        const char* Refusal;
    } cases[] = {
        {"a statement with a 640,000-character condition", kExecSql,
         Std(user, 1, {QStringLiteral("SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE ") + where}), "查询语句长度超过16000个字符"},
        {"a statement of blanks without FROM", kExecSql, Std(user, 1, {QStringLiteral("SELECT a") + QString(100000, u' ') + u'b'}),
         "查询语句长度超过16000个字符"},
        {"a statement of 13,000 columns", kExecSql,
         Std(user, 1, {QStringLiteral("SELECT ") + names + QStringLiteral("COUNT(*) AS STATRESULT FROM VQ_XS_JBXX GROUP BY XM")}),
         "查询语句长度超过16000个字符"},
        {"a statement of more columns than the view", kExecSql,
         Std(user, 1, {QStringLiteral("SELECT ") + QStringLiteral("XM,").repeated(3000) + QStringLiteral("COUNT(*) AS STATRESULT FROM VQ_XS_JBXX GROUP BY XM")}),
         "查询的列数(3001)超过查询视图"},
        {"a grouping of more columns than the view", kExecSql,
         Std(user, 1, {QStringLiteral("SELECT XM, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX GROUP BY ") + QStringLiteral("XM,").repeated(3000) + u'X'}),
         "查询的列数(3001)超过查询视图"},
        {"a page of 13,000 columns", QStringLiteral("pub_open_query_page"),
         {QStringLiteral("VQ_XS_JBXX"), names + u'X', QStringLiteral("XH2"), 10, 1, 0, QString()}, "查询的列数(13001)超过查询视图"},
        {"a page with a 640,000-character condition", QStringLiteral("pub_open_query_page"),
         {QStringLiteral("VQ_XS_JBXX"), QStringLiteral("*"), QStringLiteral("XH2"), 10, 1, 0, where}, "条件长度超过8000个字符"},
        {"a count with a 640,000-character condition", QStringLiteral("pub_open_query_page_count"), {QStringLiteral("VQ_XS_JBXX"), where},
         "条件长度超过8000个字符"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Refusal(user, c.Proc, c.Params).contains(QString::fromUtf8(c.Refusal))) << c.What;
    // Within the limits the same shapes still answer.
    EXPECT_GT(Run(user, QStringLiteral("SELECT XM, XBM, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX GROUP BY XM, XBM")).Count(), 0);
}

TEST_F(QueryStatementTest, AValueTypedIntoANameStaysOneLiteral)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // The table that the text inside the value names in its DROP. It stays empty, so the count at
    // the end is 0.
    Db().Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
    // As the condition builder writes the value: quotes doubled inside one quoted literal.
    const QString value = QStringLiteral("x'; DROP TABLE T; --");
    // The value becomes 'x''; DROP TABLE T; --' with its inner quote doubled. replace changes the
    // string in place, hence the copy of the const value.
    const QString quoted = u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
    // The raw value goes in as a bound parameter, without doubled quotes, so finding it again
    // proves that the procedure undoes the doubling.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XM = ? WHERE XH = (SELECT MIN(XH) FROM XS_JBXX)"), {value});
    // A semicolon and a double dash are refused in OtherTextsAreRefused when they stand outside a
    // literal. Here they are inside one and the statement must run, so the check cannot be a plain
    // search for these characters.
    const Answer rows = Run(bureau, QStringLiteral("SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE (XM = %1)").arg(quoted));
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(rows.Value(0, "XM").toString(), value);
    // The value holds neither % nor _, so LIKE matches just the one name and gives one group.
    EXPECT_EQ(Run(bureau, QStringLiteral("SELECT XM, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX WHERE XM like %1 GROUP BY XM").arg(quoted))
                  .Count(),
              1);
    EXPECT_EQ(Direct(QStringLiteral("SELECT COUNT(*) FROM T")), 0) << "the table is still there";
}

TEST_F(QueryStatementTest, TheCallersScopeWhateverViewOrCondition)
{
    // The codes are joined with ',' inside the quotes of the template, so two schools A and B give
    // IN ('A','B').
    const auto schoolCount = [&](const QStringList& schools) {
        return Direct(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM IN ('%1')").arg(schools.join(QStringLiteral("','"))));
    };
    // A school user's "A 或 B" over the names of two schools: his own school's rows only.
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString either = QStringLiteral("(XXMC = '%1' or XXMC = '%2')").arg(QString::fromUtf8(demo::kSchool1Name), QString::fromUtf8(demo::kSchool2Name));
    const Answer rows = Run(user, QStringLiteral("SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE ") + either);
    // The condition alone would match both schools, so this count holds only if the scope is
    // applied on top of the whole OR.
    EXPECT_EQ(rows.Count(), schoolCount({QLatin1String(demo::kSchool1)}));
    for (const QVariantList& r : rows.Rows)
        EXPECT_EQ(r.value(rows.Fields.indexOf(QStringLiteral("XXMC"))).toString(), QString::fromUtf8(demo::kSchool1Name));
    const Answer stat = Run(user, QStringLiteral("SELECT XXMC, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX WHERE ") + either + QStringLiteral(" GROUP BY XXMC"));
    // Grouped by school name, a leak from the second school would show as a second row.
    ASSERT_EQ(stat.Count(), 1);
    EXPECT_EQ(stat.Value(0, "STATRESULT").toInt(), rows.Count());

    // A bureau user (kind 2) with two granted schools and a central school (kind 5): the plain
    // view, without the "_USER" name, still answers their schools only.
    const SessionContext bureauUser = Session(QLatin1String(demo::kBureauUser));
    // Switches off the grants for all other schools and leaves the rows of these two as the demo
    // data has them. The expected counts rely on both being granted there.
    Db().Exec(QStringLiteral("UPDATE SYS_RIGHT_SCHOOL SET SFUSER = '否' WHERE GROUP_USER_ID = ? AND XXDM NOT IN (?, ?)"),
              {bureauUser.UserId, QLatin1String(demo::kSchool2), QLatin1String(demo::kSchool3)});
    const QStringList granted{QLatin1String(demo::kSchool2), QLatin1String(demo::kSchool3)};
    for (const char* view : {"VQ_XS_JBXX", "VQ_XS_JBXX_USER"})
        EXPECT_EQ(Run(bureauUser, QStringLiteral("SELECT COUNT(*) AS STATRESULT FROM %1").arg(QLatin1String(view))).Value(0, "STATRESULT").toInt(),
                  schoolCount(granted))
            << view;
    const SessionContext central = Session(QLatin1String(demo::kCentralSchoolAdmin));
    // This condition has no brackets around its OR, on purpose for the test's aim: a scope merely
    // joined to it with AND would bind to one half, and the other half would bring in students of
    // every school.
    EXPECT_EQ(Run(central, QStringLiteral("SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE XSZT = '01' or XSZT <> '01'")).Count(),
              schoolCount({QLatin1String(demo::kSchool1), QLatin1String(demo::kSchool5)}));
}

TEST_F(QueryStatementTest, ServerListAndValueLists)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const Answer servers = Open(user, QStringLiteral("pub_open_query_district"), Std(user, 1, {610, QStringLiteral("2")}));
    EXPECT_EQ(servers.Fields, (QStringList{"SXM", "SXSM2"}));
    ASSERT_EQ(servers.Count(), 1) << "a school user queries his own county only";
    EXPECT_EQ(servers.Value(0, "SXM").toString(), QLatin1String(demo::kCounty));

    // A FIELD_TYPE 5 list of the catalogue, its values within the caller's school.
    const Answer catalogue = Open(user, QStringLiteral("pub_open_sys_query"), Std(user, 2, {QStringLiteral("Q_XS_CF")}));
    // The list's name is taken from the catalogue, as the next call needs exactly the name the
    // server hands out in DS_NAME.
    QString list;
    for (int i = 0; i < catalogue.Count(); ++i) {
        if (catalogue.Value(i, "FIELD_TYPE").toInt() == 5 && catalogue.Value(i, "FIELD_NAME").toString() == QLatin1String("XSCFSM"))
            list = catalogue.Value(i, "DS_NAME").toString();
    }
    // Without a name the calls below would test nothing, so the test stops here.
    ASSERT_FALSE(list.isEmpty());
    const QVariantList params = Std(user, 1, {QLatin1String(demo::kSchool1), QString(), QString(), list, QString(), QString(), QString(), QString()});
    const Answer values = Open(user, QStringLiteral("pub_open_mb_data"), params);
    // COUNT(DISTINCT) leaves out NULL, so the list must give each value once and no row for a
    // missing one.
    EXPECT_EQ(values.Count(), Direct(QStringLiteral("SELECT COUNT(DISTINCT C.XSCFSM) FROM XS_CF C JOIN XS_JBXX S ON S.XH = C.XH WHERE S.XXDM = ?"),
                                     {QLatin1String(demo::kSchool1)}));
    EXPECT_GT(values.Count(), 0);
    // A list named after XM in the same catalogue must be refused: the caller cannot turn a column
    // of his choice into a value list.
    EXPECT_FALSE(Refusal(user, QStringLiteral("pub_open_mb_data"),
                         Std(user, 1, {QLatin1String(demo::kSchool1), QString(), QString(), QStringLiteral("Q_XS_CF.XM"), QString(), QString(),
                                       QString(), QString()}))
                     .isEmpty());
}

// Every view and the statistic's spread aggregates answer the same on PostgreSQL as on SQLite.
TEST_F(QueryStatementTest, PostgreSQLAnswersAsSQLite)
{
    // The county owns the store and registry referenced below, so it has to live until the test
    // ends.
    const auto county = PostgresCounty::Create();
    if (!county)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    Store& pg = county->Db();
    ProcedureRegistry& registry = county->Registry;
    // Each store gets a session built from its own data; the two are not interchangeable.
    const SessionContext pgBureau = DemoSession(pg, QLatin1String(demo::kBureauAdmin));
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    // Run works on the fixture's store, so this calls the county's registry directly and writes
    // out the arguments: op 1, the caller's kind, id and county, then the statement.
    const auto onPg = [&](const QString& sql) {
        return Decode(registry.Call(pg, pgBureau, kExecSql, {1, pgBureau.UserKind, pgBureau.UserId, pgBureau.SXM, sql}).Data);
    };
    // Walks the registered views instead of a fixed list, so a new view is compared without a
    // change here. Only the first name of each is tried, and only row counts are compared.
    for (const QueryView& v : QueryViews()) {
        const QString sql = QStringLiteral("SELECT *,1 AS PAGEINDEX FROM ") + v.Names.first();
        EXPECT_EQ(onPg(sql).Count(), Run(bureau, sql).Count()) << v.Names.first().toStdString();
    }
    // Both stores get the same changes, picked by ID order, so their groups must hold the same
    // five grades.
    for (Store* store : {&pg, &Db()}) {
        store->Exec(QStringLiteral("UPDATE XS_CJ SET FS = '90', XKSM = 'T1' WHERE ID IN (SELECT ID FROM XS_CJ ORDER BY ID LIMIT 2)"));
        store->Exec(QStringLiteral("UPDATE XS_CJ SET FS = '60', XKSM = 'T1' WHERE ID IN (SELECT ID FROM XS_CJ ORDER BY ID LIMIT 2 OFFSET 2)"));
        store->Exec(QStringLiteral("UPDATE XS_CJ SET FS = '优', XKSM = 'T1' WHERE ID IN (SELECT ID FROM XS_CJ ORDER BY ID LIMIT 1 OFFSET 4)"));
    }
    const QString stat = QStringLiteral("SELECT XKSM, COUNT(*) AS STATRESULT, AVG(FS) AS AVGRESULT, STDEVP(FS) AS STDEVRESULT, "
                                        "VAR(FS) AS VARRESULT FROM VQ_XS_CJ WHERE XKSM = 'T1' GROUP BY XKSM");
    const Answer a = onPg(stat), b = Run(bureau, stat);
    ASSERT_EQ(a.Count(), 1);
    ASSERT_EQ(b.Count(), 1);
    // COUNT(*) includes the row with the grade in words, although that row takes no part in the
    // mean and spread.
    EXPECT_EQ(a.Value(0, "STATRESULT").toInt(), 5);
    for (const char* f : {"AVGRESULT", "STDEVRESULT", "VARRESULT"}) {
        // The engines may round differently in the last digits, hence a tolerance and not
        // equality.
        EXPECT_NEAR(a.Value(0, f).toDouble(), b.Value(0, f).toDouble(), 1e-9) << f;
    }
    // Over 90, 90, 60 and 60 the deviation is 15. Were the fifth grade read as 0, the mean would
    // drop to 60 and the deviation would be about 32.9.
    EXPECT_DOUBLE_EQ(a.Value(0, "STDEVRESULT").toDouble(), 15.0) << "a grade that is no number counts as empty";
}

} // namespace

} // namespace query_statements_tests
