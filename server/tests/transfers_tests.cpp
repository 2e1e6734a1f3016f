// Resumption after suspension and moves between the schools of one county on the server: the
// state each step leaves and the lists it shows on, the completion's effect on the student, the
// refusals (the acting school must be its side, no move to the own school, the class from the
// server's list, the sent state only compared), and repeats that change nothing.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "protocol/Terms.h"

#include "platform/dataset/AppError.h"
#include "server/tests/demo_names.h"

#include <QDate>

// Its own namespace: the test files of a binary are compiled together.
namespace transfers_tests {

using namespace server;
using namespace server::test;

namespace {

// These names and the refusal text below are matched verbatim by the server's registry and by the
// tests, so a procedure or message changed on the server has to be changed here too.
const QString kYd = QStringLiteral("open_xs_yd");
const QString kInsert = QStringLiteral("open_xs_yd_zx_insert_xqn");
const QString kSchoolDecision = QStringLiteral("open_xs_yd_zx_xxsp_xqn");
const QString kWithdraw = QStringLiteral("open_xs_yd_zx_delete");
const QString kChanged = QStringLiteral("该学籍变更的审批状态已改变，请刷新后再审批!");

// One fixture plays the parties of a transfer: s1 sends, s5 receives, s2 belongs to neither side,
// and central and bureau give the approvals that follow the schools' agreement. The helpers build
// the long positional parameter lists, so that a test names just the values it is about.
class TransfersTest : public ProcsTest {
protected:
    void SetUp() override
    {
        ProcsTest::SetUp();
        s1 = Session(QLatin1String(demo::kSchool1Admin));
        s2 = Session(QLatin1String(demo::kSchool2Admin));
        s5 = Session(QLatin1String(demo::kSchool5Admin));
        central = Session(QLatin1String(demo::kCentralSchoolAdmin));
        bureau = Session(QLatin1String(demo::kBureauAdmin));
    }

