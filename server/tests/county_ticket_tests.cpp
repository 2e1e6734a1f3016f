// Two county servers side by side, in-process over two SQLite files: 470102 signs delegation
// tickets for its users, 470103 trusts its key and lets them read its schools and classes, and
// refuses every ticket that is forged, foreign, stale, spent or misaddressed, and every call a
// ticket does not cover.
#include "server/host/DelegationTicket.h"
#include "server/host/ServerRuntime.h"
#include "server/host/SigningKey.h"
#include "server/tests/ServerConnection.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/SessionStore.h"
#include "platform/remoting/ServiceProxies.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/rights/Rights.h"
#include "testdata/DemoCounty.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Its own namespace: the test files of a binary are compiled together.
namespace county_ticket_tests {

using namespace server;
using namespace remoting;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");
const QString kPassword = testdata::DemoPassword();
const QString kHome = QLatin1String(demo::kCounty);
const QString kOther = QLatin1String(demo::kNeighbourCounty);

// Gives each county its own subdirectory, so the two databases never share a file, and returns a
// runtime that is already started. The directory has to exist before the copy, and the copy has to
// be in place before the runtime starts.
std::unique_ptr<ServerRuntime> StartCounty(const QTemporaryDir& dir, const QString& county)
{
    // The tests' copy of the county: --demo finds it filled and hashes no password.
    QDir().mkpath(dir.filePath(county));
    testdata::CopyDemoCounty(dir.filePath(county) + QStringLiteral("/county.db"), county);
    auto runtime = std::make_unique<ServerRuntime>(demoCountyOptions(dir.filePath(county), county, kLocal, 0, kPassword));
    runtime->start();
    return runtime;
}

using servertest::Connection;

// The two servers are started once and shared by the whole suite, while the connections are made
// anew for each test. Whatever a test writes to a county's database is still there for the tests
// after it, so a test that changes trust has to undo it.
class CountyTickets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_home = StartCounty(*s_dir, kHome).release();
        s_other = StartCounty(*s_dir, kOther).release();
        // Trust is set up in one direction only: the neighbour knows the home key, the home server
        // does not know the neighbour's. The admission test depends on this for its first refusal.
        TrustCounty(s_other->db(), kHome, s_home->ticketKey());
    }
    // The runtimes go before the directory, because their database files lie in it.
    static void TearDownTestSuite()
    {
        delete s_other;
        delete s_home;
        delete s_dir;
    }

    // Signs in at home only. The connection to the other server has no identity until a test logs
    // in on it, by ticket or by password.
    void SetUp() override
    {
        home = std::make_unique<Connection>(*s_home);
        other = std::make_unique<Connection>(*s_other);
        home->SignIn(demo::kBureauUser);
        SessionContext user;
        // The login answer is read by position throughout the fixture: 0 is the user id, 2 the
        // user kind and 10 the XXDM value.
        user.UserId = home->items.value(0);
        user.UserKind = home->items.value(2);
        user.SXM = kHome;
        user.XXDM = home->items.value(10);
        const QSet<int> held = rights::EffectiveFunctions(s_home->db(), user);
        // An empty set would make the next line dereference end(). A fatal failure here also keeps
        // the test body from running.
        ASSERT_FALSE(held.isEmpty());
        // A QSet has no fixed order, so the smallest number is taken to get the same function on
        // every run. Later tests count on it being a function other than the query function 610.
        function = *std::min_element(held.begin(), held.end());
    }

    // The index loader's parameters as the client sends them, with the signed-in identity.
    ValueList LevelParams(int kind, int node, const QStringList& codes) const
    {
        // Positions are fixed: 0 the kind, 1 to 3 the identity, 4 the XXDM, 5 the function, 6 and
        // 7 year and term, then the codes from 8 on and one closing empty value. With two codes
        // the list has 8 + 2 + 1 = 11 values.
        ValueList p{Value(qint32(kind)), Value(home->items.value(0)), Value(home->items.value(2)), Value(kHome),
                    Value(home->items.value(10)), Value(qint32(node)), Value(QString::fromUtf8(demo::kSchoolYear)),
                    Value(QString::fromUtf8(demo::kTerm))};
        for (const QString& c : codes)
            p.append(Value(c));
        p.append(Value(QString()));
        return p;
    }
    // Takes the second column of every row and keeps the packet's row order, so comparisons with a
    // literal list check the order too.
    QStringList Names(const QByteArray& packet) const
    {
        TClientDataSet ds;
        ds.SetData(packet);
        QStringList names;
        for (ds.First(); !ds.Eof(); ds.Next())
            names.append(ds.Fields(1)->AsString());
        return names;
    }
    // Needs a session on the other server first. The request goes out under the fixture's
    // function, so it is answered only when the ticket was issued for that same function.
    QStringList OtherSchools(int kind = 355)
    {
        return Names(DBService(*other->channel)
                         .OpenMidasProc(QStringLiteral("pub_open_data_third"), Value(LevelParams(kind, function, {kOther, kOther}))));
    }
    // The home server signs for whoever is signed in on the home connection at that moment, so a
    // test that changes user must do so before asking for a ticket.
    QString Ticket(const QString& target = kOther) { return home->Login().IssueDelegationTicket(target, function); }
    // The claims of a ticket for the current user, for tests that sign one themselves with
    // SignTicket. The expiry is left at its default; the two cases about time set it.
    DelegationTicket Claims() const
    {
        DelegationTicket t;
        t.UserId = home->items.value(0);
        t.LoginName = QLatin1String(demo::kBureauUser);
        t.UserKind = home->items.value(2);
        t.XXDM = home->items.value(10);
        t.HomeCounty = kHome;
        t.TargetCounty = kOther;
        t.Function = function;
        return t;
    }

    // A procedure's leading parameters: op and the signed-in identity.
    ValueList Head(int op) const
    {
        // Here the user kind comes before the user id, the reverse of LevelParams. The county
        // stays the home county even for calls to the other server, since that is the delegated
        // identity the session there carries.
        return ValueList{Value(qint32(op)), Value(home->items.value(2)), Value(home->items.value(0)), Value(kHome)};
    }
    // Every field is read as text, so tests compare counts with QString::number or convert them
    // back.
    static QList<QStringList> Rows(const QByteArray& packet)
    {
        TClientDataSet ds;
        ds.SetData(packet);
        QList<QStringList> all;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList r;
            for (int i = 0; i < ds.FieldCount(); ++i)
                r.append(ds.Fields(i)->AsString());
            all.append(r);
        }
        return all;
    }
    // Runs under whichever login was made last on the other connection.
    QList<QStringList> CallThere(const char* proc, const ValueList& params)
    {
        return Rows(DBService(*other->channel).OpenMidasProc(QLatin1String(proc), Value(params)));
    }
    // user signs in at home and, with a ticket for node, at the other county's server.
    void SignInThere(const char* user, int node)
    {
        // The home login has to come first: the ticket is issued to that session's user, and Head
        // reads the identity from the items this login leaves. The user must hold the function
        // named by node at home, or no ticket is issued.
        home->SignIn(user);
        other->Login().ServerLoginTicket(QStringLiteral("2"), home->Login().IssueDelegationTicket(kOther, node),
                                         QStringLiteral("pc"));
    }

    // Raw pointers, since the suite's set-up and tear-down own these objects and fix the order in
    // which they are destroyed.
    static QTemporaryDir* s_dir;
    static ServerRuntime* s_home;
    static ServerRuntime* s_other;
    // Connections belong to the single test and are gone before the suite deletes the servers they
    // refer to.
    std::unique_ptr<Connection> home;
    std::unique_ptr<Connection> other;
    int function = 0;
};

