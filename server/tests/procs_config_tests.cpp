// Settings, school data and the checks of the student record.
#include "server/tests/procs_fixture.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "platform/dataset/AppError.h"

// Its own namespace: the test files of a binary are compiled together.
namespace procs_config_tests {

using namespace server;
using namespace server::test;

namespace {

// Checks settings, school data, pupil limits and the checks of a student record by calling the
// registered procedures as demo accounts. Exec gives the returned values as strings, Open the rows
// and Refusal the message of a call that must fail. Where the demo data lacks a case, a test
// writes the rows directly into the store first and then asks the procedure. A recurring rule is
// that a caller reaches only the schools within his rights.
class ConfigTest : public ProcsTest {};

TEST_F(ConfigTest, SettingsReadByKeyAndAsAList)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    EXPECT_EQ(Exec(user, QStringLiteral("pub_return_sys_config"), Std(user, 1, {QStringLiteral("DQXN")})),
              QStringList{QString::fromUtf8(demo::kSchoolYear)});
    // A key that is not set still answers one value, an empty string, and not an empty list.
    EXPECT_EQ(Exec(user, QStringLiteral("pub_return_sys_config"), Std(user, 1, {QStringLiteral("NOT_SET")})), QStringList{QString()});

    const Answer all = Open(user, QStringLiteral("pub_return_sys_config"), Std(user, 2, {QString(), QString()}));
    EXPECT_EQ(all.Fields, (QStringList{"CONFIGNAME", "CONFIGVALUE"}));
    bool found = false;
    // The position of a setting in the list is not fixed, so the whole list is searched for the
    // county's name and value together.
    for (int i = 0; i < all.Count(); ++i)
        found = found || (all.Value(i, QStringLiteral("CONFIGNAME")) == QLatin1String(core::kCfgCounty)
                          && all.Value(i, QStringLiteral("CONFIGVALUE")) == QLatin1String(demo::kCounty));
    EXPECT_TRUE(found);
}

// Runs on both engines. Saving needs a bureau account, and for a bureau user also the page the key
// belongs to; the administrator may even write a key that no page has.
TEST_F(ConfigTest, TheBureausAccountsSaveTheSettingsOfThePagesTheyHold)
{
    const QString save = QStringLiteral("pub_save_sys_Config");
    OnBothEngines([&](Store& db, ProcedureRegistry& registry) {
        // Rights are granted by user id, while the demo accounts are known by login name.
        const auto idOf = [&](const char* login) {
            return db.Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(login)}).toString();
        };
        // A bureau user given the general settings, and a central school given them too.
        rights::GrantFunctions(db, idOf(demo::kBureauUser), true, {851});
        // The central school gets the same grant as the bureau user, so its refusal below can only
        // come from the kind of account.
        rights::GrantFunctions(db, idOf(demo::kCentralSchoolAdmin), true, {851});
        // Opens a session for the login, tries to save and returns the refusal text, or an empty
        // string when the value was saved. This procedure takes just key and value, without the
        // leading parameters of Std.
        const auto refusal = [&](const char* login, const char* key, const char* value) {
            const SessionContext s = DemoSession(db, QLatin1String(login));
            try {
                registry.Call(db, s, save, {QString::fromUtf8(key), QString::fromUtf8(value)});
            } catch (const AppError& e) {
                return e.message();
            }
            return QString();
        };
        // The order matters: SF_MOD_BYZS is saved twice, first as a new value and then over it,
        // and the check after the loop expects the second one.
        const struct {
            const char* Login;
            const char* Key;
            const char* Value;
            const char* Refusal; // empty: saved
        } cases[] = {
            {demo::kBureauAdmin, "SF_MOD_BYZS", "是", ""},
            {demo::kBureauAdmin, "SF_MOD_BYZS", "否", ""}, // an existing key is updated
            {demo::kBureauAdmin, "HK_BKXNXQ", "2024/2025下", ""}, // a key no page writes
            {demo::kBureauUser, "SF_INPUT_SFZ_XX", "否", ""},
            {demo::kBureauUser, "HK_BKXNXQ", "2024/2025下", "您没有修改系统设置HK_BKXNXQ的权限"},
            {demo::kBureauUser, "SF_LOCK_PXH", "是", "您没有修改系统设置SF_LOCK_PXH的权限"}, // the school list's lock
            {demo::kCentralSchoolAdmin, "SF_INPUT_SFZ_XX", "否", "只有教育局用户才能修改系统设置!"}, // his grant notwithstanding
            {demo::kSchool1Admin, "DQXQ", "下", "您没有使用该功能的权限"},
            {demo::kSchool1User, "DQXQ", "下", "您没有使用该功能的权限"},
        };
        for (const auto& c : cases) {
            // Names account and key in a failure, since several cases share the same message.
            SCOPED_TRACE(std::string(c.Login) + " " + c.Key);
            EXPECT_EQ(refusal(c.Login, c.Key, c.Value), QString::fromUtf8(c.Refusal));
        }
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'SF_MOD_BYZS'")).toString(), QStringLiteral("否"));
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'SF_INPUT_SFZ_XX'")).toString(), QStringLiteral("否"));
        // Both attempts to set the term came from school accounts, so the demo value must still be
        // there.
        EXPECT_EQ(db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'DQXQ'")).toString(), QString::fromUtf8(demo::kTerm));
        // An empty key is refused even to the administrator, who may write the other keys.
        EXPECT_FALSE(refusal(demo::kBureauAdmin, "", "x").isEmpty());
    });
}

