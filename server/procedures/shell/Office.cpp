// The server's side of the main window's own services: account settings and password change
// ("pub_save_password"), personal information ("login_info"), messages between users
// ("open_oa_msg"), the news board and the unread counter ("login_open_sys_news"), and the demo
// content of all of them.
#include "protocol/TextRules.h"
#include "protocol/Passwords.h"
#include "protocol/Shell.h"
#include "server/procedures/ProcShared.h"
#include "server/core/Guid.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/shell/Shell.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/LoginTokens.h"
#include "server/core/PasswordHash.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>


namespace server::procs {

namespace {

// Each request handler takes the caller's account from call.Session, works through call.Db and
// answers a result or throws AppError with the text to show. A message is split over two tables:
// one header row that belongs to the sender, and one row per receiver with that receiver's own
// read, reply and delete flags. Message operations that name a stored message pass RequireParty or
// an owner check before they touch it, and writes that span several rows share one transaction.
// Result packets pair their fields with the SELECT by position. The demo half fills the same
// tables and writes the files that the seeded news rows point to by GUID.
const QString kMsgTable = QStringLiteral("OA_MSG");
const QString kMsgUserTable = QStringLiteral("OA_MSG_USER");
const QString kNewsTable = QStringLiteral("SYS_NEWS");

// This limit is used three ways: as the width of the TITLE column, as the check in
// CheckTitleAndText and as the field size in the message packets. Changing it moves all three
// together, but a database already created keeps the column it has.
constexpr int kTitleSize = 50;
// CONTENT is a memo column with no declared width, so CheckTitleAndText is where this limit is
// applied.
constexpr int kContentSize = 4000;
constexpr int kNewsPageRows = 20;
// The board shows at most this many items of a unit (the larger of the clients' slot counts).
constexpr int kBoardItemsPerUnit = 8;

// The local clock time goes through ToDb as a DateTime so that it is stored in the form the
// DateTime columns use. SendTime is sorted on, so mixed forms would upset the order of the lists.
QVariant Now(Store& db)
{
    return db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
}

// ---------------------------------------------------------------- password

bool IsDigest(const QString& text)
{
    // The pattern takes lower-case hex only, exactly 32 digits. SavePassword lowers the text
    // first, so a digest sent in upper case still passes.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(text).hasMatch();
}

// "pub_save_password": the account is always the session's; the name sent is not used. The new
// password itself (over the channel's TLS, never stored or logged) lets the server hold it to its
// policy; it must be the one the digest was made of. A changed password ends every other session
// and every remember-token of the account: one taken while the old password was known goes with it.
ProcResult SavePassword(const ProcCall& call)
{
    // Both digests are trimmed and lowered because the comparisons below are by exact text. The
    // password itself is taken as typed: spaces and case are part of what the digest was made of,
    // and changing them here would make the match below fail.
    const QString oldDigest = call.Text("oldDigest").trimmed().toLower();
    const QString newDigest = call.Text("newDigest").trimmed().toLower();
    const QString newPassword = call.Text("password");
    if (!IsDigest(newDigest))
        throw AppError(QStringLiteral("新密码不正确"), QLatin1String(protocol::usererror::PasswordRefused));
    // An empty password still has a well-formed digest, so it passes the pattern. It is recognised
    // by computing the digest of an empty password for the same login name and comparing.
    if (newDigest == LoginDigest(call.Session.LoginName, QString()))
        throw AppError(QStringLiteral("密码不能为空"), QLatin1String(protocol::usererror::PasswordRefused));
    if (const QString refusal = protocol::PasswordRefusal(newPassword, call.Session.LoginName); !refusal.isEmpty())
        throw AppError(refusal, QLatin1String(protocol::usererror::PasswordRefused));
    // The policy was checked on the password text, but what gets stored comes from newDigest.
    // Recomputing the digest ties the two together; without it a password that meets the policy
    // could be sent beside the digest of a different one.
    if (LoginDigest(call.Session.LoginName, newPassword) != newDigest)
        throw AppError(QStringLiteral("新密码不正确"), QLatin1String(protocol::usererror::PasswordRefused));
    const QString users = QLatin1String(core::kUserTable);
    const QList<QVariantList> account =
        call.Db.Rows(QStringLiteral("SELECT USER_PWD_HASH, SFCSMM FROM %1 WHERE USER_ID = ?").arg(users), {call.Session.UserId});
    // A vanished account and a wrong old password give the same refusal. The isEmpty test has to
    // come first, because account[0] is read right after it.
    if (account.isEmpty() || !VerifyPasswordDigest(account[0].value(0).toString(), oldDigest))
        throw AppError(QStringLiteral("旧密码不正确!"), QLatin1String(protocol::usererror::PasswordRefused));
    // The initial password is known to whoever knows the school code: it must really change.
    if (account[0].value(1).toString() == Yes() && newDigest == oldDigest)
        throw AppError(QStringLiteral("新密码不能与初始密码相同"), QLatin1String(protocol::usererror::PasswordRefused));
    // The hash is made from the digest, not from the password text, which matches
    // VerifyPasswordDigest being given the old digest above. It is computed before the transaction
    // opens, so the transaction covers just the writes.
    const QString newHash = HashPasswordDigest(newDigest);
    // The new hash, the revoked login tokens and the log entry take effect together at Commit.
    // Split up, a failure between them could leave a changed password with its old tokens still
    // valid, or a change without its log entry.
    Transaction tx(call.Db);
    // The account's initial password is gone with it.
    call.Db.Exec(QStringLiteral("UPDATE %1 SET USER_PWD_HASH = ?, SFCSMM = ? WHERE USER_ID = ?").arg(users),
                 {newHash, No(), call.Session.UserId});
    RevokeAllLoginTokens(call.Db, call.Session.UserId);
    rights::WriteSystemLog(call.Db, call.Session, QString::fromUtf8(rights::kEventPasswordChanged));
    tx.Commit();
    ProcResult result = ProcResult::FromStrings({QStringLiteral("1")});
    // The flag is set on the success path alone; a refusal leaves by exception before this point,
    // so a failed attempt does not renew the session.
    result.RenewsSession = true;
    return result;
}

// ---------------------------------------------------------------- personal information

QString KindName(const QString& kind)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("1"), QStringLiteral("教育局管理员")}, {QStringLiteral("2"), QStringLiteral("教育局用户")},
        {QStringLiteral("3"), QStringLiteral("学校管理员")},   {QStringLiteral("4"), QStringLiteral("学校用户")},
        {QStringLiteral("5"), QStringLiteral("中心校管理员")},
    };
    // A code outside the table gives an empty name, so the account page shows a blank kind and
    // does not fail.
    return names.value(kind);
}

// Builds a packet whose columns are all text of one size. Fields and types grow in step, one per
// name, so each row must hold as many values as there are names, in the same order. With no rows
// the packet still carries its columns, which is how OaMsg answers its writes.
QByteArray TextPacket(Store& db, const QStringList& names, const QList<QVariantList>& rows, int size = 100)
{
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    for (const QString& n : names) {
        fields.append(Field(n, ColumnType::Text, size));
        types.append(ColumnType::Text);
    }
    return Packet(db, fields, types, rows);
}

// Looks in the schema, not in the database, and needs every named table. LoginInfo uses it to
// leave a query out, or to put an empty literal in its place, where a table is not part of this
// setup.
bool HasTables(Store& db, std::initializer_list<const char*> tables)
{
    for (const char* t : tables)
        if (!db.GetSchema().Table(QLatin1String(t)))
            return false;
    return true;
}

