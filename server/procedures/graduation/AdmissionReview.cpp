// "open_xs_byxx_zs_sh": the bureaus' review of admissions. The admitting county's bureau
// approves or refuses its schools' admissions and may take back an entry into the roll early in
// the school year; the graduates' county's bureau allows, refuses or forbids its graduates'
// admissions elsewhere. Only a bureau user of the county whose side an op is may call it.
#include "server/procedures/graduation/Admission.h"

#include "platform/dataset/AppError.h"
#include "protocol/Graduation.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

namespace server::procs::graduation::admission {

namespace {

namespace sh = protocol::open_xs_byxx_zs_sh;

// Lists admissions and records county bureaus' decisions on them, kept in XS_BYXX rows. OpenZsSh
// checks the caller, then goes by op code: a listing op builds a condition for Rows or a count, a
// writing op reads the row, checks its state and changes it. Both sides share ZSSPM, four
// characters of which the first two belong to the graduates' county and the last two to the
// admitting one. Approve, Refuse and Allow write through SetReviewState, while RefuseOutgoing
// clears the admission with its own UPDATE. The log takes its old values from the row as read, so
// reading must come before writing. CancelEntry also moves the student's own record and the
// class's count.
const ColumnType kText = ColumnType::Text;

QString County(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgCounty));
}

QString Year(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgSchoolYear));
}

// OpenZsSh calls this before it looks at the op, so the ops themselves don't repeat it. A
// delegated session is turned away even when its user kind is a bureau.
void RequireBureau(const ProcCall& call)
{
    if (!protocol::IsBureau(call.Session.UserKind) || call.Session.Delegated())
        throw AppError(QStringLiteral("招生审批只能由本县区教育局用户进行！"));
}

// The condition goes into the SQL as text, so it may hold only fixed text and question marks; what
// the caller typed belongs in binds, in the order of the marks. The condition may use the aliases
// b and s.
ProcResult Rows(Store& db, const QString& where, const QVariantList& binds)
{
    return ProcResult::FromPacket(SelectPacket(db, RowColumns(), QLatin1String(kRowsFrom) + QStringLiteral("WHERE ") + where
                                                                     + QStringLiteral(" ORDER BY b.LQXXDM, b.BYXXMC, b.BYBJMC, b.XH"),
                                               binds));
}

// ---- The admitting side

// The admissions of the school's grade this school year, of this county's graduates or of others'.
ProcResult AdmittingList(const ProcCall& call, bool local, const QString& stateSql)
{
    Store& db = call.Db;
    const QString school = call.Text("school");
    rights::RequireSchoolScope(call, school);
    // The county is bound twice: first for LQSXM, the admitting side, then for BYSXM, the
    // graduates' side, where %1 turns the comparison into equal or not equal. stateSql comes last
    // and brings no question marks of its own, since no values are bound for it.
    return Rows(db,
                QStringLiteral("b.LQXXDM = ? AND b.LQNJM = ? AND b.LQXN = ? AND b.LQSXM = ? AND b.BYSXM %1 ? AND %2")
                    .arg(local ? QStringLiteral("=") : QStringLiteral("<>"), stateSql),
                {school, call.Text("grade"), Year(db), County(db), County(db)});
}

// An admission of this county's school, of this county's graduate, for the caller's review.
AdmissionRow LocalAdmission(const ProcCall& call)
{
    const AdmissionRow r = FindAdmission(call, call.Int("ID"));
    // The ID picks the row and the XH sent with it must agree, so a stale page can't decide on
    // another student's admission.
    if (!r.Id || r.School.isEmpty() || r.Xh != call.Text("XH"))
        throw AppError(QStringLiteral("学生%1的录取已不存在，请刷新后再审批").arg(Shown(call.Text("XH"))));
    if (r.SourceCounty != County(call.Db))
        throw AppError(QStringLiteral("学生%1是外地毕业生，须先经生源地教育局审批").arg(r.Xm));
    return r;
}

