// The county's settings driven against the demo county's server in-process: the general settings
// dialog's pages, defaults and saves page by page, and the bureau's hub with the approval levels.
#include "admin/tests/admin_fixture.h"

#include "admin/ConfigCommonFrm.h"
#include "admin/ConfigRSMFrm.h"
#include "shell/LinkSelectFrm.h"
#include "admin/ConfigXSMFrm.h"
#include "admin/ConfigZPMFrm.h"
#include "admin/ConfigYdMFrm.h"
#include "core/DataUtils.h"
#include "shell/PageDesc.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/DataSetModel.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_settings_tests {

using namespace managetest;

namespace {

// Every test starts signed in as the bureau's administrator; a test about another account calls
// SignIn again. Expectations on saved data read the store through the gateway instead of the
// dialog, so they hold only when the save really reached the database.
class AdminSettings : public AdminTest {
protected:
    void SetUp() override
    {
        AdminTest::SetUp();
        SignIn(server::demo::kBureauAdmin);
    }
    // A missing key and a key stored as empty text both come back as an empty string, so this
    // tells values apart but not absence. Use StoredDialogKeys to check whether a row exists.
    QString Stored(const QString& key)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {key}).toString();
    }
    // The dialog's keys that the county has stored.
    QStringList StoredDialogKeys()
    {
        QStringList keys;
        // Selecting the constant 1 tests for the row and not for its value: a key stored with
        // empty text still counts as stored. The result follows the order of ConfigKeys, so
        // callers sort before comparing.
        for (const TConfigKey& k : ConfigKeys())
            if (!gateway->Db().Scalar(QStringLiteral("SELECT 1 FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QString::fromUtf8(k.Key)}).isNull())
                keys << QString::fromUtf8(k.Key);
        return keys;
    }
};

TEST_F(AdminSettings, AFreshCountyShowsTheDefaultsAndASaveWritesOnlyTheChangedPage)
{
    // The rows must go before the dialog is built, so that it finds nothing stored and falls back
    // on its defaults. Only the dialog's own keys are deleted; other rows of SYS_CONFIG stay.
    for (const TConfigKey& k : ConfigKeys())
        gateway->Db().Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QString::fromUtf8(k.Key)});
    TConfigCommonForm form;
    form.show();
    EXPECT_FALSE(form.actSave->isEnabled());
    EXPECT_TRUE(form.cedtOutIP->isReadOnly());
    // In Qt, setText emits textChanged but not textEdited, so it stands for the program filling a
    // field. The address put here must not be saved later either: the comparison of stored keys
    // below allows those of page 2 only.
    form.LineEdit("cedtLocalIP2")->setText(QStringLiteral("10.0.0.2"));
    EXPECT_FALSE(form.PageDirty[0]) << "set by the program, not typed";

    // The tab's index, the index into PageDirty and the argument of ConfigPageKeys are the same
    // number, so moving a tab shifts all three uses in this test.
    form.pgcMain->setCurrentIndex(2);
    for (const char* box : {"ckbXX", "ckbLJ", "ckbTJ", "ckbHB", "ckbBXBZ", "ckbBXJYYY", "ckbBXBS"})
        EXPECT_TRUE(form.CheckBox(box)->isChecked()) << box;
    // The change kinds' three groups stand under the heading that says what their ticks decide.
    QGroupBox* uses = nullptr;
    // The group is found by its title, so changing the caption breaks the search. Without a match
    // the pointer stays null, and the assertion after the loop stops the test before it is used.
    for (QGroupBox* g : form.findChildren<QGroupBox*>())
        if (g->title() == QStringLiteral("学籍变更使用权限设置"))
            uses = g;
    ASSERT_TRUE(uses);
    QStringList texts, inner;
    // Only direct children are taken: labels and groups nested in the three inner groups would
    // otherwise join the lists. The lists are compared in order, so the order in which the groups
    // were created counts too.
    for (QLabel* l : uses->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        texts << l->text();
    for (QGroupBox* g : uses->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
        inner << g->title();
    EXPECT_EQ(texts, QStringList{QStringLiteral("打勾的学籍变更类型学校才能使用，否则学校禁用。")});
    EXPECT_EQ(inner, (QStringList{QStringLiteral("学籍减少"), QStringLiteral("学籍增加"), QStringLiteral("校内异动")}));
    // isAncestorOf accepts any depth, so the box may sit inside one of the inner groups, which the
    // direct-child searches above would not reach.
    EXPECT_TRUE(uses->isAncestorOf(form.CheckBox("ckbHB")));
    // This box defaults to unticked while the seven above default to ticked, so the defaults come
    // from the individual keys and not from one common value.
    EXPECT_FALSE(form.CheckBox("ckbSPRight")->isChecked());
    EXPECT_FALSE(form.actSave->isEnabled()) << "loading marks nothing";

    // click() toggles the box and emits the signals of a user's click, unlike the setText above.
    // The box started ticked, so it is now unticked, which is the 否 expected for 休学 after the
    // save.
    form.CheckBox("ckbXX")->click();
    EXPECT_TRUE(form.PageDirty[2]);
    // Another page and back: the change stays.
    form.pgcMain->setCurrentIndex(3);
    form.pgcMain->setCurrentIndex(2);
    EXPECT_FALSE(form.CheckBox("ckbXX")->isChecked());

    // Closing asks first; No keeps the dialog and its changes.
    answers = {QMessageBox::No};
    // The answer has to be queued before reject() is called, because the question is put and
    // answered inside that call.
    form.reject();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(messages.value(messages.size() - 1), QStringLiteral("系统设置尚未保存，确实要关闭吗?"));

    // The change that survived the tab switch and the refused closing is what gets saved here;
    // nothing is entered again.
    form.actSaveExecute();
    EXPECT_FALSE(form.actSave->isEnabled());
    QStringList page2 = ConfigPageKeys(2);
    // The fixed count keeps the comparison below meaningful: two empty lists would also be equal.
    // A key added to or removed from this page changes the number.
    EXPECT_EQ(page2.size(), 19);
    QStringList stored = StoredDialogKeys();
    // One list comes in the order of ConfigPageKeys and the other in that of ConfigKeys. Sorting
    // both leaves only the question of which keys are there.
    page2.sort();
    stored.sort();
    // One box was changed, yet all 19 keys of its page are written: a save works by page, not by
    // field. That is why the untouched 留级 is stored as 是, its default.
    EXPECT_EQ(stored, page2) << "exactly the changed page's keys";
    EXPECT_EQ(Stored(QStringLiteral("休学")), QStringLiteral("否"));
    EXPECT_EQ(Stored(QStringLiteral("留级")), QStringLiteral("是"));

    // The hidden grade-entry switch goes with its page.
    form.pgcMain->setCurrentIndex(3);
    // The same dialog goes on after its first save. Page 2 has just been saved, so this click
    // makes page 3 the changed one, and its keys are read back after the second save.
    form.CheckBox("ckbXXKC")->click();
    form.actSaveExecute();
    EXPECT_EQ(Stored(QStringLiteral("SF_CJLR_XQ1")), QStringLiteral("否"));
    EXPECT_EQ(Stored(QStringLiteral("SF_KC_SAME_XX")), QStringLiteral("是"));
    form.hide();
}

// The server's addresses take any text a county names its server by (an intranet host name, an
// IPv6 address), up to the column's width; a field typed into and emptied back leaves nothing to
// save, so closing asks nothing.
TEST_F(AdminSettings, AnAddressTakesAnyNameAndAFieldChangedBackLeavesNothingToSave)
{
    // Both addresses are removed before the dialog loads so that their fields open empty. The
    // typing below adds to whatever a field holds, so leftover text would spoil the expected
    // values.
    gateway->Db().Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY IN ('IP_LOCAL_1', 'IP_LOCAL_2')"));
    TConfigCommonForm form;
    form.show();
    QLineEdit* edit = form.LineEdit("cedtLocalIP2");
    ASSERT_TRUE(edit->text().isEmpty());
    // Simulated key presses go through the widget as a user's typing does, so they mark the page
    // as changed where setText did not.
    QTest::keyClicks(edit, QStringLiteral("xjserver"));
    EXPECT_TRUE(form.PageDirty[0]);
    // Emptying the field brings it back to the text it was loaded with, and the page's mark is
    // taken off again. The mark therefore depends on a comparison with the loaded value and is not
    // simply set at the first key.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_FALSE(form.PageDirty[0]);
    EXPECT_FALSE(form.actSave->isEnabled());
    // The list of messages keeps what was shown earlier, so the test compares its size before and
    // after closing instead of expecting it to be empty.
    const qsizetype asked = messages.size();
    form.reject();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(messages.size(), asked) << "nothing to save, nothing asked";

    // The first dialog is closed by now; a second one loads the settings afresh and has no changes
    // of its own yet.
    TConfigCommonForm again;
    again.show();
    QTest::keyClicks(again.LineEdit("cedtLocalIP1"), QStringLiteral("xjserver"));
    QTest::keyClicks(again.LineEdit("cedtLocalIP2"), QStringLiteral("[fe80::20c:29ff:fe12:3456]:2120"));
    // 120 characters are typed and the edit keeps the first 100. The surplus is dropped while
    // typing, so the server receives a value that fits and the save reports no failure.
    QTest::keyClicks(again.LineEdit("cedtDomainName"), QString(120, u'x'));
    again.actSaveExecute();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored(QStringLiteral("IP_LOCAL_1")), QStringLiteral("xjserver"));
    EXPECT_EQ(Stored(QStringLiteral("IP_LOCAL_2")), QStringLiteral("[fe80::20c:29ff:fe12:3456]:2120"));
    EXPECT_EQ(Stored(QStringLiteral("IP_DOMAIN_NAME")), QString(100, u'x')) << "the edit holds the column's width";
    again.hide();
}

TEST_F(AdminSettings, TheHubOpensTheApprovalLevelsOfAGradeAndTheTogglesAlternate)
{
    // The list names the pages the function may open, and Page<T>(n) counts in the same order: 0
    // is the hub and 1 the approval levels. Adding a page in the middle shifts the indexes used
    // after it.
    OpenFunction({QStringLiteral("TConfigSelectForm"), QStringLiteral("TConfigYdManForm")}, QStringLiteral("系统设置(教育局)"), 851);
    EXPECT_TRUE(Page<TLinkSelectForm>(0)->Link("lblCommon")->isEnabled());
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblSP"), Qt::LeftButton);
    auto* page = Page<TConfigYdManForm>(1);
    ASSERT_TRUE(page);

    ChooseNode(SchoolNode());
    EXPECT_FALSE(page->cdsSysYdSP_FZX.Active());
    // A school alone loads no rows, because the levels are kept by school and grade. The school's
    // node is copied so that its level 1 code and name stay, and the grade is set beneath it as
    // level 2.
    TNaviNode grade = SchoolNode();
    grade.Level = 2;
    grade.Level2Code = QStringLiteral("11");
    grade.Level2Name = QStringLiteral("一年级");
    ChooseNode(grade);
    ASSERT_TRUE(teqa::hasRows(page->cdsSysYdSP_FZX));
    EXPECT_FALSE(FieldText(page->cdsSysYdSP_FZX, "YDLook").isEmpty());
    // The function's caption, then the school and the grade.
    EXPECT_EQ(page->ControlPanel->windowTitle(), QStringLiteral("系统设置(教育局)-%1一年级").arg(grade.Level1Name));

    // Moves the page's own cursor and leaves it at the first row that differs, or past the last
    // one. It would return true for an empty dataset, which is why the rows were asserted
    // beforehand.
    const auto all = [&](const char* field, const char* value) {
        TClientDataSet& ds = page->cdsSysYdSP_FZX;
        for (ds.First(); !ds.Eof(); ds.Next())
            if (FieldText(ds, field) != QString::fromUtf8(value))
                return false;
        return true;
    };
    EXPECT_TRUE(page->actCopy->isEnabled());
    page->actSetAll->trigger();
    EXPECT_TRUE(all("SFZXXX", "是"));
    EXPECT_FALSE(page->actCopy->isEnabled()) << "unsaved rows are not copied";
    // One action serves two columns in turn: after the first trigger SFJYJ is 否 in all rows, after
    // the second SFZXXX is too. Both triggers are needed for the stored count below to be zero.
    page->actSelNo->trigger();
    EXPECT_TRUE(all("SFJYJ", "否"));
    page->actSelNo->trigger();
    EXPECT_TRUE(all("SFZXXX", "否"));

    ShortCut(Qt::Key_S);
    // Counts the rows that still have something other than 否 in either column. Zero shows that the
    // save carried both columns of the whole grade to the server and not only the current row.
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_YD_SP_FZX WHERE XXDM = ? AND NJM = '11' AND "
                                                  "(SFZXXX <> '否' OR SFJYJ <> '否')"),
                                   {kSchool})
                  .toInt(),
              0);

    // The transfers' tab loads its own rows; the copy asks and answers.
    page->pgcMain->setCurrentIndex(1);
    EXPECT_TRUE(teqa::hasRows(page->cdsSysYdSP_ZX));
    EXPECT_EQ(page->TableName, QStringLiteral("SYS_YD_SP_ZX"));
    answers = {QMessageBox::Yes};
    page->actCopy->trigger();
    // The copy adds two messages, the question and then the result, so they are read from the end
    // of the list. value() gives an empty string for an index outside the list, so a missing
    // message fails the comparison instead of crashing.
    EXPECT_EQ(messages.value(messages.size() - 2), QStringLiteral("确实要将%1一年级的设置复制到其他学校相同年级?").arg(kSchoolName));
    EXPECT_EQ(messages.value(messages.size() - 1), QStringLiteral("操作成功!"));
}

