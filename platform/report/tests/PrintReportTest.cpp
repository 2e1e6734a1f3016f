// The preview window and ShowPrintReport: data slots and links per print kind, the report-card
// variables, the tool bar (navigation, zoom, open/save, print, page setup, Excel export, design)
// and the first templates with demo data.
#include "platform/report/PrintReportFrm.h"
#include "platform/report/ReportDataSets.h"
#include "platform/report/tests/ReportDemoData.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/tests/ReportFixtures.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportUi.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <unzip.h>

// Its own namespace: the test files of a binary are compiled together.
namespace print_report_tests {

namespace {

// Every seam answered by the test; what was asked is recorded.
struct Seams {
    // Texts are kept in the order they arrived, so a test can check how many messages came as well
    // as what they said.
    QStringList information, errors, warnings;
    // What the file dialogs return; an empty string stands for a cancelled dialog.
    QString saveAnswer, openAnswer;
    QStringList proposedNames;
    bool warningAnswer = true;
    // Takes the place of the user while the preview is open. When it is not set, the dialog simply
    // counts as accepted.
    std::function<void(TPrintReportForm&)> onModal;
    std::function<void(const QString&)> designer;
    int replaced = 0;
    std::function<bool(QPrinter&)> print;
    std::function<bool(QPageLayout&)> pageSetup;

