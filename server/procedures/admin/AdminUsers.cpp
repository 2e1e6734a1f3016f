// The accounts of a school and of the bureau ("open_sys_userinfo", "open_sys_userinfo_insertedit"):
// their lists and pickers, creating, changing and deleting an account. A password arrives as the
// login digest and is stored only as its hash; no answer holds either.
#include "server/procedures/admin/Admin.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/TextRules.h"
#include "protocol/Admin.h"
#include "protocol/Passwords.h"
#include "protocol/PhoneNumbers.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/LoginTokens.h"
#include "server/core/PasswordHash.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <QRegularExpression>
#include <QUuid>

namespace server::procs::admin {

namespace {

namespace ui = protocol::open_sys_userinfo;
namespace uie = protocol::open_sys_userinfo_insertedit;
namespace g = rights::group;
using T = ColumnType;

// Both handlers of the accounts call this first and work with the trimmed code it returns, so the
// school whose administrator was checked is the same one that the later queries use.
QString School(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    RequireAdminOf(call, xxdm);
    return xxdm;
}

// The account rows of the user pages, in login-name order.
QByteArray AccountRows(Store& db, const QString& where, const QVariantList& binds)
{
    // The condition is pasted into the SQL, so callers pass fixed text that names the table as u,
    // and hand over values through binds. ROW_NUMBER and the final ORDER BY use the same column,
    // so ID runs 1, 2, 3 down the list.
    return SelectPacket(
        db,
        {{"0", "SELECT", T::Integer}, // the page's tick
         {"ROW_NUMBER() OVER (ORDER BY u.USER_NM)", "ID", T::Integer},
         {"u.SFUSE", "SFUSE", T::Text, 2},
         {"u.USER_NM", "USER_NM", T::Text, 30},
         {"u.USER_FULL_NM", "USER_FULL_NM", T::Text, 30},
         {QStringLiteral("(SELECT COUNT(*) FROM %1 m WHERE m.USER_ID = u.USER_ID)").arg(Members()), "GroupCount", T::Integer},
         {"u.XKM", "XKM", T::Text, 3},
         {"u.NJM", "NJM", T::Text, 2},
         {"u.USERLXM", "USERLXM", T::Text, 1},
         {"u.SFMASTER", "SFMASTER", T::Text, 2},
         {"u.SJ", "SJ", T::Text, 60},
         {"u.EMAIL", "EMAIL", T::Text, 100},
         {"u.MSN", "MSN", T::Text, 50},
         {"u.QQ", "QQ", T::Text, 20},
         {"u.USER_REMARK", "USER_REMARK", T::Text, 50},
         {"u.JSBH", "JSBH", T::Text, 16},
         {"u.LRR", "LRR", T::Text, 30},
         {"u.LRRQ", "LRRQ", T::Date},
         {"u.XGR", "XGR", T::Text, 30},
         {"u.XGRQ", "XGRQ", T::Date},
         {"u.USER_ID", "USER_ID", T::Text, 36}},
        QStringLiteral("FROM %1 u WHERE %2 ORDER BY u.USER_NM").arg(Users(), where), binds);
}

// Takes one bind, the group's id, and needs the user table to be named u in the surrounding query.
// It serves both as a condition and, for the candidates, as the test inside a CASE.
QString InGroup()
{
    return QStringLiteral("u.USER_ID IN (SELECT USER_ID FROM %1 WHERE GROUP_ID = ?)").arg(Members());
}

// Deletes the account with its memberships and every grant made to it.
void RemoveAccount(const ProcCall& call, const QString& xxdm, const QString& userId)
{
    Store& db = call.Db;
    // The account must belong to the school checked by the caller; the name found here is kept
    // because the log entries at the end still need it when the row is gone.
    const QString name = RequireUserOf(db, xxdm, userId);
    if (rights::IsSystemAccount(name))
        throw AppError(QString::fromUtf8(kSystemNotDeleted));
    // GROUP_USER_ID holds groups as well as users in these tables. SFUSER tells them apart, so
    // both the log query and the deletion must carry it to leave the groups' grants alone.
    for (const char* table : {rights::kRightFuncTable, rights::kRightSchoolTable, rights::kRightClassTable, rights::kRightGradeTable}) {
        const QString t = QLatin1String(table);
        // Each grant is logged before the DELETE, since its GUID_ID can no longer be read
        // afterwards.
        for (const QVariantList& r :
             db.Rows(QStringLiteral("SELECT GUID_ID FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ?").arg(t), {userId, Yes()}))
            LogRow(db, call.Session, t, TextOf(r[0]), QStringLiteral("D"), {{QStringLiteral("GROUP_USER_ID"), userId}});
        db.Exec(QStringLiteral("DELETE FROM %1 WHERE GROUP_USER_ID = ? AND SFUSER = ?").arg(t), {userId, Yes()});
    }
    // A membership has no id of its own in the log: its key is the group's id and the user's
    // joined by a slash, as in InsertUser and ApplyChosenKind.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT GROUP_ID FROM %1 WHERE USER_ID = ?").arg(Members()), {userId}))
        LogRow(db, call.Session, Members(), TextOf(r[0]) + u'/' + userId, QStringLiteral("D"),
               {{QStringLiteral("GROUP_ID"), r[0]}, {QStringLiteral("USER_ID"), userId}});
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE USER_ID = ?").arg(Members()), {userId});
    // The account row goes last, after the grants and memberships that point to it.
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE USER_ID = ?").arg(Users()), {userId});
    LogRow(db, call.Session, Users(), userId, QStringLiteral("D"), {{QStringLiteral("USER_NM"), name}});
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventUserDeleted), name);
}

