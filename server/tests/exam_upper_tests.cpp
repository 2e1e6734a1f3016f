// The upper exam server beside a county, both in-process over copies of the demo county: the
// county's bureau reaches it only with a ticket of its server, every row it reads, writes or
// deletes is its own, windows touch without sharing a number, and a change set sent again (a run
// stopped and started over) leaves what one clean run leaves.
#include "protocol/Exam.h"
#include "protocol/ExamUpper.h"
#include "server/host/DelegationTicket.h"
#include "server/host/ServerRuntime.h"
#include "server/procedures/exam/Exam.h"
#include "server/tests/ServerConnection.h"
#include "server/tests/contract_check.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"
#include "platform/remoting/RemoteChannel.h"
#include "platform/remoting/ServiceProxies.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "testdata/DemoCounty.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace exam_upper_tests {

using namespace server;
using namespace remoting;
namespace up = protocol::upper;

namespace {

const QString kLocal = QStringLiteral("127.0.0.1");
const QString kPassword = testdata::DemoPassword();
const QString kHome = QLatin1String(demo::kCounty);
const QString kCity = QLatin1String(demo::kCity);
// The county's sign-in for reporting uses a ticket for this function, and the reads of the
// province's results use one for kExtractionNode. The tests rely on the two not being
// interchangeable: an extraction ticket must not open a candidates window.
constexpr int kCountyNode = 920000;
constexpr int kExtractionNode = 950001;

// Each server gets its own subdirectory and its own copy of the demo county, so a row written on
// one is never seen on the other through a shared file. The upper flag is the only option in which
// the two differ besides the directory.
std::unique_ptr<ServerRuntime> Start(const QTemporaryDir& dir, const QString& name, bool upper)
{
    QDir().mkpath(dir.filePath(name));
    testdata::CopyDemoCounty(dir.filePath(name) + QStringLiteral("/county.db"), kHome);
    ServerOptions o = demoCountyOptions(dir.filePath(name), kHome, kLocal, 0, kPassword);
    o.examUpper = upper;
    auto runtime = std::make_unique<ServerRuntime>(o);
    runtime->start();
    return runtime;
}

using servertest::Connection;

// The op is the last argument here but the first value sent: Values({a, b}, 3) gives [3, a, b].
// Unlike Report, nothing is padded and no county code is added.
ValueList Values(std::initializer_list<QString> texts, int op)
{
    ValueList v{Value(qint32(op))};
    for (const QString& t : texts)
        v.append(Value(t));
    return v;
}

// The two servers live for the whole suite, while each test gets fresh connections. Rows therefore
// outlast a test: SetUp clears only this county's candidates, so a test that writes to another
// upper table must delete its rows or be the only one that counts them.
class ExamUpper : public ::testing::Test {
protected:
    // The directory comes first because both databases lie in it, and both servers must run before
    // TrustCounty, which stores the county server's ticket key in the upper database. Without that
    // step the tickets the county issues would have nothing to be checked against. The raw
    // pointers are owned by the suite until TearDownTestSuite.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_county = Start(*s_dir, QStringLiteral("county"), false).release();
        s_upper = Start(*s_dir, QStringLiteral("upper"), true).release();
        TrustCounty(s_upper->db(), kHome, s_county->ticketKey());
    }
    // The servers go before the directory, because deleting the QTemporaryDir removes the database
    // files they work on.
    static void TearDownTestSuite()
    {
        delete s_upper;
        delete s_county;
        delete s_dir;
    }
    // The county connection must be signed in before SignInUpper, which asks that session for the
    // ticket. The delete names only this county's code, so the neighbour's stored candidate stays
    // for the tests that look for it.
    void SetUp() override
    {
        county = std::make_unique<Connection>(*s_county);
        upper = std::make_unique<Connection>(*s_upper);
        county->SignIn(demo::kBureauAdmin);
        SignInUpper(kCountyNode);
        s_upper->db().Exec(QStringLiteral("DELETE FROM HK_KS_JBXX_D WHERE HKSXM = ?"), {kHome});
    }
    // Replaces the upper connection, has the county's session issue a ticket for the target and
    // function, and signs in at the upper server with it. Both targets, the city by default and
    // the province where a test names it, are played by the same server, so only the ticket
    // differs.
    void SignInUpper(int function, const QString& target = kCity)
    {
        upper = std::make_unique<Connection>(*s_upper);
        LoginService(*upper->channel)
            .ServerLoginTicket(QStringLiteral("2"), LoginService(*county->channel).IssueDelegationTicket(target, function),
                               QStringLiteral("pc"));
    }
    // The upper call of a report: op, six texts, the county's code last.
    QByteArray Report(int op, const QStringList& s, const QString& region = kHome)
    {
        ValueList v{Value(qint32(op))};
        // QStringList::value gives an empty string past the end, so a short list is padded to six
        // texts and the county's code stays at index 7. Window passes five texts, for example, and
        // the sixth goes out empty.
        for (int i = 0; i < 6; ++i)
            v.append(Value(s.value(i)));
        v.append(Value(region));
        return DBService(*upper->channel).OpenMidasProc(QLatin1String(up::open_hk_sb::Proc.Name), Value(v));
    }
    // The lower bound is exclusive and the upper one inclusive, both compared with the four-digit
    // serial that ends an exam number.
    QByteArray Window(const QString& school, const QString& lower, const QString& upperBound)
    {
        return Report(up::Candidates, {QStringLiteral("33"), QStringLiteral("22"), school, lower, upperBound});
    }
    // The numbers keep the packet's order, so a comparison with an expected list checks the order
    // and any duplicates as well as the content.
    static QStringList Numbers(const QByteArray& packet)
    {
        TClientDataSet ds;
        ds.SetData(packet);
        QStringList kh;
        for (ds.First(); !ds.Eof(); ds.Next())
            kh << ds.FieldByName(QStringLiteral("KH"))->AsString();
        return kh;
    }
    // The county's candidates of entry year 22 at a school, as (KH, XM, XH).
    static QList<QVariantList> CountyCandidates(const QString& school)
    {
        // An exam number is two digits of entry year, six of school and four of serial:
        // 224701239999 is year 22, school 470123, serial 9999. The order by number is what lets
        // callers cut the list into consecutive windows.
        return s_county->db().Rows(QStringLiteral("SELECT KH, XM, XH FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 2) = '22' AND SUBSTR(KH, 3, 6) = ? "
                                                  "ORDER BY KH"),
                                   {school});
    }
    // Sends the rows as inserts into the upper table, HKSXM as given; "" when saved.
    QString SendCandidates(const QList<QVariantList>& rows, const QString& region = kHome)
    {
        TClientDataSet ds;
        // This window is opened for its columns: school 000000 with equal bounds holds no
        // candidates. What is appended afterwards goes out as inserts, even for a number the upper
        // server already has.
        ds.SetData(Window(QStringLiteral("000000"), QStringLiteral("0"), QStringLiteral("0")));
        for (const QVariantList& r : rows) {
            ds.Append();
            ds.FieldByName(QStringLiteral("KH"))->SetAsString(r.value(0).toString());
            ds.FieldByName(QStringLiteral("XM"))->SetAsString(r.value(1).toString());
            ds.FieldByName(QStringLiteral("XH"))->SetAsString(r.value(2).toString());
            ds.FieldByName(QStringLiteral("HKSXM"))->SetAsString(region);
            ds.Post();
        }
        return Save(QStringLiteral("HK_KS_JBXX_D"), ds);
    }
    // Sends the dataset's changes into the upper table; the first refusal, "" when saved.
    QString Save(const QString& table, TClientDataSet& ds)
    {
        QString refusal;
        // A save can fail in two ways. The whole call may be refused, which Refusal returns as
        // text, or the call may succeed while single rows come back not applied. The first such
        // row's message is kept, and a refusal of the call takes precedence over it.
        const QString failure = upper->Refusal([&] {
            for (const TRowOutcome& row : DecodeApplyAnswer(DBService(*upper->channel).SaveMidasData(table, ds.Delta(), true)).Rows)
                if (!row.Applied && refusal.isEmpty())
                    refusal = row.Message;
        });
        return failure.isEmpty() ? refusal : failure;
    }
    // The codes are cut out of the exam numbers themselves, so each school listed has at least one
    // candidate of year 22. Sorting makes the first and second school the same in every test.
    static QStringList ExamSchools()
    {
        QStringList codes;
        for (const QVariantList& r : s_county->db().Rows(
                 QStringLiteral("SELECT DISTINCT SUBSTR(KH, 3, 6) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 2) = '22' ORDER BY 1")))
            codes << r.value(0).toString();
        return codes;
    }
    // Takes the rows of all counties, not just this one, so comparing two snapshots would also
    // show a neighbour's row that was changed, added or lost. The second sort key keeps the order
    // fixed should two counties hold the same number.
    static QStringList UpperRows()
    {
        QStringList rows;
        for (const QVariantList& r : s_upper->db().Rows(QStringLiteral("SELECT KH, XM, HKSXM FROM HK_KS_JBXX_D ORDER BY KH, HKSXM")))
            rows << r.value(0).toString() + r.value(1).toString() + r.value(2).toString();
        return rows;
    }

