// The register's identity-card check over the cases the server's own check shares.
#include "core/JbxxUtil.h"
#include "testdata/IdCardNumberCases.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace id_card_number_cases_tests {

TEST(IdCardNumberCases, TheRegisterDecidesEachCaseAsTheServerDoes)
{
    for (const testdata::IdCardNumberCase& c : testdata::kIdCardNumberCases) {
        int code = 0;
        QString message;
        const bool passed = CheckIdCardNo(QString::fromUtf8(c.Gatqm), QString::fromUtf8(c.Number), QStringLiteral("张三"), code,
                                          message, QString::fromUtf8(c.Birth), QString::fromUtf8(c.Sex));
        EXPECT_EQ(code, c.Code) << c.Number << " " << message.toStdString();
        EXPECT_EQ(passed, c.Code == -1 || c.Code == 0 || c.Code == 10) << c.Number;
    }
}

} // namespace id_card_number_cases_tests
