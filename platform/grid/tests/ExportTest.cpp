// The export writers, each read back: text formats as text, xlsx through minizip, dbf through shapelib.
#include "platform/grid/DBGridEh.h"
#include "platform/grid/GridExport.h"
#include "platform/grid/tests/GridFixtures.h"
#include "platform/grid/KDataSetToHTML.h"
#include "platform/grid/KDatasetToText.h"
#include "platform/grid/UtilDbFile.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <shapefil.h>

// Its own namespace: the test files of a binary are compiled together.
namespace export_tests {

namespace {

// One table with the awkward values: quotes, markup characters, a formula-like text, nulls, a memo
// and a currency column.
std::unique_ptr<TClientDataSet> MakeAwkward(bool withRows = true)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("NAME", ftString, 12);
    ds->FieldDefs().Add("MEMO", ftMemo);
    ds->FieldDefs().Add("MONEY", ftCurrency);
    ds->FieldDefs().Add("DT", ftDate);
    ds->FieldDefs().Add("FLAG", ftBoolean);
    ds->FieldDefs().Add("SCORE", ftFloat);
    ds->CreateDataSet();
    // The labels differ from the field names, so a test can tell which of the two a writer put in
    // its titles.
    const char* labels[] = {"名称", "备注", "金额", "日期", "标志", "分数"};
    for (int i = 0; i < 6; ++i) ds->Fields(i)->SetDisplayLabel(QString::fromUtf8(labels[i]));
    if (!withRows) return ds;
    // The first row is complete, the second lacks MEMO, DT and SCORE, and the third lacks MONEY
    // and FLAG. Every column except NAME therefore meets a null once.
    const QVariantList rows[] = {
        {QStringLiteral("He said \"hi\""), QStringLiteral("m1"), 1234.5, QDate(2024, 9, 1), true, 85.5},
        {QStringLiteral("<b>&co</b>"), QVariant(), -2.0, QVariant(), false, QVariant()},
        {QStringLiteral("=1+2"), QStringLiteral("x{y}\n张"), QVariant(), QDate(2024, 1, 2), QVariant(), 0.25},
    };
    for (const QVariantList& r : rows) {
        ds->Append();
        // An invalid variant is skipped, which leaves the field null instead of storing an empty
        // value.
        for (int i = 0; i < r.size(); ++i)
            if (r[i].isValid()) ds->Fields(i)->SetValue(r[i]);
        ds->Post();
    }
    // Leaves the cursor on record 1, which a later RecNo check relies on.
    ds->First();
    return ds;
}

// Decodes a whole file as UTF-8. A file that cannot be opened gives "<missing>", so the caller's
// comparison fails with a readable value. With expectBom the three mark bytes must be present and
// are cut off before the text is compared.
QString ReadText(const QString& path, bool expectBom = true)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
    QByteArray bytes = f.readAll();
    if (expectBom) {
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << path.toStdString();
        bytes = bytes.mid(3);
    }
    return QString::fromUtf8(bytes);
}

