// The county's exam rooms: the arrangement rules on small fixtures, and "open_hk_sc_zkxx" over the
// demo county: a subject arranged and replaced in one call, the grade renumbered in blocks, the
// 999-room limit keeping the old rooms, the refused room change sets and the index of the
// county's grade-subject nodes.
#include "server/tests/ServerTestSupport.h"
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "server/core/DemoData.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/exam/Exam.h"
#include "server/procedures/exam/ExamRooms.h"

#include <QSet>
#include <QSqlQuery>

// Its own namespace: the test files of a binary are compiled together.
namespace exam_rooms_tests {

using namespace server;
using namespace server::procs::exam;
using namespace server::test;

namespace {

// Decodes the bytes as UTF-8, which the Chinese literals need: read as Latin-1, each byte would
// become a character of its own and no comparison with a server text would hold.
QString U(const char* s) { return QString::fromUtf8(s); }

// Rows of a school's grade from a pattern: 'r' registered, 'e' an empty number, '-' neither.
QList<RoomRow> RowsOf(const QString& pattern, int from = 1)
{
    // The number's last four digits are the place in the pattern: with from at 1, the third
    // character gives 244701230003. A '-' still yields a row, with both flags false, because such
    // a number keeps its place inside a room's range.
    QList<RoomRow> rows;
    for (int i = 0; i < pattern.size(); ++i)
        rows.append({QStringLiteral("24470123%1").arg(from + i, 4, 10, QLatin1Char('0')), pattern[i] == u'e', pattern[i] == u'r'});
    return rows;
}

QStringList SpecialsOf(int n)
{
    // These numbers start with 23 where RowsOf writes 24, so a special candidate can never be
    // mistaken for a row of the grade. With n at 0 the list is empty.
    QStringList khs;
    for (int i = 1; i <= n; ++i)
        khs << QStringLiteral("23470123%1").arg(i, 4, 10, QLatin1Char('0'));
    return khs;
}

// Runs one school at a time through ArrangeSchool and compares what it appends: seats and empty
// numbers per room, the running serial, and the outer ends of the first and last room.
TEST(ExamRoomRules, SchoolsFillRoomsOfThirtyAndTheNextSchoolStartsANewRoom)
{
    // A room's QSH and JSH: the row (1-based) or, negative, the special candidate.
    const struct {
        const char* Name;
        QString Pattern;
        int Specials;
        // Registered and special candidates share the thirty seats: 25 registered leave five
        // places, so five of the eight special ones complete the first room and three open the
        // second, giving 30 and 3.
        QList<int> Seats; // SKS of the school's rooms
        // In "rre" plus 28 'r' plus "e-r" the thirtieth seat is at place 31. The empty number at
        // place 3 lies in the first room; the one at place 32 goes to the second, since a
        // registered number follows at 34. With nothing registered behind them, trailing numbers
        // stay with the last room, which then ends at place 33.
        QList<int> Empty; // KHS of the school's rooms
        int FirstOfFirst;
        int LastOfLast;
    } cases[] = {
        {"65 candidates", QString(65, u'r'), 0, {30, 30, 5}, {0, 0, 0}, 1, 65},
        {"exactly 60", QString(60, u'r'), 0, {30, 30}, {0, 0}, 1, 60},
        {"empty numbers inside the ranges", QStringLiteral("rre") + QString(28, u'r') + QStringLiteral("e-r"), 0, {30, 1}, {1, 1}, 1, 34},
        {"trailing empty numbers absorbed", QString(30, u'r') + QStringLiteral("ee-"), 0, {30}, {2}, 1, 33},
        {"25 and 8 special candidates", QString(25, u'r'), 8, {30, 3}, {0, 0}, 1, -8},
        {"30 and 2 special candidates", QString(30, u'r'), 2, {30, 2}, {0, 0}, 1, -2},
        {"special candidates only", QStringLiteral("--"), 3, {3}, {0}, -1, -3},
        {"nobody registered", QStringLiteral("-e-"), 0, {}, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A positive place picks the row of the pattern; a negative one builds that many special
        // numbers and takes the last, so -8 gives 234701230008.
        const auto kh = [&](int at) { return at > 0 ? RowsOf(c.Pattern)[at - 1].Kh : SpecialsOf(-at).last(); };
        QList<Room> rooms;
        int serial = 4; // an earlier school took 001 to 003
        // ArrangeSchool appends to rooms and moves serial on, so a caller can pass the same two
        // variables from school to school.
        ArrangeSchool(QStringLiteral("470123"), RowsOf(c.Pattern), SpecialsOf(c.Specials), serial, rooms);
        QList<int> seats, empty;
        for (int i = 0; i < rooms.size(); ++i) {
            seats << int(rooms[i].Candidates.size());
            empty << int(rooms[i].Empty.size());
            EXPECT_EQ(rooms[i].Serial, 4 + i);
        }
        // Comparing whole lists fixes the number of rooms as well as the content of each.
        EXPECT_EQ(seats, c.Seats);
        EXPECT_EQ(empty, c.Empty);
        EXPECT_EQ(serial, 4 + int(rooms.size())); // no gap before the next school
        // Without a room there are no ends to compare. The zeros of "nobody registered" must not
        // reach kh, which would take the last element of an empty list.
        if (rooms.isEmpty())
            continue;
        EXPECT_EQ(rooms.first().First, kh(c.FirstOfFirst));
        EXPECT_EQ(rooms.last().Last, kh(c.LastOfLast));
    }
}

// Covers the form of a room number and the upper limit at the level of a single AppendRoom call.
TEST(ExamRoomRules, NumbersCarryTheRegionAndStopAt999)
{
    // The last two digits of the region code come first, then the serial padded to three digits:
    // 470203 and 1 give 03001. Three digits leave no place for a serial of 1000.
    EXPECT_EQ(RoomNumber(QStringLiteral("470203"), 1), QStringLiteral("03001"));
    EXPECT_EQ(RoomNumber(QStringLiteral("470102"), 999), QStringLiteral("02999"));
    QList<Room> rooms;
    // 999 is the last serial that can be given out, so the first append succeeds and uses it up;
    // the second has to throw.
    int serial = 999;
    AppendRoom(rooms, QStringLiteral("470123"), serial, {}, {}, {QStringLiteral("a")}, {});
    try {
        AppendRoom(rooms, QStringLiteral("470123"), serial, {}, {}, {QStringLiteral("b")}, {});
        ADD_FAILURE() << "room 1000 appended";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), U(kTooManyRooms));
    }
    // The throwing call must leave the list as it was, with the one room from before.
    EXPECT_EQ(rooms.size(), 1);
}

// RoomBlocks turns the largest room count of each school into a run of serials, and
// RenumberSubject then puts one subject's rooms on those runs.
TEST(ExamRoomRules, RenumberingGivesEachSchoolABlockAsLongAsItsLargestSubject)
{
    const QStringList schools{"A", "B", "C"};
    // The runs follow the order of the schools list: A needs 2 and takes 1 to 2, B needs 3 and
    // takes 3 to 5, C needs 1 and takes 6.
    const QHash<QString, QList<int>> blocks = RoomBlocks(schools, {{"A", 2}, {"B", 3}, {"C", 1}});
    EXPECT_EQ(blocks.value("A"), (QList<int>{1, 2}));
    EXPECT_EQ(blocks.value("B"), (QList<int>{3, 4, 5}));
    EXPECT_EQ(blocks.value("C"), (QList<int>{6}));
    // A subject in which A has one room and C one: each takes the first of its block.
    const auto room = [](const char* school, int serial) {
        Room r;
        r.School = QString::fromLatin1(school);
        r.Serial = serial;
        return r;
    };
    // A fills only one of its two places here, so the serials as first arranged run 1 to 5 without
    // regard to the blocks.
    QList<Room> rooms{room("A", 1), room("B", 2), room("B", 3), room("B", 4), room("C", 5)};
    RenumberSubject(rooms, blocks);
    QList<int> serials;
    for (const Room& r : rooms)
        serials << r.Serial;
    // Serial 2 belongs to A and stays free, B moves from 2, 3, 4 to 3, 4, 5, and C from 5 to 6.
    EXPECT_EQ(serials, (QList<int>{1, 3, 4, 5, 6}));
    // C's block holds a single serial, so a second room has no number to take and the call throws
    // instead of running into another block.
    QList<Room> tooMany{room("C", 1), room("C", 2)};
    EXPECT_THROW(RenumberSubject(tooMany, blocks), AppError);
    // Two blocks of 500 need 1000 serials, one more than the limit, so the refusal already comes
    // while the blocks are laid out.
    EXPECT_THROW(RoomBlocks({"A", "B"}, {{"A", 500}, {"B", 500}}), AppError);
}

// Shared helpers for the procedure tests: Node builds the parameters of a call, while Rooms and
// NumbersBySchool read the stored result straight from the table.
class ExamRoomsTest : public ProcsTest {
protected:
    const QString proc = QStringLiteral("open_hk_sc_zkxx");
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }
    QVariantList Node(const SessionContext& s, int op, const QString& node, const QString& school = QString())
    {
        // The grade is the first two digits of the node, so 32041 sends 32. The subject and
        // category places stay blank and the node alone decides them; filled with values that
        // disagree, they get the call refused.
        return Std(s, op, {node, node.left(2), QString(), QString(), QString(), school});
    }
    QList<QVariantList> Rooms(const QString& njm, const QString& xkm, const QString& category = QStringLiteral("*"))
    {
        // Ordered by room number, so the list index is the room's position. Callers rely on the
        // column order: school 0, number 1, seats 2, candidate list 3, empty numbers 4.
        return Db().Rows(QStringLiteral("SELECT HKXXDM, SCBH, SKS, KSLB, KHS FROM HK_SC_ZKXX WHERE XN = '2024/2025' AND NJM = ? AND XKM = ? "
                                        "AND ZXZHLB = ? ORDER BY SCBH"),
                         {njm, xkm, category});
    }
    // Each school's room numbers in a subject.
    QHash<QString, QStringList> NumbersBySchool(const QString& njm, const QString& xkm, const QString& category = QStringLiteral("*"))
    {
        // Each list stays in number order because Rooms is sorted. A school without rooms has no
        // entry, and value() then gives an empty list.
        QHash<QString, QStringList> by;
        for (const QVariantList& r : Rooms(njm, xkm, category))
            by[r[0].toString()] << r[1].toString();
        return by;
    }
};

