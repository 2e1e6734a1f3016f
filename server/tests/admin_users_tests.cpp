// The administration's groups, accounts and web accounts on the server: what the server refuses
// whatever a page offers, the kinds it derives from membership, and that no answer carries a
// password digest or hash.
#include "server/tests/procs_fixture.h"

#include "protocol/Admin.h"
#include "protocol/Passwords.h"
#include "protocol/PhoneNumbers.h"
#include "protocol/TextRules.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/LoginTokens.h"
#include "server/core/PasswordHash.h"
#include "server/procedures/admin/Admin.h"
#include "server/rights/Rights.h"
#include "server/tests/demo_names.h"

#include <QRegularExpression>

#include <functional>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_users_tests {

using namespace server;
using namespace server::test;

namespace {

namespace grp = protocol::open_sys_group;
namespace gie = protocol::open_sys_group_insertedit;
namespace ui = protocol::open_sys_userinfo;
namespace uie = protocol::open_sys_userinfo_insertedit;
namespace web = protocol::open_sys_userinfo_web;
namespace adm = server::procs::admin;

// The school code under which the bureau keeps its own groups and accounts. It goes first in the
// values of most bureau calls, in the place where the schools' calls carry S1 or S2, and
// rights::kOtherSchool is the answer when a school administrator sends it.
const QString kBureau = QStringLiteral("999990");
// The procedure names come from the protocol descriptors, so a test calls a procedure by the name
// the protocol declares for it and a renamed procedure needs no change here.
const QString kGroup = QLatin1String(grp::Proc.Name);
const QString kGroupEdit = QLatin1String(gie::Proc.Name);
const QString kUser = QLatin1String(ui::Proc.Name);
const QString kUserEdit = QLatin1String(uie::Proc.Name);
const QString kStudents = QLatin1String(protocol::open_sys_userinfo_xs::Proc.Name);

// Decodes the Chinese group names and messages that are declared as plain char strings.
// QLatin1String would turn each byte of them into a character of its own, and no comparison with a
// stored name or an answered message would hold. The ASCII logins and column names go through
// QLatin1String instead.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Adds to the procedure fixture the two administrators' sessions, id lookups straight from the
// store, and builders for the positional value lists of the three edit procedures. The builders
// fix the order of the values; tests that need an unusual value overwrite it by its index, so
// moving a value in a builder means moving those indexes too.
class AdminUsersTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool1Admin)); }
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }

    // Follows the group names from the first level downwards and gives the id of the last one.
    // {kBasic, kStaff} is the staff group inside 基本组, while {kOffice} alone is a first-level
    // group, which may not take members itself.
    QString Group(const QString& xxdm, const QStringList& path) { return rights::GroupId(Db(), xxdm, path); }
    QString UserId(const QString& login)
    {
        return Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {login});
    }
    // Reads the kind from the table and not from an answer, so a test sees what was really stored.
    // The membership test below shows the values met here: 1 for an administrator of the bureau, 3
    // for 学籍管理员, 4 for an ordinary school user, 5 for 中心校用户组.
    QString Kind(const QString& userId) { return Text(QStringLiteral("SELECT USERLXM FROM SYS_USER WHERE USER_ID = ?"), {userId}); }

    // "open_sys_group_insertedit": school, group, name, order, parent, user, remark and the stamps.
    static QVariantList GroupValues(const QString& xxdm, const QString& group, const QString& name, const QString& parent,
                                    const QString& user = QString())
    {
        // Places 0 to 6; the order is fixed at 1, and tests that need a remark write it to place
        // 6. Calls about a member fill just the group and the user and leave name and parent
        // empty.
        return {xxdm, group, name, 1, parent, user, QString()};
    }
    // "open_sys_userinfo_insertedit" of an account, with its new password's digest (none for an
    // empty password).
    static QVariantList UserValues(const QString& xxdm, const QString& id, const QString& login, const QString& password,
                                   const QString& group, const QString& kind = QStringLiteral("4"),
                                   const QString& sfuse = QStringLiteral("是"))
    {
        // The digest is made from login and password together, so it fits one login name. An empty
        // password gives an empty digest, which an edit takes as "keep the password" and an insert
        // refuses.
        const QString digest = password.isEmpty() ? QString() : LoginDigest(login, password);
        // Twenty-one values, places 0 to 20. Those the tests overwrite are 3 the real name, 5 the
        // digest, 7 the remark and 20 the password in plain text; the teacher, phone, QQ, subject
        // and grade places are named in the test of the dialog's values. Place 18 is the group and
        // 19 the enabled flag.
        return {xxdm,      id,        login,     QStringLiteral("张老师"), kind,      digest,    QString(),
                QString(), QString(), QString(), QString(),                QString(), QString(), QString(),
                QString(), QString(), QString(), QString(),                group,     sfuse,     password};
    }
    // "open_sys_userinfo_xs": the fourteen values of the web accounts.
    static QVariantList WebValues(const QString& xxdm, const QString& id, const QString& bjbh, const QString& xh,
                                  const QString& oldName, const QString& name, const QString& digest)
    {
        // Places 0 to 13. Old and new login name stand side by side at 4 and 5, which is how an
        // edit shows a rename. Tests overwrite place 6, the real name, and place 9, the enabled
        // flag.
        return {xxdm, id, bjbh, xh, oldName, name, QStringLiteral("学生"), digest, QString(), QStringLiteral("是"),
                QString(), QString(), QString(), QString()};
    }
    // Creates the account through the procedure, as the administrator of school 1, so all rules
    // for a new account apply: the group has to be a last-level group inside 基本组. The id is chosen
    // by the caller's side, and the password is pw123456, which later checks use to work out the
    // digest.
    QString NewUser(const QString& login, const QString& group)
    {
        const QString id = NewGuid();
        Exec(Admin(), kUserEdit, Std(Admin(), uie::Insert, UserValues(S1, id, login, QStringLiteral("pw123456"), group)));
        return id;
    }
};