// "login_info": always about the session's
// own account. Ops: 1 account, 2 groups, 3 class rights, 4 grade-entry rights, 5 schools.
ProcResult LoginInfo(const ProcCall& call)
{
    Store& db = call.Db;
    const QString& user = call.Session.UserId;
    QList<QVariantList> rows;
    switch (call.OpCode) {
    case 1: {
        // What the account dialog stored beside the login, where this database keeps it; the
        // subject and grade by their names.
        const TableDef* users = db.GetSchema().Table(QLatin1String(core::kUserTable));
        // Gives "u.QQ" when the user table has the column QQ and the literal '' when it does not.
        // The SELECT therefore has the same twelve columns in every setup, which the fixed indexes
        // and the field names below depend on.
        const auto column = [&](const char* name) {
            return users && users->Column(QLatin1String(name)) ? QStringLiteral("u.%1").arg(QLatin1String(name)) : QStringLiteral("''");
        };
        // MAX keeps the subquery to a single value even if several rows match, and gives NULL when
        // none does. Subject codes are matched within the account's school, so the same code in
        // another school cannot supply the name.
        const QString subject = users && users->Column(QStringLiteral("XKM")) && db.GetSchema().Table(QStringLiteral("MB_XK"))
                                    ? QStringLiteral("(SELECT MAX(x.XKSM) FROM MB_XK x WHERE x.XXDM = u.XXDM AND x.XKM = u.XKM)")
                                    : QStringLiteral("''");
        // Grade names are matched on the code alone, with no school in the condition.
        const QString grade = users && users->Column(QStringLiteral("NJM")) && db.GetSchema().Table(QStringLiteral("MB_NJ"))
                                  ? QStringLiteral("(SELECT MAX(n.NJSM) FROM MB_NJ n WHERE n.NJM = u.NJM)")
                                  : QStringLiteral("''");
        // The nine-argument arg() fills %1 to %9 in one pass. Qt reads %10 as number ten, not as
        // %1 followed by a zero, so it is left for the second call, which puts in the table name.
        const QString sql = QStringLiteral("SELECT u.USER_NM, u.USER_FULL_NM, u.USERLXM, %1, %2, %3, %4, %5, %6, %7, %8, %9 FROM %10 u "
                                           "WHERE u.USER_ID = ?")
                                .arg(column("SJ"), column("EMAIL"), column("QQ"), column("MSN"), column("JSBH"), subject, grade,
                                     column("SFMASTER"), column("USER_REMARK"))
                                .arg(QLatin1String(core::kUserTable));
        for (const QVariantList& r : db.Rows(sql, {user})) {
            // The row keeps the order of the SELECT: three leading values, SJ to JSBH at 3 to 7,
            // the subject at 8, the grade at 9, SFMASTER at 10 and USER_REMARK at 11. The default
            // set below uses index 10, so a column added before SFMASTER must move it. It also
            // applies where the SFMASTER column is absent, since its literal '' is empty too.
            QVariantList row{r[0], r[1], KindName(r[2].toString())};
            for (int i = 3; i < r.size(); ++i)
                row.append(TextOf(r[i]));
            // An account stored before the column had a value is not a web administrator.
            if (row[10].toString().isEmpty())
                row[10] = No();
            rows.append(row);
        }
        return ProcResult::FromPacket(TextPacket(db,
                                                 {"USER_NM", "USER_FULL_NM", "USERLXSM", "SJ", "EMAIL", "QQ", "MSN", "JSBH",
                                                  "XKSM", "NJSM", "SFMASTER", "USER_REMARK"},
                                                 rows));
    }
    case 2:
        // Without the group tables rows stays empty and the client still gets a packet with its
        // two columns.
        if (HasTables(db, {rights::kGroupTable, rights::kGroupUserTable}))
            rows = db.Rows(QStringLiteral("SELECT g.GROUP_NM, g.BZ FROM %1 g JOIN %2 m ON m.GROUP_ID = g.GROUP_ID "
                                          "WHERE m.USER_ID = ? ORDER BY g.GROUP_NM")
                               .arg(QLatin1String(rights::kGroupTable), QLatin1String(rights::kGroupUserTable)),
                           {user});
        return ProcResult::FromPacket(TextPacket(db, {"GROUP_NM", "BZ"}, rows));
    case 3:
        // The LEFT JOIN keeps a right whose function is no longer listed, with an empty function
        // name. SFUSER = Yes is part of the condition because GROUP_USER_ID can stand for a user
        // or a group, and only the user's direct rights are wanted here.
        if (HasTables(db, {rights::kRightClassTable, rights::kFunctionTable}))
            rows = db.Rows(QStringLiteral("SELECT r.CPN_ID, f.CPN_NM, (SELECT MAX(b.BJMC) FROM XX_BJ b WHERE b.BJBH = r.BJBH) "
                                          "FROM %1 r LEFT JOIN %2 f ON f.CPN_ID = r.CPN_ID "
                                          "WHERE r.GROUP_USER_ID = ? AND r.SFUSER = ? ORDER BY r.CPN_ID, r.BJBH")
                               .arg(QLatin1String(rights::kRightClassTable), QLatin1String(rights::kFunctionTable)),
                           {user, Yes()});
        return ProcResult::FromPacket(TextPacket(db, {"CPN_ID", "CPN_NM", "BJMC"}, rows));
    case 4:
        // Values come back as subject code, module code, class name, subject name, module name. A
        // grade right stores its class but no school, so the name subqueries go through XX_BJ to
        // find the school whose subject or module list applies. Where a needed table is absent,
        // the name is '' and the code is shown in its place.
        if (HasTables(db, {rights::kRightGradeTable}))
            for (const QVariantList& r :
                 db.Rows(QStringLiteral("SELECT r.XKM, r.MKM, (SELECT MAX(b.BJMC) FROM XX_BJ b WHERE b.BJBH = r.BJBH), %2, %3 "
                                        "FROM %1 r WHERE r.GROUP_USER_ID = ? AND r.SFUSER = ? ORDER BY r.BJBH, r.XKM")
                             .arg(QLatin1String(rights::kRightGradeTable),
                                  HasTables(db, {"MB_XK", "XX_BJ"})
                                      ? QStringLiteral("(SELECT MAX(x.XKSM) FROM MB_XK x JOIN XX_BJ b ON b.XXDM = x.XXDM "
                                                       "WHERE b.BJBH = r.BJBH AND x.XKM = r.XKM)")
                                      : QStringLiteral("''"),
                                  HasTables(db, {"XX_KC_MK", "XX_BJ"})
                                      ? QStringLiteral("(SELECT MAX(m.MKSM) FROM XX_KC_MK m JOIN XX_BJ b ON b.XXDM = m.XXDM "
                                                       "WHERE b.BJBH = r.BJBH AND m.XKM = r.XKM AND m.MKM = r.MKM)")
                                      : QStringLiteral("''")),
                         {user, Yes()})) {
                // The course and module by their names (their codes where a name is missing).
                const QString course = TextOf(r[3]).isEmpty() ? r[0].toString() : TextOf(r[3]);
                // An empty module code or "*" gives the course name alone. Otherwise the two are
                // joined by a backslash: course 数学 with module code 01 and no stored module name
                // becomes 数学\01.
                const QString module = r[1].toString();
                const QString moduleName = TextOf(r[4]).isEmpty() ? module : TextOf(r[4]);
                rows.append({module.isEmpty() || module == QLatin1String("*") ? course : course + u'\\' + moduleName, r[2]});
            }
        return ProcResult::FromPacket(TextPacket(db, {"XKSM", "BJMC"}, rows));
    case 5:
        // The scope yields school codes; a code without a school row, or with no name stored, is
        // left out of the list.
        for (const QString& xxdm : rights::SchoolScope(db, call.Session)) {
            const QVariant name = db.Scalar(
                QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm});
            if (name.isValid() && !name.isNull())
                rows.append({xxdm, name});
        }
        return ProcResult::FromPacket(TextPacket(db, {"XXDM", "XXMC"}, rows));
    // This branch has no result to return, so it relies on UnknownOperation throwing.
    default:
        UnknownOperation(call);
    }
}

// ---------------------------------------------------------------- messages

const QString& NotYours()
{
    // One shared text, so RequireParty and CreateMessage refuse another user's message in the same
    // words.
    static const QString text = QStringLiteral("您无权查看或处理该消息");
    return text;
}

// The part of a stored message that the permission checks need. When Found is false the other two
// keep their defaults, an empty sender and not a system message, so Found has to be tested before
// they are used.
struct MsgHeader {
    bool Found = false;
    QString SenderId;
    bool System = false;
};

// The header's SFDEL flag is not looked at. A message its sender deleted from the outbox is still
// found, and its receivers can go on opening and answering it.
MsgHeader FindMessage(Store& db, const QString& guid)
{
    MsgHeader h;
    const auto rows = db.Rows(QStringLiteral("SELECT SENDER_ID, SFSYS FROM %1 WHERE MSG_GUID = ?").arg(kMsgTable), {guid});
    if (rows.isEmpty())
        return h;
    h.Found = true;
    h.SenderId = rows[0][0].toString();
    h.System = rows[0][1].toString() == Yes();
    return h;
}

