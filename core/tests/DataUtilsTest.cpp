/*
 * Checks the dataset helpers of DataUtils, mostly on a table of four students that is loaded
 * afresh for each fixture test. A test places the cursor, calls a helper and reads the rows back
 * through Column and Current. It also looks at what the helper leaves behind: the current row, the
 * sort order, the edit state, the change count and whether controls are enabled again. These
 * differ from helper to helper, and callers have to know them.
 */
#include "core/DataUtils.h"

#include "platform/dataset/AppError.h"
#include "core/WaitCursor.h"
#include "core/tests/DataSetFixture.h"

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace data_utils_tests {

namespace {

const QString XH = QStringLiteral("XH");
const QString XM = QStringLiteral("XM");
const QString NL = QStringLiteral("NL");
const QString SELECT = QStringLiteral("SELECT");

// The rows stand in the order 3, 1, 2, 4, so a sort by XH is visible. NL is null for student 1,
// and students 1 and 4 are ticked in SELECT.
class DataUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Rows loaded this way are not pending changes, so the tests can compare ChangeCount with
        // exact numbers.
        LoadRows(students,
                 {Def(XH, ftString, 10), Def(XM, ftString, 20), Def(NL, ftInteger), Def(SELECT, ftInteger)},
                 {{"3", "丙", 12, 0}, {"1", "甲", QVariant(), 1}, {"2", "乙", 11, 0}, {"4", "丁", 13, 1}});
    }
    TClientDataSet students;
};

TEST_F(DataUtilsTest, FieldTextReadsTheRowAndRefusesAnUnknownField)
{
    ASSERT_TRUE(students.Locate(XH, QStringLiteral("1")));
    EXPECT_EQ(FieldText(students, "XM"), QStringLiteral("甲"));
    EXPECT_EQ(FieldText(students, "nl"), QString()) << "null reads empty; the name is matched ignoring case";
    // A misspelt column must not pass on as an empty text (a key sent empty to the server).
    EXPECT_FALSE(ErrorOf([&] { FieldText(students, "XMM"); }).isEmpty());

    // The dataset is still open here but has no rows; after Close below it has no data at all.
    // Both read as empty text, unlike an unknown field name.
    students.EmptyDataSet();
    EXPECT_EQ(FieldText(students, "XM"), QString()) << "no row";
    students.Close();
    EXPECT_EQ(FieldText(students, "XM"), QString()) << "nothing loaded yet";
}

TEST(SetFieldForAllTest, ClosedDataSetIsLeftAlone)
{
    TClientDataSet closed;
    // A definition alone does not open the dataset, because CreateDataSet is not called; the
    // helper must not open it either.
    closed.FieldDefs().Add(XM, ftString, 20);
    SetFieldForAll(closed, XM, QStringLiteral("x"));
    EXPECT_FALSE(closed.Active());
}

TEST_F(DataUtilsTest, SetFieldForAllWritesEveryRowAndKeepsTheCurrentRow)
{
    // In XH order student 2 is the second row, in natural order the third. The cursor has to
    // follow the student, not the position, when the helper drops the sort.
    students.SetIndexFieldNames(XH);
    ASSERT_TRUE(students.Locate(XH, QStringLiteral("2")));
    SetFieldForAll(students, XM, QStringLiteral("新"));

    EXPECT_EQ(Column(students, XM), QStringList(4, QStringLiteral("新")));
    EXPECT_EQ(Current(students, XH), QStringLiteral("2"));
    EXPECT_EQ(Column(students, XH), (QStringList{"3", "1", "2", "4"})) << "natural order";
    EXPECT_EQ(students.State(), dsBrowse) << "every row posted, the last one too";
    EXPECT_EQ(students.ChangeCount(), 4);
    EXPECT_FALSE(students.ControlsDisabled());
}

// Lives outside the test because the lambda given to the seam captures nothing.
QList<bool> g_waitCursor; // what the installed seam was told