QString Reason(const ProcCall& call)
{
    return ReasonText(call.Text("reason"));
}

// Op 41: pending becomes approved; sent again it changes nothing.
void Approve(const ProcCall& call)
{
    const AdmissionRow r = LocalAdmission(call);
    const QString approved = QLatin1String(kNoReview) + QLatin1String(kApproved);
    // This comes before the pending test: otherwise a repeated approval would be reported as an
    // error. Returning here also spares a second log entry.
    if (r.State == approved)
        return;
    if (r.State != QLatin1String(kNoReview) + QLatin1String(kAwaiting))
        throw AppError(QStringLiteral("学生%1的录取已审核，不能再审核通过").arg(r.Xm));
    SetReviewState(call, r, approved, QVariant(), true);
}

// Op 42: a pending or approved admission not yet entered is refused; the graduate is free again
// and the school sees the refusal with its reason.
void Refuse(const ProcCall& call)
{
    const AdmissionRow r = LocalAdmission(call);
    if (r.Entered == Yes())
        throw AppError(QStringLiteral("学生%1已入库，不能审核不通过，请先取消入库").arg(r.Xm));
    const QString refused = QLatin1String(kNoReview) + QLatin1String(kRefused);
    // A repeat returns before the reason is read, so the reason stored with the first refusal
    // stays.
    if (r.State == refused)
        return;
    // Passing false sets SFLQ to no, which frees the graduate, and the refused state makes
    // SetReviewState empty his class as well.
    SetReviewState(call, r, refused, Reason(call), false);
}

// Entries may be taken back during the first term of the school year they were made in.
void RequireCancelPeriod(Store& db)
{
    if (Setting(db, QLatin1String(core::kCfgTerm)) != QStringLiteral("上"))
        throw AppError(QStringLiteral("只能在新学年第一学期内取消新生入库！"));
}

// Op 52: the student leaves the school's roll for the graduate's state and place he had; his
// admission stays approved in its class. Sent again it finds nothing to do.
void CancelEntry(const ProcCall& call)
{
    Store& db = call.Db;
    RequireCancelPeriod(db);
    const QString xh = call.Text("XH");
    // The columns are used by position below: r[2] to r[5] are the place the entry gave him, r[6]
    // to r[9] the place he had before. Both county conditions must hold, so the entry of another
    // county's graduate isn't found here.
    const QList<QVariantList> found = db.Rows(
        QStringLiteral("SELECT b.ID, b.GUID_ID, b.LQXXDM, b.LQNJM, b.LQBJBH, b.LQBJMC, b.YXXDM, b.YNJM, b.YBJBH, b.YBJMC, s.XM FROM XS_BYXX b "
                       "JOIN XS_JBXX s ON s.XH = b.XH WHERE b.XH = ? AND b.LQSXM = ? AND b.BYSXM = ? AND b.LQXN = ? AND b.SFRK = '是'"),
        {xh, County(db), County(db), Year(db)});
    if (found.isEmpty())
        return;
    const QVariantList& r = found.first();
    // The school is known only from the row, so its scope can't be checked before the query.
    rights::RequireSchoolScope(call, TextOf(r[2]));
    // Without the former school the UPDATE below would leave him with an empty place on the roll.
    if (TextOf(r[6]).isEmpty())
        throw AppError(QStringLiteral("学生%1入库前的学籍位置不明，不能取消入库").arg(TextOf(r[10])));
    const QString& by = call.Session.FullName;
    const QVariant today = Today(db);
    // Only while he stands where the entry put him.
    if (db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET XXDM = ?, NJM = ?, BJBH = ?, BJMC = ?, XSZT = '98', XGR = ?, XGRQ = ? "
                                    "WHERE XH = ? AND XSZT = '01' AND XXDM = ? AND BJBH = ?"),
                     {r[6], r[7], r[8], r[9], by, today, xh, r[2], r[4]})
        != 1)
        throw AppError(QStringLiteral("学生%1入库后学籍已变动，不能取消入库").arg(TextOf(r[10])));
    WriteChangeLog(db, call.Session, QStringLiteral("XS_JBXX"), xh, QStringLiteral("U"),
                   {{QStringLiteral("XXDM"), r[2], r[6]},
                    {QStringLiteral("NJM"), r[3], r[7]},
                    {QStringLiteral("BJBH"), r[4], r[8]},
                    {QStringLiteral("BJMC"), r[5], r[9]},
                    {QStringLiteral("XSZT"), QStringLiteral("01"), QStringLiteral("98")}});
    // The count is lowered in the class row of the current year and term. XSS > 0 keeps it from
    // going negative: a class at 1 goes to 0, and one already at 0 stays there. The number of
    // changed rows isn't checked, so a class without such a row doesn't stop the cancelling.
    db.ExecCount(QStringLiteral("UPDATE XX_BJ SET XSS = XSS - 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ? AND XSS > 0"),
                 {r[2], r[4], Year(db), Setting(db, QLatin1String(core::kCfgTerm))});
    // Setting SFRK to no is what makes a repeat find nothing in the query above.
    db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET SFRK = '否', RKRQ = NULL, XGR = ?, XGRQ = ? WHERE ID = ?"), {by, today, r[0]});
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), TextOf(r[1]), QStringLiteral("U"),
                   {{QStringLiteral("SFRK"), Yes(), No()}});
}