// Each row of the table is a call that must be refused with exactly its message and must leave the
// change log as it was. The message matters as much as the refusal: a call turned down for another
// reason would hide that the rule under test is gone.
TEST_F(AdminUsersTest, RefusesWhatNoPageMayDo)
{
    const SessionContext admin = Admin();
    const SessionContext bureau = Bureau();
    // The groups are picked for their place in the tree. 学生组 and the staff group are fixed groups
    // inside 基本组, office is a first-level group, and academic is a last-level group outside 基本组
    // that has members, so it serves both the "not empty" and the "outside 基本组" cases.
    const QString students = Group(S1, {U(rights::group::kBasic), U(rights::group::kStudents)});
    const QString staff = Group(S1, {U(rights::group::kBasic), U(rights::group::kStaff)});
    const QString office = Group(S1, {U(rights::group::kOffice)});
    const QString academic = Group(S1, {U(rights::group::kOffice), QStringLiteral("教务处")});
    const QString teacher = UserId(QLatin1String(demo::kSchool1User));
    const QString system = UserId(QStringLiteral("system"));
    // Four cases below act on this account. With an empty id they would be refused, if at all, for
    // an account that does not exist, and would prove nothing about its protection.
    ASSERT_FALSE(system.isEmpty());
    // Long enough for the password policy, so that cases such as a taken name or a group outside
    // 基本组 are stopped by their own rule and not by the password.
    const QString password = QStringLiteral("secret12"); // of the policy
    // The values are kept bare and wrapped by Std in the loop, since the wrapping needs both the
    // session and the operation of the row. The two XXUSER rows show that login names are compared
    // without regard to case, at the insert and at the name check alike, and that the message
    // repeats the name as it was typed.
    const struct {
        const char* What;
        SessionContext Caller;
        QString Proc;
        int Op;
        QVariantList Values;
        QString Message;
    } cases[] = {
        {"a school user", Session(QLatin1String(demo::kSchool1User)), kGroup, grp::Children, {S1, QStringLiteral("-1"), QString()},
         U(rights::kNoFunctionRight)},
        {"another school's groups", admin, kGroup, grp::Children, {S2, QStringLiteral("-1"), QString()}, U(rights::kOtherSchool)},
        {"the bureau's groups", admin, kGroup, grp::Children, {kBureau, QStringLiteral("-1"), QString()}, U(rights::kOtherSchool)},
        {"a sub-group under 学生组", admin, kGroupEdit, gie::Insert, GroupValues(S1, NewGuid(), QStringLiteral("一班"), students),
         QStringLiteral("不能在\"学生组\"下增加子组")},
        {"a first-level group", admin, kGroupEdit, gie::Insert, GroupValues(S1, NewGuid(), QStringLiteral("新组"), QStringLiteral("-1")),
         QStringLiteral("不能增加第一级用户组")},
        {"a group without a name", admin, kGroupEdit, gie::Insert, GroupValues(S1, NewGuid(), QStringLiteral(" "), office),
         QStringLiteral("组名不能为空")},
        {"a member of a first-level group", admin, kGroupEdit, gie::AddMember, GroupValues(S1, office, QString(), QString(), teacher),
         QStringLiteral("用户只能加到最末一级组中")},
        {"deleting a fixed group", admin, kGroup, grp::Remove, {S1, QString(), staff}, QStringLiteral("该组是系统缺省组，不能删除！")},
        {"deleting a group with members", admin, kGroup, grp::Remove, {S1, QString(), academic},
         U(adm::kGroupNotEmpty)},
        {"a new user outside 基本组", admin, kUserEdit, uie::Insert, UserValues(S1, NewGuid(), QStringLiteral("newone"), password, academic),
         QStringLiteral("只能在基本组的最末一级组增加新用户。")},
        {"a taken name in other letters", admin, kUserEdit, uie::Insert, UserValues(S1, NewGuid(), QStringLiteral("XXUSER"), password, staff),
         QStringLiteral("用户帐号XXUSER已存在")},
        {"checking a taken name for a new account", admin, kUserEdit, uie::CheckName,
         UserValues(S1, QString(), QStringLiteral("XXUSER"), QString(), QString()), QStringLiteral("用户帐号XXUSER已存在")},
        {"a new user without a password", admin, kUserEdit, uie::Insert, UserValues(S1, NewGuid(), QStringLiteral("newone"), QString(), staff),
         QStringLiteral("新用户必须设置密码")},
        {"a rename without a password", admin, kUserEdit, uie::Edit, UserValues(S1, teacher, QStringLiteral("xxuser2"), QString(), QString()),
         U(adm::kRenameNeedsPassword)},
        {"deleting System", bureau, kUser, ui::Remove, {kBureau, system, QString()}, U(adm::kSystemNotDeleted)},
        {"renaming system", bureau, kUserEdit, uie::Edit, UserValues(kBureau, system, QStringLiteral("root"), password, QString()),
         U(adm::kSystemNotChanged)},
        {"disabling system", bureau, kUserEdit, uie::Edit,
         UserValues(kBureau, system, QStringLiteral("system"), QString(), QString(), QStringLiteral("1"), QStringLiteral("否")),
         U(adm::kSystemNotChanged)},
        {"re-kinding system", bureau, kUser, ui::Leave,
         {kBureau, system, Group(kBureau, {U(rights::group::kBureau), U(rights::group::kBureauAdmins)})}, U(adm::kSystemNotChanged)},
        {"a group under 教育局组", bureau, kGroupEdit, gie::Insert,
         GroupValues(kBureau, NewGuid(), QStringLiteral("新组"), Group(kBureau, {U(rights::group::kBureau)})),
         QStringLiteral("不能在\"教育局组\"下增加子组")},
    };
    for (const auto& c : cases) {
        // Counted anew for each case, so that a stray write is reported with the case that made it
        // and does not fail the ones after it.
        const int before = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ"));
        EXPECT_EQ(Refusal(c.Caller, c.Proc, Std(c.Caller, c.Op, c.Values)), c.Message) << c.What;
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ")), before) << c.What << ": nothing written";
    }
    // Three of the refused calls tried to change this account in place; it must still be an
    // administrator of the bureau after all of them.
    EXPECT_EQ(Kind(system), QStringLiteral("1"));
}

