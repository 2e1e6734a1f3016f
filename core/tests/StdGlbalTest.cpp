/*
 * Exercises the settings and session helpers that other code relies on: client paths, server
 * dates, version numbers read from files, cached settings and the parsing of the login answer.
 * Several of them depend on process-wide state, namely the TEQA_CLIENT_DIR variable, DateSeparator
 * and the loaded client settings, so the tests put that state back when they finish. The login
 * tests start from one complete answer and spoil single items of it. They check that a good answer
 * replaces the session and that a bad one leaves no half-filled user behind.
 */
#include "platform/dataset/AppError.h"
#include "core/StdGlbal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace std_glbal_tests {

namespace {

// An ASSERT leaves only this function, so the caller goes on after a failed open. The file is
// closed when the function returns, which gets the bytes to disk before the caller reads them.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Points the client folder into a temporary folder for one test.
class ClientDirScope {
public:
    // dir is constructed before this body runs, so its path already exists. The settings are not
    // reloaded here; a test that reads them must call ReloadClientSettings itself.
    ClientDirScope() { qputenv("TEQA_CLIENT_DIR", dir.path().toUtf8()); }
    // The variable is removed before the reload, so the settings return to the normal folder and
    // later tests do not see values from the temporary one.
    ~ClientDirScope()
    {
        qunsetenv("TEQA_CLIENT_DIR");
        ReloadClientSettings();
    }
    QTemporaryDir dir;
};

// The meaning of an item is its position, so the unused places hold their own index as text:
// reading the wrong one shows up as item8 or the like. The last index in use is 34, which makes 35
// items the length of a full answer.
QStringList LoginItems()
{
    QStringList items;
    for (int i = 0; i < 35; ++i)
        items << QStringLiteral("item%1").arg(i);
    items[0] = QStringLiteral("U001");
    items[1] = QStringLiteral("张老师");
    items[2] = QStringLiteral("3");
    items[3] = QStringLiteral("12");
    items[4] = QStringLiteral("2008-09-01");
    items[5] = QStringLiteral("2008/2009");
    items[6] = QStringLiteral("上");
    items[7] = QStringLiteral("470102");
    items[9] = QStringLiteral("否");
    items[10] = QStringLiteral("47010201");
    items[11] = QStringLiteral("第一中学");
    items[13] = QStringLiteral("一中");
    // Items 17 to 23: SFYEB SFXQB SFXXB SFCZB SFGZB SFZCB SFZGB.
    const char* flags[] = {"是", "否", "", "1", "是", "否", "是"};
    for (int i = 0; i < 7; ++i)
        items[17 + i] = QString::fromUtf8(flags[i]);
    items[30] = QStringLiteral("remote");
    items[31] = QStringLiteral("token");
    items[32] = QStringLiteral("是");
    items[34] = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    return items;
}

} // namespace

TEST(StdGlbal, ClientFolders)
{
    ClientDirScope scope;
    const QString base = scope.dir.path() + QLatin1Char('/');
    EXPECT_EQ(ClientFolder(QStringLiteral("2")), base + QStringLiteral("VorendClient/"));
    EXPECT_EQ(ClientFolder(QStringLiteral("4")), base + QStringLiteral("VorendClient4/"));
    EXPECT_EQ(ClientIniFile(QStringLiteral("2")), base + QStringLiteral("VorendClient/ConfigVorend.ini"));
    EXPECT_EQ(ClientRegistryKey(QStringLiteral("2")), QStringLiteral("\\SOFTWARE\\Vorend\\ClientApp\\APPID_2"));

    // Without the variable the base folder depends on the machine, so only the endings are
    // compared. The scope's destructor unsets the variable a second time, which does no harm.
    qunsetenv("TEQA_CLIENT_DIR");
    EXPECT_TRUE(ClientFolder(QStringLiteral("2")).endsWith(QStringLiteral("/VorendClient/")));
    EXPECT_TRUE(ClientFolder(QStringLiteral("4")).endsWith(QStringLiteral("/VorendClient4/")));
}