// A receiver row counts whatever its flags are, so a user who deleted the message from the inbox
// is still a receiver of it.
bool IsReceiver(Store& db, const QString& guid, const QString& user)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE MSG_GUID = ? AND USER_ID = ?").arg(kMsgUserTable), {guid, user})
               .toInt() > 0;
}

// The message an operation names, which the caller must have sent (asSender) or received.
MsgHeader RequireParty(const ProcCall& call, bool asSender, bool asReceiver)
{
    // The callers read "guid" from the request again for their own SQL and trim it in the same
    // way. That must stay so, or the row checked here would not be the row they change.
    const QString guid = call.Text("guid").trimmed();
    const MsgHeader h = FindMessage(call.Db, guid);
    if (!h.Found)
        throw AppError(QStringLiteral("该消息不存在，可能已被删除"));
    // Either accepted role is enough, and a user who wrote to themselves holds both. With
    // asReceiver false the && skips the receiver query altogether.
    const bool sender = asSender && h.SenderId == call.Session.UserId;
    const bool receiver = asReceiver && IsReceiver(call.Db, guid, call.Session.UserId);
    if (!sender && !receiver)
        throw AppError(NotYours());
    return h;
}

// The term a list asks for: "yyyy/yyyy" and "上"/"下".
void ListTerm(const ProcCall& call, QString& xn, QString& xq)
{
    // The pattern fixes the form, nine characters such as 2023/2024, which is also the width of
    // the XN column. The values are compared with the stored ones by equality, so another spelling
    // of the same year would find nothing.
    static const QRegularExpression year(QStringLiteral("^\\d{4}/\\d{4}$"));
    xn = call.Text("year").trimmed();
    xq = call.Text("term").trimmed();
    if (!year.match(xn).hasMatch() || (xq != QStringLiteral("上") && xq != QStringLiteral("下")))
        throw AppError(QStringLiteral("学年学期不正确：%1 %2").arg(Shown(xn), Shown(xq)));
}

// The term a new message belongs to: the server's current one.
void CurrentTerm(const ProcCall& call, QString& xn, QString& xq)
{
    // The stored settings win. If either is empty, both year and term are taken from the request,
    // so a message does not get the year from one source and the term from the other. ListTerm
    // then checks their form and throws if they do not fit.
    xn = Setting(call.Db, QLatin1String(core::kCfgSchoolYear));
    xq = Setting(call.Db, QLatin1String(core::kCfgTerm));
    if (xn.isEmpty() || xq.isEmpty())
        ListTerm(call, xn, xq);
}

// The client's text is used as the LIKE pattern as it stands: no wildcard is added, so text
// without one matches only a whole title. An empty text lists everything. The cut at 52 characters
// leaves room for a full title of 50 with a wildcard at each end.
QString TitlePattern(const ProcCall& call)
{
    const QString p = call.Text("title");
    return p.isEmpty() ? QStringLiteral("%") : p.left(kTitleSize + 2);
}

// Shared by new messages and replies, and run before either writes. Both callers trim the title
// first, so outer spaces do not count towards its 50. The text is passed as typed, so its spaces
// and line breaks do count towards the 4000.
void CheckTitleAndText(const QString& title, const QString& text)
{
    if (title.trimmed().isEmpty())
        throw AppError(QStringLiteral("消息标题不能为空"));
    if (protocol::TextTooLong(title, kTitleSize))
        throw AppError(QStringLiteral("消息标题不能超过%1个字").arg(kTitleSize));
    if (text.trimmed().isEmpty())
        throw AppError(QStringLiteral("请输入消息内容"));
    if (protocol::TextTooLong(text, kContentSize))
        throw AppError(QStringLiteral("消息内容不能超过%1个字").arg(kContentSize));
}

// An account whose code matches no school, such as a bureau account, gets the bureau's name. If
// there is no bureau row either, the result is an empty string.
QString UnitName(Store& db, const QString& xxdm)
{
    QVariant v = db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm});
    if (!v.isValid() || v.isNull())
        v = db.Scalar(QStringLiteral("SELECT JYJMC FROM %1").arg(QLatin1String(core::kBureauTable)));
    return v.toString();
}

// An enabled account by id: its full name; empty when there is none.
QString ReceiverName(Store& db, const QString& userId)
{
    const auto rows = db.Rows(QStringLiteral("SELECT USER_FULL_NM, USER_NM FROM %1 WHERE USER_ID = ? AND SFUSE = ?")
                                  .arg(QLatin1String(core::kUserTable)),
                              {userId, Yes()});
    if (rows.isEmpty())
        return QString();
    const QString full = rows[0][0].toString();
    // Callers take an empty result to mean that the account cannot receive, so an enabled account
    // without a full name must still return something: its login name.
    return full.isEmpty() ? rows[0][1].toString() : full;
}

// Adds a receiver unless the message already has it (unique on message and user).
void AddReceiver(Store& db, const QString& guid, const QString& userId, const QString& name)
{
    // An existing row is left as it is, with its read, reply and delete flags. Sending again
    // therefore does not make a message unread, nor bring it back for a receiver who deleted it.
    if (IsReceiver(db, guid, userId))
        return;
    db.Exec(QStringLiteral("INSERT INTO %1 (MSG_GUID, USER_ID, RECEIVER, SFREAD, SFREPLY, SFDEL) VALUES (?, ?, ?, ?, ?, ?)")
                .arg(kMsgUserTable),
            {guid, userId, name, No(), No(), No()});
}

