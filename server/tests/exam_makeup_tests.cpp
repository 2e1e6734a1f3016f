// The make-up exam on the server: writes within the make-up period and term, registrations of
// eligible candidates of the caller's exam school only, sites fixed while a subject is seated,
// and the seating of a subject in one transaction.
#include "protocol/ExamMakeup.h"
#include "server/procedures/exam/ExamMakeup.h"
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "server/core/DemoData.h"

#include <QDate>

#include <gtest/gtest.h>

namespace exam_makeup_tests {

using namespace server;
using namespace server::test;
using server::procs::exam::MakeupSeat;
using server::procs::exam::SeatSites;

namespace {

// Chinese text must go through here: QLatin1String would read the UTF-8 bytes one by one and
// garble it, so that one serves for plain ASCII alone.
QString U(const char* s) { return QString::fromUtf8(s); }

const QString kFirst = QLatin1String(demo::kSchool3); // exam code 470123
// Candidate numbers (KH) have 12 digits and carry this code at positions 3 to 8, so '22470123'
// plus four digits is a candidate of this school.
const QString kFirstCode = QStringLiteral("470123");
// The other exam school: its candidates and code stand for what the school session may not touch.
const QString kExemptCode = QStringLiteral("470124");
// Subject codes are also part of a column name: the result letter for 050 is in DD_050, so a
// condition on DD_050 belongs with this subject.
const QString kHistory = QStringLiteral("050");
// The term the server is expected to store on make-up rows, whatever term a client sends.
const QString kTerm = QStringLiteral("2024/2025");

// Seats as "KH SCBH ZWH" texts.
QStringList Texts(const QList<MakeupSeat>& seats)
{
    // One text per seat lets a single comparison check candidate, room and seat together, while
    // the list position shows the seating order.
    QStringList t;
    for (const MakeupSeat& s : seats)
        t << s.Kh + QLatin1Char(' ') + s.Scbh + QLatin1Char(' ') + s.Zwh;
    return t;
}

// Builds consecutive numbers without padding: Numbers("a", 100, 20) gives a100 to a119. Starting
// at 100 keeps them at three digits for the counts used here.
QStringList Numbers(const QString& prefix, int from, int count)
{
    QStringList khs;
    for (int i = 0; i < count; ++i)
        khs << prefix + QString::number(from + i);
    return khs;
}

// Calls SeatSites directly, without a database. The nesting is sites, then the schools of a site,
// then their candidates; the second argument is the number of the first room.
TEST(ExamMakeupSeats, SeatsRunOnAcrossASitesSchoolsAndEachSiteOpensTheNextRoom)
{
    // One site with 20 and 15 candidates: room 02001 seats 01-30, then 02002 seats 01-05.
    const QList<MakeupSeat> two = SeatSites(QStringLiteral("470102"), 1, {{Numbers("a", 100, 20), Numbers("b", 100, 15)}});
    // Stops here on a wrong count, so that the index checks below are made on a full list.
    ASSERT_EQ(two.size(), 35);
    EXPECT_EQ(Texts(two).value(0), QStringLiteral("a100 02001 01"));
    EXPECT_EQ(Texts(two).value(19), QStringLiteral("a119 02001 20"));
    // The second school does not open a room of its own: index 20 is its first candidate, who
    // takes seat 21 beside the first school's twenty.
    EXPECT_EQ(Texts(two).value(20), QStringLiteral("b100 02001 21"));
    EXPECT_EQ(Texts(two).value(29), QStringLiteral("b109 02001 30"));
    // 20 candidates of the first school and 10 of the second fill the 30 seats, so index 30 is
    // seat 01 of the next room.
    EXPECT_EQ(Texts(two).value(30), QStringLiteral("b110 02002 01"));
    EXPECT_EQ(Texts(two).value(34), QStringLiteral("b114 02002 05"));

    // Exactly 30 at the first site: the second starts at 002; a site without registrations uses
    // no room; a partly filled room closes with its site.
    const QList<MakeupSeat> sites = SeatSites(QStringLiteral("470102"), 1,
                                              {{Numbers("a", 100, 30)}, {{}}, {Numbers("b", 100, 3)}, {Numbers("c", 100, 1)}});
    EXPECT_EQ(Texts(sites).value(29), QStringLiteral("a129 02001 30"));
    // The full first room leaves no empty room behind it: the next number is 002, not 003,
    // although a site without candidates lies between.
    EXPECT_EQ(Texts(sites).value(30), QStringLiteral("b100 02002 01"));
    // Index 33 is 30 + 0 + 3. Room 02002 has 27 seats left, but they belong to the previous site,
    // so the last site opens 02003.
    EXPECT_EQ(Texts(sites).value(33), QStringLiteral("c100 02003 01"));

    // Room 999 takes 30 candidates and the 31st would need room 1000, which no longer fits the
    // three-digit room number. The call must throw instead of writing a longer or repeated number.
    EXPECT_THROW(SeatSites(QStringLiteral("470102"), 999, {{Numbers("a", 100, 31)}}), AppError);
}

// Helpers for the two ways into the server: parameter lists for the open_ procedures, whose first
// value selects the operation, and single rows sent as table changes. Both act for the session
// given, so one request can be tried as school and as bureau.
class ExamMakeupTest : public ProcsTest {
protected:
    SessionContext School() { return Session(QLatin1String(demo::kSchool3Admin)); }
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }

