// The query engine's server side: catalogues, paged queries over the registered views only,
// conditions through the condition grammar, and the caller's scope outside the condition.
#include "server/tests/procs_fixture.h"
#include "server/tests/ServerTestSupport.h"

#include "server/core/DemoData.h"
#include "server/procedures/Procedures.h"
#include "server/core/Schema.h"
#include "server/procedures/core/QueryViews.h"
#include "server/rights/Rights.h"

#include <algorithm>
#include <QDateTime>

// Its own namespace: the test files of a binary are compiled together.
namespace procs_query_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kPage = QStringLiteral("pub_open_query_page");
const QString kCount = QStringLiteral("pub_open_query_page_count");
const QString kStudents = QStringLiteral("VQ_XS_JBXX");

class QueryTest : public ProcsTest {
protected:
    int CountOf(const SessionContext& s, const QString& where, const QString& view = kStudents)
    {
        const Answer a = Open(s, kCount, {view, where});
        EXPECT_EQ(a.Count(), 1);
        return a.Rows.value(0).value(0).toInt();
    }
    Answer Page(const SessionContext& s, int page, int size, const QString& where, const QString& columns = QStringLiteral("*"),
                const QString& key = QStringLiteral("XH2"))
    {
        return Open(s, kPage, {kStudents, columns, key, size, page, 0, where});
    }
};

TEST_F(QueryTest, CataloguesOfTheViews)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const Answer list = Open(user, QStringLiteral("pub_open_sys_query"), Std(user, 1, {QString()}));
    EXPECT_EQ(list.Fields, (QStringList{"QUERY_FILE", "Ver"}));
    ASSERT_GE(list.Count(), 1);
    EXPECT_EQ(list.Value(0, QStringLiteral("QUERY_FILE")).toString(), QStringLiteral("Q_XS_JBXX"));

    const Answer fields = Open(user, QStringLiteral("pub_open_sys_query"), Std(user, 2, {QStringLiteral("q_xs_jbxx")}));
    EXPECT_EQ(fields.Fields, (QStringList{"FIELD_NO", "FIELD_NAME", "DISPLAY_LABEL", "DISPLAY_FIELD_NAME", "DS_NAME", "FIELD_TYPE",
                                          "DATA_TYPE", "DISPLAY_WIDTH", "FIELD_LENGTH", "ISCHINESE", "USE_SMVALUE"}));
    // Every catalogue field can be named in a condition of the view; the key and the caller id are not offered.
    const QueryView* view = FindQueryView(kStudents);
    ASSERT_TRUE(view);
    for (int i = 0; i < fields.Count(); ++i) {
        const QString name = fields.Value(i, QStringLiteral("FIELD_NAME")).toString();
        EXPECT_TRUE(view->Column(name)) << name.toStdString();
        EXPECT_NE(name, QStringLiteral("XH2"));
        EXPECT_NE(name, QStringLiteral("USER_ID"));
    }
    EXPECT_FALSE(Refusal(user, QStringLiteral("pub_open_sys_query"), Std(user, 2, {QStringLiteral("Q_NOPE")})).isEmpty());
}

TEST_F(QueryTest, PagesOfTwoHundredFiftyRows)
{
    // 250 matching students: three pages of 100, the last one with 50.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET TC = '书法' WHERE XH IN (SELECT XH FROM XS_JBXX WHERE XXDM = ? ORDER BY XH LIMIT 250)"),
              {QLatin1String(demo::kSchool1)});
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString where = QStringLiteral("TC = '书法' AND XBM IN ('0', '1')");
    const int count = CountOf(admin, where);
    EXPECT_EQ(count, 250);
    EXPECT_EQ((count + 99) / 100, 3);

    const Answer first = Page(admin, 1, 100, where);
    ASSERT_EQ(first.Count(), 100);
    EXPECT_EQ(first.Fields.first(), QStringLiteral("PageIndex"));
    EXPECT_FALSE(first.Fields.contains(QStringLiteral("USER_ID")));
    const Answer third = Page(admin, 3, 100, where);
    ASSERT_EQ(third.Count(), 50);
    EXPECT_EQ(third.Value(0, QStringLiteral("PageIndex")).toInt(), 3);
    EXPECT_LT(first.Value(99, QStringLiteral("XH")).toString(), third.Value(0, QStringLiteral("XH")).toString());
    EXPECT_EQ(Page(admin, 4, 100, where).Count(), 0);

    // A column list and another key: only those columns, in the key's order.
    const Answer named = Page(admin, 1, 10, where, QStringLiteral("XM, csrq"), QStringLiteral("CSRQ"));
    EXPECT_EQ(named.Fields, (QStringList{"PageIndex", "XM", "CSRQ"}));
    for (int i = 1; i < named.Count(); ++i)
        EXPECT_LE(named.Value(i - 1, QStringLiteral("CSRQ")).toDate(), named.Value(i, QStringLiteral("CSRQ")).toDate());
}

