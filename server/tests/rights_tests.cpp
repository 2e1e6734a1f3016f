// The rights model: effective function trees per user kind, the gate in front of procedures,
// school and class scope of parameters and change-set rows, the rights tables' own checks, the
// catalogue, seeding and the system log.
#include "server/tests/ServerTestSupport.h"

#include "server/core/ChangeSetResolver.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/CoreTables.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"
#include "server/tests/demo_names.h"

#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>

// Its own namespace: the test files of a binary are compiled together.
namespace rights_tests {

using namespace server;
using namespace server::test;
namespace r = server::rights;

namespace {

// Fill puts the first two schools under kCounty and kOtherCountySchool under county 470103, so
// that school is out of reach even for the bureau. kBureau is no row of XX_XX: it only serves as
// the XXDM of the bureau-side accounts and groups.
const QString kCounty = QStringLiteral("470102");
const QString kS1 = QStringLiteral("201001");
const QString kS2 = QStringLiteral("201002");
const QString kOtherCountySchool = QStringLiteral("301001");
const QString kBureau = QStringLiteral("999990");

SchemaPtr RightsSchema()
{
    // The schema is built on the first call and the same pointer is returned to every later test,
    // so tables must be added inside this lambda. Rows are not shared, because SetUp creates a
    // database for each test.
    static const SchemaPtr schema = [] {
        auto s = std::make_shared<Schema>();
        AddCoreTables(*s);
        r::AddRightsTables(*s);
        // Carries both a school and a class column, so one change-set row can be refused for
        // either. It becomes usable for change sets once the change-set test registers it with its
        // functions and scope columns.
        s->AddTable(QStringLiteral("XS_RIGHTS_TEST"))
            .Text(QStringLiteral("GUID_ID"), 36, NotNull)
            .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
            .Text(QStringLiteral("BJBH"), 20)
            .Text(QStringLiteral("XM"), 20)
            .Key({QStringLiteral("GUID_ID")})
            .AllowChangeSets();
        // The schema allows change sets here, yet no test registers the table with the rights
        // model. A refusal therefore shows that the missing registration alone is enough, even for
        // the kind 1 account.
        s->AddTable(QStringLiteral("XS_UNREGISTERED"))
            .Text(QStringLiteral("GUID_ID"), 36, NotNull)
            .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
            .Key({QStringLiteral("GUID_ID")})
            .AllowChangeSets();
        s->Validate();
        return SchemaPtr(s);
    }();
    return schema;
}

// Kind goes into USERLXM as text and School into XXDM. The county is not part of the account,
// since Fill stores kCounty as SXM for each of them.
struct Account {
    const char* Id;
    const char* Name;
    const char* Kind;
    QString School;
};

// One account of every kind, and a second school with its own administrator and user.
const QList<Account> kAccounts{
    {"B1", "jyjadmin", "1", kBureau},  {"B2", "jyjuser", "2", kBureau}, {"C5", "zxxadmin", "5", kBureau},
    {"A3", "xxadmin", "3", kS1},       {"U4", "xxuser", "4", kS1},      {"A3B", "xx2admin", "3", kS2},
    {"U4B", "xx2user", "4", kS2},
};

// A function-form procedure that answers the caller's unit, for the gate tests.
ProcResult Echo(const ProcCall& call)
{
    // The gate tests look only at whether the call throws, so the answer needs no table and cannot
    // fail for reasons of its own.
    return ProcResult::FromStrings({call.Session.XXDM});
}

// Each test runs on its own database, resolver and registry, filled with the same accounts and
// grants. RegisterChangeSetTable takes none of these three, so what a test registers there is not
// undone by building a new fixture.
class Rights : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = TestDatabase::Create(Engine::SQLite, RightsSchema());
        m_resolver = std::make_unique<ChangeSetResolver>(m_db->Db());
        // Fill comes last because it hands the resolver to InstallRights and writes through the
        // database.
        Fill();
    }
    void Fill();

