// The import engine over an in-memory template sheet: titles, reading, the cell checks by kind,
// the skip rule and the code conversion answers.
#include "exchange/ImportItemPicker.h"
#include "exchange/ImportItems.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"

#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace import_items_tests {

using namespace ImportItems;

namespace {

// Column carries the values that Fixture hands to Fields.Add. The default value comes last here so
// that cases can leave it out, while Add takes it third, ahead of the kind.
struct Column {
    // Cases name only the leading members they need.
    Column(QString field, QString title, int kind = ikNone, int length = 0, bool required = false, bool key = false,
           QString defaultValue = QString())
        : field(std::move(field)), title(std::move(title)), kind(kind), length(length), required(required), key(key),
          defaultValue(std::move(defaultValue))
    {
    }
    QString field, title;
    int kind = ikNone;
    // For ikDigits this is the exact number of digits: with 6, "310000" passes and "31000" is
    // refused.
    int length = 0;
    bool required = false;
    // A key column loses inner blanks at reading even when its kind is ikNone, and its cells
    // decide what KeysEmpty answers for a row.
    bool key = false;
    QString defaultValue;
};

// A template sheet with the given titles in row 3 and data rows from row 4, and a run over it
// whose field list holds the columns.
struct Fixture {
    // Declared before run, so it is constructed before the run built on it and destroyed after it.
    TExcelSheet sheet;
    std::unique_ptr<TImportRun> run;
    // The cells the run asked to have shown, as 1-based (row, column) of the sheet in the order of
    // the calls.
    QList<QPair<int, int>> shown;

    Fixture(const QList<Column>& columns, const QStringList& titles, const QList<QStringList>& rows)
    {
        for (int c = 0; c < titles.size(); ++c) sheet.SetCell(3, c + 1, titles[c]);
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c) sheet.SetCell(4 + r, c + 1, rows[r][c]);
        run = std::make_unique<TImportRun>(sheet);
        // One data row gives 4 + 1 - 1 + 2 = 6, so the block is rows 4 to 6. No data rows give the
        // same block, because the count is raised to at least 1.
        run->LastRow = 4 + qMax(int(rows.size()), 1) - 1 + 2; // two empty rows past the data
        // One column past the titles, so every run also meets an empty title, which must count
        // neither as unknown nor as a duplicate.
        run->LastCol = int(titles.size()) + 1;
        for (const Column& c : columns)
            run->Fields.Add(c.field, c.title, c.defaultValue, c.kind, c.length, c.required, c.key, true);
        // The callback holds this, so a Fixture has to stay where it was constructed: after a move
        // the run would still write to the old object's list.
        run->Ui.ShowCell = [this](int r, int c) { shown << qMakePair(r, c); };
    }
    TExcelList& list() { return run->Excel; }
    // Titles come first because a bad one throws from CheckTitles, and then no row is read. The
    // cell checks work on what ReadRows stored, so tests call this before them.
    void read()
    {
        list().Title.ReadTitles();
        list().Title.CheckTitles();
        list().ReadRows();
    }
};

// Turns a refusal into its text, and an empty string means f returned normally. An exception that
// is not an AppError passes through and fails the test.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

// Builds a code table with the code in field 0 and its text in field 1, the layout CheckCodeColumn
// is given. Codes have a width of 2, which "A1" fills. The caller owns the data set.
std::unique_ptr<TClientDataSet> CodeTable(const QList<QPair<QString, QString>>& rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("XBM", ftString, 2);
    ds->FieldDefs().Add("XBSM", ftString, 20);
    ds->CreateDataSet();
    for (const auto& [code, text] : rows) {
        ds->Append();
        ds->Fields(0)->SetAsString(code);
        ds->Fields(1)->SetAsString(text);
        ds->Post();
    }
    return ds;
}

} // namespace