    // Replaces the program-wide UI functions with ones that answer from the fields above. The
    // functions hold a pointer to this object, so it must exist before the code under test asks
    // for a dialog, and must not be copied or moved while installed.
    Seams()
    {
        TReportUi ui;
        ui.Information = [this](QWidget*, const QString& text) { information << text; };
        ui.WarningYesNo = [this](QWidget*, const QString& text) {
            warnings << text;
            return warningAnswer;
        };
        ui.SaveFileName = [this](QWidget*, const QString&, const QString&, const QString& proposed) {
            proposedNames << proposed;
            return saveAnswer;
        };
        ui.OpenFileName = [this](QWidget*, const QString&, const QString&) { return openAnswer; };
        ui.RunModal = [this](QDialog& dialog) {
            // The cast is unchecked, which holds as long as the dialogs run through this function
            // are preview windows.
            if (onModal) onModal(static_cast<TPrintReportForm&>(dialog));
            // No event loop is started, so whatever onModal does, clicks included, has finished by
            // the time this returns.
            return int(QDialog::Accepted);
        };
        ui.DesignTemplate = [this](QWidget*, const QString& file, const TReportDataSets*) {
            if (designer) designer(file);
        };
        // Taken from the defaults, so the replacement below can count the call and then do the
        // real work. Going through the installed functions instead would lead back into the
        // replacement itself.
        const auto replace = TReportUi::Defaults().ReplaceCachedTemplate;
        ui.ReplaceCachedTemplate = [this, replace](const QString& copy, const QString& cached) {
            ++replaced;
            replace(copy, cached);
        };
        // A test that sets no print function gets the answer of a cancelled dialog; the page setup
        // below works the same way.
        ui.PrintDialog = [this](QWidget*, QPrinter& printer) { return print && print(printer); };
        ui.PageSetup = [this](QWidget*, QPageLayout& layout) { return pageSetup && pageSetup(layout); };
        // Rethrowing is the way to get the type back from an exception pointer. An AppError is
        // recorded as a message; any other type leaves the handler and so is not hidden from the
        // test.
        ui.HandleError = [this](QWidget*, std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const AppError& error) {
                errors << error.message();
            }
        };
        TReportUi::Set(ui);
    }
    // Puts the defaults back, as the installed functions would otherwise point to a destroyed
    // object when the next test opens a dialog.
    ~Seams() { TReportUi::Set(TReportUi::Defaults()); }
};

// Collects the texts page by page in the order of the objects, leaving out empty ones, so that a
// whole report can be compared as one list.
QStringList Texts(const TPreparedReport& r)
{
    QStringList out;
    for (const TPreparedPage& p : r.Pages)
        for (const TPreparedObject& o : p.Objects)
            if (o.Kind == TPreparedKind::Text && !o.Text.isEmpty()) out << o.Text;
    return out;
}

// Returns the unpacked bytes of one entry, or an empty array when the archive does not open or the
// entry is not in it. The callers look for texts in the result, so both failures show up there as
// missing texts.
QByteArray ReadZipEntry(const QString& zipFile, const char* entry)
{
    unzFile zip = unzOpen64(QFile::encodeName(zipFile).constData());
    if (!zip) return QByteArray();
    QByteArray data;
    if (unzLocateFile(zip, entry, 0) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[16384];
        // The read returns the number of bytes, 0 at the end of the entry and a negative value on
        // an error; the last two both end the loop.
        int n = 0;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) data.append(buffer, n);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return data;
}

// Saves a page with the given bands as a template file and returns its path. The file goes when
// the directory object does, so that object must outlive the use of the path.
QString WriteTemplate(const QTemporaryDir& dir, const QString& name, const QString& bands)
{
    const QString path = dir.filePath(name);
    PageTemplate(bands).SaveToFile(path);
    return path;
}

// Two students, S2 before S1, and detail rows that interleave them out of order.
struct Interleaved {
    // S2 stands first so that the expected texts show the master keeping its own order instead of
    // being sorted by XH.
    std::unique_ptr<TClientDataSet> master = MakeDataSet(
        {{"XH", ftString, 5}, {"SCBH", ftString, 5}, {"XM", ftString, 10}},
        {{QStringLiteral("S2"), QStringLiteral("R2"), QStringLiteral("乙")}, {QStringLiteral("S1"), QStringLiteral("R1"), QStringLiteral("甲")}});
    // The order within a student depends on the key. For S1, the stored order and IDX give b a,
    // while ID and SCXH give a b. For S2, the stored order gives y x, and the three keys give x y.
    std::unique_ptr<TClientDataSet> detail = MakeDataSet(
        {{"XH", ftString, 5}, {"SCBH", ftString, 5}, {"ID", ftInteger}, {"IDX", ftInteger}, {"SCXH", ftInteger}, {"KC", ftString, 5}},
        {{QStringLiteral("S1"), QStringLiteral("R1"), 2, 1, 2, QStringLiteral("b")},
         {QStringLiteral("S2"), QStringLiteral("R2"), 9, 2, 2, QStringLiteral("y")},
         {QStringLiteral("S1"), QStringLiteral("R1"), 1, 2, 1, QStringLiteral("a")},
         {QStringLiteral("S2"), QStringLiteral("R2"), 8, 1, 1, QStringLiteral("x")}});
};

// The detail band sits inside the master band, so the detail rows are printed under each master
// row, after the student's name.
const QString kMasterDetail = QStringLiteral(
    "<Band kind=\"MasterData\" dataset=\"cdsMaster\" height=\"50\"><Memo width=\"300\" height=\"50\">[cdsMaster.XM]</Memo>"
    "  <Band kind=\"DetailData\" dataset=\"cdsDetail\" height=\"50\"><Memo width=\"300\" height=\"50\">[cdsDetail.KC]</Memo></Band>"
    "</Band>");

TEST(PrintReportForm, LinksDetailsPerPrintKind)
{
    // Kind 16 as an example: S2 has x with IDX 1 and y with 2, so x y; S1 has b with 1 and a with
    // 2, so b a. Without a link the four detail rows appear in stored order, b y a x, under both
    // students.
    const struct {
        int kind;
        const char* expected;
    } cases[] = {
        {2, "乙 y x 甲 b a"},          // XH: each student's rows, in their own order
        {3, "乙 y x 甲 b a"},
        {4, "乙 x y 甲 a b"},          // XH;ID
        {16, "乙 x y 甲 b a"},         // XH;IDX
        {24, "乙 x y 甲 a b"},         // SCBH;SCXH on SCBH
        {0, "乙 b y a x 甲 b y a x"}, // no link: every row under every master
    };
    // One set of data serves the six forms, so sorting or linking done by one form must not reach
    // back into it.
    Interleaved data;
    QTemporaryDir dir;
    const QString file = WriteTemplate(dir, QStringLiteral("md.fr3"), kMasterDetail);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TPrintReportForm form;
        form.Kind = c.kind;
        // The slots are filled before the links are made, since the links are set on the form's
        // own datasets and not on the caller's.
        form.DataSets().Assign({data.master.get(), data.detail.get()});
        form.SetupLinks({data.master.get(), data.detail.get()}, c.kind, {});
        form.LoadTemplate(file);
        ASSERT_TRUE(form.PrepareReport());
        EXPECT_EQ(Texts(form.Prepared()).join(QLatin1Char(' ')), QString::fromUtf8(c.expected));
    }
}

