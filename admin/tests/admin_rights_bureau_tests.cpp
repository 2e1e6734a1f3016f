// The bureau's rights pages against the demo county's server in-process: a central-school user's
// managed schools (chosen, deleted, saved as their difference) and the administrators' function
// set shown at once and granted as a tree.
#include "admin/tests/admin_fixture.h"

#include "admin/RightFuncGLYMFrm.h"
#include "admin/RightFuncMFrm.h"
#include "admin/RightSchoolMFrm.h"
#include "core/DataUtils.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/rights/Rights.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PickTree.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <tuple>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_rights_bureau_tests {

using namespace managetest;

namespace {

const QStringList kPages{QStringLiteral("TUserSelectJyjForm"), QStringLiteral("TUserGroupJYJManForm"),
                         QStringLiteral("TUserJYJManForm"),    QStringLiteral("TRightSchoolManForm"),
                         QStringLiteral("TRightFuncManForm"),  QStringLiteral("TRightFuncGLYManForm")};
const QString kBureau = QStringLiteral("999990");

class BureauRights : public AdminTest {
protected:
    void RegisterAreaPages() override
    {
        SignIn(server::demo::kBureauAdmin);
        AdminTest::RegisterAreaPages();
    }
    template <class T>
    T* OpenPage(const char* link, int index)
    {
        OpenFunction(kPages, QStringLiteral("用户与权限管理(教育局)"), 822);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        return Page<T>(index);
    }
    TNaviNode MemberNode(const char* group, const char* login)
    {
        TNaviNode n;
        n.Level = 3;
        n.Level1Code = kBureau;
        n.Level1Name = QStringLiteral("教育局用户");
        n.Level2Name = QString::fromUtf8(group);
        n.Level2Code = server::rights::GroupId(gateway->Db(), kBureau, {QStringLiteral("教育局组"), n.Level2Name});
        n.Level3Code = gateway->Db().Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QString::fromLatin1(login)}).toString();
        n.Level3Name = QString::fromLatin1(login);
        return n;
    }
    QMap<QString, QString> Managed(const QString& user)
    {
        QMap<QString, QString> rows;
        for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT XXDM, GUID_ID FROM SYS_RIGHT_SCHOOL WHERE GROUP_USER_ID = ?"), {user}))
            rows.insert(r[0].toString(), r[1].toString());
        return rows;
    }
};

TEST_F(BureauRights, ACentralSchoolsManagedSchools)
{
    auto* page = OpenPage<TRightSchoolManForm>("lblSchool", 3);
    EXPECT_EQ(IndexLevels.NaviLevel3, 351);
    TNaviNode group = MemberNode("中心校用户组", "zxxadmin");
    const TNaviNode user = group;
    group.Level = 2;
    ChooseNode(group);
    EXPECT_FALSE(page->actInsert->isEnabled());
    ChooseNode(user);
    const QMap<QString, QString> before = Managed(user.Level3Code);
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(page->cdsUserXX.RecordCount(), before.size());
    ASSERT_TRUE(page->actInsert->isEnabled());

    // OK without a tick is refused in the dialog; then one school he has and one he lacks.
    const QString added = QString::fromLatin1(server::demo::kSchool3);
    ASSERT_FALSE(before.contains(added));
    QString refusal;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        try {
            f.actOkExecute();
        } catch (const AppError& e) {
            refusal = e.message();
        }
        for (page->cdsXX.First(); !page->cdsXX.Eof(); page->cdsXX.Next()) {
            const QString xxdm = FieldText(page->cdsXX, "XXDM");
            page->cdsXX.Edit();
            page->cdsXX.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(xxdm == added || xxdm == before.firstKey() ? 1 : 0);
            page->cdsXX.Post();
        }
        f.actOkExecute();
        return f.result();
    };
    ShortCut(Qt::Key_I);
    EXPECT_EQ(refusal, QStringLiteral("请先选择学校"));
    EXPECT_EQ(page->cdsUserXX.RecordCount(), before.size() + 1);
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    QMap<QString, QString> after = Managed(user.Level3Code);
    EXPECT_TRUE(after.contains(added));
    after.remove(added);
    EXPECT_EQ(after, before); // the stored grants untouched

    // A deleted row loses exactly its grant.
    ASSERT_TRUE(page->cdsUserXX.Locate(QStringLiteral("XXDM"), added));
    ShortCut(Qt::Key_D);
    ShortCut(Qt::Key_S);
    EXPECT_EQ(Managed(user.Level3Code), before);
}

