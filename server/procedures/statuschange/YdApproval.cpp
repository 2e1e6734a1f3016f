// The approval of status changes: the lists of the approval page ("open_xs_yd_sp_tmp"), the
// decision ("open_xs_yd_sp_tmp_upate_local"), the settings viewer ("open_sys_yd_sp_view") and the
// completion of an approved change. Which list a record is on follows from its stored state and
// the caller's session; a decision is taken only from the record's next approver and only on the
// state the caller saw, all in one transaction.
#include "server/procedures/statuschange/StatusChange.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/StatusChange.h"
#include "server/procedures/roll/Roll.h"
#include "server/conditions/ConditionParser.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QDateTime>

namespace server::procs::yd {

namespace {

bool IsSchoolUser(const SessionContext& s)
{
    return protocol::IsSchool(s.UserKind);
}

void RefuseSchoolUsers(const ProcCall& call)
{
    if (IsSchoolUser(call.Session))
        throw AppError(QString::fromUtf8(kSchoolUserText));
}

// The approval record as the lists show it. 原学籍辅号 is the number before the change: a move's
// registration keeps it, while the roll holds the new number once the move is done.
const QList<AnswerColumn>& ListColumns()
{
    using T = ColumnType;
    static const QList<AnswerColumn> columns{
        {"r.ID", "ID", T::Identity},          {"r.YDM", "YDM", T::Text, 2},        {"r.XM", "XM", T::Text, 30},
        {"r.XXMC", "XXMC", T::Text, 130},     {"r.BJMC", "BJMC", T::Text, 80},     {"COALESCE(s.HKSXM, j.HKSXM, z.HKSXM)", "HKSXM", T::Text, 6},
        {"r.YDSM", "YDSM", T::Text, 400},     {"r.SPLXM", "SPLXM", T::Text, 8},    {"r.SQRQ", "SQRQ", T::DateTime},
        {"r.SQR", "SQR", T::Text, 30},        {"r.BZ", "BZ", T::Text, 400},        {"r.YXXDM", "YXXDM", T::Text, protocol::kSchoolCodeWidth},
        {"r.XXXDM", "XXXDM", T::Text, protocol::kSchoolCodeWidth},    {"r.XN", "XN", T::Text, 9},          {"r.XQ", "XQ", T::Text, 2},
        {"COALESCE(s.SFZ, j.SFZ, z.SFZ)", "SFZ", T::Text, 18},        {"COALESCE(NULLIF(z.XJFH, ''), s.XJFH, j.XJFH)", "XJFH", T::Text, 20},     {"r.NJM", "NJM", T::Text, 2},
        {"r.SHR", "SHR", T::Text, 30},        {"r.SHRQ", "SHRQ", T::DateTime},     {"r.XH", "XH", T::Text, 21},
        {"r.SPBZ", "SPBZ", T::Text, 400},     {"r.YSXM", "YSXM", T::Text, 6},      {"r.XSXM", "XSXM", T::Text, 6},
        {"r.GUID_ID", "GUID_ID", T::Text, 36}, {"r.XDLX", "XDLX", T::Text, 1},
        {"z.SFQY", "SFQY", T::Text, 2}};
    return columns;
}
constexpr int kStateColumn = 7, kYsxmColumn = 22, kXsxmColumn = 23, kStageColumn = 25, kMovedColumn = 26, kKindColumn = 1;

QString Marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m.append(QStringLiteral("?"));
    return m.join(QStringLiteral(", "));
}

// The records of the schools in the caller's scope (either side), under a further condition.
QList<QVariantList> ScopedRows(const ProcCall& call, const SqlCondition& condition)
{
    const QStringList schools = rights::SchoolScope(call.Db, call.Session);
    if (schools.isEmpty())
        return {};
    QStringList select;
    for (const AnswerColumn& c : ListColumns())
        select.append(c.Expr);
    QVariantList binds;
    for (int side = 0; side < 2; ++side)
        for (const QString& s : schools)
            binds.append(s);
    // A student not yet on the roll (a transfer in from another county, another increase) is
    // shown from the record his registration keeps.
    QString sql = QStringLiteral("SELECT %1 FROM XS_YD_SP_TMP r LEFT JOIN XS_JBXX s ON s.XH = r.XH LEFT JOIN XS_YD_JBXX j ON j.GUID_ID = r.GUID_ID "
                                 "LEFT JOIN XS_YD_ZX_TMP z ON z.GUID_ID = r.GUID_ID WHERE (r.YXXDM IN (%2) OR r.XXXDM IN (%2))")
                      .arg(select.join(QStringLiteral(", ")), Marks(schools.size()));
    if (!condition.IsEmpty()) {
        sql += QStringLiteral(" AND (") + condition.Sql + QLatin1Char(')');
        binds += condition.Binds;
    }
    return call.Db.Rows(sql + QStringLiteral(" ORDER BY r.ID"), binds);
}

QByteArray ListPacket(Store& db, const QList<QVariantList>& rows)
{
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(ListColumns(), fields, types);
    return Packet(db, fields, types, rows);
}

// The list (op) a record belongs on for a caller of this county: 1..4 the bureau's stage lists,
// 11 the central school, 12 the other county of a transfer, 13 the city, 14 approved, 15 refused;
// 0 none (waiting for a school).
int ListOf(const QVariantList& row, const QString& county)
{
    const QString state = row[kStateColumn].toString();
    // A move between counties whose archive has not moved yet waits on the other county's list,
    // where the migration is resumed.
    const Kind* kind = KindOf(row[kKindColumn].toString());
    if (IsComplete(state))
        return kind && kind->ByMove && row[kMovedColumn].toString() != Yes() ? 12 : 14;
    if (IsRefused(state))
        return 15;
    const int p = NextPosition(state);
    if (p == 0)
        return 0;
    const QString sideCounty = row[p <= 4 ? kYsxmColumn : kXsxmColumn].toString();
    if (!sideCounty.isEmpty() && sideCounty != county)
        return 12;
    switch ((p - 1) % 4 + 1) {
    case 2: return 11;
    case 3: return qBound(1, row[kStageColumn].toString().toInt(), 4);
    case 4: return 13;
    default: return 0;
    }
}

ProcResult List(const ProcCall& call)
{
    RefuseSchoolUsers(call);
    namespace sp = protocol::open_xs_yd_sp_tmp;
    const QString states = call.OpCode == sp::Approved ? QStringLiteral("r.SPLXM IN ('%1', '%2')").arg(QLatin1String(kOneSidedComplete), QLatin1String(kTwoSidedComplete))
                           : call.OpCode == sp::Refused ? QStringLiteral("r.SPLXM LIKE '%2%'")
                           : call.OpCode == sp::OtherCounty ? QStringLiteral("(r.SPLXM LIKE '%1%' AND r.SPLXM NOT LIKE '%2%') OR r.SPLXM = '33333333'")
                                               : QStringLiteral("r.SPLXM LIKE '%1%' AND r.SPLXM NOT LIKE '%2%'");
    QList<QVariantList> rows;
    for (const QVariantList& r : ScopedRows(call, SqlCondition{states, {}}))
        if (ListOf(r, call.Session.SXM) == call.OpCode)
            rows.append(r);
    return ProcResult::FromPacket(ListPacket(call.Db, rows));
}

// Op 21: the schools the caller may search.
ProcResult SearchSchools(const ProcCall& call)
{
    RefuseSchoolUsers(call);
    QList<QVariantList> rows;
    for (const QString& xxdm : rights::SchoolScope(call.Db, call.Session)) {
        const QVariant name = call.Db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm});
        if (!name.isNull())
            rows.append({xxdm, name});
    }
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("XXDM"), ColumnType::Text, protocol::kSchoolCodeWidth), Field(QStringLiteral("XXMC"), ColumnType::Text, 130)},
                                         {ColumnType::Text, ColumnType::Text}, rows));
}

