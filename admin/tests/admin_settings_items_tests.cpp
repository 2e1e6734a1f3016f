// The bureau's evaluation pages against the demo county's server in-process: the senior grades'
// A/E shares as the items' tree, and the quality-evaluation items of a grade.
#include "admin/tests/admin_fixture.h"

#include "admin/ConfigPjblMFrm.h"
#include "admin/ConfigSZMFrm.h"
#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageDesc.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>

#include <memory>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_settings_items_tests {

using namespace managetest;

namespace {

// Opens the bureau's settings pages through a page of links, picks a grade with a hand-built
// navigation node, and then edits, saves, clears and copies as a user would. Results are checked
// twice, on the page and by SQL on the gateway's database, because a page can look right while the
// stored rows are not. Questions take their replies from answers, dialogs are scripted through
// drive, and what was reported piles up in failures and messages until it is cleared. The order of
// the names in this list matters: OpenPage finds a page by its position here.
const QStringList kBureauPages{QStringLiteral("TConfigSelectForm"), QStringLiteral("TConfigYdManForm"), QStringLiteral("TConfigRSManForm"),
                               QStringLiteral("TConfigXsManForm"),  QStringLiteral("TConfigSZManForm"), QStringLiteral("TConfigPjblManForm")};

class AdminSettingsItems : public AdminTest {
protected:
    // The sign-in needs the environment that the base class sets up, so it comes second.
    void SetUp() override
    {
        AdminTest::SetUp();
        SignIn(server::demo::kBureauAdmin);
    }
    // Clicks the named link on the first page, as a user does, and returns the page at index,
    // counted from 0 in kBureauPages: lblPJ goes with 5 and lblSZ with 4. A link and an index that
    // do not belong together give the wrong page or none, hence the callers' ASSERT_TRUE.
    template <class T>
    T* OpenPage(const char* link, int index)
    {
        OpenFunction(kBureauPages, QStringLiteral("系统设置(教育局)"), 851);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        return Page<T>(index);
    }
    QString Text(const QString& sql, const QVariantList& binds = {})
    {
        return gateway->Db().Scalar(sql, binds).toString();
    }
    // Gives the first column of the rows in the query's order, so two results can only be compared
    // when their SQL sorts them.
    QStringList Column(const QString& sql, const QVariantList& binds = {})
    {
        QStringList values;
        for (const QVariantList& r : gateway->Db().Rows(sql, binds))
            values << r.value(0).toString();
        return values;
    }
};

// A node of the tree county, school, grade. The school sits at level 1 and the grade, here fixed
// to 31, at level 2.
TNaviNode SeniorGrade(const char* school, const char* name)
{
    TNaviNode n;
    n.Level = 2;
    n.Level0Code = QString::fromLatin1(server::demo::kCounty);
    n.Level1Code = QLatin1String(school);
    n.Level1Name = QString::fromUtf8(name);
    n.Level2Code = QStringLiteral("31");
    n.Level2Name = QStringLiteral("高一");
    return n;
}

// A node of the shorter tree county, grade. Level 1 holds the grade here, where SeniorGrade puts
// the school, so the two are not interchangeable.
TNaviNode CountyGrade(const char* code, const char* name)
{
    TNaviNode n;
    n.Level = 1;
    n.Level0Code = QString::fromLatin1(server::demo::kCounty);
    n.Level1Code = QLatin1String(code);
    n.Level1Name = QString::fromUtf8(name);
    return n;
}

TEST_F(AdminSettingsItems, RatiosShowTheItemsTreeAndASaveIsCheckedThenReplacesTheWholeGrade)
{
    const QString s3 = QLatin1String(server::demo::kSchool3);
    // One item the city set no share for: it loads "未设置" and may stay empty.
    gateway->Db().Exec(QStringLiteral("DELETE FROM SYS_PJ_BL_SX WHERE NJM = '31' AND PJFLGZM = '1120'"));
    // Without the school's own rows the tree must still list the items, with empty shares. Both
    // deletions come before the grade is chosen, which loads the data.
    gateway->Db().Exec(QStringLiteral("DELETE FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31'"), {s3});
    auto* page = OpenPage<TConfigPjblManForm>("lblPJ", 5);
    ASSERT_TRUE(page);
    ChooseNode(SeniorGrade(server::demo::kSchool3, server::demo::kSchool3Name));
    ASSERT_TRUE(teqa::hasRows(page->cdsPJBL)) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(page->IsModified()) << "the load counts as unchanged";
    EXPECT_TRUE(page->actCopy->isEnabled());

    // The tree: 审美与艺术 over 音乐 over its two modules, all expanded.
    QAbstractItemModel* tree = page->tvResult->model();
    // In this tree column 1 is the A share, column 2 the E share and column 4 the limit set above
    // the school. The indexes taken here are plain QModelIndex values read until the end of the
    // test, so the test also relies on saving and cancelling to leave the model's rows in place.
    const QModelIndex art = tree->index(0, 0);
    ASSERT_EQ(art.data().toString(), QStringLiteral("审美与艺术总等第合成"));
    const QModelIndex music = tree->index(0, 0, art);
    ASSERT_EQ(tree->rowCount(music), 2);
    EXPECT_TRUE(page->tvResult->isExpanded(music));
    const QModelIndex module2 = tree->index(1, 0, music);
    EXPECT_EQ(module2.siblingAtColumn(4).data().toString(), QStringLiteral("未设置"));
    EXPECT_EQ(art.siblingAtColumn(4).data().toString(), QStringLiteral("30"));
    EXPECT_TRUE(art.siblingAtColumn(1).data().toString().isEmpty()) << "no stored row yet";

    // An E share alone: the save names the first item the city holds to an A share.
    ASSERT_TRUE(tree->setData(art.siblingAtColumn(2), QStringLiteral("5")));
    ShortCut(Qt::Key_S);
    // At this point A is empty and E is 5. The item has a limit of 30, which makes its A share
    // compulsory. Only the first failure is compared.
    EXPECT_EQ(failures.value(0), QStringLiteral("审美与艺术总等第合成的最大A比例不能为空，因为全县区有总的比例要求(不能超过30)"));
    failures.clear();

    // The batch dialog with E alone sets E alone.
    drive = [](QDialog& d) {
        auto& init = static_cast<TCfgPjInitForm&>(d);
        init.ckbEMax->setChecked(true);
        init.edtEMax->setText(QStringLiteral("5"));
        init.actOk->trigger();
        return d.result();
    };
    answers = {QMessageBox::Yes};
    page->actAllSet->trigger();
    EXPECT_EQ(art.siblingAtColumn(2).data().toString(), QStringLiteral("5.00"));          // a share shows two decimals
    EXPECT_EQ(art.siblingAtColumn(2).data(Qt::EditRole).toString(), QStringLiteral("5")); // and is kept as typed
    EXPECT_TRUE(art.siblingAtColumn(1).data().toString().isEmpty());
    EXPECT_FALSE(page->actCopy->isEnabled()) << "unsaved shares are not copied";
    // The second round gives A alone. With E still 5 from the first round, the items now hold 20
    // and 5, and the saves below no longer stop at an empty share.
    drive = [](QDialog& d) {
        auto& init = static_cast<TCfgPjInitForm&>(d);
        init.ckbAMax->setChecked(true);
        init.edtAMax->setText(QStringLiteral("20"));
        init.actOk->trigger();
        return d.result();
    };
    answers = {QMessageBox::Yes};
    page->actAllSet->trigger();

    // A share typed into the tree reaches its row; only whole numbers 0-100 pass, above the
    // county's share of the item too.
    const QModelIndex musicA = tree->index(0, 1, music); // 音乐鉴赏模块测评
    const QString illegal = QStringLiteral("音乐鉴赏模块测评评价项目的比例输入非法，只能输入0-100的数!");
    // 12.5 is not whole, and 101 and -1 lie just outside the range. 31 is above the limit of 30
    // and still passes. 30 comes last because the checks after the loop expect it as the stored
    // share.
    const struct {
        const char* Typed;
        QString Refusal;
    } cases[] = {{"12.5", illegal},
                 {"101", illegal},
                 {"-1", illegal},
                 {"31", QString()},
                 {"30", QString()}};
    // The same cell is overwritten in each round, so a refused value does not have to be undone.
    // The whole failure list is compared: a refusal must come alone, and an accepted value must
    // bring none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        failures.clear();
        ASSERT_TRUE(tree->setData(musicA, QString::fromLatin1(c.Typed)));
        ShortCut(Qt::Key_S);
        EXPECT_EQ(failures, c.Refusal.isEmpty() ? QStringList{} : QStringList{c.Refusal});
    }
    EXPECT_FALSE(page->IsModified());
    // The column name is filled in as text because SQL parameters can stand for values only. The
    // fixed order keeps the lists comparable.
    const QString stored = QStringLiteral("SELECT %1 FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31' ORDER BY PJFLGZM");
    EXPECT_EQ(Text(QStringLiteral("SELECT A_MAX FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31' AND PJFLGZM = '1110'"), {s3}), QStringLiteral("30"));
    // Compares with as many 1s as the page has items, which checks the number of stored rows and
    // the value of BS together.
    EXPECT_EQ(Column(stored.arg(QStringLiteral("BS")), {s3}), QStringList(int(page->cdsPJBL.RecordCount()), QStringLiteral("1")));

