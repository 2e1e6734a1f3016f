// The bureau's and the schools' settings pages on the server: the approval levels of the status
// changes, the senior evaluation's A/E shares, the pupil limits, the student-record and photo
// permissions and the quality-evaluation items. The server makes the rows the pages edit, copies
// a school's settings to the others only for bureau accounts, and checks every change set again
// (AdminConfigChecks.cpp), whatever the page checked first.
#include "server/procedures/admin/AdminConfig.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/roll/Roll.h"
#include "server/procedures/statuschange/StatusChange.h"

#include "platform/dataset/AppError.h"
#include "protocol/Admin.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/SessionContext.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QSet>
#include <QUuid>

namespace server::procs::admin {

// The one node behind the approval, share, limit and item procedures registered at the end. It
// only opens the procedure; handlers still test the user kind and the school scope themselves,
// because a caller holding the node may reach only some schools.
QString ConfigRight()
{
    return rights::Nodes({kBureauSettingsNode});
}

// Names both settings nodes because the student-record and photo procedures serve the bureau's
// page and the school's page alike. Which of the two pages a caller may really decide on is
// settled per call by RequirePermissionGroup.
QString PermissionRight()
{
    return rights::Nodes({kBureauSettingsNode, kSchoolSettingsNode});
}

// Throws unless the session's user kind keeps school limits. CopyShares, OpenLimits and
// BeforeLimits call it as their first step, so a refused caller causes neither a query nor a
// default row.
void RequireSchoolSettingsKeeper(const SessionContext& s)
{
    if (!protocol::KeepsSchoolLimits(s.UserKind))
        throw AppError(QString::fromUtf8(kSchoolSettingsKeepers));
}

// Turns the user kind and the page into the side the caller decides for, and throws where there is
// none, so a returned group is never None. Callers can therefore treat any result as permission
// for that page.
protocol::PermissionGroup RequirePermissionGroup(Store& db, const SessionContext& s, bool bureauPage)
{
    const protocol::PermissionGroup group = protocol::PermissionGroupOf(s.UserKind, bureauPage);
    // Central-school and bureau accounts need the page's own function node on top of a group;
    // other kinds pass on their group alone. The short-circuit keeps the rights lookup away from
    // kinds that don't need it.
    if (group == protocol::PermissionGroup::None
        || ((protocol::IsCentralSchool(s.UserKind) || protocol::IsBureau(s.UserKind))
            && !rights::HoldsAnyFunction(db, s, {bureauPage ? kBureauSettingsNode : kSchoolSettingsNode})))
        throw AppError(QString::fromUtf8(kNoPermissionRight));
    return group;
}

// Asks RequirePermissionGroup about both pages and takes its AppError as "not on this page"; other
// exceptions still pass through. An empty list means the caller has no say on either page, which
// is how OpenPermissions and OpenPhotoRights refuse.
QList<protocol::PermissionGroup> PermissionGroups(Store& db, const SessionContext& s)
{
    QList<protocol::PermissionGroup> groups;
    for (bool bureauPage : {true, false}) {
        try {
            const protocol::PermissionGroup group = RequirePermissionGroup(db, s, bureauPage);
            // Both pages can yield the same group, which is then listed once.
            if (!groups.contains(group))
                groups.append(group);
        } catch (const AppError&) {
        }
    }
    return groups;
}

// Falls back to the code itself when the grade table has no text for it, so a message built from
// the result still names the grade.
QString GradeName(Store& db, const QString& njm)
{
    const QString name = TextOf(db.Scalar(QStringLiteral("SELECT NJSM FROM MB_NJ WHERE NJM = ?"), {njm}));
    return name.isEmpty() ? njm : name;
}

// Compares the school's SFGZB flag with Yes(); another value counts as not being one. CopyShares
// uses it to leave such schools' shares untouched.
bool IsGeneralSeniorSchool(Store& db, const QString& xxdm)
{
    return TextOf(db.Scalar(QStringLiteral("SELECT SFGZB FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm}))
           == Yes();
}

// DISTINCT gives a school once however many XX_NJ rows it has for the grade, so a copy doesn't
// treat it twice. The list is not limited to the caller's reach: the copying procedures and
// OpenLimits each have to filter it before they write.
QStringList SchoolsOfGrade(Store& db, const QString& njm)
{
    QStringList schools;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT XXDM FROM XX_NJ WHERE NJM = ? ORDER BY XXDM"), {njm}))
        schools << TextOf(r[0]);
    return schools;
}

namespace {

using T = ColumnType;


// The configured current school year, which OpenLimits takes when the request names none.
QString SchoolYear(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgSchoolYear));
}

// Answers a count as a single string. The copies count rows written, not schools visited, so 0
// from them means nothing had to change or nothing was in reach.
ProcResult Done(int rows)
{
    return ProcResult::FromStrings({QString::number(rows)});
}

// ---- Approval levels

namespace yd = protocol::open_sys_yd_sp_fzxzx;

// Describes one of two level tables that differ only in their name and kind column, which lets the
// same SQL serve both. The names are spliced into statements with arg(), not bound, so they have
// to stay constants of the code and never come from a request.
struct ApprovalTable {
    const char* Name;
    const char* Kind;   // the kind column
    const char* Codes;  // the code table of the kinds
    const char* Text;   // its text column
};
const ApprovalTable kKindLevels{"SYS_YD_SP_FZX", "YDM", "MB_YD", "YDSM"};
// EnsureLevels recognises this object by its address, so pass it on by reference and don't copy
// it.
const ApprovalTable kTransferLevels{"SYS_YD_SP_ZX", "ZXLXM", "MB_ZXLX", "ZXLXSM"};

// Everything but the two kind operations falls to the transfer levels. An operation added to this
// procedure lands there too unless it is named in this condition.
const ApprovalTable& LevelsOf(int op)
{
    return op == yd::Kinds || op == yd::CopyKinds ? kKindLevels : kTransferLevels;
}

// Every kind whose registrations read the levels, and any other the county set levels for, has a
// row at each school and grade: a school or grade that has none yet gets them, no approval
// needed, so the page always shows the whole list, on a county's database from its start too.
void EnsureLevels(const ProcCall& call, const ApprovalTable& t, const QString& xxdm, const QString& njm)
{
    Store& db = call.Db;
    const QString kind = QLatin1String(t.Kind);
    // The comparison is by address: a copy of kTransferLevels with the same text would count as
    // the other table and fetch the wrong kinds.
    QStringList kinds = procs::yd::ApprovalSettingKinds(&t == &kTransferLevels);
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT %2 FROM %1").arg(QLatin1String(t.Name), kind)))
        kinds.append(TextOf(r[0]));
    // The kinds this school and grade already have, read in one query so that the loop below needs
    // no lookup per kind.
    QSet<QString> have;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT %2 FROM %1 WHERE XXDM = ? AND NJM = ?").arg(QLatin1String(t.Name), kind),
                                         {xxdm, njm}))
        have.insert(TextOf(r[0]));
    // The kinds come from two sources that overlap, and the set of existing rows is not updated
    // while inserting, so a kind left in twice would be inserted twice. For example, the fixed
    // kinds 01 and 02 with 02 and 03 found in the table make 01, 02, 03; a school that has only 02
    // then gets 01 and 03.
    kinds.removeDuplicates();
    kinds.sort();
    for (const QString& code : kinds) {
        if (have.contains(code))
            continue;
        db.Exec(QStringLiteral("INSERT INTO %1 (XXDM, %2, NJM, SFZXXX, SFJYJ, SFDSJYJ, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                    .arg(QLatin1String(t.Name), kind),
                {xxdm, code, njm, No(), No(), No(), call.Session.FullName, Today(db)});
        // These rows are logged under school|kind|grade, the same three columns that select a row
        // in CopyLevels. The log entries of a copy use the same form, so a row's creation and its
        // later changes share one key.
        LogRow(db, call.Session, QLatin1String(t.Name), QStringList{xxdm, code, njm}.join(QLatin1Char('|')), QStringLiteral("I"),
               {{kind, code}});
    }
}

// A list that may write: it completes the rows of the school's grade and then reads them back,
// which is why it is registered with OpenWrites.
ProcResult OpenLevels(const ProcCall& call)
{
    const QString xxdm = call.Text("school"), njm = call.Text("grade");
    // The scope has to be tested before EnsureLevels, which inserts; the other way round, a
    // refused request could already have made rows for a school outside the caller's reach.
    rights::RequireSchoolScope(call, xxdm);
    const ApprovalTable& t = LevelsOf(call.OpCode);
    EnsureLevels(call, t, xxdm, njm);
    const QString kind = QLatin1String(t.Kind);
    return ProcResult::FromPacket(SelectPacket(call.Db,
                                               {{"a.XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth},
                                                {"a." + kind, kind, T::Text, 2},
                                                {"a.NJM", "NJM", T::Text, 2},
                                                {"a.SFZXXX", "SFZXXX", T::Text, 2},
                                                {"a.SFJYJ", "SFJYJ", T::Text, 2},
                                                {"a.SFDSJYJ", "SFDSJYJ", T::Text, 2},
                                                {"a.LRR", "LRR", T::Text, 30},
                                                {"a.LRRQ", "LRRQ", T::Date}},
                                               QStringLiteral("FROM %1 a WHERE a.XXDM = ? AND a.NJM = ? ORDER BY a.%2").arg(QLatin1String(t.Name), kind),
                                               {xxdm, njm}));
}

// The school's grade's central-school and county levels at the same grade of every other school
// in the caller's reach (a central school's own schools); the city's level is the city's and stays.
ProcResult CopyLevels(const ProcCall& call)
{
    if (!yd::CopiesLevels(call.Session.UserKind))
        throw AppError(QStringLiteral("学校用户不能复制审批设置"));
    Store& db = call.Db;
    const QString xxdm = call.Text("school"), njm = call.Text("grade");
    rights::RequireSchoolScope(call, xxdm);
    const ApprovalTable& t = LevelsOf(call.OpCode);
    const QString kind = QLatin1String(t.Kind), table = QLatin1String(t.Name);
    // The source is read as it stands, without adding its missing kinds first. If it has no rows,
    // no level is copied and the answer is 0, though the schools visited below still get their
    // default rows.
    const QList<QVariantList> source =
        db.Rows(QStringLiteral("SELECT %2, SFZXXX, SFJYJ FROM %1 WHERE XXDM = ? AND NJM = ?").arg(table, kind), {xxdm, njm});
    int written = 0;
    for (const QString& school : SchoolsOfGrade(db, njm)) {
        // The source itself and schools outside the caller's reach are passed over silently, so a
        // central school's copy covers its own schools and does not fail on the rest.
        if (school == xxdm || !rights::InSchoolScope(db, call.Session, school))
            continue;
        // The copy below only updates, so a target's rows must exist first. EnsureLevels also
        // takes the kinds found anywhere in the table, and so those of the source.
        EnsureLevels(call, t, school, njm);
        for (const QVariantList& r : source) {
            const QList<QVariantList> old =
                db.Rows(QStringLiteral("SELECT SFZXXX, SFJYJ FROM %1 WHERE XXDM = ? AND %2 = ? AND NJM = ?").arg(table, kind), {school, r[0], njm});
            // A row that already has both levels is left alone: it keeps its recorder and date,
            // gets no log entry and is not counted. With source levels of yes and no, a target of
            // yes and no is skipped, while one of no and no is updated.
            if (old.isEmpty() || (TextOf(old[0][0]) == TextOf(r[1]) && TextOf(old[0][1]) == TextOf(r[2])))
                continue;
            db.Exec(QStringLiteral("UPDATE %1 SET SFZXXX = ?, SFJYJ = ?, LRR = ?, LRRQ = ? WHERE XXDM = ? AND %2 = ? AND NJM = ?").arg(table, kind),
                    {r[1], r[2], call.Session.FullName, Today(db), school, r[0], njm});
            // The old values were read before the UPDATE; reading them afterwards would log the
            // new levels as the old ones.
            WriteChangeLog(db, call.Session, table, QStringList{school, TextOf(r[0]), njm}.join(QLatin1Char('|')), QStringLiteral("U"),
                           {{QStringLiteral("SFZXXX"), old[0][0], r[1]}, {QStringLiteral("SFJYJ"), old[0][1], r[2]}});
            ++written;
        }
    }
    return Done(written);
}

// ---- Evaluation shares

namespace pj = protocol::open_sys_pj_bl;

// Three read-only answers for one school and grade. Unlike OpenLevels it adds no default rows, so
// a school without shares gets an empty list from the last branch.
ProcResult OpenShares(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school"), njm = call.Text("grade");
    rights::RequireSchoolScope(call, xxdm);
    switch (call.OpCode) {
    case pj::Counts: {
        // Shared beginning of both counts. The school's count appends its condition at the end, so
        // the grade must be bound first and the school second.
        const QString inSchool = QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE NJM = ? AND XSZT = '01'");
        const int school = db.Scalar(inSchool + QStringLiteral(" AND XXDM = ?"), {njm, xxdm}).toInt();
        const int county = db.Scalar(inSchool, {njm}).toInt();
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("STU_COUNT"), T::Text, 10), Field(QStringLiteral("STU_COUNT_ALL"), T::Text, 10)},
                                             {T::Text, T::Text}, {{QString::number(school), QString::number(county)}}));
    }
    // The county's maxima are answered as A_MAX_ALL and E_MAX_ALL, which keeps them apart from the
    // school's own A_MAX and E_MAX in the stored list.
    case pj::CountyShares:
        return ProcResult::FromPacket(SelectPacket(db,
                                                   {{"PJFLGZM", "PJFLGZM", T::Text, 4},
                                                    {"A_MAX", "A_MAX_ALL", T::Text, 6},
                                                    {"E_MAX", "E_MAX_ALL", T::Text, 6}},
                                                   QStringLiteral("FROM %1 WHERE NJM = ? ORDER BY PJFLGZM").arg(QLatin1String(kCountyShares)), {njm}));
    default:
        return ProcResult::FromPacket(SelectPacket(db,
                                                   {{"GUID_ID", "GUID_ID", T::Text, 36},
                                                    {"XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth},
                                                    {"NJM", "NJM", T::Text, 2},
                                                    {"PJFLGZM", "PJFLGZM", T::Text, 4},
                                                    {"A_MAX", "A_MAX", T::Text, 6},
                                                    {"E_MAX", "E_MAX", T::Text, 6},
                                                    {"LRR", "LRR", T::Text, 30},
                                                    {"LRRQ", "LRRQ", T::Date},
                                                    {"BS", "BS", T::Text, 1},
                                                    {"ISSEND", "ISSEND", T::Text, 1}},
                                                   QStringLiteral("FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = ? ORDER BY PJFLGZM"), {xxdm, njm}));
    }
}