    static QTemporaryDir* s_dir;
    static ServerRuntime* s_county;
    static ServerRuntime* s_upper;
    std::unique_ptr<Connection> county;
    std::unique_ptr<Connection> upper;
};

QTemporaryDir* ExamUpper::s_dir = nullptr;
ServerRuntime* ExamUpper::s_county = nullptr;
ServerRuntime* ExamUpper::s_upper = nullptr;

TEST_F(ExamUpper, ProceduresAreTheDeclaredOnesAndThePingRunsNothing)
{
    // What the upper server registers, each against the declaration it was made from.
    for (const QString& name : s_upper->registry().Names()) {
        const protocol::Procedure* decl = s_upper->registry().Find(name)->Decl;
        // An assertion rather than an expectation, since the next line dereferences the
        // declaration.
        ASSERT_NE(decl, nullptr) << name.toStdString() << ": registered without a declaration in protocol/";
        EXPECT_EQ(contract::Disagreements(s_upper->registry(), *decl, std::vector<int>(decl->Ops), QStringLiteral("upper")), QStringList());
    }
    // The county's own server keeps its side of the reports under the city's name.
    EXPECT_EQ(contract::Disagreements(s_county->registry(), protocol::open_hk_sb::Proc, {protocol::open_hk_sb::Window}, QStringLiteral("county")),
              QStringList());
    EXPECT_EQ(s_county->registry().Find(QLatin1String(up::OpenExecSql::Proc.Name)), nullptr);
    // A missing answer becomes an empty list, which then fails the comparison with "1" instead of
    // passing unnoticed.
    const auto ping = [&](const QString& sql) {
        return DBService(*upper->channel)
            .ExecMidasProc(QLatin1String(up::OpenExecSql::Proc.Name), Value(ValueList{Value(sql)}))
            .value_or(QStringList());
    };
    EXPECT_EQ(ping(QLatin1String(up::OpenExecSql::kPing)), QStringList{QStringLiteral("1")});
    EXPECT_FALSE(upper->Refusal([&] { ping(QStringLiteral(" select 2 ")); }).isEmpty());
}

