// What a page lets its users do, the server lets them do, on both engines: the kindergarten's
// classes set by a central school, a child deleted by whoever keeps the register, the first course
// and sub-item a central school sets while the bureau sets its stage up, a module the bureau adds
// for a school, a refused transfer in from another county taken off the list, a school's own
// entries of the system log pruned by its administrator, a system entry mode's text and stages, an
// empty transferred candidate the bureau deletes, the rights a central school keeps for its
// schools, the school's users and rights kept from the accounts that may not use it, the record and
// photo permissions a central school holding the bureau's settings sets for its schools, and a
// telephone typed as the user writes it. Beside each, who is still refused.
#include "server/tests/procs_fixture.h"

#include "platform/dataset/AppError.h"
#include "server/core/DemoData.h"
#include "server/core/Guid.h"
#include "server/rights/Rights.h"

#include <QDate>

#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace enabled_actions_tests {

using namespace server;
using namespace server::test;

namespace {

const QString S1 = QLatin1String(demo::kSchool1);
const QString S3 = QLatin1String(demo::kSchool3);
const QString KG = QLatin1String(demo::kSchool4);
const QString kYear = QLatin1String(demo::kSchoolYear);
const QString kTerm = QString::fromUtf8(demo::kTerm);

struct Engine {
    const char* Name;
    Store* Db;
    ProcedureRegistry* Registry;
    ChangeSetResolver* Resolver;

    SessionContext As(const char* login) const { return DemoSession(*Db, QLatin1String(login)); }
    // The call's refusal; empty when it was done.
    QString Refusal(const SessionContext& s, const QString& proc, const QVariantList& params) const
    {
        try {
            Registry->Call(*Db, s, proc, params);
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    }
    Answer Open(const SessionContext& s, const QString& proc, const QVariantList& params) const
    {
        return Decode(Registry->Call(*Db, s, proc, params).Data);
    }
    // A new row of the table as a page's change set adds it: its refusal, empty when stored.
    QString Insert(const SessionContext& s, const QString& table, const QVariantMap& values) const
    {
        TDeltaPacket delta;
        TDeltaRow row;
        row.ChangeId = 1;
        row.UpdateKind = ukInsert;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            delta.Fields.append(TFieldDef{it.key(), ftString, 100});
            row.NewValues.append(it.value());
        }
        delta.Rows = {row};
        try {
            const TRowOutcome outcome = Resolver->Apply(s, table, delta, true).Rows.value(0);
            return outcome.Applied ? QString() : outcome.Message;
        } catch (const AppError& e) {
            return e.message();
        }
    }
    // One row of a change set (test::Change): its refusal, empty when applied.
    QString Send(const SessionContext& s, const QString& table, const Change& change) const
    {
        try {
            const TRowOutcome outcome = Resolver->Apply(s, table, ChangeSet({change}), true).Rows.value(0);
            return outcome.Applied ? QString() : outcome.Message;
        } catch (const AppError& e) {
            return e.message();
        }
    }
    int Count(const QString& sql, const QVariantList& binds = {}) const { return Db->Scalar(sql, binds).toInt(); }
    QString Text(const QString& sql, const QVariantList& binds = {}) const { return Db->Scalar(sql, binds).toString(); }
    void Set(const char* key, const QString& value) const
    {
        Db->Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QLatin1String(key)});
        Db->Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"), {QLatin1String(key), value});
    }
};

class EnabledActionsTest : public ProcsTest {
protected:
    std::unique_ptr<PostgresCounty> pg;

    // SQLite, and PostgreSQL where a cluster is given.
    std::vector<Engine> Engines()
    {
        pg = PostgresCounty::Create();
        std::vector<Engine> engines{{"SQLite", &Db(), &Registry(), &Resolver()}};
        if (pg)
            engines.push_back({"PostgreSQL", &pg->Db(), &pg->Registry, pg->Resolver.get()});
        return engines;
    }
};