// Unpacks one archive entry into memory. A missing archive or entry gives an empty array, from
// which ReadSheet then reads no cells.
QByteArray ZipEntry(const QString& zip, const char* name)
{
    unzFile z = unzOpen(QFile::encodeName(zip).constData());
    if (!z) return QByteArray();
    QByteArray out;
    if (unzLocateFile(z, name, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buffer[8192];
        int n;
        while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0) out.append(buffer, n);
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return out;
}

// type is the raw "t" attribute of the cell, empty when the file gives none; formula is set when
// the cell holds an "f" element.
struct XlsxCell {
    QString type;
    QString text;
    bool formula = false;
};

// The cells of the first sheet by reference ("A1"), strings resolved.
QMap<QString, XlsxCell> ReadSheet(const QString& path)
{
    // Shared strings are read first because cells refer to them by position. The list index
    // matches only while each string has a single "t" element.
    QStringList shared;
    QXmlStreamReader ss(ZipEntry(path, "xl/sharedStrings.xml"));
    while (!ss.atEnd())
        if (ss.readNext() == QXmlStreamReader::StartElement && ss.name() == QLatin1String("t")) shared << ss.readElementText();
    QMap<QString, XlsxCell> cells;
    QXmlStreamReader x(ZipEntry(path, "xl/worksheets/sheet1.xml"));
    QString ref;
    while (!x.atEnd()) {
        if (x.readNext() != QXmlStreamReader::StartElement) continue;
        if (x.name() == QLatin1String("c")) {
            // The value and formula elements follow inside the cell element, so its reference is
            // remembered for them.
            ref = x.attributes().value("r").toString();
            // This also creates the entry for a cell without a value, so a key missing from the
            // map means the sheet has no such cell element.
            cells[ref].type = x.attributes().value("t").toString();
        } else if (x.name() == QLatin1String("f")) {
            cells[ref].formula = true;
        } else if (x.name() == QLatin1String("t") || x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            // Type "s" makes the value an index: "0" gives the first shared string. Other types
            // carry their text directly.
            cells[ref].text = cells[ref].type == QLatin1String("s") ? shared.value(v.toInt()) : v;
        }
    }
    return cells;
}

// Each test gets its own rows and its own directory, which is removed with its files when the
// fixture is destroyed.
struct ExportFixture : ::testing::Test {
    std::unique_ptr<TClientDataSet> ds = MakeAwkward();
    QTemporaryDir dir;
    TUiRecorder ui;
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

} // namespace

TEST_F(ExportFixture, DelimitedTextQuotesEverythingAndLeavesMemosOut)
{
    // The given extension is replaced, and the returned name says so.
    EXPECT_EQ(ExportToCsv(*ds, Path("list.xls")), Path("list.csv"));
    // Six fields give five columns because the memo is dropped. Inner quotes are doubled, nulls
    // become a quoted empty text, and the currency value stays a plain 1234.5 without sign or
    // grouping.
    EXPECT_EQ(ReadText(Path("list.csv")),
              QStringLiteral("\"名称\",\"金额\",\"日期\",\"标志\",\"分数\"\r\n"
                             "\"He said \"\"hi\"\"\",\"1234.5\",\"2024/09/01\",\"True\",\"85.5\"\r\n"
                             "\"<b>&co</b>\",\"-2\",\"\",\"False\",\"\"\r\n"
                             "\"=1+2\",\"\",\"2024/01/02\",\"\",\"0.25\"\r\n"));
    ExportToTxt(*ds, Path("list"));
    EXPECT_TRUE(ReadText(Path("list.txt")).startsWith(QStringLiteral("\"名称\"\t\"金额\"\t")));
    EXPECT_EQ(ds->RecNo(), 1);

    // Without rows the title line still appears, with its line end.
    auto empty = MakeAwkward(false);
    ExportToCsv(*empty, Path("empty.csv"));
    EXPECT_EQ(ReadText(Path("empty.csv")), QStringLiteral("\"名称\",\"金额\",\"日期\",\"标志\",\"分数\"\r\n"));

    TKDatasetToText writer;
    writer.Dataset = ds.get();
    // The writer is used directly here, so its own rule adds the ".txt".
    writer.Write(Path("noext"));
    EXPECT_TRUE(QFile::exists(Path("noext.txt")));
    writer.Dataset = nullptr;
    try {
        writer.Write(Path("x.txt"));
        // Reached only when Write did not throw, which would otherwise let the test pass
        // unnoticed.
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Dataset is not specified"));
        EXPECT_EQ(e.errorClass(), QStringLiteral("TKDBToTextError"));
    }
    // Now the pointer is set but the dataset is closed, which takes the second check. It comes
    // before any writing, so no file may appear.
    ds->Close();
    writer.Dataset = ds.get();
    EXPECT_THROW(writer.Write(Path("x.txt")), AppError);
    EXPECT_FALSE(QFile::exists(Path("x.txt")));
}

TEST_F(ExportFixture, HtmlIsEscapedAndDeclaresItsCharset)
{
    EXPECT_EQ(ExportToHtml(*ds, Path("list.html")), Path("list.htm"));
    const QStringList lines = ReadText(Path("list.htm")).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], QStringLiteral("<html>"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("charset=utf-8")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("<title> list.htm</title>")));
    // The rows attribute counts data rows only: 3 here and 0 for the empty dataset below.
    EXPECT_EQ(lines[3], QStringLiteral("<table border = \"1\" rows = \"3\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"2\">"));
    EXPECT_EQ(lines[5], QStringLiteral("<th bgcolor=\"#FFFF00\" >名称 </th>"));
    EXPECT_EQ(lines[11], QStringLiteral("<tr>"));
    EXPECT_EQ(lines[12], QStringLiteral("<td nowrap  >He said &quot;hi&quot; </td>"));
    // HTML shows the currency's display form, where the CSV export writes 1234.5.
    EXPECT_EQ(lines[13], QStringLiteral("<td nowrap  >¥1,234.50 </td>"));
    EXPECT_EQ(lines[19], QStringLiteral("<td nowrap  >&lt;b&gt;&amp;co&lt;/b&gt; </td>"));
    EXPECT_EQ(lines[20], QStringLiteral("<td nowrap  >¥-2.00 </td>"));
    // The null date gets a blank entity instead of an empty cell.
    EXPECT_EQ(lines[21], QStringLiteral("<td nowrap  >&nbsp </td>"));
    EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("m1"))); // no memo
    // The text ends with a line break, so the split yields one empty last item.
    EXPECT_EQ(lines.mid(lines.size() - 4), QStringList({"</table>", "</body>", "</html>", ""}));

    auto empty = MakeAwkward(false);
    TKDataSetToHTML writer;
    writer.DataSet = empty.get();
    // With a header of its own the document has no generated opening, so the table follows
    // directly.
    writer.Header = QStringList{QStringLiteral("<html><body>")};
    writer.Footer = QStringList{QStringLiteral("</body></html>")};
    QList<int> rowsSeen;
    writer.OnFormatCell = [&](TKDataSetToHTML&, int row, QString& text, QString& attributes, const QString& field, int column) {
        rowsSeen << row;
        if (field == QLatin1String("NAME") && column == 1) {
            // The added "<" must come out as "&lt;", which shows that escaping happens after the
            // hook. The attributes are written raw and take the place of the title's default
            // background.
            text += QStringLiteral("<");
            attributes = QStringLiteral("class=\"k\"");
        }
    };
    writer.Write(Path("empty.htm"));
    const QString html = ReadText(Path("empty.htm"));
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><body>\r\n<table border = \"1\" rows = \"0\"")));
    EXPECT_TRUE(html.contains(QStringLiteral("<th class=\"k\" >名称&lt; </th>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<td")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</table>\r\n</body></html>\r\n")));
    // Five title cells are seen, all as row 1; the memo never reaches the hook.
    EXPECT_EQ(rowsSeen, QList<int>({1, 1, 1, 1, 1}));
}

TEST_F(ExportFixture, GridExportsWriteTheShownColumnsIncludingMemos)
{
    TDataSource source(ds.get());
    TDBGridEh grid;
    grid.SetDataSource(&source);
    // Hiding FLAG leaves five of the six columns for the grid exports.
    ds->FieldByName("FLAG")->SetVisible(false);
    // The move gives the order MONEY, NAME, MEMO, DT, SCORE, which become the sheet columns A to
    // E.
    grid.horizontalHeader()->moveSection(2, 0); // MONEY first on screen

    ExportDBGridEhToFile(grid, TGridExportFormat::Rtf, Path("grid.rtf"));
    const QString rtf = ReadText(Path("grid.rtf"), false);
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1\\ansi")));
    EXPECT_TRUE(rtf.endsWith(QStringLiteral("}\r\n")));
    // 金额 = U+91D1 U+989D, written as signed 16-bit escapes; braces and line breaks escaped.
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\pard\\intbl\\b \\u-28207?\\u-26467?\\cell ")));
    // 张 is U+5F20 = 24352, below 32768, so its signed escape stays positive, unlike the two title
    // characters.
    EXPECT_TRUE(rtf.contains(QStringLiteral("x\\{y\\}\\line \\u24352?\\cell ")));
    // "True" could come only from the hidden FLAG column.
    EXPECT_FALSE(rtf.contains(QStringLiteral("True")));
    // Characters outside ASCII must all have been turned into escapes.
    for (const QChar ch : rtf) EXPECT_LT(ch.unicode(), 0x80);

    ExportDBGridEhToFile(grid, TGridExportFormat::Excel, Path("grid.xlsx"));
    const QMap<QString, XlsxCell> cells = ReadSheet(Path("grid.xlsx"));
    EXPECT_EQ(cells.value("A1").text, QStringLiteral("金额"));
    EXPECT_EQ(cells.value("B1").text, QStringLiteral("名称"));
    EXPECT_EQ(cells.value("C1").text, QStringLiteral("备注"));
    // Titles take sheet row 1, so data row 1 is sheet row 2 and the third record is row 4.
    EXPECT_EQ(cells.value("A2").text, QStringLiteral("1234.5"));
    EXPECT_TRUE(cells.value("A2").type.isEmpty() || cells.value("A2").type == QLatin1String("n")); // a number
    EXPECT_EQ(cells.value("B2").text, QStringLiteral("He said \"hi\""));
    EXPECT_EQ(cells.value("B3").text, QStringLiteral("<b>&co</b>"));
    EXPECT_EQ(cells.value("B4").text, QStringLiteral("=1+2"));
    // Text starting with "=" has to stay text: no formula element, and an explicit cell type.
    EXPECT_FALSE(cells.value("B4").formula);
    EXPECT_NE(cells.value("B4").type, QString());
    EXPECT_EQ(cells.value("C4").text, QStringLiteral("x{y}\n张"));
    EXPECT_EQ(cells.value("D2").text, QStringLiteral("2024/09/01"));
    EXPECT_FALSE(cells.contains("A4")); // null stays blank

    // Removes the rows but keeps the fields, so five title cells remain in the new sheet.
    ds->EmptyDataSet();
    ExportDBGridEhToFile(grid, TGridExportFormat::Excel, Path("grid.xlsx")); // replaces the old file
    EXPECT_EQ(ReadSheet(Path("grid.xlsx")).size(), 5);
    // The two files are grid.rtf and grid.xlsx.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary files left
}

TEST_F(ExportFixture, DbfKeepsTypesAndGivesTruncatedNamesTheirOwnColumns)
{
    TClientDataSet t;
    // A DBF field name holds ten characters, and these three names share their first ten, so all
    // would be cut to STUDENTNAM.
    t.FieldDefs().Add("STUDENTNAME1", ftString, 4);
    t.FieldDefs().Add("STUDENTNAME2", ftWideString, 4);
    t.FieldDefs().Add("STUDENTNAME", ftInteger);
    t.FieldDefs().Add("BIG", ftLargeint);
    t.FieldDefs().Add("OK", ftBoolean);
    t.FieldDefs().Add("SCORE", ftFloat);
    t.FieldDefs().Add("BIRTH", ftDate);
    t.FieldDefs().Add("MONEY", ftCurrency);
    t.FieldDefs().Add("NOTE", ftMemo);
    t.FieldDefs().Add("HIDDEN", ftString, 3);
    t.CreateDataSet();
    t.FieldByName("HIDDEN")->SetVisible(false);
    t.Append();
    // Four characters, but 3 * 3 + 1 = 10 bytes in UTF-8. Reading it back whole shows that the
    // column is wide enough for bytes, not just for the declared 4 characters.
    t.FieldByName("STUDENTNAME1")->SetAsString(QStringLiteral("张三丰A"));
    t.FieldByName("STUDENTNAME2")->SetAsString(QStringLiteral("<&\">"));
    t.FieldByName("STUDENTNAME")->SetAsInteger(-42);
    // This is 2^53 + 1, the first whole number a double cannot hold, so a detour through floating
    // point would change its last digit.
    t.FieldByName("BIG")->SetAsLargeInt(9007199254740993LL);
    t.FieldByName("OK")->SetAsBoolean(true);
    t.FieldByName("SCORE")->SetAsFloat(85.25);
    t.FieldByName("BIRTH")->SetValue(QDate(2008, 3, 1));
    t.FieldByName("MONEY")->SetAsFloat(1);
    t.FieldByName("NOTE")->SetAsString("memo");
    t.Post();
    // The second record sets one field only and supplies the nulls checked below.
    t.Append();
    t.FieldByName("STUDENTNAME1")->SetAsString("B");
    t.Post();

    EXPECT_EQ(ExportToDbf(t, Path("out.txt")), Path("out.dbf"));
    DBFHandle dbf = DBFOpen(QFile::encodeName(Path("out.dbf")).constData(), "rb");
    ASSERT_NE(dbf, nullptr);
    QStringList names;
    QString types;
    for (int i = 0; i < DBFGetFieldCount(dbf); ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1];
        // Width and decimals are not wanted, so null pointers are passed for them.
        DBFGetFieldInfo(dbf, i, name, nullptr, nullptr);
        names << QString::fromUtf8(name);
        types += QLatin1Char(DBFGetNativeFieldType(dbf, i));
    }
    // The first name is just cut. The next two are shortened to eight characters to make room for
    // "_1" and "_2", again ten in all. MONEY, NOTE and the hidden field get no column.
    EXPECT_EQ(names, QStringList({"STUDENTNAM", "STUDENTN_1", "STUDENTN_2", "BIG", "OK", "SCORE", "BIRTH"}));
    // Two texts, two whole numbers, a logical, a float, and the date, which is stored as text and
    // so reads back as "2008/03/01".
    EXPECT_EQ(types, QStringLiteral("CCNNLNC"));
    ASSERT_EQ(DBFGetRecordCount(dbf), 2);
    EXPECT_EQ(QString::fromUtf8(DBFReadStringAttribute(dbf, 0, 0)), QStringLiteral("张三丰A"));
    EXPECT_EQ(QString::fromUtf8(DBFReadStringAttribute(dbf, 0, 1)), QStringLiteral("<&\">"));
    EXPECT_EQ(DBFReadIntegerAttribute(dbf, 0, 2), -42);
    // Read as text, because shapelib's numeric readers return int or double and would lose the
    // last digit.
    EXPECT_EQ(QString::fromLatin1(DBFReadStringAttribute(dbf, 0, 3)).trimmed(), QStringLiteral("9007199254740993"));
    EXPECT_EQ(DBFReadLogicalAttribute(dbf, 0, 4)[0], 'T');
    EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(dbf, 0, 5), 85.25);
    EXPECT_EQ(QString::fromUtf8(DBFReadStringAttribute(dbf, 0, 6)), QStringLiteral("2008/03/01"));
    // The unset integer and float must read as null, not as 0.
    EXPECT_TRUE(DBFIsAttributeNULL(dbf, 1, 2));
    EXPECT_TRUE(DBFIsAttributeNULL(dbf, 1, 5));
    DBFClose(dbf);
    // The side file names the encoding of the table's text, with no line end after it.
    QFile cpg(Path("out.cpg"));
    ASSERT_TRUE(cpg.open(QIODevice::ReadOnly));
    EXPECT_EQ(cpg.readAll(), QByteArray("UTF-8"));
}

