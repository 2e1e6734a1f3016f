// The one-step registration pages against the demo county's server in-process, driven as a school
// user would: the add action by node and page, a new suspension's defaults and its sick-leave
// checks, the confirmation and the two result messages, a declined confirmation, withdrawal, the
// reload only for another school, the target class of a grade skip and the county check of a
// transfer out of the province.
#include "statuschange/tests/statuschange_fixture.h"
#include "core/widgets/CcLabel.h"

#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "statuschange/YdLjMFrm.h"
#include "statuschange/YdQtjsMFrm.h"
#include "statuschange/YdSelectFrm.h"
#include "statuschange/YdSpMFrm.h"
#include "statuschange/YdSpNoFrm.h"
#include "statuschange/YdSpSearchFrm.h"
#include "statuschange/YdSpViewFrm.h"
#include "statuschange/YdTjMFrm.h"
#include "statuschange/YdXxMFrm.h"
#include "statuschange/YdZcSnMFrm.h"
#include "statuschange/YdZcSwMFrm.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/InputMethodUtils.h"
#include "statuschange/YdIncreaseDlgs.h"
#include "statuschange/YdZrDlg2Frm.h"
#include "statuschange/YdZrDlgFrm.h"
#include "exchange/XsInfoFrm.h"
#include "protocol/StatusChange.h"
#include "platform/grid/DataSetModel.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include <QAction>
#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include "platform/grid/DBGridEhVorend.h"
#include <QTabWidget>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace statuschange_pages_tests {

using namespace managetest;
using namespace yctest;

namespace {

// Gives the tests a fixed set of students, addressed by index 0 to 2, and the means to compare a
// page's dataset with what the server has stored.
class Registration : public StatusChangeTest {
protected:
    QStringList students; // XH of the class's first students
    QStringList names;

    void SetUp() override
    {
        StatusChangeTest::SetUp();
        // The order by XH makes an index mean the same student in names, students and the cache.
        // Only students in state '01' are taken, the state a completed decrease is later checked
        // to have left.
        for (const QVariantList& row :
             gateway->Db().Rows(QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY XH"), {kClass})) {
            students << row.value(0).toString();
            names << row.value(1).toString();
        }
        // The loop below and the tests use indexes up to 2. A failed assertion here ends SetUp,
        // and the test body is then not run.
        ASSERT_GE(students.size(), 3);
        for (int i = 0; i < 3; ++i)
            CacheStudent({{"XH", students[i]}, {"XM", names[i]}});
    }
    // The approval a kind needs at the demo school: the central school, or no level at all.
    void NeedsApproval(const char* ydm, bool needed)
    {
        // Only the central school's flag follows the argument, while the other two are set to "否"
        // each time. An UPDATE adds no row, so the kind must already have its settings at the demo
        // school.
        gateway->Db().Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFZXXX = ?, SFJYJ = ?, SFDSJYJ = ? WHERE XXDM = ? AND YDM = ?"),
                           {needed ? U("是") : U("否"), U("否"), U("否"), kSchool, QLatin1String(ydm)});
    }
    // The caller has to pair T with the right page number, such as TYdXxManForm with 1, because
    // the page is opened by number and then fetched as a T.
    template <class T>
    T* OpenKind(int page)
    {
        OpenFunction(kFunction33, U("学籍变更"), 33);
        Page<TYdSelectForm>(0)->OpenKind(page);
        EXPECT_EQ(panel->ActivePageIndex, page);
        return Page<T>(page);
    }
    TNaviNode Student(int i) const { return StudentNode(students[i], names[i]); }
    static void Set(TClientDataSet& ds, const char* field, const QString& value)
    {
        ds.FieldByName(QLatin1String(field))->SetAsString(value);
    }
    // Walks the whole dataset and leaves the cursor at its end, so a test that needs a certain row
    // has to check or locate it separately. A closed dataset gives an empty list.
    static QStringList Column(TClientDataSet& ds, const char* field)
    {
        QStringList values;
        if (ds.Active())
            for (ds.First(); !ds.Eof(); ds.Next())
                values << ds.FieldByName(QLatin1String(field))->AsString();
        return values;
    }
    // Reads the server's database directly, past the page's dataset, to tell a saved change from
    // one that exists only in the form.
    QVariant Server(const char* sql, const QVariantList& params)
    {
        return gateway->Db().Scalar(QString::fromUtf8(sql), params);
    }
};

TEST_F(Registration, AddIsOfferedOnAStudentOfThePendingPageOnlyWhileNothingIsUnsaved)
{
    auto* page = OpenKind<TYdXxManForm>(1);
    EXPECT_EQ(IndexLevels.NaviLevel4, 401);
    EXPECT_EQ(panel->windowTitle(), U("学生休学登记"));
    ChooseNode(ClassNode());
    // UpdateActions is called by hand before each look at the button, so that its state belongs to
    // the node or edit just made.
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled());
    ChooseNode(Student(0));
    page->UpdateActions();
    EXPECT_TRUE(page->actInsert->isEnabled());
    EXPECT_EQ(panel->windowTitle(), U("学生休学登记(%1)").arg(names[0]));

    ShortCut(Qt::Key_I);
    // Nothing has been typed yet: reason, length, name, school and date are what the add action
    // itself filled in.
    TClientDataSet& ds = *page->EditDataSet();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XXYYSM"))->AsString(), U("患病"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XXSCSM"))->AsString(), U("1年"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XM"))->AsString(), names[0]);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("YXXDM"))->AsString(), kSchool);
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("YDRQ"))->AsString().isEmpty());
    // The unsaved insert alone turns the action off here, as the student node is still chosen.
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled());

    // The insert is cancelled before the tab changes, so that the second tab is the only reason
    // left for the action to be off.
    page->actCancel->trigger();
    page->pgcMain->setCurrentIndex(1);
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled());
}

