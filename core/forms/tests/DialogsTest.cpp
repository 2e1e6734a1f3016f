/*
 * Runs the client's small windows and their helpers under GoogleTest: the rejected-row dialog, the
 * progress windows, message boxes, the dialog base, the exception handler, the login help and the
 * about box. Tests on the FormsTest fixture read a dialog inside the onModal callback and find
 * shown texts in messages, so no user has to answer. The MessageBoxes tests mostly open real
 * windows and answer them from a zero timer that fires inside the modal loop. The progress
 * windows, SysInfo, the hooks and the client settings are global, so a test that creates or sets
 * one has to put it back before the next test runs.
 */
#include "core/forms/CcAbout.h"
#include "core/StdGlbal.h"
#include "core/forms/DialogFrm.h"
#include "core/forms/FormMessages.h"
#include "core/forms/tests/FormsFixture.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/ShowHelpFrm.h"
#include "core/forms/ShowUpdateErrorUnit.h"
#include "core/widgets/TitleWidth.h"
#include "platform/dataset/AppError.h"

#include <QApplication>
#include <QUrl>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QFile>
#include <QDir>
#include <QDesktopServices>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QComboBox>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryFile>
#include <QWindow>

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace dialogs_tests {

// ---- reconcile dialog

TEST_F(FormsTest, ReconcileDialogTextsAndAlwaysSkips)
{
    // Each row gives an error code, the client's own text for it and the advice shown beside it.
    // Only 3631 has advice here; 1 and 0 must leave that memo empty.
    const struct {
        int code;
        const char* text;
        const char* remedy;
    } cases[] = {
        {3631, "表或视图中不能插入重复值。", "请重试或重新打开窗口."},
        {1, "记录没有找到或被其它用户更改了.", ""},
        {0, "数据更新未知错误。", ""},
    };
    for (const auto& c : cases) {
        QString info, howDo, code;
        onModal = [&](QDialog& d) {
            auto& form = static_cast<TShowUpdateErrorForm&>(d);
            info = form.MemoErrorInfo->toPlainText();
            howDo = form.MemoHowDo->toPlainText();
            code = form.LabelErrorCode->text();
            form.ComboBoxAction->setCurrentIndex(2); // whatever is chosen, the hidden box decides nothing
            // Run again after the choice was changed, so the result is checked with index 2
            // selected and the show handler done; the answer must still be raSkip.
            form.FormShow();
            return int(QDialog::Accepted);
        };
        EXPECT_EQ(ShowReconcileError(c.code, QStringLiteral("服务器的话")), raSkip);
        EXPECT_EQ(code, QString::number(c.code));
        EXPECT_EQ(info, QStringLiteral("出错信息：\n\u30001.%1\n\u30002.服务器的话\n").arg(QString::fromUtf8(c.text)));
        EXPECT_EQ(howDo, QString::fromUtf8(c.remedy));
    }
}

TEST_F(FormsTest, SaveShowsTheDialogOncePerRejectedRowAndEndsSilently)
{
    InstallReconcileDialog(*RemoteServerDataModule);
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("XH"), ftString, 10);
    ds.CreateDataSet();
    for (const char* xh : {"1", "2", "3"}) {
        ds.Append();
        ds.FieldByName(QStringLiteral("XH"))->SetAsString(QString::fromLatin1(xh));
        ds.Post();
    }
    // Plays the server: it decodes the delta the client sent and answers row by row. The outcome
    // carries the row's own ChangeId, which ties it to the change it belongs to.
    gateway->SaveAnswer = [](const QByteArray& delta) {
        const TDeltaPacket packet = DecodeDelta(delta);
        TApplyAnswer answer;
        for (int i = 0; i < packet.Rows.size(); ++i) {
            TRowOutcome row;
            row.ChangeId = packet.Rows[i].ChangeId;
            // Only the first row succeeds, so of three rows two are refused with 3631.
            row.Applied = i == 0;
            if (!row.Applied) {
                row.ErrorCode = 3631;
                row.Message = QStringLiteral("重复");
            }
            answer.Rows.append(row);
        }
        return EncodeApplyAnswer(answer);
    };
    int shown = 0;
    onModal = [&](QDialog& d) {
        // The cast gives null for any other dialog, so the comparison adds 1 for a reconcile
        // dialog and 0 otherwise.
        shown += qobject_cast<TShowUpdateErrorForm*>(&d) != nullptr;
        return int(QDialog::Accepted);
    };
    SysInfo.ServerIP = QStringLiteral("127.0.0.1");
    EXPECT_THROW(RemoteServerDataModule->SaveClientData(QStringLiteral("XS_JBXX"), ds, QStringLiteral("2"), false,
                                                        QString()),
                 SilentAbort);
    EXPECT_EQ(shown, 2);
    // The accepted row leaves the change log and the refused ones stay in it: 3 - 1 = 2, so the
    // user's input is not lost.
    EXPECT_EQ(ds.ChangeCount(), 2);
    EXPECT_TRUE(messages.isEmpty());
}

