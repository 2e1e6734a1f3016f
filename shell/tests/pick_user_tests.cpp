// The user pick dialogs against the demo county's server: one user of a school's groups, and a
// list of users that reaches the caller's dataset only on "确定并返回".
#include "shell/tests/pick_fixture.h"

#include "shell/tests/manage_fixture.h"

#include "shell/PickTree.h"
#include "shell/SelectUserAllFrm.h"
#include "shell/SelectUserOneFrm.h"

#include "platform/grid/DBGridEh.h"

#include <QHeaderView>
#include <QPushButton>

// Its own namespace: the test files of a binary are compiled together.
namespace pick_user_tests {

namespace {

// Set before a cancelled call, so that an out written by mistake can be told from one left alone.
const QString kUnchanged = QStringLiteral("unchanged");

// The caller's list as the message manager keeps it, with one row from earlier.
void MakeRecipients(TClientDataSet& ds)
{
    // SELECT is the tick column: the tests tick a row by writing 1 into it. CreateDataSet comes
    // after the definitions because it builds the dataset from them.
    ds.FieldDefs().Add(QStringLiteral("SELECT"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("USER_ID"), ftString, 36);
    ds.FieldDefs().Add(QStringLiteral("USER_NM"), ftString, 30);
    ds.FieldDefs().Add(QStringLiteral("USER_FULL_NM"), ftString, 30);
    ds.FieldDefs().Add(QStringLiteral("USERLXSM"), ftString, 10);
    ds.CreateDataSet();
    ds.Append();
    // This row tells the two outcomes apart: Cancel has to leave it in place, and OK has to
    // replace it.
    ds.FieldByName(QStringLiteral("USER_ID"))->SetAsString(QStringLiteral("EARLIER"));
    ds.FieldByName(QStringLiteral("USER_NM"))->SetAsString(QStringLiteral("earlier"));
    ds.Post();
    // Makes the row part of the base data, so the list starts with no pending change and a later
    // ChangeCount speaks for the dialog alone.
    ds.MergeChangeLog();
}

// The demo's teachers' accounts of a school (js0101 to js0108 for the first), each a head teacher.
QStringList Teachers(int school)
{
    // Both numbers are padded to two digits: school 1 with i = 3 gives js0103, and school 2 runs
    // from js0201 to js0208. The names come out in ascending order, which comparisons with Logins
    // need.
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << QStringLiteral("js%1%2").arg(school, 2, 10, QLatin1Char('0')).arg(i, 2, 10, QLatin1Char('0'));
    return names;
}

// The logins of a dataset in sorted order, so a comparison tells who is in it and not how the rows
// stand. A user listed twice still shows as an extra entry. Expected lists have to be sorted as
// well.
QStringList Logins(TClientDataSet& ds)
{
    QStringList names;
    const int field = ds.FieldByName(QStringLiteral("USER_NM"))->Index();
    for (int row = 0; row < ds.RowCount(); ++row)
        names << ds.TextAt(row, field);
    names.sort();
    return names;
}

TEST_F(PickTest, OneUserFromNestedGroupsOfTheSchool)
{
    SignIn(server::demo::kSchool1Admin);
    QString id = kUnchanged, fullName = kUnchanged;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectUserOneForm&>(d);
        // The second argument of the call stands in brackets after the title.
        EXPECT_EQ(f.windowTitle(), QStringLiteral("选择用户(班主任)"));
        EXPECT_EQ(Captions(f.tvGroup), (QStringList{"基本组", "办公组", "权限组"}));
        QTreeWidgetItem* rights = Node(f.tvGroup, QStringLiteral("权限组"));
        // The rights groups are nested one level down, and their parent is already open when the
        // dialog appears.
        EXPECT_EQ(Captions(f.tvGroup, rights), (QStringList{"学籍管理员组", "班主任组", "任课教师组"}));
        EXPECT_TRUE(rights->isExpanded());
        f.bbtnOk->click();
        EXPECT_EQ(failures.value(0), QStringLiteral("请选择一个用户"));
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("班主任组")));
        // Eight teachers and the school's own user make nine. The operator appends to the end
        // without sorting, so the added login has to sort after the js names.
        EXPECT_EQ(Logins(f.cdsUser), Teachers(1) << QString::fromLatin1(server::demo::kSchool1User));
        // The answer is the current record of cdsUser, so moving there is enough and no row has to
        // be clicked.
        f.cdsUser.Locate(QStringLiteral("USER_NM"), QString::fromLatin1(server::demo::kSchool1User));
        f.bbtnOk->click();
        return f.result();
    };
    ASSERT_EQ(SelectUserOne(kPickSchool1, QStringLiteral("班主任"), id, fullName), QDialog::Accepted);
    EXPECT_EQ(fullName, QStringLiteral("王晓梅"));
    // Only the length of the id is checked, which is also the width given to USER_ID in
    // MakeRecipients; its value is not fixed by the test.
    EXPECT_EQ(id.size(), 36);