// A central school granted the bureau's settings is offered 复制 on a grade of its schools, and the
// server copies the levels to the same grade of its other schools.
TEST_F(AdminSettings, ACentralSchoolHoldingTheSettingsCopiesTheLevelsOfItsSchools)
{
    server::Store& db = gateway->Db();
    const QString id =
        db.Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(server::demo::kCentralSchoolAdmin)}).toString();
    // The function is granted before the sign-in, so that the session opened next already starts
    // with it.
    server::rights::GrantFunctions(db, id, true, {851});
    SignIn(server::demo::kCentralSchoolAdmin);
    QStringList schools;
    // Picks the schools assigned to the user himself that also have grade 11. The ordering makes
    // the choice repeatable: the first is the source of the copy and the second its target, hence
    // the minimum of two.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT r.XXDM FROM SYS_RIGHT_SCHOOL r JOIN XX_NJ g ON g.XXDM = r.XXDM "
                                                        "WHERE r.GROUP_USER_ID = ? AND r.SFUSER = '是' AND g.NJM = '11' ORDER BY r.XXDM"),
                                         {id}))
        schools << r[0].toString();
    ASSERT_GE(schools.size(), 2);
    OpenFunction({QStringLiteral("TConfigSelectForm"), QStringLiteral("TConfigYdManForm")}, QStringLiteral("系统设置(教育局)"), 851);
    // The county-wide switches stay the bureau's.
    EXPECT_FALSE(Page<TLinkSelectForm>(0)->Link("lblCommon")->isEnabled());
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblSP"), Qt::LeftButton);
    auto* page = Page<TConfigYdManForm>(1);
    TNaviNode grade = SchoolNode();
    grade.Level = 2;
    grade.Level1Code = schools[0];
    grade.Level2Code = QStringLiteral("11");
    grade.Level2Name = QStringLiteral("一年级");
    ChooseNode(grade);
    ASSERT_TRUE(teqa::hasRows(page->cdsSysYdSP_FZX)) << failures.join(u'\n').toStdString();
    // The two schools are made to differ directly in the store, 是 at the source and 否 at the
    // target, so the final check can pass only if the copy really changes the target. The page
    // itself has no edits, so its copy action stays enabled.
    db.Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFZXXX = '是' WHERE XXDM = ? AND NJM = '11'"), {schools[0]});
    db.Exec(QStringLiteral("UPDATE SYS_YD_SP_FZX SET SFZXXX = '否' WHERE XXDM = ? AND NJM = '11'"), {schools[1]});
    ASSERT_TRUE(page->actCopy->isEnabled());
    answers = {QMessageBox::Yes};
    // Cleared just before the copy, so that the comparison with an empty list speaks of the copy
    // alone.
    failures.clear();
    page->actCopy->trigger();
    EXPECT_EQ(failures, QStringList());
    EXPECT_EQ(messages.value(messages.size() - 1), QStringLiteral("操作成功!"));
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_YD_SP_FZX WHERE XXDM = ? AND NJM = '11' AND SFZXXX = '否'"), {schools[1]}).toInt(), 0);
}

