// The main window's services on the server: password change, personal information, messages
// between users and the news board.
#include "server/tests/procs_fixture.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/LoginTokens.h"
#include "server/core/PasswordHash.h"
#include "server/procedures/shell/Shell.h"

#include <QDir>
#include <QUuid>

#include <minizip/unzip.h>

// Its own namespace: the test files of a binary are compiled together.
namespace shell_office_tests {

using namespace server;
using namespace server::test;

namespace {

// One procedure serves the whole message page and the operation number picks the action. As used
// below: 1 lists the outbox, 2 the inbox, 3 the unread messages, 4 the system messages; 11 reads,
// 12 shows who has read; 21 sends, 41 replies; 31 deletes the sender's copy, 32 the receiver's.
const QString kMsg = QStringLiteral("open_oa_msg");
// Also selected by operation number: 1 is the board, 11 the caller's unread message count, 21 the
// number of items of a unit, 22 one page of them.
const QString kNews = QStringLiteral("login_open_sys_news");

// Each helper takes the session to act as, so one test can play sender, receiver and outsider
// against the same database.
class OfficeTest : public ProcsTest {
protected:
    // The fifteen values of "open_oa_msg".
    static QVariantList Msg(const SessionContext& s, int op, const QString& guid, const QString& title = QStringLiteral("%"),
                            const QString& text = QString(), const QString& receiverIds = QString())
    {
        // Eleven values behind the four that Std puts in front. The procedure reads them by
        // position: guid second, title fourth, text fifth, receivers ninth. The address and the
        // sender's name ("impostor") are false on purpose, so a server that stored them would fail
        // the check against the session's own values.
        return Std(s, op, {QString(), guid, QStringLiteral("10.9.9.9"), title, text, QStringLiteral("冒名者"), QString(), QString(),
                           receiverIds, QString::fromUtf8(demo::kSchoolYear), QString::fromUtf8(demo::kTerm)});
    }
    Answer List(const SessionContext& s, int op) { return Open(s, kMsg, Msg(s, op, QString())); }
    // The tests compare this count with one taken earlier in the same test, not with a fixed
    // number, because the demo data may hold messages for the user already.
    int Unread(const SessionContext& s)
    {
        return Open(s, kNews, Std(s, 11, {QString(), QString(), QString(), QString(), QString(), -1}))
            .Value(0, QStringLiteral("MSG_COUNT"))
            .toInt();
    }
    // Gives the index of the first row whose field equals the value as text, or -1 when there is
    // none. The tests therefore read "at least 0" as present and "below 0" as absent.
    static int Find(const Answer& a, const QString& field, const QString& value)
    {
        for (int i = 0; i < a.Count(); ++i)
            if (a.Value(i, field).toString() == value)
                return i;
        return -1;
    }
};

TEST_F(OfficeTest, PasswordChangeChecksTheOldDigestOfTheSessionsAccount)
{
    // The change takes four values: login name, old digest, new digest and the new password
    // itself. The password travels along because length, blanks and likeness to the name cannot be
    // judged from a digest.
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString name = QLatin1String(demo::kSchool1User);
    const QString save = QStringLiteral("pub_save_password");
    const QString newDigest = LoginDigest(name, QStringLiteral("new-pass-7"));
    EnsureLoginTokenTable(Db());
    // Issued while the old password still holds, so the last check on it can show that the change
    // voids it.
    const QString token = IssueLoginToken(Db(), user.UserId);

    const QString oldDigest = LoginDigest(name, QStringLiteral("demo-pass"));
    // Each case breaks one rule and keeps the values before it valid, so its message points to
    // that rule. The lengths sit at the limit of eight: "abcdefg" has seven and fails on length,
    // eight blanks pass the length and fail as blanks. With the fourth value left out, the
    // password counts as empty.
    const struct {
        const char* What;
        QVariantList Values;
        QString Message;
    } refusals[] = {
        {"a wrong old password", {name, LoginDigest(name, QStringLiteral("wrong")), newDigest, QStringLiteral("new-pass-7")}, QStringLiteral("旧密码不正确!")},
        {"an empty new one", {name, oldDigest, LoginDigest(name, QString()), QString()}, QStringLiteral("密码不能为空")},
        {"three characters", {name, oldDigest, LoginDigest(name, QStringLiteral("abc")), QStringLiteral("abc")}, QStringLiteral("新密码至少需要8个字符!")},
        {"seven characters", {name, oldDigest, LoginDigest(name, QStringLiteral("abcdefg")), QStringLiteral("abcdefg")}, QStringLiteral("新密码至少需要8个字符!")},
        {"eight blanks", {name, oldDigest, LoginDigest(name, QStringLiteral("        ")), QStringLiteral("        ")}, QStringLiteral("密码不能全是空格")},
        {"a digest alone", {name, oldDigest, newDigest}, QStringLiteral("密码不能为空")},
        {"a password the digest is not of", {name, oldDigest, newDigest, QStringLiteral("other-pass-8")}, QStringLiteral("新密码不正确")},
    };
    // No refused case may touch the account. Had one changed the password, the old digest would no
    // longer fit, and both the later cases and the accepted change below would fail on it.
    for (const auto& r : refusals)
        EXPECT_EQ(Refusal(user, save, Std(user, 0, r.Values)), r.Message) << r.What;
    // The name sent names another account: the change still applies to the session's own.
    Exec(user, save, Std(user, 0, {QLatin1String(demo::kSchool1Admin), oldDigest, newDigest, QStringLiteral("new-pass-7")}));

    // Queries the table on every call, so the checks see what is stored after the change rather
    // than an earlier copy.
    const auto hash = [&](const char* login) {
        return Db().Scalar(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(login)}).toString();
    };
    // The stored value is salted, so it cannot be compared with a digest as text; both directions
    // go through the verifier: the new digest fits, the old one no longer does.
    EXPECT_TRUE(VerifyPasswordDigest(hash(demo::kSchool1User), newDigest));
    EXPECT_FALSE(VerifyPasswordDigest(hash(demo::kSchool1User), LoginDigest(name, QStringLiteral("demo-pass"))));
    EXPECT_NE(hash(demo::kSchool1User), newDigest); // salted hash, never the digest
    // The account named in the request keeps its demo password, which shows that the name sent
    // selects nothing.
    EXPECT_TRUE(VerifyPasswordDigest(hash(demo::kSchool1Admin), LoginDigest(QLatin1String(demo::kSchool1Admin), QStringLiteral("demo-pass"))));
    // A remember-token taken before the change does not sign in after it.
    EXPECT_TRUE(VerifyLoginToken(Db(), token).isEmpty());