// column becomes part of the SQL, so it must be a literal from the code, as both callers pass. The
// answer has one row for each distinct value: three admissions in one class and two in another
// give two rows, with COUNTS 3 and 2.
ProcResult Counts(const ProcCall& call, const char* column, const char* field, int size)
{
    Store& db = call.Db;
    const QString school = call.Text("school");
    rights::RequireSchoolScope(call, school);
    const QString c = QLatin1String(column);
    return ProcResult::FromPacket(SelectPacket(db, {{QStringLiteral("b.") + c, QLatin1String(field), kText, size}, {"COUNT(*)", "COUNTS", ColumnType::Integer}},
                                               QStringLiteral("FROM XS_BYXX b WHERE b.LQXXDM = ? AND b.LQNJM = ? AND b.LQXN = ? AND b.LQSXM = ? "
                                                              "AND b.SFLQ = '是' GROUP BY b.%1 ORDER BY b.%1")
                                                   .arg(c),
                                               {school, call.Text("grade"), Year(db), County(db)}));
}

// ---- The graduates' side

QString StageOf(const ProcCall& call)
{
    const QString stage = call.Text("stage");
    if (stage != QLatin1String("1") && stage != QLatin1String("2"))
        throw AppError(QStringLiteral("学段%1不是小学或初中").arg(Shown(stage)));
    return stage;
}

// This county's graduates of the stage admitted this school year by schools of other counties.
ProcResult AdmittedElsewhere(const ProcCall& call, const QString& stateSql)
{
    Store& db = call.Db;
    // The four binds follow the question marks: graduates' county, stage, admitting county, year.
    // stateSql is appended after them and must hold no marks.
    return Rows(db, QStringLiteral("b.BYSXM = ? AND b.XDM = ? AND b.SFLQ = '是' AND b.LQSXM <> ? AND b.LQXN = ? AND ") + stateSql,
                {County(db), StageOf(call), County(db), Year(db)});
}

