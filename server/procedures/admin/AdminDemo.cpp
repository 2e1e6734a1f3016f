// The administration's demo rows: the user kinds' code table; per school the teachers' records
// with an account each (two of them disabled), the office's sub-groups with members, the head
// teachers' class grants and grade-entry grants by course and by module; the web accounts of two
// classes' students and one class's parents; the bureau's second user and its exam schools' group.
#include "server/procedures/admin/Admin.h"

#include "protocol/Terms.h"
#include "server/procedures/admin/AdminConfig.h"

#include "server/procedures/ProcSupport.h"

#include "protocol/UserKind.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"


namespace server::procs {

namespace {

namespace g = rights::group;

const QString kEnteredBy = QStringLiteral("系统");
constexpr int kTeachersPerSchool = 8;

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

void Insert(Store& db, const QString& table, const QVariantMap& row)
{
    QStringList columns, marks;
    QVariantList binds;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        binds << it.value();
    }
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(u','), marks.join(u',')), binds);
}

QString SubGroup(Store& db, const QString& xxdm, const QString& parentId, const QString& name, int order)
{
    const QString id = DemoGuid(QStringLiteral("GROUP:%1:%2").arg(xxdm, name));
    Insert(db, QLatin1String(rights::kGroupTable),
           {{QStringLiteral("GROUP_ID"), id}, {QStringLiteral("GROUP_NM"), name}, {QStringLiteral("PARENT_ID"), parentId},
            {QStringLiteral("GROUP_ORDER"), order}, {QStringLiteral("XXDM"), xxdm}, {QStringLiteral("CANDEL"), QStringLiteral("1")},
            {QStringLiteral("LRR"), kEnteredBy}, {QStringLiteral("LRRQ"), Today(db)}});
    return id;
}

QString Account(Store& db, const QString& xxdm, const QString& sxm, const QString& login, const QString& fullName,
                const QString& kind, const QVariantMap& more = {})
{
    const QString id = DemoGuid(QStringLiteral("USER:") + login);
    QVariantMap row{{QStringLiteral("USER_ID"), id},      {QStringLiteral("USER_NM"), login},
                    {QStringLiteral("USER_FULL_NM"), fullName}, {QStringLiteral("USERLXM"), kind},
                    {QStringLiteral("XXDM"), xxdm},       {QStringLiteral("SXM"), sxm},
                    {QStringLiteral("SFUSE"), Yes()},     {QStringLiteral("USER_PWD_HASH"), QString()},
                    {QStringLiteral("LRR"), kEnteredBy},  {QStringLiteral("LRRQ"), Today(db)}};
    row.insert(more);
    Insert(db, QLatin1String(core::kUserTable), row);
    return id;
}

// A grade-entry grant with a key of its own, the same on every generation.
void GradeGrant(Store& db, const QString& user, const QString& bjbh, const QString& xkm, const QString& mkm)
{
    Insert(db, QLatin1String(rights::kRightGradeTable),
           {{QStringLiteral("GUID_ID"), DemoGuid(QStringLiteral("CJ:%1:%2:%3:%4").arg(user, bjbh, xkm, mkm))},
            {QStringLiteral("GROUP_USER_ID"), user}, {QStringLiteral("SFUSER"), Yes()}, {QStringLiteral("BJBH"), bjbh},
            {QStringLiteral("XKM"), xkm}, {QStringLiteral("MKM"), mkm}, {QStringLiteral("BS"), QStringLiteral("1")},
            {QStringLiteral("ISSEND"), QStringLiteral("1")}, {QStringLiteral("LRR"), kEnteredBy}, {QStringLiteral("LRRQ"), Today(db)}});
}