// Writes the header row alone and opens no transaction; CreateMessage and Reply call it inside
// theirs, so the header and its receivers are stored together. The sender's name and unit are
// copied into the row, so a later change to the account does not alter messages already sent.
void InsertMessage(const ProcCall& call, const QString& guid, const QString& title, const QString& text)
{
    QString xn, xq;
    CurrentTerm(call, xn, xq);
    call.Db.Exec(QStringLiteral("INSERT INTO %1 (MSG_GUID, TITLE, CONTENT, SENDER_ID, Sender, SENDER_XXMC, SendTime, XN, XQ, "
                                "SFSYS, SFDEL, SEND_IP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(kMsgTable),
                 {guid, title, text, call.Session.UserId, call.Session.FullName, UnitName(call.Db, call.Session.XXDM),
                  Now(call.Db), xn, xq, No(), No(), call.Session.PeerAddress});
}

// The client chooses the id of a new message, so its form is checked before it becomes a key. With
// or without braces it is 36 to 38 characters and fits the MSG_GUID column. It is returned as
// sent, so a retry has to send the same text to be recognised.
QString CheckedGuid(const ProcCall& call)
{
    static const QRegularExpression guid(QStringLiteral("^\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}?$"));
    const QString g = call.Text("guid").trimmed();
    if (!guid.match(g).hasMatch())
        throw AppError(QStringLiteral("消息编号不正确：%1").arg(Shown(g)));
    return g;
}

// Receiver ids of op 21: one or several, separated by commas.
QStringList ReceiverIds(const ProcCall& call)
{
    // Spaces, empty parts and repeats are dropped and the first occurrence sets the order: "a1,
    // b2,,a1" gives a1 and b2. A text of nothing but commas gives an empty list, which
    // CreateMessage refuses.
    QStringList ids;
    for (const QString& part : call.Text("receiverId").split(u',', Qt::SkipEmptyParts)) {
        const QString id = part.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// Op 21: the message with all its receivers, in one transaction. Sending the same message again
// (a retry) adds only the receivers it lacks.
void CreateMessage(const ProcCall& call)
{
    const QString guid = CheckedGuid(call);
    const QString title = call.Text("title").trimmed();
    const QString text = call.Text("text");
    CheckTitleAndText(title, text);
    const QStringList ids = ReceiverIds(call);
    if (ids.isEmpty())
        throw AppError(QStringLiteral("请选择收信人"));
    Transaction tx(call.Db);
    // Every receiver is resolved before anything is written, so one unknown or disabled account
    // refuses the whole message and the error can name the id.
    QList<QPair<QString, QString>> receivers;
    for (const QString& id : ids) {
        const QString name = ReceiverName(call.Db, id);
        if (name.isEmpty())
            throw AppError(QStringLiteral("收信人不存在或已停用：%1").arg(Shown(id)));
        receivers.append({id, name});
    }
    // The id comes from the client and may already be in use. If it belongs to another sender the
    // request is refused, since going on would add receivers to that user's message.
    const MsgHeader existing = FindMessage(call.Db, guid);
    if (existing.Found && existing.SenderId != call.Session.UserId)
        throw AppError(NotYours());
    // On a retry the stored title and text stay as they are; those in the new request are checked
    // but not saved. If the first send reached A and B and the second names A, B and C, only C's
    // row is added.
    if (!existing.Found)
        InsertMessage(call, guid, title, text);
    for (const auto& r : receivers)
        AddReceiver(call.Db, guid, r.first, r.second);
    tx.Commit();
}

// Op 22: one more receiver of the caller's own message.
void AddOneReceiver(const ProcCall& call)
{
    // Called for its check alone: it throws unless the caller sent the message. The header it
    // returns is not needed.
    const MsgHeader h = RequireParty(call, true, false);
    Q_UNUSED(h);
    // The id is taken whole and not split at commas as in op 21, so a list sent here is looked up
    // as one id and refused.
    const QString id = call.Text("receiverId").trimmed();
    Transaction tx(call.Db);
    const QString name = ReceiverName(call.Db, id);
    if (name.isEmpty())
        throw AppError(QStringLiteral("收信人不存在或已停用：%1").arg(Shown(id)));
    AddReceiver(call.Db, call.Text("guid").trimmed(), id, name);
    tx.Commit();
}

// Op 41: a reply goes to the sender of the message answered, whatever the request names.
void Reply(const ProcCall& call)
{
    // The caller must be a receiver of the message being answered. Its stored header then supplies
    // the address, so the reply cannot be directed to anyone else.
    const MsgHeader h = RequireParty(call, false, true);
    if (h.System)
        throw AppError(QStringLiteral("系统消息不能回复"));
    const QString title = call.Text("title").trimmed();
    const QString text = call.Text("text");
    CheckTitleAndText(title, text);
    Transaction tx(call.Db);
    // The original sender's account must still exist and be enabled. The check comes before the
    // insert, so no reply is stored without a receiver.
    const QString name = ReceiverName(call.Db, h.SenderId);
    if (name.isEmpty())
        throw AppError(QStringLiteral("发信人已不存在或已停用，无法回复"));
    // The reply is a message of its own with an id made here. Nothing links it to the one it
    // answers, and unlike op 21 a second request stores a second message.
    const QString guid = NewGuid();
    InsertMessage(call, guid, title, text);
    AddReceiver(call.Db, guid, h.SenderId, name);
    // The guid in the request is that of the message answered, so this marks the caller's copy of
    // the original as replied. The new reply keeps the No that AddReceiver gave it.
    call.Db.Exec(QStringLiteral("UPDATE %1 SET SFREPLY = ? WHERE MSG_GUID = ? AND USER_ID = ?").arg(kMsgUserTable),
                 {Yes(), call.Text("guid").trimmed(), call.Session.UserId});
    tx.Commit();
}

QByteArray OutboxPacket(const ProcCall& call)
{
    QString xn, xq;
    ListTerm(call, xn, xq);
    // The first ? stands in the subquery of the SELECT list, so Yes() is bound ahead of the WHERE
    // values; moving that column would shift the binds. A message to three users of whom one has
    // opened it shows COUNT_SEND 3 and COUNT_READ 1. MSG_GUID in the ordering keeps messages of
    // the same time in a fixed order.
    const auto rows = call.Db.Rows(
        QStringLiteral("SELECT 0, m.TITLE, (SELECT COUNT(*) FROM %2 u WHERE u.MSG_GUID = m.MSG_GUID), "
                       "(SELECT COUNT(*) FROM %2 u WHERE u.MSG_GUID = m.MSG_GUID AND u.SFREAD = ?), m.SendTime, m.MSG_GUID "
                       "FROM %1 m WHERE m.SENDER_ID = ? AND m.SFDEL = ? AND m.XN = ? AND m.XQ = ? AND m.TITLE LIKE ? "
                       "ORDER BY m.SendTime DESC, m.MSG_GUID")
            .arg(kMsgTable, kMsgUserTable),
        {Yes(), call.Session.UserId, No(), xn, xq, TitlePattern(call)});
    // The fields, the column types and the SELECT are matched by position, so a new column has to
    // be added at the same place in all three.
    return Packet(call.Db,
                  {Field(QStringLiteral("SELECT"), ColumnType::Integer), Field(QStringLiteral("TITLE"), ColumnType::Text, kTitleSize),
                   Field(QStringLiteral("COUNT_SEND"), ColumnType::Integer),
                   Field(QStringLiteral("COUNT_READ"), ColumnType::Integer), Field(QStringLiteral("SendTime"), ColumnType::DateTime),
                   Field(QStringLiteral("MSG_GUID"), ColumnType::Text, 36)},
                  {ColumnType::Integer, ColumnType::Text, ColumnType::Integer, ColumnType::Integer, ColumnType::DateTime, ColumnType::Text},
                  rows);
}

// Ops 2 (inbox), 3 (unread) and 4 (system messages). Lists start with the tick column SELECT (0).
QByteArray InboxPacket(const ProcCall& call)
{
    QString xn, xq;
    ListTerm(call, xn, xq);
    // The delete flag tested is the receiver's own, u.SFDEL. A sender clearing the outbox sets the
    // one on the header and does not take the message out of anyone's inbox.
    QString sql = QStringLiteral("SELECT 0, m.MSG_GUID, m.SENDER_ID, m.TITLE, m.Sender, m.SendTime, u.SFREAD, u.SFREPLY "
                                 "FROM %1 u JOIN %2 m ON m.MSG_GUID = u.MSG_GUID "
                                 "WHERE u.USER_ID = ? AND u.SFDEL = ? AND m.XN = ? AND m.XQ = ? AND m.TITLE LIKE ? AND m.SFSYS = ?")
                      .arg(kMsgUserTable, kMsgTable);
    // Binds follow the order of the ? marks. Op 4 asks for system messages, ops 2 and 3 for the
    // others. Op 3 then adds its clause and its value together, and must do so before ORDER BY is
    // appended.
    QVariantList binds{call.Session.UserId, No(), xn, xq, TitlePattern(call), call.OpCode == 4 ? Yes() : No()};
    if (call.OpCode == 3) {
        sql += QStringLiteral(" AND u.SFREAD = ?");
        binds.append(No());
    }
    sql += QStringLiteral(" ORDER BY m.SendTime DESC, m.MSG_GUID");
    // Field names need not be those of the SQL: the sender's id, selected as SENDER_ID, goes to
    // the client as User_ID.
    return Packet(call.Db,
                  {Field(QStringLiteral("SELECT"), ColumnType::Integer), Field(QStringLiteral("MSG_GUID"), ColumnType::Text, 36),
                   Field(QStringLiteral("User_ID"), ColumnType::Text, 36),
                   Field(QStringLiteral("TITLE"), ColumnType::Text, kTitleSize), Field(QStringLiteral("Sender"), ColumnType::Text, 30),
                   Field(QStringLiteral("SendTime"), ColumnType::DateTime), Field(QStringLiteral("SFREAD"), ColumnType::Text, 2),
                   Field(QStringLiteral("SFREPLY"), ColumnType::Text, 2)},
                  {ColumnType::Integer, ColumnType::Text, ColumnType::Text, ColumnType::Text, ColumnType::Text, ColumnType::DateTime,
                   ColumnType::Text, ColumnType::Text},
                  call.Db.Rows(sql, binds));
}

// Op 11: one message; a receiver who opens it has read it.
QByteArray OneMessage(const ProcCall& call)
{
    RequireParty(call, true, true);
    const QString guid = call.Text("guid").trimmed();
    Transaction tx(call.Db);
    // The condition SFREAD = No makes the first opening count: opening the message again leaves
    // READTIME as it was. For a sender who is not also a receiver no row matches, so looking at
    // one's own message marks nothing.
    call.Db.Exec(QStringLiteral("UPDATE %1 SET SFREAD = ?, READTIME = ? WHERE MSG_GUID = ? AND USER_ID = ? AND SFREAD = ?").arg(kMsgUserTable),
                 {Yes(), Now(call.Db), guid, call.Session.UserId, No()});
    const auto rows = call.Db.Rows(QStringLiteral("SELECT Sender, TITLE, CONTENT, SENDER_ID FROM %1 WHERE MSG_GUID = ?").arg(kMsgTable), {guid});
    tx.Commit();
    return Packet(call.Db,
                  {Field(QStringLiteral("SENDER"), ColumnType::Text, 30), Field(QStringLiteral("Title"), ColumnType::Text, kTitleSize),
                   Field(QStringLiteral("CONTENT"), ColumnType::Memo), Field(QStringLiteral("USER_ID"), ColumnType::Text, 36)},
                  {ColumnType::Text, ColumnType::Text, ColumnType::Memo, ColumnType::Text}, rows);
}

// Op 12: who has read a message the caller sent.
QByteArray ReadDetails(const ProcCall& call)
{
    // Only the sender may see this list. Receivers who have not opened the message appear too,
    // with an empty READTIME.
    RequireParty(call, true, false);
    return Packet(call.Db,
                  {Field(QStringLiteral("RECEIVER"), ColumnType::Text, 30), Field(QStringLiteral("SFREAD"), ColumnType::Text, 2),
                   Field(QStringLiteral("READTIME"), ColumnType::DateTime)},
                  {ColumnType::Text, ColumnType::Text, ColumnType::DateTime},
                  call.Db.Rows(QStringLiteral("SELECT RECEIVER, SFREAD, READTIME FROM %1 WHERE MSG_GUID = ? ORDER BY RECEIVER").arg(kMsgUserTable),
                               {call.Text("guid").trimmed()}));
}

// "open_oa_msg": the sender's name, school and address are the session's; the values the client
// sends for them are not used.
ProcResult OaMsg(const ProcCall& call)
{
    // Reads return their packet straight from the switch, while the writes break out to the shared
    // answer at the end. A new operation also has to be listed in AddOfficeProcedures, under Open
    // or OpenWrites according to whether it changes data.
    switch (call.OpCode) {
    case 1: return ProcResult::FromPacket(OutboxPacket(call));
    case 2:
    case 3:
    case 4: return ProcResult::FromPacket(InboxPacket(call));
    case 11: return ProcResult::FromPacket(OneMessage(call));
    case 12: return ProcResult::FromPacket(ReadDetails(call));
    case 21: CreateMessage(call); break;
    case 22: AddOneReceiver(call); break;
    // Deleting sets a flag and removes no row. Op 31 flags the header, which hides the message
    // from the sender's outbox. Op 32 flags the caller's receiver row, which hides it from that
    // inbox and from the unread count. Neither affects what the other side sees.
    case 31:
        RequireParty(call, true, false);
        call.Db.Exec(QStringLiteral("UPDATE %1 SET SFDEL = ? WHERE MSG_GUID = ?").arg(kMsgTable), {Yes(), call.Text("guid").trimmed()});
        break;
    case 32:
        RequireParty(call, false, true);
        call.Db.Exec(QStringLiteral("UPDATE %1 SET SFDEL = ? WHERE MSG_GUID = ? AND USER_ID = ?").arg(kMsgUserTable),
                     {Yes(), call.Text("guid").trimmed(), call.Session.UserId});
        break;
    case 41: Reply(call); break;
    default: UnknownOperation(call);
    }
    // Every operation answers a data packet (the client opens them all); writes answer an empty one.
    return ProcResult::FromPacket(TextPacket(call.Db, {QStringLiteral("RESULT")}, {}));
}

// ---------------------------------------------------------------- news board

const QStringList& NewsColumns()
{
    // The order here is shared: NewsSelect builds its SELECT from it, NewsPacket lines up types
    // and sizes with it, and SysNews reads the unit as r[1].
    static const QStringList c{"ID", "XWDWM", "TITLE", "XXMC", "LRRQ", "LRR", "XWNR", "FILENAME", "FILEEXT", "GUID_ID"};
    return c;
}

QByteArray NewsPacket(Store& db, const QList<QVariantList>& rows)
{
    // Types and sizes run parallel to NewsColumns, ten entries each. The loop is bounded by types,
    // so a type without a matching name or size would read past the end of the other lists. The
    // size is 0 for columns that are not text.
    const QList<ColumnType> types{ColumnType::Integer, ColumnType::Integer, ColumnType::Text, ColumnType::Text, ColumnType::Date,
                                  ColumnType::Text,    ColumnType::Memo,    ColumnType::Text, ColumnType::Text, ColumnType::Text};
    const QList<int> sizes{0, 0, 100, 60, 0, 30, 0, 100, 10, 36};
    QList<TFieldDef> fields;
    for (int i = 0; i < types.size(); ++i)
        fields.append(Field(NewsColumns()[i], types[i], sizes[i]));
    return Packet(db, fields, types, rows);
}

// Gives the SELECT without conditions; callers append their own WHERE and ORDER BY. Sharing it
// means that the board and the paged list both fit NewsPacket.
QString NewsSelect()
{
    return QStringLiteral("SELECT %1 FROM %2").arg(NewsColumns().join(QStringLiteral(", ")), kNewsTable);
}

// "login_open_sys_news":
//   1: the board (the latest items of each unit); 11: unread counts; 21: items of the unit;
//   22: page "page" (from 1, 20 rows) of that unit's items.
ProcResult SysNews(const ProcCall& call)
{
    Store& db = call.Db;
    switch (call.OpCode) {
    case 1: {
        QList<QVariantList> rows;
        QVariant unit;
        int k = 0;
        // The count restarts at 1 whenever the unit changes, which works because the rows are
        // sorted by unit first and newest first within it. The first row always differs from the
        // still empty unit. Of a unit with 45 items, the 8 latest are kept.
        for (const QVariantList& r : db.Rows(NewsSelect() + QStringLiteral(" ORDER BY XWDWM, LRRQ DESC, ID DESC"))) {
            k = (r[1] == unit) ? k + 1 : 1;
            unit = r[1];
            if (k <= kBoardItemsPerUnit)
                rows.append(r);
        }
        return ProcResult::FromPacket(NewsPacket(db, rows));
    }
    case 11: {
        // One statement serves both counts; only the last bind, the system flag, differs. No year
        // or term is tested, so the counts cover unread messages of earlier terms too, while the
        // op 3 list shows a single term.
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 u JOIN %2 m ON m.MSG_GUID = u.MSG_GUID "
                                           "WHERE u.USER_ID = ? AND u.SFDEL = ? AND u.SFREAD = ? AND m.SFSYS = ?")
                                .arg(kMsgUserTable, kMsgTable);
        const int messages = db.Scalar(sql, {call.Session.UserId, No(), No(), No()}).toInt();
        const int system = db.Scalar(sql, {call.Session.UserId, No(), No(), Yes()}).toInt();
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("MSG_COUNT"), ColumnType::Integer),
                                                  Field(QStringLiteral("MSG_SYS_COUNT"), ColumnType::Integer)},
                                             {ColumnType::Integer, ColumnType::Integer}, {{messages, system}}));
    }
    case 21:
    case 22: {
        bool ok = false;
        // An empty or non-numeric unit leaves ok false and is refused, so it is not mistaken for
        // unit 0.
        const int unit = call.Text("unit").trimmed().toInt(&ok);
        if (!ok)
            throw AppError(QStringLiteral("发布单位不正确：%1").arg(Shown(call.Text("unit"))));
        if (call.OpCode == 21)
            return ProcResult::FromPacket(
                Packet(db, {Field(QStringLiteral("NEWS_COUNT"), ColumnType::Integer)}, {ColumnType::Integer},
                       {{db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE XWDWM = ?").arg(kNewsTable), {unit}).toInt()}}));
        const int page = std::max(1, call.Int("page"));
        // Page 1 starts at offset 0 and page 3 at 40. The multiplication is done in 64 bits
        // because a large page number times 20 would overflow an int. ID in the ordering settles
        // items of the same date; without it a row could turn up on two pages or on none.
        const QString sql = NewsSelect() + QStringLiteral(" WHERE XWDWM = ? ORDER BY LRRQ DESC, ID DESC LIMIT %1 OFFSET %2")
                                               .arg(kNewsPageRows)
                                               .arg(qint64(page - 1) * kNewsPageRows);
        return ProcResult::FromPacket(NewsPacket(db, db.Rows(sql, {unit})));
    }
    default:
        UnknownOperation(call);
    }
}

// ---------------------------------------------------------------- demo content

struct DemoAttachment {
    // Ties a news row to its file: SeedNews stores it as GUID_ID, and WriteOfficeDemoFiles uses it
    // with Ext as the file's name under "News/".
    const char* Guid;
    // The leading dot is included, since the file name is made by joining Guid and Ext directly.
    const char* Ext;
    const char* Text;
};

// SeedNews refers to these entries by index, so reordering them would attach the wrong file. The
// GUIDs are constants because the rows and the files are written by separate functions that must
// agree.
const QList<DemoAttachment>& DemoAttachments()
{
    static const QList<DemoAttachment> files{
        {"6F1C2B7E-3D44-4E7A-9A61-2B8C5D0E1A01", ".txt",
         "本学期学籍管理工作要点\r\n\r\n一、按时完成新生学籍注册。\r\n二、学籍变动须在十个工作日内办理。\r\n三、期末前核对学生基本信息。\r\n"},
        {"6F1C2B7E-3D44-4E7A-9A61-2B8C5D0E1A02", ".csv",
         "学校,联系人,电话\r\n示范县实验小学,王老师,0471-1234567\r\n示范县第一初级中学,李老师,0471-7654321\r\n"},
    };
    return files;
}

const char* const kBoardPage = R"(<html><head><meta charset="utf-8"><title>公告栏</title></head>
<body style="font-family: sans-serif; font-size: 10pt; background-color: #ffffff">
<table width="100%" cellspacing="0" cellpadding="4">
%UNITS%
</table>
<p align="center" style="color: #808080; font-size: 9pt">点击标题查看公告全文</p>
</body></html>
)";

// DemoBoardPage fills one copy of this block per unit. The link targets newsm.html, the name under
// which WriteOfficeDemoFiles packs the unit page, so the two names have to change together.
const char* const kUnitBlock = R"(<tr><td bgcolor="#2f6fb0"><b><font color="#ffffff">%NAME%</font></b></td>
<td bgcolor="#2f6fb0" align="right"><a name="more%UNIT%" href="newsm.html"><font color="#ffffff">更多...</font></a></td></tr>
<tr><td colspan="2" style="padding-left: 8px">%SLOTS%</td></tr>
<tr><td colspan="2">&nbsp;</td></tr>
)";

