// Status changes on the server: the approval state a registration starts with, the decisions that
// advance it (only from the next approver, only on the state the caller saw), the lists that
// follow from it, the completion's effect on the student, the refusals, and the search condition.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "platform/dataset/AppError.h"
#include "server/rights/Rights.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "protocol/Values.h"
#include "server/tests/demo_names.h"

#include <QUuid>

// Its own namespace: the test files of a binary are compiled together.
namespace statuschange_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kSuspend = QStringLiteral("open_xs_yd_xx_insert");
const QString kDecide = QStringLiteral("open_xs_yd_sp_tmp_upate_local");
const QString kLists = QStringLiteral("open_xs_yd_sp_tmp");
const QString kChanged = QStringLiteral("该学籍变更的审批状态已改变，请刷新后再审批!");
const QString kNotApprover = QStringLiteral("您不是该学籍变更当前的审批单位!");

class StatusChangeTest : public ProcsTest {
protected:
    void SetUp() override
    {
        ProcsTest::SetUp();
        school = Session(QLatin1String(demo::kSchool1Admin));
        central = Session(QLatin1String(demo::kCentralSchoolAdmin));
        bureau = Session(QLatin1String(demo::kBureauAdmin));
        bureauUser = Session(QLatin1String(demo::kBureauUser));
    }

    // A student in school of the school and grade whom no registration names yet.
    QString FreeStudent(const QString& xxdm, const QString& njm)
    {
        return Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX s WHERE XXDM = ? AND NJM = ? AND XSZT = '01' AND BJBH <> ? "
                                   "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH)"),
                    {xxdm, njm, QLatin1String(demo::kHeadTeacherClass)});
    }
    void Require(const QString& xxdm, const QString& ydm, const QString& njm, const char* central, const char* bureau, const char* city)
    {
        Db().Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFZXXX = ?, SFJYJ = ?, SFDSJYJ = ? WHERE XXDM = ? AND YDM = ? AND NJM = ?"),
                  {QString::fromUtf8(central), QString::fromUtf8(bureau), QString::fromUtf8(city), xxdm, ydm, njm});
    }
    // Registers a suspension; answers [state, GUID].
    QVariantList SuspendParams(const SessionContext& s, const QString& xxdm, const QString& xh, const QString& reason = QStringLiteral("患病"))
    {
        return Std(s, 1, {xxdm, QString(), QString(), xh, QString(), QString(), QString(), QStringLiteral("2024-10-08"), QString(),
                          QString(), QString(), QString(), xxdm, QString(), QString(), QStringLiteral("备注"), QStringLiteral("肺炎"),
                          reason, QStringLiteral("1年"), QStringLiteral("县医院"), QString(), QString()});
    }
    QStringList Suspend(const SessionContext& s, const QString& xxdm, const QString& xh) { return Exec(s, kSuspend, SuspendParams(s, xxdm, xh)); }
    QString State(const QString& guid) { return Text(QStringLiteral("SELECT SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}); }
    QVariantList DecideParams(const SessionContext& s, int decision, const QString& guid, const QString& state, const QString& opinion = {})
    {
        return Std(s, decision, {guid, QString(), state, QString(), QString(), QString(), QString(), QString(), QString(), opinion});
    }
    QString Decide(const SessionContext& s, int decision, const QString& guid, const QString& opinion = {})
    {
        return Exec(s, kDecide, DecideParams(s, decision, guid, State(guid), opinion)).value(0);
    }
    // The approval lists (ops) of the caller that show the registration.
    QList<int> ListsOf(const SessionContext& s, const QString& guid)
    {
        QList<int> ops;
        for (int op : {1, 2, 3, 4, 11, 12, 13, 14, 15}) {
            const Answer a = Open(s, kLists, Std(s, op, {QString(), QString(), QString()}));
            for (int i = 0; i < a.Count(); ++i)
                if (a.Value(i, QStringLiteral("GUID_ID")).toString() == guid)
                    ops.append(op);
        }
        return ops;
    }
    bool Pending(const SessionContext& s, const QString& xxdm, int op, const QString& guid)
    {
        const Answer a = Open(s, QStringLiteral("open_xs_yd"), Std(s, op, {xxdm, QString(), QString(), QString(), QLatin1String(demo::kSchoolYear),
                                                                            QString::fromUtf8(demo::kTerm), QString()}));
        for (int i = 0; i < a.Count(); ++i)
            if (a.Value(i, QStringLiteral("GUID_ID")).toString() == guid)
                return true;
        return false;
    }

    SessionContext school, central, bureau, bureauUser;
};

TEST_F(StatusChangeTest, TheInitialStateFollowsTheSettingsOfSchoolKindAndGrade)
{
    const struct {
        const char* Njm;
        const char* Central;
        const char* Bureau;
        const char* City;
        const char* State;
    } cases[] = {
        {"12", "是", "是", "否", "31130000"}, {"13", "否", "是", "否", "33130000"}, {"14", "是", "否", "是", "31310000"},
        {"15", "否", "否", "否", "33330000"}, {"16", "", "否", "是", "33310000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Njm);
        Require(S1, QStringLiteral("01"), QLatin1String(c.Njm), c.Central, c.Bureau, c.City);
        const QString xh = FreeStudent(S1, QLatin1String(c.Njm));
        const QStringList answer = Suspend(school, S1, xh);
        EXPECT_EQ(answer.value(0), QLatin1String(c.State));
        EXPECT_EQ(State(answer.value(1)), QLatin1String(c.State));
        // Only a registration that needs nobody takes effect at once.
        const bool immediate = QLatin1String(c.State) == QLatin1String("33330000");
        EXPECT_EQ(Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {xh}), immediate ? QStringLiteral("02") : QStringLiteral("01"));
        EXPECT_EQ(Pending(school, S1, 1, answer.value(1)), !immediate);
        EXPECT_EQ(Pending(school, S1, 2, answer.value(1)), immediate);
    }
    // Other decreases need nobody in the demo; the school's senior grade its own settings.
    const QString xh = FreeStudent(S1, QStringLiteral("12"));
    const QStringList other = Exec(school, QStringLiteral("open_xs_yd_qtjs_insert"),
                                   Std(school, 0, {S1, QString(), QString(), xh, QString(), QString(), QString(), QString(), QString(),
                                                   QString(), QString(), QString(), S1, QString(), QString(), QString(), QStringLiteral("出国(境)"), QString()}));
    EXPECT_EQ(other.value(0), QStringLiteral("33330000"));
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {xh}), QStringLiteral("06"));
}

