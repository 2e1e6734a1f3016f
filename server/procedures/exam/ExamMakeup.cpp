// The make-up exam (990001 the school's, 990002 the county's). The server keeps what the client
// only offers: writes of registrations and orders within the make-up period, the make-up term on
// every new row, registrations only of candidates with an E or an absence in the subject at the
// caller's exam school, sites fixed while the subject is seated, and the seats written by one
// call in one transaction, never by a client.
#include "server/procedures/exam/ExamMakeup.h"

#include "protocol/ExamMakeup.h"
#include "protocol/ExamRules.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/exam/Exam.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QDate>
#include <QRegularExpression>

namespace server::procs {

namespace exam {

// Splits the make-up term setting into school year and half: "2023/2024下" gives {"2023/2024",
// "下"}. Queries, row checks and inserts here take their term from this pair, so a missing or
// malformed setting stops the make-up functions with an error instead of letting them work on an
// empty term.
QPair<QString, QString> MakeupTerm(Store& db)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4}/\\d{4})([上下])$"));
    const QRegularExpressionMatch m = form.match(Setting(db, QLatin1String(kCfgMakeupTerm)).trimmed());
    if (!m.hasMatch())
        throw AppError(QStringLiteral("数据库中补考报名学期设置错误，请联系软件开发商！"));
    // The first part has exactly nine characters, the width of the XN columns, and the second is
    // the single character stored in XQ.
    return {m.captured(1), m.captured(2)};
}

// True from the start day to the end day, both included. If either setting is empty the period
// counts as closed, so nothing opens until both dates are entered.
bool InMakeupPeriod(Store& db)
{
    const QString start = Setting(db, QLatin1String(kCfgMakeupStart));
    const QString end = Setting(db, QLatin1String(kCfgMakeupEnd));
    const QString today = SettingDate(QDate::currentDate());
    // The dates are compared as text. This holds only while the settings are stored in the form
    // SettingDate writes and that form sorts in date order.
    return !start.isEmpty() && !end.isEmpty() && start <= today && today <= end;
}

// Deals out rooms and seats without touching the database: candidates are seated in the order
// given, schools of one site follow each other in the same rooms, and two sites never share a
// room. With a room size of 30, a site of 65 fills rooms 1 and 2, puts five in room 3, and the
// next site starts at room 4. A site of 60 leaves room 3 to the next site, and an empty site uses
// no room.
QList<MakeupSeat> SeatSites(const QString& sxm2, int firstSerial, const QList<QList<QStringList>>& sites)
{
    QList<MakeupSeat> seats;
    int next = firstSerial;
    for (const QList<QStringList>& site : sites) {
        // The serial runs on from the previous site, while the seat count restarts for the site
        // but not for each school in it.
        int serial = next, seat = 1;
        for (const QStringList& school : site) {
            for (const QString& kh : school) {
                // Tested before a seat is given, so room 999 can be filled to its last seat; the
                // error comes only when another candidate would need room 1000.
                if (serial > 999)
                    throw AppError(QStringLiteral("补考试场超过999个，无法编排"));
                // The room number is the fifth and sixth characters of the region code and a
                // three-digit serial: code "123456" and serial 7 give "56007". The padding to
                // fixed widths matters, since queries sort and compare SCBH and ZWH as text, where
                // "10" would otherwise come before "2".
                seats.append({kh, sxm2.mid(4, 2) + QStringLiteral("%1").arg(serial, 3, 10, QLatin1Char('0')),
                              QStringLiteral("%1").arg(seat, 2, 10, QLatin1Char('0'))});
                // After the last seat of a room the serial moves on and the seat goes to 0, which
                // the increment below turns into 1. The seat is therefore 1 after the loops
                // exactly when no room is partly used, and the choice of the next site's first
                // room relies on this.
                if (seat == kMakeupRoomSize) {
                    ++serial;
                    seat = 0;
                }
                ++seat;
            }
        }
        // The next site opens the room after the last one this site used.
        next = seat > 1 ? serial + 1 : serial;
    }
    return seats;
}

} // namespace exam

namespace {

using namespace exam;
namespace bk = protocol::open_hk_ks_bkxx;
namespace sb = protocol::open_hk_bk_sb;
namespace qk = protocol::open_hk_bk_qkxx;
namespace yd = protocol::open_hk_bk_sjyd;
namespace sc = protocol::open_hk_bksc;

// The candidates' table, aliased j in the queries below; it holds one DD_ column per subject, such
// as DD_050, so a subject's grade is reached by building the column name.
const QString kCandidates = QLatin1String(records::kProficiency);
// The registrations' table, aliased b or o in the joins; the seat lives in its SCBH and ZWH
// columns, not in a table of its own.
const QString kRegs = QLatin1String(kMakeupRegistrations);

QString T(const char* s) { return QString::fromUtf8(s); }

// Leaves by exception, so a caller inside a transaction never reaches its Commit, and code after a
// refusal can take the checked condition as given.
[[noreturn]] void Refuse(const QString& text) { throw AppError(text); }

// Guards the deletion of registrations and the change sets of registrations and orders. Absences,
// sites and seating do not call it and so are not tied to these dates.
void RequireMakeupPeriod(Store& db)
{
    if (!InMakeupPeriod(db))
        Refuse(T(kOutsideMakeupPeriod));
}

// Compares with the fixed list of exam subjects, not with the code table, so a subject added to
// MB_HKXK alone is not accepted for the make-up.
bool IsMakeupSubject(const QString& xkm)
{
    for (const char* s : records::kExamSubjects)
        if (xkm == QLatin1String(s))
            return true;
    return false;
}

// Returns the trimmed code, and callers must go on with that value. The code becomes part of a
// column name (DD_050), which cannot be bound as a parameter, so it has to come from the fixed
// list before any SQL is built with it.
QString RequireMakeupSubject(const QString& xkm)
{
    const QString s = xkm.trimmed();
    if (!IsMakeupSubject(s))
        Refuse(QStringLiteral("补考科目%1不正确").arg(Shown(s)));
    return s;
}

// Falls back to the code itself when the code table has no name, so messages and the total row of
// the order list never show a blank subject.
QString SubjectName(Store& db, const QString& xkm)
{
    const QString name = TextOf(db.Scalar(QStringLiteral("SELECT HKXKSM FROM MB_HKXK WHERE HKXKM = ?"), {xkm}));
    return name.isEmpty() ? xkm : name;
}

// The caller's kind and id are the session's, and the region code is the county's exam region.
void RequireCaller(const ProcCall& call, int node)
{
    // The request repeats who is calling; kind and id must equal the session's exactly, while the
    // region is trimmed first. This is tested before any right is looked up.
    if (call.Text("kind") != call.Session.UserKind || call.Text("id") != call.Session.UserId
        || call.Text("region").trimmed() != RegionCode2(call.Db))
        Refuse(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));
    // The right is asked for the node the operation belongs to. Procedures registered for both
    // nodes depend on this, since their registration alone does not tell a school's operation from
    // the county's.
    if (!rights::HoldsAnyFunction(call.Db, call.Session, {node}))
        Refuse(T(kNoFunctionRightText));
    // Holding the county node is not enough: the user must also be of a bureau kind.
    if (node == kMakeupCountyNode && !protocol::IsBureau(call.Session.UserKind))
        Refuse(QStringLiteral("只有教育局用户才能安排补考"));
}

// The school's exam school code, checked: the records school is in the caller's scope and the
// code sent is its own.
QString SchoolExamCode(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    // The code is looked up from the records school and only compared with the one sent. A school
    // without an exam code is refused here, so callers can filter by the result without testing
    // for an empty string.
    const QString code = ExamSchoolCode(call.Db, xxdm);
    if (code.isEmpty() || code != call.Text("examSchool").trimmed())
        Refuse(QStringLiteral("会考学校代码%1不是学校%2的").arg(Shown(call.Text("examSchool")), Shown(xxdm)));
    return code;
}

// The candidates of an exam school who may sit the subject's make-up: an E, or an absence.
QString EligibleWhere(const QString& xkm)
{
    // The condition needs the alias j and two binds in this order: exam school code, then subject.
    // The subject is also written into the DD_ column name, so it must have passed
    // RequireMakeupSubject. An absence counts from whichever term it was recorded in, as HK_QKXX
    // is not filtered by term.
    return QStringLiteral("SUBSTR(j.KH, 3, 6) = ? AND (j.DD_%1 = 'E' OR EXISTS (SELECT 1 FROM HK_QKXX q WHERE q.KH = j.KH AND q.XKM = ?))")
        .arg(xkm);
}

// The school bind is cut from the number itself: mid(2, 6) counts from 0 and SUBSTR(KH, 3, 6) from
// 1, so both take "123456" from "211234560001". The school condition is thus met by any existing
// candidate, and whether the caller may act for that school has to be checked separately, as
// CheckRegistrationRow does first.
bool Eligible(Store& db, const QString& kh, const QString& xkm)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 j WHERE %2 AND j.KH = ?").arg(kCandidates, EligibleWhere(xkm)), {kh.mid(2, 6), xkm, kh})
                .isNull();
}

