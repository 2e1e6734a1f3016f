// Moves of a student to a school of another county of the province, whose records lie on that
// county's server. Each server keeps one row of the move (the sending one "72"/"73", kind "22";
// the receiving one "42"/"43", kind "04") with the same GUID_ID and the same eight-character
// state; every step is sent to the other server first and to the own second, and every step is
// keyed by GUID_ID (decisions by GUID_ID and position), so a repeat after a failure changes
// nothing and answers the current state. When both sides approved, the archive moves (see
// ArchiveMigration.cpp) and "open_xs_yd_zx_update_sn_move" closes each side in one transaction.
//
// Each server computes its own side of the state and takes only the other side's levels from
// the call: a state composed by the client is never stored whole. Users of the other county
// reach these procedures with a delegation ticket and only for moves whose other side is their
// county.
#include "server/procedures/transfers/Transfers.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/StatusChange.h"
#include "protocol/Transfers.h"
#include "server/procedures/roll/Roll.h"
#include "server/procedures/statuschange/StatusChange.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/SchoolStages.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QRegularExpression>

#include <optional>

namespace server::procs::moves {

using namespace yd;

namespace {

const QString kOutTypes = QStringLiteral("'72', '73'");
const QString kInTypes = QStringLiteral("'42', '43'");
const QString kAllTypes = QStringLiteral("'72', '73', '42', '43'");

QString OwnCounty(Store& db) { return Setting(db, QLatin1String(core::kCfgCounty)); }

QString Pending() { return QStringLiteral("r.SPLXM NOT LIKE '%2%' AND r.SPLXM <> '33333333'"); }
QString Moved() { return QStringLiteral("COALESCE(r.SFQY, '') = '是'"); }

// Waiting for the side's own school, or approved on both sides and not yet moved here: the
// school finishes the move ("继续迁移").
QString OwnTurnOrUnfinished(bool sending)
{
    return QStringLiteral("((%1 AND substr(r.SPLXM, %2, 1) = '1') OR (r.SPLXM = '33333333' AND NOT %3))")
        .arg(Pending(), QLatin1String(sending ? "1" : "5"), Moved());
}

QString OthersTurn(bool sending)
{
    return QStringLiteral("%1 AND substr(r.SPLXM, %2, 1) <> '1'").arg(Pending(), QLatin1String(sending ? "1" : "5"));
}

// The school acting through another county's server is the school of the ticket's user.
void RequireActingSchool(const ProcCall& call, const QString& school, const QString& county)
{
    RequireMoveParty(call.Session, county, school, MoveParty::School);
}

// ---- "open_xs_yd": the values of protocol/StatusChange.h

// Op 64: the student's record, to the own school or to the receiving county of his move.
ProcResult StudentRecord(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xh = call.Text("extra").trimmed();
    const auto st = db.Rows(QStringLiteral("SELECT XXDM FROM XS_JBXX WHERE XH = ?"), {xh});
    if (st.isEmpty())
        throw AppError(QStringLiteral("没有找到学号为%1的学生").arg(Shown(xh)));
    if (call.Session.Delegated()) {
        // Another county reads the record only while his move there is open, and only its
        // receiving school and bureau.
        const auto move = db.Rows(QStringLiteral("SELECT XSXM, XXXDM FROM XS_YD_ZX_TMP r WHERE r.XH = ? AND r.ZXLXM IN (%1) AND r.SPLXM NOT LIKE '%2%' "
                                                 "AND NOT ")
                                          .arg(kOutTypes)
                                      + Moved() + QStringLiteral(" ORDER BY r.ID DESC LIMIT 1"),
                                  {xh});
        if (move.isEmpty())
            throw AppError(QStringLiteral("学生%1没有转往县区%2的转学申请").arg(Shown(xh), call.Session.SXM));
        RequireMoveParty(call.Session, move[0][0].toString(), move[0][1].toString(), MoveParty::Either);
    } else {
        rights::RequireSchoolScope(call, st[0][0].toString());
    }
    QList<AnswerColumn> columns;
    const TableDef* t = db.GetSchema().Table(QStringLiteral("XS_JBXX"));
    for (const ColumnDef& c : t->Columns)
        if (c.Type != ColumnType::Blob)
            columns.append({c.Name, c.Name, c.Type, c.Size});
    return ProcResult::FromPacket(SelectPacket(db, columns, QStringLiteral("FROM XS_JBXX WHERE XH = ?"), {xh}));
}

// Op 65: the side's approval levels for the school, grade and move kind, in column SPLXM.
ProcResult Levels(const ProcCall& call)
{
    const QString type = call.Text("extra").trimmed();
    if (type != QLatin1String("72") && type != QLatin1String("73") && type != QLatin1String("42") && type != QLatin1String("43"))
        throw AppError(QStringLiteral("转学类型不正确：%1").arg(Shown(type)));
    const QString xxdm = call.Text("school").trimmed();
    if (!call.Session.Delegated())
        rights::RequireSchoolScope(call, xxdm);
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("SPLXM"), ColumnType::Text, 3)}, {ColumnType::Text},
                                         {{SideLevels(call.Db, xxdm, type, call.Text("grade").trimmed())}}));
}