TEST_F(ExamRoomsTest, ArrangingASubjectSeatsEveryRegisteredCandidateOnceInRoomsWithoutGaps)
{
    const SessionContext bureau = Bureau();
    // A null SFKH counts as not empty here; without the COALESCE the comparison would be null and
    // those candidates would drop out of the expected count.
    const int registered = Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE KSCS_041 = 3 AND COALESCE(SFKH, '') <> '是'");
    // More than 60 candidates need at least three rooms, so the checks on consecutive numbers have
    // something to work on.
    ASSERT_GT(registered, 60);
    for (int run = 0; run < 2; ++run) { // a second run replaces the first
        SCOPED_TRACE(run);
        // Op 12 arranges the subject and answers with the number of rooms it stored.
        const QStringList answer = Exec(bureau, proc, Node(bureau, 12, "32041"));
        const QList<QVariantList> rooms = Rooms("32", "041");
        ASSERT_EQ(answer, QStringList{QString::number(rooms.size())});
        QStringList seated;
        for (int i = 0; i < rooms.size(); ++i) {
            EXPECT_EQ(rooms[i][1].toString(), QStringLiteral("02%1").arg(i + 1, 3, 10, QLatin1Char('0')));
            const QStringList kslb = rooms[i][3].toString().split(',');
            EXPECT_EQ(rooms[i][2].toInt(), kslb.size());
            EXPECT_LE(kslb.size(), 30);
            seated += kslb;
        }
        // The total and the distinct total both equal the registered count: the first would miss a
        // candidate seated twice in place of another, the second shows there are no repeats.
        EXPECT_EQ(seated.size(), registered);
        EXPECT_EQ(QSet<QString>(seated.begin(), seated.end()).size(), registered);
    }
    // The 高三 students registered in 英语 sit at the end of their school's rooms.
    const QString special = Text("SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 2) = '22' AND KSCS_041 = 3");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_SC_ZKXX WHERE XKM = '041' AND KSLB LIKE ?", {"%" + special + "%"}), 1);
    EXPECT_GT(Count("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'HK_SC_ZKXX'"), 0);
    EXPECT_EQ(Open(bureau, proc, Node(bureau, 1, "32041")).Count(), Rooms("32", "041").size());
    // The 自选综合 categories seat only their own category.
    Exec(bureau, proc, Node(bureau, 12, "33998"));
    // Node 33998 is stored as subject 999 with category 2, which is why the rooms are read back
    // under those values and not under 998.
    int seats = 0;
    for (const QVariantList& r : Rooms("33", "999", "2"))
        seats += r[2].toInt();
    EXPECT_EQ(seats, Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE KSCS_999 = 3 AND ZXZHLB = '2'"));
}

// The arrangement reads each school's candidates once; its rooms must be those the page's two
// reads (the grade's rows, op 4 or 6, and the special candidates, op 5) arrange, also for the
// rows whose SFKH or state only one of the reads' conditions takes.
TEST_F(ExamRoomsTest, TheRoomsArrangeTheRowsAndSpecialsThePageReads)
{
    const SessionContext bureau = Bureau();
    // Each statement picks its row by the lowest or highest number of a school's year, so the
    // changes fall on known kinds of rows without naming a number.
    const char* const tweaks[] = {
        // 高二: a padded "是" is an empty number; an unregistered row keeps its place in a range.
        "UPDATE HK_KS_JBXX SET SFKH = ' 是', KSCS_041 = 3 WHERE KH = (SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123')",
        "UPDATE HK_KS_JBXX SET KSCS_041 = 0 WHERE KH = (SELECT MAX(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '23470123' AND KSCS_041 = 3)",
        // 高三: registered with "是" (no special), with a padded "是" (a special), with state 2 (none).
        "UPDATE HK_KS_JBXX SET SFKH = '是', KSCS_041 = 3 WHERE KH = (SELECT MIN(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123')",
        "UPDATE HK_KS_JBXX SET SFKH = '是 ', KSCS_041 = 3 WHERE KH = (SELECT MAX(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123')",
        "UPDATE HK_KS_JBXX SET SFKH = NULL, KSCS_041 = 2 WHERE KH = (SELECT MAX(KH) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470124')",
    };
    // A statement that hits no row would leave its case untested without any sign, so exactly one
    // changed row is required.
    for (const char* sql : tweaks)
        ASSERT_EQ(Db().ExecCount(U(sql)), 1) << sql;
    ASSERT_GT(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 2) = '22' AND KSCS_041 = 3 AND COALESCE(SFKH, '') <> '是'"), 1);
    for (const QString& node : {QStringLiteral("32041"), QStringLiteral("33998")}) {
        SCOPED_TRACE(node.toStdString());
        // For the composite node the grade's rows come from op 6 and there are no special
        // candidates; an ordinary subject uses op 4 and op 5.
        const bool composite = node.mid(2) == QLatin1String("998");
        QList<Room> expected;
        // Declared outside the school loop so that the numbering runs on from one school to the
        // next, as in the stored rooms.
        int serial = 1;
        // Op 3 lists the schools, and its order decides which one gets the lower numbers.
        for (const QVariantList& school : Open(bureau, proc, Node(bureau, 3, node)).Rows) {
            const QString code = school[0].toString();
            QList<RoomRow> rows;
            for (const QVariantList& r : Open(bureau, proc, Node(bureau, composite ? 6 : 4, node, code)).Rows)
                rows.append({r[0].toString().trimmed(), r[1].toString().trimmed() == U("是"), r[2].toInt() == 3});
            QStringList specials;
            if (!composite)
                for (const QVariantList& r : Open(bureau, proc, Node(bureau, 5, node, code)).Rows)
                    specials << r[0].toString().trimmed();
            ArrangeSchool(code, rows, specials, serial, expected);
        }
        Exec(bureau, proc, Node(bureau, 12, node));
        // KHLB may be null for a room without empty numbers; COALESCE makes it comparable with the
        // empty string that joining an empty list gives.
        const QList<QVariantList> stored =
            Db().Rows(QStringLiteral("SELECT HKXXDM, SCBH, KSLB, QSH, JSH, SKS, KHS, COALESCE(KHLB, '') FROM HK_SC_ZKXX WHERE XN = '2024/2025' "
                                     "AND NJM = ? AND XKM = ? AND ZXZHLB = ? ORDER BY SCBH"),
                      {node.left(2), composite ? QStringLiteral("999") : node.mid(2), composite ? QStringLiteral("2") : QStringLiteral("*")});
        ASSERT_EQ(stored.size(), expected.size());
        for (int i = 0; i < stored.size(); ++i) {
            // The whole row is compared at once. The two counts are cast to qlonglong, the type in
            // which SQLite integers come back.
            const Room& e = expected[i];
            EXPECT_EQ(stored[i], (QVariantList{e.School, RoomNumber(QStringLiteral("470102"), e.Serial), e.Candidates.join(','), e.First,
                                               e.Last, qlonglong(e.Candidates.size()), qlonglong(e.Empty.size()), e.Empty.join(',')}))
                << i;
        }
    }
}

// The change log of an arrangement: each replaced room's number, then each new room's number,
// school and seat order, room by room in number order, with the caller and one time; the same
// rows on PostgreSQL (without TEQA_TEST_PG_URL only on SQLite).
TEST_F(ExamRoomsTest, ArrangingLogsTheReplacedRoomsThenEachNewRoomsNumberSchoolAndSeats)
{
    // The body runs once per engine, so it has to work through db and registry; the fixture's own
    // helpers would go to the fixture's database.
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        const SessionContext bureau = DemoSession(db, QLatin1String(demo::kBureauAdmin));
        const QString rooms = QStringLiteral("SELECT GUID_ID, SCBH, HKXXDM, KSLB FROM HK_SC_ZKXX WHERE XN = '2024/2025' AND NJM = '33' "
                                             "AND XKM = '020' AND ZXZHLB = '*' ORDER BY SCBH");
        const QList<QVariantList> before = db.Rows(rooms);
        ASSERT_FALSE(before.isEmpty());
        // Remembers the highest log key before the call; the later queries take only rows above it
        // and so see just this arrangement's entries.
        const qlonglong last = db.Scalar(QStringLiteral("SELECT COALESCE(MAX(RZID), 0) FROM SYS_XGRZ")).toLongLong();
        registry.Call(db, bureau, proc, Node(bureau, 12, QStringLiteral("33020")), CallKind::Exec);
        const QList<QVariantList> after = db.Rows(rooms);
        ASSERT_FALSE(after.isEmpty());
        // Builds the log in the order it must have: one 'D' row per old room with the number as
        // old value, then three 'I' rows per new room with the new values. Two old and two new
        // rooms would give 2 + 6 = 8 rows.
        QList<QVariantList> expected;
        for (const QVariantList& r : before)
            expected.append({r[0], QStringLiteral("D"), QStringLiteral("SCBH"), r[1], QVariant()});
        for (const QVariantList& r : after)
            for (int field = 1; field <= 3; ++field)
                expected.append({r[0], QStringLiteral("I"), QStringList{"SCBH", "HKXXDM", "KSLB"}[field - 1], QVariant(), r[field]});
        // The engines may return the same value in different types, so values are compared as
        // texts. Nulls stay null, which keeps a missing value apart from an empty one.
        const auto texts = [](QList<QVariantList> rows) {
            for (QVariantList& r : rows)
                for (QVariant& v : r)
                    v = v.isNull() ? QVariant() : QVariant(v.toString());
            return rows;
        };
        const QString logged = QStringLiteral("SELECT JLZJ, CZLX, ZDM, JZ, XZ FROM SYS_XGRZ WHERE RZID > ? ORDER BY RZID");
        EXPECT_EQ(texts(db.Rows(logged, {last})), texts(expected));
        // One distinct row means that table, caller, address and time are the same on every entry
        // of the call.
        EXPECT_EQ(db.Rows(QStringLiteral("SELECT DISTINCT BM, CZRID, CZR, CZIP, CZSJ FROM SYS_XGRZ WHERE RZID > ?"), {last}).size(), 1);
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT CZRID FROM SYS_XGRZ WHERE RZID > ?"), {last}).toString(), bureau.UserId);
    });
}

