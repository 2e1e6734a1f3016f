#pragma once
// General routines without windows: yes/no texts, school-year and term arithmetic,
// pinyin initials, GUID keys, local folders and names, and the network checks that
// precede every connection to a record server. Failures raise AppError.
#include <QString>
#include <QStringList>

// Yes/no flag texts.
inline const QString YesText = QStringLiteral("是");
inline const QString NoText = QStringLiteral("否");

// --- Text and flags ---
QString BoolToYesNo(bool flag);
QString IfThenStr(bool flag, const QString& a, const QString& b);
int IfThenInt(bool flag, int a, int b);
// The caption without one leading "*" (the required-field mark).
QString StripLeadingStar(const QString& caption);
QString NinesString(int count);
// Decimal number left-padded with "0" to width digits; longer numbers are not cut.
// Negative numbers are returned unpadded (a sign inside zeros would be no number at all).
QString ZeroPadNumber(qint64 number, int width);
// True for the blank texts of the three date masks.
bool IsEmptyDateText(const QString& text);
// key when it is one of charSet's characters, else the null character.
QChar FilterKey(QChar key, const QString& charSet);
// Appends ext unless the file name's extension already equals it, ignoring case.
void EnsureFileExt(QString& fileName, const QString& ext);
// Path with a trailing separator; empty stays empty, trailing blanks are not trimmed away.
QString IncludeBackslash(const QString& path);

// --- School year ("yyyy/yyyy") and term ("上"/"下") ---
// Raises "学年格式不正确(正确格式如2003/2004)!" for a malformed non-empty text.
void CheckSchoolYearText(const QString& text);
QString PreviousSchoolYear(const QString& xn);
QString NextSchoolYear(const QString& xn);
void PreviousTerm(const QString& xn, const QString& xq, QString& xn2, QString& xq2);
void NextTerm(const QString& xn, const QString& xq, QString& xn2, QString& xq2);

// --- Pinyin initials (GB2312 level-one characters) ---
// Initials of a double-byte text; empty when a character has no initial.
QString CharPinyinInitial(const QString& text);
// Search key of a text over at most maxLen GB2312 bytes of it ("?" for a character without initial).
QString PinyinInitials(const QString& text, int maxLen);
// The one level name whose initials over its first six GB2312 bytes (three Chinese characters)
// start with the letter A to Z, either case; empty when none or several do, or for any other key
// (a digit picks nothing), so that a letter typed over a score changes it only when it is clear.
QString LevelForLetter(const QStringList& levels, QChar letter);

// --- GUIDs, folders, names, files ---
// A new GUID as its 36 inner characters, upper-case (the GUID_ID key form).
QString NewGuidString();
// A 38-character text loses its first and last character; any other text is unchanged.
QString StripGuidBraces(const QString& text);
// The user's temporary folder with a trailing separator.
QString GetTempDir();
// The computer name; empty when it cannot be read.
QString GetLocalComputerName();
// The first IPv4 address of the local host name, dotted; empty when it has none.
QString GetLocalIP();
// True when the file does not exist; otherwise makes it writable and returns whether it was deleted.
bool ForceDeleteFile(const QString& fileName);

// --- Network ---
// Opens a TCP connection to the dotted address and port, waiting at most the configured
// time-out (setting "PortTestTimeout", seconds). True on success; raises AppError otherwise.
bool TestServerPort(const QString& address, int port);
// Resolves the name; true with the first IPv4 address in dotted form, false when there is none.
bool ResolveHostAddress(const QString& hostName, QString& address);
// Dotted-quad check: four decimal parts of at most 255, the first at least 1.
bool IsIPAddress(const QString& text);
