/*
 * Gathers the small helpers that pages and session code share: text and date checks, school-year
 * arithmetic, pinyin initials, file handling and network tests. The pinyin part is a chain: text
 * is converted to GB2312 bytes, each byte pair becomes a number, and a range table gives its
 * letter; LevelForLetter uses this to pick a level by one key. TestServerPort relies on
 * IsIPAddress for its input and on the client settings for its time-out. Failures meant for the
 * user are raised as AppError, while plain lookups return an empty text or false.
 */
#include "core/StdUtils.h"

#include "platform/dataset/AppError.h"
#include "core/StdGlbal.h"
#include "protocol/Terms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QSysInfo>
#include <QTcpSocket>
#include <QUuid>

#include <iconv.h>

#include <cerrno>
#include <tuple>

// --- Text and flags ---

QString BoolToYesNo(bool flag) { return flag ? YesText : NoText; }

// Both texts are evaluated before the call, unlike with the ?: operator, so neither may depend on
// the flag being right.
QString IfThenStr(bool flag, const QString& a, const QString& b) { return flag ? a : b; }

int IfThenInt(bool flag, int a, int b) { return flag ? a : b; }

QString StripLeadingStar(const QString& caption)
{
    // One star goes at most: "**A" becomes "*A".
    return caption.startsWith(QLatin1Char('*')) ? caption.mid(1) : caption;
}

QString NinesString(int count) { return count > 0 ? QString(count, QLatin1Char('9')) : QString(); }

QString ZeroPadNumber(qint64 number, int width)
{
    const QString digits = QString::number(number);
    if (number < 0)
        return digits;
    // One "0" for every k < width whose k-digit nines still hold the number.
    const int zeros = width - int(digits.size());
    // Number 42 with width 5 needs 3 zeros and gives "00042"; 123456 is already wider and stays
    // whole.
    return zeros > 0 ? QString(zeros, QLatin1Char('0')) + digits : digits;
}

bool IsEmptyDateText(const QString& text)
{
    // These are date masks with nothing typed in, matched space for space. A zero-length text is
    // not one of them and gives false.
    return text == QLatin1String("    /  /  ") || text == QLatin1String("    -  -  ")
        || text == QLatin1String("    .  .  ");
}

// A key outside the set becomes the null character; the comparison is case-sensitive.
QChar FilterKey(QChar key, const QString& charSet) { return charSet.contains(key) ? key : QChar(); }

void EnsureFileExt(QString& fileName, const QString& ext)
{
    const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
    const int sep = int(fileName.lastIndexOf(QLatin1Char('/')));
    // A dot before the last slash belongs to a folder, so "a.b/report" counts as having no
    // extension. A different extension is kept and the new one added: "a.txt" with ".xls" becomes
    // "a.txt.xls".
    const QString current = dot > sep ? fileName.mid(dot) : QString();
    if (current.compare(ext, Qt::CaseInsensitive) != 0)
        fileName += ext;
}

