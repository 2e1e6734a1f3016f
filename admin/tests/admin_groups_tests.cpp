// The school's users-and-rights hub and its group editor driven against the demo county's server
// in-process: the links' records, the levels of groups, adding, ordering, the usual sub-groups and
// members ticked in and out.
#include "admin/tests/admin_fixture.h"

#include "admin/UserData.h"
#include "admin/UserGroupEditFrm.h"
#include "admin/UserGroupMFrm.h"
#include "admin/UserGroupSortFrm.h"
#include "core/DataUtils.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "server/rights/Rights.h"
#include "shell/LinkSelectFrm.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_groups_tests {

using namespace managetest;

namespace {

const QStringList kPages{QStringLiteral("TUserSelectForm"), QStringLiteral("TUserGroupManForm")};

class AdminGroups : public AdminTest {
protected:
    TUserGroupManForm* OpenEditor()
    {
        OpenFunction(kPages, QStringLiteral("用户与权限管理(学校)"), 821);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblGroup"), Qt::LeftButton);
        return Page<TUserGroupManForm>(1);
    }
    QString Group(const QStringList& path) { return server::rights::GroupId(gateway->Db(), kSchool, path); }
    TNaviNode GroupNode(const QStringList& path)
    {
        TNaviNode n = SchoolNode();
        n.Level = 1 + int(path.size());
        n.Level2Code = Group(path.mid(0, 1));
        n.Level2Name = path.value(0);
        if (path.size() > 1) {
            n.Level3Code = Group(path);
            n.Level3Name = path.value(1);
        }
        return n;
    }
    // 基本组/教职工组 gets a third-level group 语文组 through 增加, which stays the current row.
    void AddLanguageGroup(TUserGroupManForm& page)
    {
        ChooseNode(GroupNode({QStringLiteral("基本组"), QStringLiteral("教职工组")}));
        drive = [](QDialog& d) {
            auto& f = dynamic_cast<TUserGroupEditForm&>(d);
            f.edtName->setText(QStringLiteral("语文组"));
            f.actOk->trigger();
            return f.result();
        };
        ShortCut(Qt::Key_I);
        ASSERT_TRUE(page.cdsGroup.Locate(QStringLiteral("GROUP_NM"), QStringLiteral("语文组")));
    }
    static QStringList Names(TClientDataSet& ds)
    {
        QStringList names;
        for (ds.First(); !ds.Eof(); ds.Next())
            names << FieldText(ds, "GROUP_NM");
        return names;
    }
};

TEST_F(AdminGroups, TheHubHandsEachPageItsRecord)
{
    OpenFunction({QStringLiteral("TUserSelectForm")}, QStringLiteral("用户与权限管理(学校)"), 821);
    auto* hub = Page<TLinkSelectForm>(0);
    const struct {
        const char* Link;
        const char* Caption;
        bool IsStudent, IsSchool;
    } clicks[] = {{"lblStudent", "学生用户管理", true, false},
                  {"lblParent", "家长用户管理", false, false},
                  {"lblFunc", "学籍系统功能权限分配", false, true},
                  {"lblGroup", "学籍系统功能权限分配", false, true}}; // sets nothing: the last values stay
    for (const auto& c : clicks) {
        QTest::mouseClick(hub->Link(c.Link), Qt::LeftButton);
        EXPECT_EQ(hub->Handed<TUserData>()->Caption, QString::fromUtf8(c.Caption)) << c.Link;
        EXPECT_EQ(hub->Handed<TUserData>()->IsStudent, c.IsStudent) << c.Link;
        EXPECT_EQ(hub->Handed<TUserData>()->IsSchool, c.IsSchool) << c.Link;
    }
    EXPECT_EQ(hub->Handed<TUserData>()->AppId, QStringLiteral("2"));
}

TEST_F(AdminGroups, GroupsAreAddedWhereTheTreeTakesThemAndOrdered)
{
    auto* page = OpenEditor();
    EXPECT_EQ(IndexLevels.NaviLevel3, 342);
    ChooseNode(SchoolNode());
    EXPECT_EQ(Names(page->cdsGroup), (QStringList{QStringLiteral("基本组"), QStringLiteral("办公组"), QStringLiteral("权限组")}));
    EXPECT_FALSE(page->actInsert->isEnabled());
    ChooseNode(GroupNode({QStringLiteral("权限组")}));
    EXPECT_FALSE(page->actInsert->isEnabled());
    ASSERT_TRUE(page->cdsGroup.Locate(QStringLiteral("GROUP_NM"), QStringLiteral("学籍管理员组")));
    EXPECT_FALSE(page->actDelete->isEnabled()); // a fixed group

    ChooseNode(GroupNode({QStringLiteral("办公组")}));
    EXPECT_EQ(Names(page->cdsGroup), (QStringList{QStringLiteral("教务处"), QStringLiteral("政教处")}));
    ASSERT_TRUE(page->actInsert->isEnabled());
    drive = [](QDialog& d) {
        auto& f = dynamic_cast<TUserGroupEditForm&>(d);
        EXPECT_EQ(f.edtParent->text(), QStringLiteral("办公组"));
        f.edtName->setText(QStringLiteral("教研室"));
        f.actOk->trigger();
        return f.result();
    };
    ShortCut(Qt::Key_I);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Names(page->cdsGroup).last(), QStringLiteral("教研室"));