// The page offers 增加, 删除 and 选择 to everyone but a school's ordinary user, and its panel to
// everyone.
TEST_F(EnabledActionsTest, KindergartenClassesAreSetByEveryoneButASchoolsOrdinaryUser)
{
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const auto save = [&](const SessionContext& s, const QString& name) {
            const QString bjbh =
                e.Open(s, QStringLiteral("open_ye_bj"), Std(s, 4, {KG, QString(), QStringLiteral("01"), kYear, kTerm})).Value(0, "BJBH").toString();
            return e.Refusal(s, QStringLiteral("open_ye_bj_insertedit"),
                             Std(s, 1, {KG, QStringLiteral("01"), kYear, kTerm, bjbh, name, QString(), QStringLiteral("否"), QString(), QString()}));
        };
        EXPECT_EQ(save(e.As(demo::kCentralSchoolAdmin), QStringLiteral("小班(8)班")), QString());
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM YE_BJ WHERE XXDM = ? AND BJMC = ?"), {KG, QStringLiteral("小班(8)班")}), 1);
        EXPECT_TRUE(save(e.As(demo::kKindergartenUser), QStringLiteral("小班(9)班")).contains(QStringLiteral("只有管理员才能设置班级信息")));
        // The teacher changes a class as the page lets him, its teacher staying who was picked.
        const SessionContext teacher = e.As(demo::kKindergartenUser);
        const QList<QVariantList> c = e.Db->Rows(
            QStringLiteral("SELECT BJBH, YENJM, BZRM, SFBYB FROM YE_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"), {KG, kYear, kTerm});
        ASSERT_FALSE(c.isEmpty());
        const auto edit = [&](const QString& name, const QVariant& bzrm) {
            return e.Refusal(teacher, QStringLiteral("open_ye_bj_insertedit"),
                             Std(teacher, 2, {KG, c[0][1], kYear, kTerm, c[0][0], name, bzrm, c[0][3], QStringLiteral("改名"), QString()}));
        };
        EXPECT_EQ(edit(QStringLiteral("小班(7)班"), c[0][2]), QString());
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM YE_BJ WHERE BJBH = ? AND XN = ? AND BJMC = ?"), {c[0][0], kYear, QStringLiteral("小班(7)班")}), 1);
        EXPECT_TRUE(edit(QStringLiteral("小班(7)班"), QStringLiteral("另一位老师")).contains(QStringLiteral("只有管理员才能设置班级信息")));
    }
}

// 删除 of the child register has no right of its own: whoever keeps the register deletes a child.
TEST_F(EnabledActionsTest, AChildIsDeletedByWhoeverKeepsTheRegister)
{
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const SessionContext central = e.As(demo::kCentralSchoolAdmin);
        const QString xh = e.Db->Scalar(QStringLiteral("SELECT MIN(XH) FROM YE_JBXX WHERE XXDM = ?"), {KG}).toString();
        ASSERT_FALSE(xh.isEmpty());
        EXPECT_EQ(e.Refusal(central, QStringLiteral("open_ye_jbxx"), Std(central, 11, {xh, KG, QString(), QString(), QString(), QString(), QString(), QString()})),
                  QString());
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM YE_JBXX WHERE XH = ?"), {xh}), 0);
        // Not a child of another school's register.
        const SessionContext other = e.As(demo::kSchool2Admin);
        const QString next = e.Db->Scalar(QStringLiteral("SELECT MIN(XH) FROM YE_JBXX WHERE XXDM = ?"), {KG}).toString();
        EXPECT_FALSE(e.Refusal(other, QStringLiteral("open_ye_jbxx"), Std(other, 11, {next, KG, QString(), QString(), QString(), QString(), QString(), QString()}))
                         .isEmpty());
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM YE_JBXX WHERE XH = ?"), {next}), 1);
    }
}