    // The login name itself, in any case, is no password (a name of eight letters passes the length).
    const SessionContext bureau = Session(QLatin1String(demo::kBureauAdmin));
    const QString bureauName = QLatin1String(demo::kBureauAdmin);
    // The digest sent below is made from this same upper-case text, so digest and password agree
    // and the refusal can come from the likeness to the name alone.
    const QString upper = bureauName.toUpper();
    EXPECT_EQ(Refusal(bureau, save,
                      Std(bureau, 0, {bureauName, LoginDigest(bureauName, QStringLiteral("demo-pass")), LoginDigest(bureauName, upper), upper})),
              QStringLiteral("密码不能与用户名相同"));
}

// A password's characters beyond GBK count as themselves, not as "?": two passwords that differ
// only there are two passwords; a name and password GBK has keep the digest they always had.
TEST_F(OfficeTest, PasswordsThatDifferOnlyBeyondGbkAreTwoPasswords)
{
    // Pinned as a literal because stored hashes are verified against this digest: if it came out
    // differently for the same name and password, accounts saved earlier could no longer sign in.
    EXPECT_EQ(LoginDigest(QStringLiteral("张三Ab"), QStringLiteral("Pw-€中-2027x")), QStringLiteral("0b2d53def8bf01f8dd3934623bb44b00"));
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString name = QLatin1String(demo::kSchool1User);
    // Each of the two emoji takes two UTF-16 units in a QString, so the text has 3 + 4 + 6 = 13
    // units and clears the minimum of eight.
    const QString smiles = QStringLiteral("Pw-😀😀-2027x");
    Exec(user, QStringLiteral("pub_save_password"),
         Std(user, 0, {name, LoginDigest(name, QStringLiteral("demo-pass")), LoginDigest(name, smiles), smiles}));
    const QString hash =
        Db().Scalar(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_NM = ?"), {name}).toString();
    EXPECT_TRUE(VerifyPasswordDigest(hash, LoginDigest(name, smiles)));
    for (const QString& other : {QStringLiteral("Pw-😁😂-2027x"), QStringLiteral("Pw-?\?-2027x"), QStringLiteral("Pw-😀-2027x")})
        EXPECT_FALSE(VerifyPasswordDigest(hash, LoginDigest(name, other))) << other.toStdString();
}

TEST_F(OfficeTest, PersonalInformationOfTheSessionsAccount)
{
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    // The operation picks the part of the page: 1 the account, 2 its groups, 3 its classes, 4 its
    // grade-entry rights, 5 its school.
    const auto info = [&](int op) {
        return Open(teacher, QStringLiteral("login_info"),
                    Std(teacher, op, {QStringLiteral("2"), QString::fromUtf8(demo::kSchoolYear), QString::fromUtf8(demo::kTerm),
                                      QLatin1String(demo::kSchool1)}));
    };
    const Answer account = info(1);
    ASSERT_EQ(account.Count(), 1);
    EXPECT_EQ(account.Value(0, QStringLiteral("USER_NM")).toString(), QLatin1String(demo::kSchool1User));
    EXPECT_EQ(account.Value(0, QStringLiteral("USERLXSM")).toString(), QStringLiteral("学校用户"));
    EXPECT_GT(info(2).Count(), 0);  // groups
    const Answer classes = info(3);
    EXPECT_GT(classes.Count(), 0);
    EXPECT_FALSE(classes.Value(0, QStringLiteral("BJMC")).toString().isEmpty());
    EXPECT_EQ(info(5).Value(0, QStringLiteral("XXDM")).toString(), QLatin1String(demo::kSchool1));
    // Operation 9, sent without further values, must end in a refusal and not in an empty answer;
    // its wording is left open.
    EXPECT_FALSE(Refusal(teacher, QStringLiteral("login_info"), Std(teacher, 9, {})).isEmpty());
}

// The page shows what the account dialog stored: contact, staff number, subject and grade by
// name, the web-administrator flag as stored, and grade-entry rights by course and module name.
TEST_F(OfficeTest, PersonalInformationAnswersTheStoredAccountAndNames)
{
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    const QString school = QLatin1String(demo::kSchool1);
    // Subject code and name are taken from the school's own code table, so the test does not
    // depend on which subjects the demo data holds.
    const QString xkm = Db().Scalar(QStringLiteral("SELECT MIN(XKM) FROM MB_XK WHERE XXDM = ?"), {school}).toString();
    const QString course = Db().Scalar(QStringLiteral("SELECT XKSM FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {school, xkm}).toString();
    // An empty name would let the comparisons below pass on a blank field, so the test stops here.
    ASSERT_FALSE(course.isEmpty());
    // Written straight to the table after the session was made, so the answer has to come from the
    // stored row. Subject and grade go in as codes (XKM, NJM) and are expected back as names
    // (XKSM, NJSM).
    Db().Exec(QStringLiteral("UPDATE SYS_USER SET SJ = ?, EMAIL = ?, QQ = ?, MSN = ?, JSBH = ?, XKM = ?, NJM = ?, SFMASTER = ?, "
                             "USER_REMARK = ? WHERE USER_ID = ?"),
              {QStringLiteral("13900001111"), QStringLiteral("t@example.org"), QStringLiteral("12345"), QStringLiteral("t@msn"),
               QStringLiteral("T001"), xkm, QStringLiteral("11"), QStringLiteral("是"), QStringLiteral("班主任"), teacher.UserId});
    const auto info = [&](int op) {
        return Open(teacher, QStringLiteral("login_info"),
                    Std(teacher, op, {QStringLiteral("2"), QString::fromUtf8(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), school}));
    };
    const Answer account = info(1);
    ASSERT_EQ(account.Count(), 1);
    const QString grade = Db().Scalar(QStringLiteral("SELECT NJSM FROM MB_NJ WHERE NJM = '11'")).toString();
    const QList<QPair<const char*, QString>> expected{
        {"SJ", QStringLiteral("13900001111")}, {"EMAIL", QStringLiteral("t@example.org")}, {"QQ", QStringLiteral("12345")},
        {"MSN", QStringLiteral("t@msn")},      {"JSBH", QStringLiteral("T001")},           {"XKSM", course},
        {"NJSM", grade},                       {"SFMASTER", QStringLiteral("是")},          {"USER_REMARK", QStringLiteral("班主任")}};
    for (const auto& [field, value] : expected)
        EXPECT_EQ(account.Value(0, QLatin1String(field)).toString(), value) << field;

    // A grade-entry right over a course and over one of its modules: named, not coded.
    const QString bjbh = Db().Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ?"), {school}).toString();
    // The module needs a row with a name before a right can refer to it; the expected text further
    // down is built from this name.
    Db().Exec(QStringLiteral("INSERT INTO XX_KC_MK (GUID_ID, XXDM, XKM, MKM, MKSM, BS, ISSEND) VALUES (?, ?, ?, 'M9', ?, '0', '0')"),
              {QUuid::createUuid().toString(QUuid::WithoutBraces), school, xkm, QStringLiteral("测试模块")});
    // "*" stands for the whole course and is answered by the course name alone; "M9" is answered
    // as course, backslash, module name.
    for (const char* mkm : {"*", "M9"})
        Db().Exec(QStringLiteral("INSERT INTO SYS_RIGHT_CJ (GUID_ID, GROUP_USER_ID, SFUSER, BJBH, XKM, MKM) VALUES (?, ?, ?, ?, ?, ?)"),
                  {QUuid::createUuid().toString(QUuid::WithoutBraces), teacher.UserId, QStringLiteral("是"), bjbh, xkm, QLatin1String(mkm)});
    QStringList taught;
    const Answer rights = info(4);
    // The names are collected first and then searched, since the user may hold other rights and
    // the order of the rows is not part of the check.
    for (int i = 0; i < rights.Count(); ++i)
        taught << rights.Value(i, QStringLiteral("XKSM")).toString();
    EXPECT_TRUE(taught.contains(course)) << taught.join('|').toStdString();
    EXPECT_TRUE(taught.contains(course + QStringLiteral("\\测试模块"))) << taught.join('|').toStdString();
}

TEST_F(OfficeTest, MessageToTwoUsersReadRepliedAndDeleted)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauUser));
    const SessionContext one = Session(QLatin1String(demo::kSchool1User));
    const SessionContext two = Session(QLatin1String(demo::kSchool2User));
    // Baseline for the counter: it must stand one higher after the sending and return to this
    // value after the reading.
    const int before = Unread(one);
    // The sender chooses the id of the message, and that is how the server can tell a repeated
    // request from a new message.
    const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    EXPECT_EQ(Refusal(bureau, kMsg, Msg(bureau, 21, guid, QStringLiteral("会议通知"), QStringLiteral("周一开会"))),
              QStringLiteral("请选择收信人"));
    // An unknown receiver refuses the whole list: nothing is created.
    EXPECT_FALSE(Refusal(bureau, kMsg, Msg(bureau, 21, guid, QStringLiteral("会议通知"), QStringLiteral("周一开会"),
                                             one.UserId + QStringLiteral(",NO-SUCH-USER")))
                     .isEmpty());
    // The valid receiver stood first in the list, so a server that inserted while checking would
    // have left a message behind.
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM OA_MSG WHERE MSG_GUID = ?"), {guid}).toInt(), 0);

    const QString both = one.UserId + u',' + two.UserId;
    Open(bureau, kMsg, Msg(bureau, 21, guid, QStringLiteral("会议通知"), QStringLiteral("周一开会"), both));
    Open(bureau, kMsg, Msg(bureau, 21, guid, QStringLiteral("会议通知"), QStringLiteral("周一开会"), both)); // a retry adds nothing
    // Two receivers give two rows; a retry treated as a new sending would have given four.
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM OA_MSG_USER WHERE MSG_GUID = ?"), {guid}).toInt(), 2);
    // Sender's name and address are the server's, not the request's.
    const auto stored = Db().Rows(QStringLiteral("SELECT Sender, SEND_IP FROM OA_MSG WHERE MSG_GUID = ?"), {guid});
    // The columns follow the SELECT: 0 is the sender's name, 1 the address.
    EXPECT_EQ(stored[0][0].toString(), bureau.FullName);
    EXPECT_EQ(stored[0][1].toString(), bureau.PeerAddress);

    const Answer outbox = List(bureau, 1);
    const int sent = Find(outbox, QStringLiteral("MSG_GUID"), guid);
    ASSERT_GE(sent, 0);
    EXPECT_EQ(outbox.Value(sent, QStringLiteral("COUNT_SEND")).toInt(), 2);
    EXPECT_EQ(outbox.Value(sent, QStringLiteral("COUNT_READ")).toInt(), 0);
    // One more, not two: the repeated sending must not count twice for the receiver either.
    EXPECT_EQ(Unread(one), before + 1);
    EXPECT_GE(Find(List(one, 3), QStringLiteral("MSG_GUID"), guid), 0);

    // Reading it: the counter drops, the sender sees who read it.
    const Answer read = Open(one, kMsg, Msg(one, 11, guid));
    EXPECT_EQ(read.Value(0, QStringLiteral("CONTENT")).toString(), QStringLiteral("周一开会"));
    EXPECT_EQ(read.Value(0, QStringLiteral("USER_ID")).toString(), bureau.UserId);
    EXPECT_EQ(Unread(one), before);
    EXPECT_LT(Find(List(one, 3), QStringLiteral("MSG_GUID"), guid), 0);
    const Answer details = Open(bureau, kMsg, Msg(bureau, 12, guid));
    EXPECT_EQ(details.Count(), 2);
    // Both searches must stop at the same row: the first one marked as read is that of the user
    // who opened the message.
    EXPECT_EQ(Find(details, QStringLiteral("SFREAD"), QStringLiteral("是")), Find(details, QStringLiteral("RECEIVER"), one.FullName));

    // A reply goes to the sender whatever receiver the request names.
    const int bureauBefore = Unread(bureau);
    // Built by hand in the order that Msg uses. The ninth value names the second school's user,
    // yet the next check expects the reply in the unread count of the original sender.
    Open(one, kMsg, Std(one, 41, {QString(), guid, QString(), QStringLiteral("回复: 会议通知"), QStringLiteral("收到"), QString(),
                                  QString(), QString(), two.UserId, QString(), QString()}));
    EXPECT_EQ(Unread(bureau), bureauBefore + 1);
    // The list is loaded twice, once to find the index and once to read the row; nothing changes
    // in between, so the index fits both. The message was read before, so it is looked up in the
    // inbox and not among the unread ones.
    EXPECT_EQ(List(one, 2).Value(Find(List(one, 2), QStringLiteral("MSG_GUID"), guid), QStringLiteral("SFREPLY")).toString(),
              QStringLiteral("是"));

    // Deleting: each side only its own copy.
    Open(one, kMsg, Msg(one, 32, guid));
    EXPECT_LT(Find(List(one, 2), QStringLiteral("MSG_GUID"), guid), 0);
    // The other receiver's copy outlives the first one's deletion; the sender's own deletion comes
    // after it and is checked on the outbox.
    EXPECT_GE(Find(List(two, 2), QStringLiteral("MSG_GUID"), guid), 0);
    Open(bureau, kMsg, Msg(bureau, 31, guid));
    EXPECT_LT(Find(List(bureau, 1), QStringLiteral("MSG_GUID"), guid), 0);
}

TEST_F(OfficeTest, OnlySenderAndReceiversReachAMessage)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauUser));
    const SessionContext one = Session(QLatin1String(demo::kSchool1User));
    const SessionContext stranger = Session(QLatin1String(demo::kSchool2Admin));
    const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Open(bureau, kMsg, Msg(bureau, 21, guid, QStringLiteral("私信"), QStringLiteral("内容"), one.UserId));

    const QString refused = QStringLiteral("您无权查看或处理该消息");
    // The outsider names itself as receiver and fills in title and text, so neither naming oneself
    // nor a missing value can explain the answer: the same refusal must come for every operation.
    for (int op : {11, 12, 31, 32, 41, 22})
        EXPECT_EQ(Refusal(stranger, kMsg, Msg(stranger, op, guid, QStringLiteral("t"), QStringLiteral("x"), stranger.UserId)), refused)
            << op;
    EXPECT_EQ(Refusal(one, kMsg, Msg(one, 12, guid)), refused);   // read details: the sender's
    EXPECT_EQ(Refusal(one, kMsg, Msg(one, 31, guid)), refused);   // outbox delete: the sender's
    // Replying belongs to the receivers, and the sender is not one of them here.
    EXPECT_EQ(Refusal(bureau, kMsg, Msg(bureau, 41, guid, QStringLiteral("t"), QStringLiteral("x"))), refused);
    // Another sender cannot take over an existing message's id.
    EXPECT_EQ(Refusal(stranger, kMsg, Msg(stranger, 21, guid, QStringLiteral("t"), QStringLiteral("x"), stranger.UserId)), refused);
    // System messages are not answered.
    const Answer system = List(one, 4);
    // Without a system message the next check would send an empty id and test something else.
    ASSERT_GT(system.Count(), 0);
    // This user can list the message, so the refusal names its kind instead of a lack of rights.
    EXPECT_EQ(Refusal(one, kMsg, Msg(one, 41, system.Value(0, QStringLiteral("MSG_GUID")).toString(), QStringLiteral("t"), QStringLiteral("x"))),
              QStringLiteral("系统消息不能回复"));
}

