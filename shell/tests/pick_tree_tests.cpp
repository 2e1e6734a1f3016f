// The tree pick dialogs against the demo county's server: each returns what was chosen, nothing
// on Cancel, and a keyboard move never changes the answer.
#include "shell/tests/pick_fixture.h"

#include "shell/PickTree.h"
#include "shell/SelectHkszdFrm.h"
#include "shell/SelectNjBjFrm.h"
#include "shell/SelectXxFrm.h"
#include "shell/SelectXzFrm.h"

#include "platform/grid/DBGridEh.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

// Its own namespace: the test files of a binary are compiled together.
namespace pick_tree_tests {

namespace {

// The county whose villages and townships the tests ask for. The township test also passes the
// neighbouring county's code, to see an empty list.
const QString kCounty = QString::fromLatin1(server::demo::kCounty);
// Put into the outs before a call that is cancelled. An empty start could not tell an untouched
// value from one overwritten with nothing.
const QString kUnchanged = QStringLiteral("unchanged");

TEST_F(PickTest, SchoolPickerByTreeAndByList)
{
    // The account decides what the tree holds: this one sees four school types, while the school
    // account in the next test sees one.
    SignIn(server::demo::kBureauAdmin);
    QString code = kUnchanged, name = kUnchanged;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectXxForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("学校选择"));
        EXPECT_EQ(Captions(f.tvData), (QStringList{"幼儿园", "小学", "高级中学", "初级中学"}));
        // With no school chosen yet, OK stays clickable but is refused with a message, unlike the
        // village picker, which disables its button.
        f.bbtnOk->click();
        EXPECT_EQ(failures.value(0), QStringLiteral("请先选中一所学校"));
        EXPECT_EQ(f.result(), 0) << "the dialog stays open";

        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("小学")));
        // The caption joins code and name with a hyphen, while the edit shows the name alone. Node
        // matches the whole caption, so both parts are needed here.
        QTreeWidgetItem* school = Node(f.tvData, kPickSchool1 + QStringLiteral("-示范县实验小学"));
        EXPECT_NE(school, nullptr);
        ClickNode(f.tvData, school);
        EXPECT_EQ(f.edtXX->text(), QStringLiteral("示范县实验小学"));
        // Moving with the keys selects other nodes but leaves the answer alone.
        f.tvData->setFocus();
        QTest::keyClick(f.tvData, Qt::Key_Up);
        QTest::keyClick(f.tvData, Qt::Key_Up);
        EXPECT_NE(f.tvData->currentItem(), school);
        EXPECT_EQ(f.edtXX->text(), QStringLiteral("示范县实验小学"));
        // The current node is no longer the school, yet OK still returns it: the answer is what
        // was last clicked, not what is current.
        f.bbtnOk->click();
        return f.result();
    };
    ASSERT_EQ(SelectXx(QString(), QString(), code, false, name), QDialog::Accepted);
    EXPECT_EQ(code, kPickSchool1);
    EXPECT_EQ(name, QStringLiteral("示范县实验小学"));

    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectXxForm&>(d);
        // Brings up the flat list. There the answer does follow the current record, so moving
        // cdsXX changes the edit without a click.
        f.ckbALL->setChecked(true);
        EXPECT_TRUE(f.dbgXX->isVisible());
        // One kindergarten, two primary and two senior schools make five rows, so record 6 is the
        // first junior school.
        f.cdsXX.SetRecNo(6); // after the kindergarten, the two primary schools and the two senior schools
        EXPECT_EQ(f.edtXX->text(), QStringLiteral("示范县第一初级中学"));
        f.bbtnOk->click();
        return f.result();
    };
    ASSERT_EQ(SelectXx(QString(), QString(), code, false, name), QDialog::Accepted);
    EXPECT_EQ(code, kPickSchool2);
    EXPECT_EQ(name, QStringLiteral("示范县第一初级中学"));

    // The list ticked, another school chosen, the list unticked: the tree's school comes back
    // whole, name and code; with none chosen in the tree there is nothing to answer.
    for (const bool treeFirst : {true, false}) {
        // Both passes run the same lines, so a failure is marked with the pass it came from.
        SCOPED_TRACE(treeFirst);
        // The first refusal of this test is still in the list and would satisfy the check of
        // value(0) below.
        failures.clear();
        onModal = [&](QDialog& d) {
            auto& f = dynamic_cast<TSelectXxForm&>(d);
            if (treeFirst) {
                ClickNode(f.tvData, Node(f.tvData, QStringLiteral("小学")));
                ClickNode(f.tvData, Node(f.tvData, kPickSchool1 + QStringLiteral("-示范县实验小学")));
            }
            f.ckbALL->setChecked(true);
            f.cdsXX.SetRecNo(6);
            f.ckbALL->setChecked(false);
            // The junior school picked in the list must not linger: the edit goes back to the
            // tree's school in the first pass and to nothing in the second.
            EXPECT_EQ(f.edtXX->text(), treeFirst ? QStringLiteral("示范县实验小学") : QString());
            f.bbtnOk->click();
            if (!treeFirst) {
                EXPECT_EQ(failures.value(0), QStringLiteral("请先选中一所学校"));
            }
            // After a refused OK the result is still 0. Anything but Accepted is handed back as
            // Rejected, as if the user then closed the dialog.
            return f.result() == QDialog::Accepted ? f.result() : int(QDialog::Rejected);
        };
        code = name = kUnchanged;
        EXPECT_EQ(SelectXx(QString(), QString(), code, false, name), treeFirst ? QDialog::Accepted : QDialog::Rejected);
        if (treeFirst) {
            EXPECT_EQ(code, kPickSchool1);
            EXPECT_EQ(name, QStringLiteral("示范县实验小学"));
        }
    }

    code = name = kUnchanged;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectXxForm&>(d);
        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("小学")));
        // Top node 1 is 小学 in the caption order checked at the start, and child 0 is its first
        // school. A full choice is made first so that Cancel has something to throw away.
        ClickNode(f.tvData, f.tvData->topLevelItem(1)->child(0));
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(SelectXx(QString(), QString(), code, false, name), QDialog::Rejected);
    EXPECT_EQ(code, kUnchanged);
    EXPECT_EQ(name, kUnchanged);
}