    // The four values that open these parameter lists: operation, user kind, user id and county
    // region. The order matters, since the deletion test forges the region by its index 3.
    static QVariantList Head(const SessionContext& s, int op) { return {op, s.UserKind, s.UserId, QLatin1String(demo::kCounty)}; }
    // Operations used here: 1 lists registrations, 4 offers candidates not yet registered, 6 looks
    // up one number, 7 deletes. The key comes last, so the absence procedure can take the same
    // list cut to seven values.
    QVariantList Registration(const SessionContext& s, int op, const QString& key = QString(), const QString& subject = kHistory,
                              const QString& school = kFirst, const QString& code = kFirstCode)
    {
        return Head(s, op) + QVariantList{school, code, subject, key};
    }
    // Operations used here: 1 lists rooms, 3 clears the seating, 5 gives the next room number, 10
    // lists sites, 14 gives the next site number, 15 removes the subject's sites and 16 seats the
    // subject. It acts as the bureau; a school's attempt has to build its list from Head.
    QVariantList Sites(int op, const QString& subject = kHistory, const QString& site = QString())
    {
        return Head(Bureau(), op) + QVariantList{subject, site, QString(), QString()};
    }
    // Moves the make-up period relative to today, in days: (0, 0) is a period of today alone, (1,
    // 30) starts tomorrow and (-30, -1) ended yesterday.
    void SetPeriod(int startOffset, int endOffset)
    {
        // Read once, so both ends are counted from the same day even if midnight passes between
        // the two updates.
        const QDate today = QDate::currentDate();
        Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'HK_BKKSRQ'"),
                  {today.addDays(startOffset).toString("yyyy/MM/dd")});
        Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'HK_BKJSRQ'"),
                  {today.addDays(endOffset).toString("yyyy/MM/dd")});
    }
    // A candidate of the first senior school's 高三 with the letter in the subject, not registered.
    QString Candidate(const QString& letterWhere, const QString& subject = kHistory)
    {
        // The condition goes into the SQL as text because it names a column, while the subject is
        // bound. The choice is the lowest number without a registration in any term, and it is not
        // reserved: a second call before registering returns the same candidate.
        return Text(QStringLiteral("SELECT KH FROM HK_KS_JBXX j WHERE SUBSTR(KH, 1, 8) = '22470123' AND %1 AND NOT EXISTS "
                                   "(SELECT 1 FROM HK_KS_BKXX b WHERE b.KH = j.KH AND b.XKM = ?) ORDER BY KH LIMIT 1")
                        .arg(letterWhere),
                    {subject});
    }
    TRowOutcome Register(const SessionContext& s, const QString& kh, const QString& subject = kHistory, const QVariantMap& extra = {})
    {
        QVariantMap row{{"KH", kh}, {"XKM", subject}, {"XN", kTerm}, {"XQ", U("上")}};
        // Inserting a map replaces values under equal keys, so a case can override the default
        // term as well as add a column such as SCBH.
        row.insert(extra);
        return SendRow(s, QStringLiteral("hk_ks_bkxx"), ukInsert, row);
    }
    // An order row's large bags changed, the row named by its key and holder.
    TRowOutcome ChangeOrder(const SessionContext& s, const QString& guid, const QString& holder, int bags)
    {
        TDeltaPacket order;
        order.Fields = {TFieldDef{"GUID_ID", ftString, 36}, TFieldDef{"HKXXDM", ftString, 6}, TFieldDef{"SJ_DD", ftInteger, 0}};
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukModify;
        row.OldValues = {guid, holder, QVariant()};
        row.NewValues = {guid, holder, bags};
        // Index 2 is SJ_DD. The key and holder are sent unchanged, just to find the row and tell
        // whose order it is.
        row.ChangedFields = {2};
        order.Rows = {row};
        return Apply(s, "hk_bk_sjyd", order);
    }
    // Sorted by candidate, so two snapshots are equal exactly when everyone has the same room and
    // seat.
    QList<QVariantList> Seats(const QString& subject = kHistory)
    {
        return Db().Rows(QStringLiteral("SELECT KH, SCBH, ZWH FROM HK_KS_BKXX WHERE XKM = ? ORDER BY KH"), {subject});
    }
};

