// The bureau's group editor and account page driven as jyjadmin against the demo county's server
// in-process: sub-groups only under 学校组, fixed groups refused by name, a group's members shown;
// accounts made under 教育局组 take the kind of their group, a batch of deletions stops at
// "system", and the groups under 学校组 take existing school accounts and let them go.
#include "admin/tests/admin_fixture.h"

#include "admin/UserAddEditFrm.h"
#include "admin/UserGroupEditFrm.h"
#include "admin/UserGroupJYJMFrm.h"
#include "admin/UserJYJMFrm.h"
#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Admin.h"
#include "protocol/Values.h"
#include "server/rights/Rights.h"
#include "shell/LinkSelectFrm.h"
#include "shell/SelectUserAllFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_bureau_tests {

using namespace managetest;

namespace {

// Drives the bureau's pages through their own actions, links and dialogs, then checks the grid's
// data set, the texts gathered in failures and messages, and the SYS_USER table itself. A test
// opens the hub, follows one link to its page and chooses an index node, because the node decides
// which rows are listed and which actions are enabled. Dialogs are worked by the callback in drive
// and questions by answers, so both must be set before the action that raises them. Nodes are
// built from group names, whose ids are looked up in the server's database.
const QString kBureau = QStringLiteral("999990");
// The order fixes the page numbers used below: 0 is the hub with the links, 1 the group editor, 2
// the account page.
const QStringList kPages{QStringLiteral("TUserSelectJyjForm"), QStringLiteral("TUserGroupJYJManForm"), QStringLiteral("TUserJYJManForm")};

class BureauAccounts : public AdminTest {
protected:
    void RegisterAreaPages() override
    {
        SignIn(server::demo::kBureauAdmin);
        AdminTest::RegisterAreaPages();
    }
    void Open(const char* link)
    {
        OpenFunction(kPages, QStringLiteral("用户与权限管理(教育局)"), 822);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
    }
    QString Group(const QStringList& path) { return server::rights::GroupId(gateway->Db(), kBureau, path); }
    // The level is the length of the path: {} is the county at 0, {学校组} is 1 and a group below it
    // is 2. A third name would raise the level without filling any code for it, so paths stop at
    // two names.
    TNaviNode Node(const QStringList& path)
    {
        TNaviNode n;
        n.Level = int(path.size());
        n.Level0Code = QString::fromLatin1(server::demo::kCounty);
        if (!path.isEmpty()) {
            n.Level1Code = Group(path.mid(0, 1));
            n.Level1Name = path[0];
        }
        if (path.size() > 1) {
            n.Level2Code = Group(path);
            n.Level2Name = path[1];
        }
        return n;
    }
    // The column name is pasted into the statement because only values can be bound; the login is
    // bound. An empty text is what the deletion test takes as the account being gone.
    QString Stored(const QString& login, const char* column = "USER_ID")
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT %1 FROM SYS_USER WHERE USER_NM = ?").arg(QLatin1String(column)), {login})
            .toString();
    }
    void Tick(TClientDataSet& ds, const QString& login)
    {
        // An unknown login ends only this helper, before a row is edited; the calling test is
        // marked failed but runs on.
        ASSERT_TRUE(ds.Locate(QStringLiteral("USER_NM"), login)) << login.toStdString();
        ds.Edit();
        ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        ds.Post();
    }
    // Reading the names leaves the cursor past the last row, so a test must Locate a row again
    // before acting on it.
    static QStringList Names(TClientDataSet& ds)
    {
        QStringList names;
        for (ds.First(); !ds.Eof(); ds.Next())
            names << FieldText(ds, "GROUP_NM");
        return names;
    }
};