TEST_F(QueryTest, DeepPagesHoldTheRowsOfTheWholeQuery)
{
    struct Case {
        const char* Login;
        QString Where;
        QString Sql; // the same rows straight from the table
        QVariantList Binds;
    };
    const QList<Case> cases{
        {demo::kSchool1Admin, QStringLiteral("XBM = '1'"), QStringLiteral("XXDM = ? AND XBM = '1'"), {QLatin1String(demo::kSchool1)}},
        {demo::kBureauAdmin, QStringLiteral("NJM = '13' OR XM like '王%'"), QStringLiteral("NJM = '13' OR XM LIKE '王%'"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Login);
        const SessionContext user = Session(QLatin1String(c.Login));
        auto whole = [&] {
            QStringList keys;
            for (const QVariantList& row : Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE %1 ORDER BY XH").arg(c.Sql), c.Binds))
                keys << row.value(0).toString();
            return keys;
        };
        const auto pageOf = [&](int size, int page) { return Page(user, page, size, c.Where, QStringLiteral("XH, XM")); };
        ExpectPagesAsWholeQuery(pageOf, whole());

        // Rows of the first pages leave the query. The count the client asks before page 1 starts
        // the query's pages afresh, though those of the first pass were remembered.
        Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XBM = '9', NJM = '99', XM = '9' WHERE XH IN (SELECT XH FROM XS_JBXX WHERE %1 "
                                 "ORDER BY XH LIMIT 5 OFFSET 3)")
                      .arg(c.Sql),
                  c.Binds);
        const QStringList after = whole();
        EXPECT_EQ(CountOf(user, c.Where), after.size());
        ExpectPagesAsWholeQuery(pageOf, after);
    }
}

TEST_F(QueryTest, ConditionsOfTheClientsQueryForm)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    EXPECT_EQ(CountOf(bureau, QString()), demo::kStudentCount + demo::kGraduateCount);
    const int boys = CountOf(bureau, QStringLiteral("XBM = '0'"));
    EXPECT_EQ(boys + CountOf(bureau, QStringLiteral("XBM='1'")), demo::kStudentCount + demo::kGraduateCount);
    EXPECT_EQ(CountOf(bureau, QStringLiteral("XXMC = '示范县实验小学' AND  XM  like  '王%'")),
              Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND XM LIKE '王%'"), {QLatin1String(demo::kSchool1)}).toInt());
    EXPECT_EQ(CountOf(bureau, QStringLiteral("ISNULL(XJFH,'') = ''")), 0);
    EXPECT_EQ(CountOf(bureau, QStringLiteral("ISNULL(XNBH,'') = ''")), 600) << "senior students have no card number";
    const int born = CountOf(bureau, QStringLiteral("CSRQ>=CONVERT(DateTime, '2012-09-01') AND CSRQ<CONVERT(DateTime, '2013-09-01')"));
    EXPECT_EQ(born, 110) << "the primary schools' sixth grades";
    EXPECT_EQ(CountOf(bureau, QStringLiteral("(XDM = '3' OR XDM = '2') AND XSZT = '01'")), 1080);
}

TEST_F(QueryTest, AnythingOutsideTheGrammarOrTheViewIsRefused)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QStringList conditions{
        QStringLiteral("XM = 'a'; DELETE FROM XS_JBXX"),
        QStringLiteral("XM = 'a' OR 1=1 --"),
        QStringLiteral("XH IN (SELECT XH FROM XS_JBXX)"),
        QStringLiteral("USER_PWD_HASH IS NOT NULL"),
        QStringLiteral("XM = 'a' /* */"),
        QStringLiteral("upper(XM) = 'A'"),
    };
    for (const QString& where : conditions) {
        EXPECT_TRUE(Refusal(bureau, kCount, {kStudents, where}).startsWith(QStringLiteral("查询条件不正确"))) << where.toStdString();
        EXPECT_TRUE(Refusal(bureau, kPage, {kStudents, QStringLiteral("*"), QStringLiteral("XH2"), 100, 1, 0, where})
                        .startsWith(QStringLiteral("查询条件不正确")))
            << where.toStdString();
    }
    struct Case {
        const char* Name;
        QVariantList Params;
    };
    const QList<Case> cases{
        {"a table that is no view", {QStringLiteral("SYS_USER"), QStringLiteral("*"), QStringLiteral("USER_ID"), 100, 1, 0, QString()}},
        {"a view name with SQL", {kStudents + QStringLiteral(" A, SYS_USER"), QStringLiteral("*"), QStringLiteral("XH2"), 100, 1, 0, QString()}},
        {"a column of another table", {kStudents, QStringLiteral("XM, USER_PWD_HASH"), QStringLiteral("XH2"), 100, 1, 0, QString()}},
        {"an expression as column", {kStudents, QStringLiteral("XM || XH"), QStringLiteral("XH2"), 100, 1, 0, QString()}},
        {"the caller id as column", {kStudents, QStringLiteral("USER_ID"), QStringLiteral("XH2"), 100, 1, 0, QString()}},
        {"a key that is no column", {kStudents, QStringLiteral("*"), QStringLiteral("XH2 DESC"), 100, 1, 0, QString()}},
        {"page size zero", {kStudents, QStringLiteral("*"), QStringLiteral("XH2"), 0, 1, 0, QString()}},
        {"page zero", {kStudents, QStringLiteral("*"), QStringLiteral("XH2"), 100, 0, 0, QString()}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Refusal(bureau, kPage, c.Params).isEmpty()) << c.Name;
    EXPECT_FALSE(Refusal(bureau, kCount, {QStringLiteral("XS_JBXX"), QString()}).isEmpty());
}

TEST_F(QueryTest, TheCallersScopeStaysOutsideTheCondition)
{
    const int school1 = Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ?"), {QLatin1String(demo::kSchool1)}).toInt();
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    EXPECT_EQ(CountOf(user, QString()), school1);
    EXPECT_EQ(CountOf(user, QStringLiteral("XXDM = '%1' OR XXDM <> ''").arg(QLatin1String(demo::kSchool2))), school1);
    EXPECT_EQ(CountOf(user, QStringLiteral("XXDM = '%1'").arg(QLatin1String(demo::kSchool2))), 0);
    const Answer page = Page(user, 1, 1000, QStringLiteral("XM <> '' OR XM = ''"), QStringLiteral("XXDM"));
    for (int i = 0; i < page.Count(); ++i)
        EXPECT_EQ(page.Value(i, QStringLiteral("XXDM")).toString(), QLatin1String(demo::kSchool1));

    // The bureau user sees the schools granted to him; the "_USER" view answers only his own id.
    const SessionContext bureauUser = Session(QLatin1String(demo::kBureauUser));
    const QString userView = QStringLiteral("VQ_XS_JBXX_USER");
    EXPECT_EQ(CountOf(bureauUser, QStringLiteral("USER_ID='%1'").arg(bureauUser.UserId), userView), demo::kStudentCount + demo::kGraduateCount);
    EXPECT_EQ(CountOf(bureauUser, QStringLiteral("USER_ID='%1'").arg(user.UserId), userView), 0);
    // The central school: the primary schools (the kindergarten has no students here).
    EXPECT_EQ(CountOf(Session(QLatin1String(demo::kCentralSchoolAdmin)), QString(), userView),
              Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM IN (?, ?)"),
                          {QLatin1String(demo::kSchool1), QLatin1String(demo::kSchool5)})
                  .toInt());
}