// With alias "b" this gives "b.XKM = ? AND b.XN = ? AND b.XQ = ?". Callers must bind subject, year
// and half in that order, which is the order TermBinds returns.
QString TermWhere(const QString& alias = QString())
{
    const QString p = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    return QStringLiteral("%1XKM = ? AND %1XN = ? AND %1XQ = ?").arg(p);
}

// The positions are relied on: callers read the year from index 1 and the half from index 2.
QVariantList TermBinds(Store& db, const QString& xkm)
{
    const auto [xn, xq] = MakeupTerm(db);
    return {xkm, xn, xq};
}

// One seated registration in the current make-up term makes the whole subject count as seated.
// Null and empty room numbers both mean not seated.
bool Seated(Store& db, const QString& xkm)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 AND COALESCE(SCBH, '') <> '' LIMIT 1").arg(kRegs, TermWhere()), TermBinds(db, xkm))
                .isNull();
}

// Seats are worked out from the sites, so a site may not change under them; the seats have to be
// cleared first.
void RequireNotSeated(Store& db, const QString& xkm)
{
    if (Seated(db, xkm))
        Refuse(T(kSubjectSeated));
}

ProcResult Rows(Store& db, const QString& sql, const QVariantList& binds)
{
    return ProcResult::FromPacket(db.QueryPacket(sql, binds));
}

// A packet of one row with one integer, for operations that answer with a number instead of a
// record set.
ProcResult Count(Store& db, const char* field, int n)
{
    return ProcResult::FromPacket(Packet(db, {Field(QLatin1String(field), ColumnType::Integer)}, {ColumnType::Integer}, {{n}}));
}

// Joins the parts in the order of the registration table's key, for example
// "211234560001|050|2023/2024|下", so that the log entries of a deletion, a seating and a clearing
// of the same registration carry the same key.
QString KeyText(const QString& kh, const QString& xkm, const QString& xn, const QString& xq)
{
    return QStringList{kh, xkm, xn, xq}.join(QLatin1Char('|'));
}

// ---- "open_hk_ks_bkxx"

ProcResult OpenRegistrations(const ProcCall& call)
{
    // The caller and then the school are checked before any operation is looked at; the queries
    // below use the verified code and not the one sent.
    RequireCaller(call, kMakeupSchoolNode);
    Store& db = call.Db;
    const QString code = SchoolExamCode(call);
    const int op = call.Int("operation");
    // This list goes by the records school code (XXDM) and not by the exam code. It and the empty
    // set are answered before the subject is read, so neither needs one.
    if (op == bk::Students)
        return Rows(db, QStringLiteral("SELECT XH, XM, BJMC, SFZ AS sfz FROM XS_JBXX WHERE XXDM = ? ORDER BY BJBH, BNBH"),
                    {call.Text("school").trimmed()});
    // The condition 1 = 0 gives the columns without rows, an empty set into which new
    // registrations can be entered.
    if (op == bk::Empty)
        return Rows(db, QStringLiteral("SELECT XH AS xh, KH AS kh, XKM AS xkm, XN AS xn, XQ AS xq, LRR AS lrr, LRRQ AS lrrq, BS AS bs, "
                                       "ISSEND AS issend FROM %1 WHERE 1 = 0")
                            .arg(kRegs),
                    {});
    // From here on the operations need a subject, whose code goes into DD_ column names below.
    const QString xkm = RequireMakeupSubject(call.Text("subject"));
    const auto [xn, xq] = MakeupTerm(db);
    switch (op) {
    // The sixth argument is a subquery left open: each use adds its own sort order and closing
    // bracket, giving the first and the last exam number of the room by seat. SCXH counts the
    // distinct rooms up to this one, so among rooms 56001, 56002 and 56004 the last gets 3. A row
    // whose SCBH is null gets null numbers and place 0. The school is bound first because its
    // condition stands before the term's.
    case bk::Registered:
        // With the site the county gave the school for the subject, and of each room the county's
        // whole range and its place among the county's rooms: a room shared by several schools
        // bears one label, whichever school prints it.
        return Rows(db, QStringLiteral("SELECT b.XH, b.KH, b.XKM, b.XN, b.XQ, b.SCBH, b.ZWH, b.LRR, b.LRRQ, b.BS, b.ISSEND, j.DD_%1 AS DD, "
                                       "k.KD, %6 ORDER BY o.ZWH, o.KH LIMIT 1) AS SCQSH, %6 ORDER BY o.ZWH DESC, o.KH DESC LIMIT 1) AS SCJSH, "
                                       "(SELECT COUNT(DISTINCT o.SCBH) FROM %2 o WHERE o.XKM = b.XKM AND o.XN = b.XN AND o.XQ = b.XQ "
                                       "AND COALESCE(o.SCBH, '') <> '' AND o.SCBH <= b.SCBH) AS SCXH "
                                       "FROM %2 b LEFT JOIN %3 j ON j.KH = b.KH "
                                       "LEFT JOIN %5 k ON k.HKXXDM = SUBSTR(b.KH, 3, 6) AND k.XKM = b.XKM AND k.XN = b.XN AND k.XQ = b.XQ "
                                       "WHERE SUBSTR(b.KH, 3, 6) = ? AND %4 ORDER BY b.KH")
                            .arg(xkm, kRegs, kCandidates, TermWhere(QStringLiteral("b")), QLatin1String(kMakeupSites),
                                 QStringLiteral("(SELECT o.KH FROM %1 o WHERE o.SCBH = b.SCBH AND o.XKM = b.XKM AND o.XN = b.XN "
                                                "AND o.XQ = b.XQ").arg(kRegs)),
                    {code, xkm, xn, xq});
    // The subject is bound twice: once for the absence test in EligibleWhere and once for the term
    // condition that leaves out candidates already registered.
    case bk::Eligible:
        return Rows(db, QStringLiteral("SELECT j.XH, j.KH, j.XM, s.SFZ, j.DD_%1 AS DD FROM %2 j LEFT JOIN XS_JBXX s ON s.XH = j.XH "
                                       "WHERE %3 AND NOT EXISTS (SELECT 1 FROM %4 b WHERE b.KH = j.KH AND %5) ORDER BY j.KH")
                            .arg(xkm, kCandidates, EligibleWhere(xkm), kRegs, TermWhere(QStringLiteral("b"))),
                    {code, xkm, xkm, xn, xq});
    // Looks up one candidate by exam number. The school condition stays in, so a number of another
    // school gives an empty set, as does a candidate with neither an E nor an absence. Someone
    // already registered is still returned.
    case bk::Candidate: {
        const QString kh = call.Text("key").trimmed();
        return Rows(db, QStringLiteral("SELECT j.XH AS xh, j.KH AS xjfh, j.XM, j.BJMC, s.SFZ, j.DD_%1 AS DD FROM %2 j "
                                       "LEFT JOIN XS_JBXX s ON s.XH = j.XH WHERE %3 AND j.KH = ?")
                            .arg(xkm, kCandidates, EligibleWhere(xkm)),
                    {code, xkm, kh});
    }
    case bk::Delete: {
        RequireMakeupPeriod(db);
        const QString kh = call.Text("key").trimmed();
        // The deletion and its log entries belong to one transaction, so neither is kept without
        // the other.
        Transaction tx(db);
        // Read before the deletion, because the log needs the values that are about to go. The
        // number must also belong to the caller's exam school: with a foreign number nothing is
        // found, nothing is deleted and the answer is 0.
        const QList<QVariantList> old = db.Rows(QStringLiteral("SELECT XH, SCBH FROM %1 WHERE KH = ? AND SUBSTR(KH, 3, 6) = ? AND %2").arg(kRegs, TermWhere()),
                                                {kh, code, xkm, xn, xq});
        db.Exec(QStringLiteral("DELETE FROM %1 WHERE KH = ? AND SUBSTR(KH, 3, 6) = ? AND %2").arg(kRegs, TermWhere()), {kh, code, xkm, xn, xq});
        for (const QVariantList& r : old)
            WriteChangeLog(db, call.Session, kRegs, KeyText(kh, xkm, xn, xq), QStringLiteral("D"),
                           {{QStringLiteral("XH"), r.value(0), QVariant()}, {QStringLiteral("SCBH"), r.value(1), QVariant()}});
        tx.Commit();
        // Number, subject and term form the table's key, so the count is 0 or 1.
        return Count(db, "rs", int(old.size()));
    }
    default:
        UnknownOperation(call);
    }
}

