// The admission of a graduate by a school of another county. Each server keeps its own row under
// the same review state: the graduate's county his graduation record marked admitted, the
// admitting county an admission row of its own. The pages call the graduate's county first (op 14
// before 15 and the record's save, 22 before 21, 43/45 before 44/46, the release before the
// entry); every step is idempotent, so a run stopped between the two servers is completed by
// running it again. A caller from the other county comes with a delegation ticket: each op checks
// that his county is the one the row names, and a school user acts only for his own school.
#include "server/procedures/graduation/Admission.h"
#include "server/core/Guid.h"

#include "platform/dataset/AppError.h"
#include "protocol/Graduation.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CountyStatements.h"
#include "server/core/Store.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/procedures/records/Records.h"
#include "server/procedures/transfers/Transfers.h"
#include "server/rights/Rights.h"

#include <QDateTime>
#include <QUuid>

namespace server::procs::graduation::admission {

namespace {

namespace zs = protocol::open_xs_byxx_zs_lq;
namespace save = protocol::open_xs_byxx_zs_lq_save;
namespace rk = protocol::open_xs_byxx_zs_rk;
namespace sh = protocol::open_xs_byxx_zs_sh;

constexpr int kAdmissionNode = 37, kReviewNode = 38;
const ColumnType kText = ColumnType::Text;

QString Initial()
{
    return QLatin1String(kAwaiting) + QLatin1String(kAwaiting);
}

// ---- Who calls

// A user of the admitting county through a ticket: its school for itself, its bureau for its
// schools.
void RequireAdmittingCaller(const SessionContext& s, const QString& school)
{
    if (!s.Delegated())
        throw AppError(QStringLiteral("该操作只能由录取学校所在县区的服务器转来"));
    if (protocol::IsSchool(s.UserKind)) {
        if (s.XXDM != school)
            throw AppError(QString::fromUtf8(rights::kOtherSchool));
    } else if (!protocol::IsBureau(s.UserKind)) {
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    }
}

// A bureau user of the other county through a ticket: the other side's review.
void RequireOtherBureau(const SessionContext& s)
{
    if (!s.Delegated() || !protocol::IsBureau(s.UserKind))
        throw AppError(QStringLiteral("招生审批只能由教育局用户进行！"));
}

// A bureau user of this county, signed in here.
void RequireOwnBureau(const SessionContext& s)
{
    if (s.Delegated() || !protocol::IsBureau(s.UserKind))
        throw AppError(QStringLiteral("招生审批只能由本县区教育局用户进行！"));
}

ProcResult NoRows(Store& db)
{
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("XH"), kText, 21)}, {kText}, {}));
}

void LogState(const ProcCall& call, const AdmissionRow& r, const QString& state)
{
    WriteChangeLog(call.Db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"),
                   {{QStringLiteral("ZSSPM"), r.State, state}});
}

void SetState(const ProcCall& call, const AdmissionRow& r, const QString& state)
{
    call.Db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET ZSSPM = ?, XGR = ?, XGRQ = ? WHERE ID = ?"),
                      {state, call.Session.FullName, Today(call.Db), r.Id});
    LogState(call, r, state);
}

// ---- The graduate's county

// This county's graduate XH as admitted by the caller's county this school year; Id 0 when none.
AdmissionRow AdmittedByCaller(const ProcCall& call)
{
    Store& db = call.Db;
    return ReadAdmission(db, QStringLiteral("b.XH = ? AND b.BYSXM = ? AND b.LQSXM = ? AND b.LQXN = ? AND b.SFLQ = '是' ORDER BY b.XN DESC"),
                         {call.Text("XH"), CountyOf(db), call.Session.SXM, CurrentYearOf(db)});
}

bool Released(const AdmissionRow& r)
{
    return r.Released == Yes();
}

// What the graduate's county states with op 14's answer and op 15 of the admitting county
// requires: it marked the graduate admitted by that school into that grade.
const QString kMarkedStatement = QStringLiteral("admitted");