    // Returns the GUID_ID of the rows that the list op shows the session for the school. An empty
    // grade is passed as it stands, and the year defaults to the demo's school year, the one in
    // which the tests register their records.
    QStringList GuidsOf(const SessionContext& s, const QString& xxdm, int op, const QString& year = QLatin1String(demo::kSchoolYear),
                        const QString& grade = {})
    {
        const Answer a = Open(s, kYd, Std(s, op, {xxdm, grade, QString(), QString(), year, QString::fromUtf8(demo::kTerm), QString()}));
        QStringList guids;
        for (int i = 0; i < a.Count(); ++i)
            guids.append(a.Value(i, QStringLiteral("GUID_ID")).toString());
        return guids;
    }
    // The lists (ops) of the school that show the record.
    QList<int> ListsOf(const SessionContext& s, const QString& xxdm, const QString& guid, QList<int> ops)
    {
        // The result keeps the order of ops, so a test can compare it with a literal list. That
        // comparison also fails when a record shows on one list too many, which a plain contains
        // would miss.
        QList<int> on;
        for (int op : ops)
            if (GuidsOf(s, xxdm, op).contains(guid))
                on.append(op);
        return on;
    }
    // Reads the state from the approval table, not from the transfer's own table. The full
    // transfer test compares the two, as both hold a copy of it.
    QString State(const QString& guid) { return Text(QStringLiteral("SELECT SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}); }
    QString FreeStudent(const QString& xxdm, const QString& njm)
    {
        // MIN makes the pick repeatable. A student with a record in the approval table is passed
        // over, so a second call for the same grade after a registration gives another student; a
        // test that needs the same one must keep the number.
        return Text(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX s WHERE XXDM = ? AND NJM = ? AND XSZT = '01' "
                                   "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH)"),
                    {xxdm, njm});
    }
    QString FirstClass(const QString& xxdm, const QString& njm)
    {
        // Classes are stored per school year and term, so both are part of the condition; without
        // them the number could come from a class of another term.
        return Text(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ?"),
                    {xxdm, njm, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm)});
    }

    // "open_xs_yd_zx_insert_xqn": op 1 by the sending school, op 2 by the receiving one.
    QVariantList InsertParams(const SessionContext& s, int op, const QString& xh, const QString& yxxdm, const QString& xxxdm,
                              const QString& xbjbh, const QString& guid)
    {
        // Std puts four values before this list, so index 5 here, the date, is parameter 9 of the
        // call. The guid comes last and is chosen by the caller, which lets a test repeat a
        // registration under the same key. The class stays empty when the sending school
        // registers, since the receiving school names it with its agreement.
        return Std(s, op, {QString(), xh, QString(), QString(), QString(), QStringLiteral("2024/10/09"), QString(), QString(), QString(),
                           QString(), QStringLiteral("470102"), yxxdm, QString(), QString(), QString(), QStringLiteral("470102"), xxxdm,
                           QString(), xbjbh, QString(), QStringLiteral("随父母搬迁"), QStringLiteral("备注"), guid});
    }
    QVariantList DecisionParams(const SessionContext& s, int op, bool agree, const QString& guid, const QString& state, const QString& xbjbh = {})
    {
        // The loop makes 24 empty values for parameters 4 to 27, and an index in v is the
        // parameter number less four: v[0] is parameter 4, the decision, v[16] is parameter 20,
        // the class, and v[23] is parameter 27, the guid. The tests fill just the ones they need.
        QVariantList v;
        for (int i = 4; i < 28; ++i)
            v.append(QString());
        v[0] = agree ? QStringLiteral("是") : QStringLiteral("否");
        v[3] = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")); // the request is the server's today
        v[4] = QStringLiteral("同意转入");
        v[16] = xbjbh;
        v[22] = state;
        v[23] = guid;
        return Std(s, op, v);
    }
    Answer SchoolDecides(const SessionContext& s, int op, bool agree, const QString& guid, const QString& xbjbh = {})
    {
        // The state is read right before the call, so this helper does not run into the
        // changed-state refusal. Tests of an outdated or invented state call DecisionParams with
        // their own value instead.
        return Open(s, kSchoolDecision, DecisionParams(s, op, agree, guid, State(guid), xbjbh));
    }
    // The op names the side that withdraws: 5 is the sending school, 6 the receiving one. The guid
    // is parameter 14, which is v[10] after the four values of Std.
    QVariantList WithdrawParams(const SessionContext& s, int op, const QString& guid)
    {
        QVariantList v;
        for (int i = 4; i < 15; ++i)
            v.append(QString());
        v[10] = guid;
        return Std(s, op, v);
    }
    // The approval page's decision by the record's next approver.
    QString Approve(const SessionContext& s, const QString& guid)
    {
        // The current state goes along, as the server compares it with its own. The first value of
        // the answer is the state after the approval; an empty answer gives an empty string, which
        // then fails the caller's comparison.
        return Exec(s, QStringLiteral("open_xs_yd_sp_tmp_upate_local"),
                    Std(s, 3, {guid, QString(), State(guid), QString(), QString(), QString(), QString(), QString(), QString(), QString()}))
            .value(0);
    }

    SessionContext s1, s2, s5, central, bureau;
};

// The receiving school is one the pick list (op 14) offers: another school of the county, never a
// kindergarten nor the sender itself.
TEST_F(TransfersTest, ATransferGoesOnlyToASchoolThePickListOffers)
{
    // The same student serves all the cases below. That works because the refused ones must leave
    // him without a record and the accepted move to S5 comes last; placed earlier, it would make
    // the later cases fail as a second registration.
    const QString xh = FreeStudent(S1, QStringLiteral("13"));
    const QString kindergarten = QLatin1String(demo::kSchool4);
    // A third-grader is offered the schools of his stage only.
    const Answer offered = Open(s1, kYd, Std(s1, 14, {S1, QStringLiteral("13"), QString(), QString(), QString(), QString(), QString()}));
    QStringList codes;
    for (int i = 0; i < offered.Count(); ++i)
        codes.append(offered.Value(i, QStringLiteral("XXDM")).toString());
    // The pick list and the registration are checked against the same schools: what the list
    // leaves out here, the insert must refuse below, even though a client could still send the
    // code.
    EXPECT_TRUE(codes.contains(S5));
    EXPECT_FALSE(codes.contains(kindergarten));
    EXPECT_FALSE(codes.contains(S1));
    EXPECT_FALSE(codes.contains(QLatin1String(demo::kSchool2))) << "a junior school";
    EXPECT_FALSE(codes.contains(QLatin1String(demo::kSchool3))) << "a senior school";
    struct Case {
        QString Target;
        // Compared as a part of the message, so the server may add details around it. The empty
        // text marks the case that must go through.
        const char* Refusal; // empty: registered
    };
    const QList<Case> cases{
        {kindergarten, "学生不能转往"},
        {QLatin1String(demo::kSchool2), "学生不能转往"},
        {S1, "学生不能转入本校"},
        {demo::SchoolCode(QLatin1String(demo::kCounty), 999), "没有找到要转往的学校"},
        {S5, ""},
    };
    // The message is collected first and judged after, so that the trace can show the school
    // together with the refusal it really got. An exception of another type is not caught here and
    // fails the test.
    for (const Case& c : cases) {
        QString refusal;
        try {
            Call(s1, kInsert, InsertParams(s1, 1, xh, S1, c.Target, QString(), NewGuid()));
        } catch (const AppError& e) {
            refusal = e.message();
        }
        SCOPED_TRACE(c.Target.toStdString() + ": " + refusal.toStdString());
        if (*c.Refusal) {
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.Refusal)));
        }
        else
            EXPECT_TRUE(refusal.isEmpty());
    }
}