// Packed unchanged as newsm.html: it has no %...% marks, just empty elements with ids. Its back
// link needs the board page to be called news.html in the same archive.
const char* const kUnitPage = R"(<html><head><meta charset="utf-8"><title>公告列表</title></head>
<body style="font-family: sans-serif; font-size: 10pt">
<table width="100%" cellpadding="4"><tr>
<td bgcolor="#2f6fb0"><b><font color="#ffffff"><span id="XWDWM" code=""></span></font></b></td>
<td bgcolor="#2f6fb0" align="right"><a id="back" href="news.html"><font color="#ffffff">返回公告栏</font></a></td>
</tr></table>
<ul id="table"></ul>
<p align="center"><a id="prevPage" href="#" code=""></a> &nbsp; <span id="pageCount" code=""></span> &nbsp; <a id="nextPage" href="#" code=""></a></p>
</body></html>
)";

const char* const kItemPage = R"(<html><head><meta charset="utf-8"><title>公告</title></head>
<body style="font-family: sans-serif; font-size: 10pt">
<h2 align="center" id="caption1"></h2>
<p align="center" style="color: #606060">发布单位: <span id="xwdw"></span> &nbsp; 发布人: <span id="lrr"></span> &nbsp; 日期: <span id="lrrq"></span></p>
<hr>
<div id="containter"></div>
<hr>
<p><a id="download" href="#">下载附件</a> &nbsp; &nbsp; <a id="btnclose" href="#">关闭</a></p>
</body></html>
)";