TEST(PrintReportForm, SlotsBeyondTheCallersCountStayClosedAndUnlinked)
{
    Interleaved data;
    TPrintReportForm form;
    // The same detail dataset is passed twice, and it must still fill two separate slots.
    const QList<TClientDataSet*> three{data.master.get(), data.detail.get(), data.detail.get()};
    form.DataSets().Assign(three);
    form.SetupLinks(three, 2, {});
    EXPECT_EQ(form.cdsMaster()->Name(), QStringLiteral("cdsMaster"));
    EXPECT_EQ(form.DataSetByTag(24)->Name(), QStringLiteral("cdsDetail24"));
    for (int tag = 0; tag < TReportDataSets::SlotCount; ++tag) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(form.DataSetByTag(tag)->Tag(), tag);
        // Tags 0 to 2 got a dataset and are open; the slots after them stay closed.
        EXPECT_EQ(form.DataSetByTag(tag)->Active(), tag < 3);
        // The master in slot 0 has no master of its own, so with three datasets only tags 1 and 2
        // carry a link.
        EXPECT_EQ(form.DataSetByTag(tag)->MasterSource() != nullptr, tag == 1 || tag == 2);
    }
    // The caller's datasets are copied, not shared.
    EXPECT_NE(form.DataSetByTag(1), data.detail.get());
    EXPECT_EQ(data.detail->MasterSource(), nullptr);

    // The report card's cover pass makes no links.
    TPrintReportForm cover;
    cover.DataSets().Assign(three);
    // With kind 4 the second variable decides: 是 leaves the details unlinked, while 否, a few lines
    // below, gives the usual link over XH;ID.
    cover.SetupLinks(three, 4, {QStringLiteral("是"), QStringLiteral("是")});
    EXPECT_EQ(cover.DataSetByTag(1)->MasterSource(), nullptr);
    cover.SetupLinks(three, 4, {QStringLiteral("是"), QStringLiteral("否")});
    EXPECT_NE(cover.DataSetByTag(1)->MasterSource(), nullptr);
    EXPECT_EQ(cover.DataSetByTag(1)->IndexFieldNames(), QStringLiteral("XH;ID"));
}

TEST(PrintReportForm, ServesTheReportCardVariables)
{
    QStringList vars;
    // The text carries its own position, v0 to v24, so a wrong index shows in the value that comes
    // back: Hj must read position 21 and DBF position 24.
    for (int i = 0; i < 25; ++i) vars << QStringLiteral("v%1").arg(i);
    vars[2] = QStringLiteral("12");
    // Position 3 is read as the number CJCount; a text that is no integer must give 0 and not an
    // error.
    vars[3] = QStringLiteral("abc");
    TPrintReportForm form;
    form.ReportVariables = vars;
    form.Kind = 4;
    QVariant value;
    // The name is written in small letters on purpose, as lookup must not depend on case. The
    // value arrives as the integer 12, not as the text.
    ASSERT_TRUE(form.frfReportGetValue(QStringLiteral("szcount"), value));
    EXPECT_EQ(value, QVariant(12));
    ASSERT_TRUE(form.frfReportGetValue(QStringLiteral("CJCount"), value));
    EXPECT_EQ(value, QVariant(0)); // not an integer
    ASSERT_TRUE(form.frfReportGetValue(QStringLiteral("Hj"), value));
    EXPECT_EQ(value, QVariant(QStringLiteral("v21")));
    ASSERT_TRUE(form.frfReportGetValue(QStringLiteral("DBF"), value));
    EXPECT_EQ(value, QVariant(QStringLiteral("v24")));
    // Returning false tells the caller that the name is not served here.
    EXPECT_FALSE(form.frfReportGetValue(QStringLiteral("Other"), value));
    form.Kind = 0; // other kinds leave every name to the template
    EXPECT_FALSE(form.frfReportGetValue(QStringLiteral("XN"), value));
}

