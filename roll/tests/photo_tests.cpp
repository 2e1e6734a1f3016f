// Student photos on the client against the demo county's server in-process: the capture dialog's
// work files, frame and zoom; capture and deletion from the register; the batch import's
// per-file reasons, backups and rights; the class photo wall; the export's file names.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/PictureDialog.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcDrag.h"
#include "core/widgets/JpegCodec.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Roll.h"
#include "roll/PhotoStore.h"
#include "roll/RollPages.h"
#include "roll/XsJbxxMFrm.h"
#include "roll/XsJbxxPicInFrm.h"
#include "roll/XsJbxxPicOutFrm.h"
#include "roll/XsJbxxPicViewFrm.h"
#include "exchange/XsJbxxScanFrm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSet>
#include <QSpinBox>
#include <QMouseEvent>
#include <QTest>
#include <QTemporaryDir>

// Its own namespace: the test files of a binary are compiled together.
namespace photo_tests {

using namespace managetest;

namespace {

// The same size and colour give the same bytes on each call, because the picture is one flat
// colour encoded at a fixed quality. The tests rely on this: they write one call's result to a
// file and later compare the stored photo with a second call, byte for byte.
QByteArray Jpeg(int width, int height, Qt::GlobalColor color = Qt::darkCyan)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(color);
    return EncodeJpeg(picture, 80);
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test runs on.
// QFile creates no directories, so the folder part of the path must exist already. The bytes reach
// the disk when f closes at the end of the scope.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// folder, which is removed with its contents when the object goes.
class Photos : public ManageTest {
protected:
    QTemporaryDir folder;

