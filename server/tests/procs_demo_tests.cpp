// The demo county at its full size: organisation, students with valid identity-card numbers,
// code tables, accounts of every kind with their rights.
#include "server/tests/procs_fixture.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"

#include <QCryptographicHash>
#include <QSet>

// Its own namespace: the test files of a binary are compiled together.
namespace procs_demo_tests {

using namespace server;
using namespace server::test;

namespace {

class DemoCountyTest : public ProcsTest {};

TEST(IdCardCheckChar, GivesTheCheckCharacterOfTheStandard)
{
    EXPECT_EQ(IdCardCheckChar(QStringLiteral("11010519491231002")), QLatin1Char('X'));
}

TEST_F(DemoCountyTest, SchoolsGradesClassesAndStudents)
{
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE JYJSXM = ?"), {QLatin1String(demo::kCounty)}), 6);
    // Two primary schools (moves between schools of one stage) and two senior schools (the
    // proficiency exam's), one of each other stage.
    for (const char* flag : {"SFXXB", "SFCZB", "SFGZB", "SFYEB"})
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE %1 = '是'").arg(QLatin1String(flag))),
                  QLatin1String(flag) == QLatin1String("SFXXB") || QLatin1String(flag) == QLatin1String("SFGZB") ? 2 : 1)
            << flag;
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_NJ")), 21);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ")), 53);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(DISTINCT BJBH) FROM XX_BJ")), 53) << "class codes unique in the county";
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")), demo::kStudentCount + demo::kGraduateCount);
    // Every class holds the students it counts, in its school and grade.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJ B WHERE XSS <> (SELECT COUNT(*) FROM XS_JBXX S WHERE "
                                   "S.XXDM = B.XXDM AND S.BJBH = B.BJBH AND S.NJM = B.NJM)")),
              0);

    QSet<QString> numbers;
    // The first grade's deliberate number faults, for the number checks, are left out.
    const auto students = Db().Rows(QStringLiteral(
        "SELECT XH, SFZ, XBM, CSRQ, XJFH FROM XS_JBXX WHERE NOT (XXDM = ? AND ((BJBH = '20241102' AND BNBH IN ('03', '07', '08', '09', '10')) "
        "OR (BJBH = '20241103' AND BNBH IN ('05', '11'))))"), {QLatin1String(demo::kSchool1)});
    for (const QVariantList& s : students) {
        const QString sfz = s[1].toString();
        ASSERT_EQ(sfz.size(), 18) << s[0].toString().toStdString();
        EXPECT_EQ(sfz.at(17), IdCardCheckChar(sfz.left(17))) << sfz.toStdString();
        EXPECT_EQ(sfz.mid(6, 8), QDate::fromString(s[3].toString(), Qt::ISODate).toString(QStringLiteral("yyyyMMdd")))
            << sfz.toStdString();
        EXPECT_EQ(sfz.at(16).digitValue() % 2 == 1, s[2].toString() == QLatin1String("0")) << sfz.toStdString();
        EXPECT_TRUE(s[4].toString().size() == 13 || s[4].toString().size() == 12);
        numbers.insert(sfz);
    }
    // Less the pair of two schools that share a number, for the duplicate dialog.
    EXPECT_EQ(numbers.size(), demo::kStudentCount + demo::kGraduateCount - 8);
}

TEST_F(DemoCountyTest, CodeTablesOfTheClientCoreAndTheRecordRules)
{
    const struct {
        const char* Table;
        int Rows;
    } tables[] = {{"MB_XB", 2}, {"MB_MZ", 56}, {"MB_ZZMM", 6}, {"MB_HKLB", 2}, {"MB_TJ", 10}, {"MB_GATQ", 6},
                  {"MB_RXFS", 5}, {"MB_JHRGX", 8}, {"MB_NJ", 12}, {"MB_XZ", 8}, {"MB_HKSZD", 18}, {"MB_PD", 2}};
    for (const auto& t : tables)
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t.Table))), t.Rows) << t.Table;
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_SX WHERE SXM LIKE '47%' AND SXSM2 = '0'")), 11);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_KVSX WHERE IP = '127.0.0.1' AND SXM = ?"), {QLatin1String(demo::kCounty)}), 1);
    // The reserved townships of households outside the county, with their communities.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_HKSZD WHERE XZM >= '997' AND CANM = '0'")), 3);

    // Every listed table's registered query runs as it stands and gives code and text first.
    for (const QVariantList& row : Db().Rows(QStringLiteral("SELECT CODE, MBSQL FROM SYS_MB"))) {
        const Answer a = Decode(Db().QueryPacket(row[1].toString()));
        EXPECT_GT(a.Count(), 0) << row[0].toString().toStdString();
        const QString code = row[0].toString();
        // The statistics' report list keeps its own column names (FuncBH, FuncName, ...).
        if (code != QLatin1String("KVSX") && code != QLatin1String("XX") && code != QLatin1String("JJFUNC")) {
            EXPECT_EQ(a.Fields.value(0), code + QLatin1Char('M')) << code.toStdString();
        }
    }
}