// The graduation record as op 14 answers it, for the admitting county's row, with this county's
// statement of the mark (LQPZ) for the caller's county.
ProcResult GraduationRecord(const ProcCall& call, int id)
{
    Store& db = call.Db;
    const auto statements = CountyStatementsOf(db);
    const QString statement =
        statements ? statements->Sign(call.Session.SXM, {kMarkedStatement, call.Text("XH"), call.Text("school"), call.Text("grade")}) : QString();
    return ProcResult::FromPacket(SelectPacket(
        db,
        {{"CAST(? AS VARCHAR(1000))", "LQPZ", kText, 1000},
         {"b.XH", "XH", kText, 21},        {"b.XDM", "XDM", kText, 1},        {"b.XN", "XN", kText, 9},
         {"b.XSZTM", "XSZTM", kText, 2},   {"b.BYRQ", "BYRQ", ColumnType::Date}, {"b.JYRQ", "JYRQ", ColumnType::Date},
         {"b.BYZSH", "BYZSH", kText, 30},  {"b.BYXXMC", "BYXXMC", kText, 60},  {"b.BYBJMC", "BYBJMC", kText, 30},
         {"b.ZSSPM", "ZSSPM", kText, 4},   {"b.BZ", "BZ", kText, 200},         {"b.BYSXM", "SXM", kText, 6},
         {"b.GUID_ID", "GUID_ID", kText, 36}, {"s.XM", "XM", kText, 30},        {"s.XBM", "XBM", kText, 1},
         {"s.SFZ", "SFZ", kText, 18},      {"s.HKSXM", "HKSXM", kText, 6},     {"s.XZSM", "XZSM", kText, 20},
         {"s.JTDZ", "JTDZ", kText, 60}},
        QStringLiteral("FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE b.ID = ?"), {statement, id}));
}

// Op 14: the graduate, of the stage below the grade and in no school's roll, neither forbidden nor
// admitted elsewhere, is marked admitted by the caller's school; his record is the answer. Sent
// again it answers the record without writing.
ProcResult SourceAdmit(const ProcCall& call)
{
    Store& db = call.Db;
    const SessionContext& s = call.Session;
    const QString school = call.Text("school"), grade = call.Text("grade"), xh = call.Text("XH");
    RequireAdmittingCaller(s, school);
    const QString stage = LowerStage(grade);
    if (stage.isEmpty())
        throw AppError(QStringLiteral("年级%1不是新生年级").arg(Shown(grade)));
    const QString county = CountyOf(db), year = CurrentYearOf(db);
    const QList<QVariantList> found = db.Rows(
        QStringLiteral("SELECT b.ID, b.GUID_ID, COALESCE(b.SFLQ, '否'), b.LQXXDM, b.LQNJM, b.LQXN, b.LQSXM, COALESCE(b.SFJZ, '否'), s.XM "
                       "FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE b.XH = ? AND b.XSZTM = '98' AND b.XDM = ? AND s.XSZT = '98' "
                       "ORDER BY b.XN DESC"),
        {xh, stage});
    if (found.isEmpty())
        throw AppError(QStringLiteral("学生%1不是县区%2可录取的毕业生").arg(Shown(xh), county));
    const QVariantList& r = found.first();
    const QString name = TextOf(r[8]);
    if (TextOf(r[7]) == Yes())
        throw AppError(QStringLiteral("毕业生%1已被禁止录取").arg(name));
    if (TextOf(r[2]) == Yes()) {
        if (TextOf(r[3]) == school && TextOf(r[4]) == grade && TextOf(r[5]) == year && TextOf(r[6]) == s.SXM)
            return GraduationRecord(call, r[0].toInt());
        throw AppError(QStringLiteral("毕业生%1已被其他学校录取").arg(name));
    }
    const QString state = Initial();
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    if (db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET SFLQ = '是', BYSXM = ?, LQXXDM = ?, LQXXMC = ?, LQNJM = ?, LQXN = ?, LQSXM = ?, "
                                    "LQR = ?, LQRQ = ?, ZSSPM = ?, SPBZ = NULL, SFRK = '否', SFSF = NULL, LQBJBH = NULL, LQBJMC = NULL, "
                                    "XGR = ?, XGRQ = ? WHERE ID = ? AND COALESCE(SFLQ, '否') <> '是'"),
                     {county, school, call.TextWithin("schoolName", 60), grade, year, s.SXM, s.FullName, now, state, s.FullName,
                      Today(db), r[0]})
        != 1)
        throw AppError(QStringLiteral("毕业生%1已被其他学校录取").arg(name));
    WriteChangeLog(db, s, QLatin1String(records::kGraduation), TextOf(r[1]), QStringLiteral("U"),
                   {{QStringLiteral("SFLQ"), QStringLiteral("否"), Yes()},
                    {QStringLiteral("LQSXM"), QVariant(), s.SXM},
                    {QStringLiteral("LQXXDM"), QVariant(), school},
                    {QStringLiteral("ZSSPM"), QVariant(), state}});
    return GraduationRecord(call, r[0].toInt());
}