TEST_F(StatusChangeTest, DecisionsAdvanceTheStateLevelByLevelAndCompleteTheChange)
{
    Require(S1, QStringLiteral("01"), QStringLiteral("13"), "是", "是", "否");
    const QString xh = FreeStudent(S1, QStringLiteral("13"));
    const QString guid = Suspend(school, S1, xh).value(1);
    ASSERT_EQ(State(guid), QStringLiteral("31130000"));
    EXPECT_EQ(ListsOf(central, guid), QList<int>{11});
    EXPECT_EQ(ListsOf(bureau, guid), QList<int>{11});

    EXPECT_EQ(Decide(central, 3, guid), QStringLiteral("33130000"));
    EXPECT_EQ(ListsOf(bureau, guid), QList<int>{1}); // the primary stage's list
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {xh}), QStringLiteral("01"));

    EXPECT_EQ(Decide(bureau, 3, guid), QStringLiteral("33330000"));
    EXPECT_EQ(ListsOf(bureau, guid), QList<int>{14});
    EXPECT_EQ(Text(QStringLiteral("SELECT SPLXM FROM XS_YD_XX_TMP WHERE GUID_ID = ?"), {guid}), QStringLiteral("33330000"));
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {xh}), QStringLiteral("02"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_JBXX' AND JLZJ = ? AND ZDM = 'XSZT' AND JZ = '01' AND XZ = '02'"), {xh}), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE XH = ? AND YDM = '01' AND GUID_ID = ?"), {xh, guid}), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_RZ WHERE GUID_ID = ?"), {guid}), 2);
    EXPECT_FALSE(Pending(school, S1, 1, guid));
    EXPECT_TRUE(Pending(school, S1, 2, guid));
}

