// The grid's and the report output's seams reach the client's own: one helper answers them all.
#include "core/forms/tests/SeamAnswers.h"

#include "platform/dataset/AppError.h"
#include "core/forms/ClientUi.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/PictureDialog.h"
#include "core/forms/UiSeams.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"

#include <QLabel>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace seams_tests {

TEST(PlatformSeams, GridAndReportQuestionsFilesAndModalsGoThroughTheClientsSeams)
{
    TSeamAnswers seams;
    seams.Answers = {QMessageBox::No, QMessageBox::Yes};
    EXPECT_FALSE(TGridUi::Current().AskYesNo(nullptr, QStringLiteral("标题"), QStringLiteral("覆盖吗?")));
    EXPECT_TRUE(TReportUi::Current().WarningYesNo(nullptr, QStringLiteral("打印吗?")));
    TGridUi::Current().Message(nullptr, TGridMsgKind::Warning, QStringLiteral("标题"), QStringLiteral("导出完成"));
    TReportUi::Current().Information(nullptr, QStringLiteral("没有数据"));
    EXPECT_EQ(seams.Messages, (QStringList{QStringLiteral("覆盖吗?"), QStringLiteral("打印吗?"),
                                           QStringLiteral("导出完成"), QStringLiteral("没有数据")}));
    EXPECT_EQ(seams.Captions.value(0), QStringLiteral("标题"));

    // A name typed without extension gets the writer's suffix; a cancelled dialog stays empty.
    seams.Files = {QStringLiteral("/tmp/out"), QStringLiteral("/tmp/out.xlsx"), QStringLiteral("/tmp/in.fr3")};
    const QString filter = QStringLiteral("*.csv (*.csv)");
    EXPECT_EQ(TGridUi::Current().SaveFileName(nullptr, QStringLiteral("导出"), filter, QStringLiteral("csv"), QString()),
              QStringLiteral("/tmp/out.csv"));
    EXPECT_EQ(TReportUi::Current().SaveFileName(nullptr, QStringLiteral("另存"), filter, QString()),
              QStringLiteral("/tmp/out.xlsx"));
    EXPECT_EQ(TReportUi::Current().OpenFileName(nullptr, QStringLiteral("打开"), filter), QStringLiteral("/tmp/in.fr3"));
    EXPECT_EQ(TGridUi::Current().SaveFileName(nullptr, QStringLiteral("导出"), filter, QStringLiteral("csv"), QString()),
              QString());
    ASSERT_EQ(seams.FileRequests.size(), 4);
    EXPECT_TRUE(seams.FileRequests[0].Save);
    EXPECT_FALSE(seams.FileRequests[2].Save);
    EXPECT_EQ(seams.FileRequests[0].Filter, filter);

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("页面设置"));
    seams.OnModal = [](QDialog&) { return int(QDialog::Accepted); };
    EXPECT_EQ(TGridUi::Current().RunModal(dialog), QDialog::Accepted);
    EXPECT_EQ(TReportUi::Current().RunModal(dialog), QDialog::Accepted);
    EXPECT_EQ(seams.ModalTitles, (QStringList{QStringLiteral("页面设置"), QStringLiteral("页面设置")}));
}

TEST(PlatformSeams, FailuresAtTheGridsAndReportsEdgeReachTheCentralHandler)
{
    TSeamAnswers seams;
    GridGuard(nullptr, [] { throw AppError(QStringLiteral("导出失败")); });
    ReportGuard(nullptr, [] { throw AppError(QStringLiteral("模板错误")); });
    GridGuard(nullptr, [] { throw SilentAbort(); });
    EXPECT_EQ(seams.Errors,
              (QStringList{QStringLiteral("导出失败"), QStringLiteral("模板错误"), QStringLiteral("<silent>")}));
    // Nothing reached a message box of the platform's own.
    EXPECT_TRUE(seams.Messages.isEmpty());
}