// A name's start is searched through the school's name index, which orders names without regard
// to case as the condition's LIKE compares them; every matching name is still counted and paged.
TEST_F(QueryTest, NameStartsWithinTheSchoolThroughItsIndex)
{
    const QString school = QLatin1String(demo::kSchool1);
    const QStringList names{QStringLiteral("Wang Li"), QStringLiteral("wang li"), QStringLiteral("WANG"), QStringLiteral("Wa_ng"),
                            QStringLiteral("Wb"),      QStringLiteral("W"),       QStringLiteral("Xwang"), QStringLiteral("wA")};
    const QList<QVariantList> first = Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? ORDER BY XH LIMIT ?"),
                                                {school, int(names.size())});
    for (int i = 0; i < int(names.size()); ++i)
        Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XM = ? WHERE XH = ?"), {names[i], first.value(i).value(0)});
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XM = 'Wang' WHERE XH = (SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ?)"),
              {QLatin1String(demo::kSchool2)});

    // A database made before the index gets it when the schema is created over it.
    Db().Exec(QStringLiteral("DROP INDEX IX_XS_JBXX_XXDM_XM_PREFIX"));
    CreateSchema(Db(), Db().GetSchema());
    QString plan;
    for (const QVariantList& row : Db().Rows(QStringLiteral("EXPLAIN QUERY PLAN SELECT XH FROM XS_JBXX WHERE XXDM = '%1' AND XM LIKE 'wa%'").arg(school)))
        plan += row.last().toString();
    EXPECT_TRUE(plan.contains(QStringLiteral("IX_XS_JBXX_XXDM_XM_PREFIX"))) << plan.toStdString();

    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QStringList conditions{QStringLiteral("XM like 'wa%'"), QStringLiteral("XM like 'WANG%'"), QStringLiteral("XM like 'Wa_%'"),
                                 QStringLiteral("XM like 'w%' AND XBM IN ('0', '1')"), QStringLiteral("XM like '王%'"),
                                 QStringLiteral("XM like 'Wang Li'")};
    for (const QString& where : conditions) {
        SCOPED_TRACE(where.toStdString());
        // The same rows with no index, compared by SQLite's LIKE itself.
        QStringList expected;
        for (const QVariantList& row : Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX NOT INDEXED WHERE XXDM = ? AND (%1) ORDER BY XH").arg(where),
                                                 {school}))
            expected << row.value(0).toString();
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(CountOf(admin, where), expected.size());
        for (const int size : {100, 3}) {
            QStringList shown;
            for (int page = 1; page <= (expected.size() + size - 1) / size; ++page) {
                const Answer a = Page(admin, page, size, where, QStringLiteral("XH, XM"));
                for (int i = 0; i < a.Count(); ++i)
                    shown << a.Value(i, QStringLiteral("XH")).toString();
            }
            EXPECT_EQ(shown, expected) << "pages of " << size;
        }
    }
}