TEST_F(Registration, SickLeaveFieldsAreCheckedInOrderAsTheSettingsAsk)
{
    // The fields are checked in the order illness, hospital, history, and the first one missing is
    // named. The third case leaves the illness setting empty and still gets the illness message,
    // so an empty setting asks for the field just as "是" does.
    const struct {
        const char *BXBZ, *BXJYYY, *BXBS;
        const char* First;
    } cases[] = {{"是", "是", "是", "病休病种不能为空"}, {"否", "是", "是", "病休就医医院不能为空"},
                 {"", "否", "是", "病休病种不能为空"}, {"否", "否", "是", "病休病史不能为空"}};
    auto* page = OpenKind<TYdXxManForm>(1);
    ChooseNode(Student(0));
    for (const auto& c : cases) {
        Setting("SF_INPUT_XX_BXBZ", c.BXBZ);
        Setting("SF_INPUT_XX_BXJYYY", c.BXJYYY);
        Setting("SF_INPUT_XX_BXBS", c.BXBS);
        // As a new opening of the function would: the settings are read once per form.
        page->SettingBXBZ.clear();
        page->SettingBXJYYY.clear();
        page->SettingBXBS.clear();
        ShortCut(Qt::Key_I);
        // Cleared after the add and before the save, so that the list holds only what the save
        // reported.
        failures.clear();
        ShortCut(Qt::Key_S);
        EXPECT_EQ(failures, QStringList{U(c.First)}) << c.First;
        // A refused save leaves the record in insert state, where the user can go on filling it
        // in. The cancel then gives the next case an unchanged page.
        EXPECT_EQ(page->EditDataSet()->State(), dsInsert);
        page->actCancel->trigger();
    }
    // Within one opening a changed setting is not read again.
    Setting("SF_INPUT_XX_BXBS", "否");
    // The last case left the history setting at "是" in the form. The server now says "否", but the
    // save still asks for the history.
    ShortCut(Qt::Key_I);
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("病休病史不能为空")});
    // The fields asked for carry the mark while the reason is an illness.
    const auto caption = [page](const char* name) {
        // A caption belongs either to a label found by its own name or to the bound label of an
        // edit, so both are tried. An empty string means that neither was found.
        auto* label = page->pnlData->findChild<TBoundLabel*>(QLatin1String(name));
        if (auto* edit = page->pnlData->findChild<TCcDBEdit*>(QLatin1String(name)))
            label = edit->EditLabel();
        return label ? label->Caption() : QString();
    };
    // The settings in force are those of the last case: the illness is not asked for and has no
    // star, the history is and has one.
    EXPECT_EQ(caption("cdbeBXBZ"), U("病休病种"));
    EXPECT_EQ(caption("dmoBXBSLabel"), U("*病休病史"));
    Set(*page->EditDataSet(), "XXYYSM", U("家庭困难"));
    EXPECT_EQ(caption("dmoBXBSLabel"), U("病休病史"));
}

TEST_F(Registration, ASuspensionNeedingApprovalStaysPendingAndAnotherReasonEmptiesTheSickLeaveFields)
{
    // With the central school's approval needed, the saved registration has to wait in the pending
    // list instead of taking effect.
    NeedsApproval("01", true);
    auto* page = OpenKind<TYdXxManForm>(1);
    ChooseNode(Student(0));
    ShortCut(Qt::Key_I);
    TClientDataSet& ds = *page->EditDataSet();
    // The two sick-leave fields are filled while the reason is still the default illness. Only
    // then does the reason change, so the save meets values that no longer belong to it.
    Set(ds, "BXBZ", U("肺炎"));
    Set(ds, "BXJYYY", U("县医院"));
    Set(ds, "XXYYSM", U("家庭困难"));
    messages.clear();
    // The answer has to be in place before the save, which asks for confirmation. With messages
    // just cleared, the question is entry 0 and the result entry 1.
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages, (QStringList{U("您确实同意%1同学休学吗? 执行该操作后有可能不能恢复.").arg(names[0]),
                                     U("已保存休学登记, 本次学籍变更需要经过上级部门审核才能正式完成!")}));
    EXPECT_TRUE(Column(*page->EditDataSet(), "XH").contains(students[0]));
    // COALESCE makes NULL and an empty string count alike, since either means that the field was
    // emptied.
    EXPECT_EQ(Server("SELECT COALESCE(BXBZ, '') || COALESCE(BXJYYY, '') FROM XS_YD_XX_TMP WHERE XH = ?", {students[0]}).toString(),
              QString());
    EXPECT_FALSE(page->IsModified());
    // With a second student's registration in the list, choosing a student shows his own.
    ChooseNode(Student(1));
    ShortCut(Qt::Key_I);
    Set(*page->EditDataSet(), "XXYYSM", U("家庭困难"));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // Going back to student 0 shows that the list follows the tree in both directions, and not
    // just to the row added last.
    for (int i : {0, 1, 0}) {
        ChooseNode(Student(i));
        EXPECT_EQ(page->EditDataSet()->FieldByName(QStringLiteral("XH"))->AsString(), students[i]);
    }

    // Withdrawn while it waits.
    messages.clear();
    answers = {QMessageBox::Yes};
    // The delete acts on the current row, so the row is named explicitly instead of relying on
    // where the loop ended.
    page->EditDataSet()->Locate(QStringLiteral("XH"), students[0]);
    ShortCut(Qt::Key_D);
    EXPECT_EQ(messages.value(0), U("确实要删除学生%1的休学申请吗?").arg(names[0]));
    EXPECT_FALSE(Column(*page->EditDataSet(), "XH").contains(students[0]));
    // The list no longer has the row, and the server's table is asked too, because a removal in
    // the dataset alone would not withdraw anything.
    EXPECT_EQ(Server("SELECT COUNT(*) FROM XS_YD_XX_TMP WHERE XH = ?", {students[0]}).toInt(), 0);
}