TEST_F(ExamRoomsTest, RenumberingGivesEachSchoolTheSameBlockInEverySubjectOfTheGrade)
{
    const SessionContext bureau = Bureau();
    // Each subject is first arranged by itself, and the renumbering needs the stored rooms of all
    // three.
    for (const char* node : {"32041", "32073", "32074"})
        Exec(bureau, proc, Node(bureau, 12, node));
    // Make the subjects differ in size: the first school's 物理 loses its last candidates.
    Db().Exec("UPDATE HK_KS_JBXX SET KSCS_073 = 0 WHERE SUBSTR(KH, 1, 8) = '23470123' AND CAST(SUBSTR(KH, 9, 4) AS INTEGER) > 30");
    Exec(bureau, proc, Node(bureau, 12, "32073"));
    // Op 13 is called with the node of one subject but renumbers the grade, so the rooms of 073
    // and 074 change too.
    Exec(bureau, proc, Node(bureau, 13, "32041"));
    const QHash<QString, QStringList> english = NumbersBySchool("32", "041");
    const QHash<QString, QStringList> physics = NumbersBySchool("32", "073");
    const QHash<QString, QStringList> chemistry = NumbersBySchool("32", "074");
    for (const QString& school : {QStringLiteral("470123"), QStringLiteral("470124")}) {
        SCOPED_TRACE(school.toStdString());
        // The block is as long as the school's largest count among the three subjects.
        const int block = int(std::max({english.value(school).size(), physics.value(school).size(), chemistry.value(school).size()}));
        for (const auto* subject : {&english, &physics, &chemistry}) {
            const QStringList numbers = subject->value(school);
            EXPECT_EQ(numbers, english.value(school).mid(0, numbers.size())) << "a school's k-th room takes its block's k-th number";
            EXPECT_LE(numbers.size(), block);
        }
    }
    // The blocks follow each other from 001 in the schools' order.
    const int firstBlock = int(english.value("470123").size());
    EXPECT_EQ(english.value("470123").first(), QStringLiteral("02001"));
    EXPECT_EQ(english.value("470124").first(), QStringLiteral("02%1").arg(firstBlock + 1, 3, 10, QLatin1Char('0')));
    // Confirms that the sizes really differ; with equal sizes the comparison of prefixes above
    // would show nothing about unused numbers.
    EXPECT_LT(physics.value("470123").size(), english.value("470123").size());
    const Answer scs = Open(bureau, proc, Node(bureau, 8, "32041", "470123"));
    // Op 8 reports the length of the school's block, which here equals its number of 英语 rooms.
    EXPECT_EQ(scs.Value(0, "scs").toInt(), firstBlock);
    EXPECT_EQ(Open(bureau, proc, Node(bureau, 9, "32041")).Count(), 3);
}

