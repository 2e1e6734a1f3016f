// End-of-term comments and the comment library against the demo county's server in-process: the
// grades of the school's grading type, a new comment preset with the class teacher, a comment
// assembled in the library's picker and saved; the picker's paragraph, its cache and its result;
// the editor adding the school's own sentence, refusing an empty one and another unit's shared one;
// the memo within the entry panel's width.
#include "termrecords/tests/term_fixture.h"

#include "core/widgets/DBCtrls.h"
#include "platform/dataset/ClientDataSet.h"
#include "termrecords/XsPYManFrm.h"
#include "termrecords/XsPYSelectFrm.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

// Its own namespace: the test files of a binary are compiled together.
namespace comments_tests {

using namespace managetest;

namespace {

class Comments : public termtest::TermPageTest {
protected:
    TXsPYManForm* Open() { return OpenCommentsAttendance<TXsPYManForm>("lblJL", 1); }
    QString StoredComment()
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT QMPY FROM XS_PY WHERE XH = ? AND XN = ? AND XQ = ?"), {xh, kYear, kTerm})
            .toString();
    }
    static QStringList Items(QComboBox* combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    static QStringList Tree(QTreeWidget* tree)
    {
        QStringList texts;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(0);
        return texts;
    }
};

TEST_F(Comments, ANewCommentStartsWithTheClassTeacherAndIsAssembledFromTheLibrary)
{
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_PY WHERE XH = ? AND XN = ? AND XQ = ?"), {xh, kYear, kTerm});
    const QString teacher = gateway->Db()
                                .Scalar(QStringLiteral("SELECT p.BZR FROM XS_PY p JOIN XS_JBXX s ON s.XH = p.XH WHERE s.BJBH = ? "
                                                       "AND p.XN = ? AND p.XQ = ? ORDER BY s.BNBH, s.XH"),
                                        {kClass, kYear, kTerm})
                                .toString();
    auto* page = Open();
    EXPECT_EQ(panel->windowTitle(), U("学生评语登记"));
    ChooseNode(StudentNode(xh, name));
    TClientDataSet& ds = page->cdsXsPY;
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(FieldText(ds, "BZR"), teacher);
    EXPECT_TRUE(FieldText(ds, "QMPY").isEmpty());
    EXPECT_FALSE(page->IsModified());
    // The primary school has no grading setting: the comment grades of type "18".
    EXPECT_EQ(Items(page->dcbPJDJ), (QStringList{U("优秀"), U("良好"), U("合格"), U("待合格")}));
    // A grade is chosen, never typed.
    const QString grade = page->dcbPJDJ->currentText();
    QTest::keyClicks(page->dcbPJDJ, QStringLiteral("xyz"));
    EXPECT_EQ(page->dcbPJDJ->currentText(), grade);

    // The picker: two sentences of the first tab make one paragraph after the typed text.
    ds.Edit();
    ds.FieldByName(QStringLiteral("QMPY"))->SetAsString(U("该生\r\n"));
    ds.Post();
    QStringList sentences;
    UiSeams::SetModalHook([&sentences](QDialog& d) {
        auto* picker = qobject_cast<TXsPYSelectForm*>(&d);
        if (!picker)
            return int(QDialog::Rejected);
        for (int i : {0, 1}) {
            QTreeWidgetItem* item = picker->tvDetail->topLevelItem(i);
            sentences << item->text(0).mid(item->text(0).indexOf(QLatin1Char('.')) + 1);
            picker->tvDetailDblClick(item);
        }
        picker->actOk->trigger();
        return d.result();
    });
    page->actSelect->trigger();
    ASSERT_EQ(sentences.size(), 2);
    EXPECT_EQ(FieldText(ds, "QMPY"), U("该生") + sentences[0] + sentences[1] + QStringLiteral("\r\n"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(StoredComment(), U("该生") + sentences[0] + sentences[1] + QStringLiteral("\r\n"));
    EXPECT_FALSE(page->IsModified());
}

TEST_F(Comments, TheMemoEndsAtTheEntryPanelsRightEdge)
{
    auto* page = Open();
    QWidget* memo = page->findChild<QWidget*>(QStringLiteral("dmoMemo"));
    ASSERT_TRUE(memo);
    // A window of 800 pixels leaves the panel about 580; a wide one more than the memo's cells.
    for (int width : {580, 1200}) {
        page->pnlData->resize(width, page->pnlData->height());
        EXPECT_LT(memo->geometry().right(), width) << width;
        EXPECT_GT(memo->geometry().right(), width - 20) << width;
    }
}

TEST_F(Comments, TheJuniorSchoolsGradesFollowItsSettingAndGradeThreeOfAGeneralClassWritesTheComprehensiveComment)
{
    SignIn(server::demo::kBureauAdmin);
    auto* page = Open();
    ChooseNode(StudentNode(xh, name));
    EXPECT_EQ(page->dcbPJDJ->count(), 4);
    // Another school's student: its own setting is read ("02").
    const QString junior = QString::fromLatin1(server::demo::kSchool2);
    const QVariantList other = gateway->Db()
                                   .Rows(QStringLiteral("SELECT s.XH, s.XM, s.BJBH, c.NJM FROM XS_JBXX s JOIN XX_BJ c ON "
                                                        "c.BJBH = s.BJBH AND c.XN = ? AND c.XQ = ? WHERE s.XXDM = ? ORDER BY s.XH"),
                                         {kYear, kTerm, junior})
                                   .value(0);
    TNaviNode node = StudentNode(other[0].toString(), other[1].toString(), other[2].toString());
    node.Level1Code = junior;
    node.GradeCode = other[3].toString();
    ChooseNode(node);
    QStringList levels;
    for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT JFDJSM FROM MB_JFDJ WHERE JFLXM = '02' ORDER BY JFDJM")))
        levels << r[0].toString();
    ASSERT_FALSE(levels.isEmpty());
    EXPECT_EQ(Items(page->dcbPJDJ), levels);

    // Grade 33 of a general class and of another kind.
    node.GradeCode = QStringLiteral("33");
    node.ClassKindCode = QStringLiteral("01");
    node.Level = 2;
    ChooseNode(node);
    EXPECT_EQ(panel->windowTitle(), U("普高综合评语登记"));
    node.ClassKindCode = QStringLiteral("31");
    ChooseNode(node);
    EXPECT_EQ(panel->windowTitle(), U("学生评语登记"));
}

TEST_F(Comments, ThePickerKeepsOneParagraphFetchesATabOnceAndReturnsTheCommentWithALineBreak)
{
    SignIn(server::demo::kSchool1Admin);
    TXsPYSelectForm blank(name, QStringLiteral("   "));
    EXPECT_TRUE(blank.Memo->toPlainText().isEmpty()); // spaces are no comment

    TXsPYSelectForm picker(name, U("好"));
    EXPECT_EQ(picker.windowTitle(), U("评语库选择(%1)").arg(name));
    ASSERT_GT(picker.tcDetail->count(), 1);
    const QStringList first = Tree(picker.tvDetail);
    ASSERT_FALSE(first.isEmpty());
    // OK without a pick: the comment and a line break.
    EXPECT_EQ(picker.CommentText(), U("好") + QStringLiteral("\r\n"));

    // Seen once, a tab is not fetched again: the library may change on the server meanwhile.
    gateway->Db().Exec(QStringLiteral("DELETE FROM XS_PY_DETAIL"));
    picker.tcDetail->setCurrentIndex(1);
    EXPECT_TRUE(Tree(picker.tvDetail).isEmpty()); // fetched now, after the deletion
    picker.tcDetail->setCurrentIndex(0);
    EXPECT_EQ(Tree(picker.tvDetail), first);

    // A line break typed before a pick goes; a blank sentence never reaches the memo.
    picker.Memo->setPlainText(U("甲\n乙"));
    picker.tvDetailDblClick(picker.tvDetail->topLevelItem(0));
    const QString sentence = first[0].mid(first[0].indexOf(QLatin1Char('.')) + 1);
    EXPECT_EQ(picker.Memo->toPlainText(), U("甲乙") + sentence);
    QTreeWidgetItem blankItem({QStringLiteral("9.  ")});
    picker.tvDetailDblClick(&blankItem);
    EXPECT_EQ(picker.Memo->toPlainText(), U("甲乙") + sentence);

    // Its buttons stand in the right column, 确定 first and 取消 last; 确定 takes the comment.
    QStringList column;
    for (QPushButton* b : picker.Body()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->objectName() != QLatin1String("btnClear"))
            column << b->text();
    EXPECT_EQ(column, (QStringList{U("确定"), U("切换模式"), U("评语库维护"), U("取消")}));
    EXPECT_FALSE(picker.bbtnOk->isVisibleTo(&picker));
    picker.findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
    EXPECT_EQ(picker.result(), QDialog::Accepted);
}

TEST_F(Comments, TheEditorAddsTheSchoolsOwnSentenceAndRefusesEmptyAndSharedOnes)
{
    SignIn(server::demo::kSchool1Admin);
    TXsPYSelectForm picker(name, QString());
    bool changed = false;
    UiSeams::SetModalHook([&](QDialog& d) {
        auto* editor = qobject_cast<TXsPYEditForm*>(&d);
        if (!editor)
            return int(QDialog::Rejected);
        TClientDataSet& ds = editor->cdsPYDetail;
        EXPECT_TRUE(ds.Active()) << "the first directory node is loaded";
        editor->UpdateActions();
        EXPECT_TRUE(editor->actInsert->isEnabled());
        editor->actInsert->trigger();
        editor->actSave->trigger();
        EXPECT_EQ(failures.value(0), U("请输入评语内容!"));
        failures.clear();
        // Typed into the memo, which keeps the focus: the save takes what it shows.
        editor->memoPY->insertPlainText(U("本校自编评语。"));
        editor->actSave->trigger();
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(FieldText(ds, "PY"), U("本校自编评语。"));
        EXPECT_FALSE(editor->Pending());

        // A shared sentence is the bureau's: the server refuses its deletion, the row stays.
        if (!ds.Locate(QStringLiteral("IsLocal"), QStringLiteral("0")))
            return int(QDialog::Rejected);
        const int rows = ds.RecordCount();
        answers = {QMessageBox::Yes};
        editor->actDel->trigger();
        EXPECT_FALSE(failures.isEmpty());
        EXPECT_EQ(ds.RecordCount(), rows);
        failures.clear();

        // A node coded "-1" takes no sentence.
        auto* none = new QTreeWidgetItem(editor->tvDirectory, {U("未分类")});
        none->setData(0, Qt::UserRole, QStringLiteral("-1"));
        editor->tvDirectory->setCurrentItem(none);
        editor->actInsertExecute();
        EXPECT_FALSE(editor->Pending());
        changed = editor->LibraryChanged;
        return int(QDialog::Rejected);
    });
    picker.actNewOpinion->trigger();
    EXPECT_TRUE(changed);
    EXPECT_EQ(gateway->Db()
                  .Scalar(QStringLiteral("SELECT IsLocal || XXDM FROM XS_PY_DETAIL WHERE PY = ?"), {U("本校自编评语。")})
                  .toString(),
              QStringLiteral("1") + kSchool);
    // The picker's cache was emptied: its tab shows the new sentence.
    EXPECT_TRUE(Tree(picker.tvDetail).join(QString()).contains(U("本校自编评语。")));
}

// The picker takes the whole screen; a sentence shows one picture and, selected, the other, and
// the editor's directory the two the other way round.
TEST_F(Comments, ThePickerOpensMaximisedAndItsTreesShowTheirPictures)
{
    SignIn(server::demo::kSchool1Admin);
    TXsPYSelectForm picker(name, QString());
    EXPECT_TRUE(picker.windowState() & Qt::WindowMaximized);
    ASSERT_GT(picker.tvDetail->topLevelItemCount(), 0);
    const auto image = [](const QIcon& icon, QIcon::Mode mode) { return icon.pixmap(16, mode).toImage(); };
    const QIcon sentence = picker.tvDetail->topLevelItem(0)->icon(0);
    ASSERT_FALSE(sentence.isNull());
    EXPECT_NE(image(sentence, QIcon::Normal), image(sentence, QIcon::Selected));
    QIcon directory;
    UiSeams::SetModalHook([&](QDialog& d) {
        if (auto* editor = qobject_cast<TXsPYEditForm*>(&d); editor && editor->tvDirectory->topLevelItemCount() > 0)
            directory = editor->tvDirectory->topLevelItem(0)->icon(0);
        return int(QDialog::Rejected);
    });
    picker.actNewOpinion->trigger();
    ASSERT_FALSE(directory.isNull());
    EXPECT_EQ(image(directory, QIcon::Normal), image(sentence, QIcon::Selected));
    EXPECT_EQ(image(directory, QIcon::Selected), image(sentence, QIcon::Normal));
}

} // namespace

} // namespace comments_tests
