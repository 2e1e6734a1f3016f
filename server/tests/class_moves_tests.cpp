// Class adjustment and class change on the server: the lists of the two pages, the bureau's
// maximum when a student comes from another school, the refusals of what the pages checked (other
// grade, a school the adjustment does not offer, a class of another term, a student who left the
// class, a repeated call), the history each move writes, and the class-change import's lookups.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace class_moves_tests {

using namespace server;
using namespace server::test;

namespace {

// One procedure for the lists of both pages, chosen by operation number. The adjustment uses 14
// for schools, 11 for classes, 13 for a class's pupils and 12 for the history; the class change
// uses 27 for the pupils and 28 for the classes they may move to.
const QString kYd = QStringLiteral("open_xs_yd");
// Moves a student between classes of one grade, also into another school; kChange below stays
// inside one school. Each writes its own history table, XS_YD_BJTZ and XS_YD_ZX_HB.
const QString kAdjust = QStringLiteral("open_xs_yd_bjtz_insert");
const QString kChange = QStringLiteral("open_xs_yd_zx_insert_hb");

// The helpers that read classes, pupils, counts and places query the store directly, so the
// expected values do not come from the procedures being tested. The parameter builders fill the
// long positional lists and let a case vary just the values it is about.
class ClassMovesTest : public ProcsTest {
protected:
    void SetUp() override
    {
        // The base comes first: the sessions are made from the demo users of the store it
        // prepares.
        ProcsTest::SetUp();
        s1 = Session(QLatin1String(demo::kSchool1Admin));
        s5 = Session(QLatin1String(demo::kSchool5Admin));
    }

    // The classes of this term in order of their code, so tests can pick them by position: in S1's
    // first grade value(1) is class 2 and value(2) is class 3, as the class names in the history
    // checks confirm.
    QStringList Classes(const QString& xxdm, const QString& njm)
    {
        QStringList out;
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"),
                                               {xxdm, njm, kYear, kTerm}))
            out.append(r[0].toString());
        return out;
    }
    // Reads the store anew on each call, so a pupil who has been moved or has left is missing from
    // the next result. Tests that move several pupils either keep the first list or count on this.
    QStringList Pupils(const QString& xxdm, const QString& bjbh)
    {
        QStringList out;
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' ORDER BY XH"),
                                               {xxdm, bjbh}))
            out.append(r[0].toString());
        return out;
    }
    int GradeCount(const QString& xxdm, const QString& njm)
    {
        return Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = ? AND XSZT = '01'"), {xxdm, njm});
    }
    // Sets the maximum by deleting the old row and inserting a new one, so there is at most one
    // per school and grade. An invalid QVariant leaves no row, meaning no maximum, while 0 is a
    // real maximum that closes the grade.
    void Limit(const QString& xxdm, const QString& njm, const QVariant& maxStu)
    {
        Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ?"), {xxdm, njm});
        if (maxStu.isValid())
            Db().Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZS (GUID_ID, XXDM, NJM, XN, MaxStu) VALUES (?, ?, ?, ?, ?)"),
                      {NewGuid(), xxdm, njm, kYear, maxStu});
    }
    // School and class as one text, such as S1's code, a slash and 20241102, so a single
    // comparison shows whether either has changed.
    QString Place(const QString& xh) { return Text(QStringLiteral("SELECT XXDM || '/' || BJBH FROM XS_JBXX WHERE XH = ?"), {xh}); }

    // The default guid is made anew for each call, as default arguments are evaluated at the call.
    // A test that wants to repeat a call has to pass its own guid.
    QVariantList AdjustParams(const SessionContext& s, const QString& xh, const QString& fromXxdm, const QString& fromBjbh, const QString& toXxdm,
                              const QString& toBjbh, const QString& njm = QStringLiteral("11"), const QString& guid = NewGuid(),
                              const QString& year = kYear)
    {
        // 旧班 and 新班 are names that no class has.
        // AMoveWritesItsHistoryAndFollowsTheStudentInTheCounts looks for them in the history and
        // must not find them, which proves that the server takes the names from its own data.
        return Std(s, 0, {xh, fromXxdm, fromBjbh, QStringLiteral("旧班"), toXxdm, toBjbh, QStringLiteral("新班"), year, kTerm, njm,
                          s.FullName, QStringLiteral("2024-10-08"), guid});
    }
    QVariantList ChangeParams(const SessionContext& s, const QString& xh, const QString& xxdm, const QString& fromBjbh, const QString& toBjbh,
                              const QString& njm = QStringLiteral("11"), const QString& guid = NewGuid())
    {
        const QString date = QStringLiteral("2024-10-08");
        // The school is sent twice, at the front as the caller's choice and again before the
        // classes. There is no second school to name, which is why a class change cannot be asked
        // to leave the school.
        return Std(s, 0, {xxdm, QStringLiteral("学校"), QStringLiteral("某生"), xh, kYear, kTerm, njm, date, date, s.FullName, date, s.FullName,
                          xxdm, fromBjbh, QStringLiteral("旧班"), toBjbh, QStringLiteral("新班"), guid});
    }
    // For lists that should be answered. Tests of a refusal build the same positional values with
    // Std and hand them to Refusal.
    Answer List(const SessionContext& s, int op, const QString& xxdm, const QString& njm, const QString& bjbh = {}, const QString& term = kTerm)
    {
        return Open(s, kYd, Std(s, op, {xxdm, njm, bjbh, QString(), kYear, term, QString()}));
    }
    QStringList Column(const Answer& a, const QString& field)
    {
        QStringList out;
        for (int i = 0; i < a.Count(); ++i)
            out.append(a.Value(i, field).toString());
        return out;
    }

    SessionContext s1, s5;
};