// Op 66: the schools of this county a student of the grade may move to.
ProcResult CountySchools(const ProcCall& call)
{
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{"XXDM", "XXDM", T::Text, protocol::kSchoolCodeWidth}, {"XXMC", "XXMC", T::Text, 60}, {"XXJC", "PY", T::Text, 30}, {"XJGLY_XM", "XJGLY_XM", T::Text, 30},
         {"XJGLY_LXFS", "XJGLY_LXFS", T::Text, 60}, {"XJGLY_DZYJ", "XJGLY_DZYJ", T::Text, 50}},
        QStringLiteral("FROM XX_XX WHERE SFYEB <> '是'%1 ORDER BY XXDM").arg(StageSchoolsCondition(call.Text("grade").trimmed())), {}));
}

// Op 68: the other counties of the province; the list also holds the province and its cities
// (codes ending in "00"), which have no schools to move to.
ProcResult Counties(const ProcCall& call)
{
    using T = ColumnType;
    return ProcResult::FromPacket(SelectPacket(call.Db,
                                               {{"SXM", "SXM", T::Text, 6},
                                                {"CASE WHEN SXSM2 IS NULL OR SXSM2 = '' THEN SXSM ELSE SXSM2 END", "SXSM2", T::Text, 60},
                                                {"XJGLY_XM", "XJGLY_XM", T::Text, 30},
                                                {"XJGLY_LXFS", "XJGLY_LXFS", T::Text, 60},
                                                {"XJGLY_DZYJ", "XJGLY_DZYJ", T::Text, 50},
                                                {"APP_ID", "APP_ID", T::Text, 2}},
                                               QStringLiteral("FROM MB_KVSX WHERE SXM <> ? AND substr(SXM, 5, 2) <> '00' ORDER BY SXM"), {OwnCounty(call.Db)}));
}

// Op 69: a school's name.
ProcResult SchoolName(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(call.Db, {{"XXMC", "XXMC", ColumnType::Text, 60}}, QStringLiteral("FROM XX_XX WHERE XXDM = ?"),
                                               {call.Text("school").trimmed()}));
}

// "open_xs_yd_check_ydjs": refuses a student who cannot move now.
ProcResult CheckTransferable(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xh = call.Text("XH").trimmed();
    const auto st = db.Rows(QStringLiteral("SELECT XM, XSZT, XXDM FROM XS_JBXX WHERE XH = ?"), {xh});
    if (st.isEmpty() || st[0][0].toString() != call.Text("XM").trimmed())
        throw AppError(QStringLiteral("没有找到学生%1").arg(Shown(call.Text("XM"))));
    if (!call.Session.Delegated())
        rights::RequireSchoolScope(call, st[0][2].toString());
    RequireNotGraduated(db, xh);
    if (st[0][1].toString() != QLatin1String("01"))
        throw AppError(QStringLiteral("学生%1不在校，不能转学").arg(st[0][0].toString()));
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = ? AND %1").arg(Pending()), {xh}).isNull())
        throw AppError(QString::fromUtf8(kWaitingElsewhere).arg(st[0][0].toString(), QStringLiteral("学籍变更")));
    return ProcResult::Empty();
}

// The state as this server keeps it: its own side computed here, the other side's levels from
// the call (its first character is the other school's: "3" when it registered, else "1").
QString StoredState(Store& db, const QString& sent, bool sendingSide, bool bySender, const QString& ownSchool, const QString& type,
                    const QString& njm)
{
    const QString other = sent.mid(sendingSide ? 4 : 0, 4);
    static const QRegularExpression levels(QStringLiteral("^[13]{3}$"));
    if (sent.size() != 8 || !levels.match(other.mid(1)).hasMatch())
        throw AppError(QStringLiteral("转学的审批状态不正确：%1").arg(Shown(sent)));
    const QChar ownSchoolMark = bySender == sendingSide ? QLatin1Char('3') : QLatin1Char('1');
    const QChar otherSchoolMark = bySender == sendingSide ? QLatin1Char('1') : QLatin1Char('3');
    const QString own = ownSchoolMark + SideLevels(db, ownSchool, type, njm);
    const QString theirs = otherSchoolMark + other.mid(1);
    return sendingSide ? own + theirs : theirs + own;
}