    id = fullName = kUnchanged;
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectUserOneForm&>(d);
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("学籍管理员组")));
        // The group has a user to offer, so the outs stay unchanged because of Cancel and not for
        // want of a choice.
        EXPECT_EQ(f.cdsUser.RecordCount(), 1);
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(SelectUserOne(kPickSchool1, QString(), id, fullName), QDialog::Rejected);
    EXPECT_EQ(id, kUnchanged);
    EXPECT_EQ(fullName, kUnchanged);
}

TEST_F(PickTest, ManyUsersCommitOnlyOnOk)
{
    SignIn(server::demo::kBureauUser);
    TClientDataSet recipients;
    MakeRecipients(recipients);

    // Gather users three ways, never twice; then cancel: the caller's list stays as it was.
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectUserAllForm&>(d);
        EXPECT_EQ(f.bbtnOk->text(), QStringLiteral("确定并返回"));
        EXPECT_EQ(Captions(f.tvGroup), (QStringList{"示范县教育局", "幼儿园", "小学", "高级中学", "初级中学"}));
        // The caller's list has a row at this point, yet cdsResult is empty: the dialog gathers
        // into a list of its own and does not load the caller's.
        EXPECT_TRUE(f.cdsResult.IsEmpty()) << "the dialog starts with an empty list";
        // No group has been clicked, so there is no user to add; the button comes on once a group
        // with users is open.
        EXPECT_FALSE(f.btnAdd->isEnabled());

        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("示范县教育局")));
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("教育局组")));
        EXPECT_EQ(f.cdsUser.RecordCount(), 5) << "教育局组 lists every bureau-level account";
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("教育局管理员组")));
        EXPECT_EQ(Logins(f.cdsUser), (QStringList{QString::fromLatin1(server::demo::kBureauAdmin), "system"}));
        EXPECT_TRUE(f.btnAdd->isEnabled());
        // A double click adds the current user. The second one meets the same user and must not
        // add another row, so the count stays 1.
        f.dbgUserDblClick();
        f.dbgUserDblClick();
        EXPECT_EQ(f.cdsResult.RecordCount(), 1);

        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("初级中学")));
        EXPECT_FALSE(f.cdsUser.Active()) << "a top node closes the user list";
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("示范县第一初级中学")));
        // A school node lists users by itself, without a group below it: eight teachers, xx2admin
        // and xx2user.
        EXPECT_EQ(f.cdsUser.RecordCount(), 10);
        // The same ten users are offered twice, by ticking and adding and then by adding all. With
        // the one from the double click the list has to hold 11, so the second offer adds nobody.
        f.btnSrcAll->click();
        f.btnAdd->click();
        f.btnAddAll->click();
        EXPECT_EQ(Logins(f.cdsResult), Teachers(2) << "jyjadmin" << "xx2admin" << "xx2user");

        // "<-删除" takes the ticked rows.
        f.cdsResult.First();
        // Clears the ticks first, so that just the first row is ticked when btnDel runs: 11 less 1
        // leaves 10.
        f.dbgResult->SetAllChecked(false);
        f.cdsResult.Edit();
        f.cdsResult.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        f.cdsResult.Post();
        f.btnDel->click();
        EXPECT_EQ(f.cdsResult.RecordCount(), 10);

        // Cancel asks before it drops the list. The question is collected in messages and answered
        // by the fixture.
        f.bbtnCancel->click();
        EXPECT_EQ(messages.value(0), QStringLiteral("确实要取消吗?"));
        return f.result();
    };
    EXPECT_EQ(ShowSelectUserAll(recipients, 3), QDialog::Rejected);
    // Ten users were gathered by then, and none of them reached the caller.
    EXPECT_EQ(Logins(recipients), QStringList{"earlier"});

    // OK gives the caller exactly the chosen users.
    messages.clear();
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectUserAllForm&>(d);
        // OK with an empty list is refused with a message before the confirming question is asked.
        f.bbtnOk->click();
        EXPECT_EQ(failures.value(0), QStringLiteral("请先选择用户"));
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("小学")));
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("示范县实验小学")));
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("权限组")));
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("班主任组")));
        // 班主任组 has nine members, the eight teachers and the school's user, and the same number has
        // to appear in the question.
        f.btnAddAll->click();
        EXPECT_EQ(f.cdsResult.RecordCount(), 9);
        f.bbtnOk->click();
        EXPECT_EQ(messages.value(0), QStringLiteral("您共选中9位用户，是否确定并返回前一窗体?"));
        return f.result();
    };
    ASSERT_EQ(ShowSelectUserAll(recipients, 3), QDialog::Accepted);
    // The earlier row is gone: OK replaces the caller's list and does not add to it.
    EXPECT_EQ(Logins(recipients), Teachers(1) << QString::fromLatin1(server::demo::kSchool1User));
    // The users arrive as base data, so the caller does not see them as edits waiting to be saved.
    EXPECT_EQ(recipients.ChangeCount(), 0);
    EXPECT_EQ(recipients.FieldByName(QStringLiteral("USERLXSM"))->AsString(), QStringLiteral("学校用户"));
}

