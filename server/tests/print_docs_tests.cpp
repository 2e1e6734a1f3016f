// The printed documents' server side: the status-change documents' data ("pub_open_print_yd") and
// the shipped templates that every server's file area lists and serves.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/host/FileArea.h"
#include "server/host/ServerRuntime.h"
#include "server/host/ShippedTemplates.h"
#include "server/procedures/Procedures.h"
#include "server/tests/ServerTestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Its own namespace: the test files of a binary are compiled together.
namespace print_docs_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kPrintYd = QStringLiteral("pub_open_print_yd");

class PrintDocsTest : public ProcsTest {
protected:
    QString StudentOf(const char* school)
    {
        return Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ?"), {QString::fromLatin1(school)}).toString();
    }
};

TEST_F(PrintDocsTest, EachOperationAnswersItsDocumentsFieldsFromTheStudent)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString xh = StudentOf(demo::kSchool1);
    ASSERT_FALSE(xh.isEmpty());
    const QVariantList s = Db().Rows(QStringLiteral("SELECT XBM, CSRQ, SFZ, BJMC, JTDZ FROM XS_JBXX WHERE XH = ?"), {xh}).first();
    const QDate birth = s[1].toDate().isValid() ? s[1].toDate() : QDate::fromString(s[1].toString().left(10), Qt::ISODate);
    ASSERT_TRUE(birth.isValid());
    const QString sex = s[0].toString() == QLatin1String("0") ? QStringLiteral("男") : QStringLiteral("女");
    const QString year = QString::number(birth.year()), month = QString::number(birth.month());

    const Answer approval = Open(admin, kPrintYd, Std(admin, 1, {xh, demo::kSchoolYear, QString(), QString()}));
    EXPECT_EQ(approval.Fields, (QStringList{"XBSM", "CSNY", "SFZ"}));
    ASSERT_EQ(approval.Count(), 1);
    EXPECT_EQ(approval.Value(0, "XBSM").toString(), sex);
    EXPECT_EQ(approval.Value(0, "CSNY").toString(), QStringLiteral("%1年%2月").arg(year, month));
    EXPECT_EQ(approval.Value(0, "SFZ").toString(), s[2].toString());

    const Answer certificate = Open(admin, kPrintYd, Std(admin, 2, {xh, demo::kSchoolYear, QString(), QString()}));
    EXPECT_EQ(certificate.Fields,
              (QStringList{"XBSM", "CSYear", "CSMonth", "HKSXSM", "KSNJ", "KSBJ", "KSYear", "KSMonth", "SFZ"}));
    EXPECT_EQ(certificate.Value(0, "CSYear").toString(), year);
    EXPECT_EQ(certificate.Value(0, "CSMonth").toString(), month);
    EXPECT_EQ(certificate.Value(0, "KSBJ").toString(), s[3].toString());

    const Answer transfer = Open(admin, kPrintYd, Std(admin, 3, {xh, demo::kSchoolYear, QStringLiteral("G-1"), QStringLiteral("zxsp")}));
    EXPECT_EQ(transfer.Fields, (QStringList{"XBSM", "CSNY", "HKSXSM", "JTDZ", "JHR", "JHRGZDW", "YBJ", "YXX", "SFZ"}));
    EXPECT_EQ(transfer.Value(0, "JTDZ").toString(), s[4].toString());
    EXPECT_EQ(transfer.Value(0, "YXX").toString(), QString::fromUtf8(demo::kSchool1Name));
}