TEST_F(DataUtilsTest, SetFieldForAllGoesBackAndEnablesControlsWhenARowFails)
{
    teqa::setWaitCursorSeam([](bool busy) { g_waitCursor.append(busy); });
    ASSERT_TRUE(students.Locate(XH, QStringLiteral("2")));
    // NL is an integer field, so "abc" cannot be stored and the helper fails in the middle of its
    // work.
    EXPECT_THROW(SetFieldForAll(students, NL, QStringLiteral("abc")), AppError);
    // The seam outlives the test, so it is taken out before later tests could report to it.
    teqa::setWaitCursorSeam(nullptr);
    EXPECT_EQ(Current(students, XH), QStringLiteral("2"));
    EXPECT_FALSE(students.ControlsDisabled());
    EXPECT_EQ(g_waitCursor, (QList<bool>{true, false})) << "the hourglass shown and taken away again";
}

TEST_F(DataUtilsTest, RequireSelection)
{
    struct Case {
        QList<int> ticks;
        const char* message;
        const char* expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, "请选择学生!", "请选择学生!"},
        {{0, 0, 0, 0}, "", ""},
        {{0, 0, 1, 0}, "请选择学生!", ""},
    };
    for (const Case& c : cases) {
        // Loads the four rows again, since the case before has changed their ticks.
        SetUp();
        for (int row = 0; row < 4; ++row) {
            // SetRecNo counts from 1, the loop from 0.
            students.SetRecNo(row + 1);
            students.Edit();
            students.FieldByName(SELECT)->SetAsInteger(c.ticks[row]);
            students.Post();
        }
        // Record 2 is student 1, neither the first nor the last row, so a scan that forgot to
        // return would show.
        students.SetRecNo(2);
        EXPECT_EQ(ErrorOf([&] { RequireSelection(students, QString::fromUtf8(c.message)); }),
                  QString::fromUtf8(c.expected))
            << c.message;
        EXPECT_EQ(Current(students, XH), QStringLiteral("1")) << "the cursor stays";
        EXPECT_FALSE(students.ControlsDisabled());
    }
}

TEST_F(DataUtilsTest, CountSelectedCountsTickedRowsAndEndsAfterTheLast)
{
    // The scan leaves the cursor at the end, so a caller who needs the current row must save it
    // first.
    students.First();
    EXPECT_EQ(CountSelected(students), 2);
    EXPECT_TRUE(students.Eof());
    EXPECT_FALSE(students.ControlsDisabled());
}

TEST_F(DataUtilsTest, SavedBookmarkSurvivesASort)
{
    students.AddIndex(QStringLiteral("ixXM"), XM, ixDescending);
    students.SetIndexName(QStringLiteral("ixXM"));
    ASSERT_TRUE(students.Locate(XH, QStringLiteral("2")));

    // Saving also removes the index and returns to natural order, but the current student stays
    // current.
    const TBookmark bookmark = SaveBookmark(students);
    EXPECT_EQ(students.IndexDefs().Count(), 0);
    EXPECT_TRUE(students.IndexName().isEmpty());
    EXPECT_EQ(Column(students, XH), (QStringList{"3", "1", "2", "4"}));
    EXPECT_EQ(Current(students, XH), QStringLiteral("2"));

    // Student 2 has NL 11, neither null nor the greatest value, so Last lands on another row and
    // RestoreBookmark really has to move. The bookmark names the row, not its place in an order.
    students.SetIndexFieldNames(NL);
    students.Last();
    RestoreBookmark(students, bookmark);
    EXPECT_EQ(Current(students, XH), QStringLiteral("2"));
}

TEST_F(DataUtilsTest, RestoreBookmarkIgnoresWhatItCannotUse)
{
    ASSERT_TRUE(students.Locate(XH, QStringLiteral("2")));
    // Taken while the row exists; the Delete that follows turns it into a bookmark without a row.
    const TBookmark deleted = SaveBookmark(students);
    students.Delete();
    students.Last();
    // A deleted row, an empty bookmark and an unknown text all leave the cursor on student 4,
    // where Last put it.
    for (const TBookmark& bookmark : {deleted, TBookmark(), TBookmark(QStringLiteral("no such row"))}) {
        RestoreBookmark(students, bookmark);
        EXPECT_EQ(Current(students, XH), QStringLiteral("4")) << bookmark.toStdString();
    }
    students.EmptyDataSet();
    EXPECT_NO_THROW(RestoreBookmark(students, deleted));
}