ProcResult OpenUserInfo(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = School(call);
    const QString userId = call.Text("user").trimmed();
    switch (call.OpCode) {
    case ui::Members:
    case ui::GroupMembers:
        // RequireGroup ties the group to the school before its members are shown, and the id it
        // returns is bound, not the raw parameter.
        return ProcResult::FromPacket(AccountRows(db, InGroup(), {RequireGroup(db, xxdm, call.Text("group")).Id}));
    case ui::SchoolUsers:
    case ui::BureauAccounts:
        return ProcResult::FromPacket(AccountRows(db, QStringLiteral("u.XXDM = ?"), {xxdm}));
    case ui::Remove:
        RemoveAccount(call, xxdm, userId);
        // The condition 1 = 0 matches nothing: the answer to a deletion has all the columns of an
        // account list and no rows.
        return ProcResult::FromPacket(AccountRows(db, QStringLiteral("1 = 0"), {}));
    case ui::Leave:
        // The bureau's groups under 学校组 and 中考组 hold accounts of the county's schools.
        if (!IsBureauTree(xxdm))
            RequireUserOf(db, xxdm, userId);
        LeaveGroup(call, xxdm, call.Text("group"), userId);
        // Answers with the members that remain, so the page can show the group as it is after the
        // account left.
        return ProcResult::FromPacket(AccountRows(db, InGroup(), {call.Text("group").trimmed()}));
    case ui::Teachers:
        // The left join keeps a teacher whose XBM has no row in MB_XB; such a row simply comes
        // without XBSM.
        return ProcResult::FromPacket(SelectPacket(
            db,
            {{"t.JSBH", "JSBH", T::Text, 16}, {"t.XNBH", "XNBH", T::Text, 16}, {"t.XM", "XM", T::Text, 30}, {"b.XBSM", "XBSM", T::Text, 10}},
            QStringLiteral("FROM %1 t LEFT JOIN MB_XB b ON b.XBM = t.XBM WHERE t.XXDM = ? ORDER BY t.JSBH").arg(QLatin1String(kTeachers)),
            {xxdm}));
    case ui::Subjects:
        return ProcResult::FromPacket(SelectPacket(db, {{"XKM", "XKM", T::Text, 3}, {"XKSM", "XKSM", T::Text, 40}},
                                                   QStringLiteral("FROM MB_XK WHERE XXDM = ? ORDER BY XKM"), {xxdm}));
    case ui::Grades: {
        // The inner query is left open here and closed with ") n" below, so that the ORDER BY
        // sorts both grade tables as one list. Its column names come from this first SELECT.
        QString sql = QStringLiteral("FROM (SELECT NJM, NJSM FROM MB_NJ");
        // MB_YENJ is optional: it is joined in only when the schema has it, as in
        // RequireAccountValues, which must accept the same grades as this list offers.
        if (db.GetSchema().Table(QStringLiteral("MB_YENJ")))
            sql += QStringLiteral(" UNION ALL SELECT YENJM, YENJSM FROM MB_YENJ");
        return ProcResult::FromPacket(
            SelectPacket(db, {{"NJM", "NJM", T::Text, 2}, {"NJSM", "NJSM", T::Text, 40}}, sql + QStringLiteral(") n ORDER BY NJM"), {}));
    }
    case ui::UserGroups:
        // Without this check an administrator could read the groups of another school's account by
        // sending its id.
        RequireUserOf(db, xxdm, userId);
        // The parent is left-joined, so a group without a parent still appears, with
        // GROUP_NM_FATHER empty.
        return ProcResult::FromPacket(SelectPacket(
            db, {{"g.GROUP_NM", "GROUP_NM", T::Text, 30}, {"g.BZ", "BZ", T::Text, 50}, {"p.GROUP_NM", "GROUP_NM_FATHER", T::Text, 30}},
            QStringLiteral("FROM %1 m JOIN %2 g ON g.GROUP_ID = m.GROUP_ID LEFT JOIN %2 p ON p.GROUP_ID = g.PARENT_ID "
                           "WHERE m.USER_ID = ? ORDER BY p.GROUP_NM, g.GROUP_NM")
                .arg(Members(), Groups()),
            {userId}));
    default: { // ui::Candidates: the school's users who are not members yet come with the members
        const GroupInfo grpInfo = RequireGroup(db, xxdm, call.Text("group"));
        // The binds follow the placeholders: the group's id for the membership test in the CASE,
        // then the school for the condition. Members are marked 1 and the other users of the
        // school 0.
        return ProcResult::FromPacket(UserList(db, QStringLiteral("u.XXDM = ?"), {grpInfo.Id, xxdm},
                                               QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(InGroup())));
    }
    }
}

