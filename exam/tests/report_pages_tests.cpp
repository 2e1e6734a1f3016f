// The county's reports to the upper exam server (function 920000, pages 3 and 6) as its bureau
// drives them, against the demo county's server on 127.0.0.1 and the upper exam server on
// 127.0.0.3 (one port), both in this process: the candidates go up school by school in windows,
// the rooms school by school, a second run or a run finished after a stop leaves what one clean
// run leaves, and no action starts while a run shows its progress.
#include "exam/tests/exam_fixture.h"
#include "exam/tests/print_capture.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "exam/HKCjTqMFrm.h"
#include "exam/HKSBMFrm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/host/DelegationTicket.h"
#include "server/host/ServerRuntime.h"
#include "testdata/DemoCounty.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <string>

namespace report_pages_tests {

using namespace examtest;

namespace {

const QString kPassword = testdata::DemoPassword();
const QString kHome = QString::fromLatin1(server::demo::kCounty);

// Creates the folder, copies the demo database into it and only then starts the server on it, in
// that order. Port 0 lets the system choose a free port, which port() then tells. The caller owns
// the returned runtime.
server::ServerRuntime* Start(const QTemporaryDir& dir, const QString& name, const QString& address, int port, bool upper)
{
    QDir().mkpath(dir.filePath(name));
    testdata::CopyDemoCounty(dir.filePath(name) + QStringLiteral("/county.db"), kHome);
    server::ServerOptions o = server::demoCountyOptions(dir.filePath(name), kHome, address, port, kPassword);
    o.examUpper = upper;
    auto* runtime = new server::ServerRuntime(o, [](const QString&) {});
    runtime->start();
    return runtime;
}

// The two servers are started once for the suite and shared by its tests. SetUp empties the
// county's rows in the upper tables but does not reset the county's own database, so changes made
// by one test remain for the next. The tests therefore take most expected values from the county's
// current rows.
class ReportPages : public ExamPages {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_county = Start(*s_dir, QStringLiteral("county"), QStringLiteral("127.0.0.1"), 0, false);
        // Needs the county's port, so the county must be running first.
        s_upper = Start(*s_dir, QStringLiteral("upper"), QStringLiteral("127.0.0.3"), s_county->port(), true);
        // Gives the upper server the county's ticket key, so both runtimes have to exist by now.
        server::TrustCounty(s_upper->db(), kHome, s_county->ticketKey());
    }
    static void TearDownTestSuite()
    {
        // The servers go before the folder that holds their databases.
        delete s_upper;
        delete s_county;
        delete s_dir;
    }
    void SetUp() override
    {
        ExamPages::SetUp();
        // The bureau signs in at its county's server as a fresh client does.
        delete MBDataModule;
        qputenv("TEQA_CLIENT_DIR", client.path().toUtf8());
        // The channel settings are in place before the gateway is made and before the login uses
        // it.
        RemoteServerDataModule->ChannelConfig().DirectPort = s_county->port();
        RemoteServerDataModule->ChannelConfig().TimeoutMs = 30000;
        RemoteServerDataModule->SetGateway(RemoteServerDataModule->MakeRemoteGateway(&context));
        RemoteServerDataModule->OnConfirmCertificate = [](const QString&, const QString&) { return true; };
        const QString user = QLatin1String(server::demo::kBureauAdmin);
        RemoteServerDataModule->ServerLogin(user, server::LoginDigest(user, kPassword), int(s_county->port()), QStringLiteral("127.0.0.1"));
        MBDataModule = new TMBDataModule(RemoteServerDataModule);
        // Removes only this county's rows, so that each test begins with nothing reported. Without
        // it, rows sent by an earlier test could make a report look complete.
        for (const char* table : {"HK_KS_JBXX_D", "HK_SC_ZKXX_D", "HK_KS_ZCXX_D", "HK_KS_ZRXX_D", "HK_XX_XK_D"})
            s_upper->db().Exec(QStringLiteral("DELETE FROM %1 WHERE HKSXM = ?").arg(QLatin1String(table)), {kHome});
    }