TEST_F(ExamRoomsTest, OverNineHundredNinetyNineRoomsIsRefusedAndTheOldRoomsStay)
{
    const SessionContext bureau = Bureau();
    const QList<QVariantList> before = Rooms("33", "020");
    ASSERT_FALSE(before.isEmpty());
    // A third exam school, arranged last, with enough 语文 candidates for the 1,000th room: of its
    // 高三 and, beyond 9,999 numbers a year, of earlier years (special candidates).
    Db().Exec("INSERT INTO XX_XX (XXDM, XXMC, JYJSXM, SFGZB, QTDM) VALUES ('999999', 'x', '470102', '是', '470199')");
    // Only schools with registered candidates keep rooms (the exempt school's graded 语文 has none).
    const int kept = Count("SELECT COUNT(*) FROM HK_SC_ZKXX WHERE NJM = '33' AND XKM = '020' AND HKXXDM IN "
                           "(SELECT SUBSTR(KH, 3, 6) FROM HK_KS_JBXX WHERE KSCS_020 = 3)");
    // Fills the remaining rooms and adds one candidate: with 5 rooms kept, 994 * 30 + 1 = 29821
    // candidates need 995 rooms, which makes 1000.
    const int needed = (999 - kept) * 30 + 1;
    // The serial part runs 1 to 9999 and then the year drops by one: i = 9998 gives 224701999999,
    // i = 9999 gives 214701990001. The numbers stay unique that way.
    Db().Exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) "
              "INSERT INTO HK_KS_JBXX (XH, KH, XXDM, XM, SFKH, KSCS_020) SELECT 'T' || i, printf('%02d', 22 - i / 9999) || '470199' || "
              "printf('%04d', 1 + i % 9999), '9999999999', 'x', '否', 3 FROM n",
              {needed});
    EXPECT_EQ(Refusal(bureau, proc, Node(bureau, 12, "33020")), U(kTooManyRooms));
    // Whole rows are compared, so neither a lost room nor one that was already rewritten before
    // the limit was hit would pass.
    EXPECT_EQ(Rooms("33", "020"), before);
}

