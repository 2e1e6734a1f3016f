// Resumption after suspension: the school's suspended students, the classes of the grade the
// student left, the resumption's registration and its withdrawal. A resumption is a registration
// of the engine's kind "02"; its completion puts the student back in school in the chosen class
// with a new auxiliary number.
//
// "open_xs_yd": the values of protocol/StatusChange.h.
#include "server/procedures/transfers/Transfers.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/statuschange/StatusChange.h"
#include "server/rights/Rights.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/SchoolCode.h"

#include <QUuid>

namespace server::procs::moves {

using namespace yd;

namespace {

// Builds the lists a school picks from when a suspended student returns, and writes or removes the
// registration of that return. The lists are RowsQuery descriptions made once at registration,
// while Classes, Insert and Withdraw run per call and check the school scope before they answer
// with or change that school's data. Insert hangs each resumption on a completed suspension row
// and accepts only a class that GradeClasses yields, the same source the class list uses. The
// caller's GUID_ID ties the steps together: it recognises a repeated Insert and is the key by
// which Withdraw deletes.
const Kind& Resumption() { return *KindOf(QStringLiteral("02")); }

// The text names the alias r, so a query that embeds it must give XS_YD_FX_TMP that alias. Every
// state short of completion matches, refused ones included.
QString Waiting() { return QStringLiteral("r.SPLXM <> '%1'").arg(QLatin1String(kOneSidedComplete)); }

// Ops 31 (in approval) and 32 (completed in the year) at the school of the call.
RowsQuery Resumptions(bool completed)
{
    RowsQuery q;
    // The left join keeps a registration in the list even when XS_JBXX has no row for its student;
    // SFZ and BNBH are then null.
    q.From = QStringLiteral("XS_YD_FX_TMP r LEFT JOIN XS_JBXX s ON s.XH = r.XH");
    q.Columns = ColumnsOf(QLatin1String(kResumptions)) + QStringList{QStringLiteral("s.SFZ"), QStringLiteral("s.BNBH")};
    q.School = {QStringLiteral("r.XXXDM"), QStringLiteral("school")};
    q.Condition = completed ? QStringLiteral("r.SPLXM = '%1'").arg(QLatin1String(kOneSidedComplete)) : Waiting();
    // Pending resumptions are listed whatever their year, so one left over from an earlier year
    // stays visible.
    if (completed)
        q.Filters = {{QStringLiteral("r.XN"), QStringLiteral("year")}};
    q.OrderBy = QStringLiteral("r.ID");
    return q;
}

// Op 33: the school's students whose suspension took effect and who are still suspended.
RowsQuery Suspended()
{
    RowsQuery q;
    q.From = QStringLiteral("XS_YD_XX_TMP r JOIN XS_JBXX s ON s.XH = r.XH");
    q.Columns = QStringList{"r.ID", "r.XH", "r.XM", "r.YDRQ", "r.XN", "r.XQ", "r.NJM", "r.YXXDM", "r.YBJ", "r.XXYYSM", "r.XXSCSM",
                            "r.BXJYYY", "r.BXBZ", "r.BXBS", "r.SFFX", "s.XJFH", "s.SFZ", "r.LRR", "r.LRRQ", "r.SPBZ", "r.XGR",
                            "r.XGRQ", "r.BZ", "r.GUID_ID"};
    q.School = {QStringLiteral("r.YXXDM"), QStringLiteral("school")};
    // The completed row alone is not enough: the student must still have status 02 and still be on
    // the roll of the school that registered the suspension. COALESCE matters because a null SFFX
    // compared with <> gives unknown in SQL, which would drop the row.
    q.Condition = QStringLiteral("r.SPLXM = '%1' AND s.XSZT = '02' AND s.XXDM = r.YXXDM AND COALESCE(r.SFFX, '') <> '是'")
                      .arg(QLatin1String(kOneSidedComplete));
    q.OrderBy = QStringLiteral("r.ID");
    return q;
}

// Op 34: the classes of the grade (the grade) at the school of the call.
ProcResult Classes(const ProcCall& call)
{
    const QString xxdm = call.Text(QStringLiteral("school")).trimmed();
    rights::RequireSchoolScope(call, xxdm);
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("BJBH"), ColumnType::Text, 8), Field(QStringLiteral("BJMC"), ColumnType::Text, 30)},
                                         {ColumnType::Text, ColumnType::Text}, GradeClasses(call.Db, xxdm, call.Text(QStringLiteral("grade")).trimmed())));
}