// Op 22: the admitting school takes back an admission not yet reviewed; the graduate is free
// again. Sent again it finds nothing to do.
void SourceCancel(const ProcCall& call)
{
    const AdmissionRow r = AdmittedByCaller(call);
    if (!r.Id)
        return;
    RequireAdmittingCaller(call.Session, r.School);
    if (r.Entered == Yes() || Released(r))
        throw AppError(QStringLiteral("学生%1已入库，不能取消录取！").arg(r.Xm));
    if (Reviewed(r.State) && !Refused(r.State))
        throw AppError(QStringLiteral("学生%1的录取已审核通过，不能取消录取！").arg(r.Xm));
    ReleaseAdmission(call, r);
}

// Op 21 of "_rk": after his archive moved, the fully approved graduate is released: his record
// here stays, read-only, marked entered elsewhere. Sent again it changes nothing.
void ReleaseMoved(const ProcCall& call)
{
    Store& db = call.Db;
    const AdmissionRow r = AdmittedByCaller(call);
    if (!r.Id)
        throw AppError(QStringLiteral("学生%1在本县区没有被贵县区录取的记录").arg(Shown(call.Text("XH"))));
    RequireAdmittingCaller(call.Session, r.School);
    if (Released(r))
        return;
    if (!FullyApproved(r.State))
        throw AppError(QStringLiteral("学生%1的录取尚未审核通过，不能入库！").arg(r.Xm));
    const QVariant today = Today(db);
    db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET SFSF = '是', SFRK = '是', RKRQ = ?, XGR = ?, XGRQ = ? WHERE ID = ?"),
                 {today, call.Session.FullName, today, r.Id});
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"),
                   {{QStringLiteral("SFSF"), QVariant(), Yes()}, {QStringLiteral("SFRK"), r.Entered, Yes()}});
}

// Op 43: the admitting county's bureau approves, after this county allowed. Sent again it changes
// nothing.
void ApproveAtSource(const ProcCall& call)
{
    RequireOtherBureau(call.Session);
    const AdmissionRow r = AdmittedByCaller(call);
    if (!r.Id)
        throw AppError(QStringLiteral("学生%1在本县区没有被贵县区录取的记录").arg(Shown(call.Text("XH"))));
    if (AdmittingHalf(r.State) == QLatin1String(kApproved))
        return;
    if (SourceHalf(r.State) != QLatin1String(kApproved))
        throw AppError(QStringLiteral("学生%1的录取须先经生源地教育局审批通过").arg(r.Xm));
    if (AdmittingHalf(r.State) != QLatin1String(kAwaiting))
        throw AppError(QStringLiteral("学生%1的录取已审核，不能再审核通过").arg(r.Xm));
    SetState(call, r, SourceHalf(r.State) + QLatin1String(kApproved));
}