    Store& Db() { return m_db->Db(); }
    // Looks a group up by its names from the top level down. The unit is part of the key:
    // {kRights, kHeadTeachers} gives one group for kS1 and another for kS2, and Fill grants them
    // different functions.
    QString Group(const QString& xxdm, const QList<const char*>& path)
    {
        QStringList names;
        for (const char* n : path)
            names.append(QString::fromUtf8(n));
        return r::GroupId(Db(), xxdm, names);
    }
    // Builds the session from the account's current row, so a change to SYS_USER shows in the next
    // call of this helper. SessionToken stays unset; tests about what a session keeps between
    // calls set it themselves.
    SessionContext Session(const QString& id)
    {
        const auto row = Db().Rows(
            QStringLiteral("SELECT USER_ID, USER_NM, USER_FULL_NM, USERLXM, XXDM, SXM FROM SYS_USER WHERE USER_ID = ?"), {id});
        SessionContext s;
        // An unknown id yields a default context, the same thing the tests use for a caller who is
        // not signed in.
        if (row.size() != 1)
            return s;
        // The indexes follow the column order of the SELECT above, so a column added in the middle
        // would shift the fields after it.
        s.UserId = row[0][0].toString();
        s.LoginName = row[0][1].toString();
        s.FullName = row[0][2].toString();
        s.UserKind = row[0][3].toString();
        s.XXDM = row[0][4].toString();
        s.SXM = row[0][5].toString();
        // The system log test expects this same value back in the IP column.
        s.PeerAddress = QStringLiteral("10.0.0.9");
        return s;
    }
    ProcResult Call(const QString& user, const QString& proc)
    {
        // The session is rebuilt for each call and has no token. The parameters repeat its kind,
        // id and county in the order the hand-written calls below use too.
        const SessionContext s = Session(user);
        return m_registry.Call(Db(), s, proc, {1, s.UserKind, s.UserId, s.SXM});
    }
    // Turns a refusal into its message so that tests can compare texts; an empty string means the
    // function returned without throwing. An exception other than AppError passes through and
    // fails the test.
    static QString Refusal(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    }
    // Expands granted ids to the nodes a user should see: each id plus the folders above it, up to
    // the top level where ParentId is 0. A folder shared by two ids is counted once because the
    // result is a set.
    static QSet<int> WithAncestors(const QList<int>& ids)
    {
        QSet<int> all;
        for (int id : ids) {
            for (int n = id; n != 0;) {
                all.insert(n);
                const auto& cat = r::FunctionCatalogue();
                const auto it = std::find_if(cat.begin(), cat.end(), [n](const r::FunctionNode& f) { return f.Id == n; });
                // An id missing from the catalogue ends the walk; the id itself stays in the
                // result.
                n = it == cat.end() ? 0 : it->ParentId;
            }
        }
        return all;
    }
    // Applies a change set of one table: fields (all text except CPN_ID / GROUP_ORDER) and rows.
    TApplyAnswer Apply(const QString& user, const QString& table, const QStringList& fields, const QList<TDeltaRow>& rows)
    {
        TDeltaPacket delta;
        for (const QString& f : fields) {
            // The declared type has to suit the values the tests put in that position: CPN_ID and
            // GROUP_ORDER are passed as integers, the other fields as text of up to 36 characters.
            const bool number = f == QLatin1String("CPN_ID") || f == QLatin1String("GROUP_ORDER");
            delta.Fields.append(TFieldDef{f, number ? ftInteger : ftString, number ? 0 : 36});
        }
        delta.Rows = rows;
        return m_resolver->Apply(Session(user), table, delta, false);
    }
    // Values are matched to the field list by position, so they must be given in the order of the
    // fields passed to Apply. The fixed ChangeId is enough because each change set in these tests
    // holds one row.
    static TDeltaRow Insert(const QVariantList& values)
    {
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukInsert;
        row.NewValues = values;
        return row;
    }
    // Describes an edit of one field, with the old row kept whole. Modify(own, 1, kS2) yields old
    // values with XXDM kS1, new values with XXDM kS2 and ChangedFields {1}, which lets a test give
    // the two sides different schools.
    static TDeltaRow Modify(const QVariantList& oldValues, int field, const QVariant& value)
    {
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukModify;
        row.OldValues = oldValues;
        row.NewValues = oldValues;
        row.NewValues[field] = value;
        row.ChangedFields = {field};
        return row;
    }
    int Count(const QString& sql, const QVariantList& binds = {}) { return Db().Scalar(sql, binds).toInt(); }

    // Declared ahead of the resolver because members are destroyed in reverse order: the resolver
    // goes first, then the database it was constructed on.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<ChangeSetResolver> m_resolver;
    ProcedureRegistry m_registry;
};

} // namespace

