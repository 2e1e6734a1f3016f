#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace date_time_tests {

TEST(DateTime, DayNumbersRoundTrip)
{
    struct Case { double value; QDateTime when; };
    const Case cases[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.75, QDateTime(QDate(1900, 1, 1), QTime(18, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {45536.5, QDateTime(QDate(2024, 9, 1), QTime(12, 0))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TDateTime(c.value).ToDateTime(), c.when) << c.value;
        EXPECT_DOUBLE_EQ(TDateTime::FromDateTime(c.when).Value(), c.value) << c.value;
    }
    EXPECT_EQ(TDateTime(45536.5).DateText(), "2024/09/01");
    EXPECT_EQ(TDateTime(45536.5).DateTimeText(), "2024/09/01 12:00:00");
    EXPECT_EQ(TDateTime(45536.0).DateTimeText(), "2024/09/01");
    // A fraction a hair below midnight rounds to the next day, not to 24:00.
    EXPECT_EQ(TDateTime(1.0 - 1e-10).ToDateTime(), QDateTime(QDate(1899, 12, 31), QTime(0, 0)));
    // Numbers outside the years 1 to 9999 (a damaged packet can carry any) convert to nothing.
    for (double outside : {3.6e33, -1e7, 2958466.0}) {
        EXPECT_FALSE(TDateTime(outside).ToDateTime().isValid()) << outside;
        EXPECT_EQ(TDateTime(outside).DateTimeText(), "") << outside;
    }
    EXPECT_EQ(TDateTime(2958465.0).ToDate(), QDate(9999, 12, 31));
}

TEST(DateTime, ParsesTheClientsTexts)
{
    TDateTime t;
    ASSERT_TRUE(TDateTime::TryParse("2024/9/1", t));
    EXPECT_EQ(t.ToDate(), QDate(2024, 9, 1));
    ASSERT_TRUE(TDateTime::TryParse("2024-09-01 08:30:15", t));
    EXPECT_EQ(t.ToDateTime(), QDateTime(QDate(2024, 9, 1), QTime(8, 30, 15)));
    ASSERT_TRUE(TDateTime::TryParse("08:30", t));
    EXPECT_EQ(t.ToTime(), QTime(8, 30));
    for (const char* bad : {"", "2024/13/01", "2024/02/30", "20240901", "abc", "2024/09/0108:30"})
        EXPECT_FALSE(TDateTime::TryParse(bad, t)) << bad;
}

} // namespace date_time_tests
