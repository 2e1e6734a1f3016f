// The navigator: the function tree from the server's grants, opening a function, the index tree
// level by level against the in-process server, the single-school auto-apply, the local student
// cache, the refusal of a new choice while an open runs, the index search, and the function-form table.
#include "core/DataUtils.h"
#include "shell/tests/navi_fixture.h"
#include "server/core/Store.h"

#include "core/forms/UiSeams.h"
#include "core/widgets/CcUi.h"
#include "platform/dataset/AppError.h"
#include "core/widgets/CcTab.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QScopeGuard>
#include <QSet>

#include <QStatusBar>
#include <QTabWidget>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <tuple>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace navi_tests {

using namespace navitest;

namespace {

QStringList TopLevelTexts(QTreeWidget* tree)
{
    QStringList texts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        texts << tree->topLevelItem(i)->text(0);
    return texts;
}

// A "login_open_main_node" packet of (id, caption, parent) rows.
QByteArray MainNodeRows(const QList<std::tuple<int, QString, int>>& rows)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("CPN_ID"), ftInteger);
    ds.FieldDefs().Add(QStringLiteral("CPN_NM"), ftString, 60);
    ds.FieldDefs().Add(QStringLiteral("PARENT_FOLDER_ID"), ftInteger);
    for (const char* f : {"NaviLevel1", "NaviLevel2", "NaviLevel3", "NaviLevel4", "NaviLevel5"})
        ds.FieldDefs().Add(QLatin1String(f), ftInteger);
    ds.CreateDataSet();
    for (const auto& [id, caption, parent] : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("CPN_ID"))->SetAsString(QString::number(id));
        ds.FieldByName(QStringLiteral("CPN_NM"))->SetAsString(caption);
        ds.FieldByName(QStringLiteral("PARENT_FOLDER_ID"))->SetAsString(QString::number(parent));
        ds.Post();
    }
    return ds.Data();
}

} // namespace

TEST(NaviFunctionTree, EachUserSeesTheFunctionsTheServerGrants)
{
    {
        Client teacher(server::demo::kSchool1User);
        TestNavi& navi = teacher.Start();
        ASSERT_NE(navi.FindFunctionItem(20), nullptr);
        EXPECT_EQ(TNaviBaseForm::FunctionNode(navi.FindFunctionItem(20)->parent())->NodeId, 2);
        EXPECT_EQ(TNaviBaseForm::FunctionNode(navi.FindFunctionItem(20))->NaviLevel4, 401);
        EXPECT_EQ(navi.FindFunctionItem(85), nullptr); // the system log is the administrators'
        EXPECT_FALSE(navi.IndexTabVisible());
        EXPECT_EQ(navi.stbStatus->currentMessage(), QStringLiteral("学年: %1    学期: %2").arg(U(server::demo::kSchoolYear), U(server::demo::kTerm)));
        EXPECT_EQ(NaviDataModule->GetNodeIdPath(20), QStringLiteral("2;20;"));
        EXPECT_EQ(NaviDataModule->GetNodePath(20), QStringLiteral(";学生基本信息登记;学生管理"));
        EXPECT_EQ(NaviDataModule->GetNodePath(999), QString());
    }
    Client admin(server::demo::kBureauAdmin);
    EXPECT_NE(admin.Start().FindFunctionItem(85), nullptr);
}

TEST(NaviFunctionTree, RowsThatAreTheirOwnAncestorsAreSkipped)
{
    Client client(server::demo::kSchool1Admin);
    client.Gateway->Override = [](const QString& proc, const QVariantList&) {
        if (proc != QLatin1String("login_open_main_node"))
            return QByteArray();
        return MainNodeRows({{1, QStringLiteral("甲  "), 0},
                             {2, QStringLiteral("乙"), 1},
                             {3, QStringLiteral("丙"), 2},
                             {1, QStringLiteral("甲又"), 3}, // its own ancestor
                             {4, QStringLiteral("丁"), 4},   // its own parent
                             {7, QStringLiteral("戊"), 8},   // 7 and 8 each other's parent
                             {8, QStringLiteral("己"), 7},
                             {5, QStringLiteral("庚"), 0}});
    };
    TestNavi& navi = client.Start();
    EXPECT_EQ(TopLevelTexts(navi.tvTreeComp), (QStringList{QStringLiteral("甲"), QStringLiteral("庚")}));
    QTreeWidgetItem* c = navi.FindFunctionItem(3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->childCount(), 0);
    EXPECT_EQ(navi.FindFunctionItem(4), nullptr);
    EXPECT_EQ(navi.FindFunctionItem(7), nullptr);
    int items = 0;
    for (QTreeWidgetItemIterator it(navi.tvTreeComp); *it; ++it)
        ++items;
    EXPECT_EQ(items, 4);
    // The path walks end at a cycle too.
    EXPECT_EQ(NaviDataModule->GetNodePath(3), QStringLiteral(";丙;乙;甲"));
    EXPECT_EQ(NaviDataModule->GetNodeIdPath(3), QStringLiteral("1;2;3;"));
    EXPECT_EQ(NaviDataModule->GetNodePath(7), QStringLiteral(";戊;己"));
}