// The lists show the kind's columns in the kind's order, whatever order the server answers in, and
// nothing the kind does not describe (the county code, the entering school).
TEST_F(Registration, BothListsShowTheKindsColumnsInItsOrder)
{
    // Without approval the suspension is completed at once, which gives the completed list a row
    // to show.
    NeedsApproval("01", false);
    auto* page = OpenKind<TYdXxManForm>(1);
    ChooseNode(Student(0));
    ShortCut(Qt::Key_I);
    Set(*page->EditDataSet(), "XXYYSM", U("其他"));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // The field order of the dataset is taken as the column order, and fields that are not visible
    // are left out.
    const auto shown = [](TClientDataSet& ds) {
        QStringList labels;
        for (int i = 0; i < ds.FieldCount(); ++i)
            if (ds.Fields(i)->Visible())
                labels << ds.Fields(i)->DisplayLabel();
        return labels;
    };
    ChooseNode(SchoolNode());
    const QStringList pending = shown(*page->EditDataSet());
    EXPECT_EQ(pending.value(0), U("序号"));
    EXPECT_LT(pending.indexOf(U("姓名")), pending.indexOf(U("审核状态")));
    EXPECT_LT(pending.indexOf(U("原班级")), pending.indexOf(U("休学原因")));

    page->pgcMain->setCurrentIndex(1);
    // The completed list is fetched by the query action for the year in this box. The registration
    // just made is looked for under the current school year.
    page->cobXN->setCurrentText(TNormalForm::CurrentSchoolYear());
    page->actQuery->trigger();
    // EditDataSet follows the chosen tab: after the switch it gives the completed list and no
    // longer the pending one.
    TClientDataSet& completed = *page->EditDataSet();
    ASSERT_TRUE(Column(completed, "XH").contains(students[0]));
    const QStringList labels = shown(completed);
    // The first six titles are compared exactly, so a column the server sends early cannot slip in
    // between them.
    EXPECT_EQ(labels.mid(0, 6), (QStringList{U("序号"), U("学籍主号"), U("原学籍辅号"), U("姓名"), U("审核状态"), U("休学日期")}));
    EXPECT_FALSE(labels.contains(QStringLiteral("SXM")));
    EXPECT_FALSE(labels.contains(QStringLiteral("LRXXMC")));
}

// Both lists only show, with row numbers: a key typed into a cell of either (the remark, the
// approval state) opens no editor and changes no registration.
TEST_F(Registration, BothListsAreReadOnlyWithRowNumbers)
{
    auto* page = OpenKind<TYdXxManForm>(1);
    // One suspension completed at once, one left waiting for approval.
    for (const int i : {1, 0}) {
        NeedsApproval("01", i == 0);
        ChooseNode(Student(i));
        ShortCut(Qt::Key_I);
        Set(*page->EditDataSet(), "XXYYSM", U("其他"));
        answers = {QMessageBox::Yes};
        ShortCut(Qt::Key_S);
    }
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    ChooseNode(SchoolNode());
    for (const bool completed : {false, true}) {
        SCOPED_TRACE(completed ? "completed" : "pending");
        if (completed) {
            page->pgcMain->setCurrentIndex(1);
            page->cobXN->setCurrentText(TNormalForm::CurrentSchoolYear());
            page->actQuery->trigger();
        }
        TDBGridEhVorendEx* grid = completed ? page->dbgQuery : page->dbgResult;
        TClientDataSet& ds = *page->EditDataSet();
        ASSERT_GT(ds.RecordCount(), 0);
        // The part after the last blank is taken, so a mark before the number does not matter.
        // With three rows the header of index 2 has to end in 3.
        EXPECT_EQ(grid->model()->headerData(ds.RowCount() - 1, Qt::Vertical).toString().section(QLatin1Char(' '), -1),
                  QString::number(ds.RowCount()));
        for (const char* field : {"BZ", "SPLXLook"}) {
            // A list without the field gives a negative column and is passed over.
            const int column = grid->Model()->ColumnOfField(QLatin1String(field));
            if (column < 0)
                continue;
            const QString before = grid->model()->index(0, column).data().toString();
            grid->setCurrentIndex(grid->model()->index(0, column));
            // In an editable grid the key would open an editor and Return would take its text
            // over. The cell text, the dataset's state and its change count are checked
            // separately, because an edit could show in one of them only.
            QTest::keyClicks(grid, QStringLiteral("9"));
            QTest::keyClick(grid, Qt::Key_Return);
            EXPECT_EQ(grid->model()->index(0, column).data().toString(), before) << field;
            EXPECT_EQ(ds.State(), dsBrowse) << field;
            EXPECT_EQ(ds.ChangeCount(), 0) << field;
        }
    }
}