QTemporaryDir* CountyTickets::s_dir = nullptr;
ServerRuntime* CountyTickets::s_home = nullptr;
ServerRuntime* CountyTickets::s_other = nullptr;

TEST_F(CountyTickets, ATicketOpensTheOtherCountysSchoolsAndGraduatingClasses)
{
    const QStringList answer = other->Login().ServerLoginTicket(QStringLiteral("2"), Ticket(), QStringLiteral("pc"));
    // The delegated identity, with the other server's term; no shared account in items 30/31.
    EXPECT_EQ(answer.value(0), home->items.value(0));
    EXPECT_EQ(answer.value(7), kHome);
    EXPECT_TRUE(answer.value(30).isEmpty() && answer.value(31).isEmpty());
    EXPECT_TRUE(home->items.value(30).isEmpty() && home->items.value(31).isEmpty());
    // The session there ends with its ticket, however busy it is kept, and within the minute a
    // client reuses it: a password changed at home meanwhile is not heard of there.
    int life = -1;
    // The login answer's item 34 is matched with the guid kept in each session. When no session
    // matches, life stays at -1 and the check for a positive value fails, so a missing session
    // cannot pass for a short-lived one.
    for (const remoting::Session& session : s_other->sessions().snapshot())
        if (session.extra.value(QStringLiteral("guid")).toString() == answer.value(34))
            life = session.maxLifeSeconds;
    EXPECT_GT(life, 0);
    EXPECT_LE(life, kTicketSessionSeconds);

    EXPECT_EQ(OtherSchools(355), QStringList{QString::fromUtf8(demo::kNeighbourSchool1Name)});
    EXPECT_EQ(OtherSchools(356).size(), 1);
    // Kind 439 takes a third code, the school whose classes are wanted.
    const QStringList classes = Names(DBService(*other->channel)
                                          .OpenMidasProc(QStringLiteral("pub_open_data_fourth"),
                                                         Value(LevelParams(439, function,
                                                                           {kOther, kOther, QLatin1String(demo::kNeighbourSchool1)}))));
    EXPECT_EQ(classes, (QStringList{QStringLiteral("六年级(1)班"), QStringLiteral("六年级(2)班")}));
    // The county check and the identity-card count answer too; the count is this county's only.
    EXPECT_TRUE(DBService(*other->channel)
                    .ExecMidasProc(QStringLiteral("pub_return_check_sxm"),
                                   Value(ValueList{Value(kOther), Value(QStringLiteral("2")), Value(QString::fromUtf8(demo::kSchoolYear)),
                                                   Value(QString::fromUtf8(demo::kTerm))}))
                    .has_value());
    // One existing number is picked from each database. Asking the other server for both shows
    // that it counts its own students and does not look into the home county.
    const QString homeNumber = s_home->db().Scalar(QStringLiteral("SELECT MIN(SFZ) FROM XS_JBXX")).toString();
    const QString otherNumber = s_other->db().Scalar(QStringLiteral("SELECT MIN(SFZ) FROM XS_JBXX")).toString();
    // The count is the second item of the answer and comes as text.
    const auto count = [&](const QString& number) {
        return DBService(*other->channel)
            .ExecMidasProc(QStringLiteral("pub_return_sfz_count"), Value(ValueList{Value(QString()), Value(number)}))
            ->value(1);
    };
    EXPECT_EQ(count(otherNumber), QStringLiteral("1"));
    EXPECT_EQ(count(homeNumber), QStringLiteral("0"));
}

