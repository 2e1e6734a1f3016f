// What both sides read alike: the user kinds, the yes/no system settings, the terms with their
// per-term tables, the rules of a typed text, the comparison of class names and a written server
// address.
#include "protocol/ClassNames.h"
#include "protocol/ServerAddress.h"
#include "protocol/SystemSettings.h"
#include "protocol/Terms.h"
#include "protocol/TextRules.h"
#include "protocol/UserKind.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace protocol_tests {

namespace {

// A kind is exactly one of the five digits; anything else is no kind at all.
TEST(UserKinds, OnlyTheExactDigitsAreKinds)
{
    const struct {
        const char* Text;
        bool Bureau, School, Teacher;
    } cases[] = {{"1", true, false, false}, {"2", true, false, false}, {"3", false, true, false},
                 {"4", false, true, true},  {"5", false, false, false}, {" 1", false, false, false},
                 {"14", false, false, false}, {"", false, false, false}, {"0", false, false, false}};
    for (const auto& c : cases) {
        const QString kind = QString::fromLatin1(c.Text);
        EXPECT_EQ(protocol::IsBureau(kind), c.Bureau) << c.Text;
        EXPECT_EQ(protocol::IsSchool(kind), c.School) << c.Text;
        EXPECT_EQ(protocol::IsSchoolUser(kind), c.Teacher) << c.Text;
    }
    EXPECT_TRUE(protocol::IsCentralSchool(QStringLiteral("5")));
}

// The term after and before a term, and the table that keeps a term's rows.
TEST(Terms, NextPreviousAndTheirTables)
{
    const struct {
        const char* Xn;
        const char* Xq;
        const char* Next;
        const char* Previous;
        const char* Table; // of XS_CJ
    } cases[] = {{"2024/2025", "上", "2024/2025下", "2023/2024下", "XS_CJ_20241"},
                 {"2024/2025", "下", "2025/2026上", "2024/2025上", "XS_CJ_20242"},
                 {"2008/2009", "下", "2009/2010上", "2008/2009上", "XS_CJ_20082"},
                 {"2004/2005", "上", "2004/2005下", "2003/2004下", "XS_CJ_20041"},
                 {"2024/2026", "上", "2024/2026下", "2023/2024下", ""},
                 {"2024-2025", "上", "2024-2025下", "2023/2024下", ""},
                 {"2024/2025", "春", "2025/2026上", "2024/2025上", ""}};
    for (const auto& c : cases) {
        const QString xn = QString::fromUtf8(c.Xn), xq = QString::fromUtf8(c.Xq);
        const auto [nextXn, nextXq] = protocol::NextTerm(xn, xq);
        const auto [lastXn, lastXq] = protocol::PreviousTerm(xn, xq);
        if (protocol::IsSchoolYear(xn) && protocol::IsTerm(xq)) {
            EXPECT_EQ(nextXn + nextXq, QString::fromUtf8(c.Next)) << c.Xn << c.Xq;
            EXPECT_EQ(lastXn + lastXq, QString::fromUtf8(c.Previous)) << c.Xn << c.Xq;
        }
        EXPECT_EQ(protocol::TermTableName(QStringLiteral("XS_CJ"), xn, xq), QString::fromUtf8(c.Table)) << c.Xn << c.Xq;
    }
    for (const char* name : {"XS_CJ_20241", "xs_cj_20082"})
        EXPECT_TRUE(protocol::IsTermTableOf(QString::fromUtf8(name), QStringLiteral("XS_CJ"))) << name;
    for (const char* name : {"XS_CJ", "XS_CJ_2024", "XS_CJ_20243", "XS_CJ_2024a1", "XS_CJ_202411", "XS_CJX_20241", "XS_CJ_20241; DROP",
                             "XS_CJ_２０２４1"})
        EXPECT_FALSE(protocol::IsTermTableOf(QString::fromUtf8(name), QStringLiteral("XS_CJ"))) << name;
}

// A written server address gives its whole host, an IPv6 address's colons included; only a
// single colon or one after the brackets names a port.
TEST(ServerAddress, HostAndPortKeepAnIpv6AddressWhole)
{
    const struct {
        const char* Text;
        const char* Host;
        const char* Port;
        bool HasPort;
    } cases[] = {
        {"192.168.1.5", "192.168.1.5", "", false},
        {" 192.168.1.5:2120 ", "192.168.1.5", "2120", true},
        {"server.county", "server.county", "", false},
        {"server.county:2120", "server.county", "2120", true},
        {"fe80::1", "fe80::1", "", false},
        {"::1", "::1", "", false},
        {"[fe80::1]", "fe80::1", "", false},
        {"[fe80::1]:2120", "fe80::1", "2120", true},
        {"[fe80::1]:", "fe80::1", "", true},
        {"host:", "host", "", true},
    };
    for (const auto& c : cases) {
        const protocol::HostAndPort got = protocol::SplitHostAndPort(QString::fromUtf8(c.Text));
        EXPECT_EQ(got.Host, QString::fromUtf8(c.Host)) << c.Text;
        EXPECT_EQ(got.Port, QString::fromUtf8(c.Port)) << c.Text;
        EXPECT_EQ(got.HasPort, c.HasPort) << c.Text;
    }
}

// A stored value that is neither "是" nor "否" reads as the setting's default on both sides.
TEST(SystemFlags, AnOddOrMissingValueIsTheDefault)
{
    const protocol::SystemFlag on{"A", true}, off{"B", false};
    const struct {
        const char* Stored;
        bool On, Off;
    } cases[] = {{"是", true, true}, {"否", false, false}, {"", true, false}, {"1", true, false}, {" 是", true, false}};
    for (const auto& c : cases) {
        const QString stored = QString::fromUtf8(c.Stored);
        EXPECT_EQ(protocol::FlagOf(stored, on), c.On) << c.Stored;
        EXPECT_EQ(protocol::FlagOf(stored, off), c.Off) << c.Stored;
    }
}

// A field's size counts characters, a character beyond the basic plane once (as PostgreSQL's
// VARCHAR does); a one-line field refuses every kind of line break; nothing is cut.
TEST(TextRules, SizeCountsCharactersAndOneLineRefusesEveryBreak)
{
    const QString extB = QString::fromUtf8("\xF0\xA0\x80\x80"); // U+20000, two UTF-16 units
    const struct {
        QString Text;
        int Size;
        bool OneLine;
        qsizetype Length;
        const char* Fault;
    } cases[] = {
        {extB.repeated(20), 20, true, 20, ""},
        {extB.repeated(21), 20, true, 21, "名称最多20字，请删减后再保存"},
        {QStringLiteral("第一二三"), 4, true, 4, ""},
        {QStringLiteral("第一二三四"), 4, true, 5, "名称最多4字，请删减后再保存"},
        {QStringLiteral("abc"), 0, true, 3, ""},
        {QStringLiteral("第一\n第二"), 20, true, 5, "名称只能填写一行，不能含有换行"},
        {QStringLiteral("第一\r第二"), 20, true, 5, "名称只能填写一行，不能含有换行"},
        {QStringLiteral("第一\v第二"), 20, true, 5, "名称只能填写一行，不能含有换行"},
        {QStringLiteral("第一") + QChar(0x2028) + QStringLiteral("第二"), 20, true, 5, "名称只能填写一行，不能含有换行"},
        {QStringLiteral("第一") + QChar(0x0085) + QStringLiteral("第二"), 20, true, 5, "名称只能填写一行，不能含有换行"},
        {QStringLiteral("第一\n第二"), 20, false, 5, ""},
        {QStringLiteral("第一\t第二"), 20, true, 5, ""},
        // A lone half of a pair is a character of its own.
        {QString(QChar(0xD840)) + QStringLiteral("a"), 2, true, 2, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(protocol::TextLength(c.Text), c.Length) << qPrintable(c.Text);
        EXPECT_EQ(protocol::FieldTextFault(QStringLiteral("名称"), c.Text, c.Size, c.OneLine), QString::fromUtf8(c.Fault))
            << qPrintable(c.Text);
    }
}

TEST(TextRules, DigitsOnlyTakesTheTenAsciiDigitsAlone)
{
    for (const char* text : {"0", "470100", "0012"})
        EXPECT_TRUE(protocol::DigitsOnly(QString::fromUtf8(text))) << text;
    for (const char* text : {"", "A1", "47100A", " 12", "12 ", "１２", "1.5", "-1", "٣"})
        EXPECT_FALSE(protocol::DigitsOnly(QString::fromUtf8(text))) << text;
}

// Full- and half-width forms are one name; anything else that differs keeps two.
TEST(ClassNames, FullAndHalfWidthFormsAreOneName)
{
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"一年级（1）班", "一年级(1)班", true},
        {"一年级(１)班", "一年级(1)班", true},
        {"Ａ班", "A班", true},
        {"　一年级(1)班 ", "一年级(1)班", true}, // an ideographic space around it
        {"一年级(1)班", "一年级(2)班", false},
        {"一年级(1)班", "一年级(1) 班", false},
        {"a班", "A班", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(protocol::SameClassName(QString::fromUtf8(c.A), QString::fromUtf8(c.B)), c.Same) << c.A << " / " << c.B;
}

} // namespace

} // namespace protocol_tests