// While the bureau sets the primary courses up, a school's own accounts add no first course or
// sub-item to a class; the central school does, for its schools.
TEST_F(EnabledActionsTest, TheUnifiedSetupBindsASchoolsOwnAccountsNotTheCentralSchool)
{
    const QString unified = QStringLiteral("为保证成绩录入格式的一致性，教育局需要统一设置课程");
    const QString unifiedParts = QStringLiteral("为保证成绩录入格式的一致性，教育局需要统一设置课程分项");
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        e.Set("SF_KC_SAME_XX", QStringLiteral("是"));
        const QString bjbh = QStringLiteral("20241102");
        const QList<QVariantList> kind =
            e.Db->Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"), {bjbh, kYear, kTerm});
        ASSERT_EQ(kind.size(), 1);
        e.Db->Exec(QStringLiteral("DELETE FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"), {bjbh, kYear, kTerm});
        const auto course = [&](const char* xkm) {
            return QVariantMap{{"GUID_ID", NewGuid()}, {"XXDM", S1},   {"BJBH", bjbh},  {"NJM", kind[0][0]}, {"BJLXM", kind[0][1]},
                               {"XN", kYear},          {"XQ", kTerm}, {"XKM", xkm},    {"JFLXM", "01"},    {"SFJYJ", "否"}};
        };
        EXPECT_TRUE(e.Insert(e.As(demo::kSchool1Admin), QStringLiteral("XX_BJKC"), course("120")).startsWith(unified));
        EXPECT_EQ(e.Insert(e.As(demo::kCentralSchoolAdmin), QStringLiteral("XX_BJKC"), course("120")), QString());

        e.Db->Exec(QStringLiteral("DELETE FROM XX_KC_FX WHERE XXDM = ? AND NJM = ? AND BJLXM = ? AND XKM = '020' AND XN = ? AND XQ = ?"),
                   {S1, kind[0][0], kind[0][1], kYear, kTerm});
        const auto part = [&](const char* fxm) {
            return QVariantMap{{"GUID_ID", NewGuid()}, {"XXDM", S1},   {"NJM", kind[0][0]}, {"BJLXM", kind[0][1]}, {"XKM", "020"}, {"XN", kYear},
                               {"XQ", kTerm},          {"FXM", fxm},  {"FXSM", "作文"},     {"JFLXM", "01"},       {"SFJYJ", "否"}};
        };
        EXPECT_TRUE(e.Insert(e.As(demo::kSchool1Admin), QStringLiteral("XX_KC_FX"), part("1")).startsWith(unifiedParts));
        EXPECT_EQ(e.Insert(e.As(demo::kCentralSchoolAdmin), QStringLiteral("XX_KC_FX"), part("1")), QString());
    }
}

// A module added on the school's module page is the school's own, the bureau's addition too.
TEST_F(EnabledActionsTest, TheBureauAddsASchoolsOwnModule)
{
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const auto module = [&](const char* mkm, const char* sfjyj) {
            return QVariantMap{{"GUID_ID", NewGuid()}, {"XXDM", S3}, {"XKM", "030"},  {"MKM", mkm},
                               {"MKSM", "新模块"},      {"KCLXM", "5"}, {"XF", "2"}, {"SFJYJ", sfjyj}};
        };
        const SessionContext bureau = e.As(demo::kBureauAdmin);
        EXPECT_EQ(e.Insert(bureau, QStringLiteral("XX_KC_MK"), module("305", "否")), QString());
        EXPECT_EQ(e.Insert(bureau, QStringLiteral("XX_KC_MK"), module("306", "是")), QStringLiteral("全省统一设置须为'否'"));
    }
}

// The refused list shows a transfer in from another county by its receiving school here: its 删除
// takes it away.
TEST_F(EnabledActionsTest, ARefusedTransferInFromAnotherCountyIsDeletedFromTheRefusedList)
{
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const QString guid = e.Db->Scalar(QStringLiteral("SELECT MIN(GUID_ID) FROM XS_YD_SP_TMP WHERE YXXDM = ?"), {S1}).toString();
        ASSERT_FALSE(guid.isEmpty());
        e.Db->Exec(QStringLiteral("UPDATE XS_YD_SP_TMP SET YXXDM = ?, XXXDM = ?, SPLXM = '33332000' WHERE GUID_ID = ?"),
                   {QLatin1String(demo::kNeighbourSchool1), S1, guid});
        const QString id = e.Db->Scalar(QStringLiteral("SELECT ID FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).toString();
        const SessionContext central = e.As(demo::kCentralSchoolAdmin);
        const Answer refused = e.Open(central, QStringLiteral("open_xs_yd_sp_tmp"), Std(central, 15, {QString(), QString(), QString()}));
        bool listed = false;
        for (int r = 0; r < refused.Count(); ++r)
            listed = listed || refused.Value(r, "GUID_ID").toString() == guid;
        EXPECT_TRUE(listed);
        EXPECT_EQ(e.Refusal(central, QStringLiteral("open_xs_yd_sp_tmp"), Std(central, 31, {QString(), QString(), id})), QString());
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}), 0);
    }
}