// The adjustment may look into other schools, but just far enough to choose a class there. The
// test checks both sides: what is offered and readable, and where the reading stops.
TEST_F(ClassMovesTest, TheAdjustmentListsOfferTheOwnSchoolFirstThenTheSchoolsWithTheGrade)
{
    const Answer schools = List(s1, 14, S1, QStringLiteral("11"));
    const QStringList codes = Column(schools, QStringLiteral("XXDM"));
    ASSERT_FALSE(codes.isEmpty());
    // The position matters as well as the presence: the caller's own school has to head the list.
    EXPECT_EQ(codes.first(), S1);
    EXPECT_TRUE(codes.contains(S5));
    EXPECT_FALSE(codes.contains(S2)) << "a junior school has no first grade";
    EXPECT_FALSE(codes.contains(S4));

    // The classes of the grade at the other school, with their pupils in school.
    const QStringList classes5 = Classes(S5, QStringLiteral("11"));
    const Answer other = List(s1, 11, S5, QStringLiteral("11"));
    EXPECT_EQ(Column(other, QStringLiteral("BJBH")), classes5);
    // XSS is the number of pupils in the class. It is checked against the pupils with XSZT '01' in
    // the store, so those who left must not be counted.
    EXPECT_EQ(other.Value(0, QStringLiteral("XSS")).toInt(), Pupils(S5, classes5.first()).size());
    // Its roster too; a school the adjustment does not offer for the grade is not read.
    EXPECT_EQ(List(s1, 13, S5, QStringLiteral("11"), classes5.first()).Count(), Pupils(S5, classes5.first()).size());
    // Operation 11 answered for S5 above. S4 is not among the schools offered for this grade, so
    // the same call from the same caller is refused.
    EXPECT_EQ(Refusal(s1, kYd, Std(s1, 11, {S4, QStringLiteral("11"), QString(), QString(), kYear, kTerm, QString()})),
              QString::fromUtf8(rights::kOtherSchool));
    // Being able to read S5's classes and rosters does not extend to its history: operation 12 for
    // another school is refused even though that school is offered.
    EXPECT_EQ(Refusal(s1, kYd, Std(s1, 12, {S5, QStringLiteral("11"), QString(), QString(), kYear, kTerm, QString()})),
              QString::fromUtf8(rights::kOtherSchool));
}

