// The term rollover on the server: the county moved into the second term and into the next school
// year, a run stopped in the middle and run again, and what it refuses.
#include "server/tests/procs_fixture.h"

#include "protocol/Admin.h"
#include "protocol/Terms.h"
#include "server/core/DemoData.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/admin/Admin.h"
#include "server/rights/Rights.h"
#include "testdata/DemoCounty.h"


#include <QUuid>

#include <gtest/gtest.h>

namespace admin_rollover_tests {

using namespace server;
using namespace server::test;
namespace xq = protocol::open_sys_xqxx;

const QString kProc = QLatin1String(xq::Proc.Name);

struct Term {
    QString Xn, Xq;
};

// [year, term, next year, next term, school, user name, date] of the page.
QVariantList Values(const Term& from, const Term& to, const QString& school = QString())
{
    return {from.Xn, from.Xq, to.Xn, to.Xq, school};
}

QVariantList Std(const SessionContext& s, int op, const QVariantList& values)
{
    QVariantList params{op, s.UserKind, s.UserId, s.SXM};
    return params + values;
}

// The page's run: the schools, the start, each school's eleven steps in list order, the close.
// stopAfter (school index, step) ends the run early as a client that went away would.
void Roll(ProcedureRegistry& registry, Store& db, const SessionContext& s, const Term& from, const Term& to,
          std::pair<int, int> stopAfter = {-1, 0})
{
    const Answer schools = Decode(registry.Call(db, s, kProc, Std(s, xq::Schools, Values(from, to))).Data);
    registry.Call(db, s, kProc, Std(s, xq::Prepare, Values(from, to)));
    for (int i = 0; i < schools.Count(); ++i)
        for (int step = 1; step <= 11; ++step) {
            registry.Call(db, s, kProc, Std(s, xq::FirstStep + step - 1, Values(from, to, schools.Rows[i][0].toString())));
            if (i == stopAfter.first && step == stopAfter.second)
                return;
        }
    registry.Call(db, s, kProc, Std(s, xq::Save, Values(from, to)));
}

// What keeps a county from rolling in the demo: its pending status changes (decided here), and
// before a new school year its graduating pupils (registered here).
void MakeReady(Store& db)
{
    db.Exec(QStringLiteral("UPDATE XS_YD_SP_TMP SET SPLXM = '33330000' WHERE SPLXM NOT LIKE '%2%'"));
}

void RegisterGraduates(Store& db, const Term& t)
{
    db.Exec(QStringLiteral("UPDATE XS_JBXX SET XSZT = '98' WHERE XSZT = '01' AND EXISTS (SELECT 1 FROM XX_BJ b WHERE b.XXDM = XS_JBXX.XXDM "
                           "AND b.BJBH = XS_JBXX.BJBH AND b.XN = ? AND b.XQ = ? AND b.SFBYB = '是')"),
            {t.Xn, t.Xq});
}

const Term kAutumn{QStringLiteral("2024/2025"), QStringLiteral("上")};
const Term kSpring{QStringLiteral("2024/2025"), QStringLiteral("下")};
const Term kNextAutumn{QStringLiteral("2025/2026"), QStringLiteral("上")};

class Rollover : public ProcsTest {
protected:
    Answer State(const SessionContext& s, const QString& school)
    {
        return Open(s, kProc, Std(s, xq::State, Values(kAutumn, kSpring, school)));
    }
    QString StoredTerm() { return Text(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'DQXN'")) + Text(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'DQXQ'")); }
};

