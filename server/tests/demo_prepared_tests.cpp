// The build's prepared demo county: a copy of it is the county a fresh generation makes (the same
// rows in every table, the same answers of the procedures, every account signing in with the
// password of the copy), and it is copied only into an empty SQLite database of its own schema.
#include "server/tests/procs_fixture.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "server/core/Schema.h"
#include "server/procedures/Procedures.h"
#include "server/rights/Rights.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <future>
#include <utility>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace demo_prepared_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kPassword = QStringLiteral("Copy-Pass-7");

// A county's server over a database the callback fills.
struct County {
    std::unique_ptr<Store> Db;
    ProcedureRegistry Registry;
    std::unique_ptr<ChangeSetResolver> Resolver;

    County(const QString& file, const std::function<bool(Store&)>& fill)
    {
        Db = Store::Open(file, ServerSchema());
        CreateSchema(*Db, Db->GetSchema());
        Filled = fill(*Db);
        RegisterAllProcedures(Registry);
        Resolver = std::make_unique<ChangeSetResolver>(*Db);
        rights::InstallRights(*Db, Registry, *Resolver);
    }
    bool Filled = false;

    Answer Open(const char* login, const QString& proc, int op, const QVariantList& values)
    {
        const SessionContext s = DemoSession(*Db, QLatin1String(login));
        QVariantList params{op, s.UserKind, s.UserId, s.SXM};
        return Decode(Registry.Call(*Db, s, proc, params + values).Data);
    }
    // Every row of a table as text in a fixed order, the password hashes left out (salted anew
    // each time).
    QStringList Rows(const TableDef& t)
    {
        QStringList columns;
        for (const ColumnDef& c : t.Columns) {
            if (c.Name != QLatin1String("USER_PWD_HASH"))
                columns.append(c.Name);
        }
        const QString list = columns.join(QStringLiteral(", "));
        QStringList rows;
        for (const QVariantList& r : Db->Rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(list, t.Name))) {
            QStringList values;
            for (const QVariant& v : r)
                values.append(v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex()) : v.toString());
            rows.append(values.join(u'|'));
        }
        return rows;
    }
};

// One county per test: generating one takes seconds.
class PreparedDemoCounty : public ::testing::TestWithParam<const char*> {};

TEST_P(PreparedDemoCounty, ACopyIsTheCountyAFreshGenerationMakes)
{
    const QString county = QLatin1String(GetParam());
    const QString prepared = PreparedDemoFile(county);
    if (prepared.isEmpty())
        GTEST_SKIP() << "the build has not prepared the demo counties (target teqa_demo_databases)";
    // Times of the clock and days counted from the day of making stay in a copy made on a later
    // day: the copy matches a generation of the day the file was made.
    bool madeToday = false;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("made"));
        c.setDatabaseName(prepared);
        c.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (c.open()) {
            QSqlQuery q(c);
            madeToday = q.exec(QStringLiteral("PRAGMA application_id")) && q.next()
                        && QDate::fromJulianDay(q.value(0).toLongLong()) == QDate::currentDate();
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("made"));
    QTemporaryDir dir;
    // A file the build prepared on another day (a run that crosses midnight) is prepared again for
    // today the way the build does it, so the copy is compared whatever the day.
    QString compared = prepared;
    if (!madeToday) {
        compared = dir.filePath(QStringLiteral("prepared-today.db"));
        auto db = Store::Open(compared, ServerSchema());
        CreateSchema(*db, db->GetSchema());
        ASSERT_TRUE(GenerateServerDemo(*db, kPassword, county, DemoPasswords::Later));
        SealPreparedDemo(*db, county);
    }
    County generated(dir.filePath(QStringLiteral("generated.db")),
                     // Its hashes are not compared (salted anew each time): none are made.
                     [&](Store& db) { return GenerateServerDemo(db, kPassword, county, DemoPasswords::Later); });
    County copied(dir.filePath(QStringLiteral("copied.db")),
                  [&](Store& db) { return CopyPreparedDemo(db, compared, county, kPassword); });
    ASSERT_TRUE(generated.Filled);
    ASSERT_TRUE(copied.Filled);

    // Rows of these tables carry keys drawn by QUuid or times of the clock, which two fresh
    // generations do not share either: they are compared by their number.
    static const QStringList kDrawn{
        QStringLiteral("SYS_XGRZ"),        QStringLiteral("SYS_GROUP"),         QStringLiteral("SYS_GROUP_USER"),
        QStringLiteral("SYS_RIGHT_FUNC"),  QStringLiteral("SYS_GLYFUNC"),       QStringLiteral("SYS_RIGHT_SCHOOL"),
        QStringLiteral("SYS_RIGHT_CLASS"), QStringLiteral("OA_MSG"),            QStringLiteral("OA_MSG_USER"),
        QStringLiteral("SYS_NEWS"),        QStringLiteral("XS_JBXX_ZP"),        QStringLiteral("XS_JBXX_NEWXH"),
        QStringLiteral("XS_YD_SP_TMP"),    QStringLiteral("XS_YD_SP_RZ")};
    QStringList differing;
    int filled = 0;
    for (const TableDef& t : ServerSchema()->Tables()) {
        const QStringList a = copied.Rows(t);
        const QStringList b = generated.Rows(t);
        filled += a.isEmpty() ? 0 : 1;
        if (a.size() != b.size() || (a != b && !kDrawn.contains(t.Name)))
            differing.append(t.Name);
    }
    EXPECT_EQ(differing.join(u' ').toStdString(), std::string());
    EXPECT_GT(filled, 40) << "tables with rows";

    const QString school = demo::SchoolCode(county, 1);
    const QString year = QLatin1String(demo::kSchoolYear);
    const QString term = QString::fromUtf8(demo::kTerm);
    const struct {
        const char* Login;
        const char* Proc;
        int Op;
        QVariantList Values;
    } calls[] = {
        {demo::kBureauAdmin, "open_xx_xx", 2, {school, QString(), QString()}},
        {demo::kSchool1Admin, "open_xs_jl", 1, {school, QString(), year, term, QString()}},
        {demo::kSchool1Admin, "open_xs_jbxx", 121, {QString(), school, QString(), QStringLiteral("11"), QString(), QString(),
                                                    QString(), QString(), QString(), QString(), QString(), QString()}},
    };
    for (const auto& c : calls) {
        const Answer a = copied.Open(c.Login, QLatin1String(c.Proc), c.Op, c.Values);
        const Answer b = generated.Open(c.Login, QLatin1String(c.Proc), c.Op, c.Values);
        EXPECT_EQ(a.Fields, b.Fields) << c.Proc;
        EXPECT_EQ(a.Rows, b.Rows) << c.Proc;
    }

    // The accounts one signs in with take the password; the teachers' accounts hold none yet.
    // Each check is an Argon2id hash of its own: they run side by side.
    int staff = 0;
    std::vector<std::pair<QString, std::future<bool>>> checks;
    for (const QVariantList& account : copied.Db->Rows(
             QStringLiteral("SELECT USER_NM, USER_PWD_HASH, COALESCE(JSBH, '') FROM %1").arg(QLatin1String(core::kUserTable)))) {
        if (!account[2].toString().isEmpty()) {
            ++staff;
            EXPECT_EQ(account[1].toString(), QString()) << account[0].toString().toStdString();
            continue;
        }
        const QString login = account[0].toString(), hash = account[1].toString();
        checks.emplace_back(login, std::async(std::launch::async, [login, hash] { return VerifyPasswordDigest(hash, LoginDigest(login, kPassword)); }));
    }
    for (auto& [login, verified] : checks)
        EXPECT_TRUE(verified.get()) << login.toStdString();
    EXPECT_GT(staff, 0);
}