// "open_xs_yd_fx_insert" -> [state, GUID_ID]
ProcResult Insert(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QString xh = call.Text("XH").trimmed();
    const QString guid = call.Text("GUID_ID").trimmed();
    if (guid.isEmpty() || guid.size() > 36)
        throw AppError(QStringLiteral("登记的标识不正确"));
    // A repeat of a registration that went through answers its state.
    const auto done = db.Rows(QStringLiteral("SELECT XH, SPLXM FROM XS_YD_FX_TMP WHERE GUID_ID = ?"), {guid});
    // This comes before the other checks so that a retry after a lost answer succeeds even though
    // the student now has a resumption waiting. The state returned is the stored one, which
    // approvals may have advanced since. The same identifier with another student is an error.
    if (!done.isEmpty()) {
        if (done[0][0].toString() != xh)
            throw AppError(QStringLiteral("该学籍变更已经登记过了"));
        return ProcResult::FromStrings({done[0][1].toString(), guid});
    }
    RequireKindSwitchedOn(call, *KindOf(QStringLiteral("02")));

    // Identifier, student and completed state must all match, so a suspension still in approval or
    // belonging to someone else finds nothing. Name, status, school and XJFH come from the
    // student's current record, the grade and year from the suspension.
    const auto suspension = db.Rows(QStringLiteral("SELECT r.NJM, r.XN, s.XM, s.XSZT, s.XXDM, s.XJFH FROM XS_YD_XX_TMP r JOIN XS_JBXX s ON s.XH = r.XH "
                                                   "WHERE r.GUID_ID = ? AND r.XH = ? AND r.SPLXM = ?"),
                                    {call.Text("suspension").trimmed(), xh, QLatin1String(kOneSidedComplete)});
    if (suspension.isEmpty())
        throw AppError(QStringLiteral("没有找到学生%1的休学记录").arg(Shown(call.Text("XM"))));
    const QVariantList& sus = suspension[0];
    const QString name = sus[2].toString();
    if (sus[4].toString() != xxdm)
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
    if (sus[3].toString() != QLatin1String("02"))
        throw AppError(QStringLiteral("学生%1不在休学中，不能复学").arg(name));
    // School-year labels are compared, not dates: a suspension registered under 2023/2024 is
    // refused while the setting reads 2023/2024 and passes once it reads 2024/2025.
    if (sus[1].toString() == Setting(db, QLatin1String(core::kCfgSchoolYear)))
        throw AppError(QStringLiteral("学生%1的休学时间未到，休学至少要一年，当前学年不能复学！").arg(name));
    // Only one arg is applied, so '%2%' reaches the database as a LIKE pattern. A state containing
    // the digit 2, the decision value used for a refusal, therefore does not block a new
    // registration.
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM XS_YD_FX_TMP r WHERE XH = ? AND %1 AND SPLXM NOT LIKE '%2%'").arg(Waiting()), {xh}).isNull())
        throw AppError(QString::fromUtf8(kWaitingElsewhere).arg(name, QStringLiteral("复学")));

    // The grade is taken from the suspension, not from the call, so the caller cannot choose
    // another one.
    const QString njm = sus[0].toString();
    const QString bjbh = call.Text("XBJBH").trimmed();
    QString bjmc;
    // The lookup both validates the class number and fetches its name; an empty number, or one
    // from another grade, school or term, leaves bjmc empty and is refused below.
    for (const QVariantList& c : GradeClasses(db, xxdm, njm))
        if (c[0].toString() == bjbh)
            bjmc = c[1].toString();
    if (bjmc.isEmpty())
        throw AppError(QStringLiteral("请先选择要复学的班级! 只能复学到休学前的年级。"));

    const Kind& kind = Resumption();
    NewRegistration r;
    r.Xh = xh;
    r.Xxdm = xxdm;
    r.Guid = guid;
    r.State = InitialState(db, kind, xxdm, njm);
    r.Year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    r.Term = Setting(db, QLatin1String(core::kCfgTerm));
    r.Bz = call.TextWithin("BZ", 400);
    r.Reason = QStringLiteral("复学");
    r.Ydrq = RequestDate(db, call.Text("YDRQ"));
    r.Columns = {"XXXDM", "XBJBH", "XBJ", "XJFH", "GUID_XX"};
    // Values pair with Columns by position, so both lists must change together. sus[5] is the XJFH
    // held before the return.
    r.Values = {xxdm, bjbh, bjmc, sus[5], call.Text("suspension").trimmed()};
    r.Xxxdm = xxdm;
    WriteRegistration(db, call.Session, kind, r);
    return ProcResult::FromStrings({r.State, guid});
}