    void SetUp() override
    {
        ManageTest::SetUp();
        registerRollPages(Pages());
    }
    // The tests address the result by position: 0 is XH, 1 SFZ, 2 XM, 3 NJM. Adding a column
    // anywhere but at the end breaks them. The order by BNBH and then XH keeps an index on the
    // same student from one call to the next, and each call queries again, so it sees updates made
    // in between.
    QList<QVariantList> ClassStudents(const QString& bjbh = kClass)
    {
        return gateway->Db().Rows(QStringLiteral("SELECT XH, SFZ, XM, NJM FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"), {bjbh});
    }
    QByteArray StoredPhoto(const QString& xh)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT ZP FROM XS_JBXX_ZP WHERE XH = ?"), {xh}).toByteArray();
    }
    // The import dialog on the first school with the class chosen.
    std::unique_ptr<TXsJbxxPicInForm> ImportDialog(const QStringList& classes = {kClass})
    {
        auto form = std::make_unique<TXsJbxxPicInForm>();
        form->LoadSchools(kSchool, kSchoolName);
        // Each class is marked through an edit and a post of its row, so several can be chosen at
        // once. Locate moves the cursor first, and the edit applies to whichever row the cursor
        // stands on.
        for (const QString& bjbh : classes) {
            EXPECT_TRUE(form->cdsBJ.Locate(QStringLiteral("BJBH"), bjbh));
            form->cdsBJ.Edit();
            form->cdsBJ.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
            form->cdsBJ.Post();
        }
        // The file count is already on lblCount when this helper returns, so a test writes its
        // files into the folder before it asks for the dialog.
        form->SetFolder(folder.path());
        return form;
    }
    // The failure list's reason per file name.
    static QMap<QString, QString> Failures(TXsJbxxPicInForm& form)
    {
        // A file that was imported has no entry, and value() then gives an empty string. The
        // import test compares that directly with its empty expected reason. The walk leaves the
        // cursor of cdsError at the end.
        QMap<QString, QString> reasons;
        for (form.cdsError.First(); !form.cdsError.Eof(); form.cdsError.Next())
            reasons.insert(form.cdsError.FieldByName(QStringLiteral("FILENAME"))->AsString(),
                           form.cdsError.FieldByName(QStringLiteral("YY"))->AsString());
        return reasons;
    }
};

// The two blocks are two openings of the dialog. The first form is destroyed before the second is
// built, so the second can know the frame, the picture and the missing result only from what was
// kept outside the form.
TEST_F(Photos, CaptureDialogKeepsItsWorkFilesFrameAndZoom)
{
    // Work files left by an earlier run would be picked up as the last picture, and the checks for
    // a first opening would fail.
    QDir(TXsJbxxScanForm::ImageFolder()).removeRecursively();
    {
        // First opening: a blank white 300 by 420 picture, written as the last picture.
        TXsJbxxScanForm form;
        EXPECT_EQ(form.Picture().size(), QSize(300, 420));
        EXPECT_EQ(form.Picture().pixelColor(10, 10), QColor(Qt::white));
        EXPECT_TRUE(QFile::exists(TXsJbxxScanForm::ImageFile()));
        EXPECT_EQ(form.lblZP->text(), U("高=420; 宽=300"));
        // A move over the picture shows the frame's size.
        form.BZDrag->setGeometry(0, 0, 45, 60);
        // The event goes straight to the picture widget with no button pressed, so neither a real
        // pointer nor a visible window is needed, and moving alone must be enough to update the
        // label.
        QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), QPointF(100, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.imgScan, &move);
        EXPECT_EQ(form.lblZP->text(), U("高=60; 宽=45"));
        // A picture of 200 by 500: the frame at the corner, as wide as the picture, at most 420 high.
        Write(folder.filePath("tall.jpg"), Jpeg(200, 500));
        form.OpenPicture(folder.filePath("tall.jpg"));
        EXPECT_EQ(form.BZDrag->geometry(), QRect(0, 0, 200, 420));
        EXPECT_TRUE(form.PhotoChanged);
        // Zoom truncates: 33 percent of 200 by 500 is 66 by 165.
        form.speZoom->setValue(33);
        EXPECT_EQ(form.Picture().size(), QSize(66, 165));
        // A turn is dropped by the next zoom, which starts again from the source picture.
        form.actLeftExecute();
        EXPECT_EQ(form.Picture().size(), QSize(165, 66));
        // 50 percent of 200 by 500 is 100 by 250. Had the turn been kept, the result would be 250
        // by 100, so the order of the two numbers is what this checks.
        form.speZoom->setValue(50);
        EXPECT_EQ(form.Picture().size(), QSize(100, 250));
        // A typed value is taken on Enter, not keystroke by keystroke.
        form.speZoom->selectAll();
        // The selection made above lets the digits replace the 50. The size must still be that of
        // 50 percent after both keystrokes; on Enter, 25 percent of 200 by 500 gives 50 by 125.
        QTest::keyClicks(form.speZoom, "25");
        EXPECT_EQ(form.Picture().size(), QSize(100, 250));
        QTest::keyClick(form.speZoom, Qt::Key_Return);
        EXPECT_EQ(form.Picture().size(), QSize(50, 125));
        // A file that is no picture fails to open, and the picture stays.
        Write(folder.filePath("notes.jpg"), QByteArray("not a picture"));
        try {
            form.OpenPicture(folder.filePath("notes.jpg"));
            ADD_FAILURE() << "a text file opened as a photo";
        } catch (const AppError& e) {
            EXPECT_EQ(e.message(), U("文件打开失败"));
        }
        EXPECT_EQ(form.Picture().size(), QSize(50, 125));
        // The open dialog previews a picture as the form reads it, and nothing for a file that is none.
        QList<QSize> previewed;
        // The hook stands in for the open dialog and calls the preview reader while the request is
        // running. Returning an empty name chooses no file. The expected 0 by 0 below is the size
        // of a null QImage, the answer for the file that is no picture.
        UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) {
            if (UiSeams::PictureDialogReader())
                for (const char* f : {"tall.jpg", "notes.jpg"})
                    previewed << UiSeams::PictureDialogReader()(folder.filePath(f)).size();
            return QString();
        });
        form.actOpen->trigger();
        // The hook holds references to locals of this block, so it is taken out before they go out
        // of scope.
        UiSeams::SetFileDialogHook({});
        EXPECT_EQ(previewed, (QList<QSize>{QSize(200, 500), QSize(0, 0)}));
        form.speZoom->setValue(100);
        // The frame is set partly outside the picture and smaller than the least size. The cut-out
        // saved below still measures 10 by 10, while the next opening must move the frame to 0,0
        // and enlarge it to 20 by 20.
        form.BZDrag->setGeometry(-4, -4, 10, 10);
        form.actOkExecute(); // saves the cut-out, then OK
        EXPECT_EQ(form.result(), int(QDialog::Accepted));
        ASSERT_TRUE(QFile::exists(TXsJbxxScanForm::ResultJpgFile()));
        // The result is read back from the file and decoded, so the check covers what a caller
        // would find on disk and not the picture held by the form.
        EXPECT_EQ(DecodeJpeg([] {
                      QFile f(TXsJbxxScanForm::ResultJpgFile());
                      f.open(QIODevice::ReadOnly);
                      return f.readAll();
                  }())
                      .size(),
                  QSize(10, 10));
    }
    {
        // The frame comes back at least 20 by 20 and never at a negative place; the last
        // capture's result is gone, so OK without a save in this run hands nothing over.
        TXsJbxxScanForm form;
        EXPECT_EQ(form.BZDrag->geometry(), QRect(0, 0, 20, 20));
        EXPECT_FALSE(QFile::exists(TXsJbxxScanForm::ResultJpgFile()));
        EXPECT_EQ(form.Picture().size(), QSize(200, 500)); // the picture last opened
        form.actOkExecute();
        EXPECT_EQ(form.result(), int(QDialog::Rejected));
    }
}