TEST(PrintReportForm, ShowsTheReportAndNavigates)
{
    Seams seams;
    auto students = DemoStudents(120, false);
    // The checks sit in a callback that might not run at all; this flag makes that case fail at
    // the end of the test.
    bool shown = false;
    seams.onModal = [&](TPrintReportForm& form) {
        shown = true;
        // The replaced RunModal does not execute the dialog, which would have shown it, so the
        // test has to show the window itself.
        form.show();
        EXPECT_EQ(form.windowTitle(), QStringLiteral("预览"));
        EXPECT_TRUE(form.spbDesign->isEnabled());
        EXPECT_EQ(form.spbExport->toolTip(), QStringLiteral("导出Excel"));
        EXPECT_TRUE(form.spbZoom->isChecked());
        TReportPreview& preview = *form.frPreview;
        ASSERT_GE(preview.PageCount(), 3);
        EXPECT_EQ(preview.PageNo(), 1);
        // The buttons follow the position: there is no way back from page 1 and, further down, no
        // way on from the last page.
        EXPECT_FALSE(form.spbPrior->isEnabled());
        form.spbNext->click();
        EXPECT_EQ(preview.PageNo(), 2);
        form.spbLast->click();
        EXPECT_EQ(preview.PageNo(), preview.PageCount());
        EXPECT_FALSE(form.spbNext->isEnabled());
        form.spbFirst->click();
        EXPECT_EQ(preview.PageNo(), 1);
        form.spbOnePage->click();
        // The zoom buttons exclude one another, so choosing the whole page releases the 100 %
        // button.
        EXPECT_TRUE(form.spbOnePage->isChecked());
        EXPECT_FALSE(form.spbZoom->isChecked());
        const double whole = preview.Zoom();
        form.spbWidth->click();
        // Fitting the width enlarges the page beyond the size at which the whole of it is visible.
        EXPECT_GT(preview.Zoom(), whole);
        form.spbZoom->click();
        EXPECT_DOUBLE_EQ(preview.Zoom(), 1.0);
        // The outline lists the students; a click goes to the student's page.
        QTreeWidget* outline = preview.Outline();
        ASSERT_EQ(outline->topLevelItemCount(), 120);
        // Emitting the signal stands in for a mouse click. Index 119 is the last of the 120
        // students, whose entry lies on the last page.
        emit outline->itemClicked(outline->topLevelItem(119), 0);
        EXPECT_EQ(preview.PageNo(), preview.PageCount());
        form.spbClose->click();
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
    };
    // The fifth argument is true here and in the design test, the two tests that need the design
    // button enabled.
    ShowPrintReport({students.get()}, 20, DemoTemplatePath(QStringLiteral("xsmc.fr3")), false, true, {});
    EXPECT_TRUE(shown);
    EXPECT_TRUE(seams.errors.isEmpty());
}

TEST(PrintReportForm, RefusesAMissingTemplateOrOneOfAnotherFormatBeforeShowing)
{
    Seams seams;
    bool shown = false;
    seams.onModal = [&](TPrintReportForm&) { shown = true; };
    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("foreign.fr3"));
    QFile f(foreign);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Well-formed XML with a foreign root element, so the refusal must come from checking the
    // format and not from a parse error.
    f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?><OtherReport Version=\"4.0\"><Page/></OtherReport>");
    // Closing writes the buffered bytes out; the call below opens the file by its name and would
    // otherwise see it incomplete.
    f.close();
    try {
        ShowPrintReport({}, 0, foreign, false, false, {});
        // Reached only if the call did not throw.
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("不是本系统的报表模板")));
    }
    // A file that does not exist must give the same kind of exception as one with the wrong
    // content.
    EXPECT_THROW(ShowPrintReport({}, 0, dir.filePath(QStringLiteral("none.fr3")), false, false, {}), AppError);
    const QString newer = dir.filePath(QStringLiteral("newer.fr3"));
    QFile n(newer);
    ASSERT_TRUE(n.open(QIODevice::WriteOnly));
    // The right root element with version 2, which this program must refuse to read.
    n.write("<TeqaReport version=\"2\"/>");
    n.close();
    EXPECT_THROW(ShowPrintReport({}, 0, newer, false, false, {}), AppError);
    // The three calls threw to their caller before the dialog was run, so no empty preview
    // appeared.
    EXPECT_FALSE(shown);
}