void Rights::Fill()
{
    CreateSchema(Db(), Db().GetSchema());
    // The system log test expects this name as the unit of the kind 1 account, whose XXDM matches
    // no school row.
    Db().Exec(QStringLiteral("INSERT INTO JYJ_JBXX (SXM, JYJMC) VALUES (?, ?)"), {kCounty, QStringLiteral("示范县教育局")});
    // The third value decides county scope and the fourth is SFXXB. Only kS2 has SFXXB set to
    // kYes, and it is the one school the seeding test expects C5 to manage.
    const QList<QStringList> schools{{kS1, QStringLiteral("第一中学"), kCounty, kNo},
                                     {kS2, QStringLiteral("实验小学"), kCounty, kYes},
                                     {kOtherCountySchool, QStringLiteral("邻县中学"), QStringLiteral("470103"), kNo}};
    for (const QStringList& s : schools)
        Db().Exec(QStringLiteral("INSERT INTO XX_XX (XXDM, XXMC, JYJSXM, SFXXB) VALUES (?, ?, ?, ?)"), {s[0], s[1], s[2], s[3]});
    for (const Account& a : kAccounts)
        Db().Exec(QStringLiteral("INSERT INTO SYS_USER (USER_ID, USER_NM, USER_FULL_NM, USERLXM, XXDM, SXM) VALUES (?, ?, ?, ?, ?, ?)"),
                  {QLatin1String(a.Id), QLatin1String(a.Name), QStringLiteral("用户") + QLatin1String(a.Id),
                   QLatin1String(a.Kind), a.School, kCounty});
    // Runs before the grants and before any call or change set, since it receives the registry and
    // resolver the tests go through. Afterwards the registry answers login_open_main_node, which
    // Fill does not add itself.
    r::InstallRights(Db(), m_registry, *m_resolver);

    // Grants: administrators {20, 821}; the first school's head teachers {21} and its user {1302}
    // of its own; bureau users {711}; the second school's head teachers {22}, whose member sits in
    // a third-level group below them.
    r::EnsureBureauGroups(Db());
    // The groups have to exist before Group can find them by path further down.
    r::EnsureSchoolGroups(Db(), kS1);
    r::EnsureSchoolGroups(Db(), kS2);
    // These are held by kinds 3 and 5 without any group membership: neither A3, A3B nor C5
    // receives a function of its own here.
    r::GrantAdminFunctions(Db(), {20, 821});
    const QString headTeachers = Group(kS1, {r::group::kRights, r::group::kHeadTeachers});
    // The flag tells what the id before it names: false for a group, true for a user. U4 thus gets
    // 21 through the group and 1302 directly, which covers both ways in one account.
    r::GrantFunctions(Db(), headTeachers, false, {21});
    r::AddGroupMember(Db(), headTeachers, QStringLiteral("U4"));
    r::GrantFunctions(Db(), QStringLiteral("U4"), true, {1302});
    const QString bureauUsers = Group(kBureau, {r::group::kBureau, r::group::kBureauUsers});
    r::GrantFunctions(Db(), bureauUsers, false, {711});
    r::AddGroupMember(Db(), bureauUsers, QStringLiteral("B2"));
    const QString parent = Group(kS2, {r::group::kRights, r::group::kHeadTeachers});
    r::GrantFunctions(Db(), parent, false, {22});
    // G3 receives no grant itself and U4B joins no other group here. U4B can hold 22 only if the
    // grants of a parent group reach the members of its child groups.
    Db().Exec(QStringLiteral("INSERT INTO SYS_GROUP (GROUP_ID, GROUP_NM, PARENT_ID, XXDM) VALUES ('G3', '高一班主任', ?, ?)"),
              {parent, kS2});
    r::AddGroupMember(Db(), QStringLiteral("G3"), QStringLiteral("U4B"));
    // B2 manages both schools of the county and C5 only kS2, which gives the scope tests a
    // bureau-side account that is refused a school of its own county. B1 needs no such row to
    // reach both.
    r::GrantSchool(Db(), QStringLiteral("B2"), kS1);
    r::GrantSchool(Db(), QStringLiteral("B2"), kS2);
    r::GrantSchool(Db(), QStringLiteral("C5"), kS2);
    // The class is granted for function 21 alone. U4 also holds 1302, which the class scope test
    // uses to show a function without the class limit.
    r::GrantClass(Db(), QStringLiteral("U4"), 21, QStringLiteral("S1-B1"));

    // The second string is the required right. A comma separates alternatives, so "admin,1302"
    // admits an administrator or a holder of 1302. The empty, malformed and unknown ones are
    // registered on purpose, to be refused and then reported as invalid.
    const QList<std::pair<const char*, const char*>> procedures{
        {"open_t_grade", "1302"}, {"open_t_admin", "admin"},  {"open_t_login", "login"}, {"open_t_none", ""},
        {"open_t_bad", "13x"},    {"open_t_unknown", "99999"}, {"open_t_mixed", "admin,1302"}};
    for (const auto& p : procedures)
        m_registry.Add(QLatin1String(p.first), Echo, ParamLayout::Standard, QLatin1String(p.second));
}