// A decrease's reason takes as much as the server stores, no more: a longer one is refused as it
// is typed, not after the confirmation.
TEST_F(Registration, ADecreasesReasonTakesWhatTheServerStores)
{
    // Each entry ties a page to the server table that stores its pending registrations and to the
    // reason field whose length is compared.
    const struct {
        int Page;
        const char* Table;
        const char* Field;
    } kinds[] = {{2, "XS_YD_TX_TMP", "TXYYSM"}, {3, "XS_YD_SW_TMP", "SWYYSM"}, {4, "XS_YD_QTJS_TMP", "QTJSSM"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Field);
        OpenFunction(kFunction33, U("学籍变更"), 33);
        Page<TYdSelectForm>(0)->OpenKind(k.Page);
        // The page is fetched as the common base class because the loop runs over three different
        // page classes.
        auto* page = Page<TManBaseNormalForm>(k.Page);
        ChooseNode(Student(0));
        ASSERT_TRUE(page->EditDataSet() && page->EditDataSet()->Active());
        // The expected length is read from the server's schema and not written here as a number,
        // so a change on one side only makes the test fail.
        const server::ColumnDef* column = gateway->Db().GetSchema().Table(QLatin1String(k.Table))->Column(QLatin1String(k.Field));
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(page->EditDataSet()->FieldByName(QLatin1String(k.Field))->Size(), column->Size);
    }
}

TEST_F(Registration, AnOtherDecreaseWithoutApprovalTakesEffectAtOnce)
{
    // Approval is switched off for this kind, so the save itself completes the decrease.
    NeedsApproval("06", false);
    auto* page = OpenKind<TYdQtjsManForm>(4);
    EXPECT_FALSE(page->bbtnReport->isVisibleTo(page));
    ChooseNode(Student(1));
    ShortCut(Qt::Key_I);
    Set(*page->EditDataSet(), "QTJSSM", U("入伍"));
    messages.clear();
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // Entry 0 is the confirmation. Entry 1 is the message for a completed change, which sends the
    // user to the other tab, unlike the one for a change that waits.
    EXPECT_EQ(messages.value(1), U("学籍减少登记成功! \r\n请到\"已减少学生\"页面中查看。"));
    EXPECT_FALSE(Column(*page->EditDataSet(), "XH").contains(students[1]));
    // The student's own record has changed as well: state '01', by which SetUp chose him, is gone.
    EXPECT_NE(Server("SELECT XSZT FROM XS_JBXX WHERE XH = ?", {students[1]}).toString(), QStringLiteral("01"));
}

TEST_F(Registration, ADeclinedConfirmationLeavesOneUnsavedChangeThatCancelRemoves)
{
    NeedsApproval("01", true);
    auto* page = OpenKind<TYdXxManForm>(1);
    ChooseNode(Student(2));
    TClientDataSet& ds = *page->EditDataSet();
    // Taken before the add, so that the end of the test can show the list back at its old length.
    const int before = ds.RecordCount();
    ShortCut(Qt::Key_I);
    Set(ds, "XXYYSM", U("其他"));
    answers = {QMessageBox::No};
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{QString()}); // ended without a message
    // The record is already posted to the dataset when the question is declined, so it counts as
    // one change there while the server's table has no row.
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_EQ(panel->StatusText(0), U("数据状态: 修改"));
    EXPECT_EQ(Server("SELECT COUNT(*) FROM XS_YD_XX_TMP WHERE XH = ?", {students[2]}).toInt(), 0);
    // The cancel has to take back a posted record, not just end an edit: both the change count and
    // the number of rows return to what they were.
    page->actCancel->trigger();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.RecordCount(), before);
}

TEST_F(Registration, AnotherStudentOfTheSameSchoolDoesNotReloadTheList)
{
    NeedsApproval("01", true);
    auto* page = OpenKind<TYdXxManForm>(1);
    // Two students are registered so that the list has a last row that differs from its first. The
    // position can then tell a kept list from a fresh one.
    for (int i = 0; i < 2; ++i) {
        ChooseNode(Student(i));
        ShortCut(Qt::Key_I);
        Set(*page->EditDataSet(), "XXYYSM", U("其他"));
        answers = {QMessageBox::Yes};
        ShortCut(Qt::Key_S);
    }
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    TClientDataSet& ds = *page->EditDataSet();
    ASSERT_GE(ds.RecordCount(), 2);
    // The cursor is put on the last row as a marker, since a reload could not be expected to keep
    // it there.
    ds.Last();
    const int last = ds.RecNo();
    // A row added on the server meanwhile shows only after a reload.
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_YD_XX_TMP WHERE XH = ?"), {students[0]});
    // The first student's row is now gone on the server but still in the page's list. Another
    // student and the class node belong to the same school, so neither choice may fetch the list
    // again.
    ChooseNode(Student(2));
    ChooseNode(ClassNode());
    // The position is checked first because Column moves the cursor. The row deleted on the server
    // is still listed, which shows that nothing was reloaded.
    EXPECT_EQ(ds.RecNo(), last);
    EXPECT_TRUE(Column(ds, "XH").contains(students[0]));
}

TEST_F(Registration, AGradeSkipTakesItsClassOnlyFromTheOfferedList)
{
    NeedsApproval("24", true);
    auto* page = OpenKind<TYdTjManForm>(15);
    ChooseNode(Student(0));
    ShortCut(Qt::Key_I);
    // The add action fills the class list. Without an offered class the rest of the test would
    // have nothing to choose.
    ASSERT_TRUE(page->cdsBJ.Active());
    ASSERT_FALSE(page->cdsBJ.IsEmpty());
    // Code and name are taken from the same offered row: the name is typed into the form, and the
    // code is expected on the server.
    const QString bjbh = page->cdsBJ.FieldByName(QStringLiteral("BJBH"))->AsString();
    const QString bjmc = page->cdsBJ.FieldByName(QStringLiteral("BJMC"))->AsString();
    TClientDataSet& ds = *page->EditDataSet();

    Set(ds, "XBJ", U("不存在的班"));
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("请从下拉框中选择跳往班级!")});
    // The record stays in insert state after the refusal, and the same record is corrected and
    // saved below.
    EXPECT_EQ(ds.State(), dsInsert);

    // The expected refusal is removed, or the check after the second save would count it as a new
    // failure.
    failures.clear();
    Set(ds, "XBJ", bjmc);
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // Only the class name was entered, so the stored code shows that the page looked it up in the
    // offered list.
    EXPECT_EQ(Server("SELECT XBJBH FROM XS_YD_ZX_TMP WHERE XH = ?", {students[0]}).toString(), bjbh);
}

