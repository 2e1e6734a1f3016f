// The admitting school's last two steps: its fully approved new students put into the classes of
// the new grade ("open_xs_byxx_zs_fb") and entered into its roll ("open_xs_byxx_zs_rk"). An
// entry re-enrols the graduate under his own number at the school, in his class, in school again;
// his graduation record stays.
#include "server/procedures/graduation/Admission.h"

#include "platform/dataset/AppError.h"
#include "protocol/Graduation.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/records/Records.h"
#include "server/procedures/transfers/Transfers.h"
#include "server/rights/Rights.h"

#include <algorithm>

namespace server::procs::graduation::admission {

namespace {

namespace fb = protocol::open_xs_byxx_zs_fb;
namespace rk = protocol::open_xs_byxx_zs_rk;

// Column type of the text fields in this unit's reply packets.
const ColumnType kText = ColumnType::Text;

// The school year is read from the settings at each call, so classes and admissions are matched
// against the year set at that moment.
QString YearOf(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgSchoolYear));
}

// Goes with YearOf: XX_BJ holds its classes per year and term, so class lookups and the class
// counter need both values.
QString TermOf(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgTerm));
}

// A class code as the index gives it: plain, or the composite "BJBH_NJM_BJLXM".
QString ClassCode(const QString& code)
{
    // Takes the part before the first underscore: "0101_21_1" gives "0101", and a plain "0101"
    // stays as it is. Empty input stays empty, which Assign reads as removal from the class.
    return code.section(QLatin1Char('_'), 0, 0).trimmed();
}

// The class of the school this term: its name and grade; AppError when the school has no such class.
struct NewClass {
    // A default-constructed value, with all three strings empty, stands for "no class" in Assign.
    QString Bjbh, Bjmc, Njm;
};
NewClass RequireClass(Store& db, const QString& school, const QString& bjbh)
{
    // The same code in another year or term does not count, nor does another school's class. The
    // code comes back as it was passed, while name and grade come from the row.
    const QList<QVariantList> found = db.Rows(QStringLiteral("SELECT BJMC, NJM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                              {school, bjbh, YearOf(db), TermOf(db)});
    if (found.isEmpty())
        throw AppError(QStringLiteral("班级%1不是该校本学期的班级").arg(Shown(bjbh)));
    return {bjbh, TextOf(found.first().value(0)), TextOf(found.first().value(1))};
}

// The condition is spliced into the SQL after two placeholders of its own, so the caller's binds
// must follow the order of the marks in his fragment. The fragment is joined with AND, so one
// containing OR needs its own parentheses.
QByteArray AdmissionRows(Store& db, const QString& where, const QVariantList& binds)
{
    return SelectPacket(db, RowColumns(), QLatin1String(kRowsFrom) + QStringLiteral("WHERE b.SFLQ = '是' AND b.LQSXM = ? AND b.LQXN = ? AND ") + where
                                              + QStringLiteral(" ORDER BY b.LQBJBH, b.BYBJMC, b.XH"),
                        QVariantList{Setting(db, QLatin1String(core::kCfgCounty)), YearOf(db)} + binds);
}

// Op 21: into the class, or out of any class with an empty one. Sent again it changes nothing.
void Assign(const ProcCall& call)
{
    Store& db = call.Db;
    // The row is found by ID, then checked against the student number, the admitted flag and the
    // current year, so a request from an outdated list is refused instead of changing another
    // admission.
    const AdmissionRow r = FindAdmission(call, call.Int("ID"));
    if (!r.Id || r.Admitted != Yes() || r.Xh != call.Text("XH") || r.Year != YearOf(db))
        throw AppError(QStringLiteral("学生%1的录取已不存在，请刷新后再分班").arg(Shown(call.Text("XH"))));
    // Entry copies the class into the roll and counts the student there. Changing only the
    // admission's class afterwards would leave the two records apart.
    if (r.Entered == Yes())
        throw AppError(QStringLiteral("学生%1已入库，不能再改变分班！").arg(r.Xm));
    const QString bjbh = ClassCode(call.Text("class"));
    // Stays empty when no class was sent. Removal therefore skips the approval and grade checks
    // and works even for an admission that is not fully approved.
    NewClass c;
    if (!bjbh.isEmpty()) {
        if (!FullyApproved(r.State))
            throw AppError(QStringLiteral("学生%1的录取尚未审核通过，不能分班！").arg(r.Xm));
        c = RequireClass(db, r.School, bjbh);
        // RequireClass proves only that the class exists at the school this term; the grade must
        // also be the one the student was admitted to.
        if (c.Njm != r.Grade)
            throw AppError(QStringLiteral("班级%1不是新生年级的班级").arg(c.Bjmc));
    }
    // The same class again, or none when he had none, ends here, so neither the change stamp nor
    // the log is touched.
    if (c.Bjbh == r.Class)
        return;
    // Code and name are written together, and "no class" is stored as NULL.
    db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET LQBJBH = ?, LQBJMC = ?, XGR = ?, XGRQ = ? WHERE ID = ?"),
                 {c.Bjbh.isEmpty() ? QVariant() : c.Bjbh, c.Bjmc.isEmpty() ? QVariant() : c.Bjmc, call.Session.FullName, Today(db), r.Id});
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"),
                   {{QStringLiteral("LQBJBH"), r.Class, c.Bjbh}});
}