// This one list provides both the headings of the demo board page and the rows of the MB_XWDW code
// table, so the two cannot drift apart. The news items in SeedNews use these codes as their unit.
const QList<QPair<int, const char*>>& DemoUnits()
{
    // The bureau publishes in 2, the schools in 5 (the announcement page's rule).
    static const QList<QPair<int, const char*>> units{
        {1, "上级通知"}, {2, "教育局公告"}, {3, "工作通知"}, {4, "考试招生"}, {5, "学校动态"}};
    return units;
}

// Slots per unit of the demo board page; the desktop client fills 6 of them.
constexpr int kDemoSlots = 6;

QByteArray DemoBoardPage()
{
    QString units;
    // Slot numbers run on across the units and do not restart: with 6 slots each, unit 1 has
    // anchors 1 to 6, unit 2 has 7 to 12 and unit 5 has 25 to 30. Changing kDemoSlots therefore
    // renumbers the units after the first.
    int slot = 1;
    for (const auto& u : DemoUnits()) {
        QString slotHtml;
        for (int k = 0; k < kDemoSlots; ++k, ++slot)
            slotHtml += QStringLiteral("<p style=\"margin: 2px\"><a name=\"%1\" href=\"#\"></a></p>").arg(slot);
        units += QString::fromUtf8(kUnitBlock)
                     .replace(QStringLiteral("%NAME%"), QString::fromUtf8(u.second))
                     .replace(QStringLiteral("%UNIT%"), QString::number(u.first))
                     .replace(QStringLiteral("%SLOTS%"), slotHtml);
    }
    return QString::fromUtf8(kBoardPage).replace(QStringLiteral("%UNITS%"), units).toUtf8();
}

// The client's help document ("帮助主题", F1), fetched from "Docs/" and opened in the browser.
const char* const kHelpDocument = R"(<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>学籍管理系统 帮助</title>
<style>body{font-family:sans-serif;max-width:48em;margin:2em auto;line-height:1.6}h1{font-size:1.6em}
h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ccc}dt{font-weight:bold;margin-top:.6em}</style>
</head><body>
<h1>学籍管理系统 帮助</h1>
<p>本系统是全省中小学、幼儿园及各级教育行政部门使用的电子学籍管理客户端。学生从入学到毕业的学籍档案都保存在本县的学籍服务器上，
客户端本身不保存学籍数据：所有查询、登记和修改都直接在服务器上完成，打印和导出在本机进行。</p>

<h2>登录</h2>
<ol>
<li>在“服务器”中输入或选择本县学籍服务器的IP地址或域名（由县教育局提供）。</li>
<li>输入用户名和口令，按“登录”。勾选“保存用户名和口令”后，下次在本机可以不再输入口令。</li>
<li>第一次连接某台服务器时，系统会显示服务器证书的指纹并询问是否信任。请与教育局管理员提供的指纹核对一致后再确认；
不信任时连接不会建立。</li>
<li>需要通过代理服务器上网时，先在“代理设置”中填写代理地址和端口；“连接测试”可以检查服务器能否连通。</li>
<li>连续三次登录失败后程序会退出，请核对用户名和口令后重新运行。</li>
</ol>
<p>使用中如果服务器重新启动过，系统会提示“请先登录服务器”并询问是否重新登录；重新登录后当前功能会自动重新打开。</p>

<h2>主窗口</h2>
<p>左边是导航器：“功能”页列出您有权使用的功能，“索引”页按地区、学校、班级、学生逐级列出当前功能的数据，
上方的“查找”可以按姓名或学号查找学生、按名称查找班级。右边显示所选功能的各个页面；没有打开功能时显示公告栏和新消息数。
工具栏上有“设置”“口令”“消息”“帮助”和“退出”。</p>

<h2>各部分功能</h2>
<dl>
<dt>学校和学籍</dt><dd>教育局、学校、年级、班级和专业的信息，学生基本信息的登记、校验和批量修改，照片的导入、导出和采集，幼儿园的班级和幼儿信息。</dd>
<dt>学籍异动</dt><dd>休学、退学、复学、留级、跳级、转学等异动的登记和逐级审批，班级调整，县内、省内和跨省转学。</dd>
<dt>课程与成绩</dt><dd>学科、模块、班级课程、教学班和选修，成绩的录入、导入和审核，补考，模块学分认定和综合实践活动。</dd>
<dt>学期记录与体质健康</dt><dd>每学期的评语、考勤、奖励、处分、任职、困难资助，体检和国家学生体质健康标准测试。</dd>
<dt>毕业与招生</dt><dd>毕业和结业登记，毕业证书编号和打印，毕业去向，新生录取、审核、分班和入籍。</dd>
<dt>综合素质评价</dt><dd>四个评价领域各项目的录入、汇总和等级评定。</dd>
<dt>学业水平考试</dt><dd>报名、选科、考场编排、上报、缺考登记、成绩提取、补考以及准考证和桌贴的打印。</dd>
<dt>数据交换、查询和统计</dt><dd>从Excel导入学籍，打印学籍卡和各类报表，通用查询（分页显示并可导出），固定统计报表。</dd>
<dt>系统管理</dt><dd>用户、用户组和权限，代码表维护，系统日志，学期升级，服务器备份，在线用户，公告发布和系统参数设置。</dd>
</dl>