// The upper server is no county's server: only its own procedures are there, so a visitor's
// ticket (of this county or another) reaches no roll, query or code table of the county whose
// database it was made from.
TEST_F(ExamUpper, OnlyTheUpperProceduresAreServed)
{
    // A registry filled by AddExamUpperProcedures alone gives the expected names, so a procedure
    // added there later is covered without touching this test.
    ProcedureRegistry own;
    procs::AddExamUpperProcedures(own);
    const QStringList declared = own.Names();
    const QStringList served = s_upper->registry().Names();
    for (const QString& name : declared)
        EXPECT_TRUE(served.contains(name)) << name.toStdString();
    // Anything else there (the sign-in's own function tree) is for no visitor.
    for (const QString& name : served) {
        if (declared.contains(name))
            continue;
        const ProcedureDef* def = s_upper->registry().Find(name);
        EXPECT_FALSE(def->CallableFromOtherCounty) << name.toStdString();
        for (const OpDef& op : def->Ops)
            EXPECT_FALSE(op.FromOtherCounty) << name.toStdString() << " " << op.Op;
    }
    for (const int function : {kCountyNode, kExtractionNode}) {
        SignInUpper(function);
        const QString refusal = upper->Refusal([&] {
            DBService(*upper->channel)
                .OpenMidasProc(QStringLiteral("pub_open_mb_data"),
                               Value(ValueList{Value(qint32(1)), Value(QString()), Value(QString()), Value(kHome), Value(QStringLiteral("XB"))}));
        });
        // The exact text matters: it shows that the call failed because the procedure does not
        // exist on this server, and not because the ticket lacked a right to it.
        EXPECT_EQ(refusal, QStringLiteral("服务器上没有过程：pub_open_mb_data"));
    }
}

