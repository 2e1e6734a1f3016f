// The web accounts of a class's students and of their parents ("open_sys_userinfo_xs",
// "open_sys_userinfo_jz"): one procedure layout over two tables. The initial passwords live only in
// the creating dialog: the server keeps the hash of the login digest and answers neither.
#include "server/procedures/admin/Admin.h"

#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/TextRules.h"
#include "protocol/Admin.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/PasswordHash.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include <QRegularExpression>
#include <QUuid>

namespace server::procs::admin {

namespace {

namespace web = protocol::open_sys_userinfo_web;
using T = ColumnType;

// Both procedures run the same functions, so the table is picked from the name of the procedure
// called, ignoring case: the xs name gives the student table, any other name the parent table. The
// result is one of two constants, which is why it can be put into the SQL text with arg(), while
// values sent by the client go in as bound parameters.
QString Table(const ProcCall& call)
{
    return QLatin1String(call.Def->Name.compare(QLatin1String(protocol::open_sys_userinfo_xs::Proc.Name), Qt::CaseInsensitive) == 0
                             ? kStudentAccounts
                             : kParentAccounts);
}

// A class of the school (of any term: an account outlives the term it was made in).
QString RequireClass(const ProcCall& call, const QString& xxdm)
{
    const QString bjbh = call.Text("BJBH").trimmed();
    // The rights check in WebAccounts covers xxdm alone; this pair of conditions ties the class to
    // that school. Later account queries filter by BJBH without XXDM and rely on it.
    if (call.Db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE XXDM = ? AND BJBH = ?"), {xxdm, bjbh}).isNull())
        throw AppError(QStringLiteral("请先选择班级"));
    return bjbh;
}

// The text in where is appended straight after the class condition, so it must start with " AND",
// and the values for its placeholders go in more, in the same order, bound after bjbh. Left empty,
// both give the whole class.
QByteArray Accounts(const ProcCall& call, const QString& bjbh, const QString& where = QString(), const QVariantList& more = {})
{
    // The left join keeps an account whose student has no row in XS_JBXX; its BNBH, XBM and XM are
    // then null. The password hash is deliberately not among the columns.
    return SelectPacket(call.Db,
                        {{"s.BNBH", "BNBH", T::Text, 10},
                         {"a.USER_NM", "USER_NM", T::Text, 30},
                         {"s.XBM", "XBM", T::Text, 2},
                         {"s.XM", "XM", T::Text, 30},
                         {"a.USER_FULL_NM", "USER_FULL_NM", T::Text, 30},
                         {"a.SFUSE", "SFUSE", T::Text, 2},
                         {"a.XH", "XH", T::Text, 21},
                         {"a.USER_ID", "USER_ID", T::Text, 36}},
                        QStringLiteral("FROM %1 a LEFT JOIN XS_JBXX s ON s.XH = a.XH WHERE a.BJBH = ?%2 ORDER BY s.BNBH, a.USER_NM")
                            .arg(Table(call), where),
                        QVariantList{bjbh} + more);
}

const QRegularExpression& DigestPattern()
{
    // Built on the first call and shared afterwards. It accepts exactly 32 lower-case hex digits;
    // callers trim first, since $ also matches before a final line break.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern;
}

// Expects a trimmed name, so that one of spaces alone counts as empty. The limit of 30 equals the
// width declared for USER_NM in Accounts.
void RequireName(const QString& name)
{
    if (name.isEmpty())
        throw AppError(QStringLiteral("登录名不能为空!"));
    if (protocol::TextTooLong(name, 30))
        throw AppError(QStringLiteral("登录名不能超过30个字"));
}

// Searches the whole table, not just the class, and ignores case. The row with userId itself is
// left out, so an account may keep its name or change its case: with "Li01" stored, "li01" is free
// to that account and taken for every other.
bool NameTaken(const ProcCall& call, const QString& name, const QString& userId)
{
    return !call.Db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE LOWER(USER_NM) = LOWER(?) AND USER_ID <> ?").arg(Table(call)),
                           {name, userId})
                .isNull();
}

// Op 3: one account; the result text answers in INIT_RESULT, so that a batch goes on past a
// student who has one already or a name in use.
QString Create(const ProcCall& call, const QString& xxdm, const QString& bjbh)
{
    Store& db = call.Db;
    const QString xh = call.Text("XH").trimmed();
    // Failures up to the digest check throw, as the request itself is wrong; the two checks after
    // it return a text instead.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX WHERE XH = ? AND XXDM = ? AND BJBH = ?"), {xh, xxdm, bjbh}).isNull())
        throw AppError(QStringLiteral("该学生不在所选班级中"));
    const QString userId = call.Text("USER_ID").trimmed();
    // The client chooses the key. Text that is no UUID parses to the null UUID and is refused, as
    // is the all-zero one. The text is stored as sent, trimmed but not normalised, and later calls
    // look it up in that form.
    if (QUuid::fromString(userId).isNull())
        throw AppError(QStringLiteral("用户的编号不正确"));
    const QString name = call.Text("USER_NM").trimmed();
    RequireName(name);
    const QString digest = call.Text("USER_PASSWD").trimmed();
    // An empty digest fails the pattern too, so a new account cannot be made without a password;
    // Edit lets an empty one through.
    if (!DigestPattern().match(digest).hasMatch())
        throw AppError(QStringLiteral("密码的格式不正确"));
    // One account per student in this table; the same student may still have one in the other
    // table.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XH = ?").arg(Table(call)), {xh}).isNull())
        return QStringLiteral("该学生已有帐号");
    if (NameTaken(call, name, userId))
        return QStringLiteral("登录名已被使用");
    // This map is also what LogRow receives, so the password hash is left out here and joins only
    // the INSERT lists below.
    const QVariantMap row{{QStringLiteral("USER_ID"), userId},
                          {QStringLiteral("XXDM"), xxdm},
                          {QStringLiteral("BJBH"), bjbh},
                          {QStringLiteral("XH"), xh},
                          {QStringLiteral("USER_NM"), name},
                          {QStringLiteral("USER_FULL_NM"), call.TextWithin("USER_FULL_NM", 30)},
                          {QStringLiteral("SFUSE"), Yes()},
                          {QStringLiteral("LRR"), call.Session.FullName},
                          {QStringLiteral("LRRQ"), Today(db)}};
    // The three lists must grow together, since a value is matched to its column by position. The
    // hash comes first, then the map's nine entries in key order: ten columns, ten marks, ten
    // values.
    QStringList columns{QStringLiteral("USER_PWD_HASH")}, marks{QStringLiteral("?")};
    QVariantList binds{HashPasswordDigest(digest)};
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
        binds << it.value();
    }
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Table(call), columns.join(u','), marks.join(u',')), binds);
    LogRow(db, call.Session, Table(call), userId, QStringLiteral("I"), row);
    return QStringLiteral("成功");
}