// Replaces the shares of each target outright instead of comparing them, so a target ends with
// just the source's kinds. Two source rows over three old ones give three logged deletions, two
// insertions and 2 added to the answer.
ProcResult CopyShares(const ProcCall& call)
{
    RequireSchoolSettingsKeeper(call.Session);
    Store& db = call.Db;
    const QString xxdm = call.Text("school"), njm = call.Text("grade");
    rights::RequireSchoolScope(call, xxdm);
    const QList<QVariantList> source =
        db.Rows(QStringLiteral("SELECT PJFLGZM, A_MAX, E_MAX FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = ? ORDER BY PJFLGZM"), {xxdm, njm});
    int written = 0;
    for (const QString& school : SchoolsOfGrade(db, njm)) {
        // Schools that are not general senior schools are skipped even when they have the grade,
        // and so are the source and those out of the caller's reach.
        if (school == xxdm || !IsGeneralSeniorSchool(db, school) || !rights::InSchoolScope(db, call.Session, school))
            continue;
        // The deletions must be logged before the DELETE, because the GUIDs and kinds that the
        // entries need are gone after it.
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT GUID_ID, PJFLGZM FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = ?"), {school, njm}))
            LogRow(db, call.Session, QStringLiteral("SYS_PJ_BL"), TextOf(r[0]), QStringLiteral("D"), {{QStringLiteral("PJFLGZM"), r[1]}});
        db.Exec(QStringLiteral("DELETE FROM SYS_PJ_BL WHERE XXDM = ? AND NJM = ?"), {school, njm});
        for (const QVariantList& r : source) {
            // Each copied row gets a GUID of its own, since GUID_ID names one row of one school
            // and is the key its log entry uses.
            const QString guid = NewGuid();
            db.Exec(QStringLiteral("INSERT INTO SYS_PJ_BL (GUID_ID, XXDM, NJM, PJFLGZM, A_MAX, E_MAX, LRR, LRRQ, BS, ISSEND) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '1', '1')"),
                    {guid, school, njm, r[0], r[1], r[2], call.Session.FullName, Today(db)});
            LogRow(db, call.Session, QStringLiteral("SYS_PJ_BL"), guid, QStringLiteral("I"),
                   {{QStringLiteral("PJFLGZM"), r[0]}, {QStringLiteral("A_MAX"), r[1]}, {QStringLiteral("E_MAX"), r[2]}});
            ++written;
        }
    }
    return Done(written);
}