// Op 45: the admitting county's bureau refuses: the graduate is free again here, with the reason.
// Sent again it finds nothing to do.
void RefuseAtSource(const ProcCall& call)
{
    RequireOtherBureau(call.Session);
    const AdmissionRow r = AdmittedByCaller(call);
    if (!r.Id)
        return;
    if (r.Entered == Yes() || Released(r))
        throw AppError(QStringLiteral("学生%1已入库，不能审核不通过").arg(r.Xm));
    ReleaseAdmission(call, r);
    call.Db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET SPBZ = ? WHERE ID = ?"), {ReasonText(call.Text("reason")), r.Id});
}

// ---- The admitting county

// Op 15 stores nothing on the client's word: the graduate's county's statement (LQPZ of op 14's
// answer, sent as "condition") must say that it marked him admitted by this school and grade. A
// statement admits once: after a cancellation or a refusal only a new mark there admits again.
void RequireSourceMark(const ProcCall& call, const QString& source, const QString& xh, const Admitting& a)
{
    const QString text = call.Text("condition").trimmed();
    const auto statements = CountyStatementsOf(call.Db);
    const QString unconfirmed = QStringLiteral("毕业生%1的录取未经县区%2确认，请重新录取")
                                    .arg(Shown(call.Text("XM").isEmpty() ? xh : call.Text("XM")), Shown(source));
    if (text.isEmpty() || !statements)
        throw AppError(unconfirmed);
    if (statements->AcceptOnce(source, text) != QStringList{kMarkedStatement, xh, a.School, a.Grade})
        throw AppError(unconfirmed);
}

// Op 15: the admission of another county's graduate, after his county marked him (op 14); the
// grade's quota is counted again inside this transaction. The graduation record follows with the
// save. Sent again it changes nothing.
void AdmitOther(const ProcCall& call)
{
    Store& db = call.Db;
    const Admitting a = RequireAdmitting(call);
    const QString county = CountyOf(db), source = call.Text("sourceCounty"), xh = call.Text("XH");
    if (source.isEmpty() || source == county)
        throw AppError(QStringLiteral("学生%1不是外地毕业生").arg(Shown(xh)));
    const AdmissionRow r = ReadAdmission(db, QStringLiteral("b.XH = ? AND b.BYSXM = ? ORDER BY b.ID DESC"), {xh, source});
    if (r.Id && r.Admitted == Yes()) {
        if (r.School == a.School && r.Grade == a.Grade && r.Year == a.Year)
            return;
        throw AppError(QStringLiteral("毕业生%1已被其他学校录取").arg(r.Xm.isEmpty() ? Shown(call.Text("XM")) : r.Xm));
    }
    // His number is his county's: one of this county's students holding it keeps it.
    if (const QString held = moves::HeldNumberRefusal(db, xh, call.TextWithin("XM", 30), true); !held.isEmpty())
        throw AppError(held);
    RequireSourceMark(call, source, xh, a);
    RequireQuota(db, a.School, a.Grade, a.Year, 1, true);
    const QString state = Initial();
    const QString& by = call.Session.FullName;
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime()), today = Today(db);
    if (r.Id) {
        // Refused before: the same row is this admission.
        db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET SFLQ = '是', LQXXDM = ?, LQXXMC = ?, LQNJM = ?, LQXN = ?, LQSXM = ?, LQR = ?, LQRQ = ?, "
                                    "ZSSPM = ?, SPBZ = NULL, SFRK = '否', LQBJBH = NULL, LQBJMC = NULL, XGR = ?, XGRQ = ? WHERE ID = ?"),
                     {a.School, a.SchoolName, a.Grade, a.Year, county, by, now, state, by, today, r.Id});
        WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"),
                       {{QStringLiteral("SFLQ"), r.Admitted, Yes()}, {QStringLiteral("ZSSPM"), r.State, state}});
        return;
    }
    const QString guid = NewGuid();
    db.ExecCount(QStringLiteral("INSERT INTO XS_BYXX (XH, XN, XDM, XSZTM, SFLQ, BYSXM, LQXXDM, LQXXMC, LQNJM, LQXN, LQSXM, LQR, LQRQ, ZSSPM, "
                                "SFRK, SYXM, SXM, GUID_ID, BS, ISSEND, LRR, LRRQ) "
                                "VALUES (?, ?, ?, '98', '是', ?, ?, ?, ?, ?, ?, ?, ?, ?, '否', ?, ?, ?, '0', '0', ?, ?)"),
                 {xh, DestinationYear(db), a.Stage, source, a.School, a.SchoolName, a.Grade, a.Year, county, by, now, state,
                  call.TextWithin("XM", 30), source, guid, by, today});
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), guid, QStringLiteral("I"),
                   {{QStringLiteral("XH"), QVariant(), xh}, {QStringLiteral("BYSXM"), QVariant(), source},
                    {QStringLiteral("LQXXDM"), QVariant(), a.School}, {QStringLiteral("ZSSPM"), QVariant(), state}});
}