// Pins the demo data that the other tests count on: ten seated registrations in 050 and eight
// unseated ones in 060. If the demo data changes, this test should fail first and explain the
// others.
TEST_F(ExamMakeupTest, TheDemoTermHasHistoryRegisteredSitedAndSeatedAndGeographyWaiting)
{
    // Twelve with an E against ten registered leaves two of this year group, from which
    // Candidate("DD_050 = 'E'") draws.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123' AND DD_050 = 'E'"), 12);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 8) = '22470123' AND DD_060 = 'E'"), 8);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_QKXX WHERE XKM = '101' AND SUBSTR(KH, 1, 8) = '22470123'"), 3);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_BKXX WHERE XKM = '050' AND SCBH = '02001'"), 10);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_SC_BKKD WHERE XKM = '050'"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_BKXX WHERE XKM = '060' AND SCBH IS NULL"), 8);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_SC_BKKD WHERE XKM = '060'"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_BK_SJYD WHERE XKM = '050'"), 2);
    // The dialogs' lists: the exam school's 历史 E candidates not registered (two of 高三); a number
    // of another school is not offered.
    EXPECT_EQ(Open(School(), "open_hk_ks_bkxx", Registration(School(), 4)).Count(),
              Count("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470123' AND DD_050 = 'E'") - 10);
    EXPECT_EQ(Open(School(), "open_hk_ks_bkxx", Registration(School(), 1)).Count(), 10);
    // The number has 470124 at positions 3 to 8, so looking it up as the school of 470123 must
    // find nothing.
    EXPECT_EQ(Open(School(), "open_hk_ks_bkxx", Registration(School(), 6, QStringLiteral("224701240001"))).Count(), 0);
}

TEST_F(ExamMakeupTest, RegistrationsTakeOnlyEligibleCandidatesOfTheCallersExamSchoolInTheMakeupTerm)
{
    // The letter decides eligibility: E may register for the make-up and A may not.
    const QString failed = Candidate("DD_050 = 'E'");
    // Absence from the main exam is the other way to qualify, but for that subject alone: the same
    // candidate is accepted for 101 and refused for 050 in the cases below.
    const QString absent = Text("SELECT KH FROM HK_QKXX WHERE XKM = '101' ORDER BY KH LIMIT 1");
    const QString passed = Candidate("DD_050 = 'A'");
    const QString exempt = Text("SELECT KH FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470124' ORDER BY KH LIMIT 1");
    // With an E this candidate would qualify, so the school code is the one reason left for the
    // refusal.
    Db().Exec("UPDATE HK_KS_JBXX SET DD_050 = 'E' WHERE KH = ?", {exempt});
    // The cases run in order on one database. The first stores the registration that the checks
    // after the loop read back, so it has to stay accepted.
    const struct {
        QString Kh;
        QString Subject;
        QVariantMap Extra;
        QString Refusal; // empty: stored
    } cases[] = {
        {failed, kHistory, {{"XN", "2008/2009"}, {"XQ", U("下")}}, {}},
        {absent, "101", {}, {}},
        {passed, kHistory, {}, U("该考生的历史科目无需补考！")},
        {absent, kHistory, {}, U("该考生的历史科目无需补考！")},
        {exempt, kHistory, {}, U("会考学校代码470124不是您可以登记补考的学校")},
        {failed.left(11), kHistory, {}, U("考号(") + failed.left(11) + U(")不为12位")},
        {failed, kHistory, {{"SCBH", "02001"}}, U("试场和座位由县里编排，不能在报名时填写")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kh.toStdString() + " " + c.Subject.toStdString());
        const TRowOutcome r = Register(School(), c.Kh, c.Subject, c.Extra);
        EXPECT_EQ(r.Applied, c.Refusal.isEmpty());
        // Looks for the expected text inside the message, so the server may put more around it.
        if (!c.Refusal.isEmpty()) {
            EXPECT_TRUE(r.Message.contains(c.Refusal)) << r.Message.toStdString();
        }
    }
    // The term is the make-up term whatever was sent; sent again, the row is kept once.
    EXPECT_EQ(Text("SELECT XN || XQ FROM HK_KS_BKXX WHERE KH = ? AND XKM = '050'", {failed}), U("2024/2025上"));
    // A repeated registration is reported as applied, not as an error, and the count below shows
    // that no second row came of it.
    EXPECT_TRUE(Register(School(), failed).Applied);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_BKXX WHERE KH = ?", {failed}), 1);
}