// Runs a photo through capture and deletion on the register page and looks at the database row
// after each step. The row must be replaced in place: still one row with the GUID_ID it had
// before.
TEST_F(Photos, CaptureReplacesTheStudentsPhotoAndDeletionRemovesIt)
{
    auto* page = [&] {
        OpenFunction({QStringLiteral("TXsJbxxManForm")}, U("学生基本信息登记"));
        return Page<TXsJbxxManForm>(0);
    }();
    const QList<QVariantList> students = ClassStudents();
    const QString xh = students[0][0].toString();
    TNaviNode node = StudentNode(xh, students[0][2].toString());
    ChooseNode(node);
    ASSERT_TRUE(page->cdsXsZP.Active());
    ASSERT_FALSE(page->cdsXsZP.IsEmpty()); // the demo's portrait, recorded by "系统" with flag "0"
    // Read before the capture, since afterwards nothing would tell an updated row from one deleted
    // and inserted anew.
    const QString firstGuid = gateway->Db().Scalar(QStringLiteral("SELECT GUID_ID FROM XS_JBXX_ZP WHERE XH = ?"), {xh}).toString();

    Write(folder.filePath("scan.jpg"), Jpeg(400, 500, Qt::darkRed));
    QString caption;
    // The hook takes the place of the dialog's modal loop: it opens the file, presses OK and
    // returns the form's result to the page. The cast is to a reference, so a dialog of another
    // type throws instead of being used wrongly.
    UiSeams::SetModalHook([&](QDialog& d) {
        caption = d.windowTitle();
        auto& scan = dynamic_cast<TXsJbxxScanForm&>(d);
        scan.OpenPicture(folder.filePath("scan.jpg"));
        scan.actOkExecute();
        return scan.result();
    });
    // The actions' enabled state is refreshed by hand after the choice of a student, here and
    // again before the deletion, so that the asserts below judge the current student and photo.
    page->UpdateActions();
    ASSERT_TRUE(page->actScan->isEnabled());
    page->actScan->trigger();
    EXPECT_EQ(caption, U("学生照片录入(%1)").arg(students[0][2].toString()));
    const QList<QVariantList> rows =
        gateway->Db().Rows(QStringLiteral("SELECT LRR, GUID_ID, BS, ZP FROM XS_JBXX_ZP WHERE XH = ?"), {xh});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].toString(), U("系统"));
    EXPECT_EQ(rows[0][1].toString(), firstGuid);
    // The demo row had flag "0", so "2" shows that the capture wrote the row. The name checked
    // above cannot show it, being the same before and after.
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("2"));
    // The scan was 400 by 500, so a stored size of 300 by 420 shows that the cut-out was saved and
    // not the opened file.
    EXPECT_EQ(DecodeJpeg(rows[0][3].toByteArray()).size(), QSize(300, 420));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();

    // Deletion asks first; No keeps the photo.
    page->UpdateActions();
    ASSERT_TRUE(page->actDelZP->isEnabled());
    // The answer to a question is laid ready before the action that asks it. After No the photo
    // must still be there; the same action with Yes then removes it and leaves the page's photo
    // dataset closed, not merely empty.
    answers = {QMessageBox::No};
    page->actDelZP->trigger();
    EXPECT_EQ(messages.last(), U("确实要删除学生%1的照片吗？删除后不可恢复。").arg(students[0][2].toString()));
    EXPECT_FALSE(StoredPhoto(xh).isEmpty());
    answers = {QMessageBox::Yes};
    page->actDelZP->trigger();
    EXPECT_TRUE(StoredPhoto(xh).isEmpty());
    EXPECT_FALSE(page->cdsXsZP.Active());
}

// Checks the same right in two places: the enabled actions of the register and the per-file
// decision of the import.
TEST_F(Photos, HeadTeacherMayCaptureOnlyWhereHisPhotoRightAllows)
{
    SignIn(server::demo::kSchool1User);
    OpenFunction({QStringLiteral("TXsJbxxManForm")}, U("学生基本信息登记"));
    auto* page = Page<TXsJbxxManForm>(0);
    // The demo lets him change the photos of his class's first five students only.
    const QList<QVariantList> students = ClassStudents();
    // Counting from 0, the first five students are 0 to 4, so 0 lies inside the right and 5 is the
    // first one outside it.
    for (int i : {0, 5}) {
        ChooseNode(StudentNode(students[i][0].toString(), students[i][2].toString()));
        page->UpdateActions();
        EXPECT_EQ(page->actScan->isEnabled(), i < 5) << i;
        EXPECT_EQ(page->actDelZP->isEnabled(), i < 5) << i;
    }
    // The import refuses him the others as well.
    Write(folder.filePath(students[5][1].toString() + QStringLiteral(".jpg")), Jpeg(300, 420));
    Write(folder.filePath(students[1][1].toString() + QStringLiteral(".jpg")), Jpeg(300, 420));
    auto form = ImportDialog();
    answers = {QMessageBox::Yes};
    form->bbtnOkClick();
    const QMap<QString, QString> reasons = Failures(*form);
    EXPECT_EQ(reasons.value(students[5][1].toString() + QStringLiteral(".jpg")), U("无导入照片权限！"));
    EXPECT_EQ(form->ImportedCount, 1);
    // The stored bytes equal those of the file, so the import passes a photo on as it is and does
    // not encode it again.
    EXPECT_EQ(StoredPhoto(students[1][0].toString()), Jpeg(300, 420));
}

