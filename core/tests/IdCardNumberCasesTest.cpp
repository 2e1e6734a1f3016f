// The register's identity-card and telephone checks over the cases the server's own checks share.
#include "core/JbxxUtil.h"
#include "core/PhoneNumbers.h"
#include "testdata/IdCardNumberCases.h"
#include "testdata/PhoneNumberCases.h"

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

TEST(PhoneNumberCases, TheRegisterDecidesEachCaseAsTheServerDoes)
{
    for (const testdata::PhoneNumberCase& c : testdata::kPhoneNumberCases)
        EXPECT_EQ(IsPhoneNumberText(QString::fromUtf8(c.Text)), c.Passes) << c.Text;
}

} // namespace id_card_number_cases_tests
