// The function-grant editor: the trees' rules on a small function tree, and the school's page
// against the demo county's server in-process (a group's and a user's trees, the save as a delta,
// a refused grant, the copy of another user's grants).
#include "admin/tests/admin_fixture.h"

#include "admin/RightFuncMFrm.h"
#include "core/DataUtils.h"
#include "core/forms/ShowUpdateErrorUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/ProcedureRegistry.h"
#include "server/rights/Rights.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PickTree.h"
#include "shell/SelectOneFrm.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_rights_func_tests {

using namespace managetest;

namespace {

// A tree as text: "1(2(3,4),5),6".
QString Shape(const QTreeWidgetItem* node)
{
    QString text = QString::number(FuncTree::NodeId(node));
    if (node->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < node->childCount(); ++i)
            children << Shape(node->child(i));
        text += u'(' + children.join(u',') + u')';
    }
    return text;
}

QString Shape(const QTreeWidget& tree)
{
    QStringList top;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        top << Shape(tree.topLevelItem(i));
    return top.join(u',');
}

QTreeWidgetItem* FindId(const QTreeWidget& tree, int id)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it; ++it)
        if (FuncTree::NodeId(*it) == id)
            return *it;
    return nullptr;
}

// 1 ─ 2 ─ 3, 4; 1 ─ 5; 6 ─ 7, in the catalogue's order; ids fills the tree with those rows.
void BuildFixture(TPickTree& tree, const QList<int>& ids = {1, 2, 3, 4, 5, 6, 7})
{
    const QList<QPair<int, int>> catalogue{{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 0}, {7, 6}};
    TClientDataSet rows;
    rows.FieldDefs().Add(QStringLiteral("CPN_ID"), ftInteger);
    rows.FieldDefs().Add(QStringLiteral("CPN_NM"), ftString, 20);
    rows.FieldDefs().Add(QStringLiteral("PARENT_FOLDER_ID"), ftInteger);
    rows.CreateDataSet();
    for (const auto& [id, parent] : catalogue) {
        if (!ids.contains(id))
            continue;
        rows.Append();
        rows.FieldByName(QStringLiteral("CPN_ID"))->SetAsInteger(id);
        rows.FieldByName(QStringLiteral("CPN_NM"))->SetAsString(QStringLiteral("功能%1  ").arg(id));
        rows.FieldByName(QStringLiteral("PARENT_FOLDER_ID"))->SetAsInteger(parent);
        rows.Post();
    }
    FuncTree::Build(&tree, rows);
}

TEST(FuncTreeRules, GrantAndRevokeFollowThePath)
{
    const struct {
        QList<int> Granted; // the rows the target's tree starts with
        bool GrantIt;       // grant the node of the left tree, or revoke it on the right
        int Node;
        const char* Expected;
    } cases[] = {
        {{}, true, 3, "1(2(3))"},                           // a leaf brings its ancestors, not their other children
        {{1, 2, 3}, true, 3, "1(2(3))"},                    // granted again: unchanged
        {{1, 2, 3}, true, 2, "1(2(3,4))"},                  // a folder takes its whole subtree
        {{1, 2, 4}, true, 1, "1(2(3,4),5)"},
        {{1, 5}, true, 4, "1(5,2(4))"},                     // a missing folder goes last among its siblings
        {{1, 5}, true, 7, "1(5),6(7)"},                     // a missing top-level node goes last
        {{1, 2, 3}, false, 3, ""},                          // emptied ancestors go too
        {{1, 2, 3, 4}, false, 3, "1(2(4))"},
        {{1, 2, 3, 5}, false, 2, "1(5)"},
        {{1, 2, 3, 6, 7}, false, 7, "1(2(3))"},
    };
    for (const auto& c : cases) {
        TPickTree app, user;
        BuildFixture(app);
        BuildFixture(user, c.Granted);
        if (c.GrantIt)
            FuncTree::Grant(FindId(app, c.Node), &user);
        else
            FuncTree::Revoke(FindId(user, c.Node));
        EXPECT_EQ(Shape(user), QString::fromLatin1(c.Expected)) << c.Granted.size() << (c.GrantIt ? " grant " : " revoke ") << c.Node;
    }
    // Captions are right-trimmed, copies keep them.
    TPickTree app, user;
    BuildFixture(app);
    FuncTree::Grant(FindId(app, 3), &user);
    EXPECT_EQ(FindId(user, 2)->text(0), QStringLiteral("功能2"));
    EXPECT_EQ(FuncTree::Ids(&user), (QList<int>{1, 2, 3}));
}