// ---- open_sys_userinfo_insertedit

const QRegularExpression& DigestPattern()
{
    // Built once, at the first call. Upper-case hex digits do not match, and neither does an empty
    // text, which InsertUser relies on to refuse a missing password. Callers trim first.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern;
}

// The new password of an account held to the policy, and the digest sent made of it.
void RequirePassword(const ProcCall& call, const QString& name, const QString& digest)
{
    // The policy can be judged only on the password itself, since a digest shows neither its
    // length nor its characters.
    const QString password = call.Text("password");
    if (const QString refusal = protocol::PasswordRefusal(password, name); !refusal.isEmpty())
        throw AppError(refusal);
    // Ties the password that passed the policy to the digest that will be stored. Without this, a
    // call could send a strong password beside the digest of a weak one.
    if (LoginDigest(name, password) != digest)
        throw AppError(QStringLiteral("密码的格式不正确"));
}

// A login name no other account holds, compared without regard to case as the sign-in does.
void RequireFreeName(Store& db, const QString& name, const QString& userId)
{
    if (name.isEmpty())
        throw AppError(QStringLiteral("用户名不能为空"));
    // The limit is the same 30 that the account lists declare for USER_NM.
    if (protocol::TextTooLong(name, 30))
        throw AppError(QStringLiteral("用户名不能超过30个字"));
    // The callers trim the name, so what this finds is white space inside it, or a control
    // character.
    for (QChar c : name) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            throw AppError(QStringLiteral("用户名不能含有空格或控制字符"));
    }
    // A new account's check comes without a key: every account then counts.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE LOWER(USER_NM) = LOWER(?) AND USER_ID <> COALESCE(?, '')").arg(Users()),
                   {name, userId})
             .isNull())
        throw ValueTaken(QStringLiteral("用户帐号%1已存在").arg(name));
}