TEST_F(ExamRoomsTest, RoomsAreTheBureausAndNeverAChangeSet)
{
    const SessionContext bureau = Bureau();
    const SessionContext school = Session(QLatin1String(demo::kSchool3Admin));
    EXPECT_FALSE(Refusal(school, proc, Node(school, 12, "32041")).isEmpty());
    // Nodes that must be turned down: the bare composite subject, a grade outside the exam, a
    // valid node with text behind it, and an empty one.
    for (const QString& node : {QStringLiteral("32999"), QStringLiteral("21041"), QStringLiteral("32041' OR '1'='1"), QString()}) {
        SCOPED_TRACE(node.toStdString());
        EXPECT_FALSE(Refusal(bureau, proc, Node(bureau, 12, node)).isEmpty());
    }
    // Values that disagree with the node, a school outside the county, the wrong op for 自选综合.
    EXPECT_FALSE(Refusal(bureau, proc, Std(bureau, 1, {"32041", "32", "073", "*", "", ""})).isEmpty());
    EXPECT_FALSE(Refusal(bureau, proc, Node(bureau, 4, "32041", "470321")).isEmpty());
    EXPECT_FALSE(Refusal(bureau, proc, Node(bureau, 4, "33997", "470123")).isEmpty());
    // The same node and school are answered through op 6, so the refusal just before comes from
    // the op and not from the node.
    EXPECT_GT(Open(bureau, proc, Node(bureau, 6, "33997", "470123")).Count(), 0);
    // The row is complete and names a school of the county, so it is refused for its table and not
    // for a missing value.
    const TRowOutcome sent = SendRow(bureau, "HK_SC_ZKXX", ukInsert,
                                     {{"SCBH", "02999"}, {"XKM", "041"}, {"NJM", "32"}, {"ZXZHLB", "*"}, {"HKXXDM", "470123"},
                                      {"XN", "2024/2025"}, {"XQ", U("上")}, {"GUID_ID", NewGuid()}});
    EXPECT_FALSE(sent.Applied);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_SC_ZKXX WHERE SCBH = '02999'"), 0);
}

