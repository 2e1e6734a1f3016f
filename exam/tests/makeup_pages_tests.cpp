// The make-up exam's pages against the demo county: the school registers candidates picked from
// those with an E or an absence and one by his number, deletes one through the server, records
// an absence; the county sets a subject's sites automatically or by hand and seats it in one call.
#include "exam/tests/exam_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ClientUi.h"
#include "core/widgets/CcEdit.h"
#include "exam/HKBKAddDFrm.h"
#include "exam/HKBKHDMFrm.h"
#include "exam/HKBKKdDFrm.h"
#include "exam/HKBKQkMFrm.h"
#include "exam/HKBKSFrm.h"
#include "shell/LinkSelectFrm.h"
#include "exam/HKBKSJMFrm.h"
#include "exam/HKBKSjXMFrm.h"
#include "exam/HKBKScBqMFrm.h"
#include "exam/HKBkDJMFrm.h"
#include "exam/HkBkAddKdFrm.h"
#include "exam/SelAutoDFrm.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DataSetModel.h"
#include "platform/grid/GridUi.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace makeup_pages_tests {

using namespace examtest;

namespace {

// The display name that goes with subject code 050. It goes into the chosen node and is compared
// with the page's label, so both sides read one constant.
const QString kHistoryName = QStringLiteral("历史");

// Fixture for the make-up tests. The demo county starts with ten registrations in subject 050 and
// eight in 060, and the expected figures below are built on those two counts.
class MakeupPages : public ExamPages {
protected:
    // Opens the school's make-up function at its selector, clicks the link and returns the page at
    // the given index. The click decides which step opens and the index which page is returned, so
    // the two must agree: "lblBKBM" goes with 1, "lblBKSJYD" with 2, "lblBKHD" with 3 and
    // "lblBKQK" with 4.
    template <class T>
    T* OpenSchoolStep(const char* link, int page)
    {
        // The order of these class names gives the page indexes: the selector is 0 and the steps
        // are 1 to 4. Moving a name would break the index passed by the tests.
        OpenFunction({QStringLiteral("THKBKSelectForm"), QStringLiteral("THKBkDJManForm"), QStringLiteral("THKBKSJManForm"),
                      QStringLiteral("THKBKHDManForm"), QStringLiteral("THKBkQkManForm")},
                     QStringLiteral("会考补考(学校)"), 990001);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        return Page<T>(page);
    }
    // A copy of the school's node moved down to level 2, so whatever School() fills in for the
    // school stays in place beside the subject. The tests choose the school first and then this
    // node.
    static TNaviNode Subject(const char* xkm, const QString& name)
    {
        TNaviNode n = School();
        n.Level = 2;
        n.Level2Code = QLatin1String(xkm);
        n.Level2Name = name;
        return n;
    }
    // Counts the subject's rows in the whole table, with no school or term in the condition. A
    // test that adds rows for another school or term would change the number too.
    int Registered(const char* xkm = "050") { return Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_BKXX WHERE XKM = ?"), {xkm}); }
    // A candidate of 一高中 with 历史 E who is not registered yet.
    QString Unregistered()
    {
        // Characters 3 to 8 of a candidate's number hold the exam school code: 224701230001
        // belongs to 470123. MIN makes the choice repeatable, so two calls give the same candidate
        // until he is registered; with nobody left the result is an empty string.
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT MIN(KH) FROM HK_KS_JBXX j WHERE SUBSTR(KH, 3, 6) = '470123' AND DD_050 = 'E' AND NOT EXISTS "
                                   "(SELECT 1 FROM HK_KS_BKXX b WHERE b.KH = j.KH AND b.XKM = '050')"))
            .toString();
    }
};

TEST_F(MakeupPages, TheStepTakesItsOwnTextAndRegistersOnlyInThePeriod)
{
    // No sign-in is needed here for the buttons checked below; the absence tests and the county
    // tests sign in as another user before opening their page.
    auto* page = OpenSchoolStep<THKBkDJManForm>("lblBKBM", 1);
    EXPECT_EQ(page->BMData.StepCaption, QStringLiteral("补考报名"));
    ChooseNode(School());
    ChooseNode(Subject("050", kHistoryName));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->lblXK->text(), kHistoryName);
    // The ten registrations that the demo data holds. This is an assertion because the lines below
    // read the current row, which an empty list would not have.
    ASSERT_EQ(page->cdsFzkxx.RecordCount(), 10);
    EXPECT_FALSE(FieldText(page->cdsFzkxx, "XMLook").isEmpty());
    EXPECT_EQ(FieldText(page->cdsFzkxx, "DD"), QStringLiteral("E"));
    EXPECT_TRUE(page->actImport->isEnabled());
    EXPECT_TRUE(page->actDelete->isEnabled());

    // A closed period is read when the step is entered again from the selector.
    Config("HK_BKJSRQ", QDate::currentDate().addDays(-1));
    // The end date now lies one day back. Going back to the selector and clicking the link again
    // makes the page read it.
    page->ReturnToSelector();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBKBM"), Qt::LeftButton);
    // The same school and subject are chosen again, so that disabled buttons are due to the closed
    // period and not to a missing subject.
    ChooseNode(School());
    ChooseNode(Subject("050", kHistoryName));
    for (QAction* a : {page->actImport, page->actInsert, page->actDelete})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

// The hint asks for what the page's index holds (the make-up subjects under the school), and the
// import's button keeps its whole caption beside it in a window of the usual size.
TEST_F(MakeupPages, TheHintNamesTheSubjectsAndTheImportButtonIsWhole)
{
    auto* page = OpenSchoolStep<THKBkDJManForm>("lblBKBM", 1);
    ChooseNode(School());
    ChooseNode(Subject("050", kHistoryName));
    // A size is set, the panel shown and the pending events handled before anything is measured:
    // until the layout has run, width() and x() do not tell where the button really ends up.
    panel->resize(580, 560);
    panel->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(page->lblInfo->isVisibleTo(page));
    EXPECT_EQ(page->lblInfo->text(), QStringLiteral("提示: 在左边索引栏里选择补考科目。"));
    QPushButton* import = nullptr;
    // The button is looked up by its caption among all descendants of the function panel. Without
    // a match the pointer stays null, and the assertion after the loop stops the test before it is
    // used.
    for (auto* b : page->pnlFunc->findChildren<QPushButton*>())
        if (b->text().contains(QStringLiteral("E等缺考考生导入")))
            import = b;
    ASSERT_TRUE(import);
    // A width below the size hint would cut the caption. The check on x() catches the other
    // failure, a button pushed out past the left edge of its parent.
    EXPECT_GE(import->width(), import->sizeHint().width());
    EXPECT_GE(import->x(), 0);
    panel->hide();
}