// Every case gets its own sheet with one title and one data cell. That cell is (4,1) in messages
// and in shown, but row 0, column 0 for the list's methods, which count from zero.
TEST(ImportChecks, EachKindPassesGoodCellsAndNamesTheFirstBadOne)
{
    struct Case {
        int kind;
        int length;
        QString value; // kind 17's given value
        QString cell;
        QString stored;  // the cell after a passing check
        QString message; // empty: passes
    };
    const QString phone = "单元格(4,1)电话号码有非法字符! 区号之间请用\"-\"分隔，多个号码用\",\"分隔!";
    // The 6 in this text comes from the case's length, as the 2 in zeroOr2 comes from its given
    // value.
    const QString digits = "单元格(4,1)电话号码格式不正确! 应为6位长数字.";
    const QString date = "单元格(4,1)电话号码格式不正确!\r\n 正确格式如1996/12/04或1996.12.4或1996-12-04";
    const QString number = "单元格(4,1)电话号码格式不正确! \r\n应为整数或带一位小数的浮点数.";
    const QString percent = "单元格(4,1)电话号码格式不正确，不能为空或且只能是0-100之间的整型数!";
    const QString zeroOr2 = "单元格(4,1)电话号码格式不正确，应为整型数且只能是0或2!";
    const QString integer = "单元格(4,1)电话号码格式不正确，应为整型数!";
    const QString unit = "单元格(4,1)电话号码考勤单位不正确! 考勤单位只能是\"天\",\"次\",\"节\"。";
    // Refused dates fall into two groups. A wrong shape, month 13 or the year 1899 gets the format
    // message, while 1996/02/30 has an acceptable shape and month but no such day, and gets a
    // message of its own. For ikInteger, 99999999999 is all digits but exceeds the 32-bit maximum
    // of 2147483647.
    const Case cases[] = {
        {ikPhone, 0, "", "0571-1234567,0571-7654321", "0571-1234567,0571-7654321", ""},
        {ikPhone, 0, "", "0571 1234567", "05711234567", ""}, // blanks went at reading
        {ikPhone, 0, "", "0571/1234567", "", phone},
        {ikDigits, 6, "", "310000", "310000", ""},
        {ikDigits, 6, "", "31000", "", digits},
        {ikDigits, 6, "", "31000a", "", digits},
        {ikDate, 0, "", "1996.12.4", "1996/12/04", ""},
        {ikDate, 0, "", "1996-12-04", "1996/12/04", ""},
        {ikDate, 0, "", "1996/12/04", "1996/12/04", ""},
        {ikDate, 0, "", "2010-03-01", "2010/03/01", ""}, // as the reader gives a date cell
        {ikDate, 0, "", "1899/12/31", "", date},
        {ikDate, 0, "", "1996/02/30", "", "单元格(4,1)电话号码的日期1996/02/30不存在!"},
        {ikDate, 0, "", "2016-13-01", "", date},
        {ikDate, 0, "", "19961204", "", date},
        {ikNumber, 0, "", "9999", "9999", ""},
        {ikNumber, 0, "", "85.5", "85.5", ""},
        {ikNumber, 0, "", "9999.5", "", number},
        {ikNumber, 0, "", "abc", "", number},
        {ikNumber, 0, "", "-1", "-1", ""},
        {ikNumber, 0, "", "-12.5", "-12.5", ""},
        {ikNumber, 0, "", "--1", "", number},
        {ikNumber, 0, "", "-", "", number},
        {ikNumber, 0, "", "1.25", "", number},
        {ikPercent, 0, "", "100", "100", ""},
        {ikPercent, 0, "", "0", "0", ""},
        {ikPercent, 0, "", "101", "", percent},
        {ikPercent, 0, "", "-1", "", percent},
        {ikZeroOrValue, 0, "2", "0", "0", ""},
        {ikZeroOrValue, 0, "2", "2", "2", ""},
        {ikZeroOrValue, 0, "2", "1", "", zeroOr2},
        {ikInteger, 0, "", "12", "12", ""},
        {ikInteger, 0, "", "1.5", "", integer},
        {ikInteger, 0, "", "99999999999", "", integer},
        {ikAttendanceUnit, 0, "", "3天", "3天", ""},
        {ikAttendanceUnit, 0, "", "2节", "2节", ""},
        {ikAttendanceUnit, 0, "", "3小时", "", unit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("kind %1 cell %2").arg(c.kind).arg(c.cell).toStdString());
        Fixture f({{"DH", "电话号码", c.kind, c.length}}, {"电话号码"}, {{c.cell}});
        f.read();
        const QString error = ErrorOf([&] {
            // Each check is called directly with the list's column index, so a failure points at
            // that check and not at a dispatch by kind.
            switch (c.kind) {
            case ikPhone: f.list().CheckPhone(0); break;
            case ikDigits: f.list().CheckDigits(0); break;
            case ikDate: f.list().CheckDate(0); break;
            case ikNumber: f.list().CheckNumber1(0); break;
            case ikPercent: f.list().CheckPercent(0); break;
            case ikZeroOrValue: f.list().CheckZeroOrValue(0, c.value); break;
            case ikInteger: f.list().CheckInteger(0); break;
            case ikAttendanceUnit: f.list().CheckAttendanceUnit(0); break;
            }
        });
        EXPECT_EQ(error, c.message);
        // A passing check may rewrite its cell, as 1996.12.4 becomes 1996/12/04, so the stored
        // text is compared too. A refusal must have shown exactly one cell, the faulty one.
        if (c.message.isEmpty()) {
            EXPECT_EQ(f.list().Cell(0, 0), c.stored);
        }
        else EXPECT_EQ(f.shown, (QList<QPair<int, int>>{{4, 1}}));
    }
}

