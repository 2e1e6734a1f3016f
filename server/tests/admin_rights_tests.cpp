// The rights pages on the server: the grant rows a change set may hold, the procedures of the
// function, class, grade-entry and managed-school pages, and the index levels of the groups.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "protocol/Admin.h"
#include "protocol/GradeGrants.h"
#include "server/core/DemoData.h"
#include "server/rights/Rights.h"
#include "server/rights/GradeGrants.h"

#include <QUuid>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_rights_tests {

using namespace server;
using namespace server::test;

namespace {

namespace rf = protocol::open_sys_right_func;
namespace rc = protocol::open_sys_right_class;
namespace rg = protocol::open_sys_right_grade;
namespace rs = protocol::open_sys_right_school;

// Codes of the three demo schools. S1 is the school of the administrator used in most tests, S2 is
// the foreign school, and S3 has the classes with modules in XX_BJKC_MK.
const QString S1 = QLatin1String(demo::kSchool1);
const QString S2 = QLatin1String(demo::kSchool2);
const QString S3 = QLatin1String(demo::kSchool3);
// Passed wherever a procedure expects a school code but the bureau's own users and groups are
// meant.
const QString kBureau = QStringLiteral("999990");
const QString kApp = QStringLiteral("2");
// The values of SFUSER: kYes goes with a user's ID in GROUP_USER_ID, kNo with a group's. A wrong
// flag would make the ID be looked for among the wrong kind of holder.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
const QString kFunc = QLatin1String(rf::Proc.Name);

// For constants and literals with Chinese text, which are UTF-8 in the source. QLatin1String would
// turn each of their bytes into a character of its own, so it is kept for plain ASCII.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Fixture for the rights pages. The value builders lay out each procedure's parameters by
// position, SendRows posts grant rows as the pages do, and MainNodes shows what a login sees as a
// result. A typical test writes through one of these and reads back through another, or by SQL.
class AdminRightsTest : public ProcsTest {
protected:
    SessionContext Admin() { return Session(QLatin1String(demo::kSchool1Admin)); }
    SessionContext Bureau() { return Session(QLatin1String(demo::kBureauAdmin)); }
    // Grants are stored under USER_ID, while the demo constants are login names.
    QString UserId(const QString& login) { return Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {login}); }
    // The path runs from the top group down, for example the rights group and then the head
    // teachers' group inside it.
    QString Group(const QString& xxdm, const QStringList& path) { return rights::GroupId(Db(), xxdm, path); }

    // "open_sys_right_func": school, app, a, b.
    static QVariantList FuncValues(const QString& xxdm, const QString& a, const QString& b = QString())
    {
        // The application is always kApp. What a and b hold depends on the op: for rf::Copy, a is
        // the user who receives the grants and b the one they are taken from.
        return {xxdm, kApp, a, b};
    }
    // "open_sys_right_class": school, user, year, term, app, function.
    static QVariantList ClassValues(const QString& xxdm, const QString& user, int function = 0)
    {
        // The function stays 0 for ops that work across all functions; rc::CopyToAll passes the
        // function whose classes are to be copied.
        return {xxdm, user, U(demo::kSchoolYear), U(demo::kTerm), kApp, function};
    }
    // "open_sys_right_cj"/"_mk": school, year, term, teacher, course, class, source class, source course, user name, date.
    static QVariantList GradeValues(const QString& xxdm, const QString& teacher, const QString& course = QString(),
                                    const QString& bjbh = QString(), const QString& srcClass = QString(), const QString& srcCourse = QString())
    {
        // The class is the one written or read, the source class the one copied from, as in
        // rg::CopyToClass. The user name and date at the end are sent empty.
        return {xxdm, U(demo::kSchoolYear), U(demo::kTerm), teacher, course, bjbh, srcClass, srcCourse, QString(), QString()};
    }
    QStringList MainNodes(const QString& login)
    {
        // The node list is requested in the user's own session, so it reflects what that login is
        // served and not what an administrator would see of it.
        const SessionContext s = Session(login);
        QStringList ids;
        for (const QVariantList& r : Open(s, QStringLiteral("login_open_main_node"), {s.UserId, s.UserKind, kApp, s.SXM, 1}).Rows)
            ids << r.value(0).toString();
        return ids;
    }
    // A change set of several rows of one kind under the table's name.
    TRowOutcome SendRows(const SessionContext& s, const QString& table, TUpdateKind kind, const QList<QVariantMap>& rows)
    {
        // Uses the fixture's own resolver. The overload below takes the resolver as a parameter so
        // that a test can run the same change set against another database.
        return SendRows(Resolver(), s, table, kind, rows);
    }
    // Every row must have the same keys as the first one, since the field list is built from the
    // first alone. QVariantMap keeps its entries sorted by key, so the values of each row fall
    // into the order of the fields without being matched by name.
    static TRowOutcome SendRows(ChangeSetResolver& resolver, const SessionContext& s, const QString& table, TUpdateKind kind,
                                const QList<QVariantMap>& rows)
    {
        TDeltaPacket delta;
        // All fields are declared as text, which is why the row builders pass function numbers as
        // strings.
        for (const QString& f : rows.value(0).keys())
            delta.Fields.append(TFieldDef{f, ftString, 100});
        quint32 id = 0;
        for (const QVariantMap& values : rows) {
            TDeltaRow row;
            row.ChangeId = ++id;
            row.UpdateKind = kind;
            // An insert fills only the new side and any other kind only the old side. That suits
            // the inserts and deletes sent here; a modification would need both sides, as
            // AdminNewsTest::Retitle builds them.
            for (const QVariant& v : values)
                (kind == ukInsert ? row.NewValues : row.OldValues).append(v);
            delta.Rows.append(row);
        }
        // The refused row's outcome: the others of a refused change set only say they were not applied.
        try {
            const TApplyAnswer answer = resolver.Apply(s, table, delta, true);
            // The first row with an error code decides the result. When there is none, the first
            // row stands for the whole set.
            for (const TRowOutcome& o : answer.Rows)
                if (o.ErrorCode != 0)
                    return o;
            return answer.Rows.value(0);
        } catch (const AppError& e) {
            // A refusal thrown for the whole change set is turned into a row outcome with its
            // message, so the cases can compare both kinds of refusal in the same way.
            TRowOutcome refused;
            refused.Message = e.message();
            return refused;
        }
    }
};