TEST_F(MakeupPages, TheSelectionRegistersTheTickedAndNothingTickedSavesNothing)
{
    auto* page = OpenSchoolStep<THKBkDJManForm>("lblBKBM", 1);
    ChooseNode(School());
    ChooseNode(Subject("050", kHistoryName));
    // Offered: the exam school's candidates with an E in 历史 (both grades) not yet registered.
    const int offered = Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE SUBSTR(KH, 3, 6) = '470123' AND DD_050 = 'E'")) - 10;
    // Two offered rows are the least that the inversion check can work with: it needs the first
    // row to differ from the rest, and the last row to be another one than the first.
    ASSERT_GT(offered, 1);
    const struct {
        bool Untick;
        int Registered;
    } cases[] = {{true, 10}, {false, 10 + offered}};
    // The order of the cases matters. With nothing ticked the first leaves the ten registrations
    // as they are, so the second still finds everybody offered and registers them all, giving 10 +
    // offered. Run the other way round, the first pass would use up the candidates.
    for (const auto& c : cases) {
        // The fixture calls drive for a dialog that the page opens and takes the returned number
        // as the dialog's result. A dialog of another type is turned away as rejected.
        drive = [&](QDialog& d) {
            auto* dialog = dynamic_cast<TSelectMoreForm*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            if (c.Untick) {
                // 反选 turns every tick over: the first row unticked, the rest ticked, then the reverse.
                TClientDataSet& list = page->cdsBKXS;
                // Writes the ticks as one digit per row in list order; four rows with the first
                // one unticked read "0111". The walk leaves the list at its end, so a check of the
                // current row has to come before a call.
                const auto ticked = [&] {
                    QString t;
                    for (list.First(); !list.Eof(); list.Next())
                        t += QString::number(list.FieldByName(QStringLiteral("SELECT"))->AsInteger());
                    return t;
                };
                EXPECT_TRUE(dialog->btnInvert->isVisibleTo(dialog));
                // The tick is taken away in the dataset itself. Moving to the last row afterwards
                // matters for the check below: the record number 1 after the click can then come
                // only from the inversion going back to the first row.
                list.First();
                list.Edit();
                list.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(0);
                list.Post();
                list.Last();
                dialog->btnInvert->click();
                EXPECT_EQ(list.RecNo(), 1);
                // With four rows offered, "0111" turns into "1000" here, and the second click
                // brings "0111" back.
                EXPECT_EQ(ticked(), u'1' + QString(offered - 1, u'0'));
                dialog->btnInvert->click();
                EXPECT_EQ(ticked(), u'0' + QString(offered - 1, u'1'));
                // Takes away the remaining ticks, so that OK is pressed with an empty selection.
                dialog->actNotSelectExecute();
            }
            // OK is run through its handler, and the result it leaves in the dialog is passed on
            // to the page, which goes by it.
            dialog->actOkExecute();
            return d.result();
        };
        page->actImport->trigger();
        ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
        EXPECT_EQ(Registered(), c.Registered);
        // The page's list has to agree with the table, so the new rows are shown without choosing
        // the subject again.
        EXPECT_EQ(page->cdsFzkxx.RecordCount(), c.Registered);
    }
}

TEST_F(MakeupPages, OneCandidateIsAddedByHisNumberAndDeletedThroughTheServer)
{
    auto* page = OpenSchoolStep<THKBkDJManForm>("lblBKBM", 1);
    ChooseNode(School());
    ChooseNode(Subject("050", kHistoryName));
    // Taken once and kept: as soon as this candidate is registered, another call would answer with
    // the next one.
    const QString kh = Unregistered();
    // The three numbers differ in one point each. The first is the valid number with a thirteenth
    // digit, the second keeps twelve digits but carries the school code 470124 in characters 3 to
    // 8, and the third is the valid number itself.
    const struct {
        QString Typed;
        QString Failure; // empty: the candidate is found and OK registers him
    } cases[] = {{kh + QStringLiteral("1"), QStringLiteral("考号大于12位")},
                 {kh.left(2) + QStringLiteral("470124") + kh.right(4), QStringLiteral("该考生的考号不属于这个学校")},
                 {kh, QString()}};
    for (const auto& c : cases) {
        failures.clear();
        bool okEnabled = false;
        drive = [&](QDialog& d) {
            auto* dialog = dynamic_cast<THKBKAddDlgForm*>(&d);
            // The number is typed key by key, so the dialog reacts to the growing text. In the
            // first case the text is a valid number after twelve keys, and the thirteenth has to
            // raise the failure and leave OK disabled.
            QTest::keyClicks(dialog->edtKH, c.Typed);
            okEnabled = dialog->actOk->isEnabled();
            // The state of OK is stored while the dialog exists and checked after it has closed.
            // When OK is disabled nothing ends the dialog, and result() is still 0, which is
            // QDialog::Rejected.
            if (okEnabled)
                dialog->actOk->trigger();
            return d.result();
        };
        page->actInsert->trigger();
        EXPECT_EQ(failures.value(0), c.Failure);
        EXPECT_EQ(okEnabled, c.Failure.isEmpty());
    }
    // Of the three attempts only the last one registered somebody: 10 + 1.
    EXPECT_EQ(Registered(), 11);
    ASSERT_TRUE(page->cdsFzkxx.Locate(QStringLiteral("KH"), kh, {}));
    // No change is pending in the page's dataset, so the new row is already in step with the
    // server and needs no saving.
    EXPECT_EQ(page->cdsFzkxx.ChangeCount(), 0);

    // The same number again: its row is updated in place.
    failures.clear();
    // Typing the known number is enough to bring his row up to date; the dialog is then left
    // without OK, and the list must still have eleven rows.
    drive = [&](QDialog& d) {
        auto* dialog = dynamic_cast<THKBKAddDlgForm*>(&d);
        QTest::keyClicks(dialog->edtKH, kh);
        return int(QDialog::Rejected);
    };
    page->actInsert->trigger();
    EXPECT_EQ(page->cdsFzkxx.RecordCount(), 11);

    // The reply to the question that the deletion asks. Both counts go back to ten, so the row has
    // left the table as well as the page's list.
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_EQ(Registered(), 10);
    EXPECT_EQ(page->cdsFzkxx.RecordCount(), 10);
}