    template <class T>
    T* OpenReport(const char* link, int page)
    {
        // The page argument counts through this list from 0, from 3 for THKKsxxSBManForm to 7 for
        // THKSjydSBManForm; the links are on page 0.
        OpenFunction({QStringLiteral("THKBMXSelectForm"), QStringLiteral("THKScBqManForm"), QStringLiteral("THKSjYdXManForm"),
                      QStringLiteral("THKKsxxSBManForm"), QStringLiteral("THKKsZcSBManForm"), QStringLiteral("THKKsZrSBManForm"),
                      QStringLiteral("THKScxxSBManForm"), QStringLiteral("THKSjydSBManForm")},
                     QStringLiteral("会考报名(县)"), 920000);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        return Page<T>(page);
    }
    // For the transfer pages, whose node is a grade alone, such as 32.
    static TNaviNode Grade(const QString& njm, const QString& name)
    {
        TNaviNode n;
        n.Level = 1;
        n.Level0Code = kHome;
        n.Level1Code = njm;
        n.Level1Name = name;
        return n;
    }
    // The code joins grade and subject, so 33020 is grade 33 with subject 020.
    static TNaviNode Subject(const QString& code, const QString& name)
    {
        TNaviNode n;
        n.Level = 1;
        n.Level0Code = kHome;
        n.Level1Code = code;
        n.Level1Name = name;
        return n;
    }
    // The first column's values, one a line.
    static std::string Column(server::Store& db, const QString& sql, const QVariantList& binds = {})
    {
        // There is no line break after the last value, so a non-empty result holds one value more
        // than it has line breaks. No rows give an empty string.
        QStringList values;
        for (const QVariantList& r : db.Rows(sql, binds))
            values << r.value(0).toString();
        return values.join(u'\n').toStdString();
    }
    static std::string UpperCandidates()
    {
        // Builds its lines just as the tests do for the county's table, so the two texts can be
        // compared directly. It has no condition on the entry year, so a leftover row of another
        // year would show as a difference.
        return Column(s_upper->db(), QStringLiteral("SELECT KH || '/' || COALESCE(XM, '') || '/' || COALESCE(KSCS_020, -1) FROM HK_KS_JBXX_D "
                                                    "WHERE HKSXM = ? ORDER BY KH"),
                      {kHome});
    }
    // The grade dialog: OK off until 高三 is chosen.
    void ChooseSeniorThree(bool* okAtFirst)
    {
        // Stays in place for the later reports of the test, so okAtFirst must live as long as they
        // run; it is written again each time the dialog opens. If choosing the grade does not
        // switch OK on, the dialog is rejected and the report does not go ahead.
        drive = [okAtFirst](QDialog& d) {
            auto* grade = d.findChild<QComboBox*>(QStringLiteral("cobNJ"));
            auto* ok = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            *okAtFirst = ok->isEnabled();
            grade->setCurrentIndex(grade->findData(QStringLiteral("33")));
            return ok->isEnabled() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }

    // A new folder for each test, so no client files carry over from the one before.
    QTemporaryDir client;
    remoting::ClientContext context;
    static QTemporaryDir* s_dir;
    static server::ServerRuntime* s_county;
    static server::ServerRuntime* s_upper;
};

QTemporaryDir* ReportPages::s_dir = nullptr;
server::ServerRuntime* ReportPages::s_county = nullptr;
server::ServerRuntime* ReportPages::s_upper = nullptr;

} // namespace

// Three runs on one page: one stopped at once, one complete, and one after rows were changed on
// both sides. After the second and third the upper rows must equal the county's exactly, which
// shows that a report also updates and removes rows.
TEST_F(ReportPages, CandidatesGoUpInWindowsAndAgainOrAfterAStopChangeNothing)
{
    auto* page = OpenReport<THKKsxxSBManForm>("lblKSXXSB", 3);
    ChooseNode(Subject(QStringLiteral("33020"), QStringLiteral("高三语文")));
    ASSERT_TRUE(page->cdsBMXX.Active());
    EXPECT_TRUE(page->cdsBMXX.Locate(QStringLiteral("hkxxdm"), kHome)) << "the county's total row";

    // Each line begins with the twelve-character candidate number, which the steps further down
    // cut out of this text.
    const std::string county = Column(s_county->db(), QStringLiteral("SELECT KH || '/' || COALESCE(XM, '') || '/' || COALESCE(KSCS_020, -1) "
                                                                     "FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 2) = '22' ORDER BY KH"));
    ASSERT_FALSE(county.empty());

    // 终止 at the first school: nothing goes up, no completion message.
    bool okAtFirst = true;
    ChooseSeniorThree(&okAtFirst);
    // The cancel comes from inside the run, as soon as the progress window shows, because
    // trigger() does not return before the run is over. The connection is cut afterwards, or it
    // would stop the next run as well.
    auto stop = QObject::connect(&ProgressSignals(), &TProgressSignals::Shown, [] { ProgressForm->bbtnCancel2Click(); });
    answers = {QMessageBox::Yes};
    messages.clear();
    page->actSB->trigger();
    QObject::disconnect(stop);
    EXPECT_FALSE(okAtFirst) << "OK with no grade chosen";
    EXPECT_TRUE(messages.filter(QStringLiteral("上报完成!")).isEmpty());

    // 上报 again, checked while it shows its progress.
    bool offDuringRun = false;
    // Whether the actions are off can only be seen during the run; once trigger() returns they are
    // on again. The flag starts as false, so a run that shows no progress window fails the check
    // too.
    auto watch = QObject::connect(&ProgressSignals(), &TProgressSignals::Shown, [&] {
        offDuringRun = !page->actSB->isEnabled() && !page->actTestConn->isEnabled() && !page->actReturn->isEnabled();
    });
    answers = {QMessageBox::Yes};
    page->actSB->trigger();
    QObject::disconnect(watch);
    EXPECT_TRUE(offDuringRun);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("上报完成! 共上报"))) << messages.last().toStdString();
    EXPECT_EQ(UpperCandidates(), county);
    EXPECT_TRUE(page->actSB->isEnabled());

    // A candidate the county no longer holds goes; one sent again is the same row.
    s_county->db().Exec(QStringLiteral("UPDATE HK_KS_JBXX SET XM = XM || '改' WHERE KH = ?"), {QString::fromStdString(county.substr(0, 12))});
    // Read after the name was changed, so it holds the new name; the earlier text in county would
    // no longer match.
    const std::string changed = Column(s_county->db(), QStringLiteral("SELECT KH || '/' || COALESCE(XM, '') || '/' || COALESCE(KSCS_020, -1) "
                                                                      "FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 2) = '22' ORDER BY KH"));
    // The first eight characters of a real number plus 9998 make a candidate whose number fits a
    // school of the county but who is added only upstream. The next report has to delete it.
    s_upper->db().Exec(QStringLiteral("INSERT INTO HK_KS_JBXX_D (KH, XM, HKSXM) VALUES (?, '多余', ?)"),
                       {QString::fromStdString(county.substr(0, 8)) + QStringLiteral("9998"), kHome});
    answers = {QMessageBox::Yes};
    page->actSB->trigger();
    // Shows both effects at once: the changed name has replaced the old one, and the extra
    // candidate is gone.
    EXPECT_EQ(UpperCandidates(), changed);
}

