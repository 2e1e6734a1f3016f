// Word documents filled at "#field#" placeholders, the status-change fillers with their server
// call, template fetching and showing, and the dataset-to-sheet writer.
#include "platform/office/OfficeDocs.h"
#include "platform/office/tests/OfficeFixtures.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/office/ExcelFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace office_tests {

namespace {

// Gives the main part as raw bytes for checks on the markup itself. An unreadable package and one
// without that part both give an empty array, on which the callers' contains checks fail.
QByteArray BodyXml(const QString& docx)
{
    QList<TZipEntry> entries;
    if (!ReadZipPackage(docx, entries)) return QByteArray();
    for (const TZipEntry& e : entries)
        if (e.Name == QLatin1String("word/document.xml")) return e.Data;
    return QByteArray();
}

// Opens the saved file in a new TWordDocument, so the text compared is what reached the disk. Each
// paragraph ends with a newline in it.
QString DocText(const QString& docx)
{
    TWordDocument word;
    word.Open(docx);
    return word.Text();
}

// Each test gets a new fixture, hence empty records and its own folder. The members are destroyed
// in reverse order, so the hooks go back to their defaults before the folder is removed.
struct OfficeFixture : ::testing::Test {
    QTemporaryDir dir;
    TOfficeRecorder ui;
    QString Path(const QString& name) const { return dir.filePath(name); }
};

// The registration row the fillers read.
std::unique_ptr<TClientDataSet> RegistrationRow()
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const char* f : {"XH", "XM", "YBJ", "ZXYY", "GUID_ID", "SFZ", "NJM", "XQ", "XN", "ID"})
        ds->FieldDefs().Add(QString::fromLatin1(f), ftString, 40);
    ds->FieldDefs().Add("LRRQ", ftDate);
    ds->CreateDataSet();
    ds->Append();
    // Matched to the fields by position: the ten values must keep the order of the ten names
    // above. LRRQ comes after them and is set by name, because it takes a date and not a string.
    const QStringList values{"S001", "张三", "三(2)班", "随父母迁居", "G-1", "410101201001011234", "13", "1",
                             "2024/2025", "15"};
    for (int i = 0; i < values.size(); ++i) ds->Fields(i)->SetAsString(values[i]);
    ds->FieldByName("LRRQ")->SetValue(QDate(2025, 3, 9));
    ds->Post();
    return ds;
}

// Builds a one-row dataset and returns its packet, the form in which the OpenServerProc hook hands
// back an answer. If values is shorter than fields, value(i) fills the rest with empty strings.
QByteArray AnswerPacket(const QStringList& fields, const QStringList& values)
{
    TClientDataSet a;
    for (const QString& f : fields) a.FieldDefs().Add(f, ftString, 60);
    a.CreateDataSet();
    a.Append();
    for (int i = 0; i < fields.size(); ++i) a.Fields(i)->SetAsString(values.value(i));
    a.Post();
    return a.Data();
}

} // namespace