INSTANTIATE_TEST_SUITE_P(BothCounties, PreparedDemoCounty, ::testing::Values(demo::kCounty, demo::kNeighbourCounty));

TEST(PreparedDemoCountyCopy, IsCopiedOnlyIntoAnEmptyDatabaseOfItsSchema)
{
    const QString county = QLatin1String(demo::kCounty);
    const QString prepared = PreparedDemoFile(county);
    if (prepared.isEmpty())
        GTEST_SKIP() << "the build has not prepared the demo counties (target teqa_demo_databases)";
    QTemporaryDir dir;

    auto core = Store::Open(dir.filePath(QStringLiteral("core.db")), CoreSchema());
    CreateSchema(*core, core->GetSchema());
    EXPECT_FALSE(CopyPreparedDemo(*core, prepared, county, kPassword)) << "another schema";
    EXPECT_FALSE(core->TableExists(QStringLiteral("XS_JBXX")));

    auto used = Store::Open(dir.filePath(QStringLiteral("used.db")), ServerSchema());
    CreateSchema(*used, used->GetSchema());
    used->Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES ('k', 'v')").arg(QLatin1String(core::kConfigTable)));
    EXPECT_FALSE(CopyPreparedDemo(*used, prepared, county, kPassword)) << "a database with rows";
    EXPECT_EQ(used->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt(), 0);

    auto other = Store::Open(dir.filePath(QStringLiteral("other.db")), ServerSchema());
    CreateSchema(*other, other->GetSchema());
    EXPECT_FALSE(CopyPreparedDemo(*other, prepared, QLatin1String(demo::kNeighbourCounty), kPassword)) << "another county";
    EXPECT_TRUE(CopyPreparedDemo(*other, prepared, county, kPassword));
    EXPECT_EQ(other->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt(), demo::kStudentCount + demo::kGraduateCount);
    EXPECT_EQ(other->Scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal")) << "copied outside the WAL, served in it";

    // Hashes left for later: the file's own (of the build's password) must not let anyone in meanwhile.
    auto later = Store::Open(dir.filePath(QStringLiteral("later.db")), ServerSchema());
    CreateSchema(*later, later->GetSchema());
    EXPECT_TRUE(CopyPreparedDemo(*later, prepared, county, kPassword, DemoPasswords::Later));
    EXPECT_GT(later->Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(core::kUserTable))).toInt(), 10);
    EXPECT_EQ(later->Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE USER_PWD_HASH <> ''").arg(QLatin1String(core::kUserTable)))
                  .toInt(),
              0);
}