TEST_F(ConfigTest, SchoolDataWithinTheCallersSchools)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const Answer info = Open(user, QStringLiteral("pub_open_xx_xx"), {QLatin1String(demo::kSchool1)});
    // Stops the test here if the row is missing, as the checks below read row 0.
    ASSERT_EQ(info.Count(), 1);
    EXPECT_EQ(info.Value(0, QStringLiteral("SFXXB")).toString(), QStringLiteral("是"));
    EXPECT_EQ(info.Value(0, QStringLiteral("SFCZB")).toString(), QStringLiteral("否"));
    // These columns need only be present; their values are not compared.
    for (const char* field : {"YJNZM", "XXLXM", "QTDM", "SFFSB", "SFYEB", "SFXQB", "SFGZB", "SFZCB", "SFZGB", "SFMRB", "SFLYB",
                              "SFRZB", "SFMK", "SFZHGZ", "SFZXXX"})
        EXPECT_TRUE(info.Fields.contains(QLatin1String(field))) << field;
    EXPECT_EQ(Refusal(user, QStringLiteral("pub_open_xx_xx"), {QLatin1String(demo::kSchool2)}), QStringLiteral("您无权操作其它学校的数据"));
    // The central school sees its primary schools and kindergartens, not the junior school.
    const SessionContext central = Session(QLatin1String(demo::kCentralSchoolAdmin));
    EXPECT_EQ(Open(central, QStringLiteral("pub_open_xx_xx"), {QLatin1String(demo::kSchool4)}).Count(), 1);
    EXPECT_FALSE(Refusal(central, QStringLiteral("pub_open_xx_xx"), {QLatin1String(demo::kSchool2)}).isEmpty());

    // Written directly into the store, so that the same procedure can be asked for one key that is
    // set and one that is not.
    Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG_SCHOOL (XXDM, CONFIG_KEY, CONFIG_VALUE) VALUES (?, 'XS_PY_JFLXM', '12')"),
              {QLatin1String(demo::kSchool1)});
    const QString schoolConfig = QStringLiteral("pub_open_sys_config_school");
    const Answer set = Open(user, schoolConfig, Std(user, 0, {QLatin1String(demo::kSchool1), QStringLiteral("*"), QStringLiteral("XS_PY_JFLXM")}));
    EXPECT_EQ(set.Fields, (QStringList{"XXDM", "CONFIGNAME", "CONFIGVALUE"}));
    EXPECT_EQ(set.Value(0, QStringLiteral("CONFIGVALUE")).toString(), QStringLiteral("12"));
    // A key that is not set still yields one row, with the school filled in and the value empty,
    // so a reader of the first row finds the school in both cases.
    const Answer unset = Open(user, schoolConfig, Std(user, 0, {QLatin1String(demo::kSchool1), QStringLiteral("*"), QStringLiteral("OTHER")}));
    ASSERT_EQ(unset.Count(), 1);
    EXPECT_EQ(unset.Value(0, QStringLiteral("XXDM")).toString(), QLatin1String(demo::kSchool1));
    EXPECT_EQ(unset.Value(0, QStringLiteral("CONFIGVALUE")).toString(), QString());
    EXPECT_EQ(Refusal(user, schoolConfig, Std(user, 0, {QLatin1String(demo::kSchool2), QStringLiteral("*"), QStringLiteral("XS_PY_JFLXM")})),
              QStringLiteral("您无权操作其它学校的数据"));
}