// The account of the class named by its key, with its login name as stored.
QString RequireAccount(const ProcCall& call, const QString& bjbh, const QString& userId)
{
    // BJBH in the condition stops a key from reaching an account of another class. The UPDATE and
    // DELETE that follow filter by USER_ID alone, so this call has to come before them.
    const QVariant name =
        call.Db.Scalar(QStringLiteral("SELECT USER_NM FROM %1 WHERE USER_ID = ? AND BJBH = ?").arg(Table(call)), {userId, bjbh});
    if (name.isNull())
        throw AppError(QStringLiteral("该帐号不存在"));
    return TextOf(name);
}

// Op 4: login name, password (empty: unchanged) and the enabled flag.
void Edit(const ProcCall& call, const QString& bjbh)
{
    Store& db = call.Db;
    const QString userId = call.Text("USER_ID").trimmed();
    const QString oldName = RequireAccount(call, bjbh, userId);
    const QString name = call.Text("USER_NM").trimmed();
    RequireName(name);
    const QString digest = call.Text("USER_PASSWD").trimmed();
    if (!digest.isEmpty() && !DigestPattern().match(digest).hasMatch())
        throw AppError(QStringLiteral("密码的格式不正确"));
    // A new name needs a digest with it, but a change of case alone does not: "Li01" to "li01"
    // passes without a password, "Li01" to "Li02" stops here.
    if (name.compare(oldName, Qt::CaseInsensitive) != 0 && digest.isEmpty())
        throw AppError(QString::fromUtf8(kRenameNeedsPassword));
    // Unlike in Create, a name in use is raised as an error here.
    if (NameTaken(call, name, userId))
        throw ValueTaken(QStringLiteral("登录名%1已被使用").arg(name));
    // Any text other than No(), an empty one included, enables the account.
    const QString sfuse = call.Text("SFUSE").trimmed() == No() ? No() : Yes();
    const QString oldUse = TextOf(db.Scalar(QStringLiteral("SELECT SFUSE FROM %1 WHERE USER_ID = ?").arg(Table(call)), {userId}));
    QList<ChangeLogEntry> changes;
    QStringList sets{QStringLiteral("USER_NM = ?"), QStringLiteral("SFUSE = ?"), QStringLiteral("XGR = ?"), QStringLiteral("XGRQ = ?")};
    QVariantList binds{name, sfuse, call.Session.FullName, Today(db)};
    // Compared with case, unlike the rename check above, so a change from "Li01" to "li01" is
    // still stored and logged.
    if (name != oldName)
        changes.append({QStringLiteral("USER_NM"), oldName, name});
    if (sfuse != oldUse)
        changes.append({QStringLiteral("SFUSE"), oldUse, sfuse});
    if (!digest.isEmpty()) {
        // The stars record that the password was set without putting either hash in the log. The
        // entry also makes the list non-empty, so a call that changes only the password gets past
        // the check below.
        changes.append({QStringLiteral("USER_PWD_HASH"), QStringLiteral("*"), QStringLiteral("*")});
        sets << QStringLiteral("USER_PWD_HASH = ?");
        binds << HashPasswordDigest(digest);
    }
    // With nothing changed, XGR and XGRQ keep their old values and no log entry is written.
    if (changes.isEmpty())
        return;
    // Must be bound last, as its mark stands in the WHERE after all the SET marks: fifth without a
    // new password, sixth with one.
    binds << userId;
    db.Exec(QStringLiteral("UPDATE %1 SET %2 WHERE USER_ID = ?").arg(Table(call), sets.join(QStringLiteral(", "))), binds);
    WriteChangeLog(db, call.Session, Table(call), userId, QStringLiteral("U"), changes);
}