TEST_F(BureauAccounts, GroupsAreAddedOnlyUnderSchoolGroups)
{
    Open("lblGroup");
    auto* page = Page<TUserGroupJYJManForm>(1);
    EXPECT_EQ(IndexLevels.NaviLevel1, 128);
    ChooseNode(Node({}));
    EXPECT_EQ(Names(page->cdsGroup), (QStringList{QStringLiteral("教育局组"), QStringLiteral("学校组"), QStringLiteral("中考组")}));
    for (const char* top : {"教育局组", "中考组"}) {
        ChooseNode(Node({QString::fromUtf8(top)}));
        EXPECT_FALSE(page->actInsert->isEnabled()) << top;
        EXPECT_FALSE(page->actDefault->isEnabled()) << top;
    }
    // The grid's links and the count's button stand for 修改, 删除 and 编辑用户: none has a button of
    // its own beside 删除(D), which a fixed group leaves off.
    ChooseNode(Node({QStringLiteral("教育局组")}));
    EXPECT_EQ(ShownColumns(page->dbgResult),
              (QStringList{QStringLiteral("组名称"), QStringLiteral("用户数目"), QStringLiteral("备注"), QStringLiteral("编辑"),
                           QStringLiteral("删除"), QStringLiteral("录入人"), QStringLiteral("录入日期")}));
    EXPECT_EQ(page->dbgResult->RowHeight(), 30);
    QStringList buttons;
    // isVisibleTo asks whether a button would show once the page does, so the window need not be
    // on screen. startsWith also catches a caption with its shortcut behind it, as in 删除(D).
    for (const QPushButton* b : page->findChildren<QPushButton*>())
        if (b->isVisibleTo(page) && (b->text() == QStringLiteral("编辑用户") || b->text().startsWith(QStringLiteral("修改"))))
            buttons << b->text();
    EXPECT_TRUE(buttons.isEmpty()) << buttons.join(u',').toStdString();

    // A fixed group: 删除(D) and its link refuse it by name; its members are shown by the count's
    // button.
    ASSERT_TRUE(page->cdsGroup.Locate(QStringLiteral("GROUP_NM"), QStringLiteral("教育局管理员组")));
    // RecNo counts from 1 and the grid's rows from 0, so the third record is row 2.
    const int fixed = page->cdsGroup.RecNo() - 1;
    // Locate has just moved the cursor; the actions are refreshed by hand so that the state read
    // next belongs to this row.
    page->UpdateActions();
    EXPECT_TRUE(page->actDelete->isEnabled());
    ShortCut(Qt::Key_D);
    ASSERT_EQ(failures.size(), 1);
    // takeFirst empties the list again, so the next count of 1 can only be the refusal from the
    // link.
    EXPECT_EQ(failures.takeFirst(), QStringLiteral("\"教育局管理员组\"是系统缺省组，不能删除！"));
    ClickCell(page->dbgResult, fixed, "DelCalc");
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.takeFirst(), QStringLiteral("\"教育局管理员组\"是系统缺省组，不能删除！"));
    QStringList shown, captions;
    // The dialog is left untouched: its rows are read from the page's own cdsGroupUser while it is
    // open, and the callback supplies the result itself.
    drive = [&](QDialog&) {
        for (page->cdsGroupUser.First(); !page->cdsGroupUser.Eof(); page->cdsGroupUser.Next())
            shown << FieldText(page->cdsGroupUser, "USER_NM");
        for (int i = 0; i < page->cdsGroupUser.FieldCount(); ++i)
            if (page->cdsGroupUser.Fields(i)->Visible())
                captions << page->cdsGroupUser.Fields(i)->DisplayLabel();
        return int(QDialog::Accepted);
    };
    ClickCell(page->dbgResult, fixed, "UserCount", true);
    EXPECT_TRUE(shown.contains(QStringLiteral("system"))) << shown.join(u',').toStdString();
    // The members under their captions, no key or teaching field among them.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("序号"), QStringLiteral("用户全名"), QStringLiteral("用户登录名"),
                                     QStringLiteral("用户类型"), QStringLiteral("备注")}));

    ChooseNode(Node({QStringLiteral("学校组")}));
    ASSERT_TRUE(page->actInsert->isEnabled());
    drive = [](QDialog& d) {
        // The cast to a reference throws when some other dialog opens, so a wrong one is not
        // filled in by mistake.
        auto& f = dynamic_cast<TUserGroupEditForm&>(d);
        EXPECT_EQ(f.edtParent->text(), QStringLiteral("学校组"));
        f.edtName->setText(QStringLiteral("城区学校"));
        f.actOk->trigger();
        return f.result();
    };
    ShortCut(Qt::Key_I);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(Names(page->cdsGroup).contains(QStringLiteral("城区学校")));
}