// One handler serves the three lists and the assignment; the school scope is checked before any of
// them runs.
ProcResult OpenZsFb(const ProcCall& call)
{
    Store& db = call.Db;
    const QString school = call.Text("school");
    rights::RequireSchoolScope(call, school);
    const QString grade = call.Text("grade");
    switch (call.OpCode) {
    case fb::Classes:
        return ProcResult::FromPacket(SelectPacket(db, {{"BJBH", "BJBH", kText, 8}, {"BJMC", "BJMC", kText, 30}},
                                                   QStringLiteral("FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"),
                                                   {school, grade, YearOf(db), TermOf(db)}));
    case fb::Unassigned:
        // Only fully approved admissions are offered for a class, and a NULL and an empty class
        // code both count as unassigned.
        return ProcResult::FromPacket(AdmissionRows(
            db, QStringLiteral("b.LQXXDM = ? AND b.LQNJM = ? AND COALESCE(b.LQBJBH, '') = '' AND %1").arg(FullyApprovedSql()), {school, grade}));
    case fb::OfClass:
        return ProcResult::FromPacket(AdmissionRows(db, QStringLiteral("b.LQXXDM = ? AND b.LQBJBH = ?"), {school, ClassCode(call.Text("class"))}));
    default:
        // Whatever has no case above is handled as an assignment, so a new read op needs its own
        // case here as well as its registration. The reply is a packet without rows.
        Assign(call);
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("XH"), kText, 21)}, {kText}, {}));
    }
}

} // namespace