TEST_F(ExamMakeupTest, EveryMakeupWriteIsRefusedADayOutsideThePeriod)
{
    const QString failed = Candidate("DD_050 = 'E'");
    const QString registered = Text("SELECT KH FROM HK_KS_BKXX WHERE XKM = '050' ORDER BY KH LIMIT 1");
    const QString outside = U("不在补考报名时间内，不能修改补考信息！");
    // The nearest days on either side: a period that starts tomorrow and one that ended yesterday.
    // Registering, deleting and ordering papers are each tried in both.
    for (const auto& [start, end] : {std::pair{1, 30}, {-30, -1}}) {
        SetPeriod(start, end);
        EXPECT_EQ(Register(School(), failed).Message, outside);
        EXPECT_EQ(Refusal(School(), "open_hk_ks_bkxx", Registration(School(), 7, registered)), outside);
        const QString guid = Text("SELECT GUID_ID FROM HK_BK_SJYD WHERE HKXXDM = '470123' AND XKM = '050'");
        EXPECT_EQ(ChangeOrder(School(), guid, kFirstCode, 1).Message, outside);
    }
    // Start and end both count as open days, so a period of today alone must accept writes.
    SetPeriod(0, 0);
    EXPECT_TRUE(Register(School(), failed).Applied);
    // The value rs is the number of rows deleted; the same deletion was refused twice above and
    // left the row in place.
    EXPECT_EQ(Open(School(), "open_hk_ks_bkxx", Registration(School(), 7, registered)).Value(0, "rs").toInt(), 1);
}

// A school's make-up papers cover its candidates of the subject (10 in 历史), as the order page
// checks, more packs than they need passing; the county's reserve has no such rule.
TEST_F(ExamMakeupTest, ASchoolsMakeupPapersCoverItsCandidates)
{
    const QString guid = Text("SELECT GUID_ID FROM HK_BK_SJYD WHERE HKXXDM = '470123' AND XKM = '050'");
    // A bag holds 30 papers and the school has 10 candidates: 0 bags give 0 papers and are
    // refused, 1 bag gives 30 and is enough, and 40 bags are accepted because there is no upper
    // limit at that size.
    const struct {
        int Bags; // of 30
        const char* Refused; // nullptr: stored
    } cases[] = {{0, "预定的试卷数必须大于考生人数！"}, {1, nullptr}, {40, nullptr}};
    for (const auto& c : cases) {
        // Clears what the previous case stored along with the other quantities, so that each case
        // is judged on its own number of bags.
        Db().Exec("UPDATE HK_BK_SJYD SET SJ_DD = NULL, SJ_XD = NULL, SJ_BY = NULL WHERE GUID_ID = ?", {guid});
        const TRowOutcome out = ChangeOrder(School(), guid, kFirstCode, c.Bags);
        EXPECT_EQ(out.Message, c.Refused ? U(c.Refused) : QString()) << c.Bags;
        EXPECT_EQ(out.Applied, c.Refused == nullptr);
    }
}

// A make-up order holds what its subject orders, as the order page opens its edits: 历史 orders
// papers, no listening tapes, dongles or discs.
TEST_F(ExamMakeupTest, AMakeupOrderHoldsOnlyTheQuantitiesItsSubjectOrders)
{
    const QString guid = Text("SELECT GUID_ID FROM HK_BK_SJYD WHERE HKXXDM = '470123' AND XKM = '050'");
    // Zero is accepted for a quantity the subject does not order, since it orders nothing, while 1
    // is refused. A negative number has its own message, even for a quantity that 历史 could not
    // order anyway.
    const struct {
        const char *Field, *Value;
        const char* Refused; // nullptr: stored
    } cases[] = {{"TL", "1", "历史不能预定英语听力磁带"}, {"GP", "2", "历史不能预定信息技术光盘"}, {"BMG", "-1", "信息技术保密狗的数量不能为负数"}, {"TL", "0", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + "=" + c.Value);
        const TRowOutcome out = ModifyRow(School(), "hk_bk_sjyd", {{"GUID_ID", guid}, {"HKXXDM", kFirstCode}, {c.Field, QVariant()}},
                                          {{c.Field, QLatin1String(c.Value)}});
        EXPECT_EQ(out.Message, c.Refused ? U(c.Refused) : QString());
        EXPECT_EQ(out.Applied, c.Refused == nullptr);
    }
}

