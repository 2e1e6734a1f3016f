// The initialisation's diploma numbers over the cases the server's own numbering shares.
#include "core/DiplomaNumbers.h"
#include "testdata/DiplomaNumberCases.h"

#include <gtest/gtest.h>

namespace diploma_number_cases_tests {

TEST(DiplomaNumberCases, TheGridIsNumberedAsTheServerNumbersIt)
{
    for (const testdata::DiplomaNumberCase& c : testdata::kDiplomaNumberCases)
        EXPECT_EQ(NextDiplomaNumber(c.Offset, QString::fromLatin1(c.Start)).toStdString(), c.Number)
            << c.Start << " + " << c.Offset;
    for (const testdata::DiplomaRunCase& c : testdata::kDiplomaRunCases)
        EXPECT_EQ(DiplomaRunWraps(QString::fromLatin1(c.Start), c.Count), c.Wraps) << c.Start << " x " << c.Count;
}

} // namespace diploma_number_cases_tests