TEST_F(ReportPages, RoomsGoUpSchoolBySchoolReplacingTheTermsRooms)
{
    auto* page = OpenReport<THKScxxSBManForm>("lblSCXXSB", 6);
    ChooseNode(Subject(QStringLiteral("33020"), QStringLiteral("高三语文")));
    ASSERT_TRUE(page->cdsBMXX.Active());
    EXPECT_GT(page->cdsBMXX.RecordCount(), 0);

    // The FROM part is left open, so the county's table and the upper one are read through the
    // same expression and their texts can be compared.
    const QString rooms = QStringLiteral("SELECT XKM || ZXZHLB || SCBH || '/' || HKXXDM || '/' || COALESCE(KSLB, '') %1 ORDER BY 1");
    const std::string county = Column(s_county->db(), rooms.arg(QStringLiteral("FROM HK_SC_ZKXX WHERE NJM = '33'")));
    ASSERT_FALSE(county.empty());
    // The schools counted are those whose rooms went up, not every school gone through.
    const QString schools = QString::fromStdString(Column(s_county->db(), QStringLiteral("SELECT COUNT(DISTINCT HKXXDM) FROM HK_SC_ZKXX WHERE NJM = '33'")));
    // Used only in the failure text, where it shows whether a wrong count came from counting the
    // schools gone through.
    const QString schoolsGoneThrough = QString::fromStdString(Column(s_county->db(), QStringLiteral("SELECT COUNT(*) FROM XX_XX")));
    // The second run must give the same message and the same rows, so rooms already sent are
    // replaced and not added again.
    for (int run = 0; run < 2; ++run) {
        answers = {QMessageBox::Yes};
        messages.clear();
        page->actSB->trigger();
        // Joining the messages checks their order and number as well: the question, then the
        // completion, and nothing else.
        EXPECT_EQ(messages.join(u'|'), QStringLiteral("确实要上报试场的信息吗? \r\n如果您已经上报过一次，再次上报将覆盖服务器上的数据。|上报完成! 共上报%1所学校的数据。").arg(schools))
            << "schools gone through: " << schoolsGoneThrough.toStdString();
        EXPECT_EQ(Column(s_upper->db(), rooms.arg(QStringLiteral("FROM HK_SC_ZKXX_D WHERE HKSXM = ? AND NJM = '33' AND ND = '2024' AND PC = '1'")),
                         {kHome}),
                  county)
            << "run " << run;
    }
    // The test of the connection answers, and what went up is shown.
    messages.clear();
    page->actTestConn->trigger();
    EXPECT_EQ(messages.value(0).toStdString(), "上级服务器连接成功!");
    // A failure names the upper server as the one to check, not the record server.
    const QString upper = SysInfo.HkUpperIP;
    SysInfo.HkUpperIP = QStringLiteral("not-an-address");
    failures.clear();
    page->actTestConn->trigger();
    // Put back right after the call, because the view of the reported rows below needs the real
    // address again.
    SysInfo.HkUpperIP = upper;
    EXPECT_TRUE(failures.value(0).startsWith(QStringLiteral("上级服务器IP[not-an-address]连接失败：请确认上级服务器是否开机")))
        << failures.value(0).toStdString();
    page->actYSB->trigger();
    // The report sent the rooms of the grade's subjects, but the view follows the chosen node,
    // 33020, so only the rooms of 020 are expected in it.
    const std::string subject = Column(s_county->db(), rooms.arg(QStringLiteral("FROM HK_SC_ZKXX WHERE NJM = '33' AND XKM = '020'")));
    // Column puts no line break after the last value, hence the + 1.
    EXPECT_EQ(page->cdsCKSB.RecordCount(), std::count(subject.begin(), subject.end(), '\n') + 1);
}