TEST(PrintReportForm, ExportsExcelOnlyReportingSuccessForAWrittenFile)
{
    Seams seams;
    QTemporaryDir dir;
    auto students = DemoStudents(60, false);
    // The name has no extension; the export adds .xlsx, and the success message must show the
    // completed name.
    const QString target = dir.filePath(QStringLiteral("名册"));
    seams.onModal = [&](TPrintReportForm& form) {
        seams.saveAnswer = target;
        form.spbExport->click();
        // The folder does not exist, so writing fails. That must give one error and no success
        // message.
        seams.saveAnswer = dir.filePath(QStringLiteral("missing/folder/x.xlsx"));
        form.spbExport->click();
        seams.saveAnswer.clear(); // cancelled: nothing at all
        form.spbExport->click();
    };
    ShowPrintReport({students.get()}, 20, DemoTemplatePath(QStringLiteral("xsmc.fr3")), false, false, {});
    // Three clicks but one message: the failed and the cancelled export stay silent here. The
    // assertion stops the test before index 0 is read from an empty list.
    ASSERT_EQ(seams.information.size(), 1);
    EXPECT_EQ(seams.information[0], QStringLiteral("导出成功! 数据已保存在:\r\n%1").arg(QDir::toNativeSeparators(target + ".xlsx")));
    EXPECT_EQ(seams.errors.size(), 1);
    // Read back: the texts are in the shared strings, the table in merged or plain cells.
    const QString strings = QString::fromUtf8(ReadZipEntry(target + ".xlsx", "xl/sharedStrings.xml"));
    EXPECT_TRUE(strings.contains(QStringLiteral("新生名册")));
    EXPECT_TRUE(strings.contains(QStringLiteral("家庭地址")));
    EXPECT_TRUE(strings.contains(QStringLiteral("打印日期"))); // beside the wide grade line, not hidden by it
    // Fields are read from the current record, so the cursor is put on the first student before
    // the name is looked up.
    students->First();
    EXPECT_TRUE(strings.contains(students->FieldByName(QStringLiteral("XM"))->AsString()));
    const QString sheet = QString::fromUtf8(ReadZipEntry(target + ".xlsx", "xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(QStringLiteral("<rowBreaks"))); // a page break per page
    EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCell ")));
}

TEST(PrintReportForm, SavedPreparedReportReloadsTheSamePages)
{
    Seams seams;
    QTemporaryDir dir;
    auto cards = DemoRecordCards(2, true);
    QList<TClientDataSet*> sets;
    // The list holds plain pointers while cards keeps the ownership, so cards has to live until
    // the report has been shown.
    for (auto& ds : cards) sets << ds.get();
    const QString saved = dir.filePath(QStringLiteral("xjk"));
    seams.onModal = [&](TPrintReportForm& form) {
        // The serialized form is the yardstick for the rest of the test: equal bytes mean equal
        // pages.
        const QByteArray before = form.Prepared().SaveToData();
        ASSERT_GT(form.Prepared().ImageCount(), 1);
        // The extension chooses the format: .tqp keeps the prepared report itself, while the names
        // further down give a PDF.
        seams.saveAnswer = saved + ".tqp";
        form.spbSave->click();
        // Moves the form's own copy of the master to the first student, whose name the proposed
        // file name begins with.
        form.cdsMaster()->First();
        // PDF is what the dialog offers first.
        EXPECT_EQ(seams.proposedNames, QStringList{form.cdsMaster()->FieldByName(QStringLiteral("XM"))->AsString() + QStringLiteral("等2人.pdf")});
        TPreparedReport reloaded;
        reloaded.LoadFromFile(saved + ".tqp");
        // Saving the loaded report again must give the same bytes, which also covers whatever the
        // checks below do not compare one by one.
        EXPECT_EQ(reloaded.SaveToData(), before);
        ASSERT_EQ(reloaded.PageCount(), form.Prepared().PageCount());
        EXPECT_EQ(Texts(reloaded), Texts(form.Prepared()));
        EXPECT_EQ(reloaded.Outline.size(), form.Prepared().Outline.size());
        EXPECT_FALSE(reloaded.Image(0).isNull());

        // Opening shows the file's pages; a damaged file is refused and the pages stay.
        const int pages = form.frPreview->PageCount();
        QFile damaged(dir.filePath(QStringLiteral("damaged.tqp")));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // Half of a valid file has a correct beginning and then breaks off, so the loader notices
        // the damage only after it has started reading.
        damaged.write(before.left(before.size() / 2));
        damaged.close();
        seams.openAnswer = damaged.fileName();
        form.spbOpen->click();
        EXPECT_EQ(seams.errors.size(), 1);
        // A failed opening must leave the shown report in place, so loading may not clear the old
        // pages before the new file has proved readable.
        EXPECT_EQ(form.frPreview->PageCount(), pages);
        seams.openAnswer = saved + ".tqp";
        form.spbOpen->click();
        EXPECT_EQ(form.frPreview->PageCount(), pages);
        EXPECT_EQ(form.Prepared().SaveToData(), before);

        // Saved under a .pdf name, or under a bare one, the same pages become a PDF, one PDF page
        // per prepared page.
        seams.saveAnswer = dir.filePath(QStringLiteral("bare"));
        form.spbSave->click();
        EXPECT_TRUE(QFileInfo::exists(seams.saveAnswer + ".pdf"));
        // The capitals check that the extension is recognized whatever its case.
        seams.saveAnswer = dir.filePath(QStringLiteral("xjk.PDF"));
        form.spbSave->click();
        QFile pdf(seams.saveAnswer);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        const QByteArray bytes = pdf.readAll();
        EXPECT_TRUE(bytes.startsWith("%PDF"));
        // Latin-1 maps each byte to one character, so binary parts of the file do not disturb the
        // search. The word boundary keeps /Type /Pages, the node of the page tree, from being
        // counted as a page.
        EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))),
                  form.Prepared().PageCount());
        EXPECT_FALSE(QFileInfo::exists(seams.saveAnswer + ".tqp"));
    };
    ShowPrintReport(sets, 2, DemoTemplatePath(QStringLiteral("xjk.fr3")), false, false, {});
    // The one error is still that of the damaged file, so the later opening and the PDF saves
    // reported none.
    EXPECT_EQ(seams.errors.size(), 1);

    // Whatever the bytes, a damaged file gives an error, never a crash.
    TPreparedReport report;
    // Twelve bytes in all: the letters TQRP and two four-byte numbers, with nothing after them.
    QByteArray bytes = QByteArray("TQRP") + QByteArray::fromHex("00000001") + QByteArray::fromHex("7fffffff");
    EXPECT_THROW(report.LoadFromData(bytes), AppError);
    EXPECT_THROW(report.LoadFromData(QByteArray("not a report")), AppError);
}