TEST_F(CountyTickets, ForgedForeignStaleSpentOrMisaddressedTicketsAreRefused)
{
    QTemporaryDir keys;
    // A valid key pair that the other server was never told about, so a ticket signed with it is
    // well formed and fails on its signature alone.
    const SigningKey stranger(keys.filePath(QStringLiteral("k")), QStringLiteral("key"));
    DelegationTicket expired = Claims();
    // Only the expiry is moved, five seconds into the past here and an hour ahead below. Both
    // tickets are signed with the trusted key, so the refusal can only come from the time checks.
    expired.Expires = QDateTime::currentSecsSinceEpoch() - 5;
    DelegationTicket farAhead = Claims();
    farAhead.Expires = QDateTime::currentSecsSinceEpoch() + 3600;
    DelegationTicket untrusted = Claims();
    // The signature is made with the real home key; only the county named as issuer has no trusted
    // key on the other server.
    untrusted.HomeCounty = QStringLiteral("470104");

    QString forged = Ticket();
    const qsizetype dot = forged.indexOf(QLatin1Char('.'));
    // Swapping between A and B guarantees that the character really changes. It is taken near the
    // start of the signature because the last character of a base64 text can hold unused bits, and
    // changing those may leave the decoded bytes the same.
    forged[dot + 3] = forged[dot + 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QString tampered = Ticket(); // the payload altered after signing: another function
    {
        // The part before the dot is the payload in URL-safe base64, the part from the dot on is
        // the signature.
        const qsizetype cut = tampered.indexOf(QLatin1Char('.'));
        QByteArray payload = QByteArray::fromBase64(tampered.left(cut).toLatin1(), QByteArray::Base64UrlEncoding);
        // The payload writes a field as a newline, its length, a colon and its text, so a function
        // 610 would stand as 3:610 and becomes 1:0. The length is changed along with the value so
        // that the payload stays well formed and only the signature can give it away.
        payload.replace("\n" + QByteArray::number(QByteArray::number(function).size()) + ':' + QByteArray::number(function),
                        "\n1:0");
        // Encoded again with the same alphabet and without padding, then joined to the untouched
        // signature, dot included.
        tampered = QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
                   + tampered.mid(cut);
    }

    // Each reason is a fragment of the expected message. Checking the text and not just the
    // refusal shows which rule stopped the ticket.
    const struct {
        const char* what;
        QString ticket;
        const char* reason;
    } cases[] = {
        {"signature altered", forged, "签名不正确"},
        {"payload altered", tampered, "签名不正确"},
        {"signed by another key", SignTicket(Claims(), stranger), "签名不正确"},
        {"home county not trusted", SignTicket(untrusted, s_home->ticketSigner()), "不信任县区470104"},
        {"expired", SignTicket(expired, s_home->ticketSigner()), "已过期"},
        {"valid for too long", SignTicket(farAhead, s_home->ticketSigner()), "有效期过长"},
        {"addressed to a third county", Ticket(QStringLiteral("470104")), "发给县区470104"},
        {"not a ticket", QStringLiteral("abc"), "格式不正确"},
    };
    for (const auto& c : cases) {
        const QString refusal = other->Refusal(
            [&] { other->Login().ServerLoginTicket(QStringLiteral("2"), c.ticket, QStringLiteral("pc")); });
        EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.reason))) << c.what << ": " << refusal.toStdString();
    }

    // A ticket is spent on its first use.
    const QString once = Ticket();
    // This first use must succeed, otherwise the refusal below would not show that the ticket was
    // spent.
    other->Login().ServerLoginTicket(QStringLiteral("2"), once, QStringLiteral("pc"));
    EXPECT_TRUE(other->Refusal([&] { other->Login().ServerLoginTicket(QStringLiteral("2"), once, QStringLiteral("pc")); })
                    .contains(QStringLiteral("已经使用过")));

    // The home server signs only for another listed county and for a function the user holds.
    EXPECT_FALSE(home->Refusal([&] { Ticket(kHome); }).isEmpty());
    // County 470104 is listed, as the case above gets a ticket for it, while 999999 is not. The
    // same number serves below as a function the user does not hold.
    EXPECT_TRUE(home->Refusal([&] { Ticket(QStringLiteral("999999")); }).contains(QStringLiteral("不在本省")));
    EXPECT_EQ(home->Refusal([&] { home->Login().IssueDelegationTicket(kOther, 999999); }),
              QString::fromUtf8(rights::kNoFunctionRight));
}