// "open_xs_yd_fx_delete", by GUID_ID. A resumption already withdrawn answers as withdrawn.
ProcResult Withdraw(const ProcCall& call)
{
    const QString guid = call.Text("GUID_ID").trimmed();
    const auto rows = call.Db.Rows(QStringLiteral("SELECT XXXDM, SPLXM FROM XS_YD_FX_TMP WHERE GUID_ID = ?"), {guid});
    if (rows.isEmpty())
        return ProcResult::Empty();
    // The scope is checked against the school stored in the row, since the call is identified by
    // GUID_ID alone.
    rights::RequireSchoolScope(call, rows[0][0].toString());
    if (IsComplete(rows[0][1].toString()))
        throw AppError(QStringLiteral("该复学已审批完成，不能删除"));
    call.Db.ExecCount(QStringLiteral("DELETE FROM XS_YD_FX_TMP WHERE GUID_ID = ?"), {guid});
    // The XS_YD_SP_TMP rows share the registration's GUID_ID and would otherwise remain without
    // it.
    call.Db.ExecCount(QStringLiteral("DELETE FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid});
    return ProcResult::Empty();
}

} // namespace

// Returns rows of number and name, in that order, which callers read by index. Only classes of the
// current school year and term count, so the result changes when those settings move on, and it is
// empty for a grade without classes.
QList<QVariantList> GradeClasses(Store& db, const QString& xxdm, const QString& njm)
{
    return db.Rows(QStringLiteral("SELECT BJBH, BJMC FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"),
                   {xxdm, njm, Setting(db, QLatin1String(core::kCfgSchoolYear)), Setting(db, QLatin1String(core::kCfgTerm))});
}

void AddResumptionProcedures(ProcedureRegistry& registry)
{
    namespace ops = protocol::open_xs_yd;
    registry.Extend(ops::Proc)
        .Open(ops::ResumptionsPending, Rows(Resumptions(false)))
        .Open(ops::ResumptionsDone, Rows(Resumptions(true)))
        .Open(ops::Suspended, Rows(Suspended()))
        .Open(ops::ResumptionClasses, Classes);
    const QString right = rights::Nodes({kRegisterNode});
    registry.Add(Procedure(protocol::open_xs_yd_fx_insert::Proc, right).Exec(protocol::open_xs_yd_fx_insert::Register, Insert));
    // Withdraw is bound to every operation number, as it reads only GUID_ID.
    registry.Add(Procedure(protocol::open_xs_yd_fx_delete::Proc, right).Exec(kEveryOp, Withdraw));
}

} // namespace server::procs::moves

namespace server::procs {

void AddTransferTables(Schema& schema)
{
    using namespace yd;
    // The reference points into the schema, so later additions reach the real table. The columns
    // Insert lists by name must exist here with the same spelling.
    TableDef& resumptions = RegistrationTable(schema, moves::kResumptions)
                                .Text(QStringLiteral("XXXDM"), protocol::kSchoolCodeWidth)
                                .Text(QStringLiteral("XBJBH"), 8)
                                .Text(QStringLiteral("XBJ"), 80)
                                .Text(QStringLiteral("XJFH"), 20)   // before the suspension
                                .Text(QStringLiteral("XJFH2"), 20)  // given on return
                                .Text(QStringLiteral("GUID_XX"), 36); // the suspension it ends
    AddRegistrationColumns(resumptions);
}

void AddTransferProcedures(ProcedureRegistry& registry)
{
    moves::AddResumptionProcedures(registry);
    moves::AddCountyMoveProcedures(registry);
    moves::AddProvinceMoveProcedures(registry);
    moves::AddArchiveMigration(registry);
    rights::RegisterStudentRecordTable(QLatin1String(moves::kResumptions), QStringLiteral("XH"));
}

} // namespace server::procs