// A school's administrator given the bureau's settings keeps his own approval levels there and
// reads the permissions; the schools' limits and shares, and the county's switches, are not his.
TEST_F(AdminSettings, ASchoolAdministratorHoldingTheBureausSettingsIsOfferedWhatHeMayDoThere)
{
    server::Store& db = gateway->Db();
    const QString id =
        db.Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(server::demo::kSchool1Admin)}).toString();
    server::rights::GrantFunctions(db, id, true, {851});
    SignIn(server::demo::kSchool1Admin);
    OpenFunction({QStringLiteral("TConfigSelectForm"), QStringLiteral("TConfigYdManForm")}, QStringLiteral("系统设置(教育局)"), 851);
    auto* selector = Page<TLinkSelectForm>(0);
    // The grant is the same 851 a central school gets in the other tests, yet the links differ:
    // there lblZS leads to the pupil limits, here it stays disabled. What the hub offers depends
    // on the account as well as on the function.
    for (const char* link : {"lblSP", "lblXS", "lblSZ", "lblZP"})
        EXPECT_TRUE(selector->Link(link)->isEnabled()) << link;
    for (const char* link : {"lblCommon", "lblZS", "lblPJ"})
        EXPECT_FALSE(selector->Link(link)->isEnabled()) << link;
}

// On both tabs the change or transfer kind is the row's key: only the two levels the bureau decides
// take input.
TEST_F(AdminSettings, TheTransferKindOfALevelRowIsReadOnly)
{
    OpenFunction({QStringLiteral("TConfigSelectForm"), QStringLiteral("TConfigYdManForm")}, QStringLiteral("系统设置(教育局)"), 851);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblSP"), Qt::LeftButton);
    auto* page = Page<TConfigYdManForm>(1);
    TNaviNode grade = SchoolNode();
    grade.Level = 2;
    grade.Level2Code = QStringLiteral("11");
    grade.Level2Name = QStringLiteral("一年级");
    ChooseNode(grade);
    // Of six candidate fields it returns those whose cell in the first row takes input, in the
    // order listed. Tick columns are changed through the checkable flag and not an editor, so
    // either flag counts. The kind is a parameter because its column has another name on each tab.
    // The grid needs at least one row, which the callers assert first.
    const auto changeable = [](TDataSetModel& m, const char* kind) {
        QStringList fields;
        for (const char* field : {kind, "SFZXXX", "SFJYJ", "SFDSJYJ", "LRR", "LRRQ"})
            if (m.flags(m.index(0, m.ColumnOfField(QLatin1String(field)))) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
                fields << QLatin1String(field);
        return fields;
    };
    ASSERT_TRUE(teqa::hasRows(page->cdsSysYdSP_FZX));
    EXPECT_EQ(changeable(*page->dbgResult->Model(), "YDLook"), (QStringList{QStringLiteral("SFZXXX"), QStringLiteral("SFJYJ")}));
    page->pgcMain->setCurrentIndex(1);
    ASSERT_TRUE(teqa::hasRows(page->cdsSysYdSP_ZX));
    EXPECT_EQ(changeable(*page->dbgZXResult->Model(), "ZXLXLook"), (QStringList{QStringLiteral("SFZXXX"), QStringLiteral("SFJYJ")}));
}

TEST_F(AdminSettings, PupilLimitsShowTheCountysAndAreCheckedBeforeTheSave)
{
    const QStringList pages{QStringLiteral("TConfigSelectForm"), QStringLiteral("TConfigYdManForm"), QStringLiteral("TConfigRSManForm")};
    OpenFunction(pages, QStringLiteral("系统设置(教育局)"), 851);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblZS"), Qt::LeftButton);
    auto* page = Page<TConfigRSManForm>(2);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->CfgData.Caption, QStringLiteral("%1学年各校学生人数设置").arg(kYear));
    // On this page a grade hangs directly under the county, so its code goes into level 1. On the
    // approval page the same grade is level 2 beneath a school.
    const auto grade = [](const char* code, const char* name) {
        TNaviNode n;
        n.Level = 1;
        n.Level0Code = QString::fromLatin1(server::demo::kCounty);
        n.Level1Code = QLatin1String(code);
        n.Level1Name = QString::fromUtf8(name);
        return n;
    };
    // A senior grade: the city's 500 general pupils and no vocational limit on one line.
    ChooseNode(grade("31", "高一"));
    EXPECT_EQ(page->lblCount->text(), QStringLiteral("500 (普高)，职高不限制"));
    ASSERT_EQ(page->cdsSysZS.RecordCount(), 2);
    // Two answers for two triggers, since the action asks each time. The first run zeroes MAXZG
    // and leaves MaxStu alone; the second zeroes MaxStu.
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    page->actInit0->trigger();
    page->cdsSysZS.First();
    EXPECT_EQ(FieldText(page->cdsSysZS, "MAXZG"), QStringLiteral("0")) << "the vocational column first";
    EXPECT_NE(FieldText(page->cdsSysZS, "MaxStu"), QStringLiteral("0"));
    page->actInit0->trigger();
    EXPECT_EQ(FieldText(page->cdsSysZS, "MaxStu"), QStringLiteral("0"));
    // Drops the zeros unsaved, so that the page is unmodified when the next grade is chosen.
    page->CancelData();

    // Grade 11 under the city's 300: the sum and the "-1" are refused before anything is sent.
    ChooseNode(grade("11", "一年级"));
    EXPECT_EQ(page->lblCount->text(), QStringLiteral("300"));
    // Enter takes the typed limit to the next school; on the last school it stays.
    TDataSetModel& model = *page->dbgResult->Model();
    const int maxStu = model.ColumnOfField(QStringLiteral("MaxStu"));
    page->cdsSysZS.First();
    page->dbgResult->setCurrentIndex(model.index(0, maxStu));
    // Puts the value in through the model, as a cell editor does when it commits, so the Enter
    // that follows finds a typed but unsaved limit in the row.
    ASSERT_TRUE(model.setData(model.index(0, maxStu), QStringLiteral("120")));
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    // RecNo counts from 1 while the model's rows count from 0: the edit was in model row 0, record
    // 1, so record 2 is the next school. Going back to the first record then shows that the move
    // kept the 120.
    EXPECT_EQ(page->cdsSysZS.RecNo(), 2);
    page->cdsSysZS.First();
    EXPECT_EQ(FieldText(page->cdsSysZS, "MaxStu"), QStringLiteral("120"));
    page->cdsSysZS.Last();
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    EXPECT_EQ(page->cdsSysZS.RecNo(), page->cdsSysZS.RecordCount());
    page->CancelData();
    // Sets the limits of the first two schools and leaves any others as loaded. Each row is posted
    // before the cursor moves on, and the cursor ends on the second row.
    const auto setBoth = [&](int first, int second) {
        TClientDataSet& ds = page->cdsSysZS;
        ds.First();
        ds.Edit();
        ds.FieldByName(QStringLiteral("MaxStu"))->SetAsInteger(first);
        ds.Post();
        ds.Next();
        ds.Edit();
        ds.FieldByName(QStringLiteral("MaxStu"))->SetAsInteger(second);
        ds.Post();
    };
    page->cdsSysZS.First();
    // A refusal names the column; under the city's limit "-1" is refused too.
    const struct {
        // With the city's limit at 300, the cases fail for different reasons: 200 + 150 = 350 is
        // over the total, -1 means no limit and cannot stand under a total, and -2 is no valid
        // limit at all.
        int First, Second;
        QString Message; // empty: saved
    } cases[] = {
        {200, 150, QStringLiteral("保存失败！您设置的一年级学生各校总人数已超过市教育局设置的最大人数限制。")},
        {-1, 150, QStringLiteral("市教育局限制了本县区一年级学生的总人数，各学校必须限制人数，不能设置为\"-1\" ！")},
        {-2, 150, QStringLiteral("最大人数必须为-1或其他有效整数！")},
    };
    for (const auto& c : cases) {
        // The cases share the same lines of code, so the first limit is added to any failure
        // report to tell which one it was.
        SCOPED_TRACE(c.First);
        failures.clear();
        setBoth(c.First, c.Second);
        ShortCut(Qt::Key_S);
        if (c.Message.isEmpty()) {
            EXPECT_FALSE(page->IsModified());
        } else {
            EXPECT_EQ(failures, QStringList{c.Message});
            // A refused save leaves the edits in the rows. Dropping them here lets the next case
            // start from the loaded limits.
            page->CancelData();
        }
    }
    // A limit below the pupils the school has now: the warning names the count; No keeps the rows
    // unsaved, Yes saves them.
    const int pupils = gateway->Db()
                           .Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = '11' AND XSZT = '01'"), {kSchool})
                           .toInt();
    // The limit tried below is 0, which is under the number of pupils only if there is at least
    // one. The count takes pupils with XSZT 01 only, and the warning has to name the same number.
    ASSERT_GT(pupils, 0);
    const QString name = gateway->Db().Scalar(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {kSchool}).toString();
    failures.clear();
    messages.clear();
    // 0 + 140 stays within the city's 300, so the checks on the sum and on -1 pass and the save
    // gets as far as the warning. The lists were cleared first so that exactly one message can be
    // expected.
    setBoth(0, 140);
    answers = {QMessageBox::No};
    ShortCut(Qt::Key_S);
    // The failures are joined before the test for emptiness, so an entry without text, which tells
    // the user nothing, is accepted as a silent stop.
    EXPECT_TRUE(failures.join(QString()).isEmpty()) << "No stops the save silently: " << failures.join(u'\n').toStdString();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("%1：最大人数0，现有学生%2人").arg(name).arg(pupils))) << messages[0].toStdString();
    EXPECT_TRUE(page->IsModified());
    // The rows kept their edits after No, so saving again puts the same question, and this time
    // Yes lets it through.
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT MaxStu FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = '11' AND XN = ?"), {kSchool, kYear}).toInt(),
              0);
}