TEST(NaviOpen, ASchoolUserGetsItsSchoolAppliedAndClassesLevelByLevel)
{
    Client client(server::demo::kSchool1Admin);
    TestNavi& navi = client.Start();
    client.Open(20);

    ASSERT_EQ(client.Panel.Opened, QList<int>{20});
    ASSERT_EQ(navi.Requests.size(), 1);
    EXPECT_EQ(navi.Requests[0].second.Classes, QStringList{QStringLiteral("TXsJbxxManForm")});
    EXPECT_EQ(navi.PendingForms, 0);
    EXPECT_TRUE(navi.tvTreeComp->isEnabled());
    EXPECT_EQ(navi.OpenedNodeId, 20);
    EXPECT_FALSE(navi.CanOpen);
    EXPECT_TRUE(client.MainTrace.contains(WM_SHOW_DOCK));

    // One county with one school: both applied without a click, the index tab shown for the classes.
    ASSERT_EQ(navi.tvTreeData->topLevelItemCount(), 1);
    QTreeWidgetItem* root = navi.tvTreeData->topLevelItem(0);
    EXPECT_EQ(root->text(0), U(server::demo::kBureauName) + QStringLiteral("-(1)"));
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem* school = root->child(0);
    EXPECT_EQ(school->childCount(), 18);
    ASSERT_EQ(client.Panel.Nodes.size(), 2);
    EXPECT_EQ(client.Panel.Nodes[0].first.Level, 0);
    EXPECT_EQ(client.Panel.Nodes[1].first.Level, 1);
    EXPECT_EQ(client.Panel.Nodes[1].first.Level1Code, U(server::demo::kSchool1));
    EXPECT_EQ(client.Panel.Nodes[1].first.Level0Code, U(server::demo::kCounty));
    EXPECT_EQ(client.Panel.Nodes[1].second, 0);
    EXPECT_EQ(navi.LastNode, school);
    EXPECT_EQ(client.Panel.ChildCount, 18);
    EXPECT_TRUE(navi.IndexTabVisible());
    EXPECT_EQ(navi.pgcNavi->currentWidget(), navi.tabTreeData);

    // The same function again while its pages are shown: no request reaches the server.
    const int calls = int(client.Gateway->Procs.size());
    client.Open(20);
    EXPECT_EQ(int(client.Gateway->Procs.size()), calls);
    EXPECT_EQ(client.Panel.Opened.size(), 1);
}

// The node applied on opening whose level cannot be read (another county's server out of reach):
// the page still gets the node, the tree is shown to choose again, and the failure is told once.
TEST(NaviOpen, ANodeWhoseLevelCannotBeReadIsStillAppliedAndTheTreeShown)
{
    Client client(server::demo::kSchool1Admin);
    QStringList failures;
    CcUi::SetExceptionHook([&](const QString& message, bool) { failures << message; });
    client.Gateway->DuringCall = [](const QString& proc) {
        if (proc == QLatin1String("pub_open_data_third"))
            throw AppError(QStringLiteral("无法连接到南湖区服务器"));
    };
    TestNavi& navi = client.Start();
    client.Open(20);
    CcUi::SetExceptionHook({});

    EXPECT_EQ(failures, QStringList{QStringLiteral("无法连接到南湖区服务器")});
    ASSERT_EQ(client.Panel.Nodes.size(), 2);
    EXPECT_EQ(client.Panel.Nodes[1].first.Level1Code, U(server::demo::kSchool1));
    EXPECT_TRUE(navi.IndexTabVisible());
    EXPECT_EQ(navi.pgcNavi->currentWidget(), navi.tabTreeData);
    QTreeWidgetItem* school = navi.tvTreeData->topLevelItem(0)->child(0);
    ASSERT_NE(school, nullptr);
    EXPECT_EQ(school->childCount(), 0);

    // Once the server answers, choosing the node again reads its level.
    client.Gateway->DuringCall = {};
    client.Click(school);
    EXPECT_EQ(school->childCount(), 18);
}

