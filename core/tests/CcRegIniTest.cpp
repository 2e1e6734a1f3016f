/*
 * Checks how TCcRegIni keeps typed settings in a section of an ini file. Items are declared with a
 * name, type and default, then LoadItems fills them from the file and SaveItems writes them back,
 * both using the last part of the registry-style path as the section. The tests start with the
 * rules of a single item, go on to name lookup and section names, and end with whole files in
 * temporary folders, including the settings declared through ClientSetting.
 */
#include "platform/dataset/AppError.h"
#include "core/CcRegIni.h"
#include "core/ClientSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace cc_reg_ini_tests {

namespace {

// A file that cannot be opened reads as empty, so the checks for expected text fail instead of the
// helper.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QFile destructor flushes and closes the file on return, so the bytes are there for the
// component that reads it next.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(CcRegIni, ItemTypeRules)
{
    // An item holds a value of one type at a time. Getters and setters of another type do not
    // convert or throw: a read gives zero or an empty string, a write is dropped.
    TRegItem item;
    EXPECT_EQ(item.KeyType(), ktString);
    item.SetStringValue(QStringLiteral("abc"));
    item.SetDefaultString(QStringLiteral("def"));
    item.SetIntegerValue(7); // wrong type: ignored
    EXPECT_EQ(item.GetStringValue(), QStringLiteral("abc"));
    EXPECT_EQ(item.GetIntegerValue(), 0);

    // A change of type discards the old value, so the type has to be set before the value.
    item.SetKeyType(ktInteger);
    EXPECT_EQ(item.GetIntegerValue(), 0);
    EXPECT_EQ(item.GetDefaultInteger(), 0);
    item.SetStringValue(QStringLiteral("x"));
    EXPECT_EQ(item.GetStringValue(), QString());
    item.SetIntegerValue(8080); // type first, value second
    EXPECT_EQ(item.GetIntegerValue(), 8080);
    item.SetKeyType(ktInteger); // same type: value kept
    EXPECT_EQ(item.GetIntegerValue(), 8080);

    item.SetKeyType(ktBool);
    EXPECT_FALSE(item.GetBoolValue());
    item.SetBoolValue(true);
    EXPECT_TRUE(item.GetBoolValue());
    // The 8080 is gone, not merely hidden: the change to Boolean reset the item.
    EXPECT_EQ(item.GetIntegerValue(), 0);

    TRegItem copy = item;
    EXPECT_EQ(copy.KeyType(), ktBool);
    EXPECT_TRUE(copy.GetBoolValue());
}

TEST(CcRegIni, ItemByNameIgnoresCase)
{
    TCcRegIni ini;
    ini.RegItems().AddString(QStringLiteral("LoginUser"));
    ini.RegItems().AddString(QStringLiteral("loginuser")); // only the first counts
    ASSERT_NE(ini.ItemByName(QStringLiteral("loginuser")), nullptr);
    // The addresses are compared, because both items match the name and equal values would not
    // show which one was found. It also means that changes through the pointer reach the item in
    // the list.
    EXPECT_EQ(ini.ItemByName(QStringLiteral("loginuser")), &ini.RegItems().Items(0));
    EXPECT_EQ(ini.ItemByName(QStringLiteral("missing")), nullptr);

    TCcRegIni other;
    other.SetRegItems(ini.RegItems()); // a copy, not shared items
    other.RegItems().Items(0).SetStringValue(QStringLiteral("changed"));
    EXPECT_EQ(ini.RegItems().Items(0).GetStringValue(), QString());
}

TEST(CcRegIni, IniSectionIsLastPartOfPath)
{
    struct Case {
        const char* section;
        const char* expected;
    };
    const Case cases[] = {
        {"SOFTWARE\\KALMU\\TEQA\\2001", "2001"},
        {"\\SOFTWARE\\Vorend\\Common", "Common"},
        {"\\A\\  B\\\\", "B"},
        {"Only", "Only"},
    };
    for (const Case& c : cases) {
        TCcRegIni ini;
        ini.Section = QString::fromUtf8(c.section);
        EXPECT_EQ(ini.GetIniSection(), QString::fromUtf8(c.expected)) << c.section;
    }
    // Nothing is left of these paths once separators and blanks are dropped. That is refused with
    // a message, and loading and saving refuse it too.
    for (const char* bad : {"", "\\", "\\\\  \\"}) {
        TCcRegIni ini;
        ini.Section = QString::fromUtf8(bad);
        try {
            ini.GetIniSection();
            ADD_FAILURE() << bad;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("注册表路径设置错误"));
        }
        EXPECT_THROW(ini.LoadItems(), AppError);
        EXPECT_THROW(ini.SaveItems(), AppError);
    }
}