// Op 12 (a graduate of this county) and op 22 (another county's, after his archive arrived): the
// student, assigned to a class, enters the school's roll there.
QString Enter(const ProcCall& call, bool moved)
{
    // All refusals come before the first write, except the last one, which the roll update itself
    // decides by its row count.
    Store& db = call.Db;
    const AdmissionRow r = FindAdmission(call, call.Int("ID"));
    if (!r.Id || r.Admitted != Yes() || r.Xh != call.Text("XH"))
        throw AppError(QStringLiteral("学生%1的录取已不存在，不能入库").arg(Shown(call.Text("XH"))));
    // The op must fit the graduate's origin: local entry takes only this county's own, and entry
    // after a move only those of other counties.
    if (!moved && r.SourceCounty != CountyOf(db))
        throw AppError(QStringLiteral("学生%1是外地学生，须先迁移档案").arg(r.Xm));
    if (moved && r.SourceCounty == CountyOf(db))
        throw AppError(QStringLiteral("学生%1是本县区毕业生，不需迁移档案").arg(r.Xm));
    const QString entered = QStringLiteral("入库成功");
    // A repeated request gets the same success text and stops here; going on would count the
    // student in his class twice.
    if (r.Entered == Yes())
        return entered;
    if (!FullyApproved(r.State))
        throw AppError(QStringLiteral("学生%1的录取尚未审核通过，不能入库！").arg(r.Xm));
    if (r.Class.isEmpty())
        throw AppError(QStringLiteral("学生%1尚未分班，不能入库！").arg(r.Xm));
    // Looked up again because the class must exist in the present term at the time of entry, not
    // just when it was assigned.
    const NewClass c = RequireClass(db, r.School, r.Class);
    if (r.Roll.isEmpty())
        throw AppError(moved ? QStringLiteral("学生%1的档案还没有迁移到本服务器，请先完成数据迁移").arg(r.Xm)
                             : QStringLiteral("学生%1的学籍不存在").arg(Shown(r.Xh)));
    // The roll row under his number is his arrived record, never one of this county's students.
    if (moved) {
        // The name in the graduation record is checked together with the number; a non-empty text
        // from the check is the reason for refusal.
        const QString incoming = TextOf(db.Scalar(QStringLiteral("SELECT SYXM FROM XS_BYXX WHERE ID = ?"), {r.Id}));
        if (const QString held = moves::HeldNumberRefusal(db, r.Xh, incoming, false); !held.isEmpty())
            throw AppError(held);
    }
    // The roll values before the update, in the order school, grade, class code, class name,
    // state. They feed the change log and the record of where he came from.
    const QVariantList& b = r.Roll;
    const QString year = YearOf(db), term = TermOf(db);
    // Asks for room for one more student; a non-empty message refuses the entry before anything is
    // written.
    const StudentLimit limit = CheckStudentLimit(db, r.School, c.Njm, year, term, c.Bjbh, 1);
    if (!limit.Message.isEmpty())
        throw AppError(limit.Message);
    const QString& by = call.Session.FullName;
    const QVariant today = Today(db);
    // Only a graduate moves: a student already in a school's roll again is not taken from it.
    if (db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET XXDM = ?, NJM = ?, BJBH = ?, BJMC = ?, XSZT = '01', XGR = ?, XGRQ = ? "
                                    "WHERE XH = ? AND XSZT = '98'"),
                     {r.School, c.Njm, c.Bjbh, c.Bjmc, by, today, r.Xh})
        != 1)
        throw AppError(QStringLiteral("学生%1已不是毕业生，不能入库").arg(r.Xm));
    WriteChangeLog(db, call.Session, QStringLiteral("XS_JBXX"), r.Xh, QStringLiteral("U"),
                   {{QStringLiteral("XXDM"), b[0], r.School},
                    {QStringLiteral("NJM"), b[1], c.Njm},
                    {QStringLiteral("BJBH"), b[2], c.Bjbh},
                    {QStringLiteral("BJMC"), b[3], c.Bjmc},
                    {QStringLiteral("XSZT"), b[4], QStringLiteral("01")}});
    // Raises only this term's row of the class, and a NULL count becomes 1. It follows the roll
    // update, so a student refused there is not counted.
    db.ExecCount(QStringLiteral("UPDATE XX_BJ SET XSS = COALESCE(XSS, 0) + 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                 {r.School, c.Bjbh, year, term});
    // The old school, grade and class are kept in the graduation record, since the roll row has
    // just been overwritten with the new ones.
    db.ExecCount(QStringLiteral("UPDATE XS_BYXX SET SFRK = '是', RKRQ = ?, YXXDM = ?, YNJM = ?, YBJBH = ?, YBJMC = ?, XGR = ?, XGRQ = ? "
                                "WHERE ID = ?"),
                 {today, b[0], b[1], b[2], b[3], by, today, r.Id});
    WriteChangeLog(db, call.Session, QLatin1String(records::kGraduation), r.Guid, QStringLiteral("U"),
                   {{QStringLiteral("SFRK"), r.Entered, Yes()}, {QStringLiteral("RKRQ"), QVariant(), today}});
    return entered;
}

namespace {

ProcResult OpenZsRk(const ProcCall& call)
{
    Store& db = call.Db;
    const QString school = call.Text("school");
    rights::RequireSchoolScope(call, school);
    switch (call.OpCode) {
    case rk::Students:
        return ProcResult::FromPacket(AdmissionRows(db, QStringLiteral("b.LQXXDM = ? AND b.LQBJBH = ?"), {school, ClassCode(call.Text("class"))}));
    case rk::Check: {
        const NewClass c = RequireClass(db, school, ClassCode(call.Text("class")));
        // Lets the whole batch be tested before its students are entered one at a time; a negative
        // count is taken as 0. Enter still checks the limit for each student, as places may be
        // filled in between.
        const StudentLimit limit = CheckStudentLimit(db, school, c.Njm, YearOf(db), TermOf(db), c.Bjbh, std::max(call.Int("count"), 0));
        if (!limit.Message.isEmpty())
            throw AppError(limit.Message);
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("XH"), kText, 21)}, {kText}, {}));
    }
    default:
        // Serves both entry ops, the op code deciding whether the student counts as moved. Success
        // is one row with the result text, while a refusal leaves as an AppError.
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("RKRESULT"), kText, 40)}, {kText}, {{Enter(call, call.OpCode == rk::EnterMoved)}}));
    }
}

} // namespace

void AddAdmissionClassProcedures(ProcedureRegistry& registry)
{
    // Lists are registered as reads and the assignment as a write, though the same handler answers
    // both.
    registry.Add(Procedure(fb::Proc, Right()).Open({fb::Classes, fb::Unassigned, fb::OfClass}, OpenZsFb).OpenWrites(fb::Assign, OpenZsFb));
    registry.Add(Procedure(rk::Proc, Right()).Open({rk::Students, rk::Check}, OpenZsRk).OpenWrites({rk::EnterLocal, rk::EnterMoved}, OpenZsRk));
}

} // namespace server::procs::graduation::admission