    // Cleared and saved: every item has a row again, under a new key; the one without a city
    // share is stored empty, the others refuse to be empty.
    const QStringList keys = Column(stored.arg(QStringLiteral("GUID_ID")), {s3});
    answers = {QMessageBox::Yes};
    page->actClearAll->trigger();
    EXPECT_TRUE(module2.siblingAtColumn(1).data().toString().isEmpty());
    page->CancelData();
    EXPECT_EQ(musicA.data().toString(), QStringLiteral("30.00")) << "cancel brings the stored shares back";
    // This is the item whose limit was deleted at the start. Its shares, 20 and 5 from the batch
    // dialog, are emptied and the save must accept that.
    ASSERT_TRUE(tree->setData(module2.siblingAtColumn(1), QString()));
    ASSERT_TRUE(tree->setData(module2.siblingAtColumn(2), QString()));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    // COALESCE turns NULL into an empty text, so the lone slash means that both shares are empty,
    // whichever way they were stored.
    EXPECT_EQ(Text(QStringLiteral("SELECT COALESCE(A_MAX, '') || '/' || COALESCE(E_MAX, '') FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31' "
                                  "AND PJFLGZM = '1120'"),
                   {s3}),
              QStringLiteral("/"));
    // Only one item was changed, yet none of the old keys may come back while the number of rows
    // stays the same: a save deletes the grade's rows and inserts them all again instead of
    // updating the changed one.
    const QStringList renewed = Column(stored.arg(QStringLiteral("GUID_ID")), {s3});
    EXPECT_EQ(renewed.size(), keys.size());
    for (const QString& k : keys)
        EXPECT_FALSE(renewed.contains(k)) << k.toStdString();