TEST(PlatformSeams, TheGridsProgressIsTheSharedProgressWindow)
{
    TSeamAnswers seams;
    CreateProgressForms();
    const TGridUi& ui = TGridUi::Current();
    ui.ProgressStart(QStringLiteral("正在导出数据"), 10);
    EXPECT_FALSE(ui.ProgressStep(5));
    EXPECT_TRUE(ProgressForm->isVisible());
    EXPECT_EQ(ProgressForm->lblHint->text(), QStringLiteral("正在导出数据...50%"));
    ProgressForm->bbtnCancel2Click();
    EXPECT_TRUE(ui.ProgressStep(6)); // "终止" was pressed
    ui.ProgressHide();
    EXPECT_FALSE(ProgressForm->isVisible());
    FreeProgressForms();
}

TEST(PlatformSeams, TheFileDialogsListShowsWholeDatesInTheSystemsForm)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("成绩.xlsx")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QFileDialog dialog(nullptr, QStringLiteral("打开"), folder.path());
    UiSeams::PrepareFileDialog(dialog);
    dialog.show();
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    QTRY_COMPARE(list->model()->rowCount(list->rootIndex()), 1);
    const QModelIndex date = list->model()->index(0, 3, list->rootIndex());
    const QString text = date.data().toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}$")).match(text).hasMatch()) << text.toStdString();
    QTRY_VERIFY(list->header()->sectionSize(3) >= list->fontMetrics().horizontalAdvance(text));
}

