// Moves of a student between two schools of the county. The sending school registers (type "71",
// kind "12") or the receiving school does (type "41", kind "11"); the other school agrees or
// refuses; the upper levels approve on the approval page; the engine then moves the student into
// the receiving school's class with a new auxiliary number. The schools, the class and the state
// are the server's: the caller's school must be the side it acts for, and a sent state is only
// compared with the stored one.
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
#include "server/core/SchoolStages.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/SchoolCode.h"

#include <QRegularExpression>

namespace server::procs::moves {

using namespace yd;

namespace {

const char* const kOut = "71"; // registered by the sending school
const char* const kIn = "41";  // registered by the receiving school

QString Waiting() { return QStringLiteral("r.SPLXM NOT LIKE '%2%' AND r.SPLXM <> '33333333'"); }

RowsQuery Moves(bool sending, const QString& condition, bool byYear)
{
    return MoveList(QStringLiteral("'71', '41'"), sending, condition, byYear);
}

// Waiting for the side's own school (pos 1 sending, 5 receiving) or for someone else.
QString OwnTurn(bool sending, bool own)
{
    return Waiting() + QStringLiteral(" AND substr(r.SPLXM, ") + QLatin1Char(sending ? '1' : '5') + QStringLiteral(", 1) ")
           + (own ? QStringLiteral("=") : QStringLiteral("<>")) + QStringLiteral(" '1'");
}

// ---- The transfer-in dialog's search: the school, the grade and the text in "extra"

// Op 77's school filter: the flag terms the dialog builds from the receiving school's stages,
// the always-false end, and at most one school left out; nothing else is read.
struct SchoolFilter {
    QStringList Flags;
    QString Without;
};

SchoolFilter ParseSchoolFilter(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral(R"(^\s*\(\s*((?:\(\s*SF(?:XXB|CZB|ZCB|GZB|ZGB)\s*=\s*'是'\s*\)\s*or\s*)*)\(\s*1\s*<>\s*1\s*\)\s*\)\s*)"
                                                         R"((?:and\s*\(\s*XXDM\s*<>\s*'([0-9A-Za-z]{1,%1})'\s*\)\s*)?$)")
                                              .arg(protocol::kSchoolCodeWidth),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression flag(QStringLiteral("SF(XXB|CZB|ZCB|GZB|ZGB)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = whole.match(text);
    if (!m.hasMatch())
        throw AppError(QStringLiteral("学校的查找条件不正确"));
    SchoolFilter f;
    for (auto it = flag.globalMatch(m.captured(1)); it.hasNext();)
        f.Flags.append(QStringLiteral("SF") + it.next().captured(1).toUpper());
    f.Without = m.captured(2);
    return f;
}

// Op 77: the schools of the county that the filter lets through.
ProcResult FilteredSchools(const ProcCall& call)
{
    const SchoolFilter f = ParseSchoolFilter(call.Text(QStringLiteral("extra")));
    QStringList terms;
    QVariantList binds;
    for (const QString& column : f.Flags) // the column names are the parser's own
        terms.append(column + QStringLiteral(" = '是'"));
    QString where = terms.isEmpty() ? QStringLiteral("1 = 0") : QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    if (!f.Without.isEmpty()) {
        where += QStringLiteral(" AND XXDM <> ?");
        binds.append(f.Without);
    }
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(call.Db,
                                               {{"XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth}, {"XXMC", "XXMC", T::Text, 60}, {"XJGLY_XM", "XJGLY_XM", T::Text, 30},
                                                {"XJGLY_LXFS", "XJGLY_LXFS", T::Text, 60}, {"XJGLY_DZYJ", "XJGLY_DZYJ", T::Text, 50}},
                                               QStringLiteral("FROM XX_XX WHERE ") + where + QStringLiteral(" ORDER BY XXDM"), binds));
}

// Op 78: the grades of the chosen school this term.
ProcResult SchoolGrades(const ProcCall& call)
{
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db, {{"g.NJM", "NJM", T::Text, 2}, {"n.NJSM", "NJSM", T::Text, 20}},
        QStringLiteral("FROM (SELECT DISTINCT NJM FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ?) g LEFT JOIN MB_NJ n ON n.NJM = g.NJM ORDER BY g.NJM"),
        {call.Text(QStringLiteral("school")).trimmed(), Setting(call.Db, QLatin1String(core::kCfgSchoolYear)),
         Setting(call.Db, QLatin1String(core::kCfgTerm))}));
}

// Ops 74, 75, 76: the students in school at the chosen school by main number, by auxiliary
// number, or by name within a grade; what the receiving school needs to register the move.
ProcResult FoundStudents(const ProcCall& call)
{
    const QString text = call.Text(QStringLiteral("extra")).trimmed();
    QString condition;
    QVariantList binds{call.Text(QStringLiteral("school")).trimmed()};
    if (call.OpCode == protocol::open_xs_yd::FindByMainNumber)
        condition = QStringLiteral("s.SFZ = ?");
    else if (call.OpCode == protocol::open_xs_yd::FindByAuxiliaryNumber)
        condition = QStringLiteral("s.XJFH = ?");
    else {
        condition = QStringLiteral("s.NJM = ? AND s.XM = ?");
        binds.append(call.Text(QStringLiteral("grade")).trimmed());
    }
    binds.append(text);
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{"s.XM", "XM", T::Text, 30},       {"s.XBM", "XBM", T::Text, 1},        {"s.SFZ", "SFZ", T::Text, 18},       {"s.XJFH", "XJFH", T::Text, 20},
         {"x.XXMC", "XXMC", T::Text, 60},   {"s.BJMC", "BJMC", T::Text, 30},     {"s.JHR", "JHR", T::Text, 30},       {"s.JTDZ", "JTDZ", T::Text, 60},
         {"s.HKSXM", "HKSXM", T::Text, 6},  {"x.XXMC || s.BJMC", "YBJ", T::Text, 80}, {"s.XH", "XH", T::Text, 21}, {"x.JYJSXM", "YSXM", T::Text, 6},
         {"s.XXDM", "YXXDM", T::Text, protocol::kSchoolCodeWidth},  {"s.BJBH", "YBJBH", T::Text, 8},     {"s.BNBH", "BNBH", T::Text, 10},     {"s.NJM", "NJM", T::Text, 2}},
        QStringLiteral("FROM XS_JBXX s JOIN XX_XX x ON x.XXDM = s.XXDM WHERE s.XXDM = ? AND s.XSZT = '01' AND ") + condition
            + QStringLiteral(" ORDER BY s.XH"),
        binds));
}