TEST(PrintReportForm, DesignReplacesTheCacheOnlyWhenTheTemplateWasSaved)
{
    Seams seams;
    QTemporaryDir dir;
    const QString cached = WriteTemplate(dir, QStringLiteral("design.fr3"), kMasterDetail);
    Interleaved data;
    int designed = 0;
    // This designer only counts its calls and leaves the file untouched, like a user who closes
    // the window without saving.
    seams.designer = [&](const QString&) { ++designed; };
    seams.onModal = [&](TPrintReportForm& form) {
        // The warning is answered with no, so the designer must not open at all.
        seams.warningAnswer = false;
        form.spbDesign->click();
        EXPECT_EQ(designed, 0);
        EXPECT_TRUE(seams.warnings.last().startsWith(QStringLiteral("确实要修改报表模板吗? 修改模板后，如果要恢复系统缺省模板")));
        seams.warningAnswer = true;
        form.spbDesign->click(); // closed without saving
        EXPECT_EQ(designed, 1);
        // The designer ran but the file did not change, so the cached template must not be
        // replaced.
        EXPECT_EQ(seams.replaced, 0);
        // From here on the designer changes the template and saves it under the name it was given.
        seams.designer = [&](const QString& file) {
            TReportTemplate t = TReportTemplate::LoadFromFile(file);
            t.Name = QStringLiteral("edited");
            t.SaveToFile(file);
            QFile saved(file); // a save a moment later than the cached copy, whatever the clock's grain
            // Changing the file time needs an open file, and ReadWrite opens it without cutting
            // off the content just saved.
            saved.open(QIODevice::ReadWrite);
            saved.setFileTime(QFileInfo(cached).lastModified().addSecs(2), QFileDevice::FileModificationTime);
        };
        form.spbDesign->click();
        EXPECT_EQ(seams.replaced, 1);
    };
    ShowPrintReport({data.master.get(), data.detail.get()}, 2, cached, false, true, {});
    // The replacement calls the default function after counting, so the edit must have reached the
    // cached file on disk.
    EXPECT_EQ(TReportTemplate::LoadFromFile(cached).Name, QStringLiteral("edited"));
}