// A central school granted the bureau's settings lists and sets its own schools' pupil limits.
TEST_F(AdminSettings, ACentralSchoolHoldingTheSettingsSetsItsSchoolsPupilLimits)
{
    server::Store& db = gateway->Db();
    const QString id =
        db.Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(server::demo::kCentralSchoolAdmin)}).toString();
    server::rights::GrantFunctions(db, id, true, {851});
    SignIn(server::demo::kCentralSchoolAdmin);
    OpenFunction({QStringLiteral("TConfigSelectForm"), QStringLiteral("TConfigYdManForm"), QStringLiteral("TConfigRSManForm")},
                 QStringLiteral("系统设置(教育局)"), 851);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblZS"), Qt::LeftButton);
    auto* page = Page<TConfigRSManForm>(2);
    TNaviNode grade;
    grade.Level = 1;
    grade.Level0Code = QString::fromLatin1(server::demo::kCounty);
    grade.Level1Code = QStringLiteral("11");
    grade.Level1Name = QStringLiteral("一年级");
    ChooseNode(grade);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // Counts this year's limits of grade 11 for the schools in the user's rights. The page has to
    // list exactly that many, neither the whole county nor a part of his schools.
    const int own = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX_CONFIG_ZS z JOIN SYS_RIGHT_SCHOOL r ON r.XXDM = z.XXDM "
                                             "WHERE r.GROUP_USER_ID = ? AND z.NJM = '11' AND z.XN = ?"),
                              {id, kYear})
                        .toInt();
    ASSERT_GT(own, 0);
    EXPECT_EQ(page->cdsSysZS.RecordCount(), own);
    page->cdsSysZS.First();
    const QString school = FieldText(page->cdsSysZS, "XXDM");
    // One less than the present limit cannot push the sum over the city's total. qMax keeps the
    // value valid: 120 becomes 119, while 0 or -1 becomes 0.
    const int lowered = qMax(0, FieldText(page->cdsSysZS, "MaxStu").toInt() - 1);
    page->cdsSysZS.Edit();
    page->cdsSysZS.FieldByName(QStringLiteral("MaxStu"))->SetAsInteger(lowered);
    page->cdsSysZS.Post();
    // The lowered limit may fall below the pupils a school has, in which case the save asks first.
    // The answer is queued for that; the test does not require the question.
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT MaxStu FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = '11' AND XN = ?"), {school, kYear}).toInt(),
              lowered);
}