// Each kind sees exactly its grants: own ∪ groups (parent groups included), plus the
// administrators' set for kinds 3 and 5, everything for kind 1; folders come with their nodes.
TEST_F(Rights, EachKindSeesTheTreeItsGrantsGive)
{
    QSet<int> all;
    for (const r::FunctionNode& n : r::FunctionCatalogue())
        all.insert(n.Id);
    // The expected sets name only the granted leaves and let WithAncestors add the folders, so
    // moving a node in the catalogue needs no change here. Equality is exact: a function too many
    // fails just like one missing.
    const QList<std::pair<QString, QSet<int>>> cases{
        {QStringLiteral("B1"), all},
        {QStringLiteral("B2"), WithAncestors({711})},
        {QStringLiteral("C5"), WithAncestors({20, 821})},
        {QStringLiteral("A3"), WithAncestors({20, 821})},
        {QStringLiteral("U4"), WithAncestors({21, 1302})},
        {QStringLiteral("U4B"), WithAncestors({22})},
        {QStringLiteral("A3B"), WithAncestors({20, 821})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        EXPECT_EQ(r::EffectiveFunctions(Db(), Session(c.first)), c.second);

        // The tree the navigator loads: the same nodes, every parent before its children.
        TClientDataSet tree;
        const SessionContext s = Session(c.first);
        // The parameters are user id, kind, application, county and 1. The first three must agree
        // with the session and the accepted application, as the test of refused identities shows.
        tree.SetData(m_registry.Call(Db(), s, QStringLiteral("login_open_main_node"),
                                     {s.UserId, s.UserKind, QStringLiteral("2"), s.SXM, 1})
                         .Data);
        QSet<int> seen;
        for (tree.First(); !tree.Eof(); tree.Next()) {
            const int parentId = tree.FieldByName(QStringLiteral("PARENT_FOLDER_ID"))->AsInteger();
            // The set holds only rows already read, so a child that came before its folder would
            // fail here. Top-level nodes have parent 0.
            EXPECT_TRUE(parentId == 0 || seen.contains(parentId)) << parentId;
            seen.insert(tree.FieldByName(QStringLiteral("CPN_ID"))->AsInteger());
        }
        EXPECT_EQ(seen, c.second);
    }
}

// A signed-in session keeps its functions between calls: a grant or its removal shows at once,
// and a token reused by another account does not carry the first one's functions.
TEST_F(Rights, ASessionsFunctionsFollowItsGrantsAtOnce)
{
    SessionContext s = Session(QStringLiteral("U4B"));
    // The token identifies the session across calls. Without it there would be no session for the
    // functions to be kept under, and the checks below would not test what they are for.
    s.SessionToken = QStringLiteral("token-1");
    // This check also comes first for a reason: it gives the session an answer without 711 to
    // keep, which the check after the grant would expose if it were still used.
    EXPECT_FALSE(r::HoldsAnyFunction(Db(), s, {711}));
    r::GrantFunctions(Db(), s.UserId, true, {711});
    EXPECT_TRUE(r::HoldsAnyFunction(Db(), s, {711}));
    // The removal is plain SQL and not a call into the rights code, so the kept functions have to
    // follow the table's data, whoever writes it.
    Db().ExecCount(QStringLiteral("DELETE FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ? AND CPN_ID = ?"), {s.UserId, 711});
    EXPECT_FALSE(r::HoldsAnyFunction(Db(), s, {711}));

    SessionContext other = Session(QStringLiteral("B2"));
    // U4B's functions now include 22 and not 711, while B2 has 711 and not 22. If the token alone
    // selected the kept functions, both expectations below would fail.
    other.SessionToken = s.SessionToken;
    EXPECT_TRUE(r::HoldsAnyFunction(Db(), other, {711}));
    EXPECT_FALSE(r::HoldsAnyFunction(Db(), other, {22}));
}

// The gate keeps what it knows of a session's account as well: a password reset to the initial
// one stops the session's next call, and changing it lets the one after through.
TEST_F(Rights, ASessionFollowsItsAccountsInitialPasswordAtOnce)
{
    SessionContext s = Session(QStringLiteral("U4"));
    // Calls go through the registry directly because the Call helper would build a new session
    // without this token each time.
    s.SessionToken = QStringLiteral("token-2");
    const auto refusal = [&] {
        // The procedure requires only "login", so no missing function can cause the refusal and
        // the initial password is the one thing that changes the result.
        return Refusal([&] { m_registry.Call(Db(), s, QStringLiteral("open_t_login"), {1, s.UserKind, s.UserId, s.SXM}); });
    };
    const auto initial = [&](const QString& flag) {
        Db().ExecCount(QStringLiteral("UPDATE SYS_USER SET SFCSMM = ? WHERE USER_ID = ?"), {flag, s.UserId});
    };
    // The first call must succeed before the flag is set; it gives the gate an account state to
    // keep, which then has to be replaced twice.
    EXPECT_EQ(refusal(), QString());
    initial(kYes);
    EXPECT_EQ(refusal(), QString::fromUtf8(r::kInitialPassword));
    initial(kNo);
    EXPECT_EQ(refusal(), QString());
}

TEST_F(Rights, MainNodeRefusesAnotherIdentityOrApplication)
{
    const SessionContext s = Session(QStringLiteral("U4"));
    const QString proc = QStringLiteral("login_open_main_node");
    // Each of the three calls changes one parameter and leaves the rest valid: another user's id,
    // kind 1 in place of 4, and application "3" in place of "2". Only a refusal is required, not a
    // particular text.
    EXPECT_FALSE(Refusal([&] { m_registry.Call(Db(), s, proc, {QStringLiteral("B1"), s.UserKind, QStringLiteral("2"), s.SXM, 1}); })
                     .isEmpty());
    EXPECT_FALSE(Refusal([&] { m_registry.Call(Db(), s, proc, {s.UserId, QStringLiteral("1"), QStringLiteral("2"), s.SXM, 1}); })
                     .isEmpty());
    EXPECT_FALSE(Refusal([&] { m_registry.Call(Db(), s, proc, {s.UserId, s.UserKind, QStringLiteral("3"), s.SXM, 1}); })
                     .isEmpty());
}

// The gate: a procedure runs only for callers its required right admits; an empty, malformed or
// unknown right admits nobody.
TEST_F(Rights, GateAdmitsByRequiredRight)
{
    const QString noRight = QString::fromUtf8(r::kNoFunctionRight);
    const QString adminOnly = QString::fromUtf8(r::kAdminOnly);
    struct Case {
        const char* User;
        const char* Proc;
        QString Refusal; // empty: admitted; "*": refused with any message
    };
    // U4 passes open_t_grade through its own 1302, whereas A3 is refused because the
    // administrators' set holds only 20 and 821. C5 shares that set but does not count as "admin".
    // For a mixed right the refusal names the missing function, not the administrator rule. B1
    // holds the whole catalogue, so its refusals come from the invalid rights themselves.
    const QList<Case> cases{
        {"U4", "open_t_grade", QString()},      {"A3", "open_t_grade", noRight},   {"B1", "open_t_grade", QString()},
        {"U4B", "open_t_grade", noRight},       {"U4", "open_t_admin", adminOnly}, {"A3", "open_t_admin", QString()},
        {"B1", "open_t_admin", QString()},      {"B2", "open_t_admin", adminOnly}, {"C5", "open_t_admin", adminOnly},
        {"U4B", "open_t_login", QString()},     {"U4", "open_t_mixed", QString()}, {"A3B", "open_t_mixed", QString()},
        {"U4B", "open_t_mixed", noRight},       {"B1", "open_t_none", "*"},        {"B1", "open_t_bad", "*"},
        {"B1", "open_t_unknown", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.User) + " " + c.Proc);
        const QString refusal = Refusal([&] { Call(QLatin1String(c.User), QLatin1String(c.Proc)); });
        // For invalid rights the wording is left open; any non-empty message passes.
        if (c.Refusal == QLatin1String("*")) {
            EXPECT_FALSE(refusal.isEmpty());
        }
        else
            EXPECT_EQ(refusal, c.Refusal);
    }
    // A call without a signed-in user is refused even for "login".
    EXPECT_FALSE(Refusal([&] { m_registry.Call(Db(), SessionContext(), QStringLiteral("open_t_login"), {1, "", "", ""}); }).isEmpty());
    // The list is compared in order: bad, none, unknown, although Fill registers none first.
    // Equality also requires that the procedures registered by InstallRights have valid rights, so
    // a typo in one of those would show up here.
    EXPECT_EQ(r::InvalidRequiredRights(m_registry),
              (QStringList{QStringLiteral("open_t_bad"), QStringLiteral("open_t_none"), QStringLiteral("open_t_unknown")}));
}

