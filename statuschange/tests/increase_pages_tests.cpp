// The increases' pages against the demo county's server in-process, as a school administrator
// drives them: a new other increase from its list through the class choice, the record and the
// photo to the registration that waits, the transfer in from a county of the province refused,
// an archive found by name and brought back, a duplicate number stopping the save with the
// holders listed, and a withdrawal from the list.
#include "statuschange/tests/statuschange_fixture.h"

#include "core/JbxxUtil.h"
#include "core/MBDM.h"
#include "core/widgets/CcEdit.h"
#include "exchange/XsJbxxScanFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/LineLimit.h"
#include "platform/image/JpegStream.h"
#include "server/core/Schema.h"
#include "server/procedures/Procedures.h"
#include "shell/SelectOneFrm.h"
#include "statuschange/YdIncreaseDlgs.h"
#include "statuschange/YdQtzjMFrm.h"
#include "statuschange/YdSelectFrm.h"
#include "statuschange/YdXsJbxxMFrm.h"
#include "statuschange/YdZrSwMFrm.h"

#include <QAction>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRadioButton>

// Its own namespace: the test files of a binary are compiled together.
namespace increase_pages_tests {

using namespace managetest;
using namespace yctest;

namespace {

// A valid number of the county for a boy born on 2016-05-20.
QString NewNumber()
{
    // The ninth line-up of digits is fixed by two facts used elsewhere: characters 7 to 14 are
    // 20160520, the birth date FillNewPupil writes to CSRQ. Change one and the other must follow,
    // or the number and the record contradict each other.
    const QString first17 = QStringLiteral("47010220160520915");
    // The last character is found by trial: the ten digits and X are appended in turn, and the
    // first ending that IdCardCheckDigitOk accepts is returned, so the test holds no check digit
    // worked out by hand.
    for (const QChar c : QStringLiteral("0123456789X"))
        if (IdCardCheckDigitOk(first17 + c))
            return first17 + c;
    return QString();
}

// Drives the pages by their index in the panel: 0 is the selection page, 11 and 12 are the lists,
// 16 the entry page. A typical test goes OpenList, NewEntry, FillNewPupil, then Ctrl-style
// shortcuts for the save, with the replies to message boxes queued in answers beforehand. What was
// asked or refused is read back from messages and failures, and what was stored is read through
// Server.
class IncreasePages : public StatusChangeTest {
protected:
    // Read when the class choice opens, so a test that wants another grade has to set it before
    // NewEntry.
    QString chosenGrade = QStringLiteral("13"); // the class the class choice takes
    // Left empty, the hook rejects these dialogs. Handlers that capture a test's locals by
    // reference are valid only while that test's body runs.
    std::function<int(QDialog&)> onOther;        // the other dialogs