TEST_F(MakeupPages, AnAbsenceIsOfAMakeupCandidateOfTheSubject)
{
    SignIn(server::demo::kSchool3Admin);
    auto* page = OpenSchoolStep<THKBkQkManForm>("lblBKQK", 4);
    ChooseNode(School());
    ChooseNode(Subject("050", kHistoryName));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    const QString registered = gateway->Db().Scalar(QStringLiteral("SELECT MIN(KH) FROM HK_KS_BKXX WHERE XKM = '050'")).toString();
    // The first attempt uses a candidate with an E who did not register. Nothing registers him in
    // between, so the second call of Unregistered() in the expected text gives the same number.
    page->actInsert->trigger();
    QTest::keyClicks(page->Edit("cdbeKH"), Unregistered());
    EXPECT_EQ(failures.value(0), QStringLiteral("考号为（%1）的考生没有补考报名").arg(Unregistered()));
    // Gives up the row begun for the refused number. The next insert then starts from an empty
    // row, and clearing the failures keeps the expected message from being counted against the
    // second attempt.
    page->actCancelExecute();
    failures.clear();
    page->actInsert->trigger();
    QTest::keyClicks(page->Edit("cdbeKH"), registered);
    EXPECT_FALSE(page->Edit("cdbeXM")->text().isEmpty());
    // The candidate's identity card and class are shown beside the name.
    const QString sfz = gateway->Db()
                            .Scalar(QStringLiteral("SELECT s.SFZ FROM HK_KS_BKXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE b.KH = ?"), {registered})
                            .toString();
    // Checked before the comparison, since two empty strings would be equal and prove nothing.
    ASSERT_FALSE(sfz.isEmpty());
    EXPECT_EQ(page->Edit("cdbeSFZ")->text(), sfz);
    page->actSave->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_TRUE(page->cdsQkDj.Locate(QStringLiteral("KH"), registered, {}));
    // The same identity card must also appear in the saved row of the list, where it comes from a
    // field of the dataset and not from the edit.
    EXPECT_EQ(FieldText(page->cdsQkDj, "SFZCalc"), sfz);
    EXPECT_FALSE(FieldText(page->cdsQkDj, "BJMCCalc").isEmpty());
    // Year and term are joined in the query, so '2024/2025' and '上' read as one text. Exactly one
    // row shows that the absence was stored once and under the make-up term.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_BK_QKXX WHERE KH = ? AND XN || XQ = '2024/2025上'"), {registered}), 1);
}

// "返回" asks about the row being entered and stays on 取消; a known number's 12th digit takes the
// focus on to the name.
TEST_F(MakeupPages, TheAbsencePageReturnsAfterAskingAndMovesOnFromAKnownNumber)
{
    SignIn(server::demo::kSchool3Admin);
    auto* page = OpenSchoolStep<THKBkQkManForm>("lblBKQK", 4);
    ChooseNode(School());
    ChooseNode(Subject("050", kHistoryName));
    // Asserted because the action is triggered further down through this pointer.
    ASSERT_NE(page->actReturn, nullptr);
    EXPECT_FALSE(page->actClose->isVisible());
    const QString registered = gateway->Db().Scalar(QStringLiteral("SELECT MIN(KH) FROM HK_KS_BKXX WHERE XKM = '050'")).toString();
    page->actInsert->trigger();
    page->Edit("cdbeKH")->setFocus(); // the user types the number there
    // Eleven digits leave the focus where it is. The last one is typed on its own, so the move to
    // the name can be tied to the twelfth digit.
    QTest::keyClicks(page->Edit("cdbeKH"), registered.left(11));
    EXPECT_EQ(page->window()->focusWidget(), page->Edit("cdbeKH"));
    QTest::keyClicks(page->Edit("cdbeKH"), registered.right(1));
    EXPECT_EQ(page->window()->focusWidget(), page->Edit("cdbeXM"));

    // A query run at the time of the call, so it shows the state after the page has been left.
    const auto stored = [&] { return Count(QStringLiteral("SELECT COUNT(*) FROM HK_BK_QKXX WHERE KH = ?"), {registered}); };
    // Cancel keeps the page open at index 4 with the row still being inserted. Clearing the
    // messages first makes the first entry the question asked by this return.
    answers = {QMessageBox::Cancel};
    messages.clear();
    page->actReturn->trigger();
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("尚未保存，需要保存吗"))) << messages.value(0).toStdString();
    EXPECT_EQ(panel->ActivePageIndex, 4);
    EXPECT_EQ(page->cdsQkDj.State(), dsInsert);
    // The second return is answered with No: the selector at index 0 comes up, and the begun row
    // has not reached the table.
    answers = {QMessageBox::No};
    page->actReturn->trigger();
    EXPECT_EQ(panel->ActivePageIndex, 0);
    EXPECT_EQ(stored(), 0);
}

// Ctrl+I, which the main window hands to the page, adds nothing where the make-up pages add by
// their buttons only (the first exam's absences keep it: absences_page_tests.cpp).
TEST_F(MakeupPages, CtrlIAddsNothingOnTheMakeupPages)
{
    SignIn(server::demo::kSchool3Admin);
    // Opening and checking are split in two. Open brings up the page and hands back a test bound
    // to it, which is then called after the shortcut, when the page's state can tell something.
    const struct {
        const char* Page;
        std::function<std::function<bool()>()> Open; // opens the page on its subject; answers whether a row is being added
    } cases[] = {
        {"补考报名",
         [this] {
             auto* page = OpenSchoolStep<THKBkDJManForm>("lblBKBM", 1);
             ChooseNode(School());
             ChooseNode(Subject("050", kHistoryName));
             // Adding on this page goes through a dialog, so an opened dialog counts as well as a
             // dataset that has left the browse state.
             return std::function<bool()>([this, page] { return !dialogs.isEmpty() || page->cdsFzkxx.State() != dsBrowse; });
         }},
        {"补考缺考登记",
         [this] {
             auto* page = OpenSchoolStep<THKBkQkManForm>("lblBKQK", 4);
             ChooseNode(School());
             ChooseNode(Subject("050", kHistoryName));
             return std::function<bool()>([page] { return page->cdsQkDj.State() == dsInsert; });
         }},
    };
    for (const auto& c : cases) {
        const std::function<bool()> adding = c.Open();
        ASSERT_TRUE(failures.isEmpty()) << c.Page << failures.join(u'\n').toStdString();
        // Forgets the dialogs seen while the page was opened; what is in the list afterwards was
        // opened by the shortcut.
        dialogs.clear();
        ShortCut(Qt::Key_I);
        EXPECT_FALSE(adding()) << c.Page;
    }
}