TEST(PrintReportForm, EachFormWorksOnAPrivateCopyOfTheTemplate)
{
    // Two prints of one template (two clients on one machine, or two windows) each keep their copy.
    TPrintReportForm first, second;
    first.LoadTemplate(DemoTemplatePath(QStringLiteral("xsmc.fr3")));
    second.LoadTemplate(DemoTemplatePath(QStringLiteral("xsmc.fr3")));
    EXPECT_NE(first.TemplateCopyFile, second.TemplateCopyFile);
    // The copy keeps the name of the template, so two copies can stay apart only by lying in
    // different folders.
    EXPECT_EQ(QFileInfo(first.TemplateCopyFile).fileName(), QStringLiteral("xsmc.fr3"));
    // The copy must not lie directly in the shared temporary folder, where a second form with the
    // same template would use the same path.
    EXPECT_FALSE(QFileInfo(first.TemplateCopyFile).absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(first.TemplateCopyFile));
    const QString copy = first.TemplateCopyFile;
    first.LoadTemplate(DemoTemplatePath(QStringLiteral("xsmc.fr3"))); // reloading reuses the form's place
    EXPECT_EQ(first.TemplateCopyFile, copy);
}

TEST(PrintReportForm, PrintsAndAppliesPageSetup)
{
    Seams seams;
    QTemporaryDir dir;
    // The 45 students fill two pages, the number both checks below start from.
    auto students = DemoStudents(45, false);
    const QString pdf = dir.filePath(QStringLiteral("printed.pdf"));
    seams.print = [&](QPrinter& printer) {
        // The last page must be set on the printer before the dialog opens, so that the user is
        // offered the real range.
        EXPECT_EQ(printer.toPage(), 2);
        // Sends the output to a file, so the test needs no printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    seams.pageSetup = [](QPageLayout& layout) {
        layout.setOrientation(QPageLayout::Landscape);
        return true;
    };
    seams.onModal = [&](TPrintReportForm& form) {
        ASSERT_EQ(form.Prepared().PageCount(), 2);
        form.spbPrint->click();
        form.spbPageSetup->click();
        // Page setup must prepare the report again, because a turned page holds fewer rows and the
        // old page breaks no longer fit.
        ASSERT_GE(form.Prepared().PageCount(), 2);
        EXPECT_TRUE(form.Prepared().Pages[0].Landscape);
        // In units of 0.1 mm this is 297 mm, the long side of A4.
        EXPECT_EQ(form.Prepared().Pages[0].Width(), 2970);
        // The preview must show the newly prepared pages and not the ones it had before the setup.
        EXPECT_EQ(form.frPreview->PageCount(), form.Prepared().PageCount());
    };
    ShowPrintReport({students.get()}, 20, DemoTemplatePath(QStringLiteral("xsmc.fr3")), false, false, {});
    EXPECT_TRUE(seams.errors.isEmpty());
    // The print function only returned settings, so a file of some size proves that pages were
    // drawn after it.
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

TEST(PrintReportForm, PdfCarriesTheChineseText)
{
    // The check needs an outside program, so the test is skipped and not failed where that is
    // missing.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    auto students = DemoStudents(30, false);
    TPrintReportForm form;
    form.DataSets().Assign({students.get()});
    form.LoadTemplate(DemoTemplatePath(QStringLiteral("xsmc.fr3")));
    ASSERT_TRUE(form.PrepareReport());
    const QString pdf = dir.filePath(QStringLiteral("roster.pdf"));
    ExportReportPdf(form.Prepared(), pdf, QStringLiteral("新生名册"));
    QProcess p;
    // The final dash makes pdftotext write to standard output, which is read below.
    p.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("新生名册"))) << text.left(500).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("家庭地址")));
    // The last student's name shows that the text goes through to the end of the list.
    students->Last();
    EXPECT_TRUE(text.contains(students->FieldByName(QStringLiteral("XM"))->AsString()));
    // Spaces are removed from a copy, because the extracted text may space the page line
    // differently from the template.
    EXPECT_TRUE(QString(text).remove(QLatin1Char(' ')).contains(QStringLiteral("第1页共1页"))); // TotalPages known
}