TEST_F(ConfigTest, MaximumPupilsOfAGrade)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString xn = QString::fromUtf8(demo::kSchoolYear);
    const QString xq = QString::fromUtf8(demo::kTerm);
    // Deletes the row of the grade before inserting it, so a test can change the limit repeatedly.
    // The id is made of school and grade and would otherwise repeat as well. An empty QVariant
    // leaves that limit unset.
    const auto limit = [&](const char* school, const char* grade, const QVariant& maxStu, const QVariant& maxZg) {
        Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ?"), {QLatin1String(school), QLatin1String(grade)});
        Db().Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZS (GUID_ID, XXDM, NJM, XN, MaxStu, MAXZG) VALUES (?, ?, ?, ?, ?, ?)"),
                  {QStringLiteral("G-") + QLatin1String(school) + QLatin1String(grade), QLatin1String(school), QLatin1String(grade), xn,
                   maxStu, maxZg});
    };
    // Answers two strings: the limit that applies, and a message that is empty as long as the
    // pupils to be added fit.
    const auto checkAs = [&](const SessionContext& caller, const char* school, const char* grade, const char* bjbh, int adding) {
        return Exec(caller, QStringLiteral("pub_return_max_stu"),
                    {QLatin1String(school), QLatin1String(grade), xn, xq, QLatin1String(bjbh), adding});
    };
    const auto check = [&](const char* school, const char* grade, const char* bjbh, int adding) {
        return checkAs(user, school, grade, bjbh, adding);
    };
    // Grade 11 of the primary school holds 90 pupils in 3 classes; without a row of its own (the
    // demo gives it one under the city's limit) it has no limit.
    Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = '11'"), {QLatin1String(demo::kSchool1)});
    // Without a row for the grade the limit is reported as -1; a stored -1, tried next, means the
    // same.
    EXPECT_EQ(check(demo::kSchool1, "11", "20241101", 5), (QStringList{"-1", ""})) << "no limit set";
    limit(demo::kSchool1, "11", -1, QVariant());
    EXPECT_EQ(check(demo::kSchool1, "11", "20241101", 5), (QStringList{"-1", ""}));
    // With 90 pupils, adding 5 makes 95 and just fits, while adding 6 makes 96 and brings a
    // message. The limit itself is still allowed, and it is reported in both cases.
    limit(demo::kSchool1, "11", 95, QVariant());
    EXPECT_EQ(check(demo::kSchool1, "11", "20241101", 5), (QStringList{"95", ""}));
    EXPECT_EQ(check(demo::kSchool1, "11", "20241101", 6).value(0), QStringLiteral("95"));
    EXPECT_FALSE(check(demo::kSchool1, "11", "20241101", 6).value(1).isEmpty());
    // Zero is a real limit that lets nobody in, and must not be taken for the unlimited -1.
    limit(demo::kSchool1, "11", 0, QVariant());
    const QStringList forbidden = check(demo::kSchool1, "11", "20241101", 1);
    EXPECT_EQ(forbidden.value(0), QStringLiteral("0"));
    EXPECT_FALSE(forbidden.value(1).isEmpty());

    // Senior grade 31: 120 general pupils in three classes, 40 vocational in class 4.
    const SessionContext bureau = Session(QLatin1String(demo::kBureauUser));
    // The general limit is 125 and the vocational one 40. The two groups are counted apart: 120 +
    // 5 = 125 still fits, although the grade has 160 pupils in all.
    limit(demo::kSchool3, "31", 125, 40);
    EXPECT_EQ(checkAs(bureau, demo::kSchool3, "31", "20243101", 5), (QStringList{"125", ""}));
    EXPECT_FALSE(checkAs(bureau, demo::kSchool3, "31", "20243101", 6).value(1).isEmpty());
    // The class number selects the limit. Class 4 is vocational and already has its 40, so a
    // single further pupil is too many.
    const QStringList vocational = checkAs(bureau, demo::kSchool3, "31", "20243104", 1);
    EXPECT_EQ(vocational.value(0), QStringLiteral("40"));
    EXPECT_FALSE(vocational.value(1).isEmpty());

    // Another school's limits are not the caller's to read.
    EXPECT_EQ(Refusal(user, QStringLiteral("pub_return_max_stu"),
                      {QLatin1String(demo::kSchool3), QStringLiteral("31"), xn, xq, QStringLiteral("20243101"), 1}),
              QStringLiteral("您无权操作其它学校的数据"));
}