TEST(CcRegIni, SaveAndLoadRoundTrip)
{
    QTemporaryDir dir;
    // The folder "sub" does not exist yet; saving has to create it.
    const QString path = dir.filePath(QStringLiteral("sub/ConfigVorend.ini"));
    TCcRegIni ini;
    ini.FileName = path;
    ini.Section = QStringLiteral("\\SOFTWARE\\Vorend\\ClientApp\\APPID_2");
    ini.RegItems().AddString(QStringLiteral("LoginUser"), QStringLiteral("admin"));
    ini.RegItems().AddInteger(QStringLiteral("ProxyPort"), 8080);
    ini.RegItems().AddBool(QStringLiteral("UseProxy"), false);
    ini.RegItems().AddBool(QStringLiteral("SavePass"), true);
    // An item with neither name nor type must not disturb saving or loading the others.
    ini.RegItems().Add().SetKeyType(ktNone);
    // Each value differs from its default, so a default that slipped through would be noticed. The
    // comma and the Chinese characters must come back as one unchanged string.
    ini.ItemByName(QStringLiteral("loginuser"))->SetStringValue(QStringLiteral("张三, 李四"));
    ini.ItemByName(QStringLiteral("proxyport"))->SetIntegerValue(-3128);
    ini.ItemByName(QStringLiteral("useproxy"))->SetBoolValue(true);
    ini.ItemByName(QStringLiteral("savepass"))->SetBoolValue(false);
    ini.SaveItems();

    // The new file is closed to group and others, for reading and writing alike.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.contains("[APPID_2]"));
    EXPECT_TRUE(text.contains("ProxyPort=-3128"));
    EXPECT_TRUE(text.contains("UseProxy=1"));
    EXPECT_TRUE(text.contains("SavePass=0"));

    TCcRegIni loaded;
    loaded.FileName = path;
    // The short name reaches the same section as the long path used for saving, since only the
    // last part counts.
    loaded.Section = QStringLiteral("APPID_2");
    loaded.SetRegItems(ini.RegItems());
    for (int i = 0; i < loaded.RegItems().Count(); ++i) {
        TRegItem& item = loaded.RegItems().Items(i);
        // SetRegItems copied the values too, and setting the same type again would keep them. The
        // detour over ktNone empties them, so what is checked below can only come from the file.
        item.SetKeyType(ktNone);
        item.SetKeyType(ini.RegItems().Items(i).KeyType()); // values reset to empty
    }
    loaded.LoadItems();
    EXPECT_EQ(loaded.ItemByName(QStringLiteral("LoginUser"))->GetStringValue(), QStringLiteral("张三, 李四"));
    EXPECT_EQ(loaded.ItemByName(QStringLiteral("ProxyPort"))->GetIntegerValue(), -3128);
    EXPECT_TRUE(loaded.ItemByName(QStringLiteral("UseProxy"))->GetBoolValue());
    EXPECT_FALSE(loaded.ItemByName(QStringLiteral("SavePass"))->GetBoolValue());
}