TEST_F(ExamUpper, WhatACallerMayNotDoIsRefused)
{
    const QString school = ExamSchools().value(0);
    const QList<QVariantList> one = CountyCandidates(school).mid(0, 1);
    ASSERT_EQ(one.size(), 1);
    // The neighbour's number is read from the upper database, so the later case really collides
    // with a stored row. The assertion below keeps an empty number from turning that case into a
    // different one.
    const QString neighbourKh = s_upper->db().Scalar(QStringLiteral("SELECT KH FROM HK_KS_JBXX_D WHERE HKSXM = ?"),
                                                     {QLatin1String(demo::kNeighbourCounty)}).toString();
    ASSERT_FALSE(neighbourKh.isEmpty());
    // Refusal runs on the connection that is current when this is called. A case that needs
    // another sign-in therefore replaces the connection before calling it, not inside the call,
    // which would destroy the object at work.
    const auto refused = [&](std::function<void()> call) { return upper->Refusal(call); };
    const struct {
        const char* what;
        std::function<QString()> refusal;
    } cases[] = {
        {"a signed-in user of the upper server, no ticket",
         [&] {
             upper = std::make_unique<Connection>(*s_upper);
             return refused([&] {
                 upper->SignIn(demo::kBureauAdmin);
                 Window(school, QStringLiteral("0"), QStringLiteral("200"));
             });
         }},
        {"a ticket for another function",
         [&] {
             SignInUpper(kExtractionNode);
             return refused([&] { Window(school, QStringLiteral("0"), QStringLiteral("200")); });
         }},
        {"another county's code as the last value",
         [&] {
             return refused([&] {
                 Report(up::Candidates, {QStringLiteral("33"), QStringLiteral("22"), school, QStringLiteral("0"), QStringLiteral("200")},
                        QLatin1String(demo::kNeighbourCounty));
             });
         }},
        {"a table outside the upper server's",
         [&] {
             // The ticket, the op and the form of the values match those of the province test at
             // the end, which are answered for KS_JBXX_22. Only the table name differs, which
             // leaves it as the reason for the refusal.
             SignInUpper(kExtractionNode, QLatin1String(demo::kProvince));
             return refused([&] {
                 DBService(*upper->channel)
                     .OpenMidasProc(QLatin1String(up::OpenJbxxTb::Proc.Name),
                                    Value(Values({QString(), QStringLiteral("0"), QStringLiteral("9999"), school, QStringLiteral("XS_JBXX")},
                                                 up::OpenJbxxTb::Results)));
             });
         }},
        {"a row stamped with another county", [&] { return SendCandidates(one, QLatin1String(demo::kNeighbourCounty)); }},
        {"an exam number another county reported",
         [&] { return SendCandidates({{neighbourKh, QStringLiteral("冒名"), QStringLiteral("X1")}}); }},
        {"a county's own table",
         [&] {
             return refused([&] { DBService(*upper->channel).SaveMidasData(QStringLiteral("HK_KS_JBXX"), QByteArray("x"), false); });
         }},
    };
    for (const auto& c : cases) {
        // Some cases leave behind a connection with another ticket or none, so each one starts
        // again from the registration's ticket.
        SignInUpper(kCountyNode);
        EXPECT_FALSE(c.refusal().isEmpty()) << c.what;
    }
    // A refusal text alone does not prove that nothing was written. The neighbour's candidate must
    // keep its name, and no row may stand under this county's code after all the cases.
    EXPECT_EQ(s_upper->db().Scalar(QStringLiteral("SELECT XM FROM HK_KS_JBXX_D WHERE KH = ?"), {neighbourKh}).toString(),
              QStringLiteral("南湖区考生"));
    EXPECT_EQ(s_upper->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX_D WHERE HKSXM = ?"), {kHome}).toInt(), 0);
}

// A transfer within the province reaches the upper server with the candidate's former number,
// as the report page asks before it sends; a transfer from outside needs none.
TEST_F(ExamUpper, AnInProvinceTransferInIsReportedWithItsFormerNumber)
{
    const QString school = ExamSchools().value(0);
    const auto send = [&](const QString& kh, const QString& kind, const QString& former) {
        TClientDataSet ds;
        ds.SetData(Report(up::TransfersIn, {QStringLiteral("33"), QStringLiteral("22"), QStringLiteral("000000"), QString(), QString(), QString()}));
        ds.Append();
        // The first element is spelled as std::pair because the type of the whole list is deduced
        // from it; the braced elements after it are converted to that type.
        for (const auto& [field, value] : {std::pair{"KH", kh}, {"HKZRLXM", kind}, {"YKH", former}, {"ND", QStringLiteral("2024")}, {"PC", QStringLiteral("1")}, {"HKSXM", kHome}})
            ds.FieldByName(QLatin1String(field))->SetAsString(value);
        ds.Post();
        return Save(QStringLiteral("HK_KS_ZRXX_D"), ds);
    };
    const QString kh = QStringLiteral("22") + school + QStringLiteral("9901");
    const struct {
        const char *What, *Kind, *Former;
        bool Refused;
    } cases[] = {{"within the province, no former number", "1", "", true},
                 {"within the province with it", "1", "224701239999", false},
                 {"from outside the province", "2", "", false}};
    // All three cases send the same exam number. The refused one comes first, and the third meets
    // the row the second has stored, so it also shows that sending a number again is accepted.
    for (const auto& c : cases) {
        const QString refusal = send(kh, QLatin1String(c.Kind), QLatin1String(c.Former));
        EXPECT_EQ(refusal, c.Refused ? QStringLiteral("考号为%1的考生是省内转入的学生，原考号没有填写,请到第二步：核对考籍变更信息中进行填写").arg(kh)
                                     : QString())
            << c.What;
    }
    // SetUp does not clear this table, so the test removes its own row.
    s_upper->db().Exec(QStringLiteral("DELETE FROM HK_KS_ZRXX_D WHERE KH = ?"), {kh});
}

TEST_F(ExamUpper, WindowsTouchWithoutSharingANumberAndOnlyTheCountysRowsShow)
{
    const QString school = ExamSchools().value(0);
    QList<QVariantList> rows;
    // The serials lie on and beside the bounds used below. 0200 must appear in the window ending
    // there and not in the one starting there, and 9999 must still be reached by the last window.
    for (const char* serial : {"0199", "0200", "0201", "9999"})
        rows.append({QStringLiteral("22") + school + QLatin1String(serial), QStringLiteral("考生"), QStringLiteral("X") + QLatin1String(serial)});
    ASSERT_EQ(SendCandidates(rows), QString());
    const QString k = QStringLiteral("22") + school;
    EXPECT_EQ(Numbers(Window(school, QStringLiteral("0000"), QStringLiteral("0200"))), (QStringList{k + "0199", k + "0200"}));
    EXPECT_EQ(Numbers(Window(school, QStringLiteral("0200"), QStringLiteral("0400"))), (QStringList{k + "0201"}));
    EXPECT_EQ(Numbers(Window(school, QStringLiteral("9800"), QStringLiteral("9999"))), (QStringList{k + "9999"}));
    EXPECT_EQ(Numbers(Window(school, QStringLiteral("9999"), QStringLiteral("9999"))), QStringList());

    // The county hands its own windows the same way, stamped with its code.
    const auto countyWindow = [&](const QString& lower, const QString& upperBound) {
        // The county's own procedure takes a different head from Report: the op, two values from
        // the connection's items and the county's code come before the texts, not after them.
        ValueList v{Value(qint32(protocol::open_hk_sb::Window)), Value(county->items.value(2)), Value(county->items.value(0)), Value(kHome)};
        for (const QString& t : {QString(), QStringLiteral("33"), QStringLiteral("22"), school, lower, upperBound, QString()})
            v.append(Value(t));
        TClientDataSet ds;
        ds.SetData(DBService(*county->channel).OpenMidasProc(QLatin1String(protocol::open_hk_sb::Proc.Name), Value(v)));
        QStringList kh;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            EXPECT_EQ(ds.FieldByName(QStringLiteral("HKSXM"))->AsString(), kHome);
            kh << ds.FieldByName(QStringLiteral("KH"))->AsString();
        }
        return kh;
    };
    QStringList all;
    for (const QVariantList& r : CountyCandidates(school))
        all << r.value(0).toString();
    ASSERT_GT(all.size(), 1);
    // The serial of the middle candidate is the shared bound of two windows. It belongs to the
    // first, so joining both answers must give the full list; a number answered twice or dropped
    // at the bound would break the equality.
    const QString split = all[all.size() / 2].right(4);
    EXPECT_EQ(countyWindow(QStringLiteral("0000"), split) + countyWindow(split, QStringLiteral("9999")), all);

    // The neighbour's candidate and room are stored here and never answered to this county.
    TClientDataSet view;
    view.SetData(Report(up::CandidatesView, {QStringLiteral("33"), QStringLiteral("23"), QString(), QString(), QString(), QStringLiteral("020")}));
    // The candidates view is checked only for the absence of the neighbour's school, so other rows
    // may stand in it, while the rooms view must be empty altogether.
    EXPECT_FALSE(view.Locate(QStringLiteral("hkxxdm"), QStringLiteral("470301")));
    view.SetData(Report(up::RoomsView, {QStringLiteral("33"), QString(), QString(), QString(), QString(), QStringLiteral("020")}));
    EXPECT_EQ(view.RecordCount(), 0);
}