<h2>常用按键</h2>
<p>Enter 移到下一项；Ctrl+I 增加，Ctrl+D 删除，Ctrl+S 保存，Ctrl+F 取消，Ctrl+Q 关闭当前页面；Ctrl+Tab 在导航器和页面之间切换；F1 打开本帮助。</p>

<h2>遇到问题</h2>
<p>请联系本县教育局学籍管理员。</p>
</body></html>
)";

void WriteIfMissing(const QString& path, const QByteArray& bytes)
{
    // A file already there is kept, even if its content differs, so edited demo files survive
    // another run.
    if (QFile::exists(path))
        return;
    // QSaveFile puts the file in place at commit, once the bytes are written. A failed write thus
    // leaves no partial file behind, which the exists() test would otherwise accept on the next
    // run.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw AppError(QStringLiteral("无法写入演示文件：%1").arg(path));
}

// Values are bound to the columns by position, so both lists need the same length and order. The
// table and column names go into the SQL text as they are and have to come from the code, not from
// input.
void InsertRow(Store& db, const QString& table, const QStringList& columns, const QVariantList& values)
{
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
}

// Returns an empty string when there is no such login; SeedMessages uses that to pass over
// accounts that the database does not have.
QString DemoUserId(Store& db, const char* loginName)
{
    return db.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
                     {QLatin1String(loginName)})
        .toString();
}

void SeedNews(Store& db)
{
    for (const auto& u : DemoUnits())
        InsertRow(db, QStringLiteral("MB_XWDW"), {"XWDWM", "XWDWSM", "PY"}, {QString::number(u.first), QString::fromUtf8(u.second), QString()});
    // The unit codes are registered as a code table only where the schema has the list of code
    // tables. The registered query names the same three columns as the insert above.
    if (db.GetSchema().Table(QLatin1String(core::kCodeTableList)))
        InsertRow(db, QLatin1String(core::kCodeTableList), {"CODE", "NAME", "MBSQL", "CANMAN", "Ver"},
                  {QStringLiteral("XWDW"), QStringLiteral("公告发布单位"), QStringLiteral("SELECT XWDWM, XWDWSM, PY FROM MB_XWDW ORDER BY XWDWM"),
                   QStringLiteral("0"), 1});

    struct Item {
        int Unit;
        const char* Title;
        const char* Publisher;
        const char* Content;
        // The name shown for the attachment; the stored file is named by its GUID. It is null for
        // items without one, so it is read only when Attachment is not negative.
        const char* FileName;
        int Attachment; // index into DemoAttachments, -1 none
    };
    const QList<Item> items{
        {2, "关于做好本学期学籍管理工作的通知", "示范县教育局", "各学校：\n请按附件要求做好本学期的学籍管理工作，新生学籍须在开学后一个月内注册完毕。", "学籍管理工作要点.txt", 0},
        {2, "学籍系统升级维护公告", "示范县教育局", "本周六晚八时至十时系统升级维护，期间暂停使用。", nullptr, -1},
        {2, "各校学籍联系人名单", "示范县教育局", "请各校核对联系人信息，如有变动请及时报教育局学籍科。", "学籍联系人.csv", 1},
        {5, "实验小学开展学籍信息核对活动", "示范县实验小学", "实验小学组织班主任逐一核对学生基本信息，确保信息准确。", nullptr, -1},
        {5, "第一初级中学完成新生注册", "示范县第一初级中学", "第一初级中学已完成本学期新生学籍注册工作。", nullptr, -1},
        {5, "中心幼儿园召开家长会", "示范县中心幼儿园", "中心幼儿园召开新学期家长会，介绍幼儿学籍管理要求。", nullptr, -1},
        {3, "期末学籍数据上报时间安排", "示范县教育局", "请各校于期末考试前一周完成学籍数据上报。", nullptr, -1},
        {3, "<关于体质健康测试数据录入的提醒>", "示范县教育局", "请于月底前录入体质健康测试数据 & 核对无误后上报。", nullptr, -1},
    };
    // The insert helper below lists its values in exactly this order. ID is left out because it is
    // an identity column.
    const QStringList columns{"XWDWM", "TITLE", "XXMC", "LRRQ", "LRR", "XWNR", "FILENAME", "FILEEXT", "GUID_ID"};
    const QDate today = QDate::currentDate();
    int day = 0;
    // Each county's board carries its own bureau's and schools' news: the texts name the county
    // this server serves, and a school's news only a school it has.
    const QString bureau = db.Scalar(QStringLiteral("SELECT JYJMC FROM %1").arg(QLatin1String(core::kBureauTable))).toString();
    // chopped(3) takes off the three characters of 教育局, so a bureau named 某某县教育局 gives the county
    // 某某县. A bureau name with another ending, or none at all, leaves the sample name 示范县 in the
    // texts.
    const QString county = bureau.endsWith(QStringLiteral("教育局")) ? bureau.chopped(3) : QStringLiteral("示范县");
    const auto own = [&county](const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("示范县"), county); };
    const auto isSchool = [&db](const QString& name) {
        return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XXMC = ?").arg(QLatin1String(core::kSchoolTable)), {name}).isNull();
    };
    // Each call dates its item one day before the last, the first one today. A school item that is
    // skipped does not reach this point and leaves no gap in the dates. Unit 2 ends with 3 items
    // from the list and 42 bulletins, 45 in all, which op 22 shows as pages of 20, 20 and 5.
    const auto insert = [&](int unit, const QString& title, const QString& publisher, const QString& content,
                            const QString& fileName, const QString& ext, const QString& guid) {
        InsertRow(db, kNewsTable, columns,
                  {unit, title, publisher, db.ToDb(ColumnType::Date, today.addDays(-day++)), QStringLiteral("学籍科"), content,
                   fileName, ext, guid});
    };
    for (const Item& i : items) {
        // The publisher is compared after its county has been replaced, because the school table
        // holds the real names. Items of the other units are inserted without this test.
        if (i.Unit == 5 && !isSchool(own(i.Publisher)))
            continue;
        const bool attached = i.Attachment >= 0;
        insert(i.Unit, own(i.Title), own(i.Publisher), own(i.Content),
               attached ? QString::fromUtf8(i.FileName) : QString(),
               attached ? QString::fromLatin1(DemoAttachments()[i.Attachment].Ext) : QString(),
               attached ? QString::fromLatin1(DemoAttachments()[i.Attachment].Guid)
                        : NewGuid());
    }
    // Earlier issues of the weekly bulletin fill three pages of the bureau's list.
    for (int n = 42; n >= 1; --n)
        insert(2, QStringLiteral("学籍工作简报（第%1期）").arg(n), own("示范县教育局"),
               QStringLiteral("本期简报汇总各校学籍变动、注册和数据核对情况。"), QString(), QString(),
               NewGuid());
}

