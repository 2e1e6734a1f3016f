// The Excel files of the import templates: reading .xlsx and .xls cells as text, and writing a
// template with its title row and drop-down lists.
#include "platform/office/ExcelFiles.h"
#include "platform/office/OfficeZip.h"

#include "platform/dataset/ClientDataSet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

// Its own namespace: the test files of a binary are compiled together.
namespace excel_tests {

namespace {

QByteArray Part(const QString& file, const QString& name)
{
    QList<TZipEntry> entries;
    if (!ReadZipPackage(file, entries)) return QByteArray();
    for (const TZipEntry& e : entries)
        if (e.Name == name) return e.Data;
    return QByteArray();
}

QString SourceFile(const char* relative)
{
    return QString::fromLocal8Bit(qgetenv("TEQA_SOURCE_DIR")) + QStringLiteral("/platform/office/tests/") + QString::fromUtf8(relative);
}

} // namespace

TEST(ExcelFiles, XlsxCellsReadAsExcelShowsThem)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("in.xlsx"));
    lxw_workbook* book = workbook_new(path.constData());
    lxw_worksheet* ws = workbook_add_worksheet(book, "数据");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy\"年\"m\"月\"d\"日\"");
    worksheet_write_string(ws, 0, 0, "数据校验", nullptr);
    worksheet_write_string(ws, 2, 0, "*姓名", nullptr);
    worksheet_write_string(ws, 3, 0, "张 三", nullptr);
    worksheet_write_number(ws, 3, 1, 12, nullptr);
    worksheet_write_number(ws, 3, 2, 85.5, nullptr);
    worksheet_write_number(ws, 3, 3, 0.1 + 0.2, nullptr);
    lxw_datetime when = {2010, 3, 1, 0, 0, 0};
    worksheet_write_datetime(ws, 3, 4, &when, date);
    worksheet_write_boolean(ws, 3, 5, 1, nullptr);
    worksheet_write_formula_num(ws, 3, 6, "=B4*2", nullptr, 24);
    worksheet_write_string(ws, 9, 27, "AB10", nullptr);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    const TExcelSheet s = ReadExcelSheet(dir.filePath("in.xlsx"));
    EXPECT_EQ(s.Name, QStringLiteral("数据"));
    EXPECT_EQ(s.Cell(1, 1), QStringLiteral("数据校验"));
    EXPECT_EQ(s.Cell(3, 1), QStringLiteral("*姓名"));
    EXPECT_EQ(s.Cell(4, 1), QStringLiteral("张 三"));
    EXPECT_EQ(s.Cell(4, 2), QStringLiteral("12"));
    EXPECT_EQ(s.Cell(4, 3), QStringLiteral("85.5"));
    EXPECT_EQ(s.Cell(4, 4), QStringLiteral("0.3"));
    EXPECT_EQ(s.Cell(4, 5), QStringLiteral("2010-03-01"));
    EXPECT_EQ(s.Cell(4, 6), QStringLiteral("TRUE"));
    EXPECT_EQ(s.Cell(4, 7), QStringLiteral("24"));
    EXPECT_EQ(s.Cell(10, 28), QStringLiteral("AB10"));
    EXPECT_EQ(s.Cell(2, 1), QString());
    EXPECT_EQ(s.RowCount(), 10);
    EXPECT_EQ(s.ColCount(), 28);
    EXPECT_THROW(ReadExcelSheet(dir.filePath("in.xlsx"), 1), AppError);
}