// The 36-character form with hyphens and without braces.
QString Guid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// One function grant as the page would send it. The target is a user's or a group's ID, and sfuser
// has to say which; a new GUID_ID on each call keeps several rows of one set apart.
QVariantMap FunctionGrant(const QString& target, const QString& sfuser, int cpnId, const QString& app = kApp)
{
    return {{QStringLiteral("GUID_ID"), Guid()}, {QStringLiteral("GROUP_USER_ID"), target},
            {QStringLiteral("SFUSER"), sfuser}, {QStringLiteral("CPN_ID"), QString::number(cpnId)}, {QStringLiteral("APP_ID"), app}};
}

// Each case is wrong in one respect and must be refused with its own message, leaving the table's
// row count as it was. Checking the message matters: without it a case could pass because some
// other rule refused it first.
TEST_F(AdminRightsTest, RefusesGrantsOutsideTheCallersReach)
{
    const SessionContext admin = Admin();
    const QString teacher = UserId(QLatin1String(demo::kSchool1User));
    const QString otherTeacher = UserId(QLatin1String(demo::kSchool2User));
    const QString seniorTeacher = UserId(QLatin1String(demo::kSchool3User));
    const QString headTeachers = Group(S1, {U(rights::group::kRights), U(rights::group::kHeadTeachers)});
    const QString otherClass = Text(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ?"), {S2});
    // The class is taken from this year's and term's module courses of school 3, so in the module
    // case the class is acceptable and only module 999 is wrong.
    const QString seniorClass = Text(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJKC_MK WHERE XXDM = ? AND XN = ? AND XQ = ?"),
                                     {S3, U(demo::kSchoolYear), U(demo::kTerm)});
    const QString cls = QLatin1String(demo::kHeadTeacherClass);
    // A grade-entry grant names a class, a course and a module, where a class grant names a
    // function and a class. Both builders make grants to users, never to groups.
    const auto grade = [](const QString& user, const QString& bjbh, const QString& xkm, const QString& mkm) {
        return QVariantMap{{QStringLiteral("GUID_ID"), Guid()}, {QStringLiteral("GROUP_USER_ID"), user},
                           {QStringLiteral("SFUSER"), kYes}, {QStringLiteral("BJBH"), bjbh}, {QStringLiteral("XKM"), xkm},
                           {QStringLiteral("MKM"), mkm}};
    };
    const auto classGrant = [](const QString& user, int cpnId, const QString& bjbh) {
        return QVariantMap{{QStringLiteral("GUID_ID"), Guid()}, {QStringLiteral("GROUP_USER_ID"), user},
                           {QStringLiteral("SFUSER"), kYes}, {QStringLiteral("CPN_ID"), QString::number(cpnId)}, {QStringLiteral("BJBH"), bjbh}};
    };
    // In the mixed set, function 12 could be granted and 851 could not. Since the row count must
    // not move, the case also proves that a change set is stored as a whole or not at all.
    const struct {
        const char* What;
        SessionContext Caller;
        const char* Table;
        QList<QVariantMap> Rows;
        QString Message;
    } cases[] = {
        {"a function the administrators' set lacks", admin, rights::kRightFuncTable, {FunctionGrant(headTeachers, kNo, 851)}, U(rights::kNoFunctionRight)},
        {"one refused row among good ones", admin, rights::kRightFuncTable,
         {FunctionGrant(headTeachers, kNo, 12), FunctionGrant(headTeachers, kNo, 851)}, U(rights::kNoFunctionRight)},
        {"another application", admin, rights::kRightFuncTable, {FunctionGrant(headTeachers, kNo, 12, QStringLiteral("3"))},
         QStringLiteral("应用程序编号不正确")},
        {"a user of school 2", admin, rights::kRightFuncTable, {FunctionGrant(otherTeacher, kYes, 20)}, U(rights::kOtherSchool)},
        {"a class of school 2", admin, rights::kRightClassTable, {classGrant(teacher, 20, otherClass)},
         QStringLiteral("班级%1不是该用户所在学校本学期的班级").arg(otherClass)},
        {"a function without classes", admin, rights::kRightClassTable, {classGrant(teacher, 12, cls)}, QStringLiteral("功能学校信息管理不按班级管理")},
        {"a course the school lacks", admin, rights::kRightGradeTable, {grade(teacher, cls, QStringLiteral("999"), QStringLiteral("*"))},
         QStringLiteral("课程999不是该班级所在学校的课程")},
        {"a module the school lacks", Session(QLatin1String(demo::kSchool3Admin)), rights::kRightGradeTable,
         {grade(seniorTeacher, seniorClass, QStringLiteral("014"), QStringLiteral("999"))}, QStringLiteral("模块999不是该班级所在学校的模块")},
        {"the administrators' set", admin, rights::kAdminFuncTable,
         {{{QStringLiteral("GUID_ID"), NewGuid()}, {QStringLiteral("CPN_ID"), QStringLiteral("20")}, {QStringLiteral("APP_ID"), kApp}}},
         QStringLiteral("只有教育局管理员才能进行此操作")},
        {"a bureau user's managed schools", Session(QLatin1String(demo::kBureauUser)), rights::kRightSchoolTable,
         {{{QStringLiteral("GUID_ID"), NewGuid()}, {QStringLiteral("GROUP_USER_ID"), UserId(QLatin1String(demo::kBureauUser))},
           {QStringLiteral("SFUSER"), kYes}, {QStringLiteral("XXDM"), S1}}},
         U(rights::kAdminOnly)},
    };
    for (const auto& c : cases) {
        // Counted anew for each case, because the cases write to different tables.
        const int before = Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.Table)));
        const TRowOutcome outcome = SendRows(c.Caller, QLatin1String(c.Table), ukInsert, c.Rows);
        EXPECT_FALSE(outcome.Applied) << c.What;
        EXPECT_EQ(outcome.Message, c.Message) << c.What;
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.Table))), before) << c.What;
    }

    // The copy: only administrators, from a user in scope.
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    // Three different reasons: an ordinary teacher may not copy at all, an administrator may not
    // copy from a user of school 2, and he may not list what can be granted under the bureau's
    // code.
    EXPECT_EQ(Refusal(user, kFunc, Std(user, rf::Copy, FuncValues(S1, teacher, teacher))), U(rights::kNoFunctionRight));
    EXPECT_EQ(Refusal(admin, kFunc, Std(admin, rf::Copy, FuncValues(S1, teacher, otherTeacher))), U(rights::kOtherSchool));
    EXPECT_EQ(Refusal(admin, kFunc, Std(admin, rf::Grantable, FuncValues(kBureau, admin.UserId))), U(rights::kOtherSchool));
}