TEST(NaviOpen, AFunctionWithoutIndexAndOneWhoseIndexEndsAtTheSchool)
{
    Client client(server::demo::kSchool1Admin);
    TestNavi& navi = client.Start();
    client.Open(12); // levels 101, 201: the school is applied and nothing is left to choose
    EXPECT_EQ(client.Panel.Nodes.size(), 2);
    EXPECT_FALSE(navi.IndexTabVisible());

    client.Open(13); // no index: the previous nodes stay, no loader is called
    EXPECT_EQ(client.Panel.Opened, (QList<int>{12, 13}));
    EXPECT_EQ(navi.Requests.last().second.Classes.size(), 3);
    EXPECT_EQ(navi.tvTreeData->topLevelItemCount(), 1);
    EXPECT_EQ(client.Calls(QStringLiteral("pub_open_data_first")), 1);
    EXPECT_EQ(client.Panel.Trace.count(QStringLiteral("close request")), 1);

    // A page that refuses to close keeps the open function.
    client.Panel.RefuseClose = true;
    client.Open(20);
    EXPECT_EQ(client.Panel.Opened.size(), 2);
    EXPECT_EQ(navi.OpenedNodeId, 13);
    EXPECT_EQ(client.Panel.Cleared, 2);
}

TEST(NaviOpen, ATreeClickDuringAnOpenIsRefusedAndNothingIsFreed)
{
    Client client(server::demo::kSchool1Admin);
    TestNavi& navi = client.Start();
    bool enabledDuringOpen = true;
    client.Panel.AfterOpen = [&](int) {
        // A page reported ready early (or a failure handler sent the message): the tree may be
        // enabled again, yet the open still runs.
        HubSend(THubTarget::MainWindow, WM_FORM_READY, 0, 0);
        enabledDuringOpen = navi.tvTreeComp->isEnabled();
        client.Gateway->DuringCall = [&](const QString&) {
            client.Gateway->DuringCall = nullptr;
            client.Open(22); // the user chooses another function meanwhile
        };
        RemoteServerDataModule->OpenServerProc(QStringLiteral("pub_open_data_first"),
                                               {101, SysInfo.UserId, SysInfo.UserType, SysInfo.SXM, SchoolInfo.XXDM, 20,
                                                SysInfo.XN, SysInfo.XQ, QString()},
                                               SysInfo.AppId, QString());
    };
    client.Open(20);
    EXPECT_TRUE(enabledDuringOpen);
    EXPECT_EQ(client.Panel.Opened, QList<int>{20});
    EXPECT_EQ(client.Panel.Cleared, 1);
    EXPECT_EQ(navi.CurFunction.NodeId, 20);
    EXPECT_EQ(navi.OpenedNodeId, 20);
    EXPECT_FALSE(navi.IsOpening());
    ASSERT_EQ(navi.tvTreeData->topLevelItemCount(), 1); // the index tree of the open function stays
    EXPECT_EQ(navi.tvTreeData->topLevelItem(0)->child(0)->childCount(), 18);

    client.Panel.AfterOpen = nullptr;
    client.Open(22);
    EXPECT_EQ(client.Panel.Opened, (QList<int>{20, 22}));
}