TEST_F(ExamUpper, AStoppedRunFinishedAgainLeavesWhatACleanRunLeaves)
{
    const QStringList schools = ExamSchools();
    // The second school is indexed directly below, so a single one is not enough.
    ASSERT_GE(schools.size(), 2);
    // A clean run: each school's candidates in windows of 200.
    const auto run = [&](int schoolsDone) {
        for (int i = 0; i < schoolsDone; ++i) {
            const QList<QVariantList> all = CountyCandidates(schools[i]);
            // These windows count rows, not serials, and mid returns what is left at the end: 450
            // candidates go out as 200, 200 and 50.
            for (int w = 0; w < all.size(); w += 200)
                ASSERT_EQ(SendCandidates(all.mid(w, 200)), QString());
        }
    };
    run(schools.size());
    const QStringList clean = UpperRows();
    ASSERT_FALSE(clean.isEmpty());

    s_upper->db().Exec(QStringLiteral("DELETE FROM HK_KS_JBXX_D WHERE HKSXM = ?"), {kHome});
    run(1);                        // stopped after the first school
    ASSERT_EQ(SendCandidates(CountyCandidates(schools[1]).mid(0, 3)), QString()); // and within the second
    ASSERT_EQ(SendCandidates(CountyCandidates(schools[1]).mid(0, 3)), QString()); // that window sent twice
    // Starts from the first school again, so it sends rows that are already stored along with
    // those still missing. The result equals the clean run only if a repeated insert leaves one
    // row.
    run(schools.size());           // 上报 again
    EXPECT_EQ(UpperRows(), clean);
}