// A registration is added by its dialogs and deleted by op 7 or a change set; its seat is the
// county's arrangement's alone.
void CheckRegistrationRow(Store& db, const SessionContext& session, const ChangeRow& row)
{
    // Comes first, so outside the period deletions by change set are refused as well as new
    // registrations.
    RequireMakeupPeriod(db);
    if (row.Kind == ukModify)
        Refuse(QStringLiteral("补考报名信息不能修改，请删除后重新报名"));
    // A deleted row is described by its old values and an inserted one by its new values;
    // modifications have already been refused.
    const RowValues& v = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    const auto text = [&](const char* c) { return TextOf(v.value(QLatin1String(c))).trimmed(); };
    const QString kh = text("KH"), xkm = RequireMakeupSubject(text("XKM"));
    // The exam school is read from fixed positions in the number, so the length has to be right
    // before the scope check below can mean anything.
    if (kh.size() != 12)
        Refuse(QStringLiteral("考号(%1)不为12位").arg(kh));
    // Characters 3 to 8 of the number are the exam school. This runs before the branch for
    // deletions, so both adding and deleting need the school to be in the caller's scope.
    RequireExamSchool(db, session, kh.mid(2, 6), "会考学校代码%1不是您可以登记补考的学校");
    const auto [xn, xq] = MakeupTerm(db);
    // A deletion must name the current make-up term, which keeps registrations of past terms. An
    // insertion needs no such test, because its term is set from the setting below.
    if (row.Kind == ukDelete) {
        if (text("XN") != xn || text("XQ") != xq)
            Refuse(QStringLiteral("只能删除本次补考的报名"));
        return;
    }
    if (!text("SCBH").isEmpty() || !text("ZWH").isEmpty())
        Refuse(QStringLiteral("试场和座位由县里编排，不能在报名时填写"));
    // Needs the scope check above to have passed, since Eligible takes the school from the number
    // itself.
    if (!Eligible(db, kh, xkm))
        Refuse(T(kNoMakeupNeeded).arg(SubjectName(db, xkm)));
    // The term comes from the setting and the pupil number from the candidate's row, not from what
    // the client sent. The pointer may be null, in which case the row is only checked.
    if (row.ServerValues) {
        row.ServerValues->insert(QStringLiteral("XN"), xn);
        row.ServerValues->insert(QStringLiteral("XQ"), xq);
        row.ServerValues->insert(QStringLiteral("XH"), db.Scalar(QStringLiteral("SELECT XH FROM %1 WHERE KH = ?").arg(kCandidates), {kh}));
    }
}

// ---- "open_hk_bk_qkxx" and HK_BK_QKXX

ProcResult OpenAbsences(const ProcCall& call)
{
    RequireCaller(call, kMakeupSchoolNode);
    Store& db = call.Db;
    const QString code = SchoolExamCode(call);
    const QString xkm = RequireMakeupSubject(call.Text("subject"));
    const auto [xn, xq] = MakeupTerm(db);
    switch (call.Int("operation")) {
    // The candidates offered are the subject's registrations at this school in the make-up term,
    // the same set CheckAbsenceRow accepts a new absence from.
    case qk::Candidates:
        return Rows(db, QStringLiteral("SELECT b.KH, j.XM, s.SFZ, j.BJMC FROM %1 b LEFT JOIN %2 j ON j.KH = b.KH LEFT JOIN XS_JBXX s ON s.XH = b.XH "
                                       "WHERE SUBSTR(b.KH, 3, 6) = ? AND %3 ORDER BY b.KH")
                            .arg(kRegs, kCandidates, TermWhere(QStringLiteral("b"))),
                    {code, xkm, xn, xq});
    case qk::Absences:
        return Rows(db, QStringLiteral("SELECT KH, XKM, XN, XQ, LRR, LRRQ FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND %2 ORDER BY KH")
                            .arg(QLatin1String(kMakeupAbsences), TermWhere()),
                    {code, xkm, xn, xq});
    default:
        UnknownOperation(call);
    }
}

// An absence is added or deleted: of a make-up candidate of the subject at an exam school of the
// caller's scope, in the make-up term, once.
void CheckAbsenceRow(Store& db, const SessionContext& session, const ChangeRow& row)
{
    // An absence has no content beyond its key, number, subject and term, so a correction is a
    // deletion and a new row.
    if (row.Kind == ukModify)
        Refuse(QStringLiteral("缺考登记只能增加或删除"));
    const RowValues& v = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    const auto text = [&](const char* c) { return TextOf(v.value(QLatin1String(c))).trimmed(); };
    const QString kh = text("KH"), xkm = RequireMakeupSubject(text("XKM"));
    if (kh.size() != 12)
        Refuse(QStringLiteral("考号(%1)不为12位").arg(kh));
    RequireExamSchool(db, session, kh.mid(2, 6), "会考学校代码%1不是您可以登记缺考的学校");
    // The subject, the length of the number and the school's scope are already checked at this
    // point; the tests below concern new rows.
    if (row.Kind == ukDelete)
        return;
    const auto [xn, xq] = MakeupTerm(db);
    // Looked up in the make-up term from the setting, so a registration from an earlier make-up
    // does not count.
    if (db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE KH = ? AND %2").arg(kRegs, TermWhere()), {kh, xkm, xn, xq}).isNull())
        Refuse(QStringLiteral("考号为(%1)的考生没有补考报名").arg(kh));
    // The table's key would also stop a second row; asking first gives the user a message with the
    // exam number.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE KH = ? AND %2").arg(QLatin1String(kMakeupAbsences), TermWhere()), {kh, xkm, xn, xq})
             .isNull())
        Refuse(QStringLiteral("考号为（%1）的考生已登记缺考").arg(kh));
    if (row.ServerValues) {
        row.ServerValues->insert(QStringLiteral("XN"), xn);
        row.ServerValues->insert(QStringLiteral("XQ"), xq);
    }
}

// ---- "open_hk_bk_sjyd" and HK_BK_SJYD

const QString kOrderColumns = QStringLiteral("HKXXDM, XKM, SJ_DD, SJ_XD, SJ_BY, TL, BMG, GP, XN, XQ, SFJYJ, BS, XGR, XGRQ, GUID_ID");

// One order row per subject with candidates (of the exam school, or of the county under its own
// code), made where missing so that the page edits rows the server holds.
void EnsureOrderRows(Store& db, const QString& holder, const QString& schoolFilter, const QVariantList& filterBinds, bool county)
{
    const auto [xn, xq] = MakeupTerm(db);
    const QString orders = QLatin1String(kMakeupOrders);
    // Binds follow the placeholders: year, half, the optional school filter, then the holder
    // inside NOT EXISTS. Subjects that already have a row are left out, so repeated calls add
    // nothing and entered quantities stay. With an empty filter the subjects of the whole county
    // are taken. Callers wrap this in a transaction, as it may insert several rows.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT b.XKM FROM %1 b WHERE b.XN = ? AND b.XQ = ?%2 AND NOT EXISTS "
                                                        "(SELECT 1 FROM %3 o WHERE o.HKXXDM = ? AND o.XKM = b.XKM AND o.XN = b.XN AND o.XQ = b.XQ)")
                                             .arg(kRegs, schoolFilter, orders),
                                         QVariantList{xn, xq} + filterBinds + QVariantList{holder}))
        db.Exec(QStringLiteral("INSERT INTO %1 (HKXXDM, XKM, XN, XQ, SFJYJ, LRR, LRRQ, BS, ISSEND, GUID_ID) VALUES (?, ?, ?, ?, ?, ?, ?, '1', '1', ?)")
                    .arg(orders),
                {holder, r.value(0), xn, xq, county ? Yes() : No(), QStringLiteral("系统"), Today(db),
                 DemoGuid(QStringLiteral("HKBKYD:%1:%2:%3:%4").arg(holder, TextOf(r.value(0)), xn, xq))});
}

// The county's reserve is held under its exam region code (SXM2), the code it is reported under.
QString CountyCode(Store& db)
{
    // Order rows under this code are the county's own, and the school totals and the rights check
    // tell them from a school's rows by comparing with it.
    return RegionCode2(db);
}