TEST_F(AdminSettings, TheBureauEditsTheAdministratorsPermissions)
{
    TNaviNode grade = SchoolNode();
    grade.Level = 2;
    grade.Level2Code = QStringLiteral("11");
    grade.Level2Name = QStringLiteral("一年级");

    // The bureau: the administrators' boxes and column; the users' stay grey.
    OpenFunction({QStringLiteral("TConfigSelectForm"), QStringLiteral("TConfigYdManForm"), QStringLiteral("TConfigRSManForm"),
                  QStringLiteral("TConfigXsManForm")},
                 QStringLiteral("系统设置(教育局)"), 851);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblXS"), Qt::LeftButton);
    auto* bureauPage = Page<TConfigXsManForm>(3);
    // The same page class serves functions 851 and 852, and IsBureau tells which side it was
    // opened for. dckAdd belongs to the administrators, dckAdd2 to the ordinary users.
    ASSERT_TRUE(bureauPage && bureauPage->CfgData.IsBureau);
    ChooseNode(grade);
    ASSERT_TRUE(teqa::hasRows(bureauPage->cdsXsJbxxEdit));
    EXPECT_TRUE(bureauPage->dckAdd->isEnabled());
    EXPECT_FALSE(bureauPage->dckAdd2->isEnabled());
    EXPECT_TRUE(bureauPage->actCopy->isEnabled());

}