// ---- progress windows

TEST_F(FormsTest, ProgressFormStepsAndStop)
{
    CreateProgressForms();
    TProgressForm& p = *ProgressForm;
    // A maximum of 0 becomes 100 on the one-bar window. The two-bar window further down keeps its
    // 0, which Qt draws as a busy bar without a percentage.
    p.ProgressStart(0, true);
    EXPECT_EQ(p.ProgressBar->maximum(), 100);
    p.ProgressStart(200, true);
    EXPECT_FALSE(p.isVisible()); // a start does not show the window
    // A step returns whether the user has cancelled. 50 of 200 gives the 25% that is added to the
    // hint.
    EXPECT_FALSE(p.ProgressStep(50, QStringLiteral("正在读取数据")));
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.lblHint->text(), QStringLiteral("正在读取数据...25%"));
    // A position of -1 changes only the text: the bar stays at 50, so the percentage is still 25%.
    EXPECT_FALSE(p.ProgressStep(-1, QStringLiteral("正在读取标题")));
    EXPECT_EQ(p.ProgressBar->value(), 50);
    EXPECT_EQ(p.lblHint->text(), QStringLiteral("正在读取标题...25%"));

    // Cancel hides the window and is remembered: every later step reports true, not just the next
    // one, so a loop that misses one answer still learns of it. Only a new ProgressStart clears
    // it.
    p.bbtnCancel->click();
    EXPECT_FALSE(p.isVisible());
    EXPECT_TRUE(p.ProgressStep(60, QStringLiteral("x")));
    EXPECT_TRUE(p.ProgressStep(70, QStringLiteral("x")));
    p.ProgressStart(10, true);
    EXPECT_FALSE(p.ProgressStep(1, QStringLiteral("x")));
    p.ProgressHide();

    TProgress2Form& p2 = *Progress2Form;
    p2.ProgressStart(0, false);
    EXPECT_EQ(p2.ProgressBar->maximum(), 0);
    p2.SetMax2(8);
    p2.SetBarCaptions(QStringLiteral("学校"), QStringLiteral("课程"));
    // The two-bar step takes one position for each bar; here the second bar moves to 3 of 8 while
    // the first gets -1.
    EXPECT_FALSE(p2.ProgressStep(-1, 3, QStringLiteral("正在评分")));
    EXPECT_EQ(p2.ProgressBar2->value(), 3);
    EXPECT_EQ(p2.lblHint->text(), QStringLiteral("正在评分"));
    EXPECT_EQ(p2.lblbar2->text(), QStringLiteral("课程"));
    p2.ProgressHide();
    FreeProgressForms();
}

// The lock comes with the window's first step and goes when it hides. It must remember which
// windows it disabled itself, or hiding would enable one that was disabled before.
TEST_F(FormsTest, OtherWindowsTakeNoInputWhileAProgressWindowShows)
{
    CreateProgressForms();
    QWidget page;
    QWidget alreadyDisabled;
    // Disabled before the run starts, so it tells a restored state from a blanket enabling of all
    // windows.
    alreadyDisabled.setEnabled(false);
    page.show();
    alreadyDisabled.show();
    ProgressForm->ProgressStart(10, true);
    ProgressForm->ProgressStep(1, QStringLiteral("x"));
    EXPECT_FALSE(page.isEnabled());
    EXPECT_TRUE(ProgressForm->bbtnCancel->isEnabled());
    ProgressForm->ProgressHide();
    EXPECT_TRUE(page.isEnabled());
    EXPECT_FALSE(alreadyDisabled.isEnabled()); // left as it was
    FreeProgressForms();
}