TEST(NaviIndex, ClassesCarryGradeAndKindAndStudentsFillTheCacheOnce)
{
    Client client(server::demo::kBureauAdmin);
    TestNavi& navi = client.Start();
    client.Open(20);
    // A bureau: the county is applied, the schools are listed for a choice.
    QTreeWidgetItem* root = navi.tvTreeData->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 6);
    EXPECT_TRUE(navi.IndexTabVisible());

    QTreeWidgetItem* senior = ChildByCode(root, U(server::demo::kSchool3));
    client.Click(senior);
    EXPECT_EQ(client.Panel.ChildCount, 12);
    QTreeWidgetItem* vocational = ChildByCode(senior, QStringLiteral("20243104"));
    ASSERT_NE(vocational, nullptr);
    const TNaviNode* node = TNaviBaseForm::IndexNode(vocational);
    EXPECT_EQ(node->GradeCode, QStringLiteral("31"));
    EXPECT_EQ(node->ClassKindCode, QStringLiteral("31"));
    EXPECT_EQ(node->Level1Name, U(server::demo::kSchool3Name));

    QTreeWidgetItem* primary = ChildByCode(root, U(server::demo::kSchool1));
    client.Click(primary);
    QTreeWidgetItem* first = ChildByCode(primary, U(server::demo::kHeadTeacherClass));
    client.Click(first);
    ASSERT_EQ(first->childCount(), 30);
    const TNaviNode* student = TNaviBaseForm::IndexNode(first->child(0));
    EXPECT_EQ(student->Level, 3);
    EXPECT_EQ(student->GradeCode, QStringLiteral("11"));
    EXPECT_EQ(student->Level2Code, U(server::demo::kHeadTeacherClass));
    const QString bnbh = NaviDataModule->GetStudentBnbh(student->Level3Code);
    EXPECT_EQ(first->child(0)->text(0), bnbh.isEmpty() ? student->Level3Name : bnbh + u'-' + student->Level3Name);
    EXPECT_EQ(NaviDataModule->cdsLocalStudent.RecordCount(), 30);
    EXPECT_EQ(NaviDataModule->GetStudentSfz(student->Level3Code).size(), 18);
    EXPECT_EQ(NaviDataModule->GetStudentSfz(QStringLiteral("no such")), QString());
    EXPECT_EQ(client.Panel.Nodes.last().first, *TNaviBaseForm::IndexNode(first));
    // Boys and girls have pictures of their own, and one picture when selected.
    const auto picture = [](const QIcon& icon, QIcon::Mode mode) { return icon.pixmap(16, mode).toImage(); };
    const QIcon male = TNaviBaseForm::PersonNodeIcon(QStringLiteral("0"));
    const QIcon female = TNaviBaseForm::PersonNodeIcon(QStringLiteral("1"));
    EXPECT_NE(picture(male, QIcon::Normal), picture(female, QIcon::Normal));
    EXPECT_EQ(picture(male, QIcon::Selected), picture(female, QIcon::Selected));
    EXPECT_NE(picture(male, QIcon::Selected), picture(male, QIcon::Normal));
    QSet<QString> sexes;
    for (int i = 0; i < first->childCount(); ++i) {
        const QString xbm = NaviDataModule->GetStudentXbm(TNaviBaseForm::IndexNode(first->child(i))->Level3Code);
        sexes << xbm;
        EXPECT_EQ(picture(first->child(i)->icon(0), QIcon::Normal), picture(xbm == QLatin1String("0") ? male : female, QIcon::Normal))
            << i;
    }
    EXPECT_EQ(sexes, (QSet<QString>{QStringLiteral("0"), QStringLiteral("1")}));

    // A loaded level is applied without a server call; a second class adds its students.
    const int loads = client.Calls(QStringLiteral("pub_open_data_fourth"));
    client.Click(primary);
    client.Click(first);
    EXPECT_EQ(client.Calls(QStringLiteral("pub_open_data_fourth")), loads);
    QTreeWidgetItem* second = ChildByCode(primary, QStringLiteral("20241102"));
    client.Click(second);
    EXPECT_EQ(NaviDataModule->cdsLocalStudent.RecordCount(), 60);

    // Reloading the first class replaces its own students only, and applies the class itself.
    TNaviNode refresh = *TNaviBaseForm::IndexNode(first);
    refresh.Level = 2;
    HubPost(THubTarget::MainWindow, WM_REFRESH_NODE, reinterpret_cast<qintptr>(&refresh), 1);
    EXPECT_EQ(NaviDataModule->cdsLocalStudent.RecordCount(), 60);
    EXPECT_FALSE(NaviDataModule->GetStudentSfz(TNaviBaseForm::IndexNode(second->child(0))->Level3Code).isEmpty());
    QTreeWidgetItem* reloaded = ChildByCode(primary, U(server::demo::kHeadTeacherClass));
    EXPECT_EQ(reloaded->childCount(), 30);
    EXPECT_EQ(navi.LastNode, reloaded);
    EXPECT_EQ(client.Panel.Nodes.last().first.Level, 2);
}

