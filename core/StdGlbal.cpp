/*
 * Keeps the session's shared globals and derives from them where the client's files lie, which
 * settings apply and how server dates are written. ClientFolder picks the place for an application
 * id, ClientIniFile and ClientRegistryKey build the file and section from the same id, and
 * Settings reads them into a cache that the small getters share. ReloadClientSettings empties that
 * cache. Version numbers take a separate path: FileVersionBlock writes the layout that
 * GetFileVersionNumber searches for, and both get the marker from VersionMarker.
 */
#include "core/StdGlbal.h"

#include "core/CcRegIni.h"
#include "core/NaviNode.h"
#include "core/StdUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

QString ExecutableFolder()
{
    // This link leads to the running binary whatever the working directory is, and reading it
    // needs no QCoreApplication, which matters because AppPath is filled before main runs.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return IncludeBackslash(QFileInfo(exe.symLinkTarget()).absolutePath());
}

} // namespace

// Filled during static initialisation, so initialisers of globals in other source files must not
// count on it.
QString AppPath = ExecutableFolder();
bool RemoteMode = false;
bool UseIniFile = true;
QString DateSeparator = QStringLiteral("/");

TSysInfo SysInfo;
TSchoolInfo SchoolInfo;
TBaseTreeNode IndexLevels;

// --- Folders ---

namespace {

bool CanWriteInto(const QString& parent, const QString& folder)
{
    // An existing target decides alone; for a missing one the parent must allow its creation.
    // Nothing is created here.
    const QFileInfo existing(parent + folder);
    if (existing.exists())
        return existing.isDir() && existing.isWritable();
    const QFileInfo base(parent);
    return base.isDir() && base.isWritable();
}

} // namespace

QString ClientFolder(const QString& appId)
{
    const QString name = appId == QLatin1String("2")
        ? QStringLiteral("VorendClient/")
        : QStringLiteral("VorendClient") + appId + QLatin1Char('/');
    // The override is taken without a test for writing and comes before both other places.
    const QString override = qEnvironmentVariable("TEQA_CLIENT_DIR");
    if (!override.isEmpty())
        return IncludeBackslash(override) + name;
    if (CanWriteInto(AppPath, name))
        return AppPath + name;
    // Qt builds this location from the application's name, so the name must be set before the
    // call.
    return IncludeBackslash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) + name;
}

QString ClientIniFile(const QString& appId) { return ClientFolder(appId) + QStringLiteral("ConfigVorend.ini"); }

QString ClientRegistryKey(const QString& appId)
{
    return QStringLiteral("\\SOFTWARE\\Vorend\\ClientApp\\APPID_") + appId;
}

// --- Server date ---

QString NormaliseServerDate(const QString& text)
{
    if (text.size() < 3)
        return text;
    // In "05.03.2024" the third character is the separator. In "2024-03-05" it is a digit, so the
    // fifth is taken, and with DateSeparator "/" the result is "2024/03/05".
    QChar separator = text.at(2);
    if (separator.isDigit()) {
        if (text.size() < 5)
            return text;
        separator = text.at(4);
    }
    // A digit is no separator: replacing it would change the date itself.
    if (separator.isDigit() || DateSeparator.isEmpty() || QString(separator) == DateSeparator)
        return text;
    QString result = text;
    result.replace(separator, DateSeparator);
    return result;
}

// --- File version ---

namespace {

// The marker is kept inverted so that the program's own file does not carry it in clear.
constexpr unsigned char InvertedMarker[16] = {
    0xAB, 0xBA, 0xAE, 0xBE, 0xD1, 0xB9, 0xB6, 0xB3, 0xBA, 0xA9, 0xBA, 0xAD, 0xAC, 0xB6, 0xB0, 0xB1,
}; // "TEQA.FILEVERSION"

QByteArray VersionMarker()
{
    QByteArray marker(sizeof(InvertedMarker), Qt::Uninitialized);
    // The complement is computed as an int; the cast keeps its low byte, which is the marker's
    // character.
    for (size_t i = 0; i < sizeof(InvertedMarker); ++i)
        marker[qsizetype(i)] = char(~InvertedMarker[i]);
    return marker;
}

// Joining single bytes works at an unaligned address and on a machine of either byte order.
quint16 ReadLe16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }

} // namespace

QByteArray FileVersionBlock(quint16 major, quint16 minor, quint16 release, quint16 build)
{
    QByteArray block = VersionMarker();
    for (quint16 n : {major, minor, release, build}) {
        block.append(char(n & 0xFF));
        block.append(char(n >> 8));
    }
    return block;
}