// Op 22: the search dialog's condition, read by the condition grammar over the register's columns.
ProcResult Search(const ProcCall& call)
{
    RefuseSchoolUsers(call);
    ColumnCatalogue catalogue;
    for (const char* c : {"YDM", "XXMC", "XM", "SQR", "XN", "XQ", "SPLXM"})
        catalogue.Add(QLatin1String(c), QStringLiteral("r.") + QLatin1String(c), ColumnKind::Text);
    const SqlCondition condition = ParseCondition(call.Text("condition"), catalogue,
                                                  call.Db.Engine() == DbEngine::PostgreSQL ? SqlDialect::PostgreSQL : SqlDialect::SQLite);
    return ProcResult::FromPacket(ListPacket(call.Db, ScopedRows(call, condition)));
}

// Op 31: deletes a refused record of the caller's schools, by ID: one of the lists shows, where
// either side's school is the caller's (a transfer in from another county has only the receiving
// school here).
ProcResult DeleteRefused(const ProcCall& call)
{
    RefuseSchoolUsers(call);
    const auto rows =
        call.Db.Rows(QStringLiteral("SELECT GUID_ID, YDM, SPLXM, YXXDM, XXXDM FROM XS_YD_SP_TMP WHERE ID = ?"), {call.Text("condition").trimmed()});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("没有找到该审核记录，可能已被删除"));
    if (!IsRefused(rows[0][2].toString()))
        throw AppError(QStringLiteral("只能删除审核未通过的记录"));
    const QStringList schools = rights::SchoolScope(call.Db, call.Session);
    if (!schools.contains(rows[0][3].toString()) && !schools.contains(rows[0][4].toString()))
        rights::RequireSchoolScope(call, rows[0][3].toString());
    const QString guid = rows[0][0].toString();
    if (const Kind* kind = KindOf(rows[0][1].toString()))
        call.Db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kind->Table)), {guid});
    call.Db.ExecCount(QStringLiteral("DELETE FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid});
    return ProcResult::FromPacket(ListPacket(call.Db, {}));
}

// The decision (the op) on the registration GUID_ID in the state SPLXM the caller saw -> [the
// state after the decision]
ProcResult DecideLocal(const ProcCall& call)
{
    return ProcResult::FromStrings({Decide(call.Db, call.Session, call.Text("GUID_ID").trimmed(), call.Text("SPLXM").trimmed(), call.OpCode, call.Text("opinion"))});
}

// "open_sys_yd_sp_view": the school's grades, or one grade's levels.
ProcResult SettingsView(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    using T = ColumnType;
    if (call.OpCode == protocol::open_sys_yd_sp_view::Grades)
        return ProcResult::FromPacket(SelectPacket(
            call.Db, {{"g.NJM", "NJM", T::Text, 2}, {"n.NJSM", "NJSM", T::Text, 20}},
            QStringLiteral("FROM (SELECT NJM FROM SYS_YD_SP_FZX WHERE XXDM = ? UNION SELECT NJM FROM SYS_YD_SP_ZX WHERE XXDM = ?) g "
                           "LEFT JOIN MB_NJ n ON n.NJM = g.NJM ORDER BY g.NJM"),
            {xxdm, xxdm}));
    const QString njm = call.Text("grade").trimmed();
    return ProcResult::FromPacket(SelectPacket(
        call.Db, {{"v.YDLX", "YDLX", T::Text, 30}, {"v.SFZXXX", "SFZXXX", T::Text, 2}, {"v.SFJYJ", "SFJYJ", T::Text, 2}, {"v.SFDSJYJ", "SFDSJYJ", T::Text, 2}},
        QStringLiteral("FROM (SELECT '1' || f.YDM AS K, y.YDSM AS YDLX, f.SFZXXX, f.SFJYJ, f.SFDSJYJ FROM SYS_YD_SP_FZX f "
                       "LEFT JOIN MB_YD y ON y.YDM = f.YDM WHERE f.XXDM = ? AND f.NJM = ? "
                       "UNION ALL SELECT '2' || z.ZXLXM AS K, l.ZXLXSM AS YDLX, z.SFZXXX, z.SFJYJ, z.SFDSJYJ FROM SYS_YD_SP_ZX z "
                       "LEFT JOIN MB_ZXLX l ON l.ZXLXM = z.ZXLXM WHERE z.XXDM = ? AND z.NJM = ?) v ORDER BY v.K"),
        {xxdm, njm, xxdm, njm}));
}

// The class a repeat or grade skip goes to; the change cannot complete without it.
struct TargetClass {
    QString Xxdm, Bjbh, Bjmc, Njm;
};

TargetClass RequireTargetClass(Store& db, const QString& guid, const Kind& kind)
{
    const auto move = db.Rows(QStringLiteral("SELECT XXXDM, XBJBH FROM %1 WHERE GUID_ID = ?").arg(QLatin1String(kind.Table)), {guid});
    const QString xxdm = move.isEmpty() ? QString() : move[0][0].toString();
    const QString bjbh = move.isEmpty() ? QString() : move[0][1].toString();
    const auto cls = db.Rows(QStringLiteral("SELECT BJMC, NJM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                             {xxdm, bjbh, Setting(db, QLatin1String(core::kCfgSchoolYear)), Setting(db, QLatin1String(core::kCfgTerm))});
    if (cls.isEmpty())
        throw AppError(QStringLiteral("班级%1在本学期不存在，%2不能完成").arg(Shown(bjbh), QString::fromUtf8(kind.Word)));
    return {xxdm, bjbh, cls[0][0].toString(), cls[0][1].toString()};
}

// A repeat takes back the grades of the current and the previous school year.
void DropRepeatedGrades(Store& db, const SessionContext& s, const QString& xh)
{
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const int first = year.left(4).toInt();
    const QStringList years{year, QStringLiteral("%1/%2").arg(first - 1).arg(first)};
    const auto grades = db.Rows(QStringLiteral("SELECT ID, XKSM, FS FROM XS_CJ WHERE XH = ? AND XN IN (?, ?)"), {xh, years[0], years[1]});
    for (const QVariantList& g : grades)
        WriteChangeLog(db, s, QStringLiteral("XS_CJ"), g[0].toString(), QStringLiteral("D"),
                       {{QStringLiteral("XKSM"), g[1], QVariant()}, {QStringLiteral("FS"), g[2], QVariant()}});
    db.ExecCount(QStringLiteral("DELETE FROM XS_CJ WHERE XH = ? AND XN IN (?, ?)"), {xh, years[0], years[1]});
}

// The completed change in the student's record; reg: YDM, XH, XN, XQ, NJM, YDSM, BZ, XXMC of the register.
void RecordCompletedChange(Store& db, const SessionContext& s, const QString& guid, const QVariantList& reg, const QString& content)
{
    db.ExecCount(QStringLiteral("INSERT INTO XS_YD (XH, XN, XQ, NJM, YDM, NR, YY, BZ, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '1', ?, ?)"),
                 {reg[1], reg[2], reg[3], reg[4], reg[0], content.left(200), reg[5].toString().left(100), reg[6],
                  s.SXM, s.FullName, db.ToDb(ColumnType::Date, QDate::currentDate()), guid, reg[7]});
}

} // namespace

QString Decide(Store& db, const SessionContext& s, const QString& guid, const QString& sentState, int decision,
               const QString& opinion)
{
    if (IsSchoolUser(s))
        throw AppError(QString::fromUtf8(kSchoolUserText));
    if (decision != 2 && decision != 3)
        throw AppError(QStringLiteral("审批结果不正确：%1").arg(decision));
    const auto rows = db.Rows(QStringLiteral("SELECT SPLXM, YXXDM, XXXDM, YDM, YSXM, XSXM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("没有找到该学籍变更申请，可能已被删除"));
    const QString stored = rows[0][0].toString();
    if (sentState != stored)
        throw AppError(QString::fromUtf8(kChangedStateText));
    const int position = NextPosition(stored);
    // A side of a move between counties is decided by its own county only.
    const QString sideCounty = rows[0][position <= 4 ? 4 : 5].toString();
    if (position == 0 || (!sideCounty.isEmpty() && sideCounty != s.SXM)
        || !IsNextApprover(db, s, position, rows[0][position <= 4 ? 1 : 2].toString()))
        throw AppError(QString::fromUtf8(kNotApproverText));

    return ApplyDecision(db, s, guid, stored, position, decision, opinion);
}

QString ApplyDecision(Store& db, const SessionContext& s, const QString& guid, const QString& stored, int position, int decision,
                      const QString& opinion)
{
    QString state = stored;
    state[position - 1] = decision == 3 ? QLatin1Char('3') : QLatin1Char('2');
    if (protocol::OpinionTooLong(opinion))
        throw AppError(QString::fromUtf8(protocol::kOpinionTooLongText).arg(protocol::GbkBytes(opinion.trimmed())));
    QString text = opinion.trimmed();
    if (text.isEmpty() && decision == 2)
        text = QStringLiteral("不同意");
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    const QVariant remark = text.isEmpty() ? QVariant() : QVariant(text);
    if (db.ExecCount(QStringLiteral("UPDATE XS_YD_SP_TMP SET SPLXM = ?, SHR = ?, SHRQ = ?, SPBZ = COALESCE(?, SPBZ) "
                                    "WHERE GUID_ID = ? AND SPLXM = ?"),
                     {state, s.FullName, now, remark, guid, stored})
        != 1)
        throw AppError(QString::fromUtf8(kChangedStateText));
    try {
        db.ExecCount(QStringLiteral("INSERT INTO XS_YD_SP_RZ (GUID_ID, WZ, JG, SPBZ, SHR, SHRID, SHRQ) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                     {guid, position, QString(state[position - 1]), remark, s.FullName, s.UserId, now});
    } catch (const DbError& e) {
        if (e.IsUniqueViolation())
            throw AppError(QString::fromUtf8(kChangedStateText));
        throw;
    }
    const Kind* kind = KindOf(db.Scalar(QStringLiteral("SELECT YDM FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid}).toString());
    if (kind)
        db.ExecCount(QStringLiteral("UPDATE %1 SET SPLXM = ?, SPBZ = COALESCE(?, SPBZ), XGR = ?, XGRQ = ? WHERE GUID_ID = ?")
                         .arg(QLatin1String(kind->Table)),
                     {state, remark, s.FullName, db.ToDb(ColumnType::Date, QDate::currentDate()), guid});
    if (IsComplete(state) && !(kind && kind->ByMove))
        Complete(db, s, guid);
    return state;
}

void Complete(Store& db, const SessionContext& s, const QString& guid)
{
    const auto reg = db.Rows(QStringLiteral("SELECT YDM, XH, XN, XQ, NJM, YDSM, BZ, XXMC FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid});
    const Kind* kind = reg.isEmpty() ? nullptr : KindOf(reg[0][0].toString());
    if (!kind)
        throw AppError(QStringLiteral("没有找到该学籍变更申请，可能已被删除"));
    const QString xh = reg[0][1].toString();
    if (kind->Increase) {
        RecordCompletedChange(db, s, guid, reg[0], CompleteIncrease(db, s, guid, *kind));
        return;
    }
    // A student who graduated while his request waited keeps his record.
    RequireNotGraduated(db, xh);
    const auto st = db.Rows(QStringLiteral("SELECT XSZT, XXDM, BJBH, BJMC, NJM, XJFH, XM FROM XS_JBXX WHERE XH = ?"), {xh});
    if (st.isEmpty() || st[0][0].toString() != QLatin1String(kind->FromState))
        throw AppError(QStringLiteral("学生%1已不在校，该%2不能完成").arg(st.isEmpty() ? Shown(xh) : st[0][6].toString(), QString::fromUtf8(kind->Word)));
    const QVariantList& old = st[0];

    QString content = QString::fromUtf8(kind->Word);
    if (kind->ToClass || !*kind->State) {
        const TargetClass to = RequireTargetClass(db, guid, *kind);
        const QString xjfh = MoveToClass(db, s, xh, {old[1].toString(), old[2].toString(), old[3].toString(), old[4].toString(), old[5].toString()},
                                         {to.Xxdm, to.Bjbh, to.Bjmc, to.Njm}, true);
        db.ExecCount(QStringLiteral("UPDATE %1 SET XJFH2 = ? WHERE GUID_ID = ?").arg(QLatin1String(kind->Table)),
                     {xjfh.isEmpty() ? old[5] : QVariant(xjfh), guid});
        content = QStringLiteral("%1：%2→%3").arg(content, old[3].toString(), to.Bjmc);
        if (QLatin1String(kind->Ydm) == QLatin1String("21"))
            DropRepeatedGrades(db, s, xh);
        // The suspension the student came back from is over.
        if (QLatin1String(kind->Ydm) == QLatin1String("02"))
            db.ExecCount(QStringLiteral("UPDATE XS_YD_XX_TMP SET SFFX = ? WHERE GUID_ID = (SELECT GUID_XX FROM XS_YD_FX_TMP WHERE GUID_ID = ?)"),
                         {Yes(), guid});
    }
    if (*kind->State) {
        db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET XSZT = ? WHERE XH = ?"), {QString::fromLatin1(kind->State), xh});
        WriteChangeLog(db, s, QStringLiteral("XS_JBXX"), xh, QStringLiteral("U"), {{QStringLiteral("XSZT"), old[0], QString::fromLatin1(kind->State)}});
    }

    RecordCompletedChange(db, s, guid, reg[0], content);
}

void AddApprovalProcedures(ProcedureRegistry& registry)
{
    const QString right = rights::Nodes({kApprovalNode});
    namespace sp = protocol::open_xs_yd_sp_tmp;
    registry.Add(Procedure(sp::Proc, right)
                     .Open({sp::Primary, sp::Junior, sp::Senior, sp::Vocational, sp::CentralSchool, sp::OtherCounty, sp::City,
                            sp::Approved, sp::Refused},
                           List)
                     .Open(sp::SearchSchools, SearchSchools)
                     .Open(sp::Search, Search)
                     .OpenWrites(sp::DeleteRefused, DeleteRefused));
    namespace local = protocol::open_xs_yd_sp_tmp_upate_local;
    registry.Add(Procedure(local::Proc, right).Exec({local::Refuse, local::Approve}, DecideLocal));
    namespace view = protocol::open_sys_yd_sp_view;
    registry.Add(Procedure(view::Proc, rights::Nodes({kRegisterNode, kApprovalNode})).Open({view::Grades, view::Levels}, SettingsView));
}

} // namespace server::procs::yd