// ---- Pupil limits

namespace zs = protocol::open_xs_jbxx_config_zs;

// Every school having the grade has its row of the year; a new one sets no limit. A central
// school sees and sets its own schools' rows; the county's totals are the whole county's.
ProcResult OpenLimits(const ProcCall& call)
{
    RequireSchoolSettingsKeeper(call.Session);
    Store& db = call.Db;
    const QString njm = call.Text("grade");
    // An empty year means the configured school year. Both the rows made below and the rows read
    // back use this one value, so they always belong to the same year.
    const QString xn = call.Text("year").isEmpty() ? SchoolYear(db) : call.Text("year");
    if (call.OpCode == zs::Pupils)
        return ProcResult::FromPacket(SelectPacket(db, {{"XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth}, {"COUNT(*)", "XSRS", T::Integer}},
                                                   QStringLiteral("FROM XS_JBXX WHERE NJM = ? AND XSZT = '01' GROUP BY XXDM ORDER BY XXDM"), {njm}));
    // Answers one row even when the county has set nothing, because CountyLimitOf returns a value
    // in that case too.
    if (call.OpCode == zs::CountyLimits) {
        const CountyLimit l = CountyLimitOf(db, njm, xn);
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("MaxStu"), T::Integer), Field(QStringLiteral("MaxZG"), T::Integer)},
                                             {T::Integer, T::Integer}, {{l.General, l.Vocational}}));
    }
    // A bureau user, like a central school, sets the rows of the schools he manages.
    const bool wholeCounty = protocol::IsBureauAdmin(call.Session.UserKind);
    // Left empty for the county's administrator, because both places that use the list test
    // wholeCounty first. For others, an empty list means no schools at all, not no restriction.
    const QStringList own = wholeCounty ? QStringList() : rights::SchoolScope(db, call.Session);
    for (const QString& school : SchoolsOfGrade(db, njm)) {
        // Makes a row only for a school in reach that has none for this grade and year; repeated
        // opens add nothing. The -1 in both limit columns is the "no limit" of a new row.
        if ((!wholeCounty && !own.contains(school))
            || !db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?"), {school, njm, xn}).isNull())
            continue;
        const QString guid = NewGuid();
        db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZS (GUID_ID, XXDM, NJM, XN, MaxStu, MAXZG, BS, ISSEND, LRR, LRRQ) "
                               "VALUES (?, ?, ?, ?, -1, -1, '1', '1', ?, ?)"),
                {guid, school, njm, xn, call.Session.FullName, Today(db)});
        LogRow(db, call.Session, QStringLiteral("XS_JBXX_CONFIG_ZS"), guid, QStringLiteral("I"),
               {{QStringLiteral("XXDM"), school}, {QStringLiteral("NJM"), njm}, {QStringLiteral("XN"), xn}});
    }
    QString ownOnly;
    // The order follows the placeholders of the final query: grade, year, then the schools. With
    // three schools the statement has five placeholders and five binds.
    QVariantList binds{njm, xn};
    if (!wholeCounty) {
        QStringList marks;
        for (const QString& school : own) {
            marks << QStringLiteral("?");
            binds << school;
        }
        // With no schools the filter has to become a condition that is never true: an empty IN
        // list is not standard SQL, and leaving the filter out would list the whole county's rows.
        // Two schools give "AND XXDM IN (?,?)".
        ownOnly = marks.isEmpty() ? QStringLiteral(" AND 1 = 0") : QStringLiteral(" AND XXDM IN (%1)").arg(marks.join(u','));
    }
    return ProcResult::FromPacket(SelectPacket(db,
                                               {{"GUID_ID", "GUID_ID", T::Text, 36},
                                                {"XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth},
                                                {"NJM", "NJM", T::Text, 2},
                                                {"XN", "XN", T::Text, 9},
                                                {"MaxStu", "MaxStu", T::Integer},
                                                {"MAXZG", "MAXZG", T::Integer},
                                                {"LRR", "LRR", T::Text, 30},
                                                {"LRRQ", "LRRQ", T::Date},
                                                {"XGR", "XGR", T::Text, 30},
                                                {"XGRQ", "XGRQ", T::Date},
                                                {"BS", "BS", T::Text, 1},
                                                {"ISSEND", "ISSEND", T::Text, 1}},
                                               QStringLiteral("FROM XS_JBXX_CONFIG_ZS WHERE NJM = ? AND XN = ?%1 ORDER BY XXDM").arg(ownOnly),
                                               binds));
}