// A school's administrator holds the log of his school and prunes its entries, no others.
TEST_F(EnabledActionsTest, ASchoolsAdministratorPrunesHisSchoolsLogEntries)
{
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const SessionContext admin = e.As(demo::kSchool1Admin);
        const int others = e.Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE XXDM <> ?"), {S1});
        ASSERT_GT(e.Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE XXDM = ?"), {S1}), 1);
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        EXPECT_EQ(e.Refusal(admin, QStringLiteral("open_sys_user_log"), Std(admin, 11, {QStringLiteral("是"), day, day})), QString());
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE XXDM = ?"), {S1}), 1) << "the pruning's own entry";
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE XXDM <> ?"), {S1}), others);
    }
}

// The code editor offers a system entry mode's text and stage ticks: they are the county's to
// change. Its code, its system mark and the row itself stay, as records use them.
TEST_F(EnabledActionsTest, ASystemEntryModeTakesItsTextAndStagesButKeepsItsCode)
{
    const QString refused = QStringLiteral("该条记录不能删除或修改");
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const SessionContext bureau = e.As(demo::kBureauAdmin);
        const QString table = QStringLiteral("MB_RXFS");
        ASSERT_EQ(e.Text(QStringLiteral("SELECT CANM FROM MB_RXFS WHERE RXFSM = '01'")), QStringLiteral("0"));
        QVariantMap stored{{"RXFSM", "01"}, {"RXFSSM", e.Text(QStringLiteral("SELECT RXFSSM FROM MB_RXFS WHERE RXFSM = '01'"))},
                           {"XD", "111"}, {"CANM", "0"}};
        const QVariantMap changed{{"RXFSM", "01"}, {"RXFSSM", QStringLiteral("施教区内就近")}, {"XD", "110"}, {"CANM", "0"}};
        EXPECT_EQ(e.Send(bureau, table, {ukModify, stored, {{"RXFSSM", changed["RXFSSM"]}, {"XD", "110"}}}), QString());
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM MB_RXFS WHERE RXFSM = '01' AND RXFSSM = ? AND XD = '110' AND CANM = '0'"),
                          {changed["RXFSSM"]}),
                  1);
        const struct {
            const char* What;
            TUpdateKind Kind;
            QVariantMap New;
        } cases[] = {{"its code", ukModify, {{"RXFSM", "06"}}}, {"its mark", ukModify, {{"CANM", "1"}}}, {"the row", ukDelete, {}}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.What);
            EXPECT_EQ(e.Send(bureau, table, {c.Kind, changed, c.New}), refused);
        }
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM MB_RXFS WHERE RXFSM = '01' AND CANM = '0'")), 1);
        // Another table's system row stays whole.
        const QVariantMap town{{"XZM", "997"}, {"XZSM", e.Text(QStringLiteral("SELECT XZSM FROM MB_XZ WHERE XZM = '997'"))}, {"CANM", "0"}};
        EXPECT_EQ(e.Send(bureau, QStringLiteral("MB_XZ"), {ukModify, town, {{"XZSM", QStringLiteral("改名")}}}), refused);
    }
}

// The registration's page enables the deletion of a candidate for the bureau as for the school:
// an empty number with a transfer flag goes, any other candidate stays.
TEST_F(EnabledActionsTest, TheBureauDeletesAnEmptyTransferredCandidate)
{
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const QList<QVariantList> two =
            e.Db->Rows(QStringLiteral("SELECT ID, KH, XXDM FROM HK_KS_JBXX WHERE SFKH = ? ORDER BY KH LIMIT 2"), {QStringLiteral("否")});
        ASSERT_EQ(two.size(), 2);
        e.Db->Exec(QStringLiteral("UPDATE HK_KS_JBXX SET SFKH = ?, SFZR = ? WHERE ID = ?"), {QStringLiteral("是"), QStringLiteral("是"), two[0][0]});
        const auto remove = [&](const QVariantList& row) {
            TDeltaPacket delta;
            delta.Fields = {TFieldDef{QStringLiteral("ID"), ftLargeint, 0}, TFieldDef{QStringLiteral("XXDM"), ftString, 10}};
            TDeltaRow r;
            r.ChangeId = 1;
            r.UpdateKind = ukDelete;
            r.OldValues = {row[0], row[2]};
            delta.Rows = {r};
            const TRowOutcome out = e.Resolver->Apply(e.As(demo::kBureauAdmin), QStringLiteral("HK_KS_JBXX"), delta, true).Rows.value(0);
            return out.Applied ? QString() : out.Message;
        };
        EXPECT_EQ(remove(two[0]), QString());
        EXPECT_EQ(remove(two[1]), QStringLiteral("只能删除空号且有转入或转出标志的考生信息"));
        EXPECT_EQ(e.Count(QStringLiteral("SELECT COUNT(*) FROM HK_KS_JBXX WHERE ID IN (?, ?)"), {two[0][0], two[1][0]}), 1);
    }
}