void SeedMessages(Store& db)
{
    // The messages are filed under the demo year and term. The inbox and outbox filter on both, so
    // they show up only when a client asks for that term.
    const QString xn = QString::fromUtf8(demo::kSchoolYear);
    const QString xq = QString::fromUtf8(demo::kTerm);
    const QDateTime now = QDateTime::currentDateTime();
    int minutes = 0;
    // Each message is set 37 minutes further back than the one before: 37, 74, 111 and 148 minutes
    // ago when every sender exists. The lists sort by SendTime, so they come out in a fixed order,
    // the first one sent here on top.
    const auto send = [&](const char* from, const QList<const char*>& to, const QString& title, const QString& text, bool system) {
        const QString sender = DemoUserId(db, from);
        const auto who = db.Rows(QStringLiteral("SELECT USER_FULL_NM, XXDM FROM %1 WHERE USER_ID = ?").arg(QLatin1String(core::kUserTable)),
                                 {sender});
        // Without the sender's account the whole message is left out. A missing receiver, further
        // down, is passed over and the message stays.
        if (who.isEmpty())
            return;
        const QString guid = NewGuid();
        InsertRow(db, kMsgTable, {"MSG_GUID", "TITLE", "CONTENT", "SENDER_ID", "Sender", "SENDER_XXMC", "SendTime", "XN", "XQ", "SFSYS", "SFDEL", "SEND_IP"},
                  {guid, title, text, sender, who[0][0], UnitName(db, who[0][1].toString()),
                   db.ToDb(ColumnType::DateTime, now.addSecs(-60 * (minutes += 37))), xn, xq, system ? Yes() : No(), No(),
                   QStringLiteral("127.0.0.1")});
        for (const char* r : to) {
            const QString id = DemoUserId(db, r);
            if (!id.isEmpty())
                AddReceiver(db, guid, id, ReceiverName(db, id));
        }
    };
    send(demo::kBureauAdmin, {demo::kSchool1Admin, demo::kSchool2Admin}, QStringLiteral("请核对本校学生基本信息"),
         QStringLiteral("请于本周五前核对本校学生基本信息，核对无误后回复。"), false);
    send(demo::kSchool1Admin, {demo::kSchool1User}, QStringLiteral("一年级一班学籍照片"),
         QStringLiteral("王老师：请尽快导入一年级一班学生的学籍照片。"), false);
    send(demo::kBureauUser, {demo::kSchool1User, demo::kSchool2User}, QStringLiteral("体质健康测试数据录入"),
         QStringLiteral("请在月底前完成体质健康测试数据的录入。"), false);
    // The one system message: it is listed by op 4 and not by ops 2 and 3, counts towards
    // MSG_SYS_COUNT and cannot be replied to.
    send(demo::kBureauAdmin, {demo::kSchool1User, demo::kSchool1Admin, demo::kSchool2Admin, demo::kSchool2User},
         QStringLiteral("系统将于周六晚升级"), QStringLiteral("系统将于本周六晚八时至十时升级维护，请提前保存数据。"), true);
}

} // namespace

void AddOfficeTables(Schema& schema)
{
    // MSG_GUID is 38 wide to take the braces that CheckedGuid allows. The index has the sender,
    // year and term in the order in which the outbox filters on them.
    schema.AddTable(kMsgTable)
        .Text(QStringLiteral("MSG_GUID"), 38, NotNull)
        .Text(QStringLiteral("TITLE"), kTitleSize, NotNull)
        .Memo(QStringLiteral("CONTENT"))
        .Text(QStringLiteral("SENDER_ID"), 36, NotNull)
        .Text(QStringLiteral("Sender"), 30)
        .Text(QStringLiteral("SENDER_XXMC"), 60)
        .DateTime(QStringLiteral("SendTime"))
        .Text(QStringLiteral("XN"), 9)
        .Text(QStringLiteral("XQ"), 2)
        .Text(QStringLiteral("SFSYS"), 2, NotNull, No())
        .Text(QStringLiteral("SFDEL"), 2, NotNull, No()) // the sender deleted it from the outbox
        .Text(QStringLiteral("SEND_IP"), 45)            // the sender's address as the server saw it
        .Key({QStringLiteral("MSG_GUID")})
        .Index({QStringLiteral("SENDER_ID"), QStringLiteral("XN"), QStringLiteral("XQ")});
    // The key on message and user backs the check in AddReceiver: a user can hold a message only
    // once, even if two requests add the same receiver at the same time. The index on USER_ID
    // serves the inbox and the unread counts, which start from the user.
    schema.AddTable(kMsgUserTable)
        .Text(QStringLiteral("MSG_GUID"), 38, NotNull)
        .Text(QStringLiteral("USER_ID"), 36, NotNull)
        .Text(QStringLiteral("RECEIVER"), 30)
        .Text(QStringLiteral("SFREAD"), 2, NotNull, No())
        .DateTime(QStringLiteral("READTIME"))
        .Text(QStringLiteral("SFREPLY"), 2, NotNull, No())
        .Text(QStringLiteral("SFDEL"), 2, NotNull, No())
        .Key({QStringLiteral("MSG_GUID"), QStringLiteral("USER_ID")})
        .Index({QStringLiteral("USER_ID")});
    // LRR and LRRQ, which the news queries read and sort by, are not listed here; they come with
    // Audit().
    schema.AddTable(kNewsTable)
        .Identity(QStringLiteral("ID"))
        .Integer(QStringLiteral("XWDWM"), NotNull)
        .Text(QStringLiteral("TITLE"), 100, NotNull)
        .Text(QStringLiteral("XXMC"), 60)
        .Memo(QStringLiteral("XWNR"))
        .Text(QStringLiteral("FILENAME"), 100)
        .Text(QStringLiteral("FILEEXT"), 10)
        .Text(QStringLiteral("GUID_ID"), 36)
        .Audit()
        .Index({QStringLiteral("XWDWM")});
    // The code is text here but an integer in the news table, so SeedNews writes "2" to this table
    // and 2 to the other.
    schema.AddTable(QStringLiteral("MB_XWDW"))
        .Text(QStringLiteral("XWDWM"), 2, NotNull)
        .Text(QStringLiteral("XWDWSM"), 30)
        .Text(QStringLiteral("PY"), 20)
        .Key({QStringLiteral("XWDWM")});
}

void AddOfficeProcedures(ProcedureRegistry& registry)
{
    // Being logged in is the only right asked for here. What a user may see or change is narrowed
    // inside the handlers by the session's user id, so a new operation has to bring its own check.
    const QString login = QLatin1String(rights::kRightLogin);
    registry.Add(Procedure(protocol::pub_save_password::Proc, login).Exec(kEveryOp, SavePassword));
    // The operations listed must match the cases of the handler's switch; a new case has to be
    // added in both places.
    registry.Add(Procedure(protocol::login_info::Proc, login).Open({1, 2, 3, 4, 5}, LoginInfo));
    // Opening a message marks it read; the writes answer an empty packet.
    registry.Add(Procedure(protocol::open_oa_msg::Proc, login).Open({1, 2, 3, 4, 12}, OaMsg).OpenWrites({11, 21, 22, 31, 32, 41}, OaMsg));
    registry.Add(Procedure(protocol::login_open_sys_news::Proc, login).Open({1, 11, 21, 22}, SysNews));
}

void SeedOfficeDemo(Store& db)
{
    // Accounts, schools and the bureau must already be stored. Without them the school items and
    // the messages are silently left out. It is meant to run once per database, because the key of
    // MB_XWDW refuses the same unit codes a second time.
    SeedNews(db);
    SeedMessages(db);
}

void WriteOfficeDemoFiles(const QString& filesRoot)
{
    const QDir root(filesRoot);
    // mkpath also succeeds when the directory is already there, so a repeated run passes.
    if (!root.mkpath(QStringLiteral("Docs")) || !root.mkpath(QStringLiteral("News")))
        throw AppError(QStringLiteral("无法创建演示文件目录：%1").arg(filesRoot));
    // The texts are written as UTF-8 with a byte order mark in front, which lets editors and
    // spreadsheet programs recognise the encoding of the Chinese text.
    for (const DemoAttachment& a : DemoAttachments())
        WriteIfMissing(root.filePath(QStringLiteral("News/") + QLatin1String(a.Guid) + QLatin1String(a.Ext)),
                       QByteArray("\xEF\xBB\xBF") + QByteArray(a.Text));
    WriteIfMissing(root.filePath(QStringLiteral("Docs/TeqaClientX.html")), QByteArray(kHelpDocument));
    const QString archive = root.filePath(QStringLiteral("Docs/news.zip"));
    if (QFile::exists(archive))
        return;
    // The archive is built under another name and renamed when complete, because its mere
    // existence counts as done on the next run. Written in place, an interrupted run would leave a
    // broken archive that is then kept.
    const QString partial = archive + QStringLiteral(".part");
    // Clears what an interrupted run may have left, so the archive starts from nothing.
    QFile::remove(partial);
    if (!WriteZip(partial, {{QStringLiteral("news.html"), DemoBoardPage()},
                            {QStringLiteral("newsm.html"), QByteArray(kUnitPage)},
                            {QStringLiteral("newsd.html"), QByteArray(kItemPage)}})
        || !QFile::rename(partial, archive)) {
        // Reached when either the writing or the renaming fails; the partial file is removed
        // before the error is reported, so nothing unfinished stays in "Docs".
        QFile::remove(partial);
        throw AppError(QStringLiteral("无法写入演示文件：%1").arg(archive));
    }
}

} // namespace server::procs