TEST_F(DataUtilsTest, CopyRecordFieldsCopiesWritableFieldsTypedAndPosts)
{
    // The shapes differ on purpose of the check: XM is read-only here, BZ has no source field, and
    // the source's SELECT has no counterpart.
    TClientDataSet target;
    target.AddField(XH, ftString, 10);
    target.AddField(XM, ftString, 20)->SetReadOnly(true);
    target.AddField(NL, ftInteger);
    target.AddField(QStringLiteral("BZ"), ftString, 10);
    target.CreateDataSet();

    students.First();
    CopyRecordFields(students, target);
    EXPECT_TRUE(target.IsEmpty()) << "a target in browse state is left alone";

    // The caller opens the new row; CopyRecordFields fills and posts it.
    target.Append();
    CopyRecordFields(students, target);
    EXPECT_EQ(target.State(), dsBrowse);
    EXPECT_EQ(target.RecordCount(), 1);
    EXPECT_EQ(target.FieldByName(XH)->Value(), QVariant(QStringLiteral("3")));
    // Compared as a QVariant holding an int, so a copy that went through text would show.
    EXPECT_EQ(target.FieldByName(NL)->Value(), QVariant(12));
    EXPECT_TRUE(target.FieldByName(XM)->IsNull()) << "read-only";
    EXPECT_TRUE(target.FieldByName(QStringLiteral("BZ"))->IsNull());
}

TEST_F(DataUtilsTest, AppendAllAndAppendSelected)
{
    TClientDataSet all;
    all.AddField(XH, ftString, 10);
    all.AddField(XM, ftString, 20);
    all.CreateDataSet();
    AppendAllRecords(students, all);
    EXPECT_EQ(all.State(), dsBrowse);
    EXPECT_EQ(Column(all, XM), (QStringList{"丙", "甲", "乙", "丁"}));

    TClientDataSet some;
    some.AddField(XH, ftString, 10);
    some.AddField(XM, ftString, 20);
    // A text field here but an integer in the source: 12 arrives as "12", and the null of student
    // 1 as empty text.
    some.AddField(NL, ftString, 5);
    some.CreateDataSet();
    // The ticks in SELECT play no part: all four rows are appended, and the list chooses the
    // fields. XM is not listed and stays empty.
    AppendCopySelected(students, some, {XH, NL});
    EXPECT_EQ(some.State(), dsInsert) << "the last appended row is left unposted";
    some.Post();
    EXPECT_EQ(Column(some, XH), (QStringList{"3", "1", "2", "4"}));
    EXPECT_EQ(Column(some, NL), (QStringList{"12", "", "11", "13"})) << "null becomes empty text";
    EXPECT_EQ(Column(some, XM), QStringList(4, QString()));
}

TEST_F(DataUtilsTest, UpdateByKey)
{
    TClientDataSet target;
    // Students 1 and 2 have a partner here, 9 has none, and students 3 and 4 are missing. Only
    // matching rows change, and none is added.
    LoadRows(target, {Def(XH, ftString, 10), Def(QStringLiteral("MC"), ftString, 20), Def(NL, ftInteger)},
             {{"1", "old", 1}, {"2", "old", 2}, {"9", "old", 9}});

    UpdateMappedRecords(students, target, XH, {QStringLiteral("MC")}, {XM});
    EXPECT_EQ(target.State(), dsBrowse);
    EXPECT_EQ(Column(target, QStringLiteral("MC")), (QStringList{"甲", "乙", "old"}));

    // A null is copied like any other value: student 1's NL replaces the 1 in the target and reads
    // as empty.
    UpdateMatchingRecords(students, target, XH, {NL});
    // Posts an edit that may still be open before the column is read.
    target.CheckBrowseMode();
    EXPECT_EQ(Column(target, NL), (QStringList{"", "11", "9"}));

    // Two target fields against one source field: the lists are paired by position, so unequal
    // lengths are refused.
    EXPECT_EQ(ErrorOf([&] { UpdateMappedRecords(students, target, XH, {QStringLiteral("MC"), NL}, {XM}); }),
              QStringLiteral("字段长度不匹配!"));
}