TEST_F(Rollover, MovesTheCountyIntoTheSecondTermAndThenIntoTheNextSchoolYear)
{
    const SessionContext admin = Session(QStringLiteral("jyjadmin"));
    MakeReady(Db());
    const QString county = QStringLiteral(" AND XXDM IN (SELECT XXDM FROM XX_XX WHERE JYJSXM = '470102')");
    const int classes = Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE XN = '2024/2025' AND XQ = '上'") + county);
    const int grades = Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ WHERE XN = '2024/2025' AND XQ = '上'") + county);
    ASSERT_GT(grades, 0);

    Roll(Registry(), Db(), admin, kAutumn, kSpring);
    EXPECT_EQ(StoredTerm(), QStringLiteral("2024/2025下"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE XN = '2024/2025' AND XQ = '下'") + county), classes);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ_20241")), grades);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_20241")), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE 1 = 1") + county));
    EXPECT_EQ(Text(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE BJBH = '20241101' AND XSZT = '01' LIMIT 1")), QStringLiteral("11"))
        << "within a school year the pupils stay in their grade";
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE EVENTSM = '学期升级'")), 1);

    // Into the next school year the graduating pupils must be registered first.
    const QString primary = Text(QStringLiteral("SELECT XXDM FROM XX_BJ WHERE BJBH = '20241101' LIMIT 1"));
    const Answer before = Open(admin, kProc, Std(admin, xq::State, Values(kSpring, kNextAutumn, primary)));
    EXPECT_TRUE(before.Value(0, QStringLiteral("ZT")).toString().contains(QStringLiteral("尚未登记毕业")));
    RegisterGraduates(Db(), kSpring);
    const QString leaver = Text(QStringLiteral("SELECT XH FROM XS_JBXX s WHERE XSZT = '98' AND EXISTS (SELECT 1 FROM XX_BJ b WHERE "
                                               "b.BJBH = s.BJBH AND b.XN = '2024/2025' AND b.XQ = '下') LIMIT 1"));
    Roll(Registry(), Db(), admin, kSpring, kNextAutumn);
    EXPECT_EQ(StoredTerm(), QStringLiteral("2025/2026上"));
    EXPECT_EQ(Text(QStringLiteral("SELECT NJM || BJMC FROM XS_JBXX WHERE BJBH = '20241101' AND XSZT = '01' LIMIT 1")),
              QStringLiteral("12二年级(1)班"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE BJBH = '20251101' AND XN = '2025/2026' AND NJM = '11' AND XSS = 0")), 1)
        << "the new first grade has its class, empty";
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE XN = '2025/2026' AND SFBYB = '是' AND NJM = '16'")),
              Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE XN = '2024/2025' AND XQ = '下' AND NJM = '15'")))
        << "the fifth grade graduates next";
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ n WHERE n.XN = '2025/2026' AND n.BJBH IN "
                                   "(SELECT BJBH FROM XX_BJ WHERE XN = '2024/2025' AND XQ = '下' AND SFBYB = '是')")),
              0)
        << "a graduating class leaves";
    ASSERT_FALSE(leaver.isEmpty());
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_GRJL WHERE XH = ? AND XN = '2024/2025'"), {leaver}), 1);
}