// One user goes from no right to the class adjustment alone. The lists of the adjustment open to
// him, while the other lists and the class change stay shut.
TEST_F(ClassMovesTest, TheAdjustmentListsNeedTheClassAdjustmentOrTheStatusChangeFunction)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User)); // holds neither
    EXPECT_EQ(Refusal(user, kYd, Std(user, 11, {S1, QStringLiteral("11"), QString(), QString(), kYear, kTerm, QString()})),
              QString::fromUtf8(rights::kNoFunctionRight));
    // Grants function 32 directly to this user, written straight to the table. The session above
    // was opened before that, so the call below also shows that the new right takes effect without
    // a new session.
    Db().Exec(QStringLiteral("INSERT INTO SYS_RIGHT_FUNC (GUID_ID, GROUP_USER_ID, SFUSER, CPN_ID, APP_ID, BS, ISSEND) VALUES (?, ?, '是', 32, '2', '1', '1')"),
              {NewGuid(), user.UserId});
    EXPECT_EQ(List(user, 11, S1, QStringLiteral("11")).Count(), Classes(S1, QStringLiteral("11")).size());
    // The other lists of the procedure stay the status-change function's.
    EXPECT_EQ(Refusal(user, kYd, Std(user, 1, {S1, QString(), QString(), QString(), kYear, kTerm, QString()})),
              QString::fromUtf8(rights::kNoFunctionRight));
    // The adjustment function does not cover the class change. The parameters are those of a
    // proper move within his own school, so the missing function is what refuses it.
    EXPECT_EQ(Refusal(user, kChange, ChangeParams(user, Pupils(S1, QStringLiteral("20241102")).first(), S1, QStringLiteral("20241102"),
                                                   QStringLiteral("20241103"))),
              QString::fromUtf8(rights::kNoFunctionRight));
}

// The maximum concerns pupils who are new to the school. Cases run in order, and those that
// succeed add pupils to S5, so a maximum fixed in advance would be wrong by the second case.
TEST_F(ClassMovesTest, AStudentFromAnotherSchoolCountsAgainstTheReceivingGradesMaximum)
{
    const QString from = Classes(S1, QStringLiteral("11")).value(1);
    const QString into5 = Classes(S5, QStringLiteral("11")).value(0);
    const QString into1 = Classes(S1, QStringLiteral("11")).value(2);
    // The maximum as room left above the grade's pupils when the case runs.
    constexpr int kNone = -100, kClosed = -200;
    // Room is a distance and not a maximum. With 40 pupils in the grade, room 1 becomes a maximum
    // of 41 and lets one in, room 0 becomes 40 and refuses him. The two constants are marks for
    // "no row" and "maximum 0" and are not added to anything.
    const struct {
        const char* Name;
        QString To, ToClass;
        int Room;
        bool Moved;
    } cases[] = {
        {"no maximum", S5, into5, kNone, true},
        {"room for one", S5, into5, 1, true},
        {"full", S5, into5, 0, false},
        {"closed to entries", S5, into5, kClosed, false},
        {"inside one full school", S1, into1, 0, true},
    };
    // Read once, before the first move, and used up one pupil per case. A refused pupil is not
    // used again, so no case depends on what happened to an earlier one.
    const QStringList students = Pupils(S1, from);
    int next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The grade is counted at this moment, including pupils whom earlier cases moved in. The
        // invalid QVariant makes Limit leave the school without a maximum.
        const QVariant max = c.Room == kNone ? QVariant() : c.Room == kClosed ? 0 : GradeCount(c.To, QStringLiteral("11")) + c.Room;
        Limit(c.To, QStringLiteral("11"), max);
        const QString xh = students[next++];
        const QVariantList params = AdjustParams(s1, xh, S1, from, c.To, c.ToClass);
        if (c.Moved) {
            Exec(s1, kAdjust, params);
            EXPECT_EQ(Place(xh), c.To + u'/' + c.ToClass);
        } else {
            // The text names the fifth school because both refused cases move into it; a refused
            // case for another school would need its name here. The closed grade reports a maximum
            // of 0.
            EXPECT_EQ(Refusal(s1, kAdjust, params),
                      QStringLiteral("操作失败！%1一年级的学生数将超过教育局设定的最大学生数设置(%2名)! 请查看系统设置里的学生人数控制。")
                          .arg(QString::fromUtf8(demo::kSchool5Name))
                          .arg(max.toInt()));
            EXPECT_EQ(Place(xh), S1 + u'/' + from);
        }
        // Takes the maximum away again, so the next case and the checks after the loop start from
        // a school without one.
        Limit(c.To, QStringLiteral("11"), QVariant());
    }

    // The page asks for the whole class first: the maximum of the other school is answered to the
    // school moving a class there, and a class too large is refused before anyone moves.
    Limit(S5, QStringLiteral("11"), GradeCount(S5, QStringLiteral("11")) + 5);
    // Asks for 30 pupils where the maximum set just above leaves room for 5. The call itself is
    // answered and not refused: the maximum comes back first, and the second value must then hold
    // a text.
    const QStringList limit = Exec(s1, QStringLiteral("pub_return_max_stu"), {S5, QStringLiteral("11"), kYear, kTerm, into5, 30});
    EXPECT_EQ(limit.value(0), QString::number(GradeCount(S5, QStringLiteral("11")) + 5));
    EXPECT_FALSE(limit.value(1).isEmpty());
    // One pupil would fit, so the size is not the reason. This user is refused because the maximum
    // of another school is not his to read.
    EXPECT_EQ(Refusal(Session(QLatin1String(demo::kSchool1User)), QStringLiteral("pub_return_max_stu"),
                      {S5, QStringLiteral("11"), kYear, kTerm, into5, 1}),
              QString::fromUtf8(rights::kOtherSchool));
}