// A central school holds the school rights function as the administrators' functions give it: it
// reads and writes the users' function and class rights of the schools it manages, no others.
TEST_F(EnabledActionsTest, ACentralSchoolKeepsTheRightsOfTheSchoolsItManages)
{
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const SessionContext central = e.As(demo::kCentralSchoolAdmin);
        const QString teacher = e.Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kSchool1User)});
        const QString other = e.Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kSchool2User)});
        const auto classValues = [&](const QString& xxdm, const QString& user) {
            return QVariantList{xxdm, user, kYear, kTerm, QStringLiteral("2"), 0};
        };
        EXPECT_GT(e.Open(central, QStringLiteral("open_sys_right_class"), Std(central, 1, classValues(S1, teacher))).Count(), 0);
        EXPECT_EQ(e.Refusal(central, QStringLiteral("open_sys_right_class"), Std(central, 1, classValues(QLatin1String(demo::kSchool2), other))),
                  QString::fromUtf8(rights::kOtherSchool));
        const auto grant = [&](const QString& user, const QString& function, const QString& bjbh = QString()) {
            QVariantMap row{{"GUID_ID", NewGuid()}, {"GROUP_USER_ID", user}, {"SFUSER", QStringLiteral("是")}, {"CPN_ID", function}};
            if (bjbh.isEmpty())
                row.insert(QStringLiteral("APP_ID"), QStringLiteral("2"));
            else
                row.insert(QStringLiteral("BJBH"), bjbh);
            return Change{ukInsert, {}, row};
        };
        EXPECT_EQ(e.Send(central, QStringLiteral("SYS_RIGHT_FUNC"), grant(teacher, QStringLiteral("22"))), QString());
        EXPECT_EQ(e.Send(central, QStringLiteral("SYS_RIGHT_CLASS"), grant(teacher, QStringLiteral("20"), QStringLiteral("20241102"))),
                  QString());
        EXPECT_EQ(e.Send(central, QStringLiteral("SYS_RIGHT_FUNC"), grant(other, QStringLiteral("22"))), QString::fromUtf8(rights::kOtherSchool));
        // A school's ordinary user keeps no rights, whatever function he is given.
        const SessionContext user = e.As(demo::kSchool1User);
        EXPECT_FALSE(e.Send(user, QStringLiteral("SYS_RIGHT_FUNC"), grant(teacher, QStringLiteral("22"))).isEmpty());
    }
}

