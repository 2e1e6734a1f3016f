// Graduation: the diploma numbers of a run, the server's and the dialog's alike.
#include "protocol/DiplomaNumbers.h"
#include "testdata/DiplomaNumberCases.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace graduation_tests {

TEST(GraduationDiplomaNumbers, TheServerNumbersEachCaseAsTheDialogDoes)
{
    for (const testdata::DiplomaNumberCase& c : testdata::kDiplomaNumberCases)
        EXPECT_EQ(protocol::NextDiplomaNumber(c.Offset, QString::fromLatin1(c.Start)), QString::fromLatin1(c.Number))
            << c.Start << " + " << c.Offset;
    for (const testdata::DiplomaRunCase& c : testdata::kDiplomaRunCases)
        EXPECT_EQ(protocol::DiplomaRunWraps(QString::fromLatin1(c.Start), c.Count), c.Wraps) << c.Start << " x " << c.Count;
}

TEST(GraduationDiplomaNumbers, AStartIsOneToEighteenDigits)
{
    for (const char* start : {"1", "000000000000000000"})
        EXPECT_TRUE(protocol::IsDiplomaStart(QString::fromLatin1(start))) << start;
    for (const char* start : {"", "1234567890123456789", "12a4", " 12", "-1"})
        EXPECT_FALSE(protocol::IsDiplomaStart(QString::fromLatin1(start))) << start;
}

} // namespace graduation_tests