TEST_F(OfficeTest, NewsBoardUnitsAndPages)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    // Of the six values after Std, the third is the unit and the last the page; the board itself
    // is asked for with page -1 and no unit.
    const auto news = [&](int op, const QString& unit, int page) {
        return Open(user, kNews, Std(user, op, {QString(), QString(), unit, QString(), QString(), page}));
    };
    const Answer board = news(1, QString(), -1);
    QMap<int, int> perUnit;
    // A missing key starts at 0, so the map ends up with the number of board items of each unit.
    for (int i = 0; i < board.Count(); ++i)
        ++perUnit[board.Value(i, QStringLiteral("XWDWM")).toInt()];
    EXPECT_EQ(perUnit.value(2), 8);
    EXPECT_EQ(perUnit.value(5), 3);

    EXPECT_EQ(news(21, QStringLiteral("2"), 1).Rows[0][0].toInt(), 45);
    // Pages hold 20 items and count from 1: 45 items make two full pages and a third with 45 - 40
    // = 5.
    EXPECT_EQ(news(22, QStringLiteral("2"), 1).Count(), 20);
    EXPECT_EQ(news(22, QStringLiteral("2"), 3).Count(), 5);
    // A unit without news is a valid question with an empty answer, whereas the next line's unit
    // is not a number and must be refused.
    EXPECT_EQ(news(22, QStringLiteral("9"), 1).Count(), 0);
    EXPECT_FALSE(Refusal(user, kNews, Std(user, 22, {QString(), QString(), QStringLiteral("1 OR 1=1"), QString(), QString(), 1})).isEmpty());
}