// The page sends it before its change set; the change set's own check does the work.
ProcResult BeforeLimits(const ProcCall& call)
{
    // Only the user kind is tested here, so a caller who may not save is told so before the change
    // set is sent. Nothing is stored, and the answer is empty.
    RequireSchoolSettingsKeeper(call.Session);
    return ProcResult::FromStrings({});
}

// ---- Student-record permissions

namespace ae = protocol::open_xs_jbxx_config_addedit;

// Whether the call comes from the bureau's page; without a word, the bureau's own accounts use it.
bool FromBureauPage(const ProcCall& call)
{
    // Once trimmed, "1" means the bureau's page and any other text the school's page. Only an
    // empty value leaves the choice to the account's kind.
    const QString page = call.Text("bureau").trimmed();
    return page.isEmpty() ? protocol::IsBureau(call.Session.UserKind) : page == QLatin1String("1");
}

// On the bureau's page the administrators' (and central schools') permissions are decided, on the
// school's page the ordinary users'; a school's administrator decides only the latter.
bool DecidesForAdministrators(const ProcCall& call)
{
    // False means the caller decides for the ordinary users, not that he is refused: without a
    // right on the page RequirePermissionGroup throws and nothing is returned.
    return RequirePermissionGroup(call.Db, call.Session, FromBureauPage(call)) == protocol::PermissionGroup::Administrators;
}

// Whatever is not Yes() becomes "0", misspelt or empty text included. StoreAddDelete therefore
// checks both words before it converts them.
QString Flag01(const QString& yesNo)
{
    return yesNo == Yes() ? QStringLiteral("1") : QStringLiteral("0");
}

// Keeps one row per school and grade, made with all four rights granted, so nothing is forbidden
// until somebody decides it. StoreAddDelete and CopyPermissions read the first result row without
// testing for an empty list and depend on this call coming first.
void EnsureAddDelete(const ProcCall& call, const QString& xxdm, const QString& njm)
{
    Store& db = call.Db;
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = ?"), {xxdm, njm}).isNull())
        return;
    const QString guid = NewGuid();
    db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ADDDEL (XXDM, NJM, SCHOOL_ADM_ADD, SCHOOL_ADM_DEL, SCHOOL_USER_ADD, SCHOOL_USER_DEL, "
                           "LRR, LRRQ, BS, ISSEND, GUID_ID) VALUES (?, ?, '1', '1', '1', '1', ?, ?, '1', '1', ?)"),
            {xxdm, njm, call.Session.FullName, Today(db), guid});
    LogRow(db, call.Session, QStringLiteral("XS_JBXX_CONFIG_ADDDEL"), guid, QStringLiteral("I"),
           {{QStringLiteral("XXDM"), xxdm}, {QStringLiteral("NJM"), njm}});
}

// Adds a row for each governed field that has none, with both sides allowed. It looks field by
// field, so a field added to GovernedFields later gets its row on the next open of a grade that
// already has the others.
void EnsureFieldRows(const ProcCall& call, const QString& xxdm, const QString& njm)
{
    Store& db = call.Db;
    for (const roll::GovernedField& f : roll::GovernedFields()) {
        const QString field = QLatin1String(f.Name);
        // The stored name is put in capitals but the bound one is not, so the names in
        // GovernedFields must be in capitals already. Under a case-sensitive comparison any other
        // spelling would never match, and each open would add another row.
        if (!db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX_CONFIG_EDIT WHERE XXDM = ? AND NJM = ? AND UPPER(FIELD) = ?"), {xxdm, njm, field})
                 .isNull())
            continue;
        const QString guid = NewGuid();
        db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_EDIT (XXDM, NJM, FIELD, FIELDNAME, SCHOOL_USER, SCHOOL_ADM, LRR, LRRQ, BS, ISSEND, "
                               "GUID_ID) VALUES (?, ?, ?, ?, '1', '1', ?, ?, '1', '1', ?)"),
                {xxdm, njm, field, QString::fromUtf8(f.Label), call.Session.FullName, Today(db), guid});
        LogRow(db, call.Session, QStringLiteral("XS_JBXX_CONFIG_EDIT"), guid, QStringLiteral("I"),
               {{QStringLiteral("XXDM"), xxdm}, {QStringLiteral("NJM"), njm}, {QStringLiteral("FIELD"), field}});
    }
}