ProcResult OpenOrders(const ProcCall& call)
{
    const int op = call.Int("operation");
    // Operations numbered from CountyCounts upwards are the county's. A new school operation must
    // get a lower number, or it would be asked for the county right and handled in the wrong
    // switch.
    const bool county = op >= yd::CountyCounts;
    RequireCaller(call, county ? kMakeupCountyNode : kMakeupSchoolNode);
    Store& db = call.Db;
    // Read before the branches, so even the operations that only count fail with the setting's
    // error when the term is not configured.
    const auto [xn, xq] = MakeupTerm(db);
    const QString orders = QLatin1String(kMakeupOrders);
    if (county) {
        switch (op) {
        case yd::CountyCounts:
            return Rows(db, QStringLiteral("SELECT XKM, COUNT(*) AS KSRS FROM %1 WHERE XN = ? AND XQ = ? GROUP BY XKM ORDER BY XKM").arg(kRegs),
                        {xn, xq});
        // Bags are turned into papers at 30, 15 and 5 a bag: orders of 2, 1 and 3 bags make 60 +
        // 15 + 15 = 90. Blank quantities count as 0, and the county's own row is left out so that
        // the sums show what the schools ordered.
        case yd::SchoolTotals:
            return Rows(db, QStringLiteral("SELECT XKM, SUM(COALESCE(SJ_DD, 0) * 30 + COALESCE(SJ_XD, 0) * 15 + COALESCE(SJ_BY, 0) * 5) AS SJXX, "
                                           "SUM(COALESCE(TL, 0)) AS TLXX, SUM(COALESCE(BMG, 0)) AS BMGXX, SUM(COALESCE(GP, 0)) AS GPXX "
                                           "FROM %1 WHERE XN = ? AND XQ = ? AND HKXXDM <> ? GROUP BY XKM ORDER BY XKM")
                                .arg(orders),
                        {xn, xq, CountyCode(db)});
        // Opening the page may write, since missing rows are made here under the county code for
        // each subject with registrations. They are committed before the read, so the result
        // includes them.
        case yd::CountyOrders: {
            Transaction tx(db);
            EnsureOrderRows(db, CountyCode(db), QString(), {}, true);
            tx.Commit();
            return Rows(db, QStringLiteral("SELECT %1 FROM %2 WHERE HKXXDM = ? AND XN = ? AND XQ = ? ORDER BY XKM").arg(kOrderColumns, orders),
                        {CountyCode(db), xn, xq});
        }
        default:
            UnknownOperation(call);
        }
    }
    // Only school operations get here. The school is checked at this point and not earlier because
    // the county's operations do not use one.
    const QString code = SchoolExamCode(call);
    switch (op) {
    case yd::Counts:
        return Rows(db, QStringLiteral("SELECT XKM, COUNT(*) AS KSRS FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND XN = ? AND XQ = ? GROUP BY XKM ORDER BY XKM")
                            .arg(kRegs),
                    {code, xn, xq});
    // The filter text uses the alias b of the query in EnsureOrderRows, and its one placeholder is
    // filled by the code passed next to it.
    case yd::Orders: {
        Transaction tx(db);
        EnsureOrderRows(db, code, QStringLiteral(" AND SUBSTR(b.KH, 3, 6) = ?"), {code}, false);
        tx.Commit();
        return Rows(db, QStringLiteral("SELECT %1 FROM %2 WHERE HKXXDM = ? AND XN = ? AND XQ = ? ORDER BY XKM").arg(kOrderColumns, orders),
                    {code, xn, xq});
    }
    // Prints the rows that exist and makes none: a subject whose order row has not been created
    // yet is missing from the sheet.
    case yd::Print:
        return Rows(db, QStringLiteral("SELECT o.HKXXDM, o.XKM, h.HKXKSM AS XKSM, o.SJ_DD, o.SJ_XD, o.SJ_BY, o.TL, o.BMG, o.GP FROM %1 o "
                                       "LEFT JOIN MB_HKXK h ON h.HKXKM = o.XKM WHERE o.HKXXDM = ? AND o.XN = ? AND o.XQ = ? ORDER BY o.XKM")
                            .arg(orders),
                    {code, xn, xq});
    default:
        UnknownOperation(call);
    }
}

// An order row is changed, never added or deleted (the server makes one per subject with
// candidates): a school's by the school within the make-up period, the county's by the bureau.
void CheckOrderRow(Store& db, const SessionContext& session, const ChangeRow& row)
{
    // Applies to the county's reserve row too, which is also closed outside the period.
    RequireMakeupPeriod(db);
    if (row.Kind != ukModify)
        Refuse(QStringLiteral("补考试卷预定只能修改"));
    // Whose order it is comes from the old values, and the rights below are decided by it. The
    // next test therefore refuses a changed school code, which would move the row to another
    // holder after the check.
    const QString holder = TextOf(row.OldValues.value(QStringLiteral("HKXXDM"))).trimmed();
    if (row.NewValues.contains(QStringLiteral("HKXXDM")) && TextOf(row.NewValues.value(QStringLiteral("HKXXDM"))).trimmed() != holder)
        Refuse(QStringLiteral("补考试卷预定的学校不能修改"));
    if (holder == CountyCode(db)) {
        if (!protocol::IsBureau(session.UserKind) || !rights::HoldsAnyFunction(db, session, {kMakeupCountyNode}))
            Refuse(T(kNoFunctionRightText));
    } else {
        RequireExamSchool(db, session, holder, "会考学校代码%1不是您可以预定试卷的学校");
    }
    // Each quantity set is one the subject orders (tapes for 英语, dongles and discs for 信息技术).
    for (const protocol::hkrules::OrderPack& q : protocol::hkrules::kOrderQuantities) {
        const QString field = QLatin1String(q.Field);
        // Columns the change set leaves as they were are skipped, so an old value does not block a
        // change to another quantity.
        if (!ChangesColumn(row, field))
            continue;
        if (const auto refusal = protocol::hkrules::OrderQuantityRefusal(TextOf(row.OldValues.value(QStringLiteral("XKM"))).trimmed(), field,
                                                                         TextOf(row.NewValues.value(field))))
            Refuse(*refusal);
    }
    // A school's papers cover its make-up candidates of the subject, as the order page checks; an
    // order emptied of papers (the page's "清空") orders nothing and passes.
    if (holder == CountyCode(db))
        return;
    // The subject and the bags a change set leaves out are the stored row's.
    const QVariantList stored = db.Rows(QStringLiteral("SELECT XKM, SJ_DD, SJ_XD, SJ_BY FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kMakeupOrders)),
                                        {row.OldValues.value(QStringLiteral("GUID_ID"))})
                                    .value(0);
    // Two separate facts are gathered over the three bag columns: whether the change touches one
    // of them, and whether they are all blank once it is applied.
    bool changed = false, empty = true;
    int bags[3] = {};
    int i = 0;
    for (const char* c : {"SJ_DD", "SJ_XD", "SJ_BY"}) {
        // The index is i + 1 because the stored row starts with XKM. A change of one column is
        // thus judged together with the other two as stored: if only SJ_BY is sent, SJ_DD and
        // SJ_XD still count.
        const QVariant value = row.NewValues.contains(QLatin1String(c)) ? row.NewValues.value(QLatin1String(c)) : stored.value(i + 1);
        changed = changed || ChangesColumn(row, QLatin1String(c));
        // Empty means blank text, not zero. An order set to 0 bags is not empty and goes on to the
        // comparison with the number of candidates.
        empty = empty && TextOf(value).trimmed().isEmpty();
        bags[i++] = value.toInt();
    }
    // A change to tapes or discs alone does not ask for the papers again, so it can be saved
    // whatever the bags are.
    if (!changed || empty)
        return;
    const QString xkm = TextOf(stored.value(0)).trimmed();
    const auto [xn, xq] = MakeupTerm(db);
    // Counted at the time of saving, over the holder's registrations of this subject in the
    // make-up term.
    const int candidates = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND XKM = ? AND XN = ? AND XQ = ?").arg(kRegs),
                                     {holder, xkm, xn, xq})
                               .toInt();
    // The check returns a text only when the papers fall short, and that text is the message
    // shown.
    if (const auto shortfall =
            protocol::hkrules::OrderShortfall(xkm, protocol::hkrules::Papers(bags[0], bags[1], bags[2]), std::nullopt, candidates))
        Refuse(*shortfall);
}

// ---- "open_hk_bksc" and HK_SC_BKKD