// Separates the two places where the right is checked. The form's own list of rights is altered to
// allow the student, so the file gets past the client and only the server's refusal is left to
// stop it.
TEST_F(Photos, ASaveTheServerRefusesIsListedAndKeepsTheOldPhoto)
{
    SignIn(server::demo::kSchool1User);
    const QList<QVariantList> students = ClassStudents();
    const QString refused = students[5][0].toString();
    const QByteArray before = StoredPhoto(refused);
    // Without a photo beforehand, the comparison at the end would hold for two empty values and
    // say nothing about the old photo being kept.
    ASSERT_FALSE(before.isEmpty());
    const QString file = students[5][1].toString() + QStringLiteral(".jpg");
    Write(folder.filePath(file), Jpeg(300, 420, Qt::red));
    auto form = ImportDialog();
    // The caller's cache says he may (a right taken away since it was read); the server refuses.
    form->StudentRights.SetData(OpenPhotoProc(33, students[0][0].toString(), kSchool, kClass, students[0][3].toString()));
    ASSERT_EQ(form->StudentRights.FieldByName(QStringLiteral("CanEditZP"))->AsString(), QStringLiteral("1"));
    // The row fetched for the first student, whose right is "1", is given the refused student's
    // XH. The form then finds an allowing row for him without the server having granted it.
    form->StudentRights.Edit();
    form->StudentRights.FieldByName(QStringLiteral("XH"))->SetAsString(refused);
    form->StudentRights.Post();
    // Merging makes the edited row plain data with no pending change, as a row read from the
    // server would be.
    form->StudentRights.MergeChangeLog();
    answers = {QMessageBox::Yes};
    form->bbtnOkClick();
    EXPECT_EQ(form->ImportedCount, 0);
    EXPECT_EQ(Failures(*form).value(file), U("照片保存错误！"));
    // A file refused by the server is backed up like one refused by the form's own checks.
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("bak/") + file)));
    EXPECT_EQ(StoredPhoto(refused), before);
}

// Each row of the table breaks one rule, and the reason listed for its file shows which check
// caught it. Of the twelve files two are imported and ten are listed.
TEST_F(Photos, ImportListsEveryFileThatIsNotImportedWithItsReasonAndBacksItUp)
{
    const QList<QVariantList> own = ClassStudents();
    const QList<QVariantList> neighbour = ClassStudents(QStringLiteral("20241102"));
    const QString otherSchool =
        gateway->Db().Scalar(QStringLiteral("SELECT MIN(SFZ) FROM XS_JBXX WHERE XXDM <> ? AND SFZ <> ''"), {kSchool}).toString();
    const auto sfz = [&](int i) { return own[i][1].toString(); };
    // Reason serves three checks: the text in the failure list, whether the file counts as
    // imported, and whether a copy lies in bak. On size, 299 by 420 is "not correct", while 301 by
    // 420 and 300 by 421 are "too large". The oversized file is a good 300 by 420 picture with
    // 1024 KB of zeros appended, so only its length is at fault.
    const struct {
        QString File;
        QByteArray Bytes;
        const char* Reason; // empty: imported
    } files[] = {
        {sfz(0) + ".jpg", Jpeg(300, 420, Qt::red), ""},
        {sfz(1) + ".JPEG", Jpeg(300, 420, Qt::green), ""},
        {sfz(2) + ".jpg", Jpeg(299, 420), "照片尺寸不正确"},
        {sfz(3) + ".jpg", Jpeg(301, 420), "照片尺寸过大"},
        {sfz(4) + ".jpg", Jpeg(300, 421), "照片尺寸过大"},
        {"picture.png", QByteArray("\x89PNG\r\n\x1a\n", 8), "导入的照片必须是JPG或JPGE文件"},
        {".jpg", Jpeg(300, 420), "文件名不正确"},
        {sfz(5) + ".jpg", "not a picture", "获取文件尺寸失败"},
        {sfz(7) + ".jpg", Jpeg(300, 420) + QByteArray(1024 * 1024, '\0'), "照片文件过大(超过1024KB)"},
        {sfz(8) + ".jpg", Jpeg(300, 420, Qt::blue).left(Jpeg(300, 420, Qt::blue).size() / 2), "照片已损坏或不完整"},
        {otherSchool + ".jpg", Jpeg(300, 420), "数据库中找不到相应的学生"},
        {neighbour[0][1].toString() + ".jpg", Jpeg(300, 420), "不是所选班级的学生"},
    };
    for (const auto& f : files)
        Write(folder.filePath(f.File), f.Bytes);
    // A folder inside (an earlier run's backup among them) is neither counted nor read.
    QDir(folder.path()).mkpath(QStringLiteral("bak/old"));
    // A good photo with a chosen student's number, so if the import went into subfolders it would
    // be stored. The file count, the imported count and this student's stored photo would each
    // show it.
    Write(folder.filePath(QStringLiteral("bak/") + sfz(6) + QStringLiteral(".jpg")), Jpeg(300, 420));

    auto form = ImportDialog();
    EXPECT_EQ(form->lblCount->text(), QString::number(std::size(files)));
    answers = {QMessageBox::Yes};
    // The counter is read before the run because only the difference matters: one modal dialog
    // more.
    const int shown = modals;
    form->bbtnOkClick();
    EXPECT_EQ(modals, shown + 1); // the failure list
    const QMap<QString, QString> reasons = Failures(*form);
    EXPECT_EQ(form->ImportedCount, 2);
    for (const auto& f : files) {
        EXPECT_EQ(reasons.value(f.File), U(f.Reason)) << f.File.toStdString();
        // The first character of Reason is zero only for an empty string, so a copy in bak is
        // expected exactly for the files that have a reason.
        EXPECT_EQ(QFile::exists(folder.filePath(QStringLiteral("bak/") + f.File)), *f.Reason != 0) << f.File.toStdString();
    }
    EXPECT_EQ(StoredPhoto(own[0][0].toString()), Jpeg(300, 420, Qt::red));
    EXPECT_EQ(StoredPhoto(own[1][0].toString()), Jpeg(300, 420, Qt::green));
    EXPECT_NE(StoredPhoto(own[6][0].toString()), Jpeg(300, 420));
    // The class list's photo count is the server's after the run.
    ASSERT_TRUE(form->cdsBJ.Locate(QStringLiteral("BJBH"), kClass));
    EXPECT_EQ(form->cdsBJ.FieldByName(QStringLiteral("ZP_COUNT"))->AsInteger(),
              gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_ZP z JOIN XS_JBXX s ON s.XH = z.XH WHERE s.BJBH = ?"),
                                   {kClass}).toInt());

    // By in-class number only one class at a time, refused before any file is read.
    auto two = ImportDialog({kClass, QStringLiteral("20241102")});
    two->rabNaming[TXsJbxxPicInForm::nmBNBH]->setChecked(true);
    EXPECT_THROW(two->bbtnOkClick(), AppError);
}