QVariant DateValue(Store& db, const QString& text)
{
    const QString day = text.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('T'), 0, 0);
    for (const char* format : {"yyyy-MM-dd", "yyyy/MM/dd", "yyyy/M/d", "yyyy-M-d"}) {
        const QDate d = QDate::fromString(day, QLatin1String(format));
        if (d.isValid())
            return db.ToDb(ColumnType::Date, d);
    }
    return QVariant();
}

// "open_xs_byxx_zs_lq_save": the graduation record his county answered completes the admission
// row op 15 wrote. The server's own state, key and stamps stay; sent again it writes the same.
ProcResult SaveRecord(const ProcCall& call)
{
    Store& db = call.Db;
    const Admitting a = RequireAdmitting(call);
    const QString xh = call.Text("XH"), source = call.Text("SXM");
    const AdmissionRow r = ReadAdmission(
        db, QStringLiteral("b.XH = ? AND b.BYSXM = ? AND b.LQSXM = ? AND b.LQXXDM = ? AND b.LQNJM = ? AND b.LQXN = ? AND b.SFLQ = '是'"),
        {xh, source, CountyOf(db), a.School, a.Grade, a.Year});
    if (!r.Id || source == CountyOf(db))
        throw AppError(QStringLiteral("学生%1的外地录取尚未登记，请重新录取").arg(Shown(xh)));
    if (call.Text("XSZTM") != QLatin1String("98"))
        throw AppError(QStringLiteral("学生%1不是毕业生，不能录取").arg(Shown(xh)));
    const auto text = [&call](const char* name, int size) { return call.TextWithin(name, size); };
    db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET XDM = ?, XN = ?, BYRQ = ?, JYRQ = ?, BYZSH = ?, BYXXMC = ?, BYBJMC = ?, BZ = ?, SYXM = ?, "
                                "SYXBM = ?, SYSFZ = ?, SYHKSXM = ?, SYXZSM = ?, SYJTDZ = ?, XGR = ?, XGRQ = ? WHERE ID = ?"),
                 {text("XDM", 1), text("XN", 9), DateValue(db, call.Text("BYRQ")), DateValue(db, call.Text("JYRQ")), text("BYZSH", 30),
                  text("BYXXMC", 60), text("BYBJMC", 30), text("BZ", 200), text("XM", 30), text("XBM", 1), text("SFZ", 18),
                  text("HKSXM", 6), text("XZSM", 20), text("JTDZ", 60), call.Session.FullName, Today(db), r.Id});
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"),
                   {{QStringLiteral("BYXXMC"), QVariant(), text("BYXXMC", 60)}, {QStringLiteral("SYXM"), QVariant(), text("XM", 30)}});
    return NoRows(db);
}

// The admission here of the calling county's graduate XH this school year (any review state);
// Id 0 when none.
AdmissionRow OfCallersGraduate(const ProcCall& call)
{
    Store& db = call.Db;
    return ReadAdmission(db, QStringLiteral("b.XH = ? AND b.BYSXM = ? AND b.LQSXM = ? AND b.LQXN = ? ORDER BY b.ID DESC"),
                         {call.Text("XH"), call.Session.SXM, CountyOf(db), CurrentYearOf(db)});
}