QString SchoolName(Store& db, const QString& hkxxdm)
{
    // Finds the school by its exam code (QTDM), not by the records code; the result is empty when
    // no school has it.
    return TextOf(db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE QTDM = ?").arg(QLatin1String(core::kSchoolTable)), {hkxxdm}));
}

QString SitesTable() { return QLatin1String(kMakeupSites); }

// Removes the subject's seats, logging each seat taken away (the demo, without a session, logs
// nothing).
void ClearSeats(Store& db, const SessionContext* session, const QString& xkm)
{
    const QVariantList binds = TermBinds(db, xkm);
    // The entries are written before the update, as the old room and seat cannot be read
    // afterwards. The null new values mark the seat as taken away.
    if (session)
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT KH, SCBH, ZWH FROM %1 WHERE %2 AND COALESCE(SCBH, '') <> ''").arg(kRegs, TermWhere()), binds))
            WriteChangeLog(db, *session, kRegs, KeyText(TextOf(r.value(0)), xkm, binds[1].toString(), binds[2].toString()), QStringLiteral("U"),
                       {{QStringLiteral("SCBH"), r.value(1), QVariant()}, {QStringLiteral("ZWH"), r.value(2), QVariant()}});
    // Rooms and seats are set to null and not to an empty string, because the seating in
    // ArrangeSeats updates only rows where both are null.
    db.Exec(QStringLiteral("UPDATE %1 SET SCBH = NULL, ZWH = NULL WHERE %2 AND COALESCE(SCBH, '') <> ''").arg(kRegs, TermWhere()), binds);
}

// Op 16: every registration of the subject seated site by site, in one transaction; the old
// seats go first, and nothing is removed when the subject has no sites.
int ArrangeSeats(Store& db, const SessionContext* session, const QString& xkm)
{
    const QVariantList binds = TermBinds(db, xkm);
    const QString xn = binds[1].toString(), xq = binds[2].toString();
    // Three levels, as SeatSites expects them: sites, the schools of a site, the exam numbers of a
    // school.
    QList<QList<QStringList>> sites;
    QString site;
    QString school;
    // The grouping below depends on this sort order: site, school, number. The outer join keeps a
    // school without registrations as a row with a null number, so the subject still counts as
    // having sites. A registration whose school has no site row is not read and gets no seat.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT k.KDBH, k.HKXXDM, b.KH FROM %1 k LEFT JOIN %2 b ON SUBSTR(b.KH, 3, 6) = k.HKXXDM "
                                                        "AND b.XKM = k.XKM AND b.XN = k.XN AND b.XQ = k.XQ WHERE %3 "
                                                        "ORDER BY k.KDBH, k.HKXXDM, b.KH")
                                             .arg(SitesTable(), kRegs, TermWhere(QStringLiteral("k"))),
                                         binds)) {
        // The rows arrive sorted, so a changed site number starts a new site. The test for an
        // empty list handles the first row, when there is no previous site to compare with.
        if (sites.isEmpty() || TextOf(r.value(0)) != site) {
            site = TextOf(r.value(0));
            sites.append(QList<QStringList>());
            school.clear();
        }
        // A site's first row always opens a school list, so the append below has a last list to
        // write to.
        if (sites.last().isEmpty() || TextOf(r.value(1)) != school) {
            school = TextOf(r.value(1));
            sites.last().append(QStringList());
        }
        if (!TextOf(r.value(2)).isEmpty())
            sites.last().last().append(TextOf(r.value(2)));
    }
    // Refused before ClearSeats is called, which is what keeps the existing seats when a subject
    // has no sites.
    if (sites.isEmpty())
        Refuse(T(kNoSites));
    // Worked out before anything is cleared, so running out of room numbers also leaves the seats
    // untouched. Serials start at 1 for each arrangement, and two subjects may therefore use the
    // same room numbers.
    const QList<MakeupSeat> seats = SeatSites(RegionCode2(db), 1, sites);
    ClearSeats(db, session, xkm);
    // The last two conditions let a row be seated only if it is still without a seat. They make
    // the row count tested below a sign that someone else has changed it.
    QSqlQuery update = db.Prepare(QStringLiteral("UPDATE %1 SET SCBH = ?, ZWH = ?, XGR = ?, XGRQ = ? WHERE KH = ? AND XKM = ? AND XN = ? AND XQ = ? "
                                                 "AND SCBH IS NULL AND ZWH IS NULL")
                                      .arg(kRegs));
    const QVariant today = Today(db);
    const QString by = session ? session->FullName : QStringLiteral("系统");
    for (const MakeupSeat& s : seats) {
        // No row is updated when the registration was deleted or seated after the list was read.
        // The refusal leaves before the caller's Commit, so a partly seated subject is not
        // committed.
        if (db.Run(update, {s.Scbh, s.Zwh, by, today, s.Kh, xkm, xn, xq}) != 1)
            Refuse(QStringLiteral("考号%1的补考报名已被修改，请重新编排").arg(s.Kh));
        if (session)
            WriteChangeLog(db, *session, kRegs, KeyText(s.Kh, xkm, xn, xq), QStringLiteral("U"),
                       {{QStringLiteral("SCBH"), QVariant(), s.Scbh}, {QStringLiteral("ZWH"), QVariant(), s.Zwh}});
    }
    // The number of candidates seated, which the client receives as the answer to the arrange
    // operation.
    return int(seats.size());
}

// Deletes one site or, with a null number, every site of the subject in the term.
void DeleteSites(Store& db, const SessionContext& session, const QString& xkm, const QString& kdbh)
{
    RequireNotSeated(db, xkm);
    QString where = TermWhere();
    QVariantList binds = TermBinds(db, xkm);
    // The test is isNull and not isEmpty: an empty but non-null text is still taken as a site
    // number and matches no site with a valid one.
    if (!kdbh.isNull()) {
        where += QStringLiteral(" AND KDBH = ?");
        // The condition and its value are added together, because the same text and binds serve
        // both the query for the log and the deletion.
        binds << kdbh;
    }
    // Logged before the deletion, one entry per school row; the key parts follow the order of the
    // sites table's key, subject, year, half, school.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT HKXXDM, KDBH, KD FROM %1 WHERE %2").arg(SitesTable(), where), binds))
        WriteChangeLog(db, session, SitesTable(), QStringList{xkm, binds[1].toString(), binds[2].toString(), TextOf(r.value(0))}.join(QLatin1Char('|')),
                       QStringLiteral("D"), {{QStringLiteral("KDBH"), r.value(1), QVariant()}, {QStringLiteral("KD"), r.value(2), QVariant()}});
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(SitesTable(), where), binds);
}

// The next free number after the highest one used: a room's serial (three digits, from the
// room number's last three characters) or a site number (two digits).
QString NextNumber(Store& db, const QString& sql, const QVariantList& binds, int width)
{
    // Starts at 0, so an empty table yields "01" or "001". Text that is not a number also counts
    // as 0 and does not raise the result.
    int highest = 0;
    // Takes the last characters, which drops the region prefix of a room number: "56001" and
    // "56003" at width 3 give 3 as the highest and "004" as the result. The gap at 2 is not
    // filled.
    for (const QVariantList& r : db.Rows(sql, binds))
        highest = std::max(highest, TextOf(r.value(0)).right(width).toInt());
    // The width is a minimum, not a limit: after site "99" the result is "100", which CheckSiteRow
    // does not accept.
    return QStringLiteral("%1").arg(highest + 1, width, 10, QLatin1Char('0'));
}