TEST(NaviIndex, SelectRebuildAndRefreshByTheirCodes)
{
    Client client(server::demo::kBureauAdmin);
    TestNavi& navi = client.Start();
    client.Open(20);
    QTreeWidgetItem* root = navi.tvTreeData->topLevelItem(0);
    client.Click(ChildByCode(root, U(server::demo::kSchool2)));

    // Reselection by codes: the node is applied with -1 and becomes the last node.
    TNaviNode wanted;
    wanted.Level = 1;
    wanted.Level0Code = U(server::demo::kCounty);
    wanted.Level1Code = U(server::demo::kSchool1);
    HubPost(THubTarget::MainWindow, WM_SELECT_NODE, reinterpret_cast<qintptr>(&wanted), 0);
    EXPECT_EQ(client.Panel.Nodes.last().first.Level1Code, U(server::demo::kSchool1));
    EXPECT_EQ(client.Panel.Nodes.last().second, -1);
    EXPECT_EQ(TNaviBaseForm::IndexNode(navi.LastNode)->Level1Code, U(server::demo::kSchool1));
    // Nothing of the reselection stays pending: the next arrow click opens a level.
    QTreeWidgetItem* school1 = ChildByCode(root, U(server::demo::kSchool1));
    ASSERT_EQ(school1->childCount(), 0);
    school1->setExpanded(false);
    school1->setExpanded(true);
    EXPECT_GT(school1->childCount(), 0);
    const int sent = int(client.Panel.Nodes.size());
    wanted.Level1Code = QStringLiteral("nowhere");
    HubPost(THubTarget::MainWindow, WM_SELECT_NODE, reinterpret_cast<qintptr>(&wanted), 0);
    EXPECT_EQ(int(client.Panel.Nodes.size()), sent);

    // A page rebuilds the tree with its own levels: grades in place of classes.
    IndexLevels = TBaseTreeNode();
    IndexLevels.NaviLevel1 = 101;
    IndexLevels.NaviLevel2 = 201;
    IndexLevels.NaviLevel3 = 310;
    TMsgParam param{7, QStringLiteral("年级")};
    HubPost(THubTarget::MainWindow, WM_REBUILD_INDEX, reinterpret_cast<qintptr>(&param), 2);
    EXPECT_EQ(navi.MsgParam, param);
    EXPECT_EQ(navi.CurFunction.NaviLevel3, 310);
    EXPECT_EQ(navi.CurFunction.NaviLevel4, 0);
    EXPECT_EQ(navi.LastNode, nullptr);
    ASSERT_EQ(navi.tvTreeData->topLevelItemCount(), 1);
    root = navi.tvTreeData->topLevelItem(0);
    EXPECT_EQ(root->childCount(), 0);
    client.Click(root);
    QTreeWidgetItem* school = ChildByCode(root, U(server::demo::kSchool1));
    ASSERT_NE(school, nullptr);
    client.Click(school);
    EXPECT_EQ(school->childCount(), 6);
    EXPECT_EQ(TNaviBaseForm::IndexNode(school->child(0))->Level2Code, QStringLiteral("11"));
    client.Click(school->child(0)); // the last level: nothing more to load
    EXPECT_EQ(school->child(0)->childCount(), 0);
    EXPECT_EQ(client.Panel.ChildCount, 0);

    // The whole tree again: the root is reselected with -1.
    TNaviNode all;
    all.Level = -1;
    all.Level0Code = U(server::demo::kCounty);
    HubPost(THubTarget::MainWindow, WM_REFRESH_NODE, reinterpret_cast<qintptr>(&all), 0);
    EXPECT_EQ(navi.tvTreeData->topLevelItemCount(), 1);
    EXPECT_EQ(client.Panel.Nodes.last().first.Level, 0);
    EXPECT_EQ(client.Panel.Nodes.last().second, -1);
    IndexLevels = TBaseTreeNode();
}