// One password policy at creation and at an administrator's change, whatever the client sends;
// a password set by someone else is an initial one: the account calls nothing but the password
// change until it has changed it.
TEST_F(AdminUsersTest, PasswordsHoldToThePolicyAndAreChangedAtFirstSignIn)
{
    const SessionContext admin = Admin();
    const QString staff = Group(S1, {U(rights::group::kBasic), U(rights::group::kStaff)});
    const QString teacher = UserId(QLatin1String(demo::kSchool1User));
    // Builds a call whose digest and plain password need not belong together, which UserValues
    // cannot do. The digest is made from digestOf and goes to place 5, the password goes to the
    // last place. So a digest of "abc" can travel with "long-enough", or with no password at all.
    const auto values = [&](const QString& id, const QString& login, const QString& digestOf, const QString& password) {
        QVariantList v = UserValues(S1, id, login, QString(), staff);
        v[5] = LoginDigest(login, digestOf);
        v.last() = password;
        return v;
    };
    const QString tooShort = U(protocol::kPasswordTooShort);
    // The server has to judge the plain password and also check that the digest was made from it.
    // Otherwise a client could show a good password and store the digest of a short one. The login
    // name counts as a password even in other letters or with a tab behind it, and a run of blanks
    // is refused although it is long enough.
    const struct {
        const char* What;
        int Op;
        QVariantList Values;
        QString Message;
    } cases[] = {
        {"a new account's short password", uie::Insert, values(NewGuid(), QStringLiteral("newone"), QStringLiteral("abc"), QStringLiteral("abc")), tooShort},
        {"a new account's digest alone", uie::Insert, values(NewGuid(), QStringLiteral("newone"), QStringLiteral("abc"), QString()),
         U(protocol::kPasswordEmpty)},
        {"a digest of another password", uie::Insert,
         values(NewGuid(), QStringLiteral("newone"), QStringLiteral("abc"), QStringLiteral("long-enough")), QStringLiteral("密码的格式不正确")},
        {"a changed short password", uie::Edit, values(teacher, QLatin1String(demo::kSchool1User), QStringLiteral("abc"), QStringLiteral("abc")),
         tooShort},
        {"a new account's login name in other letters", uie::Insert,
         values(NewGuid(), QStringLiteral("newone12"), QStringLiteral("NewOne12"), QStringLiteral("NewOne12")), U(protocol::kPasswordIsLoginName)},
        {"the login name followed by a tab", uie::Insert,
         values(NewGuid(), QStringLiteral("newone12"), QStringLiteral("newone12\t"), QStringLiteral("newone12\t")),
         U(protocol::kPasswordIsLoginName)},
        {"a changed password of blanks", uie::Edit,
         values(teacher, QLatin1String(demo::kSchool1User), QStringLiteral("          "), QStringLiteral("          ")), U(protocol::kPasswordBlank)},
    };
    for (const auto& c : cases) {
        // Read before each call and compared after it: a refused edit must leave the teacher's
        // present password working.
        const QString hash = Text(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_ID = ?"), {teacher});
        EXPECT_EQ(Refusal(admin, kUserEdit, Std(admin, c.Op, c.Values)), c.Message) << c.What;
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE USER_NM = 'newone'")), 0) << c.What;
        EXPECT_EQ(Text(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_ID = ?"), {teacher}), hash) << c.What;
    }

    // Created and reset by the administrator: initial passwords, changed at the first sign-in.
    const QString id = NewUser(QStringLiteral("newone"), staff);
    // SFCSMM is 是 while a password set by somebody else has not yet been changed by the account's
    // owner, and 否 afterwards.
    const auto initial = [&](const QString& user) { return Text(QStringLiteral("SELECT SFCSMM FROM SYS_USER WHERE USER_ID = ?"), {user}); };
    EXPECT_EQ(initial(id), QStringLiteral("是"));
    // Puts the account into the state of one that has already chosen its own password. The 是 found
    // after the reset can then come from nothing but the reset.
    Db().Exec(QStringLiteral("UPDATE SYS_USER SET SFCSMM = '否' WHERE USER_ID = ?"), {teacher});
    // The order counts here: the table has to exist before a token is issued, and the token has to
    // be issued before the reset, because the check below is about a login saved earlier.
    EnsureLoginTokenTable(Db());
    const QString token = IssueLoginToken(Db(), teacher);
    // The login name stays the same and no group is sent; the new password alone makes this edit a
    // reset.
    Exec(admin, kUserEdit, Std(admin, uie::Edit, UserValues(S1, teacher, QLatin1String(demo::kSchool1User), QStringLiteral("reset-123"), QString())));
    EXPECT_EQ(initial(teacher), QStringLiteral("是"));
    // Whoever saved a login of the account before the reset does not sign in with it after.
    EXPECT_TRUE(VerifyLoginToken(Db(), token).isEmpty());

    // The same session is used before and after the owner changes the password. The block
    // therefore has to follow the account's present state and lift without a new sign-in.
    const SessionContext fresh = Session(QStringLiteral("newone"));
    const QString codes = QStringLiteral("pub_open_sys_mb");
    // An ordinary list is asked for here and again at the end of the test with the same
    // parameters. Refused now and answered then, it shows that the initial password was the sole
    // obstacle.
    EXPECT_EQ(Refusal(fresh, codes, Std(fresh, 2, {QString()})), U(rights::kInitialPassword));
    const QString save = QStringLiteral("pub_save_password");
    // The values of the change are an empty one, the digest of the old password, the digest of the
    // new one, and the new one in plain text. The old digest has to match what NewUser stored.
    const QString old = LoginDigest(QStringLiteral("newone"), QStringLiteral("pw123456"));
    // The refusal is about the length and not about the initial password, so the change procedure
    // can be reached in this state and still applies the same policy as the administrator's edit.
    EXPECT_EQ(Refusal(fresh, save, Std(fresh, 0, {QString(), old, LoginDigest(QStringLiteral("newone"), QStringLiteral("abc")), QStringLiteral("abc")})),
              tooShort);
    // "mine-1234" meets the policy and its digest belongs to it, so the change is stored and the
    // flag turns to 否.
    Exec(fresh, save, Std(fresh, 0, {QString(), old, LoginDigest(QStringLiteral("newone"), QStringLiteral("mine-1234")), QStringLiteral("mine-1234")}));
    EXPECT_EQ(initial(id), QStringLiteral("否"));
    EXPECT_GT(Open(fresh, codes, Std(fresh, 2, {QString()})).Count(), 0);
}

// The kind follows membership; the dialog's choice of a school account's kind is kept by joining
// or leaving 学籍管理员组.
TEST_F(AdminUsersTest, TheKindFollowsMembership)
{
    const SessionContext admin = Admin();
    const SessionContext bureau = Bureau();
    const QString staff = Group(S1, {U(rights::group::kBasic), U(rights::group::kStaff)});
    const QString recordAdmins = Group(S1, {U(rights::group::kRights), U(rights::group::kRecordAdmins)});
    const QString newcomer = NewGuid();
    // The account is sent with kind 3 but placed in the staff group. The kind chosen in the dialog
    // has to survive although the group sent with it is not the one that stands for it.
    Exec(admin, kUserEdit,
         Std(admin, uie::Insert, UserValues(S1, newcomer, QStringLiteral("newcomer"), QStringLiteral("a1234567"),
                                            staff, QStringLiteral("3"))));
    // Adds or removes a member by the operation passed in. Group and user are all it needs, so
    // name and parent stay empty.
    const auto move = [&](const SessionContext& s, const QString& xxdm, int op, const QString& group, const QString& user) {
        Exec(s, kGroupEdit, Std(s, op, GroupValues(xxdm, group, QString(), QString(), user)));
    };
    // Finds a group below 教育局组 by its name. It is called inside the steps, so each lookup happens
    // when its step runs.
    const auto bureauGroup = [&](const char* name) { return Group(kBureau, {U(rights::group::kBureau), U(name)}); };
    const QString bureauUser = UserId(QLatin1String(demo::kBureauUser));
    // The steps build on one another and must stay in this order: "leaves it" needs the membership
    // of the step before. Do is a function so that the calls run in the loop, one at a time with a
    // check after each, and not while the table is being built.
    const struct {
        const char* Step;
        std::function<void()> Do;
        QString User;
        const char* Kind;
    } steps[] = {
        {"created as 学籍管理员 in 教职工组", [] {}, newcomer, "3"},
        {"joins 学籍管理员组 again", [&] { move(admin, S1, gie::AddMember, recordAdmins, newcomer); }, newcomer, "3"},
        {"leaves it", [&] { move(admin, S1, gie::RemoveMember, recordAdmins, newcomer); }, newcomer, "4"},
        {"leaves a group he is not in", [&] { move(admin, S1, gie::RemoveMember, recordAdmins, newcomer); }, newcomer, "4"},
        {"bureau user joins 教育局管理员组", [&] { move(bureau, kBureau, gie::AddMember, bureauGroup(rights::group::kBureauAdmins), bureauUser); },
         bureauUser, "1"},
        {"leaves it for 中心校用户组",
         [&] {
             // Three moves with one check at the end: the kind passes through the states in
             // between, and 5 is expected once 中心校用户组 is the group just joined and both others are
             // left.
             move(bureau, kBureau, gie::RemoveMember, bureauGroup(rights::group::kBureauAdmins), bureauUser);
             move(bureau, kBureau, gie::RemoveMember, bureauGroup(rights::group::kBureauUsers), bureauUser);
             move(bureau, kBureau, gie::AddMember, bureauGroup(rights::group::kCentralSchools), bureauUser);
         },
         bureauUser, "5"},
        {"made 学籍管理员 in the dialog",
         [&] { Exec(admin, kUserEdit, Std(admin, uie::Edit, UserValues(S1, newcomer, QStringLiteral("newcomer"), QString(), staff, QStringLiteral("3")))); },
         newcomer, "3"},
        {"made 学校普通用户 in the dialog",
         [&] { Exec(admin, kUserEdit, Std(admin, uie::Edit, UserValues(S1, newcomer, QStringLiteral("newcomer"), QString(), staff, QStringLiteral("4")))); },
         newcomer, "4"},
    };
    for (const auto& s : steps) {
        s.Do();
        EXPECT_EQ(Kind(s.User), QLatin1String(s.Kind)) << s.Step;
    }
    // Change log entries for the newcomer's kind. Three can be followed in the steps: 3 to 4 on
    // leaving the group, 4 to 3 and 3 to 4 in the dialog. A step that repeats the present state,
    // such as leaving a group he is not in, leaves the kind as it was. The exact number makes a
    // needless write show up.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'SYS_USER' AND ZDM = 'USERLXM' AND CZLX = 'U' AND JLZJ = ?"), {newcomer}), 4);
    // This query names no user, so the bureau user's changes are counted along with the
    // newcomer's. A new step in the table that alters a kind changes this number as well.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE EVENTSM = ?"), {QStringLiteral("修改类型")}), 7);
    // The last choice in the dialog was kind 4, so the membership that stands for kind 3 has to be
    // gone too. If it stayed, the next derivation from membership could bring the old kind back.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP_USER WHERE GROUP_ID = ? AND USER_ID = ?"), {recordAdmins, newcomer}), 0);
}

// The bureau's groups under 学校组 hold accounts of the county's schools: the bureau adds them
// and lets them go again, though they are not accounts of its own tree.
TEST_F(AdminUsersTest, TheBureauTakesSchoolAccountsInAndOutOfItsSchoolGroups)
{
    const SessionContext bureau = Bureau();
    const QString group = NewGuid();
    // A new group under 学校组 starts without members, so the counts 1 and 0 below come from this
    // test's own calls.
    Exec(bureau, kGroupEdit,
         Std(bureau, gie::Insert, GroupValues(kBureau, group, QStringLiteral("城区学校"), Group(kBureau, {U(rights::group::kSchools)}))));
    const QString admin = UserId(QLatin1String(demo::kSchool1Admin));
    const auto members = [&] { return Count(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP_USER WHERE GROUP_ID = ?"), {group}); };
    // School accounts come in by an operation of their own, AddSchoolMember, with no school code
    // among the values; group and user are enough to find both sides.
    Exec(bureau, kGroupEdit, Std(bureau, gie::AddSchoolMember, GroupValues(QString(), group, QString(), QString(), admin)));
    EXPECT_EQ(members(), 1);
    // The way out is the user procedure's Leave, sent with the bureau's code although the account
    // belongs to school 1. The account itself must remain, which the kind read below depends on.
    Open(bureau, kUser, Std(bureau, ui::Leave, {kBureau, admin, group}));
    EXPECT_EQ(members(), 0);
    // Coming and going in a bureau group must not touch the kind of a school's administrator: it
    // is 3, as his own school's groups make it.
    EXPECT_EQ(Kind(admin), QStringLiteral("3"));
}

// A group and an account made the way the pages make them, changed and deleted; the password
// reaches the store only as the hash of its digest.
// A real name and a group's name hold one line and fit their columns, however the procedure is
// called; the rightful names pass.
// What the account dialog picks from its lists (a teacher and a subject of the school, a grade) or
// holds to its key sets (telephone numbers, a QQ number of digits), for a new account and a change;
// a stored value the change keeps is not judged again.
TEST_F(AdminUsersTest, AnAccountsPickedAndTypedValuesAreTheDialogs)
{
    const SessionContext admin = Admin();
    const QString staff = Group(S1, {U(rights::group::kBasic), U(rights::group::kStaff)});
    // MIN picks one existing code without tying the test to particular demo rows. The third lookup
    // does the same in school 2, for a code that exists but belongs to another school.
    const QString jsbh = Text(QStringLiteral("SELECT MIN(JSBH) FROM XX_JZG WHERE XXDM = ?"), {S1});
    const QString xkm = Text(QStringLiteral("SELECT MIN(XKM) FROM MB_XK WHERE XXDM = ?"), {S1});
    const QString otherTeacher = Text(QStringLiteral("SELECT MIN(JSBH) FROM XX_JZG WHERE XXDM = ?"), {S2});
    // An empty value means that the field was left blank. If the demo data lacked one of these
    // rows, the cases would try a blank field and no longer test the check against the school's
    // lists.
    ASSERT_FALSE(jsbh.isEmpty());
    ASSERT_FALSE(xkm.isEmpty());
    ASSERT_FALSE(otherTeacher.isEmpty());
    // Zero-based places in the list that UserValues builds.
    constexpr int Jsbh = 6, Sj = 9, Qq = 11, Xkm = 12, Njm = 13; // places of the values
    // Each case puts one value into one place. The phone case with two numbers shows that a comma
    // and a hyphen are accepted. The message expected for "138abc" is built from the letter "a"
    // alone, so the refusal may not repeat the whole entry.
    const struct {
        const char* What;
        int At;
        QString Value;
        QString Refusal; // empty: stored
    } cases[] = {
        {"a teacher of the school", Jsbh, jsbh, QString()},
        {"another school's teacher", Jsbh, otherTeacher, QStringLiteral("教职工编号%1不是本校教职工的编号").arg(otherTeacher)},
        {"a subject of the school", Xkm, xkm, QString()},
        {"no subject of it", Xkm, QStringLiteral("ZZZ"), QStringLiteral("主教学科ZZZ不是本校的学科")},
        {"a grade", Njm, QStringLiteral("11"), QString()},
        {"no grade", Njm, QStringLiteral("A1"), QStringLiteral("主教年级A1不正确")},
        {"two mobile numbers", Sj, QStringLiteral("13800000000,0571-8888888"), QString()},
        {"a mobile number with letters", Sj, QStringLiteral("138abc"), protocol::PhoneNumberFault(QStringLiteral("手机"), QStringLiteral("a"))},
        {"a QQ number", Qq, QStringLiteral("10001"), QString()},
        {"a QQ number with letters", Qq, QStringLiteral("10001x"), protocol::DigitsOnlyMessage(QStringLiteral("QQ"))},
    };
    // Turns a call into the text to compare: the message of a refusal, or an empty string when the
    // call went through. An exception that is not an AppError is not caught and fails the test.
    const auto attempt = [&](int op, const QVariantList& values) {
        try {
            Exec(admin, kUserEdit, Std(admin, op, values));
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    const QString teacher = UserId(QLatin1String(demo::kSchool1User));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A login of its own for each case, picked1, picked2 and so on. Accounts stored by
        // accepted cases then cannot collide with later ones, and the count below speaks about
        // this case's account alone: 1 if accepted, 0 if refused.
        const QString login = QStringLiteral("picked%1").arg(++n);
        QVariantList added = UserValues(S1, NewGuid(), login, QStringLiteral("pw123456"), staff);
        added[c.At] = c.Value;
        EXPECT_EQ(attempt(uie::Insert, added), c.Refusal);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE USER_NM = ?"), {login}), c.Refusal.isEmpty() ? 1 : 0);
        // The same value is tried on an existing account. The list is built afresh for each case,
        // so a value accepted earlier goes back to blank and one field at a time is on trial. The
        // login is unchanged, so no password is needed.
        QVariantList changed = UserValues(S1, teacher, QLatin1String(demo::kSchool1User), QString(), QString());
        changed[c.At] = c.Value;
        EXPECT_EQ(attempt(uie::Edit, changed), c.Refusal);
    }
    // A value stored before the rule stays through a change of another field.
    Db().Exec(QStringLiteral("UPDATE SYS_USER SET QQ = 'old-qq' WHERE USER_ID = ?"), {teacher});
    QVariantList kept = UserValues(S1, teacher, QLatin1String(demo::kSchool1User), QString(), QString());
    // Sent back exactly as stored. The server has to compare with the stored value before it
    // judges the new one; without that, an old account could not have its remark changed until its
    // QQ number was corrected.
    kept[Qq] = QStringLiteral("old-qq");
    kept[7] = QStringLiteral("备注");
    Exec(admin, kUserEdit, Std(admin, uie::Edit, kept));
    EXPECT_EQ(Text(QStringLiteral("SELECT USER_REMARK FROM SYS_USER WHERE USER_ID = ?"), {teacher}), QStringLiteral("备注"));
}

// The sort dialog's change set moves a group among its siblings and changes nothing else, within
// the administrator's school.
TEST_F(AdminUsersTest, TheGroupSortChangesOnlyTheOrderOfTheOwnSchoolsGroups)
{
    // Gives the row as the dialog's change set holds it: id, name, order, parent and school, with
    // the numbers as text. QList::value answers a missing row with an empty value, so a wrong path
    // leads to a failed expectation and not to a crash.
    const auto group = [&](const QString& xxdm, const QStringList& path) {
        const QString id = Group(xxdm, path);
        const QList<QVariantList> r = Db().Rows(QStringLiteral("SELECT GROUP_NM, GROUP_ORDER, PARENT_ID FROM SYS_GROUP WHERE GROUP_ID = ?"), {id});
        return QVariantMap{{"GROUP_ID", id}, {"GROUP_NM", r.value(0).value(0).toString()}, {"GROUP_ORDER", r.value(0).value(1).toString()}, {"PARENT_ID", r.value(0).value(2).toString()}, {"XXDM", xxdm}};
    };
    const QVariantMap office = group(S1, {U(rights::group::kOffice)});
    // The first row is the one that is stored, and the others must leave its result alone. A
    // change of name or parent is refused with the same message, and the other school's group is
    // refused although the change itself, a new order, is allowed.
    const struct {
        const char* What;
        TUpdateKind Kind;
        QVariantMap Old;
        QVariantMap Changes;
        QString Refusal; // empty: stored
    } cases[] = {
        {"a new order", ukModify, office, {{"GROUP_ORDER", "7"}}, QString()},
        {"a new name", ukModify, office, {{"GROUP_NM", QStringLiteral("新名")}}, QStringLiteral("这里只能修改用户组的顺序")},
        {"another parent", ukModify, office, {{"PARENT_ID", QStringLiteral("x")}}, QStringLiteral("这里只能修改用户组的顺序")},
        {"another school's group", ukModify, group(S2, {U(rights::group::kOffice)}), {{"GROUP_ORDER", "7"}}, U(rights::kOtherSchool)},
        {"a deletion", ukDelete, office, {}, QStringLiteral("用户组只能在用户组管理中增加或删除")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // A modification carries the old row and the changed fields; any other kind is sent with
        // the old row alone.
        const TRowOutcome out = c.Kind == ukModify ? ModifyRow(Admin(), QStringLiteral("SYS_GROUP"), c.Old, c.Changes)
                                                   : SendRow(Admin(), QStringLiteral("SYS_GROUP"), c.Kind, c.Old);
        // Message and Applied have to agree: an empty message with the row applied, or a message
        // with the row not applied.
        EXPECT_EQ(out.Message, c.Refusal);
        EXPECT_EQ(out.Applied, c.Refusal.isEmpty());
    }
    // Name and order are read in one string after all cases. The name is compared with the one
    // read before the first change, and 7 is what the first case stored; that the row is found at
    // all shows the refused deletion did nothing.
    EXPECT_EQ(Text(QStringLiteral("SELECT GROUP_NM || '|' || GROUP_ORDER FROM SYS_GROUP WHERE GROUP_ID = ?"), {office["GROUP_ID"]}),
              office["GROUP_NM"].toString() + QStringLiteral("|7"));
}

TEST_F(AdminUsersTest, NamesHoldOneLineAndFitTheirColumns)
{
    const SessionContext admin = Admin();
    const QString staff = Group(S1, {U(rights::group::kBasic), U(rights::group::kStaff)});
    const QString teacher = UserId(QLatin1String(demo::kSchool1User));
    // Gives the refusal's message, or an empty string for a call that went through, so that
    // refused and accepted names can be checked in the same way.
    const auto outcome = [&](const QString& proc, const QVariantList& params) {
        try {
            Call(admin, proc, params);
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    // Changes nothing but the real name at place 3. The login stays the same and the password is
    // empty, so neither the rename rule nor the password policy can interfere.
    const auto rename = [&](const QString& fullName) {
        QVariantList v = UserValues(S1, teacher, QLatin1String(demo::kSchool1User), QString(), QString());
        v[3] = fullName;
        return outcome(kUserEdit, Std(admin, uie::Edit, v));
    };
    // A new id each time, so an accepted and a refused attempt do not concern the same row.
    const auto newGroup = [&](const QString& name) {
        return outcome(kGroupEdit, Std(admin, gie::Insert, GroupValues(S1, NewGuid(), name, staff)));
    };
    // Compared by the ending, because the rule is what matters here and not how the message names
    // the field in front of it.
    EXPECT_TRUE(rename(QStringLiteral("第一\n第二")).endsWith(U("只能填写一行，不能含有换行")));
    // One character more than the limit of 30. The name is made of Chinese characters, three bytes
    // each in UTF-8, so the limit has to count characters: counted in bytes, a name of eleven
    // would already be too long.
    EXPECT_TRUE(rename(QString(31, QChar(0x738B))).endsWith(U("最多30字，请删减后再保存")));
    EXPECT_TRUE(newGroup(QStringLiteral("第一\r\n第二")).endsWith(U("只能填写一行，不能含有换行")));
    // Has to stand before the accepted group is created further down, since 第一教研组 would match the
    // same pattern.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP WHERE GROUP_NM LIKE '第一%'")), 0);
    EXPECT_EQ(rename(QStringLiteral("王第一")), QString());
    EXPECT_EQ(newGroup(QStringLiteral("第一教研组")), QString());
}

TEST_F(AdminUsersTest, GroupsAndAccountsFromCreationToDeletion)
{
    const SessionContext admin = Admin();
    const QString staff = Group(S1, {U(rights::group::kBasic), U(rights::group::kStaff)});
    const QString subjectGroup = NewGuid();
    Exec(admin, kGroupEdit, Std(admin, gie::Insert, GroupValues(S1, subjectGroup, QStringLiteral("语文教研组"), staff)));
    // The staff group has no sub-groups before this test, so the answer holds the new one alone.
    // CanDel is 1 for it, unlike for the system's own groups, whose deletion is refused.
    const Answer children = Open(admin, kGroup, Std(admin, grp::Children, {S1, staff, QString()}));
    ASSERT_EQ(children.Count(), 1);
    EXPECT_EQ(children.Value(0, QStringLiteral("GROUP_NM")).toString(), QStringLiteral("语文教研组"));
    EXPECT_EQ(children.Value(0, QStringLiteral("CanDel")).toString(), QStringLiteral("1"));
    // The usual sub-groups leave out the one that exists.
    const Answer usual = Open(admin, kGroup, Std(admin, grp::Defaults, {S1, staff, QString()}));
    EXPECT_EQ(usual.Count(), 3);

    // Created with capitals and checked below with the digest for "wang.li": the letters' case in
    // a login name does not enter the digest, so the owner can sign in with either spelling.
    const QString id = NewUser(QStringLiteral("Wang.Li"), subjectGroup);
    const QString hash = Text(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_ID = ?"), {id});
    EXPECT_TRUE(VerifyPasswordDigest(hash, LoginDigest(QStringLiteral("wang.li"), QStringLiteral("pw123456"))));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP_USER WHERE GROUP_ID = ? AND USER_ID = ?"), {subjectGroup, id}), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE EVENTSM = ?"), {QStringLiteral("增加用户")}), 1);

    // Untouched password boxes keep the hash; a rename with a new password replaces it.
    Exec(admin, kUserEdit, Std(admin, uie::Edit, UserValues(S1, id, QStringLiteral("Wang.Li"), QString(), QString())));
    EXPECT_EQ(Text(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_ID = ?"), {id}), hash);
    // The digest depends on the login name, so the stored hash would no longer match after a
    // rename. That is why the new name has to come with a new password, and why the check below
    // uses the new name.
    Exec(admin, kUserEdit,
         Std(admin, uie::Edit, UserValues(S1, id, QStringLiteral("wangli"), QStringLiteral("new12345"), QString())));
    EXPECT_TRUE(VerifyPasswordDigest(Text(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USER WHERE USER_ID = ?"), {id}),
                                     LoginDigest(QStringLiteral("wangli"), QStringLiteral("new12345"))));
    // A free name is answered with a single "1"; a taken one raises a refusal, as the table of
    // refused calls shows. The new id asks on behalf of an account that does not exist yet.
    EXPECT_EQ(Exec(admin, kUserEdit, Std(admin, uie::CheckName, UserValues(S1, NewGuid(), QStringLiteral("wangli2"), QString(), QString()))),
              QStringList{QStringLiteral("1")});

    // The rename and both edits were sent without a group, and the account must still be in the
    // one it was created in. The answer also names the parent group.
    const Answer groups = Open(admin, kUser, Std(admin, ui::UserGroups, {S1, id, QString()}));
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.Value(0, QStringLiteral("GROUP_NM_FATHER")).toString(), QStringLiteral("教职工组"));

    // A group with a member stays; without him it goes, and the account goes with its grants.
    EXPECT_EQ(Refusal(admin, kGroup, Std(admin, grp::Remove, {S1, QString(), subjectGroup})), U(adm::kGroupNotEmpty));
    // Gives the account a right of its own, so that its deletion has something to take along.
    // Without it the count of 0 below would hold even if grants were left behind.
    rights::GrantFunctions(Db(), id, true, {20});
    Open(admin, kUser, Std(admin, ui::Remove, {S1, id, QString()}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE USER_ID = ?"), {id}), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ?"), {id}), 0);
    // The grants removed together with the account have to be logged as deletions too, not just
    // vanish from the table.
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'SYS_RIGHT_FUNC' AND CZLX = 'D'")), 0);
    // The call refused above is accepted now, because its last member went with the account.
    Open(admin, kGroup, Std(admin, grp::Remove, {S1, QString(), subjectGroup}));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP WHERE GROUP_ID = ?"), {subjectGroup}), 0);
    // The account's whole life has to be in the change log: the creation, the edits and the
    // deletion, each with at least one entry under its id.
    for (const char* op : {"I", "U", "D"})
        EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'SYS_USER' AND JLZJ = ? AND CZLX = ?"), {id, QLatin1String(op)}), 0)
            << op;
    // The log keeps values in XZ and JZ, and the password was set twice in this test. Neither
    // column may hold a hash, whose text contains the name of its algorithm.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE XZ LIKE '%argon2%' OR JZ LIKE '%argon2%'")), 0);
}

// A class's web accounts: created once a student, listed without passwords, changed, deleted.
TEST_F(AdminUsersTest, WebAccountsOfAClass)
{
    const SessionContext admin = Admin();
    const QString bjbh = QLatin1String(demo::kHeadTeacherClass);
    const Answer students = Open(admin, kStudents, Std(admin, web::Students, WebValues(S1, QString(), bjbh, QString(), QString(), QString(), QString())));
    // Two are needed: the first gets the account, and the second is the one who asks for a login
    // name already in use.
    ASSERT_GE(students.Count(), 2);
    const QString xh = students.Value(0, QStringLiteral("XH")).toString();
    const QString login = students.Value(0, QStringLiteral("SFZ")).toString();
    const QString id = NewGuid();
    // This procedure reports the outcome of a creation in a cell of its answer, INIT_RESULT, and
    // not by a refusal. So the caller has to read the text: an answer without an exception does
    // not mean that an account was made.
    const auto create = [&](const QString& key, const QString& student, const QString& name) {
        const Answer a = Open(admin, kStudents, Std(admin, web::Insert, WebValues(S1, key, bjbh, student, QString(), name,
                                                                                  LoginDigest(name, QStringLiteral("3517ab")))));
        return a.Value(0, QStringLiteral("INIT_RESULT")).toString();
    };
    // The three calls depend on their order. The first takes both the student and the name; the
    // second fails on the student, with a name still free; the third fails on the name, sent in
    // lower case for a student who has no account yet.
    EXPECT_EQ(create(id, xh, login), QStringLiteral("成功"));
    EXPECT_EQ(create(NewGuid(), xh, QStringLiteral("other")), QStringLiteral("该学生已有帐号"));
    EXPECT_EQ(create(NewGuid(), students.Value(1, QStringLiteral("XH")).toString(), login.toLower()), QStringLiteral("登录名已被使用"));
    const QString hash = Text(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USERINFO_XS WHERE USER_ID = ?"), {id});
    EXPECT_TRUE(VerifyPasswordDigest(hash, LoginDigest(login, QStringLiteral("3517ab"))));

    // An empty password keeps it, also when only the enabled flag changes.
    QVariantList off = WebValues(S1, id, bjbh, xh, login, login, QString());
    off[9] = QStringLiteral("否");
    Open(admin, kStudents, Std(admin, web::Edit, off));
    EXPECT_EQ(Text(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USERINFO_XS WHERE USER_ID = ?"), {id}), hash);
    EXPECT_EQ(Text(QStringLiteral("SELECT SFUSE FROM SYS_USERINFO_XS WHERE USER_ID = ?"), {id}), QStringLiteral("否"));
    // The old name differs from the new one and no digest comes with it, so the rule for renamed
    // accounts applies to web accounts as well.
    EXPECT_EQ(Refusal(admin, kStudents, Std(admin, web::Edit, WebValues(S1, id, bjbh, xh, login, QStringLiteral("renamed"), QString()))),
              U(adm::kRenameNeedsPassword));

    // Exactly one account is listed, which also shows that the two failed creations left nothing
    // behind.
    const Answer listed = Open(admin, kStudents, Std(admin, web::Accounts, WebValues(S1, QString(), bjbh, QString(), QString(), QString(), QString())));
    ASSERT_EQ(listed.Count(), 1);
    EXPECT_FALSE(listed.Fields.contains(QStringLiteral("PASSWD_INIT"))); // only the digest is kept
    EXPECT_EQ(listed.Value(0, QStringLiteral("USER_NM")).toString(), login);

    Open(admin, kStudents, Std(admin, web::Remove, WebValues(S1, id, bjbh, QString(), QString(), login, QString())));
    // Deleting the same account again is reported as a refusal and does not pass silently.
    EXPECT_EQ(Refusal(admin, kStudents, Std(admin, web::Remove, WebValues(S1, id, bjbh, QString(), QString(), login, QString()))),
              QStringLiteral("该帐号不存在"));
    // The class belongs to the caller's school, but the school code sent is another's, and that
    // alone is enough for the refusal.
    EXPECT_EQ(Refusal(admin, kStudents, Std(admin, web::Accounts, WebValues(S2, QString(), bjbh, QString(), QString(), QString(), QString()))),
              U(rights::kOtherSchool));
}

// A value past its column's size is refused whole with its name and size, and nothing changes;
// one of exactly the size is stored as sent.
TEST_F(AdminUsersTest, ValuesPastTheirSizeAreRefusedNotCut)
{
    const SessionContext admin = Admin();
    const QString staff = Group(S1, {U(rights::group::kBasic), U(rights::group::kStaff)});
    const QString bjbh = QLatin1String(demo::kHeadTeacherClass);
    const Answer students = Open(admin, kStudents, Std(admin, web::Students, WebValues(S1, QString(), bjbh, QString(), QString(), QString(), QString())));
    ASSERT_GE(students.Count(), 1);
    const QString xh = students.Value(0, QStringLiteral("XH")).toString();
    // The group and the account for the cases that edit. The group lies under the staff group and
    // has no sub-groups, so new accounts may be placed in it as well.
    const QString editedGroup = NewGuid();
    Exec(admin, kGroupEdit, Std(admin, gie::Insert, GroupValues(S1, editedGroup, QStringLiteral("备课组"), staff)));
    const QString editedUser = NewUser(QStringLiteral("size.edit"), editedGroup);
    // Reads the size from the schema, so these cases follow a change of the column. Table and
    // column are used without a check and have to exist under the names given.
    const auto size = [this](const char* table, const char* column) {
        return Db().GetSchema().Table(QLatin1String(table))->Column(QLatin1String(column))->Size;
    };
    // Shared by the cases that need a new group or login name. It grows with each call of Params,
    // so the refused and the accepted attempt of one case carry different names.
    int n = 0;
    // The call that sends text (the key of the row it writes into key) and where the value lands.
    struct Case {
        // The name by which the refusal has to mention the value.
        const char* Value;
        int Size;
        QString Procedure;
        // Builds the call and writes the id of its row into key. Inserting cases take a new id
        // each time; editing cases return the fixed one.
        std::function<QVariantList(const QString& text, QString& key)> Params;
        const char* Stored;
    };
    const QList<Case> cases{
        {"remark", 50, kGroupEdit,
         [&](const QString& text, QString& key) {
             key = NewGuid();
             QVariantList v = GroupValues(S1, key, QStringLiteral("组%1").arg(++n), staff);
             v[6] = text;
             return Std(admin, gie::Insert, v);
         },
         "SELECT BZ FROM SYS_GROUP WHERE GROUP_ID = ?"},
        {"remark", 50, kGroupEdit,
         [&](const QString& text, QString& key) {
             key = editedGroup;
             // An edit may leave the group's name empty, unlike an insert, which refuses a blank
             // name. So the remark alone is on trial here.
             QVariantList v = GroupValues(S1, key, QString(), QString());
             v[6] = text;
             return Std(admin, gie::Edit, v);
         },
         "SELECT BZ FROM SYS_GROUP WHERE GROUP_ID = ?"},
        {"USER_FULL_NM", size("SYS_USER", "USER_FULL_NM"), kUserEdit,
         [&](const QString& text, QString& key) {
             key = NewGuid();
             QVariantList v = UserValues(S1, key, QStringLiteral("size.%1").arg(++n), QStringLiteral("pw123456"), editedGroup);
             v[3] = text;
             return Std(admin, uie::Insert, v);
         },
         "SELECT USER_FULL_NM FROM SYS_USER WHERE USER_ID = ?"},
        {"USER_REMARK", size("SYS_USER", "USER_REMARK"), kUserEdit,
         [&](const QString& text, QString& key) {
             key = editedUser;
             QVariantList v = UserValues(S1, key, QStringLiteral("size.edit"), QString(), QString());
             v[7] = text;
             return Std(admin, uie::Edit, v);
         },
         "SELECT USER_REMARK FROM SYS_USER WHERE USER_ID = ?"},
        {"USER_FULL_NM", 30, kStudents,
         [&](const QString& text, QString& key) {
             key = NewGuid();
             // Both attempts use the same student and the same login name. That works because the
             // first is refused whole: had it left an account, the second would be told that the
             // student already has one.
             QVariantList v = WebValues(S1, key, bjbh, xh, QString(), QStringLiteral("web.size"), LoginDigest(QStringLiteral("web.size"), QStringLiteral("3517ab")));
             v[6] = text;
             return Std(admin, web::Insert, v);
         },
         "SELECT USER_FULL_NM FROM SYS_USERINFO_XS WHERE USER_ID = ?"},
    };
    for (const Case& c : cases) {
        const QString where = c.Procedure + u' ' + QLatin1String(c.Value);
        QString key;
        // One character past the limit, for a remark 51. Chinese characters are used so that a
        // limit counted in bytes would show itself: 50 of them are 150 bytes in UTF-8 and must
        // still fit.
        const QString over(c.Size + 1, QChar(0x5B57));
        // Params fills key while the arguments are being built, so key can be used for the lookup
        // below even though the call is refused.
        const QString refusal = Refusal(admin, c.Procedure, c.Params(over, key));
        EXPECT_TRUE(refusal.contains(QLatin1String(c.Value)) && refusal.contains(protocol::TextTooLongMessage(QStringLiteral("内容"), c.Size)))
            << where.toStdString() << ": " << refusal.toStdString();
        // For an insert there should be no row, for an edit the former text; in neither case may
        // the long text be found.
        EXPECT_NE(Text(QLatin1String(c.Stored), {key}), over) << where.toStdString();

        const QString whole(c.Size, QChar(0x5B57));
        // Called a second time on purpose: an insert gets a new id and, where it is numbered, a
        // new name, and key then points to the row that has to hold the text.
        const QVariantList params = c.Params(whole, key);
        if (c.Procedure == kStudents)
            Open(admin, c.Procedure, params);
        else
            Exec(admin, c.Procedure, params);
        // This is the real proof of success, above all for the web accounts, whose procedure can
        // report a failure in its answer without refusing the call. Equality also rules out a text
        // that was cut.
        EXPECT_EQ(Text(QLatin1String(c.Stored), {key}), whole) << where.toStdString();
    }
}

// Every list of these procedures, as the pages ask them, with no digest or hash in any cell.
TEST_F(AdminUsersTest, NoAnswerHoldsADigestOrAHash)
{
    const SessionContext admin = Admin();
    const SessionContext bureau = Bureau();
    const QString staff = Group(S1, {U(rights::group::kBasic), U(rights::group::kStaff)});
    const QString office = Group(S1, {U(rights::group::kOffice)});
    const QString exam = Group(kBureau, {U(rights::group::kExam), U(rights::group::kExamSchools)});
    const QString schools = Group(kBureau, {U(rights::group::kSchools)});
    const QString teacher = UserId(QLatin1String(demo::kSchool1User));
    // A class whose web accounts are already in the demo data, at least twenty of them, so the
    // lists have real accounts to be searched.
    const QString classWithAccounts = QStringLiteral("20191601");
    // Two forms are looked for. A cell is caught if it consists entirely of 32 lower-case
    // hexadecimal digits, the form of a digest, or if "argon2" occurs anywhere in it; the anchors
    // belong to the first form alone.
    const QRegularExpression secret(QStringLiteral("^[0-9a-f]{32}$|argon2"));
    // AtLeast guards against an empty success: a list without rows would hold no digest either.
    // Calls with S1 are made by the school's administrator and those with the bureau's code by the
    // bureau's, since a school's session is refused the bureau's groups. A new list operation
    // needs a row here to be covered.
    const struct {
        SessionContext Caller;
        QString Proc;
        int Op;
        QVariantList Values;
        int AtLeast;
    } calls[] = {
        {admin, kGroup, grp::Children, {S1, QStringLiteral("-1"), QString()}, 3},
        {admin, kGroup, grp::ForOrder, {S1, office, QString()}, 2},
        {admin, kGroup, grp::SchoolUsers, {S1, QString(), staff}, 10},
        {admin, kGroup, grp::Members, {S1, QString(), staff}, 10},
        {admin, kGroup, grp::Defaults, {S1, office, QString()}, 2},
        {bureau, kGroup, grp::BureauAdmins, {kBureau, QString(), QString()}, 2},
        {bureau, kGroup, grp::BureauUsers, {kBureau, QString(), QString()}, 2},
        {bureau, kGroup, grp::BureauOthers, {kBureau, QString(), QString()}, 1},
        {bureau, kGroup, grp::GroupUsers, {kBureau, QString(), exam}, 2},
        {bureau, kGroup, grp::BureauDefaults, {kBureau, schools, QString()}, 4},
        {admin, kUser, ui::Members, {S1, QString(), staff}, 10},
        {admin, kUser, ui::SchoolUsers, {S1, QString(), QString()}, 10},
        {admin, kUser, ui::Teachers, {S1, QString(), QString()}, 8},
        {admin, kUser, ui::Subjects, {S1, QString(), QString()}, 1},
        {admin, kUser, ui::Grades, {S1, QString(), QString()}, 6},
        {admin, kUser, ui::UserGroups, {S1, teacher, QString()}, 2},
        {admin, kUser, ui::Candidates, {S1, QString(), staff}, 10},
        {bureau, kUser, ui::GroupMembers, {kBureau, QString(), exam}, 2},
        {bureau, kUser, ui::BureauAccounts, {kBureau, QString(), QString()}, 4},
        {admin, kStudents, web::Accounts, WebValues(S1, QString(), classWithAccounts, QString(), QString(), QString(), QString()), 20},
        {admin, QLatin1String(protocol::open_sys_userinfo_jz::Proc.Name), web::Accounts,
         WebValues(S1, QString(), classWithAccounts, QString(), QString(), QString(), QString()), 20},
    };
    for (const auto& c : calls) {
        const Answer a = Open(c.Caller, c.Proc, Std(c.Caller, c.Op, c.Values));
        EXPECT_GE(a.Count(), c.AtLeast) << c.Proc.toStdString() << " op " << c.Op;
        // The column names are checked apart from the cells, because a password column whose cells
        // happen to be empty would pass the search below.
        EXPECT_FALSE(a.Fields.contains(QStringLiteral("USER_PASSWD")) || a.Fields.contains(QStringLiteral("USER_PWD_HASH")));
        for (const QVariantList& row : a.Rows)
            for (const QVariant& v : row)
                EXPECT_FALSE(secret.match(v.toString()).hasMatch()) << c.Proc.toStdString() << " op " << c.Op;
    }
}

} // namespace

} // namespace admin_users_tests