// 转往省外's two lists each in its own order: the completed one without the approval state and
// with the main number last.
TEST_F(Registration, ATransferOutOfTheProvinceListsItsColumnsInEachListsOrder)
{
    auto* page = OpenKind<TYdZcSwManForm>(7);
    ChooseNode(ClassNode());
    // The pending list's number column is the one the county's setting names: left out here.
    const auto titles = [](TClientDataSet* ds, const QStringList& skipped = {}) {
        // A missing dataset gives an empty string here. Titles are joined in field order, so one
        // comparison covers both which columns are shown and their sequence.
        QStringList shown;
        for (int i = 0; ds && i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible() && !skipped.contains(ds->Fields(i)->FieldName()))
                shown << ds->Fields(i)->DisplayLabel();
        return shown.join(u',');
    };
    TClientDataSet* pending = page->dbgResult->DataSet();
    ASSERT_TRUE(pending && pending->Active());
    // The three possible number columns are skipped by field name, which keeps the expected text
    // the same whichever of them the setting shows.
    EXPECT_EQ(titles(pending, {QStringLiteral("SFZ"), QStringLiteral("XJFH"), QStringLiteral("BNBH")}),
              U("序号,姓名,审核状态,转学日期,原学校班级,转往学校班级,转往省县,转学原因,学年,学期,录入人,录入日期,审核情况,审核人,审核日期,备注"));
    page->pgcMain->setCurrentIndex(1);
    // The second grid's dataset is fetched only after the tab change, and it has to be open by
    // then.
    TClientDataSet* done = page->dbgQuery->DataSet();
    ASSERT_TRUE(done && done->Active());
    EXPECT_EQ(titles(done), U("序号,原学籍辅号,姓名,原学校班级,现学校班级,现所在省县,审核情况,转学原因,转学日期,学年,学期,备注,审核人,审核日期,"
                              "录入人,录入日期,学籍主号"));
}

TEST_F(Registration, ATransferOutOfTheProvinceRefusesACountyOfTheProvince)
{
    auto* page = OpenKind<TYdZcSwManForm>(7);
    ChooseNode(Student(0));
    ShortCut(Qt::Key_I);
    TClientDataSet& ds = *page->EditDataSet();
    // The old class is filled in as school name followed by class, and the old county as the
    // student's own. Neither was typed.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("YBJ"))->AsString(), kSchoolName + kClass);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("YSXM"))->AsString(), QStringLiteral("470102"));
    // The target class is filled in, so that the county is what the refusal is about.
    Set(ds, "XBJ", U("外省某校一班"));
    // County 470103 differs from the student's own 470102 in the last digit only and is refused as
    // one of the same province.
    Set(ds, "XSXM", QStringLiteral("470103"));
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("泓屿省内的学生转学请使用转往省内功能")});
    // The refusal comes before anything is sent: the transfer table has no row for the student.
    EXPECT_EQ(Server("SELECT COUNT(*) FROM XS_YD_ZX_TMP WHERE XH = ?", {students[0]}).toInt(), 0);
}

} // namespace

// Names, reasons and remarks take Chinese; numbers and dates turn the input method off.
TEST_F(Registration, ChineseEditsKeepTheInputMethodAndNumberEditsTurnItOff)
{
    const auto expect = [](QWidget* w, bool on) {
        // A failed assertion in a lambda leaves only the lambda, so a missing edit is reported and
        // the other edits are still checked.
        ASSERT_TRUE(w);
        EXPECT_EQ(InputMethodOn(w), on) << w->objectName().toStdString() << " in " << w->window()->metaObject()->className();
    };
    // The dialogs are built directly and never shown, so the input method settings have to be in
    // place once the constructor is done.
    TYdZrDialogForm search;
    expect(search.cedtXM, true);
    expect(search.cedtSFZ, false);
    expect(search.cedtXJFH, false);
    TYdZrDialog2Form classes(true);
    expect(classes.dmoBZ, true);
    expect(classes.cdatZXRQ, false);
    TYdQtzjSearchForm archive(QStringLiteral("11"), kSchool);
    expect(archive.cedtXM, true);
    expect(archive.cedtSFZ, false);
    TYdSpSearchForm approvals;
    expect(approvals.cedtXM, true);
    expect(approvals.cedtLRR, true);

    auto* repeat = OpenKind<TYdLjManForm>(14);
    // On this page the edits are found by object name inside pnlData. A renamed edit gives a null
    // pointer, which the lambda reports as a failure.
    expect(repeat->pnlData->findChild<QWidget*>(QStringLiteral("cdbeZXYY")), true);
    expect(repeat->pnlData->findChild<QWidget*>(QStringLiteral("dmoMemo")), true);
    expect(repeat->pnlData->findChild<QWidget*>(QStringLiteral("cdatYDRQ")), false);
    // This page is fetched without being opened through the hub, while page 14 is the active one.
    auto* out = Page<TYdZcSnManForm>(6);
    expect(out->cdbeZXYY, true);
    expect(out->cdbeXM, true);
    expect(out->cdbeXH, false);
}