// The values of the dialog that are stored as sent.
const QStringList& ContactColumns()
{
    // The order matters: EditUser selects these columns after SFUSE and reads them back by
    // position. Each name is also the parameter of the call and a column of the user table, so a
    // new one has to exist in all three places.
    static const QStringList columns{QStringLiteral("USER_FULL_NM"), QStringLiteral("JSBH"), QStringLiteral("USER_REMARK"),
                                     QStringLiteral("EMAIL"),        QStringLiteral("SJ"),   QStringLiteral("MSN"),
                                     QStringLiteral("QQ"),           QStringLiteral("XKM"),  QStringLiteral("NJM")};
    return columns;
}

// Only the stored form of "no" switches an account off; an empty, missing or unknown value counts
// as yes.
QString YesNo(const QString& value)
{
    return value.trimmed() == No() ? No() : Yes();
}

// The values the account dialog picks from its lists or holds to its key sets: a teacher of the
// school, a subject of the school, a grade, telephone numbers, a QQ number of digits. Only a value
// the call changes is judged: storedText gives the stored one (empty for a new account).
void RequireAccountValues(const ProcCall& call, const QString& xxdm, const std::function<QString(const QString&)>& storedText)
{
    Store& db = call.Db;
    // Gives an empty text both for a value left as it was and for one that was cleared, and the
    // checks below skip empty values. With JSBH stored as 1001, sending " 1001 " is not looked up
    // again, so an account stays editable even if that teacher's row is gone.
    const auto sent = [&](const char* c) {
        const QString v = call.Text(QLatin1String(c)).trimmed();
        return v == storedText(QLatin1String(c)).trimmed() ? QString() : v;
    };
    const QString jsbh = sent("JSBH");
    // The number has to be found in the same school; a teacher of another school with that number
    // does not count.
    if (!jsbh.isEmpty() && db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XXDM = ? AND JSBH = ?").arg(QLatin1String(kTeachers)), {xxdm, jsbh}).isNull())
        throw AppError(QStringLiteral("教职工编号%1不是本校教职工的编号").arg(Shown(jsbh)));
    if (const QString xkm = sent("XKM"); !xkm.isEmpty() && db.Scalar(QStringLiteral("SELECT 1 FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {xxdm, xkm}).isNull())
        throw AppError(QStringLiteral("主教学科%1不是本校的学科").arg(Shown(xkm)));
    if (const QString njm = sent("NJM"); !njm.isEmpty()) {
        // The grade list of the dialog: the grades, then the kindergarten's.
        QString sql = QStringLiteral("SELECT 1 FROM MB_NJ WHERE NJM = ?");
        // One bind for each placeholder: the grade is added a second time below when the
        // kindergarten's table joins the query.
        QVariantList binds{njm};
        if (db.GetSchema().Table(QStringLiteral("MB_YENJ"))) {
            sql += QStringLiteral(" UNION ALL SELECT 1 FROM MB_YENJ WHERE YENJM = ?");
            binds << njm;
        }
        // A row from either table is enough.
        if (db.Scalar(sql, binds).isNull())
            throw AppError(QStringLiteral("主教年级%1不正确").arg(Shown(njm)));
    }
    // An unchanged or cleared number reaches the check as an empty text, so an old stored number
    // is not judged again.
    if (const QString fault = protocol::PhoneNumberFault(QStringLiteral("手机"), sent("SJ")); !fault.isEmpty())
        throw AppError(fault);
    if (const QString qq = sent("QQ"); !qq.isEmpty() && !protocol::DigitsOnly(qq))
        throw AppError(protocol::DigitsOnlyMessage(QStringLiteral("QQ")));
}

// The group a new account joins: a group without sub-groups under 基本组 (a school) or under
// 教育局组 (the bureau).
GroupInfo NewUserGroup(Store& db, const QString& xxdm, const QString& groupId)
{
    if (groupId.trimmed().isEmpty())
        throw AppError(QStringLiteral("新用户必须加入一个用户组"));
    const GroupInfo grpInfo = RequireGroup(db, xxdm, groupId);
    // IsBureauTree decides which top group is allowed, and further down which wording the refusal
    // gets.
    const char* top = IsBureauTree(xxdm) ? g::kBureau : g::kBasic;
    // All three must hold: the right top group, a depth of at least 2 and no sub-groups. A group
    // directly of the right tree is still refused while it has groups below it.
    if (grpInfo.Top != QString::fromUtf8(top) || grpInfo.Depth < 2 || HasSubGroups(db, grpInfo.Id))
        throw AppError(IsBureauTree(xxdm) ? QStringLiteral("只能在教育局组的最末一级组增加新用户。")
                                          : QStringLiteral("只能在基本组的最末一级组增加新用户。"));
    return grpInfo;
}

// All checks come before the first INSERT, so a refused call has written nothing. After them come
// the account, its membership and the logs, and last the kind, which depends on that membership.
void InsertUser(const ProcCall& call, const QString& xxdm)
{
    Store& db = call.Db;
    const QString userId = call.Text("USER_ID").trimmed();
    // The caller supplies the key, so it must read as a UUID that is not null and must not belong
    // to an account yet.
    if (QUuid::fromString(userId).isNull()
        || !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE USER_ID = ?").arg(Users()), {userId}).isNull())
        throw AppError(QStringLiteral("用户的编号不正确"));
    const QString name = call.Text("USER_NM").trimmed();
    RequireFreeName(db, name, userId);
    if (call.Text("USER_FULL_NM").trimmed().isEmpty())
        throw AppError(QStringLiteral("用户真实姓名不能为空"));
    const QString digest = call.Text("USER_PASSWD").trimmed();
    // A missing password fails here too, as an empty text does not match the pattern.
    if (!DigestPattern().match(digest).hasMatch())
        throw AppError(QStringLiteral("新用户必须设置密码"));
    RequirePassword(call, name, digest);
    // There is no stored value to compare with, so every value that is not empty gets checked.
    RequireAccountValues(call, xxdm, [](const QString&) { return QString(); });
    const GroupInfo grpInfo = NewUserGroup(db, xxdm, call.Text("GROUP_ID"));
    // A bureau account takes the county of the caller's session; a school account takes the one
    // recorded for its school.
    const QString sxm = IsBureauTree(xxdm) ? call.Session.SXM
                                            : TextOf(db.Scalar(QStringLiteral("SELECT JYJSXM FROM %1 WHERE XXDM = ?")
                                                                   .arg(QLatin1String(core::kSchoolTable)),
                                                               {xxdm}));
    // The first kind is a placeholder: membership decides it below.
    QVariantMap row{{QStringLiteral("USER_ID"), userId},       {QStringLiteral("USER_NM"), name},
                    {QStringLiteral("USERLXM"), IsBureauTree(xxdm) ? QStringLiteral("2") : QStringLiteral("4")},
                    {QStringLiteral("XXDM"), xxdm},           {QStringLiteral("SXM"), sxm},
                    {QStringLiteral("SFUSE"), YesNo(call.Text("SFUSE"))},
                    {QStringLiteral("LRR"), call.Session.FullName}, {QStringLiteral("LRRQ"), Today(db)}};
    // The length limit comes from the schema, so a wider column needs no change here. Every
    // contact column must be in the schema, because its Size is read directly.
    for (const QString& c : ContactColumns())
        row.insert(c, call.TextWithin(c, db.GetSchema().Table(Users())->Column(c)->Size));
    QStringList columns, marks;
    QVariantList binds;
    // The map is walked in key order, EMAIL before JSBH and so on, not in the order of insertion.
    // Filling the three lists in one pass keeps each value beside its column.
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        binds << it.value();
    }
    // Set by someone else, the password is changed at the account's first sign-in.
    columns << QStringLiteral("USER_PWD_HASH") << QStringLiteral("SFCSMM");
    marks << QStringLiteral("?") << QStringLiteral("?");
    // The hash and the first sign-in mark go straight into the lists and not into row, because row
    // is what gets logged below.
    binds << HashPasswordDigest(digest) << Yes();
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Users(), columns.join(u','), marks.join(u',')), binds);
    LogRow(db, call.Session, Users(), userId, QStringLiteral("I"), row);
    // The same check that gave grpInfo also proved the group may take new users; its id is used
    // here, not the parameter.
    db.Exec(QStringLiteral("INSERT INTO %1 (GROUP_ID, USER_ID, LRR, LRRQ) VALUES (?, ?, ?, ?)").arg(Members()),
            {grpInfo.Id, userId, call.Session.FullName, Today(db)});
    LogRow(db, call.Session, Members(), grpInfo.Id + u'/' + userId, QStringLiteral("I"),
           {{QStringLiteral("GROUP_ID"), grpInfo.Id}, {QStringLiteral("USER_ID"), userId}});
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventUserAdded), name);
    // Must follow the membership insert: the kind is derived from the groups, and before that
    // insert there are none.
    ApplyDerivedKind(db, call.Session, userId);
}