// Every text of the demo is read as written: no "系统" stored as its UTF-8 bytes read one by one
// ("ç³»ç»Ÿ"), whatever table and whichever module wrote it.
TEST_F(DemoCountyTest, TheDemosTextsAreStoredAsWritten)
{
    const QString misread = QString::fromLatin1(QByteArray("系统"));
    int tables = 0;
    for (const TableDef& t : Db().GetSchema().Tables()) {
        for (const ColumnDef& c : t.Columns) {
            if (c.Type != ColumnType::Text || (c.Name != QLatin1String("LRR") && c.Name != QLatin1String("XGR")))
                continue;
            ++tables;
            EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(t.Name, c.Name), {misread}).toInt(), 0)
                << t.Name.toStdString() << "." << c.Name.toStdString();
        }
    }
    EXPECT_GT(tables, 10);
    EXPECT_GT(Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JL WHERE JLNRSM = ? AND LRR = ?"), {QStringLiteral("校园歌手大赛"), QStringLiteral("系统")})
                  .toInt(),
              0);
}

TEST_F(DemoCountyTest, AccountsOfEveryKindWithTheirRights)
{
    const struct {
        const char* Name;
        const char* Kind;
        const char* Unit;
    } accounts[] = {{demo::kBureauAdmin, "1", core::kBureauSchoolCode}, {demo::kBureauUser, "2", core::kBureauSchoolCode},
                    {demo::kCentralSchoolAdmin, "5", demo::kSchool1},  {demo::kSchool1Admin, "3", demo::kSchool1},
                    {demo::kSchool1User, "4", demo::kSchool1}};
    for (const auto& a : accounts) {
        const SessionContext s = Session(QLatin1String(a.Name));
        EXPECT_EQ(s.UserKind, QLatin1String(a.Kind)) << a.Name;
        EXPECT_EQ(s.XXDM, QLatin1String(a.Unit)) << a.Name;
        // Each sees a function tree.
        EXPECT_GT(Decode(rights::MainNodePacket(Db(), s)).Count(), 1) << a.Name;
    }

    // The school user is the head teacher of one class: he works on that class only.
    const SessionContext teacher = Session(QLatin1String(demo::kSchool1User));
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT BZRM FROM XX_BJ WHERE XXDM = ? AND BJBH = ?"),
                          {QLatin1String(demo::kSchool1), QLatin1String(demo::kHeadTeacherClass)})
                  .toString(),
              teacher.FullName);
    const QString enrolment = rights::Nodes({20});
    EXPECT_TRUE(rights::InClassScope(Db(), teacher, enrolment, QLatin1String(demo::kHeadTeacherClass)));
    EXPECT_FALSE(rights::InClassScope(Db(), teacher, enrolment, QStringLiteral("20241102")));
}

// Awards and punishments of two terms, and the head teacher's class among them.
TEST_F(DemoCountyTest, AwardsAndPunishmentsOfTwoTerms)
{
    for (const char* table : {"XS_JL", "XS_CF"}) {
        const auto terms = Db().Rows(QStringLiteral("SELECT XN, XQ, COUNT(*) FROM %1 GROUP BY XN, XQ").arg(QLatin1String(table)));
        EXPECT_EQ(terms.size(), 2) << table;
        for (const QVariantList& t : terms)
            EXPECT_GT(t[2].toInt(), 10) << table;
        // Every record belongs to a student of the county.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1 r WHERE NOT EXISTS (SELECT 1 FROM XS_JBXX s WHERE s.XH = r.XH)")
                            .arg(QLatin1String(table))),
                  0)
            << table;
    }
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM XS_JL j JOIN XS_JBXX s ON s.XH = j.XH WHERE s.BJBH = ? AND j.XN = ?"),
                    {QLatin1String(demo::kHeadTeacherClass), QLatin1String(demo::kSchoolYear)}),
              0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM MB_JLNR WHERE XXDM = ?"), {QLatin1String(demo::kSchool1)}), 6);
}

// The same seed gives the same county. The accounts' hashes are salted and not compared: the
// counties are generated without them (Argon2id would take most of the test's time).
TEST(DemoCounty, IsDeterministic)
{
    QStringList digests;
    for (int i = 0; i < 2; ++i) {
        QTemporaryDir dir;
        auto db = Store::Open(dir.filePath(QStringLiteral("demo.db")), ServerSchema());
        ASSERT_TRUE(GenerateServerDemo(*db, QStringLiteral("pass"), QLatin1String(demo::kCounty), DemoPasswords::Later));
        EXPECT_FALSE(BuildServerDemo(*db, QStringLiteral("pass"))) << "a filled database stays as it is";
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QVariantList& row : db->Rows(QStringLiteral("SELECT XH, XM, SFZ, BJBH, XJFH FROM XS_JBXX ORDER BY XH")))
            for (const QVariant& v : row)
                hash.addData(v.toString().toUtf8());
        for (const QVariantList& row : db->Rows(QStringLiteral("SELECT USER_ID, USER_NM FROM SYS_USER ORDER BY USER_NM")))
            for (const QVariant& v : row)
                hash.addData(v.toString().toUtf8());
        digests.append(QString::fromLatin1(hash.result().toHex()));
    }
    EXPECT_EQ(digests[0], digests[1]);
}

} // namespace

} // namespace procs_demo_tests
