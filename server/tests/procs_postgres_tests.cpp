// The same procedures over PostgreSQL (skipped without TEQA_TEST_PG_URL): the demo county at full
// size, registered code-table queries, paged queries with bound conditions, and the checks.
#include "server/tests/ServerTestSupport.h"
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "protocol/Courses.h"
#include "protocol/Exam.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/core/QueryViews.h"
#include "testdata/DemoCounty.h"
#include "server/rights/Rights.h"
#include "protocol/Grades.h"
#include "protocol/UserKind.h"

#include <QRegularExpression>

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace procs_postgres_tests {

using namespace server;
using namespace server::test;

namespace {

// The SQLite demo county of the procedures' fixture beside the PostgreSQL one.
class ProceduresOnPostgreSQL : public ProcsTest {
protected:
    // One engine's county: its change sets and calls answer their refusal, empty when they went through.
    struct Engine {
        // Borrowed pointers to the county that OnBothEngines is working on. An Engine owns nothing
        // and is valid only while the check it was passed to runs, so a check must not keep one
        // for later.
        Store* Db;
        ProcedureRegistry* Registry;
        ChangeSetResolver* Resolver;
        QString Apply(const SessionContext& s, const QString& table, const Change& change) const
        {
            // The change travels as a set of one row, so its outcome is the first one. value(0)
            // gives a default outcome instead of asserting when the answer holds no rows. Unlike
            // Call below, nothing is caught here: an exception from the resolver leaves this
            // method and is not turned into text.
            const TRowOutcome o = Resolver->Apply(s, table, ChangeSet({change}), false).Rows.value(0);
            return o.Applied ? QString() : o.Message;
        }
        QString Call(const SessionContext& s, const QString& proc, const QVariantList& params) const
        {
            // The data of a successful call is dropped; a caller that needs it goes to the
            // registry. Only an AppError becomes a text, so an exception of another kind still
            // fails the test instead of passing for a refusal.
            try {
                Registry->Call(*Db, s, proc, params);
            } catch (const AppError& error) {
                return error.message();
            }
            return QString();
        }
    };
    // Runs check on the county of each engine (OnBothEngines).
    void OnEachEngine(const std::function<void(const Engine& e)>& check)
    {
        // The three references are packed into a temporary Engine, so that a check can take one
        // argument and compare each outcome with a single expected text: the refusal, or an empty
        // string for what must be stored.
        OnBothEngines([&](Store& db, ProcedureRegistry& registry, ChangeSetResolver& resolver) { check(Engine{&db, &registry, &resolver}); });
    }
    // The four leading parameters that the procedures called through it expect, then their own.
    // Being static, it can also be held as a plain function pointer, which is how the tests below
    // take it under a short local name.
    static QVariantList Head(const SessionContext& s, int op, const QVariantList& values)
    {
        // The first of values lands at index 4 of the list. With op 63 and twelve values, for
        // example, the list has sixteen entries, and the value counted as number 7 is the fourth
        // of values.
        return QVariantList{op, s.UserKind, s.UserId, s.SXM} + values;
    }
};

// Conditions of the query grammar: each counts the same rows on both engines.
const char* const kConditions[] = {
    "SUBSTRING(XH, 7, 4) = '2024'",
    "SUBSTRING(XM, 1, 2147483647) = XM",
    "SUBSTRING(XH, 5, 2) <> '00' AND SUBSTRING(CSRQ, 1, 4) = '2012'",
    "XM LIKE '王%' OR XM like '%明'",
    "SFZ LIKE '%x' OR SFZ LIKE '4701%'",
    "CSRQ LIKE '2013%'",
    "XM > '王' AND XM <= '赵'",
    "XH >= 1020 AND XH < '1021'",
    "CSRQ >= '2012-9-1' AND CSRQ < CONVERT(DateTime, '2014-01-01')",
    "CSRQ = '2013/01/01' OR CSRQ IN ('2012-09-01', '2013-9-1')",
    "SXZF > 300 OR SXZF IS NULL OR SXZF LIKE '3%'",
    "ISNULL(XJFH, '') = '' AND ISNULL(SXZF, 0) >= 0",
    "NJM IN ('11', 12, '13') AND NOT XBM = '2'",
    "REPLACE(XM, '王', '') <> XM",
};

// Walks one PostgreSQL county through the procedures and compares each answer with the SQLite
// county or with a direct query. The blocks share their data and run in order: some change rows on
// PostgreSQL alone (settings deleted, a class graduated), others on both stores. A block that
// compares the engines must find the rows it reads the same on both, so a new change belongs on
// both stores or after the comparisons that would see it.
TEST_F(ProceduresOnPostgreSQL, AnswerAsOnSQLite)
{
    // Create also gives nullptr when the cluster cannot be filled, so a skip does not prove that
    // the variable is unset. The county lives until the end of this test, and the references taken
    // from it below depend on that.
    const auto pg = PostgresCounty::Create();
    if (!pg)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    // From here on db is the PostgreSQL store, while Db() with a capital is the fixture's SQLite
    // one. The two differ by a letter's case, and many expectations put one on each side.
    Store& db = pg->Db();
    ProcedureRegistry& registry = pg->Registry;
    // The copy holds every row of the file, and new rows take keys after the copied ones.
    for (const TableDef& table : db.GetSchema().Tables()) {
        // A table's name cannot be bound as a parameter, so it is joined into the text. It comes
        // from the schema and not from input.
        const QString count = QStringLiteral("SELECT COUNT(*) FROM ") + table.Name;
        EXPECT_EQ(db.Scalar(count).toInt(), Db().Scalar(count).toInt()) << table.Name.toStdString();
        if (const ColumnDef* identity = table.IdentityColumn()) {
            // PostgreSQL folds unquoted names to lower case, and pg_get_serial_sequence takes its
            // column argument literally, so a name in capitals would not be found.
            const QString name = table.Name.toLower(), key = identity->Name.toLower();
            // nextval draws a key from the sequence, the one the next insert would have got. If
            // rows were copied with keys up to 120 and the sequence had stayed at its start, it
            // would give 1 and the comparison would fail. For an empty table COALESCE makes the
            // maximum 0, which the first key exceeds.
            EXPECT_GT(db.Scalar(QStringLiteral("SELECT nextval(pg_get_serial_sequence('%1', '%2'))").arg(name, key)).toLongLong(),
                      db.Scalar(QStringLiteral("SELECT COALESCE(MAX(%2), 0) FROM %1").arg(name, key)).toLongLong())
                << table.Name.toStdString();
        }
    }

    // The session is put together by hand here, with the user's id and full name read from the
    // copied account. The ASSERT guards the indexing of account[0] that follows.
    const QList<QVariantList> account = db.Rows(QStringLiteral("SELECT USER_ID, USER_FULL_NM FROM SYS_USER WHERE USER_NM = ?"),
                                                {QLatin1String(demo::kSchool1Admin)});
    ASSERT_EQ(account.size(), 1);
    SessionContext admin;
    admin.UserId = account[0][0].toString();
    admin.LoginName = QLatin1String(demo::kSchool1Admin);
    admin.FullName = account[0][1].toString();
    admin.UserKind = QStringLiteral("3");
    admin.XXDM = QLatin1String(demo::kSchool1);
    admin.SXM = QLatin1String(demo::kCounty);
    const auto call = [&](const QString& name, const QVariantList& params) { return registry.Call(db, admin, name, params); };
    // This variable is called std, yet std::pair and the like still work after it: before a "::"
    // the compiler looks for namespaces and types only and passes over variables.
    const auto std = [&](int op, const QVariantList& values) {
        QVariantList p{op, admin.UserKind, admin.UserId, admin.SXM};
        return p + values;
    };

    // The list of code tables carries each table's query as text. Comparing the field names in
    // order also fixes the positions the loop relies on: row[0] is CODE and row[1] is MBSQL.
    const Answer list = Decode(call(QStringLiteral("pub_open_sys_mb"), std(2, {QString()})).Data);
    EXPECT_EQ(list.Fields, (QStringList{"CODE", "MBSQL", "NAME", "CANMAN", "Ver"}));
    for (const QVariantList& row : list.Rows) {
        // The query text goes back to the server just as the list gave it, so each registered
        // query has to run on PostgreSQL and find at least one row; an empty table counts as a
        // failure here.
        const Answer rows = Decode(call(QStringLiteral("pub_open_execsql"), std(1, {row[1]})).Data);
        EXPECT_GT(rows.Count(), 0) << row[0].toString().toStdString();
    }

    // Written in the dialect the pages send, with CONVERT and ISNULL, which the server has to
    // translate for PostgreSQL.
    const QString where = QStringLiteral("XM like '王%' AND CSRQ >= CONVERT(DateTime, '2012-09-01') AND ISNULL(XJFH,'') <> ''");
    // The same question in plain SQL. XXDM is added because the session is a school's and the view
    // must answer for that school alone. The XJFH part is left out, so the two counts agree only
    // while each of these students has a XJFH.
    const int expected = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND XM LIKE '王%' AND CSRQ >= '2012-09-01'"),
                                   {QLatin1String(demo::kSchool1)})
                             .toInt();
    // Page 2 at a page size of 2 holds the third and fourth rows, so at least four students must
    // match for the page to be full.
    ASSERT_GT(expected, 3);
    const Answer count = Decode(call(QStringLiteral("pub_open_query_page_count"), {QStringLiteral("VQ_XS_JBXX"), where}).Data);
    EXPECT_EQ(count.Rows.value(0).value(0).toInt(), expected);
    // The parameters in order: view, columns, sort key, page size, page number, a 0, and the
    // condition.
    const Answer page = Decode(call(QStringLiteral("pub_open_query_page"),
                                    {QStringLiteral("VQ_XS_JBXX"), QStringLiteral("*"), QStringLiteral("XH2"), 2, 2, 0, where})
                                   .Data);
    ASSERT_EQ(page.Count(), 2);
    EXPECT_EQ(page.Value(0, QStringLiteral("PageIndex")).toInt(), 2);
    EXPECT_EQ(page.Value(0, QStringLiteral("XXDM")).toString(), QLatin1String(demo::kSchool1));
    // The date has to arrive as something Qt can read as a date, and not merely as a filled field.
    EXPECT_TRUE(page.Value(0, QStringLiteral("CSRQ")).toDate().isValid());

    // Deep pages by the key, for a school user and for the bureau.
    for (const char* login : {demo::kSchool1Admin, demo::kBureauAdmin}) {
        SCOPED_TRACE(login);
        const SessionContext user = DemoSession(db, QLatin1String(login));
        // Bound into the query below as the second half of "XXDM = ? OR ?": true for the bureau,
        // which switches the school's restriction off, and false for the school user, for whom
        // only the first half can hold.
        const bool bureau = protocol::IsBureauAdmin(user.UserKind);
        QStringList whole;
        for (const QVariantList& row : db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE (XXDM = ? OR ?) AND XBM = '1' ORDER BY XH"),
                                               {QLatin1String(demo::kSchool1), bureau}))
            whole << row.value(0).toString();
        // The count is compared with the whole list before any page is read, so a wrong
        // restriction shows here first and is not mistaken for a paging error.
        const Answer counted = Decode(registry.Call(db, user, QStringLiteral("pub_open_query_page_count"),
                                                    {QStringLiteral("VQ_XS_JBXX"), QStringLiteral("XBM = '1'")})
                                          .Data);
        EXPECT_EQ(counted.Rows.value(0).value(0).toInt(), whole.size());
        // The pages are asked for by column XH and sorted by the key XH2, while the expected list
        // is sorted by XH. The test therefore also holds that the two give the same order.
        ExpectPagesAsWholeQuery(
            [&](int size, int page) {
                return Decode(registry
                                  .Call(db, user, QStringLiteral("pub_open_query_page"),
                                        {QStringLiteral("VQ_XS_JBXX"), QStringLiteral("XH"), QStringLiteral("XH2"), size, page, 0,
                                         QStringLiteral("XBM = '1'")})
                                  .Data);
            },
            whole);
    }

    // The answer comes as returned values and not as rows: the limit first, then a second text
    // that must be empty when nothing stands against the class.
    const QStringList limit = call(QStringLiteral("pub_return_max_stu"),
                                   {QLatin1String(demo::kSchool1), QStringLiteral("11"), QString::fromUtf8(demo::kSchoolYear),
                                    QString::fromUtf8(demo::kTerm), QLatin1String(demo::kHeadTeacherClass), 1})
                                  .Values;
    // The first school's number under the city's limit of its first grade, as the file stores it.
    const QString stored = Db().Scalar(QStringLiteral("SELECT MaxStu FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = '11' AND XN = ?"),
                                       {QLatin1String(demo::kSchool1), QString::fromUtf8(demo::kSchoolYear)})
                               .toString();
    EXPECT_GT(stored.toInt(), 0);
    EXPECT_EQ(limit, (QStringList{stored, ""}));

    // The settings pages make their rows where a school's grade has none, in the record's order.
    const QString school1 = QLatin1String(demo::kSchool1);
    const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
    const auto settings = [&](const QString& name, int op, const QVariantList& values) {
        return Decode(registry.Call(db, bureau, name, QVariantList{op, bureau.UserKind, bureau.UserId, bureau.SXM} + values).Data);
    };
    // Grade 12 of the school loses its rows first, so the procedure has to make them. It must then
    // answer one row for each distinct YDM in the table, and the rows of the other schools and
    // grades still supply those codes.
    db.Exec(QStringLiteral("DELETE FROM SYS_YD_SP_FZX WHERE XXDM = ? AND NJM = '12'"), {school1});
    EXPECT_EQ(settings(QStringLiteral("open_sys_yd_sp_fzxzx"), 1, {school1, "12"}).Count(),
              db.Scalar(QStringLiteral("SELECT COUNT(DISTINCT YDM) FROM SYS_YD_SP_FZX")).toInt());
    db.Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_EDIT WHERE XXDM = ? AND NJM = '12'"), {school1});
    // ASSERT and not EXPECT, because the first row is read next. Finding SFZ there shows that the
    // rows just made come out in the record's order and not in whatever order the engine stored
    // them.
    const Answer fields = settings(QStringLiteral("open_xs_jbxx_config_addedit"), 2, {school1, "12", "", ""});
    ASSERT_GT(fields.Count(), 2);
    EXPECT_EQ(fields.Value(0, QStringLiteral("FIELD")).toString(), QStringLiteral("SFZ"));
    // The answer must have one row for each student of the class in state '01', so students in
    // another state are left out of it.
    EXPECT_EQ(settings(QStringLiteral("open_xs_jbxx_config_zp"), 1, {school1, "11", QLatin1String(demo::kHeadTeacherClass)}).Count(),
              db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {QLatin1String(demo::kHeadTeacherClass)}).toInt());
    // Any stored number would do; MIN picks the same one each run and skips nulls. The second
    // returned value is the one compared, and it must be one for a number that is on the register.
    const QString sfz = db.Scalar(QStringLiteral("SELECT MIN(SFZ) FROM XS_JBXX")).toString();
    EXPECT_EQ(call(QStringLiteral("pub_return_sfz_count"), {QString(), sfz}).Values.value(1), QStringLiteral("1"));

    const SessionContext sqliteAdmin = Session(QLatin1String(demo::kSchool1Admin));
    // Values the answers compute: the classes' counted students, a card's whole household address.
    const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
    const QString pupil = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01'"), {school1}).toString();
    // Each entry is a procedure with its full parameters. The two procedures differ in their
    // leading parameters: the first takes the usual four, while the print call puts the card's
    // name and a 0 before the user's kind.
    const QList<std::pair<QString, QVariantList>> computed{
        {QStringLiteral("open_xx_bj"), std(1, {school1, "11", year, term, QString(), QString(), QString()})},
        {QStringLiteral("pub_open_print"),
         {QStringLiteral("xsxxk"), 0, admin.UserKind, admin.UserId, admin.SXM, pupil, QStringLiteral("否"), QString(), QString(), school1,
          QString(), year, term, QStringLiteral("2024/10/01")}},
    };
    for (const auto& [name, params] : computed) {
        // One parameter list serves both engines, so a difference between the answers cannot come
        // from the question.
        const Answer pgAnswer = Decode(call(name, params).Data), sqliteAnswer = Open(sqliteAdmin, name, params);
        ASSERT_GT(pgAnswer.Count(), 0) << name.toStdString();
        // One loop serves both procedures: each field is compared only where the answer carries
        // it. The ASSERT above it keeps the comparison from passing over an empty answer.
        for (const char* field : {"XSS", "HKDZ"})
            if (pgAnswer.Fields.contains(QLatin1String(field))) {
                for (int i = 0; i < pgAnswer.Count(); ++i)
                    EXPECT_EQ(pgAnswer.Value(i, field).toString(), sqliteAnswer.Value(i, field).toString()) << name.toStdString();
            }
    }
    const QString view = QStringLiteral("VQ_XS_JBXX");
    // value(0) twice reads an answer without rows as 0 instead of asserting. The same holds for
    // its SQLite twin, so the comparisons below see numbers in either case.
    const auto pgCount = [&](const QString& where) {
        return Decode(call(QStringLiteral("pub_open_query_page_count"), {view, where}).Data).Rows.value(0).value(0).toInt();
    };
    const auto sqliteCount = [&](const QString& where) {
        return Open(sqliteAdmin, QStringLiteral("pub_open_query_page_count"), {view, where}).Rows.value(0).value(0).toInt();
    };
    for (const char* condition : kConditions) {
        SCOPED_TRACE(condition);
        const QString where = QString::fromUtf8(condition);
        // A condition that one engine refuses is reported under its trace, and the loop goes on
        // with the next one. Without the catch, the first refusal would hide the results of those
        // after it.
        try {
            EXPECT_EQ(pgCount(where), sqliteCount(where));
        } catch (const AppError& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
    // Two engines that both find nothing would agree as well, so at least the first condition must
    // match somebody.
    EXPECT_GT(pgCount(QString::fromUtf8(kConditions[0])), 0);

    // The conditions PostgreSQL serves by the lower-case name index and the grade index: the same
    // students in the same pages on both engines, for a school and for the county, letters matched
    // without regard to case (names in Latin letters too) and "_" standing for one character.
    const QStringList latin{QStringLiteral("Wang Li"), QStringLiteral("WANG Mei"), QStringLiteral("wangfang"), QStringLiteral("Wan_g"),
                            QStringLiteral("waNG Xiao")};
    // Four students of the school and one of another school, five in all, as many as there are
    // names. The last name, "waNG Xiao", therefore goes to the other school: the bureau should
    // find it and the school should not. The student numbers are read from SQLite and hold for
    // both stores, since one is a copy of the other.
    const QList<QVariantList> renamed = Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? ORDER BY XH LIMIT 4"), {school1})
                                        + Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM <> ? ORDER BY XH LIMIT 1"), {school1});
    ASSERT_EQ(renamed.size(), latin.size());
    // Both stores get the same names, written past the procedures. A rename on one of them alone
    // would make the comparisons below differ for a reason that has nothing to do with the search.
    for (Store* store : {&db, &Db()}) {
        for (qsizetype i = 0; i < latin.size(); ++i)
            store->Exec(QStringLiteral("UPDATE XS_JBXX SET XM = ? WHERE XH = ?"), {latin[i], renamed[i].value(0)});
    }
    const SessionContext sqliteBureau = Session(QLatin1String(demo::kBureauAdmin));
    // The lower bounds follow from the four names given to the school. 'wang%' finds Wang Li, WANG
    // Mei and wangfang, so 3. 'WANG %' needs the space, so 2. In 'wan_%' the "_" takes any one
    // character, so Wan_g joins the first three, giving 4. These are minimums, as the demo data
    // may hold further matches.
    const struct {
        const char* Where;
        int AtLeast; // students of the school that match
    } served[] = {{"XM like 'wang%'", 3},        {"XM LIKE 'WANG %'", 2},       {"XM like 'wan_%' AND XBM <> '9'", 4},
                  {"XM like '王%' AND XBM = '1'", 1}, {"NJM = '13' AND XBM = '0'", 1}, {"NJM = '11' AND BJBH = '20241101'", 1}};
    for (const auto& c : served) {
        SCOPED_TRACE(c.Where);
        const QString where = QString::fromUtf8(c.Where);
        // Collects the student numbers of the condition over all its pages, through whichever
        // engine and user open stands for. The count is asked first and must equal the number
        // collected, so rows lost or repeated between pages show up even before the engines are
        // compared.
        const auto keys = [&](const std::function<Answer(const QString&, const QVariantList&)>& open) {
            const int counted = open(QStringLiteral("pub_open_query_page_count"), {view, where}).Rows.value(0).value(0).toInt();
            QStringList order;
            // An empty page ends the loop. The upper limit stops it if a fault kept giving rows:
            // 99 pages of 200 allow for 19,800 students.
            for (int page = 1; page < 100; ++page) {
                const Answer rows = open(QStringLiteral("pub_open_query_page"), {view, QStringLiteral("XH"), QStringLiteral("XH2"), 200, page, 0, where});
                if (rows.Count() == 0)
                    break;
                for (int r = 0; r < rows.Count(); ++r)
                    order << rows.Value(r, QStringLiteral("XH")).toString();
            }
            EXPECT_EQ(order.size(), counted);
            return order;
        };
        const QStringList school = keys([&](const QString& name, const QVariantList& p) { return Decode(call(name, p).Data); });
        EXPECT_GE(school.size(), c.AtLeast);
        // The lists are compared in order, so the same students in a different sequence also fail.
        EXPECT_EQ(school, keys([&](const QString& name, const QVariantList& p) { return Open(sqliteAdmin, name, p); }));
        const QStringList county = keys([&](const QString& name, const QVariantList& p) { return Decode(registry.Call(db, bureau, name, p).Data); });
        // The county contains the school, so its list cannot be the shorter one. This catches a
        // bureau session wrongly held to a piece of the county.
        EXPECT_GE(county.size(), school.size());
        EXPECT_EQ(county, keys([&](const QString& name, const QVariantList& p) { return Open(sqliteBureau, name, p); }));
    }

    // Pages by a column with nulls and repeated values: the same rows in the same order on both.
    for (Store* store : {&db, &Db()}) {
        // The values are made to repeat on purpose: a name of two characters gives 300 + 2 * 10 =
        // 320 and one of three gives 330, so many students share a key. LENGTH counts characters,
        // not bytes, for text on both engines.
        store->Exec(QStringLiteral("UPDATE XS_JBXX SET SXZF = 300 + LENGTH(XM) * 10 WHERE XM LIKE ?"), {QStringLiteral("王%")});
        store->Exec(QStringLiteral("UPDATE XS_JBXX SET XJFH = NULL WHERE XM LIKE ?"), {QStringLiteral("李%")});
    }
    // By default PostgreSQL sorts nulls last and SQLite sorts them first, and neither promises an
    // order among equal keys. Equal lists therefore need the server to settle both itself.
    // Otherwise a student could also appear on two pages or on none.
    for (const char* key : {"SXZF", "XJFH"}) {
        SCOPED_TRACE(key);
        const auto students = [&](const std::function<Answer(const QVariantList&)>& open) {
            QStringList order;
            for (int page = 1; page < 100; ++page) {
                const Answer rows = open({QStringLiteral("VQ_XS_JBXX"), QStringLiteral("XH"), QLatin1String(key), 40, page, 0,
                                          QStringLiteral("XBM = '1'")});
                if (rows.Count() == 0)
                    break;
                for (int r = 0; r < rows.Count(); ++r)
                    order << rows.Value(r, QStringLiteral("XH")).toString();
            }
            return order;
        };
        const QStringList onPostgres = students([&](const QVariantList& p) { return Decode(call(QStringLiteral("pub_open_query_page"), p).Data); });
        // More than one page of 40 must have been read; with a single page the order across a page
        // boundary would go untested.
        EXPECT_GT(onPostgres.size(), 40);
        EXPECT_EQ(onPostgres, students([&](const QVariantList& p) { return Open(sqliteAdmin, QStringLiteral("pub_open_query_page"), p); }));
    }

    // A class's graduation in one call, the senior counts and the restore, as on SQLite.
    {
        // This block graduates the class on PostgreSQL only and restores it again. The expected
        // numbers are written out here, and SQLite comes in at the end for the senior counts.
        const QString klass = QStringLiteral("20191601");
        const auto students = [&](int op, const QString& school, const QString& bjbh) {
            return Decode(call(QStringLiteral("open_xs_byxx"), std(op, {school, demo::kSchoolYear, QString::fromUtf8(demo::kTerm), bjbh, "", ""})).Data);
        };
        const Answer pupils = students(1, QLatin1String(demo::kSchool1), klass);
        // The later expectations are built on exactly thirty pupils: the last certificate number
        // and both state counts. A class of another size must stop the test here.
        ASSERT_EQ(pupils.Count(), 30);
        QStringList xh, xm, state, date, number, remark, offset;
        // Lists that run in parallel: entry i of each belongs to pupil i, so they must all have
        // the same length. Names, numbers and remarks stay empty, and offset tells the server how
        // far each pupil stands from the first certificate number.
        for (int i = 0; i < pupils.Count(); ++i) {
            xh << pupils.Value(i, "XH").toString();
            xm << QString();
            state << QStringLiteral("98");
            date << QStringLiteral("2025/07/01");
            number << QString();
            remark << QString();
            offset << QString::number(i);
        }
        // The same registration serves two operations: op 1 registers the graduation and op 2
        // takes it back. Sending identical lists means that the restore covers the pupils who were
        // registered.
        const auto registration = [&](int op) {
            return std(op, {QLatin1String(demo::kSchool1), xh, xm, "", "", state, date, "", "", number, remark, "1", "", "", klass, "16",
                            "2025000001", offset});
        };
        call(QStringLiteral("open_xs_byxx_insertedit"), registration(1));
        // The first number is 2025000001 and the last pupil's offset is 29, which makes
        // 2025000030. The numbers are texts of equal length, so MAX by text gives the same result
        // as by value.
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT MAX(BYZSH) FROM XS_BYXX WHERE XN = ?"), {QString::fromUtf8(demo::kSchoolYear)}).toString(),
                  QStringLiteral("2025000030"));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '98'"), {klass}).toInt(), 30);
        // This has to be read before the restore that follows, while the pupils still stand as
        // graduated.
        EXPECT_EQ(students(3, QLatin1String(demo::kSchool1), klass).Value(0, "SFBY").toString(), QStringLiteral("是"));
        call(QStringLiteral("open_xs_byxx_insertedit"), registration(2));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {klass}).toInt(), 30);
        const SessionContext senior = DemoSession(db, QLatin1String(demo::kSchool3Admin));
        // On SQLite the parameters are built anew from that county's own session: mid(4) drops the
        // four leading values of the PostgreSQL user and Std puts the SQLite user's in their
        // place. The class belongs to another school than the one graduated above, which was
        // changed on one engine only.
        for (int op : {11, 12, 13, 14}) {
            const QVariantList params{op, senior.UserKind, senior.UserId, senior.SXM, QLatin1String(demo::kSchool3), "", "",
                                      QStringLiteral("20223301"), "3", ""};
            EXPECT_EQ(Decode(registry.Call(db, senior, QStringLiteral("open_xs_byxx"), params).Data).Rows,
                      Open(Session(QLatin1String(demo::kSchool3Admin)), QStringLiteral("open_xs_byxx"),
                           Std(Session(QLatin1String(demo::kSchool3Admin)), op, params.mid(4)))
                          .Rows)
                << op;
        }
    }

    // The senior modules' index kinds, the module import's reads and a module row stored, as on SQLite.
    {
        const SessionContext senior = DemoSession(db, QLatin1String(demo::kSchool3Admin));
        const SessionContext onSqlite = Session(QLatin1String(demo::kSchool3Admin));
        const QString county = QLatin1String(demo::kCounty), school = QLatin1String(demo::kSchool3);
        // Puts one question to both engines, compares the rows and returns the PostgreSQL answer,
        // so that the caller can also require a number of rows. Without that, two empty answers
        // would pass.
        const auto both = [&](const QString& name, const QVariantList& params) {
            const Answer pg = Decode(registry.Call(db, senior, name, params).Data);
            QVariantList local = params;
            // The user's id stands at index 2 in the lists that begin with op and kind, and at
            // index 1 in those of the index loaders. Each place is replaced by the id the account
            // has in the SQLite county, since the question must name the session that asks it.
            if (local.size() > 2 && local[2] == senior.UserId)
                local[2] = onSqlite.UserId;
            if (local.size() > 1 && local[1] == senior.UserId)
                local[1] = onSqlite.UserId;
            EXPECT_EQ(pg.Rows, Open(onSqlite, name, local).Rows) << name.toStdString();
            return pg;
        };
        // Builds the call for one level of an index tree: the fixed leading values, the codes
        // chosen on the way down, then an empty text.
        const auto level = [&](int kind, const QStringList& codes) {
            QVariantList p{kind, senior.UserId, senior.UserKind, senior.SXM, senior.XXDM, 1302, QString::fromUtf8(demo::kSchoolYear),
                           QString::fromUtf8(demo::kTerm)};
            for (const QString& c : codes)
                p << c;
            p << QString();
            // The number of codes picks the procedure: none calls the first loader, {county,
            // school} calls pub_open_data_third, and one more code calls pub_open_data_fourth.
            // Five names allow for four codes at most.
            static const char* const loaders[] = {"pub_open_data_first", "pub_open_data_second", "pub_open_data_third", "pub_open_data_fourth",
                                                   "pub_open_data_fifth"};
            return both(QLatin1String(loaders[codes.size()]), p);
        };
        EXPECT_GT(level(330, {county, school}).Count(), 0);
        EXPECT_GT(level(425, {county, school, QStringLiteral("0300031")}).Count(), 0);
        EXPECT_EQ(level(328, {county, school}).Count(), 1);
        EXPECT_EQ(level(424, {county, school, QStringLiteral("030201332")}).Count(), 2);
        EXPECT_GT(level(316, {county, school}).Count(), 0);
        EXPECT_GT(level(438, {county, school, QStringLiteral("32")}).Count(), 0);
        const auto gz = [&](int op, const QString& xkm, const QString& mkm, const QString& xh = QString()) {
            return QVariantList{op, senior.UserKind, senior.UserId, senior.SXM, school, QString(), "32",
                                          QString::fromUtf8(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), xh, "24", xkm, mkm, QString()};
        };
        EXPECT_GT(both(QStringLiteral("open_xs_cj_gz"), gz(23, "030", "003")).Count(), 0);
        EXPECT_EQ(both(QStringLiteral("open_xs_cj_gz"), gz(24, "030", "201")).Count(), 2);
        // A student is taken who has a credit row for this subject and module, so op 25, asked for
        // that one student, must give exactly one row.
        const QString xh = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_ZHSJ_XF WHERE XKM = '030' AND MKM = '003'")).toString();
        EXPECT_EQ(both(QStringLiteral("open_xs_cj_gz"), gz(25, "030", "003", xh)).Count(), 1);
    }

    // The grade entry's course lists as on SQLite, and a score its course cannot hold refused there too.
    {
        const SessionContext primary = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const SessionContext onSqlite = Session(QLatin1String(demo::kSchool1Admin));
        const QString year = QString::fromUtf8(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
        const QString school = QLatin1String(demo::kSchool1), bjbh = QLatin1String(demo::kHeadTeacherClass);
        const auto lists = [&](const SessionContext& s, int op) {
            return QVariantList{op, s.UserKind, s.UserId, s.SXM, school, year, term, bjbh, QString(), "10", QString(), QString(), "11", "01"};
        };
        // Both sides carry their own session's values in the leading parameters, while the rest of
        // the question is the same.
        for (const int op : {2, 21, 23})
            EXPECT_EQ(Decode(registry.Call(db, primary, QStringLiteral("open_xs_cj"), lists(primary, op)).Data).Rows,
                      Open(onSqlite, QStringLiteral("open_xs_cj"), lists(onSqlite, op)).Rows)
                << op;
        const QString xh = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {bjbh}).toString();
        // Only the score varies, and it is sent as both FS and ZHPJ. The values are given by field
        // name, which spares the test from counting positions in a long parameter list.
        const auto store = [&](const QString& fs) {
            namespace save = protocol::open_xs_cj_save;
            return QVariantList{int(save::Store), primary.UserKind, primary.UserId, primary.SXM}
                   + save::Values{{"ID", -1}, {"XN", year}, {"XQ", term}, {"XH", xh}, {"KSLXM", "10"}, {"XKM", "020"},
                                  {"FXM", "*"}, {"NJM", "11"}, {"XKPXH", 1}, {"CJLXM", "0"}, {"FS", fs}, {"ZHPJ", fs}}.List();
        };
        try {
            // The text has eleven characters and the column holds ten, so the server must refuse
            // it with its own message. The line after the call is reached only if the score was
            // accepted.
            registry.Call(db, primary, QStringLiteral("open_xs_cj_save"), store(QStringLiteral("12345678901")));
            ADD_FAILURE() << "a score wider than its column was stored";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("FS的内容\"12345678901\"超过10个字符"));
        }
        // The same call with a score that fits shows that the refusal came from the width and not
        // from some other parameter. The value is read back by the student, subject, exam type,
        // year and term under which it was sent.
        registry.Call(db, primary, QStringLiteral("open_xs_cj_save"), store(QStringLiteral("115")));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT FS FROM XS_CJ WHERE XH = ? AND XKM = '020' AND KSLXM = '10' AND XN = ? AND XQ = ? "
                                           "AND FXM = '*'"),
                            {xh, year, term})
                      .toString(),
                  QStringLiteral("115"));
    }

    // A NUL gets the grammar's message on both, and no engine's text reaches the caller.
    const QString nul = QStringLiteral("XM = 'a") + QChar(0) + QStringLiteral("'");
    // The position in the message counts from 1. In "XM = 'a" the quote is the sixth character and
    // the letter the seventh, so the NUL is the eighth.
    const QString nulMessage = QStringLiteral("查询条件不正确: 第8个字符处的字符串含有空字符");
    EXPECT_EQ(Refusal(sqliteAdmin, QStringLiteral("pub_open_query_page_count"), {view, nul}), nulMessage);
    // The fixture's Refusal works on the SQLite county, so the PostgreSQL call needs its own
    // catch. If the call goes through, ADD_FAILURE records it.
    try {
        call(QStringLiteral("pub_open_query_page_count"), {view, nul});
        ADD_FAILURE() << "a NUL in a condition was accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), nulMessage);
    }
    try {
        db.Exec(QStringLiteral("SELECT NO_SUCH_COLUMN FROM XS_JBXX WHERE XM = ?"), {QStringLiteral("x")});
        ADD_FAILURE() << "a wrong statement ran";
    } catch (const DbError& e) {
        // The caller sees one general message, while the engine's own words stay available through
        // EngineText. The column is looked for without regard to case because PostgreSQL reports
        // unquoted names in lower case.
        EXPECT_EQ(e.message(), QString::fromUtf8(kDbFailedText));
        EXPECT_TRUE(e.EngineText().contains(QLatin1String("no_such_column"), Qt::CaseInsensitive)) << e.EngineText().toStdString();
    }
}