// A telephone column is named once, whatever its title says of the number.
TEST(ImportChecks, APhoneRefusalNamesItsColumnOnce)
{
    // The message completes the title to end in "电话号码": "家庭电话" gains two characters, "父亲" gains
    // four, and a title already ending that way stays as it is.
    const QList<QPair<QString, QString>> cases{{"家庭电话", "家庭电话号码"}, {"电话号码", "电话号码"}, {"父亲", "父亲电话号码"}};
    for (const auto& [title, named] : cases) {
        Fixture f({{"DH", title, ikPhone}}, {title}, {{"0571/1234567"}});
        f.read();
        EXPECT_EQ(ErrorOf([&] { f.list().CheckPhone(0); }),
                  "单元格(4,1)" + named + "有非法字符! 区号之间请用\"-\"分隔，多个号码用\",\"分隔!");
    }
}

TEST(ImportChecks, TitlesMatchWithOrWithoutTheMarkAndRefuseUnknownsAndDuplicates)
{
    // Only the name is required, which is why the second case below may omit "家庭电话". The name is
    // declared with the mark and the remark without it, so the cases can test a mismatch in both
    // directions.
    const QList<Column> columns = {{"XM", "*姓名", ikNone, 30, true}, {"BZ", "备注"}, {"JTDH", "家庭电话", ikPhone}};
    struct Case {
        QStringList titles;
        QString message;
        QList<QPair<int, int>> shown;
    };
    // The duplicate is reported at its first occurrence, (3,1), not at the repeat in column 3. The
    // missing required title shows no cell, since the sheet has none to point at.
    const Case cases[] = {
        {{"姓名", "*备注", "无数据", " 家庭 电话 "}, "", {}},
        {{"*姓名", "备注"}, "", {}},
        {{"*姓名", "学号"}, "单元格(3, 2)中的标题名称不正确，请修改后再导入!", {{3, 2}}},
        {{"姓名", "备注", "*姓名"}, "存在重复的标题列 \"姓名\"!", {{3, 1}}},
        {{"备注", "家庭电话"},
         "\"姓名\" 是必录字段! 请在Excel文件第3行标题栏中\r\n下拉选择该字段并输入数据后导入!", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titles.join(',').toStdString());
        Fixture f(columns, c.titles, {{"张三"}});
        EXPECT_EQ(ErrorOf([&] { f.read(); }), c.message);
        EXPECT_EQ(f.shown, c.shown);
    }
    // A required column with a default may be absent; "无数据" and empty titles read as empty.
    QList<Column> withDefault = columns;
    withDefault[0].defaultValue = "无名";
    Fixture f(withDefault, {"无数据", "备注"}, {{"张三", "好"}});
    f.read();
    EXPECT_EQ(f.list().IndexOfTitle("无数据"), -1);
    // HasField answers false for a declared field that the sheet lacks, but throws for a field
    // that was never declared, as "XH" does below.
    EXPECT_FALSE(f.list().HasField("XM"));
    EXPECT_EQ(f.list().GetValue(0, "XM"), QStringLiteral("无名"));
    EXPECT_EQ(f.list().GetValue(0, "BZ"), QStringLiteral("好"));
    EXPECT_EQ(ErrorOf([&] { f.list().HasField("XH"); }), QStringLiteral("不存在字段\"XH\"!"));
}

TEST(ImportChecks, FreeTextKeepsBlanksKeysAndCodesLoseThem)
{
    // The name loses its inner full-width blank because it is a key, and the sex because it is a
    // code. The remark is neither, so only its outer blanks go, the full-width one included.
    Fixture f({{"XM", "姓名", ikNone, 30, true, true}, {"BZ", "备注"}, {"XBM", "性别", ikCode}},
              {"*姓名", "备注", "性别"}, {{" 张　三 ", "  a b?c　", "男 ?"}});
    f.read();
    EXPECT_EQ(f.list().Cell(0, 0), QStringLiteral("张三"));
    EXPECT_EQ(f.list().Cell(0, 1), QStringLiteral("a b?c"));
    EXPECT_EQ(f.list().Cell(0, 2), QStringLiteral("男"));
    EXPECT_EQ(f.list().RowCount(), 3); // every row of the block, empty or not
}