// The bureau's rights function serves its administrators alone: the bureau's administrator is
// neither offered it nor let grant it, to a bureau user or to the administrators' set, while the
// functions beside it go through; a grant of it stored earlier opens nothing for its holder.
TEST_F(AdminRightsTest, TheBureauRightsFunctionIsNeitherOfferedNorGranted)
{
    // When Create yields nothing, the test runs on SQLite alone.
    const auto pg = PostgresCounty::Create();
    // The pointers are borrowed from the fixture and from pg, which therefore has to live until
    // the loop over the engines ends.
    struct Engine {
        const char* Name;
        Store* Db;
        ProcedureRegistry* Registry;
        ChangeSetResolver* Resolver;
    };
    QList<Engine> engines{{"SQLite", &Db(), &Registry(), &Resolver()}};
    if (pg)
        engines.append({"PostgreSQL", &pg->Db(), &pg->Registry, pg->Resolver.get()});
    const QString rights822 = QStringLiteral("功能\"用户与权限管理(教育局)\"只供教育局管理员使用，不能授权");
    for (const Engine& e : engines) {
        SCOPED_TRACE(e.Name);
        // The session and the user ID are read from the engine's own store. The fixture's Session
        // and UserId helpers would look in the SQLite one.
        const SessionContext bureau = DemoSession(*e.Db, QLatin1String(demo::kBureauAdmin));
        const QString user = e.Db->Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kBureauUser)}).toString();
        // The registry is called directly with the engine's store, and its packed answer is
        // decoded here, since Open works on the fixture's database.
        const Answer offered = Decode(e.Registry->Call(*e.Db, bureau, kFunc, Std(bureau, rf::Grantable, FuncValues(kBureau, bureau.UserId))).Data);
        QStringList ids;
        for (int r = 0; r < offered.Count(); ++r)
            ids << offered.Value(r, QStringLiteral("CPN_ID")).toString();
        EXPECT_FALSE(ids.contains(QStringLiteral("822")));
        // The neighbouring functions must still be offered; otherwise an empty list would satisfy
        // the check for 822.
        EXPECT_TRUE(ids.contains(QStringLiteral("821")) && ids.contains(QStringLiteral("851")));

        // A row of the administrators' set names no holder, only the function and the application.
        // The copies made from it keep its GUID_ID, which causes no clash because the 851 row is
        // the only one of them that gets stored.
        const QVariantMap adminSet822{{QStringLiteral("GUID_ID"), Guid()}, {QStringLiteral("CPN_ID"), QStringLiteral("822")}, {QStringLiteral("APP_ID"), kApp}};
        QVariantMap adminSet851 = adminSet822;
        adminSet851[QStringLiteral("CPN_ID")] = QStringLiteral("851");
        const struct {
            const char* What;
            const char* Table;
            QVariantMap Row;
            QString Message; // empty: applied
        } cases[] = {
            {"822 to a bureau user", rights::kRightFuncTable, FunctionGrant(user, kYes, 822), rights822},
            {"822 to the administrators' set", rights::kAdminFuncTable, adminSet822, rights822},
            {"851 to a bureau user", rights::kRightFuncTable, FunctionGrant(user, kYes, 851), {}},
            {"851 to the administrators' set", rights::kAdminFuncTable, adminSet851, {}},
        };
        for (const auto& c : cases) {
            const TRowOutcome o = SendRows(*e.Resolver, bureau, QLatin1String(c.Table), ukInsert, {c.Row});
            // An applied row is compared as an empty string, so this one check covers both the
            // accepted and the refused cases.
            EXPECT_EQ(o.Applied ? QString() : o.Message, c.Message) << c.What;
        }
        // The refused rows must have left nothing behind, and the direct grant below starts from
        // none.
        EXPECT_EQ(e.Db->Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_FUNC WHERE CPN_ID = 822")).toInt(), 0);

        // Writes the grant straight to the store, because a change set with it has just been
        // refused. This produces the old grant whose effect on the tree is tested next.
        rights::GrantFunctions(*e.Db, user, true, {822});
        const SessionContext holder = DemoSession(*e.Db, QLatin1String(demo::kBureauUser));
        QStringList tree;
        for (const QVariantList& r : Decode(e.Registry->Call(*e.Db, holder, QStringLiteral("login_open_main_node"),
                                                             {holder.UserId, holder.UserKind, kApp, holder.SXM, 1}).Data).Rows)
            tree << r.value(0).toString();
        // 851 was granted to this user by the cases above, so its presence shows that grants do
        // reach the tree and that 822 is missing for its own sake.
        EXPECT_TRUE(tree.contains(QStringLiteral("851")));
        EXPECT_FALSE(tree.contains(QStringLiteral("822")));

        // Functions that refuse every account outside the bureau: the bureau's users still get
        // them, the administrators' set and a school's accounts do not, and an old grant of the
        // set opens nothing for a school administrator.
        const SessionContext school = DemoSession(*e.Db, QLatin1String(demo::kSchool1Admin));
        const QString teacher = e.Db->Scalar(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kSchool1User)}).toString();
        // Spelling out std::pair on the first element fixes the type of the list; the second can
        // then be a plain brace pair.
        for (const auto& [id, name] : {std::pair{11, "学校代码管理"}, {38, "网上招生审批"}}) {
            SCOPED_TRACE(id);
            const QString refused = QStringLiteral("功能\"%1\"只供教育局用户使用，不能授权").arg(QString::fromUtf8(name));
            QVariantMap adminSet = adminSet822;
            adminSet[QStringLiteral("CPN_ID")] = QString::number(id);
            // The row reuses the GUID_ID of the 822 row, and only the function differs.
            EXPECT_EQ(SendRows(*e.Resolver, bureau, QLatin1String(rights::kAdminFuncTable), ukInsert, {adminSet}).Message, refused);
            // Removes any grant of this function the user already has, so the insert that follows
            // is a new grant and not a repeated one.
            e.Db->Exec(QStringLiteral("DELETE FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ? AND CPN_ID = ?"), {user, id});
            EXPECT_TRUE(SendRows(*e.Resolver, bureau, QLatin1String(rights::kRightFuncTable), ukInsert, {FunctionGrant(user, kYes, id)}).Applied);

            // Puts the function into the administrators' set by SQL, as the change set was refused
            // a few lines above. From here on the school administrator would have it if the set
            // alone decided.
            e.Db->Exec(QStringLiteral("INSERT INTO SYS_GLYFUNC (GUID_ID, CPN_ID, APP_ID) VALUES (?, ?, ?)"), {Guid(), id, kApp});
            QStringList schoolOffered, schoolTree;
            // The list of grantable functions and the menu tree are separate procedures, so the
            // function has to be missing from each of them.
            const Answer o = Decode(e.Registry->Call(*e.Db, school, kFunc, Std(school, rf::Grantable, FuncValues(S1, school.UserId))).Data);
            for (int r = 0; r < o.Count(); ++r)
                schoolOffered << o.Value(r, QStringLiteral("CPN_ID")).toString();
            for (const QVariantList& r : Decode(e.Registry->Call(*e.Db, school, QStringLiteral("login_open_main_node"),
                                                                 {school.UserId, school.UserKind, kApp, school.SXM, 1}).Data).Rows)
                schoolTree << r.value(0).toString();
            EXPECT_FALSE(schoolOffered.contains(QString::number(id)));
            EXPECT_FALSE(schoolTree.contains(QString::number(id)));
            // The row in the administrators' set does not help here either: the school
            // administrator still cannot pass the function on to a teacher of his own school.
            EXPECT_FALSE(SendRows(*e.Resolver, school, QLatin1String(rights::kRightFuncTable), ukInsert, {FunctionGrant(teacher, kYes, id)}).Applied);
        }
    }
}

