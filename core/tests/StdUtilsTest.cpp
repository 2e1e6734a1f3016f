/*
 * Checks small text, date, identifier, file and network helpers, mostly by tables of inputs at the
 * edges of each rule. The pinyin routines work on character codes, and the level choice builds on
 * the same initials. Failures are signalled in different ways: some helpers return false or an
 * empty text, while the school-year check and the port test throw AppError, whose message is then
 * compared. The file and network tests use a temporary folder and a listener on the local machine,
 * so they need no outside server.
 */
#include "platform/dataset/AppError.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace std_utils_tests {

// maxLen counts bytes in a two-byte Chinese encoding, not characters. In 张三 the first character
// takes bytes 1 and 2 and the second bytes 3 and 4, so a limit of 3 leaves half a character, which
// is dropped.
TEST(StdUtils, PinyinInitials)
{
    struct Case {
        const char* text;
        int maxLen;
        const char* expected;
    };
    // Two kinds of missing initial are kept apart: a character that has none gives a question
    // mark, while blanks and punctuation give nothing. The digits read as ling, yi, er, san and so
    // on, hence LYES at the start.
    const Case cases[] = {
        {"张三", 6, "ZS"},
        {"张三", 3, "Z"},       // the lead byte of 三 falls on the last position and is dropped
        {"张三", 4, "ZS"},
        {"张三李四王", 6, "ZSL"}, // six bytes cover three characters
        {"Ａ", 6, "A"},         // full-width capital stands for itself
        {"Ｚ", 6, "Z"},
        {"ａ", 6, "?"},         // full-width small letter has no initial
        {"1号", 6, "YH"},       // digits by the initial of their numeral
        {"0123456789", 10, "LYESSWLQBJ"},
        {"ab C-d", 10, "ABCD"}, // blanks and punctuation dropped, letters upper-cased
        {"粒", 6, "L"},         // its bytes straddle two full-width letters: still its own initial
        {"拢", 6, "L"},
        {"啊", 6, "A"},         // first and last characters of level one
        {"座", 6, "Z"},
        {"亍", 6, "?"},         // level two of GB2312: no initial
        {"堃", 6, "?"},         // outside GB2312: a character without initial
        {"", 6, ""},
        {"张", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PinyinInitials(QString::fromUtf8(c.text), c.maxLen), QString::fromUtf8(c.expected))
            << c.text << " / " << c.maxLen;
}

// The key is compared without regard to case with the pinyin initials at the start of each level,
// so B finds 不合格. When two levels fit or none does, the result is empty and no guess is made.
TEST(StdUtils, LevelForLetterTakesOnlyAClearMatch)
{
    const QStringList four{QStringLiteral("优秀"), QStringLiteral("良好"), QStringLiteral("合格"), QStringLiteral("不合格")};
    const struct {
        QStringList Levels;
        QChar Key;
        const char* Expected;
    } cases[] = {
        {four, u'Y', "优秀"},   {four, u'l', "良好"}, {four, u'B', "不合格"},
        {four, u'X', ""},       // no level starts with it
        {four, u'1', ""},       // a digit is a score, never a level
        {{QStringLiteral("良好"), QStringLiteral("两好")}, u'L', ""}, // ambiguous
        {{QStringLiteral("达到优秀标准")}, u'D', "达到优秀标准"}, // only the first three characters count
        {{}, u'Y', ""},
    };
    // The key is printed as its code number because a QChar cannot be written to the stream
    // directly.
    for (const auto& c : cases)
        EXPECT_EQ(LevelForLetter(c.Levels, c.Key), QString::fromUtf8(c.Expected)) << int(c.Key.unicode());
}

// Unlike PinyinInitials, this gives nothing for a character without an initial: the full-width
// small letter yields an empty text here and a question mark there.
TEST(StdUtils, CharPinyinInitial)
{
    EXPECT_EQ(CharPinyinInitial(QStringLiteral("中国")), QStringLiteral("ZG"));
    EXPECT_EQ(CharPinyinInitial(QStringLiteral("Ｃ")), QStringLiteral("C"));
    EXPECT_EQ(CharPinyinInitial(QStringLiteral("ａ")), QString());
    EXPECT_EQ(CharPinyinInitial(QStringLiteral("ab")), QString()); // single-byte pairs add nothing
}

TEST(StdUtils, IsIPAddress)
{
    struct Case {
        const char* text;
        bool expected;
    };
    // The first number must be 1 to 255, the others 0 to 255, and leading zeros are allowed. A
    // sign, blanks and full-width digits are refused although general number parsing or
    // QChar::isDigit would take some of them. The eleven-digit part does not fit a 32-bit integer
    // and must fail without wrapping round.
    const Case cases[] = {
        {"1.2.3.4", true},       {"255.255.255.255", true}, {"10.0.0.0", true},   {"001.2.3.4", true},
        {"0.1.2.3", false},      {"1.2.3", false},          {"1.2.3.4.5", false}, {"1.2.3.256", false},
        {"1..2.3", false},       {"1.2.3.", false},         {"", false},          {" 1.2.3.4", false},
        {"1.2.3.4 ", false},     {"+1.2.3.4", false},       {"a.b.c.d", false},   {"99999999999.1.1.1", false},
        {"１.2.3.4", false}, // full-width digit
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIPAddress(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(StdUtils, SchoolYearsAndTerms)
{
    // Both halves of the text move by one year; an empty year stays empty.
    EXPECT_EQ(PreviousSchoolYear(QStringLiteral("2008/2009")), QStringLiteral("2007/2008"));
    EXPECT_EQ(NextSchoolYear(QStringLiteral("2008/2009")), QStringLiteral("2009/2010"));
    EXPECT_EQ(PreviousSchoolYear(QString()), QString());
    EXPECT_EQ(NextSchoolYear(QString()), QString());

    struct Case {
        const char* xn;
        const char* xq;
        const char* prevXn;
        const char* prevXq;
        const char* nextXn;
        const char* nextXq;
    };
    // A year holds two terms, 上 then 下. Going back from 上 or forward from 下 therefore crosses into
    // another school year, while the other two steps change the term alone.
    const Case cases[] = {
        {"2008/2009", "上", "2007/2008", "下", "2008/2009", "下"},
        {"2008/2009", "下", "2008/2009", "上", "2009/2010", "上"},
    };
    for (const Case& c : cases) {
        QString xn2, xq2;
        PreviousTerm(QString::fromUtf8(c.xn), QString::fromUtf8(c.xq), xn2, xq2);
        EXPECT_EQ(xn2, QString::fromUtf8(c.prevXn));
        EXPECT_EQ(xq2, QString::fromUtf8(c.prevXq));
        // The outputs of the call above are reused, so NextTerm must write both of them even when
        // the year stays the same.
        NextTerm(QString::fromUtf8(c.xn), QString::fromUtf8(c.xq), xn2, xq2);
        EXPECT_EQ(xn2, QString::fromUtf8(c.nextXn));
        EXPECT_EQ(xq2, QString::fromUtf8(c.nextXq));
    }

    EXPECT_NO_THROW(CheckSchoolYearText(QString()));
    EXPECT_NO_THROW(CheckSchoolYearText(QStringLiteral("2003/2004")));
    // Each text breaks one part of the format: the second year does not follow the first, the
    // separator is wrong, there is a digit too many, the years are letters, or they have two
    // digits.
    for (const char* bad : {"2003/2005", "2003-2004", "2003/20045", "abcd/abce", "03/04"}) {
        try {
            CheckSchoolYearText(QString::fromUtf8(bad));
            // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW
            // because the message is compared too.
            ADD_FAILURE() << bad;
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("学年格式不正确(正确格式如2003/2004)!"));
        }
    }
}

TEST(StdUtils, TextRoutines)
{
    EXPECT_EQ(ZeroPadNumber(5, 3), QStringLiteral("005"));
    EXPECT_EQ(ZeroPadNumber(50, 3), QStringLiteral("050"));
    // The width is a minimum: longer numbers are not cut, and a negative one gets no zeros in
    // front of its sign.
    EXPECT_EQ(ZeroPadNumber(1234, 3), QStringLiteral("1234"));
    EXPECT_EQ(ZeroPadNumber(0, 2), QStringLiteral("00"));
    EXPECT_EQ(ZeroPadNumber(-5, 3), QStringLiteral("-5"));

    EXPECT_EQ(StripLeadingStar(QStringLiteral("*姓名")), QStringLiteral("姓名"));
    // One star is removed, not all of them.
    EXPECT_EQ(StripLeadingStar(QStringLiteral("**x")), QStringLiteral("*x"));
    EXPECT_EQ(StripLeadingStar(QString()), QString());

    // Despite the name a forward slash is added. An empty path stays empty, since adding a slash
    // would turn it into the root folder. Blanks after an existing slash are ignored when the end
    // is tested.
    EXPECT_EQ(IncludeBackslash(QString()), QString());
    EXPECT_EQ(IncludeBackslash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(IncludeBackslash(QStringLiteral("/a/")), QStringLiteral("/a/"));
    EXPECT_EQ(IncludeBackslash(QStringLiteral("/a/  ")), QStringLiteral("/a/  "));

    // The name is changed in place. The comparison ignores case, so .XLS is not extended again.
    QString name = QStringLiteral("report.XLS");
    EnsureFileExt(name, QStringLiteral(".xls"));
    EXPECT_EQ(name, QStringLiteral("report.XLS"));
    name = QStringLiteral("report");
    EnsureFileExt(name, QStringLiteral(".xls"));
    EXPECT_EQ(name, QStringLiteral("report.xls"));
    // The .b in the folder name must not count as the file's extension.
    name = QStringLiteral("a.b/report");
    EnsureFileExt(name, QStringLiteral(".b"));
    EXPECT_EQ(name, QStringLiteral("a.b/report.b"));

    EXPECT_TRUE(IsEmptyDateText(QStringLiteral("    /  /  ")));
    EXPECT_TRUE(IsEmptyDateText(QStringLiteral("    .  .  ")));
    EXPECT_FALSE(IsEmptyDateText(QStringLiteral("2008/01/01")));

    EXPECT_EQ(FilterKey(QLatin1Char('5'), QStringLiteral("0123456789")), QLatin1Char('5'));
    // A null QChar means the key is swallowed.
    EXPECT_EQ(FilterKey(QLatin1Char('a'), QStringLiteral("0123456789")), QChar());
    EXPECT_EQ(BoolToYesNo(true), QStringLiteral("是"));
    EXPECT_EQ(NinesString(3), QStringLiteral("999"));
}

TEST(StdUtils, Guids)
{
    const QString guid = NewGuidString();
    // 32 hexadecimal digits and four hyphens, without the braces that QUuid writes by default.
    EXPECT_EQ(guid.size(), 36);
    EXPECT_EQ(guid, guid.toUpper());
    EXPECT_NE(guid, NewGuidString());
    EXPECT_EQ(StripGuidBraces(QLatin1Char('{') + guid + QLatin1Char('}')), guid);
    EXPECT_EQ(StripGuidBraces(guid), guid);
    // Only a full-length GUID loses its braces, so other text in braces passes through unchanged.
    EXPECT_EQ(StripGuidBraces(QStringLiteral("{abc}")), QStringLiteral("{abc}"));
}

TEST(StdUtils, ForceDeleteFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ro.txt"));
    // The file does not exist yet: having nothing to delete counts as success.
    EXPECT_TRUE(ForceDeleteFile(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // On Windows a read-only file cannot be removed until that mark is cleared; on Unix the rights
    // of the folder decide.
    QFile::setPermissions(path, QFile::ReadOwner);
    EXPECT_TRUE(ForceDeleteFile(path));
    EXPECT_FALSE(QFile::exists(path));
}

TEST(StdUtils, NetworkChecks)
{
    QTcpServer server;
    // No port is given, so the system picks a free one and the test cannot collide with a running
    // service.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The number has to be read while the server listens, because it is 0 after close.
    const int port = server.serverPort();
    EXPECT_TRUE(TestServerPort(QStringLiteral("127.0.0.1"), port));
    // Closing the listener leaves a port that was reachable a moment ago and now refuses
    // connections.
    server.close();

    // The failure text names the port that was tried.
    for (const QString& address : {QStringLiteral("127.0.0.1"), QStringLiteral("not-an-address")}) {
        try {
            TestServerPort(address, port);
            ADD_FAILURE() << "connected to a closed port";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("连接失败：")));
            EXPECT_TRUE(e.message().contains(QStringLiteral("访问%1端口").arg(port))) << e.message().toStdString();
        }
    }

    QString address;
    EXPECT_TRUE(ResolveHostAddress(QStringLiteral("127.0.0.1"), address));
    EXPECT_EQ(address, QStringLiteral("127.0.0.1"));
    // A host name may have at most 253 characters, so this one fails whatever name server is in
    // use.
    EXPECT_FALSE(ResolveHostAddress(QString(300, QLatin1Char('a')), address));
    // The .invalid ending is reserved and never resolves.
    EXPECT_FALSE(ResolveHostAddress(QStringLiteral("no-such-host.invalid"), address));
}

} // namespace std_utils_tests
