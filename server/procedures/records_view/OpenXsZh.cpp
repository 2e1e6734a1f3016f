// One student's whole record, tab by tab: "open_xs_zh".
//
// Every op reads the student's own rows, after the student's school is checked against the caller's
// scope: 1 learning history, 2 photo, 3 a change record, 4 the student's class, 11 basic record,
// 12 to 29 the record's tabs in their order.
#include "server/procedures/records_view/RecordView.h"
#include "server/procedures/ProcSupport.h"
#include "protocol/Exchange.h"
#include "server/procedures/core/Core.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <QHash>

namespace server::procs {

namespace {

using namespace records;

// The status changes' approval register, and the student records their registrations hold until
// the change is approved.
const char* const kChangeRegister = "XS_YD_SP_TMP";
const char* const kPendingRecords = "XS_YD_JBXX";
const char* const kPendingPhotos = "XS_YD_JBXX_ZP";

struct Tab {
    const char* Table;
    const char* Columns; // the tab's columns, as its dataset declares them
    const char* Order;
};

// Ops 12 to 29.
const QHash<int, Tab>& Tabs()
{
    static const QHash<int, Tab> tabs{
        {12, {kStatusChanges, "NJM XN XQ YDM NR YY BZ LRR LRRQ LRXXMC", "XN, XQ, ID"}},
        {13, {"XS_JL", "NJM XN XQ JLNRSM JLJBM JSMCSM JLLXM JLRQ BJDW BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, ID"}},
        {14, {kGrades, "NJM XH XN XQ KSLXM XKSM FXSM FS ZHPJ QTPJ CJLXM BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, KSLXM, XKM, ID"}},
        {15, {kEvaluations, "NJM XH XN XQ PJFLSM PJNR JFDJSM BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, PJSZID, ID"}},
        {16, {kGraduation, "XDM XN XSZTM BYZSH BYRQ BYXXMC BYBJMC BYQXSM BZ LRR LRRQ XGR XGRQ", "XN, ID"}},
        {17, {"XS_CF", "NJM XN XQ XSCFSM CFYYSM CFRQ DQRQ CXRQ SFCX BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, ID"}},
        {18, {kPositions, "NJM XN XQ XSZWSM RZKSRQ RZJSRQ BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, ID"}},
        {19, {kHardship, "NJM XN XQ PKLBSM PKYYSM ZKXSSM JTNSR BZRQ BZJE BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, ID"}},
        {20, {kHealth,
              "ID XH NJM XN XiongWei ShengGaoS TiZhongS LuoYanLeftS JiaoZhengLeftS JiaoZhengDSLeftS LuoYanRightS "
              "JiaoZhengRightS ShengGaoX TiZhongX LuoYanLeftX JiaoZhengLeftX JiaoZhengDSLeftX LuoYanRightX JiaoZhengRightX "
              "JiaoZhengDSRightX JiaoZhengDSRightS TingLiLeft TingLiRight ShaYan SeJue BiBing KouQiang BianTaoTi XinZang Fei "
              "GanPi WeiChang FeiHuoLiang XueYa MeiBo XiongTou SiZhi PiFu JiZhu PingZu ChuanRanBing FYSM JWBS BZ Doctor "
              "LRXXMC XGRQ XGR LRRQ LRR",
              "XN, ID"}},
        {21, {kFitness,
              "ID XH XN XQ BS NJM XNDF JFDJSM ShengGao TiZhong SGTZ_FZ SGTZ_DJ FHL FHL_FZ FHL_DJ LWTQQ LWTQQ_FZ LWTQQ_DJ M50 "
              "M50_FZ M50_DJ WL WL_FZ WL_DJ YWQZ YWQZ_FZ YWQZ_DJ TJSY TJSY_FZ TJSY_DJ LDTY LDTY_FZ LDTY_DJ M1000 M1000_FZ "
              "M1000_DJ M800 M800_FZ M800_DJ M508 M508_FZ M508_DJ M400 M400_DJ M400_FZ TS TS_FZ TS_DJ TJZ TJZ_FZ TJZ_DJ TSB "
              "TSB_FZ TSB_DJ LQYQ LQYQ_FZ LQYQ_DJ ZQYQ ZQYQ_FZ ZQYQ_DJ PQDQ PQDQ_FZ PQDQ_DJ YTXS YTXS_FZ YTXS_DJ ZSXQ ZSXQ_FZ "
              "ZSXQ_DJ M252 M252_DJ M252_FZ ZQDQ ZQDQ_FZ ZQDQ_DJ JJFSM JJFFZ BZ BZR TYJS LRR LRRQ XGR XGRQ LRXXMC",
              "XN, XQ, ID"}},
        {22, {kAttendance, "NJM XN XQ SJ BJ QK KK CD ZT BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, ID"}},
        {23, {kComments, "NJM XN XQ XH QMPY JFDJSM LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, ID"}},
        {24, {kCredits, "NJM XN XQ MKSM XFLXM XFLXSM XF LRXXMC RDUser RDRQ XGR XGRQ", "XN, XQ, XFLXM, ID"}},
        {25, {kSeniorEvaluations, "NJM XN XQ PJFLGZM JFDJSM BZ LRXXMC XGR XGRQ LRR LRRQ", "XN, XQ, PJFLGZM, ID"}},
        {26, {kResearch, "NJM XN XQ XH KTMC KTCY CDRW CGXS KTRQ WCRQ PJ BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, ID"}},
        {27, {kService, "NJM XH XN XQ FWNR FWDD JNDW FWRQ FWSJ PJ BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, ID"}},
        {28, {kPractice, "NJM XN XQ XH SJNR SJDD SJDW SJRQ SJSJ PJ BZ LRXXMC LRR LRRQ XGR XGRQ", "XN, XQ, ID"}},
        {29, {kProficiency, "XH KH DD_014 DD_020 DD_030 DD_041 DD_050 DD_060 DD_073 DD_074 DD_075 DD_101 DD_103 DD_999", "KH, ID"}},
    };
    return tabs;
}

// Op 11: the basic record as the basic tab declares it, with the school's name.
const char* const kBasicColumns =
    "BJBH BJMC XH SFZ MZM XBM ZZMMM XM CYM CSRQ RXFSSM YBYXX SXZF SFZS SFXQJY XSZT TJM JTDZ JTYM JTDH JTXZSM JTHKSZDSM "
    "HKLBM HKSXM XZSM HKSZDSM HKBZ SXM GATQM FQ FQDW MQ MQDW JHR JHRGXSM JHRSJ TC BZ BZ2 PY BNBH JYJSXM XXDM NJM XJFH "
    "XNBH LRR LRRQ XGR BS";

// The declared columns of a table behind an alias; a name the table lacks is the server's fault.
QList<AnswerColumn> Declared(Store& db, const QString& table, const QString& alias, const QString& names)
{
    const TableDef* t = db.GetSchema().Table(table);
    QList<AnswerColumn> columns;
    for (const QString& name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const ColumnDef* c = t ? t->Column(name) : nullptr;
        if (!c)
            throw AppError(QStringLiteral("数据表%1没有字段%2").arg(table, name));
        columns.append({alias + QLatin1Char('.') + c->Name, c->Name, c->Type == ColumnType::Identity ? ColumnType::Integer : c->Type,
                        c->Size});
    }
    return columns;
}

QString AllColumns(Store& db, const QString& table)
{
    QStringList names;
    for (const ColumnDef& c : db.GetSchema().Table(table)->Columns)
        names.append(c.Name);
    return names.join(QLatin1Char(' '));
}

// The student of [4], within the caller's school scope, and for a school user within the classes
// in which he may find a student at all (a head teacher: his classes); for another county's
// administrator, who opens the students his query found here, within this county.
QString RequireStudent(const ProcCall& call)
{
    const QString xh = call.Text("student").trimmed();
    const QList<QVariantList> rows = call.Db.Rows(QStringLiteral("SELECT XXDM, BJBH FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    RequireQuerySchool(call, TextOf(rows[0][0]));
    rights::RequireStudentFindingClass(call.Db, call.Session, TextOf(rows[0][1]));
    return xh;
}

// The approval's detail of a change whose student joins the roll once it is approved shows only
// the change and the basic tab: until then the register holds no record of him, and the tab shows
// the record and photo his registration holds (none where they stay with another county's
// server). The change's key once the caller may see its school; empty when the register holds
// the student, no change is named or the view is not the approval's.
QString PendingChange(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xh = call.Text("student").trimmed();
    const QString change = call.Text("change").trimmed();
    if (call.Text("basic").trimmed() != QStringLiteral("否") || change.isEmpty()
        || db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XH = ?"), {xh}).toInt() > 0)
        return QString();
    const QList<QVariantList> registered = db.Rows(
        QStringLiteral("SELECT COALESCE(j.XXDM, r.XXXDM, r.YXXDM) FROM %1 r LEFT JOIN %2 j ON j.GUID_ID = r.GUID_ID "
                       "WHERE r.GUID_ID = ? AND r.XH = ?")
            .arg(QLatin1String(kChangeRegister), QLatin1String(kPendingRecords)),
        {change, xh});
    if (registered.isEmpty())
        return QString();
    RequireQuerySchool(call, TextOf(registered[0][0]));
    return change;
}

// The pending student's basic record (op 11) or photo (op 2) as his registration holds it.
ProcResult PendingRows(const ProcCall& call, const QString& change)
{
    Store& db = call.Db;
    const QString xh = call.Text("student").trimmed();
    if (call.OpCode == protocol::open_xs_zh::Photo) {
        const QString photos = QLatin1String(kPendingPhotos);
        return ProcResult::FromPacket(SelectPacket(db, Declared(db, photos, QStringLiteral("p"), QStringLiteral("XH ZP")),
                                                   QStringLiteral("FROM %1 p WHERE p.GUID_ID = ?").arg(photos), {change}));
    }
    QList<AnswerColumn> columns = Declared(db, QLatin1String(kPendingRecords), QStringLiteral("j"), QLatin1String(kBasicColumns));
    columns.append({QStringLiteral("x.XXMC"), QStringLiteral("XXMC"), ColumnType::Text, 60});
    return ProcResult::FromPacket(
        SelectPacket(db, columns,
                     QStringLiteral("FROM %1 j LEFT JOIN %2 x ON x.XXDM = j.XXDM WHERE j.GUID_ID = ? AND j.XH = ?")
                         .arg(QLatin1String(kPendingRecords), QLatin1String(core::kSchoolTable)),
                     {change, xh}));
}

// pending: the key of a change whose student the register does not hold yet (PendingChange).
ProcResult TabRows(const ProcCall& call, const QString& table, const QString& columns, const QString& order,
                   const QString& pending = QString())
{
    const QString xh = pending.isEmpty() ? RequireStudent(call) : call.Text("student").trimmed();
    return ProcResult::FromPacket(SelectPacket(call.Db, Declared(call.Db, table, QStringLiteral("r"), columns),
                                               QStringLiteral("FROM %1 r WHERE r.XH = ? ORDER BY %2").arg(table, order), {xh}));
}

ProcResult OpenXsZh(const ProcCall& call)
{
    Store& db = call.Db;
    switch (call.OpCode) {
    case 1:
        // A pending student has no history yet: his empty list.
        return TabRows(call, QStringLiteral("XS_GRJL"), QStringLiteral("NJM XN XH QSRQ JSRQ SZXX JDBJ ZMR ZW BZ LRR LRRQ XGR XGRQ"),
                       QStringLiteral("QSRQ, ID"), PendingChange(call));
    case 2:
        if (const QString pending = PendingChange(call); !pending.isEmpty())
            return PendingRows(call, pending);
        return TabRows(call, QStringLiteral("XS_JBXX_ZP"), QStringLiteral("XH ZP"), QStringLiteral("XH"));
    case 3: {
        // The change record the approval tab shows, by its key: an approval at home, never a query's.
        if (call.Session.Delegated())
            throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
        const QString xh = RequireStudent(call);
        QList<AnswerColumn> columns = Declared(db, QLatin1String(kStatusChanges), QStringLiteral("r"), AllColumns(db, QLatin1String(kStatusChanges)));
        columns += Declared(db, QStringLiteral("XS_JBXX"), QStringLiteral("s"), QStringLiteral("XM XXDM BJMC XJFH"));
        return ProcResult::FromPacket(SelectPacket(db, columns,
                                                   QStringLiteral("FROM %1 r JOIN XS_JBXX s ON s.XH = r.XH WHERE r.XH = ? AND r.GUID_ID = ?")
                                                       .arg(QLatin1String(kStatusChanges)),
                                                   {xh, call.Text("change").trimmed()}));
    }
    case 4: {
        // The student's grade and class with its kind, as the detail view's header.
        const QString xh = RequireStudent(call);
        QList<AnswerColumn> columns = Declared(db, QStringLiteral("XS_JBXX"), QStringLiteral("s"), QStringLiteral("XH NJM BJBH BJMC XXDM"));
        columns.append({QStringLiteral("(SELECT MAX(c.BJLXM) FROM XX_BJ c WHERE c.XXDM = s.XXDM AND c.BJBH = s.BJBH)"),
                        QStringLiteral("BJLXM"), ColumnType::Text, 2});
        return ProcResult::FromPacket(SelectPacket(db, columns, QStringLiteral("FROM XS_JBXX s WHERE s.XH = ?"), {xh}));
    }
    case 11: {
        if (const QString pending = PendingChange(call); !pending.isEmpty())
            return PendingRows(call, pending);
        const QString xh = RequireStudent(call);
        QList<AnswerColumn> columns = Declared(db, QStringLiteral("XS_JBXX"), QStringLiteral("s"), QLatin1String(kBasicColumns));
        columns.append({QStringLiteral("x.XXMC"), QStringLiteral("XXMC"), ColumnType::Text, 60});
        return ProcResult::FromPacket(SelectPacket(
            db, columns, QStringLiteral("FROM XS_JBXX s LEFT JOIN %1 x ON x.XXDM = s.XXDM WHERE s.XH = ?").arg(QLatin1String(core::kSchoolTable)),
            {xh}));
    }
    default: {
        const Tab& tab = Tabs().value(call.OpCode);
        return TabRows(call, QLatin1String(tab.Table), QLatin1String(tab.Columns), QLatin1String(tab.Order));
    }
    }
}

} // namespace

void AddRecordViewProcedures(ProcedureRegistry& registry)
{
    // The query result's "详细信息" also opens another county's student here (RequireStudent).
    ProcedureDef def = Procedure(protocol::open_xs_zh::Proc, QLatin1String(rights::kRightLogin)).FromOtherCounty();
    for (int op : protocol::open_xs_zh::Proc.Ops)
        def.Open(op, OpenXsZh);
    registry.Add(def);
}

} // namespace server::procs