TEST_F(ExamMakeupTest, DeletionKeepsToTheCallersExamSchoolSubjectAndTerm)
{
    const QString registered = Text("SELECT KH FROM HK_KS_BKXX WHERE XKM = '050' ORDER BY KH LIMIT 1");
    // Another subject, another school's code, an earlier term: nothing goes.
    const QString earlier = Text("SELECT MAX(KH) FROM HK_KS_BKXX WHERE XKM = '050'");
    // Moves one registration to an earlier term behind the server's back; deleting it by number
    // and subject must then find no row.
    Db().Exec("UPDATE HK_KS_BKXX SET XN = '2023/2024' WHERE KH = ? AND XKM = '050'", {earlier});
    // A wrong subject or term is answered with 0 deleted rows, while another school's code,
    // another region or a closed period is refused with a message. Callers have to handle both.
    EXPECT_EQ(Open(School(), "open_hk_ks_bkxx", Registration(School(), 7, registered, "060")).Value(0, "rs").toInt(), 0);
    EXPECT_EQ(Open(School(), "open_hk_ks_bkxx", Registration(School(), 7, earlier)).Value(0, "rs").toInt(), 0);
    EXPECT_FALSE(Refusal(School(), "open_hk_ks_bkxx", Registration(School(), 7, registered, kHistory, kFirst, kExemptCode)).isEmpty());
    // The ten registrations in 050 and eight in 060 are all still there after the three attempts.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_BKXX"), 18);
    // Another user's identity or county region is refused.
    QVariantList forged = Registration(School(), 7, registered);
    // Index 3 is the region set by Head; the rest of the list is still the valid deletion that
    // succeeds two lines further on.
    forged[3] = QStringLiteral("470103");
    EXPECT_FALSE(Refusal(School(), "open_hk_ks_bkxx", forged).isEmpty());
    EXPECT_EQ(Open(School(), "open_hk_ks_bkxx", Registration(School(), 7, registered)).Value(0, "rs").toInt(), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'HK_KS_BKXX' AND CZLX = 'D'"), 2);
}

TEST_F(ExamMakeupTest, AbsencesAreOnlyOfTheSubjectsMakeupCandidatesOnce)
{
    const QString registered = Text("SELECT KH FROM HK_KS_BKXX WHERE XKM = '050' ORDER BY KH LIMIT 1");
    const QString notRegistered = Candidate("DD_050 = 'E'");
    // Sends a wrong term on purpose; the row must be stored under the make-up term, as with
    // registrations.
    const auto absence = [&](const QString& kh) {
        return SendRow(School(), "HK_BK_QKXX", ukInsert, {{"KH", kh}, {"XKM", kHistory}, {"XN", "2000/2001"}, {"XQ", U("下")}});
    };
    // The absence list takes no key, so the eighth value is cut off. The count before is kept
    // because the check below is on the growth by one.
    const int listed = Open(School(), "open_hk_bk_qkxx", Registration(School(), 2).mid(0, 7)).Count();
    EXPECT_TRUE(absence(registered).Applied);
    EXPECT_EQ(Text("SELECT XN || XQ FROM HK_BK_QKXX WHERE KH = ?", {registered}), U("2024/2025上"));
    // Unlike a repeated registration, which is quietly accepted, a repeated absence is refused
    // with a message.
    EXPECT_EQ(absence(registered).Message, U("考号为（%1）的考生已登记缺考").arg(registered));
    EXPECT_EQ(absence(notRegistered).Message, U("考号为(%1)的考生没有补考报名").arg(notRegistered));
    EXPECT_EQ(Open(School(), "open_hk_bk_qkxx", Registration(School(), 2).mid(0, 7)).Count(), listed + 1);
}

TEST_F(ExamMakeupTest, SitesStayFixedWhileTheSubjectIsSeatedAndASchoolSitsAtOneSite)
{
    const QString seated = U("该学科已编排了试场，不能再对考点设置进行修改.\r\n如果修改必须先清空试场信息!");
    // A valid site for a school that has none yet, so the first refusal can come from the seating
    // alone. The same row is tried again as a school and then stored by the bureau.
    const QVariantMap second{{"HKXXDM", kExemptCode}, {"KD", U("二中")}, {"KDBH", "02"}, {"XKM", kHistory}};
    EXPECT_EQ(SendRow(Bureau(), "HK_SC_BKKD", ukInsert, second).Message, seated);
    EXPECT_EQ(Refusal(Bureau(), "open_hk_bksc", Sites(13, kHistory, "01")), seated);
    EXPECT_EQ(Refusal(Bureau(), "open_hk_bksc", Sites(15)), seated);

    // Clearing the seating is what unlocks the sites, so it must come before the site changes
    // below.
    Open(Bureau(), "open_hk_bksc", Sites(3));
    EXPECT_TRUE(Open(Bureau(), "open_hk_bksc", Sites(1)).Rows.isEmpty());
    const QVariantMap again{{"HKXXDM", kFirstCode}, {"KD", U("二中")}, {"KDBH", "02"}, {"XKM", kHistory}};
    // The new site has another name and number, but the school already has a site for this
    // subject. The message names the school and then the site where it sits.
    EXPECT_EQ(SendRow(Bureau(), "HK_SC_BKKD", ukInsert, again).Message, U("示范县第一高级中学,已在示范县第一高级中学进行考试"));
    EXPECT_FALSE(SendRow(Bureau(), "HK_SC_BKKD", ukInsert, {{"HKXXDM", kExemptCode}, {"KDBH", "100"}, {"XKM", kHistory}}).Applied);
    // Same row as the next line, sent by a school: who sends it makes the difference.
    EXPECT_FALSE(SendRow(School(), "HK_SC_BKKD", ukInsert, second).Applied);
    EXPECT_TRUE(SendRow(Bureau(), "HK_SC_BKKD", ukInsert, second).Applied);
    EXPECT_EQ(Open(Bureau(), "open_hk_bksc", Sites(10)).Count(), 2);
    // Sites 01 and 02 are taken, so despite its name the column gives the next number to use.
    EXPECT_EQ(Open(Bureau(), "open_hk_bksc", Sites(14)).Value(0, "maxkdbh").toString(), QStringLiteral("03"));
    Open(Bureau(), "open_hk_bksc", Sites(15));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_SC_BKKD WHERE XKM = '050'"), 0);
}

TEST_F(ExamMakeupTest, AStoredSiteChangesOnlyInTheMakeupTermAndKeepsItsSchoolSubjectAndTerm)
{
    Open(Bureau(), "open_hk_bksc", Sites(3)); // 历史 unseated: its site may change
    // A site of an earlier term under the same subject, written straight to the table. It gives
    // the term rule a stored row to refuse.
    Db().Exec("INSERT INTO HK_SC_BKKD (HKXXDM, KD, KDBH, XKM, XN, XQ) VALUES (?, 'old', '01', '050', '2023/2024', ?)", {kExemptCode, U("上")});
    const QVariantMap stored{{"HKXXDM", kFirstCode}, {"KD", U("示范县第一高级中学")}, {"KDBH", "01"}, {"XKM", kHistory}, {"XN", kTerm}, {"XQ", U("上")}};
    QVariantMap earlier = stored;
    // Replaces the school, name and term of the copy and keeps its number, subject and half-year,
    // so the old values match the row inserted above.
    earlier.insert({{"HKXXDM", kExemptCode}, {"KD", "old"}, {"XN", "2023/2024"}});
    const QString fixed = U("考点的学校、科目和学期不能修改");
    const struct {
        const char* What;
        QVariantMap Old;
        QVariantMap Changes;
        QString Refusal; // empty: stored
    } cases[] = {
        // A school moved onto another school's key would escape the one-site rule.
        {"school", stored, {{"HKXXDM", kExemptCode}}, fixed},
        {"subject", stored, {{"XKM", "060"}}, fixed},
        {"term", stored, {{"XN", "2023/2024"}}, fixed},
        {"earlier term", earlier, {{"KD", "new"}}, U("只能修改本次补考的考点")},
        {"name cleared", stored, {{"KD", ""}}, U("考点名称不能为空")},
        {"renamed", stored, {{"KD", U("一中考点")}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TRowOutcome r = ModifyRow(Bureau(), "HK_SC_BKKD", c.Old, c.Changes);
        EXPECT_EQ(r.Applied, c.Refusal.isEmpty());
        EXPECT_EQ(r.Message, c.Refusal);
    }
    // Checks the table after all cases: just the rename has come through, and the earlier site
    // keeps its name. The inner query sorts by school so that the joined text has a fixed order.
    EXPECT_EQ(Text("SELECT GROUP_CONCAT(t, ',') FROM (SELECT HKXXDM || KD || XN AS t FROM HK_SC_BKKD WHERE XKM = '050' ORDER BY HKXXDM)"),
              U("470123一中考点2024/2025,470124old2023/2024"));
    // Deleting follows the same term rule as changing. The seating was cleared at the start, so it
    // cannot be the reason for this refusal.
    EXPECT_EQ(SendRow(Bureau(), "HK_SC_BKKD", ukDelete, earlier).Message, U("只能修改本次补考的考点"));
}

TEST_F(ExamMakeupTest, SeatingIsOneCallThatWritesAllSeatsOrNone)
{
    // A second site with a school of its own candidates.
    Db().Exec("UPDATE HK_KS_JBXX SET DD_050 = 'E' WHERE SUBSTR(KH, 3, 6) = '470124' AND CAST(SUBSTR(KH, 9, 4) AS INTEGER) <= 25");
    // The demo seating has to go first, or the second site would be refused.
    Open(Bureau(), "open_hk_bksc", Sites(3));
    for (const QVariantList& r : Db().Rows("SELECT KH FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470124' AND DD_050 = 'E'"))
        Db().Exec("INSERT INTO HK_KS_BKXX (KH, XKM, XN, XQ) VALUES (?, '050', '2024/2025', ?)", {r.value(0), U("上")});
    EXPECT_TRUE(SendRow(Bureau(), "HK_SC_BKKD", ukInsert, {{"HKXXDM", kExemptCode}, {"KD", U("二中")}, {"KDBH", "02"}, {"XKM", kHistory}}).Applied);
    // Counted instead of fixed, because the second school's share depends on the demo data. The
    // room checks below need a total from 41 to 70: ten in the first room, thirty in the second
    // and the rest in a third.
    const int candidates = Count("SELECT COUNT(*) FROM HK_KS_BKXX WHERE XKM = '050'");

    EXPECT_EQ(Open(Bureau(), "open_hk_bksc", Sites(16)).Value(0, "rs").toInt(), candidates);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM HK_KS_BKXX WHERE XKM = '050' AND SCBH IS NULL"), 0);
    // As many different room and seat pairs as candidates means that no two share a seat.
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT SCBH || ZWH) FROM HK_KS_BKXX WHERE XKM = '050'"), candidates);
    // Site 01's ten fill room 02001; site 02 opens 02002 and runs on into 02003.
    EXPECT_EQ(Text("SELECT GROUP_CONCAT(SCBH || ':' || N, ',') FROM (SELECT SCBH, COUNT(*) AS N FROM HK_KS_BKXX WHERE XKM = '050' GROUP BY SCBH ORDER BY SCBH)"),
              QStringLiteral("02001:10,02002:30,02003:") + QString::number(candidates - 40));
    // One row per room, not per candidate.
    EXPECT_EQ(Open(Bureau(), "open_hk_bksc", Sites(1)).Count(), 3);
    // Rooms 001 to 003 are in use, so this is the next number, given without the 02 that the
    // stored room numbers start with.
    EXPECT_EQ(Open(Bureau(), "open_hk_bksc", Sites(5)).Value(0, "maxscbh").toString(), QStringLiteral("004"));
    const QList<QVariantList> before = Seats();

    // A failure at the second site keeps every old seat.
    Db().Exec(QStringLiteral("CREATE TRIGGER fail_second BEFORE UPDATE OF SCBH ON HK_KS_BKXX WHEN NEW.SCBH = '02003' "
                             "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // Room 02003 is reached at the second site only, so the trigger breaks the run at a seat
    // beyond the first site's. Everything the call had changed must be rolled back.
    EXPECT_FALSE(Refusal(Bureau(), "open_hk_bksc", Sites(16)).isEmpty());
    EXPECT_EQ(Seats(), before);
    // Removed so that the next refusal can come from the missing sites and not from the trigger.
    Db().Exec(QStringLiteral("DROP TRIGGER fail_second"));

    // Without sites nothing is removed.
    Db().Exec("DELETE FROM HK_SC_BKKD WHERE XKM = '050'");
    EXPECT_EQ(Refusal(Bureau(), "open_hk_bksc", Sites(16)), U("未设置考点，请先设置考点再排试场"));
    EXPECT_EQ(Seats(), before);
    // Schools seat nothing; nor does a forged region.
    EXPECT_FALSE(Refusal(School(), "open_hk_bksc", Head(School(), 16) + QVariantList{kHistory, QString(), QString(), QString()}).isEmpty());
}

// The county's reserve is held and listed under its exam region code, which need not be its
// county code, and only the county's bureau changes it.
TEST_F(ExamMakeupTest, TheCountysReserveIsHeldUnderItsExamRegionCode)
{
    // Differs from the demo county's code, so rows filed under the wrong one of the two codes show
    // up in the checks.
    const QString region = QStringLiteral("479901");
    Db().Exec("UPDATE MB_KVSX SET SXM2 = ? WHERE SXM = ?", {region, QLatin1String(demo::kCounty)});
    Db().Exec("UPDATE HK_BK_SJYD SET SJ_XD = 10 WHERE HKXXDM = '470123' AND XKM = '050'");
    // Drops the reserve stored under the county code, so the rows found below must have been made
    // anew under the region.
    Db().Exec("DELETE FROM HK_BK_SJYD WHERE HKXXDM = ?", {QLatin1String(demo::kCounty)});
    // Like Head, but with the exam region in the fourth place instead of the county code.
    const auto head = [&](const SessionContext& s, int op) { return QVariantList{op, s.UserKind, s.UserId, region}; };
    const auto orders = [&](int op) { return head(Bureau(), op) + QVariantList{QString(), QString()}; };

    // Its rows are made under the region as the page first opens.
    const Answer own = Open(Bureau(), "open_hk_bk_sjyd", orders(6));
    ASSERT_EQ(own.Count(), 2); // 历史 and 地理
    for (int i = 0; i < own.Count(); ++i)
        EXPECT_EQ(own.Value(i, "HKXXDM").toString(), region);
    // The schools' totals leave the reserve out.
    EXPECT_EQ(Open(Bureau(), "open_hk_bk_sjyd", orders(5)).Value(0, "SJXX").toInt(), 150);

    // The report's list: the schools, the county's reserve, the total; its rows carry the region.
    const QVariantList list = head(Bureau(), 6) + QVariantList{QString(), QString(), kHistory};
    const Answer shown = Open(Bureau(), "open_hk_bk_sb", list);
    ASSERT_EQ(shown.Count(), 3);
    EXPECT_EQ(shown.Value(1, "HKXXDM").toString(), region);
    EXPECT_EQ(shown.Value(1, "xxmc").toString(), U("县教育局"));
    EXPECT_EQ(shown.Value(2, "HKXXDM").toString(), QStringLiteral("sum"));
    // The school's 10, set above, is the whole sum, as the newly made reserve adds nothing to it.
    EXPECT_EQ(shown.Value(2, "SJ_XD").toInt(), 10);
    // Operation 7 returns the school and the reserve without the total row, hence two rows where
    // operation 6 gave three.
    const Answer sent = Open(Bureau(), "open_hk_bk_sb", head(Bureau(), 7) + QVariantList{QString(), QString(), kHistory});
    ASSERT_EQ(sent.Count(), 2);
    EXPECT_EQ(sent.Value(1, "HKXXDM").toString(), region);
    EXPECT_EQ(sent.Value(1, "HKSXM").toString(), region);

    const QString guid = Text("SELECT GUID_ID FROM HK_BK_SJYD WHERE HKXXDM = ? AND XKM = '050'", {region});
    // The school sends exactly the change that the bureau sends next, so the refusal is due to the
    // sender and not to the quantity.
    EXPECT_FALSE(ChangeOrder(School(), guid, region, 3).Applied);
    const TRowOutcome bureau = ChangeOrder(Bureau(), guid, region, 3);
    EXPECT_TRUE(bureau.Applied) << bureau.Message.toStdString();
    EXPECT_EQ(Count("SELECT SJ_DD FROM HK_BK_SJYD WHERE GUID_ID = ?", {guid}), 3);
}

// A school's registrations come with the site the county gave that school for the subject (its
// room labels name it); another school's site or another subject's is never taken, and a subject
// without sites leaves the site empty.
TEST_F(ExamMakeupTest, ASchoolsRegistrationsCarryItsOwnSiteOfTheSubject)
{
    // A name of its own makes the site differ from the school's name, so the check below cannot
    // pass by showing the school instead.
    Db().Exec("UPDATE HK_SC_BKKD SET KD = ? WHERE XKM = '050' AND HKXXDM = ?", {U("城关考点"), kFirstCode});
    // Copies the term and entry columns from the one site that 050 has so far, so a single row is
    // added.
    Db().Exec("INSERT INTO HK_SC_BKKD (HKXXDM, KD, KDBH, XKM, XN, XQ, LRR, LRRQ, BS, ISSEND) "
              "SELECT ?, ?, '02', XKM, XN, XQ, LRR, LRRQ, BS, ISSEND FROM HK_SC_BKKD WHERE XKM = '050'",
              {kExemptCode, U("二中考点")});
    // By now 050 has two sites, so the school must be named here too, or two rows would be copied.
    Db().Exec("INSERT INTO HK_SC_BKKD (HKXXDM, KD, KDBH, XKM, XN, XQ, LRR, LRRQ, BS, ISSEND) "
              "SELECT HKXXDM, ?, '03', '101', XN, XQ, LRR, LRRQ, BS, ISSEND FROM HK_SC_BKKD WHERE XKM = '050' AND HKXXDM = ?",
              {U("信息考点"), kFirstCode});

    const Answer history = Open(School(), "open_hk_ks_bkxx", Registration(School(), 1));
    // The count matters as much as the names: a lookup of the site by school alone or by subject
    // alone would match two sites and return each candidate twice.
    ASSERT_EQ(history.Count(), 10);
    for (int r = 0; r < history.Count(); ++r)
        EXPECT_EQ(history.Value(r, "KD").toString(), U("城关考点")) << r;
    const Answer geography = Open(School(), "open_hk_ks_bkxx", Registration(School(), 1, QString(), QStringLiteral("060")));
    // Without rows the loop below would check nothing and pass.
    ASSERT_GT(geography.Count(), 0);
    for (int r = 0; r < geography.Count(); ++r)
        EXPECT_TRUE(geography.Value(r, "KD").toString().isEmpty()) << r;
}

} // namespace
} // namespace exam_makeup_tests