// The character found at one of the two positions is replaced throughout the text by
// DateSeparator. In 20070901 the fifth character is a 0; without the rule for digits every 0 would
// turn into a slash.
TEST(StdGlbal, NormaliseServerDate)
{
    struct Case {
        const char* separator;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"/", "2007-09-01", "2007/09/01"}, // separator at character 5
        {"/", "07-9-1", "07/9/1"},         // separator at character 3
        {"/", "2007/09/01", "2007/09/01"},
        {"-", "2007/09/01", "2007-09-01"},
        {"/", "2007.9.1", "2007/9/1"},
        {"/", "20070901", "20070901"},     // no separator: digits are never replaced
        {"/", "07", "07"},
        {"/", "", ""},
    };
    // EXPECT does not leave the loop on failure, so the global separator is restored below even
    // when a row is wrong.
    const QString saved = DateSeparator;
    for (const Case& c : cases) {
        DateSeparator = QString::fromUtf8(c.separator);
        EXPECT_EQ(NormaliseServerDate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    }
    DateSeparator = saved;
}

// The four numbers of a version are folded into one: 10 * 1000 + 2151 * 10 + 25345 = 56855, where
// the second number is 0 and adds nothing.
TEST(StdGlbal, FileVersionNumber)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        int expected;
    };
    // A thousand filler bytes before the block make sure the function searches the file instead of
    // reading at its start.
    const QByteArray padding(1000, 'x');
    const QByteArray full = FileVersionBlock(10, 0, 2151, 25345);
    // The cut blocks stand at the end of the file. If the last four bytes are missing, both
    // numbers in them count as 65535 and the rest is still used; if eight are missing, the result
    // is the same as for a file without a block.
    const Case cases[] = {
        {"current", padding + full + padding, 56855},
        {"older", padding + FileVersionBlock(10, 0, 2151, 25344) + padding, 56854},
        {"newer", FileVersionBlock(11, 0, 0, 0), 11000},
        {"none", padding, 72809385},
        {"empty", QByteArray(), 72809385},
        {"second half cut", padding + full.left(full.size() - 4), 10 * 1000 + 65535 * 10 + 65535},
        {"both halves cut", padding + full.left(full.size() - 8), 72809385},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        WriteFile(path, c.bytes);
        EXPECT_EQ(GetFileVersionNumber(path), c.expected) << c.name;
    }
    EXPECT_EQ(GetFileVersionNumber(dir.filePath(QStringLiteral("missing"))), 72809385);
    // The program's own file carries no block by accident.
    EXPECT_EQ(GetFileVersionNumber(QStringLiteral("/proc/self/exe")), 72809385);
}

TEST(StdGlbal, ClientSettingsFallBackToDefaults)
{
    ClientDirScope scope;
    // The temporary folder has no settings file yet, so this load yields the built-in values.
    ReloadClientSettings();
    EXPECT_EQ(HomeProvinceCode(), QStringLiteral("470000"));
    EXPECT_EQ(PortTestTimeoutSeconds(), 5);

    struct Case {
        const char* home;
        const char* timeout;
        const char* expectedHome;
        int expectedTimeout;
    };
    // The province must be six digits and the timeout a number above zero. Anything else falls
    // back to 470000 and 5 instead of being used or reported.
    const Case cases[] = {
        {"110000", "2", "110000", 2},
        {"11", "abc", "470000", 5},
        {"11000a", "0", "470000", 5},
        {"", "-3", "470000", 5},
    };
    // The path is asked for after the scope has moved the client folder, so it lies in the
    // temporary folder. QFile does not create missing folders, hence the mkpath.
    const QString ini = ClientIniFile(SysInfo.AppId);
    QDir().mkpath(QFileInfo(ini).absolutePath());
    for (const Case& c : cases) {
        // Opening for writing empties the file, so each row replaces the settings of the last; the
        // reload after it makes them count.
        WriteFile(ini, QByteArray("[APPID_2]\nHomeProvince=") + c.home + "\nPortTestTimeout=" + c.timeout + "\n");
        ReloadClientSettings();
        EXPECT_EQ(HomeProvinceCode(), QString::fromUtf8(c.expectedHome)) << c.home;
        EXPECT_EQ(PortTestTimeoutSeconds(), c.expectedTimeout) << c.timeout;
    }
}