// Changes an account; true when it set the caller's own password (the caller's session goes on).
bool EditUser(const ProcCall& call, const QString& xxdm)
{
    Store& db = call.Db;
    const QString userId = call.Text("USER_ID").trimmed();
    // Refuses an account outside the school, and gives the name that the rename and system account
    // checks compare with.
    const QString oldName = RequireUserOf(db, xxdm, userId);
    const QString name = call.Text("USER_NM").trimmed();
    const QString digest = call.Text("USER_PASSWD").trimmed();
    const QString sfuse = YesNo(call.Text("SFUSE"));
    // Column 0 is SFUSE and contact column i stands at i + 1: USER_FULL_NM at 1, JSBH at 2. The
    // lookups and the loop below count on this.
    const QList<QVariantList> stored =
        db.Rows(QStringLiteral("SELECT SFUSE, %1 FROM %2 WHERE USER_ID = ?").arg(ContactColumns().join(u','), Users()), {userId});
    // A system account keeps its name, down to the letter case, and its SFUSE; its contact values
    // and password may still be changed.
    if (rights::IsSystemAccount(oldName) && (name != oldName || sfuse != TextOf(stored[0][0])))
        throw AppError(QString::fromUtf8(kSystemNotChanged));
    RequireFreeName(db, name, userId);
    // An empty digest means that the password stays as it is; anything else must have the digest's
    // form.
    if (!digest.isEmpty() && !DigestPattern().match(digest).hasMatch())
        throw AppError(QStringLiteral("密码的格式不正确"));
    // Checked against the new name, because the account will sign in with that one. A rename that
    // changes only letter case passes the next check without a password.
    if (!digest.isEmpty())
        RequirePassword(call, name, digest);
    // A digest is made of the login name: the stored one does not sign in under another name.
    if (name.compare(oldName, Qt::CaseInsensitive) != 0 && digest.isEmpty())
        throw AppError(QString::fromUtf8(kRenameNeedsPassword));
    if (call.Text("USER_FULL_NM").trimmed().isEmpty())
        throw AppError(QStringLiteral("用户真实姓名不能为空"));
    // Finds the stored value by the column's position, plus one for SFUSE in front: XKM is at
    // index 7, so its value is stored[0][8]. A name outside ContactColumns() would give -1 and so
    // read SFUSE.
    RequireAccountValues(call, xxdm, [&](const QString& column) { return TextOf(stored[0].value(ContactColumns().indexOf(column) + 1)); });

    QList<ChangeLogEntry> changes;
    QStringList sets;
    QVariantList binds;
    // Collects a column only if its text differs from the stored one. The log entry, the SET part
    // and the bind are added together, so that placeholders and binds stay in step.
    const auto set = [&](const QString& column, const QVariant& old, const QVariant& value) {
        if (TextOf(old) == TextOf(value))
            return;
        changes.append({column, old, value});
        sets << column + QStringLiteral(" = ?");
        binds << value;
    };
    set(QStringLiteral("USER_NM"), oldName, name);
    set(QStringLiteral("SFUSE"), stored[0][0], sfuse);
    // The limits of TextWithin are applied even to a value that turns out unchanged, since it is
    // called before the comparison.
    for (int i = 0; i < ContactColumns().size(); ++i) {
        const QString& c = ContactColumns()[i];
        set(c, stored[0][i + 1], call.TextWithin(c, db.GetSchema().Table(Users())->Column(c)->Size));
    }
    if (!digest.isEmpty()) {
        changes.append({QStringLiteral("USER_PWD_HASH"), QStringLiteral("*"), QStringLiteral("*")}); // never the hash itself
        sets << QStringLiteral("USER_PWD_HASH = ?");
        // There is no comparison with the old hash: a digest that was sent always counts as a
        // change, even for the same password.
        binds << HashPasswordDigest(digest);
        // One the administrator sets for another account is an initial password again.
        if (userId != call.Session.UserId) {
            // Makes the account change its password at the next sign-in. For the caller's own
            // account the column is left as it stands.
            sets << QStringLiteral("SFCSMM = ?");
            binds << Yes();
        }
        // Whoever held the account before the new password holds it no longer.
        RevokeAllLoginTokens(db, userId);
    }
    // A dialog saved without changes ends here: no UPDATE, no new XGR or XGRQ, and no log entry.
    if (sets.isEmpty())
        return false;
    sets << QStringLiteral("XGR = ?") << QStringLiteral("XGRQ = ?");
    // The account's id comes last because its placeholder is in the WHERE, behind all the SET
    // parts.
    binds << call.Session.FullName << Today(db) << userId;
    db.Exec(QStringLiteral("UPDATE %1 SET %2 WHERE USER_ID = ?").arg(Users(), sets.join(QStringLiteral(", "))), binds);
    WriteChangeLog(db, call.Session, Users(), userId, QStringLiteral("U"), changes);
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventUserChanged), name);
    // UserInsertEdit passes this on as RenewsSession. It is needed because the tokens were revoked
    // above, including those of the caller.
    return !digest.isEmpty() && userId == call.Session.UserId;
}