struct Student {
    QString Xm, Xxdm, Njm, Bjbh, Bjmc, Xjfh;
};

Student RequireStudent(Store& db, const QString& xh)
{
    const auto rows = db.Rows(QStringLiteral("SELECT XM, XXDM, NJM, BJBH, BJMC, XJFH, XSZT FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("没有找到学号为%1的学生").arg(Shown(xh)));
    const QVariantList& r = rows[0];
    RequireNotGraduated(db, xh);
    if (r[6].toString() != QLatin1String("01"))
        throw AppError(QStringLiteral("学生%1不在校，不能转学").arg(r[0].toString()));
    return {r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString()};
}

QString SchoolName(Store& db, const QString& xxdm)
{
    return db.Scalar(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {xxdm}).toString();
}

// The receiving school's class of the student's grade: its name; AppError when it is not one.
QString RequireClass(Store& db, const QString& xxdm, const QString& njm, const QString& bjbh)
{
    return GradeClassName(db, xxdm, njm, bjbh);
}

// "open_xs_yd_zx_insert_xqn" -> [state, GUID_ID]
ProcResult Insert(const ProcCall& call)
{
    Store& db = call.Db;
    const bool bySender = call.OpCode == protocol::open_xs_yd_zx_insert_xqn::BySender;
    const QString xh = call.Text("XH").trimmed();
    const QString guid = call.Text("GUID_ID").trimmed();
    if (guid.isEmpty() || guid.size() > 36)
        throw AppError(QStringLiteral("登记的标识不正确"));
    const Kind& kind = *KindOf(QLatin1String(bySender ? "12" : "11"));
    const auto done = db.Rows(QStringLiteral("SELECT XH, YDM, SPLXM FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid});
    if (!done.isEmpty()) {
        if (done[0][0].toString() != xh || done[0][1].toString() != QLatin1String(kind.Ydm))
            throw AppError(QStringLiteral("该学籍变更已经登记过了"));
        return ProcResult::FromStrings({done[0][2].toString(), guid});
    }
    RequireKindSwitchedOn(call, kind);

    const Student st = RequireStudent(db, xh);
    const QString xxxdm = call.Text("XXXDM").trimmed();
    // The acting school is the side it registers for.
    rights::RequireSchoolScope(call, bySender ? st.Xxdm : xxxdm);
    if (bySender && call.Text("YXXDM").trimmed() != st.Xxdm)
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
    if (xxxdm == st.Xxdm)
        throw AppError(QStringLiteral("学生不能转入本校"));
    const QString receiving = SchoolName(db, xxxdm);
    if (receiving.isEmpty())
        throw AppError(QStringLiteral("没有找到要转往的学校%1").arg(Shown(xxxdm)));
    // Only a school the pick list offers: a kindergarten takes no pupils by transfer, a school
    // none of another stage.
    if (db.Scalar(QStringLiteral("SELECT 1 %1%2 AND XXDM = ?").arg(QString::fromUtf8(kTransferTargets), StageSchoolsCondition(st.Njm)),
                  {st.Xxdm, xxxdm})
            .isNull())
        throw AppError(QStringLiteral("学生不能转往%1").arg(receiving));
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM XS_YD_ZX_TMP r WHERE r.XH = ? AND r.ZXLXM IN ('71', '41') AND %1").arg(Waiting()), {xh}).isNull())
        throw AppError(QString::fromUtf8(kWaitingElsewhere).arg(st.Xm, QStringLiteral("转学")));
    QString xbjbh, xbj;
    if (!bySender) {
        xbjbh = call.Text("XBJBH").trimmed();
        xbj = receiving + RequireClass(db, xxxdm, st.Njm, xbjbh);
    }

    const QString county = call.Session.SXM;
    const QString reason = call.TextWithin("ZXYY", 100);
    NewRegistration r;
    r.Xh = xh;
    r.Xxdm = st.Xxdm;
    r.Guid = guid;
    r.State = CountyMoveState(db, st.Xxdm, xxxdm, st.Njm, bySender);
    r.Year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    r.Term = Setting(db, QLatin1String(core::kCfgTerm));
    r.Ybj = SchoolName(db, st.Xxdm) + st.Bjmc;
    r.Bz = call.TextWithin("BZ", 400);
    r.Reason = reason;
    // The day of the request is the server's, whatever date the call names.
    r.Ydrq = Today(db);
    r.Columns = {"YDM", "ZXLXM", "YSXM", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "XJFH"};
    r.Values = {QLatin1String(kind.Ydm), QLatin1String(kind.Zxlxm), county, county, xxxdm, xbjbh, xbj, reason, st.Xjfh};
    r.Xxxdm = xxxdm;
    r.Ysxm = county;
    r.Xsxm = county;
    WriteRegistration(db, call.Session, kind, r);
    return ProcResult::FromStrings({r.State, guid});
}

QByteArray MovePacket(Store& db, const QString& guid)
{
    using T = ColumnType;
    return SelectPacket(db,
                        {{"GUID_ID", "GUID_ID", T::Text, 36}, {"XH", "XH", T::Text, 21}, {"XM", "XM", T::Text, 30}, {"ZXLXM", "ZXLXM", T::Text, 2},
                         {"SPLXM", "SPLXM", T::Text, 8}, {"XBJBH", "XBJBH", T::Text, 8}, {"XBJ", "XBJ", T::Text, 80}, {"XJFH2", "XJFH2", T::Text, 20}},
                        QStringLiteral("FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid});
}

// "open_xs_yd_zx_xxsp_xqn": the other school's decision -> the move's row with its new state. A
// decision already taken answers the row unchanged.
ProcResult Decide(const ProcCall& call)
{
    Store& db = call.Db;
    const bool bySender = call.OpCode == protocol::open_xs_yd_zx_xxsp_xqn::BySender;
    const QString guid = call.Text("GUID_ID").trimmed();
    const auto rows = db.Rows(QStringLiteral("SELECT YXXDM, XXXDM, ZXLXM, SPLXM, XH FROM XS_YD_ZX_TMP WHERE GUID_ID = ? AND ZXLXM IN ('71', '41')"), {guid});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("没有找到该转学申请，可能已被删除"));
    const QVariantList& row = rows[0];
    // The school that did not register decides: the sending one on a "41", the receiving on a "71".
    if (row[2].toString() != QLatin1String(bySender ? kIn : kOut))
        throw AppError(QStringLiteral("该转学申请是本校登记的，应由对方学校审核"));
    const QString xxdm = row[bySender ? 0 : 1].toString();
    rights::RequireSchoolScope(call, xxdm);
    const int position = bySender ? 1 : 5;
    const int decision = call.Text("agree").trimmed() == Yes() ? 3 : 2;
    const auto decided = db.Rows(QStringLiteral("SELECT JG FROM XS_YD_SP_RZ WHERE GUID_ID = ? AND WZ = ?"), {guid, position});
    if (!decided.isEmpty()) {
        if (decided[0][0].toInt() != decision)
            throw AppError(QString::fromUtf8(kChangedStateText));
        return ProcResult::FromPacket(MovePacket(db, guid));
    }
    const QString stored = row[3].toString();
    if (call.Text("SPLXM").trimmed() != stored || NextPosition(stored) != position)
        throw AppError(QString::fromUtf8(kChangedStateText));

    if (decision == 3 && !bySender) {
        // The receiving school's class, date and remark go with its agreement; its date is the move's.
        const QString bjbh = call.Text("XBJBH").trimmed();
        const QString njm = db.Scalar(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {row[4]}).toString();
        const QString xbj = SchoolName(db, xxdm) + RequireClass(db, xxdm, njm, bjbh);
        StoreTransferAgreement(db, guid, bjbh, xbj, call.TextWithin("BZ", 400), call.Text("YDRQ"));
    }
    ApplyDecision(db, call.Session, guid, stored, position, decision, QString());
    return ProcResult::FromPacket(MovePacket(db, guid));
}

// "open_xs_yd_zx_delete" from the transfer-out form (a "71") and the transfer-in form (a "41"), by
// GUID_ID. Only the registering school withdraws, while the other school has not agreed or after a refusal; a move
// already withdrawn answers as withdrawn.
ProcResult Withdraw(const ProcCall& call)
{
    Store& db = call.Db;
    const bool bySender = call.OpCode == protocol::open_xs_yd_zx_delete::CountyOut;
    const QString guid = call.Text("GUID_ID").trimmed();
    const auto rows = db.Rows(QStringLiteral("SELECT YXXDM, XXXDM, ZXLXM, SPLXM FROM XS_YD_ZX_TMP WHERE GUID_ID = ? AND ZXLXM IN ('71', '41')"), {guid});
    if (rows.isEmpty())
        return ProcResult::Empty();
    const QVariantList& row = rows[0];
    if (row[2].toString() != QLatin1String(bySender ? kOut : kIn))
        throw AppError(QStringLiteral("只能删除本校登记的转学申请"));
    rights::RequireSchoolScope(call, row[bySender ? 0 : 1].toString());
    const QString state = row[3].toString();
    if (!IsRefused(state) && state[bySender ? 4 : 0] != QLatin1Char('1'))
        throw AppError(QStringLiteral("对方学校已同意该转学申请，不能删除"));
    db.ExecCount(QStringLiteral("DELETE FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid});
    db.ExecCount(QStringLiteral("DELETE FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {guid});
    return ProcResult::Empty();
}

} // namespace

RowsQuery MoveList(const QString& types, bool sending, const QString& condition, bool byYear)
{
    RowsQuery q;
    q.From = QStringLiteral("XS_YD_ZX_TMP r LEFT JOIN XS_JBXX s ON s.XH = r.XH");
    // A student not (or no longer) on this server's roll shows the numbers his registration keeps.
    q.Columns = ColumnsOf(QLatin1String(kTransfers), QStringLiteral("s"), {QStringLiteral("SFZ"), QStringLiteral("BNBH")});
    q.School = {sending ? QStringLiteral("r.YXXDM") : QStringLiteral("r.XXXDM"), QStringLiteral("school")};
    q.Condition = QStringLiteral("r.ZXLXM IN (%1) AND ").arg(types) + condition;
    if (byYear)
        q.Filters = {{QStringLiteral("r.XN"), QStringLiteral("year")}};
    q.OrderBy = QStringLiteral("r.ID");
    return q;
}

QString CountyMoveState(Store& db, const QString& yxxdm, const QString& xxxdm, const QString& njm, bool bySender)
{
    const QString sending = InitialState(db, *KindOf(QStringLiteral("12")), yxxdm, njm);
    const QString receiving = InitialState(db, *KindOf(QStringLiteral("11")), xxxdm, njm);
    return QString(bySender ? QLatin1Char('3') : QLatin1Char('1')) + sending.mid(1, 3) + (bySender ? QLatin1Char('1') : QLatin1Char('3'))
           + receiving.mid(1, 1) + QStringLiteral("33");
}

void AddCountyMoveProcedures(ProcedureRegistry& registry)
{
    namespace ops = protocol::open_xs_yd;
    registry.Extend(ops::Proc)
        .Open(ops::OutOthersTurn, Rows(Moves(true, OwnTurn(true, false), false)))
        .Open(ops::OutOwnTurn, Rows(Moves(true, OwnTurn(true, true), false)))
        .Open(ops::OutRefused, Rows(Moves(true, QStringLiteral("r.SPLXM LIKE '%2%'"), true)))
        .Open(ops::OutDone, Rows(Moves(true, QStringLiteral("r.SPLXM = '33333333'"), true)))
        .Open(ops::InOthersTurn, Rows(Moves(false, OwnTurn(false, false), false)))
        .Open(ops::InOwnTurn, Rows(Moves(false, OwnTurn(false, true), false)))
        .Open(ops::InRefused, Rows(Moves(false, QStringLiteral("r.SPLXM LIKE '%2%'"), true)))
        .Open(ops::InDone, Rows(Moves(false, QStringLiteral("r.SPLXM = '33333333'"), true)))
        .Open({ops::FindByMainNumber, ops::FindByAuxiliaryNumber, ops::FindByName}, FoundStudents)
        .Open(ops::FilteredSchools, FilteredSchools)
        .Open(ops::SchoolGrades, SchoolGrades)
        .ChosenCounty({ops::FindByMainNumber, ops::FindByAuxiliaryNumber, ops::FindByName, ops::FilteredSchools});
    namespace zx = protocol::open_xs_yd_zx_delete;
    registry.Extend(zx::Proc).Exec({zx::CountyOut, zx::CountyIn}, Withdraw);
    const QString right = rights::Nodes({kRegisterNode});
    namespace in = protocol::open_xs_yd_zx_insert_xqn;
    registry.Add(Procedure(in::Proc, right).Exec({in::BySender, in::ByReceiver}, Insert));
    namespace sp = protocol::open_xs_yd_zx_xxsp_xqn;
    registry.Add(Procedure(sp::Proc, right).OpenWrites({sp::BySender, sp::ByReceiver}, Decide));
}

} // namespace server::procs::moves