TEST_F(Rights, SchoolScopeOfEachKind)
{
    struct Case {
        const char* User;
        QString School;
        bool InScope;
    };
    // Four sources of scope are covered: the school of the account for kinds 3 and 4, the county
    // for kind 1, and the managed schools for kinds 2 and 5. An empty school code is out of scope,
    // so a forgotten code is refused like a foreign one.
    const QList<Case> cases{
        {"A3", kS1, true},   {"A3", kS2, false},   {"U4", kS1, true},  {"U4", kS2, false},
        {"B1", kS2, true},   {"B1", kOtherCountySchool, false},        {"B1", kBureau, true},
        {"B2", kS1, true},   {"B2", kOtherCountySchool, false},        {"C5", kS2, true},
        {"C5", kS1, false},  {"U4", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.User) + " " + c.School.toStdString());
        const QString refusal = Refusal([&] { r::RequireSchoolScope(Db(), Session(QLatin1String(c.User)), c.School); });
        EXPECT_EQ(refusal, c.InScope ? QString() : QString::fromUtf8(r::kOtherSchool));
    }
    // The list holds schools only. RequireSchoolScope admits B1 to kBureau in the cases above, but
    // that code does not appear here.
    EXPECT_EQ(r::SchoolScope(Db(), Session(QStringLiteral("B1"))), (QStringList{kS1, kS2}));
    EXPECT_EQ(r::SchoolScope(Db(), Session(QStringLiteral("C5"))), QStringList{kS2});
    EXPECT_EQ(r::SchoolScope(Db(), Session(QStringLiteral("U4"))), QStringList{kS1});
}