// A file made three days before the copy: the settings that hold a day (the exam's periods
// around the day the county was made) move by three days, so the period is open as in a county
// generated now.
TEST(PreparedDemoCountyCopy, SettingsHoldingADayMoveToTheDayOfTheCopy)
{
    const QString county = QLatin1String(demo::kCounty);
    const QString prepared = PreparedDemoFile(county);
    if (prepared.isEmpty())
        GTEST_SKIP() << "the build has not prepared the demo counties (target teqa_demo_databases)";
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.db"));
    ASSERT_TRUE(QFile::copy(prepared, older));
    const QString form = QStringLiteral("yyyy/MM/dd");
    QHash<QString, QDate> made;
    int shift = 0; // from three days before the file was made to the copy's day
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        c.setDatabaseName(older);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA application_id")) && q.next());
        const QDate madeOn = QDate::fromJulianDay(q.value(0).toLongLong());
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA application_id = %1").arg(madeOn.addDays(-3).toJulianDay())));
        // Three days, or more when the build prepared the file before today.
        shift = int(madeOn.addDays(-3).daysTo(QDate::currentDate()));
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT CONFIG_KEY, CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY LIKE 'HK_%'")));
        while (q.next())
            made.insert(q.value(0).toString(), QDate::fromString(q.value(1).toString(), form));
        q.finish();
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    ASSERT_TRUE(made.value(QStringLiteral("HK_BMKSRQ")).isValid());

    // Copied into an open database and placed as a file before one is opened: the same county.
    auto copy = Store::Open(dir.filePath(QStringLiteral("copy.db")), ServerSchema());
    CreateSchema(*copy, copy->GetSchema());
    ASSERT_TRUE(CopyPreparedDemo(*copy, older, county, kPassword));
    ASSERT_TRUE(PlacePreparedDemo(dir.filePath(QStringLiteral("placed.db")), older, ServerSchema(), county));
    auto placed = Store::Open(dir.filePath(QStringLiteral("placed.db")), ServerSchema());
    for (Store* db : {copy.get(), placed.get()}) {
        for (const char* key : {"HK_BMKSRQ", "HK_BMJSRQ"})
            EXPECT_EQ(db->Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QLatin1String(key)}).toString(),
                      made.value(QLatin1String(key)).addDays(shift).toString(form))
                << key << " " << db->Description().toStdString();
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'HK_BKXNXQ'")).toString(),
                  QStringLiteral("2024/2025上"));
    }
}

// A new demo server's database: the prepared file copied whole, its accounts without hashes until
// the server makes them, and never over a file that is there or from a file of another schema
// or county.
TEST(PreparedDemoCountyCopy, IsPlacedWholeOnlyWhereNoDatabaseIs)
{
    const QString county = QLatin1String(demo::kCounty);
    const QString prepared = PreparedDemoFile(county);
    if (prepared.isEmpty())
        GTEST_SKIP() << "the build has not prepared the demo counties (target teqa_demo_databases)";
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("county.db"));
    const auto files = [&dir] { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); };

    EXPECT_FALSE(PlacePreparedDemo(target, prepared, CoreSchema(), county)) << "another schema";
    EXPECT_FALSE(PlacePreparedDemo(target, prepared, ServerSchema(), QLatin1String(demo::kNeighbourCounty))) << "another county";
    EXPECT_FALSE(PlacePreparedDemo(target, dir.filePath(QStringLiteral("none.db")), ServerSchema(), county)) << "no file";
    EXPECT_EQ(files(), QStringList()) << "nothing left behind";

    // What the caller adds is in the file as it is placed.
    ASSERT_TRUE(PlacePreparedDemo(target, prepared, ServerSchema(), county,
                                  [](Store& db) { db.Exec(QStringLiteral("CREATE TABLE MADE_AT_START (X INTEGER)")); }));
    EXPECT_EQ(files(), QStringList{QStringLiteral("county.db")}) << "one whole file, no part of it beside";
    {
        auto db = Store::Open(target, ServerSchema());
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt(), demo::kStudentCount + demo::kGraduateCount);
        EXPECT_EQ(db->Scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        EXPECT_EQ(db->Scalar(QStringLiteral("PRAGMA user_version")).toInt(), 0) << "a county, no longer a template";
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'MADE_AT_START'")).toInt(), 1);
        EXPECT_GT(db->Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(core::kUserTable))).toInt(), 10);
        EXPECT_EQ(db->Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE USER_PWD_HASH <> ''").arg(QLatin1String(core::kUserTable))).toInt(), 0);
        db->Exec(QStringLiteral("DELETE FROM XS_JBXX"));
    }
    EXPECT_FALSE(PlacePreparedDemo(target, prepared, ServerSchema(), county)) << "a database is there";
    EXPECT_EQ(Store::Open(target, ServerSchema())->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt(), 0) << "and stays as it is";

    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_FALSE(PlacePreparedDemo(empty, prepared, ServerSchema(), county)) << "even an empty file is another's";
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

} // namespace

} // namespace demo_prepared_tests