// Follows one move through everything it must touch: the class's count, the history as both
// schools see it, the pupil's number and the change log.
TEST_F(ClassMovesTest, AMoveWritesItsHistoryAndFollowsTheStudentInTheCounts)
{
    const QString from = Classes(S1, QStringLiteral("11")).value(1);
    const QString to = Classes(S5, QStringLiteral("11")).value(0);
    const QString xh = Pupils(S1, from).first();
    // Read before the move, because he gets a different number in the new school. The history must
    // show the old one, and the last checks need it to see the change.
    const QString xjfh = Text(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh});
    // Row 0 is the receiving class: operation 11 lists the classes in the same order as Classes,
    // whose first entry is the target here.
    const int before = List(s1, 11, S5, QStringLiteral("11")).Value(0, QStringLiteral("XSS")).toInt();
    const QString guid = NewGuid();
    Exec(s1, kAdjust, AdjustParams(s1, xh, S1, from, S5, to, QStringLiteral("11"), guid));

    EXPECT_EQ(List(s1, 11, S5, QStringLiteral("11")).Value(0, QStringLiteral("XSS")).toInt(), before + 1);
    const Answer history = List(s1, 12, S1, QStringLiteral("11"));
    // Stops the test on an empty history; otherwise the index below would be -1. The move just
    // made is expected as the last row.
    ASSERT_GE(history.Count(), 1);
    const int last = history.Count() - 1;
    EXPECT_EQ(history.Value(last, QStringLiteral("XJFH")).toString(), xjfh);
    EXPECT_EQ(history.Value(last, QStringLiteral("YBJ")).toString(), QString::fromUtf8(demo::kSchool1Name) + QStringLiteral("一年级(2)班"));
    EXPECT_TRUE(history.Value(last, QStringLiteral("XBJ")).toString().startsWith(QString::fromUtf8(demo::kSchool5Name)));
    EXPECT_EQ(history.Value(last, QStringLiteral("LRR")).toString(), s1.FullName);
    // The receiving school sees it too; the names are the server's, not the page's.
    EXPECT_EQ(List(s5, 12, S5, QStringLiteral("11")).Count(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_BJTZ WHERE YXXDM = ? OR XXXDM = ?"), {S5, S5}));
    // The invented names that AdjustParams sent must not appear in any history row, whichever
    // school it belongs to.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_BJTZ WHERE YBJ LIKE '%旧班%' OR XBJ LIKE '%新班%'")), 0);
    // In the other school he has its auxiliary number; the change is logged.
    EXPECT_NE(Text(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh}), xjfh);
    // School, class and number of his row have all changed, so at least three log entries are
    // expected under his XH. More are allowed.
    EXPECT_GE(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_JBXX' AND JLZJ = ?"), {xh}), 3);
}

// A client may call the procedures without going through the pages, so each rule is tried on the
// server. Most cases take a proper move and spoil one value of it; the refusal, the pupil's place
// and both history tables are then checked.
TEST_F(ClassMovesTest, WhatThePagesCheckedIsCheckedAgainAndARefusalMovesNobody)
{
    const QString c2 = Classes(S1, QStringLiteral("11")).value(1), c3 = Classes(S1, QStringLiteral("11")).value(2);
    const QString c5 = Classes(S5, QStringLiteral("11")).value(0);
    const QString grade2 = Classes(S1, QStringLiteral("12")).value(0);
    // The pupil for the cases that must not move anybody. Because each refusal leaves him where he
    // is, he can serve again and again.
    const QString xh = Pupils(S1, c2).first();
    // A class of the grade that belongs to last term only.
    Db().Exec(QStringLiteral("INSERT INTO XX_BJ (GUID_ID, XXDM, BJBH, BJMC, NJM, XN, XQ) VALUES (?, ?, '20241199', '一年级(9)班', '11', ?, '下')"),
              {NewGuid(), S1, QStringLiteral("2023/2024")});
    // Moved once: the repeat and a call from the class he left are refused.
    const QString guid = NewGuid();
    // The last of the class, while changed below is the second of those who remain. That keeps the
    // three pupils apart as long as the class has enough of them.
    const QString moved = Pupils(S1, c2).last();
    Exec(s1, kAdjust, AdjustParams(s1, moved, S1, c2, S1, c3, QStringLiteral("11"), guid));
    // Kept so that the very same call can be sent again. A repeat must be recognised by its guid:
    // the pupil is no longer in c2 either, yet the message expected is that the call was already
    // carried out, not that he left the class.
    const QString hbGuid = NewGuid();
    const QString changed = Pupils(S1, c2).value(1);
    Exec(s1, kChange, ChangeParams(s1, changed, S1, c2, c3, QStringLiteral("11"), hbGuid));

    const QString left = QStringLiteral("已不在原班级");
    const QString otherSchool = QString::fromUtf8(rights::kOtherSchool);
    const struct {
        const char* Name;
        QString Proc;
        SessionContext Caller;
        QVariantList Params;
        // A part of the message is enough, since the full text may also name the pupil, class or
        // school. Each part is specific to one rule, so a refusal for a different reason fails.
        QString Message; // contained in the refusal
        // The pupil whose place is compared before and after. For the repeated and outdated calls
        // he is the one already moved, so he must stay in the new class.
        QString Student;
    } cases[] = {
        {"adjust into another grade", kAdjust, s1, AdjustParams(s1, xh, S1, c2, S1, grade2), QStringLiteral("只能调整到同年级的班级"), xh},
        {"adjust as another grade", kAdjust, s1, AdjustParams(s1, xh, S1, c2, S1, c3, QStringLiteral("12")), QStringLiteral("不是二年级的学生"), xh},
        {"adjust into a school not offered", kAdjust, s1, AdjustParams(s1, xh, S1, c2, S2, QStringLiteral("20242101")), otherSchool, xh},
        {"adjust between two schools not the caller's", kAdjust, s5, AdjustParams(s5, xh, S1, c2, S2, c3), otherSchool, xh},
        {"adjust into a class of last term", kAdjust, s1, AdjustParams(s1, xh, S1, c2, S1, QStringLiteral("20241199")),
         QStringLiteral("只能调整到同年级的班级"), xh},
        {"adjust in another term", kAdjust, s1, AdjustParams(s1, xh, S1, c2, S1, c3, QStringLiteral("11"), NewGuid(), QStringLiteral("2023/2024")),
         QStringLiteral("只能调整本学期"), xh},
        {"adjust a student no longer in the class", kAdjust, s1, AdjustParams(s1, moved, S1, c2, S5, c5), left, moved},
        {"adjust again with the same call", kAdjust, s1, AdjustParams(s1, moved, S1, c2, S1, c3, QStringLiteral("11"), guid),
         QStringLiteral("已经执行过了"), moved},
        {"change into another grade", kChange, s1, ChangeParams(s1, xh, S1, c2, grade2), QStringLiteral("只能调整到同年级的班级"), xh},
        {"change as another grade", kChange, s1, ChangeParams(s1, xh, S1, c2, c3, QStringLiteral("12")), QStringLiteral("不是二年级的学生"), xh},
        {"change at a school not the caller's", kChange, s5, ChangeParams(s5, xh, S1, c2, c3), otherSchool, xh},
        {"change into a class of last term", kChange, s1, ChangeParams(s1, xh, S1, c2, QStringLiteral("20241199")),
         QStringLiteral("只能调整到同年级的班级"), xh},
        {"change a student no longer in the class", kChange, s1, ChangeParams(s1, changed, S1, c2, c3), left, changed},
        {"change again with the same call", kChange, s1, ChangeParams(s1, changed, S1, c2, c3, QStringLiteral("11"), hbGuid),
         QStringLiteral("已经执行过了"), changed},
        {"change into the class he is in", kChange, s1, ChangeParams(s1, xh, S1, c2, c2), QStringLiteral("已在"), xh},
    };
    // Counted after the two moves that set the scene, so any difference at the end comes from a
    // call that was refused.
    const int adjustments = Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_BJTZ"));
    const int changes = Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_HB"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Taken anew for each case. A pupil moved in the preparation has a place other than c2,
        // and that is the one to be kept.
        const QString place = Place(c.Student);
        const QString refusal = Refusal(c.Caller, c.Proc, c.Params);
        EXPECT_TRUE(refusal.contains(c.Message)) << refusal.toStdString();
        EXPECT_EQ(Place(c.Student), place);
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_BJTZ")), adjustments);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_HB")), changes);
}

