// The pick dialogs' procedures: the school, grade/class and township trees and the user-group
// trees, each answering only what the session may see.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

// Its own namespace: the test files of a binary are compiled together.
namespace shell_pick_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kTree = QStringLiteral("pub_open_query_tree");
const QString kUsers = QStringLiteral("pub_open_sys_group_user");
// The refusals of another school's data are compared with this exact text, so rewording it in the
// server breaks these tests. A refusal differs from an empty answer, which the tests expect where
// a code merely matches nothing the session may see.
const QString kOtherSchool = QStringLiteral("您无权操作其它学校的数据");

class PickProcsTest : public ProcsTest {
protected:
    // Which code an operation reads depends on op: 21 and 22 take a type or stage in code1, 31 and
    // 32 a school in code2 with code1 left empty, and 42 needs both, county then township. The
    // third argument always goes out empty.
    Answer Tree(const SessionContext& s, int op, const QString& code1 = QString(), const QString& code2 = QString())
    {
        return Open(s, kTree, Std(s, op, {code1, code2, QString()}));
    }
    // Kept apart from Users() so that a refusal test can hand the same list to Refusal(). The
    // arguments follow the four standard ones, so p4 sits at index 4. It holds the school where
    // one is named; p5 holds a group, or the school again for operation 4; p6 a school type; p7
    // the parent group, "-1" for the top of the tree.
    QVariantList UserParams(const SessionContext& s, int op, const QString& p4, const QString& p5 = QString(),
                            const QString& p6 = QString(), const QString& p7 = QString())
    {
        return Std(s, op, {p4, p5, p6, p7, 3});
    }
    Answer Users(const SessionContext& s, int op, const QString& p4, const QString& p5 = QString(),
                 const QString& p6 = QString(), const QString& p7 = QString())
    {
        return Open(s, kUsers, UserParams(s, op, p4, p5, p6, p7));
    }
    // Keeps the row order and any duplicates, so comparing with a list checks order and row count
    // along with the values. An answer without rows gives an empty list.
    static QStringList Column(const Answer& a, const QString& field)
    {
        QStringList values;
        for (int i = 0; i < a.Count(); ++i)
            values.append(a.Value(i, field).toString());
        return values;
    }
    // Looks the id up by the names on the path, outermost group first, so no test depends on the
    // ids the demo data happens to get.
    QString Group(const QString& unit, const QStringList& path) { return rights::GroupId(Db(), unit, path); }
};

TEST_F(PickProcsTest, SchoolTreeShowsEachCallerOnlyItsSchools)
{
    const SessionContext admin = Session(QLatin1String(demo::kBureauAdmin));
    const Answer all = Tree(admin, 2);
    EXPECT_EQ(all.Fields, (QStringList{"XXDM", "XXLXSM", "XXMC", "XXLXM"}));
    // Ordered by type: kindergarten 11, primary 21, senior 24, junior 31.
    EXPECT_EQ(Column(all, "XXDM"), (QStringList{S4, S1, S5, S3, S7, S2}));
    // Row 0 is the kindergarten S4, so row 1 is S1, the first primary school.
    EXPECT_EQ(all.Value(1, "XXLXSM").toString(), QStringLiteral("小学"));

    const SessionContext school = Session(QLatin1String(demo::kSchool2User));
    EXPECT_EQ(Column(Tree(school, 2), "XXDM"), QStringList{S2});
    // Operation 11 lists the types present among the visible schools and 21 the schools of one
    // type, so a junior school's account gets the single type 31 and, below it, only itself.
    EXPECT_EQ(Column(Tree(school, 11), "DM"), QStringList{"31"});
    EXPECT_EQ(Column(Tree(school, 21, "31"), "XXDM"), QStringList{S2});
    EXPECT_TRUE(Tree(school, 21, "21").Rows.isEmpty()) << "another school's type gives nothing";

    // The central school oversees the primary schools and the kindergarten.
    const SessionContext central = Session(QLatin1String(demo::kCentralSchoolAdmin));
    EXPECT_EQ(Column(Tree(central, 2), "XXDM"), (QStringList{S4, S1, S5}));
}