// Into a new school year each school keeps its pupil limit of every grade, and the county the
// limits the city set, as the limits page says; a limit the new year already has stays.
TEST_F(Rollover, TheNewSchoolYearKeepsThePupilLimitsOnBothEngines)
{
    const QString zs = QStringLiteral("open_xs_jbxx_config_zs");
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QStringLiteral("jyjadmin"));
        const auto limits = [&](const QString& grade, const QString& year) {
            QMap<QString, QString> bySchool;
            const Answer a = Decode(registry.Call(db, admin, zs, Std(admin, 1, {grade, year})).Data);
            for (int i = 0; i < a.Count(); ++i)
                bySchool.insert(a.Value(i, QStringLiteral("XXDM")).toString(),
                                a.Value(i, QStringLiteral("MaxStu")).toString() + u'/' + a.Value(i, QStringLiteral("MAXZG")).toString());
            return bySchool;
        };
        const auto county = [&](const QString& grade, const QString& year) {
            return Decode(registry.Call(db, admin, zs, Std(admin, 2, {grade, year})).Data).Value(0, QStringLiteral("MaxStu")).toInt();
        };
        const QMap<QString, QString> first = limits(QStringLiteral("11"), kSpring.Xn), senior = limits(QStringLiteral("31"), kSpring.Xn);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_EQ(county(QStringLiteral("11"), kSpring.Xn), 300);
        // The city set the new year's limit of one grade before the rollover.
        db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZS_SX (GUID_ID, NJM, XN, MaxStu, MaxZG) VALUES (?, '21', ?, 450, -1)"),
                {QUuid::createUuid().toString(QUuid::WithoutBraces), kNextAutumn.Xn});

        // The county stands in the year's second term (its classes are the first term's, so none
        // graduates now): one run into the new year.
        MakeReady(db);
        db.Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'DQXQ'"), {kSpring.Xq});
        Roll(registry, db, admin, kSpring, kNextAutumn);
        ASSERT_EQ(db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'DQXN'")).toString(), kNextAutumn.Xn);

        EXPECT_EQ(limits(QStringLiteral("11"), kNextAutumn.Xn), first);
        EXPECT_EQ(limits(QStringLiteral("31"), kNextAutumn.Xn), senior);
        EXPECT_EQ(county(QStringLiteral("11"), kNextAutumn.Xn), 300);
        EXPECT_EQ(county(QStringLiteral("21"), kNextAutumn.Xn), 450);
    });
}