TEST_F(MakeupPages, TheCountySetsSitesAutomaticallyAndSeatsTheSubjectInOneCall)
{
    SignIn(server::demo::kBureauAdmin);
    // As with the school's function, the place in this list is the page index: 1 is the room
    // arrangement and 2 the county's paper orders.
    OpenFunction({QStringLiteral("THKBKXSelectForm"), QStringLiteral("THKBKScBqManForm"), QStringLiteral("THKBKSjXManForm"),
                  QStringLiteral("THKBKXXSBManForm"), QStringLiteral("THKBKSjSBManForm")},
                 QStringLiteral("会考补考(县)"), 990002);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBKSCBP"), Qt::LeftButton);
    auto* page = Page<THKBKScBqManForm>(1);
    EXPECT_EQ(page->BMData.StepCaption, QStringLiteral("补考试场编排"));
    // In the county's index the subjects stand on level 1, where the school's pages have the
    // school. The node's level 1 code and name are therefore replaced by those of the subject.
    TNaviNode geography = SchoolNode();
    geography.Level1Code = QStringLiteral("060");
    geography.Level1Name = QStringLiteral("地理");
    ChooseNode(geography);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(page->cdsSC.IsEmpty());

    // Without sites the arrangement is refused.
    page->actKCBP->trigger();
    EXPECT_TRUE(failures.value(0).contains(QStringLiteral("未设置考点，请先设置考点再排试场"))) << failures.value(0).toStdString();
    failures.clear();

    // 设置考点 → 增加 → 自动增加考点: 一高中 becomes site 01.
    drive = [&](QDialog& d) {
        // Handles two dialogs, one opened from the other. The click on btnAdd opens the question
        // about automatic or manual adding, and this function is entered a second time for it
        // before click() returns. The new site can therefore be counted right after the click.
        if (auto* ask = dynamic_cast<TSelAutoDlgForm*>(&d)) {
            ask->rbAuto->setChecked(true);
            return int(QDialog::Accepted);
        }
        if (auto* sites = dynamic_cast<THKBKKdDForm*>(&d)) {
            sites->btnAdd->click();
            EXPECT_EQ(sites->cdsKD.RecordCount(), 1);
        }
        return int(QDialog::Accepted);
    };
    page->actSZKD->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Looks in the table rather than in the dialog, since the arrangement that follows depends on
    // the site being stored.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM HK_SC_BKKD WHERE XKM = '060' AND KDBH = '01'")), 1);

    page->actKCBP->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("试场编排成功")));
    // Asserted because the next two lines read the current row.
    ASSERT_EQ(page->cdsSC.RecordCount(), 1);
    EXPECT_EQ(FieldText(page->cdsSC, "scbh"), QStringLiteral("02001"));
    // The seats are listed with commas between them: eight parts for the eight registrations of
    // subject 060, so nobody is left out.
    EXPECT_EQ(FieldText(page->cdsSC, "KSLB").split(u',').size(), 8);
}

// The county's rooms page on a make-up subject; each site dialog it opens is worked by onSites,
// each single-site dialog by onSite (its result is the dialog's own).
class MakeupSites : public MakeupPages {
protected:
    // Either handler may stay empty; the dialog is then rejected. The list of sites ends as
    // rejected even after its handler has run, which loses nothing, because a site is stored by
    // its own dialog.
    std::function<void(THKBKKdDForm&)> onSites;
    std::function<void(THkBkAddKdForm&)> onSite;

    // A tick the grid refuses reaches the central handler, as in the client.
    void SetUp() override
    {
        MakeupPages::SetUp();
        InstallPlatformUi();
    }
    // The grid handlers are shared by the whole program, not owned by the fixture. They are put
    // back before the base class takes down what they may still refer to, and so do not reach into
    // the next test.
    void TearDown() override
    {
        TGridUi::Set(TGridUi::Defaults());
        MakeupPages::TearDown();
    }

    // Signs in as the bureau, opens the rooms page on the subject and installs the dialog
    // handling. It does not check for failures itself, so a test that relies on a clean start
    // looks at the failures after the call.
    THKBKScBqManForm* OpenRooms(const char* xkm, const QString& name)
    {
        SignIn(server::demo::kBureauAdmin);
        OpenFunction({QStringLiteral("THKBKXSelectForm"), QStringLiteral("THKBKScBqManForm"), QStringLiteral("THKBKSjXManForm"),
                      QStringLiteral("THKBKXXSBManForm"), QStringLiteral("THKBKSjSBManForm")},
                     QStringLiteral("会考补考(县)"), 990002);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBKSCBP"), Qt::LeftButton);
        TNaviNode subject = SchoolNode();
        subject.Level1Code = QLatin1String(xkm);
        subject.Level1Name = name;
        ChooseNode(subject);
        // The handlers are looked up when a dialog opens, not when this function is stored. Tests
        // can therefore set onSites and onSite after OpenRooms has returned.
        drive = [this](QDialog& d) {
            if (dynamic_cast<TSelAutoDlgForm*>(&d))
                return int(QDialog::Accepted); // "手动增加考点" as it comes
            if (auto* sites = dynamic_cast<THKBKKdDForm*>(&d); sites && onSites)
                onSites(*sites);
            if (auto* site = dynamic_cast<THkBkAddKdForm*>(&d); site && onSite) {
                onSite(*site);
                // The handler has pressed OK or left the dialog itself, and its outcome is passed
                // on unchanged. If it did neither, the result is 0, that is rejected.
                return site->result();
            }
            return int(QDialog::Rejected);
        };
        return Page<THKBKScBqManForm>(1);
    }
    // Ticks the school's check box as a click on it does.
    static void Tick(THkBkAddKdForm& d, const QString& school)
    {
        // Goes through the grid's model, with the check box in column 0 and the school's name in
        // column 1, so a refused tick is refused here too. A name that is not in the grid changes
        // nothing and gives no error.
        QAbstractItemModel* m = d.dbgXX->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 1).data().toString() == school)
                m->setData(m->index(r, 0), Qt::Checked, Qt::CheckStateRole);
    }
    // Names the ticked schools in list order, read from the dataset behind the grid. The dataset
    // stands at its end afterwards.
    static QStringList Ticked(THkBkAddKdForm& d)
    {
        QStringList t;
        for (d.cdsXX.First(); !d.cdsXX.Eof(); d.cdsXX.Next())
            if (d.cdsXX.FieldByName(QStringLiteral("select"))->AsInteger() == 1)
                t << FieldText(d.cdsXX, "XXMC");
        return t;
    }
    // Puts the subject's sites into one text, with number, school code, site name and term for
    // each school, such as "01:470123:一中补考点:2024/2025上". A site with two schools gives two
    // entries, and a subject without sites an empty text.
    QString Sites(const char* xkm)
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT GROUP_CONCAT(t, ',') FROM (SELECT KDBH || ':' || HKXXDM || ':' || KD || ':' || XN || XQ AS t "
                                   "FROM HK_SC_BKKD WHERE XKM = ? ORDER BY KDBH, HKXXDM)"),
                    {QLatin1String(xkm)})
            .toString();
    }
};