// The bureau's variant grants from one set loaded with the page, to its groups at level 2.
TEST_F(BureauRights, TheBureauGroupsFunctions)
{
    auto* page = OpenPage<TRightFuncManForm>("lblFunc", 4);
    EXPECT_EQ(IndexLevels.NaviLevel3, 350);
    EXPECT_GT(page->tvAppFunc->topLevelItemCount(), 0);
    // The bureau's own rights function serves its administrators alone: nobody is offered it.
    EXPECT_FALSE(FuncTree::Ids(page->tvAppFunc).contains(822));
    EXPECT_TRUE(FuncTree::Ids(page->tvAppFunc).contains(821));
    TNaviNode group = MemberNode("教育局普通用户组", "jyjuser");
    group.Level = 2;
    ChooseNode(group);
    EXPECT_EQ(page->TargetId, group.Level2Code);
    EXPECT_EQ(page->lblYHGN->text(), QStringLiteral("用户组功能(教育局普通用户组)"));
    QSet<int> stored;
    for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT CPN_ID FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ?"), {group.Level2Code}))
        stored.insert(r[0].toInt());
    const QList<int> shown = FuncTree::Ids(page->tvUserFunc);
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_EQ(QSet<int>(shown.begin(), shown.end()), stored);
    EXPECT_TRUE(page->actCopy->isEnabled());

    // A central school's account, kept under its own school, is offered the school's users and
    // rights as the server grants it; a bureau user is not.
    for (const auto& [groupName, login, offered] : {std::tuple{"中心校用户组", "zxxadmin", true}, std::tuple{"教育局普通用户组", "jyjuser", false}}) {
        ChooseNode(MemberNode(groupName, login));
        EXPECT_EQ(page->TargetKind, QString::fromLatin1(offered ? "5" : "2")) << login;
        QTreeWidgetItem* rights = nullptr;
        for (QTreeWidgetItemIterator it(page->tvAppFunc); *it; ++it)
            if (FuncTree::NodeId(*it) == 821)
                rights = *it;
        ASSERT_NE(rights, nullptr);
        page->tvAppFunc->setCurrentItem(rights);
        EXPECT_EQ(page->actAdd->isEnabled(), offered) << login;
    }
}

TEST_F(BureauRights, TheAdministratorsFunctionSet)
{
    auto* page = OpenPage<TRightFuncGLYManForm>("lblGLY", 5);
    const auto stored = [&] {
        QSet<int> ids;
        for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT CPN_ID FROM SYS_GLYFUNC"), {}))
            ids.insert(r[0].toInt());
        return ids;
    };
    const QSet<int> before = stored();
    const QList<int> shown = FuncTree::Ids(page->tvUserFunc); // at once, without an index node
    EXPECT_EQ(QSet<int>(shown.begin(), shown.end()), before);
    EXPECT_FALSE(FuncTree::Ids(page->tvAppFunc).contains(822));

    // A function not in the set, granted with its subtree and revoked again.
    QTreeWidgetItem* top = nullptr;
    for (QTreeWidgetItemIterator it(page->tvAppFunc); *it && !top; ++it)
        if (!before.contains(FuncTree::NodeId(*it)))
            top = *it;
    ASSERT_NE(top, nullptr);
    page->tvAppFunc->setCurrentItem(top);
    ASSERT_TRUE(page->actAdd->isEnabled());
    page->actAdd->trigger();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    const QList<int> granted = FuncTree::Ids(page->tvUserFunc);
    EXPECT_EQ(stored(), QSet<int>(granted.begin(), granted.end()));
    EXPECT_TRUE(stored().contains(FuncTree::NodeId(top)));
    for (QTreeWidgetItemIterator it(page->tvUserFunc); *it; ++it)
        if (FuncTree::NodeId(*it) == FuncTree::NodeId(top))
            page->tvUserFunc->setCurrentItem(*it);
    page->actDel->trigger();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(stored(), before);
}

} // namespace

} // namespace admin_rights_bureau_tests