// The tables of db whose rows differ from the other database's, leaving out the columns that hold
// the time something ran.
QStringList Differing(Store& db, const QString& otherFile)
{
    static const QStringList times{QStringLiteral("CZSJ"), QStringLiteral("KSSJ"), QStringLiteral("JSSJ"), QStringLiteral("WCSJ"),
                                   QStringLiteral("EVENT_TIME"), QStringLiteral("LRRQ"), QStringLiteral("XGRQ")};
    db.Exec(QStringLiteral("ATTACH DATABASE ? AS other"), {otherFile});
    QStringList differing;
    const auto tables = [&](const QString& schema) {
        QStringList names;
        for (const QVariantList& t : db.Rows(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table' ORDER BY name").arg(schema)))
            names << t[0].toString();
        return names;
    };
    const QStringList mine = tables(QStringLiteral("main"));
    if (mine != tables(QStringLiteral("other")))
        differing << QStringLiteral("(the tables)");
    for (const QString& table : mine) {
        QStringList columns;
        for (const QVariantList& c : db.Rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
            if (!times.contains(c[0].toString().toUpper()))
                columns << c[0].toString();
        const QString list = columns.join(QStringLiteral(", "));
        const auto count = [&](const QString& from) { return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM ") + from).toInt(); };
        const auto except = [&](const char* a, const char* b) {
            return QStringLiteral("(SELECT %1 FROM %2.%4 EXCEPT SELECT %1 FROM %3.%4)").arg(list, QLatin1String(a), QLatin1String(b), table);
        };
        if (count(QStringLiteral("main.") + table) != count(QStringLiteral("other.") + table) || count(except("main", "other")) > 0
            || count(except("other", "main")) > 0)
            differing << table;
    }
    db.Exec(QStringLiteral("DETACH DATABASE other"));
    return differing;
}

TEST_F(Rollover, ARunStoppedAnywhereAndRunAgainGivesTheDatabaseOfAnUninterruptedRun)
{
    MakeReady(Db());
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("uninterrupted.db"));
    ASSERT_TRUE(testdata::CopyDemoCounty(other));
    auto whole = Store::Open(other, ServerSchema());
    MakeReady(*whole);
    ProcedureRegistry registry;
    RegisterAllProcedures(registry);
    ChangeSetResolver resolver(*whole);
    rights::InstallRights(*whole, registry, resolver);
    Roll(registry, *whole, DemoSession(*whole, QStringLiteral("jyjadmin")), kAutumn, kSpring);

    // The second school's sixth step fails half-way: its writes go with it; then the client goes.
    const SessionContext admin = Session(QStringLiteral("jyjadmin"));
    const QString second = Open(admin, kProc, Std(admin, xq::Schools, Values(kAutumn, kSpring))).Rows[1][0].toString();
    procs::admin::SetRolloverFailpoint([&](const QString& xxdm, int step) {
        if (xxdm == second && step == 6)
            throw AppError(QStringLiteral("injected"));
    });
    EXPECT_THROW(Roll(Registry(), Db(), admin, kAutumn, kSpring), AppError);
    procs::admin::SetRolloverFailpoint(nullptr);
    EXPECT_EQ(StoredTerm(), QStringLiteral("2024/2025上"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XQXX_STEP WHERE XXDM = ?"), {second}), 5);
    Roll(Registry(), Db(), admin, kAutumn, kSpring, {1, 3}); // a second try that stops again
    Roll(Registry(), Db(), admin, kAutumn, kSpring);

    EXPECT_EQ(Differing(Db(), other), QStringList());
}

// A school's readiness says who must decide its pending changes: its own school, another school,
// a central school or a bureau, of this county or another.
TEST_F(Rollover, ReadinessNamesWhoMustAct)
{
    const SessionContext admin = Session(QStringLiteral("jyjadmin"));
    MakeReady(Db());
    const QString s1 = QLatin1String(demo::kSchool1);
    const QString s2 = QLatin1String(demo::kSchool2);
    const QString s1Name = QString::fromUtf8(demo::kSchool1Name);
    const QString s2Name = Text(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {s2});
    const QString neighbour = QLatin1String(demo::kNeighbourCounty);
    const QString neighbourName = Text(QStringLiteral("SELECT SXSM FROM MB_SX WHERE SXM = ?"), {neighbour});
    ASSERT_FALSE(neighbourName.isEmpty());
    // (state, former school, new school, former county, new county) -> who must act.
    const struct {
        const char* State;
        QString From, To, FromCounty, ToCounty;
        QString Approver;
    } cases[] = {
        {"31330000", s1, QString(), "470102", QString(), QStringLiteral("本县中心校")},
        {"33130000", s1, QString(), "470102", QString(), QStringLiteral("本县教育局")},
        {"33313333", s1, s2, "470102", "470102", QStringLiteral("市教育局")},
        {"33331333", s1, s2, "470102", "470102", s2Name},
        {"33331333", s2, s1, "470102", "470102", s1Name},
        {"13331333", s2, s1, "470102", "470102", s2Name},
        {"33333313", "999001", s1, "470999", "470102", QStringLiteral("本县教育局")},
        {"33133333", "999001", s1, "470999", "470102", QStringLiteral("外县(470999)教育局")},
        {"13331333", "999001", s1, "470999", "470102", QStringLiteral("外县(470999)学校")},
        // A county the code table knows is named.
        {"13331333", "999002", s1, neighbour, "470102", QStringLiteral("外县(%1)学校").arg(neighbourName)},
        {"31333333", "999002", s1, neighbour, "470102", QStringLiteral("外县(%1)中心校").arg(neighbourName)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.State);
        Db().Exec(QStringLiteral("INSERT INTO XS_YD_SP_TMP (GUID_ID, YDM, XH, SPLXM, YXXDM, XXXDM, YSXM, XSXM) VALUES (?, '11', 'x', ?, ?, ?, ?, ?)"),
                  {QUuid::createUuid().toString(QUuid::WithoutBraces), QLatin1String(c.State), c.From, c.To, c.FromCounty, c.ToCounty});
        EXPECT_EQ(State(admin, s1).Value(0, QStringLiteral("ZT")).toString(),
                  QStringLiteral("有1条学籍变更申请尚未审批完(待%1审批1条)").arg(c.Approver));
        Db().Exec(QStringLiteral("DELETE FROM XS_YD_SP_TMP WHERE XH = 'x'"));
    }
}

TEST_F(Rollover, RefusesWrongTermsAnUnreadySchoolASecondRunAndEveryWriteWhileItRuns)
{
    const SessionContext admin = Session(QStringLiteral("jyjadmin"));
    const QString schoolOne = Open(admin, kProc, Std(admin, xq::Schools, Values(kAutumn, kSpring))).Rows[0][0].toString();
    // The demo's pending status changes keep their schools from being ready.
    const QString refusal = Refusal(admin, kProc, Std(admin, xq::Prepare, Values(kAutumn, kSpring)));
    EXPECT_TRUE(refusal.contains(QStringLiteral("学籍变更申请尚未审批完"))) << refusal.toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XQXX_RUN")), 0);
    MakeReady(Db());
    EXPECT_EQ(State(admin, schoolOne).Value(0, QStringLiteral("ZT")).toString(), QString::fromUtf8(procs::admin::kRolloverReady));

    const struct {
        Term From, To;
        const char* Says;
    } wrong[] = {{{QStringLiteral("2023/2024"), QStringLiteral("下")}, kAutumn, "当前学期应为2024/2025学年上学期"},
                 {kAutumn, kNextAutumn, "只能升级到2024/2025学年下学期"},
                 {kAutumn, {QStringLiteral("2024/2025"), QStringLiteral("上")}, "只能升级到"}};
    for (const auto& c : wrong)
        EXPECT_TRUE(Refusal(admin, kProc, Std(admin, xq::Prepare, Values(c.From, c.To))).contains(QString::fromUtf8(c.Says))) << c.Says;
    EXPECT_TRUE(Refusal(Session(QStringLiteral("xxadmin")), kProc, Std(Session(QStringLiteral("xxadmin")), xq::Schools, Values(kAutumn, kSpring)))
                    .size() > 0);

    Open(admin, kProc, Std(admin, xq::Prepare, Values(kAutumn, kSpring)));
    const SessionContext other = Session(QLatin1String(rights::kSystemAccount));
    EXPECT_TRUE(Refusal(other, kProc, Std(other, xq::Prepare, Values(kAutumn, kSpring))).contains(QStringLiteral("不能同时再进行升级")));
    EXPECT_TRUE(Refusal(admin, kProc, Std(admin, xq::FirstStep + 1, Values(kAutumn, kSpring, schoolOne))).contains(QStringLiteral("年级处理")))
        << "a step waits for the ones before it";
    EXPECT_TRUE(Refusal(admin, kProc, Std(admin, xq::Save, Values(kAutumn, kSpring))).contains(QStringLiteral("尚未完成")));

    // While it runs, a change set and a procedure that writes are held, whoever sends them.
    const QString held = QString::fromUtf8(procs::admin::kRolloverHeldText);
    const QString xh = Text(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01' LIMIT 1"), {schoolOne});
    const SessionContext school = Session(QStringLiteral("xxadmin"));
    const TRowOutcome row =
        SendRow(school, QStringLiteral("XS_JBXX"), ukModify, {{QStringLiteral("XH"), xh}, {QStringLiteral("BZ"), QStringLiteral("x")}});
    EXPECT_FALSE(row.Applied);
    EXPECT_EQ(row.Message, held);
    EXPECT_EQ(Refusal(admin, QStringLiteral("open_sys_user_log"), Std(admin, 11, {QStringLiteral("是"), QString(), QString()})), held);
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG")), 0) << "the log was not pruned";

    Roll(Registry(), Db(), admin, kAutumn, kSpring);
    EXPECT_NO_THROW(Call(admin, QStringLiteral("open_sys_user_log"),
                         Std(admin, 11, {QStringLiteral("否"), QStringLiteral("2000-01-01"), QStringLiteral("2000-01-02")})))
        << "after the run writes go on";
    EXPECT_EQ(Open(admin, kProc, Std(admin, xq::Save, Values(kAutumn, kSpring))).Value(0, QStringLiteral("ZT")).toString(),
              QStringLiteral("升级完成"))
        << "a close sent again finds its work done";
}

} // namespace admin_rollover_tests