TEST_F(BureauAccounts, AccountsTakeTheirGroupsKindAndSystemStopsADeletion)
{
    Open("lblUser");
    auto* page = Page<TUserJYJManForm>(2);
    EXPECT_EQ(IndexLevels.NaviLevel3, 348);
    const auto create = [&](const QStringList& path, const QString& login) {
        ChooseNode(Node(path));
        ASSERT_TRUE(page->actAddUser->isEnabled()) << path.join(u'/').toStdString();
        // login is captured by value because drive keeps the callback after create has returned.
        drive = [login](QDialog& d) {
            auto& f = dynamic_cast<TUserAddEditJYJForm&>(d);
            EXPECT_FALSE(f.edtJSBH->isVisible());
            f.edtLoginName->setText(login);
            f.edtFullName->setText(QStringLiteral("新用户"));
            f.edtPassword->setText(QStringLiteral("pw123456"));
            f.edtPassword2->setText(QStringLiteral("pw123456"));
            f.actOk->trigger();
            return f.result();
        };
        messages.clear();
        page->actAddUser->trigger();
        EXPECT_EQ(messages, QStringList{QStringLiteral("已成功添加用户(%1)").arg(login)});
    };
    create({QStringLiteral("教育局组"), QStringLiteral("中心校用户组")}, QStringLiteral("zxx2"));
    create({QStringLiteral("教育局组"), QStringLiteral("教育局管理员组")}, QStringLiteral("admin2"));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    // No kind was entered in the dialog: the first account got 5 from 中心校用户组 and the second 1 from
    // 教育局管理员组.
    EXPECT_EQ(Stored(QStringLiteral("zxx2"), "USERLXM"), QStringLiteral("5"));
    EXPECT_EQ(Stored(QStringLiteral("admin2"), "USERLXM"), QStringLiteral("1"));

    // admin2 goes before system stops the run.
    Tick(page->cdsUser, QStringLiteral("admin2"));
    Tick(page->cdsUser, QStringLiteral("system"));
    answers = {QMessageBox::Yes};
    page->actDelUser->trigger();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.takeFirst(), QStringLiteral("system是缺省系统管理员，不能删除！"));
    // The refusal does not bring admin2 back: it is gone from the table and from the page's list,
    // while system keeps its row.
    EXPECT_TRUE(Stored(QStringLiteral("admin2")).isEmpty());
    EXPECT_FALSE(Stored(QStringLiteral("system")).isEmpty());
    EXPECT_FALSE(page->cdsUser.Locate(QStringLiteral("USER_NM"), QStringLiteral("admin2")));
}

// 学校组's groups take accounts of the county's schools picked in the user dialog, and let them go.
TEST_F(BureauAccounts, SchoolGroupsTakeExistingAccounts)
{
    // The test makes the group's id itself, so it can hand the same one to the procedure and to
    // the node below.
    const QString group = NewGuidString();
    teqa::execProc(protocol::open_sys_group_insertedit::Proc, protocol::open_sys_group_insertedit::Insert,
                   protocol::Values<protocol::open_sys_group_insertedit::Proc>{
                       {"school", kBureau}, {"group", group}, {"name", QStringLiteral("城区学校")}, {"order", 1},
                       {"parent", Group({QStringLiteral("学校组")})}});
    Open("lblUser");
    auto* page = Page<TUserJYJManForm>(2);
    TNaviNode node = Node({QStringLiteral("学校组")});
    node.Level = 2;
    node.Level2Code = group;
    node.Level2Name = QStringLiteral("城区学校");
    ChooseNode(node);
    EXPECT_FALSE(page->actAddUser->isEnabled());
    ASSERT_TRUE(page->actInsert->isEnabled());
    const QString admin = Stored(QStringLiteral("xxadmin"));
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectUserAllForm&>(d);
        // The choice is written straight into the dialog's result set instead of being picked in
        // its lists; the Yes is queued just before the OK, so it is waiting when the selection is
        // confirmed.
        f.cdsResult.Append();
        f.cdsResult.FieldByName(QStringLiteral("USER_ID"))->SetAsString(admin);
        f.cdsResult.FieldByName(QStringLiteral("USER_NM"))->SetAsString(QStringLiteral("xxadmin"));
        f.cdsResult.Post();
        answers = {QMessageBox::Yes};
        f.actOkExecute();
        return f.result();
    };
    page->actInsert->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_EQ(page->cdsUser.RecordCount(), 1);
    EXPECT_FALSE(page->actUpdate->isEnabled()); // school accounts are their school's to change
    Tick(page->cdsUser, QStringLiteral("xxadmin"));
    answers = {QMessageBox::Yes};
    // This is actDelete, which works on the group's list, and not the actDelUser that removed an
    // account from SYS_USER in the test above.
    page->actDelete->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(page->cdsUser.IsEmpty());
}

} // namespace

} // namespace admin_bureau_tests