// The settings viewer ticks the levels a kind needs and numbers its rows.
TEST_F(Registration, TheApprovalSettingsShowTheLevelsAsTickBoxes)
{
    NeedsApproval("01", true);
    TYdSpViewForm form;
    // The school code is set before the grades are loaded, and the grade's handler is then called
    // by hand as if a grade had been picked. The checks below need the settings it leaves in
    // cdsSPView.
    form.SchoolCode = kSchool;
    form.LoadGrades(QStringLiteral("11"));
    form.cobNJSelect();
    TDBGridEh* grid = form.dbgSP;
    EXPECT_TRUE(grid->ShowRecNo());
    TDataSetModel* model = grid->Model();
    ASSERT_TRUE(form.cdsSPView.Active());
    ASSERT_GT(model->rowCount(), 0);
    // The kind column is text. It is checked to show that the tick boxes belong to the level
    // columns and not to the whole grid.
    EXPECT_FALSE(model->IsCheckColumn(model->ColumnOfField(QStringLiteral("YDLX"))));
    for (const char* field : {"SFZXXX", "SFJYJ", "SFDSJYJ"}) {
        const int column = model->ColumnOfField(QLatin1String(field));
        ASSERT_TRUE(model->IsCheckColumn(column)) << field;
        for (int row = 0; row < model->rowCount(); ++row) {
            // Model rows count from 0 and record numbers from 1, so row 0 is compared with record
            // 1.
            form.cdsSPView.SetRecNo(row + 1);
            // Only "是" counts as ticked, and any other content has to show an empty box.
            const bool yes = form.cdsSPView.FieldByName(QLatin1String(field))->AsString() == U("是");
            EXPECT_EQ(model->index(row, column).data(Qt::CheckStateRole).toInt(), yes ? Qt::Checked : Qt::Unchecked) << field << row;
            EXPECT_FALSE(model->flags(model->index(row, column)) & Qt::ItemIsUserCheckable) << "the viewer changes nothing";
        }
    }
}

// While the transfer-out panel is read-only, the two fields filled through "选择" stand out.
TEST_F(Registration, TheTransferOutPanelShowsItsPickedFieldsInTheInfoColour)
{
    auto* page = OpenKind<TYdZcSnManForm>(6);
    // With the school node chosen there is no student to work on, which leaves the panel
    // read-only. UpdatePanelState is called by hand to bring the colours up to date.
    ChooseNode(SchoolNode());
    page->UpdatePanelState();
    const auto base = [](QWidget* w) { return w->palette().color(QPalette::Base); };
    EXPECT_EQ(base(page->cdbeZWSX), InfoColor());
    EXPECT_EQ(base(page->cdbeZWXX), InfoColor());
    // An ordinary field of the same panel serves as the contrast and takes the button-face colour.
    EXPECT_EQ(base(page->cdbeYBJ), BtnFaceColor());
    // If both colours were the same, the checks above could not tell the picked fields from the
    // rest.
    EXPECT_NE(InfoColor(), BtnFaceColor());
}

// ---- The approval workbench of function 40

class Approval : public Registration {
protected:
    // Signs in before opening the function, since the starting tab and the lists offered depend on
    // the account. The page is number 0 because it is the only class passed.
    TYdSpManForm* OpenApproval(const char* account)
    {
        SignIn(account);
        OpenFunction({QStringLiteral("TYdSpManForm")}, U("学籍变更审批"), 40);
        return Page<TYdSpManForm>(0);
    }
    // A grid without the column and one that hides it both give false, as the user can tick
    // nothing in either.
    static bool SelectShown(TDBGridEh* grid)
    {
        for (int c = 0; c < grid->ColumnCount(); ++c)
            if (grid->Column(c)->FieldName == QLatin1String("SELECT"))
                return grid->Column(c)->Visible;
        return false;
    }
    // Ticks rows from the top, posting each one, and stops early if the list is shorter. The
    // cursor ends up behind the last ticked row, so a test has to note the row's GUID beforehand.
    static void Tick(TClientDataSet& ds, int rows)
    {
        ds.First();
        for (int i = 0; i < rows && !ds.Eof(); ++i, ds.Next()) {
            ds.Edit();
            ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
            ds.Post();
        }
    }
    // The approval state has one digit per level, and it is read from the server's table so that
    // it shows what a decision has stored.
    QString State(const QString& guid)
    {
        return Server("SELECT SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?", {guid}).toString();
    }
};

TEST_F(Approval, SchoolUsersAreTurnedAway)
{
    // The page is not used: the failure raised while it opens is what the test looks for.
    OpenApproval(server::demo::kSchool1User);
    EXPECT_TRUE(failures.contains(U("学籍变更审核(批)只能由教育局和中心校用户使用，学校用户不能使用")));
}

// "查看学生" on a pending change: a student who joins the roll only once approved is shown by his
// change record and basic tab, without asking the register for him; any other by his whole record.
TEST_F(Approval, TheDetailOfAPendingIncreaseShowsItsChangeWithoutTheRegister)
{
    auto* page = OpenApproval(server::demo::kBureauAdmin);
    TClientDataSet& list = page->List(TYdSpManForm::lsXX);
    ASSERT_TRUE(list.Active());
    // One kind from each side of the rule: the increase expects no record tabs, the other kind
    // expects them.
    const struct {
        const char* Ydm;
        bool RecordTabs;
    } cases[] = {{protocol::change_kind::OtherIncrease, false}, {"31", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ydm);
        ASSERT_TRUE(list.Locate(QStringLiteral("YDM"), QString::fromLatin1(c.Ydm)));
        // Both start at -1, so the checks below fail if the detail dialog never opens.
        int shownTabs = -1, current = -1;
        UiSeams::SetModalHook([&](QDialog& d) {
            // The hook sees every modal dialog, so the cast picks out the detail form and others
            // are just closed.
            if (auto* info = qobject_cast<TXsInfoForm*>(&d)) {
                shownTabs = 0;
                for (int i = 0; i < info->pgcInfo->count(); ++i)
                    shownTabs += info->pgcInfo->isTabVisible(i) ? 1 : 0;
                current = info->pgcInfo->currentIndex();
            }
            return int(QDialog::Rejected);
        });
        failures.clear();
        page->UpdateActions();
        page->actDetail->trigger();
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(current, int(TXsInfoForm::TabSP));
        // The change record and the basic tab make two, so more than two visible tabs mean that
        // the whole record is shown.
        EXPECT_EQ(shownTabs > 2, c.RecordTabs) << shownTabs;
    }
}