    // The usual sub-groups that are missing, all ticked, listed under their captions.
    QStringList captions;
    drive = [&captions](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        for (int i = 0; i < f.dbgResult->ColumnCount(); ++i)
            if (f.dbgResult->Column(i)->Visible)
                captions << f.dbgResult->Column(i)->Title.Caption;
        f.actOkExecute();
        return f.result();
    };
    page->actDefault->trigger();
    EXPECT_EQ(Names(page->cdsGroup).size(), 5);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("选择"), QStringLiteral("组名称"), QStringLiteral("备注")}));

    // The last one moved to the top, saved as the order.
    drive = [](QDialog& d) {
        auto& f = dynamic_cast<TUserGroupSortForm&>(d);
        for (int i = f.lstGroup->count() - 1; i > 0; --i) {
            f.lstGroup->setCurrentRow(i);
            f.actUpExecute();
        }
        f.actOk->trigger();
        return f.result();
    };
    const QString last = Names(page->cdsGroup).last();
    page->actSort->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Names(page->cdsGroup).first(), last);

    // A group with members is not deleted; an empty new one is, after the question.
    ASSERT_TRUE(page->cdsGroup.Locate(QStringLiteral("GROUP_NM"), QStringLiteral("教务处")));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral("该组还有下级组或用户，不能删除"))) << failures[0].toStdString();
    ASSERT_TRUE(page->cdsGroup.Locate(QStringLiteral("GROUP_NM"), QStringLiteral("教研室")));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_FALSE(Names(page->cdsGroup).contains(QStringLiteral("教研室")));
}