// The registration's remark (up to 400 characters) goes whole into the student's record of the change.
// A student the roll does not hold yet (another increase, a transfer in from elsewhere) is listed
// with the numbers and household county his registration's record keeps.
TEST_F(StatusChangeTest, AnApplicantNotOnTheRollIsListedFromHisRegistration)
{
    const QList<QVariantList> waiting = Db().Rows(
        QStringLiteral("SELECT r.GUID_ID, j.SFZ, j.XJFH, j.HKSXM FROM XS_YD_SP_TMP r JOIN XS_YD_JBXX j ON j.GUID_ID = r.GUID_ID "
                       "WHERE NOT EXISTS (SELECT 1 FROM XS_JBXX s WHERE s.XH = r.XH) AND j.SFZ <> '' ORDER BY r.ID"));
    ASSERT_FALSE(waiting.isEmpty()) << "the demo's registrations of students not on the roll";
    bool seen = false;
    for (const QVariantList& w : waiting) {
        for (int op : {1, 2, 3, 4, 11, 12, 13, 14, 15}) {
            const Answer a = Open(bureau, kLists, Std(bureau, op, {QString(), QString(), QString()}));
            for (int i = 0; i < a.Count(); ++i) {
                if (a.Value(i, QStringLiteral("GUID_ID")).toString() != w[0].toString())
                    continue;
                seen = true;
                EXPECT_EQ(a.Value(i, QStringLiteral("SFZ")).toString(), w[1].toString());
                EXPECT_EQ(a.Value(i, QStringLiteral("XJFH")).toString(), w[2].toString());
                EXPECT_EQ(a.Value(i, QStringLiteral("HKSXM")).toString(), w[3].toString());
            }
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(StatusChangeTest, ACompletedChangeKeepsItsWholeRemark)
{
    Require(S1, QStringLiteral("01"), QStringLiteral("13"), "否", "是", "否");
    const QString xh = FreeStudent(S1, QStringLiteral("13"));
    QVariantList params = SuspendParams(school, S1, xh);
    const QString remark = QString(300, QChar(0x5907));
    params[params.indexOf(QStringLiteral("备注"))] = remark;
    const QString guid = Exec(school, kSuspend, params).value(1);
    while (State(guid).contains(QLatin1Char('1')))
        Decide(State(guid).startsWith(QStringLiteral("31")) ? central : bureau, 3, guid);
    EXPECT_EQ(Text(QStringLiteral("SELECT BZ FROM XS_YD WHERE XH = ? AND GUID_ID = ?"), {xh, guid}), remark);
}

TEST_F(StatusChangeTest, AStatesTextNamesThePartyThatActsNext)
{
    // A move waits for the receiving school before any bureau, and its text says so on both sides.
    const struct {
        const char* State;
        const char* Text;
    } cases[] = {
        {"31111111", "待转入方学校审批"},
        {"31113111", "待转出方中心校审批"},
        {"33333113", "待转入方中心校审批"},
        {"31112111", "转入方学校不同意"},
        {"31110000", "待中心校审批"},
        {"33333333", "审批通过"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(QStringLiteral("SELECT SPLXSM FROM MB_SPLX WHERE SPLXM = ?"), {QLatin1String(c.State)}), QString::fromUtf8(c.Text))
            << c.State;
}

TEST_F(StatusChangeTest, ARefusalWithoutOpinionIsStoredAsDisagreementAndMayThenBeDeleted)
{
    Require(S2, QStringLiteral("31"), QStringLiteral("21"), "否", "是", "否");
    const QString xh = FreeStudent(S2, QStringLiteral("21"));
    const SessionContext s2 = Session(QLatin1String(demo::kSchool2Admin));
    const QString guid = Exec(s2, QStringLiteral("open_xs_yd_tx_insert"),
                              Std(s2, 1, {S2, QString(), QString(), xh, QString(), QString(), QString(), QString(), QString(), QString(),
                                          QString(), QString(), S2, QString(), QString(), QString(), QStringLiteral("厌学"), QString()}))
                             .value(1);
    EXPECT_EQ(ListsOf(bureauUser, guid), QList<int>{2}); // the junior stage's list

    EXPECT_EQ(Decide(bureauUser, 2, guid), QStringLiteral("33230000"));
    EXPECT_EQ(ListsOf(bureauUser, guid), QList<int>{15});
    EXPECT_EQ(Text(QStringLiteral("SELECT SPBZ FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}), QStringLiteral("不同意"));
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT FROM XS_JBXX WHERE XH = ?"), {xh}), QStringLiteral("01"));

    const QString id = Text(QStringLiteral("SELECT ID FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid});
    Open(bureauUser, kLists, Std(bureauUser, 31, {QString(), QString(), id}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_TX_TMP WHERE GUID_ID = ?"), {guid}), 0);
}

TEST_F(StatusChangeTest, ARepeatMovesTheStudentToTheTargetClassWithANewNumber)
{
    const QString xh = FreeStudent(S1, QStringLiteral("13"));
    const QString target = Text(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = '12'"), {S1});
    const QString before = Text(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh});
    ASSERT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ WHERE XH = ?"), {xh}), 0);
    // Schools may not register repeats in the demo; the bureau may.
    const QVariantList params = Std(bureau, 1, {S1, QString(), QString(), xh, QString(), QString(), QString(), QString(), QString(), QString(),
                                                QString(), QString(), QString(), S1, QString(), QString(), QString(), S1, target, QString(),
                                                QStringLiteral("成绩差"), QString(), QString()});
    const QString guid = Exec(bureau, QStringLiteral("open_xs_yd_zx_insert_ljtj"), params).value(1);
    EXPECT_EQ(State(guid), QStringLiteral("33130000"));
    Decide(bureau, 3, guid);

    EXPECT_EQ(Text(QStringLiteral("SELECT BJBH FROM XS_JBXX WHERE XH = ?"), {xh}), target);
    EXPECT_EQ(Text(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {xh}), QStringLiteral("12"));
    const QString after = Text(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh});
    EXPECT_NE(after, before);
    EXPECT_EQ(Text(QStringLiteral("SELECT XJFH2 FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid}), after);
    // The approved list's 原学籍辅号 is still the number he had before the repeat.
    bool listed = false;
    for (int op : {1, 2, 3, 4, 11, 12, 13, 14, 15}) {
        const Answer a = Open(bureau, kLists, Std(bureau, op, {QString(), QString(), QString()}));
        for (int i = 0; i < a.Count(); ++i) {
            if (a.Value(i, QStringLiteral("GUID_ID")).toString() == guid) {
                listed = true;
                EXPECT_EQ(a.Value(i, QStringLiteral("XJFH")).toString(), before) << "list " << op;
            }
        }
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_CJ WHERE XH = ?"), {xh}), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_JBXX' AND JLZJ = ? AND ZDM = 'BJBH' AND XZ = ?"), {xh, target}), 1);
}

TEST_F(StatusChangeTest, RefusalsWriteNothing)
{
    Require(S1, QStringLiteral("01"), QStringLiteral("14"), "是", "是", "否");
    const QString guid = Suspend(school, S1, FreeStudent(S1, QStringLiteral("14"))).value(1);
    // A record of a school outside the central school's, waiting for a central school.
    const QString s2Guid = Text(QStringLiteral("SELECT MIN(GUID_ID) FROM XS_YD_SP_TMP WHERE YXXDM = ? AND SPLXM = '33130000'"), {S2});
    ASSERT_FALSE(s2Guid.isEmpty());
    Db().Exec(QStringLiteral("UPDATE XS_YD_SP_TMP SET SPLXM = '31130000' WHERE GUID_ID = ?"), {s2Guid});
    Require(S1, QStringLiteral("01"), QStringLiteral("16"), "否", "否", "否");
    const QString done = Suspend(school, S1, FreeStudent(S1, QStringLiteral("16"))).value(1);
    ASSERT_EQ(State(done), QStringLiteral("33330000"));
    const QString xh = FreeStudent(S1, QStringLiteral("15"));
    const QString gone = Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ? AND XSZT <> '01'"), {S1});
    const auto move = [&](const SessionContext& s, int op, const QString& target, const QString& county = {}) {
        return Std(s, op, {S1, QString(), QString(), xh, QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                           QString(), S1, QString(), QString(), county, QString(), target, QStringLiteral("外省一中一班"), QStringLiteral("原因"),
                           QString(), QString()});
    };
    const struct {
        const char* Name;
        SessionContext Who;
        QString Proc;
        QVariantList Params;
        QString Message;
    } cases[] = {
        {"wrong level", bureau, kDecide, DecideParams(bureau, 3, guid, State(guid)), kNotApprover},
        {"outside the central school", central, kDecide, DecideParams(central, 3, s2Guid, State(s2Guid)), kNotApprover},
        {"changed state", central, kDecide, DecideParams(central, 3, guid, QStringLiteral("33130000")), kChanged},
        {"a refusal's reason past 200 bytes", central, kDecide, DecideParams(central, 2, guid, State(guid), QString(101, QChar(0x4E0D))),
         QString::fromUtf8(protocol::kOpinionTooLongText).arg(202)},
        {"completed record", bureau, kDecide, DecideParams(bureau, 3, done, QStringLiteral("33330000")), kNotApprover},
        {"school user", school, kDecide, DecideParams(school, 3, guid, State(guid)),
         QStringLiteral("学籍变更审核(批)只能由教育局和中心校用户使用，学校用户不能使用")},
        {"school user's list", school, kLists, Std(school, 1, {QString(), QString(), QString()}),
         QStringLiteral("学籍变更审核(批)只能由教育局和中心校用户使用，学校用户不能使用")},
        {"switched-off kind", school, QStringLiteral("open_xs_yd_zx_insert_ljtj"), move(school, 1, QStringLiteral("20231201")),
         QStringLiteral("留级已被教育局设置为学校禁用，不能登记")},
        {"empty target class", bureau, QStringLiteral("open_xs_yd_zx_insert_ljtj"), move(bureau, 1, QString()), QStringLiteral("留往班级不能为空")},
        {"class not offered", bureau, QStringLiteral("open_xs_yd_zx_insert_ljtj"), move(bureau, 2, QStringLiteral("20241101")),
         QStringLiteral("班级20241101不是可选的跳往班级，请从列表中选择")},
        {"county of the province", school, QStringLiteral("open_xs_yd_zx_insert_sw_zc"), move(school, 1, QString(), QStringLiteral("470103")),
         QStringLiteral("泓屿省内的学生转学请使用转往省内功能")},
        {"student not in school", school, kSuspend, SuspendParams(school, S1, gone), QString()},
        {"another school's student", school, kSuspend, SuspendParams(school, S1, FreeStudent(S2, QStringLiteral("21"))),
         QString::fromUtf8(rights::kOtherSchool)},
        {"withdrawing a completed change", school, QStringLiteral("open_xs_yd_xx_delete"),
         Std(school, 1, {S1, QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(), done}),
         QStringLiteral("该休学已审批完成，不能删除")},
        {"deleting a waiting record", bureau, kLists,
         Std(bureau, 31, {QString(), QString(), Text(QStringLiteral("SELECT ID FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid})}),
         QStringLiteral("只能删除审核未通过的记录")},
    };
    const auto snapshot = [&] {
        return Text(QStringLiteral("SELECT COUNT(*) || ':' || SUM(LENGTH(SPLXM) + INSTR(SPLXM, '2')) FROM XS_YD_SP_TMP")) + u'/'
               + Text(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ")) + u'/' + Text(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_RZ"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString before = snapshot();
        const QString message = Refusal(c.Who, c.Proc, c.Params);
        if (!c.Message.isEmpty()) {
            EXPECT_EQ(message, c.Message);
        }
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(State(guid), QStringLiteral("31130000"));
}

TEST_F(StatusChangeTest, OfTwoApproversOfOneRecordTheSecondIsRefused)
{
    const QString guid = Text(QStringLiteral("SELECT MIN(GUID_ID) FROM XS_YD_SP_TMP WHERE YXXDM = ? AND SPLXM = '33130000'"), {S2});
    const QVariantList first = DecideParams(bureau, 3, guid, QStringLiteral("33130000"));
    const QVariantList second = DecideParams(bureauUser, 3, guid, QStringLiteral("33130000"));
    EXPECT_EQ(Exec(bureau, kDecide, first).value(0), QStringLiteral("33330000"));
    EXPECT_EQ(Refusal(bureauUser, kDecide, second), kChanged);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_RZ WHERE GUID_ID = ?"), {guid}), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE GUID_ID = ?"), {guid}), 1);
}

TEST_F(StatusChangeTest, TheSearchConditionGoesThroughTheConditionGrammar)
{
    const auto search = [&](const QString& condition) { return Open(bureau, kLists, Std(bureau, 22, {QString(), QString(), condition})); };
    const int all = Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP"));
    ASSERT_GT(all, 0);
    // Every clause the search dialog builds.
    const struct {
        const char* Condition;
        const char* Sql;
    } accepted[] = {
        {"1=1 AND YDM='01' ", "YDM = '01'"},
        {"1=1 AND XXMC LIKE '%实验%' ", "XXMC LIKE '%实验%'"},
        {"1=1 AND XM='不存在的人' ", "XM = '不存在的人'"},
        {"1=1 AND SQR = '系统' AND XN = '2024/2025' ", "SQR = '系统' AND XN = '2024/2025'"},
        {"1=1 AND XQ = '上' AND (CharIndex('1',SPLXM)>0 and CharIndex('2',SPLXM)=0)", "XQ = '上' AND SPLXM LIKE '%1%' AND SPLXM NOT LIKE '%2%'"},
        {"1=1 AND (SPLXM='33330000' or SPLXM='33333333') ", "SPLXM IN ('33330000', '33333333')"},
        {"1=1 AND (CharIndex('2',SPLXM)>0) ", "SPLXM LIKE '%2%'"},
        {"1=1 AND XM='O''Brien' ", "XM = 'O''Brien'"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.Condition);
        EXPECT_EQ(search(QString::fromUtf8(c.Condition)).Count(),
                  Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE ") + QString::fromUtf8(c.Sql)));
    }
    for (const char* refused : {"1=1 -- AND XM='a'", "1=1; DELETE FROM XS_YD_SP_TMP", "XM IN (SELECT XM FROM XS_JBXX)",
                                "USER_PWD_HASH = 'x'", "1=1 /* */"}) {
        SCOPED_TRACE(refused);
        EXPECT_TRUE(Refusal(bureau, kLists, Std(bureau, 22, {QString(), QString(), QString::fromUtf8(refused)})).startsWith(QStringLiteral("查询条件不正确")));
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP")), all);
}

TEST_F(StatusChangeTest, TheSettingsViewerAnswersTheSchoolsGradesAndTheirSettings)
{
    const QString proc = QStringLiteral("open_sys_yd_sp_view");
    const Answer grades = Open(school, proc, Std(school, 1, {S1, QString(), QString(), QString()}));
    EXPECT_EQ(grades.Fields, (QStringList{"NJM", "NJSM"}));
    EXPECT_EQ(grades.Count(), 6);
    const Answer settings = Open(school, proc, Std(school, 2, {S1, QStringLiteral("11"), QString(), QString()}));
    EXPECT_EQ(settings.Fields, (QStringList{"YDLX", "SFZXXX", "SFJYJ", "SFDSJYJ"}));
    EXPECT_EQ(settings.Value(0, QStringLiteral("YDLX")).toString(), QStringLiteral("休学"));
    EXPECT_EQ(settings.Value(0, QStringLiteral("SFZXXX")).toString(), QStringLiteral("是"));
    EXPECT_EQ(Refusal(school, proc, Std(school, 1, {S2, QString(), QString(), QString()})), QString::fromUtf8(rights::kOtherSchool));
}

} // namespace

namespace {

TEST_F(StatusChangeTest, TheCertificatesDataComesFromTheStudentsRegistration)
{
    Require(S1, QStringLiteral("01"), QStringLiteral("14"), "否", "否", "否");
    const QString xh = FreeStudent(S1, QStringLiteral("14"));
    const QString bjmc = Text(QStringLiteral("SELECT BJMC FROM XS_JBXX WHERE XH = ?"), {xh});
    Suspend(school, S1, xh);
    const Answer certificate = Open(school, QStringLiteral("pub_open_print_yd"), Std(school, 2, {xh, QLatin1String(demo::kSchoolYear), QString(), QString()}));
    EXPECT_EQ(certificate.Value(0, QStringLiteral("KSYear")).toString(), QStringLiteral("2024"));
    EXPECT_EQ(certificate.Value(0, QStringLiteral("KSMonth")).toString(), QStringLiteral("10"));
    EXPECT_EQ(certificate.Value(0, QStringLiteral("KSBJ")).toString(), bjmc);
}

// An illness suspension fills each sick-leave field whose setting asks for it, from the settings
// the bureau stored (an unset one asks), on both engines; another reason keeps none of them.
TEST_F(StatusChangeTest, AnIllnessSuspensionFillsTheSickLeaveFieldsItsSettingsAsk)
{
    const struct {
        const char* Settings; // BXBZ, BXJYYY, BXBS: 1 "是", 0 "否", - unset
        const char* Reason;
        const char* Sent; // the fields filled, in the same order
        const char* Refusal;
    } cases[] = {
        {"111", "患病", "011", "病休病种不能为空"}, {"111", "患病", "101", "病休就医医院不能为空"},
        {"111", "患病", "110", "病休病史不能为空"}, {"---", "患病", "011", "病休病种不能为空"},
        {"000", "患病", "000", ""},                 {"110", "患病", "110", ""},
        {"111", "厌学", "000", ""},                 {"111", "患病", "111", ""},
    };
    const char* const keys[] = {"SF_INPUT_XX_BXBZ", "SF_INPUT_XX_BXJYYY", "SF_INPUT_XX_BXBS"};
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext admin = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Settings) + " " + c.Sent);
            for (int i = 0; i < 3; ++i) {
                db.Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QLatin1String(keys[i])});
                if (c.Settings[i] != '-')
                    db.Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"),
                            {QLatin1String(keys[i]), c.Settings[i] == '1' ? QStringLiteral("是") : QStringLiteral("否")});
            }
            const QString xh = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX s WHERE XXDM = ? AND XSZT = '01' AND NOT EXISTS "
                                                        "(SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH)"),
                                         {S1})
                                   .toString();
            const auto sent = [&](int i, const char* text) { return c.Sent[i] == '1' ? QString::fromUtf8(text) : QString(); };
            QString refusal;
            try {
                registry.Call(db, admin, kSuspend,
                              Std(admin, 1, {S1, QString(), QString(), xh, QString(), QString(), QString(), QStringLiteral("2024-10-08"), QString(),
                                             QString(), QString(), QString(), S1, QString(), QString(), QString(), sent(0, "肺炎"),
                                             QString::fromUtf8(c.Reason), QStringLiteral("1年"), sent(1, "县医院"), sent(2, "无"), QString()}));
            } catch (const AppError& e) {
                refusal = e.message();
            }
            EXPECT_EQ(refusal, QString::fromUtf8(c.Refusal));
            if (refusal.isEmpty()) {
                EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_YD_XX_TMP WHERE XH = ?"), {xh}).toInt(), 1);
            }
        }
    });
}

// A transfer out of the province names the class it goes to, as its page marks it.
TEST_F(StatusChangeTest, AnOutOfProvinceTransferNamesTheClassItGoesTo)
{
    const QString xh = FreeStudent(S1, QStringLiteral("15"));
    const auto transfer = [&](const QString& xbj) {
        return Std(school, 1, {S1, QString(), QString(), xh, QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                               QString(), S1, QString(), QString(), QStringLiteral("110101"), QString(), QString(), xbj,
                               QStringLiteral("随父母迁居"), QString(), QString()});
    };
    const QString proc = QStringLiteral("open_xs_yd_zx_insert_sw_zc");
    EXPECT_EQ(Refusal(school, proc, transfer(QStringLiteral("  "))), QStringLiteral("转往学校班级不能为空!"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_TMP WHERE XH = ?"), {xh}), 0);
    Exec(school, proc, transfer(QStringLiteral("北京市第一中学初一(2)班")));
    EXPECT_EQ(Text(QStringLiteral("SELECT XBJ FROM XS_YD_ZX_TMP WHERE XH = ?"), {xh}), QStringLiteral("北京市第一中学初一(2)班"));
}

// Every kind the bureau switches off is refused to a school user's registration, whoever sends it;
// with its switch on the same call goes on to the kind's own checks. The one-step kinds, the
// increases, repeats and skips are shown elsewhere; these are the moves and the resumption.
TEST_F(StatusChangeTest, TheMovesAndTheResumptionHoldTheirKindSwitches)
{
    const QString xh = FreeStudent(S1, QStringLiteral("15"));
    const auto guid = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    namespace xqn = protocol::open_xs_yd_zx_insert_xqn;
    namespace sn = protocol::open_xs_yd_zx_insert_sn;
    namespace snj = protocol::open_xs_yd_zx_insert_sn_jbxx;
    const struct {
        const char* Kind;
        QString Proc;
        QVariantList Params;
    } cases[] = {
        {"复学", QStringLiteral("open_xs_yd_fx_insert"),
         Std(school, 0, protocol::Values<protocol::open_xs_yd_fx_insert::Proc>{{"school", S1}, {"XH", xh}, {"GUID_ID", guid()}})},
        {"转往县区内", QStringLiteral("open_xs_yd_zx_insert_xqn"),
         Std(school, xqn::BySender, protocol::Values<xqn::Proc>{{"XH", xh}, {"YXXDM", S1}, {"XXXDM", S2}, {"GUID_ID", guid()}})},
        {"县区内转入", QStringLiteral("open_xs_yd_zx_insert_xqn"),
         Std(school, xqn::ByReceiver, protocol::Values<xqn::Proc>{{"XH", FreeStudent(S2, QStringLiteral("21"))}, {"XXXDM", S1}, {"GUID_ID", guid()}})},
        {"转往省内", QStringLiteral("open_xs_yd_zx_insert_sn"),
         Std(school, sn::BySender, protocol::Values<sn::Proc>{{"XH", xh}, {"YXXDM", S1}, {"XSXM", QStringLiteral("470103")}, {"GUID_ID", guid()}})},
        {"省内转入", QStringLiteral("open_xs_yd_zx_insert_sn_jbxx"),
         Std(school, snj::ByReceiver, protocol::Values<snj::Proc>{{"XH", QStringLiteral("470103000001")}, {"XXXDM", S1}, {"YSXM", QStringLiteral("470103")}, {"GUID_ID", guid()}})},
        {"换班(文理分班)", QStringLiteral("open_xs_yd_zx_insert_hb"),
         Std(school, 0, protocol::Values<protocol::open_xs_yd_zx_insert_hb::Proc>{{"school", S1}, {"XH", xh}, {"GUID_ID", guid()}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        const QString kind = QString::fromUtf8(c.Kind);
        const QString closed = protocol::kind_switch::ClosedMessage(kind);
        Call(bureau, QStringLiteral("pub_save_sys_Config"), {kind, QStringLiteral("否")});
        EXPECT_EQ(Refusal(school, c.Proc, c.Params), closed);
        Call(bureau, QStringLiteral("pub_save_sys_Config"), {kind, QStringLiteral("是")});
        EXPECT_NE(Refusal(school, c.Proc, c.Params), closed);
    }
}

} // namespace

} // namespace statuschange_tests