// A run's window hides however the run ends, before the run's clean-up, which thus finds the page
// idle; a clean-up that fails is reported, not thrown out of the run's end.
TEST_F(FormsTest, AProgressRunHidesOnEveryPathBeforeItsCleanUp)
{
    CreateProgressForms();
    // Starts as true, the wrong answer, so a clean-up that never runs fails the test as surely as
    // one that runs too early.
    bool shownAtCleanUp = true;
    const auto failingRun = [&] {
        // The run is a local object: when the exception below leaves the lambda, its destructor
        // hides the window and then calls the clean-up.
        TProgressRun run(10, true, [&] { shownAtCleanUp = ProgressForm->isVisible(); });
        EXPECT_FALSE(run.Step(1, QStringLiteral("正在读取")));
        EXPECT_TRUE(ProgressForm->isVisible());
        throw AppError(QStringLiteral("读取失败"));
    };
    EXPECT_THROW(failingRun(), AppError);
    EXPECT_FALSE(ProgressForm->isVisible());
    EXPECT_FALSE(shownAtCleanUp);

    // A loop within a loop runs on the two-bar window, which goes the same way.
    shownAtCleanUp = true;
    const auto failingTwoBarRun = [&] {
        // The first bar counts to 4 and the second to 3, with a caption for each. The step to 2
        // and 3 therefore fills the second bar.
        TProgressRun run(4, TProgressRun::TwoBars{3, QStringLiteral("学校"), QStringLiteral("进度")}, false,
                         [&] { shownAtCleanUp = Progress2Form->isVisible(); });
        EXPECT_FALSE(run.Step(2, 3, QStringLiteral("正在升级")));
        EXPECT_TRUE(Progress2Form->isVisible());
        EXPECT_FALSE(ProgressForm->isVisible());
        EXPECT_EQ(Progress2Form->ProgressBar->maximum(), 4);
        EXPECT_EQ(Progress2Form->ProgressBar2->maximum(), 3);
        EXPECT_EQ(Progress2Form->ProgressBar2->value(), 3);
        EXPECT_EQ(Progress2Form->lblbar1->text(), QStringLiteral("学校"));
        throw AppError(QStringLiteral("升级失败"));
    };
    EXPECT_THROW(failingTwoBarRun(), AppError);
    EXPECT_FALSE(Progress2Form->isVisible());
    EXPECT_FALSE(shownAtCleanUp);

    // From here failures go to the central handler, which needs a signed-in user to show them. The
    // hook is taken out again at the end of the test.
    UiSeams::InstallCentralHandler();
    SysInfo.UserId = QStringLiteral("U1"); // signed in: failures are shown
    messages.clear();
    {
        // This clean-up throws while the run is being destroyed. Destructors are noexcept by
        // default, so an exception that got out would end the whole program; it has to be caught
        // and reported there.
        TProgressRun run(1, false, [] { throw AppError(QStringLiteral("恢复失败")); });
        run.Step(1, QStringLiteral("x"));
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(ProgressForm->isVisible());
    EXPECT_EQ(messages, QStringList{QStringLiteral("恢复失败")});
    CcUi::SetExceptionHook({});
    FreeProgressForms();
}

// A stay-on-top progress window would cover the box: the client would look hung.
TEST_F(FormsTest, AProgressWindowHidesBeforeAMessageOrADialogShows)
{
    CreateProgressForms();
    QStringList shownWith;
    // Notes one digit for each window, the one-bar window first: "10" would mean that it was still
    // visible when the box opened, "00" that both were hidden.
    const auto progressState = [&shownWith] {
        shownWith << QStringLiteral("%1%2").arg(ProgressForm->isVisible()).arg(Progress2Form->isVisible());
    };
    CcUi::SetMessageHook([&](const CcUi::TMessageRequest&) {
        progressState();
        return QMessageBox::Ok;
    });
    onModal = [&](QDialog&) {
        progressState();
        return int(QDialog::Rejected);
    };
    ProgressForm->ProgressStart(10, true);
    ProgressForm->ProgressStep(1, QStringLiteral("x"));
    UiSeams::MessageDlg(QStringLiteral("审核(批)操作成功!"), CcUi::mtInformation);
    QWidget page;
    page.show();
    EXPECT_TRUE(page.isEnabled()); // the lock went with the window
    Progress2Form->ProgressStart(10, false);
    Progress2Form->ProgressStep(1, 1, QStringLiteral("x"));
    QDialog dialog;
    UiSeams::ExecModal(dialog);
    // One entry comes from the message and one from the dialog, so this also proves that both
    // hooks were reached.
    EXPECT_EQ(shownWith, (QStringList{QStringLiteral("00"), QStringLiteral("00")}));
    // The loop's next step shows it again.
    EXPECT_FALSE(ProgressForm->ProgressStep(2, QStringLiteral("x")));
    EXPECT_TRUE(ProgressForm->isVisible());
    ProgressForm->ProgressHide();
    FreeProgressForms();
}

// The real box: it belongs to the window the user works in (a box without a parent went to the
// screen's corner), and one that only tells something closes with "确定".
TEST(MessageBoxes, AParentlessBoxBelongsToTheActiveDialogAndATellingBoxClosesWithOk)
{
    QDialog login;
    login.show();
    QApplication::setActiveWindow(&login);
    QWidget* parent = nullptr;
    QStringList buttons;
    // Queued before the call because MessageDlg blocks: the timer fires in the box's own event
    // loop, reads the box and closes it. A failing ASSERT inside leaves only the lambda, not the
    // test.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        parent = box->parentWidget();
        for (QAbstractButton* b : box->buttons())
            buttons << QString::number(int(box->standardButton(b)));
        box->buttons().constFirst()->click();
    });
    // The caller asks for Yes, but an information box has a single OK button. Clicking that must
    // still return the Yes that was asked for, so a caller comparing with its own button keeps
    // working.
    EXPECT_EQ(UiSeams::MessageDlg(QStringLiteral("已保存"), CcUi::mtInformation, QMessageBox::Yes), QMessageBox::Yes);
    EXPECT_EQ(parent, &login);
    EXPECT_EQ(buttons, QStringList{QString::number(int(QMessageBox::Ok))});
}