QString IncludeBackslash(const QString& path)
{
    if (path.isEmpty())
        return path;
    // Trailing spaces are ignored for the test alone; the returned path keeps them.
    QString trimmed = path;
    while (trimmed.endsWith(QLatin1Char(' ')))
        trimmed.chop(1);
    return trimmed.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// --- School year and term ---

namespace {

// Both helpers rely on the "2003/2004" layout, with the years at positions 0 and 5, and yield 0
// for text that is no number. CheckSchoolYearText is what enforces the layout.
int FirstYear(const QString& xn) { return xn.left(4).toInt(); }
int SecondYear(const QString& xn) { return xn.mid(5, 4).toInt(); }
QString SchoolYear(int first, int second) { return QString::number(first) + QLatin1Char('/') + QString::number(second); }

} // namespace

void CheckSchoolYearText(const QString& text)
{
    // Empty passes, as the neighbouring year functions also accept it.
    if (text.isEmpty())
        return;
    bool ok1 = false, ok2 = false;
    const int first = text.left(4).toInt(&ok1);
    const int second = text.mid(5, 4).toInt(&ok2);
    // "2003/2005" fails here, since the second year must follow the first directly.
    if (text.size() != 9 || text.at(4) != QLatin1Char('/') || !ok1 || !ok2 || second != first + 1)
        throw AppError(QStringLiteral("学年格式不正确(正确格式如2003/2004)!"));
}

QString PreviousSchoolYear(const QString& xn)
{
    if (xn.isEmpty())
        return xn;
    return SchoolYear(FirstYear(xn) - 1, SecondYear(xn) - 1);
}

QString NextSchoolYear(const QString& xn)
{
    if (xn.isEmpty())
        return xn;
    return SchoolYear(FirstYear(xn) + 1, SecondYear(xn) + 1);
}

void PreviousTerm(const QString& xn, const QString& xq, QString& xn2, QString& xq2)
{
    std::tie(xn2, xq2) = protocol::PreviousTerm(xn, xq);
}

void NextTerm(const QString& xn, const QString& xq, QString& xn2, QString& xq2)
{
    std::tie(xn2, xq2) = protocol::NextTerm(xn, xq);
}

// --- Pinyin initials ---

namespace {

// Both ends are inclusive, and a value is zone * 100 + position.
struct PinyinRange {
    int from;
    int to;
};

// GB2312 zone-position ranges of the initials a to z; letters without characters hold 9999..0.
constexpr PinyinRange PinyinRanges[26] = {
    {1601, 1636}, {1637, 1832}, {1833, 2077}, {2078, 2273}, {2274, 2301}, {2302, 2432},
    {2433, 2593}, {2594, 2786}, {9999, 0},    {2787, 3105}, {3106, 3211}, {3212, 3471},
    {3472, 3634}, {3635, 3722}, {3723, 3729}, {3730, 3857}, {3858, 4026}, {4027, 4085},
    {4086, 4389}, {4390, 4557}, {9999, 0},    {9999, 0},    {4558, 4683}, {4684, 4924},
    {4925, 5248}, {5249, 5589},
};

// Indexed by the digit's value, holding the initial of its Chinese reading: 0 gives L, 8 gives B.
constexpr char DigitInitials[] = "LYESSWLQBJ";

// Stands for a character outside GB2312: a double-byte pair that has no initial, as the
// character would have been in the wider Chinese code page.
constexpr unsigned char NoInitialPair[2] = {0xFE, 0xFE};

// The text in GB2312 bytes (EUC-CN: ASCII stays single-byte).
QByteArray ToGb2312(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    // The byte order is named so that the input bytes can be laid out by hand below, low byte
    // first, and no byte order mark is expected.
    iconv_t cd = iconv_open("GB2312", "UTF-32LE");
    const auto codePoints = text.toUcs4();
    for (char32_t cp : codePoints) {
        if (cp < 0x80) {
            out.append(char(cp));
            continue;
        }
        char buf[8];
        if (cd != iconv_t(-1)) {
            char in[4] = {char(cp & 0xFF), char((cp >> 8) & 0xFF), char((cp >> 16) & 0xFF), char(cp >> 24)};
            char* inPtr = in;
            size_t inLeft = sizeof(in);
            char* outPtr = buf;
            size_t outLeft = sizeof(buf);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1)) {
                out.append(buf, int(sizeof(buf) - outLeft));
                continue;
            }
            // Resets the converter after a failure, so the next character starts from the initial
            // state.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
        out.append(reinterpret_cast<const char*>(NoInitialPair), 2);
    }
    if (cd != iconv_t(-1))
        iconv_close(cd);
    return out;
}

QByteArray FullWidthLetters()
{
    static const QByteArray letters = ToGb2312(QStringLiteral("ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"));
    return letters;
}

QString CharPinyinInitialBytes(const QByteArray& bytes)
{
    // A full-width capital letter stands for itself. Only positions on a character boundary
    // count: a pair straddling two full-width letters is a real character of its own.
    const QByteArray letters = FullWidthLetters();
    // The empty case is excluded because an empty pattern would match at 0 and yield "A". A
    // full-width B is found at byte 2, and 2 / 2 = 1 gives "B".
    for (qsizetype pos = bytes.isEmpty() ? -1 : letters.indexOf(bytes); pos >= 0; pos = letters.indexOf(bytes, pos + 1)) {
        if (pos % 2 == 0)
            return QString(QChar(char16_t(u'A' + pos / 2)));
    }
    QString result;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const int lead = static_cast<unsigned char>(bytes.at(i));
        const int trail = static_cast<unsigned char>(bytes.at(i + 1));
        if (lead < 160 || trail < 160)
            continue;
        const int number = (lead - 160) * 100 + (trail - 160);
        for (int letter = 0; letter < 26; ++letter) {
            if (number >= PinyinRanges[letter].from && number <= PinyinRanges[letter].to) {
                result += QChar(char16_t(u'A' + letter));
                break;
            }
        }
    }
    return result;
}

} // namespace

// Reads pairs from the first byte, so it suits double-byte characters; PinyinInitials is the one
// that walks mixed text.
QString CharPinyinInitial(const QString& text) { return CharPinyinInitialBytes(ToGb2312(text)); }