// The class change works inside one school, so the pupil's class and class name change while his
// school and auxiliary number stay. The lists of operations 27 and 28 are checked before the move
// and the roster again after it.
TEST_F(ClassMovesTest, AClassChangeMovesTheStudentInsideTheSchoolAndRecordsIt)
{
    const QString c2 = Classes(S1, QStringLiteral("11")).value(1), c3 = Classes(S1, QStringLiteral("11")).value(2);
    // The classes a student of class 2 may change into: the grade's others.
    const QStringList offered = Column(List(s1, 28, S1, QStringLiteral("11"), c2), QStringLiteral("BJBH"));
    EXPECT_FALSE(offered.contains(c2));
    EXPECT_TRUE(offered.contains(c3));
    const Answer roster = List(s1, 27, S1, QStringLiteral("11"), c2);
    // An assertion and not an expectation, because the pupil to be moved is taken from row 0 of
    // this roster.
    ASSERT_EQ(roster.Count(), Pupils(S1, c2).size());
    const QString xh = roster.Value(0, QStringLiteral("XH")).toString();
    const QString xjfh = roster.Value(0, QStringLiteral("XJFH")).toString();

    Exec(s1, kChange, ChangeParams(s1, xh, S1, c2, c3));
    EXPECT_EQ(Place(xh), S1 + u'/' + c3);
    // The class name is stored with the pupil too, so moving the code alone would leave him with
    // the name of his old class.
    EXPECT_EQ(Text(QStringLiteral("SELECT BJMC FROM XS_JBXX WHERE XH = ?"), {xh}), QStringLiteral("一年级(3)班"));
    EXPECT_EQ(Text(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {xh}), xjfh) << "the number stays inside the school";
    // The real class names, although the call sent 旧班 and 新班: here too the server writes its own.
    EXPECT_EQ(Text(QStringLiteral("SELECT YBJ || '>' || XBJ FROM XS_YD_ZX_HB WHERE XH = ?"), {xh}), QStringLiteral("一年级(2)班>一年级(3)班"));
    EXPECT_EQ(List(s1, 27, S1, QStringLiteral("11"), c2).Count(), roster.Count() - 1);
}