// Runs the import over the demo's own photo folder: 25 files, of which 20 are imported and 5
// listed, each with a different reason.
TEST_F(Photos, TheDemoFolderImportsTwentyAndListsFive)
{
    // The path comes from the environment variable TEQA_SOURCE_DIR. If it is unset the path starts
    // at the root, and the count of 25 below stops the test. The Hidden flag is needed here and
    // for bak, because on Unix a name such as .jpg counts as hidden and would be left out.
    const QDir demo(qEnvironmentVariable("TEQA_SOURCE_DIR") + QStringLiteral("/resources/demo/photos"));
    const QFileInfoList files = demo.entryInfoList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 25);
    // The import writes a bak folder beside the photos, so it works on copies and the source tree
    // stays as it was.
    for (const QFileInfo& f : files)
        QFile::copy(f.filePath(), folder.filePath(f.fileName()));
    auto form = ImportDialog();
    answers = {QMessageBox::Yes};
    form->bbtnOkClick();
    EXPECT_EQ(form->ImportedCount, 20);
    QStringList reasons = Failures(*form).values();
    // The reasons come out in the order of the file names, so both lists are sorted and compared
    // without regard to order.
    reasons.sort();
    QStringList expected{U("导入的照片必须是JPG或JPGE文件"), U("数据库中找不到相应的学生"), U("文件名不正确"), U("照片尺寸不正确"),
                         U("照片尺寸过大")};
    expected.sort();
    EXPECT_EQ(reasons, expected);
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("bak"))).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

TEST_F(Photos, AnIdentityCardNumbersCheckLetterMatchesInEitherCase)
{
    const QString sfz = gateway->Db()
                            .Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' AND SFZ LIKE '%X' ORDER BY XH"),
                                    {kClass})
                            .toString();
    // The number must end in a capital X, or lowering its case would change nothing and the test
    // would pass without trying the match. It also stops the test when the class has no such
    // student.
    ASSERT_TRUE(sfz.endsWith(QLatin1Char('X'))) << sfz.toStdString();
    Write(folder.filePath(sfz.toLower() + QStringLiteral(".jpg")), Jpeg(300, 420));
    auto form = ImportDialog();
    answers = {QMessageBox::Yes};
    form->bbtnOkClick();
    EXPECT_EQ(form->ImportedCount, 1);
}