QString PinyinInitials(const QString& text, int maxLen)
{
    if (text.isEmpty() || maxLen <= 0)
        return QString();
    const QByteArray bytes = ToGb2312(text);
    // The limit counts GB2312 bytes, not characters: 6 covers three Chinese characters.
    const qsizetype n = qMin<qsizetype>(maxLen, bytes.size());
    QString result;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes.at(i));
        if (b > 128) {
            // A pair cut by the limit adds nothing: "中国" with a limit of 3 gives "Z". Within the
            // limit, a pair without an initial shows as "?".
            if (i + 1 < n) {
                const QString initial = CharPinyinInitialBytes(bytes.mid(i, 2));
                result += initial.isEmpty() ? QStringLiteral("?") : initial;
                ++i;
            }
        } else if (b >= '0' && b <= '9') {
            result += QLatin1Char(DigitInitials[b - '0']);
        } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
            // Other ASCII characters, such as spaces and punctuation, match no branch and are
            // dropped.
            result += QChar(b).toUpper();
        }
    }
    return result;
}

QString LevelForLetter(const QStringList& levels, QChar letter)
{
    const QChar upper = letter.toUpper();
    if (upper < u'A' || upper > u'Z')
        return QString();
    QString found;
    for (const QString& level : levels) {
        if (!PinyinInitials(level, 6).startsWith(upper))
            continue;
        // A second match makes the letter ambiguous, so no level is returned. With 及格 and 不及格, "j"
        // finds the first alone, because the other begins with B.
        if (!found.isNull())
            return QString();
        found = level;
    }
    return found;
}

// --- GUIDs, folders, names, files ---

QString NewGuidString() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// 38 is 36 characters plus two braces; the length alone decides, and text of another length is
// returned unchanged.
QString StripGuidBraces(const QString& text) { return text.size() == 38 ? text.mid(1, 36) : text; }

QString GetTempDir() { return IncludeBackslash(QDir::tempPath()); }

QString GetLocalComputerName() { return QSysInfo::machineHostName(); }

QString GetLocalIP()
{
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress& address : info.addresses()) {
        // The first IPv4 address of the host name wins, which may be a loopback address if the
        // name is mapped to one.
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString();
    }
    return QString();
}

bool ForceDeleteFile(const QString& fileName)
{
    QFileInfo info(fileName);
    // exists() follows links and is false for a dangling one; the second test lets such a link
    // still be removed. A missing file counts as success.
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile::setPermissions(fileName, QFile::permissions(fileName) | QFile::WriteOwner);
    return QFile::remove(fileName);
}

// --- Network ---

namespace {

AppError ConnectFailure(int port)
{
    return AppError(QStringLiteral("连接失败：请确认学籍服务器是否开机或输入的地址是否正确, \r\n"
                                   "如果您的机器或校园网上安装有防火墙，请检查是否开放了访问%1端口的权限。")
                        .arg(port));
}

} // namespace

bool TestServerPort(const QString& address, int port)
{
    QHostAddress host;
    // IsIPAddress comes first because setAddress also accepts other forms, such as IPv6. The port
    // is checked before the cast to 16 bits could wrap it.
    if (!IsIPAddress(address) || !host.setAddress(address) || port < 1 || port > 65535)
        throw ConnectFailure(port);
    QTcpSocket socket;
    socket.connectToHost(host, quint16(port));
    // Blocks the calling thread until the connection is made, fails or times out. The function
    // returns true or throws; it does not return false.
    if (socket.waitForConnected(PortTestTimeoutSeconds() * 1000)) {
        socket.abort();
        return true;
    }
    // Taken before abort() so that it describes the failed connection attempt.
    const auto error = socket.error();
    socket.abort();
    if (error == QAbstractSocket::SocketResourceError || error == QAbstractSocket::UnsupportedSocketOperationError)
        throw AppError(QStringLiteral("请确认本机是否正确安装了WinSocket！"));
    throw ConnectFailure(port);
}

bool ResolveHostAddress(const QString& hostName, QString& address)
{
    if (hostName.isEmpty() || hostName.size() > 255)
        return false;
    const QHostInfo info = QHostInfo::fromName(hostName);
    // The caller's address is written on success alone; a host with just IPv6 addresses gives
    // false.
    for (const QHostAddress& candidate : info.addresses()) {
        if (candidate.protocol() == QAbstractSocket::IPv4Protocol) {
            address = candidate.toString();
            return true;
        }
    }
    return false;
}

bool IsIPAddress(const QString& text)
{
    QString rest = text;
    for (int part = 1; part <= 4; ++part) {
        QString piece;
        if (part < 4) {
            const qsizetype dot = rest.indexOf(QLatin1Char('.'));
            if (dot < 0)
                return false;
            piece = rest.left(dot);
            rest = rest.mid(dot + 1);
        } else {
            // The last part takes all that remains, so in "1.2.3.4.5" it is "4.5" and fails at the
            // dot.
            piece = rest;
        }
        if (piece.isEmpty())
            return false;
        int value = 0;
        for (QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
            // Checked after each digit, so a long run of digits stops before the int can overflow.
            if (value > 255)
                return false;
        }
        if (part == 1 && value < 1)
            return false;
    }
    return true;
}