// The transfers out and in of 高二 and its orders of 英语: each page's 上报 twice, then again after
// the county changed, leaves the upper rows of this term equal to the county's; an earlier term's
// stay.
TEST_F(ReportPages, TransfersAndOrdersReplaceWhatTheCountyReportedThisTerm)
{
    // Goes only into the upper query: the upper tables mark the term with ND and PC, while the
    // county's conditions use XN, such as 2024/2025.
    const QString term = QStringLiteral(" AND ND = '2024' AND PC = '1'");
    const struct {
        const char* Link;
        // The page's place in OpenReport's list, which has to fit Link.
        int Page;
        TNaviNode Node;
        QString Upper;  // the upper table
        QString Rows;   // what a row shows, over the county's table and the upper one alike
        QString County; // the county's rows of the report
        QString Change; // a change of the county's, after which 上报 sends it
        QString Earlier; // a row of the last term upstream
    } cases[] = {
        {"lblKSZCSB", 4, Grade(QStringLiteral("32"), QStringLiteral("高二")), QStringLiteral("HK_KS_ZCXX_D"),
         QStringLiteral("KH || '/' || COALESCE(HKZCYYM, '')"), QStringLiteral("FROM HK_KS_ZCXX WHERE XN = '2024/2025'"),
         QStringLiteral("DELETE FROM HK_KS_ZCXX WHERE KH = (SELECT MIN(KH) FROM HK_KS_ZCXX)"),
         QStringLiteral("INSERT INTO HK_KS_ZCXX_D (KH, ND, PC, HKSXM, GUID_ID) VALUES ('234701230001', '2023', '2', ?, 'g')")},
        {"lblKSZRSB", 5, Grade(QStringLiteral("32"), QStringLiteral("高二")), QStringLiteral("HK_KS_ZRXX_D"),
         QStringLiteral("KH || '/' || COALESCE(YKH, '')"), QStringLiteral("FROM HK_KS_ZRXX WHERE XN = '2024/2025'"),
         QStringLiteral("UPDATE HK_KS_ZRXX SET YKH = '224701339999' WHERE KH = (SELECT MIN(KH) FROM HK_KS_ZRXX)"),
         QStringLiteral("INSERT INTO HK_KS_ZRXX_D (KH, ND, PC, HKSXM, GUID_ID) VALUES ('234701230002', '2023', '2', ?, 'g')")},
        {"lblSJYDSB", 7, Subject(QStringLiteral("32041"), QStringLiteral("高二英语")), QStringLiteral("HK_XX_XK_D"),
         QStringLiteral("HKXXDM || XKM || ZXZHLB || '/' || COALESCE(SJ_DD, -1) || '/' || COALESCE(TL, -1)"),
         QStringLiteral("FROM hk_xx_xk WHERE NJM = '32' AND XN = '2024/2025' AND XQ = '上'"),
         QStringLiteral("UPDATE hk_xx_xk SET SJ_DD = 77 WHERE NJM = '32' AND XKM = '041' AND HKXXDM = '470123'"),
         QStringLiteral("INSERT INTO HK_XX_XK_D (HKSXM, HKXXDM, NJM, XKM, ZXZHLB, ND, PC, GUID_ID) VALUES (?, '470123', '32', '041', '*', '2023', "
                        "'2', 'g')")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link);
        // Inserted before the first run, so that all three runs have the chance to remove it by
        // mistake.
        s_upper->db().Exec(c.Earlier, {kHome});
        // The three pages are of different classes, so the loop works through their common base.
        auto* page = static_cast<THKSBBaseManForm*>(OpenReport<THKSBBaseManForm>(c.Link, c.Page));
        ChooseNode(c.Node);
        ASSERT_TRUE(page->cdsBMXX.Active());
        ASSERT_TRUE(page->actSB->isEnabled());
        // Both lambdas query again at each call; the county's rows change before the third run, so
        // a text kept from the start would be out of date.
        const auto county = [&] { return Column(s_county->db(), QStringLiteral("SELECT %1 %2 ORDER BY 1").arg(c.Rows, c.County)); };
        const auto upper = [&] {
            return Column(s_upper->db(), QStringLiteral("SELECT %1 FROM %2 WHERE HKSXM = ?%3 ORDER BY 1").arg(c.Rows, c.Upper, term), {kHome});
        };
        ASSERT_FALSE(county().empty());
        // Run 0 reports into an empty term, run 1 repeats it, and run 2 follows the change. For
        // the transfers out the change is a deletion, so the upper row has to disappear; for the
        // other two an altered value has to arrive.
        for (int run = 0; run < 3; ++run) {
            if (run == 2)
                s_county->db().Exec(c.Change);
            answers = {QMessageBox::Yes};
            messages.clear();
            page->actSB->trigger();
            EXPECT_TRUE(messages.value(1).startsWith(QStringLiteral("上报完成! 共上报"))) << "run " << run;
            EXPECT_EQ(upper(), county()) << "run " << run;
        }
        // Exactly the one row inserted above: the replacing is limited to the current term.
        EXPECT_EQ(s_upper->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE HKSXM = ? AND ND = '2023'").arg(c.Upper), {kHome}).toInt(), 1);
        page->actYSB->trigger();
        EXPECT_GT(page->cdsCKSB.RecordCount(), 0);
        // Leaves the report page before the next case opens the function again.
        page->actReturn->trigger();
    }
}

// Each report page prints its list (titled by the page and the node, the county, the date) and
// shows its list, the reported rows and a school's detail under captions, never a key or a stamp.
TEST_F(ReportPages, EveryReportPrintsItsListAndShowsItsViewsUnderCaptions)
{
    TPrintCapture printed;
    // Printing brings up a dialog; the hook records what it would print and then rejects it.
    drive = [&](QDialog& d) {
        printed.Take(d);
        return int(QDialog::Rejected);
    };
    const struct {
        const char* Link;
        int Page;
        TNaviNode Node;
        QString Title;
        QString Caption; // a caption of the list's
    } cases[] = {
        {"lblKSXXSB", 3, Subject(QStringLiteral("33020"), QStringLiteral("高三语文")), QStringLiteral("考生报名信息上报(高三语文)"),
         QStringLiteral("特殊考生列表")},
        {"lblKSZCSB", 4, Grade(QStringLiteral("32"), QStringLiteral("高二")), QStringLiteral("考籍转出信息上报(高二)"), QStringLiteral("转出人数")},
        {"lblKSZRSB", 5, Grade(QStringLiteral("32"), QStringLiteral("高二")), QStringLiteral("考籍转入信息上报(高二)"), QStringLiteral("转入人数")},
        {"lblSCXXSB", 6, Subject(QStringLiteral("33020"), QStringLiteral("高三语文")), QStringLiteral("试场信息上报(高三语文)"),
         QStringLiteral("县考场编号")},
        {"lblSJYDSB", 7, Subject(QStringLiteral("32041"), QStringLiteral("高二英语")), QStringLiteral("试卷预定信息上报(高二英语)"),
         QStringLiteral("试卷大袋")},
    };
    // Every column shown is captioned in Chinese.
    const auto captioned = [](TClientDataSet& ds) -> ::testing::AssertionResult {
        QStringList shown;
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField* f = ds.Fields(i);
            if (!f->Visible())
                continue;
            shown << f->DisplayLabel();
            if (f->DisplayLabel().contains(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]+$"))))
                return ::testing::AssertionFailure() << "column " << f->FieldName().toStdString() << " shows its name";
        }
        if (shown.isEmpty())
            return ::testing::AssertionFailure() << "no column";
        return ::testing::AssertionSuccess() << shown.join(u',').toStdString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Link);
        auto* page = static_cast<THKSBBaseManForm*>(OpenReport<THKSBBaseManForm>(c.Link, c.Page));
        // No node is chosen yet, so there is no list to print.
        EXPECT_FALSE(page->actDY->isEnabled());
        ChooseNode(c.Node);
        ASSERT_TRUE(page->cdsBMXX.Active());
        QStringList columns, fields;
        // Collects captions and field names side by side; the first visible field is used below to
        // look for the first row's value in the print.
        for (int i = 0; i < page->dbgResult->ColumnCount(); ++i)
            if (page->dbgResult->Column(i)->Visible) {
                columns << page->dbgResult->Column(i)->Title.Caption;
                fields << page->dbgResult->Column(i)->FieldName;
            }
        EXPECT_TRUE(columns.contains(c.Caption)) << columns.join(u',').toStdString();
        EXPECT_FALSE(columns.contains(QStringLiteral("GUID_ID"))) << columns.join(u',').toStdString();
        page->actDY->trigger();
        // Moves to the first row, whose text in the first visible column must appear in the print.
        page->cdsBMXX.First();
        EXPECT_TRUE(printed.Shows({c.Title, QStringLiteral("单位：%1").arg(SysInfo.UnitName), QStringLiteral("日期：%1").arg(SysInfo.ServerDate),
                                   c.Caption, FieldText(page->cdsBMXX, fields.value(0).toLatin1().constData())}));
        page->actYSB->trigger();
        EXPECT_TRUE(captioned(page->cdsCKSB));
        // Not every page of this kind shows the detail action, so it is tried only where it is
        // visible, with the cursor on the first school.
        if (page->actCK->isVisible()) {
            page->cdsBMXX.First();
            page->actCK->trigger();
            EXPECT_TRUE(captioned(page->cdsCKSB));
        }
        page->actReturn->trigger();
    }
    // One print for each of the five pages; a page that printed twice or not at all would change
    // the number.
    EXPECT_EQ(printed.Prints.size(), 5);
}