int GetFileVersionNumber(const QString& path)
{
    // Halves that are not read below keep these values, so an unreadable file gives a number and
    // no error.
    int numbers[4] = {65535, 65535, 65535, 65535};
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
        const qint64 size = file.size();
        const uchar* data = file.map(0, size);
        // Declared outside the branch because data may point into it until the numbers are read.
        QByteArray copy;
        if (!data) {
            copy = file.readAll();
            data = reinterpret_cast<const uchar*>(copy.constData());
        }
        const QByteArray marker = VersionMarker();
        const qsizetype at = QByteArrayView(reinterpret_cast<const char*>(data), size).indexOf(marker);
        if (at >= 0) {
            const uchar* p = data + at + marker.size();
            const qint64 left = size - (at + marker.size());
            for (int half = 0; half < 2; ++half) {
                // The first half needs 4 bytes after the marker, the second 8. With 6 left, major
                // and minor are read while release and build stay 65535.
                if (left >= (half + 1) * 4) {
                    numbers[half * 2] = ReadLe16(p + half * 4);
                    numbers[half * 2 + 1] = ReadLe16(p + half * 4 + 2);
                }
            }
        }
    }
    return numbers[0] * 1000 + numbers[1] * 100 + numbers[2] * 10 + numbers[3];
}

// --- Client settings ---

namespace {

struct ClientSettings {
    QString homeProvince;
    int portTestTimeout = 5;
    TSupportContacts support;
};

std::optional<ClientSettings>& CachedSettings()
{
    // An empty optional means "not read yet". As a function-local static it is built on first use,
    // whatever the initialisation order of globals.
    static std::optional<ClientSettings> cached;
    return cached;
}

const ClientSettings& Settings()
{
    // The cache is not tied to an id: after SysInfo.AppId changes, the old values stay until
    // ReloadClientSettings. That call also ends the life of the object returned here, so the
    // getters hand out copies.
    auto& cached = CachedSettings();
    if (cached)
        return *cached;
    const QString defaultProvince = QStringLiteral("470000");
    const int defaultTimeout = 5;
    TCcRegIni ini;
    ini.FileName = ClientIniFile(SysInfo.AppId);
    ini.Section = ClientRegistryKey(SysInfo.AppId);
    // The order of these additions fixes the indexes used below: 0 province, 1 time-out, 2 to 5
    // the contacts.
    ini.RegItems().AddString(QStringLiteral("HomeProvince"), defaultProvince);
    ini.RegItems().AddInteger(QStringLiteral("PortTestTimeout"), defaultTimeout);
    const TSupportContacts support = DefaultSupportContacts();
    ini.RegItems().AddString(QStringLiteral("SupportPhone"), support.Phone);
    ini.RegItems().AddString(QStringLiteral("SupportEmail"), support.Email);
    ini.RegItems().AddString(QStringLiteral("SupportWeb"), support.Web);
    ini.RegItems().AddString(QStringLiteral("SupportQQ"), support.QQ);
    ini.LoadItems();

    ClientSettings values;
    values.homeProvince = ini.RegItems().Items(0).GetStringValue().trimmed();
    // The explicit range admits ASCII digits alone; QChar::isDigit would also accept those of
    // other scripts, such as full-width ones.
    const bool sixDigits = values.homeProvince.size() == 6
        && std::all_of(values.homeProvince.cbegin(), values.homeProvince.cend(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (!sixDigits)
        values.homeProvince = defaultProvince;
    values.portTestTimeout = ini.RegItems().Items(1).GetIntegerValue();
    if (values.portTestTimeout < 1)
        values.portTestTimeout = defaultTimeout;
    // Milliseconds must still fit the socket's wait.
    values.portTestTimeout = std::min(values.portTestTimeout, INT_MAX / 1000);
    // A contact left empty keeps the maker's.
    QString* contacts[] = {&values.support.Phone, &values.support.Email, &values.support.Web, &values.support.QQ};
    // Must stay in the same order as the pointers above and the items added from index 2.
    const QString defaults[] = {support.Phone, support.Email, support.Web, support.QQ};
    for (int i = 0; i < 4; ++i) {
        *contacts[i] = ini.RegItems().Items(2 + i).GetStringValue().trimmed();
        if (contacts[i]->isEmpty())
            *contacts[i] = defaults[i];
    }
    cached = values;
    return *cached;
}

} // namespace

QString HomeProvinceCode() { return Settings().homeProvince; }

int PortTestTimeoutSeconds() { return Settings().portTestTimeout; }

TSupportContacts DefaultSupportContacts()
{
    // The values fill TSupportContacts by position: Phone, Email, Web, QQ.
    return {QStringLiteral("请联系本县教育局学籍管理员"), QStringLiteral("xjgl@qihe-edu.example"), QStringLiteral("http://xjgl.qihe-edu.example"),
            QStringLiteral("-")};
}

TSupportContacts SupportContacts() { return Settings().support; }

void ReloadClientSettings() { CachedSettings().reset(); }