ProcResult OpenSites(const ProcCall& call)
{
    RequireCaller(call, kMakeupCountyNode);
    Store& db = call.Db;
    // Needed by each operation of this procedure, including the plain lists, because the shared
    // binds below start with the subject.
    const QString xkm = RequireMakeupSubject(call.Text("subject"));
    const QVariantList binds = TermBinds(db, xkm);
    const QString site = call.Text("site").trimmed();
    // Builds the one-row, one-text answer used for the next room and the next site number.
    const auto one = [&](const char* field, const QString& value) {
        return ProcResult::FromPacket(Packet(db, {Field(QLatin1String(field), ColumnType::Text, 10)}, {ColumnType::Text}, {{value}}));
    };
    switch (call.Int("operation")) {
    // The site name is the same for all rows of a room, since seating does not mix sites in one
    // room; MAX merely picks it within the group.
    case sc::Rooms:
        return Rows(db, QStringLiteral("SELECT b.SCBH, MAX(k.KD) AS kd, COUNT(*) AS skrs FROM %1 b LEFT JOIN %2 k ON k.HKXXDM = SUBSTR(b.KH, 3, 6) "
                                       "AND k.XKM = b.XKM AND k.XN = b.XN AND k.XQ = b.XQ WHERE %3 AND COALESCE(b.SCBH, '') <> '' "
                                       "GROUP BY b.SCBH ORDER BY b.SCBH")
                            .arg(kRegs, SitesTable(), TermWhere(QStringLiteral("b"))),
                    binds);
    // Gives the room's exam numbers in seat order as one comma-separated text. Sorting ZWH as text
    // works because seats are written with two digits.
    case sc::RoomList: {
        QStringList khs;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT KH FROM %1 WHERE %2 AND SCBH = ? ORDER BY ZWH").arg(kRegs, TermWhere()),
                                             binds + QVariantList{call.Text("room").trimmed()}))
            khs << TextOf(r.value(0));
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("kslb"), ColumnType::Memo)}, {ColumnType::Memo}, {{khs.join(QLatin1Char(','))}}));
    }
    case sc::Clear: {
        Transaction tx(db);
        ClearSeats(db, &call.Session, xkm);
        tx.Commit();
        return Count(db, "rs", 0);
    }
    case sc::Sites:
        return Rows(db, QStringLiteral("SELECT DISTINCT KDBH FROM %1 WHERE %2 ORDER BY KDBH").arg(SitesTable(), TermWhere()), binds);
    // Returns the three-digit serial alone, without the region prefix that stored room numbers
    // carry.
    case sc::NextRoom:
        return one("maxscbh", NextNumber(db, QStringLiteral("SELECT DISTINCT SCBH FROM %1 WHERE %2 AND COALESCE(SCBH, '') <> ''").arg(kRegs, TermWhere()),
                                         binds, 3));
    // The school is bound before the shared term binds because its condition comes first in the
    // statement.
    case sc::Registered:
        return Rows(db, QStringLiteral("SELECT * FROM %1 WHERE SUBSTR(KH, 3, 6) = ? AND %2 ORDER BY KH").arg(kRegs, TermWhere()),
                    QVariantList{call.Text("examSchool").trimmed()} + binds);
    case sc::SiteSchools:
        return Rows(db, QStringLiteral("SELECT k.HKXXDM, x.XXMC AS xxmc FROM %1 k LEFT JOIN %2 x ON x.QTDM = k.HKXXDM WHERE %3 AND k.KDBH = ? "
                                       "ORDER BY k.HKXXDM")
                            .arg(SitesTable(), QLatin1String(core::kSchoolTable), TermWhere(QStringLiteral("k"))),
                    binds + QVariantList{site});
    // Each school has one row per subject and term, so the count of rows is the number of schools
    // at the site.
    case sc::SiteList:
        return Rows(db, QStringLiteral("SELECT KDBH, MAX(KD) AS KD, COUNT(*) AS KSXX FROM %1 WHERE %2 GROUP BY KDBH ORDER BY KDBH").arg(SitesTable(), TermWhere()),
                    binds);
    // Without a site number the added condition gives an empty set with the right columns, for
    // entering a new site. The site bind is still needed, as its placeholder remains in the text.
    case sc::SiteRows:
        return Rows(db, QStringLiteral("SELECT HKXXDM, KD, KDBH, XKM, XN, XQ, LRR, LRRQ, BS, ISSEND FROM %1 WHERE %2 AND KDBH = ?%3 ORDER BY HKXXDM")
                            .arg(SitesTable(), TermWhere(), site.isEmpty() ? QStringLiteral(" AND 1 = 0") : QString()),
                    binds + QVariantList{site});
    // The term condition for sites stands in the join and not in WHERE, so schools that have
    // registrations but no site yet are listed with blank site columns. The term appears twice,
    // hence the doubled binds.
    case sc::Schools:
        return Rows(db, QStringLiteral("SELECT x.XXDM, x.XXMC, x.QTDM AS HKXXDM, k.KD, k.KDBH FROM %1 x "
                                       "LEFT JOIN %2 k ON k.HKXXDM = x.QTDM AND %3 "
                                       "WHERE EXISTS (SELECT 1 FROM %4 b WHERE SUBSTR(b.KH, 3, 6) = x.QTDM AND %5) ORDER BY x.QTDM")
                            .arg(QLatin1String(core::kSchoolTable), SitesTable(), TermWhere(QStringLiteral("k")), kRegs, TermWhere(QStringLiteral("b"))),
                    binds + binds);
    case sc::DeleteSite:
    case sc::DeleteSites: {
        Transaction tx(db);
        // The null string is what tells DeleteSites to take all sites; the single deletion passes
        // the number sent.
        DeleteSites(db, call.Session, xkm, call.Int("operation") == sc::DeleteSite ? site : QString());
        tx.Commit();
        return Count(db, "rs", 0);
    }
    case sc::NextSite:
        return one("maxkdbh", NextNumber(db, QStringLiteral("SELECT DISTINCT KDBH FROM %1 WHERE %2").arg(SitesTable(), TermWhere()), binds, 2));
    // Clearing the old seats and writing the new ones is one transaction; if ArrangeSeats refuses
    // at any point, Commit is not reached.
    case sc::Arrange: {
        Transaction tx(db);
        const int n = ArrangeSeats(db, &call.Session, xkm);
        tx.Commit();
        return Count(db, "rs", n);
    }
    default:
        UnknownOperation(call);
    }
}

// A site row: of one of the county's exam schools, numbered 01-99, one site a school and
// subject, and only while the subject is not seated. A stored row is changed or deleted only in
// the make-up term and keeps its school, subject and term: a school goes to another site as a new
// row, which the one-site rule below sees.
void CheckSiteRow(Store& db, const SessionContext& session, const ChangeRow& row)
{
    if (!protocol::IsBureau(session.UserKind))
        Refuse(QStringLiteral("只有教育局用户才能设置补考考点"));
    const RowValues& v = row.Kind == ukDelete ? row.OldValues : row.NewValues;
    const auto text = [&](const RowValues& side, const char* c) { return TextOf(side.value(QLatin1String(c))).trimmed(); };
    // A modified row may carry only its changed columns, so the subject is taken from the old
    // values when the new ones leave it out.
    const QString xkm = RequireMakeupSubject(row.Kind == ukModify && !row.NewValues.contains(QStringLiteral("XKM")) ? text(row.OldValues, "XKM")
                                                                                                                   : text(v, "XKM"));
    const auto [xn, xq] = MakeupTerm(db);
    if (row.Kind != ukInsert) {
        // The term is read from the old values, so sites of earlier make-ups can be neither
        // changed nor deleted.
        if (text(row.OldValues, "XN") != xn || text(row.OldValues, "XQ") != xq)
            Refuse(QStringLiteral("只能修改本次补考的考点"));
        // These four columns are the table's key. Sending one unchanged is accepted; only a
        // different value is refused.
        for (const char* c : {"HKXXDM", "XKM", "XN", "XQ"})
            if (row.Kind == ukModify && row.NewValues.contains(QLatin1String(c)) && text(row.NewValues, c) != text(row.OldValues, c))
                Refuse(QStringLiteral("考点的学校、科目和学期不能修改"));
    }
    // Stands before the return for deletions, so adding, changing and deleting a site are all
    // blocked until the subject's seats are cleared.
    RequireNotSeated(db, xkm);
    if (row.Kind == ukDelete)
        return;
    // Two digits are required: "07" passes while "7", "00" and "100" do not. The fixed width also
    // keeps the order of sites right when KDBH is sorted as text, which decides the order of
    // seating.
    static const QRegularExpression number(QStringLiteral("^(0[1-9]|[1-9][0-9])$"));
    const QString kdbh = row.NewValues.contains(QStringLiteral("KDBH")) ? text(row.NewValues, "KDBH") : text(row.OldValues, "KDBH");
    if (!number.match(kdbh).hasMatch())
        Refuse(QStringLiteral("考点编号%1不正确，应为01至99").arg(Shown(kdbh)));
    // A site is named: its labels and the schools' registrations show the name.
    if ((row.Kind == ukInsert || row.NewValues.contains(QStringLiteral("KD"))) && text(row.NewValues, "KD").isEmpty())
        Refuse(QStringLiteral("考点名称不能为空"));
    // A modified row is finished here, as its school cannot have changed; the tests below concern
    // the school of a new row.
    if (row.Kind != ukInsert)
        return;
    const QString hkxxdm = text(row.NewValues, "HKXXDM");
    bool known = false;
    // The first column of ExamSchools is the exam school code the new row is compared with.
    for (const QVariantList& s : ExamSchools(db))
        known = known || TextOf(s.value(0)) == hkxxdm;
    if (!known)
        Refuse(QStringLiteral("会考学校代码%1不是本县的会考学校").arg(Shown(hkxxdm)));
    // Looks for this school at any site of the subject in the make-up term. A second row would
    // also break the table's key; the query lets the message name the school and the site it
    // already belongs to.
    const QList<QVariantList> held = db.Rows(QStringLiteral("SELECT KD, KDBH FROM %1 WHERE HKXXDM = ? AND %2").arg(SitesTable(), TermWhere()),
                                             {hkxxdm, xkm, xn, xq});
    if (!held.isEmpty())
        Refuse(T(kAtAnotherSite).arg(SchoolName(db, hkxxdm), TextOf(held[0].value(0))));
    if (row.ServerValues) {
        row.ServerValues->insert(QStringLiteral("XN"), xn);
        row.ServerValues->insert(QStringLiteral("XQ"), xq);
    }
}

// ---- "open_hk_bk_sb": the school's check and the county's lists for the upper server