// The fields in the record's own order (a fixed list of names, never a request's).
QString FieldOrder()
{
    // Builds a sort expression from the list's positions: for fields A and B it is CASE
    // UPPER(FIELD) WHEN 'A' THEN 0 WHEN 'B' THEN 1 ELSE 2 END. The names go in as text between
    // quotes, so a name in the list must not contain a quote.
    QString order = QStringLiteral("CASE UPPER(FIELD)");
    int i = 0;
    for (const roll::GovernedField& f : roll::GovernedFields())
        order += QStringLiteral(" WHEN '%1' THEN %2").arg(QLatin1String(f.Name)).arg(i++);
    // After the loop i is the number of fields, one more than the last position, so rows of fields
    // no longer governed come last. OpenPermissions then sorts those among themselves by name.
    return order + QStringLiteral(" ELSE %1 END").arg(i);
}

// The closing columns that both permission lists share. Their queries read one table without an
// alias, so these plain names work in either; a query with a join would need them qualified.
const QList<AnswerColumn>& RowFlagColumns()
{
    static const QList<AnswerColumn> columns{{"LRR", "LRR", T::Text, 30},
                                             {"LRRQ", "LRRQ", T::Date},
                                             {"BS", "BS", T::Text, 1},
                                             {"ISSEND", "ISSEND", T::Text, 1},
                                             {"GUID_ID", "GUID_ID", T::Text, 36}};
    return columns;
}