// This county's graduate of the stage admitted elsewhere this school year, named by XH.
AdmissionRow OutgoingAdmission(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xh = call.Text("XH");
    // State '01' is accepted beside '98' so that a student already entered at a new school is
    // still found, and the caller can answer for that case. With several graduation records the
    // newest school year comes first and is the one used. The query doesn't ask for an admission;
    // Allow and RefuseOutgoing test that themselves.
    const QList<QVariantList> found = db.Rows(
        QStringLiteral("SELECT b.ID, b.XH, s.XM, b.GUID_ID, b.BYSXM, b.LQXXDM, b.LQNJM, b.LQXN, b.LQBJBH, b.ZSSPM, COALESCE(b.SFRK, '否'), "
                       "COALESCE(b.SFLQ, '否') FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE b.XH = ? AND s.XSZT IN ('98', '01') AND b.XDM = ? "
                       "AND b.XSZTM = '98' ORDER BY b.XN DESC"),
        {xh, StageOf(call)});
    if (found.isEmpty())
        throw AppError(QStringLiteral("学生%1不是本县区的毕业生").arg(Shown(xh)));
    const QVariantList& f = found.first();
    // The values fill AdmissionRow by position, so the SELECT list and the order of the struct's
    // fields must change together. State comes from ZSSPM.
    return {f[0].toInt(), TextOf(f[1]), TextOf(f[2]), TextOf(f[3]), TextOf(f[4]), TextOf(f[5]),
            TextOf(f[6]), TextOf(f[7]), TextOf(f[8]), TextOf(f[9]), TextOf(f[10]), TextOf(f[11]), QString(), {}};
}

// Op 12: the admission elsewhere is allowed on this side; sent again it changes nothing.
void Allow(const ProcCall& call)
{
    const AdmissionRow r = OutgoingAdmission(call);
    // The length test makes sure that both halves are there before left(2) and mid(2) split them.
    if (r.Admitted != Yes() || r.State.size() != 4)
        throw AppError(QStringLiteral("学生%1未被外地学校录取").arg(r.Xm));
    if (r.State.left(2) == QLatin1String(kApproved))
        return;
    if (r.State.left(2) != QLatin1String(kAwaiting))
        throw AppError(QStringLiteral("学生%1的外招已审核").arg(r.Xm));
    // Only this county's half is replaced. mid(2) carries the admitting county's half over
    // unchanged, so its own review is still to come.
    SetReviewState(call, r, QLatin1String(kApproved) + r.State.mid(2), QVariant(), true);
}

// Ops 14 and 15: the graduate returns to his state before the admission, and with a forbidding no
// other county may admit him. Only an admission still awaiting this county's review is undone (a
// list shown before another user allowed it undoes nothing); an entered student has left and
// stays where he is.
void RefuseOutgoing(const ProcCall& call, bool forbid)
{
    Store& db = call.Db;
    const AdmissionRow r = OutgoingAdmission(call);
    // Tested first, so that an entered student gets this message and not the one about a finished
    // review.
    if (r.Entered == Yes())
        throw AppError(QStringLiteral("学生%1已在外地入库，不能取消录取").arg(r.Xm));
    if (r.Admitted != Yes() || r.State.size() != 4)
        throw AppError(QStringLiteral("学生%1未被外地学校录取").arg(r.Xm));
    if (r.State.left(2) != QLatin1String(kAwaiting))
        throw AppError(QStringLiteral("学生%1的外招已审核").arg(r.Xm));
    const QString reason = Reason(call);
    // Emptying ZSSPM and setting SFLQ to no means that a repeat fails the admission test above
    // instead of passing quietly, unlike Allow. The second bind decides on SFJZ: a forbid sets it
    // to yes, a plain refusal keeps whatever is there.
    db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET SFLQ = '否', LQXXDM = NULL, LQXXMC = NULL, LQNJM = NULL, LQXN = NULL, LQSXM = NULL, "
                                "LQR = NULL, LQRQ = NULL, ZSSPM = NULL, LQBJBH = NULL, LQBJMC = NULL, SFRK = NULL, SPBZ = ?, "
                                "SFJZ = CASE WHEN ? THEN '是' ELSE SFJZ END, XGR = ?, XGRQ = ? WHERE ID = ?"),
                 {reason, forbid, call.Session.FullName, Today(db), r.Id});
    QList<ChangeLogEntry> log{{QStringLiteral("SFLQ"), r.Admitted, No()}, {QStringLiteral("ZSSPM"), r.State, QVariant()}};
    if (forbid)
        log.append({QStringLiteral("SFJZ"), QVariant(), Yes()});
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"), log);
}