TEST(PrintReportForm, FirstTemplatesPrepareWithDemoData)
{
    // Student card: one page per student with the photo.
    auto students = DemoStudents(3, true);
    TPrintReportForm card;
    card.DataSets().Assign({students.get()});
    card.LoadTemplate(DemoTemplatePath(QStringLiteral("xsxxk.fr3")));
    ASSERT_TRUE(card.PrepareReport());
    // One page and one photo for each of the three students.
    EXPECT_EQ(card.Prepared().PageCount(), 3);
    EXPECT_EQ(card.Prepared().ImageCount(), 3);

    // Record card: master plus 24 detail slots; each student's own terms only.
    auto cards = DemoRecordCards(2, true);
    QList<TClientDataSet*> sets;
    for (auto& ds : cards) sets << ds.get();
    TPrintReportForm record;
    record.DataSets().Assign(sets);
    // The links are made before the report is prepared; without them every student's card would
    // take in the other's rows too.
    record.SetupLinks(sets, 2, {});
    record.LoadTemplate(DemoTemplatePath(QStringLiteral("xjk.fr3")));
    ASSERT_TRUE(record.PrepareReport());
    const QStringList texts = Texts(record.Prepared());
    // The heading appears once for each of the two students.
    EXPECT_EQ(texts.count(QStringLiteral("第六学年下学期成绩")), 2);
    // Two students with twelve terms each; a detail that was not limited to its student would
    // raise the count.
    EXPECT_EQ(texts.count(QStringLiteral("信息技术")), 2 * 12);
    EXPECT_EQ(record.Prepared().Outline.size(), 2u);
    // Pages count from 0, so the second student must begin on a later page than the first.
    EXPECT_NE(record.Prepared().Outline[1].Page, 0);

    // Diploma overprint: the data and the photo stay, the form's own texts, lines and borders go.
    auto graduates = DemoDiplomas(2);
    TPrintReportForm diploma;
    diploma.DataSets().Assign({graduates.get()});
    diploma.LoadTemplate(DemoTemplatePath(QStringLiteral("byzs.fr3")));
    ASSERT_TRUE(diploma.PrepareReport());
    EXPECT_TRUE(Texts(diploma.Prepared()).contains(QStringLiteral("毕 业 证 书")));
    // The birth and issue dates in one form.
    graduates->First();
    const QDate born = graduates->FieldByName(QStringLiteral("CSRQ"))->AsDateTime().ToDate();
    // Month and day are inserted without leading zeros, the form the fixed issue date below has
    // too.
    EXPECT_TRUE(Texts(diploma.Prepared()).contains(QStringLiteral("%1年%2月%3日").arg(born.year()).arg(born.month()).arg(born.day())));
    EXPECT_TRUE(Texts(diploma.Prepared()).contains(QStringLiteral("2024年7月1日")));
    // The setting acts on the next preparation, so the report has to be prepared again before its
    // pages are looked at.
    diploma.SetOverlayPrint();
    ASSERT_TRUE(diploma.PrepareReport());
    ASSERT_EQ(diploma.Prepared().PageCount(), 2);
    // The reference points into the report just prepared, so it must not be used after another
    // preparation.
    const TPreparedPage& page = diploma.Prepared().Pages[0];
    EXPECT_TRUE(page.Landscape);
    graduates->First();
    const QString name = graduates->FieldByName(QStringLiteral("XM"))->AsString();
    bool picture = false;
    for (const TPreparedObject& o : page.Objects) {
        EXPECT_NE(o.Kind, TPreparedKind::Line);
        EXPECT_NE(o.Kind, TPreparedKind::Rect);
        if (o.Kind == TPreparedKind::Text) {
            EXPECT_FALSE(o.Frame.Any());
        }
        // The comparison is made before the |=, so the flag stays true once a picture has been
        // found.
        picture |= o.Kind == TPreparedKind::Picture;
    }
    EXPECT_TRUE(picture);
    const QStringList data = Texts(diploma.Prepared());
    // The name comes from the data and must stay, while the two texts below belong to the
    // preprinted form and must be gone.
    EXPECT_TRUE(data.contains(name));
    EXPECT_FALSE(data.contains(QStringLiteral("毕 业 证 书")));
    EXPECT_FALSE(data.contains(QStringLiteral("学生")));
}

} // namespace

} // namespace print_report_tests