class RightFuncPage : public AdminTest {
protected:
    TRightFuncManForm* OpenSchoolPage()
    {
        OpenFunction({QStringLiteral("TUserSelectForm"), QStringLiteral("TUserGroupManForm"), QStringLiteral("TUserManForm"),
                      QStringLiteral("TUserXsManForm"), QStringLiteral("TRightFuncManForm")},
                     QStringLiteral("用户与权限管理(学校)"), 821);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblFunc"), Qt::LeftButton);
        return Page<TRightFuncManForm>(4);
    }
    TNaviNode RightsGroupNode(const char* group)
    {
        TNaviNode n = SchoolNode();
        n.Level = 3;
        n.Level2Code = server::rights::GroupId(gateway->Db(), kSchool, {QStringLiteral("权限组")});
        n.Level2Name = QStringLiteral("权限组");
        n.Level3Code = server::rights::GroupId(gateway->Db(), kSchool, {QStringLiteral("权限组"), QString::fromUtf8(group)});
        n.Level3Name = QString::fromUtf8(group);
        return n;
    }
    QString UserId(const char* login)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QString::fromLatin1(login)}).toString();
    }
    TNaviNode UserNode(const char* group, const char* login)
    {
        TNaviNode n = RightsGroupNode(group);
        n.Level = 4;
        n.Level4Code = UserId(login);
        n.Level4Name = QString::fromLatin1(login);
        return n;
    }
    // The stored grants of a target: CPN_ID → GUID_ID.
    QMap<int, QString> Grants(const QString& target)
    {
        QMap<int, QString> rows;
        for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT CPN_ID, GUID_ID FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ?"), {target}))
            rows.insert(r[0].toInt(), r[1].toString());
        return rows;
    }
    int LoggedGrantRows()
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BM = 'SYS_RIGHT_FUNC'").arg(QLatin1String(server::kChangeLogTable)))
            .toInt();
    }
    // A leaf two levels down the left tree, which the target does not hold yet.
    QTreeWidgetItem* UngrantedLeaf(TRightFuncManForm* page)
    {
        for (QTreeWidgetItemIterator it(page->tvAppFunc); *it; ++it)
            if ((*it)->childCount() == 0 && (*it)->parent() && (*it)->parent()->parent()
                && !FindId(*page->tvUserFunc, FuncTree::NodeId(*it)))
                return *it;
        return nullptr;
    }
};

TEST_F(RightFuncPage, AGroupsGrantsAreSavedAsTheirDifference)
{
    auto* page = OpenSchoolPage();
    EXPECT_EQ(IndexLevels.NaviLevel3, 344);
    EXPECT_EQ(page->tvAppFunc->topLevelItemCount(), 0); // the school's set comes with its first node
    ChooseNode(SchoolNode());
    ASSERT_GT(page->tvAppFunc->topLevelItemCount(), 0);
    EXPECT_EQ(page->tvUserFunc->topLevelItemCount(), 0);
    page->tvAppFunc->setCurrentItem(page->tvAppFunc->topLevelItem(0));
    EXPECT_FALSE(page->actAdd->isEnabled()); // no target at the school
    EXPECT_FALSE(page->actCopy->isEnabled());

    const TNaviNode group = RightsGroupNode("班主任组");
    ChooseNode(group);
    EXPECT_EQ(page->lblYHGN->text(), QStringLiteral("用户组功能(权限组/权限组/班主任组)"));
    EXPECT_FALSE(page->gbxGroup->isVisibleTo(page));
    const QMap<int, QString> before = Grants(group.Level3Code);
    ASSERT_FALSE(before.isEmpty());
    const QList<int> shown = FuncTree::Ids(page->tvUserFunc);
    EXPECT_EQ(QSet<int>(shown.begin(), shown.end()), QSet<int>(before.keyBegin(), before.keyEnd()));

    // Unchanged: the save writes nothing.
    const int logged = LoggedGrantRows();
    page->Modified = true;
    ShortCut(Qt::Key_S);
    EXPECT_EQ(Grants(group.Level3Code), before);
    EXPECT_EQ(LoggedGrantRows(), logged);

    // A new leaf with its missing ancestors: only they are inserted, the stored rows stay.
    QTreeWidgetItem* leaf = UngrantedLeaf(page);
    ASSERT_NE(leaf, nullptr);
    const int leafId = FuncTree::NodeId(leaf);
    page->tvAppFunc->setCurrentItem(leaf);
    ASSERT_TRUE(page->actAdd->isEnabled());
    page->actAdd->trigger();
    EXPECT_TRUE(page->IsModified());
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());
    QMap<int, QString> after = Grants(group.Level3Code);
    for (const QTreeWidgetItem* n = leaf; n; n = n->parent())
        EXPECT_TRUE(after.contains(FuncTree::NodeId(n))) << FuncTree::NodeId(n);
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key();

    // Revoked again: exactly the rows the grant added are deleted.
    page->tvUserFunc->setCurrentItem(FindId(*page->tvUserFunc, leafId));
    page->actDel->trigger();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(Grants(group.Level3Code), before);
}

