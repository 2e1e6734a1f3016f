// Registering and withdrawing the one-step status changes. A registration is written with the
// approval state the server computes from the settings; one that needs no approval completes in
// the same transaction. Identity, the school year and term, the student's school, grade and class
// come from the session and the student's record, never from the request.
#include "server/procedures/statuschange/StatusChange.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "protocol/UserKind.h"
#include "server/rights/Rights.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QDateTime>
#include <QUuid>

namespace server::procs::yd {

namespace {

// Turns each registration request into two rows sharing one GUID_ID: one in the kind's own table
// and one in the approval register XS_YD_SP_TMP. A kind's insert handler checks its own fields and
// packs them into an Own. Register then checks switch, school scope and student, computes the
// state and passes a NewRegistration to WriteRegistration, which inserts both rows and completes
// the change where the state allows. Withdraw finds the register row by GUID_ID and deletes both
// rows again. AddRegistrationProcedures binds the handlers to their procedures, all under the
// right returned here.
QString Right() { return rights::Nodes({kRegisterNode}); }

// A request text within its column's size (a longer one is refused).
QString Cut(const ProcCall& call, const char* name, int size)
{
    return call.TextWithin(name, size);
}


// A snapshot taken while checking the student. Register uses only the grade from it, to look up
// the approval settings; WriteRegistration reads name, grade and class again for the rows.
struct Student {
    QString Xm, Xxdm, Njm, Bjbh, Bjmc, Xjfh;
};

// The student of the registration: at the school of the call and in school.
Student RequireStudent(const ProcCall& call, const QString& xxdm, const QString& xh, const Kind& kind)
{
    // The column order matters: the checks and the returned Student read the row by index, with
    // XSZT last at index 6.
    const auto rows = call.Db.Rows(QStringLiteral("SELECT XM, XXDM, NJM, BJBH, BJMC, XJFH, XSZT FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("没有找到学号为%1的学生").arg(Shown(xh)));
    const QVariantList& r = rows.first();
    // The school in the student's record must equal the one sent, so scope over a school does not
    // extend to students of another one.
    if (r[1].toString() != xxdm)
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
    RequireNotGraduated(call.Db, xh);
    // Only XSZT "01" passes; any other state is refused with the kind's word in the message.
    if (r[6].toString() != QLatin1String("01"))
        throw AppError(QStringLiteral("学生%1不在校，不能进行%2登记").arg(r[0].toString(), QString::fromUtf8(kind.Word)));
    return {r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString()};
}

// The bureau's list a registration waits in: 1 小学, 2 初中, 3 普高, 4 职高.
QString StageList(Store& db, const QString& xxdm, const QString& bjbh, const QString& njm)
{
    // The first character of the grade settles the first two lists: "13" gives "1" and "22" gives
    // "2". Any other grade, an empty one included, is decided by the type of the class.
    if (njm.startsWith(QLatin1Char('1')))
        return QStringLiteral("1");
    if (njm.startsWith(QLatin1Char('2')))
        return QStringLiteral("2");
    // MAX folds the class's rows into one value, since XX_BJ holds classes per school year and
    // term. With no matching row it yields NULL, which becomes an empty text and so list "3".
    const QString bjlxm = db.Scalar(QStringLiteral("SELECT MAX(BJLXM) FROM XX_BJ WHERE XXDM = ? AND BJBH = ?"), {xxdm, bjbh}).toString();
    const QString t = bjlxm.trimmed();
    // For grade "31", an empty type or "01" to "03" gives "3", and a type such as "04" gives "4".
    return t.isEmpty() || t == QLatin1String("01") || t == QLatin1String("02") || t == QLatin1String("03") ? QStringLiteral("3")
                                                                                                          : QStringLiteral("4");
}

// What a kind's insert adds to the common columns: the row's own values and the reason shown in
// the approval lists.
struct Own {
    // Columns and Values run in parallel: the value at an index belongs to the column at the same
    // index. Both are appended to the common ones in WriteRegistration, so a name already in the
    // common list must not appear here.
    QStringList Columns;
    QVariantList Values;
    QString Reason;
    QString Xxxdm = {}; // the receiving school (a move), else empty
    // Counties for the register row only. An empty Ysxm falls back to the session's county, an
    // empty Xsxm is stored as NULL.
    QString Ysxm = {}, Xsxm = {};
};

// Registers the change on the student of the call's school with the state the settings give.
QStringList Register(const ProcCall& call, const Kind& kind, const Own& own)
{
    // The switch comes first, so a closed kind is reported before anything about the school or the
    // student.
    RequireKindSwitchedOn(call, kind);
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QString xh = call.Text("XH").trimmed();
    const Student s = RequireStudent(call, xxdm, xh, kind);

    Store& db = call.Db;
    // The client may send its own identifier; otherwise one is made here. It ties the two rows
    // together and is what a later withdrawal names.
    QString guid = call.Text("GUID_ID").trimmed();
    if (guid.isEmpty())
        guid = NewGuid();
    // 36 is the width of GUID_ID in the approval register.
    if (guid.size() > 36)
        throw AppError(QStringLiteral("登记的标识不正确"));
    // The lookup is not limited to a kind, so an identifier used for one kind cannot be reused for
    // another. Sending the same registration twice ends here with a clear message instead of at
    // the unique index.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).isNull())
        throw AppError(QStringLiteral("该学籍变更已经登记过了"));

    NewRegistration r;
    r.Xh = xh;
    r.Xxdm = xxdm;
    r.Guid = guid;
    // One character per approval level follows a leading "3": "1" where the setting says yes, else
    // "3", then "0000". With only the first level required this gives "31330000"; without a
    // settings row, "33330000".
    r.State = InitialState(db, kind, xxdm, s.Njm);
    r.Year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    r.Term = Setting(db, QLatin1String(core::kCfgTerm));
    r.Ybj = Cut(call, "YBJ", 80);
    r.Bz = Cut(call, "BZ", 400);
    r.Reason = own.Reason;
    // An empty date is stored as NULL. A malformed one throws here, before either row is written.
    r.Ydrq = RequestDate(db, call.Text("YDRQ"));
    r.Columns = own.Columns;
    r.Values = own.Values;
    r.Xxxdm = own.Xxxdm;
    r.Ysxm = own.Ysxm;
    r.Xsxm = own.Xsxm;
    WriteRegistration(db, call.Session, kind, r);
    // The caller gets the identifier back because it may have been generated here. The state is
    // the one computed above, not one read again after completion.
    return {r.State, guid};
}

// ---- The kinds' inserts (protocol/StatusChange.h): the common values, then the kind's own.

ProcResult InsertSuspension(const ProcCall& call)
{
    // The reason is read first because it decides both which sick-leave fields are required and
    // which are stored.
    const QString reason = Cut(call, "XXYYSM", 20);
    const bool ill = protocol::registration::ForIllness(reason);
    // The county's settings say which sick-leave fields an illness suspension must fill.
    if (const auto* missing = protocol::registration::MissingSickLeaveField(
            reason, [&](const char* name) { return call.Text(name); }, [&](const char* key) { return Setting(call.Db, QLatin1String(key)); }))
        throw AppError(protocol::registration::MissingMessage(*missing));
    // The sick-leave fields belong to a suspension for illness only.
    Own own{{"BXBZ", "XXYYSM", "XXSCSM", "BXJYYY", "BXBS", "SFFX"},
            {ill ? Cut(call, "BXBZ", 50) : QString(), reason, Cut(call, "XXSCSM", 10), ill ? Cut(call, "BXJYYY", 60) : QString(),
             ill ? Cut(call, "BXBS", 100) : QString(), QStringLiteral("否")},
            reason};
    // KindOf returns null for an unknown code, so the literal codes in these handlers must stay in
    // step with the list in Kinds().
    return ProcResult::FromStrings(Register(call, *KindOf(QStringLiteral("01")), own));
}

// The reason goes in twice: as the kind's own column TXYYSM, and as the text the approval lists
// show.
ProcResult InsertDropOut(const ProcCall& call)
{
    const QString reason = Cut(call, "TXYYSM", 20);
    return ProcResult::FromStrings(Register(call, *KindOf(QStringLiteral("31")), Own{{"TXYYSM"}, {reason}, reason}));
}

ProcResult InsertDeath(const ProcCall& call)
{
    const QString reason = Cut(call, "SWYYSM", 20);
    // Anything but an exact yes, including a missing field, is stored as "否", so the two columns
    // are never empty.
    const auto yesNo = [&](const char* name) { return call.Text(name).trimmed() == Yes() ? Yes() : QStringLiteral("否"); };
    return ProcResult::FromStrings(Register(call, *KindOf(QStringLiteral("41")),
                                            Own{{"SFFZCSW", "SFXXFZ", "SWYYSM"}, {yesNo("SFFZCSW"), yesNo("SFXXFZ"), reason}, reason}));
}

ProcResult InsertOtherDecrease(const ProcCall& call)
{
    const QString reason = Cut(call, "QTJSSM", 20);
    return ProcResult::FromStrings(Register(call, *KindOf(QStringLiteral("51")), Own{{"QTJSSM"}, {reason}, reason}));
}

// The class is one of the school's own: the counties and the target school sent are not read.
ProcResult InsertRepeatOrSkip(const ProcCall& call)
{
    // The procedure is registered for just the two ops Repeat and Skip, so whatever is not Repeat
    // is a skip. A further op would need its own case here.
    const bool repeat = call.OpCode == protocol::open_xs_yd_zx_insert_ljtj::Repeat;
    const Kind& kind = *KindOf(QLatin1String(repeat ? "21" : "24"));
    // Register checks the switch again, but the class checks below come before it; without this
    // line a closed kind would be answered with a message about the class.
    RequireKindSwitchedOn(call, kind);
    const QString label = repeat ? QStringLiteral("留往班级") : QStringLiteral("跳往班级");
    const QString target = call.Text("XBJBH").trimmed();
    if (target.isEmpty())
        throw AppError(QStringLiteral("%1不能为空").arg(label));
    const QString xxdm = call.Text("school").trimmed();
    // The grade comes from the student's record. For an unknown student it is empty, TargetClasses
    // then returns no classes, and the request is refused as a wrong class.
    const QString njm = call.Db.Scalar(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {call.Text("XH").trimmed()}).toString();
    QString className;
    // The list is built by the same function that fills the page's choice. For grade "13" a repeat
    // offers the classes of "12" and a skip those of "14"; a skip from "16" offers none. The class
    // name is taken from this list, not from the request.
    for (const QVariantList& c : TargetClasses(call.Db, xxdm, njm, repeat))
        if (c[0].toString() == target)
            className = c[1].toString();
    if (className.isEmpty())
        throw AppError(QStringLiteral("班级%1不是可选的%2，请从列表中选择").arg(Shown(target), label));
    const QString reason = Cut(call, "ZXYY", 100);
    // A repeat or skip stays within the school, so the same county is written for both sides and
    // the school itself is the receiving school.
    const QString county = call.Session.SXM;
    // The number is copied into the row because the lists show a move with the number it was
    // registered with, not the student's current one.
    const QString xjfh = call.Db.Scalar(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {call.Text("XH").trimmed()}).toString();
    Own own{{"YDM", "ZXLXM", "YSXM", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "XJFH"},
            {QLatin1String(kind.Ydm), QLatin1String(kind.Zxlxm), county, county, xxdm, target, className, reason, xjfh},
            reason, xxdm, county, county};
    return ProcResult::FromStrings(Register(call, kind, own));
}

ProcResult InsertOutOfProvince(const ProcCall& call)
{
    const Kind& kind = *KindOf(QStringLiteral("61"));
    RequireKindSwitchedOn(call, kind);
    if (const auto* missing = protocol::registration::FirstMissing(protocol::registration::kOutOfProvinceRequired,
                                                                   [&](const char* name) { return call.Text(name); }))
        throw AppError(protocol::registration::MissingMessage(*missing));
    // Six characters is the width of the XSXM column in the moves table.
    const QString county = call.TextWithin("XSXM", 6);
    // Only the first two characters are compared, with "47" used when the setting is empty. In
    // that case "470102" is refused as a move within the province, while "510100" passes.
    const QString province = Setting(call.Db, QLatin1String(core::kCfgProvince));
    if (!county.isEmpty() && county.left(2) == (province.isEmpty() ? QStringLiteral("47") : province.left(2)))
        throw AppError(QStringLiteral("泓屿省内的学生转学请使用转往省内功能"));
    const QString reason = Cut(call, "ZXYY", 100);
    const QString xjfh = call.Db.Scalar(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {call.Text("XH").trimmed()}).toString();
    // The receiving school as typed is kept in the move's own row only. The empty QString() after
    // the reason leaves XXXDM NULL in the approval register.
    Own own{{"YDM", "ZXLXM", "YSXM", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "XJFH"},
            {QLatin1String(kind.Ydm), QLatin1String(kind.Zxlxm), call.Session.SXM, county, Cut(call, "XXXDM", protocol::kSchoolCodeWidth), Cut(call, "XBJBH", 8),
             Cut(call, "XBJ", 80), reason, xjfh},
            reason, QString(), call.Session.SXM, county};
    return ProcResult::FromStrings(Register(call, kind, own));
}

// The kind is looked up once, when the procedure is registered. The captured pointer stays valid
// because the kinds live in static constant lists.
ProcHandler WithdrawKind(const char* ydm)
{
    const Kind* kind = KindOf(QLatin1String(ydm));
    return [kind](const ProcCall& call) {
        Withdraw(call, *kind);
        return ProcResult::Empty();
    };
}

// "open_xs_yd_zx_delete": 转往省外, 留级, 跳级.
ProcResult WithdrawMove(const ProcCall& call)
{
    namespace zx = protocol::open_xs_yd_zx_delete;
    // The last branch stands for Skip; this holds because the procedure accepts only the three ops
    // it is registered with.
    Withdraw(call, *KindOf(QLatin1String(call.OpCode == zx::OutOfProvince ? "61" : call.OpCode == zx::Repeat ? "21" : "24")));
    return ProcResult::Empty();
}

} // namespace

// The caption doubles as the name of the setting that holds the switch. The user's kind is part of
// the decision, so the same setting can be closed to one user and open to another.
void RequireKindSwitchedOn(const ProcCall& call, const QString& caption)
{
    if (protocol::kind_switch::ClosedTo(call.Session.UserKind, Setting(call.Db, caption)))
        throw AppError(protocol::kind_switch::ClosedMessage(caption));
}

void RequireKindSwitchedOn(const ProcCall& call, const Kind& kind)
{
    RequireKindSwitchedOn(call, QString::fromUtf8(kind.Caption));
}

// ---- Withdrawal, by the registration's GUID_ID (the one layout of every withdrawal). Only the registering school's side withdraws, and only while the change waits or was refused.
void Withdraw(const ProcCall& call, const Kind& kind)
{
    const QString guid = call.Text("GUID_ID").trimmed();
    // The kind is part of the condition because several kinds share the moves table: the
    // identifier of a repeat is not found by a withdrawal of a skip.
    const auto rows = call.Db.Rows(QStringLiteral("SELECT YXXDM, SPLXM FROM XS_YD_SP_TMP WHERE GUID_ID = ? AND YDM = ?"),
                                   {guid, QLatin1String(kind.Ydm)});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("没有找到该%1登记，可能已被删除").arg(QString::fromUtf8(kind.Word)));
    // The school to check is the one stored with the registration, not one sent with the request.
    rights::RequireSchoolScope(call, rows[0][0].toString());
    const QString state = rows[0][1].toString();
    if (IsComplete(state))
        throw AppError(QStringLiteral("该%1已审批完成，不能删除").arg(QString::fromUtf8(kind.Word)));
    // The kind's row is counted but judged only after the register row is deleted too, so a
    // registration lacking its own row ends in an error rather than a silent success.
    const int removed = call.Db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kind.Table)), {guid});
    call.Db.ExecCount(QStringLiteral("DELETE FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid});
    if (removed != 1)
        throw AppError(QStringLiteral("没有找到该%1登记，可能已被删除").arg(QString::fromUtf8(kind.Word)));
}

namespace {

// A sent date: invalid when empty, AppError when it is no date.
QDate SentDate(const QString& text)
{
    // Ten characters hold a full date, so a time after it is dropped: "2024-03-05 10:30" becomes
    // "2024-03-05" and then "2024/03/05". The pattern also takes single digits, as in "2024-3-5".
    QString t = text.trimmed().left(10);
    if (t.isEmpty())
        return QDate();
    t.replace(QLatin1Char('-'), QLatin1Char('/'));
    const QDate d = QDate::fromString(t, QStringLiteral("yyyy/M/d"));
    if (!d.isValid())
        throw AppError(QStringLiteral("日期格式不正确：%1").arg(Shown(text)));
    return d;
}

} // namespace

QVariant RequestDate(Store& db, const QString& text)
{
    const QDate d = SentDate(text);
    // An empty date becomes a null value, so the column is stored as NULL.
    return d.isValid() ? db.ToDb(ColumnType::Date, d) : QVariant();
}

// Stores the receiving class and remark on a move, with its date if one is sent. A request of 1
// March agreed for 10 March ends with SQRQ 1 March and YDRQ 10 March; agreeing again for 12 March
// changes only YDRQ, as SQRQ is already filled.
void StoreTransferAgreement(Store& db, const QString& guid, const QString& bjbh, const QString& xbj, const QString& bz,
                            const QString& dateText)
{
    const QVariant remark = bz.isEmpty() ? QVariant() : QVariant(bz);
    // Parsed before any update, so a malformed date leaves the row untouched.
    const QDate on = SentDate(dateText);
    // Without a date both YDRQ and SQRQ keep their values.
    if (!on.isValid()) {
        db.ExecCount(QStringLiteral("UPDATE %1 SET XBJBH = ?, XBJ = ?, BZ = ? WHERE GUID_ID = ?").arg(QLatin1String(kTransfers)),
                     {bjbh, xbj, remark, guid});
        return;
    }
    // The request's own date is kept once, beside the move's.
    db.ExecCount(QStringLiteral("UPDATE %1 SET XBJBH = ?, XBJ = ?, BZ = ?, SQRQ = COALESCE(SQRQ, YDRQ), YDRQ = ? WHERE GUID_ID = ?")
                     .arg(QLatin1String(kTransfers)),
                 {bjbh, xbj, remark, db.ToDb(ColumnType::Date, on), guid});
}

void WriteRegistration(Store& db, const SessionContext& s, const Kind& kind, const NewRegistration& r)
{
    auto students = db.Rows(QStringLiteral("SELECT XM, NJM, BJBH, BJMC FROM XS_JBXX WHERE XH = ?"), {r.Xh});
    // A caller that supplies the name supplies grade and class as well, and these replace the
    // record. This allows registering a student who has no row in XS_JBXX here, as in a move
    // between counties.
    if (!r.Xm.isEmpty())
        students = {{r.Xm, r.Njm, r.Bjbh, r.Bjmc}};
    if (students.isEmpty())
        throw AppError(QStringLiteral("没有找到学号为%1的学生").arg(Shown(r.Xh)));
    const QString xm = students[0][0].toString(), njm = students[0][1].toString();
    const QString bjbh = students[0][2].toString(), bjmc = students[0][3].toString();
    // Taken once, so the entry date of the kind's row and the request time of the register row
    // come from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QString schoolName =
        !r.Xxmc.isEmpty() ? r.Xxmc
                          : db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {r.Xxdm}).toString();
    const QVariant remark = r.Bz.isEmpty() ? QVariant() : QVariant(r.Bz);

    // These 18 names pair by position with the 18 values below; adding or moving one means doing
    // the same in the other list.
    QStringList columns{"XH", "XM", "YDRQ", "YXXDM", "YBJBH", "YBJ", "SPLXM", "BZ", "XN", "XQ", "NJM", "SXM",
                        "LRR", "LRRQ", "BS", "ISSEND", "GUID_ID", "LRXXMC"};
    QVariantList values{r.Xh, xm, r.Ydrq, r.Xxdm, bjbh, r.Ybj.isEmpty() ? bjmc : r.Ybj, r.State, remark, r.Year, r.Term, njm,
                        s.SXM, s.FullName, db.ToDb(ColumnType::Date, now.date()), QStringLiteral("1"), QStringLiteral("1"), r.Guid,
                        schoolName};
    columns += r.Columns;
    values += r.Values;
    // One placeholder per column, the kind's own included: a drop-out adds one column and gets 19.
    // The values themselves are always bound, not put into the text.
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    // The table and column names are this file's own.
    const int written = db.ExecCount(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                         .arg(QLatin1String(kind.Table), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                     values);
    const auto orNull = [](const QString& v) { return v.isEmpty() ? QVariant() : QVariant(v); };
    // The register row repeats name, school, class and state, so the approval lists need not read
    // the kind's table. The reason is cut to 400 characters, the width of YDSM.
    const int listed = db.ExecCount(
        QStringLiteral("INSERT INTO XS_YD_SP_TMP (GUID_ID, YDM, XH, XM, XXMC, BJMC, YDSM, SPLXM, SQRQ, SQR, BZ, YXXDM, XXXDM, YSXM, "
                       "XSXM, XN, XQ, NJM, XDLX) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {r.Guid, QLatin1String(kind.Ydm), r.Xh, xm, schoolName, bjmc, r.Reason.left(400), r.State, db.ToDb(ColumnType::DateTime, now),
         s.FullName, remark, r.Xxdm, orNull(r.Xxxdm), r.Ysxm.isEmpty() ? s.SXM : r.Ysxm, orNull(r.Xsxm), r.Year, r.Term, njm,
         StageList(db, r.Xxdm, bjbh, njm)});
    // Both rows must exist, since the approval lists and Withdraw start from the register while
    // the kind's details are in its own table.
    if (written != 1 || listed != 1)
        throw AppError(QStringLiteral("%1登记没有保存任何记录").arg(QString::fromUtf8(kind.Word)));
    // Completion comes last because it is given only the identifier, so the rows must already be
    // there. Kinds marked ByMove, such as "61", are not completed here even when their state is
    // complete.
    if (IsComplete(r.State) && !kind.ByMove)
        Complete(db, s, r.Guid);
}

void AddRegistrationProcedures(ProcedureRegistry& registry)
{
    using namespace protocol;
    registry.Add(Procedure(open_xs_yd_xx_insert::Proc, Right()).Exec(open_xs_yd_xx_insert::Register, InsertSuspension));
    registry.Add(Procedure(open_xs_yd_tx_insert::Proc, Right()).Exec(open_xs_yd_tx_insert::Register, InsertDropOut));
    registry.Add(Procedure(open_xs_yd_sw_insert::Proc, Right()).Exec(open_xs_yd_sw_insert::Register, InsertDeath));
    registry.Add(Procedure(open_xs_yd_qtjs_insert::Proc, Right()).Exec(open_xs_yd_qtjs_insert::Register, InsertOtherDecrease));
    // Both ops share a handler, which tells them apart by the op code.
    registry.Add(Procedure(open_xs_yd_zx_insert_ljtj::Proc, Right())
                     .Exec({open_xs_yd_zx_insert_ljtj::Repeat, open_xs_yd_zx_insert_ljtj::Skip}, InsertRepeatOrSkip));
    registry.Add(Procedure(open_xs_yd_zx_insert_sw_zc::Proc, Right()).Exec(open_xs_yd_zx_insert_sw_zc::Register, InsertOutOfProvince));
    // The pages send their page number as the op.
    registry.Add(Procedure(open_xs_yd_xx_delete::Proc, Right()).Exec(kEveryOp, WithdrawKind("01")));
    registry.Add(Procedure(open_xs_yd_tx_delete::Proc, Right()).Exec(kEveryOp, WithdrawKind("31")));
    registry.Add(Procedure(open_xs_yd_sw_delete::Proc, Right()).Exec(kEveryOp, WithdrawKind("41")));
    registry.Add(Procedure(open_xs_yd_qtjs_delete::Proc, Right()).Exec(kEveryOp, WithdrawKind("51")));
    namespace zx = open_xs_yd_zx_delete;
    // Here the op selects the kind, so the ops are listed one by one instead of accepting every op
    // as above.
    registry.Add(Procedure(zx::Proc, Right()).Exec({zx::OutOfProvince, zx::Repeat, zx::Skip}, WithdrawMove));
}

} // namespace server::procs::yd