// The room list loads room by room under the progress window; "终止" keeps the rooms loaded.
TEST_F(MakeupSites, TheRoomListShowsEachRoomAndStopKeepsThoseLoaded)
{
    // 历史's registrations seated in three rooms.
    gateway->Db().Exec(QStringLiteral("UPDATE HK_KS_BKXX SET SCBH = '0200' || (ROWID % 3 + 1), ZWH = '01' WHERE XKM = '050'"));
    auto* page = OpenRooms("050", kHistoryName);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // ROWID % 3 + 1 gives 1, 2 or 3, so the registrations were spread over the rooms 02001, 02002
    // and 02003.
    ASSERT_EQ(page->cdsSC.RecordCount(), 3);
    const struct {
        int StopAt; // the room whose step presses "终止"; 0: none
        QStringList Hints;
        // Stopping at the second room leaves one: the hint of 02002 has been shown by then, but
        // its room is not added any more.
        int Rooms;
    } cases[] = {{0, {QStringLiteral("02001"), QStringLiteral("02002"), QStringLiteral("02003")}, 3},
                 {2, {QStringLiteral("02001"), QStringLiteral("02002")}, 1}};
    for (const auto& c : cases) {
        // Each step shows its hint while the window handles its events.
        QStringList hints;
        // A timer with interval 0 fires whenever events are handled. The loading runs inside
        // ChooseNode, so this is how the test gets a look at the progress window in the middle of
        // it.
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString hint = ProgressForm->lblHint->text();
            // The timer can fire several times during one step, or while the window is hidden.
            // Skipping both cases leaves one entry per room in the list.
            if (!ProgressForm->isVisible() || (!hints.isEmpty() && hint == hints.last()))
                return;
            hints << hint;
            // The hint has just been added, so the size is at least 1 here and a StopAt of 0
            // cannot match.
            if (hints.size() == c.StopAt)
                ProgressForm->bbtnCancel2Click();
        });
        watch.start();
        // Choosing the node that is already current loads the list again.
        ChooseNode(page->CurNode);
        watch.stop();
        // The sizes have to agree before the loop, which uses one index for both lists.
        ASSERT_EQ(hints.size(), c.Hints.size()) << hints.join(u'|').toStdString();
        for (int i = 0; i < hints.size(); ++i)
            EXPECT_TRUE(hints[i].startsWith(QStringLiteral("正在获取%1的试场信息").arg(c.Hints[i]))) << hints[i].toStdString();
        EXPECT_EQ(page->cdsSC.RecordCount(), c.Rooms);
        EXPECT_FALSE(ProgressForm->isVisible());
    }
}

// In the site dialog's school grid only the tick is the user's.
TEST_F(MakeupSites, OnlyTheTickOfASchoolCanBeChanged)
{
    auto* page = OpenRooms("060", QStringLiteral("地理"));
    onSites = [](THKBKKdDForm& sites) { sites.btnAdd->click(); }; // 手动增加考点
    QStringList changeable;
    // Collects the columns that can be edited or checked. The handler leaves the dialog without
    // OK, so nothing is stored.
    onSite = [&](THkBkAddKdForm& d) {
        TDataSetModel& m = *d.dbgXX->Model();
        ASSERT_GT(m.rowCount(), 0);
        for (const char* field : {"select", "XXMC", "KDBH", "KD"})
            if (m.flags(m.index(0, m.ColumnOfField(QLatin1String(field)))) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
                changeable << QLatin1String(field);
    };
    page->actSZKD->trigger();
    // Comparing the whole list also covers the case that the site dialog did not open: the list
    // would then be empty and the test would fail.
    EXPECT_EQ(changeable, QStringList{QStringLiteral("select")});
}

TEST_F(MakeupSites, ASiteIsAddedByHandUnderTheNextNumberAndRenamedWithItsSchools)
{
    auto* page = OpenRooms("060", QStringLiteral("地理"));
    // One text per opened site dialog, made of title, number, name, schools shown and schools
    // ticked. Comparing the list at the end checks the order and the number of the dialogs along
    // with what they showed.
    QStringList seen;
    onSites = [&](THKBKKdDForm& sites) {
        // The adding dialog runs to its end inside this click, so the new site can be counted on
        // the next line and is there to be edited afterwards.
        sites.btnAdd->click(); // 手动增加考点
        ASSERT_EQ(sites.cdsKD.RecordCount(), 1);
        sites.btnEdit->click();
    };
    onSite = [&](THkBkAddKdForm& d) {
        seen << d.windowTitle() + d.edtKDBH->text() + d.edtKD->text() + d.memKSXX->toPlainText() + Ticked(d).join(u',');
        if (d.windowTitle() == QStringLiteral("增加考点信息")) {
            EXPECT_FALSE(d.actOk->isEnabled()); // a name first
            d.edtKD->setText(QStringLiteral("一中考点"));
            Tick(d, kFirstName);
        } else {
            d.edtKD->setText(QStringLiteral("一中补考点"));
        }
        // Triggering a disabled action does nothing, and the dialog would simply end as rejected.
        // The assertion reports the cause at the place where it arises.
        ASSERT_TRUE(d.actOk->isEnabled());
        d.actOk->trigger();
    };
    page->actSZKD->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("增加考点信息01"), QStringLiteral("修改考点信息01一中考点") + kFirstName + kFirstName}));
    // One row with the new name under the old number: the change replaced the site's name and kept
    // its school and term.
    EXPECT_EQ(Sites("060"), QStringLiteral("01:470123:一中补考点:2024/2025上"));
}