TEST(NaviIndex, TheHeadTeacherSeesOnlyItsClass)
{
    Client client(server::demo::kSchool1User);
    TestNavi& navi = client.Start();
    client.Open(20);
    QTreeWidgetItem* school = navi.tvTreeData->topLevelItem(0)->child(0);
    ASSERT_EQ(school->childCount(), 1);
    EXPECT_EQ(TNaviBaseForm::IndexNode(school->child(0))->Level2Code, U(server::demo::kHeadTeacherClass));
}

TEST(NaviCache, StudentsMergePerStudentAndAReloadedClassLeavesTheOthers)
{
    TNaviDataModule dm;
    const auto rows = [](const QList<QStringList>& values) {
        auto ds = std::make_unique<TClientDataSet>();
        for (const char* f : {"XH", "XM", "BJBH", "XXDM"})
            ds->FieldDefs().Add(QLatin1String(f), ftString, 30);
        ds->CreateDataSet();
        for (const QStringList& v : values) {
            ds->Append();
            for (int i = 0; i < v.size(); ++i)
                ds->Fields(i)->SetAsString(v[i]);
            ds->Post();
        }
        return ds;
    };
    dm.MergeStudents(*rows({{"X1", "甲", "C1", "S"}, {"X2", "乙", "C1", "S"}}));
    // X2 moved to C2 and got its full name; X3 is new.
    dm.MergeStudents(*rows({{"X2", "乙二", "C2", "S"}, {"X3", "丙", "C2", "S"}}));
    TClientDataSet& cache = dm.cdsLocalStudent;
    EXPECT_EQ(cache.RecordCount(), 3);
    EXPECT_EQ(cache.ChangeCount(), 0);
    ASSERT_TRUE(cache.Locate(QStringLiteral("XH"), QStringLiteral("X2")));
    EXPECT_EQ(cache.FieldByName(QStringLiteral("XM"))->AsString(), QStringLiteral("乙二"));
    EXPECT_EQ(cache.FieldByName(QStringLiteral("BJBH"))->AsString(), QStringLiteral("C2"));

    dm.RemoveClassStudents(QStringLiteral("S"), QStringLiteral("C1"));
    EXPECT_EQ(cache.RecordCount(), 2);
    EXPECT_FALSE(cache.Locate(QStringLiteral("XH"), QStringLiteral("X1")));
    dm.RemoveClassStudents(QStringLiteral("other school"), QStringLiteral("C2"));
    EXPECT_EQ(cache.RecordCount(), 2);

    dm.ClearLocalCaches();
    EXPECT_EQ(cache.RecordCount(), 0);
    EXPECT_EQ(dm.GetStudentXbm(QStringLiteral("X2")), QString());
}

TEST(NaviFunctionTable, RowsOfTheNodeTable)
{
    struct Case {
        int Node;
        int Pages;
        const char* First;
        const char* Last;
    };
    const Case cases[] = {
        {25, 1, "TXsKNBZManForm", "TXsKNBZManForm"},
        {33, 17, "TYdSelectForm", "TYdXsJbxxManForm"},
        {2010, 1, "TYeXxManForm", "TYeXxManForm"},
        {618, 2, "TQueryStuForm", "TQueryListForm"},
        {624, 2, "TQueryStuForm", "TQueryListForm"},
        {617, 1, "TSubNodeSelectForm", "TSubNodeSelectForm"},
        {719, 2, "TTjJJSelectForm", "TTjJJListForm"},
        {1299, 8, "TKcGzSelectForm", "TRightKCManForm"},
        {990002, 7, "THKBKXSelectForm", "THKBKDYXManForm"},
        {0, 1, "TSubNodeSelectForm", "TSubNodeSelectForm"},
    };
    for (const Case& c : cases) {
        const TFunctionPages p = FunctionPages(c.Node);
        EXPECT_EQ(p.Classes.size(), c.Pages) << c.Node;
        EXPECT_EQ(p.High, c.Pages - 1) << c.Node;
        EXPECT_EQ(p.Classes.first(), QLatin1String(c.First)) << c.Node;
        EXPECT_EQ(p.Classes.last(), QLatin1String(c.Last)) << c.Node;
    }
    EXPECT_EQ(FunctionPages(618).Classes, FunctionPages(613).Classes);
    EXPECT_FALSE(HasFunctionRow(617));
    // Every class is a name: T...Form, no blanks; a function of several pages whose first class is
    // a selector has its other pages after it.
    for (const QString& name : FunctionFormClasses()) {
        EXPECT_TRUE(name.startsWith(u'T') && name.endsWith(QLatin1String("Form")) && !name.contains(u' ')) << name.toStdString();
    }
    EXPECT_EQ(FunctionRowIds().size(), 107); // every node id the table lists
}