ProcResult OpenPermissions(const ProcCall& call)
{
    // Whoever sets either side reads both, on either page.
    if (PermissionGroups(call.Db, call.Session).isEmpty())
        throw AppError(QString::fromUtf8(kNoPermissionRight));
    const QString xxdm = call.Text("school"), njm = call.Text("grade");
    rights::RequireSchoolScope(call, xxdm);
    if (call.OpCode == ae::AddDelete) {
        // Comes after the scope check because it may insert, and before the query so that the page
        // gets a row to edit on the first open.
        EnsureAddDelete(call, xxdm, njm);
        return ProcResult::FromPacket(SelectPacket(call.Db,
                                                   QList<AnswerColumn>{{"XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth},
                                                                       {"NJM", "NJM", T::Text, 2},
                                                                       {"SCHOOL_ADM_ADD", "SCHOOL_ADM_ADD", T::Text, 1},
                                                                       {"SCHOOL_ADM_DEL", "SCHOOL_ADM_DEL", T::Text, 1},
                                                                       {"SCHOOL_USER_ADD", "SCHOOL_USER_ADD", T::Text, 1},
                                                                       {"SCHOOL_USER_DEL", "SCHOOL_USER_DEL", T::Text, 1}}
                                                       + RowFlagColumns(),
                                                   QStringLiteral("FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = ?"), {xxdm, njm}));
    }
    EnsureFieldRows(call, xxdm, njm);
    return ProcResult::FromPacket(SelectPacket(call.Db,
                                               QList<AnswerColumn>{{"XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth},
                                                                   {"NJM", "NJM", T::Text, 2},
                                                                   {"FIELD", "FIELD", T::Text, 30},
                                                                   {"FIELDNAME", "FIELDNAME", T::Text, 30},
                                                                   {"SCHOOL_USER", "SCHOOL_USER", T::Text, 1},
                                                                   {"SCHOOL_ADM", "SCHOOL_ADM", T::Text, 1}}
                                                   + RowFlagColumns(),
                                               QStringLiteral("FROM XS_JBXX_CONFIG_EDIT WHERE XXDM = ? AND NJM = ? ORDER BY %1, FIELD").arg(FieldOrder()),
                                               {xxdm, njm}));
}

// Stores the two flags for one side only. The page and the account decide which pair of columns is
// written, and the other side's pair is not touched.
ProcResult StoreAddDelete(const ProcCall& call)
{
    const bool administrators = DecidesForAdministrators(call);
    Store& db = call.Db;
    const QString xxdm = call.Text("school"), njm = call.Text("grade");
    rights::RequireSchoolScope(call, xxdm);
    // Both words are checked before EnsureAddDelete, so a wrong value is refused without leaving a
    // new default row behind.
    for (const char* flag : {"flag1", "flag2"})
        if (call.Text(QLatin1String(flag)) != Yes() && call.Text(QLatin1String(flag)) != No())
            throw AppError(QStringLiteral("增删权设置只能是“是”或“否”"));
    EnsureAddDelete(call, xxdm, njm);
    // The column names are chosen from fixed texts because they are spliced into the statements
    // below; the request only influences which pair is taken.
    const QString add = administrators ? QStringLiteral("SCHOOL_ADM_ADD") : QStringLiteral("SCHOOL_USER_ADD");
    const QString del = administrators ? QStringLiteral("SCHOOL_ADM_DEL") : QStringLiteral("SCHOOL_USER_DEL");
    const QList<QVariantList> old =
        db.Rows(QStringLiteral("SELECT GUID_ID, %1, %2 FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = ?").arg(add, del), {xxdm, njm});
    const QString newAdd = Flag01(call.Text("flag1")), newDel = Flag01(call.Text("flag2"));
    // Unchanged flags end here with 0, without an update or a change-log row. From a stored 1 and
    // 1, the words yes and no give 1 and 0, so the row is updated and the answer is 1.
    if (TextOf(old[0][1]) == newAdd && TextOf(old[0][2]) == newDel)
        return Done(0);
    db.Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_ADDDEL SET %1 = ?, %2 = ? WHERE GUID_ID = ?").arg(add, del), {newAdd, newDel, old[0][0]});
    WriteChangeLog(db, call.Session, QStringLiteral("XS_JBXX_CONFIG_ADDDEL"), TextOf(old[0][0]), QStringLiteral("U"),
                   {{add, old[0][1], newAdd}, {del, old[0][2], newDel}});
    return Done(1);
}

// The administrators' adding, deleting and field rights of the school's grade at the same grade
// of every other school; the schools' own decisions for their users stay.
ProcResult CopyPermissions(const ProcCall& call)
{
    // Two conditions must hold: the request comes from the bureau's page, and the caller decides
    // for administrators there. A caller with no right on that page gets RequirePermissionGroup's
    // own message, because it throws before this one can.
    if (!FromBureauPage(call) || !DecidesForAdministrators(call))
        throw AppError(QString::fromUtf8(kBureauOnly));
    Store& db = call.Db;
    const QString xxdm = call.Text("school"), njm = call.Text("grade");
    rights::RequireSchoolScope(call, xxdm);
    // The source is completed as well, so a school whose page was never opened copies the granted
    // defaults, and grade[0] below exists.
    EnsureAddDelete(call, xxdm, njm);
    EnsureFieldRows(call, xxdm, njm);
    const QList<QVariantList> grade =
        db.Rows(QStringLiteral("SELECT SCHOOL_ADM_ADD, SCHOOL_ADM_DEL FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = ?"), {xxdm, njm});
    // The names are read in capitals because the lookup at each target compares them with
    // UPPER(FIELD); a source name stored in mixed case would otherwise find no target row.
    const QList<QVariantList> fields =
        db.Rows(QStringLiteral("SELECT UPPER(FIELD), SCHOOL_ADM FROM XS_JBXX_CONFIG_EDIT WHERE XXDM = ? AND NJM = ?"), {xxdm, njm});
    int written = 0;
    for (const QString& school : SchoolsOfGrade(db, njm)) {
        if (school == xxdm || !rights::InSchoolScope(db, call.Session, school))
            continue;
        EnsureAddDelete(call, school, njm);
        EnsureFieldRows(call, school, njm);
        const QList<QVariantList> old = db.Rows(
            QStringLiteral("SELECT GUID_ID, SCHOOL_ADM_ADD, SCHOOL_ADM_DEL FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = ?"), {school, njm});
        // Compares only the administrators' pair, so a difference in the users' rights alone
        // causes neither an update nor a log entry.
        if (TextOf(old[0][1]) != TextOf(grade[0][0]) || TextOf(old[0][2]) != TextOf(grade[0][1])) {
            db.Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_ADDDEL SET SCHOOL_ADM_ADD = ?, SCHOOL_ADM_DEL = ? WHERE GUID_ID = ?"),
                    {grade[0][0], grade[0][1], old[0][0]});
            WriteChangeLog(db, call.Session, QStringLiteral("XS_JBXX_CONFIG_ADDDEL"), TextOf(old[0][0]), QStringLiteral("U"),
                           {{QStringLiteral("SCHOOL_ADM_ADD"), old[0][1], grade[0][0]}, {QStringLiteral("SCHOOL_ADM_DEL"), old[0][2], grade[0][1]}});
            ++written;
        }
        for (const QVariantList& f : fields) {
            const QList<QVariantList> target = db.Rows(
                QStringLiteral("SELECT GUID_ID, SCHOOL_ADM FROM XS_JBXX_CONFIG_EDIT WHERE XXDM = ? AND NJM = ? AND UPPER(FIELD) = ?"),
                {school, njm, f[0]});
            // EnsureFieldRows makes rows for governed fields only. A source row for some other
            // field may therefore have no partner at the target; it is skipped, not created.
            if (target.isEmpty() || TextOf(target[0][1]) == TextOf(f[1]))
                continue;
            db.Exec(QStringLiteral("UPDATE XS_JBXX_CONFIG_EDIT SET SCHOOL_ADM = ? WHERE GUID_ID = ?"), {f[1], target[0][0]});
            WriteChangeLog(db, call.Session, QStringLiteral("XS_JBXX_CONFIG_EDIT"), TextOf(target[0][0]), QStringLiteral("U"),
                           {{QStringLiteral("SCHOOL_ADM"), target[0][1], f[1]}});
            // The add/delete row and each field row count separately: a school whose add/delete
            // row and three field rights change adds 4 to the answer.
            ++written;
        }
    }
    return Done(written);
}

// ---- Photo permissions

namespace zp = protocol::open_xs_jbxx_config_zp;

// The request names a class and not a school, so the school and grade come from the class's own
// record, and the scope is tested on that school. It makes no default rows, unlike
// OpenPermissions.
ProcResult OpenPhotoRights(const ProcCall& call)
{
    if (PermissionGroups(call.Db, call.Session).isEmpty())
        throw AppError(QString::fromUtf8(kNoPermissionRight));
    Store& db = call.Db;
    const QString bjbh = call.Text("class");
    // A class can have rows for several years and terms. The latest comes first, and cls[0] takes
    // the school and grade from it.
    const QList<QVariantList> cls =
        db.Rows(QStringLiteral("SELECT XXDM, NJM FROM XX_BJ WHERE BJBH = ? ORDER BY XN DESC, XQ DESC"), {bjbh});
    if (cls.isEmpty())
        throw AppError(QStringLiteral("班级%1不存在").arg(Shown(bjbh)));
    const QString xxdm = TextOf(cls[0][0]), njm = TextOf(cls[0][1]);
    rights::RequireSchoolScope(call, xxdm);
    switch (call.OpCode) {
    case zp::Students:
        // The LEFT JOIN keeps pupils who have no permission row; their z columns are then null.
        // The two rights are answered twice, as RIGHT_ADM and RIGHT_USER and again as SCHOOL_ADM
        // and SCHOOL_USER, each pair from the same stored columns.
        return ProcResult::FromPacket(SelectPacket(db,
                                                   {{"s.XH", "XH", T::Text, 21},
                                                    {"s.BNBH", "BNBH", T::Text, 10},
                                                    {"s.XM", "XM", T::Text, 30},
                                                    {"z.SCHOOL_ADM", "RIGHT_ADM", T::Text, 1},
                                                    {"z.SCHOOL_USER", "RIGHT_USER", T::Text, 1},
                                                    {"z.SCHOOL_ADM", "SCHOOL_ADM", T::Text, 1},
                                                    {"z.SCHOOL_USER", "SCHOOL_USER", T::Text, 1},
                                                    {"z.BS", "BS", T::Text, 1},
                                                    {"z.ISSEND", "ISSEND", T::Text, 1},
                                                    {"z.GUID_ID", "GUID_ID", T::Text, 36},
                                                    {"z.LRR", "LRR", T::Text, 30},
                                                    {"z.LRRQ", "LRRQ", T::Date}},
                                                   QStringLiteral("FROM XS_JBXX s LEFT JOIN XS_JBXX_CONFIG_ZP z ON z.XH = s.XH "
                                                                  "WHERE s.BJBH = ? AND s.XSZT = '01' ORDER BY s.BNBH, s.XH"),
                                                   {bjbh}));
    case zp::ClassRight: {
        // Photos follow the grade's adding right first; only where adding is forbidden do the
        // students' own rows decide.
        const QList<QVariantList> grade = db.Rows(
            QStringLiteral("SELECT SCHOOL_ADM_ADD, SCHOOL_USER_ADD FROM XS_JBXX_CONFIG_ADDDEL WHERE XXDM = ? AND NJM = ?"), {xxdm, njm});
        // Index 0 is the administrators' right and 1 the users', in the order of the SELECT. A
        // grade without an add/delete row passes an empty text to PermissionTick; the missing row
        // is not made here.
        const auto allowed = [&](int i) { return protocol::PermissionTick(grade.isEmpty() ? QString() : TextOf(grade[0][i])); };
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("SCHOOL_ADM"), T::Text, 1), Field(QStringLiteral("SCHOOL_USER"), T::Text, 1)},
                                             {T::Text, T::Text}, {{allowed(0), allowed(1)}}));
    }
    default:
        // The inner join lists just the pupils with a stored row, where the student list above has
        // the others too. It also doesn't filter on XSZT, so rows of pupils missing from that list
        // can appear.
        return ProcResult::FromPacket(SelectPacket(db,
                                                   {{"z.XH", "XH", T::Text, 21},
                                                    {"z.LRR", "LRR", T::Text, 30},
                                                    {"z.LRRQ", "LRRQ", T::Date},
                                                    {"z.BS", "BS", T::Text, 1},
                                                    {"z.ISSEND", "ISSEND", T::Text, 1},
                                                    {"z.GUID_ID", "GUID_ID", T::Text, 36},
                                                    {"z.SCHOOL_ADM", "SCHOOL_ADM", T::Text, 1},
                                                    {"z.SCHOOL_USER", "SCHOOL_USER", T::Text, 1}},
                                                   QStringLiteral("FROM XS_JBXX_CONFIG_ZP z JOIN XS_JBXX s ON s.XH = z.XH WHERE s.BJBH = ? ORDER BY z.XH"),
                                                   {bjbh}));
    }
}