TEST_F(PickTest, SchoolAccountSeesOnlyItsSchool)
{
    SignIn(server::demo::kSchool2User);
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectXxForm&>(d);
        // The other three types are missing altogether and do not appear as empty nodes. What the
        // call returns is left unchecked, since the tree is the point here.
        EXPECT_EQ(Captions(f.tvData), QStringList{"初级中学"});
        return int(QDialog::Rejected);
    };
    QString code, name;
    SelectXx(QString(), QString(), code, false, name);
}

TEST_F(PickTest, VillagePickerTakesOnlyAVillage)
{
    SignIn(server::demo::kSchool1User);
    QString place = kUnchanged;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectHkszdForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("村/居委会选择"));
        // The call below passes township code 002, which decides the node that opens. Captions are
        // again code and name, with village codes counted within their township.
        QTreeWidgetItem* town = Node(f.tvData, QStringLiteral("002-东风镇"));
        EXPECT_TRUE(town->isExpanded()) << "the given township opens with its villages";
        EXPECT_EQ(Captions(f.tvData, town), (QStringList{"001-东风村", "002-红旗村", "003-前进社区"}));
        EXPECT_FALSE(f.bbtnOk->isEnabled());

        QTreeWidgetItem* other = Node(f.tvData, QStringLiteral("004-西山乡"));
        ClickNode(f.tvData, other);
        // The edit shows a clicked township too, so text in it does not mean that there is an
        // answer; the state of the OK button tells that.
        EXPECT_EQ(f.edtHKSZD->text(), QStringLiteral("西山乡"));
        EXPECT_EQ(other->childCount(), 3);
        EXPECT_FALSE(f.bbtnOk->isEnabled()) << "a township is not an answer";
        ClickNode(f.tvData, other->child(1));
        EXPECT_EQ(f.edtHKSZD->text(), QStringLiteral("石桥村"));
        EXPECT_TRUE(f.bbtnOk->isEnabled());
        f.tvData->setFocus();
        // The key moves the current node off 石桥村, but the edit keeps the clicked village, as in
        // the school picker.
        QTest::keyClick(f.tvData, Qt::Key_Down);
        EXPECT_EQ(f.edtHKSZD->text(), QStringLiteral("石桥村"));
        f.bbtnOk->click();
        return f.result();
    };
    ASSERT_EQ(SelectHkszd(QString(), QString(), QString(), place, QStringLiteral("002"), kCounty), QDialog::Accepted);
    EXPECT_EQ(place, QStringLiteral("石桥村"));

    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectHkszdForm&>(d);
        // The third argument is the title. The first call passed it empty and got the default
        // 村/居委会选择.
        EXPECT_EQ(f.windowTitle(), QStringLiteral("户口所在地"));
        // Code 777 opens no township, and the dialog still comes up without an error.
        for (int i = 0; i < f.tvData->topLevelItemCount(); ++i)
            EXPECT_FALSE(f.tvData->topLevelItem(i)->isExpanded());
        f.ckbALL->setChecked(true);
        // Ticking the list is enough for an answer: it has a current record at once, so the edit
        // is filled and OK enabled before any click.
        EXPECT_TRUE(f.bbtnOk->isEnabled());
        EXPECT_EQ(f.edtHKSZD->text(), QStringLiteral("城东社区"));
        // Each row of the flat list also carries the name of its township in XZSM; record 5 lies
        // in 东风镇.
        f.cdsHkszdAll.SetRecNo(5);
        EXPECT_EQ(f.cdsHkszdAll.FieldByName(QStringLiteral("XZSM"))->AsString(), QStringLiteral("东风镇"));
        return int(QDialog::Rejected);
    };
    place = kUnchanged;
    EXPECT_EQ(SelectHkszd(QString(), QString(), QStringLiteral("户口所在地"), place, QStringLiteral("777"), kCounty),
              QDialog::Rejected);
    EXPECT_EQ(place, kUnchanged);
}