TEST(StdTypes, LoginResultFillsSession)
{
    TSysInfo sys;
    // Three fields are filled beforehand to see what the parser does with old values: AppId and
    // SameServer must survive, the upper address must be emptied.
    sys.AppId = QStringLiteral("2");
    sys.SameServer = true;
    sys.HkUpperIP = QStringLiteral("10.0.0.1");
    TSchoolInfo school;
    ParseLoginResult(LoginItems(), QStringLiteral("zhang"), QStringLiteral("192.168.1.5"), 213, sys, school);

    EXPECT_EQ(sys.UserId, QStringLiteral("U001"));
    EXPECT_EQ(sys.LoginName, QStringLiteral("zhang"));
    EXPECT_EQ(sys.UserName, QStringLiteral("张老师"));
    EXPECT_EQ(sys.UserTypeNo, 12);
    // The answer said 2008-09-01; the parser passes it through the separator rule, so this expects
    // DateSeparator to be a slash.
    EXPECT_EQ(sys.ServerDate, QStringLiteral("2008/09/01"));
    EXPECT_EQ(sys.ServerIP, QStringLiteral("192.168.1.5"));
    EXPECT_EQ(sys.ServerPort, 213);
    EXPECT_EQ(sys.XN, QStringLiteral("2008/2009"));
    EXPECT_EQ(sys.XQ, QStringLiteral("上"));
    EXPECT_EQ(sys.SXM, QStringLiteral("470102"));
    EXPECT_EQ(sys.SelectRegion, QStringLiteral("否"));
    EXPECT_EQ(sys.RemoteUser, QStringLiteral("remote"));
    EXPECT_EQ(sys.RemotePass, QStringLiteral("token"));
    EXPECT_EQ(sys.SameCity, QStringLiteral("是"));
    // The braces around the answer's value are gone.
    EXPECT_EQ(sys.SessionGuid, QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(sys.AppId, QStringLiteral("2"));
    EXPECT_TRUE(sys.SameServer); // set by the login dialog, not by the answer
    EXPECT_TRUE(sys.HkUpperIP.isEmpty());
    EXPECT_EQ(school.XXDM, QStringLiteral("47010201"));
    EXPECT_EQ(school.XXMC, QStringLiteral("第一中学"));
    EXPECT_EQ(school.XXMC2, QStringLiteral("一中"));
    // Only "是" sets a flag.
    EXPECT_TRUE(school.SFYEB);
    EXPECT_FALSE(school.SFXQB);
    EXPECT_FALSE(school.SFXXB);
    EXPECT_FALSE(school.SFCZB);
    EXPECT_TRUE(school.SFGZB);
    EXPECT_FALSE(school.SFZCB);
    EXPECT_TRUE(school.SFZGB);
}

TEST(StdTypes, LoginUserKindsAndGuid)
{
    struct Case {
        const char* userType;
        bool central, school, bureau;
    };
    // Each user type sets at most one of the three flags, and 6 sets none, so code that tests them
    // must allow for a user who is none of the three.
    const Case cases[] = {
        {"1", false, false, true}, {"2", false, false, true}, {"3", false, true, false},
        {"4", false, true, false}, {"5", true, false, false}, {"6", false, false, false},
    };
    for (const Case& c : cases) {
        QStringList items = LoginItems();
        items[2] = QString::fromUtf8(c.userType);
        TSysInfo sys;
        TSchoolInfo school;
        ParseLoginResult(items, QString(), QString(), 212, sys, school);
        EXPECT_EQ(sys.IsCentralSchool, c.central) << c.userType;
        EXPECT_EQ(sys.IsSchoolUser, c.school) << c.userType;
        EXPECT_EQ(sys.IsBureauUser, c.bureau) << c.userType;
    }

    QStringList items = LoginItems();
    // Braces come off only around a text of full GUID length; this one is kept as received.
    items[34] = QStringLiteral("{short}");
    TSysInfo sys;
    TSchoolInfo school;
    ParseLoginResult(items, QString(), QString(), 212, sys, school);
    EXPECT_EQ(sys.SessionGuid, QStringLiteral("{short}"));
}

// The items before the bad number are all good, so a parser that stored values as it read them
// would leave UserId and UserName filled. The whole answer has to be checked before the session or
// the school is touched.
TEST(StdTypes, BadLoginResultLeavesNobodySignedIn)
{
    QStringList badNumber = LoginItems();
    badNumber[3] = QStringLiteral("x1");
    // This drops the item at index 34 and leaves one fewer than a full answer.
    const QStringList tooShort = LoginItems().mid(0, 34);
    for (const QStringList& items : {badNumber, tooShort}) {
        TSysInfo sys;
        TSchoolInfo school;
        school.XXDM = QStringLiteral("before");
        EXPECT_THROW(ParseLoginResult(items, QStringLiteral("zhang"), QStringLiteral("1.2.3.4"), 212, sys, school),
                     AppError);
        EXPECT_TRUE(sys.UserId.isEmpty());
        EXPECT_TRUE(sys.UserName.isEmpty());
        EXPECT_TRUE(sys.LoginName.isEmpty());
        EXPECT_EQ(school.XXDM, QStringLiteral("before"));
    }
}

} // namespace std_glbal_tests