// The transfer form's guardian employer is the employer of the parent who is the guardian.
TEST_F(PrintDocsTest, TheTransferFormNamesTheGuardiansEmployer)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const QString xh = StudentOf(demo::kSchool1);
    const struct {
        const char* Guardian;
        const char* Relation;
        const char* Employer;
    } cases[] = {
        {"王大山", "父亲", "县农机厂/技术员"}, // the father by name
        {"李小红", "", "县医院/护士"},         // the mother by name
        {"赵某", "母亲", "县医院/护士"},       // by the relation
        {"赵某", "祖父", ""},                  // a grandparent's employer is not recorded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Relation);
        Db().Exec(QStringLiteral("UPDATE XS_JBXX SET FQ = '王大山', FQDW = '县农机厂/技术员', MQ = '李小红', MQDW = '县医院/护士', "
                                 "JHR = ?, JHRGXSM = ? WHERE XH = ?"),
                  {QString::fromUtf8(c.Guardian), QString::fromUtf8(c.Relation), xh});
        const Answer transfer = Open(admin, kPrintYd, Std(admin, 3, {xh, demo::kSchoolYear, QStringLiteral("G-1"), QStringLiteral("zxsp")}));
        EXPECT_EQ(transfer.Value(0, "JHRGZDW").toString(), QString::fromUtf8(c.Employer));
    }
}

// A move's certificate gives the grade, class, year and month at which the move began, from its
// registration, whatever kind of move it is; the school he left prints it after he stands at the
// school he moved to, and a school he never attended is refused.
TEST_F(PrintDocsTest, AMovesCertificateComesFromItsRegistrationAtTheSchoolLeft)
{
    OnBothEngines([](Store& db, ProcedureRegistry& registry) {
        const SessionContext left = DemoSession(db, QLatin1String(demo::kSchool1Admin));
        const SessionContext other = DemoSession(db, QLatin1String(demo::kSchool2Admin));
        const auto certificate = [&](const SessionContext& s, const QString& xh) {
            return Decode(registry.Call(db, s, kPrintYd, ProcsTest::Std(s, 2, {xh, demo::kSchoolYear, QString(), QString()})).Data);
        };
        for (const char* ydm : {"12", "11", "22", "61"}) {
            SCOPED_TRACE(ydm);
            const QVariantList m = db.Rows(QStringLiteral("SELECT XH, NJM, YBJ, YDRQ FROM XS_YD_ZX_TMP WHERE YDM = ? AND YXXDM = ? ORDER BY XH"),
                                           {QLatin1String(ydm), QLatin1String(demo::kSchool1)})
                                       .value(0);
            ASSERT_FALSE(m.isEmpty());
            const QString xh = m[0].toString();
            // The move is his latest change, and he now stands elsewhere, in another grade and class.
            db.Exec(QStringLiteral("DELETE FROM XS_YD_XX_TMP WHERE XH = ?"), {xh});
            db.Exec(QStringLiteral("DELETE FROM XS_YD_TX_TMP WHERE XH = ?"), {xh});
            const QString grade = m[1].toString() == QLatin1String("11") ? QStringLiteral("12") : QStringLiteral("11");
            db.Exec(QStringLiteral("UPDATE XS_JBXX SET XXDM = ?, NJM = ?, BJBH = 'X', BJMC = '新班' WHERE XH = ?"),
                    {QLatin1String(demo::kSchool5), grade, xh});

            const Answer a = certificate(left, xh);
            ASSERT_EQ(a.Count(), 1);
            EXPECT_EQ(a.Value(0, "KSNJ").toString(),
                      db.Scalar(QStringLiteral("SELECT NJSM FROM MB_NJ WHERE NJM = ?"), {m[1]}).toString());
            EXPECT_EQ(a.Value(0, "KSBJ").toString(), m[2].toString().remove(QString::fromUtf8(demo::kSchool1Name)));
            EXPECT_TRUE(a.Value(0, "KSBJ").toString().endsWith(QStringLiteral("班")));
            const QDate from = QDate::fromString(m[3].toString().left(10), Qt::ISODate);
            ASSERT_TRUE(from.isValid());
            EXPECT_EQ(a.Value(0, "KSYear").toString(), QString::number(from.year()));
            EXPECT_EQ(a.Value(0, "KSMonth").toString(), QString::number(from.month()));
            EXPECT_THROW(certificate(other, xh), AppError);
        }
    });
}