// Follows one record from registration to completion. After each step it checks the state in both
// tables and the lists of both schools, and at the end what the completion wrote to the student
// and the logs.
TEST_F(TransfersTest, AMoveRegisteredBySendingSchoolGoesThroughItsStepsIntoTheReceivingClass)
{
    const QString xh = FreeStudent(S1, QStringLiteral("13"));
    // Kept from before the move, because the completion overwrites it on the student's row and the
    // test has to show that the number changed.
    const QString oldXjfh = Text(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh});
    const QString guid = NewGuid();
    const QString xbjbh = FirstClass(S5, QStringLiteral("13"));
    // A state the client sends is never taken: the server computes it.
    const QStringList answer = Exec(s1, kInsert, InsertParams(s1, 1, xh, S1, S5, QString(), guid));
    // The answer is the state computed by the server followed by the guid the client chose.
    EXPECT_EQ(answer, (QStringList{QStringLiteral("31131333"), guid}));
    // The two schools see the same record on separate sets of lists. For the sending school 51
    // holds what waits for somebody else, 52 what waits for its own decision, 53 the refused and
    // 54 the completed; 55 to 58 are the same four for the receiving school.
    const QList<int> outOps{51, 52, 53, 54}, inOps{55, 56, 57, 58};

    // The steps build on each other and must run in this order. In the state a waiting place is 1
    // and an agreed one 3: the receiving school turns the fifth digit (31131333 to 31133333), the
    // central school the second (33133333), the bureau the third (33333333).
    const struct {
        const char* Step;
        std::function<void()> Act;
        const char* State;
        QList<int> SendingLists, ReceivingLists;
    } steps[] = {
        {"registered", [] {}, "31131333", {51}, {56}},
        {"the receiving school agrees with a class", [&] { SchoolDecides(s5, 2, true, guid, xbjbh); }, "31133333", {51}, {55}},
        {"the central school", [&] { Approve(central, guid); }, "33133333", {51}, {55}},
        {"the bureau", [&] { Approve(bureau, guid); }, "33333333", {54}, {58}},
    };
    // An exception in a step is turned into a failure under the step's name, and the checks still
    // run, so the output shows in which state and on which lists the record was left.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        try {
            step.Act();
        } catch (const std::exception& e) {
            ADD_FAILURE() << QString::fromStdString(e.what()).toStdString();
        }
        EXPECT_EQ(State(guid), QLatin1String(step.State));
        // The state is held twice, in the approval table and in the transfer's own table, and a
        // step has to write both; a list or page reading the other one would otherwise show an old
        // state.
        EXPECT_EQ(Text(QStringLiteral("SELECT SPLXM FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid}), QLatin1String(step.State));
        // Equality with a one-element list means the record shows on exactly one list of each
        // school at a time.
        EXPECT_EQ(ListsOf(s1, S1, guid, outOps), step.SendingLists);
        EXPECT_EQ(ListsOf(s5, S5, guid, inOps), step.ReceivingLists);
    }
    // The student sits in the chosen class of the receiving school with a new auxiliary number.
    const auto st = Db().Rows(QStringLiteral("SELECT XXDM, BJBH, XJFH, XSZT FROM XS_JBXX WHERE XH = ?"), {xh});
    EXPECT_EQ(st[0][0].toString(), S5);
    EXPECT_EQ(st[0][1].toString(), xbjbh);
    EXPECT_EQ(st[0][3].toString(), QStringLiteral("01"));
    EXPECT_NE(st[0][2].toString(), oldXjfh);
    // The transfer record keeps the new auxiliary number too, so it has to be the very one written
    // to the student, not a second one drawn for the record.
    EXPECT_EQ(Text(QStringLiteral("SELECT XJFH2 FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid}), st[0][2].toString());
    // Just the first five characters are compared, so the check holds whichever class of the
    // school was chosen.
    EXPECT_EQ(Text(QStringLiteral("SELECT XBJ FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid}).left(5), QStringLiteral("示范县第二"));
    // The completion leaves one row among the finished changes and one log row for the changed
    // school of the student. Two would mean that a step was carried out twice.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD WHERE GUID_ID = ?"), {guid}), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_JBXX' AND JLZJ = ? AND ZDM = 'XXDM'"), {xh}), 1);
}

TEST_F(TransfersTest, AMoveRegisteredByReceivingSchoolWaitsForTheSendingSchoolAndCanBeRefused)
{
    const QString xh = FreeStudent(S1, QStringLiteral("13"));
    const QString guid = NewGuid();
    // With op 2 the receiving school registers and names the class at once, so its own place in
    // the state is agreed from the start and the first digit, that of the sending school, is left
    // waiting: 11133333.
    const QStringList answer = Exec(s5, kInsert, InsertParams(s5, 2, xh, S1, S5, FirstClass(S5, QStringLiteral("13")), guid));
    EXPECT_EQ(answer.value(0), QStringLiteral("11133333"));
    // Now the sending school has to act, so the record is on its list 52, while the receiving
    // school sees it on 55 among those waiting for others.
    EXPECT_EQ(ListsOf(s1, S1, guid, {51, 52, 53}), QList<int>{52});
    EXPECT_EQ(ListsOf(s5, S5, guid, {55, 56, 57}), QList<int>{55});
    // A refusal by the sending school ends it on both refused lists; the receiving school may then withdraw.
    const Answer refused = SchoolDecides(s1, 1, false, guid);
    // A refusal writes 2 in the place of the school that decided and leaves the other digits:
    // 11133333 becomes 21133333.
    EXPECT_EQ(refused.Value(0, QStringLiteral("SPLXM")).toString(), QStringLiteral("21133333"));
    EXPECT_EQ(ListsOf(s1, S1, guid, {51, 52, 53}), QList<int>{53});
    EXPECT_EQ(ListsOf(s5, S5, guid, {55, 56, 57}), QList<int>{57});
    // State and school are joined into one text, so one comparison shows that the refusal neither
    // moved the student nor changed his status.
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT || XXDM FROM XS_JBXX WHERE XH = ?"), {xh}), QStringLiteral("01") + S1);
    Call(s5, kWithdraw, WithdrawParams(s5, 6, guid));
    // A withdrawal has to remove the rows of both tables. One left in the approval table would
    // keep the student from being registered again, and FreeStudent would pass him over.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid}), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}), 0);
}

TEST_F(TransfersTest, RepeatedStepsChangeNothingAndAnswerTheCurrentState)
{
    const QString xh = FreeStudent(S1, QStringLiteral("13"));
    const QString guid = NewGuid();
    const QString xbjbh = FirstClass(S5, QStringLiteral("13"));
    const QVariantList insert = InsertParams(s1, 1, xh, S1, S5, QString(), guid);
    const QStringList first = Exec(s1, kInsert, insert);
    // The same guid marks the call as a repeat, so it gets the first answer again instead of the
    // refusal for a student who already has a waiting move.
    EXPECT_EQ(Exec(s1, kInsert, insert), first);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}), 1);

    // Built once and sent twice, so the second call still carries 31131333 although the server is
    // at 31133333 by then. It is accepted as a repeat because the decision is the one already
    // made, and the log keeps a single row.
    const QVariantList agree = DecisionParams(s5, 2, true, guid, State(guid), xbjbh);
    const Answer once = Open(s5, kSchoolDecision, agree);
    const Answer again = Open(s5, kSchoolDecision, agree);
    EXPECT_EQ(again.Rows, once.Rows);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_RZ WHERE GUID_ID = ?"), {guid}), 1);
    // The same step with the other decision is a changed state, not a repeat.
    EXPECT_EQ(Refusal(s5, kSchoolDecision, DecisionParams(s5, 2, false, guid, QStringLiteral("31131333"))), kChanged);

    // A withdrawal of a record already gone answers as done.
    const QString other = NewGuid();
    // Needs a student of its own, since the first one's record is still open; grade 14 keeps it
    // apart from him.
    Exec(s1, kInsert, InsertParams(s1, 1, FreeStudent(S1, QStringLiteral("14")), S1, S5, QString(), other));
    Call(s1, kWithdraw, WithdrawParams(s1, 5, other));
    // The record is gone by now, so the test passes here only if the server raises no error for
    // it.
    Call(s1, kWithdraw, WithdrawParams(s1, 5, other));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {other}), 0);
}

TEST_F(TransfersTest, RefusesActsForTheOtherSideAndMovesTheServerDoesNotOffer)
{
    const QString xh = FreeStudent(S1, QStringLiteral("13"));
    // A class that would be accepted, so that the refusals below which pass it can come from
    // nothing but the side or the state.
    const QString class5 = FirstClass(S5, QStringLiteral("13"));
    const QString waiting = NewGuid(); // registered by the sending school, waiting for the receiving one
    Exec(s1, kInsert, InsertParams(s1, 1, xh, S1, S5, QString(), waiting));
    const QString other = FreeStudent(S1, QStringLiteral("14"));
    // The general refusal for acting on behalf of another school, shared by several cases.
    const QString own = QString::fromUtf8(rights::kOtherSchool);
    // The parameters are functions so that the guid and the state are read when the case runs, not
    // when the table is built. The last two cases differ by the op alone: with 6 the school acts
    // as the receiving side, which did not register the record; with 5 it acts as the sending
    // school, which it is not.
    const struct {
        const char* Case;
        SessionContext* By;
        QString Name;
        std::function<QVariantList()> Params;
        QString Message;
    } cases[] = {
        {"registering for another school's student", &s5, kInsert, [&] { return InsertParams(s5, 1, other, S1, S5, QString(), NewGuid()); }, own},
        {"a move to the own school", &s1, kInsert, [&] { return InsertParams(s1, 1, other, S1, S1, QString(), NewGuid()); },
         QStringLiteral("学生不能转入本校")},
        {"a class not of the student's grade", &s5, kInsert,
         [&] { return InsertParams(s5, 2, other, S1, S5, FirstClass(S5, QStringLiteral("13")), NewGuid()); },
         QStringLiteral("请选择要转入的班级! 只能转入到同年级班级。")},
        {"a second move of a waiting student", &s1, kInsert, [&] { return InsertParams(s1, 1, xh, S1, S5, QString(), NewGuid()); },
         QStringLiteral("学生%1已有待审批的转学申请，不能重复登记").arg(Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}))},
        {"the registering school deciding", &s1, kSchoolDecision, [&] { return DecisionParams(s1, 1, true, waiting, State(waiting)); },
         QStringLiteral("该转学申请是本校登记的，应由对方学校审核")},
        {"a school that is neither side deciding", &s2, kSchoolDecision,
         [&] { return DecisionParams(s2, 2, true, waiting, State(waiting), class5); }, own},
        {"a decision on a state the server does not hold", &s5, kSchoolDecision,
         [&] { return DecisionParams(s5, 2, true, waiting, QStringLiteral("33333333"), class5); }, kChanged},
        {"agreeing without a class of the grade", &s5, kSchoolDecision, [&] { return DecisionParams(s5, 2, true, waiting, State(waiting), QStringLiteral("X")); },
         QStringLiteral("请选择要转入的班级! 只能转入到同年级班级。")},
        {"withdrawing the other side's registration", &s5, kWithdraw, [&] { return WithdrawParams(s5, 6, waiting); },
         QStringLiteral("只能删除本校登记的转学申请")},
        {"withdrawing another school's registration", &s5, kWithdraw, [&] { return WithdrawParams(s5, 5, waiting); }, own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(Refusal(*c.By, c.Name, c.Params()), c.Message);
    }
    // None of the refused acts may leave a trace: the waiting record keeps its first state, and
    // the student of the refused registrations has no transfer at all.
    EXPECT_EQ(State(waiting), QStringLiteral("31131333"));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_TMP WHERE XH = ?"), {other}), 0);

    // Once the other school agreed, the registering school can no longer withdraw.
    SchoolDecides(s5, 2, true, waiting, class5);
    // The sending school registered this record and could have withdrawn it before; the other
    // school's agreement alone takes that away.
    EXPECT_EQ(Refusal(s1, kWithdraw, WithdrawParams(s1, 5, waiting)), QStringLiteral("对方学校已同意该转学申请，不能删除"));
    // The schools the sending school may pick never include itself.
    const Answer schools = Open(s1, kYd, Std(s1, 14, {S1, QString(), QString(), QString(), QString(), QString(), QString()}));
    // The list is asked for without a grade this time, and the own school must be missing from it
    // all the same.
    QStringList codes;
    for (int i = 0; i < schools.Count(); ++i)
        codes.append(schools.Value(i, QStringLiteral("XXDM")).toString());
    EXPECT_TRUE(codes.contains(S5));
    EXPECT_FALSE(codes.contains(S1));
}

// A request is dated by the server, whatever date a call names; the receiving school's date goes
// with its agreement: before the request or outside the request's school year it is refused naming
// both dates; a rightful one is kept as the move's own, and the request keeps its date. The rule
// reads the stored request: on both engines.
TEST_F(TransfersTest, ARequestIsDatedByTheServerAndAnAgreementsDateFollowsItOnBothEngines)
{
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("yyyy/MM/dd")); };
    // The body runs once per engine with the store and registry handed to it. It therefore uses
    // these and its own sessions, not Db() or the sessions of the fixture, which would test the
    // fixture's database twice.
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext sending = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const SessionContext receiving = DemoSession(db, QLatin1String(demo::kSchool5Admin));
        // The same pick as FreeStudent, but read from the store of this run. Students registered
        // by an earlier pass are left out, so the three passes of the loop below use three
        // different ones.
        const auto free = [&](const char* njm) {
            return db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX s WHERE XXDM = ? AND NJM = ? AND XSZT = '01' "
                                            "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH)"),
                             {S1, QLatin1String(njm)})
                .toString();
        };
        const QDate today = QDate::currentDate();
        // Far ahead, long ago or none: each request is of today, by the sending school or the receiving one.
        for (const char* sent : {"2099/09/01", "1900/01/01", ""}) {
            SCOPED_TRACE(sent);
            // The date is value 5 of the list after the four of Std. The far, the old and the
            // empty date must all end as today in the stored record.
            const QString guid = NewGuid();
            QVariantList p = InsertParams(sending, 1, free("14"), S1, S5, QString(), guid);
            p[4 + 5] = QLatin1String(sent);
            registry.Call(db, sending, kInsert, p);
            const QVariant stored = db.Scalar(QStringLiteral("SELECT YDRQ FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid});
            // The stored value goes through FromDb before it is compared, so the check is about
            // the day and not about the form in which an engine keeps dates.
            EXPECT_EQ(db.FromDb(ColumnType::Date, stored).toDate(), today);
        }
        const QString xh = free("13");
        const QString bjbh = db.Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = '13' AND XN = ? AND XQ = ?"),
                                       {S5, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm)})
                                 .toString();
        const QString guid = NewGuid();
        registry.Call(db, sending, kInsert, InsertParams(sending, 1, xh, S1, S5, QString(), guid)); // sent as of 2024/10/09
        const QString state = db.Scalar(QStringLiteral("SELECT SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).toString();
        // Gives the refusal's message, or an empty text when the agreement went through, so a case
        // can state either outcome. Value 3 after the four of Std replaces today's date set by
        // DecisionParams.
        const auto agree = [&](const QDate& on) {
            QVariantList p = DecisionParams(receiving, 2, true, guid, state, bjbh);
            p[4 + 3] = day(on);
            try {
                registry.Call(db, receiving, kSchoolDecision, p);
                return QString();
            } catch (const AppError& e) {
                return e.message();
            }
        };
        const struct {
            QDate On;
            QString Refusal;
        } cases[] = {
            // Any day that exists, before the request's and in another school year too.
            {QDate(2020, 1, 1), QString()},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(day(c.On).toStdString());
            EXPECT_EQ(agree(c.On), c.Refusal);
        }
        // Without a row value(0) is an empty list, and the size check then ends this run before
        // the columns are read by index.
        const QVariantList dates = db.Rows(QStringLiteral("SELECT YDRQ, SQRQ, XBJBH FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid}).value(0);
        ASSERT_EQ(dates.size(), 3);
        // The agreed day is the move's date; the request's, today, stays beside it.
        EXPECT_EQ(db.FromDb(ColumnType::Date, dates[0]).toDate(), QDate(2020, 1, 1));
        // The two dates are separate columns: the agreement of 2020/01/01 replaces YDRQ, which
        // held today after the registration, and SQRQ still holds today.
        EXPECT_EQ(db.FromDb(ColumnType::Date, dates[1]).toDate(), today);
        EXPECT_EQ(dates[2].toString(), bjbh);
    });
}

// ---- Resumption

class ResumptionTest : public TransfersTest {
protected:
    // A suspended student of the demo at the school, suspended in the year.
    QVariantList Suspended(const QString& njm, bool thisYear)
    {
        // The comparison sign is put into the text, as it cannot be bound as a value: "=" for a
        // suspension of the demo's school year, "<>" for one of another year. The row is number,
        // name, grade and guid, used below as sus[0] to sus[3]; without a match it is empty, so
        // callers check that first.
        const auto rows = Db().Rows(QStringLiteral("SELECT r.XH, r.XM, r.NJM, r.GUID_ID FROM XS_YD_XX_TMP r JOIN XS_JBXX s ON s.XH = r.XH "
                                                   "WHERE r.YXXDM = ? AND r.NJM = ? AND s.XSZT = '02' AND r.XN %1 ? ORDER BY r.ID")
                                        .arg(thisYear ? QStringLiteral("=") : QStringLiteral("<>")),
                                    {S5, njm, QLatin1String(demo::kSchoolYear)});
        return rows.value(0);
    }
    // Hides the transfer's InsertParams within the resumption tests, so the name means this list
    // there. It passes both guids: sus[3] of the suspension being ended and, last, that of the new
    // record. The note is sent with blanks around it on purpose, for the test that reads it back
    // trimmed.
    QVariantList InsertParams(const SessionContext& s, const QString& xxdm, const QVariantList& sus, const QString& bjbh, const QString& guid)
    {
        return Std(s, 0, {xxdm, QString(), sus[1], sus[0], QString(), QString(), sus[2], QStringLiteral("2024/10/10"), QString(), QString(),
                          QString(), QString(), xxdm, bjbh, QString(), QStringLiteral(" 回校 "), sus[3], guid});
    }
};

// For grade 13 nobody has to approve: the registration answers the final state 33330000 and has to
// do the whole completion within the same call.
TEST_F(ResumptionTest, AResumptionWithoutApprovalPutsTheStudentBackAtOnce)
{
    const QVariantList sus = Suspended(QStringLiteral("13"), false);
    ASSERT_FALSE(sus.isEmpty());
    const QString xh = sus[0].toString();
    // List 33 shows the suspensions that can still be resumed; the student must be on it before
    // and gone from it after.
    EXPECT_TRUE(GuidsOf(s5, S5, 33).contains(sus[3].toString()));
    const QString bjbh = FirstClass(S5, sus[2].toString());
    const QString oldXjfh = Text(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh});
    const QString guid = NewGuid();
    const QVariantList params = InsertParams(s5, S5, sus, bjbh, guid);
    EXPECT_EQ(Exec(s5, QStringLiteral("open_xs_yd_fx_insert"), params), (QStringList{QStringLiteral("33330000"), guid}));
    // A repeat under the same guid answers the state again, although the student is no longer
    // suspended by then.
    EXPECT_EQ(Exec(s5, QStringLiteral("open_xs_yd_fx_insert"), params).value(0), QStringLiteral("33330000"));

    const auto st = Db().Rows(QStringLiteral("SELECT XSZT, BJBH, XJFH FROM XS_JBXX WHERE XH = ?"), {xh});
    EXPECT_EQ(st[0][0].toString(), QStringLiteral("01"));
    EXPECT_EQ(st[0][1].toString(), bjbh);
    EXPECT_NE(st[0][2].toString(), oldXjfh);
    // Old number, new number and note are read as one text, for example "old/new/回校"; the blanks
    // sent around the note must be gone.
    EXPECT_EQ(Text(QStringLiteral("SELECT XJFH || '/' || XJFH2 || '/' || BZ FROM XS_YD_FX_TMP WHERE GUID_ID = ?"), {guid}),
              oldXjfh + QLatin1Char('/') + st[0][2].toString() + QStringLiteral("/回校"));
    // The suspension itself is marked as resumed, which goes with its disappearance from list 33.
    EXPECT_EQ(Text(QStringLiteral("SELECT SFFX FROM XS_YD_XX_TMP WHERE GUID_ID = ?"), {sus[3]}), QStringLiteral("是"));
    EXPECT_FALSE(GuidsOf(s5, S5, 33).contains(sus[3].toString()));
    // The record was complete from the start, so it is on 32, the finished resumptions, and not on
    // 31, the waiting ones.
    EXPECT_FALSE(GuidsOf(s5, S5, 31).contains(guid));
    EXPECT_TRUE(GuidsOf(s5, S5, 32).contains(guid));
}