TEST_F(AdminSettings, ASchoolForbidsItsUsersAFieldAndAddingFreesTheFields)
{
    TNaviNode grade = SchoolNode();
    grade.Level = 2;
    grade.Level2Code = QStringLiteral("11");
    grade.Level2Name = QStringLiteral("一年级");
    // A school's administrator: the ordinary users' side only, no copy.
    SignIn(server::demo::kSchool1Admin);
    // The school's function has a shorter list of pages, so the permissions are at index 1 here
    // and not at 3 as in the bureau's.
    OpenFunction({QStringLiteral("TConfigSelectXxForm"), QStringLiteral("TConfigXsManForm")}, QStringLiteral("系统设置(学校)"), 852);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblXS"), Qt::LeftButton);
    auto* page = Page<TConfigXsManForm>(1);
    ASSERT_TRUE(page && !page->CfgData.IsBureau);
    ChooseNode(grade);
    ASSERT_TRUE(teqa::hasRows(page->cdsXsJbxxEdit)) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->dckAdd->isEnabled());
    EXPECT_TRUE(page->dckAdd2->isEnabled());
    EXPECT_FALSE(page->actCopy->isEnabled());

    // Allowing the users to add frees every field: the grid has nothing to say meanwhile.
    const bool adding = page->dckAdd2->isChecked();
    // The test does not assume how the box starts. If it was ticked, the first click unticks it
    // and the grid becomes usable, so enabled equals the old state; the second click restores the
    // box and the grid shows the opposite.
    page->dckAdd2->click();
    EXPECT_EQ(page->dbgResult->isEnabled(), adding);
    page->dckAdd2->click();
    EXPECT_EQ(page->dbgResult->isEnabled(), !adding);
    // Takes back whatever the two clicks marked as changed, so that the save below carries only
    // the edits made after this point.
    page->CancelData();

    // Forbid the users one field and their deleting: op 21 and the field's row are saved.
    ASSERT_TRUE(page->cdsXsJbxxEdit.Locate(QStringLiteral("FIELD"), QStringLiteral("XM")));
    page->cdsXsJbxxEdit.Edit();
    page->cdsXsJbxxEdit.FieldByName(QStringLiteral("SCHOOL_USER"))->SetAsString(QStringLiteral("0"));
    page->cdsXsJbxxEdit.Post();
    // A click toggles, so it is made only when the box is ticked; clicking an unticked box would
    // allow the deleting instead.
    if (page->dckDel2->isChecked())
        page->dckDel2->click();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // One save writes two tables: the right on a single field goes to a row of
    // XS_JBXX_CONFIG_EDIT, the right to delete to the grade's row in XS_JBXX_CONFIG_ADDDEL.
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT SCHOOL_USER FROM XS_JBXX_CONFIG_EDIT WHERE XXDM = ? AND NJM = '11' AND FIELD = 'XM'"),
                                   {kSchool}).toString(),
              QStringLiteral("0"));
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT SCHOOL_USER_DEL FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = '11'"), {kSchool})
                  .toString(),
              QStringLiteral("0"));
    EXPECT_FALSE(page->IsModified());

    // The bureau's administrator, who holds the school's settings too, sets the users' side there.
    SignIn(server::demo::kBureauAdmin);
    OpenFunction({QStringLiteral("TConfigSelectXxForm"), QStringLiteral("TConfigXsManForm")}, QStringLiteral("系统设置(学校)"), 852);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblXS"), Qt::LeftButton);
    // The pointer still refers to the page opened under the previous sign-in, so it is fetched
    // again before use. IsBureau is false even for the bureau's administrator: the function opened
    // decides the side, not the account.
    page = Page<TConfigXsManForm>(1);
    ASSERT_TRUE(page && !page->CfgData.IsBureau);
    ChooseNode(grade);
    ASSERT_TRUE(page->cdsXsJbxxEdit.Locate(QStringLiteral("FIELD"), QStringLiteral("XM")));
    page->cdsXsJbxxEdit.Edit();
    // The school stored 0 for this field just before, so reading back 1 proves that this second
    // save took effect.
    page->cdsXsJbxxEdit.FieldByName(QStringLiteral("SCHOOL_USER"))->SetAsString(QStringLiteral("1"));
    page->cdsXsJbxxEdit.Post();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT SCHOOL_USER FROM XS_JBXX_CONFIG_EDIT WHERE XXDM = ? AND NJM = '11' AND FIELD = 'XM'"),
                                   {kSchool}).toString(),
              QStringLiteral("1"));
}