TEST_F(DataUtilsTest, SetFieldValuesEditsWithoutPosting)
{
    students.First();
    EXPECT_EQ(ErrorOf([&] { SetFieldValues(students, {XM, NL}, {QStringLiteral("新")}); }),
              QStringLiteral("字段长度不匹配!"));
    // The row stays in edit state, so the change count is still 0 and the caller has to post.
    SetFieldValues(students, {XM, NL}, {QStringLiteral("新"), 20});
    EXPECT_EQ(students.State(), dsEdit);
    EXPECT_EQ(Current(students, XM), QStringLiteral("新"));
    EXPECT_EQ(students.FieldByName(NL)->AsInteger(), 20);
    EXPECT_EQ(students.ChangeCount(), 0);
}

TEST_F(DataUtilsTest, RecreateGivesAnEmptyDataSetOfTheSameShape)
{
    students.SetIndexFieldNames(XM);
    RecreateClientDataSet(students);
    EXPECT_TRUE(students.Active());
    EXPECT_TRUE(students.IsEmpty());
    EXPECT_TRUE(students.IndexFieldNames().isEmpty());
    EXPECT_EQ(students.FieldNames(), (QStringList{XH, XM, NL, SELECT}));
    EXPECT_EQ(students.FieldByName(XM)->Size(), 20);
}

TEST(AddFieldDefIfMissingTest, AddsOnceAndSizesOnlyStrings)
{
    TFieldDefs defs;
    AddFieldDefIfMissing(defs, XM, ftString, 20);
    AddFieldDefIfMissing(defs, NL, ftInteger, 20);
    // The name matches XM ignoring case, so this call adds nothing, and its type and size do not
    // replace the first ones.
    AddFieldDefIfMissing(defs, QStringLiteral("xm"), ftInteger, 5);
    ASSERT_EQ(defs.Count(), 2);
    EXPECT_EQ(defs.Items(0).DataType, ftString);
    EXPECT_EQ(defs.Items(0).Size, 20);
    EXPECT_EQ(defs.Items(1).Size, 0);
}

TEST(CopyNaviNodeTest, CopiesOrResets)
{
    TNaviNode source;
    source.Level = 2;
    source.Level0Code = QStringLiteral("470102");
    source.ClassKindCode = QStringLiteral("1");
    TNaviNode dest;
    CopyNaviNode(dest, &source);
    EXPECT_EQ(dest, source);
    // A null source is allowed and resets the node to its defaults, where Level is -1.
    CopyNaviNode(dest, nullptr);
    EXPECT_EQ(dest.Level, -1);
    EXPECT_EQ(dest, TNaviNode());

    EXPECT_EQ(ParamsToVarArray({1, QStringLiteral("a")}), (QVariantList{1, QStringLiteral("a")}));
    EXPECT_TRUE(ParamsToVarArray({}).isEmpty());
}

} // namespace

// The one text form of a value that the copy routines and the duplicate check both use.
TEST(ValueTextTest, EachTypeReadsAsAFieldOfItsTypeWouldShowIt)
{
    // The float 0.1f must read as 0.1; widened to double first, it would show digits such as
    // 0.10000000149.
    const std::pair<QVariant, QString> cases[] = {
        {QVariant(), QString()},
        {QVariant(QMetaType(QMetaType::QString)), QString()},
        {QVariant(1.5), QStringLiteral("1.5")},
        {QVariant(0.1), QStringLiteral("0.1")},
        {QVariant(0.1f), QStringLiteral("0.1")},
        {QVariant(2.0f), QStringLiteral("2")},
        {QVariant(true), QStringLiteral("True")},
        {QVariant(qlonglong(42)), QStringLiteral("42")},
        {QVariant(QStringLiteral("甲")), QStringLiteral("甲")},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(ValueText(value), text) << value.typeName();
}

} // namespace data_utils_tests