// The school's users and rights serve its administrators and the central schools: a school's
// ordinary user or a bureau user is not granted it, by a row or by a copy of another's grants, and a
// grant of it made earlier opens nothing for him. The administrators' group and a central school
// take it beside.
TEST_F(EnabledActionsTest, TheRightsAndSettingsFunctionsGoOnlyToTheKindsTheyServe)
{
    const QString refused = QStringLiteral("功能\"用户与权限管理(学校)\"只供学校管理员和中心校用户使用，不能授权给该用户");
    const QString schoolSettings = QStringLiteral("功能\"系统设置(学校)\"只供教育局用户、学校管理员和中心校用户使用，不能授权给该用户");
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const auto id = [&](const char* login) {
            return e.Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(login)});
        };
        const auto grant = [](const QString& target, const char* sfuser, int function) {
            return Change{ukInsert,
                          {},
                          {{"GUID_ID", NewGuid()}, {"GROUP_USER_ID", target}, {"SFUSER", QString::fromUtf8(sfuser)},
                           {"CPN_ID", QString::number(function)}, {"APP_ID", QStringLiteral("2")}}};
        };
        const SessionContext bureau = e.As(demo::kBureauAdmin), admin = e.As(demo::kSchool1Admin);
        const QString teacher = id(demo::kSchool1User), bureauUser = id(demo::kBureauUser), adminId = id(demo::kSchool1Admin);
        const QString admins = e.Text(QStringLiteral("SELECT GROUP_ID FROM SYS_GROUP WHERE XXDM = ? AND GROUP_NM = '学籍管理员组'"), {S1});
        const struct {
            const char* What;
            SessionContext Who;
            Change Row;
            QString Refusal; // empty: stored
        } cases[] = {
            {"821 to a school's ordinary user", admin, grant(teacher, "是", 821), refused},
            {"another function to him", admin, grant(teacher, "是", 12), {}},
            {"821 to the administrators' group", admin, grant(admins, "否", 821), {}},
            {"821 to a bureau user", bureau, grant(bureauUser, "是", 821), refused},
            {"821 to a central school", bureau, grant(id(demo::kCentralSchoolAdmin), "是", 821), {}},
            // The school's settings set what its ordinary users may do.
            {"852 to a school's ordinary user", admin, grant(teacher, "是", 852), schoolSettings},
            {"852 to the administrators' group", admin, grant(admins, "否", 852), {}},
        };
        for (const auto& c : cases)
            EXPECT_EQ(e.Send(c.Who, QStringLiteral("SYS_RIGHT_FUNC"), c.Row), c.Refusal) << c.What;

        // The copy of an administrator's own grants leaves it out and brings the rest.
        rights::GrantFunctions(*e.Db, adminId, true, {821, 13});
        EXPECT_EQ(e.Refusal(admin, QStringLiteral("open_sys_right_func"), Std(admin, 32, {S1, QStringLiteral("2"), teacher, adminId})), QString());
        const QString own = QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_FUNC WHERE GROUP_USER_ID = ? AND SFUSER = '是' AND CPN_ID = ?");
        EXPECT_EQ(e.Count(own, {teacher, 13}), 1);
        EXPECT_EQ(e.Count(own, {teacher, 821}), 0);

        // Grants stored before: his tree and his rights leave it out, an administrator's keep it.
        rights::GrantFunctions(*e.Db, teacher, true, {821, 852});
        rights::GrantFunctions(*e.Db, bureauUser, true, {821});
        EXPECT_FALSE(rights::EffectiveFunctions(*e.Db, e.As(demo::kSchool1User)).contains(852));
        for (const char* login : {demo::kSchool1User, demo::kBureauUser}) {
            const SessionContext holder = e.As(login);
            EXPECT_FALSE(rights::EffectiveFunctions(*e.Db, holder).contains(821)) << login;
            QStringList tree;
            for (const QVariantList& r :
                 e.Open(holder, QStringLiteral("login_open_main_node"), {holder.UserId, holder.UserKind, QStringLiteral("2"), holder.SXM, 1}).Rows)
                tree << r.value(0).toString();
            EXPECT_FALSE(tree.contains(QStringLiteral("821"))) << login;
        }
        EXPECT_TRUE(rights::EffectiveFunctions(*e.Db, e.As(demo::kSchool1Admin)).contains(821));
    }
}

// "所属用户组的权限" lists what a user receives through his groups: the school's users and rights
// granted to the staff group reaches its administrator, not its ordinary user, whose list keeps
// the group's other functions and drops the folders the rights function alone filled.
TEST_F(EnabledActionsTest, AUsersGroupRightsListWhatHisKindReceives)
{
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const auto id = [&](const char* login) {
            return e.Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(login)});
        };
        const QString staff = e.Text(QStringLiteral("SELECT GROUP_ID FROM SYS_GROUP WHERE XXDM = ? AND GROUP_NM = ?"),
                                     {S1, QString::fromUtf8(rights::group::kStaff)});
        ASSERT_FALSE(staff.isEmpty());
        rights::GrantFunctions(*e.Db, staff, false, {821, 86});
        const SessionContext admin = e.As(demo::kSchool1Admin);
        const auto viaGroups = [&](const char* login) {
            QSet<int> ids;
            for (const QVariantList& r : e.Open(admin, QStringLiteral("open_sys_right_func"), Std(admin, 12, {S1, QStringLiteral("2"), id(login), QString()})).Rows)
                ids << r.value(0).toInt();
            return ids;
        };
        const QSet<int> teacher = viaGroups(demo::kSchool1User);
        EXPECT_TRUE(teacher.contains(86));
        EXPECT_TRUE(teacher.contains(80));
        EXPECT_FALSE(teacher.contains(821));
        EXPECT_FALSE(teacher.contains(820)) << "a folder with nothing of his below it";
        const QSet<int> administrator = viaGroups(demo::kSchool1Admin);
        EXPECT_TRUE(administrator.contains(821));
        EXPECT_TRUE(administrator.contains(820));
    }
}