TEST_F(PrintDocsTest, AnotherSchoolsStudentAndUnknownCallsAreRefused)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    EXPECT_FALSE(Refusal(admin, kPrintYd, Std(admin, 1, {StudentOf(demo::kSchool2), demo::kSchoolYear, QString(), QString()})).isEmpty());
    EXPECT_FALSE(Refusal(admin, kPrintYd, Std(admin, 1, {QStringLiteral("no-such"), demo::kSchoolYear, QString(), QString()})).isEmpty());
    EXPECT_FALSE(Refusal(admin, kPrintYd, Std(admin, 4, {StudentOf(demo::kSchool1), demo::kSchoolYear, QString(), QString()})).isEmpty());
}

TEST_F(PrintDocsTest, TheDemoServerListsAndServesItsTemplates)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const Answer listed = Open(user, QStringLiteral("pub_open_sys_file"), Std(user, 1));
    QStringList names;
    for (int i = 0; i < listed.Count(); ++i) names << listed.Value(i, "LFileName").toString();
    EXPECT_TRUE(names.contains(QStringLiteral("xsmc.fr3")));

    QTemporaryDir dir;
    FileArea area(dir.filePath(QStringLiteral("files")));
    // An administrator's own roster stays; the rest come from the program.
    QDir(area.root()).mkpath(QStringLiteral("Report/fr3"));
    QFile own(area.root() + QStringLiteral("/Report/fr3/xsmc.fr3"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("own");
    own.close();
    WriteShippedTemplates(area.root());

    // The program carries every template of the source tree's report folders.
    const QStringList carried = ShippedTemplateFiles();
    const QString source = QString::fromLocal8Bit(qgetenv("TEQA_SOURCE_DIR")) + QStringLiteral("/resources/report/");
    QStringList shipped;
    for (const QString& folder : {QStringLiteral("fr3"), QStringLiteral("xs"), QString()})
        for (const QString& f : QDir(source + folder).entryList({QStringLiteral("*.fr3"), QStringLiteral("*.docx"), QStringLiteral("*.xls"), QStringLiteral("*.xlsx")}, QDir::Files))
            shipped.append(QStringLiteral("Report/") + (folder.isEmpty() ? f : folder + QLatin1Char('/') + f));
    shipped.sort();
    EXPECT_EQ(carried, shipped);
    EXPECT_TRUE(carried.contains(QStringLiteral("Report/fr3/cjdsm16k.fr3")));
    for (const QString& file : carried) {
        SCOPED_TRACE(file.toStdString());
        const QString name = QFileInfo(file).fileName();
        EXPECT_TRUE(names.contains(name)); // every carried template is listed, so clients fetch it
        // A client asks by folder in the server's own form and by name.
        const QString folder = QStringLiteral("Report\\") + QFileInfo(file).path().section(QLatin1Char('/'), 1);
        qint64 size = -1;
        QByteArray data;
        ASSERT_EQ(area.downloadChunk(folder, name, 1, size, data), FileOk);
        QFile expected(source + file.mid(7));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
        EXPECT_EQ(data, name == QLatin1String("xsmc.fr3") ? QByteArray("own") : expected.readAll());
        EXPECT_EQ(size, data.size());
    }
}

// A county's server started without the demo prints with the templates the system ships with: the
// template rows are there from the database's creation (added once), and every start writes the
// files its area misses, never over one the county replaced; on both engines.
TEST(ShippedTemplates, ACountyWithoutTheDemoPrintsAndKeepsTheTemplateItReplaced)
{
    for (const Engine engine : {Engine::SQLite, Engine::PostgreSQL}) {
        SCOPED_TRACE(engine == Engine::SQLite ? "SQLite" : "PostgreSQL");
        QTemporaryDir dir;
        std::unique_ptr<TestDatabase> database;
        ServerOptions o;
        o.db = dir.filePath(QStringLiteral("county.db"));
        if (engine == Engine::PostgreSQL) {
            database = TestDatabase::Create(engine, ServerSchema());
            if (!database)
                continue; // no PostgreSQL cluster named
            o.db = database->Target();
        }
        o.dataDir = dir.filePath(QStringLiteral("data"));
        o.filesDir = dir.filePath(QStringLiteral("files"));
        o.bindAddress = QStringLiteral("127.0.0.1");
        o.port = 0;
        o.httpPort = -1;
        o.workerThreads = 1;
        const QString replaced = o.filesDir + QStringLiteral("/Report/fr3/xjk.fr3");
        const QString removed = o.filesDir + QStringLiteral("/Report/xs/zxsp.docx");
        // The files are the host's, alike on both engines: the restart runs on SQLite.
        for (const bool restart : {false, true}) {
            if (restart && engine == Engine::PostgreSQL)
                break;
            SCOPED_TRACE(restart ? "restarted" : "first start");
            ServerRuntime runtime(o);
            runtime.start();
            Store& db = runtime.db();
            ASSERT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt(), 0) << "no demo";
            ProcedureRegistry registry;
            RegisterAllProcedures(registry);
            SessionContext bureau;
            bureau.UserId = QStringLiteral("bureau");
            bureau.UserKind = QStringLiteral("1");
            bureau.SXM = QStringLiteral("470102");
            // [name, kind, id, county, school, NJM, stage, XN, XQ, double, cover, vocational, vocational template, blank, 16K]
            const auto file = [&](const char* name, const char* vocationalTemplate, const char* blank) {
                return registry
                    .Call(db, bureau, QStringLiteral("pub_open_print_template"),
                          {QLatin1String(name), bureau.UserKind, bureau.UserId, bureau.SXM, QString(), QStringLiteral("33"),
                           QStringLiteral("3"), QStringLiteral("2024/2025"), QStringLiteral("上"), QStringLiteral("%"), QStringLiteral("%"),
                           QStringLiteral("%"), QString::fromUtf8(vocationalTemplate), QString::fromUtf8(blank), QStringLiteral("否")})
                    .Values.value(0);
            };
            // The record card, the transfer form, the graduation roll (filled and blank), the
            // certificate and the vocational school's.
            const struct {
                const char* Name;
                const char* VocationalTemplate;
                const char* Blank;
                const char* File;
            } prints[] = {{"xjk", "%", "否", "Report/fr3/xjk.fr3"},        {"zxsp", "%", "否", "Report/xs/zxsp.docx"},
                          {"bymc", "否", "否", "Report/fr3/bymc.fr3"},     {"bymc", "否", "是", "Report/xs/bymc.xlsx"},
                          {"byzs", "否", "否", "Report/fr3/byzs.fr3"},     {"byzs", "是", "否", "Report/fr3/byzszz.fr3"}};
            for (const auto& p : prints) {
                SCOPED_TRACE(p.File);
                const QString name = QFileInfo(QString::fromLatin1(p.File)).fileName();
                EXPECT_EQ(file(p.Name, p.VocationalTemplate, p.Blank), name);
                EXPECT_TRUE(QFile::exists(runtime.files().root() + u'/' + QLatin1String(p.File)));
                EXPECT_FALSE(db.Scalar(QStringLiteral("SELECT Ver FROM SYS_FILE WHERE LFileName = ?"), {name}).isNull());
            }
            EnsureAreaBaseRows(db);
            EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_DYMB WHERE MBMC = 'xjk'")).toInt(), 2) << "added once";
            EXPECT_FALSE(db.Scalar(QStringLiteral("SELECT 1 FROM SYS_FILE WHERE LFileName = 'xsimport3.xls'")).isNull());
            if (!restart) {
                // The county replaces the record card (an upload raises its version) and loses a form.
                QFile own(replaced);
                ASSERT_TRUE(own.open(QIODevice::WriteOnly));
                own.write("own");
                own.close();
                db.Exec(QStringLiteral("UPDATE SYS_FILE SET Ver = Ver + 1 WHERE LFileName = 'xjk.fr3'"));
                ASSERT_TRUE(QFile::remove(removed));
            } else {
                QFile own(replaced);
                ASSERT_TRUE(own.open(QIODevice::ReadOnly));
                EXPECT_EQ(own.readAll(), QByteArray("own"));
                EXPECT_EQ(db.Scalar(QStringLiteral("SELECT Ver FROM SYS_FILE WHERE LFileName = 'xjk.fr3'")).toInt(), 2);
            }
            runtime.stop();
        }
    }
}

} // namespace

} // namespace print_docs_tests