TEST_F(PickTest, AddTakesTheSelectedRowWhenNoneIsTickedAndEveryColumnIsReadable)
{
    SignIn(server::demo::kBureauUser);
    TClientDataSet recipients;
    MakeRecipients(recipients);
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectUserAllForm&>(d);
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("初级中学")));
        ClickNode(f.tvGroup, Node(f.tvGroup, QStringLiteral("示范县第一初级中学")));
        EXPECT_EQ(f.cdsUser.RecordCount(), 10);
        // EXPECT only records a failure, and ASSERT cannot be used in a lambda that returns a
        // value. The steps below need the ten rows, so the handler leaves by itself.
        if (f.cdsUser.RecordCount() != 10)
            return int(QDialog::Rejected);

        // The tick column stands first; the texts fit their columns.
        QHeaderView* header = f.dbgUser->horizontalHeader();
        const QFontMetrics metrics(f.dbgUser->font());
        for (int column = 0; column < f.dbgUser->ColumnCount(); ++column) {
            const QString field = f.dbgUser->Column(column)->FieldName;
            if (field == QLatin1String("SELECT")) {
                // visualIndex is the place on screen, which can differ from the column number the
                // loop counts by.
                EXPECT_EQ(header->visualIndex(column), 0);
            }
            if (f.dbgUser->isColumnHidden(column) || field == QLatin1String("SELECT"))
                continue;
            for (int row = 0; row < f.cdsUser.RowCount(); ++row) {
                // The value is looked up by field name, since the grid's column number need not be
                // the dataset's field number.
                const QString text = f.cdsUser.TextAt(row, f.cdsUser.FieldByName(field)->Index());
                EXPECT_GE(f.dbgUser->columnWidth(column), metrics.horizontalAdvance(text)) << field.toStdString();
            }
        }

        // Nothing ticked: "添加->" takes the row the user selected, and only that one.
        f.cdsUser.Last();
        const QString selected = f.cdsUser.FieldByName(QStringLiteral("USER_NM"))->AsString();
        f.btnAdd->click();
        EXPECT_EQ(Logins(f.cdsResult), QStringList{selected});
        // Once a row is ticked, the ticked rows go and the selection does not.
        f.cdsUser.First();
        f.cdsUser.Edit();
        f.cdsUser.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        f.cdsUser.Post();
        const QString ticked = f.cdsUser.FieldByName(QStringLiteral("USER_NM"))->AsString();
        // The selection returns to the user already added while the tick stays on the first row.
        // Taking the selection again would leave one name; two names show that the ticked row was
        // used.
        f.cdsUser.Last();
        f.btnAdd->click();
        QStringList both{selected, ticked};
        // Logins returns sorted names, and the order of these two is not known beforehand.
        both.sort();
        EXPECT_EQ(Logins(f.cdsResult), both);

        // Shown at its size, both lists hold every column within their panes: the last one (用户类型)
        // is not pushed past the edge while the pane has room.
        f.show();
        // Lets pending layout and resize events through, so that the widths measured next are
        // those of the shown dialog.
        QCoreApplication::processEvents();
        // With TEQA_GRID_OUT naming a directory, a picture of the dialog is saved there to look
        // at. No check depends on it.
        if (!qEnvironmentVariableIsEmpty("TEQA_GRID_OUT"))
            f.grab().save(qEnvironmentVariable("TEQA_GRID_OUT") + QStringLiteral("/select-users.png"));
        for (TDBGridEh* grid : {f.dbgUser, f.dbgResult}) {
            QHeaderView* h = grid->horizontalHeader();
            int right = 0;
            // Takes the furthest right edge among the visible columns, whatever their order on
            // screen. A column at 300 that is 80 wide ends at 380, and the viewport has to be at
            // least that wide.
            for (int column = 0; column < grid->ColumnCount(); ++column)
                if (!grid->isColumnHidden(column))
                    right = qMax(right, h->sectionViewportPosition(column) + h->sectionSize(column));
            EXPECT_LE(right, grid->viewport()->width()) << grid->objectName().toStdString();
            EXPECT_EQ(managetest::CutCells(*grid), QStringList()) << grid->objectName().toStdString();
        }
        f.hide();
        return int(QDialog::Rejected);
    };
    ShowSelectUserAll(recipients, 3);
    // Covers the whole run: none of the adding steps above may have reported a failure.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

TEST_F(PickTest, SchoolAccountPicksOnlyAmongItsSchool)
{
    SignIn(server::demo::kSchool2User);
    TClientDataSet recipients;
    MakeRecipients(recipients);
    onModal = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectUserAllForm&>(d);
        // The same dialog gives the bureau's user five top nodes. A school's account gets the
        // branch of its own school: one type, and one school beneath it.
        EXPECT_EQ(Captions(f.tvGroup), QStringList{"初级中学"});
        ClickNode(f.tvGroup, f.tvGroup->topLevelItem(0));
        EXPECT_EQ(Captions(f.tvGroup, f.tvGroup->topLevelItem(0)), QStringList{"示范县第一初级中学"});
        return int(QDialog::Rejected);
    };
    EXPECT_EQ(ShowSelectUserAll(recipients, 3), QDialog::Rejected);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
}

} // namespace

} // namespace pick_user_tests