// A central school granted the bureau's settings sets, for the schools it manages, the
// administrators' record and photo permissions on the bureau's page and copies them to its own
// schools, and its schools' users' on the school's page; another school's stay out of its reach.
// The county's evaluation items it reads and leaves to the bureau. Without the bureau's settings
// it sets no administrators' permission.
TEST_F(EnabledActionsTest, ACentralSchoolHoldingTheSettingsSetsItsSchoolsPermissions)
{
    const QString perms = QStringLiteral("open_xs_jbxx_config_addedit");
    const QString noRight = QStringLiteral("只有教育局用户、学校管理员和中心校用户才能设置学生信息修改权限");
    const QString s2 = QLatin1String(demo::kSchool2), s5 = QLatin1String(demo::kSchool5);
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const QString centralId =
            e.Text(QStringLiteral("SELECT USER_ID FROM SYS_USER WHERE USER_NM = ?"), {QLatin1String(demo::kCentralSchoolAdmin)});
        const auto addDelete = [&](const SessionContext& s, const QString& xxdm, const char* add, const char* del, const char* page) {
            return e.Refusal(s, perms, Std(s, 21, {xxdm, QStringLiteral("11"), QString::fromUtf8(add), QString::fromUtf8(del), QLatin1String(page)}));
        };
        EXPECT_EQ(addDelete(e.As(demo::kCentralSchoolAdmin), S1, "否", "是", "1"), noRight);

        rights::GrantFunctions(*e.Db, centralId, true, {851});
        const SessionContext central = e.As(demo::kCentralSchoolAdmin);
        const QString grade = QStringLiteral("SELECT SCHOOL_ADM_ADD || SCHOOL_ADM_DEL || SCHOOL_USER_ADD || SCHOOL_USER_DEL "
                                             "FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = '11'");
        EXPECT_EQ(addDelete(central, S1, "否", "是", "1"), QString());
        EXPECT_EQ(addDelete(central, S1, "是", "否", "0"), QString());
        EXPECT_EQ(e.Text(grade, {S1}), QStringLiteral("0110"));
        EXPECT_EQ(addDelete(central, s2, "否", "是", "1"), QString::fromUtf8(rights::kOtherSchool));
        EXPECT_EQ(e.Refusal(central, perms, Std(central, 11, {S1, QStringLiteral("11"), QString(), QString(), QStringLiteral("1")})), QString());
        EXPECT_TRUE(e.Text(grade, {s5}).startsWith(QStringLiteral("01")));

        // The field rows: the bureau's page's column, then the school's page's.
        e.Open(central, perms, Std(central, 2, {S1, QStringLiteral("11"), QString(), QString(), QStringLiteral("1")}));
        const QList<QVariantList> field =
            e.Db->Rows(QStringLiteral("SELECT GUID_ID, XXDM, NJM, FIELD, SCHOOL_ADM, SCHOOL_USER FROM XS_JBXX_CONFIG_EDIT WHERE XXDM = ? AND NJM = '11' "
                                      "ORDER BY FIELD"),
                       {S1});
        ASSERT_FALSE(field.isEmpty());
        const QVariantMap old{{"GUID_ID", field[0][0]}, {"XXDM", field[0][1]}, {"NJM", field[0][2]},
                              {"FIELD", field[0][3]}, {"SCHOOL_ADM", field[0][4]}, {"SCHOOL_USER", field[0][5]}};
        const auto flip = [](const QVariant& v) { return v.toString() == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0"); };
        EXPECT_EQ(e.Send(central, QStringLiteral("XS_JBXX_CONFIG_EDIT"), {ukModify, old, {{"SCHOOL_ADM", flip(field[0][4])}}}), QString());
        QVariantMap after = old;
        after[QStringLiteral("SCHOOL_ADM")] = flip(field[0][4]);
        EXPECT_EQ(e.Send(central, QStringLiteral("XS_JBXX_CONFIG_EDIT"), {ukModify, after, {{"SCHOOL_USER", flip(field[0][5])}}}), QString());
        EXPECT_EQ(e.Text(QStringLiteral("SELECT SCHOOL_ADM || SCHOOL_USER FROM XS_JBXX_CONFIG_EDIT WHERE GUID_ID = ?"), {field[0][0]}),
                  flip(field[0][4]) + flip(field[0][5]));

        // A pupil's first photo row from the bureau's page.
        const QString pupil = e.Text(QStringLiteral("SELECT MIN(s.XH) FROM XS_JBXX s WHERE s.XXDM = ? AND s.XSZT = '01' AND NOT EXISTS "
                                                    "(SELECT 1 FROM XS_JBXX_CONFIG_ZP z WHERE z.XH = s.XH)"),
                                     {S1});
        ASSERT_FALSE(pupil.isEmpty());
        EXPECT_EQ(e.Insert(central, QStringLiteral("XS_JBXX_CONFIG_ZP"),
                           {{"GUID_ID", NewGuid()}, {"XH", pupil}, {"SCHOOL_ADM", "0"}, {"SCHOOL_USER", ""}, {"BS", "1"}, {"ISSEND", "1"}}),
                  QString());
        EXPECT_EQ(e.Text(QStringLiteral("SELECT SCHOOL_ADM FROM XS_JBXX_CONFIG_ZP WHERE XH = ?"), {pupil}), QStringLiteral("0"));

        // The county's items: read, not changed.
        const QString items = QStringLiteral("open_xs_sz_item");
        EXPECT_GT(e.Open(central, items, Std(central, 1, {QStringLiteral("11"), QStringLiteral("11")})).Count(), 0);
        const QString bureauOnly = QStringLiteral("只有教育局用户才能进行此操作");
        EXPECT_EQ(e.Refusal(central, items, Std(central, 11, {QStringLiteral("11"), QStringLiteral("12")})), bureauOnly);
        EXPECT_EQ(e.Insert(central, QStringLiteral("XS_SZ_ITEM"),
                           {{"GUID_ID", NewGuid()}, {"ID", "99"}, {"NJM", "11"}, {"PJNR", QStringLiteral("新项目")}, {"PJFLM", "1"}, {"JFLXM", "02"}}),
                  bureauOnly);
    }
}