// Every query view under each of its names answers alike on both engines, for the county and for
// a school user's school piece: the count and page 1 with every column.
TEST_F(ProceduresOnPostgreSQL, EveryQueryViewAnswersAlike)
{
    const auto pg = PostgresCounty::Create();
    if (!pg)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    for (const char* login : {demo::kBureauAdmin, demo::kSchool1User}) {
        const SessionContext pgUser = DemoSession(pg->Db(), QLatin1String(login));
        const SessionContext sqliteUser = Session(QLatin1String(login));
        // The logins are compared by content, as two equal literals need not share an address. The
        // bureau asks without a condition, and the school user names his school, as his page
        // would.
        const QString where = qstrcmp(login, demo::kBureauAdmin) == 0 ? QString() : QStringLiteral("XXDM='%1'").arg(QLatin1String(demo::kSchool1));
        for (const QueryView& view : QueryViews()) {
            for (const QString& name : view.Names) {
                SCOPED_TRACE((QLatin1String(login) + u' ' + name).toStdString());
                // A view whose functions this user does not hold is passed over, since the gate
                // would refuse it. The rights are read from the SQLite county and decide for both
                // engines.
                if (!rights::HoldsAnyFunction(Db(), sqliteUser, view.Functions))
                    continue;
                try {
                    // Takes store, registry and session together, because a call must not mix the
                    // parts of two counties.
                    const auto count = [&](Store& db, ProcedureRegistry& registry, const SessionContext& s) {
                        return Decode(registry.Call(db, s, QStringLiteral("pub_open_query_page_count"), {name, where}).Data)
                            .Rows.value(0)
                            .value(0)
                            .toInt();
                    };
                    EXPECT_EQ(count(pg->Db(), pg->Registry, pgUser), count(Db(), Registry(), sqliteUser));
                    const QVariantList page{name, QStringLiteral("*"), QString(), 100, 1, 0, where};
                    const Answer pgPage = Decode(pg->Registry.Call(pg->Db(), pgUser, QStringLiteral("pub_open_query_page"), page).Data);
                    const Answer sqlitePage = Open(sqliteUser, QStringLiteral("pub_open_query_page"), page);
                    // The loops below pair rows by index and fields by name, so fields and row
                    // counts must agree first. An ASSERT ends the whole test at this view, not
                    // just the current turn of the loop.
                    ASSERT_EQ(pgPage.Fields, sqlitePage.Fields);
                    ASSERT_EQ(pgPage.Count(), sqlitePage.Count());
                    // A time of day as one text whichever engine gave it.
                    const auto text = [](const QVariant& v) {
                        // Brings a moment to one spelling. A QDateTime becomes
                        // "2024-09-01T08:00:00.000", and the character at index 10, the T, is then
                        // replaced by a space. A text that already looks like a moment gets the
                        // same treatment, while a plain date such as "2024-09-01" does not match
                        // and stays as it is.
                        QString t = v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODateWithMs) : v.toString();
                        static const QRegularExpression moment(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:"));
                        if (moment.match(t).hasMatch())
                            t[10] = u' ';
                        return t;
                    };
                    for (int r = 0; r < pgPage.Count(); ++r)
                        for (const QString& f : pgPage.Fields)
                            EXPECT_EQ(text(pgPage.Value(r, f)), text(sqlitePage.Value(r, f))) << f.toStdString() << " row " << r;
                } catch (const AppError& e) {
                    ADD_FAILURE() << e.message().toStdString();
                }
            }
        }
    }
}