// Each county's server holds its own board: the bureau's notices and its schools' news name that
// county, never the other demo county.
TEST(OfficeNewsBoards, EachDemoCountysBoardCarriesItsOwnNews)
{
    // Own is the start expected of each publisher's name, Other the county name that no title may
    // contain, SchoolItems the number of items under unit 5.
    const struct {
        const char* County;
        const char* Own;
        const char* Other;
        int SchoolItems;
    } counties[] = {{demo::kCounty, "示范县", "南湖区", 3}, {demo::kNeighbourCounty, "南湖区", "示范县", 2}};
    for (const auto& c : counties) {
        SCOPED_TRACE(c.County);
        // Each round sets up its own county server, and the session is made from that server's
        // database, so nothing carries over from one county to the next.
        CountyServer county(QLatin1String(c.County));
        const SessionContext user = DemoSession(*county.Db, QLatin1String(demo::kSchool1Admin));
        // This test has no fixture and so no Std: operation, user kind, user id and county are
        // written out in front of the same six values.
        const Answer board = county.Open(user, kNews, QVariantList{1, user.UserKind, user.UserId, user.SXM, QString(), QString(), QString(), QString(), QString(), -1});
        // On an empty board the loop would check no publisher or title at all.
        ASSERT_GT(board.Count(), 0);
        int schoolItems = 0;
        for (int i = 0; i < board.Count(); ++i) {
            const QString publisher = board.Value(i, QStringLiteral("XXMC")).toString();
            EXPECT_TRUE(publisher.startsWith(QString::fromUtf8(c.Own))) << publisher.toStdString();
            EXPECT_FALSE(board.Value(i, QStringLiteral("TITLE")).toString().contains(QString::fromUtf8(c.Other)));
            // The comparison adds 1 for an item of unit 5 and 0 for any other.
            schoolItems += board.Value(i, QStringLiteral("XWDWM")).toInt() == 5;
        }
        EXPECT_EQ(schoolItems, c.SchoolItems) << "only schools the county has";
    }
}