TEST_F(CountyTickets, ADelegatedSessionReachesOnlyWhatTheTicketCovers)
{
    other->Login().ServerLoginTicket(QStringLiteral("2"), Ticket(), QStringLiteral("pc"));
    DBService db(*other->channel);

    // Positions 1-3 must still be the session's: another user of the same county is refused.
    ValueList otherUser = LevelParams(355, function, {kOther, kOther});
    // Index 1 of LevelParams is the user id; the rest of the identity stays correct, so one wrong
    // position is enough for the refusal.
    otherUser[1] = Value(QStringLiteral("SOMEONE-ELSE"));
    EXPECT_TRUE(other->Refusal([&] { db.OpenMidasProc(QStringLiteral("pub_open_data_third"), Value(otherUser)); })
                    .contains(QStringLiteral("用户身份与当前登录用户不符")));
    // Another function than the ticket's, or a kind of the county's own users.
    EXPECT_EQ(other->Refusal([&] {
                  // The ticket covers exactly one function, so even the next number is refused.
                  db.OpenMidasProc(QStringLiteral("pub_open_data_third"), Value(LevelParams(355, function + 1, {kOther, kOther})));
              }),
              QString::fromUtf8(rights::kNoFunctionRight));
    EXPECT_EQ(other->Refusal([&] {
                  db.OpenMidasProc(QStringLiteral("pub_open_data_second"), Value(LevelParams(201, function, {kOther})));
              }),
              QStringLiteral("过程pub_open_data_second不能由其他县区调用"));
    // Procedures not callable from another county, saves and files.
    const ValueList head{Value(qint32(1)), Value(home->items.value(2)), Value(home->items.value(0)), Value(kHome),
                         Value(QStringLiteral("XN"))};
    EXPECT_EQ(other->Refusal([&] { db.ExecMidasProc(QStringLiteral("pub_return_sys_config"), Value(head)); }),
              QStringLiteral("过程pub_return_sys_config不能由其他县区调用"));
    // For saves, files and tickets only the fact of a refusal is checked, not its wording.
    EXPECT_FALSE(other->Refusal([&] { db.SaveMidasData(QStringLiteral("XS_JL"), QByteArray("x"), false); }).isEmpty());
    EXPECT_FALSE(other->Refusal([&] { FileService(*other->channel).DelServerFile(QStringLiteral("News"), QStringLiteral("a.txt")); })
                     .isEmpty());
    // A delegated session cannot obtain a further ticket, so delegation does not chain from one
    // county to the next.
    EXPECT_FALSE(other->Refusal([&] { other->Login().IssueDelegationTicket(kHome, 0); }).isEmpty());
}