// The telephones of the batch sheet are free text of one line: its change set stores a number with
// its blank and extension as typed, and still refuses a second line.
TEST_F(EnabledActionsTest, TheBatchSheetStoresATelephoneAsTyped)
{
    for (const Engine& e : Engines()) {
        SCOPED_TRACE(e.Name);
        const SessionContext admin = e.As(demo::kSchool1Admin);
        const QList<QVariantList> s =
            e.Db->Rows(QStringLiteral("SELECT XH, XXDM, BJBH, JTDH, JHRSJ FROM XS_JBXX WHERE BJBH = ? ORDER BY XH LIMIT 1"),
                       {QLatin1String(demo::kHeadTeacherClass)});
        ASSERT_EQ(s.size(), 1);
        const QVariantMap old{{"XH", s[0][0]}, {"XXDM", s[0][1]}, {"BJBH", s[0][2]}, {"JTDH", s[0][3]}, {"JHRSJ", s[0][4]}};
        const QString phone = QStringLiteral("0571-8888 6666转12");
        EXPECT_EQ(e.Send(admin, QStringLiteral("XS_JBXX"), {ukModify, old, {{"JTDH", phone}, {"JHRSJ", QStringLiteral("13900001234（父）")}}}),
                  QString());
        EXPECT_EQ(e.Text(QStringLiteral("SELECT JTDH FROM XS_JBXX WHERE XH = ?"), {s[0][0]}), phone);
        QVariantMap now = old;
        now[QStringLiteral("JTDH")] = phone;
        now[QStringLiteral("JHRSJ")] = QStringLiteral("13900001234（父）");
        EXPECT_FALSE(e.Send(admin, QStringLiteral("XS_JBXX"), {ukModify, now, {{"JTDH", QStringLiteral("0571-1\n0571-2")}}}).isEmpty());
    }
}

} // namespace

} // namespace enabled_actions_tests