TEST_F(ExamRoomsTest, TheDemoCountyHasHighThreeArrangedAndRenumberedAndTheGradeSubjectIndex)
{
    const SessionContext bureau = Bureau();
    // The demo data leaves this grade without rooms, which is why the other tests arrange it
    // themselves before reading.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_SC_ZKXX WHERE NJM = '32'"), 0);
    const QHash<QString, QStringList> chinese = NumbersBySchool("33", "020");
    for (const auto& [xkm, category] : {std::pair{"030", "*"}, std::pair{"999", "1"}, std::pair{"999", "2"}}) {
        const QHash<QString, QStringList> other = NumbersBySchool("33", xkm, category);
        for (const QString& school : {QStringLiteral("470123"), QStringLiteral("470124")}) {
            ASSERT_FALSE(other.value(school).isEmpty()) << xkm;
            // After renumbering, a subject's rooms take the first numbers of the school's block,
            // so they must be the beginning of the school's 语文 list.
            EXPECT_EQ(other.value(school), chinese.value(school).mid(0, other.value(school).size()));
        }
    }
    const Answer nodes = Open(bureau, "pub_open_data_second", {221, bureau.UserId, bureau.UserKind, bureau.SXM, bureau.XXDM, 920000,
                                                               "2024/2025", U(demo::kTerm), bureau.SXM, QString()});
    QStringList codes;
    // Code and name are joined into one text, so a single comparison covers both, along with the
    // order of the nodes.
    for (const QVariantList& r : nodes.Rows)
        codes << r.value(0).toString() + r.value(1).toString();
    EXPECT_EQ(codes, (QStringList{U("32041高二英语"), U("32073高二物理"), U("32074高二化学"), U("33020高三语文"), U("33030高三数学"),
                                  U("33997高三人文与社会领域"), U("33998高三科学领域")}));
}