// Op 11 of "_sh": the graduate's county allowed the admission. Sent again it changes nothing.
void AllowAtAdmitting(const ProcCall& call)
{
    RequireOtherBureau(call.Session);
    const AdmissionRow r = OfCallersGraduate(call);
    if (!r.Id || r.Admitted != Yes())
        throw AppError(QStringLiteral("学生%1未被本县区学校录取").arg(Shown(call.Text("XH"))));
    const QString source = SourceHalf(r.State);
    if (source == QLatin1String(kApproved))
        return;
    if (source != QLatin1String(kAwaiting) && source != QLatin1String(kAwaitingCity))
        throw AppError(QStringLiteral("学生%1的外招已审核").arg(r.Xm));
    SetState(call, r, QLatin1String(kApproved) + AdmittingHalf(r.State));
}

// Op 13 of "_sh": the graduate's county refused or forbade the admission still awaiting its review:
// the row stays refused with the reason, the student free of it. Sent again, or for an admission
// already gone, it changes nothing; one the graduate's county allowed stays allowed.
void RefuseAtAdmitting(const ProcCall& call)
{
    RequireOtherBureau(call.Session);
    const AdmissionRow r = OfCallersGraduate(call);
    if (!r.Id || SourceHalf(r.State) == QLatin1String(kRefused))
        return;
    if (SourceHalf(r.State) != QLatin1String(kAwaiting))
        throw AppError(QStringLiteral("学生%1的外招已审核").arg(r.Xm));
    if (r.Entered == Yes())
        throw AppError(QStringLiteral("学生%1已入库，不能取消录取").arg(r.Xm));
    SetReviewState(call, r, QLatin1String(kRefused) + AdmittingHalf(r.State), ReasonText(call.Text("reason")), false);
}

// The admission ID of another county's graduate XH, for this county's bureau.
AdmissionRow OtherCountysAdmission(const ProcCall& call)
{
    RequireOwnBureau(call.Session);
    const AdmissionRow r = FindAdmission(call, call.Int("ID"));
    if (!r.Id || r.School.isEmpty() || r.Xh != call.Text("XH"))
        throw AppError(QStringLiteral("学生%1的录取已不存在，请刷新后再审批").arg(Shown(call.Text("XH"))));
    if (r.SourceCounty == CountyOf(call.Db))
        throw AppError(QStringLiteral("学生%1是本县区毕业生").arg(r.Xm));
    return r;
}

// Op 44: approved here, after the graduate's county allowed it and recorded this approval (43).
void ApproveOther(const ProcCall& call)
{
    const AdmissionRow r = OtherCountysAdmission(call);
    if (AdmittingHalf(r.State) == QLatin1String(kApproved))
        return;
    if (SourceHalf(r.State) != QLatin1String(kApproved))
        throw AppError(QStringLiteral("学生%1的录取须先经生源地教育局审批通过").arg(r.Xm));
    if (AdmittingHalf(r.State) != QLatin1String(kAwaiting) || r.Admitted != Yes())
        throw AppError(QStringLiteral("学生%1的录取已审核，不能再审核通过").arg(r.Xm));
    SetState(call, r, SourceHalf(r.State) + QLatin1String(kApproved));
}

// Op 46: refused here (after 45 freed the graduate in his county); never an entered student.
void RefuseOther(const ProcCall& call)
{
    const AdmissionRow r = OtherCountysAdmission(call);
    if (r.Entered == Yes())
        throw AppError(QStringLiteral("学生%1已入库，不能审核不通过").arg(r.Xm));
    if (AdmittingHalf(r.State) == QLatin1String(kRefused))
        return;
    SetReviewState(call, r, SourceHalf(r.State) + QLatin1String(kRefused), ReasonText(call.Text("reason")), false);
}