TEST(ImportChecks, RequiredCellsAndTheSkipRule)
{
    const QList<Column> columns = {{"XM", "姓名", ikNone, 30, true, true}, {"CJ", "成绩", ikPercent, 0, true},
                                   {"BZ", "备注", ikNone, 0, true, false, "无"}};
    // These four rows are sheet rows 4 to 7. Row 5 is empty, row 6 has a bad score but no name,
    // and row 7 has a name but no score.
    Fixture f(columns, {"*姓名", "*成绩", "*备注"}, {{"张三", "90", ""}, {"", "", ""}, {"", "500", ""}, {"李四", "", ""}});
    f.read();
    // Rows without a name are left out of every check, invalid cells and all.
    f.list().OnSkipRow = [&](int row) { return f.list().KeyValueMissing(true, row, "*姓名"); };
    // The 500 in row 6 is skipped for want of a name. Row 7 is checked and its empty score still
    // passes, because an empty cell is left to CheckRequired.
    EXPECT_NO_THROW(f.list().CheckPercent(1));
    EXPECT_EQ(ErrorOf([&] { f.list().CheckRequired(); }), QStringLiteral("单元格(7,2)的成绩不能为空!"));
    EXPECT_TRUE(f.list().KeysEmpty(1));
    EXPECT_FALSE(f.list().KeysEmpty(0));
    // Without the rule the same cells are checked again, and now row 6 counts. Row 5's empty score
    // goes by, so the first refusal is at (6,2).
    f.list().OnSkipRow = nullptr;
    EXPECT_EQ(ErrorOf([&] { f.list().CheckPercent(1); }),
              QStringLiteral("单元格(6,2)成绩格式不正确，不能为空或且只能是0-100之间的整型数!"));
}

