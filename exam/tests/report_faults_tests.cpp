// The candidates' report to the upper exam server when the upper server dies: the county and the
// upper server are teqa-server processes (127.0.0.1 and 127.0.0.3 on one port), the bureau drives
// 考生报名信息上报 of 高三. The upper server is killed (SIGKILL) once the first window of the run
// was saved, and started again; "上报" again leaves upstream exactly what a clean run leaves.
#include "exam/tests/exam_fixture.h"

#include "core/DataUtils.h"
#include "exam/HKBKSFrm.h"
#include "exam/HKBKSjSBMFrm.h"
#include "exam/HKBKXXSBMFrm.h"
#include "exam/HKSBMFrm.h"
#include "server/core/PasswordHash.h"
#include "server/procedures/exam/Exam.h"
#include "shell/LinkSelectFrm.h"
#include "shell/tests/server_process.h"
#include "testdata/DemoCounty.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>

namespace report_faults_tests {

using namespace examtest;

namespace {

const QString kPassword = testdata::DemoPassword();
// Names the county on both servers and is also the HKSXM value that marks its rows in the upper
// server's tables.
const QString kHome = QString::fromLatin1(server::demo::kCounty);

// Each test gets its own two server processes on fresh databases, so killing one or changing its
// rows cannot affect another test. The client's calls pass through a FaultGateway, whose hooks let
// a test act right after a chosen call.
class ReportFaults : public ExamPages {
protected:
    void SetUp() override
    {
        ExamPages::SetUp();
        // Both servers use the same port number and differ only in address, so the port must be
        // free on both addresses.
        const quint16 port = FreePort(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.3"));
        for (auto [s, address, extra] : {std::tuple{&county, "127.0.0.1", QStringList()},
                                         std::tuple{&upper, "127.0.0.3", QStringList{QStringLiteral("--exam-upper")}}}) {
            s->County = kHome;
            s->Address = QLatin1String(address);
            // Named after the address, so the two servers work on separate copies of the same demo
            // county.
            s->Db = dir.filePath(s->Address + QStringLiteral(".db"));
            s->Password = kPassword;
            s->Port = port;
            s->Extra = extra;
            ASSERT_TRUE(testdata::CopyDemoCounty(s->Db, kHome));
            ASSERT_TRUE(s->Start()) << address;
        }
        ASSERT_TRUE(upper.Trust(county));

        // The existing data module goes before the gateway is replaced, and a new one is made only
        // after the login. Nothing between the two steps may use MBDataModule.
        delete MBDataModule;
        qputenv("TEQA_CLIENT_DIR", client.path().toUtf8());
        RemoteServerDataModule->ChannelConfig().DirectPort = port;
        RemoteServerDataModule->ChannelConfig().TimeoutMs = 30000;
        // The hooks are still empty at this point. The first test assigns after later and relies
        // on the gateway seeing the new value.
        RemoteServerDataModule->SetGateway(std::make_unique<FaultGateway>(RemoteServerDataModule->MakeRemoteGateway(&context), before, after));
        RemoteServerDataModule->OnConfirmCertificate = [](const QString&, const QString&) { return true; };
        const QString user = QLatin1String(server::demo::kBureauAdmin);
        // The login passes a digest made from user and password, not the password itself.
        RemoteServerDataModule->ServerLogin(user, server::LoginDigest(user, kPassword), int(port), QStringLiteral("127.0.0.1"));
        MBDataModule = new TMBDataModule(RemoteServerDataModule);
    }
    // 上报 of 高三, the grade chosen and the question answered.
    void Report(THKKsxxSBManForm& page)
    {
        // The grade is found by its item data, 33, not by its position in the box.
        drive = [](QDialog& d) {
            auto* grade = d.findChild<QComboBox*>(QStringLiteral("cobNJ"));
            grade->setCurrentIndex(grade->findData(QStringLiteral("33")));
            return int(QDialog::Accepted);
        };
        answers = {QMessageBox::Yes};
        // Only messages is cleared. After a run that was meant to fail, the caller clears failures
        // itself before reporting again.
        messages.clear();
        page.actSB->trigger();
    }
    // The candidates as the county holds them and as the upper server holds the county's.
    std::string Rows(ServerProcess& s, const QString& table, server::SchemaPtr schema)
    {
        // One line per candidate of entry year 22. Joining with NULL gives NULL in SQL, so
        // COALESCE keeps a candidate without a name or state from becoming a blank line. The upper
        // table is limited to this county's rows. This works on a stopped server too: the first
        // test reads the upper rows before restarting it.
        QStringList rows;
        for (const QVariantList& r : s.Open(schema)->Rows(QStringLiteral("SELECT KH || '/' || COALESCE(XM, '') || '/' || COALESCE(KSCS_020, -1) "
                                                                         "FROM %1 WHERE SUBSTR(KH, 1, 2) = '22'%2 ORDER BY KH")
                                                              .arg(table, table == QLatin1String("HK_KS_JBXX") ? QString()
                                                                                                             : QStringLiteral(" AND HKSXM = '%1'").arg(kHome))))
            rows << r.value(0).toString();
        return rows.join(u'\n').toStdString();
    }

    // A make-up report page of 会考补考(县) by its link, on 历史.
    template <class T>
    T* OpenMakeupReport(const char* link, int page)
    {
        // The page argument is the place of T in this list, counted from 0: 3 for THKBKXXSBManForm
        // and 4 for THKBKSjSBManForm. The links are on page 0.
        OpenFunction({QStringLiteral("THKBKXSelectForm"), QStringLiteral("THKBKScBqManForm"), QStringLiteral("THKBKSjXManForm"),
                      QStringLiteral("THKBKXXSBManForm"), QStringLiteral("THKBKSjSBManForm")},
                     QStringLiteral("会考补考(县)"), 990002);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        TNaviNode node;
        node.Level = 1;
        node.Level0Code = kHome;
        // Here the node carries the bare subject code; the ordinary report uses grade and subject
        // together, as in 33020.
        node.Level1Code = QStringLiteral("050");
        node.Level1Name = QStringLiteral("历史");
        ChooseNode(node);
        return Page<T>(page);
    }

    // Declared before the server processes because members are destroyed in reverse order: the
    // processes go first, then the folder that holds their databases.
    QTemporaryDir dir, client;
    remoting::ClientContext context;
    ServerProcess county, upper;
    FaultGateway::Hook before, after;
};

} // namespace

// Reports once with a kill in the middle, checks that the upper server holds a part of the rows,
// restarts it and reports again. The final comparison is with the county's own rows, so both
// missing rows and rows left doubled by the broken run would show.
TEST_F(ReportFaults, TheUpperServerKilledMidReportIsFinishedByReportingAgain)
{
    OpenFunction({QStringLiteral("THKBMXSelectForm"), QStringLiteral("THKScBqManForm"), QStringLiteral("THKSjYdXManForm"),
                  QStringLiteral("THKKsxxSBManForm")},
                 QStringLiteral("会考报名(县)"), 920000);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblKSXXSB"), Qt::LeftButton);
    auto* page = Page<THKKsxxSBManForm>(3);
    TNaviNode node;
    node.Level = 1;
    node.Level0Code = kHome;
    node.Level1Code = QStringLiteral("33020");
    node.Level1Name = QStringLiteral("高三语文");
    ChooseNode(node);

    // The first window reached the upper server, then it dies.
    bool killed = false;
    // Acts after the call, so the rows of that call have already been handled by the upper server.
    // killed makes it happen once: the hook stays in place for the second report, which must run
    // through undisturbed.
    after = [&](const QString& name, const QString& address, const QVariantList&) {
        if (!killed && address == QLatin1String("127.0.0.3") && name == QLatin1String("HK_KS_JBXX_D")) {
            killed = true;
            upper.Kill();
        }
    };
    Report(*page);
    // If the hook never matched a call, the checks below would be about an ordinary run.
    ASSERT_TRUE(killed);
    EXPECT_TRUE(messages.filter(QStringLiteral("上报完成!")).isEmpty());
    EXPECT_FALSE(failures.isEmpty()) << "the run stops at the call that failed";
    EXPECT_TRUE(page->actSB->isEnabled()) << "a failed run leaves the actions on";
    const server::SchemaPtr upperSchema = server::procs::ExamUpperSchema();
    const std::string own = Rows(county, QStringLiteral("HK_KS_JBXX"), server::ServerSchema());
    const std::string partial = Rows(upper, QStringLiteral("HK_KS_JBXX_D"), upperSchema);
    // Some rows, but not all, show that the kill fell between two windows. With data that fits
    // into one window partial could equal own, and the test would lose its point.
    EXPECT_FALSE(partial.empty());
    EXPECT_NE(partial, own);

    // Starts with the same address, port and database as before, so the second report meets the
    // rows the first one left.
    ASSERT_TRUE(upper.Start());
    failures.clear();
    Report(*page);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Entry 0 is the question that was answered with Yes; the completion message follows it as
    // entry 1.
    EXPECT_TRUE(messages.value(1).startsWith(QStringLiteral("上报完成! 共上报"))) << messages.value(1).toStdString();
    EXPECT_EQ(Rows(upper, QStringLiteral("HK_KS_JBXX_D"), upperSchema), own);
}

// The make-up candidates' report of 历史, twice: the upper server holds the county's ten
// registrations once, stamped with the make-up term, and its view counts them.
TEST_F(ReportFaults, AMakeupReportRunTwiceEndsAsOneRun)
{
    auto* page = OpenMakeupReport<THKBKXXSBManForm>("lblBKKSSB", 3);
    EXPECT_EQ(page->TableName, QStringLiteral("HK_KS_BKXX_D"));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(page->cdsBMXX.RecordCount(), 2); // 一高中 and the county's total row
    // Reads the table anew at each call. ND and PC are joined, so term 2024 with 1 appears as
    // 20241.
    const auto rows = [&] {
        QStringList r;
        for (const QVariantList& v : upper.Open(server::procs::ExamUpperSchema())
                                         ->Rows(QStringLiteral("SELECT KH || '/' || XKM || '/' || COALESCE(SCBH, '') || '/' || ND || PC "
                                                               "FROM HK_KS_BKXX_D WHERE HKSXM = ? ORDER BY KH"),
                                                {kHome}))
            r << v.value(0).toString();
        return r;
    };
    // A second run that added rows instead of replacing them would leave 20, not 10.
    for (int run = 0; run < 2; ++run) {
        answers = {QMessageBox::Yes};
        messages.clear();
        page->actSB->trigger();
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        EXPECT_FALSE(messages.filter(QStringLiteral("上报完成! 共上报")).isEmpty());
        const QStringList reported = rows();
        ASSERT_EQ(reported.size(), 10);
        // The ending reads as subject 050, SCBH 02001 and term 20241; the candidate number in
        // front is left out of the check.
        EXPECT_TRUE(reported.first().endsWith(QStringLiteral("/050/02001/20241"))) << reported.first().toStdString();
    }
    page->actYSB->trigger();
    // This view gives a count in the field rs, so the number is read from the field and not from
    // RecordCount.
    EXPECT_EQ(page->cdsCKSB.FieldByName(QStringLiteral("rs"))->AsInteger(), 10);
}

// The make-up orders of 历史 reported twice, then after a change of the county's reserve: the
// upper server holds the make-up term's orders once, the reserve under the county's region code,
// and what was reported for an earlier term stays.
TEST_F(ReportFaults, MakeupOrdersReplaceWhatTheCountyReportedForTheMakeupTerm)
{
    auto* page = OpenMakeupReport<THKBKSjSBManForm>("lblBKSJSB", 4);
    EXPECT_EQ(page->TableName, QStringLiteral("HK_BK_SJYD_D"));
    EXPECT_FALSE(page->actCK->isVisible());
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(page->cdsBMXX.RecordCount(), 3); // 一高中, the county's reserve, the total
    // The total stands last in the list and has "sum" where the other rows have a code.
    page->cdsBMXX.Last();
    EXPECT_EQ(FieldText(page->cdsBMXX, "HKXXDM"), QStringLiteral("sum"));

    const server::SchemaPtr upperSchema = server::procs::ExamUpperSchema();
    // An order of an earlier term, 2023 with 2, for a school that also reports now. It must come
    // back unchanged in each run as 470123/050/7/-1/20232.
    upper.Open(upperSchema)->Exec(QStringLiteral("INSERT INTO HK_BK_SJYD_D (HKSXM, HKXXDM, XKM, ND, PC, SJ_XD) VALUES (?, '470123', '050', '2023', '2', 7)"),
                                  {kHome});
    // A -1 stands for a column without a value: the school's rows fill SJ_XD and the reserve row
    // fills SJ_BY. 470123/050/1/-1/20241 is thus one ordered for that school in the current term.
    const auto rows = [&] {
        QStringList r;
        for (const QVariantList& v : upper.Open(upperSchema)
                                         ->Rows(QStringLiteral("SELECT HKXXDM || '/' || XKM || '/' || COALESCE(SJ_XD, -1) || '/' || COALESCE(SJ_BY, -1) "
                                                               "|| '/' || ND || PC FROM HK_BK_SJYD_D WHERE HKSXM = ? ORDER BY 1"),
                                                {kHome}))
            r << v.value(0).toString();
        return r.join(u' ').toStdString();
    };
    // Run 0 is the first report, run 1 repeats it with nothing changed, and run 2 follows a change
    // of the reserve to 3. Only the reserve row may differ in the last result.
    for (int run = 0; run < 3; ++run) {
        if (run == 2)
            county.Open(server::ServerSchema())->Exec(QStringLiteral("UPDATE HK_BK_SJYD SET SJ_BY = 3 WHERE HKXXDM = ? AND XKM = '050'"), {kHome});
        answers = {QMessageBox::Yes};
        messages.clear();
        page->actSB->trigger();
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        EXPECT_TRUE(messages.value(1).startsWith(QStringLiteral("上报完成! 共上报"))) << messages.value(1).toStdString();
        EXPECT_EQ(rows(), run < 2 ? "470102/050/-1/2/20241 470123/050/1/-1/20241 470123/050/7/-1/20232"
                                  : "470102/050/-1/3/20241 470123/050/1/-1/20241 470123/050/7/-1/20232")
            << "run " << run;
    }
    page->actYSB->trigger();
    EXPECT_EQ(page->cdsCKSB.RecordCount(), 3);
}

} // namespace report_faults_tests