TEST_F(PickProcsTest, GradeAndClassTreesByTypeOrStage)
{
    const SessionContext admin = Session(QLatin1String(demo::kBureauAdmin));
    // Six schools give four rows, because S1 and S5 share type 21 and S3 and S7 share type 24.
    EXPECT_EQ(Column(Tree(admin, 11), "DM"), (QStringList{"11", "21", "24", "31"}));
    // The stages are coarser than the types and have no row for the kindergarten, although
    // operation 11 lists its type 11.
    EXPECT_EQ(Column(Tree(admin, 12), "MC"), (QStringList{"小学", "初中", "高中"}));
    EXPECT_EQ(Column(Tree(admin, 22, "3"), "XXDM"), (QStringList{S3, S7}));

    const Answer classes = Tree(admin, 31, QString(), S1);
    EXPECT_EQ(classes.Fields, (QStringList{"BJBH", "BJMC", "NJM"}));
    EXPECT_EQ(classes.Count(), 18);
    EXPECT_EQ(classes.Value(0, "BJMC").toString(), QStringLiteral("一年级(1)班"));
    EXPECT_EQ(classes.Value(0, "NJM").toString(), QStringLiteral("11"));

    const Answer grades = Tree(admin, 32, QString(), S2);
    EXPECT_EQ(Column(grades, "NJDM"), (QStringList{"21", "22", "23"}));
    EXPECT_EQ(Column(grades, "NJSM"), (QStringList{"初一", "初二", "初三"}));
    // Both columns must hold the same grade code, so a caller may read either one.
    EXPECT_EQ(Column(grades, "NJM"), Column(grades, "NJDM"));

    const SessionContext school = Session(QLatin1String(demo::kSchool1User));
    // Naming a foreign school is refused, whereas naming a foreign type in operation 21 only gives
    // no rows.
    EXPECT_EQ(Refusal(school, kTree, Std(school, 31, {QString(), S2, QString()})), kOtherSchool);
    EXPECT_EQ(Refusal(school, kTree, Std(school, 32, {QString(), S2, QString()})), kOtherSchool);
    // An unknown operation must be refused too, not answered with an empty tree; the wording is
    // left open.
    EXPECT_FALSE(Refusal(school, kTree, Std(school, 99, {QString(), QString(), QString()})).isEmpty());
}

TEST_F(PickProcsTest, TownshipsAndVillagesOfTheServedCountyOnly)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const QString county = QLatin1String(demo::kCounty);
    const Answer towns = Tree(user, 41, county);
    EXPECT_EQ(towns.Fields, (QStringList{"XZM", "XZSM"}));
    EXPECT_EQ(towns.Value(0, "XZSM").toString(), QStringLiteral("城关镇"));
    EXPECT_EQ(Column(Tree(user, 42, county, "002"), "HKSZDSM"), (QStringList{"东风村", "红旗村", "前进社区"}));
    // Operation 43 needs no township code: it lists the county's villages in one answer, each row
    // carrying its township.
    const Answer all = Tree(user, 43, county);
    EXPECT_EQ(all.Fields, (QStringList{"HKSZDM", "HKSZDSM", "XZM", "XZSM"}));
    EXPECT_EQ(all.Value(0, "XZSM").toString(), QStringLiteral("城关镇"));
    EXPECT_TRUE(Tree(user, 41, QLatin1String(demo::kNeighbourCounty)).Rows.isEmpty());
    // The text must be compared as a plain township code, which matches nothing. Read as part of
    // the SQL, its OR 1=1 could let rows through.
    EXPECT_TRUE(Tree(user, 42, county, "' OR 1=1 --").Rows.isEmpty());
}

TEST_F(PickProcsTest, OneUserPickerSeesGroupsAndMembersOfItsOwnSchool)
{
    const SessionContext admin = Session(QLatin1String(demo::kSchool1Admin));
    const Answer groups = Users(admin, 21, S1);
    EXPECT_EQ(groups.Fields, (QStringList{"GROUP_ID", "GROUP_NM", "FATHER_ID"}));
    EXPECT_EQ(groups.Count(), 11); // the fixed nine and 办公组's 教务处 and 政教处
    const QString teachers = Group(S1, {QStringLiteral("权限组"), QStringLiteral("班主任组")});
    const Answer members = Users(admin, 5, S1, teachers);
    EXPECT_EQ(members.Fields, (QStringList{"ID", "USER_FULL_NM", "USER_NM", "USERLXSM", "USER_ID", "USERLXM", "SELECT"}));
    // The head teachers of the school's first eight classes, then xxuser.
    QStringList headTeachers;
    // The names run from js0101 to js0108; with xxuser the group has nine members.
    for (int i = 1; i <= 8; ++i)
        headTeachers << QStringLiteral("js010%1").arg(i);
    EXPECT_EQ(Column(members, "USER_NM"), headTeachers + QStringList{QLatin1String(demo::kSchool1User)});
    EXPECT_EQ(members.Value(0, "USERLXSM").toString(), QStringLiteral("学校用户"));
    EXPECT_EQ(members.Value(0, "SELECT").toInt(), 0);
    // A parent group answers the members of its sub-groups.
    EXPECT_EQ(Users(admin, 5, S1, Group(S1, {QStringLiteral("权限组")})).Count(), 10);

    // Another school's groups, or a group passed off under the own school, are refused.
    EXPECT_EQ(Refusal(admin, kUsers, UserParams(admin, 21, S2)), kOtherSchool);
    // The request names the caller's own school but a group of S2, so checking the school argument
    // alone would let it pass: the group's owner has to be checked as well.
    const QString otherGroup = Group(S2, {QStringLiteral("权限组"), QStringLiteral("班主任组")});
    EXPECT_EQ(Refusal(admin, kUsers, UserParams(admin, 5, S1, otherGroup)), kOtherSchool);
    EXPECT_EQ(Refusal(admin, kUsers, UserParams(admin, 4, S2, S2)), kOtherSchool);
}