// The group ops answer each item as the single op answers it, within the caller's classes.
TEST_F(Photos, TheGroupLookupsAnswerEachItemAsTheSingleOps)
{
    // The head teacher's account limits the answers to his classes, which lets the items below
    // include students he must not be shown.
    SignIn(server::demo::kSchool1User);
    namespace j = protocol::open_xs_jbxx;
    const QList<QVariantList> own = ClassStudents();
    const QList<QVariantList> neighbour = ClassStudents(QStringLiteral("20241102"));
    const QString otherSchool =
        gateway->Db().Scalar(QStringLiteral("SELECT MIN(SFZ) FROM XS_JBXX WHERE XXDM <> ? AND SFZ <> ''"), {kSchool}).toString();
    const QString outsideClasses = gateway->Db()
                                       .Scalar(QStringLiteral("SELECT MIN(SFZ) FROM XS_JBXX WHERE XXDM = ? AND BJBH NOT IN (?, ?) AND SFZ <> ''"),
                                               {kSchool, kClass, QStringLiteral("20241102")})
                                       .toString();
    ASSERT_FALSE(outsideClasses.isEmpty());
    // Item 0 takes every row, and the test on ITEM is then not evaluated, so the answer of a
    // single op can be read without that column. In a group's answer the items count from 1.
    const auto rows = [](const QByteArray& packet, int item) {
        TClientDataSet answer;
        answer.SetData(packet);
        QStringList found;
        for (answer.First(); !answer.Eof(); answer.Next()) {
            if (item == 0 || answer.FieldByName(QStringLiteral("ITEM"))->AsInteger() == item)
                found << QStringList{FieldText(answer, "XH"), FieldText(answer, "NJM"), FieldText(answer, "XM"), FieldText(answer, "BJBH")}
                             .join(QLatin1Char('|'));
        }
        return found;
    };
    // The stems mix found and unfound ones: a number in lower case, a name with a leading blank,
    // another class, another school, an unknown one, and the first number given twice. A repeated
    // stem must be answered under each of its places.
    const struct {
        int Single;
        int Group;
        TXsJbxxPicInForm::TNaming Naming;
        QStringList Stems;
    } cases[] = {
        {j::BySfzStem, j::BySfzStems, TXsJbxxPicInForm::nmSFZ,
         {own[0][1].toString(), own[1][1].toString().toLower(), neighbour[0][1].toString(), otherSchool, outsideClasses,
          QStringLiteral("000000"), own[0][1].toString()}},
        {j::ByNameStem, j::ByNameStems, TXsJbxxPicInForm::nmXM,
         {own[2][2].toString(), QStringLiteral(" ") + own[5][2].toString(), neighbour[1][2].toString(), QStringLiteral("无此人")}},
    };
    for (const auto& c : cases) {
        // Four empty strings, one for each way of naming. The value of Naming is the index of the
        // one that is filled, so it must stay below 4.
        QStringList all(4);
        all[c.Naming] = c.Stems.join(QLatin1Char(j::kItemSeparator));
        const QByteArray group = OpenPhotoProc(c.Group, QString(), kSchool, QString(), QString(), all);
        int answered = 0;
        for (int i = 0; i < c.Stems.size(); ++i) {
            QStringList one(4);
            one[c.Naming] = c.Stems[i];
            const QStringList single = rows(OpenPhotoProc(c.Single, QString(), kSchool, QString(), QString(), one), 0);
            EXPECT_EQ(rows(group, i + 1), single) << c.Stems[i].toStdString();
            answered += int(single.size());
        }
        // Taken over all items, the group must have as many rows as the single answers together. A
        // row with an ITEM outside the list would escape the comparisons above but not this one.
        EXPECT_EQ(rows(group, 0).size(), answered) << "no row outside the items";
        // Two empty answers are equal as well, so at least two rows must have been found for the
        // comparisons to mean anything.
        EXPECT_GE(answered, 2);
    }

    // The stored rows: as op 21 has them without the picture; a student outside the caller's
    // scope refuses the whole call as op 21 refuses him.
    const QString without = own[3][0].toString();
    // His photo row is removed so that three students are asked for and two rows come back: a
    // student without a photo is left out and is no error.
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {without});
    TClientDataSet stored;
    stored.SetData(OpenPhotoProc(j::PhotoRows, QStringList{own[0][0].toString(), without, own[1][0].toString()}.join(j::kItemSeparator), kSchool));
    ASSERT_EQ(stored.RecordCount(), 2);
    for (const QString& xh : {own[0][0].toString(), own[1][0].toString()}) {
        TClientDataSet single;
        single.SetData(OpenPhotoProc(j::Photo, xh, kSchool));
        ASSERT_TRUE(stored.Locate(QStringLiteral("XH"), xh));
        for (const QString& field : {QStringLiteral("NJM"), QStringLiteral("BS"), QStringLiteral("LRR"), QStringLiteral("LRRQ"),
                                     QStringLiteral("GUID_ID")})
            EXPECT_EQ(stored.FieldByName(field)->AsString(), single.FieldByName(field)->AsString()) << field.toStdString();
        EXPECT_FALSE(single.FieldByName(QStringLiteral("ZP"))->AsBytes().isEmpty());
        EXPECT_TRUE(stored.FieldByName(QStringLiteral("ZP"))->IsNull());
    }
    const QString foreign =
        gateway->Db().Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE SFZ = ?"), {outsideClasses}).toString();
    // Stays empty unless the single op throws, so the assert below proves the refusal. The text is
    // then the measure for the group call, which must refuse with the same message although its
    // first student is allowed.
    QString refusedAlone;
    try {
        OpenPhotoProc(j::Photo, foreign, kSchool);
    } catch (const AppError& e) {
        refusedAlone = e.message();
    }
    ASSERT_FALSE(refusedAlone.isEmpty());
    try {
        OpenPhotoProc(j::PhotoRows, own[0][0].toString() + QLatin1Char(j::kItemSeparator) + foreign, kSchool);
        ADD_FAILURE() << "a student outside the classes was answered";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), refusedAlone);
    }
}