TEST(OfficeDemoFiles, ArchiveAndAttachmentsWrittenOnce)
{
    QTemporaryDir dir;
    procs::WriteOfficeDemoFiles(dir.path());
    const QString archive = dir.filePath(QStringLiteral("Docs/news.zip"));
    unzFile zip = unzOpen64(QFile::encodeName(archive).constData());
    // The calls that follow need an open archive, so a failed opening ends the test here.
    ASSERT_NE(zip, nullptr);
    QStringList names;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[256];
        // The null pointers and zero sizes skip the entry's details, extra field and comment.
        // minizip ends the name with a zero byte only if it is shorter than the buffer, which the
        // names expected here are by far.
        unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        names << QString::fromUtf8(name);
    }
    unzClose(zip);
    // Compared as an ordered list, so the order of the entries in the archive counts as well as
    // their names.
    EXPECT_EQ(names, (QStringList{"news.html", "newsm.html", "newsd.html"}));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("News"))).entryList(QDir::Files).size(), 2);

    // An archive the administrator replaced is kept.
    QFile f(archive);
    // Opening with WriteOnly cuts the file to nothing first, so afterwards it holds exactly the
    // three bytes of "own".
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("own");
    f.close();
    procs::WriteOfficeDemoFiles(dir.path());
    // Still three bytes after the second call; a rewritten archive with its three entries would be
    // larger.
    EXPECT_EQ(QFileInfo(archive).size(), 3);
}

} // namespace

} // namespace shell_office_tests