// The rules that read stored rows (the required fields' code table, the names a list holds
// already, the levels of an item's scoring type) store and refuse alike on both engines.
TEST_F(ProceduresOnPostgreSQL, RulesOfStoredRowsStoreAndRefuseAlike)
{
    const auto pg = PostgresCounty::Create();
    if (!pg)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    // The session is made from the same store the resolver works on, so the user is the one that
    // county knows. The answer is the refusal's text, or empty when the row was stored.
    const auto apply = [](Store& db, ChangeSetResolver& resolver, const char* login, const QString& table, const QVariantMap& values) {
        const TDeltaPacket delta = ChangeSet({{ukInsert, {}, values}});
        const TRowOutcome o = resolver.Apply(DemoSession(db, QLatin1String(login)), table, delta, false).Rows.value(0);
        return o.Applied ? QString() : o.Message;
    };
    const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
    const QString xh = Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {QLatin1String(demo::kHeadTeacherClass)}).toString();
    // The student's results of this term are removed on both stores, so that the insert tried
    // below meets no earlier row and is judged by its level alone.
    for (Store* db : {&Db(), &pg->Db()})
        db->Exec(QStringLiteral("DELETE FROM XS_SZ WHERE XH = ? AND XN = ? AND XQ = ?"), {xh, year, term});
    const auto note = [&](const char* guid, const QString& bz) {
        return QVariantMap{{"GUID_ID", QLatin1String(guid)}, {"XXDM", QLatin1String(demo::kSchool1)}, {"BJBH", QLatin1String(demo::kHeadTeacherClass)},
                           {"XH", "S001"}, {"XN", "2024/2025"}, {"XQ", QStringLiteral("上")}, {"BZ", bz}, {"BS", "1"}, {"ISSEND", "1"}};
    };
    const QString majorBy = DemoSession(Db(), QLatin1String(demo::kSchool2Admin)).UserId;
    // Code and record key vary while the name stays the same, so the second major can be refused
    // for nothing but its name. The townships below follow the same pattern.
    const auto major = [&](const char* zym, const char* guid) {
        return QVariantMap{{"ZYM", QLatin1String(zym)}, {"ZYSM", QStringLiteral("动漫制作")}, {"ZYKLM", "07"}, {"PY", "DMZZ"}, {"CANM", "1"},
                           {"GUID_ID", QLatin1String(guid)}, {"BS", "1"}, {"LRRID", majorBy}};
    };
    const auto town = [](const char* xzm) { return QVariantMap{{"XZM", QLatin1String(xzm)}, {"XZSM", QStringLiteral("新镇")}, {"CANM", "1"}}; };
    const auto result = [&](const char* level) {
        return QVariantMap{{"XH", xh}, {"XN", year}, {"XQ", term}, {"NJM", "11"}, {"BS", "1"}, {"IsSend", "1"}, {"GUID_ID", NewGuid()},
                           {"PJNR", QStringLiteral("诚实守信")}, {"JFDJSM", QString::fromUtf8(level)}};
    };
    // The order matters. A major and a township are stored first, and the case after each one
    // sends the same name under another code, which is refused only because the first is there.
    // The rows are built once, so both engines receive the same values, the record keys included.
    const struct {
        const char* Case;
        const char* Login;
        QString Table;
        QVariantMap Row;
        QString Refusal; // empty: stored
    } cases[] = {
        {"a note without its required text", demo::kSchool1Admin, "XS_GLBZ", note("pg-1", QString()), QStringLiteral("BZ不能为空!")},
        {"a note with it", demo::kSchool1Admin, "XS_GLBZ", note("pg-2", QStringLiteral("表现良好")), QString()},
        {"a new major", demo::kSchool2Admin, "MB_ZY", major("070301", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"), QString()},
        {"another code of its name", demo::kSchool2Admin, "MB_ZY", major("070302", "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeef"),
         QStringLiteral("已存在专业名称'动漫制作'")},
        {"a township", demo::kBureauAdmin, "MB_XZ", town("010"), QString()},
        {"another township of its name", demo::kBureauAdmin, "MB_XZ", town("011"), QStringLiteral("存在相同的乡镇名(新镇)!")},
        {"a level of the item's type", demo::kSchool1Admin, "XS_SZ", result("良好"), QString()},
        {"a level of no type of it", demo::kSchool1Admin, "XS_SZ", result("很好"), QStringLiteral("'诚实守信'的评价结果'很好'非法, 请从下拉框中选择")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Each case runs on SQLite and then on PostgreSQL before the next begins, so both counties
        // hold the same earlier rows whenever a case depends on them.
        EXPECT_EQ(apply(Db(), Resolver(), c.Login, c.Table, c.Row), c.Refusal);
        EXPECT_EQ(apply(pg->Db(), *pg->Resolver, c.Login, c.Table, c.Row), c.Refusal);
    }
}

// Rules the pages hold that the server holds too, refused with the rightful value beside them
// stored, on both engines: a learning-history row's start (required, from 1900, not after today),
// a birth date of the register, a school record's ticks (会考免考学校 the bureau's), card numbers
// renumbered in primary grades only, and a module score of the scored credit types a whole number.
TEST_F(ProceduresOnPostgreSQL, PageRulesHeldByTheServerRefuseAndStoreAlike)
{
    const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
    const QString s1 = QLatin1String(demo::kSchool1), s3 = QLatin1String(demo::kSchool3);
    OnEachEngine([&](const Engine& e) {
        Store& db = *e.Db;
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const auto apply = [&](const QString& table, const Change& change) { return e.Apply(admin, table, change); };
        const auto refusal = [&](const SessionContext& s, const QString& proc, const QVariantList& params) { return e.Call(s, proc, params); };
        // A local name for the function that adds the leading parameters. It hides no namespace: a
        // name before "::" is still looked up as one.
        const auto std = &ProceduresOnPostgreSQL::Head;

        const QString xh = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND NJM = '12'"), {s1}).toString();
        // An invalid start leaves QSRQ out of the row altogether, which is how a missing value is
        // tried. Each call takes a new record key, so an attempt cannot collide with the one
        // before it.
        const auto history = [&](const QVariant& start) {
            QVariantMap row{{"XH", xh}, {"SZXX", QStringLiteral("某小学")}, {"NJM", "12"}, {"GUID_ID", NewGuid()}};
            if (start.isValid())
                row.insert(QStringLiteral("QSRQ"), start);
            return apply(QStringLiteral("XS_GRJL"), {ukInsert, {}, row});
        };
        EXPECT_EQ(history(QVariant()), QStringLiteral("起始年月不能为空!"));
        EXPECT_EQ(history(QDate(1899, 9, 1)), QStringLiteral("起始年月不得小于1900年"));
        EXPECT_EQ(history(QDate(2023, 9, 1)), QString());

        const QVariantList birth = db.Rows(QStringLiteral("SELECT XH, CSRQ FROM XS_JBXX WHERE XH = ?"), {xh}).value(0);
        // The change set must carry the old value of the row. FromDb turns what the engine gave
        // for the column into a date, so that both engines send the same kind of value.
        const QVariantMap student{{"XH", xh}, {"CSRQ", db.FromDb(ColumnType::Date, birth.value(1))}};
        // The date is worked out from today when the test runs, so it stays one day ahead whenever
        // that is.
        EXPECT_EQ(apply(QStringLiteral("XS_JBXX"), {ukModify, student, {{"CSRQ", QDate::currentDate().addDays(1)}}}),
                  QStringLiteral("出生日期不得大于当前日期"));

        // The stored ticks are read first because a modification names the old values beside the
        // new ones; invented old values would not describe the stored row.
        const QVariantList stored = db.Rows(QStringLiteral("SELECT SFMK, SFZXXX FROM XX_XX WHERE XXDM = ?"), {s1}).value(0);
        const QVariantMap school{{"XXDM", s1}, {"SFMK", stored.value(0)}, {"SFZXXX", stored.value(1)}};
        EXPECT_EQ(apply(QStringLiteral("XX_XX"), {ukModify, school, {{"SFMK", QStringLiteral("是")}}}), QStringLiteral("会考免考学校只能由教育局设置"));
        // The same school user sets another tick of the same record. It goes through, so the
        // refusal above concerns that one field and not the user's right to the record.
        EXPECT_EQ(apply(QStringLiteral("XX_XX"), {ukModify, school, {{"SFZXXX", QStringLiteral("是")}}}), QString());

        const auto renumber = [&](const char* grade) {
            QVariantList values;
            // i counts positions in the finished parameter list, where the first four are the
            // leading values. Positions 4 to 15 are filled here: the school at 5, the grade at 7
            // and empty texts elsewhere.
            for (int i = 4; i < 16; ++i)
                values << (i == 5 ? s1 : i == 7 ? QLatin1String(grade) : QString());
            return refusal(admin, QStringLiteral("open_xs_jbxx"), std(admin, 63, values));
        };
        EXPECT_EQ(renumber("21"), QStringLiteral("只有小学年级才能重编义教卡号"));
        EXPECT_EQ(renumber("11"), QString());

        const SessionContext senior = DemoSession(db, QLatin1String(demo::kSchool3Admin));
        // One credit row with the ids of the score and course rows that belong to it. By index: 0
        // the credit's id, 1 student, 2 subject, 3 module, 4 the score's id, 5 the course's id.
        // PostgreSQL raises an error if a subquery used as a value finds several rows, so each
        // must match one at most. ORDER BY makes both engines pick the same credit.
        const QVariantList credit =
            db.Rows(QStringLiteral("SELECT f.ID, f.XH, f.XKM, f.MKM, (SELECT g.ID FROM XS_CJ g WHERE g.XH = f.XH AND g.KSLXM = '24' AND "
                                   "g.XKM = f.XKM AND g.FXM = f.MKM), (SELECT k.ID FROM XS_KCXX k WHERE k.XH = f.XH AND k.XKM = f.XKM AND "
                                   "k.MKM = f.MKM) FROM XS_ZHSJ_XF f JOIN XS_JBXX s ON s.XH = f.XH WHERE s.XXDM = ? AND f.XKM = '030' "
                                   "AND f.SFSH = ? AND f.XN = ? AND f.XQ = ? AND f.XFLXM IN ('1', '2', '3') ORDER BY f.ID"),
                    {s3, QStringLiteral("否"), year, term})
                .value(0);
        // value(0) gives an empty list when no credit matches. The ASSERT returns from this
        // lambda, so nothing after it indexes into that empty list.
        ASSERT_FALSE(credit.isEmpty());
        // Sends the whole record of a module score, led by the ids of its score, course and credit
        // rows. Only the test score changes between the two calls, so the differing outcomes come
        // from it.
        const auto score = [&](const char* fs) {
            return refusal(senior, QStringLiteral("open_xs_cj_gz_save"),
                           std(senior, 1,
                               {credit[4].toLongLong(), credit[5].toLongLong(), credit[0].toLongLong(), year, term, credit[1], "24", credit[2],
                                QString(), credit[3], QString(), QString(), senior.FullName, QString(), senior.FullName, QString(), 0, "0",
                                QLatin1String(fs), QString(), QString(), NewGuid(), QStringLiteral("认真"), QStringLiteral("按时完成"), "36",
                                "0", QStringLiteral("无缺勤"), "-1", QString(), QStringLiteral("否")}));
        };
        // 80.5 lies within 0 to 100 and is refused for its fraction alone; 80, the same score
        // without it, is stored.
        EXPECT_EQ(score("80.5"), QStringLiteral("模块测试成绩\"80.5\"须是0到100的整数"));
        EXPECT_EQ(score("80"), QString());
    });
}


// What readers found held alike on both engines, each refusal beside the value the page may store:
// a sort number of fewer digits (all three only under the lock), module credits over 20, a
// class's courses copied by a school into an empty class under the unified setup and a course
// copied by the bureau to a school lacking its code, the fitness total and the general technology
// level held to what the stored rows derive, and a clerk proofreading another clerk's entry.
TEST_F(ProceduresOnPostgreSQL, ReadersFindsRefuseAndStoreAlike)
{
    const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm);
    const QString s1 = QLatin1String(demo::kSchool1), s2 = QLatin1String(demo::kSchool2), s3 = QLatin1String(demo::kSchool3),
                  s5 = QLatin1String(demo::kSchool5);
    OnEachEngine([&](const Engine& e) {
        Store& db = *e.Db;
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        const SessionContext senior = DemoSession(db, QLatin1String(demo::kSchool3Admin));
        const auto apply = [&](const SessionContext& s, const QString& table, const Change& change) { return e.Apply(s, table, change); };
        const auto call = [&](const SessionContext& s, const QString& proc, const QVariantList& params) { return e.Call(s, proc, params); };
        const auto head = &ProceduresOnPostgreSQL::Head;
        // Delete and insert work whether or not the key is there already, and they leave exactly
        // one row for it.
        const auto setting = [&](const QString& key, const QString& value) {
            db.Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {key});
            db.Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"), {key, value});
        };

        // A school's sort number: digits, all three only once the numbers are locked.
        const auto school = [&](const QString& xxdm, const char* pxh) {
            QVariantList v{xxdm, QStringLiteral("21"), QStringLiteral("示范县第九十六小学"), QLatin1String(pxh), QString()};
            // The ticks follow the order in which the procedure takes them. Only SFXXB is set, so
            // the school has a primary stage and no other.
            for (const char* f : {"SFXQB", "SFYEB", "SFXXB", "SFCZB", "SFGZB", "SFZCB", "SFZGB", "SFMRB", "SFLYB", "SFRZB"})
                v.append(QLatin1String(f) == QLatin1String("SFXXB") ? QStringLiteral("是") : QStringLiteral("否"));
            v.append(LoginDigest(xxdm, xxdm));
            return call(bureau, QStringLiteral("open_xx_xx_insertedit"), head(bureau, 1, v));
        };
        const QString newSchool = demo::SchoolCode(QLatin1String(demo::kCounty), 96);
        EXPECT_EQ(school(newSchool, "1a"), QStringLiteral("排序号只能是3位以内的数字"));
        EXPECT_EQ(school(newSchool, "12"), QString());
        // Reading the number back shows that it is kept as typed: "12", not filled up to three
        // digits.
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT PXH FROM XX_XX WHERE XXDM = ?"), {newSchool}).toString(), QStringLiteral("12"));

        // A school module of 25 credits; never fewer than none.
        const auto module = [&](const char* mkm, const char* xf) {
            const QVariantMap row{{"GUID_ID", NewGuid()}, {"XXDM", s3},   {"XKM", "030"}, {"MKM", QLatin1String(mkm)}, {"MKSM", QStringLiteral("新模块")},
                                  {"KCLXM", "5"},         {"XF", QLatin1String(xf)}, {"SFJYJ", QStringLiteral("否")}};
            return apply(senior, QStringLiteral("XX_KC_MK"), {ukInsert, {}, row});
        };
        // The refused module leaves its code free, so the next line can use 301 again for the one
        // that is stored.
        EXPECT_EQ(module("301", "-1"), QStringLiteral("模块学分须是不小于0的整数"));
        EXPECT_EQ(module("301", "25"), QString());

        // Copies of courses: a school's into an empty class of a unified stage, the bureau's to a
        // school without the course's code.
        const SessionContext junior = DemoSession(db, QLatin1String(demo::kSchool2Admin));
        const QString source = QStringLiteral("20242101"), empty = QStringLiteral("20242104");
        // The class's grade and type are looked up for the current year and term and sent along.
        // They are empty values if the class has no row there.
        const auto course = [&](const SessionContext& s, int op, const QString& xxdm, const QString& bjbh, const QString& xkm, const QStringList& values,
                                int number) {
            const QList<QVariantList> c =
                db.Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"), {bjbh, year, term});
            QVariantList v{xxdm, bjbh, year, term, c.value(0).value(0), c.value(0).value(1), s.FullName, QString(), xkm};
            // The procedure takes five texts at this place. values.value(i) gives an empty text
            // beyond the end of the list, so a shorter one is filled up: {empty, s2} sends two
            // texts and three empty ones.
            for (int i = 0; i < 5; ++i)
                v.append(values.value(i));
            v.append(number);
            return call(s, QStringLiteral("open_xx_bjkc"), head(s, op, v));
        };
        const auto coursesOf = [&](const QString& bjbh) {
            return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"), {bjbh, year, term}).toInt();
        };
        // The target must start without courses; otherwise the count below would not show what the
        // copy added.
        ASSERT_EQ(coursesOf(empty), 0);
        EXPECT_EQ(course(junior, protocol::open_xx_bjkc::CopyToClass, s2, source, QString(), {empty, s2}, -1), QString());
        EXPECT_EQ(coursesOf(empty), coursesOf(source));
        // With the subject gone from the target school, the copy has to bring the code along. The
        // count of one further down shows that it was added, and added once.
        db.Exec(QStringLiteral("DELETE FROM MB_XK WHERE XXDM = ? AND XKM = '120'"), {s5});
        const QStringList types{QString(), s5, QStringLiteral("02"), QStringLiteral("02"), QStringLiteral("01")};
        EXPECT_EQ(course(bureau, protocol::open_xx_bjkc::CopyToSchool, s1, QStringLiteral("20241101"), QStringLiteral("120"), types, 7), QString());
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_XK WHERE XXDM = ? AND XKM = '120'"), {s5}).toInt(), 1);

        // The fitness total and the general technology level, held to what is stored.
        const QString xh = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = '20223302' AND XSZT = '01'")).toString();
        const QString name = db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}).toString();
        // Stored results are cleared so that the level is derived from the three scores below and
        // nothing else.
        db.Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK_TNCS WHERE XH = ?"), {xh});
        db.Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK WHERE XH = ?"), {xh});
        for (const auto& [item, df] : {std::pair{"01", 70}, {"23", 40}, {"41", 80}})
            db.Exec(QStringLiteral("INSERT INTO XS_PJ_YDJK_TNCS (XH, XXDM, TNCSM, CJ, DF, XN, XQ, NJM, SFSH) VALUES (?, ?, ?, '1', ?, ?, ?, '33', '否')"),
                    {xh, s3, QLatin1String(item), df, year, term});
        // The rule is checked only while its tick is on, so it is set before the first attempt.
        setting(QStringLiteral("SF_GZPJ_RESULT_CHECK_TNCS"), QStringLiteral("是"));
        // The pupil's stored total is removed before each attempt, so an insert cannot be refused
        // because an earlier one is still there.
        const auto total = [&](const char* level) {
            db.Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK WHERE XH = ?"), {xh});
            const QVariantMap row{{"XH", xh}, {"XXDM", s3}, {"YDJKM", "2"}, {"JFDJSM", QString::fromUtf8(level)}, {"SFSH", QStringLiteral("否")},
                                  {"XN", year}, {"XQ", term}, {"NJM", "33"}, {"BS", "1"}, {"ISSEND", "1"}, {"GUID_ID", NewGuid()}};
            return apply(senior, QStringLiteral("XS_PJ_YDJK"), {ukInsert, {}, row});
        };
        EXPECT_EQ(total("优秀"), QStringLiteral("学生%1的体能测试总评按认定条件应为'合格'，不能是'优秀'").arg(name));
        EXPECT_EQ(total("合格"), QString());
        // Removes the stored level and the other rows of the pupil that could bear on it. What
        // remains is put in by the two inserts below: four credits and a work graded M, from which
        // the server derives P.
        db.Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = '3500'"), {xh});
        db.Exec(QStringLiteral("DELETE FROM XS_PJ_LDJN_TYJSCP WHERE XH = ?"), {xh});
        db.Exec(QStringLiteral("DELETE FROM XS_JL WHERE XH = ? AND JLLXM = '03'"), {xh});
        db.Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, XN, XQ, NJM, MKSM, XFLXM, XF) VALUES (?, ?, ?, '33', ?, '1', '4')"),
                {xh, year, term, QStringLiteral("通用技术必修一")});
        db.Exec(QStringLiteral("INSERT INTO XS_PJ_LDJN_TYJSCP (XH, XXDM, JFDJSM, XN, XQ, SFSH) VALUES (?, ?, 'M', ?, ?, '否')"), {xh, s3, year, term});
        setting(QStringLiteral("SF_GZPJ_RESULT_CHECK_3500"), QStringLiteral("是"));
        const auto technology = [&](const char* level) {
            db.Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = '3500'"), {xh});
            const QVariantMap row{{"XH", xh}, {"XXDM", s3}, {"PJFLGZM", "3500"}, {"JFDJSM", QLatin1String(level)}, {"SFSH", QStringLiteral("否")},
                                  {"XN", year}, {"XQ", term}, {"NJM", "33"}, {"BS", "1"}, {"ISSEND", "1"}, {"GUID_ID", NewGuid()}};
            return apply(senior, QStringLiteral("XS_PJ_DD"), {ukInsert, {}, row});
        };
        EXPECT_EQ(technology("A"), QStringLiteral("学生%1的通用技术等第认定按认定条件应为'P'，不能是'A'").arg(name));
        EXPECT_EQ(technology("P"), QString());

        // A clerk settles another clerk's entry to the score the first entry holds, not to another.
        const SessionContext clerk = DemoSession(db, QLatin1String(demo::kSchool7User));
        const SessionContext examAdmin = DemoSession(db, QLatin1String(demo::kSchool7Admin));
        const QString kh = QStringLiteral("224701240008");
        const auto entry = [&](const SessionContext& s, const char* table, const char* kg, const char* zg, const char* zf) {
            const QVariantMap row{{"KH", kh}, {"XKM", "030"}, {"ZXZHLB", "*"}, {"CJ_KG", QLatin1String(kg)}, {"CJ_ZG", QLatin1String(zg)},
                                  {"ZF", QLatin1String(zf)}};
            return apply(s, QLatin1String(table), {ukInsert, {}, row});
        };
        // Both entries of this candidate are cleared so that the two inserts below start from
        // nothing. The first clerk enters 40 + 45 = 85 and the second user 40 + 50 = 90, which
        // leaves a difference to settle.
        db.Exec(QStringLiteral("DELETE FROM HK_MK_FS1 WHERE KH = ?"), {kh});
        db.Exec(QStringLiteral("DELETE FROM HK_MK_FS2 WHERE KH = ?"), {kh});
        ASSERT_EQ(entry(clerk, "HK_MK_FS1", "40", "45", "85"), QString());
        ASSERT_EQ(entry(examAdmin, "HK_MK_FS2", "40", "50", "90"), QString());
        // The second entry is put under another name, so the clerk who settles it is not the one
        // who entered it. The old values sent by settle carry the same name, as they have to
        // describe the stored row.
        db.Exec(QStringLiteral("UPDATE HK_MK_FS2 SET LRR = ? WHERE KH = ?"), {QStringLiteral("另一录入员"), kh});
        const auto settle = [&](const char* zg, const char* zf) {
            const QVariantMap old{{"KH", kh}, {"XKM", "030"}, {"ZXZHLB", "*"}, {"CJ_KG", "40"}, {"CJ_ZG", "50"}, {"ZF", "90"}, {"ISJD", QVariant()},
                                  {"LRR", QStringLiteral("另一录入员")}};
            return apply(clerk, QStringLiteral("HK_MK_FS2"), {ukModify, old, {{"CJ_ZG", QLatin1String(zg)}, {"ZF", QLatin1String(zf)}, {"ISJD", "1"}}});
        };
        // The first entry holds 40 + 45 = 85. Changing the other entry to 86 would be a new score
        // and is refused, while changing it to 85 settles the two and is allowed.
        EXPECT_EQ(settle("46", "86"), QStringLiteral("您不能对成绩进行修改，只有学校管理员或录入该成绩的用户(另一录入员)才能修改"));
        EXPECT_EQ(settle("45", "85"), QString());
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT ZF FROM HK_MK_FS2 WHERE KH = ?"), {kh}).toString(), QStringLiteral("85"));
    });
}