// More files than go in one group: every file is decided as file after file would, listed in the
// files' order; a damaged photo is refused alone and the others of its group are stored; a
// student named twice (his number's two spellings) keeps the later file's photo.
TEST_F(Photos, AFolderOfSeveralGroupsImportsAndListsAsFileAfterFile)
{
    const QList<QVariantList> own = ClassStudents();
    ASSERT_GE(own.size(), 24);
    // BS of the student's photo row. It is "0" before the run and must be "2" after it, so the
    // starting value is asserted first.
    const auto flag = [this](const QVariant& xh) {
        return gateway->Db().Scalar(QStringLiteral("SELECT BS FROM XS_JBXX_ZP WHERE XH = ?"), {xh}).toString();
    };
    ASSERT_EQ(flag(own[0][0]), QStringLiteral("0"));
    const QString otherSchool =
        gateway->Db().Scalar(QStringLiteral("SELECT MIN(SFZ) FROM XS_JBXX WHERE XXDM <> ? AND SFZ <> ''"), {kSchool}).toString();
    // Seven colours in turn give neighbouring students different photos, so a photo stored for the
    // next student would be noticed. A colour returns only after seven places.
    const QList<Qt::GlobalColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan, Qt::magenta, Qt::gray};
    QMap<QString, QByteArray> stored;   // student -> the photo he must have
    // This local hides the fixture's list of the same name within the test.
    QMap<QString, QString> failures;    // file -> reason
    int index = 0;
    QString twice;                       // a student with the check letter X
    for (const QVariantList& s : own) {
        if (index >= 24)
            break;
        const QString sfz = s[1].toString();
        const QByteArray photo = Jpeg(300, 420, colours[index % colours.size()]);
        // Half a file has a readable size but is damaged. The two positions lie far apart among
        // the 24 photos, and the photos around them must be stored all the same.
        if (index == 3 || index == 20) {
            const QByteArray cut = photo.left(photo.size() / 2);
            Write(folder.filePath(sfz + QStringLiteral(".jpg")), cut);
            failures.insert(sfz + QStringLiteral(".jpg"), U("照片已损坏或不完整"));
        } else {
            Write(folder.filePath(sfz + QStringLiteral(".jpg")), photo);
            stored.insert(s[0].toString(), photo);
        }
        // The first undamaged student whose number ends in X gets a second file with a small x.
        // The insert replaces his expected photo, so the later file must win. The two names differ
        // only in case, so the folder has to lie on a file system that tells them apart.
        if (twice.isEmpty() && sfz.endsWith(QLatin1Char('X')) && index != 3 && index != 20) {
            twice = s[0].toString();
            const QByteArray later = Jpeg(300, 420, Qt::darkRed);
            Write(folder.filePath(sfz.toLower() + QStringLiteral(".jpg")), later);
            stored.insert(twice, later);
        }
        ++index;
    }
    ASSERT_FALSE(twice.isEmpty());
    for (int i = 0; i < 9; ++i) { // first in the folder's order, so that a group ends among the photos
        Write(folder.filePath(QStringLiteral("0-%1.txt").arg(i)), "text");
        failures.insert(QStringLiteral("0-%1.txt").arg(i), U("导入的照片必须是JPG或JPGE文件"));
    }
    Write(folder.filePath(otherSchool + QStringLiteral(".jpg")), Jpeg(300, 420));
    failures.insert(otherSchool + QStringLiteral(".jpg"), U("数据库中找不到相应的学生"));

    auto form = ImportDialog();
    answers = {QMessageBox::Yes};
    form->bbtnOkClick();
    // 24 photos less 2 damaged plus the second spelling makes 23. The count is of files, not
    // students: only 22 students receive a photo.
    EXPECT_EQ(form->ImportedCount, 24 - 2 + 1);
    QStringList listed;
    QStringList expected; // the folder's order
    // The order is taken from the form's own file list, so the failure list is held to the order
    // in which the dialog sees the files and not to one worked out here.
    for (const QFileInfo& file : form->PhotoFiles()) {
        if (failures.contains(file.fileName()))
            expected << file.fileName();
    }
    int number = 0;
    for (form->cdsError.First(); !form->cdsError.Eof(); form->cdsError.Next()) {
        EXPECT_EQ(form->cdsError.FieldByName(QStringLiteral("ERRORNO"))->AsInteger(), ++number);
        const QString file = form->cdsError.FieldByName(QStringLiteral("FILENAME"))->AsString();
        listed << file;
        EXPECT_EQ(form->cdsError.FieldByName(QStringLiteral("YY"))->AsString(), failures.value(file)) << file.toStdString();
    }
    // Besides the order, this shows that none of the 12 failures is missing or listed twice, which
    // the loop above cannot tell.
    EXPECT_EQ(listed, expected);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        EXPECT_EQ(StoredPhoto(it.key()), it.value()) << it.key().toStdString();
    // A row never sent before is marked changed, as a single save marks it.
    EXPECT_EQ(flag(own[0][0]), QStringLiteral("2"));
}

// With the setting on, 299 by 420 is accepted, though the import refuses it otherwise. The upper
// limit does not move: 301 by 420 is still too large.
TEST_F(Photos, TheSizeSettingLetsSmallerPhotosIn)
{
    gateway->Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES ('SF_IMPORT_PHOTO_SIZE_BAD', ?)"),
                       {U("是")});
    const QList<QVariantList> own = ClassStudents();
    Write(folder.filePath(own[0][1].toString() + QStringLiteral(".jpg")), Jpeg(299, 420));
    Write(folder.filePath(own[1][1].toString() + QStringLiteral(".jpg")), Jpeg(301, 420));
    auto form = ImportDialog();
    answers = {QMessageBox::Yes};
    form->bbtnOkClick();
    EXPECT_EQ(form->ImportedCount, 1);
    EXPECT_EQ(Failures(*form).value(own[1][1].toString() + QStringLiteral(".jpg")), U("照片尺寸过大"));
}