ProcResult OpenReports(const ProcCall& call)
{
    const int op = call.Int("operation");
    // As with the orders, the number of the operation decides the side: from List upwards the
    // county's right is needed, below it the school's.
    const bool county = op >= sb::List;
    RequireCaller(call, county ? kMakeupCountyNode : kMakeupSchoolNode);
    Store& db = call.Db;
    const auto [xn, xq] = MakeupTerm(db);
    const QString orders = QLatin1String(kMakeupOrders);
    const QString schools = QLatin1String(core::kSchoolTable);
    if (!county) {
        const QString code = SchoolExamCode(call);
        // The school's two reports cover its subjects together, so the request's subject is not
        // read for them.
        if (op == sb::SchoolCounts)
            return Rows(db, QStringLiteral("SELECT MAX(x.XXMC) AS xxmc, b.XKM, MAX(h.HKXKSM) AS XKSM, COUNT(*) AS SKS FROM %1 b "
                                           "LEFT JOIN %2 x ON x.QTDM = SUBSTR(b.KH, 3, 6) LEFT JOIN MB_HKXK h ON h.HKXKM = b.XKM "
                                           "WHERE SUBSTR(b.KH, 3, 6) = ? AND b.XN = ? AND b.XQ = ? GROUP BY b.XKM ORDER BY b.XKM")
                                .arg(kRegs, schools),
                        {code, xn, xq});
        if (op == sb::SchoolOrders)
            return Rows(db, QStringLiteral("SELECT x.XXMC AS xxmc, o.HKXXDM, o.XKM, h.HKXKSM AS XKSM, o.SJ_DD, o.SJ_XD, o.SJ_BY, o.TL, o.BMG, o.GP "
                                           "FROM %1 o LEFT JOIN %2 x ON x.QTDM = o.HKXXDM LEFT JOIN MB_HKXK h ON h.HKXKM = o.XKM "
                                           "WHERE o.HKXXDM = ? AND o.XN = ? AND o.XQ = ? ORDER BY o.XKM")
                                .arg(orders, schools),
                        {code, xn, xq});
        UnknownOperation(call);
    }
    const QString xkm = RequireMakeupSubject(call.Text("subject"));
    const QString sxm2 = RegionCode2(db);
    // Used only to filter the county's lists. It is not checked against a scope, since the caller
    // has already shown the county right and a bureau kind; an unknown code gives an empty list.
    const QString school = call.Text("examSchool").trimmed();
    const QVariantList binds{xkm, xn, xq};
    switch (op) {
    case sb::List: {
        QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT SUBSTR(b.KH, 3, 6), MAX(x.XXMC), COUNT(*) FROM %1 b LEFT JOIN %2 x ON x.QTDM = SUBSTR(b.KH, 3, 6) "
                                                          "WHERE %3 GROUP BY SUBSTR(b.KH, 3, 6) ORDER BY 1")
                                               .arg(kRegs, schools, TermWhere(QStringLiteral("b"))),
                                           binds);
        int total = 0;
        for (const QVariantList& r : rows)
            total += r.value(2).toInt();
        // The total is added as a last row under the region code. With no registrations the list
        // still has this one row, showing 0.
        rows.append({sxm2, QStringLiteral("合计"), total});
        // A query packet cannot hold the added total, so the columns are described by hand; they
        // must keep the order of the values in the rows.
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("hkxxdm"), ColumnType::Text, 6), Field(QStringLiteral("xxmc"), ColumnType::Text, 60),
                                                  Field(QStringLiteral("rs"), ColumnType::Integer)},
                                             {ColumnType::Text, ColumnType::Text, ColumnType::Integer}, rows));
    }
    // The outer joins keep candidates without a site or a seat in the list, with those columns
    // blank.
    case sb::Detail:
        return Rows(db, QStringLiteral("SELECT b.KH AS kh, j.XM AS xm, s.SFZ AS sfz, k.KD, b.SCBH AS scbh, b.ZWH AS zwh FROM %1 b "
                                       "LEFT JOIN %2 j ON j.KH = b.KH LEFT JOIN XS_JBXX s ON s.XH = b.XH "
                                       "LEFT JOIN %3 k ON k.HKXXDM = SUBSTR(b.KH, 3, 6) AND k.XKM = b.XKM AND k.XN = b.XN AND k.XQ = b.XQ "
                                       "WHERE SUBSTR(b.KH, 3, 6) = ? AND %4 ORDER BY b.KH")
                            .arg(kRegs, kCandidates, SitesTable(), TermWhere(QStringLiteral("b"))),
                    QVariantList{school} + binds);
    // The region code is bound first because its placeholder stands in the column list, before the
    // school and the term.
    case sb::Rows:
        return Rows(db, QStringLiteral("SELECT b.XH, b.KH, b.XKM, b.XN, b.XQ, b.SCBH, b.ZWH, b.LRR, b.LRRQ, b.BS, b.ISSEND, j.XM, k.KD, "
                                       "? AS HKSXM FROM %1 b LEFT JOIN %2 j ON j.KH = b.KH "
                                       "LEFT JOIN %3 k ON k.HKXXDM = SUBSTR(b.KH, 3, 6) AND k.XKM = b.XKM AND k.XN = b.XN AND k.XQ = b.XQ "
                                       "WHERE SUBSTR(b.KH, 3, 6) = ? AND %4 ORDER BY b.KH")
                            .arg(kRegs, kCandidates, SitesTable(), TermWhere(QStringLiteral("b"))),
                    QVariantList{sxm2, school} + binds);
    // A row whose code matches no school, as the county's own does, takes the bureau's name from
    // the first bind. The sort expression puts the county after the schools, and its code is
    // therefore the last bind.
    case sb::OrderList: {
        QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT COALESCE(x.XXMC, ?), o.HKXXDM, o.SJ_DD, o.SJ_XD, o.SJ_BY, o.TL, o.BMG, o.GP, h.HKXKSM "
                                                          "FROM %1 o LEFT JOIN %2 x ON x.QTDM = o.HKXXDM LEFT JOIN MB_HKXK h ON h.HKXKM = o.XKM "
                                                          "WHERE %3 ORDER BY CASE WHEN o.HKXXDM = ? THEN 1 ELSE 0 END, o.HKXXDM")
                                               .arg(orders, schools, TermWhere(QStringLiteral("o"))),
                                           QVariantList{QStringLiteral("县教育局")} + binds + QVariantList{CountyCode(db)});
        QVariantList sum{QStringLiteral("合计"), QStringLiteral("sum"), 0, 0, 0, 0, 0, 0, SubjectName(db, xkm)};
        // Columns 2 to 7 are the six quantities; a blank adds 0. The county's row is among those
        // summed, unlike in the school totals of the order page.
        for (const QVariantList& r : rows)
            for (int i = 2; i < 8; ++i)
                sum[i] = sum[i].toInt() + r.value(i).toInt();
        rows.append(sum);
        QList<TFieldDef> fields{Field(QStringLiteral("xxmc"), ColumnType::Text, 60), Field(QStringLiteral("HKXXDM"), ColumnType::Text, 6)};
        QList<ColumnType> types{ColumnType::Text, ColumnType::Text};
        // The quantities must be listed in the order they are selected above, because fields,
        // types and values are matched by position.
        for (const char* c : {"SJ_DD", "SJ_XD", "SJ_BY", "TL", "BMG", "GP"}) {
            fields << Field(QLatin1String(c), ColumnType::Integer);
            types << ColumnType::Integer;
        }
        fields << Field(QStringLiteral("xksm"), ColumnType::Text, 20);
        types << ColumnType::Text;
        return ProcResult::FromPacket(Packet(db, fields, types, rows));
    }
    case sb::OrderRows:
        return Rows(db, QStringLiteral("SELECT HKXXDM, XKM, SJ_DD, SJ_XD, SJ_BY, TL, BMG, GP, XN, XQ, SFJYJ, ? AS HKSXM FROM %1 WHERE %2 ORDER BY HKXXDM")
                            .arg(orders, TermWhere()),
                    QVariantList{sxm2} + binds);
    default:
        UnknownOperation(call);
    }
}

} // namespace