TEST(CcRegIni, LoadedTextFollowsTypeRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ConfigVorend.ini"));
    WriteAll(path, "[Common]\n"
                   "Dec=42\nHex=0x1F\nText=abc\nEmpty=\nSpaced=12abc\n"
                   "BoolOne=1\nBoolZero=0\nBoolTwo=2\nBoolText=yes\n"
                   "Name=hello\n");
    struct Case {
        const char* key;
        TKeyType type;
        int defaultValue; // integer default, or Boolean default as 0/1
        int expected;
    };
    // An integer may be decimal or hexadecimal, 0x1F being 31. Text that is not a number as a
    // whole falls back to the default, so "12abc" gives 7 and not 12. For a Boolean any number but
    // 0 counts as true, as with 2, while "yes" is no number and gives the default, which is why it
    // is tried with both defaults.
    const Case cases[] = {
        {"Dec", ktInteger, 7, 42},     {"Hex", ktInteger, 7, 31},     {"Text", ktInteger, 7, 7},
        {"Empty", ktInteger, 7, 7},    {"Spaced", ktInteger, 7, 7},   {"Missing", ktInteger, 7, 7},
        {"BoolOne", ktBool, 0, 1},     {"BoolZero", ktBool, 1, 0},    {"BoolTwo", ktBool, 0, 1},
        {"BoolText", ktBool, 1, 1},    {"BoolText", ktBool, 0, 0},    {"Missing", ktBool, 0, 0},
        {"Missing", ktBool, 1, 1},
    };
    for (const Case& c : cases) {
        TCcRegIni ini;
        ini.FileName = path;
        ini.Section = QStringLiteral("\\X\\Common");
        if (c.type == ktInteger)
            ini.RegItems().AddInteger(QString::fromUtf8(c.key), c.defaultValue);
        else
            ini.RegItems().AddBool(QString::fromUtf8(c.key), c.defaultValue != 0);
        ini.LoadItems();
        const TRegItem& item = ini.RegItems().Items(0);
        // Both types are brought to an int, so that one column of expected values serves for all
        // cases.
        const int value = c.type == ktInteger ? item.GetIntegerValue() : int(item.GetBoolValue());
        EXPECT_EQ(value, c.expected) << c.key << " default " << c.defaultValue;
    }

    TCcRegIni ini;
    ini.FileName = path;
    ini.Section = QStringLiteral("Common");
    ini.RegItems().AddString(QStringLiteral("Name"), QStringLiteral("d"));
    ini.RegItems().AddString(QStringLiteral("Missing"), QStringLiteral("d"));
    ini.LoadItems();
    // For strings only a missing key gives the default; "hello" is taken as it stands.
    EXPECT_EQ(ini.RegItems().Items(0).GetStringValue(), QStringLiteral("hello"));
    EXPECT_EQ(ini.RegItems().Items(1).GetStringValue(), QStringLiteral("d"));
}

TEST(CcRegIni, SaveKeepsOtherSectionsAndPermissions)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ConfigVorend.ini"));
    // The file exists beforehand with a section the component knows nothing about, which saving
    // must leave in place.
    WriteAll(path, "[Other]\nKeep=1\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    TCcRegIni ini;
    ini.FileName = path;
    ini.Section = QStringLiteral("Common");
    // No value is set afterwards, so the 100 given here is what gets written.
    ini.RegItems().AddInteger(QStringLiteral("PageSize"), 100);
    ini.SaveItems();
    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.contains("Keep=1"));
    EXPECT_TRUE(text.contains("PageSize=100"));
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// A setting declared once reads its default until written, survives a save and a reload by
// another component that declares it the same way, and an undeclared one is a fault, not a null.
TEST(CcRegIni, DeclaredSettingsRoundTripAndUndeclaredOnesAreRefused)
{
    QTemporaryDir dir;
    // Builds an independent component on the same file, as separate parts of a program would. The
    // settings are declared before the load, because LoadItems fills the items that are already in
    // the list.
    const auto component = [&] {
        auto ini = std::make_unique<TCcRegIni>();
        ini->FileName = dir.filePath(QStringLiteral("ConfigVorend.ini"));
        ini->Section = QStringLiteral("\\SOFTWARE\\Vorend\\ClientApp\\APPID_2\\Proxy");
        ClientSetting::DeclareProxy(ini->RegItems());
        ini->LoadItems();
        return ini;
    };
    auto first = component();
    // There is no file yet, so loading succeeds and leaves the defaults. UseProxy is a string
    // setting here, "0" or "1", unlike the Boolean item of that name above.
    EXPECT_EQ(ClientSetting::UseProxy.Get(*first), QStringLiteral("0"));
    EXPECT_EQ(ClientSetting::ProxyPort.Get(*first), 0);
    ClientSetting::UseProxy.Set(*first, QStringLiteral("1"));
    ClientSetting::ProxyPort.Set(*first, 8080);
    ClientSetting::ProxyHost.Set(*first, QStringLiteral("proxy.example"));
    // Set changes the item in memory only; the second component sees the values because they are
    // saved before it is built.
    first->SaveItems();

    auto second = component();
    EXPECT_EQ(ClientSetting::UseProxy.Get(*second), QStringLiteral("1"));
    EXPECT_EQ(ClientSetting::ProxyPort.Get(*second), 8080);
    EXPECT_EQ(ClientSetting::ProxyHost.Get(*second), QStringLiteral("proxy.example"));
    // DeclareProxy does not add these two. Reading and writing both throw, so a forgotten
    // declaration shows at once instead of passing as an empty value.
    EXPECT_THROW(ClientSetting::LoginUser.Get(*second), std::logic_error);
    EXPECT_THROW(ClientSetting::ServerPort.Set(*second, 1), std::logic_error);
}

} // namespace cc_reg_ini_tests