// The archive of a fully approved graduate moves from his county (until it released him) to the
// admitting one (until he is entered there). His graduation record stays on both servers: the
// admitting county keeps its admission row as his.
moves::ArchiveMove AdmissionMove(Store& db, const QString& xh, const QString& otherCounty, bool sending)
{
    const QString county = CountyOf(db);
    QString sql = sending ? QStringLiteral("SELECT b.GUID_ID, b.LQSXM, s.XXDM, b.LQXXDM, COALESCE(b.SFSF, '否') FROM XS_BYXX b "
                                           "JOIN XS_JBXX s ON s.XH = b.XH WHERE b.XH = ? AND b.BYSXM = ? AND b.LQSXM <> ? ")
                          : QStringLiteral("SELECT b.GUID_ID, b.BYSXM, b.LQXXDM, '', COALESCE(b.SFRK, '否'), b.SYXM FROM XS_BYXX b "
                                           "WHERE b.XH = ? AND b.LQSXM = ? AND b.BYSXM <> ? AND b.LQBJBH IS NOT NULL ");
    sql += QStringLiteral("AND b.SFLQ = '是' AND b.ZSSPM = '1111'");
    QVariantList binds{xh, county, county};
    if (!otherCounty.isEmpty()) {
        sql += sending ? QStringLiteral(" AND b.LQSXM = ?") : QStringLiteral(" AND b.BYSXM = ?");
        binds.append(otherCounty);
    }
    const QList<QVariantList> rows = db.Rows(sql + QStringLiteral(" ORDER BY b.ID DESC"), binds);
    if (rows.isEmpty())
        return {};
    const QVariantList& r = rows.first();
    return {{TextOf(r[0]), TextOf(r[1]), TextOf(r[2]), TextOf(r[3]), TextOf(r.value(5))}, TextOf(r[4]) == Yes(),
            {QLatin1String(records::kGraduation)}, {kAdmissionNode}};
}

ProcResult OpenLq(const ProcCall& call)
{
    switch (call.OpCode) {
    case zs::SourceAdmit: return SourceAdmit(call);
    case zs::SourceCancel: SourceCancel(call); break;
    default: AdmitOther(call); break;
    }
    return NoRows(call.Db);
}

ProcResult OpenSh(const ProcCall& call)
{
    switch (call.OpCode) {
    case sh::AllowAtAdmitting: AllowAtAdmitting(call); break;
    case sh::RefuseAtAdmitting: RefuseAtAdmitting(call); break;
    case sh::ApproveAtSource: ApproveAtSource(call); break;
    case sh::RefuseAtSource: RefuseAtSource(call); break;
    case sh::ApproveOther: ApproveOther(call); break;
    default: RefuseOther(call); break;
    }
    return NoRows(call.Db);
}

} // namespace

void AddAdmissionCountyProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(save::Proc, Right()).OpenWrites(save::Save, SaveRecord));
    // The graduate's county answers the admitting school's lists, its initial state, the mark and
    // the cancellation through tickets for 网上招生.
    registry.Extend(zs::Proc)
        .OpenWrites({zs::SourceAdmit, zs::AdmitOther, zs::SourceCancel}, OpenLq)
        .FromOtherCounty({zs::Free, zs::Admitted, zs::InitialState, zs::SourceAdmit, zs::SourceCancel}, {kAdmissionNode});
    registry.Extend(rk::Proc)
        .OpenWrites(rk::Release, [](const ProcCall& call) {
            ReleaseMoved(call);
            return NoRows(call.Db);
        })
        .FromOtherCounty({rk::Release}, {kAdmissionNode});
    // Each bureau records its decision on the other county's server through a ticket for
    // 网上招生审批.
    registry.Extend(sh::Proc)
        .OpenWrites({sh::AllowAtAdmitting, sh::RefuseAtAdmitting, sh::ApproveAtSource, sh::RefuseAtSource, sh::ApproveOther, sh::RefuseOther},
                    OpenSh)
        .FromOtherCounty({sh::AllowAtAdmitting, sh::RefuseAtAdmitting, sh::ApproveAtSource, sh::RefuseAtSource}, {kReviewNode});
    moves::AddArchiveMoveKind(AdmissionMove);
}

} // namespace server::procs::graduation::admission