TEST_F(PickProcsTest, ManyUserTreeOfTheBureauAndOfASchoolAccount)
{
    const SessionContext bureau = Session(QLatin1String(demo::kBureauUser));
    const Answer top = Users(bureau, 1, QString());
    // The bureau has its own row, 00, ahead of the four school types, and that row is labelled
    // with the bureau's name.
    EXPECT_EQ(Column(top, "XXLXM"), (QStringList{"00", "11", "21", "24", "31"}));
    EXPECT_EQ(top.Value(0, "XXLXSM").toString(), QString::fromUtf8(demo::kBureauName));
    const Answer branch = Users(bureau, 11, QString(), QString(), QString(), QStringLiteral("-1"));
    EXPECT_EQ(Column(branch, "GROUP_NM"), (QStringList{"教育局组", "学校组", "中考组"}));
    // Each level is opened with a GROUP_ID from the level above: "-1" gives the three top groups,
    // and the first of these gives its three sub-groups.
    const Answer below = Users(bureau, 11, QString(), QString(), QString(), branch.Value(0, "GROUP_ID").toString());
    EXPECT_EQ(Column(below, "GROUP_NM"), (QStringList{"教育局管理员组", "教育局普通用户组", "中心校用户组"}));
    EXPECT_EQ(Column(Users(bureau, 12, QString(), below.Value(0, "GROUP_ID").toString()), "USER_NM"),
              (QStringList{QLatin1String(demo::kBureauAdmin), QStringLiteral("system")}));
    // Asked for the parent group, operation 15 answers five users, against the two that operation
    // 12 finds in its first sub-group.
    EXPECT_EQ(Users(bureau, 15, QString(), branch.Value(0, "GROUP_ID").toString()).Count(), 5);
    EXPECT_EQ(Column(Users(bureau, 2, QString(), QString(), QStringLiteral("31")), "XXDM"), QStringList{S2});
    EXPECT_EQ(Users(bureau, 3, S2, QString(), QString(), QStringLiteral("-1")).Count(), 3);
    // The expected order is the school's administrator, js0201 to js0208, then its ordinary user:
    // ten accounts.
    QStringList school2{QLatin1String(demo::kSchool2Admin)};
    for (int i = 1; i <= 8; ++i)
        school2 << QStringLiteral("js020%1").arg(i);
    EXPECT_EQ(Column(Users(bureau, 4, S2, S2), "USER_NM"), school2 + QStringList{QLatin1String(demo::kSchool2User)});

    // A school account sees its own school only: no bureau branch, no other school.
    const SessionContext school = Session(QLatin1String(demo::kSchool2User));
    EXPECT_EQ(Column(Users(school, 1, QString()), "XXLXM"), QStringList{"31"});
    EXPECT_TRUE(Users(school, 2, QString(), QString(), QStringLiteral("21")).Rows.isEmpty());
    // The school argument is empty here, as in the bureau's own call, so leaving it out must not
    // open the bureau's groups to a school account.
    EXPECT_EQ(Refusal(school, kUsers, UserParams(school, 11, QString(), QString(), QString(), QStringLiteral("-1"))), kOtherSchool);
    EXPECT_EQ(Refusal(school, kUsers, UserParams(school, 13, QString(), QString())), kOtherSchool);
    EXPECT_EQ(Refusal(school, kUsers, UserParams(school, 4, S1, S1)), kOtherSchool);
    // The group id was read through the bureau's session; knowing a valid id gives a school
    // account no right to its members.
    EXPECT_EQ(Refusal(school, kUsers, UserParams(school, 5, QString(), below.Value(0, "GROUP_ID").toString())), kOtherSchool);
    // The school is the caller's own, but the parent group belongs to S1, so the owner of p7 must
    // be checked just as that of p5 is.
    EXPECT_EQ(Refusal(school, kUsers, UserParams(school, 3, S2, QString(), QString(), Group(S1, {QStringLiteral("权限组")}))),
              kOtherSchool);
}

TEST_F(PickProcsTest, IdentityComesFromTheSession)
{
    const SessionContext school = Session(QLatin1String(demo::kSchool2User));
    QVariantList params = Std(school, 2, {QString(), QString(), QString()});
    params[1] = QStringLiteral("1"); // claims to be the bureau administrator
    // The same call with its kind unchanged is answered in the school tree test, so the altered
    // kind alone causes this refusal. The server must reject the mismatch, not quietly answer for
    // either identity.
    EXPECT_FALSE(Refusal(school, kTree, params).isEmpty());
}

} // namespace

} // namespace shell_pick_tests