// Kind 4 is limited to its granted classes in class-managed functions only.
TEST_F(Rights, ClassScopeOfSchoolUsersInClassManagedFunctions)
{
    struct Case {
        const char* User;
        const char* Right;
        const char* Class;
        bool InScope;
    };
    // Function 21 is class-managed and 1302 is not. With "21,1302" the unlimited function is
    // enough, so S1-B2 passes; with 21 alone it is refused, and so is an empty class. A3 passes
    // for 21 without holding it, which shows that this check judges the class and leaves the
    // function to the gate.
    const QList<Case> cases{
        {"U4", "21", "S1-B1", true},      {"U4", "21", "S1-B2", false},  {"U4", "1302", "S1-B2", true},
        {"U4", "21,1302", "S1-B2", true}, {"U4", "21", "", false},       {"A3", "21", "S1-B2", true},
        {"U4", "login", "S1-B2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.User) + " " + c.Right + " " + c.Class);
        const QString refusal = Refusal([&] {
            r::RequireClassScope(Db(), Session(QLatin1String(c.User)), QLatin1String(c.Right), QLatin1String(c.Class));
        });
        EXPECT_EQ(refusal, c.InScope ? QString() : QString::fromUtf8(r::kOtherClass));
    }
    // A grade entry grant covers the pair of class and code: 001 in S1-B1 does not open 002 in the
    // same class. A3 needs no grant, not even for a class that appears nowhere else.
    r::GrantGradeEntry(Db(), QStringLiteral("U4"), QStringLiteral("S1-B1"), QStringLiteral("001"));
    const SessionContext u4 = Session(QStringLiteral("U4"));
    EXPECT_NO_THROW(r::RequireGradeEntryScope(Db(), u4, QStringLiteral("S1-B1"), QStringLiteral("001")));
    EXPECT_THROW(r::RequireGradeEntryScope(Db(), u4, QStringLiteral("S1-B1"), QStringLiteral("002")), AppError);
    EXPECT_NO_THROW(r::RequireGradeEntryScope(Db(), Session(QStringLiteral("A3")), QStringLiteral("S1-B9"), QStringLiteral("002")));
}

// Every row of a change set is checked: the function behind the table, the school of the old and
// the new values, and for kind 4 the class.
TEST_F(Rights, ChangeSetRowsAreCheckedForFunctionSchoolAndClass)
{
    // Either listed function opens the table: U4 comes in by 21 and A3 by 20 from the
    // administrators' set, while B2 holds neither. The scope columns tell the check where a row
    // keeps its school and its class.
    r::RegisterChangeSetTable(QStringLiteral("XS_RIGHTS_TEST"), QStringLiteral("20,21"),
                              r::ScopeColumns{QStringLiteral("XXDM"), QStringLiteral("BJBH")});
    // This order is shared by the stored rows, the Insert values and the indexes given to Modify,
    // where 1 is XXDM and 3 is XM.
    const QStringList fields{QStringLiteral("GUID_ID"), QStringLiteral("XXDM"), QStringLiteral("BJBH"), QStringLiteral("XM")};
    const QVariantList own{QStringLiteral("R1"), kS1, QStringLiteral("S1-B1"), QStringLiteral("甲")};
    const QVariantList other{QStringLiteral("R2"), kS2, QStringLiteral("S2-B1"), QStringLiteral("乙")};
    for (const QVariantList& row : {own, other})
        Db().Exec(QStringLiteral("INSERT INTO XS_RIGHTS_TEST (GUID_ID, XXDM, BJBH, XM) VALUES (?, ?, ?, ?)"), row);

    const QString otherSchool = QString::fromUtf8(r::kOtherSchool);
    struct Case {
        const char* Name;
        const char* User;
        QString Table;
        QStringList Fields;
        TDeltaRow Row;
        QString Refusal; // empty: applied; otherwise a part of the message
    };
    const QString table = QStringLiteral("XS_RIGHTS_TEST");
    // Each refused case fails for one reason. Editing XM in the other school's row fails on the
    // old school, moving the own row fails on the new one. B2 manages kS1, so only the function is
    // missing. Without a school column the row is refused and not taken as unscoped, even for an
    // administrator.
    const QList<Case> cases{
        {"own school and class", "U4", table, fields, Insert({"N1", kS1, "S1-B1", "丙"}), QString()},
        {"another school's code", "U4", table, fields, Insert({"N2", kS2, "S1-B1", "丙"}), otherSchool},
        {"ungranted class", "U4", table, fields, Insert({"N3", kS1, "S1-B2", "丙"}), QString::fromUtf8(r::kOtherClass)},
        {"another school's row", "U4", table, fields, Modify(other, 3, QStringLiteral("丁")), otherSchool},
        {"moved to another school", "U4", table, fields, Modify(own, 1, kS2), otherSchool},
        {"administrator, any class", "A3", table, fields, Insert({"N4", kS1, "S1-B7", "丙"}), QString()},
        {"no function", "B2", table, fields, Insert({"N5", kS1, "S1-B1", "丙"}), QString::fromUtf8(r::kNoFunctionRight)},
        {"school column left out", "A3", table, {QStringLiteral("GUID_ID"), QStringLiteral("XM")},
         Insert({"N6", "丙"}), QStringLiteral("缺少学校代码")},
        {"unregistered table", "B1", QStringLiteral("XS_UNREGISTERED"), {QStringLiteral("GUID_ID"), QStringLiteral("XXDM")},
         Insert({"N7", kS1}), QStringLiteral("不接受")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A refused row comes back in the answer with its message and does not throw, which is why
        // the Refusal helper is not used here.
        const TApplyAnswer answer = Apply(QLatin1String(c.User), c.Table, c.Fields, {c.Row});
        ASSERT_EQ(answer.Rows.size(), 1);
        EXPECT_EQ(answer.Rows[0].Applied, c.Refusal.isEmpty());
        if (!c.Refusal.isEmpty()) {
            EXPECT_TRUE(answer.Rows[0].Message.contains(c.Refusal)) << answer.Rows[0].Message.toStdString();
        }
    }
    // Only the two admitted inserts reached the table; the refused modifications left it alone.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_RIGHTS_TEST")), 4);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM XS_RIGHTS_TEST WHERE XXDM = ? AND XM = ?"), {kS2, QStringLiteral("乙")}), 1);
}

// The rights tables themselves: administrators of kind 3 grant only within their school and only
// functions they hold; the administrators' set and managed schools are the bureau's.
TEST_F(Rights, GrantTablesAreGuardedByKindTargetAndFunction)
{
    const QStringList grant{QStringLiteral("GUID_ID"), QStringLiteral("GROUP_USER_ID"), QStringLiteral("SFUSER"),
                            QStringLiteral("CPN_ID"), QStringLiteral("APP_ID")};
    const QStringList admin{QStringLiteral("GUID_ID"), QStringLiteral("CPN_ID"), QStringLiteral("APP_ID")};
    const QStringList school{QStringLiteral("GUID_ID"), QStringLiteral("GROUP_USER_ID"), QStringLiteral("SFUSER"),
                             QStringLiteral("XXDM")};
    const QString s1Teachers = Group(kS1, {r::group::kRights, r::group::kTeachers});
    struct Case {
        const char* Name;
        const char* User;
        const char* Table;
        QStringList Fields;
        QVariantList Values;
        bool Applied;
    };
    // A3 may pass on 20 and 821 because it holds them, but not 711. U4 holds 1302 and still may
    // not grant it. In the last three cases the target's kind and the school's county decide: C5
    // is accepted, U4 is refused as a school user, and B2 is refused only because of the school.
    // The cases run on one database, so applied rows stay for those that follow.
    const QList<Case> cases{
        {"own school's user", "A3", "SYS_RIGHT_FUNC", grant, {"G1", "U4", kYes, 20, "2"}, true},
        {"own school's group", "A3", "SYS_RIGHT_FUNC", grant, {"G2", s1Teachers, kNo, 821, "2"}, true},
        {"another school's user", "A3", "SYS_RIGHT_FUNC", grant, {"G3", "U4B", kYes, 20, "2"}, false},
        {"a function not held", "A3", "SYS_RIGHT_FUNC", grant, {"G4", "U4", kYes, 711, "2"}, false},
        {"a school user", "U4", "SYS_RIGHT_FUNC", grant, {"G5", "U4", kYes, 1302, "2"}, false},
        {"bureau, any school", "B1", "SYS_RIGHT_FUNC", grant, {"G6", "U4B", kYes, 711, "2"}, true},
        {"administrators' set, school", "A3", "SYS_GLYFUNC", admin, {"G7", 21, "2"}, false},
        {"administrators' set, bureau", "B1", "SYS_GLYFUNC", admin, {"G8", 21, "2"}, true},
        {"unknown function", "B1", "SYS_GLYFUNC", admin, {"G9", 424242, "2"}, false},
        {"managed school, bureau user", "B1", "SYS_RIGHT_SCHOOL", school, {"G10", "C5", kYes, kS1}, true},
        {"managed school, school user", "B1", "SYS_RIGHT_SCHOOL", school, {"G11", "U4", kYes, kS1}, false},
        {"managed school, other county", "B1", "SYS_RIGHT_SCHOOL", school, {"G12", "B2", kYes, kOtherCountySchool}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TApplyAnswer answer = Apply(QLatin1String(c.User), QLatin1String(c.Table), c.Fields, {Insert(c.Values)});
        ASSERT_EQ(answer.Rows.size(), 1);
        EXPECT_EQ(answer.Rows[0].Applied, c.Applied) << answer.Rows[0].Message.toStdString();
    }
    // Applied rows must also take effect: G6 gives U4B function 711, and G10 adds kS1 to the scope
    // of C5, which Fill limits to kS2.
    EXPECT_TRUE(r::EffectiveFunctions(Db(), Session(QStringLiteral("U4B"))).contains(711));
    EXPECT_TRUE(r::InSchoolScope(Db(), Session(QStringLiteral("C5")), kS1));

    // The group list takes only a new order, and only of groups in the caller's scope.
    const QStringList groupFields{QStringLiteral("GROUP_ID"), QStringLiteral("GROUP_NM"), QStringLiteral("GROUP_ORDER"),
                                  QStringLiteral("XXDM")};
    // Reads the stored row anew for each change, so the old values stay true after the order has
    // been set to 9. The columns come in the order of groupFields: 1 is the name, 2 the order. An
    // unknown id gives an empty row.
    const auto groupRow = [&](const QString& id) {
        const auto rows = Db().Rows(QStringLiteral("SELECT GROUP_ID, GROUP_NM, GROUP_ORDER, XXDM FROM SYS_GROUP WHERE GROUP_ID = ?"), {id});
        return rows.value(0);
    };
    const QString s2Teachers = Group(kS2, {r::group::kRights, r::group::kTeachers});
    // The same edit decides differently by group: order 9 is accepted in A3's own school and
    // refused in kS2. Renaming and inserting are refused even within the own school.
    EXPECT_TRUE(Apply(QStringLiteral("A3"), QStringLiteral("SYS_GROUP"), groupFields, {Modify(groupRow(s1Teachers), 2, 9)}).Rows[0].Applied);
    EXPECT_FALSE(Apply(QStringLiteral("A3"), QStringLiteral("SYS_GROUP"), groupFields,
                       {Modify(groupRow(s1Teachers), 1, QStringLiteral("改名"))}).Rows[0].Applied);
    EXPECT_FALSE(Apply(QStringLiteral("A3"), QStringLiteral("SYS_GROUP"), groupFields, {Modify(groupRow(s2Teachers), 2, 9)}).Rows[0].Applied);
    EXPECT_FALSE(Apply(QStringLiteral("A3"), QStringLiteral("SYS_GROUP"), groupFields,
                       {Insert({QStringLiteral("NEWG"), QStringLiteral("新组"), 1, kS1})}).Rows[0].Applied);
}

// The catalogue holds every node id of the function-form table, each parent listed before its
// children, and writing it again changes nothing.
TEST_F(Rights, CatalogueHoldsEveryFunctionNode)
{
    // Nodes beyond this list are allowed, but removing one of these ids from the catalogue fails
    // the test. The loops below add the unbroken runs 641 to 648 and 711 to 719.
    QList<int> formIds{10,   11,   12,   13,   20,   21,   22,   23,   24,   25,   26,   27,   32,   33,   35,   37,
                       38,   40,   85,   86,   201,  202,  203,  204,  601,  602,  603,  604,  610,  611,  613,  614,
                       616,  618,  619,  620,  621,  622,  623,  624,  638,  639,  649,  650,  651,  653,  821,  822,
                       845,  846,  851,  852,  880,  881,  882,  900,  902,  1299, 1301, 1302, 1304, 1411, 1412, 1413,
                       1421, 1422, 1423, 1424, 1431, 1432, 1433, 1434, 1435, 1436, 1441, 1442, 1443, 1444, 1506, 2010,
                       2020, 2030, 910000, 920000, 930000, 940000, 950001, 970000, 990001, 990002};
    for (int id = 641; id <= 648; ++id)
        formIds.append(id);
    for (int id = 711; id <= 719; ++id)
        formIds.append(id);
    QSet<int> listed;
    for (const r::FunctionNode& n : r::FunctionCatalogue()) {
        EXPECT_FALSE(n.Name.isEmpty()) << n.Id;
        // Since only earlier nodes are in the set, this proves the order in one pass. It also
        // rules out a cycle of parents, which the walk in WithAncestors needs in order to end.
        EXPECT_TRUE(n.ParentId == 0 || listed.contains(n.ParentId)) << n.Id;
        EXPECT_FALSE(listed.contains(n.Id)) << "listed twice: " << n.Id;
        listed.insert(n.Id);
    }
    for (int id : formIds)
        EXPECT_TRUE(listed.contains(id)) << id;

    r::EnsureFunctionCatalogue(Db());
    // Equal counts show that the repeated write neither adds rows nor leaves extra ones behind.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_FUNC")), r::FunctionCatalogue().size());
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT CPN_NM FROM SYS_FUNC WHERE CPN_ID = 20")).toString(), QStringLiteral("学生基本信息登记"));

    // Written again over a catalogue with two stale rows (a name, an empty explanation gone NULL):
    // those two are mended, and no other row is written.
    const int unexplained = Db().Scalar(QStringLiteral("SELECT MIN(CPN_ID) FROM SYS_FUNC WHERE EXPLAIN = ''")).toInt();
    ASSERT_GT(unexplained, 0);
    Db().Exec(QStringLiteral("UPDATE SYS_FUNC SET CPN_NM = 'x' WHERE CPN_ID = 20"));
    Db().Exec(QStringLiteral("UPDATE SYS_FUNC SET EXPLAIN = NULL WHERE CPN_ID = ?"), {unexplained});
    Db().Exec(QStringLiteral("CREATE TABLE FUNC_WRITES (CPN_ID INTEGER)"));
    // Created after the two rows are spoilt, so those updates are not recorded. SQLite fires the
    // trigger for each updated row even when the values stay the same, so rewriting an unchanged
    // row would be counted too.
    Db().Exec(QStringLiteral("CREATE TRIGGER FUNC_WRITTEN AFTER UPDATE ON SYS_FUNC BEGIN INSERT INTO FUNC_WRITES VALUES (NEW.CPN_ID); END"));
    r::EnsureFunctionCatalogue(Db());
    EXPECT_EQ(Db().Scalar(QStringLiteral("SELECT CPN_NM FROM SYS_FUNC WHERE CPN_ID = 20")).toString(), QStringLiteral("学生基本信息登记"));
    // In SQL a NULL does not equal '', so this finds the row only if the empty text has really
    // been put back.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_FUNC WHERE CPN_ID = ? AND EXPLAIN = ''"), {unexplained}), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM FUNC_WRITES")), 2);
}

// The demo seeding places each account by its kind, manages schools for kinds 2 and 5, creates
// the built-in account once, and can run again without duplicating anything.
TEST_F(Rights, SeedingPlacesAccountsAndRunsTwice)
{
    r::SeedRightsDemo(Db(), QStringLiteral("hash"));
    // Takes the row counts of the tables the seeding could add to. They are compared between the
    // first and second run, not with Fill, because the first run is expected to add rows.
    const auto counts = [&] {
        QList<int> n;
        for (const char* t : {"SYS_GROUP", "SYS_GROUP_USER", "SYS_RIGHT_FUNC", "SYS_GLYFUNC", "SYS_RIGHT_SCHOOL", "SYS_USER"})
            n.append(Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))));
        return n;
    };
    const QList<int> first = counts();
    r::SeedRightsDemo(Db(), QStringLiteral("hash"));
    EXPECT_EQ(counts(), first);

    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE USER_NM = 'system' AND USERLXM = '1'")), 1);
    // The account is stored in lower case and asked for in upper case, so the name must be
    // recognised regardless of case.
    EXPECT_TRUE(r::IsSystemAccount(QStringLiteral("SYSTEM")));
    const auto memberOf = [&](const char* user, const QString& group) {
        // Exactly one row is required, so a duplicated membership fails as well as a missing one.
        return Count(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP_USER WHERE USER_ID = ? AND GROUP_ID = ?"),
                     {QLatin1String(user), group}) == 1;
    };
    EXPECT_TRUE(memberOf("A3", Group(kS1, {r::group::kRights, r::group::kRecordAdmins})));
    EXPECT_TRUE(memberOf("U4B", Group(kS2, {r::group::kBasic, r::group::kStaff})));
    EXPECT_TRUE(memberOf("C5", Group(kBureau, {r::group::kBureau, r::group::kCentralSchools})));
    EXPECT_EQ(r::SchoolScope(Db(), Session(QStringLiteral("B2"))), (QStringList{kS1, kS2}));
    EXPECT_EQ(r::SchoolScope(Db(), Session(QStringLiteral("C5"))), QStringList{kS2}); // the primary school only
    // The seeded grants give a school user the head teachers' record functions.
    EXPECT_TRUE(r::EffectiveFunctions(Db(), Session(QStringLiteral("U4B"))).contains(20));
}