// A dialog opened without a parent stands over the window the user works in: else the main
// window's lost-session question raised the main window over it, and the dialog, still holding
// the input and what was typed, looked closed.
TEST(MessageBoxes, AParentlessDialogStandsOverTheActiveWindow)
{
    QWidget main;
    main.show();
    QApplication::setActiveWindow(&main);
    QDialog dialog;
    QWindow* owner = nullptr;
    // The hook runs in place of the modal loop, so the dialog's owner can be read without anyone
    // closing it. A widget without a native window has no handle, hence the test for null.
    CcUi::SetModalHook([&](QDialog& d) {
        owner = d.windowHandle() ? d.windowHandle()->transientParent() : nullptr;
        return int(QDialog::Rejected);
    });
    UiSeams::ExecModal(dialog);
    CcUi::SetModalHook({});
    // Without this check two null pointers would compare equal below and the test would pass with
    // no owner at all.
    ASSERT_NE(main.windowHandle(), nullptr);
    EXPECT_EQ(owner, main.windowHandle());
}

// Under a window manager a borderless dialog just mapped may still be reported at the screen's
// origin although it stands in the middle: the start-up login's refusal, and a dialog opened from
// it, then stood at the screen's corner. Both stand within the dialog and belong to it.
TEST(MessageBoxes, ARefusalAndADialogStandOverTheirDialogWhereverTheWindowSystemLastSawIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The same check for both ways to open something over the login: a message box given its
    // parent, and a dialog built as its child.
    const std::function<void(QWidget&)> openers[] = {
        [](QWidget& login) {
            UiSeams::MessageDlg(QStringLiteral("用户名或口令不正确!"), CcUi::mtError, QMessageBox::Ok, QString(), &login);
        },
        [](QWidget& login) {
            QDialog proxy(&login);
            // Smaller than the 380 x 256 login, so it can lie wholly within it.
            proxy.resize(300, 160);
            UiSeams::ExecModal(proxy);
        },
    };
    for (const auto& open : openers) {
        QDialog login;
        login.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        // The offset of 190 and 128 is half of 380 and 256, which puts the login in the middle of
        // the screen, well away from the corner.
        login.setGeometry(QRect(screen.center() - QPoint(190, 128), QSize(380, 256)));
        login.show();
        QCoreApplication::processEvents();
        // Taken before the window handle is moved, so it holds the place where the login is meant
        // to stand.
        const QRect where = login.geometry();
        login.windowHandle()->setPosition(screen.topLeft()); // as the window system may still report it
        QRect shown;
        QWindow* owner = nullptr;
        // Reads the opened box or dialog from inside its loop and then rejects it, which lets the
        // opener return.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = dialog->geometry();
            owner = dialog->windowHandle()->transientParent();
            dialog->reject();
        });
        open(login);
        EXPECT_TRUE(where.contains(shown)) << shown.x() << ',' << shown.y() << " not within " << where.x() << ',' << where.y();
        EXPECT_EQ(owner, login.windowHandle());
    }
}