// The dialog's choice of a school account's kind ("3" 学籍管理员, "4" 学校普通用户), kept as the
// one source keeps it: the account joins or leaves the school's 学籍管理员组. Anything else sent
// (the bureau's accounts) leaves the groups as they are.
void ApplyChosenKind(const ProcCall& call, const QString& xxdm, const QString& userId)
{
    // Runs after InsertUser or EditUser, since it reads the kind from the stored account row. If
    // the stored kind already equals the choice, nothing is done.
    Store& db = call.Db;
    const QString kind = call.Text("USERLXM").trimmed();
    if (IsBureauTree(xxdm) || (kind != QLatin1String("3") && kind != QLatin1String("4"))
        || TextOf(db.Scalar(QStringLiteral("SELECT USERLXM FROM %1 WHERE USER_ID = ?").arg(Users()), {userId})) == kind)
        return;
    // The group is looked up by its path, the rights group and then the record administrators
    // below it. If the school has no such group, the choice is dropped without an error.
    const QString group =
        rights::GroupId(db, xxdm, {QString::fromUtf8(rights::group::kRights), QString::fromUtf8(rights::group::kRecordAdmins)});
    if (group.isEmpty())
        return;
    // Membership is read on its own, since the stored kind may differ from the choice for another
    // reason. With "4" chosen for an account that is not in this group, neither branch runs and
    // its kind stays.
    const bool member = !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GROUP_ID = ? AND USER_ID = ?").arg(Members()), {group, userId}).isNull();
    if (kind == QLatin1String("4") && member) {
        LeaveGroup(call, xxdm, group, userId);
    } else if (kind == QLatin1String("3") && !member) {
        db.Exec(QStringLiteral("INSERT INTO %1 (GROUP_ID, USER_ID, LRR, LRRQ) VALUES (?, ?, ?, ?)").arg(Members()),
                {group, userId, call.Session.FullName, Today(db)});
        LogRow(db, call.Session, Members(), group + u'/' + userId, QStringLiteral("I"),
               {{QStringLiteral("GROUP_ID"), group}, {QStringLiteral("USER_ID"), userId}});
        rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventGroupJoined),
                               QString::fromUtf8(rights::group::kRecordAdmins) + u'/' + call.Text("USER_NM").trimmed());
        // The chosen kind is never written directly: it is derived again from the groups, now that
        // the new membership is in place.
        ApplyDerivedKind(db, call.Session, userId);
    }
}