TEST(ExcelFiles, XlsCellsReadThroughTheSameRules)
{
    // Saved by a spreadsheet program in the old binary format: text, a number, a date, a blank row.
    const TExcelSheet s = ReadExcelSheet(SourceFile("data/import.xls"));
    EXPECT_EQ(s.Cell(3, 1), QStringLiteral("*姓名"));
    EXPECT_EQ(s.Cell(3, 2), QStringLiteral("出生日期"));
    EXPECT_EQ(s.Cell(4, 1), QStringLiteral("张三"));
    EXPECT_EQ(s.Cell(4, 2), QStringLiteral("2010-03-01"));
    EXPECT_EQ(s.Cell(4, 3), QStringLiteral("85.5"));
    EXPECT_EQ(s.Cell(6, 1), QStringLiteral("李四"));
    EXPECT_EQ(s.Cell(5, 1), QString());

    QTemporaryDir dir;
    for (const QByteArray& bytes : {QByteArray("plain text"), QByteArray("PK\x03\x04 broken", 13),
                                    QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 broken", 15)}) {
        QFile f(dir.filePath("bad.xls"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_THROW(ReadExcelSheet(f.fileName()), AppError);
    }
    EXPECT_THROW(ReadExcelSheet(dir.filePath("none.xlsx")), AppError);
}

TEST(ExcelFiles, ATemplateCarriesTitlesTextColumnsAndDropDownLists)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("XM", ftString, 30);
    ds.FieldDefs().Add("CJ", ftInteger);
    ds.FieldDefs().Add("ZP", ftBlob);
    ds.CreateDataSet();
    ds.FieldByName("XM")->SetDisplayLabel("*姓名");

    TXlsxBook book;
    TXlsxSheet& sheet = book.Sheet();
    EXPECT_EQ(WriteSheetTitles(3, sheet, ds, "导入/模板"), 2);
    sheet.SetCell(1, 1, "数据校验");
    sheet.SetCell(4, 1, "=1+1");
    SetCellValidationList(sheet, 3, 1, 3, 2, "*姓名,成绩", true);
    QStringList many;
    for (int i = 0; i < 60; ++i) many << QStringLiteral("字段%1").arg(i);
    SetCellValidationList(sheet, 3, 3, 3, 3, many.join(','), false);
    QTemporaryDir dir;
    book.SaveAs(dir.filePath("t.xlsx"));

    const TExcelSheet back = ReadExcelSheet(dir.filePath("t.xlsx"));
    EXPECT_EQ(back.Name, QStringLiteral("导入_模板"));
    EXPECT_EQ(back.Cell(3, 1), QStringLiteral("*姓名"));
    EXPECT_EQ(back.Cell(3, 2), QStringLiteral("CJ"));
    EXPECT_EQ(back.Cell(4, 1), QStringLiteral("=1+1")); // text, never a formula
    ASSERT_NE(back.ListValidationAt(3, 2), nullptr);
    EXPECT_EQ(back.ListValidationAt(3, 2)->Items, (QStringList{"*姓名", "成绩"}));
    ASSERT_NE(back.ListValidationAt(3, 3), nullptr); // a list on the hidden sheet
    EXPECT_TRUE(back.ListValidationAt(3, 3)->Items.isEmpty());
    const QByteArray xml = Part(dir.filePath("t.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(xml.contains("<formula1>\"*姓名,成绩\"</formula1>"));
    EXPECT_TRUE(xml.contains("<formula1>Lists!$A$1:$A$60</formula1>"));
    EXPECT_EQ(ReadExcelSheet(dir.filePath("t.xlsx"), 1).Cell(60, 1), QStringLiteral("字段59"));
    EXPECT_TRUE(Part(dir.filePath("t.xlsx"), "xl/workbook.xml").contains("state=\"hidden\""));
    EXPECT_TRUE(Part(dir.filePath("t.xlsx"), "xl/styles.xml").contains("formatCode=\"@\""));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A workbook saved by a spreadsheet program (data/students.fods, converted by make_workbooks.py):
// merged title and data cells, one with a hidden value under the merge, dates stored as numbers in
// a plain and a Chinese custom format, identity cards and postcodes stored as text, formatted
// empty rows inside and after the data, a list validation, two sheets with the second active.
TEST(ExcelFiles, WorkbooksSavedByASpreadsheetProgramReadCellByCell)
{
    const QStringList expected[] = {
        {"数据校验", "学生数据导入", "", "", "", "F1", ""},
        {"有效数据范围", "", "C2", "", "", "", ""},
        {"*姓名", "出生日期", "身份证号", "邮政编码", "成绩", "班级", "备注"},
        {"张　三", "2010-03-01", "330102201003011234", "012345", "85.5", "初一(1)班", "a b?c"},
        {"李四", "2011-12-04", "33010220111204123X", "310000", "90", "", ""},
        {"", "", "", "", "", "", ""},
        {"王五", "2009-01-05", "", "000001", "7", "初一(2)班", ""},
    };
    for (const char* file : {"data/students.xlsx", "data/students.xls"}) {
        SCOPED_TRACE(file);
        const TExcelSheet s = ReadExcelSheet(SourceFile(file));
        EXPECT_EQ(s.Name, QStringLiteral("学生"));
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 7; ++c) {
                // freexl does not tell an .xls's merged ranges: a value kept under a merge (which
                // Excel itself never keeps) shows there.
                const bool hidden = r == 1 && c == 1 && QByteArray(file).endsWith(".xls");
                EXPECT_EQ(s.Cell(r + 1, c + 1), hidden ? QStringLiteral("藏起来的") : expected[r][c])
                    << "cell (" << r + 1 << "," << c + 1 << ")";
            }
        EXPECT_EQ(s.RowCount(), 7); // the formatted empty rows after the data hold nothing
        EXPECT_EQ(s.ColCount(), 7);
        const TExcelSheet second = ReadExcelSheet(SourceFile(file), 1);
        EXPECT_EQ(second.Name, QStringLiteral("第二页"));
        EXPECT_EQ(second.Cell(1, 2), QStringLiteral("2"));
        EXPECT_EQ(ReadExcelBookInfo(SourceFile(file)).SheetNames, (QStringList{"学生", "第二页"}));
    }
    EXPECT_EQ(ReadExcelBookInfo(SourceFile("data/students.xlsx")).ActiveSheet, 1);
    EXPECT_EQ(ReadExcelBookInfo(SourceFile("data/students.xls")).ActiveSheet, -1); // the wizard asks
    EXPECT_EQ(ReadExcelBookInfo(SourceFile("data/import.xls")).ActiveSheet, 0);     // one sheet

    const TExcelSheet s = ReadExcelSheet(SourceFile("data/students.xlsx"));
    EXPECT_EQ(s.Merges.size(), 4);
    const TExcelListValidation* list = s.ListValidationAt(3, 1);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items, (QStringList{"无数据", "姓名", "出生日期", "身份证号"}));
    EXPECT_NE(s.ListValidationAt(3, 3), nullptr);
    EXPECT_EQ(s.ListValidationAt(3, 4), nullptr);
    EXPECT_EQ(s.ListValidationAt(4, 1), nullptr);
}

TEST(Excel, AValueMergedOverRowsFillsEachRowOfItsFirstColumn)
{
    TExcelSheet s;
    s.SetCell(1, 1, QStringLiteral("学生名单"));       // a title across columns stays one cell
    s.SetCell(5, 6, QStringLiteral("一年级(1)班")); // beside rows 5 to 7
    s.SetCell(9, 2, QStringLiteral("男"));
    s.Merges = {{1, 1, 1, 7}, {5, 6, 7, 6}, {9, 2, 10, 3}, {11, 1, 12, 1}};
    s.FillMergedDown();
    for (int r : {5, 6, 7})
        EXPECT_EQ(s.Cell(r, 6), QStringLiteral("一年级(1)班")) << r;
    EXPECT_EQ(s.Cell(1, 2), QString());
    EXPECT_EQ(s.Cell(10, 2), QStringLiteral("男"));
    EXPECT_EQ(s.Cell(10, 3), QString());
    EXPECT_EQ(s.Cell(12, 1), QString()) << "an empty merged cell fills nothing";
    EXPECT_EQ(s.RowCount(), 10);
}

} // namespace excel_tests