// ---- Quality-evaluation items

namespace sz = protocol::open_xs_sz_item;

// The county's items are read by whoever holds the bureau's settings; only the bureau changes them.
ProcResult OpenItems(const ProcCall& call)
{
    // Only the list of target grades is kept to those who may change the items, since it serves
    // the copy; the items themselves stay readable for the other accounts that pass the
    // procedure's right.
    if (call.OpCode == sz::Targets && !sz::KeepsItems(call.Session.UserKind))
        throw AppError(QString::fromUtf8(kBureauOnly));
    Store& db = call.Db;
    const QString njm = call.Text("value1");
    // Leaves out the grade given in the request, because CopyItems refuses a copy onto the same
    // grade.
    if (call.OpCode == sz::Targets)
        return ProcResult::FromPacket(SelectPacket(db, {{"NJM", "NJM", T::Text, 2}, {"NJSM", "NJSM", T::Text, 20}},
                                                   QStringLiteral("FROM MB_NJ WHERE NJM <> ? ORDER BY NJM"), {njm}));
    return ProcResult::FromPacket(SelectPacket(db,
                                               {{"ID", "ID", T::Integer},
                                                {"NJM", "NJM", T::Text, 2},
                                                {"PJNR", "PJNR", T::Text, 100},
                                                {"PJFLM", "PJFLM", T::Text, 1},
                                                {"JFLXM", "JFLXM", T::Text, 2},
                                                {"LRR", "LRR", T::Text, 30},
                                                {"LRRQ", "LRRQ", T::Date},
                                                {"BS", "BS", T::Text, 1},
                                                {"ISSEND", "ISSEND", T::Text, 1},
                                                {"XGR", "XGR", T::Text, 30},
                                                {"XGRQ", "XGRQ", T::Date},
                                                {"GUID_ID", "GUID_ID", T::Text, 36}},
                                               QStringLiteral("FROM XS_SZ_ITEM WHERE NJM = ? ORDER BY ID"), {njm}));
}

// Replaces the target grade's items with the source's. The deletions are logged first, while the
// rows can still be read, then the old rows go and the copies are inserted.
ProcResult CopyItems(const ProcCall& call)
{
    if (!sz::KeepsItems(call.Session.UserKind))
        throw AppError(QString::fromUtf8(kBureauOnly));
    Store& db = call.Db;
    const QString from = call.Text("value1"), to = call.Text("value2");
    // The target must exist and differ from the source. The source is read only after the target
    // has been emptied, so a copy of a grade onto itself would delete its items and find none to
    // insert.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM MB_NJ WHERE NJM = ?"), {to}).isNull() || from == to)
        throw AppError(QStringLiteral("复制的目标年级不正确"));
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT GUID_ID, PJNR FROM XS_SZ_ITEM WHERE NJM = ?"), {to}))
        LogRow(db, call.Session, QStringLiteral("XS_SZ_ITEM"), TextOf(r[0]), QStringLiteral("D"), {{QStringLiteral("PJNR"), r[1]}});
    db.Exec(QStringLiteral("DELETE FROM XS_SZ_ITEM WHERE NJM = ?"), {to});
    const QList<QVariantList> items = db.Rows(QStringLiteral("SELECT ID, PJNR, PJFLM, JFLXM FROM XS_SZ_ITEM WHERE NJM = ? ORDER BY ID"), {from});
    for (const QVariantList& r : items) {
        const QString guid = NewGuid();
        // The ID is carried over, so the same item has the same number in both grades and keeps
        // its place in the list's order; the new GUID is what tells the two rows apart.
        db.Exec(QStringLiteral("INSERT INTO XS_SZ_ITEM (ID, NJM, PJNR, PJFLM, JFLXM, LRR, LRRQ, BS, ISSEND, GUID_ID) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, '1', '1', ?)"),
                {r[0], to, r[1], r[2], r[3], call.Session.FullName, Today(db), guid});
        LogRow(db, call.Session, QStringLiteral("XS_SZ_ITEM"), guid, QStringLiteral("I"),
               {{QStringLiteral("ID"), r[0]}, {QStringLiteral("NJM"), to}, {QStringLiteral("PJNR"), r[1]}});
    }
    return Done(int(items.size()));
}

} // namespace

// The county's two limits for a grade and year, where -1 stands for a limit that is not set.
// Without a row the result keeps the initial values of CountyLimit.
CountyLimit CountyLimitOf(Store& db, const QString& njm, const QString& xn)
{
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT MaxStu, MaxZG FROM %1 WHERE NJM = ? AND XN = ?").arg(QLatin1String(kCountyLimits)), {njm, xn});
    CountyLimit l;
    if (!rows.isEmpty()) {
        l.General = rows[0][0].isNull() ? -1 : rows[0][0].toInt();
        // The vocational limit counts only for senior grades; elsewhere a stored number is
        // ignored. A row with 500 and 200 gives 500 and 200 for a senior grade, but 500 and -1 for
        // another.
        l.Vocational = rows[0][1].isNull() || !IsSeniorGrade(njm) ? -1 : rows[0][1].toInt();
    }
    return l;
}