// Another county's administrator queries this county through a ticket for one query function:
// its views, lists and pick trees answer the whole county as they would this county's own
// administrator; other functions' views, code-table statements and other kinds are refused.
TEST_F(CountyTickets, AnAdministratorQueriesTheOtherCountyForTheTicketsFunction)
{
    const auto head = [&](int op) { return Head(op); };
    const auto rows = [&](const QByteArray& packet) { return Rows(packet); };
    const auto call = [&](const char* proc, const ValueList& params) { return CallThere(proc, params); };
    // The statement follows the four leading values as the fifth parameter of op 1.
    const auto sql = [&](const QString& text) {
        ValueList p = head(1);
        p.append(Value(text));
        return call("pub_open_execsql", p);
    };
    const auto signInThere = [&](const char* user, int node) { SignInThere(user, node); };

    // At home the administrator is offered the neighbour's server, a bureau user his own only.
    const auto districts = [&] {
        // Goes over the home channel, and reads the identity at the time of the call, so the same
        // lambda gives each user's own list after a new sign-in.
        ValueList p = head(1);
        p << Value(qint32(610)) << Value(QStringLiteral("2"));
        QStringList codes;
        for (const QStringList& r : rows(DBService(*home->channel).OpenMidasProc(QStringLiteral("pub_open_query_district"), Value(p))))
            codes.append(r.value(0));
        return codes;
    };
    home->SignIn(demo::kBureauUser);
    EXPECT_EQ(districts(), QStringList{kHome});
    home->SignIn(demo::kBureauAdmin);
    EXPECT_EQ(districts(), (QStringList{kHome, kOther}));

    signInThere(demo::kBureauAdmin, 610);
    Store& db = s_other->db();
    // The expected number is read straight from the other county's database and serves as the
    // reference for the count, the page and the grouped query.
    const int matching = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XBM = '1'")).toInt();
    // With no matching student the comparisons below would hold for an empty answer as well.
    ASSERT_GT(matching, 0);
    EXPECT_EQ(call("pub_open_query_page_count", {Value(QStringLiteral("VQ_XS_JBXX")), Value(QStringLiteral("XBM='1'"))})
                  .value(0)
                  .value(0),
              QString::number(matching));
    // Asks for pages of ten rows: with 37 matches the first page has 10 rows, with 4 matches it
    // has 4.
    const QList<QStringList> page =
        call("pub_open_query_page", {Value(QStringLiteral("VQ_XS_JBXX")), Value(QStringLiteral("*")), Value(QStringLiteral("XH2")),
                                     Value(qint32(10)), Value(qint32(1)), Value(qint32(0)), Value(QStringLiteral("XBM='1'"))});
    EXPECT_EQ(page.size(), std::min(matching, 10));
    int counted = 0;
    QStringList schools;
    // The groups' counts are added up and must reach the full number; a server that limited the
    // query to some schools would fall short.
    for (const QStringList& r : sql(QStringLiteral("SELECT XXMC, COUNT(*) AS STATRESULT FROM VQ_XS_JBXX WHERE XBM='1' GROUP BY XXMC"))) {
        schools.append(r.value(0));
        counted += r.value(1).toInt();
    }
    EXPECT_EQ(counted, matching) << "every school of the county";
    EXPECT_TRUE(schools.contains(QString::fromUtf8(demo::kNeighbourSchool1Name)));
    // The pick dialogs' trees: the county's schools and townships.
    ValueList tree = head(2);
    tree << Value(QString()) << Value(QString()) << Value(QString());
    EXPECT_EQ(call("pub_open_query_tree", tree).size(), db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE JYJSXM = ?"), {kOther}).toInt());
    ValueList towns = head(41);
    towns << Value(kOther) << Value(QString()) << Value(QString());
    EXPECT_EQ(call("pub_open_query_tree", towns).size(), db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_XZ")).toInt());

    const QString noRight = QString::fromUtf8(rights::kNoFunctionRight);
    // A statement that is really registered in the table, so the refusal concerns a known query
    // and not merely an unfamiliar text.
    const QString codeQuery = db.Scalar(QStringLiteral("SELECT MIN(MBSQL) FROM SYS_MB WHERE MBSQL LIKE 'SELECT%'")).toString();
    ValueList codeList = head(1);
    codeList << Value(QString()) << Value(QString()) << Value(QString()) << Value(QStringLiteral("MB_XB")) << Value(QString())
             << Value(QString()) << Value(QString()) << Value(QString());
    ValueList otherList = codeList;
    // Four leading values and three empty ones put the list's name at index 7.
    otherList[7] = Value(QStringLiteral("Q_XS_JL.JLNRSM"));
    const struct {
        const char* what;
        std::function<void()> run;
        QString reason;
    } refused[] = {
        {"another function's view", [&] { sql(QStringLiteral("SELECT *,1 AS PAGEINDEX FROM VQ_XS_JL")); }, noRight},
        {"another function's list", [&] { call("pub_open_mb_data", otherList); }, noRight},
        {"a code table", [&] { call("pub_open_mb_data", codeList); }, QStringLiteral("只能读取查询条件的值列表")},
        {"a registered code-table query", [&] { sql(codeQuery); }, QStringLiteral("只能执行查询语句")},
    };
    ASSERT_FALSE(codeQuery.isEmpty());
    // The refusal is asked for a second time only when the check fails, to print it.
    for (const auto& r : refused)
        EXPECT_TRUE(other->Refusal(r.run).contains(r.reason)) << r.what << ": " << other->Refusal(r.run).toStdString();

    // A ticket for a function that queries nothing, and a bureau user's ticket, query nothing.
    signInThere(demo::kBureauAdmin, function);
    // The user is still the administrator, so only the ticket's function can be the cause. The
    // next case turns this round: the query function, but a bureau user.
    EXPECT_TRUE(other->Refusal([&] { sql(QStringLiteral("SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX")); }).contains(noRight));
    signInThere(demo::kBureauUser, 610);
    EXPECT_TRUE(other->Refusal([&] { call("pub_open_query_page_count", {Value(QStringLiteral("VQ_XS_JBXX")), Value(QString())}); })
                    .contains(QStringLiteral("只有教育局管理员")));
}

// "详细信息" on a student the query found there: the record view answers a ticket for the query
// function, to the bureau administrator only, for that county's students, and not a pending
// change record (an approval at home).
TEST_F(CountyTickets, AnAdministratorOpensAStudentHisQueryFoundThere)
{
    Store& db = s_other->db();
    const QString xh = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX")).toString();
    // Taken from the home database; the case below expects that the other server does not find
    // this student.
    const QString homeXh = s_home->db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX")).toString();
    ASSERT_FALSE(xh.isEmpty());
    // Builds the leading values from the current home login, so it follows each SignInThere in the
    // loop below.
    const auto view = [&](int op, const QString& student) {
        ValueList p = Head(op);
        p << Value(student) << Value(QStringLiteral("是")) << Value(QStringLiteral("否")) << Value(QStringLiteral("否"))
          << Value(QString()) << Value(QString());
        return CallThere("open_xs_zh", p);
    };

    SignInThere(demo::kBureauAdmin, 610);
    const QList<QStringList> basic = view(11, xh);
    ASSERT_EQ(basic.size(), 1);
    EXPECT_TRUE(basic.first().contains(db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh}).toString()));
    EXPECT_EQ(view(4, xh).value(0).value(0), xh) << "the header";
    EXPECT_NO_THROW(view(1, xh));
    EXPECT_NO_THROW(view(13, xh));

    const QString noRight = QString::fromUtf8(rights::kNoFunctionRight);
    // Each case departs from the successful call above in one respect: the op, the student, the
    // ticket's function or the user.
    const struct {
        const char* what;
        const char* user;
        int node;
        int op;
        QString student;
        QString reason;
    } refused[] = {
        {"a pending change record", demo::kBureauAdmin, 610, 3, xh, noRight},
        {"a student of the caller's own county", demo::kBureauAdmin, 610, 11, homeXh, QStringLiteral("不存在")},
        {"a ticket for a function that queries nothing", demo::kBureauAdmin, function, 11, xh, noRight},
        {"a bureau user's ticket", demo::kBureauUser, 610, 11, xh, QStringLiteral("只有教育局管理员")},
    };
    for (const auto& r : refused) {
        // A ticket is good for one login and carries one user and one function, so every case
        // needs its own.
        SignInThere(r.user, r.node);
        const QString refusal = other->Refusal([&] { view(r.op, r.student); });
        EXPECT_TRUE(refusal.contains(r.reason)) << r.what << ": " << refusal.toStdString();
    }
}