void TakeBackForbid(const ProcCall& call)
{
    Store& db = call.Db;
    const AdmissionRow r = OutgoingAdmission(call);
    // The condition on SFJZ lets the changed row count tell whether there was a forbid to take
    // back; if not, nothing is written and nothing logged.
    if (db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET SFJZ = '否', XGR = ?, XGRQ = ? WHERE ID = ? AND SFJZ = '是'"),
                     {call.Session.FullName, Today(db), r.Id}))
        WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"),
                       {{QStringLiteral("SFJZ"), Yes(), No()}});
}

// Ops 21 to 23: a school's graduates of the year just ended.
ProcResult SchoolGraduates(const ProcCall& call, const QString& where, const QVariantList& more = {})
{
    Store& db = call.Db;
    const QString school = call.Text("graduatesSchool");
    rights::RequireSchoolScope(call, school);
    // The graduation record is matched by the school's name, so the code is first turned into its
    // name. The year is that of DestinationYear, not the current school year the other lists use.
    // A mark in where is bound after the three fixed values, through more.
    return Rows(db,
                QStringLiteral("b.BYXXMC = (SELECT XXMC FROM %1 WHERE XXDM = ?) AND b.XN = ? AND b.XDM = ? AND b.XSZTM = '98' AND ")
                        .arg(QLatin1String(core::kSchoolTable))
                    + where,
                QVariantList{school, DestinationYear(db), StageOf(call)} + more);
}

ProcResult NoRows(Store& db)
{
    // Writes answer through the same open call as the lists, so they too need a packet: one column
    // and no rows.
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("XH"), kText, 21)}, {kText}, {}));
}

ProcResult OpenZsSh(const ProcCall& call)
{
    RequireBureau(call);
    // SUBSTR counts from 1, so for '1100' source is '11' and own is '00'.
    const QString source = QStringLiteral("SUBSTR(b.ZSSPM, 1, 2)"), own = QStringLiteral("SUBSTR(b.ZSSPM, 3, 2)");
    switch (call.OpCode) {
    case sh::AwaitingOwn: return AdmittedElsewhere(call, source + QStringLiteral(" = '00'"));
    case sh::AwaitingCity: return AdmittedElsewhere(call, source + QStringLiteral(" = '01'"));
    case sh::Allowed: return AdmittedElsewhere(call, source + QStringLiteral(" = '11'"));
    case sh::Forbidden:
        return Rows(call.Db, QStringLiteral("b.XDM = ? AND b.SFJZ = '是'"), {StageOf(call)});
    // A graduate whose SFLQ was never set counts as not admitted, which is what COALESCE is for.
    case sh::NotAdmitted: return SchoolGraduates(call, QStringLiteral("COALESCE(b.SFLQ, '否') <> '是' AND s.XSZT = '98'"));
    case sh::StudyInCounty: return SchoolGraduates(call, QStringLiteral("b.SFLQ = '是' AND b.LQSXM = ?"), {County(call.Db)});
    case sh::StudyElsewhere: return SchoolGraduates(call, QStringLiteral("b.SFLQ = '是' AND b.LQSXM <> ?"), {County(call.Db)});
    case sh::LocalPending: return AdmittingList(call, true, own + QStringLiteral(" = '00' AND NOT ") + RefusedSql());
    case sh::LocalApproved: return AdmittingList(call, true, FullyApprovedSql());
    case sh::LocalRefused: return AdmittingList(call, true, RefusedSql());
    // The admitting county's turn comes once the graduates' county has allowed: '1100' is listed
    // here, while '0000' and '0100' fall under OutAwaiting.
    case sh::OutPending: return AdmittingList(call, false, source + QStringLiteral(" = '11' AND ") + own + QStringLiteral(" = '00'"));
    case sh::OutAwaiting:
        return AdmittingList(call, false, source + QStringLiteral(" IN ('00', '01') AND ") + own + QStringLiteral(" = '00'"));
    case sh::OutApproved: return AdmittingList(call, false, FullyApprovedSql());
    case sh::OutRefused: return AdmittingList(call, false, RefusedSql());
    // No condition on BYSXM, so this county's graduates and those of others come together.
    case sh::All: {
        Store& db = call.Db;
        const QString school = call.Text("school");
        rights::RequireSchoolScope(call, school);
        return Rows(db, QStringLiteral("b.LQXXDM = ? AND b.LQNJM = ? AND b.LQXN = ? AND b.LQSXM = ? AND b.SFLQ = '是'"),
                    {school, call.Text("grade"), Year(db), County(db)});
    }
    // Changes nothing: it throws outside the period and otherwise gives the empty answer, so a
    // page can ask before it offers the cancelling.
    case sh::CancelEntryCheck: RequireCancelPeriod(call.Db); return NoRows(call.Db);
    case sh::ByClass: return Counts(call, "LQBJMC", "LQBJMC", 30);
    case sh::BySourceCounty: return Counts(call, "BYSXM", "SXM", 6);
    case sh::Approve: Approve(call); break;
    case sh::Refuse: Refuse(call); break;
    case sh::CancelEntry: CancelEntry(call); break;
    case sh::Allow: Allow(call); break;
    case sh::RefuseOut: RefuseOutgoing(call, false); break;
    case sh::Forbid: RefuseOutgoing(call, true); break;
    // Of the ops registered below only TakeBackForbid has no case of its own. A new op registered
    // without a case would end up here and lift a forbid.
    default: TakeBackForbid(call); break;
    }
    return NoRows(call.Db);
}

} // namespace