TEST_F(Rights, SystemLogNamesTheUnitOfEachEntry)
{
    r::WriteSystemLog(Db(), Session(QStringLiteral("A3")), QString::fromUtf8(r::kEventLogin), QStringLiteral("PC-01"));
    r::WriteSystemLog(Db(), Session(QStringLiteral("B1")), QString::fromUtf8(r::kEventLogout));
    // A failed sign-in has no account behind it: only the name that was typed and the peer address
    // are known.
    SessionContext failed;
    failed.LoginName = QStringLiteral("nobody");
    failed.PeerAddress = QStringLiteral("10.0.0.7");
    r::WriteSystemLog(Db(), failed, QString::fromUtf8(r::kEventLoginFailed));
    // Ordering by ID gives the entries in the order they were written, which the indexes below
    // rely on.
    const auto rows = Db().Rows(QStringLiteral("SELECT USER_NM, XXMC, EVENTSM, COMPUTER, IP FROM SYS_USER_LOG ORDER BY ID"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QVariantList{QStringLiteral("xxadmin"), QStringLiteral("第一中学"), QStringLiteral("登录"),
                                     QStringLiteral("PC-01"), QStringLiteral("10.0.0.9")}));
    // The unit of a bureau account is the name in JYJ_JBXX, where A3's entry took its name from
    // the school table.
    EXPECT_EQ(rows[1].value(1).toString(), QStringLiteral("示范县教育局"));
    EXPECT_EQ(rows[2].value(0).toString(), QStringLiteral("nobody"));
    EXPECT_EQ(rows[2].value(2).toString(), QStringLiteral("登录失败"));
    // Without a unit the column stays NULL and is not filled with an empty text.
    EXPECT_TRUE(rows[2].value(1).isNull());
}

} // namespace rights_tests