// Trust is the operator's (--trust-county): not even the bureau administrator's change set
// reaches the trusted keys or the spent nonces.
// The junior school here admits a graduate of the other county: the other server marks him and
// answers its signed statement of the mark, which this server takes only once it trusts that
// county's key.
TEST_F(CountyTickets, AnAdmissionHereTakesTheOtherServersStatementOfItsMark)
{
    SignInThere(demo::kSchool2Admin, 37);
    // Looks for a graduate who is not yet marked as admitted; COALESCE counts a missing mark as
    // not admitted.
    const QString xh = s_other->db()
                           .Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_BYXX WHERE BYXXMC = ? AND COALESCE(SFLQ, '否') <> '是'"),
                                   {QString::fromUtf8(demo::kNeighbourSchool1Name)})
                           .toString();
    ASSERT_FALSE(xh.isEmpty());
    // Both servers get the same list of 22 values. Only the op and the statement at index 17
    // differ: op 14 sends it empty and gets one back, op 15 hands that one in.
    const auto lq = [&](int op, const QString& statement) {
        ValueList p = Head(op);
        for (const QString& v : {xh, QString(), kHome, QString::fromLatin1(demo::kSchool2), QString::fromUtf8(demo::kSchool2Name),
                                 QStringLiteral("21"), kOther, QString::fromLatin1(demo::kNeighbourSchool1), QStringLiteral("否"),
                                 QString::fromUtf8(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), home->items.value(1),
                                 QStringLiteral("2024/09/01"), statement, QString(), QStringLiteral("0000")})
            p.append(Value(v));
        p.append(Value(qint32(1)));
        p.append(Value(qint32(0)));
        return Value(p);
    };
    const QList<QStringList> record = Rows(DBService(*other->channel).OpenMidasProc(QStringLiteral("open_xs_byxx_zs_lq"), lq(14, {})));
    ASSERT_EQ(record.size(), 1);
    const QString statement = record[0].value(0);
    // Returns the refusal text, empty when the admission went through. It runs twice with the same
    // statement, so a refused attempt must not use the statement up.
    const auto admit = [&] {
        return home->Refusal([&] { DBService(*home->channel).OpenMidasProc(QStringLiteral("open_xs_byxx_zs_lq"), lq(15, statement)); });
    };
    EXPECT_EQ(admit(), QStringLiteral("县区的确认被拒绝：本服务器不信任县区%1").arg(kOther));
    TrustCounty(s_home->db(), kOther, s_other->ticketKey());
    EXPECT_EQ(admit(), QString());
    // The home server is shared by the suite and starts without trusting the neighbour; this puts
    // that state back for the tests that follow.
    DistrustCounty(s_home->db(), kOther);
    // In SQL, joining with a NULL gives NULL, so the text matches only if both the mark and the
    // admitting school were stored at home.
    EXPECT_EQ(s_home->db().Scalar(QStringLiteral("SELECT SFLQ || '/' || LQXXDM FROM XS_BYXX WHERE XH = ?"), {xh}).toString(),
              QStringLiteral("是/") + QString::fromLatin1(demo::kSchool2));
}