// While the county's ticks are on, the save holds the sports year levels (2100 to 2300), the
// sports domain total (2000), information technology (3400) and the labour total (3000) to what
// the pupil's stored rows derive, naming that level, and stores the level they derive.
TEST_F(ProceduresOnPostgreSQL, DerivedSportAndLabourLevelsRefuseAndStoreAlike)
{
    const QString year = QLatin1String(demo::kSchoolYear), term = QString::fromUtf8(demo::kTerm), s3 = QLatin1String(demo::kSchool3);
    OnEachEngine([&](const Engine& e) {
        Store& db = *e.Db;
        const SessionContext senior = DemoSession(db, QLatin1String(demo::kSchool3Admin));
        const auto setting = [&](const char* key, const char* value) {
            const QString k = QStringLiteral("SF_GZPJ_RESULT_CHECK_") + QLatin1String(key);
            db.Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {k});
            db.Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"), {k, QString::fromUtf8(value)});
        };
        // Pupils are picked by their place in a fixed order, with XH deciding between equal BNBH,
        // so both engines choose the same ones. Places 3, 4 and 5 are used below, one pupil per
        // subject, so that their rows do not mix.
        const auto pupil = [&](int at) {
            return db.Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = '20223302' AND XBM = '0' AND XSZT = '01' ORDER BY BNBH, XH "
                                            "LIMIT 1 OFFSET %1")
                                 .arg(at))
                .toString();
        };
        // The row of the same code and year is deleted before each insert, and that deletion stays
        // even when the insert is refused. A refused attempt therefore leaves no level behind for
        // the next case to read. Table and column are joined into the text, as names cannot be
        // bound.
        const auto save = [&](const QString& xh, const QString& table, const char* key, const char* code, const char* level) {
            db.Exec(QStringLiteral("DELETE FROM %1 WHERE XH = ? AND %2 = ? AND XN = ?").arg(table, QLatin1String(key)), {xh, QLatin1String(code), year});
            const QVariantMap row{{"XH", xh},        {"XXDM", s3},  {QLatin1String(key), QLatin1String(code)}, {"JFDJSM", QString::fromUtf8(level)},
                                  {"SFSH", QStringLiteral("否")}, {"XN", year}, {"XQ", term}, {"NJM", "33"}, {"BS", "1"}, {"ISSEND", "1"},
                                  {"GUID_ID", NewGuid()}};
            return e.Apply(senior, table, {ukInsert, {}, row});
        };
        const auto item = [&](const QString& xh, const char* code, const char* level) {
            return save(xh, QStringLiteral("XS_PJ_DD"), "PJFLGZM", code, level);
        };
        const auto nameOf = [&](const QString& xh) { return db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}).toString(); };

        // Sport: one result of each test class, the second under 60; A in both earlier years.
        const QString sport = pupil(3), sportName = nameOf(sport);
        db.Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK_TNCS WHERE XH = ?"), {sport});
        db.Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK WHERE XH = ?"), {sport});
        db.Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM LIKE '2%'"), {sport});
        for (const auto& [test, df] : {std::pair{"01", 70}, {"23", 40}, {"41", 80}})
            db.Exec(QStringLiteral("INSERT INTO XS_PJ_YDJK_TNCS (XH, XXDM, TNCSM, CJ, DF, XN, XQ, NJM, SFSH) VALUES (?, ?, ?, '1', ?, ?, ?, '33', '否')"),
                    {sport, s3, QLatin1String(test), df, year, term});
        db.Exec(QStringLiteral("UPDATE XS_STSZ SET JFDJSM = '良好' WHERE XH = ? AND XN = ?"), {sport, year});
        // The earlier years are written straight into the table, past the rules, because they are
        // only the ground on which this year's total is derived.
        for (const auto& [code, xn] : {std::pair{"2100", "2022/2023"}, {"2200", "2023/2024"}})
            db.Exec(QStringLiteral("INSERT INTO XS_PJ_DD (XH, XXDM, PJFLGZM, JFDJSM, XN, XQ, NJM, SFSH) VALUES (?, ?, ?, 'A', ?, ?, '33', '否')"),
                    {sport, s3, QLatin1String(code), QLatin1String(xn), term});
        for (const char* key : {"TNCS", "2100", "2000"})
            setting(key, "是");
        const auto kind = [&](const char* ydjkm, const char* level) { return save(sport, QStringLiteral("XS_PJ_YDJK"), "YDJKM", ydjkm, level); };

        // Information technology: compulsory credits and a proficiency letter of B.
        const QString it = pupil(4), itName = nameOf(it);
        db.Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM IN ('3400', '3500')"), {it});
        // Adds a credit row at each call. It is called once here for the compulsory credits and
        // again from inside a case, so that the elective credits arrive between two attempts.
        const auto credit = [&](const char* module, const char* type, const char* xf) {
            db.Exec(QStringLiteral("INSERT INTO XS_ZHSJ_XF (XH, XN, XQ, NJM, MKSM, XFLXM, XF) VALUES (?, ?, ?, '33', ?, ?, ?)"),
                    {it, year, term, QString::fromUtf8(module), QLatin1String(type), QLatin1String(xf)});
        };
        credit("信息技术必修一", "1", "4");
        db.Exec(QStringLiteral("UPDATE HK_KS_JBXX SET DD_101 = 'B' WHERE XH = ?"), {it});
        setting("3400", "是");

        // Labour: its five parts stored while their own ticks are off, then the total's tick on.
        const QString labour = pupil(5);
        db.Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM LIKE '3%'"), {labour});
        // With the ticks off, the parts can be stored as plain levels without the rows they would
        // otherwise be derived from.
        for (const char* key : {"3100", "3200", "3300", "3500", "3510"})
            setting(key, "否");
        // This tick was switched on above for the information technology pupil. It must be off
        // while the labour pupil's part is stored, and it goes on again afterwards because the
        // cases need it.
        setting("3400", "否");
        // Three parts at P and two at A. From these the server derives A for the total, which is
        // why the cases expect P to be refused and A to be stored.
        for (const auto& [code, level] : {std::pair{"3100", "P"}, {"3200", "P"}, {"3300", "P"}, {"3400", "A"}, {"3500", "A"}})
            ASSERT_EQ(item(labour, code, level), QString()) << code;
        setting("3400", "是");
        setting("3000", "是");

        // Builds the refusal's text from its four parts. The multi-argument arg replaces them in
        // one pass, so a name holding a percent sign would not be taken for a placeholder.
        const auto derived = [](const QString& name, const char* what, const char* is, const char* asked) {
            return QStringLiteral("学生%1的%2按认定条件应为'%3'，不能是'%4'").arg(name, QString::fromUtf8(what), QLatin1String(is), QLatin1String(asked));
        };
        // The cases must run from top to bottom, since each works on what those before it stored.
        // The year level is refused for a missing part until extracurricular sport is stored, then
        // refused as too high, then stored, and only after that is the domain total tried. The
        // table holds functions so that nothing is saved while it is being built.
        const struct {
            const char* Case;
            std::function<QString()> Save;
            QString Refusal; // empty: stored
        } cases[] = {
            {"the fitness total of the scores", [&] { return kind("2", "合格"); }, {}},
            {"a year level without extracurricular sport", [&] { return item(sport, "2300", "P"); },
             QStringLiteral("学生%1的运动与健康学年评价(高三)缺少组成等第，不能认定等第").arg(sportName)},
            {"extracurricular sport, given by hand", [&] { return kind("1", "合格"); }, {}},
            {"a year level above a result under 60", [&] { return item(sport, "2300", "A"); }, derived(sportName, "运动与健康学年评价(高三)", "P", "A")},
            {"the year's level", [&] { return item(sport, "2300", "P"); }, {}},
            {"a domain total below two years of A", [&] { return item(sport, "2000", "P"); }, derived(sportName, "运动与健康总等第", "A", "P")},
            {"the domain total", [&] { return item(sport, "2000", "A"); }, {}},
            {"information technology without elective credits", [&] { return item(it, "3400", "A"); },
             QStringLiteral("学生%1的信息技术测评缺少组成等第，不能认定等第").arg(itName)},
            {"information technology above a letter B", [&] { credit("信息技术选修一", "3", "2"); return item(it, "3400", "A"); },
             derived(itName, "信息技术测评", "P", "A")},
            {"information technology of its parts", [&] { return item(it, "3400", "P"); }, {}},
            {"the labour total below its parts", [&] { return item(labour, "3000", "P"); }, derived(nameOf(labour), "劳动与技能总等第合成", "A", "P")},
            {"the labour total of its parts", [&] { return item(labour, "3000", "A"); }, {}},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.Save(), c.Refusal) << c.Case;
        // Confirms that the accepted total was written with the level asked for, as an empty
        // refusal alone would not show it.
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT JFDJSM FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = '3000' AND XN = ?"), {labour, year}).toString(),
                  QStringLiteral("A"));
    });
}