// The teachers of a school, each with an account in 教职工组: the first the head teachers of the
// term's first classes (their names are the classes' BZRM), in 班主任组 and granted those classes
// in every class-managed function.
void SeedSchoolStaff(Store& db, const QString& xxdm, const QString& sxm, const QString& xn, const QString& xq)
{
    const QString staff = rights::GroupId(db, xxdm, {U(g::kBasic), U(g::kStaff)});
    if (staff.isEmpty())
        return;
    const QString office = rights::GroupId(db, xxdm, {U(g::kOffice)});
    const QString academic = SubGroup(db, xxdm, office, QStringLiteral("教务处"), 1);
    const QString moral = SubGroup(db, xxdm, office, QStringLiteral("政教处"), 2);
    const QList<QVariantList> classes =
        db.Rows(QStringLiteral("SELECT BJBH, BZRM, NJM FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"), {xxdm, xn, xq});
    const QList<QVariantList> subjects = db.Rows(QStringLiteral("SELECT XKM FROM MB_XK WHERE XXDM = ? ORDER BY XKM"), {xxdm});
    const QString suffix = xxdm.right(2);
    for (int i = 0; i < kTeachersPerSchool; ++i) {
        const bool leads = i < classes.size();
        const QString name = leads ? TextOf(classes[i][1]) : QStringLiteral("教师%1").arg(i + 1);
        const QString jsbh = QStringLiteral("JS%1%2").arg(suffix).arg(i + 1, 2, 10, QLatin1Char('0'));
        Insert(db, QLatin1String(admin::kTeachers),
               {{QStringLiteral("XXDM"), xxdm}, {QStringLiteral("JSBH"), jsbh}, {QStringLiteral("XNBH"), QString::number(i + 1)},
                {QStringLiteral("XM"), name}, {QStringLiteral("XBM"), i % 2 ? QStringLiteral("1") : QStringLiteral("0")},
                {QStringLiteral("LRR"), kEnteredBy}, {QStringLiteral("LRRQ"), Today(db)}});
        const QString user = Account(
            db, xxdm, sxm, QStringLiteral("js%1%2").arg(suffix).arg(i + 1, 2, 10, QLatin1Char('0')), name,
            protocol::TextOf(protocol::UserKind::SchoolUser),
            {{QStringLiteral("JSBH"), jsbh},
             {QStringLiteral("XKM"), subjects.isEmpty() ? QVariant() : subjects[i % subjects.size()][0]},
             {QStringLiteral("NJM"), leads ? classes[i][2] : QVariant()},
             {QStringLiteral("SFUSE"), i >= kTeachersPerSchool - 2 ? No() : Yes()}});
        rights::AddGroupMember(db, staff, user);
        if (i < 2)
            rights::AddGroupMember(db, academic, user);
        else if (i < 4)
            rights::AddGroupMember(db, moral, user);
        if (leads) {
            rights::AddGroupMember(db, rights::GroupId(db, xxdm, {U(g::kRights), U(g::kHeadTeachers)}), user);
            for (const rights::FunctionNode& node : rights::FunctionCatalogue()) {
                if (node.ClassManaged)
                    rights::GrantClass(db, user, node.Id, TextOf(classes[i][0]));
            }
        }
        // Grade entry: the primary school's first five teachers by course, the senior school's
        // first three by module.
        if (xxdm == QLatin1String(demo::kSchool1) && i < 5 && leads) {
            for (const QVariantList& c : db.Rows(QStringLiteral("SELECT XKM FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? ORDER BY XKM"),
                                                 {classes[i][0], xn, xq})
                                             .mid(0, 2))
                GradeGrant(db, user, TextOf(classes[i][0]), TextOf(c[0]), QStringLiteral("*"));
        }
        if (xxdm == QLatin1String(demo::kSchool3) && i < 3 && leads) {
            for (const QVariantList& m : db.Rows(QStringLiteral("SELECT XKM, MKM FROM XX_BJKC_MK WHERE BJBH = ? AND XN = ? AND XQ = ? "
                                                                "ORDER BY XKM, MKM"),
                                                 {classes[i][0], xn, xq})
                                             .mid(0, 2))
                GradeGrant(db, user, TextOf(classes[i][0]), TextOf(m[0]), TextOf(m[1]));
        }
    }
}

// Web accounts named by the identity-card number, without a password yet (no hash: nobody signs
// in with them until the school sets one); hashing one per account would make every generation of
// the county slow.
void SeedWebAccounts(Store& db, const char* table, const QString& bjbh, bool parents)
{
    const QList<QVariantList> students =
        db.Rows(QStringLiteral("SELECT XH, XM, SFZ, XXDM FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' AND SFZ <> '' ORDER BY BNBH"), {bjbh});
    for (const QVariantList& s : students) {
        Insert(db, QLatin1String(table),
               {{QStringLiteral("USER_ID"), DemoGuid(QStringLiteral("%1:%2").arg(QLatin1String(table), TextOf(s[0])))},
                {QStringLiteral("XXDM"), s[3]}, {QStringLiteral("BJBH"), bjbh}, {QStringLiteral("XH"), s[0]},
                {QStringLiteral("USER_NM"), s[2]},
                {QStringLiteral("USER_FULL_NM"), parents ? TextOf(s[1]) + QStringLiteral("家长") : TextOf(s[1])},
                {QStringLiteral("USER_PWD_HASH"), QString()}, {QStringLiteral("SFUSE"), Yes()},
                {QStringLiteral("LRR"), kEnteredBy}, {QStringLiteral("LRRQ"), Today(db)}});
    }
}