TEST_F(CountyTickets, NoChangeSetWritesTheTrustedKeysOrTheSpentNonces)
{
    // This is an ordinary password login at the other server, not a delegated one, so the refusal
    // does not stem from the limits on tickets.
    other->SignIn(demo::kBureauAdmin);
    for (const char* table : {"SYS_TRUSTED_COUNTY", "SYS_TICKET_NONCE"}) {
        // The change set is built by hand: a posted insert in an empty data set becomes the delta
        // that is sent to the server.
        TClientDataSet keys;
        keys.FieldDefs().Add(QStringLiteral("SXM"), ftString, 6);
        keys.FieldDefs().Add(QStringLiteral("PUBLIC_KEY"), ftString, 64);
        keys.CreateDataSet();
        keys.Append();
        keys.FieldByName(QStringLiteral("SXM"))->SetAsString(QStringLiteral("470104"));
        keys.FieldByName(QStringLiteral("PUBLIC_KEY"))->SetAsString(QString(64, QLatin1Char('a')));
        keys.Post();
        EXPECT_FALSE(other->Refusal([&] { DBService(*other->channel).SaveMidasData(QLatin1String(table), keys.Delta(), false); })
                         .isEmpty())
            << table;
    }
    // Besides the refusal, the database itself is checked: no key may have been stored for that
    // county.
    EXPECT_TRUE(TrustedCountyKey(s_other->db(), QStringLiteral("470104")).isEmpty());
}