void SetReviewState(const ProcCall& call, const AdmissionRow& r, const QString& state, const QVariant& reason, bool admitted)
{
    Store& db = call.Db;
    // SPBZ is written every time, so an approval, which passes an empty reason, wipes the reason
    // of an earlier refusal.
    db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET ZSSPM = ?, SPBZ = ?, SFLQ = ?, XGR = ?, XGRQ = ? WHERE ID = ?"),
                 {state, reason, admitted ? Yes() : No(), call.Session.FullName, Today(db), r.Id});
    if (Refused(state))
        db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET LQBJBH = NULL, LQBJMC = NULL WHERE ID = ?"), {r.Id});
    // The old values come from r, so the caller must pass the row as it was read before this
    // change.
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"),
                   {{QStringLiteral("ZSSPM"), r.State, state}, {QStringLiteral("SFLQ"), r.Admitted, admitted ? Yes() : No()}});
}

void AddAdmissionReviewProcedures(ProcedureRegistry& registry)
{
    // Lists and writes share one handler but are registered apart, so a new op needs its place in
    // the right list here and a case in OpenZsSh.
    registry.Add(Procedure(sh::Proc, rights::Nodes({38}))
                     .Open({sh::AwaitingOwn, sh::AwaitingCity, sh::Allowed, sh::Forbidden, sh::NotAdmitted, sh::StudyInCounty,
                            sh::StudyElsewhere, sh::LocalPending, sh::LocalApproved, sh::LocalRefused, sh::OutPending, sh::OutAwaiting,
                            sh::OutApproved, sh::OutRefused, sh::All, sh::CancelEntryCheck, sh::ByClass, sh::BySourceCounty},
                           OpenZsSh)
                     .OpenWrites({sh::Approve, sh::Refuse, sh::CancelEntry, sh::Allow, sh::RefuseOut, sh::Forbid, sh::TakeBackForbid},
                                 OpenZsSh));
}

} // namespace server::procs::graduation::admission