TEST_F(MakeupSites, ASchoolOfAnotherSiteIsRefusedByTheDialogAndByTheServerAndLeavingAsksFirst)
{
    // 二高中 has 地理 candidates too and sits at site 01 of its own.
    gateway->Db().Exec(QStringLiteral("INSERT INTO HK_KS_BKXX (KH, XKM, XN, XQ) SELECT KH, '060', '2024/2025', ? FROM HK_KS_JBXX "
                                      "WHERE SUBSTR(KH, 3, 6) = '470124' ORDER BY KH LIMIT 3"),
                       {QStringLiteral("上")});
    gateway->Db().Exec(QStringLiteral("INSERT INTO HK_SC_BKKD (HKXXDM, KD, KDBH, XKM, XN, XQ) VALUES ('470124', '二中考点', '01', '060', '2024/2025', ?)"),
                       {QStringLiteral("上")});
    auto* page = OpenRooms("060", QStringLiteral("地理"));
    onSites = [&](THKBKKdDForm& sites) { sites.btnAdd->click(); };
    onSite = [&](THkBkAddKdForm& d) {
        // Number 01 is taken by the other school's site, so the next one is offered.
        EXPECT_EQ(d.edtKDBH->text(), QStringLiteral("02"));
        // This school already belongs to 二中考点. The grid's refusal arrives in failures, which is
        // cleared afterwards so that it is not mixed up with later ones.
        Tick(d, kExemptName);
        EXPECT_EQ(failures.value(0), kExemptName + QStringLiteral(",已在二中考点进行考试"));
        failures.clear();
        // Selecting all passes over the school that has a site elsewhere and ticks the remaining
        // one.
        d.btnSelectAll->click();
        EXPECT_EQ(Ticked(d), QStringList{kFirstName});
        d.edtKD->setText(QStringLiteral("一中考点"));

        // Meanwhile 一高中 was given a site elsewhere: the server refuses, the dialog stays.
        gateway->Db().Exec(QStringLiteral("INSERT INTO HK_SC_BKKD (HKXXDM, KD, KDBH, XKM, XN, XQ) VALUES ('470123', '别处', '03', '060', '2024/2025', ?)"),
                           {QStringLiteral("上")});
        // The dialog's own list was read before the row above was inserted, so it lets the school
        // through and the refusal has to come from the server. Its text arrives as a message and
        // not in failures.
        d.actOk->trigger();
        EXPECT_TRUE(messages.join(u'\n').contains(kFirstName + QStringLiteral(",已在别处进行考试"))) << messages.join(u'\n').toStdString();
        EXPECT_FALSE(d.Saved);
        EXPECT_TRUE(d.isVisible());

        // Leaving with the name typed asks; 取消 stays, 是 leaves.
        answers = {QMessageBox::Cancel, QMessageBox::Yes};
        // The answers are used up in order: the first attempt to leave meets Cancel, the second
        // Yes. The count of two below shows that the question was put both times.
        d.reject();
        EXPECT_TRUE(d.isVisible());
        d.reject();
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(messages.count(QStringLiteral("信息尚未保存，确实要退出吗?")), 2);
    };
    page->actSZKD->trigger();
    // Just the two rows inserted by the test are there. Nothing of the dialog was stored, neither
    // before nor after the refusal.
    EXPECT_EQ(Sites("060"), QStringLiteral("01:470124:二中考点:2024/2025上,03:470123:别处:2024/2025上"));
}

TEST_F(MakeupSites, ASeatedSubjectsSiteIsOnlyShown)
{
    auto* page = OpenRooms("050", kHistoryName);
    // The demo data already holds rooms for subject 050. Without them the sites would be open to
    // changes, and the checks below would not apply.
    ASSERT_FALSE(page->cdsSC.IsEmpty());
    const QString before = Sites("050");
    onSites = [&](THKBKKdDForm& sites) {
        EXPECT_FALSE(sites.btnAdd->isEnabled());
        EXPECT_FALSE(sites.btnDelete->isEnabled());
        // Editing stays available while adding and deleting are disabled, and opens the site for
        // viewing.
        sites.btnEdit->click();
    };
    onSite = [&](THkBkAddKdForm& d) {
        EXPECT_EQ(Ticked(d), QStringList{kFirstName});
        EXPECT_TRUE(d.dbgXX->ReadOnly());
        for (QPushButton* b : {d.btnSelectAll, d.btnSelectNone}) {
            // Cleared in each pass, so the second button has to raise the refusal itself and
            // cannot pass on the message of the first.
            failures.clear();
            b->click();
            EXPECT_EQ(failures.value(0), QStringLiteral("该学科已编排了试场，不能再对考点设置进行修改.\r\n如果修改必须先清空试场信息!"));
        }
        failures.clear();
        // The name is changed to make sure that OK has something it could save; the dialog must
        // still report that nothing was saved.
        d.edtKD->setText(QStringLiteral("改名"));
        d.actOk->trigger(); // ends without a word
        EXPECT_EQ(failures.join(QString()), QString());
        EXPECT_FALSE(d.Saved);
        // The earlier name is put back, because a differing one would count as an unsaved change
        // when leaving.
        d.edtKD->setText(kFirstName);
        d.reject(); // nothing changed: no question
    };
    page->actSZKD->trigger();
    EXPECT_FALSE(messages.contains(QStringLiteral("信息尚未保存，确实要退出吗?")));
    // The whole text of the sites is compared with the one taken at the start, so a changed name,
    // number or school would show.
    EXPECT_EQ(Sites("050"), before);
}

TEST_F(MakeupPages, OrdersCoverTheSubjectsCandidatesEqualPasses)
{
    auto* page = OpenSchoolStep<THKBKSJManForm>("lblBKSJYD", 2);
    ChooseNode(School());
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(page->cdsHkSjyd.RecordCount(), 2); // 历史 and 地理
    ASSERT_TRUE(page->cdsHkSjyd.Locate(QStringLiteral("XKM"), QStringLiteral("050"), {}));
    EXPECT_EQ(FieldText(page->cdsHkSjyd, "KSRSCalc"), QStringLiteral("10"));
    const struct {
        int Spare;
        bool Saved;
    } cases[] = {{1, false}, {2, true}}; // 5 papers for 10 candidates; 10 for 10
    // Only SJ_BY is varied, and it counts five papers a piece: 1 gives 5 papers, too few for ten
    // candidates, and 2 gives 10, which is just enough.
    for (const auto& c : cases) {
        failures.clear();
        page->cdsHkSjyd.Edit();
        page->cdsHkSjyd.FieldByName(QStringLiteral("SJ_XD"))->Clear();
        page->cdsHkSjyd.FieldByName(QStringLiteral("SJ_BY"))->SetAsInteger(c.Spare);
        ShortCut(Qt::Key_S);
        EXPECT_EQ(failures.isEmpty(), c.Saved) << failures.join(u'\n').toStdString();
        if (!c.Saved) {
            EXPECT_EQ(failures.value(0), QStringLiteral("预定的试卷数必须大于考生人数！"));
            // A refused save leaves the row in the edit state. Cancelling it gives the next case a
            // row as it is stored.
            page->cdsHkSjyd.Cancel();
        }
    }
    EXPECT_EQ(Count(QStringLiteral("SELECT SJ_BY FROM HK_BK_SJYD WHERE HKXXDM = '470123' AND XKM = '050'")), 2);

    // A county that set only the make-up dates orders its make-up papers all the same.
    gateway->Db().Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY IN ('HK_BMKSRQ', 'HK_BMJSRQ')"));
    // The step is opened anew after the deletion, so that the page reads the settings as they now
    // are.
    page = OpenSchoolStep<THKBKSJManForm>("lblBKSJYD", 2);
    ChooseNode(School());
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(page->InPeriod);
}