TEST_F(CountyTickets, TheTwoDemoCountiesShareNoIdentityCardNumber)
{
    // The set drops repeated numbers, so its size is the count of distinct ones. Each of the home
    // county's three pairs therefore takes one off the number of students, while the neighbour
    // must reach its full count.
    const auto numbers = [](Store& db) {
        QSet<QString> set;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT SFZ FROM XS_JBXX")))
            set.insert(r.value(0).toString());
        return set;
    };
    // These local sets hide the fixture's connections of the same names.
    const QSet<QString> home = numbers(s_home->db());
    const QSet<QString> other = numbers(s_other->db());
    // The first grade's two pairs of equal numbers and the pair of two schools sharing one.
    EXPECT_EQ(home.size(), demo::kStudentCount + demo::kGraduateCount - 3);
    EXPECT_EQ(other.size(), demo::kNeighbourStudentCount + procs::graduation::kNeighbourGraduateCount);
    EXPECT_FALSE(home.intersects(other));
    // The same account names on both, and the province's table naming both servers.
    for (ServerRuntime* s : {s_home, s_other})
        EXPECT_EQ(s->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_KVSX WHERE IP IN ('127.0.0.1', '127.0.0.2')")).toInt(), 2);
    // The same account name leads to a different school in each county, so a login name says
    // nothing about the school without its county.
    EXPECT_EQ(s_other->db().Scalar(QStringLiteral("SELECT XXDM FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kSchool1Admin)}),
              QVariant(QLatin1String(demo::kNeighbourSchool1)));
    EXPECT_EQ(s_home->db().Scalar(QStringLiteral("SELECT XXDM FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kSchool5Admin)}),
              QVariant(QLatin1String(demo::kSchool5)));
}

} // namespace

} // namespace county_ticket_tests