// The arrangement's statements on PostgreSQL (skipped without TEQA_TEST_PG_URL): the rows they
// read copied from the demo county, the same rooms.
TEST_F(ExamRoomsTest, ArrangingAndRenumberingGiveTheSameRoomsOnPostgreSQL)
{
    const SchemaPtr schema = ServerSchema();
    auto t = TestDatabase::Create(Engine::PostgreSQL, schema);
    if (!t)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    Store& pg = t->Db();
    CreateSchema(pg, *schema);
    // Only these tables and columns are filled on the second database; a column the arrangement
    // newly reads has to be added here, or it stays null there.
    const struct {
        const char* Table;
        const char* Columns;
    } copied[] = {{"XX_XX", "XXDM, XXMC, JYJSXM, SFGZB, QTDM"},
                  {"MB_KVSX", "SXM, SXSM, SXM2"},
                  {"SYS_CONFIG", "CONFIG_KEY, CONFIG_VALUE"},
                  {"MB_HKXK", "HKXKM, HKXKSM"},
                  {"HK_KS_JBXX", "XH, KH, XXDM, XM, SFKH, ZXZHLB, KSCS_041, KSCS_073, KSCS_999"}};
    for (const auto& c : copied) {
        const QString columns = QLatin1String(c.Columns);
        // One placeholder per column, counted from the commas: "SXM, SXSM, SXM2" has two commas
        // and gives "?, ?, ?".
        QSqlQuery insert = pg.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(QLatin1String(c.Table), columns, QStringList(columns.count(',') + 1, "?").join(", ")));
        for (const QVariantList& r : Db().Rows(QStringLiteral("SELECT %1 FROM %2").arg(columns, QLatin1String(c.Table))))
            pg.Run(insert, r);
    }
    const QString rooms = QStringLiteral("SELECT NJM, XKM, ZXZHLB, HKXXDM, SCBH, KSLB, QSH, JSH, SKS, KHS, KHLB FROM HK_SC_ZKXX "
                                         "WHERE NJM = '32' ORDER BY NJM, XKM, ZXZHLB, SCBH");
    // Both databases start without rooms for grade 32, so the same seeding call on each gives
    // results that can be compared.
    for (Store* db : {&pg, &Db()})
        server::procs::SeedExamRooms(*db, QStringLiteral("32"), {QStringLiteral("041"), QStringLiteral("073")});
    const auto texts = [](QList<QVariantList> rows) {
        for (QVariantList& r : rows)
            for (QVariant& v : r)
                v = v.isNull() ? QVariant() : QVariant(v.toString());
        return rows;
    };
    const QList<QVariantList> expected = texts(Db().Rows(rooms));
    // Guards against two equal but nearly empty results.
    ASSERT_GT(expected.size(), 5);
    EXPECT_EQ(texts(pg.Rows(rooms)), expected);
}

} // namespace

} // namespace exam_rooms_tests