// A transfer with HKZRLXM of 1 and no former number must stop the report before its question is
// asked and before anything is sent.
TEST_F(ReportPages, TransfersInWaitForEveryFormerNumberFromTheProvince)
{
    auto* page = OpenReport<THKKsZrSBManForm>("lblKSZRSB", 5);
    ChooseNode(Grade(QStringLiteral("32"), QStringLiteral("高二")));
    // Empties the former number of the lowest candidate only, so one gap is enough to hold back
    // the report.
    s_county->db().Exec(QStringLiteral("UPDATE HK_KS_ZRXX SET HKZRLXM = '1', YKH = '' WHERE KH = (SELECT MIN(KH) FROM HK_KS_ZRXX)"));
    messages.clear();
    failures.clear();
    page->actSB->trigger();
    // Fills the gap again at once, because the county's database is shared with the other tests,
    // whose own reports of transfers in would be refused.
    s_county->db().Exec(QStringLiteral("UPDATE HK_KS_ZRXX SET YKH = '224701339999' WHERE COALESCE(YKH, '') = ''"));
    EXPECT_EQ(failures.join(u'|').toStdString(),
              (kFirstName + QStringLiteral(",省内转入的学生，原考号没有填写,请到第二步：核对考籍变更信息中进行填写")).toStdString());
    EXPECT_TRUE(messages.isEmpty()) << "no question before the check";
    // SetUp emptied this table for the county, so 0 means that the refused run sent nothing.
    EXPECT_EQ(s_upper->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_ZRXX_D WHERE HKSXM = ?"), {kHome}).toInt(), 0);
}

// 会考成绩提取 of 高三: the province's letters land on the county's candidates and its numbers the
// county lacks are added; in March the county keeps its own names and states, in July the
// province's whole row is copied.
TEST_F(ReportPages, ExtractionCopiesTheProvincesLettersSchoolBySchool)
{
    // One list reads the letter columns and the other clears them, both built from the same
    // subject codes, so what is cleared before a pass is exactly what is compared after it.
    QStringList letters, cleared;
    for (const char* xkm : {"014", "020", "030", "041", "050", "060", "073", "074", "075", "101", "103", "999"}) {
        letters << QStringLiteral("COALESCE(NULLIF(DD_%1, ''), '-')").arg(QLatin1String(xkm)); // an empty letter is stored as none
        cleared << QStringLiteral("DD_%1 = NULL").arg(QLatin1String(xkm));
    }
    const QString rows = QStringLiteral("SELECT KH || '/' || %1 FROM %2 WHERE SUBSTR(KH, 1, 2) = '22'%3 ORDER BY KH");
    // The upper table carries the entry year in its name, 22 for 高三, and is limited to this
    // county's candidates.
    const std::string province = Column(s_upper->db(), rows.arg(letters.join(QStringLiteral(" || ")), QStringLiteral("KS_JBXX_22"),
                                                                QStringLiteral(" AND HKSXM = ?")),
                                        {kHome});
    // Taken once before both passes, as the county's names and states that the March pass must
    // leave alone.
    const std::string names = Column(s_county->db(), QStringLiteral("SELECT KH || XM || COALESCE(KSCS_020, '') FROM HK_KS_JBXX ORDER BY KH"));
    for (const char* date : {"2025/03/10", "2025/07/10"}) {
        SCOPED_TRACE(date);
        // Brings the county back to the same start for each date: candidates without a name, as
        // the March pass may add them, are removed, and then the letters are cleared.
        s_county->db().Exec(QStringLiteral("DELETE FROM HK_KS_JBXX WHERE XM IS NULL"));
        s_county->db().Exec(QStringLiteral("UPDATE HK_KS_JBXX SET %1").arg(cleared.join(QStringLiteral(", "))));
        // Set before the page opens, since the date decides its CopyAllFields: false for
        // 2025/03/10, true for 2025/07/10.
        SysInfo.ServerDate = QLatin1String(date);
        OpenFunction({QStringLiteral("THKCjTqManForm")}, QStringLiteral("会考成绩提取"), 950001);
        auto* page = Page<THKCjTqManForm>(0);
        EXPECT_EQ(page->CopyAllFields, QByteArray(date).contains("/07/"));
        EXPECT_FALSE(page->actTQ->isEnabled()) << "no grade chosen";
        page->cobNj->setCurrentIndex(page->cobNj->findData(QStringLiteral("33")));
        EXPECT_EQ(page->lblJJ->text().toStdString(), "22级");
        ASSERT_TRUE(page->actTQ->isEnabled());

        // 终止 at the first school: no completion.
        auto stop = QObject::connect(&ProgressSignals(), &TProgressSignals::Shown, [] { ProgressForm->bbtnCancel2Click(); });
        answers = {QMessageBox::Yes};
        messages.clear();
        page->actTQ->trigger();
        QObject::disconnect(stop);
        EXPECT_FALSE(messages.contains(QStringLiteral("同步已完成!")));

        answers = {QMessageBox::Yes};
        messages.clear();
        page->actTQ->trigger();
        // The run says what it took: every result of the county's candidates the province holds.
        const int extracted = s_upper->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM KS_JBXX_22 WHERE HKSXM = ?"), {kHome}).toInt();
        EXPECT_TRUE(messages.value(1).startsWith(QStringLiteral("同步已完成!")));
        EXPECT_TRUE(messages.value(1).contains(QStringLiteral("提取%1名考生的成绩").arg(extracted))) << messages.value(1).toStdString();
        // The county's side has no HKSXM condition, so the texts match only if the numbers the
        // county lacked were added and no other number of that year is left over.
        EXPECT_EQ(Column(s_county->db(), rows.arg(letters.join(QStringLiteral(" || ")), QStringLiteral("HK_KS_JBXX"), QString())), province);
        if (QByteArray(date).contains("/03/")) {
            // Candidates added in March come without a name, so they are left out here; the others
            // must still have the name and state noted before the passes.
            EXPECT_EQ(Column(s_county->db(), QStringLiteral("SELECT KH || XM || COALESCE(KSCS_020, '') FROM HK_KS_JBXX WHERE XM IS NOT NULL ORDER BY KH")),
                      names);
        } else {
            // July copies the province's whole row: the numbers the county lacked come with their names.
            EXPECT_EQ(s_county->db().Scalar(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 1, 2) = '22' AND XM IS NULL")).toInt(), 0);
        }
    }
}

} // namespace report_pages_tests