// "查看学生" on a transfer to another county of the province ("22", "23") shows only the change
// record and the basic tab.
TEST_F(Approval, TheDetailOfATransferToAnotherCountyShowsTheChangeAndTheBasicTab)
{
    auto* page = OpenApproval(server::demo::kBureauAdmin);
    TClientDataSet& list = page->List(TYdSpManForm::lsXX);
    ASSERT_TRUE(list.Active() && !list.IsEmpty());
    for (const char* ydm : {"22", "23"}) {
        SCOPED_TRACE(ydm);
        list.First();
        TField* kind = list.FieldByName(QStringLiteral("YDM"));
        // The demo row is turned into the wanted kind in the page's own list. The field is
        // read-only there and has to be released first. Nothing is sent to the server.
        kind->SetReadOnly(false);
        list.Edit();
        kind->SetAsString(QString::fromLatin1(ydm));
        list.Post();
        QStringList shown;
        int code = -1;
        UiSeams::SetModalHook([&](QDialog& d) {
            if (auto* info = qobject_cast<TXsInfoForm*>(&d)) {
                // The page code and the visible tabs have to be read inside the hook, while the
                // dialog still exists.
                code = info->PageCode;
                for (int i = 0; i < info->pgcInfo->count(); ++i)
                    if (info->pgcInfo->isTabVisible(i))
                        shown << info->pgcInfo->tabText(i);
            }
            return int(QDialog::Rejected);
        });
        page->UpdateActions();
        page->actDetail->trigger();
        EXPECT_EQ(code, 2);
        EXPECT_EQ(shown, (QStringList{U("学籍变更审批"), U("基本信息")}));
    }
}

// The frozen leading columns leave the rest of every list room to scroll into view (the refusal
// reason among them).
TEST_F(Approval, TheFrozenColumnsLeaveRoomToScroll)
{
    auto* page = OpenApproval(server::demo::kBureauAdmin);
    for (int i = 0; i < TYdSpManForm::lsCount; ++i) {
        TDBGridEh* grid = page->Grid(i);
        int frozen = 0;
        // Hidden columns take no room and are not counted. The widths of the first four visible
        // ones are added up and may come to 400 at most.
        for (int c = 0, counted = 0; c < grid->ColumnCount() && counted < 4; ++c)
            if (grid->Column(c)->Visible) {
                frozen += grid->columnWidth(c);
                ++counted;
            }
        EXPECT_LE(frozen, 400) << i;
    }
}