// The registration of a move on one server ("open_xs_yd_zx_insert_sn" on the sending side,
// "open_xs_yd_zx_insert_sn_jbxx" on the receiving one) -> [state, GUID_ID]
ProcResult Register(const ProcCall& call, bool sendingSide)
{
    Store& db = call.Db;
    const bool bySender = call.OpCode == protocol::open_xs_yd_zx_insert_sn::BySender;
    const QString xh = call.Text("XH").trimmed();
    const QString guid = call.Text("GUID_ID").trimmed();
    if (guid.isEmpty() || guid.size() > 36)
        throw AppError(QStringLiteral("登记的标识不正确"));
    const Kind& kind = *KindOf(QLatin1String(sendingSide ? "22" : "04"));
    const auto done = db.Rows(QStringLiteral("SELECT XH, YDM, SPLXM, YSXM, XSXM FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid});
    if (!done.isEmpty()) {
        if (done[0][0].toString() != xh || done[0][1].toString() != QLatin1String(kind.Ydm))
            throw AppError(QStringLiteral("该学籍变更已经登记过了"));
        RequireOtherSide(call, done[0][sendingSide ? 4 : 3].toString());
        return ProcResult::FromStrings({done[0][2].toString(), guid});
    }
    // The registering school's own county decides whether its schools may register the kind.
    if (bySender == sendingSide && !call.Session.Delegated())
        RequireKindSwitchedOn(call, kind);

    const QString county = OwnCounty(db);
    const QString other = call.Text(sendingSide ? "XSXM" : "YSXM").trimmed();
    if (other == county || db.Scalar(QStringLiteral("SELECT 1 FROM MB_KVSX WHERE SXM = ?"), {other}).isNull())
        throw AppError(QStringLiteral("县区%1不是本省的其他县区").arg(Shown(other)));
    // The registering school acts on its own server as itself and on the other through a ticket.
    const bool ownSchoolActs = bySender == sendingSide;
    if (ownSchoolActs == call.Session.Delegated())
        throw AppError(ownSchoolActs ? QStringLiteral("该转学登记应由本县区学校提交") : QStringLiteral("该转学登记应由对方县区学校提交"));

    NewRegistration r;
    r.Xh = xh;
    r.Guid = guid;
    r.Year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    r.Term = Setting(db, QLatin1String(core::kCfgTerm));
    r.Bz = call.TextWithin("BZ", 400);
    r.Reason = call.TextWithin("ZXYY", 100);
    if (r.Reason.isEmpty())
        throw AppError(QStringLiteral("转学原因不能为空!"));
    // The day of the request is each server's own, whatever date the call names.
    r.Ydrq = Today(db);
    QString njm, xxxdm, xbjbh, xbj, xjfh, sfz, bnbh, hksxm;
    if (sendingSide) {
        const auto st = db.Rows(QStringLiteral("SELECT XM, XXDM, NJM, BJBH, BJMC, XJFH, XSZT, SFZ, BNBH, HKSXM FROM XS_JBXX WHERE XH = ?"), {xh});
        if (st.isEmpty())
            throw AppError(QStringLiteral("没有找到学号为%1的学生").arg(Shown(xh)));
        RequireNotGraduated(db, xh);
        if (st[0][6].toString() != QLatin1String("01"))
            throw AppError(QStringLiteral("学生%1不在校，不能转学").arg(st[0][0].toString()));
        r.Xxdm = st[0][1].toString();
        njm = st[0][2].toString();
        xjfh = st[0][5].toString();
        sfz = st[0][7].toString();
        bnbh = st[0][8].toString();
        hksxm = st[0][9].toString();
        if (ownSchoolActs)
            rights::RequireSchoolScope(call, r.Xxdm);
        else
            RequireActingSchool(call, call.Text("XXXDM").trimmed(), other);
        r.Ybj = db.Scalar(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {r.Xxdm}).toString() + st[0][4].toString();
        xxxdm = call.Text("XXXDM").trimmed();
        xbjbh = call.TextWithin("XBJBH", 8);
        xbj = call.TextWithin("XBJ", 80);
    } else {
        xxxdm = call.Text("XXXDM").trimmed();
        if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_XX WHERE XXDM = ?"), {xxxdm}).isNull())
            throw AppError(QStringLiteral("没有找到要转往的学校%1").arg(Shown(xxxdm)));
        if (ownSchoolActs)
            rights::RequireSchoolScope(call, xxxdm);
        else
            RequireActingSchool(call, call.Text("YXXDM").trimmed(), other);
        r.Xxdm = call.TextWithin("YXXDM", protocol::kSchoolCodeWidth);
        njm = call.TextWithin("NJM", 2);
        r.Xm = call.TextWithin("XM", 30);
        r.Njm = njm;
        r.Bjbh = call.TextWithin("YBJBH", 8);
        r.Ybj = call.TextWithin("YBJ", 80);
        r.Bjmc = r.Ybj;
        r.Xxmc = call.TextWithin("sendingname", 60);
        xjfh = call.TextWithin("record.XJFH", 20);
        sfz = call.TextWithin("record.SFZ", 18);
        bnbh = call.TextWithin("record.BNBH", 10);
        hksxm = call.TextWithin("record.HKSXM", 6);
        xbjbh = call.Text("XBJBH").trimmed();
        // The school the student wants to move to shows on its list before it picks his class.
        const QString receiving = call.TextWithin("receivingname", 60).trimmed();
        xbj = (receiving.isEmpty() ? db.Scalar(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {xxxdm}).toString() : receiving)
              + (xbjbh.isEmpty() ? QString() : GradeClassName(db, xxxdm, njm, xbjbh));
        if (r.Xm.isEmpty())
            throw AppError(QStringLiteral("学生的姓名不能为空"));
        if (const QString held = HeldNumberRefusal(db, xh, r.Xm, true); !held.isEmpty())
            throw AppError(held);
    }
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = ? AND %1").arg(Pending()), {xh}).isNull())
        throw AppError(QString::fromUtf8(kWaitingElsewhere).arg(r.Xm.isEmpty() ? Shown(xh) : r.Xm, QStringLiteral("转学")));

    // A request of the receiving school names its class on both servers: the completion puts the
    // student there, after his archive moved.
    if (!bySender && call.Text("XBJBH").trimmed().isEmpty())
        throw AppError(QStringLiteral("请先点击“选择”按钮选择要转入的班级！"));
    const QString ysxm = sendingSide ? county : other;
    const QString xsxm = sendingSide ? other : county;
    const QString type = MoveType(sendingSide, ysxm, xsxm);
    r.State = StoredState(db, call.Text("SPLXM").trimmed(), sendingSide, bySender, sendingSide ? r.Xxdm : xxxdm, type, njm);
    r.Columns = {"YDM", "ZXLXM", "YSXM", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "XJFH", "SFZ", "BNBH", "HKSXM"};
    r.Values = {QLatin1String(kind.Ydm), type, ysxm, xsxm, xxxdm, xbjbh, xbj, r.Reason, xjfh, sfz, bnbh, hksxm};
    r.Xxxdm = xxxdm;
    r.Ysxm = ysxm;
    r.Xsxm = xsxm;
    WriteRegistration(db, call.Session, kind, r);
    return ProcResult::FromStrings({r.State, guid});
}

ProcResult RegisterOut(const ProcCall& call) { return Register(call, true); }
ProcResult RegisterIn(const ProcCall& call)
{
    // The record comes whole or not at all.
    const protocol::Procedure& decl = protocol::open_xs_yd_zx_insert_sn_jbxx::Proc;
    if (call.Params.size() < decl.HeadSize() + qsizetype(decl.Values.size()))
        throw AppError(QStringLiteral("过程%1的参数不完整").arg(call.Name));
    return Register(call, false);
}

struct MoveRow {
    QString Guid, Xh, Type, State, Yxxdm, Xxxdm, Ysxm, Xsxm, Njm, Xbjbh, Moved;
    bool SendingSide() const { return Type.startsWith(QLatin1Char('7')); }
    QString OtherCounty() const { return SendingSide() ? Xsxm : Ysxm; }
    QString OwnSchool() const { return SendingSide() ? Yxxdm : Xxxdm; }
    QString OtherSchool() const { return SendingSide() ? Xxxdm : Yxxdm; }
};

std::optional<MoveRow> FindMove(Store& db, const QString& guid)
{
    const auto rows = db.Rows(QStringLiteral("SELECT GUID_ID, XH, ZXLXM, SPLXM, YXXDM, XXXDM, YSXM, XSXM, NJM, XBJBH, SFQY FROM XS_YD_ZX_TMP r "
                                             "WHERE r.GUID_ID = ? AND r.ZXLXM IN (%1)")
                                  .arg(kAllTypes),
                              {guid});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows[0];
    return MoveRow{r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString(),
                   r[6].toString(), r[7].toString(), r[8].toString(), r[9].toString(), r[10].toString()};
}

MoveRow RequireMove(Store& db, const QString& guid)
{
    const auto m = FindMove(db, guid);
    if (!m)
        throw AppError(QStringLiteral("没有找到该转学申请，可能已被删除"));
    return *m;
}

// The school of one side (the sending one or the receiving one) acts on a move: as itself on its
// own server, through a ticket on the other.
void RequireSideSchool(const ProcCall& call, const MoveRow& m, bool sendingSchool)
{
    const QString school = sendingSchool ? m.Yxxdm : m.Xxxdm;
    if (sendingSchool == m.SendingSide()) {
        if (call.Session.Delegated())
            throw AppError(QString::fromUtf8(rights::kOtherSchool));
        rights::RequireSchoolScope(call, school);
    } else {
        RequireActingSchool(call, school, m.OtherCounty());
    }
}

QByteArray MovePacket(Store& db, const QString& guid)
{
    using T = ColumnType;
    return SelectPacket(db,
                        {{"GUID_ID", "GUID_ID", T::Text, 36}, {"XH", "XH", T::Text, 21}, {"ZXLXM", "ZXLXM", T::Text, 2}, {"SPLXM", "SPLXM", T::Text, 8},
                         {"XBJBH", "XBJBH", T::Text, 8}, {"XBJ", "XBJ", T::Text, 80}, {"XJFH2", "XJFH2", T::Text, 20}},
                        QStringLiteral("FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {guid});
}

// "open_xs_yd_zx_xxsp_sn": the other school's decision, on both servers -> the row with its
// state.
ProcResult SchoolDecision(const ProcCall& call)
{
    Store& db = call.Db;
    const bool bySender = call.OpCode == protocol::open_xs_yd_zx_xxsp_sn::BySender;
    const MoveRow m = RequireMove(db, call.Text("GUID_ID").trimmed());
    RequireSideSchool(call, m, bySender);
    const int position = bySender ? 1 : 5;
    const int decision = call.Text("agree").trimmed() == Yes() ? 3 : 2;
    const auto decided = db.Rows(QStringLiteral("SELECT JG FROM XS_YD_SP_RZ WHERE GUID_ID = ? AND WZ = ?"), {m.Guid, position});
    if (!decided.isEmpty()) {
        if (decided[0][0].toInt() != decision)
            throw AppError(QString::fromUtf8(kChangedStateText));
        return ProcResult::FromPacket(MovePacket(db, m.Guid));
    }
    if (call.Text("SPLXM").trimmed() != m.State || NextPosition(m.State) != position)
        throw AppError(QString::fromUtf8(kChangedStateText));
    if (decision == 3 && !bySender) {
        // The receiving school's class, date and remark go with its agreement; its own server
        // knows the class.
        const QString bjbh = call.TextWithin("XBJBH", 8);
        const QString xbj = m.SendingSide() ? call.TextWithin("XBJ", 80)
                                            : db.Scalar(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {m.Xxxdm}).toString()
                                                  + GradeClassName(db, m.Xxxdm, m.Njm, bjbh);
        StoreTransferAgreement(db, m.Guid, bjbh, xbj, call.TextWithin("BZ", 400), call.Text("YDRQ"));
    }
    ApplyDecision(db, call.Session, m.Guid, m.State, position, decision, QString());
    return ProcResult::FromPacket(MovePacket(db, m.Guid));
}

// "open_xs_yd_sp_tmp_upate_outxian": a decision of the other county's central school or bureau
// on its side of a move, on the state SPLXM it saw -> [state]
ProcResult OtherCountyDecision(const ProcCall& call)
{
    Store& db = call.Db;
    const SessionContext& s = call.Session;
    if (!s.Delegated())
        throw AppError(QStringLiteral("本县区的审批请在本县区的服务器上进行"));
    const MoveRow m = RequireMove(db, call.Text("GUID_ID").trimmed());
    RequireMoveParty(s, m.OtherCounty(), m.OtherSchool(), MoveParty::Bureau);
    const QString sent = call.Text("SPLXM").trimmed();
    const int position = NextPosition(sent);
    // The caller's side: the positions of the county he comes from, at his level.
    const bool callerSends = s.SXM == m.Ysxm;
    const int onSide = (position - 1) % 4 + 1;
    const bool central = protocol::IsCentralSchool(s.UserKind), bureau = protocol::IsBureau(s.UserKind);
    if (position == 0 || (position <= 4) != callerSends || !((central && onSide == 2) || (bureau && (onSide == 3 || onSide == 2))))
        throw AppError(QString::fromUtf8(kNotApproverText));
    const int decision = call.OpCode;
    const auto decided = db.Rows(QStringLiteral("SELECT JG FROM XS_YD_SP_RZ WHERE GUID_ID = ? AND WZ = ?"), {m.Guid, position});
    if (!decided.isEmpty()) {
        if (decided[0][0].toInt() != decision)
            throw AppError(QString::fromUtf8(kChangedStateText));
        return ProcResult::FromStrings({m.State});
    }
    if (sent != m.State)
        throw AppError(QString::fromUtf8(kChangedStateText));
    return ProcResult::FromStrings({ApplyDecision(db, s, m.Guid, m.State, position, decision, call.Text("opinion"))});
}

// "open_xs_yd_zx_delete" from the sending school or the receiving one, by GUID_ID. A registration
// of the own side
// goes while the other school has not answered, or after a refusal; also when the other server
// refused it, so that no half-registered move stays. One already gone answers as withdrawn.
ProcResult Withdraw(const ProcCall& call)
{
    Store& db = call.Db;
    const bool bySender = call.OpCode == protocol::open_xs_yd_zx_delete::ProvinceOut;
    const auto found = FindMove(db, call.Text("GUID_ID").trimmed());
    if (!found)
        return ProcResult::Empty();
    const MoveRow& m = *found;
    RequireSideSchool(call, m, bySender);
    const QChar own = m.State[bySender ? 0 : 4], other = m.State[bySender ? 4 : 0];
    if (!IsRefused(m.State) && !(own == QLatin1Char('3') && other == QLatin1Char('1')))
        throw AppError(QStringLiteral("对方学校已同意该转学申请，不能删除"));
    db.ExecCount(QStringLiteral("DELETE FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {m.Guid});
    db.ExecCount(QStringLiteral("DELETE FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {m.Guid});
    return ProcResult::Empty();
}

// "open_xs_yd_zx_update_sn_move" from the schools' forms or the approval page. Closes this
// server's side
// of an approved move, once: the sending server marks the student transferred out; the
// receiving one, which holds his archive now, puts him in the chosen class with a new auxiliary
// number.
ProcResult CloseSide(const ProcCall& call)
{
    Store& db = call.Db;
    const MoveRow m = RequireMove(db, call.Text("GUID_ID").trimmed());
    if (call.Session.Delegated())
        RequireMoveParty(call.Session, m.OtherCounty(), m.OtherSchool(),
                         call.OpCode == protocol::open_xs_yd_zx_update_sn_move::BySchool ? MoveParty::School : MoveParty::Bureau);
    else
        rights::RequireSchoolScope(call, m.OwnSchool());
    if (m.State != QLatin1String(kTwoSidedComplete))
        throw AppError(QStringLiteral("该转学还没有审批完成，学生档案不能迁移"));
    if (m.Moved == Yes())
        return ProcResult::Empty();

    const auto st = db.Rows(QStringLiteral("SELECT XSZT, XXDM, BJBH, BJMC, NJM, XJFH, XM FROM XS_JBXX WHERE XH = ?"), {m.Xh});
    if (st.isEmpty())
        throw AppError(QStringLiteral("学生%1的档案还没有迁移到本服务器，请先完成数据迁移").arg(Shown(m.Xh)));
    if (!m.SendingSide()) {
        // The record arrived under his number is his: never another student's of this county.
        const QString incoming = db.Scalar(QStringLiteral("SELECT XM FROM XS_YD_ZX_TMP WHERE GUID_ID = ?"), {m.Guid}).toString();
        if (const QString held = HeldNumberRefusal(db, m.Xh, incoming, false); !held.isEmpty())
            throw AppError(held);
    }
    RequireNotGraduated(db, m.Xh);
    const QVariantList& old = st[0];
    const SessionContext& s = call.Session;
    QList<ChangeLogEntry> log;
    QString content = QStringLiteral("转往省内");
    QString xjfh2 = old[5].toString();
    if (m.SendingSide()) {
        if (old[0].toString() != QLatin1String("01"))
            throw AppError(QStringLiteral("学生%1已不在校，该转学不能完成").arg(old[6].toString()));
        log.append({QStringLiteral("XSZT"), old[0], QStringLiteral("05")});
        db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET XSZT = '05' WHERE XH = ?"), {m.Xh});
        const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear)), term = Setting(db, QLatin1String(core::kCfgTerm));
        db.ExecCount(QStringLiteral("UPDATE XX_BJ SET XSS = XSS - 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ? AND XSS > 0"),
                     {old[1], old[2], year, term});
    } else {
        const QString bjmc = GradeClassName(db, m.Xxxdm, m.Njm, m.Xbjbh);
        xjfh2 = roll::NewClassAuxiliaryNumber(db, m.Xxxdm, m.Njm);
        if (xjfh2.isEmpty())
            xjfh2 = old[5].toString();
        log += {{QStringLiteral("XSZT"), old[0], QStringLiteral("01")}, {QStringLiteral("XXDM"), old[1], m.Xxxdm},
                {QStringLiteral("BJBH"), old[2], m.Xbjbh},             {QStringLiteral("BJMC"), old[3], bjmc},
                {QStringLiteral("NJM"), old[4], m.Njm},                {QStringLiteral("XJFH"), old[5], xjfh2}};
        db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET XSZT = '01', XXDM = ?, BJBH = ?, BJMC = ?, NJM = ?, XJFH = ? WHERE XH = ?"),
                     {m.Xxxdm, m.Xbjbh, bjmc, m.Njm, xjfh2, m.Xh});
        const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear)), term = Setting(db, QLatin1String(core::kCfgTerm));
        db.ExecCount(QStringLiteral("UPDATE XX_BJ SET XSS = XSS + 1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                     {m.Xxxdm, m.Xbjbh, year, term});
        content = QStringLiteral("省内转入：") + bjmc;
    }
    WriteChangeLog(db, s, QStringLiteral("XS_JBXX"), m.Xh, QStringLiteral("U"), log);
    db.ExecCount(QStringLiteral("UPDATE XS_YD_ZX_TMP SET SFQY = ?, XJFH2 = ? WHERE GUID_ID = ?"), {Yes(), xjfh2, m.Guid});
    const auto reg = db.Rows(QStringLiteral("SELECT YDM, XN, XQ, NJM, YDSM, BZ, XXMC FROM XS_YD_SP_TMP WHERE GUID_ID = ?"), {m.Guid});
    if (!reg.isEmpty())
        db.ExecCount(QStringLiteral("INSERT INTO XS_YD (XH, XN, XQ, NJM, YDM, NR, YY, BZ, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '1', ?, ?)"),
                     {m.Xh, reg[0][1], reg[0][2], reg[0][3], reg[0][0], content.left(200), reg[0][4].toString().left(100),
                      reg[0][5], OwnCounty(db), s.FullName, db.ToDb(ColumnType::Date, QDate::currentDate()), m.Guid,
                      reg[0][6]});
    return ProcResult::Empty();
}

} // namespace

QString MoveType(bool sendingSide, const QString& ysxm, const QString& xsxm)
{
    return QString(QLatin1Char(sendingSide ? '7' : '4')) + QLatin1Char(ysxm.left(4) == xsxm.left(4) ? '2' : '3');
}

QString GradeClassName(Store& db, const QString& xxdm, const QString& njm, const QString& bjbh)
{
    for (const QVariantList& c : GradeClasses(db, xxdm, njm))
        if (c[0].toString() == bjbh)
            return c[1].toString();
    throw AppError(QStringLiteral("请选择要转入的班级! 只能转入到同年级班级。"));
}

QString SideLevels(Store& db, const QString& xxdm, const QString& zxlxm, const QString& njm)
{
    const auto rows = db.Rows(QStringLiteral("SELECT SFZXXX, SFJYJ, SFDSJYJ FROM SYS_YD_SP_ZX WHERE XXDM = ? AND ZXLXM = ? AND NJM = ?"), {xxdm, zxlxm, njm});
    QString levels;
    for (int i = 0; i < 3; ++i)
        levels += !rows.isEmpty() && rows[0].value(i).toString() == Yes() ? QLatin1Char('1') : QLatin1Char('3');
    return levels;
}

OpenMove ApprovedMove(Store& db, const QString& xh, bool sending)
{
    const auto rows = db.Rows(QStringLiteral("SELECT GUID_ID, %1, %2, %3, XM FROM XS_YD_ZX_TMP r WHERE r.XH = ? AND r.ZXLXM IN (%4) AND r.SPLXM = '33333333' "
                                             "AND NOT %5")
                                  .arg(QLatin1String(sending ? "XSXM" : "YSXM"), QLatin1String(sending ? "YXXDM" : "XXXDM"),
                                       QLatin1String(sending ? "XXXDM" : "YXXDM"), sending ? kOutTypes : kInTypes, Moved()),
                              {xh});
    if (rows.isEmpty())
        return {};
    return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString(), rows[0][3].toString(), rows[0][4].toString()};
}

void RequireMoveParty(const SessionContext& s, const QString& otherCounty, const QString& otherSchool, MoveParty party)
{
    if (s.SXM != otherCounty)
        throw AppError(QStringLiteral("县区%1的用户不能使用县区%2的记录").arg(s.SXM, Shown(otherCounty)));
    const bool school = protocol::IsSchool(s.UserKind);
    const bool bureau = protocol::IsBureau(s.UserKind) || protocol::IsCentralSchool(s.UserKind);
    if (school && party != MoveParty::Bureau) {
        if (s.XXDM != otherSchool)
            throw AppError(QString::fromUtf8(rights::kOtherSchool));
        return;
    }
    if (!(bureau && party != MoveParty::School))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
}

void AddProvinceMoveProcedures(ProcedureRegistry& registry)
{
    namespace ops = protocol::open_xs_yd;
    registry.Extend(ops::Proc)
        .Open(ops::ProvinceOutOthersTurn, Rows(MoveList(kOutTypes, true, OthersTurn(true), false)))
        .Open(ops::ProvinceOutOwnTurn, Rows(MoveList(kOutTypes, true, OwnTurnOrUnfinished(true), false)))
        .Open(ops::ProvinceOutRefused, Rows(MoveList(kOutTypes, true, QStringLiteral("r.SPLXM LIKE '%2%'"), true)))
        .Open(ops::ProvinceOutDone, Rows(MoveList(kOutTypes, true, QStringLiteral("r.SPLXM = '33333333' AND ") + Moved(), true)))
        .Open(ops::ProvinceInOthersTurn, Rows(MoveList(kInTypes, false, OthersTurn(false), false)))
        .Open(ops::ProvinceInOwnTurn, Rows(MoveList(kInTypes, false, OwnTurnOrUnfinished(false), false)))
        .Open(ops::ProvinceInRefused, Rows(MoveList(kInTypes, false, QStringLiteral("r.SPLXM LIKE '%2%'"), true)))
        .Open(ops::ProvinceInDone, Rows(MoveList(kInTypes, false, QStringLiteral("r.SPLXM = '33333333' AND ") + Moved(), true)))
        .Open(ops::StudentRecord, StudentRecord)
        .Open(ops::Levels, Levels)
        .Open(ops::CountySchools, CountySchools)
        .Open(ops::Counties, Counties)
        .Open(ops::SchoolName, SchoolName)
        .FromOtherCounty({ops::StudentRecord, ops::Levels, ops::CountySchools, ops::SchoolName, ops::FindByMainNumber,
                          ops::FindByAuxiliaryNumber, ops::FindByName, ops::FilteredSchools, ops::SchoolGrades},
                         {kRegisterNode});
    // The schools' forms serve the registration function, the bureaus' decisions the approval.
    namespace zx = protocol::open_xs_yd_zx_delete;
    registry.Extend(zx::Proc)
        .Exec({zx::ProvinceOut, zx::ProvinceIn}, Withdraw)
        .FromOtherCounty({zx::ProvinceOut, zx::ProvinceIn}, {kRegisterNode});
    const QString right = rights::Nodes({kRegisterNode});
    const QString either = rights::Nodes({kRegisterNode, kApprovalNode});
    namespace check = protocol::open_xs_yd_check_ydjs;
    registry.Add(Procedure(check::Proc, right).ExecReads(check::Check, CheckTransferable).FromOtherCounty({check::Check}, {kRegisterNode}));
    namespace out = protocol::open_xs_yd_zx_insert_sn;
    registry.Add(Procedure(out::Proc, right).Exec({out::BySender, out::ByReceiver}, RegisterOut).FromOtherCounty({out::BySender, out::ByReceiver}, {kRegisterNode}));
    namespace in = protocol::open_xs_yd_zx_insert_sn_jbxx;
    registry.Add(Procedure(in::Proc, right).Exec({in::BySender, in::ByReceiver}, RegisterIn).FromOtherCounty({in::BySender, in::ByReceiver}, {kRegisterNode}));
    namespace sp = protocol::open_xs_yd_zx_xxsp_sn;
    registry.Add(
        Procedure(sp::Proc, right).OpenWrites({sp::BySender, sp::ByReceiver}, SchoolDecision).FromOtherCounty({sp::BySender, sp::ByReceiver}, {kRegisterNode}));
    namespace outxian = protocol::open_xs_yd_sp_tmp_upate_outxian;
    registry.Add(Procedure(outxian::Proc, rights::Nodes({kApprovalNode}))
                     .Exec({outxian::Refuse, outxian::Approve}, OtherCountyDecision)
                     .FromOtherCounty({outxian::Refuse, outxian::Approve}, {kApprovalNode}));
    namespace finish = protocol::open_xs_yd_zx_update_sn_move;
    registry.Add(Procedure(finish::Proc, either)
                     .Exec({finish::BySchool, finish::ByApproval}, CloseSide)
                     .FromOtherCounty({finish::BySchool}, {kRegisterNode})
                     .FromOtherCounty({finish::ByApproval}, {kApprovalNode}));
}

} // namespace server::procs::moves
