// What both sides read alike: the user kinds and the yes/no system settings.
#include "protocol/SystemSettings.h"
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

} // namespace

} // namespace protocol_tests