// Outside the make-up period nothing typed on the orders can be saved: another node moves on
// without the save question, dropping the typing. The page keeps its hint and names the extras
// with their subjects.
TEST_F(MakeupPages, OutsideThePeriodTheOrdersMoveOnWithoutAQuestion)
{
    // Set before the page is opened, because the period is read on entering the step.
    Config("HK_BKJSRQ", QDate::currentDate().addDays(-1));
    auto* page = OpenSchoolStep<THKBKSJManForm>("lblBKSJYD", 2);
    EXPECT_EQ(page->lblInfo->text(), QStringLiteral("如要导出保存，请在选中一列数据后，点鼠标右健，再点“数据集导出”来导出数据"));
    EXPECT_EQ(page->Edit("cdbeTL")->EditLabel()->Caption(), QStringLiteral("英语听力磁带(盒)"));
    EXPECT_EQ(page->Edit("cdbeGP")->EditLabel()->Caption(), QStringLiteral("信息技术光盘(张)"));
    ChooseNode(School());
    ASSERT_FALSE(page->InPeriod);
    const QVariant stored = gateway->Db().Scalar(QStringLiteral("SELECT SJ_BY FROM HK_BK_SJYD WHERE HKXXDM = '470123' AND XKM = '050'"));
    ASSERT_TRUE(page->cdsHkSjyd.Locate(QStringLiteral("XKM"), QStringLiteral("050"), {}));
    page->cdsHkSjyd.Edit();
    // Picks a figure that differs from the stored one: a stored 1 becomes 2, anything else, an
    // empty figure included, becomes 1. The edit is therefore a real change.
    page->cdsHkSjyd.FieldByName(QStringLiteral("SJ_BY"))->SetAsInteger(stored.toInt() == 1 ? 2 : 1);
    // Without a pending change the missing question would prove nothing.
    ASSERT_TRUE(page->IsModified());
    messages.clear();
    // The same node raised to level 0, which makes it another place in the index and forces the
    // page to leave the school.
    TNaviNode region = School();
    region.Level = 0;
    ChooseNode(region);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    ChooseNode(School());
    ASSERT_TRUE(page->cdsHkSjyd.Locate(QStringLiteral("XKM"), QStringLiteral("050"), {}));
    // Compared as texts, so that an empty figure equals an empty one and is not taken for 0.
    EXPECT_EQ(page->cdsHkSjyd.FieldByName(QStringLiteral("SJ_BY"))->AsString(), stored.toString());
    EXPECT_FALSE(page->IsModified());
}

// The make-up order's "清空" empties every figure of the row, the information-technology discs
// included (the main exam's keeps them), without the candidates' check.
TEST_F(MakeupPages, ClearingAMakeupOrderEmptiesTheDiscsToo)
{
    gateway->Db().Exec(QStringLiteral("UPDATE HK_BK_SJYD SET GP = 2, SJ_DD = 1 WHERE HKXXDM = '470123' AND XKM = '050'"));
    auto* page = OpenSchoolStep<THKBKSJManForm>("lblBKSJYD", 2);
    ChooseNode(School());
    ASSERT_TRUE(page->cdsHkSjyd.Locate(QStringLiteral("XKM"), QStringLiteral("050"), {}));
    answers = {QMessageBox::Yes};
    page->actQKSJXX->trigger();
    // An emptied order covers none of the ten candidates, so the check made on saving would refuse
    // it. No failure shows that clearing does not go through that check.
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Read from the table right after the action, with no save in between: clearing stores its
    // result itself.
    for (const char* f : {"SJ_DD", "GP"})
        EXPECT_TRUE(gateway->Db()
                        .Scalar(QStringLiteral("SELECT %1 FROM HK_BK_SJYD WHERE HKXXDM = '470123' AND XKM = '050'").arg(QLatin1String(f)))
                        .isNull())
            << f;
}

TEST_F(MakeupPages, TheCheckShowsTheCountsAndTheOrdersOfTheSchool)
{
    auto* page = OpenSchoolStep<THKBKHDManForm>("lblBKHD", 3);
    EXPECT_EQ(page->BMData.StepCaption, QStringLiteral("补考报名核对"));
    ChooseNode(School());
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    QStringList counts;
    // Builds a text of subject and count per row, so one comparison covers the figures, the order
    // of the rows and that there is no further row.
    for (page->cdsHkBMJK.First(); !page->cdsHkBMJK.Eof(); page->cdsHkBMJK.Next())
        counts << FieldText(page->cdsHkBMJK, "XKSM") + FieldText(page->cdsHkBMJK, "SKS");
    EXPECT_EQ(counts, (QStringList{QStringLiteral("历史10"), QStringLiteral("地理8")}));
    page->actSJYD->trigger();
    // The action does not open another page; it connects the same grid to the orders.
    EXPECT_EQ(page->dbgResult->DataSource(), &page->dsHkSJYD);
    EXPECT_EQ(page->cdsHkSJYD.RecordCount(), 2);
}