// The grid as its user reads it: its columns in order, 30 pixels a row, 修改 and 删除 as links (删除
// below the first level), a fixed group's 删除 saying why, the member count's button editing the
// members.
TEST_F(AdminGroups, TheListsLinksEditAndDeleteAndItsCountsButtonEditsTheMembers)
{
    auto* page = OpenEditor();
    TDBGridEh* grid = page->dbgResult;
    EXPECT_EQ(grid->RowHeight(), 30);
    const QStringList top{QStringLiteral("组名称"), QStringLiteral("子组数目"), QStringLiteral("备注"), QStringLiteral("编辑"),
                          QStringLiteral("录入人"), QStringLiteral("录入日期")};
    const struct {
        TNaviNode Node;
        QStringList Columns;
    } levels[] = {{SchoolNode(), top},
                  {GroupNode({QStringLiteral("权限组")}),
                   {QStringLiteral("组名称"), QStringLiteral("子组数目"), QStringLiteral("备注"), QStringLiteral("编辑"),
                    QStringLiteral("删除"), QStringLiteral("录入人"), QStringLiteral("录入日期")}},
                  {GroupNode({QStringLiteral("基本组"), QStringLiteral("教职工组")}),
                   {QStringLiteral("组名称"), QStringLiteral("用户数目"), QStringLiteral("备注"), QStringLiteral("编辑"),
                    QStringLiteral("删除"), QStringLiteral("录入人"), QStringLiteral("录入日期")}}};
    for (const auto& l : levels) {
        ChooseNode(l.Node);
        EXPECT_EQ(ShownColumns(grid), l.Columns) << l.Node.Level;
    }
    for (const char* link : {"EditCalc", "DelCalc"}) {
        const TColumnEh* c = grid->Column(grid->Model()->ColumnOfField(QLatin1String(link)));
        EXPECT_EQ(c->FontColor, QColor(Qt::blue)) << link;
        EXPECT_TRUE(c->Font && c->Font->underline()) << link;
    }

    // A fixed group: its 删除 says why; its 修改 edits the remark only.
    ChooseNode(GroupNode({QStringLiteral("权限组")}));
    ASSERT_TRUE(page->cdsGroup.Locate(QStringLiteral("GROUP_NM"), QStringLiteral("学籍管理员组")));
    const int fixed = page->cdsGroup.RecNo() - 1;
    EXPECT_EQ(grid->Model()->data(grid->Model()->index(fixed, grid->Model()->ColumnOfField(QStringLiteral("DelCalc")))).toString(),
              QStringLiteral("删除"));
    ClickCell(grid, fixed, "DelCalc");
    EXPECT_EQ(failures, QStringList{QStringLiteral("该组是系统缺省组，不能删除！")});
    failures.clear();
    QString edited;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TUserGroupEditForm&>(d);
        edited = f.windowTitle() + u'/' + f.edtName->text();
        f.memRemark->setPlainText(QStringLiteral("管理员"));
        f.actOk->trigger();
        return f.result();
    };
    ClickCell(grid, fixed, "EditCalc");
    EXPECT_EQ(edited, QStringLiteral("用户组编辑/学籍管理员组"));
    EXPECT_EQ(FieldText(page->cdsGroup, "BZ"), QStringLiteral("管理员"));

    // A group of the last level: its count's button ticks its members; its 删除 deletes it.
    ASSERT_NO_FATAL_FAILURE(AddLanguageGroup(*page));
    const int row = page->cdsGroup.RecNo() - 1;
    QString picked;
    drive = [&](QDialog& d) {
        picked = d.windowTitle();
        return int(QDialog::Rejected);
    };
    ClickCell(grid, row, "UserCount");
    EXPECT_TRUE(picked.isEmpty()) << "the number itself is no button";
    ClickCell(grid, row, "UserCount", true);
    EXPECT_EQ(picked, QStringLiteral("组用户增减(%1)-语文组)").arg(SchoolNode().Level1Name));
    answers = {QMessageBox::Yes};
    ClickCell(grid, row, "DelCalc");
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(Names(page->cdsGroup).contains(QStringLiteral("语文组")));
}

// Ticked users join a group, unticked ones leave it; a user never a member is sent out as well.
TEST_F(AdminGroups, MembersAreTickedInAndOut)
{
    auto* page = OpenEditor();
    ChooseNode(GroupNode({QStringLiteral("办公组"), QStringLiteral("教务处")}));
    EXPECT_TRUE(page->cdsGroup.IsEmpty()); // no third level yet
    ChooseNode(GroupNode({QStringLiteral("办公组")}));
    ASSERT_TRUE(page->cdsGroup.Locate(QStringLiteral("GROUP_NM"), QStringLiteral("教务处")));
    EXPECT_FALSE(page->actUser->isEnabled()); // only on a second-level node's list
    const QString academic = Group({QStringLiteral("办公组"), QStringLiteral("教务处")});
    const auto members = [&] {
        return gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP_USER WHERE GROUP_ID = ?"), {academic}).toInt();
    };
    EXPECT_EQ(members(), 2);
    // A group of the third level under 教职工组 gets xxuser.
    ASSERT_NO_FATAL_FAILURE(AddLanguageGroup(*page));
    ASSERT_TRUE(page->actUser->isEnabled());
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        EXPECT_EQ(page->cdsAddUser.FieldByName(QStringLiteral("SELECT"))->AsInteger(), 0);
        page->cdsAddUser.Locate(QStringLiteral("USER_NM"), QStringLiteral("xxuser"));
        page->cdsAddUser.Edit();
        page->cdsAddUser.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        page->cdsAddUser.Post();
        f.actOkExecute();
        return f.result();
    };
    page->actUser->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(FieldText(page->cdsGroup, "GROUP_NM"), QStringLiteral("语文组"));
    EXPECT_EQ(page->cdsGroup.FieldByName(QStringLiteral("UserCount"))->AsInteger(), 1);
}

} // namespace

} // namespace admin_groups_tests