TEST_F(ResumptionTest, AResumptionThatNeedsTheBureauWaitsAndCanBeWithdrawn)
{
    const QVariantList sus = Suspended(QStringLiteral("14"), false);
    ASSERT_FALSE(sus.isEmpty());
    const QString bjbh = FirstClass(S5, sus[2].toString());
    const QString guid = NewGuid();
    // For grade 14 the third digit stays 1, the place the bureau's approval turns to 3, and the
    // student's own row is untouched until then.
    EXPECT_EQ(Exec(s5, QStringLiteral("open_xs_yd_fx_insert"), InsertParams(s5, S5, sus, bjbh, guid)).value(0), QStringLiteral("33130000"));
    EXPECT_TRUE(GuidsOf(s5, S5, 31).contains(guid));
    EXPECT_TRUE(GuidsOf(s5, S5, 33).contains(sus[3].toString())); // listed until it completes
    // A new guid makes this a second request and not a repeat, so the waiting one stands in its
    // way.
    EXPECT_EQ(Refusal(s5, QStringLiteral("open_xs_yd_fx_insert"), InsertParams(s5, S5, sus, bjbh, NewGuid())),
              QStringLiteral("学生%1已有待审批的复学申请，不能重复登记").arg(sus[1].toString()));

    QVariantList withdraw;
    for (int i = 4; i < 15; ++i)
        withdraw.append(QString());
    // Laid out like the withdrawal of a transfer, with the guid as parameter 14, but sent to the
    // resumption's own procedure with op 1.
    withdraw[10] = guid;
    Call(s5, QStringLiteral("open_xs_yd_fx_delete"), Std(s5, 1, withdraw));
    EXPECT_FALSE(GuidsOf(s5, S5, 31).contains(guid));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}), 0);

    // Registered again, the bureau's approval completes it.
    const QString again = NewGuid();
    // The same suspension can be used again under a new guid, which shows that the withdrawal left
    // nothing behind that blocks it.
    Exec(s5, QStringLiteral("open_xs_yd_fx_insert"), InsertParams(s5, S5, sus, bjbh, again));
    EXPECT_EQ(Approve(bureau, again), QStringLiteral("33330000"));
    EXPECT_EQ(Text(QStringLiteral("SELECT XSZT || BJBH FROM XS_JBXX WHERE XH = ?"), {sus[0]}), QStringLiteral("01") + bjbh);
}