void Remove(const ProcCall& call, const QString& bjbh)
{
    const QString userId = call.Text("USER_ID").trimmed();
    // Read before the delete, because the log entry needs the name and the row is gone afterwards.
    const QString name = RequireAccount(call, bjbh, userId);
    call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE USER_ID = ?").arg(Table(call)), {userId});
    LogRow(call.Db, call.Session, Table(call), userId, QStringLiteral("D"), {{QStringLiteral("USER_NM"), name}});
}

ProcResult WebAccounts(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    // Rights come first, before the class is looked up or an operation chosen, so every branch
    // below runs behind both checks.
    RequireAdminOf(call, xxdm);
    const QString bjbh = RequireClass(call, xxdm);
    switch (call.OpCode) {
    case web::Accounts:
        return ProcResult::FromPacket(Accounts(call, bjbh));
    case web::Students:
        // The XSZT condition narrows this list only; the account list shows accounts whatever
        // their student's XSZT.
        return ProcResult::FromPacket(SelectPacket(call.Db,
                                                   {{"XH", "XH", T::Text, 21},
                                                    {"XM", "XM", T::Text, 30},
                                                    {"BNBH", "BNBH", T::Text, 10},
                                                    {"SFZ", "SFZ", T::Text, 18},
                                                    {"XJFH", "XJFH", T::Text, 20}},
                                                   QStringLiteral("FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"),
                                                   {xxdm, bjbh}));
    case web::Insert: {
        const QString result = Create(call, xxdm, bjbh);
        // Success and refusal share one shape, a single row with the text in INIT_RESULT, so the
        // client tells them apart by the text.
        return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("INIT_RESULT"), T::Text, 100)}, {T::Text}, {{result}}));
    }
    case web::Edit:
        Edit(call, bjbh);
        // Reads the row back after the update, so the answer holds what is stored, not what was
        // sent.
        return ProcResult::FromPacket(Accounts(call, bjbh, QStringLiteral(" AND a.USER_ID = ?"), {call.Text("USER_ID").trimmed()}));
    // Any code without a case above ends in a deletion, so a new operation needs its own case
    // before it is registered.
    default: // web::Remove
        Remove(call, bjbh);
        // The condition is never true: the answer has the usual account columns and no rows.
        return ProcResult::FromPacket(Accounts(call, bjbh, QStringLiteral(" AND 1 = 0")));
    }
}

} // namespace

void AddWebAccountProcedures(ProcedureRegistry& registry)
{
    // Both declarations get the same handler and log functions; only Table(), reading the called
    // name, keeps their data apart.
    for (const protocol::Procedure* decl : {&protocol::open_sys_userinfo_xs::Proc, &protocol::open_sys_userinfo_jz::Proc})
        registry.Add(Procedure(*decl, rights::Nodes({kSchoolUsersNode}))
                         .Open({web::Accounts, web::Students}, WebAccounts)
                         .OpenWrites({web::Insert, web::Edit, web::Remove}, WebAccounts)
                         // A refused account is answered, not raised: only a stored one is logged.
                         .Logs({web::Insert},
                               [](const ProcCall& call) {
                                   // Looks the key up in the table to learn whether the account
                                   // exists, since the handler's result text is not at hand here;
                                   // without a row the entry stays empty.
                                   const bool stored = call.Db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE USER_ID = ?").arg(Table(call)),
                                                                      {call.Text("USER_ID").trimmed()})
                                                           .isValid();
                                   return stored ? LogEntry{QString::fromUtf8(rights::kEventWebUserAdded), call.Text("USER_NM").trimmed()} : LogEntry{};
                               })
                         .Logs({web::Edit},
                               [](const ProcCall& call) { return LogEntry{QString::fromUtf8(rights::kEventWebUserChanged), call.Text("USER_NM")}; })
                         .Logs({web::Remove},
                               [](const ProcCall& call) { return LogEntry{QString::fromUtf8(rights::kEventWebUserDeleted), call.Text("USER_ID")}; }));
}

} // namespace server::procs::admin