TEST_F(ExportFixture, DbfRefusesATargetItCannotReplaceAndStopsWhenAsked)
{
    // A directory of the target's name cannot be replaced by a file, which forces the failure.
    ASSERT_TRUE(QDir(dir.path()).mkdir("busy.dbf"));
    try {
        ExportToDbf(*ds, Path("busy"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("创建失败! 文件(%1)已存在且正被使用").arg(Path("busy.dbf")));
    }
    // Only files are counted, so the directory itself does not show and 0 means that nothing was
    // left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // Returning true at position 2 asks the export to stop, when one record has been written.
    ui.progressStep = [](int position) { return position == 2; };
    // A stop ends in SilentAbort, not in an AppError, and unlike the refusal above it leaves the
    // partial table on disk.
    EXPECT_THROW(ExportToDbf(*ds, Path("part.dbf")), SilentAbort);
    EXPECT_EQ(ui.progressCaptions, QStringList{QStringLiteral("正在导出数据")});
    DBFHandle dbf = DBFOpen(QFile::encodeName(Path("part.dbf")).constData(), "rb");
    ASSERT_NE(dbf, nullptr);
    EXPECT_EQ(DBFGetRecordCount(dbf), 1); // the rows written so far stay
    EXPECT_EQ(DBFGetFieldCount(dbf), 4);  // no memo, no currency
    DBFClose(dbf);
}

TEST_F(ExportFixture, AnEmptyDataSetGivesTheTitlesOnlyInEveryFormat)
{
    auto empty = MakeAwkward(false);
    TDataSource source(empty.get());
    TDBGridEh grid;
    grid.SetDataSource(&source);
    ExportDBGridEhToFile(grid, TGridExportFormat::Text, Path("e.txt"));
    // The grid's text export has six titles, with the memo among them, where ExportToTxt would
    // write five.
    EXPECT_EQ(ReadText(Path("e.txt")), QStringLiteral("\"名称\"\t\"备注\"\t\"金额\"\t\"日期\"\t\"标志\"\t\"分数\"\r\n"));
    ExportDBGridEhToFile(grid, TGridExportFormat::Rtf, Path("e.rtf"));
    // One row end means that only the title row was written.
    EXPECT_EQ(ReadText(Path("e.rtf"), false).count(QStringLiteral("\\row")), 1);
    ExportDBGridEhToFile(grid, TGridExportFormat::Excel, Path("e.xlsx"));
    // QMap returns its keys sorted, so the list can be compared in column order.
    EXPECT_EQ(ReadSheet(Path("e.xlsx")).keys(), QStringList({"A1", "B1", "C1", "D1", "E1", "F1"}));
    ExportToDbf(*empty, Path("e.dbf"));
    DBFHandle dbf = DBFOpen(QFile::encodeName(Path("e.dbf")).constData(), "rb");
    ASSERT_NE(dbf, nullptr);
    EXPECT_EQ(DBFGetRecordCount(dbf), 0);
    // Even without records the table keeps its structure of four columns.
    EXPECT_EQ(DBFGetFieldCount(dbf), 4);
    DBFClose(dbf);
}

} // namespace export_tests