// BNBH is a pupil's number within his class. After a move he may keep it if nobody in the new
// class has it; otherwise, or if he had none, he gets the highest number there plus one.
TEST_F(ClassMovesTest, AMovedPupilKeepsAFreeNumberAndTakesTheNextOneWhereHisIsHeld)
{
    const QString c2 = Classes(S1, QStringLiteral("11")).value(1), c3 = Classes(S1, QStringLiteral("11")).value(2);
    const QStringList pupils2 = Pupils(S1, c2), pupils3 = Pupils(S1, c3);
    // One pupil for each of the three cases, and somebody in class 3 whose number can clash.
    ASSERT_GE(pupils2.size(), 3);
    ASSERT_GE(pupils3.size(), 1);
    const auto number = [&](const QString& xh) { return Text(QStringLiteral("SELECT BNBH FROM XS_JBXX WHERE XH = ?"), {xh}); };
    const auto highest3 = [&] {
        // Numbers are padded to two digits, so the highest as text is also the highest as a number
        // up to 99. Only pupils with XSZT '01' count.
        return Text(QStringLiteral("SELECT MAX(BNBH) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {c3}).toInt();
    };
    const struct {
        const char* What;
        QString Number; // the pupil's before the move
        bool Kept;
    } cases[] = {
        {"a number class 3 holds", number(pupils3[0]), false},
        {"a number nobody in class 3 has", QStringLiteral("97"), true},
        {"no number", QString(), false},
    };
    // The cases build on each other, since the pupils stay in class 3. After 97 has been kept, the
    // highest number is 97, so the pupil without a number gets 98.
    for (int i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.What);
        const QString xh = pupils2[i];
        Db().Exec(QStringLiteral("UPDATE XS_JBXX SET BNBH = ? WHERE XH = ?"), {c.Number, xh});
        // Must be read before the move, as the moved pupil counts in class 3 afterwards and would
        // raise the result himself.
        const int before = highest3();
        Exec(s1, kChange, ChangeParams(s1, xh, S1, c2, c3));
        // The new number is written with two digits: a highest of 8 gives "09", and 40 gives "41".
        EXPECT_EQ(number(xh), c.Kept ? c.Number : QString::number(before + 1).rightJustified(2, u'0'));
    }
}

// The history is written by the moves alone. A client's change set for either table has to be
// refused, or it could record moves that did not happen.
TEST_F(ClassMovesTest, TheHistoryTablesTakeNoChangeSets)
{
    for (const char* table : {"XS_YD_BJTZ", "XS_YD_ZX_HB"}) {
        TDeltaPacket delta;
        delta.Fields = {TFieldDef{QStringLiteral("XH"), ftString, 21}, TFieldDef{QStringLiteral("GUID_ID"), ftString, 36}};
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukInsert;
        // The values stand in the order of Fields above. The pupil exists and the key is new, so
        // the row itself gives no reason for a refusal.
        row.NewValues = {Pupils(S1, QStringLiteral("20241102")).first(), NewGuid()};
        delta.Rows = {row};
        try {
            Resolver().Apply(s1, QLatin1String(table), delta, true);
            // Reached only if Apply accepts the change set. The refusal must name the table, which
            // tells it apart from some other error.
            ADD_FAILURE() << table;
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(table)));
        }
    }
}