// A function the server no longer lets the administrator hand out is refused with its message,
// and the page keeps its unsaved grant.
TEST_F(RightFuncPage, ARefusedGrantShowsTheServersMessage)
{
    auto* page = OpenSchoolPage();
    ChooseNode(RightsGroupNode("班主任组"));
    QTreeWidgetItem* leaf = UngrantedLeaf(page);
    ASSERT_NE(leaf, nullptr);
    gateway->Db().Exec(QStringLiteral("DELETE FROM SYS_GLYFUNC WHERE CPN_ID = ?"), {FuncTree::NodeId(leaf)});
    page->tvAppFunc->setCurrentItem(leaf);
    page->actAdd->trigger();
    bool errorBox = false;
    drive = [&](QDialog& d) {
        errorBox = errorBox || dynamic_cast<TShowUpdateErrorForm*>(&d) != nullptr;
        return int(QDialog::Rejected);
    };
    messages.clear();
    ShortCut(Qt::Key_S);
    // A refusal of the server's rules is its plain message, not the database error box.
    EXPECT_FALSE(errorBox);
    EXPECT_TRUE(messages.contains(QString::fromUtf8(server::kNoFunctionRightText))) << messages.join('|').toStdString();
    EXPECT_TRUE(page->IsModified());
}

// A user node shows what his groups give him; the copy adds another user's own grants.
TEST_F(RightFuncPage, AUsersTreesAndTheCopy)
{
    auto* page = OpenSchoolPage();
    const QString source = UserId("xxuser");
    const TNaviNode group = RightsGroupNode("班主任组");
    ChooseNode(group);
    // xxuser gets a grant of his own, which the copy is to carry.
    QTreeWidgetItem* leaf = UngrantedLeaf(page);
    ASSERT_NE(leaf, nullptr);
    const int leafId = FuncTree::NodeId(leaf);
    ChooseNode(UserNode("班主任组", "xxuser"));
    EXPECT_TRUE(page->gbxGroup->isVisibleTo(page));
    EXPECT_EQ(page->lblYHGN->text(), QStringLiteral("用户功能(xxuser)"));
    EXPECT_GT(page->tvUserGroup->topLevelItemCount(), 0);
    page->tvAppFunc->setCurrentItem(FindId(*page->tvAppFunc, leafId));
    page->actAdd->trigger();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(Grants(source).contains(leafId));

    const QString other = gateway->Db()
                              .Scalar(QStringLiteral("SELECT m.USER_ID FROM SYS_GROUP_USER m WHERE m.GROUP_ID = ? AND m.USER_ID <> ?"),
                                      {group.Level3Code, source})
                              .toString();
    ASSERT_FALSE(other.isEmpty());
    TNaviNode target = UserNode("班主任组", "xxuser");
    target.Level4Code = other;
    target.Level4Name = QStringLiteral("other");
    ChooseNode(target);
    EXPECT_FALSE(FindId(*page->tvUserFunc, leafId));
    ASSERT_TRUE(page->actCopy->isEnabled());
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectOneForm&>(d);
        EXPECT_FALSE(page->cdsCopyUser.Locate(QStringLiteral("USER_ID"), other)); // not himself
        EXPECT_TRUE(page->cdsCopyUser.Locate(QStringLiteral("USER_ID"), source));
        f.actOkExecute();
        return f.result();
    };
    page->actCopy->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(FindId(*page->tvUserFunc, leafId));
    EXPECT_TRUE(Grants(other).contains(leafId));
}

// The school's users and rights is offered on a group and on an administrator, not on an ordinary
// user: granting its folder to him leaves it out, and the save goes through.
TEST_F(RightFuncPage, TheSchoolsRightsFunctionIsOfferedOnAnAdministratorNotOnAnOrdinaryUser)
{
    auto* page = OpenSchoolPage();
    const struct {
        const char* What;
        TNaviNode Node;
        bool Offered;
    } targets[] = {
        {"a group", RightsGroupNode("班主任组"), true},
        {"an administrator", UserNode("学籍管理员组", "xxadmin"), true},
        {"an ordinary user", UserNode("班主任组", "xxuser"), false},
    };
    for (const auto& t : targets) {
        ChooseNode(t.Node);
        QTreeWidgetItem* rights = FindId(*page->tvAppFunc, 821);
        ASSERT_NE(rights, nullptr);
        page->tvAppFunc->setCurrentItem(rights);
        EXPECT_EQ(page->actAdd->isEnabled(), t.Offered) << t.What;
    }
    QTreeWidgetItem* folder = FindId(*page->tvAppFunc, 821)->parent();
    ASSERT_NE(folder, nullptr);
    page->tvAppFunc->setCurrentItem(folder);
    ASSERT_TRUE(page->actAdd->isEnabled());
    page->actAdd->trigger();
    EXPECT_FALSE(FindId(*page->tvUserFunc, 821));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(Grants(UserId("xxuser")).contains(821));
}

} // namespace

} // namespace admin_rights_func_tests