TEST_F(OfficeFixture, APlaceholderSplitOverThreeRunsIsFilledInTheFirstRunsFormat)
{
    // In the first paragraph "#xm#" lies in the runs "#x", "m" and "#", in the second in "#x" and
    // "m#". The last two paragraphs hold one half each, which would spell the placeholder only if
    // paragraphs were joined.
    ASSERT_TRUE(WriteDocx(Path("t.docx"), {Paragraph({"姓名：", "*#x", "m", "#", "。"}),
                                           Paragraph({"#x", "m#"}), Paragraph({"#x"}), Paragraph({"m#"})}));
    TWordDocument word;
    word.Open(Path("t.docx"));
    // The blanks at both ends and the characters < & > are there on purpose: blanks are lost
    // without xml:space="preserve", and unescaped markup characters would break the XML.
    ASSERT_TRUE(word.ReplaceFirst("#xm#", " 李<&>四 "));
    EXPECT_TRUE(word.ReplaceFirst("#xm#", "王五"));
    EXPECT_FALSE(word.ReplaceFirst("#xm#", "赵六")); // the last two paragraphs never join
    word.SaveAs(Path("out.docx"));

    EXPECT_EQ(DocText(Path("out.docx")), QStringLiteral("姓名： 李<&>四 。\n王五\n#x\nm#\n"));
    const QByteArray xml = BodyXml(Path("out.docx"));
    // Reading to the end is the check that the part is still well-formed, since the reader stops
    // with an error at the first stray < or &.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) reader.readNext();
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // The value sits in the bold run that held "#", keeps its blanks, and the other runs are emptied.
    EXPECT_TRUE(xml.contains("<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"> 李&lt;&amp;&gt;四 </w:t>"));
    // The paragraphs have 5, 2, 1 and 1 runs, which makes nine text elements. Emptied runs must
    // therefore stay in place and not be removed.
    EXPECT_EQ(xml.count("<w:t"), 9);
}

TEST_F(OfficeFixture, AMissingPlaceholderInsertsNothing)
{
    ASSERT_TRUE(WriteDocx(Path("t.docx"), {Paragraph({"学校：#yxx#"})}));
    TWordDocument word;
    word.Open(Path("t.docx"));
    // "#xm#" does not occur in this document. Its value must appear nowhere, and the pair after it
    // must still be filled.
    WordReplaceAll(word, {"#xm#", "#yxx#"}, {"张三", "一中"});
    word.SaveAs(Path("t.docx"));
    EXPECT_EQ(DocText(Path("t.docx")), QStringLiteral("学校：一中\n"));

    QFile junk(Path("junk.docx"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip");
    junk.close();
    EXPECT_THROW(word.Open(Path("junk.docx")), AppError);
}

TEST_F(OfficeFixture, TheCertificateFillsBothCopiesAndItsCodesExtras)
{
    struct Case {
        QString code;
        QString number;
        QString tail; // the last paragraph after filling
    };
    // The code alone changes between the cases. It picks the letter of the number, whose end is
    // the row's ID 15, and what happens to the last paragraph: 01 fills year and month from LRRQ
    // (2025-03-09 gives "2025 3"), 31 fills only "#zwxx#" with the last argument, and 02 leaves
    // the paragraph alone.
    const Case cases[] = {
        {"01", "X-2024-15", "2025 3 2025 3 #zwxx#"},
        {"02", "T-2024-15", "#jsn2# #jsy2# #jsn2# #jsy2# #zwxx#"},
        {"31", "Z-2024-15", "#jsn2# #jsy2# #jsn2# #jsy2# 北京"},
    };
    // This paragraph goes into the template twice. ReplaceFirst fills one occurrence per call, so
    // a single pass would leave placeholders standing in the second copy.
    const QString copy = "#xm##xb##csn#.#csy#|#sx#|#ksnj##ksbj#|#ksn#.#ksy#|#xh#|#jsn#.#jsy#|#jsnj##jsxq#|#yy#|#yxx#|#id#";
    ui.answer = AnswerPacket({"XBSM", "CSYear", "CSMonth", "HKSXSM", "KSNJ", "KSBJ", "KSYear", "KSMonth", "SFZ"},
                             {"男", "2010", "1", "金水区", "三年级", "2班", "2024", "9", "answer-sfz"});
    auto row = RegistrationRow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        ASSERT_TRUE(WriteDocx(Path("xs.docx"), {Paragraph({copy}), Paragraph({copy}), Paragraph({"#jsn2# #jsy2# #jsn2# #jsy2# #zwxx#"})}));
        const QString out = RunWordDocument(FillYdCertificate, {row.get()}, "Report/xs/", Path("xs.docx"),
                                            Path("work/zs.docx"), QString(), false, {c.code, "一中", "休学", "北京"});
        EXPECT_EQ(out, Path("work/zs.docx"));
        // The values come from several sources. The ID number is the row's SFZ and not the
        // "answer-sfz" of the server; the last grade is NJM 13 turned into text by CodeToText,
        // followed by XQ 1; 2025.3 comes from LRRQ; the start grade and class are the answer's
        // KSNJ and KSBJ.
        const QString filled = "张三男2010.1|金水区|三年级2班|2024.9|410101201001011234|2025.3|三年级1|休学|一中|" + c.number;
        EXPECT_EQ(DocText(out), filled + "\n" + filled + "\n" + c.tail + "\n");
    }
    // The recorder keeps only the latest call, so these checks see the one made for code 31. The
    // leading 2 is the certificate's operation; the approval form asks with 1 and the transfer
    // form with 3.
    EXPECT_EQ(ui.procName, QStringLiteral("pub_open_print_yd"));
    EXPECT_EQ(ui.procParams, (QVariantList{2, "2", "u01", "410101", "S001", "2024/2025", "", ""}));
    EXPECT_EQ(ui.systemFiles.last(), "Report/xs/|xs.docx|" + Path("xs.docx"));
    // The call passed false for showing the document, so the open hook must not have been reached.
    EXPECT_TRUE(ui.opened.isEmpty());
}

TEST_F(OfficeFixture, ApprovalAndTransferFormsAskTheirOperation)
{
    auto row = RegistrationRow();
    ASSERT_TRUE(WriteDocx(Path("sp.docx"), {Paragraph({"#xm#,#xb#,#csny#,#xh#,#yy#,#yxx#,#ybj#"})}));
    // Here "#xh#" takes the answer's SFZ, so "A1" is expected, whereas the certificate prints the
    // SFZ of the row.
    ui.answer = AnswerPacket({"XBSM", "CSNY", "SFZ"}, {"女", "2010年1月", "A1"});
    RunWordDocument(FillYdApprovalForm, {row.get()}, "Report/xs/", Path("sp.docx"), Path("a.docx"), QString(), false,
                    {"病休", "一中"});
    EXPECT_EQ(DocText(Path("a.docx")), QStringLiteral("张三,女,2010年1月,A1,病休,一中,三(2)班\n"));
    EXPECT_EQ(ui.procParams.value(0), 1);
    // The last two parameters stay empty for the approval form. The transfer form further down
    // puts the row's GUID_ID and its own "zxsp" argument there.
    EXPECT_EQ(ui.procParams.mid(6), (QVariantList{"", ""}));

    ASSERT_TRUE(WriteDocx(Path("zx.docx"), {Paragraph({"#zxyy#/#yxx#/#ybj#/#jtdz#/#jhrgzdw#/#hksx#/#jhr#"})}));
    // YBJ and YXX are in the answer as well as in the row or the arguments, with different values.
    // The expected text shows that the answer's "原2班" and "原校" win, while "二中" appears only within
    // the reason sentence, after the row's ZXYY.
    ui.answer = AnswerPacket({"XBSM", "CSNY", "SFZ", "HKSXSM", "JTDZ", "JHR", "JHRGZDW", "YBJ", "YXX"},
                             {"女", "2010年1月", "A1", "金水区", "花园路1号", "张父", "某厂", "原2班", "原校"});
    RunWordDocument(FillYdTransferForm, {row.get()}, "Report/xs/", Path("zx.docx"), Path("z.docx"), "zxsp", false, {"二中"});
    EXPECT_EQ(DocText(Path("z.docx")), QStringLiteral("因随父母迁居转往二中/原校/原2班/花园路1号/某厂/金水区/张父\n"));
    EXPECT_EQ(ui.procParams.value(0), 3);
    EXPECT_EQ(ui.procParams.mid(6), (QVariantList{"G-1", "zxsp"}));

    // An answer without a field the form needs fails instead of printing a gap.
    ui.answer = AnswerPacket({"XBSM"}, {"女"});
    EXPECT_THROW(RunWordDocument(FillYdApprovalForm, {row.get()}, "Report/xs/", Path("sp.docx"), Path("b.docx"),
                                 QString(), false, {}),
                 AppError);
}

TEST_F(OfficeFixture, TemplatesAreFetchedCopiedAndShown)
{
    ASSERT_TRUE(WriteDocx(Path("cache/Report/xs/xxsp.docx"), {Paragraph({"#xm#"})}) || true);
    QDir().mkpath(Path("cache/Report/xs"));
    ASSERT_TRUE(WriteDocx(Path("cache/Report/xs/xxsp.docx"), {Paragraph({"#xm#"})}));
    QFile::setPermissions(Path("cache/Report/xs/xxsp.docx"), QFileDevice::ReadOwner); // caches are read-only

    // The working folder is made; the cached file stays as it was.
    const QString work = Path("tmp/a/b/xxsp.docx");
    // With no filler the template is only copied, so its placeholder survives into the working
    // file. True asks for the file to be shown, which the opened list confirms.
    EXPECT_EQ(RunWordDocument(nullptr, {}, "Report/xs/", Path("cache/Report/xs/xxsp.docx"), work, QString(), true, {}), work);
    EXPECT_EQ(DocText(work), QStringLiteral("#xm#\n"));
    EXPECT_EQ(ui.opened, QStringList{work});
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(ui.steps, (QList<int>{20, 50, 90}));

    // Without a program for the file the user learns where it lies: the working copy in the
    // temporary folder goes with the client, so a copy in the documents folder is named, a
    // second one beside the first.
    QTemporaryDir home;
    // On Linux QStandardPaths finds the documents folder through these two variables, so they are
    // set before it is asked. They are put back before the first ASSERT below, which could
    // otherwise leave the test early with the changed values in force.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toUtf8());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ui.canOpen = false;
    RunWordDocument(nullptr, {}, "Report/xs/", Path("cache/Report/xs/xxsp.docx"), work, QString(), true, {});
    RunWordDocument(nullptr, {}, "Report/xs/", Path("cache/Report/xs/xxsp.docx"), work, QString(), true, {});
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    ASSERT_TRUE(documents.startsWith(home.path())) << documents.toStdString();
    // Both runs use the same template and working name. The second must not overwrite the first
    // kept copy, so it takes "(1)" before the extension.
    const QStringList kept{QDir(documents).filePath(QStringLiteral("xxsp.docx")), QDir(documents).filePath(QStringLiteral("xxsp(1).docx"))};
    // Fatal on purpose, because the loop below indexes both messages. The earlier check found the
    // list empty, so the two come from the two runs above.
    ASSERT_EQ(ui.messages.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ui.messages[i].endsWith(QDir::toNativeSeparators(kept[i]))) << ui.messages[i].toStdString();
        EXPECT_EQ(DocText(kept[i]), QStringLiteral("#xm#\n"));
    }

    // A cancel stops quietly before anything is shown.
    ui.stopAt = 50;
    ui.opened.clear();
    EXPECT_EQ(RunWordDocument(nullptr, {}, "Report/xs/", Path("cache/Report/xs/xxsp.docx"), Path("c.docx"), QString(),
                              true, {}),
              QString());
    EXPECT_TRUE(ui.opened.isEmpty());

    // Fetching onto the cached file itself copies nothing; a folder that cannot be made is named.
    ui.stopAt = -1;
    // The two paths differ as text and name the same file only after ".." is resolved. The test is
    // that the call returns without throwing, although the cached file is read-only.
    FetchTemplateFile("Report/xs/", Path("cache/Report/xs/xxsp.docx"), Path("CACHE/../cache/Report/xs/xxsp.docx"));
    // An ordinary file stands where a folder would be needed, so "blocker/sub" cannot be created.
    QFile blocker(Path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        FetchTemplateFile("Report/xs/", Path("cache/Report/xs/xxsp.docx"), Path("blocker/sub/x.docx"));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法创建目录")));
    }
}

TEST_F(OfficeFixture, TheSheetWriterStepsEveryFortyCellsAndKeepsTextAsText)
{
    TClientDataSet ds;
    ds.FieldDefs().Add("XH", ftString, 10);
    ds.FieldDefs().Add("CJ", ftInteger);
    ds.FieldDefs().Add("BZ", ftMemo);
    ds.FieldDefs().Add("HIDE", ftString, 4);
    ds.CreateDataSet();
    ds.FieldByName("XH")->SetDisplayLabel("学号");
    ds.FieldByName("CJ")->SetDisplayLabel("成绩");
    ds.FieldByName("HIDE")->SetVisible(false);
    ds.FieldByName("XH")->SetDisplayWidth(3); // narrower than its title: the field's width still holds
    ds.FieldByName("CJ")->SetDisplayWidth(12);
    // Progress counts the values of all four fields, also the memo and the hidden one: 100 rows by
    // 4 fields are 400 values, and 400 / 40 gives the maximum of 10 checked below.
    for (int i = 0; i < 100; ++i) {
        ds.Append();
        ds.FieldByName("XH")->SetAsString(i == 0 ? QStringLiteral("007") : QString::number(i));
        ds.FieldByName("CJ")->SetAsInteger(i);
        ds.FieldByName("BZ")->SetAsString("memo");
        ds.Post();
    }
    // Leaves the cursor on the second record, so that the RecNo check can tell whether the writer
    // restores the position after walking through all rows.
    ds.First();
    ds.Next();

    const QString out = RunExcelDocument(WriteDataSetToSheet, {&ds}, "Report/", QString(), Path("list.xls"),
                                         "成绩表[1]", false, {});
    // The caller asked for .xls; the writer produces the newer format and returns the name it
    // really used.
    EXPECT_EQ(out, Path("list.xlsx"));
    EXPECT_EQ(ui.progressMax, 10);
    // 20, 50 and 90 are the steps of RunExcelDocument, as for Word documents. The positions from 0
    // on belong to the writer.
    EXPECT_EQ(ui.steps, (QList<int>{20, 50, 90, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(ui.systemFiles.isEmpty()); // the workbook is written anew, no template needed
    EXPECT_EQ(ds.RecNo(), 2);

    // The fixture's folder is deleted after the test, so a copy is made when the variable names a
    // folder to keep it in.
    if (!qEnvironmentVariableIsEmpty("TEQA_OFFICE_OUT"))
        QFile::copy(out, QString::fromLocal8Bit(qgetenv("TEQA_OFFICE_OUT")) + "/list.xlsx");
    const TExcelSheet sheet = ReadExcelSheet(out);
    // Excel does not allow square brackets in sheet names, so each becomes an underscore.
    EXPECT_EQ(sheet.Name, QStringLiteral("成绩表_1_"));
    EXPECT_EQ(sheet.ColCount(), 2); // no memo, no hidden field
    // One title row and 100 records. Record i stands in row i + 2, so row 101 holds the score 99.
    EXPECT_EQ(sheet.RowCount(), 101);
    EXPECT_EQ(sheet.Cell(1, 1), QStringLiteral("学号"));
    EXPECT_EQ(sheet.Cell(2, 1), QStringLiteral("007"));
    EXPECT_EQ(sheet.Cell(101, 2), QStringLiteral("99"));
    QList<TZipEntry> entries;
    ASSERT_TRUE(ReadZipPackage(out, entries));
    for (const TZipEntry& e : entries)
        if (e.Name == QLatin1String("xl/worksheets/sheet1.xml")) {
            const QString xml = QString::fromUtf8(e.Data);
            EXPECT_TRUE(xml.contains(QRegularExpression("<c r=\"A2\"[^>]* t=\"(s|inlineStr)\""))); // "007" a string
            // The class [^>t] admits no letter t before the bracket, so a cell with a t attribute,
            // such as one typed as a string, does not match.
            EXPECT_TRUE(xml.contains(QRegularExpression("<c r=\"B2\"[^>t]*><v>0</v>"))); // the score a number
            // Each column as wide as its field's display width.
            EXPECT_TRUE(xml.contains(QRegularExpression("<col min=\"1\" max=\"1\" width=\"3(\\.[0-9]+)?\""))) << xml.toStdString();
            EXPECT_TRUE(xml.contains(QRegularExpression("<col min=\"2\" max=\"2\" width=\"12(\\.[0-9]+)?\"")));
        }

    // 39 cells: nothing stepped after the start; a cancel leaves no file.
    TClientDataSet small;
    small.FieldDefs().Add("A", ftString, 3);
    small.CreateDataSet();
    for (int i = 0; i < 39; ++i) {
        small.Append();
        small.Fields(0)->SetAsString("a");
        small.Post();
    }
    ui.steps.clear();
    WriteDataSetToSheet({&small}, Path("small.xlsx"), {}, "s");
    EXPECT_EQ(ui.steps, QList<int>{0});
    // Position 5 is reached after 200 of the 400 values, in the middle of writing. SilentAbort
    // must reach the caller, and no partial file may remain.
    ui.stopAt = 5;
    EXPECT_THROW(WriteDataSetToSheet({&ds}, Path("stopped.xlsx"), {}, "s"), SilentAbort);
    EXPECT_FALSE(QFile::exists(Path("stopped.xlsx")));
}

// Fills the form from the source tree instead of a built one, so TEQA_SOURCE_DIR must point to
// that tree; otherwise the ASSERT on the file's existence ends the test.
TEST_F(OfficeFixture, TheDemoSuspensionFormIsFilledCompletely)
{
    const QString source = QString::fromLocal8Bit(qgetenv("TEQA_SOURCE_DIR")) + "/resources/report/xs/xxsp.docx";
    ASSERT_TRUE(QFile::exists(source));
    auto row = RegistrationRow();
    ui.answer = AnswerPacket({"XBSM", "CSNY", "SFZ"}, {"男", "2010年1月", "410101201001011234"});
    // TEQA_OFFICE_OUT keeps the filled form for a look in a word processor.
    const QString keep = QString::fromLocal8Bit(qgetenv("TEQA_OFFICE_OUT"));
    const QString out = RunWordDocument(FillYdApprovalForm, {row.get()}, "Report/xs/", source,
                                        keep.isEmpty() ? Path("xxsp.docx") : keep + "/xxsp.docx", QString(), false,
                                        {"身体原因，需长期治疗", "示范县实验小学"});
    const QString text = DocText(out);
    // A remaining "#" means a placeholder the filler does not know. The loop below adds that the
    // values really arrived and the placeholders were not merely blanked.
    EXPECT_FALSE(text.contains('#')) << text.toStdString();
    for (const char* value : {"张三", "男", "2010年1月", "410101201001011234", "身体原因，需长期治疗", "示范县实验小学", "三(2)班"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(value))) << value;
}

} // namespace office_tests