TEST(NaviTree, PaintsWhileThePageAsksAboutTheNode)
{
    // A page asks its question (save the changes?) as it takes the node: the tree behind the box
    // must paint, whether the node's children are loaded now or were loaded before.
    Client client(server::demo::kSchool1Admin);
    TestNavi& navi = client.Start();
    client.Open(20);
    QTreeWidgetItem* school = navi.tvTreeData->topLevelItem(0)->child(0);
    QList<bool> painting;
    client.Panel.OnNode = [&] { painting << navi.tvTreeData->updatesEnabled(); };
    client.Click(school->child(0)); // its students loaded now
    client.Click(school);           // loaded before
    client.Panel.OnNode = nullptr;
    EXPECT_EQ(painting, QList<bool>({true, true}));
    EXPECT_TRUE(navi.tvTreeData->updatesEnabled());
}

TEST(NaviSearch, FindsStudentsByNumberOrNameAndClassesByNameAsAClickWould)
{
    // A student of the school's last class, learnt by opening that class once.
    QString className, number, name;
    {
        Client client(server::demo::kSchool1Admin);
        TestNavi& navi = client.Start();
        client.Open(20);
        QTreeWidgetItem* school = navi.tvTreeData->topLevelItem(0)->child(0);
        QTreeWidgetItem* last = school->child(school->childCount() - 1);
        className = TNaviBaseForm::IndexNode(last)->Level2Name;
        client.Click(last);
        ASSERT_GT(last->childCount(), 1);
        number = TNaviBaseForm::IndexNode(last->child(1))->Level3Code;
        name = TNaviBaseForm::IndexNode(last->child(1))->Level3Name;
    }

    QStringList boxes;
    UiSeams::SetMessageHook([&](const UiSeams::TMessageRequest& r) {
        boxes << r.Text;
        return QMessageBox::Ok;
    });
    Client client(server::demo::kSchool1Admin);
    TestNavi& navi = client.Start();
    client.Open(20);
    QTreeWidgetItem* school = navi.tvTreeData->topLevelItem(0)->child(0);
    ASSERT_EQ(navi.tvTreeData->currentItem(), school);
    // Classes not opened yet show their arrow; nothing of theirs is loaded.
    EXPECT_EQ(school->child(0)->childCount(), 0);
    EXPECT_EQ(school->child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // By number: found among the school's classes, which are loaded for it, and applied.
    ASSERT_TRUE(navi.SearchIndex(number));
    const TNaviNode* found = TNaviBaseForm::IndexNode(navi.tvTreeData->currentItem());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Level, 3);
    EXPECT_EQ(found->Level3Code, number);
    EXPECT_EQ(client.Panel.Nodes.last().first.Level3Code, number);
    EXPECT_EQ(navi.LastNode, navi.tvTreeData->currentItem());

    // By name, typed and Enter pressed (with a page's Enter-as-Tab watching the same window, as in
    // the main window), and a class by its name.
    navi.tvTreeData->setCurrentItem(school);
    navi.edtSearch->setText(name);
    TCcTab enterAsTab(&navi);
    navi.show();
    navi.activateWindow();
    navi.edtSearch->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navi));
    ASSERT_EQ(QApplication::focusWidget(), navi.edtSearch);
    QTest::keyClick(navi.edtSearch, Qt::Key_Return);
    EXPECT_EQ(TNaviBaseForm::IndexNode(navi.tvTreeData->currentItem())->Level3Name, name);
    ASSERT_TRUE(navi.SearchIndex(className));
    EXPECT_EQ(TNaviBaseForm::IndexNode(navi.tvTreeData->currentItem())->Level2Name, className);
    EXPECT_EQ(client.Panel.Nodes.last().first.Level2Name, className);

    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_FALSE(navi.SearchIndex(QStringLiteral("没有这个学生")));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("没有找到“没有这个学生”。"))) << boxes[0].toStdString();
    // A tree of users by their groups says why a user may be missing from it.
    EXPECT_FALSE(navi.NotFoundText(QStringLiteral("李华")).contains(QStringLiteral("用户组")));
    navi.CurFunction.NaviLevel5 = 513;
    EXPECT_TRUE(navi.NotFoundText(QStringLiteral("李华")).contains(QStringLiteral("没有加入任何用户组的用户不在其中")));
    UiSeams::SetMessageHook({});
}

