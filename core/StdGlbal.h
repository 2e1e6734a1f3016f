#pragma once
// Session globals, the client's folders and settings file, the server date text and file
// version numbers.
#include "core/StdTypes.h"

#include <QByteArray>
#include <QString>

// Folder of the running executable, with a trailing separator.
extern QString AppPath;
// True from the first press of the login button for the rest of the run.
extern bool RemoteMode;
// Settings live in the INI file (always so on this platform).
extern bool UseIniFile;
// The local short-date separator read at login.
extern QString DateSeparator;

extern TSysInfo SysInfo;
extern TSchoolInfo SchoolInfo;

// The client folder of an application id, with a trailing separator: "VorendClient/" for
// id "2", else "VorendClient" + id + "/". It lies in AppPath when that is writable, else in
// the per-user application data folder. The environment variable TEQA_CLIENT_DIR, when set,
// names the folder that holds it instead (tests, several installations).
QString ClientFolder(const QString& appId);
// ClientFolder + "ConfigVorend.ini".
QString ClientIniFile(const QString& appId);
// "\SOFTWARE\Vorend\ClientApp\APPID_" + id; its last part names the settings section.
QString ClientRegistryKey(const QString& appId);

// The server's date text with its separator (character 3, or 5 when 3 is a digit) replaced
// everywhere by DateSeparator.
QString NormaliseServerDate(const QString& text);

// A file's version number from its embedded version block:
// major * 1000 + minor * 100 + release * 10 + build. Each 32-bit half (major/minor,
// release/build) that cannot be read counts as 65535 for both its numbers, so a file without
// a block yields 72,809,385.
int GetFileVersionNumber(const QString& path);
// The bytes of a version block (a marker, then the four numbers as 16-bit little-endian) for
// embedding into a file.
QByteArray FileVersionBlock(quint16 major, quint16 minor, quint16 release, quint16 build);

// Client settings of the session's application id (ClientIniFile, section of
// ClientRegistryKey), read on first use.
// The home province's region code (key "HomeProvince", default "470000"; six digits).
QString HomeProvinceCode();
// The connection time-out of TestServerPort in seconds (key "PortTestTimeout", default 5).
int PortTestTimeoutSeconds();
// The support contacts the about box shows: the maker's, or a county's own (keys "SupportPhone",
// "SupportEmail", "SupportWeb", "SupportQQ"; one left empty keeps the maker's).
struct TSupportContacts {
    QString Phone, Email, Web, QQ;
};
TSupportContacts DefaultSupportContacts();
TSupportContacts SupportContacts();
// Forgets the values read, so the next use reads the settings file again.
void ReloadClientSettings();