// A picture's open dialog shows the picture under the cursor beside its list, read by the
// caller's reader; a file the reader refuses, or a folder, shows nothing.
TEST(PlatformSeams, APictureDialogPreviewsTheFileUnderTheCursor)
{
    QTemporaryDir folder;
    QImage red(40, 60, QImage::Format_RGB888);
    red.fill(Qt::red);
    const QString picture = folder.filePath(QStringLiteral("照片.bmp"));
    ASSERT_TRUE(red.save(picture, "BMP"));
    const QString text = folder.filePath(QStringLiteral("说明.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QStringList read;
    QFileDialog dialog(nullptr, QStringLiteral("打开照片文件"), folder.path());
    UiSeams::PrepareFileDialog(dialog);
    UiSeams::AddPicturePreview(dialog, [&read](const QString& f) {
        read << QFileInfo(f).fileName();
        return f.endsWith(QLatin1String(".bmp")) ? QImage(f) : QImage();
    });
    auto* preview = dialog.findChild<QLabel*>(QStringLiteral("lblPreview"));
    ASSERT_NE(preview, nullptr);
    const struct {
        QString File;
        bool Shown;
    } cases[] = {{picture, true}, {text, false}, {picture, true}, {folder.path(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        emit dialog.currentChanged(c.File);
        EXPECT_EQ(!preview->pixmap().isNull(), c.Shown);
    }
    EXPECT_EQ(read, (QStringList{QStringLiteral("照片.bmp"), QStringLiteral("说明.txt"), QStringLiteral("照片.bmp")}));
    // Scaled into its box, the picture's shape kept.
    dialog.show();
    emit dialog.currentChanged(picture);
    EXPECT_LE(preview->pixmap().height(), preview->height());
    EXPECT_EQ(preview->pixmap().width() * 60, preview->pixmap().height() * 40);
    // Beside the list, to its right.
    const QWidget* list = dialog.findChild<QWidget*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    EXPECT_GE(preview->mapTo(&dialog, QPoint(0, 0)).x(), list->mapTo(&dialog, QPoint(list->width(), 0)).x());
}

// A bare file name started the dialog in the program's folder; it starts where the user last was.
TEST(PlatformSeams, AFileDialogStartsInTheLastFolderChosen)
{
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("导入结果.xlsx"));
    QStringList starts;
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest& r) {
        starts << r.Directory;
        return chosen;
    });
    UiSeams::GetSaveFileName(nullptr, QStringLiteral("导出"), QStringLiteral("a.xlsx"));
    UiSeams::GetSaveFileName(nullptr, QStringLiteral("保存"), QStringLiteral("张三.tqp"));
    UiSeams::GetOpenFileName(nullptr, QStringLiteral("打开"));
    UiSeams::GetOpenFileName(nullptr, QStringLiteral("打开"), QStringLiteral("/srv/x.xlsx"));
    UiSeams::GetSaveFileName(nullptr, QStringLiteral("导出"), QStringLiteral("学生情况统计(截至2026/12/16日为止)"));
    UiSeams::SetFileDialogHook({});
    ASSERT_EQ(starts.size(), 5);
    EXPECT_TRUE(QFileInfo(starts[0]).isAbsolute()) << starts[0].toStdString(); // documents or the last folder
    EXPECT_EQ(starts[1], QDir(folder.path()).filePath(QStringLiteral("张三.tqp")));
    EXPECT_EQ(starts[2], QDir(folder.path()).absolutePath());
    EXPECT_EQ(starts[3], QStringLiteral("/srv/x.xlsx"));
    // A title with dates proposes one name in the last folder, not folders named by the date.
    EXPECT_EQ(starts[4], QDir(folder.path()).filePath(QStringLiteral("学生情况统计(截至2026-12-16日为止)")));
}

// The fingerprint reads as the server and the run script print it: one format to compare.
TEST(PlatformSeams, TheCertificateQuestionShowsTheFingerprintAsTheServerPrintsIt)
{
    const QString fingerprint = QStringLiteral("4b581c2d") + QString(56, QLatin1Char('a'));
    const QString text = CertificateQuestionText(QStringLiteral("127.0.0.1"), fingerprint);
    EXPECT_TRUE(text.contains(fingerprint.left(32) + QLatin1Char('\n') + fingerprint.mid(32))) << text.toStdString();
    // Each says where the copy to compare with is; another server's is not the county's to give.
    EXPECT_TRUE(text.contains(QStringLiteral("教育局管理员"))) << text.toStdString();
    const QString upper = CertificateQuestionText(QStringLiteral("10.0.0.9"), fingerprint, false);
    EXPECT_FALSE(upper.contains(QStringLiteral("请与教育局管理员核对"))) << upper.toStdString();
    for (const QString& t : {text, upper})
        EXPECT_TRUE(t.contains(QStringLiteral("“fingerprint:”"))) << t.toStdString();
}

// Signed in, the question tells the county's own server, another county's record server (named,
// its fingerprint from that county's bureau) and an upper exam server apart.
TEST(PlatformSeams, TheCertificateQuestionSaysWhoseServerItIs)
{
    const TSysInfo kept = SysInfo;
    SysInfo.UserId = QStringLiteral("u1");
    SysInfo.ServerIP = QStringLiteral("127.0.0.1");
    TRemoteServerDataModule module;
    module.NoteRemoteCounty(QStringLiteral("127.0.0.2"), QStringLiteral("470103"), QStringLiteral("南湖区"));
    module.NoteRemoteCounty(QStringLiteral("127.0.0.3"), QStringLiteral("470100"), QStringLiteral("上级服务器"), false);
    const QString fingerprint(64, QLatin1Char('b'));
    const QString own = CertificateQuestionFor(module, QStringLiteral("127.0.0.1"), fingerprint);
    const QString county = CertificateQuestionFor(module, QStringLiteral("127.0.0.2"), fingerprint);
    const QString upper = CertificateQuestionFor(module, QStringLiteral("127.0.0.3"), fingerprint);
    SysInfo = kept;
    EXPECT_TRUE(own.contains(QStringLiteral("请与教育局管理员核对"))) << own.toStdString();
    EXPECT_FALSE(own.contains(QStringLiteral("不是本县"))) << own.toStdString();
    EXPECT_TRUE(county.contains(QStringLiteral("这是外地教育局(南湖区)的学籍服务器，不是本县的服务器"))) << county.toStdString();
    EXPECT_TRUE(county.contains(QStringLiteral("请向南湖区教育局的学籍管理员索取"))) << county.toStdString();
    EXPECT_FALSE(county.contains(QStringLiteral("会考"))) << county.toStdString();
    EXPECT_TRUE(upper.contains(QStringLiteral("上级会考服务器"))) << upper.toStdString();
}

} // namespace seams_tests