ProcResult UserInsertEdit(const ProcCall& call)
{
    const QString xxdm = School(call);
    // The answer is "1" for every operation that gets to the end; a refusal leaves as an AppError.
    ProcResult result = ProcResult::FromStrings({QStringLiteral("1")});
    switch (call.OpCode) {
    case uie::Insert:
        InsertUser(call, xxdm);
        // The account has to exist first. A new school account starts in a 基本组 group, and choosing
        // "3" adds the record administrators' group to it.
        ApplyChosenKind(call, xxdm, call.Text("USER_ID").trimmed());
        break;
    case uie::Edit:
        // EditUser comes first, so a refused edit leaves the groups untouched as well.
        result.RenewsSession = EditUser(call, xxdm);
        ApplyChosenKind(call, xxdm, call.Text("USER_ID").trimmed());
        break;
    default: // uie::CheckName
        // The same test that saving makes, without writing. With the id of an existing account its
        // own name counts as free; with an empty id, every account is compared.
        RequireFreeName(call.Db, call.Text("USER_NM").trimmed(), call.Text("USER_ID").trimmed());
        break;
    }
    return result;
}

} // namespace

void AddUserProcedures(ProcedureRegistry& registry)
{
    // One handler serves both registrations, and the codes are split by whether they write. A new
    // code needs a place in one of these lists and a case in OpenUserInfo, whose default would
    // otherwise answer it as Candidates.
    registry.Add(Procedure(ui::Proc, AdminRight())
                     .Open({ui::Members, ui::SchoolUsers, ui::Teachers, ui::Subjects, ui::Grades, ui::GroupMembers,
                            ui::UserGroups, ui::BureauAccounts, ui::Candidates},
                           OpenUserInfo)
                     .OpenWrites({ui::Remove, ui::Leave}, OpenUserInfo)
                     .Logs({ui::Remove}, QString::fromUtf8(rights::kEventUserDeleted))
                     .Logs({ui::Leave}, QString::fromUtf8(rights::kEventGroupLeft)));
    // The name check is registered as reading, apart from the two operations that write, and has
    // no log event.
    registry.Add(Procedure(uie::Proc, AdminRight())
                     .Exec({uie::Insert, uie::Edit}, UserInsertEdit)
                     .Logs({uie::Insert}, QString::fromUtf8(rights::kEventUserAdded))
                     .Logs({uie::Edit}, QString::fromUtf8(rights::kEventUserChanged))
                     .ExecReads(uie::CheckName, UserInsertEdit));
}

} // namespace server::procs::admin