    // The copy reaches the other general senior school.
    answers = {QMessageBox::Yes};
    page->actCopy->trigger();
    // The last message is read by position from the end, as the question comes before it. On an
    // empty list value() gives an empty text and the check fails without a crash.
    EXPECT_EQ(messages.value(messages.size() - 1), QStringLiteral("复制成功!"));
    EXPECT_EQ(Text(QStringLiteral("SELECT A_MAX FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = '31' AND PJFLGZM = '1110'"),
                   {QLatin1String(server::demo::kSchool7)}),
              QStringLiteral("30"));
}

TEST_F(AdminSettingsItems, AShareCellOffersItsUsualValue)
{
    auto* page = OpenPage<TConfigPjblManForm>("lblPJ", 5);
    ASSERT_TRUE(page);
    ChooseNode(SeniorGrade(server::demo::kSchool3, server::demo::kSchool3Name));
    ASSERT_TRUE(teqa::hasRows(page->cdsPJBL)) << failures.join(QLatin1Char('|')).toStdString();
    QAbstractItemModel* tree = page->tvResult->model();
    const QModelIndex art = tree->index(0, 0);
    const struct {
        int Column;
        const char* Pick;
    } cases[] = {{1, "25"}, {2, "5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pick);
        const QModelIndex cell = art.siblingAtColumn(c.Column);
        // Starts from a value that is not on offer, so the pick below really changes the cell.
        ASSERT_TRUE(tree->setData(cell, QStringLiteral("12")));
        // The tree's own editor of the cell.
        QAbstractItemDelegate* delegate = page->tvResult->itemDelegate();
        // The delegate is called by hand in the order a view uses: create the editor, load it,
        // store it back. The unique_ptr deletes the editor at the end of the round; Qt then takes
        // it off the viewport, so it is not deleted twice.
        std::unique_ptr<QWidget> editor(delegate->createEditor(page->tvResult->viewport(), QStyleOptionViewItem(), cell));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        ASSERT_TRUE(box);
        delegate->setEditorData(box, cell);
        EXPECT_EQ(box->currentText(), QStringLiteral("12")); // the value as stored, not as shown
        ASSERT_EQ(box->count(), 1);
        EXPECT_EQ(box->itemText(0), QLatin1String(c.Pick));
        // Selecting the only entry replaces the typed 12, and setModelData writes that text to the
        // cell: 25 is then shown as 25.00.
        box->setCurrentIndex(0);
        delegate->setModelData(box, tree, cell);
        EXPECT_EQ(cell.data().toString(), QLatin1String(c.Pick) + QStringLiteral(".00"));
    }
}

TEST_F(AdminSettingsItems, TheBatchDialogChecksWhatIsChosen)
{
    // With no box ticked there is nothing to set, and a ticked box needs its own text. The last
    // case shows that the text of an unticked share may stay empty: A is 30, E is neither ticked
    // nor filled.
    const struct {
        bool A, E;
        const char* AText;
        const char* Failure; // empty: accepted
    } cases[] = {{false, false, "", "请先选择选择要设置的项目"}, {true, false, "", "A最大比例不能为空"}, {false, true, "", "E最大比例不能为空"},
                 {true, false, "30", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Failure);
        failures.clear();
        // A new form for each case keeps ticks and results apart. It is never shown: triggering
        // the action is enough, and result() stays at Rejected unless the form accepts.
        TCfgPjInitForm form;
        form.ckbAMax->setChecked(c.A);
        form.ckbEMax->setChecked(c.E);
        form.edtAMax->setText(QString::fromLatin1(c.AText));
        form.actOk->trigger();
        EXPECT_EQ(failures.value(0), QString::fromUtf8(c.Failure));
        // Checks both directions: the form closes as accepted exactly when the case expects no
        // failure text.
        EXPECT_EQ(form.result() == QDialog::Accepted, *c.Failure == 0);
    }
}

TEST_F(AdminSettingsItems, ItemsAreAddedInThePanelCheckedForRepeatsDeletedAtOnceAndCopiedToAnotherGrade)
{
    auto* page = OpenPage<TConfigSZManForm>("lblSZ", 4);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->CfgData.Caption, QStringLiteral("小学初中职高综合素质评价项目设置"));
    ChooseNode(CountyGrade("11", "一年级"));
    TClientDataSet& ds = page->cdsXsSZItem;
    ASSERT_TRUE(teqa::hasRows(ds)) << failures.join(QLatin1Char('|')).toStdString();
    // The starting number of rows, against which adding one and deleting it again are measured.
    const int items = ds.RecordCount();
    TCcDBEdit* text = page->Edit("cdbePJNR");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->ReadOnly()) << "a stored item is not changed";
    ShortCut(Qt::Key_I);
    EXPECT_NE(ds.State(), dsInsert) << "no Ctrl+I on this page";

    // A new row: the grade's code, the number after the grade's last, the panel open but for the
    // grade, the grid shut.
    int last = 0;
    // Looks for the highest number instead of counting rows, since numbers may have gaps: 1, 2 and
    // 5 give 6 for the new row, not 4. Reading by row index leaves the current record alone.
    for (int row = 0; row < ds.RowCount(); ++row)
        last = std::max(last, ds.TextAt(row, ds.FieldByName(QStringLiteral("ID"))->Index()).toInt());
    page->actInsert->trigger();
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(FieldText(ds, "NJM"), QStringLiteral("11"));
    EXPECT_EQ(FieldText(ds, "ID"), QString::number(last + 1));
    EXPECT_FALSE(text->ReadOnly());
    EXPECT_TRUE(page->Edit("cdbeNJLook")->ReadOnly());
    EXPECT_FALSE(page->dbgResult->isEnabled());
    // Cancelling must undo the whole switch: the text is locked again and the grid can be used.
    page->actCancel->trigger();
    EXPECT_TRUE(text->ReadOnly());
    EXPECT_TRUE(page->dbgResult->isEnabled());

    // Repeats stop the save and keep the row for correction: the text first, then the number.
    page->actInsert->trigger();
    // A save that was refused may already have taken the dataset out of insert state. The helper
    // then reopens the row with Edit, as a field can be set only in an editing state.
    const auto set = [&](const char* field, const QVariant& value) {
        if (ds.State() != dsInsert && ds.State() != dsEdit)
            ds.Edit();
        ds.FieldByName(QLatin1String(field))->SetValue(value);
    };
    set("PJNR", QStringLiteral("爱国守法"));
    set("ID", 1);
    set("PJFLM", QStringLiteral("6"));
    set("JFLXM", QStringLiteral("02"));
    // The lookup text follows from the code 6 just set.
    EXPECT_EQ(FieldText(ds, "PJFLLook"), QStringLiteral("审美与表现"));
    ShortCut(Qt::Key_S);
    // Text and number are both taken at this point, but the text is reported first. With the text
    // corrected, the next save gets as far as the number 1.
    EXPECT_EQ(failures.value(0), QStringLiteral("存在相同的评价项目(爱国守法)!"));
    set("PJNR", QStringLiteral("艺术素养"));
    ShortCut(Qt::Key_S);
    // Index 1, because failures was not cleared after the first refusal.
    EXPECT_EQ(failures.value(1), QStringLiteral("存在相同的序号(1)!"));
    EXPECT_TRUE(page->IsModified());
    set("ID", 9);
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    const QString count = QStringLiteral("SELECT COUNT(*) FROM XS_SZ_ITEM WHERE NJM = ?");
    // Counted in the database, so the new row is known to be saved and not only shown in the grid.
    EXPECT_EQ(Text(count, {QStringLiteral("11")}).toInt(), items + 1);
    EXPECT_TRUE(text->ReadOnly());

    // Deleting asks, then is saved at once: nothing is left to undo.
    ASSERT_TRUE(ds.Locate(QStringLiteral("PJNR"), QStringLiteral("艺术素养")));
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(Text(count, {QStringLiteral("11")}).toInt(), items);

    // The copy offers the other grades only and replaces the chosen one's list.
    drive = [page](QDialog& d) {
        // The grade being copied from must be missing from the choice. The target is then chosen
        // by moving the dataset's current record to 21, without touching a widget, and the page
        // takes it from there.
        EXPECT_FALSE(page->cdsPJNJ.Locate(QStringLiteral("NJM"), QStringLiteral("11")));
        page->cdsPJNJ.Locate(QStringLiteral("NJM"), QStringLiteral("21"));
        d.accept();
        return int(QDialog::Accepted);
    };
    answers = {QMessageBox::Yes};
    page->actCopy->trigger();
    ASSERT_GE(messages.size(), 2);
    // The last two messages are the question and the success. The target's name is read from the
    // record that the dialog's script left current.
    EXPECT_EQ(messages.value(messages.size() - 2), QStringLiteral("确实要将一年级的评价项目复制到%1吗? 复制前将删除%1的所有评价项目。")
                                                       .arg(FieldText(page->cdsPJNJ, "NJSM")));
    EXPECT_EQ(messages.value(messages.size() - 1), QStringLiteral("复制成功！"));
    const QString texts = QStringLiteral("SELECT PJNR FROM XS_SZ_ITEM WHERE NJM = ? ORDER BY ID");
    // Equal lists in the order of ID show that the old items of grade 21 were replaced and not
    // mixed with the copied ones.
    EXPECT_EQ(Column(texts, {QStringLiteral("21")}), Column(texts, {QStringLiteral("11")}));
}

} // namespace

} // namespace admin_settings_items_tests