// A student named exactly as searched comes before one whose name only holds the text, though the
// other stands earlier in the tree and his class was opened first.
TEST(NaviSearch, AnExactNameComesFirst)
{
    server::Store& db = DemoServer::Instance().Gateway->Db();
    QString name, longer, longerXh;
    {
        Client client(server::demo::kSchool1Admin);
        TestNavi& navi = client.Start();
        client.Open(20);
        QTreeWidgetItem* school = navi.tvTreeData->topLevelItem(0)->child(0);
        QTreeWidgetItem* first = school->child(0);
        QTreeWidgetItem* last = school->child(school->childCount() - 1);
        client.Click(first);
        client.Click(last);
        ASSERT_GT(first->childCount(), 0);
        ASSERT_GT(last->childCount(), 1);
        name = TNaviBaseForm::IndexNode(last->child(1))->Level3Name;
        longerXh = TNaviBaseForm::IndexNode(first->child(0))->Level3Code;
        longer = TNaviBaseForm::IndexNode(first->child(0))->Level3Name;
    }
    db.Exec(QStringLiteral("UPDATE XS_JBXX SET XM = ? WHERE XH = ?"), {name + QStringLiteral("晨"), longerXh});
    const auto restore = qScopeGuard([&] { db.Exec(QStringLiteral("UPDATE XS_JBXX SET XM = ? WHERE XH = ?"), {longer, longerXh}); });
    UiSeams::SetMessageHook([](const UiSeams::TMessageRequest&) { return QMessageBox::Ok; });
    const auto unhook = qScopeGuard([] { UiSeams::SetMessageHook({}); });
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened);
        Client client(server::demo::kSchool1Admin);
        TestNavi& navi = client.Start();
        client.Open(20);
        QTreeWidgetItem* school = navi.tvTreeData->topLevelItem(0)->child(0);
        if (opened)
            client.Click(school->child(0));
        navi.tvTreeData->setCurrentItem(school);
        ASSERT_TRUE(navi.SearchIndex(name));
        EXPECT_EQ(TNaviBaseForm::IndexNode(navi.tvTreeData->currentItem())->Level3Name, name);
        // Searching again goes on to the name that holds the text.
        ASSERT_TRUE(navi.SearchIndex(name));
        EXPECT_EQ(TNaviBaseForm::IndexNode(navi.tvTreeData->currentItem())->Level3Name, name + QStringLiteral("晨"));
    }
}

// The bureau's tree starts with its schools closed: a student of a school never opened is found
// all the same, and the schools passed on the way stay closed.
TEST(NaviSearch, BureauFindsAStudentOfASchoolNotOpenedYet)
{
    QString number;
    {
        Client client(server::demo::kBureauAdmin);
        TestNavi& navi = client.Start();
        client.Open(20);
        QTreeWidgetItem* county = navi.tvTreeData->topLevelItem(0);
        ASSERT_GE(county->childCount(), 3);
        // Down the third school's last nodes to a student.
        QTreeWidgetItem* at = county->child(2);
        for (client.Click(at); at->childCount() > 0; client.Click(at))
            at = at->child(at->childCount() - 1);
        const TNaviNode* student = TNaviBaseForm::IndexNode(at);
        ASSERT_EQ(student->Level, 3);
        number = student->Level3Code;
    }
    Client client(server::demo::kBureauAdmin);
    TestNavi& navi = client.Start();
    client.Open(20);
    QTreeWidgetItem* county = navi.tvTreeData->topLevelItem(0);
    ASSERT_EQ(county->child(2)->childCount(), 0);
    ASSERT_FALSE(county->child(1)->isExpanded());
    ASSERT_TRUE(navi.SearchIndex(number));
    const TNaviNode* found = TNaviBaseForm::IndexNode(navi.tvTreeData->currentItem());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Level3Code, number);
    EXPECT_GT(county->child(1)->childCount(), 0);
    EXPECT_FALSE(county->child(1)->isExpanded());
}

} // namespace navi_tests