// The first call is accepted; each later one changes a single value of it, so the refusal is due
// to that value alone.
TEST_F(ConfigTest, ServesOnlyItsCountyInTheCurrentTerm)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString proc = QStringLiteral("pub_return_check_sxm");
    const QString xn = QString::fromUtf8(demo::kSchoolYear);
    const QString xq = QString::fromUtf8(demo::kTerm);
    // Only the number of returned values is checked, not the value.
    EXPECT_EQ(Exec(user, proc, {QLatin1String(demo::kCounty), QStringLiteral("2"), xn, xq}).size(), 1);
    EXPECT_EQ(Refusal(user, proc, {QLatin1String(demo::kNeighbourCounty), QStringLiteral("2"), xn, xq}),
              QStringLiteral("该服务器不是县区470103的学籍服务器"));
    EXPECT_FALSE(Refusal(user, proc, {QLatin1String(demo::kCounty), QStringLiteral("3"), xn, xq}).isEmpty());
    EXPECT_FALSE(Refusal(user, proc, {QLatin1String(demo::kCounty), QStringLiteral("2"), xn, QStringLiteral("下")}).isEmpty());
    EXPECT_FALSE(Refusal(user, proc, {QLatin1String(demo::kCounty), QStringLiteral("2"), QStringLiteral("2023/2024"), xq}).isEmpty());
}

TEST_F(ConfigTest, HoldersOfAnIdentityCardNumber)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString proc = QStringLiteral("pub_return_sfz_count");
    // Ordering by XH gives the lowest number, which the update below relies on: it changes the
    // student with the highest.
    const QList<QVariantList> student = Db().Rows(QStringLiteral("SELECT XH, SFZ FROM XS_JBXX ORDER BY XH LIMIT 1"));
    const QString xh = student[0][0].toString();
    const QString sfz = student[0][1].toString();
    // The student named by the first value is left out of the count, so his own number does not
    // report him as a duplicate.
    EXPECT_EQ(Exec(user, proc, {xh, sfz}), (QStringList{QString(), QStringLiteral("0")})) << "the student himself";
    // An empty student number leaves nobody out, so the holder is counted. The lower-case form
    // matters for numbers ending in a letter: the match ignores case and the answer shows the
    // stored form.
    const QStringList all = Exec(user, proc, {QString(), sfz.toLower()});
    EXPECT_EQ(all.value(1), QStringLiteral("1"));
    EXPECT_TRUE(all.value(0).contains(sfz));
    // Gives a second student the same number. With the first one left out, exactly the other
    // remains, hence 1.
    Db().Exec(QStringLiteral("UPDATE XS_JBXX SET SFZ = ? WHERE XH = (SELECT MAX(XH) FROM XS_JBXX)"), {sfz});
    EXPECT_EQ(Exec(user, proc, {xh, sfz}).value(1), QStringLiteral("1"));
    // An empty card number counts as held by nobody, so students without a number are not reported
    // as sharing one.
    EXPECT_EQ(Exec(user, proc, {QString(), QString()}), (QStringList{QString(), QStringLiteral("0")}));
}

TEST_F(ConfigTest, SystemFilesAndVersions)
{
    Db().Exec(QStringLiteral("INSERT INTO SYS_FILE (LFileName, Ver) VALUES ('zdybb.fr3', 3)"));
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const Answer files = Open(user, QStringLiteral("pub_open_sys_file"), Std(user, 1));
    EXPECT_EQ(files.Fields, (QStringList{"LFileName", "Ver"}));
    // The demo county lists its own templates too.
    int version = -1;
    // Searches by name because other templates are listed as well. If the file is missing, version
    // stays -1 and the check fails.
    for (int row = 0; row < files.Count(); ++row) {
        if (files.Value(row, QStringLiteral("LFileName")).toString() == QLatin1String("zdybb.fr3"))
            version = files.Value(row, QStringLiteral("Ver")).toInt();
    }
    EXPECT_EQ(version, 3);
}

} // namespace

} // namespace procs_config_tests
