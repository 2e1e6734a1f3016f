/*
 * Runs TCheckMultiRecord over small in-memory datasets and compares the message it raises. Rows go
 * in through LoadRecords, Check gets the field names, a caption, one kind per field and the index
 * of the last field, and ErrorOf turns the outcome into text, empty when nothing was raised. A
 * checker remembers the keys of earlier calls until Clear, so the table of cases builds a new one
 * per case, while the last test shares one between two datasets.
 */
#include "core/CheckMultiRecord.h"

#include "core/tests/DataSetFixture.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace check_multi_record_tests {

namespace {

const QString XH = QStringLiteral("XH");
const QString XM = QStringLiteral("XM");
const QString SJ = QStringLiteral("SJ");

// The text must have exactly this form; any other gives an invalid QDateTime, not an error.
QDateTime At(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm")); }

// Rows: XH, XM, SJ (a date-time).
void LoadRecords(TClientDataSet& dataSet, const QList<QVariantList>& rows)
{
    LoadRows(dataSet, {Def(XH, ftString, 10), Def(XM, ftString, 20), Def(SJ, ftDateTime)}, rows);
}

TEST(CheckMultiRecordTest, KindsAndMessages)
{
    const QList<QVariantList> sameKey = {{"1", "甲", At("2024-03-01 08:00")}, {"1", "乙", At("2024-03-02 09:00")}};
    const QList<QVariantList> sameDay = {{"1", "甲", At("2024-03-01 08:00")}, {"2", "乙", At("2024-03-01 17:30")}};
    const QList<QVariantList> sameTime = {{"1", "甲", At("2024-03-01 12:00")}, {"2", "乙", At("2024-03-05 12:00")}};
    // A ckDay key appears in the message as the whole day number, so the expected text is worked
    // out from the date.
    const qlonglong day = qlonglong(TDateTime::FromDate(QDate(2024, 3, 1)).Value());
    struct Case {
        const char* name;
        QList<QVariantList> rows;
        QStringList fields;
        QList<int> kinds;
        const char* caption;
        QString expected;
    };
    // Noon is half a day, hence 0.5 as the time key. With XM added to the key the same two noon
    // rows pass, because the names differ.
    const Case cases[] = {
        {"value, caption", sameKey, {XH}, {ckValue}, "学号", QStringLiteral("存在相同的学号(1)!")},
        {"value, no caption", sameKey, {XH}, {ckValue}, "", QStringLiteral("存在重复记录(1)!")},
        {"two fields differ", sameKey, {XH, XM}, {ckValue, ckValue}, "学号", QString()},
        {"day of same day", sameDay, {SJ}, {ckDay}, "", QStringLiteral("存在重复记录(%1)!").arg(day)},
        {"day of other days", sameTime, {SJ}, {ckDay}, "", QString()},
        {"time and name", sameTime, {SJ, XM}, {ckTimeOfDay, ckValue}, "", QString()},
        {"time of same time", sameTime, {SJ}, {ckTimeOfDay}, "时间", QStringLiteral("存在相同的时间(0.5)!")},
        {"time of other times", sameDay, {SJ}, {ckTimeOfDay}, "", QString()},
        {"unknown kind", sameDay, {XH}, {3}, "", QStringLiteral("未知错误！")},
        {"missing kind", sameDay, {XH, XM}, {ckValue}, "", QStringLiteral("未知错误！")},
    };
    for (const Case& c : cases) {
        TClientDataSet dataSet;
        LoadRecords(dataSet, c.rows);
        TCheckMultiRecord check;
        // The last argument is an index, not a count: one field gives 0, two give 1. In "missing
        // kind" it is 1 while the list holds a single kind, which ends in the error text.
        const QString message = ErrorOf(
            [&] { check.Check(dataSet, c.fields, QString::fromUtf8(c.caption), c.kinds, int(c.fields.size()) - 1); });
        EXPECT_EQ(message, c.expected) << c.name;
    }
}

TEST(CheckMultiRecordTest, CursorReturnsAndControlsAreEnabledAfterADuplicate)
{
    TClientDataSet dataSet;
    // XH 1 stands in the second and fourth rows, apart from each other, and the cursor waits on 3,
    // which is not part of the duplicate.
    LoadRecords(dataSet, {{"2", "甲", QVariant()}, {"1", "乙", QVariant()}, {"3", "丙", QVariant()}, {"1", "丁", QVariant()}});
    dataSet.SetIndexFieldNames(XH);
    ASSERT_TRUE(dataSet.Locate(XH, QStringLiteral("3")));
    TCheckMultiRecord check;
    EXPECT_EQ(ErrorOf([&] { check.Check(dataSet, {XH}, QString(), {ckValue}, 0); }),
              QStringLiteral("存在重复记录(1)!"));
    EXPECT_EQ(Current(dataSet, XH), QStringLiteral("3"));
    EXPECT_FALSE(dataSet.ControlsDisabled());
    EXPECT_TRUE(dataSet.IndexFieldNames().isEmpty()) << "the sort order is dropped";
}

TEST(CheckMultiRecordTest, EarlierChecksCountUntilCleared)
{
    TClientDataSet first;
    LoadRecords(first, {{"1", "甲", QVariant()}, {"2", "乙", QVariant()}});
    TClientDataSet second;
    LoadRecords(second, {{"2", "丙", QVariant()}});

    TCheckMultiRecord check;
    check.Check(first, {XH}, QString(), {ckValue}, 0);
    EXPECT_EQ(check.Count(), 2);
    EXPECT_EQ(ErrorOf([&] { check.Check(second, {XH}, QString(), {ckValue}, 0); }),
              QStringLiteral("存在重复记录(2)!"));
    // The failed check above left its keys behind too; after this the second dataset's only key is
    // 2.
    check.Clear();
    EXPECT_EQ(ErrorOf([&] { check.Check(second, {XH}, QString(), {ckValue}, 0); }), QString());

    const QVariantList* found = check.Find({QStringLiteral("2"), QStringLiteral("other")});
    ASSERT_NE(found, nullptr) << "only elements 0..High are compared";
    EXPECT_EQ(check.Find({QStringLiteral("1")}), nullptr);
}

} // namespace

} // namespace check_multi_record_tests