TEST_F(ClassMovesTest, TheClassChangeImportFindsStudentsOfTheGradeAndListsItsClasses)
{
    const auto importCall = [&](int op, const QString& grade, const QString& condition) {
        // The values go by position, in the order the import's look-up takes them, with 33 as the
        // function. The grade has a place of its own for the class list, while the search for
        // students carries it inside the condition.
        return Open(s1, QStringLiteral("pub_open_stu_import"), {op, s1.UserId, s1.UserKind, kYear, kTerm, S1, 33, grade, condition});
    };
    EXPECT_EQ(Column(importCall(12, QStringLiteral("11"), QString()), QStringLiteral("BJBH")), Classes(S1, QStringLiteral("11")));
    const QString name = Text(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XXDM = ? AND NJM = '11' ORDER BY XH LIMIT 1"), {S1});
    // The condition removes ideographic spaces from the stored name before comparing, as names may
    // be padded with them. The name is put in as it is stored, so the demo name must not contain
    // any.
    const QString cond = QStringLiteral("(Replace(XM,'　','')='%1') AND (NJM='11')").arg(name);
    // At least one and not exactly one, because two pupils of the grade may share a name.
    EXPECT_GE(importCall(1, QString(), cond).Count(), 1);
    // The same name in the next grade. The expected count comes from the store, usually a small
    // number or zero, and shows that the grade in the condition really narrows the search.
    EXPECT_EQ(importCall(1, QString(), QStringLiteral("(Replace(XM,'　','')='%1') AND (NJM='12')").arg(name)).Count(),
              Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = '12' AND XM = ?"), {S1, name}));
}

} // namespace

} // namespace class_moves_tests