// A folder granted to a group reaches its members' trees with its ancestors, and leaves them again.
TEST_F(AdminRightsTest, AFolderGrantedToAGroupReachesItsMembers)
{
    // The grant goes to the teachers' group and is observed through one of its members, who is
    // never named in the rows.
    const SessionContext admin = Admin();
    const QString teachers = Group(S1, {U(rights::group::kRights), U(rights::group::kTeachers)});
    const QString member = QLatin1String(demo::kSchool1User);
    // The folder must be absent beforehand, or finding it later would prove nothing about the
    // grant.
    ASSERT_FALSE(MainNodes(member).contains(QStringLiteral("6")));
    // The page sends the folder with its whole subtree.
    QList<QVariantMap> rows;
    // Folder 6 and its children 201 to 204 make five rows, the number the revocation below has to
    // find again.
    for (int id : {6, 201, 202, 203, 204})
        rows << FunctionGrant(teachers, kNo, id);
    ASSERT_TRUE(SendRows(admin, QLatin1String(rights::kRightFuncTable), ukInsert, rows).Applied);
    // Node 5 is expected although no row was sent for it: it comes in as the ancestor that folder
    // 6 hangs under.
    const QStringList granted = MainNodes(member);
    for (const char* id : {"5", "6", "201", "204"})
        EXPECT_TRUE(granted.contains(QLatin1String(id))) << id;
    // Read from the group's side. 1302 is not among the rows sent, so finding it shows that the
    // new grants were added to those the group already had.
    const Answer own = Open(admin, kFunc, Std(admin, rf::Granted, FuncValues(S1, teachers)));
    QStringList ownIds;
    for (int r = 0; r < own.Count(); ++r)
        ownIds << own.Value(r, QStringLiteral("CPN_ID")).toString();
    for (const char* id : {"1302", "6", "201", "204"})
        EXPECT_TRUE(ownIds.contains(QLatin1String(id))) << id;

    // Revoking deletes the stored rows the page reads with op 13.
    const Answer stored = Open(admin, kFunc, Std(admin, rf::Rows, FuncValues(S1, teachers)));
    // A delete has to name the stored GUID_ID, not a new one, so the rows are built from what the
    // page reads back.
    QList<QVariantMap> revoked;
    for (int r = 0; r < stored.Count(); ++r) {
        const int id = stored.Value(r, QStringLiteral("CPN_ID")).toInt();
        // Only the five functions granted above are picked; the group's other grants, such as
        // 1302, stay in place.
        if (id == 6 || (id >= 201 && id <= 204))
            revoked << QVariantMap{{QStringLiteral("GUID_ID"), stored.Value(r, QStringLiteral("GUID_ID"))},
                                   {QStringLiteral("GROUP_USER_ID"), teachers}, {QStringLiteral("SFUSER"), kNo},
                                   {QStringLiteral("CPN_ID"), QString::number(id)}, {QStringLiteral("APP_ID"), kApp}};
    }
    ASSERT_EQ(revoked.size(), 5);
    ASSERT_TRUE(SendRows(admin, QLatin1String(rights::kRightFuncTable), ukDelete, revoked).Applied);
    // Both the folder and a child are checked, since each had a row of its own and a leftover
    // child could keep the branch in the tree.
    EXPECT_FALSE(MainNodes(member).contains(QStringLiteral("6")));
    EXPECT_FALSE(MainNodes(member).contains(QStringLiteral("201")));
    // Each deleted grant leaves a 'D' entry in SYS_XGRZ. The check is for at least 5, as other
    // deletions may be recorded there too.
    EXPECT_GE(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'SYS_RIGHT_FUNC' AND CZLX = 'D'")), 5);
}

// The function page's reads and the copy of one user's grants to another.
TEST_F(AdminRightsTest, FunctionPageListsAndCopies)
{
    const SessionContext admin = Admin();
    const SessionContext bureau = Bureau();
    const QString teacher = UserId(QLatin1String(demo::kSchool1User));
    const QString newcomer = UserId(QStringLiteral("js0108"));
    // The administrator is offered exactly as many functions as he effectively holds himself.
    EXPECT_EQ(Open(admin, kFunc, Std(admin, rf::Grantable, FuncValues(S1, admin.UserId))).Count(),
              int(rights::EffectiveFunctions(Db(), admin).size()));
    // Lower bounds are used here and for the copy sources, so more demo users or grants do not
    // break the test.
    const Answer viaGroups = Open(admin, kFunc, Std(admin, rf::ViaGroups, FuncValues(S1, teacher)));
    EXPECT_GE(viaGroups.Count(), 10);
    EXPECT_GE(Open(admin, kFunc, Std(admin, rf::CopySources, FuncValues(S1, QString(), newcomer))).Count(), 9);

    // xxuser's own grant (40) is copied; one the administrator does not hold would not be.
    rights::GrantFunctions(Db(), teacher, true, {822});
    // The newcomer receives and the teacher gives. The teacher holds 822 only because it was
    // granted directly one step earlier, and the administrator who makes the copy does not hold
    // it.
    Open(admin, kFunc, Std(admin, rf::Copy, FuncValues(S1, newcomer, teacher)));
    const Answer copied = Open(admin, kFunc, Std(admin, rf::Rows, FuncValues(S1, newcomer)));
    QStringList ids;
    for (int r = 0; r < copied.Count(); ++r)
        ids << copied.Value(r, QStringLiteral("CPN_ID")).toString();
    // 40 shows that the copy took place, 822 that it was filtered by what the administrator may
    // grant. Either check alone would also pass for a copy that did nothing or one that took
    // everything.
    EXPECT_TRUE(ids.contains(QStringLiteral("40")));
    EXPECT_FALSE(ids.contains(QStringLiteral("822")));

    // The set of the school administrators is the bureau's to manage: its administrator reads it,
    // and a school's administrator is refused even the reading of its rows.
    EXPECT_GT(Open(bureau, kFunc, Std(bureau, rf::AdminGranted, FuncValues(kBureau, QString()))).Count(), 50);
    EXPECT_EQ(Refusal(admin, kFunc, Std(admin, rf::AdminRows, FuncValues(S1, QString()))), QStringLiteral("只有教育局管理员才能进行此操作"));
}

// Class grants by head teacher and copied to every function; grade entry initialised and copied.
TEST_F(AdminRightsTest, ClassAndGradeEntryRights)
{
    const SessionContext admin = Admin();
    const QString cls = QLatin1String(rc::Proc.Name);
    const QString cj = QLatin1String(protocol::open_sys_right_cj::Proc.Name);
    const QString head = UserId(QStringLiteral("js0101")); // head teacher of 20191601
    const QString led = QStringLiteral("20191601");
    // The number of functions that are granted by class. The later counts are given as multiples
    // of it, so the test does not depend on how many there are.
    const int functions = Open(admin, cls, Std(admin, rc::Functions, ClassValues(S1, head))).Count();
    ASSERT_GT(functions, 5);
    // The demo grants his class already; a second class in one function, copied to all.
    Db().Exec(QStringLiteral("DELETE FROM SYS_RIGHT_CLASS WHERE GROUP_USER_ID = ?"), {head});
    // With his class grants cleared, the op must give the head teacher his own class once in every
    // one of these functions.
    Exec(admin, cls, Std(admin, rc::HeadTeacher, ClassValues(S1, head)));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_CLASS WHERE GROUP_USER_ID = ? AND BJBH = ?"), {head, led}), functions);
    // Function 20 now has two classes, 20191601 and 20191602, and the others have one. Copying it
    // to all gives two in each: with 8 functions that would be 16 rows. A total of exactly twice
    // the functions also shows that classes already present were not added again.
    rights::GrantClass(Db(), head, 20, QStringLiteral("20191602"));
    Exec(admin, cls, Std(admin, rc::CopyToAll, ClassValues(S1, head, 20)));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_CLASS WHERE GROUP_USER_ID = ?"), {head}), 2 * functions);
    // The page's own list must agree with the count taken by SQL.
    EXPECT_EQ(Open(admin, cls, Std(admin, rc::Grants, ClassValues(S1, head))).Count(), 2 * functions);

    // Grade entry: every class course of the class he leads, then copied to another class.
    const int courses = Count(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"),
                              {led, U(demo::kSchoolYear), U(demo::kTerm)});
    // With no courses the following comparisons would all be between zeros.
    ASSERT_GT(courses, 0);
    // One grant is expected for every course of the class this term, both in the user's rows and
    // in the view of a single class.
    Exec(admin, cj, Std(admin, rg::HeadTeacher, GradeValues(S1, head)));
    EXPECT_EQ(Open(admin, cj, Std(admin, rg::Rows, GradeValues(S1, head))).Count(), courses);
    EXPECT_EQ(Open(admin, cj, Std(admin, rg::CoursesOfClass, GradeValues(S1, head, QString(), led))).Count(), courses);
    // 20191602 is the class that receives the grants and 20191601 the source, so the copy has to
    // hold the same number of courses.
    Exec(admin, cj, Std(admin, rg::CopyToClass, GradeValues(S1, head, QString(), QStringLiteral("20191602"), led)));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_CJ WHERE GROUP_USER_ID = ? AND BJBH = '20191602' AND MKM = '*'"), {head}), courses);
    // A teacher of school 2 asked for under school 1 is reported as not existing, which differs
    // from the message the function page gives for a foreign user.
    EXPECT_EQ(Refusal(admin, cj, Std(admin, rg::Rows, GradeValues(S1, UserId(QLatin1String(demo::kSchool2User))))), QStringLiteral("用户不存在"));
}

// Grade-entry grants are written by the administrator or a holder of a course set-up function,
// whose pages show the same grants, never by the teacher they concern. An ordinary teacher given
// the rights function holds nothing of it: that function is the administrators'.
TEST_F(AdminRightsTest, GradeGrantsAreWrittenByTheirFunctionsNeverByTheTeacherTheyConcern)
{
    const QString cj = QLatin1String(protocol::open_sys_right_cj::Proc.Name);
    const QString mk = QLatin1String(protocol::open_sys_right_mk::Proc.Name);
    const QString led = QStringLiteral("20191601");
    // A course the class really has this term, so a refusal below can only come from who is
    // writing and for whom.
    const QString course = Text(QStringLiteral("SELECT MIN(XKM) FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"),
                                {led, U(demo::kSchoolYear), U(demo::kTerm)});
    ASSERT_FALSE(course.isEmpty());
    // Three ordinary teachers of the school: one with the course set-up function, one given the
    // rights function, and a colleague of both.
    const QString setUpId = UserId(QStringLiteral("js0101"));
    // He gets the school's rights function, which still does not make him a writer of grants.
    const QString rightsId = UserId(QStringLiteral("js0102"));
    const QString colleague = UserId(QStringLiteral("js0103"));
    // All three have the same user type, so the different outcomes come from the functions granted
    // next and not from the kind of account.
    for (const QString& id : {setUpId, rightsId, colleague})
        ASSERT_EQ(Text(QStringLiteral("SELECT USERLXM FROM SYS_USER WHERE USER_ID = ?"), {id}), QStringLiteral("4"));
    rights::GrantFunctions(Db(), setUpId, true, {1299, 1301});
    rights::GrantFunctions(Db(), rightsId, true, {rights::kSchoolRightsNode});
    const SessionContext setUp = Session(QStringLiteral("js0101"));
    const SessionContext holder = Session(QStringLiteral("js0102"));
    const QString own = U(protocol::kOwnGradeGrantRefused);
    // The class, course and module are the same in every case; only the target changes, and each
    // call has a new GUID_ID.
    const auto grant = [&](const QString& user) {
        return QVariantMap{{QStringLiteral("GUID_ID"), Guid()}, {QStringLiteral("GROUP_USER_ID"), user}, {QStringLiteral("SFUSER"), kYes},
                           {QStringLiteral("BJBH"), led},     {QStringLiteral("XKM"), course},       {QStringLiteral("MKM"), QStringLiteral("*")}};
    };
    // Counts the target's grants for this one class and course, so a stored case gives exactly 1.
    const auto granted = [&](const QString& user) {
        return Count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_CJ WHERE GROUP_USER_ID = ? AND BJBH = ? AND XKM = ?"), {user, led, course});
    };
    // Clears grants the three may already have, as the cases below expect counts of exactly 0 or
    // 1.
    Db().Exec(QStringLiteral("DELETE FROM SYS_RIGHT_CJ WHERE GROUP_USER_ID IN (?, ?, ?)"), {setUpId, rightsId, colleague});

    // Change sets of grant rows: (caller, target) -> refusal, or stored when empty.
    const struct {
        const char* What;
        SessionContext Caller;
        QString Target;
        QString Message;
    } rows[] = {
        {"course set-up grants himself", setUp, setUpId, own},
        {"rights holder grants himself", holder, rightsId, U(rights::kNoFunctionRight)},
        {"course set-up grants a colleague", setUp, rightsId, QString()},
        {"rights holder grants a colleague", holder, colleague, U(rights::kNoFunctionRight)},
        {"administrator grants the set-up teacher", Admin(), setUpId, QString()},
    };
    // The order of the cases matters. The refused attempts for setUpId and rightsId come before
    // the accepted ones for the same users; run the other way round, a refused case would find 1
    // row where it expects 0.
    for (const auto& c : rows) {
        const TRowOutcome outcome = SendRows(c.Caller, QLatin1String(rights::kRightGradeTable), ukInsert, {grant(c.Target)});
        EXPECT_EQ(outcome.Applied, c.Message.isEmpty()) << c.What;
        EXPECT_EQ(outcome.Message, c.Message) << c.What;
        EXPECT_EQ(granted(c.Target), c.Message.isEmpty() ? 1 : 0) << c.What;
    }
    // Nor may the set-up teacher delete the grant the administrator gave him.
    const QString stored = Text(QStringLiteral("SELECT GUID_ID FROM SYS_RIGHT_CJ WHERE GROUP_USER_ID = ?"), {setUpId});
    QVariantMap revoke = grant(setUpId);
    // The builder has put in a new GUID_ID; the stored one replaces it so that the delete points
    // at an existing row and is refused for its author, not for a missing row.
    revoke[QStringLiteral("GUID_ID")] = stored;
    EXPECT_EQ(SendRows(setUp, QLatin1String(rights::kRightGradeTable), ukDelete, {revoke}).Message, own);
    EXPECT_EQ(granted(setUpId), 1);

    // The pages' procedures: a colleague's grants are written from the course set-up, none of the
    // caller's own.
    EXPECT_EQ(Open(setUp, cj, Std(setUp, rg::Rows, GradeValues(S1, setUpId))).Count(), 1);
    const struct {
        const char* What;
        QString Proc;
        int Op;
        SessionContext Caller;
        QString Target;
        QString Message;
    } calls[] = {
        {"course set-up on himself", cj, rg::HeadTeacher, setUp, setUpId, own},
        {"rights holder on himself", cj, rg::HeadTeacher, holder, rightsId, U(rights::kNoFunctionRight)},
        {"rights holder on the set-up teacher", cj, rg::HeadTeacher, holder, setUpId, U(rights::kNoFunctionRight)},
    };
    for (const auto& c : calls) {
        // The whole table is counted, since a head teacher op can write rows for classes and
        // courses other than those passed in.
        const int before = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_CJ"));
        EXPECT_EQ(Refusal(c.Caller, c.Proc, Std(c.Caller, c.Op, GradeValues(S1, c.Target, course, led, led))), c.Message) << c.What;
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_CJ")), before) << c.What;
    }
    // The same op and caller that were refused above, now for a colleague, which shows that the
    // target alone made the difference.
    Exec(setUp, cj, Std(setUp, rg::HeadTeacher, GradeValues(S1, rightsId)));
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_CJ WHERE GROUP_USER_ID = ?"), {rightsId}), 0);
    // The remaining ways in: the default op for a given course and class, and the module procedure
    // mk, both used by the set-up teacher for a colleague.
    Exec(setUp, cj, Std(setUp, rg::Default, GradeValues(S1, colleague, course, led, led)));
    Exec(setUp, mk, Std(setUp, rg::HeadTeacher, GradeValues(S1, colleague)));
}

// Reads the bureau user's managed schools three ways and compares the sizes: the schools shown
// match the stored rows one to one, and the choices are at least as many. A school's administrator
// is refused the same list.
TEST_F(AdminRightsTest, ManagedSchoolsAreTheBureausOnly)
{
    const SessionContext bureau = Bureau();
    const QString schools = QLatin1String(rs::Proc.Name);
    const QString user = UserId(QLatin1String(demo::kBureauUser));
    const Answer managed = Open(bureau, schools, Std(bureau, rs::Schools, {kBureau, user}));
    EXPECT_EQ(managed.Count(), Open(bureau, schools, Std(bureau, rs::Rows, {kBureau, user})).Count());
    EXPECT_GE(Open(bureau, schools, Std(bureau, rs::Choices, {kBureau, user})).Count(), managed.Count());
    const SessionContext admin = Admin();
    EXPECT_EQ(Refusal(admin, schools, Std(admin, rs::Schools, {kBureau, user})), U(rights::kNoFunctionRight));
}

// The groups' levels of the index tree, within the caller's tree.
TEST_F(AdminRightsTest, IndexLevelsOfGroupsAndMembers)
{
    // Indexed by the number of codes already chosen: one code, the county, calls
    // pub_open_data_second, and four codes call the fifth and last. A fifth code would reach past
    // the end of the array.
    const char* const loaders[] = {"pub_open_data_first", "pub_open_data_second", "pub_open_data_third", "pub_open_data_fourth",
                                   "pub_open_data_fifth"};
    // Returns the names one level below the given codes. The parameters are positional: the kind
    // of level, the caller, the function node and the term, then one value for each code and a
    // closing empty string, so a deeper loader simply takes more of them.
    const auto level = [&](const SessionContext& s, int kind, int node, const QStringList& codes) {
        QVariantList p{kind, s.UserId, s.UserKind, s.SXM, s.XXDM, node, U(demo::kSchoolYear), U(demo::kTerm)};
        for (const QString& c : codes)
            p << c;
        p << QString();
        QStringList names;
        // The second column holds the text that is displayed.
        for (const QVariantList& r : Open(s, QLatin1String(loaders[codes.size()]), p).Rows)
            names << r.value(1).toString();
        return names;
    };
    const SessionContext admin = Admin();
    const QString county = admin.SXM;
    // The IDs of the groups serve as codes for the deeper levels, so each is looked up by its path
    // of names first.
    const QString rightsGroup = Group(S1, {U(rights::group::kRights)});
    const QString recordAdmins = Group(S1, {U(rights::group::kRights), U(rights::group::kRecordAdmins)});
    // An administrator of school 1 finds only his own school under the county.
    EXPECT_EQ(level(admin, 202, 821, {county}), QStringList{U(demo::kSchool1Name)});
    EXPECT_EQ(level(admin, 342, 821, {county, S1}), (QStringList{U("基本组"), U("办公组"), U("权限组")}));
    // Kind 344 is asked for the same place as 342 and leaves out 基本组, so the two kinds are not
    // interchangeable.
    EXPECT_EQ(level(admin, 344, 821, {county, S1}), (QStringList{U("办公组"), U("权限组")}));
    EXPECT_TRUE(level(admin, 431, 821, {county, S1, rightsGroup}).contains(U("学籍管理员组")));
    // A group without sub-groups is the last level itself: it is not repeated under itself.
    EXPECT_TRUE(level(admin, 512, 821, {county, S1, rightsGroup, recordAdmins}).isEmpty());
    // The same path with kind 513 lists the members, name and login together, where 512 lists
    // sub-groups.
    EXPECT_EQ(level(admin, 513, 821, {county, S1, rightsGroup, recordAdmins}), QStringList{U("实验小学管理员(xxadmin)")});
    // Another school's code gives an empty level and no refusal, because the level is limited to
    // the caller's own tree.
    EXPECT_TRUE(level(admin, 342, 821, {county, S2}).isEmpty());

    const SessionContext bureau = Bureau();
    const QString users = Group(kBureau, {U(rights::group::kBureau), U(rights::group::kBureauUsers)});
    // The bureau's administrator works under node 822 and gets the three kinds of groups before
    // any school code is chosen.
    EXPECT_EQ(level(bureau, 226, 822, {county}), (QStringList{U("教育局组"), U("学校组"), U("中考组")}));
    EXPECT_EQ(level(bureau, 350, 822, {county, kBureau}), (QStringList{U("教育局普通用户组"), U("中心校用户组")}));
    // Only the size is checked here, so the test does not depend on the names in the bureau users'
    // group.
    EXPECT_EQ(level(bureau, 436, 822, {county, kBureau, users}).size(), 2);
}

} // namespace

} // namespace admin_rights_tests