// A short text in a box with a long title: the box is wide enough for the title.
TEST(MessageBoxes, ABoxIsAsWideAsItsTitle)
{
    const QString title = QStringLiteral("补考名单导出成Excel/DBF之前请先确认考场编排已经完成");
    int width = 0, titleWidth = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        // Measured with the box's own font, since the width needed depends on it.
        titleWidth = box->fontMetrics().horizontalAdvance(title);
        box->buttons().constFirst()->click();
    });
    UiSeams::MessageDlg(QStringLiteral("好"), CcUi::mtInformation, QMessageBox::Ok, title);
    EXPECT_GT(width, titleWidth);

    // A dialog of few controls the same.
    TDialogForm dialog;
    dialog.setWindowTitle(title);
    // Far narrower than the title, so the width found after showing must come from the form's own
    // widening.
    dialog.resize(120, 80);
    dialog.show();
    EXPECT_GE(dialog.width(), CcUi::WindowWidthForTitle(dialog, title));
}

// ---- dialog base

TEST_F(FormsTest, CheckAndRaiseFocusesOnlyAFocusableControl)
{
    TDialogForm dialog;
    auto* edit = new QLineEdit(dialog.Body());
    dialog.BodyLayout()->addWidget(edit);
    dialog.show();
    // A false condition neither throws nor raises anything, so callers can list their checks one
    // after the other.
    EXPECT_NO_THROW(TDialogForm::CheckAndRaise(false, QStringLiteral("不该出现"), edit));
    try {
        TDialogForm::CheckAndRaise(true, QStringLiteral("姓名不能为空"), edit);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("姓名不能为空"));
    }
    // Asks the dialog and not the application for its focus widget, so the answer does not depend
    // on the window being active.
    EXPECT_EQ(dialog.focusWidget(), edit);
    // A hidden control cannot take the focus. The check must still throw, but leave the focus
    // where it is, here on the cancel button.
    edit->hide();
    dialog.bbtnCancel->setFocus();
    EXPECT_THROW(TDialogForm::CheckAndRaise(true, QStringLiteral("x"), edit), AppError);
    EXPECT_NE(dialog.focusWidget(), edit);
}

// ---- central exception handler

TEST_F(FormsTest, CentralHandlerBeforeAndAfterSignIn)
{
    int ready = 0;
    // Counts only the WM_FORM_READY messages sent to the main window. The receiver refers to a
    // local variable, so it must be removed before the test returns.
    SetMainWindowReceiver([&](int message, qintptr, qintptr) { ready += message == WM_FORM_READY; });
    const auto raise = [](auto error) { return std::make_exception_ptr(error); };

    // Nobody signed in: the login dialog's handler (none here) decides; nothing is shown.
    UiSeams::HandleApplicationException(raise(AppError(QStringLiteral("登录前"))));
    QCoreApplication::processEvents();
    EXPECT_EQ(ready, 0);
    EXPECT_TRUE(messages.isEmpty());

    SysInfo.UserId = QStringLiteral("U1");
    UiSeams::HandleApplicationException(raise(AppError(QStringLiteral("保存失败"))));
    UiSeams::HandleApplicationException(raise(SilentAbort()));
    // The text of a standard exception means nothing to the user, so the fixed text for unexpected
    // errors is shown instead.
    UiSeams::HandleApplicationException(raise(std::out_of_range("vector::_M_range_check")));
    QCoreApplication::processEvents();
    // All three failures report the form as ready again, the silent one too, but only two of them
    // show a message.
    EXPECT_EQ(ready, 3);
    EXPECT_EQ(messages, (QStringList{QStringLiteral("保存失败"), QString::fromUtf8(UiSeams::kUnexpectedErrorText)}));
    SetMainWindowReceiver({});
}