TEST_F(Approval, TheCentralSchoolAgreesOnWhatWaitsForItAndTheRowMovesOnToTheBureau)
{
    auto* page = OpenApproval(server::demo::kCentralSchoolAdmin);
    // A central school user starts on the second tab, the list of what waits for his own level,
    // and gets no tick column in the first list.
    EXPECT_EQ(page->pgcMain->currentIndex(), 1);
    EXPECT_FALSE(SelectShown(page->Grid(TYdSpManForm::lsXX)));
    TClientDataSet& list = page->List(TYdSpManForm::lsD2);
    ASSERT_TRUE(list.Active());
    ASSERT_FALSE(list.IsEmpty());
    EXPECT_EQ(page->pgcMain->tabText(1), U("待中心校审批(%1)").arg(list.RecordCount()));
    page->UpdateActions();
    EXPECT_TRUE(page->actInsert->isEnabled());

    // Nothing ticked: the message, nothing else.
    page->actInsert->trigger();
    EXPECT_EQ(failures, QStringList{U("请先选中学生操作")});

    list.First();
    const QString guid = list.FieldByName(QStringLiteral("GUID_ID"))->AsString();
    // The number of rows is noted before the decision, as the tab and the list are both expected
    // to be one lower afterwards.
    const int rows = list.RecordCount();
    Tick(list, 1);
    messages.clear();
    // The tab counts what is left when the result is told, not after its box closed.
    QString tabWhenTold;
    // The test's own hook has to do the recording and the answering itself: Yes where the box
    // offers it, otherwise OK.
    UiSeams::SetMessageHook([&](const UiSeams::TMessageRequest& r) {
        messages << r.Text;
        if (r.Text == U("审核(批)操作成功!"))
            tabWhenTold = page->pgcMain->tabText(1);
        return r.Buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    page->actInsert->trigger();
    // Entry 0 was the question, so entry 1 is the result.
    EXPECT_EQ(messages.value(1), U("审核(批)操作成功!"));
    EXPECT_EQ(tabWhenTold, U("待中心校审批(%1)").arg(rows - 1));
    EXPECT_EQ(list.RecordCount(), rows - 1);
    // The second digit is the central school's level. From a waiting state such as 31110000 it has
    // to become 3.
    EXPECT_EQ(State(guid).mid(1, 1), QStringLiteral("3"));
    EXPECT_EQ(panel->StatusText(2), U("未保存记录: 0"));
}

TEST_F(Approval, TheBureauRefusesWithAnEmptyOpinionAndTheRefusalReadsNotAgreed)
{
    auto* page = OpenApproval(server::demo::kBureauAdmin);
    EXPECT_EQ(page->pgcMain->currentIndex(), 0);
    EXPECT_EQ(page->pgcXXLX->currentIndex(), 0);
    TClientDataSet& list = page->List(TYdSpManForm::lsXX);
    ASSERT_TRUE(list.Active());
    ASSERT_GE(list.RecordCount(), 2);
    list.First();
    // Noted before the loop below moves the cursor. Tick starts from the first row again, so the
    // same two students are named and ticked.
    const QString first = list.FieldByName(QStringLiteral("GUID_ID"))->AsString();
    QStringList names;
    for (int i = 0; i < 2; ++i, list.Next()) names << list.FieldByName(QStringLiteral("XM"))->AsString();
    Tick(list, 2);
    int dialogs = 0;
    UiSeams::SetModalHook([&dialogs](QDialog& d) {
        ++dialogs;
        auto* opinion = qobject_cast<TYdSpNoForm*>(&d);
        if (!opinion)
            return int(QDialog::Rejected);
        // With the same-for-all box ticked, the opinion given for the first student serves the
        // second too, and the dialog count below is 1 for two rows.
        opinion->ckbSame->setChecked(true);
        return int(QDialog::Accepted);
    });
    messages.clear();
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dialogs, 1);
    // The question names whom it decides for, and how many.
    EXPECT_EQ(messages.value(0), U("您确实不同意所选的2名学生(%1)的学籍变更申请吗? 该操作执行以后不可恢复!").arg(names.join(U("、"))));
    EXPECT_TRUE(State(first).contains(QLatin1Char('2')));
    // The opinion was left empty, and the stored one reads "不同意" instead of being blank.
    EXPECT_EQ(Server("SELECT SPBZ FROM XS_YD_SP_TMP WHERE GUID_ID = ?", {first}).toString(), U("不同意"));

    // The refused list was closed by the run and shows the row when shown.
    page->pgcMain->setCurrentIndex(5);
    TClientDataSet& refused = page->List(TYdSpManForm::lsW);
    ASSERT_TRUE(refused.Locate(QStringLiteral("GUID_ID"), first));
    // The actions are brought up to date for the located refused row, which is what allows the
    // delete to be triggered.
    page->UpdateActions();
    EXPECT_TRUE(page->actDeleteNO->isEnabled());
    answers = {QMessageBox::Yes};
    page->actDeleteNO->trigger();
    EXPECT_FALSE(refused.Locate(QStringLiteral("GUID_ID"), first));
    // The delete removes the refused request from the server's table, not just from the list on
    // the screen.
    EXPECT_EQ(Server("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE GUID_ID = ?", {first}).toInt(), 0);
}

TEST_F(Approval, SearchFillsTheFindPageAndTheKindFilterAndNameSearchWork)
{
    auto* page = OpenApproval(server::demo::kBureauAdmin);
    EXPECT_FALSE(page->pgcMain->isTabVisible(6));
    UiSeams::SetModalHook([](QDialog& d) {
        auto* search = qobject_cast<TYdSpSearchForm*>(&d);
        if (!search)
            return int(QDialog::Rejected);
        // Entry 3 of the state box is the condition for a refused state, one that contains a 2.
        // The dialog's own OK handler runs before Accepted is returned, so the page gets the
        // condition as after a user's click.
        search->cobSPLXM->setCurrentIndex(3);
        search->actOkExecute();
        return int(QDialog::Accepted);
    });
    page->actSearch->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(page->pgcMain->isTabVisible(6));
    EXPECT_EQ(page->pgcMain->currentIndex(), 6);
    TClientDataSet& found = page->List(TYdSpManForm::lsS);
    ASSERT_FALSE(found.IsEmpty());
    // The search list is only viewed: no tick column, nothing to edit.
    const auto* searchGrid = page->Grid(TYdSpManForm::lsS);
    EXPECT_TRUE(searchGrid->ReadOnly());
    for (int c = 0; c < searchGrid->ColumnCount(); ++c)
        EXPECT_NE(searchGrid->Column(c)->FieldName, QStringLiteral("SELECT"));
    // Every row found has to meet the condition, which shows that it reached the server and was
    // not dropped on the way.
    for (const QString& state : Column(found, "SPLXM"))
        EXPECT_TRUE(state.contains(QLatin1Char('2'))) << state.toStdString();

    // On "未批准": one kind only, then a name that is not there.
    page->pgcMain->setCurrentIndex(5);
    TClientDataSet& refused = page->List(TYdSpManForm::lsW);
    ASSERT_FALSE(refused.IsEmpty());
    refused.First();
    // The kind is taken from a row that is really there, so the filter cannot leave the list
    // empty.
    const QString ydm = refused.FieldByName(QStringLiteral("YDM"))->AsString();
    QComboBox* kinds = page->cobSPD[5];
    // The caption is kept from before the filter, when its count still equals the number of rows
    // in the list.
    const QString loaded = page->pgcMain->tabText(5);
    EXPECT_TRUE(loaded.endsWith(QStringLiteral("(%1)").arg(refused.RecordCount()))) << loaded.toStdString();
    kinds->setCurrentIndex(kinds->findData(ydm));
    // Setting the index from code is not a user's choice, so the handler is called by hand with
    // the tab's index.
    page->cobSPDSelect(5);
    for (const QString& code : Column(refused, "YDM"))
        EXPECT_EQ(code, ydm);
    // The tab keeps the count of the list as loaded; the filter narrows only the grid.
    EXPECT_EQ(page->pgcMain->tabText(5), loaded);
    // The name search works on the tab's own edit, here that of tab 5, and a name without a match
    // gives a message and no failure.
    page->cedtXM[5]->setText(U("没有这个人"));
    messages.clear();
    page->actLook->trigger();
    EXPECT_EQ(messages, QStringList{U("查无记录！")});
}

} // namespace statuschange_pages_tests