    void SetUp() override
    {
        StatusChangeTest::SetUp();
        // Stands in for the user at modal dialogs; the returned code is the dialog's result. The
        // class choice is recognised by its type and answered here, so it neither reaches onOther
        // nor counts in modals.
        UiSeams::SetModalHook([this](QDialog& d) {
            if (qobject_cast<TSelectOneForm*>(&d)) {
                // The dialog itself is left untouched. The choice is made by moving the entry
                // page's class dataset to a row of the grade; with no such row the choice counts
                // as cancelled.
                auto* entry = Page<TYdXsJbxxManForm>(16);
                return entry->cdsBj.Locate(QStringLiteral("NJM"), chosenGrade) ? int(QDialog::Accepted) : int(QDialog::Rejected);
            }
            ++modals;
            return onOther ? onOther(d) : int(QDialog::Rejected);
        });
    }
    template <class T>
    T* OpenList(int page)
    {
        // The order matters: the function brings up the selection page, OpenKind opens the list
        // from it, and the school node is chosen with that list in place. T must be the form class
        // at that index: TYdQTZJManForm for 12, TYdZrSwManForm for 11.
        OpenFunction(kFunction33, U("学籍变更"), 33);
        Page<TYdSelectForm>(0)->OpenKind(page);
        ChooseNode(SchoolNode());
        return Page<T>(page);
    }
    // Add on the list, then the class of the chosen grade on the entry page.
    TYdXsJbxxManForm* NewEntry(TYdQTZJManForm& list)
    {
        // Action states are refreshed by hand before they are checked, so the result does not
        // depend on the event loop having run.
        list.UpdateActions();
        EXPECT_TRUE(list.actInsert->isEnabled());
        list.actInsert->trigger();
        EXPECT_EQ(panel->ActivePageIndex, 16);
        auto* entry = Page<TYdXsJbxxManForm>(16);
        // Opens the class choice, which the modal hook answers. The student record is open for
        // input after it, which is why tests call NewEntry before filling any field.
        entry->actSelBj->trigger();
        return entry;
    }
    static void Set(TClientDataSet& ds, const char* field, const QString& value)
    {
        // A dataset already being edited or inserted keeps its state, so several Set calls build
        // up one record. Nothing is posted here: the input stays unsaved until the test saves, or
        // leaves the page and is asked about it.
        if (ds.State() != dsEdit && ds.State() != dsInsert)
            ds.Edit();
        ds.FieldByName(QLatin1String(field))->SetAsString(value);
    }
    void FillNewPupil(TYdXsJbxxManForm& entry, const QString& name, const QString& number)
    {
        // Most values go straight into the dataset, while the former class and the reason are
        // typed into their edits. The source county is left to the caller, since only a transfer
        // in has one.
        TClientDataSet& ds = entry.cdsXsJBXX;
        Set(ds, "XM", name);
        Set(ds, "XBM", QStringLiteral("0"));
        Set(ds, "CSRQ", QStringLiteral("2016-05-20"));
        Set(ds, "SFZ", number);
        Set(ds, "MZM", QStringLiteral("01"));
        entry.cedtYBJ->setText(U("外县希望小学三年级"));
        entry.cedtYY->setText(U("随父母迁入"));
    }
    // Asks the server's database directly, past the pages and their datasets, so an assertion sees
    // what was really stored.
    QVariant Server(const QString& sql, const QVariantList& params = {}) { return gateway->Db().Scalar(sql, params); }
};

TEST_F(IncreasePages, ANewOtherIncreaseWaitsWithItsPhotoAndTheListShowsIt)
{
    auto* list = OpenList<TYdQTZJManForm>(12);
    EXPECT_TRUE(list->cdsPending->Locate(QStringLiteral("XM"), U("林晓雨"))) << "the demo's waiting registration";
    list->pgcMain->setCurrentIndex(1);
    list->UpdateActions();
    EXPECT_FALSE(list->actInsert->isEnabled()) << "only on the pending page";
    list->pgcMain->setCurrentIndex(0);

    // The steps of NewEntry are written out here so that the entry page can be checked before a
    // class is chosen: it shows a prompt, and neither the capture nor the restore is enabled.
    list->UpdateActions();
    list->actInsert->trigger();
    auto* entry = Page<TYdXsJbxxManForm>(16);
    EXPECT_EQ(entry->cedtXBJ->text(), U("请先选择要编入的班级"));
    entry->UpdateActions();
    EXPECT_FALSE(entry->actScan->isEnabled());
    EXPECT_FALSE(entry->actRestore->isEnabled());

    entry->actSelBj->trigger();
    ASSERT_TRUE(entry->cdsXsJBXX.Active());
    EXPECT_EQ(entry->GradeCode, chosenGrade);
    EXPECT_TRUE(entry->cedtXBJ->text().startsWith(kSchoolName));
    EXPECT_FALSE(entry->Edit("cdbeXM")->ReadOnly());
    EXPECT_TRUE(entry->cedtYSXM->isReadOnly()) << "an other increase has no source county";
    FillNewPupil(*entry, U("王小新"), NewNumber());

    // The capture dialog leaves its picture in its result file.
    onOther = [](QDialog& d) {
        if (!qobject_cast<TXsJbxxScanForm*>(&d))
            return int(QDialog::Rejected);
        // A flat grey picture of 120 by 160 pixels at three bytes each, 57,600 bytes in all; one
        // row is 120 * 3 = 360 bytes, the stride given to the encoder.
        const QByteArray rgb(120 * 160 * 3, char(100));
        // The file has to be complete before the dialog counts as accepted. It is closed when the
        // handler returns, before the page goes on.
        QFile file(TXsJbxxScanForm::ResultJpgFile());
        if (!file.open(QIODevice::WriteOnly))
            return int(QDialog::Rejected);
        file.write(EncodeJpegRgb(reinterpret_cast<const unsigned char*>(rgb.constData()), 120, 160, 120 * 3, 80));
        return int(QDialog::Accepted);
    };
    entry->UpdateActions();
    ASSERT_TRUE(entry->actScan->isEnabled());
    entry->actScan->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    // The registration's id exists before the first save: the photo is already stored under it,
    // and the saved record must then turn up under the same id.
    const QString guid = entry->YdData.RecordGuid;
    EXPECT_EQ(Server(QStringLiteral("SELECT COUNT(*) FROM XS_YD_JBXX_ZP WHERE GUID_ID = ?"), {guid}).toInt(), 1);

    answers = {QMessageBox::Yes, QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(messages.contains(U("您确实要增加学生王小新吗? 执行该操作后有可能不能恢复."))) << messages.join('|').toStdString();
    EXPECT_TRUE(messages.contains(U("已保存其它增加登记, 本次学籍变更需要经过上级部门审核才能正式完成!")));
    EXPECT_EQ(panel->ActivePageIndex, 16) << "waiting: the page stays on the saved student";
    // The page has turned from adding to modifying, which lets the next save update this
    // registration.
    EXPECT_TRUE(entry->YdData.IsModify);
    EXPECT_TRUE(entry->Edit("cdbeXM")->ReadOnly());
    EXPECT_EQ(Server(QStringLiteral("SELECT XM FROM XS_YD_QTZJ_TMP WHERE GUID_ID = ?"), {guid}).toString(), U("王小新"));

    // A further save resends the record under the same registration.
    Set(entry->cdsXsJBXX, "JTDZ", U("城关镇新华路8号"));
    // Cleared so that the check below sees the second save alone. That save has no answers queued
    // and must show no message.
    messages.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(Server(QStringLiteral("SELECT JTDZ FROM XS_YD_JBXX WHERE GUID_ID = ?"), {guid}).toString(), U("城关镇新华路8号"));

    entry->actReturn->trigger();
    EXPECT_EQ(panel->ActivePageIndex, 12);
    EXPECT_TRUE(list->cdsPending->Locate(QStringLiteral("GUID_ID"), guid)) << "the list reloaded";
    list->UpdateActions();
    EXPECT_TRUE(list->actModify->isEnabled());
}

// The record's text edits keep as many characters as the student record's columns hold and refuse
// one more, showing the limit, while the user types; a word from the input method arrives whole.
TEST_F(IncreasePages, TheRecordsEditsStopAtTheirColumnsWidthsWhileTyping)
{
    auto* list = OpenList<TYdQTZJManForm>(12);
    auto* entry = NewEntry(*list);
    ASSERT_TRUE(entry->cdsXsJBXX.Active());
    // The expected widths come from the server's table definition and not from the edits, so a
    // column whose size changes moves the expectation with it.
    const server::TableDef* table = server::ServerSchema()->Table(QStringLiteral("XS_JBXX"));
    ASSERT_TRUE(table);
    // Sends the text as one input method commit, without key presses, so the limit has to hold for
    // a whole string arriving at once.
    const auto commit = [](QWidget* edit, const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(edit, &event);
    };
    // Counts the edits that were really tried. Without the check after the loop, a filter that
    // skipped them all would let the test pass.
    int typed = 0;
    for (TCcDBEdit* edit : entry->pnlRecord->findChildren<TCcDBEdit*>()) {
        TField* f = entry->cdsXsJBXX.FindField(edit->DataField());
        const server::ColumnDef* column = f ? table->Column(f->FieldName()) : nullptr;
        // Typed text only: a code picked from its table, digits and numbers stop at their own forms.
        if (!column || column->Type != server::ColumnType::Text || edit->ReadOnly() || !edit->isEnabled() || edit->KeySet() == ksNumber
            || edit->KeySet() == ksReal || ((edit->KeyMode() == kmMB || edit->KeyMode() == kmSX) && edit->CodeTable()))
            continue;
        SCOPED_TRACE(edit->objectName().toStdString());
        ++typed;
        // Edits that take any key get a Chinese character, which is one QChar, so the width is
        // proved in characters and not in bytes; the restricted ones get a digit. With a Size of
        // 20, twenty are kept and the twenty-first is dropped.
        const QChar filler = edit->KeySet() == ksNone ? QChar(0x5B57) : u'1';
        edit->setFocus(Qt::MouseFocusReason);
        // Qt delivers focus events from setFocus only in an active window, which a test run may
        // not have, so the event is also sent by hand.
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(edit, &in);
        // The commit replaces the selection, so a value already in the edit does not use up part
        // of the width.
        edit->selectAll();
        commit(edit, QString(column->Size, filler));
        EXPECT_EQ(edit->text().size(), column->Size);
        // Puts the cursor at the end with nothing selected; otherwise the extra character could
        // replace text instead of exceeding the width.
        edit->end(false);
        commit(edit, QString(filler));
        EXPECT_EQ(edit->text().size(), column->Size);
        EXPECT_FALSE(LimitTipText(edit).isEmpty());
    }
    EXPECT_GT(typed, 10);
}

TEST_F(IncreasePages, ATransferInFromACountyOfTheProvinceIsRefusedBeforeAnythingIsSent)
{
    auto* list = OpenList<TYdZrSwManForm>(11);
    auto* entry = NewEntry(*list);
    EXPECT_FALSE(entry->cedtYSXM->isReadOnly());
    EXPECT_EQ(entry->cedtYSXM->EditLabel()->Caption(), U("*来源省县"));
    // The entry page keeps its own caption of the shared guardian edits (the registers' differs).
    EXPECT_TRUE(entry->Edit("cdbeJHRSJ")->EditLabel()->Caption().endsWith(U("父母或监护人手机")));
    FillNewPupil(*entry, U("赵远"), NewNumber());
    QString county;
    // The edit takes the county's display text, so code 470103 is first turned into its name
    // through the code table.
    MBDataModule->CodeToText(QStringLiteral("SX"), QStringLiteral("SXM"), county, QStringLiteral("SXSM"), QStringLiteral("470103"));
    ASSERT_FALSE(county.isEmpty());
    entry->cedtYSXM->setText(county);
    // Registrations may exist already, so the test compares the count before and after the save
    // instead of expecting zero.
    const int registered = Server(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP")).toInt();
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("泓屿省内的学生转学请使用网上转入")});
    EXPECT_EQ(Server(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP")).toInt(), registered);
}

TEST_F(IncreasePages, ReturningWithUnsavedInputAsksByThePagesCaption)
{
    auto* list = OpenList<TYdZrSwManForm>(11);
    auto* entry = NewEntry(*list);
    Set(entry->cdsXsJBXX, "XM", U("赵远"));
    answers = {QMessageBox::Cancel};
    entry->actReturn->trigger();
    // value(0) yields an empty string when no question was asked, so the comparison fails without
    // reading past the end of the list.
    EXPECT_EQ(messages.value(0), U("省外转入学生基本信息登记(%1)尚未保存，需要保存吗?").arg(kSchoolName));
    EXPECT_EQ(panel->ActivePageIndex, 16) << "cancel stays on the page";
}

// 省外转入's two lists in their own order, the pending one with the record's 序号; a sheet switch
// keeps each list as loaded, another school closes the list not shown.
TEST_F(IncreasePages, TheTransferInListsKeepTheirOrderAndTheirRowsAcrossSheets)
{
    auto* list = OpenList<TYdZrSwManForm>(11);
    // The pending list's number column is the one the county's setting names: left out here.
    const auto titles = [](TDBGridEh* grid, const QStringList& skipped = {}) {
        QStringList shown;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Column(i)->Visible && !skipped.contains(grid->Column(i)->FieldName))
                shown << grid->Column(i)->Title.Caption;
        return shown.join(u',');
    };
    EXPECT_EQ(titles(list->dbgResult, {QStringLiteral("SFZ"), QStringLiteral("XJFH"), QStringLiteral("BNBH")}),
              U("序号,姓名,审核状态,转学日期,原学校班级,来源省县,编入班级,转学原因,学年,学期,录入日期,录入人,审核情况,审核人,审核日期,备注"));
    EXPECT_EQ(titles(list->dbgQuery), U("序号,姓名,原学校班级,来源省县,编入班级,审核情况,转学原因,转学日期,学年,学期,备注,审核人,审核日期,"
                                        "录入人,录入日期,原学籍辅号,新学籍辅号,学籍主号"));

    ASSERT_TRUE(list->cdsPending->Active());
    list->pgcMain->setCurrentIndex(1);
    ASSERT_TRUE(list->cdsQuery->Active());
    EXPECT_TRUE(list->cdsPending->Active()) << "the sheet left keeps its list";
    list->pgcMain->setCurrentIndex(0);
    EXPECT_TRUE(list->cdsQuery->Active());
    // Choosing the same school again already counts as a node change.
    ChooseNode(SchoolNode());
    EXPECT_FALSE(list->cdsQuery->Active()) << "a node change: the list not shown may be stale";
    EXPECT_TRUE(list->cdsPending->Active());
}

TEST_F(IncreasePages, AnArchiveFoundByNameComesBackUnderItsNumber)
{
    // An archive the record rules take as it is: not a local entry mode with a household elsewhere.
    const auto leaver = gateway->Db().Rows(QStringLiteral("SELECT XH, XM FROM XS_JBXX s WHERE NJM = '13' AND XSZT IN ('03', '06') AND NOT EXISTS "
                                                          "(SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH AND r.YDM IN ('52', '62')) "
                                                          "AND NOT (COALESCE(RXFSSM, '') = '施教区内' AND COALESCE(HKSXM, '') NOT IN ('', '470102')) "
                                                          "ORDER BY XH"));
    ASSERT_FALSE(leaver.isEmpty());
    // The query is ordered by XH, so the first row is the same archive on every run over the same
    // data.
    const QString xh = leaver[0][0].toString(), name = leaver[0][1].toString();
    auto* list = OpenList<TYdQTZJManForm>(12);
    auto* entry = NewEntry(*list);
    onOther = [&](QDialog& d) {
        auto* search = qobject_cast<TYdQtzjSearchForm*>(&d);
        if (!search)
            return int(QDialog::Rejected);
        search->rabXM->setChecked(true);
        search->cedtXM->setText(name);
        search->actSearch->trigger();
        // Names can repeat, so the hit is picked by its number. The search dataset's current row
        // is what the page takes over on acceptance.
        return search->cdsXS->Locate(QStringLiteral("XH"), xh) ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    answers = {QMessageBox::Yes};
    entry->actRestore->trigger();
    EXPECT_EQ(entry->cdsXsJBXX.FieldByName(QStringLiteral("XH"))->AsString(), xh);
    EXPECT_EQ(entry->cdsXsJBXX.FieldByName(QStringLiteral("XM"))->AsString(), name);
    EXPECT_TRUE(entry->Edit("cdbeXM")->ReadOnly());
    EXPECT_TRUE(entry->cedtYBJ->isReadOnly());
    entry->UpdateActions();
    EXPECT_FALSE(entry->actSelBj->isEnabled()) << "the archive's grade fixes the class";

    entry->cedtYY->setText(U("其他"));
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    // The registration must carry the archive's own number, which shows that the pupil was brought
    // back and not given a new one.
    EXPECT_EQ(Server(QStringLiteral("SELECT XH FROM XS_YD_QTZJ_TMP WHERE GUID_ID = ?"), {entry->YdData.RecordGuid}).toString(), xh)
        << messages.join('|').toStdString();
}

TEST_F(IncreasePages, TheSearchBringsBackOnlyAnArchiveOfTheClasssGrade)
{
    const QString name =
        Server(QStringLiteral("SELECT MIN(XM) FROM XS_JBXX WHERE NJM = '13' AND XSZT IN ('03', '05', '06')")).toString();
    // The search form is built directly for grade 14, with no list or entry page behind it.
    TYdQtzjSearchForm search(QStringLiteral("14"), kSchool);
    search.UpdateActions();
    EXPECT_FALSE(search.actSearch->isEnabled()) << "nothing typed";
    search.rabXM->setChecked(true);
    search.cedtXM->setText(name);
    search.actSearchExecute();
    // The search does find the pupil of grade 13; the grade is checked when the choice is
    // confirmed.
    ASSERT_GT(search.cdsXS->RecordCount(), 0);
    try {
        // Called directly and not through the action, so the AppError reaches the catch below.
        search.actOkExecute();
        ADD_FAILURE() << "a pupil of grade 13 into grade 14";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), U("学生%1以前就读过的年级与当前要编入的班级不符，只能恢复到同年级的班里！").arg(name));
    }
}

TEST_F(IncreasePages, AHeldNumberShowsItsHoldersAndSendsNothing)
{
    // Picks a number held in more than one school; the dialog is later expected to list two
    // holders.
    const QString shared = Server(QStringLiteral("SELECT SFZ FROM XS_JBXX GROUP BY SFZ HAVING COUNT(DISTINCT XXDM) > 1")).toString();
    auto* list = OpenList<TYdQTZJManForm>(12);
    auto* entry = NewEntry(*list);
    FillNewPupil(*entry, U("钱多"), shared);
    // The holder's sex and birth date, so that only the number's holders stop the save.
    const auto holder = gateway->Db().Rows(QStringLiteral("SELECT XBM, CSRQ FROM XS_JBXX WHERE SFZ = ?"), {shared});
    // Replaces the sex and birth date FillNewPupil entered, which belong to the other number.
    // left(10) keeps just the yyyy-mm-dd part of the stored date.
    Set(entry->cdsXsJBXX, "XBM", holder[0][0].toString());
    Set(entry->cdsXsJBXX, "CSRQ", holder[0][1].toString().left(10));
    // Stays -1 if the dialog never opens, which tells that case from a dialog with an empty list.
    int holders = -1;
    onOther = [&](QDialog& d) {
        if (auto* dup = qobject_cast<TShowMultiSfzForm*>(&d))
            holders = dup->cdsMulti->RecordCount();
        return int(QDialog::Rejected);
    };
    const int registered = Server(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP")).toInt();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(holders, 2) << failures.join('|').toStdString();
    EXPECT_EQ(failures.join(QString()), QString()) << "a silent abort, no message";
    EXPECT_EQ(Server(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP")).toInt(), registered);
}

TEST_F(IncreasePages, AWithdrawalAsksAndReloadsTheList)
{
    auto* list = OpenList<TYdQTZJManForm>(12);
    ASSERT_TRUE(list->cdsPending->Locate(QStringLiteral("XM"), U("林晓雨")));
    // The withdrawal acts on the current row, so Locate comes first, and the id is read now
    // because the row is gone afterwards.
    const QString guid = list->cdsPending->FieldByName(QStringLiteral("GUID_ID"))->AsString();
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_TRUE(messages.contains(U("确实要删除学生林晓雨的学籍增加申请吗?"))) << messages.join('|').toStdString();
    EXPECT_FALSE(list->cdsPending->Locate(QStringLiteral("GUID_ID"), guid));
    // The reloaded list alone would not prove the withdrawal; the registration must be gone from
    // the server's table too.
    EXPECT_EQ(Server(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).toInt(), 0);
}

} // namespace

} // namespace increase_pages_tests