TEST_F(AdminSettings, PhotoRightsKeepAStoredRowsKeyAndGiveAFreshStudentItsFirstRow)
{
    SignIn(server::demo::kSchool1Admin);
    server::Store& db = gateway->Db();
    const QString fresh = db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'"), {kClass}).toString();
    db.Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {fresh});
    // Runs after the deletion, so the pupil found with a stored row cannot be the fresh one. His
    // GUID_ID is remembered to recognise the same row after the save.
    const QList<QVariantList> kept = db.Rows(QStringLiteral("SELECT z.XH, z.GUID_ID FROM XS_JBXX_CONFIG_ZP z JOIN XS_JBXX s ON s.XH = z.XH "
                                                            "WHERE s.BJBH = ? AND z.BS = '0' ORDER BY z.XH LIMIT 1"),
                                             {kClass});
    ASSERT_EQ(kept.size(), 1);

    OpenFunction({QStringLiteral("TConfigSelectXxForm"), QStringLiteral("TConfigXsManForm"), QStringLiteral("TConfigZPManForm")},
                 QStringLiteral("系统设置(学校)"), 852);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblZP"), Qt::LeftButton);
    auto* page = Page<TConfigZPManForm>(2);
    ASSERT_TRUE(page && !page->CfgData.IsBureau);
    ChooseNode(ClassNode());
    ASSERT_TRUE(teqa::hasRows(page->cdsShowZP)) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->IsModified()) << "the working columns' start counts as loaded";
    page->actNotAll->trigger();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT SCHOOL_USER FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {fresh}).toString(), QStringLiteral("0"));
    // The GUID_ID has to be the old one, which shows that the row was updated and not replaced,
    // while BS goes from 0 to 2. If the row were gone, value(0) would give an empty list and the
    // comparison would fail.
    EXPECT_EQ(db.Rows(QStringLiteral("SELECT GUID_ID, BS, SCHOOL_USER FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {kept[0][0]}).value(0),
              (QVariantList{kept[0][1], QStringLiteral("2"), QStringLiteral("0")}));
    EXPECT_FALSE(page->IsModified());
}

// Newly enrolled pupils have no stored row, and nobody has forbidden them anything: they show
// ticked, as the server lets them change photos. Unticking one of them saves "0" for him alone;
// his untouched classmate keeps his right, and the bureau's column stays unsaid.
TEST_F(AdminSettings, PhotoRightsOfPupilsWithoutARowShowAllowedAndSaveOnlyWhatChanged)
{
    SignIn(server::demo::kSchool1Admin);
    server::Store& db = gateway->Db();
    const QList<QVariantList> pupils =
        db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY XH LIMIT 2"), {kClass});
    ASSERT_EQ(pupils.size(), 2);
    const QString unticked = pupils[0][0].toString(), untouched = pupils[1][0].toString();
    // Both rows are deleted before the page opens, so the ticks checked below cannot come from
    // stored values.
    for (const QString& xh : {unticked, untouched})
        db.Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {xh});
    OpenFunction({QStringLiteral("TConfigSelectXxForm"), QStringLiteral("TConfigXsManForm"), QStringLiteral("TConfigZPManForm")},
                 QStringLiteral("系统设置(学校)"), 852);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblZP"), Qt::LeftButton);
    auto* page = Page<TConfigZPManForm>(2);
    ChooseNode(ClassNode());
    TClientDataSet& rows = page->cdsShowZP;
    for (const QString& xh : {unticked, untouched}) {
        ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), xh));
        EXPECT_EQ(FieldText(rows, "SCHOOL_USER"), QStringLiteral("1")) << xh.toStdString();
        EXPECT_EQ(FieldText(rows, "SCHOOL_ADM"), QStringLiteral("1")) << xh.toStdString();
    }
    EXPECT_FALSE(page->IsModified());
    // The loop above left the cursor on the untouched pupil, so the other one has to be located
    // again before editing.
    ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), unticked));
    rows.Edit();
    rows.FieldByName(QStringLiteral("SCHOOL_USER"))->SetAsString(QStringLiteral("0"));
    rows.Post();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // COALESCE makes an unset SCHOOL_ADM read as empty text, so it can be compared with an empty
    // string. A pupil without a row yields an empty list, which differs from any pair, so the
    // checks also prove that the row exists.
    const auto stored = [&](const QString& xh) {
        return db.Rows(QStringLiteral("SELECT SCHOOL_USER, COALESCE(SCHOOL_ADM, '') FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {xh}).value(0);
    };
    EXPECT_EQ(stored(unticked), (QVariantList{QStringLiteral("0"), QString()}));
    // The untouched pupil is expected to have a row as well, holding the 1 that was shown.
    // SCHOOL_ADM was also displayed as 1 but must stay empty in the store: the school's save does
    // not write the bureau's side.
    EXPECT_EQ(stored(untouched), (QVariantList{QStringLiteral("1"), QString()}));
    EXPECT_FALSE(page->IsModified());
}

} // namespace

} // namespace admin_settings_tests