TEST_F(ResumptionTest, RefusesAResumptionTooEarlyIntoAnotherGradeOrOfAnotherSchool)
{
    // Two students of the same grade: one suspended in the current school year, too early to
    // return, and one from another year, whose resumption would be accepted with a fitting class.
    const QVariantList early = Suspended(QStringLiteral("13"), true), last = Suspended(QStringLiteral("13"), false);
    ASSERT_FALSE(early.isEmpty());
    const QString name = early[1].toString();
    // The demo's resumptions done before.
    const int resumptions = Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_FX_TMP"));
    // Each case spoils one thing. The third is sent by S1 under its own code and with its own
    // class, so the refusal can only come from the student belonging to S5.
    const struct {
        const char* Case;
        QVariantList Sus;
        QString Class;
        QString Message;
        SessionContext* By;
        QString School;
    } cases[] = {
        {"suspended this school year", early, FirstClass(S5, early[2].toString()),
         QStringLiteral("学生%1的休学时间未到，休学至少要一年，当前学年不能复学！").arg(name), &s5, S5},
        {"a class of another grade", last, FirstClass(S5, QStringLiteral("11")), QStringLiteral("请先选择要复学的班级! 只能复学到休学前的年级。"), &s5, S5},
        {"another school's student", last, FirstClass(S1, QStringLiteral("13")), QString::fromUtf8(rights::kOtherSchool), &s1, S1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        EXPECT_EQ(Refusal(*c.By, QStringLiteral("open_xs_yd_fx_insert"), InsertParams(*c.By, c.School, c.Sus, c.Class, NewGuid())), c.Message);
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_FX_TMP")), resumptions);
}

} // namespace

namespace {

TEST_F(TransfersTest, TheSchoolSearchReadsOnlyTheStageFlagsAndOneSchoolLeftOut)
{
    // The filter is the last value of the list and is condition text as the client composes it.
    // The server may accept the known shapes alone, which the refused texts below probe.
    const auto schools = [&](const QString& filter) {
        const Answer a = Open(s5, kYd, Std(s5, 77, {QString(), QString(), QString(), QString(), QString(), QString(), filter}));
        QStringList codes;
        for (int i = 0; i < a.Count(); ++i)
            codes.append(a.Value(i, QStringLiteral("XXDM")).toString());
        return codes;
    };
    // The closing (1<>1) is false and adds nothing to the flags before it. Without a flag it is
    // all that remains, so the third kind of filter below finds no school instead of all of them.
    EXPECT_EQ(schools(QStringLiteral("((SFXXB='是') or  (1<>1) )")), (QStringList{S1, S5}));
    EXPECT_EQ(schools(QStringLiteral("((SFXXB='是') or  (1<>1) ) and (XXDM<>'%1')").arg(S5)), QStringList{S1});
    EXPECT_EQ(schools(QStringLiteral("((SFCZB='是') or (SFZCB='是') or  (1<>1) )")), QStringList{S2});
    EXPECT_TRUE(schools(QStringLiteral("( (1<>1) )")).isEmpty());
    // Each text departs from the accepted shape in one place: a condition that is true for every
    // row, one added after the brackets, a column that is not a stage flag, and a school code that
    // runs on into a condition.
    for (const char* bad : {"((SFXXB='是') or (1=1) or  (1<>1) )", "( (1<>1) ) or (1=1)", "((XXMC='是') or  (1<>1) )",
                            "( (1<>1) ) and (XXDM<>'1' or 1=1)"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Refusal(s5, kYd, Std(s5, 77, {QString(), QString(), QString(), QString(), QString(), QString(), QString::fromUtf8(bad)})),
                  QStringLiteral("学校的查找条件不正确"));
    }
    // The students of the chosen school by main number, by auxiliary number, by name in a grade.
    const auto st = Db().Rows(QStringLiteral("SELECT XH, SFZ, XJFH, XM, NJM FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01' ORDER BY XH"), {S1});
    const QVariantList& one = st.first();
    // The op decides which column the text is searched in: 74 takes one[1], 75 takes one[2] and 76
    // the name. School and grade go along in all three, and the same student must come first each
    // time.
    for (const auto& [op, text] : {std::pair{74, one[1]}, std::pair{75, one[2]}, std::pair{76, one[3]}}) {
        SCOPED_TRACE(op);
        const Answer a = Open(s5, kYd, Std(s5, op, {S1, one[4], QString(), QString(), QString(), QString(), text}));
        ASSERT_GE(a.Count(), 1);
        EXPECT_EQ(a.Value(0, QStringLiteral("XH")).toString(), one[0].toString());
        EXPECT_EQ(a.Value(0, QStringLiteral("YXXDM")).toString(), S1);
    }
}

} // namespace

} // namespace transfers_tests