// The exam's subject choices keep their rules on save, and registering a grade in a subject (op 3)
// takes only what the school's saved choices of the term hold: one of 信息技术 and 通用技术, a
// subject this term offers the grade.
TEST_F(ProceduresOnPostgreSQL, RegisteringAGradeKeepsToTheSavedChoicesAlike)
{
    const QString code = QStringLiteral("470123"), s3 = QLatin1String(demo::kSchool3), down = QStringLiteral("下");
    const QString proc = QStringLiteral("open_hk_xx_xk");
    OnEachEngine([&](const Engine& e) {
        Store& db = *e.Db;
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool3Admin));
        // The choices below are made for this term, so it has to be the current one. An UPDATE
        // changes an existing row only, so the demo county must hold the key.
        db.Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'DQXQ'"), {down});
        // Choices already stored for the term would count as the school's own and could let
        // through a registration that must be refused.
        db.Exec(QStringLiteral("DELETE FROM hk_xx_xk WHERE HKXXDM = ? AND XN = '2024/2025' AND XQ = ?"), {code, down});
        const auto choice = [&](const char* njm, const char* xkm) {
            return Change{ukInsert, {},
                          {{"HKXXDM", code}, {"NJM", QLatin1String(njm)}, {"XKM", QLatin1String(xkm)}, {"ZXZHLB", "*"}, {"XN", "2024/2025"},
                           {"XQ", down}, {"BS", "0"}, {"GUID_ID", NewGuid()}}};
        };
        const auto save = [&](const QList<Change>& rows) {
            const TApplyAnswer answer = e.Resolver->Apply(admin, QStringLiteral("hk_xx_xk"), ChangeSet(rows), true);
            // When a set of rows is refused, the rows not at fault can carry the general message
            // that they were not applied. Those are passed over, so that the text returned is the
            // one that gives the reason.
            for (const TRowOutcome& o : answer.Rows)
                if (!o.Applied && o.Message != QString::fromUtf8(kNotAppliedMessage))
                    return o.Message;
            return QString();
        };
        // The grade is given here by its year of entry, "23", while the choices name it "32"; both
        // stand for 高二 in this term. The subject code is the same in the two.
        const auto registerGrade = [&](const char* xkm, const char* entry) {
            return e.Call(admin, proc, Head(admin, protocol::open_hk_xx_xk::RegisterGrade, {s3, QString(), QLatin1String(xkm), QLatin1String(entry)}));
        };
        // The order carries the meaning: the refused save must leave no choice behind, so
        // registering 101 right after it fails. 103 can be registered only once the later save has
        // stored it.
        const struct {
            const char* Case;
            std::function<QString()> Run;
            QString Refusal; // empty: done
        } cases[] = {
            {"both technologies for 高二", [&] { return save({choice("32", "101"), choice("32", "103")}); }, QStringLiteral("信息技术与通用技术只能选报一门！")},
            {"a technology the save refused", [&] { return registerGrade("101", "23"); }, QStringLiteral("本校本学期没有选报高二的信息技术，不能报名")},
            {"a subject this term does not offer 高二", [&] { return registerGrade("041", "23"); }, QStringLiteral("本校本学期没有选报高二的英语，不能报名")},
            {"one technology for 高二", [&] { return save({choice("32", "103")}); }, {}},
            {"the technology saved", [&] { return registerGrade("103", "23"); }, {}},
        };
        for (const auto& c : cases)
            EXPECT_EQ(c.Run(), c.Refusal) << c.Case;
        // The first eight characters join the year of entry 23 and the school's exam code 470123.
        // At least one such candidate must now be entered for 103, which shows that the
        // registration reached the pupils' rows.
        EXPECT_GT(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123' AND KSCS_103 = 3")).toInt(), 0);
    });
}

} // namespace

} // namespace procs_postgres_tests