TEST_F(Photos, TheWallShowsEightCellsARowWithCounts)
{
    const QList<QVariantList> students = ClassStudents();
    // Panel 8 is the first cell of the second row, so its position can be checked only with more
    // than eight students.
    ASSERT_GT(students.size(), 8);
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {students[2][0]});
    TXsJbxxPicViewForm wall(kSchool, kClass);
    wall.BuildWall();
    ASSERT_EQ(wall.Panels.size(), students.size());
    // One photo row was deleted above. The student keeps his cell, so the panels match the class
    // while the photo count is one less.
    EXPECT_EQ(wall.PhotoCount, students.size() - 1);
    EXPECT_EQ(wall.lblPhotoCount->text(), QString::number(students.size() - 1));
    EXPECT_TRUE(wall.lblTotal->text().startsWith(QString::number(students.size()) + U("(男")));
    EXPECT_EQ(wall.Panels[0]->geometry(), QRect(8, 8, 90, 126));
    // Each cell: sky blue, a raised outer bevel and a lowered inner one holding the photo.
    EXPECT_EQ(wall.Panels[0]->frameShadow(), QFrame::Raised);
    EXPECT_EQ(wall.Panels[0]->palette().color(QPalette::Window), QColor(0xA6, 0xCA, 0xF0));
    auto* inner = wall.Panels[0]->findChild<QFrame*>(QStringLiteral("InnerBevel"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(wall.Pictures[0]->parentWidget(), inner);
    // A cell is 90 wide with a gap of 8, so columns are 98 apart and the eighth starts at 8 + 7 *
    // 98 = 694.
    EXPECT_EQ(wall.Panels[7]->geometry().left(), 8 + 7 * 98);
    // QRect's bottom() is the last line inside the rectangle, hence the 1 before the gap of 8. The
    // second row is placed below the first row's label, not below its panel.
    EXPECT_EQ(wall.Panels[8]->geometry().topLeft(), QPoint(8, wall.Labels[0]->geometry().bottom() + 1 + 8));
    EXPECT_EQ(wall.Labels[0]->geometry().top(), 8 + 126 + 8);
    EXPECT_TRUE(wall.Labels[0]->text().endsWith(QLatin1Char('-') + students[0][2].toString()));
}

TEST_F(Photos, ExportNamesStayInsideTheChosenFolderAndTheRunKeepsTheDialogOpen)
{
    const QString out = folder.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // Leading dots and blanks are dropped, and characters that separate paths or are reserved in
    // file names become underscores. So "../逃出" loses its dots and turns the slash into "_逃出", and
    // ".." with nothing left becomes "_".
    const struct {
        const char* Name;
        const char* File; // inside out
    } names[] = {
        {"张三", "张三.jpg"},
        {"../逃出", "_逃出.jpg"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j.jpg"},
        {"..", "_.jpg"},
        {"  . hidden", "hidden.jpg"},
    };
    for (const auto& n : names)
        EXPECT_EQ(TXsJbxxPicOutForm::PhotoFilePath(out, U(n.Name)), QDir(out).absoluteFilePath(U(n.File))) << n.Name;

    // A whole class by name, one student's name pointing out of the folder.
    const QList<QVariantList> students = ClassStudents();
    // Only the leading dots go: "../../出界" becomes "_.._出界", where the inner dots are harmless
    // once both slashes are underscores. The file of that name is looked for in out after the run.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_JBXX SET XM = '../../出界' WHERE XH = ?"), {students[0][0]});
    TXsJbxxPicOutForm form;
    // Set before the schools are loaded, since the student list of the class must already be open
    // when LoadSchools returns.
    form.ClassToSelect = U("一年级(1)班");
    form.LoadSchools(kSchool, kSchoolName);
    ASSERT_TRUE(form.cdsStudent.Active());
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest& r) {
        EXPECT_TRUE(r.Folder);
        return out;
    });
    answers = {QMessageBox::Yes, QMessageBox::Ok};
    // The window's close box pressed while the progress window shows: the dialog stays.
    CreateProgressForms();
    // An ASSERT returns from the test at once, so the guard frees the progress windows on every
    // way out.
    const auto freeProgress = qScopeGuard([] { FreeProgressForms(); });
    form.show();
    // The close event is posted, not sent, so it arrives when events are next processed, while the
    // export is under way. Qt deletes a posted event itself, which is why it is created with new.
    const QMetaObject::Connection closing =
        QObject::connect(&ProgressSignals(), &TProgressSignals::Shown, &form, [&form] { QCoreApplication::postEvent(&form, new QCloseEvent); });
    form.actExportExecute();
    QObject::disconnect(closing);
    UiSeams::SetFileDialogHook({});
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(messages.last().startsWith(U("已成功导出")));
    EXPECT_TRUE(QFile::exists(QDir(out).filePath(U("_.._出界.jpg"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(U("出界.jpg"))));
    // The class is read again because one name was changed above. Students of the same name share
    // one file, so the files are counted against distinct names and not against students.
    QSet<QString> distinct; // a later namesake replaces the earlier file
    for (const QVariantList& s : ClassStudents())
        distinct.insert(s[2].toString());
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), distinct.size());
}

} // namespace

} // namespace photo_tests