// 学籍变更审批查询 numbers a student not yet on the roll (another increase waiting for the bureau)
// from the record his registration keeps, and finds him by that number.
TEST_F(QueryTest, AnApplicantNotOnTheRollIsNumberedFromHisRegistration)
{
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        // Another increase keeps its record in the increase's copy, a transfer in from another county
        // in the move's registration; the demo county holds applicants of both kinds.
        const auto applicants =
            db.Rows(QStringLiteral("SELECT A.XH, COALESCE(J.SFZ, M.SFZ), A.YDM FROM XS_YD_SP_TMP A "
                                   "LEFT JOIN XS_YD_JBXX J ON J.GUID_ID = A.GUID_ID LEFT JOIN XS_YD_ZX_TMP M ON M.GUID_ID = A.GUID_ID "
                                   "WHERE NOT EXISTS (SELECT 1 FROM XS_JBXX S WHERE S.XH = A.XH) AND COALESCE(J.SFZ, M.SFZ) <> '' ORDER BY A.ID"));
        ASSERT_TRUE(std::any_of(applicants.begin(), applicants.end(), [](const QVariantList& a) { return a[2].toString() == QLatin1String("04"); }));
        ASSERT_TRUE(std::any_of(applicants.begin(), applicants.end(), [](const QVariantList& a) { return a[2].toString() != QLatin1String("04"); }));
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        const QString view = QStringLiteral("VQ_XS_YD_SP_TMP");
        const auto page = [&](const QString& where) {
            return Decode(registry.Call(db, bureau, kPage, {view, QStringLiteral("XH,SFZ"), QStringLiteral("ID"), 100, 1, 0, where}).Data);
        };
        for (const QVariantList& applicant : applicants) {
            SCOPED_TRACE(applicant[0].toString().toStdString() + " " + applicant[2].toString().toStdString());
            const Answer byNumber = page(QStringLiteral("XH='%1'").arg(applicant[0].toString()));
            ASSERT_EQ(byNumber.Count(), 1);
            EXPECT_EQ(byNumber.Value(0, QStringLiteral("SFZ")).toString(), applicant[1].toString());
            const Answer bySfz = page(QStringLiteral("SFZ='%1'").arg(applicant[1].toString()));
            ASSERT_EQ(bySfz.Count(), 1);
            EXPECT_EQ(bySfz.Value(0, QStringLiteral("XH")).toString(), applicant[0].toString());
        }
    });
}

TEST_F(QueryTest, TheViewsFunctionIsRequired)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    Db().Exec(QStringLiteral("DELETE FROM SYS_GROUP_USER WHERE USER_ID = ?"), {user.UserId});
    Db().Exec(QStringLiteral("DELETE FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ?"), {user.UserId});
    EXPECT_EQ(Refusal(user, kCount, {kStudents, QString()}), QStringLiteral("您没有使用该功能的权限"));
    EXPECT_EQ(Refusal(user, kPage, {kStudents, QStringLiteral("*"), QStringLiteral("XH2"), 100, 1, 0, QString()}),
              QStringLiteral("您没有使用该功能的权限"));
}