TEST_F(PickTest, TownshipPickerFollowsTheList)
{
    SignIn(server::demo::kSchool1User);
    QString town = kUnchanged;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectXzForm&>(d);
        // An empty title stays empty here, where the village picker puts in a default.
        EXPECT_TRUE(f.windowTitle().isEmpty());
        EXPECT_EQ(f.edtXZ->text(), QStringLiteral("城关镇"));
        f.dbgXZ->setFocus();
        // In this picker a key move does change the answer: the edit follows the grid's current
        // record from 城关镇 to 东风镇, whereas a tree waits for a click.
        QTest::keyClick(f.dbgXZ, Qt::Key_Down);
        EXPECT_EQ(f.edtXZ->text(), QStringLiteral("东风镇"));
        f.bbtnOk->click();
        return f.result();
    };
    ASSERT_EQ(SelectXz(QString(), QString(), QString(), town, kCounty), QDialog::Accepted);
    EXPECT_EQ(town, QStringLiteral("东风镇"));

    // Another county's server is not this one: its list is empty and OK does nothing.
    town = kUnchanged;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectXzForm&>(d);
        // With an empty list OK neither ends the dialog nor reports anything; the check of
        // failures at the end covers this silence.
        f.bbtnOk->click();
        EXPECT_EQ(f.result(), 0);
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(SelectXz(QString(), QString(), QStringLiteral("乡镇"), town, QString::fromLatin1(server::demo::kNeighbourCounty)),
              QDialog::Rejected);
    EXPECT_EQ(town, kUnchanged);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(PickTest, ClassPickerReturnsClassGradeAndSchool)
{
    SignIn(server::demo::kBureauAdmin);
    QString name, code, grade, schoolName, schoolCode;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectNjBjForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("班级选择"));
        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("小学")));
        // School captions carry no code in this tree, so the name alone finds the node.
        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("示范县实验小学")));
        QTreeWidgetItem* school = Node(f.tvData, QStringLiteral("示范县实验小学"));
        // The school holds 18 classes, counted from 0, so child 1 is 一年级(2)班.
        EXPECT_EQ(school->childCount(), 18);
        ClickNode(f.tvData, school->child(1));
        EXPECT_EQ(f.edtNJBJ->text(), QStringLiteral("一年级(2)班"));
        f.bbtnOk->click();
        return f.result();
    };
    // The two flags choose the mode. True, false offers classes under the school types; false,
    // true offers grades under the stages, with another title and another refusal.
    ASSERT_EQ(ShowSelectNjBjForm(true, false, QString(), name, code, grade, schoolName, schoolCode, QString()), QDialog::Accepted);
    EXPECT_EQ(name, QStringLiteral("一年级(2)班"));
    EXPECT_EQ(code, QStringLiteral("20241102"));
    // A class answer fills all five outs: the class's name and code, its grade's code, and the
    // name and code of the school it hangs under.
    EXPECT_EQ(grade, QStringLiteral("11"));
    EXPECT_EQ(schoolName, QStringLiteral("示范县实验小学"));
    EXPECT_EQ(schoolCode, kPickSchool1);

    // Grades under the stages: the grade code is both the grade and the code.
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectNjBjForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("年级选择"));
        EXPECT_EQ(Captions(f.tvData), (QStringList{"小学", "初中", "高中"}));
        f.bbtnOk->click();
        // This is the first message of the whole test, so the check also fails if the class step
        // above reported something.
        EXPECT_EQ(failures.value(0), QStringLiteral("请先选中一个年级"));
        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("初中")));
        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("示范县第一初级中学")));
        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("初二")));
        f.bbtnOk->click();
        return f.result();
    };
    ASSERT_EQ(ShowSelectNjBjForm(false, true, QString(), name, code, grade, schoolName, schoolCode, QString()), QDialog::Accepted);
    EXPECT_EQ(grade, QStringLiteral("22"));
    EXPECT_EQ(code, QStringLiteral("22"));
    EXPECT_EQ(schoolCode, kPickSchool2);

    // Only name is reset. The other outs still hold the grade answer and are not checked after
    // this Cancel.
    name = kUnchanged;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectNjBjForm&>(d);
        // Back in class mode the top node is 初级中学, the school type, not the stage 初中. A class is
        // clicked before Cancel, so there is a full answer to discard.
        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("初级中学")));
        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("示范县第一初级中学")));
        ClickNode(f.tvData, Node(f.tvData, QStringLiteral("初一(1)班")));
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(ShowSelectNjBjForm(true, false, QString(), name, code, grade, schoolName, schoolCode, QString()), QDialog::Rejected);
    EXPECT_EQ(name, kUnchanged);
}

} // namespace

} // namespace pick_tree_tests