// The term before the current one as the rollover left it: each school's per-term tables, written
// by the rollover's own backup of the rows the county holds of that term. The county was seeded in
// the current term only, so it holds no grade rows of that term: the school had the grades it has
// now, and without them the term's roster offers nothing to print.
void SeedPreviousTerm(Store& db, const QString& xn, const QString& xq)
{
    const auto [lastXn, lastXq] = protocol::PreviousTerm(xn, xq);
    const QString grades = protocol::TermTableName(QStringLiteral("XX_NJ"), lastXn, lastXq);
    for (const QVariantList& s : db.Rows(QStringLiteral("SELECT XXDM FROM %1 ORDER BY XXDM").arg(QLatin1String(core::kSchoolTable)))) {
        const QString xxdm = TextOf(s[0]);
        for (const QString& table : admin::RolloverBackupTables())
            admin::BackUpTermRows(db, table, xxdm, lastXn, lastXq);
        if (!db.TableExists(grades) || !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XXDM = ?").arg(grades), {xxdm}).isNull())
            continue;
        const TableDef* def = db.GetSchema().Table(QStringLiteral("XX_NJ"));
        QStringList columns;
        for (const ColumnDef& c : def->Columns)
            columns << c.Name;
        for (const QVariantList& g : db.Rows(QStringLiteral("SELECT %1 FROM XX_NJ WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY NJM")
                                                 .arg(columns.join(QStringLiteral(", "))),
                                             {xxdm, xn, xq})) {
            QVariantMap row;
            for (int i = 0; i < columns.size(); ++i)
                row.insert(columns[i], g.value(i));
            row.insert(QStringLiteral("GUID_ID"), DemoGuid(QStringLiteral("NJ:%1:%2%3:%4").arg(xxdm, lastXn, lastXq, TextOf(row.value(QStringLiteral("NJM"))))));
            row.insert(QStringLiteral("XN"), lastXn);
            row.insert(QStringLiteral("XQ"), lastXq);
            Insert(db, grades, row);
        }
    }
}

} // namespace

void SeedAdminDemo(Store& db)
{
    AddDemoCodes(db, QStringLiteral("USERLX"), QStringLiteral("用户类型"),
                 {{"1", "教育局管理员", "JYJGLY"}, {"2", "教育局普通用户", "JYJPTY"}, {"3", "学籍管理员", "XJGLY"},
                  {"4", "学校普通用户", "XXPTYH"}, {"5", "中心校用户", "ZXXYH"}});
    admin::SeedConfigDemo(db);
    admin::SeedCodeEditorDemo(db);
    if (!db.GetSchema().Table(QLatin1String(rights::kGroupTable)))
        return;
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString xq = Setting(db, QLatin1String(core::kCfgTerm));
    for (const QVariantList& s : db.Rows(QStringLiteral("SELECT XXDM, JYJSXM FROM %1 ORDER BY XXDM").arg(QLatin1String(core::kSchoolTable))))
        SeedSchoolStaff(db, TextOf(s[0]), TextOf(s[1]), xn, xq);

    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    if (county != QLatin1String(demo::kCounty))
        return;
    admin::SeedSystemLogDemo(db);
    admin::SeedNewsDemo(db);
    admin::SeedBackupDemo(db);
    SeedPreviousTerm(db, xn, xq);
    // The term-data copy pages 200 rows at a time.
    db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES ('MOVE_SCHOOL_COUNT_PER', '200')").arg(QLatin1String(core::kConfigTable)));
    // The sixth grade's first two classes of the primary school.
    SeedWebAccounts(db, admin::kStudentAccounts, QStringLiteral("20191601"), false);
    SeedWebAccounts(db, admin::kStudentAccounts, QStringLiteral("20191602"), false);
    SeedWebAccounts(db, admin::kParentAccounts, QStringLiteral("20191601"), true);

    const QString bureau = QLatin1String(core::kBureauSchoolCode);
    // The built-in administrator, whom no page deletes, renames, disables or re-kinds.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE LOWER(USER_NM) = ?").arg(QLatin1String(core::kUserTable)),
                  {QLatin1String(rights::kSystemAccount)})
            .isNull())
        rights::AddGroupMember(db, rights::GroupId(db, bureau, {U(g::kBureau), U(g::kBureauAdmins)}),
                               Account(db, bureau, county, QLatin1String(rights::kSystemAccount), QStringLiteral("系统管理员"),
                                       protocol::TextOf(protocol::UserKind::BureauAdmin)));
    const QString second = Account(db, bureau, county, QStringLiteral("jyjuser2"), QStringLiteral("示范县教育局基教科"),
                                   protocol::TextOf(protocol::UserKind::BureauUser));
    rights::AddGroupMember(db, rights::GroupId(db, bureau, {U(g::kBureau), U(g::kBureauUsers)}), second);
    const QString examSchools = rights::GroupId(db, bureau, {U(g::kExam), U(g::kExamSchools)});
    for (const char* login : {demo::kSchool3Admin, demo::kSchool7Admin}) {
        const QString user = TextOf(db.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
                                              {QLatin1String(login)}));
        if (!user.isEmpty())
            rights::AddGroupMember(db, examSchools, user);
    }
}

} // namespace server::procs