TEST(ImportChecks, CodeColumnsTakeTheTablesCodeOrTextAndAskForTheRest)
{
    auto table = CodeTable({{"0", "男"}, {"1", "女"}, {"A1", "Abc"}});
    // Sheet rows 4 to 10. The unknown text stands at indexes 3, 5 and 6, which are rows 7, 9 and
    // 10. "abc" finds "Abc" because texts match without regard to case.
    const QList<QStringList> rows = {{"abc"}, {"1"}, {"男"}, {"未知"}, {"女"}, {"未知"}, {"未知"}};
    struct Case {
        bool storeCode;
        TConvertAnswer answer;
        QStringList expected; // the column afterwards; empty: the run ends silently
        int asked;
    };
    // Keep leaves the cell alone and asks again at the next unknown, hence three questions.
    // ConvertAll settles the later rows with its one answer, and Abort throws at the first
    // question.
    const Case cases[] = {
        {true, TConvertAnswer::Convert, {"A1", "1", "0", "1", "1", "1", "1"}, 3},
        {false, TConvertAnswer::Convert, {"Abc", "女", "男", "女", "女", "女", "女"}, 3},
        {true, TConvertAnswer::Keep, {"A1", "1", "0", "未知", "1", "未知", "未知"}, 3},
        {true, TConvertAnswer::ConvertAll, {"A1", "1", "0", "1", "1", "1", "1"}, 1},
        {true, TConvertAnswer::Abort, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        Fixture f({{"XBM", "性别", c.storeCode ? ikCode : ikCodeText}}, {"性别"}, rows);
        f.read();
        QList<TConvertRequest> asked;
        f.run->Ui.AskConvert = [&](const TConvertRequest& r) {
            asked << r;
            // Plays the user choosing code "1", "女". With Keep the choice has no effect on the
            // column.
            return TConvertResult{c.answer, "1", "女"};
        };
        if (c.expected.isEmpty()) {
            EXPECT_THROW(f.list().CheckCodeColumn(0, *table, c.storeCode), SilentAbort);
        } else {
            f.list().CheckCodeColumn(0, *table, c.storeCode);
            QStringList column;
            for (int r = 0; r < rows.size(); ++r) column << f.list().Cell(r, 0);
            EXPECT_EQ(column, c.expected);
        }
        // An assertion that stops the test, because the lines below index the first request.
        ASSERT_EQ(asked.size(), c.asked);
        EXPECT_EQ(asked[0].Row, 7);
        EXPECT_EQ(asked[0].Col, 1);
        EXPECT_EQ(asked[0].OldValue, QStringLiteral("未知"));
        EXPECT_EQ(f.shown.first(), qMakePair(7, 1));
    }
    // "全部转换" replaces from its row on, never above it.
    Fixture f({{"XBM", "性别", ikCode}}, {"性别"}, rows);
    f.read();
    // Index 5 is where the replacing starts, so the same text at index 3 stays while indexes 5 and
    // 6 become "9".
    f.list().ReplaceAll(5, 0, "9", "未知");
    EXPECT_EQ(f.list().Cell(3, 0), QStringLiteral("未知"));
    EXPECT_EQ(f.list().Cell(5, 0), QStringLiteral("9"));
    EXPECT_EQ(f.list().Cell(6, 0), QStringLiteral("9"));
}

TEST(ImportItems, UnitRoutines)
{
    EXPECT_EQ(FieldToCodeTable("XBM"), QStringLiteral("XB"));
    // Besides the trailing "M", a leading "HK" is dropped here. In the text fields below "JT" goes
    // with the trailing "SM", yet "HK" stays in "HKSZD".
    EXPECT_EQ(FieldToCodeTable("HKSXM"), QStringLiteral("SX"));
    EXPECT_EQ(TextFieldToCodeTable("RXFSSM"), QStringLiteral("RXFS"));
    EXPECT_EQ(TextFieldToCodeTable("JTXZSM"), QStringLiteral("XZ"));
    EXPECT_EQ(TextFieldToCodeTable("JTHKSZDSM"), QStringLiteral("HKSZD"));
    EXPECT_EQ(ToggleRequiredMark("*姓名"), QStringLiteral("姓名"));
    EXPECT_EQ(ToggleRequiredMark("姓名"), QStringLiteral("*姓名"));
    EXPECT_EQ(ToggleRequiredMark(""), QString());
    EXPECT_EQ(GetCodeTextCode("01_汉族"), QStringLiteral("01"));
    // An empty code before the underscore comes back as "-1", not as an empty string.
    EXPECT_EQ(GetCodeTextCode("_汉族"), QStringLiteral("-1"));
    EXPECT_EQ(GetCodeTextText("01_汉族"), QStringLiteral("汉族"));
    EXPECT_EQ(FormatMessage("单元格(%d,%d)的%s不能为空!", {"4", "2", "成绩"}), QStringLiteral("单元格(4,2)的成绩不能为空!"));
}

// The wizards' page of the items to import: ">" moves the selected items last first, ">>" all of
// them in order, and the list moved from keeps its row.
TEST(ImportItems, ThePickerMovesItemsAsTheSharedListRoutinesDo)
{
    TImportItemPicker picker(nullptr, QStringLiteral("导入项目"));
    for (const char* field : {"SG", "TZ", "FHL", "M50"})
        picker.Offer(QStringLiteral("项目") + QLatin1String(field), QLatin1String(field));
    picker.lbSrc->setCurrentRow(1);
    // setCurrentRow also selects the item, so the selection is cleared to leave TZ current but not
    // among the items moved.
    picker.lbSrc->clearSelection();
    picker.lbSrc->item(0)->setSelected(true);
    picker.lbSrc->item(2)->setSelected(true);
    picker.spdAdd->click();
    EXPECT_EQ(picker.ChosenFields(), (QStringList{"FHL", "SG"}));
    // The row number is kept, not the item: TZ and M50 remain, and row 1 is now M50 although TZ
    // was current before.
    EXPECT_EQ(picker.lbSrc->currentRow(), 1);
    picker.spdAddAll->click();
    EXPECT_EQ(picker.ChosenFields(), (QStringList{"FHL", "SG", "TZ", "M50"}));
    EXPECT_EQ(picker.lbSrc->count(), 0);
    picker.lbSel->clearSelection();
    picker.lbSel->item(3)->setSelected(true);
    picker.spdDel->click();
    EXPECT_EQ(picker.lbSrc->item(0)->data(Qt::UserRole).toString(), QStringLiteral("M50"));
    // Taking out row 3 leaves rows 0 to 2, so the current row ends on the last one left.
    EXPECT_EQ(picker.lbSel->currentRow(), 2);
}

} // namespace import_items_tests