// Fills demo data for one exam school. The steps build on each other: grades first, then
// registrations taken from them, order rows made from the registrations, the site, and last the
// seats, which need both site and registrations.
void SeedExamMakeup(Store& db, const QString& examSchool)
{
    const auto [xn, xq] = MakeupTerm(db);
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString entry = EntryYear(year, QStringLiteral("33"));
    // The first eight characters of an exam number are compared with entry year and exam school
    // code joined together, which limits the changes to this school's pupils of one year.
    const QString own = QStringLiteral("SUBSTR(KH, 1, 8) = ? AND COALESCE(SFKH, '') <> ?");
    const QList<QVariantList> grade = db.Rows(QStringLiteral("SELECT KH, DD_050 FROM %1 WHERE %2 ORDER BY KH").arg(kCandidates, own),
                                              {entry + examSchool, Yes()});
    // 高三 failed 历史 twelve times and 地理 eight times, and three of them missed 信息技术 in 高一.
    QStringList failedHistory, others;
    for (const QVariantList& r : grade)
        (TextOf(r.value(1)) == QLatin1String("E") ? failedHistory : others) << TextOf(r.value(0));
    // Surplus failures, taken from the end of the sorted list, are raised to D, so the count comes
    // out the same whatever grades were there before.
    while (failedHistory.size() > 12)
        db.Exec(QStringLiteral("UPDATE %1 SET DD_050 = 'D' WHERE KH = ?").arg(kCandidates), {failedHistory.takeLast()});
    // If there are too few, candidates are moved over from the middle of the others. Each is
    // removed from that list, so none is taken twice, and the loop ends when the list runs out.
    while (failedHistory.size() < 12 && !others.isEmpty()) {
        const QString kh = others.takeAt(others.size() / 2);
        db.Exec(QStringLiteral("UPDATE %1 SET DD_050 = 'E' WHERE KH = ?").arg(kCandidates), {kh});
        failedHistory << kh;
    }
    // The added numbers were appended at the end; sorting again makes the first ten, who are
    // registered below, the ten lowest numbers.
    failedHistory.sort();
    QStringList failedGeography;
    // Every third of the remaining candidates is taken, at positions 0, 3, 6 and so on up to 21; a
    // shorter list gives fewer.
    for (int i = 0; i < 8 && i * 3 < others.size(); ++i) {
        db.Exec(QStringLiteral("UPDATE %1 SET DD_060 = 'E' WHERE KH = ?").arg(kCandidates), {others[i * 3]});
        failedGeography << others[i * 3];
    }
    // Two school years back: a current year of "2023/2024" gives "2021/2022".
    const QString firstYear = QStringLiteral("%1/%2").arg(year.left(4).toInt() - 2).arg(year.left(4).toInt() - 1);
    for (int i = 0; i < 3 && 1 + i * 5 < others.size(); ++i)
        db.Exec(QStringLiteral("INSERT INTO HK_QKXX (KH, XKM, ZXZHLB, XN, XQ, LRR, LRRQ) VALUES (?, '101', '*', ?, '下', '系统', ?)"),
                {others[1 + i * 5], firstYear, Today(db)});

    // Ten of the 历史 candidates and the 地理 ones registered, their school's and the county's
    // orders; for 历史 the school is the one site and its candidates are seated, 地理 waits.
    const QVariant today = Today(db);
    // The pupil number and exam number are copied from the candidate's row by the SELECT, so a
    // number without a candidate would insert nothing.
    QSqlQuery reg = db.Prepare(QStringLiteral("INSERT INTO %1 (XH, KH, XKM, XN, XQ, LRR, LRRQ, BS, ISSEND) "
                                              "SELECT XH, KH, ?, ?, ?, '系统', ?, '1', '1' FROM %2 WHERE KH = ?")
                                   .arg(kRegs, kCandidates));
    // Ten of the twelve are registered, which leaves two who are eligible but not yet registered.
    for (int i = 0; i < 10 && i < failedHistory.size(); ++i)
        db.Run(reg, {QStringLiteral("050"), xn, xq, today, failedHistory[i]});
    for (const QString& kh : failedGeography)
        db.Run(reg, {QStringLiteral("060"), xn, xq, today, kh});
    // Has to follow the registrations, since order rows are made only for subjects that have some;
    // the updates below would otherwise find no rows.
    EnsureOrderRows(db, examSchool, QStringLiteral(" AND SUBSTR(b.KH, 3, 6) = ?"), {examSchool}, false);
    EnsureOrderRows(db, CountyCode(db), QString(), {}, true);
    // One SJ_XD bag counts as 15 papers in the school totals, enough for the ten registered
    // candidates.
    db.Exec(QStringLiteral("UPDATE %1 SET SJ_XD = 1 WHERE HKXXDM = ? AND XKM = '050'").arg(QLatin1String(kMakeupOrders)), {examSchool});
    db.Exec(QStringLiteral("UPDATE %1 SET SJ_BY = 2 WHERE HKXXDM = ? AND XKM = '050'").arg(QLatin1String(kMakeupOrders)), {CountyCode(db)});
    db.Exec(QStringLiteral("INSERT INTO %1 (HKXXDM, KD, KDBH, XKM, XN, XQ, LRR, LRRQ, BS, ISSEND) VALUES (?, ?, '01', '050', ?, ?, '系统', ?, '1', '1')")
                .arg(SitesTable()),
            {examSchool, SchoolName(db, examSchool), xn, xq, today});
    // The site row must exist by now, or ArrangeSeats refuses. The null session means that no log
    // is written and the seats are marked as entered by the system.
    ArrangeSeats(db, nullptr, QStringLiteral("050"));
    // The last two of them stayed away from the make-up exam.
    for (int i = 8; i < 10 && i < failedHistory.size(); ++i)
        db.Exec(QStringLiteral("INSERT INTO %1 (KH, XKM, XN, XQ, LRR, LRRQ) VALUES (?, '050', ?, ?, '系统', ?)").arg(QLatin1String(kMakeupAbsences)),
                {failedHistory[i], xn, xq, today});
}

// Registrations, absences and sites are keyed by their subject and term together with the
// candidate or the school, so the same row cannot be stored twice in one term, while earlier terms
// stay beside the current one. All four tables accept change sets, whose row checks are registered
// in AddExamMakeupProcedures.
void AddExamMakeupTables(Schema& schema)
{
    // A make-up registration: one a candidate, subject and make-up term; its room and seat are
    // written by the county's arrangement only.
    schema.AddTable(kRegs)
        .Text(QStringLiteral("XH"), 20)
        .Text(QStringLiteral("KH"), 12, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("SCBH"), 10)
        .Text(QStringLiteral("ZWH"), 2)
        .Audit()
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Key({QStringLiteral("KH"), QStringLiteral("XKM"), QStringLiteral("XN"), QStringLiteral("XQ")})
        .Index({QStringLiteral("XKM"), QStringLiteral("XN"), QStringLiteral("XQ")})
        .AllowChangeSets()
        .ReplaceOnInsert({QLatin1String(kAuditEnteredBy), QLatin1String(kAuditEnteredOn), QStringLiteral("SCBH"), QStringLiteral("ZWH")});

    // An absence from the make-up exam.
    schema.AddTable(QLatin1String(kMakeupAbsences))
        .Text(QStringLiteral("KH"), 12, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Audit()
        .Key({QStringLiteral("KH"), QStringLiteral("XKM"), QStringLiteral("XN"), QStringLiteral("XQ")})
        .AllowChangeSets();

    // A school's exam site in a make-up subject: the site is the set of rows of one KDBH.
    schema.AddTable(QLatin1String(kMakeupSites))
        .Text(QStringLiteral("HKXXDM"), 6, NotNull)
        .Text(QStringLiteral("KD"), 40)
        .Text(QStringLiteral("KDBH"), 2, NotNull)
        .Text(QStringLiteral("XKM"), 3, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Audit()
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Key({QStringLiteral("XKM"), QStringLiteral("XN"), QStringLiteral("XQ"), QStringLiteral("HKXXDM")})
        .AllowChangeSets();

    // The make-up paper orders of an exam school (or of the county under its own code) per subject.
    TableDef& orders = schema.AddTable(QLatin1String(kMakeupOrders))
                           .Text(QStringLiteral("HKXXDM"), 6, NotNull)
                           .Text(QStringLiteral("XKM"), 3, NotNull);
    // The quantities may be null, and the order check uses this: a blank order is one emptied on
    // purpose, while 0 is an entered amount.
    for (const char* n : {"SJ_DD", "SJ_XD", "SJ_BY", "TL", "BMG", "GP"})
        orders.Integer(QLatin1String(n));
    // Rows are found by GUID_ID, as CheckOrderRow does for the stored bags. The unique constraint
    // on school, subject and term keeps one order per holder, which EnsureOrderRows also tests for
    // before inserting.
    orders.Text(QStringLiteral("SFJYJ"), 2)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Audit()
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("HKXXDM"), QStringLiteral("XKM"), QStringLiteral("XN"), QStringLiteral("XQ")})
        .AllowChangeSets();
}

// Connects the open procedures and the change-set tables with their rights and row checks. Each
// table that accepts change sets needs its check here, because that is where the term, scope and
// seating rules are applied to rows a client sends.
void AddExamMakeupProcedures(ProcedureRegistry& registry)
{
    const QString school = rights::Nodes({kMakeupSchoolNode});
    const QString county = rights::Nodes({kMakeupCountyNode});
    // Orders and reports serve both sides, so either node opens them; RequireCaller inside then
    // asks for the node that fits the operation.
    const QString both = rights::Nodes({kMakeupSchoolNode, kMakeupCountyNode});
    registry.Add(Procedure(bk::Proc, school).Open(0, OpenRegistrations));
    registry.Add(Procedure(qk::Proc, school).Open(0, OpenAbsences));
    registry.Add(Procedure(yd::Proc, both).Open(0, OpenOrders));
    registry.Add(Procedure(sb::Proc, both).Open(0, OpenReports));
    registry.Add(Procedure(sc::Proc, county).Open(0, OpenSites));

    rights::ScopeColumns byNumber;
    byNumber.School.clear(); // the exam school is the number's (or the row's code), checked in the row check
    rights::RegisterChangeSetTable(kRegs, school, byNumber, CheckRegistrationRow);
    rights::RegisterChangeSetTable(QLatin1String(kMakeupAbsences), school, byNumber, CheckAbsenceRow);
    // Both sides edit this table, and CheckOrderRow separates them by the row's holder: the
    // county's code needs the county node, another code a school in the caller's scope.
    rights::RegisterChangeSetTable(QLatin1String(kMakeupOrders), both, byNumber, CheckOrderRow);
    rights::RegisterChangeSetTable(QLatin1String(kMakeupSites), county, byNumber, CheckSiteRow);
}

} // namespace server::procs