// The make-up report with a ticket for 990002: the county's rows of a school and subject sent as
// they stand, twice, end as one set; the city's and the province's tables are apart, and the
// registration's ticket does not reach them.
TEST_F(ExamUpper, AMakeupReportSentTwiceLeavesOneSetOfRows)
{
    constexpr int kMakeupNode = 990002;
    county = std::make_unique<Connection>(*s_county);
    county->SignIn(demo::kBureauAdmin);
    const auto head = [](int op) {
        return ValueList{Value(qint32(op)), Value(QStringLiteral("1")), Value(QString()), Value(kHome)};
    };
    const QString bureauId = s_county->db().Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kBureauAdmin)}).toString();
    // Builds the op, "1", the bureau's user id, the county's code and then the texts; the head
    // leaves index 2 empty for the id. Three texts, as in the county's call below, make seven
    // values in all.
    const auto call = [&](Connection& c, const char* proc, int op, const QStringList& rest) {
        ValueList v = head(op);
        v[2] = Value(bureauId);
        for (const QString& t : rest)
            v.append(Value(t));
        return DBService(*c.channel).OpenMidasProc(QLatin1String(proc), Value(v));
    };
    TClientDataSet local;
    local.SetData(call(*county, "open_hk_bk_sb", 5, {QString(), QStringLiteral("470123"), QStringLiteral("050")}));
    ASSERT_EQ(local.RecordCount(), 10);
    // Op 2 supplies the upper table's columns. The county's rows are then appended as inserts on
    // every call, so a second call sends the same ten again. ND and PC are not among the copied
    // fields and are filled in by hand.
    const auto send = [&](const char* proc, const char* table) {
        TClientDataSet rows;
        rows.SetData(call(*upper, proc, 2, {QStringLiteral("470123"), QStringLiteral("050")}));
        for (local.First(); !local.Eof(); local.Next()) {
            rows.Append();
            for (const char* f : {"KH", "XKM", "XH", "SCBH", "ZWH", "HKSXM"})
                rows.FieldByName(QLatin1String(f))->SetAsString(local.FieldByName(QLatin1String(f))->AsString());
            rows.FieldByName(QStringLiteral("ND"))->SetAsString(QStringLiteral("2024"));
            rows.FieldByName(QStringLiteral("PC"))->SetAsString(QStringLiteral("1"));
            rows.Post();
        }
        for (const TRowOutcome& row : DecodeApplyAnswer(DBService(*upper->channel).SaveMidasData(QLatin1String(table), rows.Delta(), true)).Rows)
            EXPECT_TRUE(row.Applied) << row.Message.toStdString();
    };
    SignInUpper(kCountyNode);
    EXPECT_FALSE(upper->Refusal([&] { call(*upper, "open_hk_bk_sb", 2, {QStringLiteral("470123"), QStringLiteral("050")}); }).isEmpty());
    SignInUpper(kMakeupNode);
    send("open_hk_bk_sb", "HK_KS_BKXX_D");
    send("open_hk_bk_sb", "HK_KS_BKXX_D");
    EXPECT_EQ(s_upper->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_BKXX_D WHERE HKSXM = ?"), {kHome}).toInt(), 10);
    // Counted over all counties and before the province's sign-in below, so a row that the city's
    // report put into the province's table would show here.
    EXPECT_EQ(s_upper->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_BKXX_S")).toInt(), 0);
    TClientDataSet view;
    view.SetData(call(*upper, "open_hk_bk_sb", 1, {QString(), QStringLiteral("050")}));
    ASSERT_EQ(view.RecordCount(), 1);
    EXPECT_EQ(view.FieldByName(QStringLiteral("rs"))->AsInteger(), 10);
    // The province's report differs in three places that must change together: the ticket's
    // target, the procedure and the table.
    SignInUpper(kMakeupNode, QLatin1String(demo::kProvince));
    send("open_hk_bk_sb_d", "HK_KS_BKXX_S");
    EXPECT_EQ(s_upper->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_BKXX_S WHERE HKSXM = ?"), {kHome}).toInt(), 10);
}

TEST_F(ExamUpper, TheProvinceAnswersTheCountysResultsOfAnEntryYear)
{
    SignInUpper(kExtractionNode, QLatin1String(demo::kProvince));
    const QString school = ExamSchools().value(0);
    // The bounds follow the same rule as Window, and the table name selects the entry year. The op
    // again ends up first in the values.
    const auto open = [&](int op, const QString& lower, const QString& upperBound, const QString& table = QStringLiteral("KS_JBXX_22")) {
        return DBService(*upper->channel)
            .OpenMidasProc(QLatin1String(up::OpenJbxxTb::Proc.Name), Value(Values({QString(), lower, upperBound, school, table}, op)));
    };
    TClientDataSet highest;
    highest.SetData(open(up::OpenJbxxTb::MaxSerial, QString(), QString()));
    // The three numbers the county lacks are the highest.
    EXPECT_TRUE(highest.FieldByName(QStringLiteral("maxlsh"))->AsString().startsWith(QStringLiteral("99")));
    const QStringList first = Numbers(open(up::OpenJbxxTb::Results, QStringLiteral("0000"), QStringLiteral("0200")));
    // This list hides the fixture's connection of the same name for the rest of the test; the
    // sign-in above has already used that connection.
    const QList<QVariantList> county = CountyCandidates(school);
    ASSERT_FALSE(county.isEmpty());
    EXPECT_EQ(first.value(0), county.value(0).value(0).toString());
    // The whole serial range of the same school, asked of another year's table, gives an empty
    // answer and not a refusal.
    EXPECT_EQ(Numbers(open(up::OpenJbxxTb::Results, QStringLiteral("0000"), QStringLiteral("9999"), QStringLiteral("KS_JBXX_21"))),
              QStringList());
}

} // namespace
} // namespace exam_upper_tests