// A move within the county is one completed change, 11 when the school entered registered it, 12
// when the school left did: each is a transfer in at the school entered (638) and a transfer out
// at the school left (639), and a request for either shows in the approval query (653) at both
// schools; the bureau sees each once.
TEST_F(QueryTest, AMoveWithinTheCountyShowsAtBothItsSchools)
{
    OnBothEngines([](Store& db, ProcedureRegistry& registry) {
        const QString s1 = QLatin1String(demo::kSchool1), s5 = QLatin1String(demo::kSchool5);
        const QString pupil = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND NJM = '13' AND XSZT = '01'"), {s1}).toString();
        ASSERT_FALSE(pupil.isEmpty());
        const QString mark = QStringLiteral("转学查询样例");
        // From school 5 into school 1: registered by school 1 (11), by school 5 (12), and one request still waiting.
        const struct {
            const char* Ydm;
            const char* Zxlxm;
            const char* State;
        } moves[] = {{"11", "41", "33333333"}, {"12", "71", "33333333"}, {"11", "41", "33110000"}};
        int n = 0;
        for (const auto& m : moves) {
            const QString guid = QStringLiteral("00000000-0000-4000-8000-0000000099%1").arg(++n, 2, 10, QLatin1Char('0'));
            const QVariantList common{pupil, QLatin1String(m.Ydm), QLatin1String(m.State), s5, s1, mark, QLatin1String(demo::kSchoolYear),
                                      QString::fromUtf8(demo::kTerm), QStringLiteral("13"), guid};
            db.Exec(QStringLiteral("INSERT INTO XS_YD_SP_TMP (XH, YDM, SPLXM, YXXDM, XXXDM, BZ, XN, XQ, NJM, GUID_ID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    common);
            db.Exec(QStringLiteral("INSERT INTO XS_YD_ZX_TMP (XH, YDM, SPLXM, YXXDM, XXXDM, BZ, XN, XQ, NJM, GUID_ID, ZXLXM, YSXM, XSXM) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    common + QVariantList{QLatin1String(m.Zxlxm), QLatin1String(demo::kCounty), QLatin1String(demo::kCounty)});
            if (n < 3)
                db.Exec(QStringLiteral("INSERT INTO XS_YD (XH, YDM, BZ, XN, XQ, NJM, GUID_ID) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                        {pupil, QLatin1String(m.Ydm), mark, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), QStringLiteral("13"), guid});
        }
        const auto count = [&](const char* login, const char* view, const QString& school) {
            const SessionContext s = DemoSession(db, QLatin1String(login));
            // The school piece the page of a school's user adds.
            const QString where = QStringLiteral("BZ = '%1'").arg(mark) + (school.isEmpty() ? QString() : QStringLiteral(" AND XXDM='%1'").arg(school));
            return Decode(registry.Call(db, s, kCount, {QLatin1String(view), where}).Data).Rows.value(0).value(0).toInt();
        };
        const struct {
            const char* Login;
            const char* View;
            QString School;
            int Rows;
        } cases[] = {
            {demo::kSchool1Admin, "VQ_XS_YD_ZR_USER", s1, 2}, {demo::kSchool5Admin, "VQ_XS_YD_ZR_USER", s5, 0},
            {demo::kSchool5Admin, "VQ_XS_YD_ZC_USER", s5, 2}, {demo::kSchool1Admin, "VQ_XS_YD_ZC_USER", s1, 0},
            {demo::kBureauAdmin, "VQ_XS_YD_ZR", QString(), 2}, {demo::kBureauAdmin, "VQ_XS_YD_ZC", QString(), 2},
            {demo::kSchool1Admin, "VQ_XS_YD_SP_TMP", s1, 3}, {demo::kSchool5Admin, "VQ_XS_YD_SP_TMP", s5, 3},
            {demo::kSchool2Admin, "VQ_XS_YD_SP_TMP", QLatin1String(demo::kSchool2), 0}, {demo::kBureauAdmin, "VQ_XS_YD_SP_TMP", QString(), 3},
            {demo::kCentralSchoolAdmin, "VQ_XS_YD_SP_TMP", QString(), 3},
        };
        for (const auto& c : cases)
            EXPECT_EQ(count(c.Login, c.View, c.School), c.Rows) << c.Login << ' ' << c.View;
        // The move kind as the school entered sees it, whoever registered the move.
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const Answer in = Decode(registry.Call(db, admin, kPage, {QStringLiteral("VQ_XS_YD_ZR_USER"), QStringLiteral("ZXLXM, XXMC"), QStringLiteral("ID"), 10, 1, 0,
                                                                  QStringLiteral("BZ = '%1' AND XXDM='%2'").arg(mark, s1)})
                                     .Data);
        ASSERT_EQ(in.Count(), 2);
        for (int i = 0; i < in.Count(); ++i) {
            EXPECT_EQ(in.Value(i, QStringLiteral("ZXLXM")).toString(), QStringLiteral("41"));
            EXPECT_EQ(in.Value(i, QStringLiteral("XXMC")).toString(), QString::fromUtf8(demo::kSchool1Name));
        }
    });
}

// 学段 of a graduate is the stage he graduated from, whatever stage he is in now.
TEST_F(QueryTest, AGraduatesStageIsTheOneHeGraduatedFrom)
{
    OnBothEngines([](Store& db, ProcedureRegistry& registry) {
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        for (const char* stage : {"1", "2", "3"}) {
            const int graduated = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX B JOIN XS_JBXX A ON A.XH = B.XH WHERE B.XDM = ?"),
                                            {QLatin1String(stage)})
                                      .toInt();
            const int found = Decode(registry.Call(db, bureau, kCount, {QStringLiteral("VQ_XS_JBXX_BY"), QStringLiteral("XDM = '%1'").arg(QLatin1String(stage))}).Data)
                                  .Rows.value(0)
                                  .value(0)
                                  .toInt();
            EXPECT_EQ(found, graduated) << stage;
        }
        EXPECT_GT(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_BYXX B JOIN XS_JBXX A ON A.XH = B.XH WHERE B.XDM = '1' AND A.NJM NOT LIKE '1%'")).toInt(), 0)
            << "the demo's primary graduates are in junior school now";
    });
}

// A graduate belongs to the school he graduated from, named as it was then, though he has since
// been entered at another school: his record (610 with 毕业年份), his graduation row (649) and his
// term records of that stage (the graduates' term-record views). A pupil who graduated from
// primary and later from junior school has each term record under one graduation, the one of its
// grade's stage, at the school he then left. The server holds the scope whether or not the page
// adds its school piece.
TEST_F(QueryTest, AGraduateIsHisGraduatingSchoolsWhereverHeIsNow)
{
    OnBothEngines([](Store& db, ProcedureRegistry& registry) {
        const QString s1 = QLatin1String(demo::kSchool1), s2 = QLatin1String(demo::kSchool2);
        const QString pupil = db.Scalar(QStringLiteral("SELECT MIN(b.XH) FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH "
                                                       "WHERE s.XXDM = ? AND s.NJM = '21' AND b.XDM = '1' AND b.YXXDM = ?"),
                                        {s2, s1})
                                  .toString();
        ASSERT_FALSE(pupil.isEmpty()) << "a primary graduate of school 1 entered at the junior school";
        const auto graduation = db.Rows(QStringLiteral("SELECT XN, BYBJMC FROM XS_BYXX WHERE XH = ? AND XDM = '1'"), {pupil});
        ASSERT_EQ(graduation.size(), 1);
        const QString year = graduation[0].value(0).toString(), klass = graduation[0].value(1).toString();
        // A reward of his primary years and one of his junior school's.
        const QString mark = QStringLiteral("毕业生查询样例");
        db.Exec(QStringLiteral("INSERT INTO XS_JL (XH, XN, XQ, NJM, JLNRSM, GUID_ID) VALUES (?, ?, '下', '16', ?, ?), (?, ?, ?, '21', ?, ?)"),
                {pupil, year, mark, QStringLiteral("00000000-0000-4000-8000-000000009901"), pupil, QLatin1String(demo::kSchoolYear),
                 QString::fromUtf8(demo::kTerm), mark, QStringLiteral("00000000-0000-4000-8000-000000009902")});
        const QString his = QStringLiteral("XH = '%1'").arg(pupil);
        const QString rewards = QStringLiteral("JLNRSM = '%1'").arg(mark);
        const auto page = [&](const char* login, const QString& view, const QString& where) {
            return Decode(registry.Call(db, DemoSession(db, QLatin1String(login)), kPage, {view, QStringLiteral("*"), QString(), 10, 1, 0, where}).Data);
        };
        const struct {
            const char* Login;
            const char* View;
            QString Where;
            QString Piece; // the school piece of a school user's page
            int Rows;
        } cases[] = {
            {demo::kSchool1Admin, "VQ_XS_JBXX_BY", his + QStringLiteral(" AND BYXN ='%1'").arg(year), s1, 1},
            {demo::kSchool1Admin, "VQ_XS_JBXX_BY", his, QString(), 1},
            {demo::kSchool2Admin, "VQ_XS_JBXX_BY", his, s2, 0},
            {demo::kSchool2Admin, "VQ_XS_JBXX_BY", his, QString(), 0},
            {demo::kSchool1Admin, "VQ_XS_BYXX", his, s1, 1},
            {demo::kSchool2Admin, "VQ_XS_BYXX", his, QString(), 0},
            {demo::kSchool1Admin, "VQ_XS_JL_BY", rewards, s1, 1},
            {demo::kSchool1Admin, "VQ_XS_JL_BY", rewards, QString(), 1},
            {demo::kBureauAdmin, "VQ_XS_JL_BY", rewards, QString(), 1},
            // A record of a stage he has not left yet is no graduate's.
            {demo::kSchool2Admin, "VQ_XS_JL_BY", rewards, s2, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Login) + ' ' + c.View + ' ' + c.Piece.toStdString());
            const Answer a = page(c.Login, QLatin1String(c.View), c.Where + (c.Piece.isEmpty() ? QString() : QStringLiteral(" AND XXDM='%1'").arg(c.Piece)));
            ASSERT_EQ(a.Count(), c.Rows);
            for (int i = 0; i < a.Count(); ++i) {
                EXPECT_EQ(a.Value(i, QStringLiteral("XXMC")).toString(), QString::fromUtf8(demo::kSchool1Name));
                EXPECT_EQ(a.Value(i, QStringLiteral("BJMC")).toString(), klass);
                EXPECT_EQ(a.Value(i, QStringLiteral("NJM")).toString(), QStringLiteral("16"));
            }
        }

        // He graduates from the junior school as well: his junior record is that graduation's,
        // the junior school's, and his primary record stays the primary school's alone.
        db.Exec(QStringLiteral("INSERT INTO XS_BYXX (XH, XDM, XSZTM, XN, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID) "
                               "VALUES (?, '2', '98', ?, '21', ?, 'demo', ?, '0', '0', ?)"),
                {pupil, QLatin1String(demo::kSchoolYear), QLatin1String(demo::kCounty), db.ToDb(ColumnType::Date, QDate::currentDate()),
                 QStringLiteral("00000000-0000-4000-8000-000000009903")});
        const struct {
            const char* Login;
            QString Where;
            const char* Year; // of the one row found
            const char* School;
        } twice[] = {
            {demo::kSchool1Admin, rewards + QStringLiteral(" AND XXDM='%1'").arg(s1), "", demo::kSchool1Name},
            {demo::kSchool2Admin, rewards + QStringLiteral(" AND XXDM='%1'").arg(s2), demo::kSchoolYear, demo::kSchool2Name},
            {demo::kBureauAdmin, rewards + QStringLiteral(" AND BYXN ='%1' AND XDM ='2'").arg(QLatin1String(demo::kSchoolYear)), demo::kSchoolYear,
             demo::kSchool2Name},
            {demo::kBureauAdmin, rewards + QStringLiteral(" AND BYXN ='%1' AND XDM ='1'").arg(year), "", demo::kSchool1Name},
        };
        for (const auto& c : twice) {
            SCOPED_TRACE(std::string(c.Login) + ' ' + c.Where.toStdString());
            const Answer a = page(c.Login, QStringLiteral("VQ_XS_JL_BY"), c.Where);
            ASSERT_EQ(a.Count(), 1);
            EXPECT_EQ(a.Value(0, QStringLiteral("XN")).toString(), *c.Year ? QLatin1String(c.Year) : year);
            EXPECT_EQ(a.Value(0, QStringLiteral("XXMC")).toString(), QString::fromUtf8(c.School));
        }
        EXPECT_EQ(page(demo::kBureauAdmin, QStringLiteral("VQ_XS_JL_BY"), rewards).Count(), 2) << "each record under one graduation";

        // Every graduates' view: last year's graduates are all the primary school's, wherever
        // they are now, and so are their records of those years.
        const auto count = [&](const char* login, const QString& view, const QString& where) {
            return Decode(registry.Call(db, DemoSession(db, QLatin1String(login)), kCount, {view, where}).Data).Rows.value(0).value(0).toInt();
        };
        for (const QueryView& v : QueryViews()) {
            const QString view = v.Names.first();
            const bool byRow = v.Catalogue == QLatin1String("Q_XS_BYXX");
            if (!view.endsWith(QLatin1String("_BY")) && !byRow)
                continue;
            SCOPED_TRACE(view.toStdString());
            const QString where = QStringLiteral("%1 = '%2'").arg(byRow ? QStringLiteral("XN") : QStringLiteral("BYXN"), year);
            EXPECT_EQ(count(demo::kSchool1Admin, view, where), count(demo::kBureauAdmin, view, where));
            EXPECT_EQ(count(demo::kSchool2Admin, view, where), 0);
        }
    });
}

// The county's schools (601) and their majors (604) are every user's to query, not his own
// schools' alone; the grades (602) stay his schools'.
TEST_F(QueryTest, TheCountysSchoolsAndMajorsAreOpenToEveryone)
{
    OnBothEngines([](Store& db, ProcedureRegistry& registry) {
        const auto count = [&](const char* login, const char* view) {
            return Decode(registry.Call(db, DemoSession(db, QLatin1String(login)), kCount, {QLatin1String(view), QString()}).Data)
                .Rows.value(0)
                .value(0)
                .toInt();
        };
        const int schools = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_XX")).toInt();
        ASSERT_GT(schools, 1);
        EXPECT_EQ(count(demo::kBureauAdmin, "VQ_XX_XX"), schools);
        EXPECT_EQ(count(demo::kSchool1Admin, "VQ_XX_XX"), schools);
        const int majors = count(demo::kBureauAdmin, "VQ_XX_ZY");
        ASSERT_GT(majors, 0);
        EXPECT_EQ(count(demo::kSchool1Admin, "VQ_XX_ZY"), majors);
        EXPECT_LT(count(demo::kSchool1Admin, "VQ_XX_NJ"), count(demo::kBureauAdmin, "VQ_XX_NJ"));
    });
}

// The user log's events are a code table on every database from its creation: every event the
// log writes, before any was written. A table that lacks an event, or an older listing of the
// texts the log then held, takes the whole table at a new version, so that a client's cached
// copy is read again.
TEST(QueryOfANewCounty, TheLogsEventsAreACodeTableOfEveryEvent)
{
    OnNewDatabases([](Store& db) {
        EnsureAreaBaseRows(db);
        EnsureAreaBaseRows(db);
        QStringList every;
        for (const rights::SystemEvent& e : rights::kSystemEvents)
            every << QString::fromUtf8(e.Text);
        every.sort();
        const auto listed = [&] {
            QStringList texts;
            for (const QVariantList& r : db.Rows(db.Scalar(QStringLiteral("SELECT MBSQL FROM SYS_MB WHERE CODE = 'EVENT'")).toString())) {
                EXPECT_EQ(r.value(0), r.value(1)) << "each event is its own code, as the log keeps it";
                texts << r.value(1).toString();
            }
            texts.sort();
            return texts;
        };
        const auto version = [&] { return db.Scalar(QStringLiteral("SELECT Ver FROM SYS_MB WHERE CODE = 'EVENT'")).toInt(); };
        ASSERT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_MB WHERE CODE = 'EVENT'")).toInt(), 1);
        EXPECT_EQ(listed(), every);
        const int first = version();

        // A server of an earlier version knew fewer events.
        db.Exec(QStringLiteral("DELETE FROM MB_EVENT WHERE EVENTM = ?"), {QString::fromUtf8(rights::kEventLogout)});
        EnsureAreaBaseRows(db);
        EXPECT_EQ(listed(), every);
        EXPECT_GT(version(), first);

        // One older still listed the texts its log held.
        const int fewer = version();
        db.Exec(QStringLiteral("UPDATE SYS_MB SET MBSQL = ? WHERE CODE = 'EVENT'"),
                {QStringLiteral("SELECT DISTINCT EVENTSM AS EVENTM, EVENTSM, '' AS PY FROM SYS_USER_LOG ORDER BY EVENTSM")});
        EnsureAreaBaseRows(db);
        EXPECT_EQ(listed(), every);
        EXPECT_GT(version(), fewer);
        const int settled = version();
        EnsureAreaBaseRows(db);
        EXPECT_EQ(version(), settled);
    });
}

// What the demo county's log holds, its sign-ins and sign-outs among them, the code table shows.
TEST_F(QueryTest, EveryEventOfTheDemosLogIsACodeOfItsTable)
{
    QStringList codes;
    for (const QVariantList& r : Db().Rows(Text(QStringLiteral("SELECT MBSQL FROM SYS_MB WHERE CODE = 'EVENT'"))))
        codes << r.value(0).toString();
    const auto logged = Db().Rows(QStringLiteral("SELECT DISTINCT EVENTSM FROM SYS_USER_LOG"));
    ASSERT_GE(logged.size(), 2);
    for (const QVariantList& r : logged)
        EXPECT_TRUE(codes.contains(r.value(0).toString())) << r.value(0).toString().toStdString();
}

} // namespace

} // namespace procs_query_tests

namespace server::test {

void ExpectPagesAsWholeQuery(const std::function<Answer(int size, int page)>& pageOf, const QStringList& expected)
{
    ASSERT_GT(expected.size(), 40);
    auto check = [&](int size, int page) {
        const Answer a = pageOf(size, page);
        QStringList keys;
        for (int i = 0; i < a.Count(); ++i) {
            keys << a.Value(i, QStringLiteral("XH")).toString();
            EXPECT_EQ(a.Value(i, QStringLiteral("PageIndex")).toInt(), page);
        }
        EXPECT_EQ(keys, expected.mid(qsizetype(page - 1) * size, size)) << "page " << page << " of " << size;
    };
    // Page sizes that leave a short last page; each order starts with nothing remembered.
    const auto last = [&](int size) { return int((expected.size() + size - 1) / size); };
    for (int page = 1; page <= last(7) + 2; ++page)
        check(7, page);
    for (int page : {last(11), last(11) + 3, last(11) / 2, 2, 1, last(11) - 1, last(11) + 1})
        check(11, page);
    for (int page : {last(13) + 4, last(13) + 1, last(13), 3, 4})
        check(13, page);
}

} // namespace server::test