namespace {

// A row of the new school year made from one of the year before, unless its key has one already;
// its GUID is made of its key, so a rollover run again makes the same row.
int CarryLimitRow(Store& db, const SessionContext& s, const QString& table, const QString& key, const QStringList& values,
                  const QVariantList& binds, const QString& exists, const QVariantList& keyBinds)
{
    // A row already there for the new year wins, whether an earlier run made it or somebody
    // entered it, so a rollover never overwrites limits set in advance.
    if (!db.Scalar(exists, keyBinds).isNull())
        return 0;
    // A version 5 UUID is computed from its namespace and name, so the same key always gives the
    // same GUID. The key must therefore name the table's kind of row, the new year and the grade,
    // and changing its format would change the GUIDs of later runs.
    const QString guid = QUuid::createUuidV5(QUuid(), QStringLiteral("limits:") + key).toString(QUuid::WithoutBraces);
    // The three fixed columns come first, so binds must follow the order and number of values
    // exactly. Four further columns give 3 + 4 = 7 placeholders, matched by the GUID, the name,
    // the date and four binds.
    db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, LRR, LRRQ, %2) VALUES (?, ?, ?%3)")
                .arg(table, values.join(QStringLiteral(", ")), QStringLiteral(", ?").repeated(values.size())),
            QVariantList{guid, s.FullName, Today(db)} + binds);
    return 1;
}

} // namespace

// Carries one school's limits into the new year, grade by grade, and returns how many rows were
// made; 0 if the old year has none or the new year has them already. The limits are copied
// unchanged, so "no limit" stays "no limit". The insert binds year before grade but the lookup
// grade before year, each following its own statement.
int CarryLimits(Store& db, const SessionContext& s, const QString& xxdm, const QString& fromXn, const QString& toXn)
{
    int n = 0;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT NJM, MaxStu, MAXZG, BS, ISSEND FROM XS_JBXX_CONFIG_ZS "
                                                        "WHERE XXDM = ? AND XN = ? ORDER BY NJM"),
                                         {xxdm, fromXn}))
        n += CarryLimitRow(db, s, QStringLiteral("XS_JBXX_CONFIG_ZS"), QStringLiteral("ZS:%1:%2:%3").arg(xxdm, toXn, TextOf(r[0])),
                           {QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("NJM"), QStringLiteral("MaxStu"),
                            QStringLiteral("MAXZG"), QStringLiteral("BS"), QStringLiteral("ISSEND")},
                           {xxdm, toXn, r[0], r[1], r[2], r[3], r[4]},
                           QStringLiteral("SELECT 1 FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?"), {xxdm, r[0], toXn});
    return n;
}

// The same for the county's table, whose key needs no school. Its key starts differently from the
// schools' keys, which keeps the GUIDs of the two tables apart.
int CarryCountyLimits(Store& db, const SessionContext& s, const QString& fromXn, const QString& toXn)
{
    const QString table = QLatin1String(kCountyLimits);
    int n = 0;
    for (const QVariantList& r :
         db.Rows(QStringLiteral("SELECT NJM, MaxStu, MaxZG FROM %1 WHERE XN = ? ORDER BY NJM").arg(table), {fromXn}))
        n += CarryLimitRow(db, s, table, QStringLiteral("SX:%1:%2").arg(toXn, TextOf(r[0])),
                           {QStringLiteral("XN"), QStringLiteral("NJM"), QStringLiteral("MaxStu"), QStringLiteral("MaxZG")},
                           {toXn, r[0], r[1], r[2]}, QStringLiteral("SELECT 1 FROM %1 WHERE NJM = ? AND XN = ?").arg(table),
                           {r[0], toXn});
    return n;
}

void AddConfigProcedures(ProcedureRegistry& registry)
{
    // The lists that write only add the rows a first open needs (a school's grade without its
    // settings yet): nobody changed a setting, so they leave no entry.
    const LogEntryOf defaultsOnly = [](const ProcCall&) { return LogEntry{}; };
    // Makes a log function that records the event with "school/grade" from the request. The lambda
    // keeps only the pointer and reads the text when an entry is written, so event must point to a
    // constant that outlives the registry.
    const auto schoolGrade = [](const char* event) {
        return [event](const ProcCall& call) { return LogEntry{QString::fromUtf8(event), call.Text("school") + u'/' + call.Text("grade")}; };
    };
    // Lists that may insert missing rows are registered with OpenWrites, here and below, and plain
    // reads with Open. A handler that starts to add default rows has to move to OpenWrites and
    // needs a log rule, as the level lists have.
    registry.Add(Procedure(yd::Proc, ConfigRight())
                     .OpenWrites({yd::Kinds, yd::Transfers}, OpenLevels)
                     .Exec({yd::CopyKinds, yd::CopyTransfers}, CopyLevels)
                     .Logs({yd::Kinds, yd::Transfers}, defaultsOnly)
                     .Logs({yd::CopyKinds, yd::CopyTransfers}, schoolGrade(rights::kEventApprovalCopied)));
    registry.Add(Procedure(pj::Proc, ConfigRight())
                     .Open({pj::Counts, pj::CountyShares, pj::Stored}, OpenShares)
                     .Exec(pj::Copy, CopyShares)
                     .Logs({pj::Copy}, schoolGrade(rights::kEventWeightsCopied)));
    registry.Add(Procedure(zs::Proc, ConfigRight())
                     .OpenWrites(zs::Schools, OpenLimits)
                     .Open({zs::CountyLimits, zs::Pupils}, OpenLimits)
                     .Exec(zs::BeforeSave, BeforeLimits)
                     .Logs({zs::Schools}, defaultsOnly)
                     // The change set that follows logs what it changes.
                     .Logs({zs::BeforeSave}, defaultsOnly));
    registry.Add(Procedure(ae::Proc, PermissionRight())
                     .OpenWrites({ae::AddDelete, ae::Fields}, OpenPermissions)
                     .Exec(ae::StoreAddDelete, StoreAddDelete)
                     .Exec(ae::Copy, CopyPermissions)
                     .Logs({ae::AddDelete, ae::Fields}, defaultsOnly)
                     .Logs({ae::StoreAddDelete}, schoolGrade(rights::kEventAddDeleteChanged))
                     .Logs({ae::Copy}, schoolGrade(rights::kEventAddDeleteCopied)));
    // Only reads are registered for photos, since none of the three branches of OpenPhotoRights
    // writes.
    registry.Add(Procedure(zp::Proc, PermissionRight()).Open({zp::Students, zp::ClassRight, zp::Stored}, OpenPhotoRights));
    registry.Add(Procedure(sz::Proc, ConfigRight())
                     .Open({sz::Items, sz::Targets}, OpenItems)
                     .Exec(sz::Copy, CopyItems)
                     .Logs({sz::Copy}, QString::fromUtf8(rights::kEventEvaluationItemsCopied)));
    // The procedures above only open lists, copy and store flags. Edits made in the pages' grids
    // arrive as change sets, whose checks are registered here.
    RegisterConfigChangeSets();
}

} // namespace server::procs::admin