// Guard runs a callable, passes on what it throws to the central handler and returns false. An
// AppError keeps its own text; a logic_error gets the general one.
TEST_F(FormsTest, GuardedSlotsReachTheCentralHandler)
{
    UiSeams::InstallCentralHandler();
    SysInfo.UserId = QStringLiteral("U1");
    EXPECT_FALSE(UiSeams::Guard([] { throw std::logic_error("internal"); }));
    EXPECT_FALSE(UiSeams::Guard([] { throw AppError(QStringLiteral("班级不能为空")); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages, (QStringList{QString::fromUtf8(UiSeams::kUnexpectedErrorText), QStringLiteral("班级不能为空")}));
    CcUi::SetExceptionHook({});
}

// ---- login help

TEST_F(FormsTest, LoginHelpSitsInTheCornerUnlessAFailureCentresIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect shown;
    QString title;
    // The frame geometry is read while the help is open, as it includes the window's border, if
    // there is one.
    onModal = [&](QDialog& d) {
        shown = d.frameGeometry();
        title = static_cast<TShowHelpForm&>(d).lblTitle->text();
        return int(QDialog::Accepted);
    };
    ShowLoginHelp(QStringLiteral("3.0.9.0"), QString());
    EXPECT_EQ(shown.topLeft(), screen.topLeft());
    EXPECT_EQ(title, QStringLiteral("登录帮助"));
    ShowLoginHelp(QStringLiteral("3.0.9.0"), QStringLiteral("连接失败！"));
    // The centre of a QRect is a whole number, so an odd size may put it one pixel off.
    EXPECT_LE(std::abs(shown.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(shown.center().y() - screen.center().y()), 1);
    EXPECT_EQ(title, QStringLiteral("连接失败！"));
}

// ---- about box

TEST(AboutBox, ThousandsAndProcessorTexts)
{
    // Commas part groups of three digits counted from the right, so 999 gets none.
    EXPECT_EQ(FormatThousands(1048576), QStringLiteral("1,048,576"));
    EXPECT_EQ(FormatThousands(524288), QStringLiteral("524,288"));
    EXPECT_EQ(FormatThousands(2048), QStringLiteral("2,048"));
    EXPECT_EQ(FormatThousands(999), QStringLiteral("999"));
    // A level without a known name is shown as its number; level 5 has a name.
    EXPECT_EQ(ProcessorLevelText(15), QStringLiteral("级别 15"));
    EXPECT_EQ(ProcessorLevelText(5), QStringLiteral("Intel Pentium"));
    EXPECT_EQ(MemoryLineText(1048576, QStringLiteral("Intel Pentium")),
              QStringLiteral("系统信息：内存：1,048,576 KB  CPU：Intel Pentium"));
}

// Walks through the life of the box in one go: fill it from a file, drag it by either picture,
// close it and wait for the fade.
TEST(AboutBox, ShowsCopyrightAndFileVersionDragsAndFadesOut)
{
    QTemporaryFile versioned;
    ASSERT_TRUE(versioned.open());
    // The version block lies between other bytes, so it has to be searched for. The flush matters
    // because the box opens the file by name and would miss what is still buffered.
    versioned.write("head" + FileVersionBlock(3, 0, 9, 0) + "tail");
    versioned.flush();
    TAboutForm box;
    box.ShowVersionInfo(versioned.fileName());
    EXPECT_EQ(box.lblProductVersion->text(), QStringLiteral("3.0.9.0"));
    EXPECT_EQ(box.lblProductVersionPt->text(), QStringLiteral("3.0.9.0"));
    EXPECT_FALSE(box.lblProductVersionPt->isHidden());
    EXPECT_EQ(box.lblLegalCopyright->text(), QString::fromUtf8(kLegalCopyright) + " " + QString::fromUtf8(kCompanyName));
    EXPECT_TRUE(box.lblMemory->text().contains(QStringLiteral(" KB  CPU：")));

    box.move(100, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // Both pictures drag the frameless box by the mouse's way.
    QPoint expected = box.pos();
    for (QLabel* picture : {box.ImageTitle, box.ImageCaption}) {
        const QPoint from = picture->mapToGlobal(QPoint(20, 10));
        // The local position is worked out anew for each event, since the box moves under the
        // mouse and the same global point then lies elsewhere on the picture.
        auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            QMouseEvent event(type, picture->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(picture, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        send(QEvent::MouseMove, from + QPoint(30, 15), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + QPoint(30, 15), Qt::NoButton);
        // The way adds up over both pictures: a box at (100, 100) goes to (130, 115) and then to
        // (160, 130).
        expected += QPoint(30, 15);
        EXPECT_EQ(box.pos(), expected);
    }

    // Closing fades out: still shown at once, hidden once the fade has run.
    box.btnOK->click();
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 2000));
    EXPECT_EQ(box.result(), int(QDialog::Accepted));
}

// Takes the place of the mail program and the browser and keeps the addresses it is asked to open.
// QDesktopServices finds the slot by its name, so the class needs Q_OBJECT and the moc include at
// the end.
class AboutUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void open(const QUrl& url) { Opened << url; }
};

// The e-mail and web values are the maker's support contacts until a county's settings name its
// own; they show the hand, turn red under the mouse and blue again, and a click opens mail or the
// page. A value that is no address opens nothing.
TEST(AboutBox, TheSupportContactsComeFromTheSettingsAndOpenMailAndTheWeb)
{
    QTemporaryDir dir;
    // Points the client's settings at an empty temporary folder, so the first box shows the
    // defaults whatever the machine holds. Settings must be reloaded after each such change to
    // take effect.
    qputenv("TEQA_CLIENT_DIR", dir.path().toUtf8());
    ReloadClientSettings();
    {
        TAboutForm box;
        EXPECT_EQ(box.LabeleMailValue->text(), DefaultSupportContacts().Email);
        EXPECT_EQ(box.LabelHomeValue->text(), DefaultSupportContacts().Web);
        EXPECT_NE(box.LabeleMailValue->text(), QStringLiteral("-"));
    }
    const QString ini = ClientIniFile(SysInfo.AppId);
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(ini).absolutePath());
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The section is named by the last part of the registry key, the text after its last
    // backslash.
    file.write(QStringLiteral("[%1]\nSupportPhone=0731-8888666\nSupportEmail=xueji@county.example\nSupportWeb=http://xueji.county.example\n")
                   .arg(ClientRegistryKey(SysInfo.AppId).section(QLatin1Char('\\'), -1))
                   .toUtf8());
    file.close();
    ReloadClientSettings();

    AboutUrlRecorder recorder;
    for (const char* scheme : {"mailto", "http"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &recorder, "open");
    {
        // Built after the reload, as its labels are to show the values from the file.
        TAboutForm box;
        EXPECT_EQ(box.LabelTeleValue->text(), QStringLiteral("0731-8888666"));
        EXPECT_EQ(box.LabeleMailValue->text(), QStringLiteral("xueji@county.example"));
        EXPECT_EQ(box.LabelHomeValue->text(), QStringLiteral("http://xueji.county.example"));
        for (QLabel* link : {box.LabeleMailValue, box.LabelHomeValue}) {
            EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
            // Sent by hand, so the colours do not depend on where the real mouse pointer is.
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(link, &enter);
            EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::red));
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(link, &leave);
            EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
            QTest::mouseClick(link, Qt::LeftButton);
        }
        box.LabelHomeValue->setText(QStringLiteral("-"));
        QTest::mouseClick(box.LabelHomeValue, Qt::LeftButton);
    }
    for (const char* scheme : {"mailto", "http"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    // Three clicks but two addresses: the one on "-" opened nothing. The mail value is stored bare
    // and gets its scheme when clicked.
    EXPECT_EQ(recorder.Opened, (QList<QUrl>{QUrl(QStringLiteral("mailto:xueji@county.example")), QUrl(QStringLiteral("http://xueji.county.example"))}));
    // The temporary folder is deleted when the test ends, so the settings must be read without it
    // before another test uses them.
    qunsetenv("TEQA_CLIENT_DIR");
    ReloadClientSettings();
}

TEST(AboutBox, VersionStringsFromTheBlockOrUnchanged)
{
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    plain.write("no block here");
    plain.flush();
    // A file without a version block must leave the strings untouched, which the preset words make
    // visible.
    QString pv = "keep", fv = "keep", pn = "keep";
    GetFileVersionStrings(plain.fileName(), pv, fv, pn);
    EXPECT_EQ(pv + fv + pn, QStringLiteral("keepkeepkeep"));

    QTemporaryFile versioned;
    ASSERT_TRUE(versioned.open());
    versioned.write("head" + FileVersionBlock(3, 0, 9, 2) + "tail");
    versioned.flush();
    GetFileVersionStrings(versioned.fileName(), pv, fv, pn);
    // The product version has three parts and the file version four, so only the latter shows the
    // final 2.
    EXPECT_EQ(pv, QStringLiteral("3.0.9"));
    EXPECT_EQ(fv, QStringLiteral("3.0.9.2"));
    EXPECT_EQ(pn, QString::fromUtf8(kProductName));
}

} // namespace dialogs_tests

#include "DialogsTest.moc"