// 县补考试卷预定: the county's reserve beside the schools' orders with the totals, the subject
// deciding which quantities are open, no check against the candidates, saved only in the period.
TEST_F(MakeupPages, TheCountysReserveAddsToTheSchoolsOrdersWithinThePeriod)
{
    SignIn(server::demo::kBureauAdmin);
    // The school ordered 300 papers of 历史, the county 2 small bags; a candidate each in 英语 and
    // 信息技术 gives those subjects a row.
    auto& db = gateway->Db();
    // Sets the other quantities to empty, so that the totals checked below follow from the figures
    // given here alone.
    db.Exec(QStringLiteral("UPDATE HK_BK_SJYD SET SJ_DD = 10, SJ_XD = NULL, SJ_BY = NULL WHERE HKXXDM = '470123' AND XKM = '050'"));
    // The county's reserve is kept in the same table as the schools' orders, under the county's
    // code in place of a school's.
    db.Exec(QStringLiteral("UPDATE HK_BK_SJYD SET SJ_XD = 2, SJ_BY = NULL WHERE HKXXDM = ? AND XKM = '050'"), {QLatin1String(server::demo::kCounty)});
    for (const char* xkm : {"041", "101"})
        db.Exec(QStringLiteral("INSERT INTO HK_KS_BKXX (KH, XKM, XN, XQ) VALUES ('224701230001', ?, '2024/2025', ?)"),
                {QLatin1String(xkm), QStringLiteral("上")});
    OpenFunction({QStringLiteral("THKBKXSelectForm"), QStringLiteral("THKBKScBqManForm"), QStringLiteral("THKBKSjXManForm"),
                  QStringLiteral("THKBKXXSBManForm"), QStringLiteral("THKBKSjSBManForm")},
                 QStringLiteral("会考补考(县)"), 990002);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblXBKSJYD"), Qt::LeftButton);
    auto* page = Page<THKBKSjXManForm>(2);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->BMData.StepCaption, QStringLiteral("县补考试卷预定"));
    EXPECT_EQ(page->lblInfo->text(), QStringLiteral("如要导出保存，请在选中一列数据后，点鼠标右健，再点“数据集导出”来导出数据"));
    EXPECT_EQ(page->Edit("cdbeTLZS")->EditLabel()->Caption(), QStringLiteral("英语听力磁带"));
    // Every caption shows whole: none starts left of the panel or runs over another edit.
    for (const char* e : {"cdbeTL", "cdbeBMG", "cdbeGP", "cdbeTLZS", "cdbeBMGZS", "cdbeGPZS"}) {
        // A wrapped caption needs the height that belongs to its width; with less, its last line
        // would be cut off.
        const TBoundLabel* label = page->Edit(e)->EditLabel();
        EXPECT_GE(label->x(), 0) << label->Caption().toStdString();
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->Caption().toStdString();
        // Only edits with the same parent are compared, because geometry() is given in the
        // parent's coordinates and would not be comparable otherwise.
        for (const TCcDBEdit* other : label->parentWidget()->findChildren<TCcDBEdit*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_FALSE(other->isVisible() && label->geometry().intersects(other->geometry()))
                << label->Caption().toStdString() << " over " << other->objectName().toStdString();
    }
    // The reference is used again after the page has been left and entered a second time, so it
    // relies on the page object staying the same.
    TClientDataSet& rows = page->cdsHkSjyd;
    // One row per subject with a make-up candidate: 050 and 060 from the demo data, 041 and 101
    // from the two rows inserted above.
    ASSERT_EQ(rows.RecordCount(), 4);
    ASSERT_TRUE(rows.Locate(QStringLiteral("XKM"), QStringLiteral("050")));
    EXPECT_EQ(FieldText(rows, "KSRSCalc"), QStringLiteral("10"));
    // SJ_DD counts 30 papers and SJ_XD 15: the school's 10 make 300, the county's 2 make 30, and
    // the total is 330.
    EXPECT_EQ(FieldText(rows, "SJXXCalc"), QStringLiteral("300"));
    EXPECT_EQ(FieldText(rows, "SJCalc"), QStringLiteral("30"));
    EXPECT_EQ(FieldText(rows, "SJZSCalc"), QStringLiteral("330"));

    // Enabled and writable are asked separately. An entry field must be both to be open to the
    // user, while for the totals only the enabled state follows the subject.
    const auto enabled = [&](const char* e) { return page->Edit(e)->isEnabled(); };
    const auto writable = [&](const char* e) { return !page->Edit(e)->ReadOnly(); };
    const struct {
        const char* Xkm;
        bool Tape, Infotech, Bags;
    } subjects[] = {{"041", true, false, true}, {"050", false, false, true}, {"101", false, true, false}};
    for (const auto& c : subjects) {
        SCOPED_TRACE(c.Xkm);
        ASSERT_TRUE(rows.Locate(QStringLiteral("XKM"), QLatin1String(c.Xkm)));
        EXPECT_EQ(enabled("cdbeTL") && writable("cdbeTL"), c.Tape);
        EXPECT_EQ(enabled("cdbeTLZS"), c.Tape);
        for (const char* e : {"cdbeBMG", "cdbeGP"})
            EXPECT_EQ(enabled(e) && writable(e), c.Infotech) << e;
        for (const char* e : {"cdbeBMGZS", "cdbeGPZS"})
            EXPECT_EQ(enabled(e), c.Infotech) << e;
        EXPECT_EQ(writable("cdbeSJ_DD"), c.Bags);
        // The total of papers cannot be typed into in any of the three subjects.
        EXPECT_FALSE(writable("cdbeSJZS"));
    }

    // Fewer papers than candidates: the county's reserve has no such check.
    ASSERT_TRUE(rows.Locate(QStringLiteral("XKM"), QStringLiteral("050")));
    rows.Edit();
    rows.FieldByName(QStringLiteral("SJ_XD"))->SetAsInteger(0);
    rows.FieldByName(QStringLiteral("SJ_BY"))->SetAsInteger(1);
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // The reserve is now one SJ_BY of five papers, so the total is 300 + 5. It is worked out anew
    // after saving without opening the page again.
    EXPECT_EQ(FieldText(rows, "SJZSCalc"), QStringLiteral("305"));
    EXPECT_EQ(Count(QStringLiteral("SELECT SJ_BY FROM HK_BK_SJYD WHERE HKXXDM = ? AND XKM = '050'"), {QLatin1String(server::demo::kCounty)}), 1);

    // Outside the period nothing typed is saved, and 返回 does not ask.
    Config("HK_BKJSRQ", QDate::currentDate().addDays(-1));
    // Leaving and entering again makes the page read the closed period.
    page->actReturn->trigger();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblXBKSJYD"), Qt::LeftButton);
    ASSERT_TRUE(rows.Locate(QStringLiteral("XKM"), QStringLiteral("050")));
    rows.Edit();
    rows.FieldByName(QStringLiteral("SJ_BY"))->SetAsInteger(4);
    // Post puts the figure into the page's dataset only. The table still holds the 1 saved before,
    // as the last check shows.
    rows.Post();
    EXPECT_FALSE(page->actSave->isEnabled());
    messages.clear();
    page->actReturn->trigger();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT SJ_BY FROM HK_BK_SJYD WHERE HKXXDM = ? AND XKM = '050'"), {QLatin1String(server::demo::kCounty)}), 1);
}

} // namespace
} // namespace makeup_pages_tests
