// Demo rows of the status changes: the approval-state code table, the reasons' help lists, the
// settings (kind switches, sick-leave fields), the approval settings of every school, kind and
// grade, and registrations in every state at the schools of the central school and the bureau,
// with completed changes in two terms.
#include "server/procedures/statuschange/StatusChange.h"

#include "server/procedures/ProcSupport.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/SessionContext.h"
#include "server/core/Store.h"
#include "protocol/StatusChange.h"

#include <QDate>
#include <QSet>

namespace server::procs {

namespace {

using namespace yd;
using Code = DemoCode;

const QList<Code> kSuspensionReasons{{"01", "患病", "HB"}, {"02", "家庭困难", "JTKN"}, {"03", "随父母外出", "SFMWC"}, {"04", "其他", "QT"}};
const QList<Code> kDurations{{"01", "半年", "BN"}, {"02", "1年", "1N"}, {"03", "2年", "2N"}};
const QList<Code> kDropOutReasons{{"01", "患病", "HB"}, {"02", "家庭困难", "JTKN"}, {"03", "厌学", "YX"}, {"04", "其他", "QT"}};
const QList<Code> kDeathReasons{{"01", "疾病", "JB"}, {"02", "交通事故", "JTSG"}, {"03", "溺水", "NS"}, {"04", "其他意外", "QTYW"}};
const QList<Code> kDecreaseReasons{{"01", "出国(境)", "CGJ"}, {"02", "入伍", "RW"}, {"03", "其他", "QT"}};
// The move kinds, the system's own codes (EnsureStatusChangeCodes).
const QList<Code> kMoveKinds{{"41", "县内转入", "XNZR"},   {"42", "同市县外转入", "TSXWZR"}, {"43", "省内跨市转入", "SNKSZR"},
                             {"61", "留级", "LJ"},         {"62", "跳级", "TJ"},           {"71", "县内转出", "XNZC"},
                             {"72", "同市县外转出", "TSXWZC"}, {"73", "省内跨市转出", "SNKSZC"}, {"81", "转往省外", "ZWSW"},
                             {"51", "省外转入", "SWZR"}};
// The fifteen kind switches of the hub; schools may not register repeats.
const char* const kSwitches[] = {"休学", "退学", "死亡", "其它减少", "转往县区内", "转往省内", "转往省外", "复学",
                                 "县区内转入", "省内转入", "省外转入", "其它增加", "换班(文理分班)", "留级", "跳级"};

const char* const kUnits[] = {"学校", "中心校", "县区教育局", "地市教育局"};

// The one-line text of a state: the first refusal, else the party that acts next, else approved.
QString StateText(const QString& state)
{
    const bool twoSided = state.mid(4) != QLatin1String("0000");
    const auto unit = [&](int i) {
        const QString u = QString::fromUtf8(kUnits[i % 4]);
        return twoSided ? (i < 4 ? QStringLiteral("转出方") : QStringLiteral("转入方")) + u : u;
    };
    const int refused = state.indexOf(QLatin1Char('2'));
    if (refused >= 0)
        return unit(refused) + QStringLiteral("不同意");
    const int waiting = protocol::NextApprovalPosition(state) - 1;
    if (waiting >= 0)
        return QStringLiteral("待") + unit(waiting) + QStringLiteral("审批");
    return QStringLiteral("审批通过");
}

// Every state: 81 one-sided ("xxxx0000") and 6,561 two-sided, each position "1", "2" or "3";
// a table that holds them already is left alone.
void SeedStateCodes(Store& db)
{
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM MB_SPLX")).isNull())
        return;
    QSqlQuery q = db.Prepare(QStringLiteral("INSERT INTO MB_SPLX (SPLXM, SPLXSM, PY) VALUES (?, ?, '')"));
    for (int sides = 1; sides <= 2; ++sides) {
        const int positions = sides * 4;
        int total = 1;
        for (int i = 0; i < positions; ++i)
            total *= 3;
        for (int n = 0; n < total; ++n) {
            QString state;
            for (int i = 0, v = n; i < positions; ++i, v /= 3)
                state.prepend(QLatin1Char(char('1' + v % 3)));
            if (sides == 1)
                state += QStringLiteral("0000");
            db.Run(q, {state, StateText(state)});
        }
    }
    ListCodeTable(db, QStringLiteral("SPLX"), QStringLiteral("审批类型"), false, QStringLiteral("SELECT SPLXM, SPLXSM, PY FROM MB_SPLX ORDER BY SPLXM"));
}

void SeedSettings(Store& db)
{
    QSqlQuery set = db.Prepare(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(QLatin1String(core::kConfigTable)));
    for (const char* name : kSwitches)
        db.Run(set, {QString::fromUtf8(name), QString::fromUtf8(qstrcmp(name, "留级") == 0 ? "否" : "是")});
    db.Run(set, {QStringLiteral("SF_INPUT_XX_BXBZ"), Yes()});
    db.Run(set, {QStringLiteral("SF_INPUT_XX_BXJYYY"), Yes()});
    db.Run(set, {QStringLiteral("SF_INPUT_XX_BXBS"), QStringLiteral("否")});
    db.Run(set, {protocol::KeyOf(protocol::SystemSetting::BureauDecidesCentralSchools), No()});
}

// Suspensions and drop-outs go through the central school (primary schools) and the bureau,
// deaths and repeats and skips through the bureau only, other decreases through nobody;
// transfers through both, transfers from another county through the receiving bureau, and
// transfers out of the province also through the city.
void SeedApprovalSettings(Store& db)
{
    const QString by = QStringLiteral("系统");
    const QVariant on = db.ToDb(ColumnType::Date, QDate::currentDate());
    QSqlQuery kinds = db.Prepare(QStringLiteral("INSERT INTO SYS_YD_SP_FZX (XXDM, YDM, NJM, SFZXXX, SFJYJ, SFDSJYJ, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, '否', ?, ?)"));
    QSqlQuery moves = db.Prepare(QStringLiteral("INSERT INTO SYS_YD_SP_ZX (XXDM, ZXLXM, NJM, SFZXXX, SFJYJ, SFDSJYJ, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    const QString no = QStringLiteral("否");
    const auto grades = db.Rows(QStringLiteral("SELECT DISTINCT XXDM, NJM FROM XX_BJ ORDER BY XXDM, NJM"));
    for (const QVariantList& g : grades) {
        const bool primary = g[1].toString().startsWith(QLatin1Char('1'));
        const QString central = primary ? Yes() : no;
        const struct {
            const char* Ydm;
            QString Central, Bureau;
        } rules[] = {{"01", central, Yes()}, {"31", central, Yes()}, {"41", no, Yes()}, {"51", no, no}, {"21", no, Yes()}, {"24", no, Yes()}};
        for (const auto& r : rules)
            db.Run(kinds, {g[0], QLatin1String(r.Ydm), g[1], r.Central, r.Bureau, by, on});
        for (const char* zxlxm : {"71", "72", "73"})
            db.Run(moves, {g[0], QLatin1String(zxlxm), g[1], central, Yes(), no, by, on});
        db.Run(moves, {g[0], QStringLiteral("81"), g[1], central, Yes(), no, by, on});
        // A student coming from another county: the receiving bureau approves.
        for (const char* zxlxm : {"42", "43"})
            db.Run(moves, {g[0], QLatin1String(zxlxm), g[1], no, Yes(), no, by, on});
    }
}

// Registrations in five states at the schools of the central school (primary) and the bureau.
void SeedRegistrations(Store& db)
{
    SessionContext system;
    system.FullName = QStringLiteral("系统");
    system.LoginName = QStringLiteral("system");
    system.SXM = Setting(db, QLatin1String(core::kCfgCounty));
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const int first = year.left(4).toInt();
    const QString lastYear = QStringLiteral("%1/%2").arg(first - 1).arg(first);
    const QString otherTerm = term == QStringLiteral("上") ? QStringLiteral("下") : QStringLiteral("上");
    const QString otherYear = term == QStringLiteral("上") ? lastYear : year;

    const QStringList central{QLatin1String(demo::kSchool1), QLatin1String(demo::kSchool5)};
    const QStringList all{QLatin1String(demo::kSchool1), QLatin1String(demo::kSchool2), QLatin1String(demo::kSchool3),
                          QLatin1String(demo::kSchool5)};
    // Students of the middle grades: the first and last grades' classes stay whole for the other
    // areas' demo walkthroughs.
    QHash<QString, QStringList> students;
    for (const QString& xxdm : all)
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? AND NJM IN ('12', '13', '14', '15', '22', '32') "
                                                            "AND XSZT = '01' ORDER BY XH DESC"),
                                             {xxdm}))
            students[xxdm].append(r[0].toString());
    QHash<QString, int> used;

    // waiting for the central school, the bureau (two groups); approved; refused (by the central
    // school or the bureau). None waits for the city: its level is decided outside this system, so
    // such a change could never be decided here and would keep its school from the term rollover.
    const char* const states[] = {"31130000", "33130000", "33130000", "33330000", "33230000"};
    const char* const reasons[] = {"患病", "家庭困难", "随父母外出", "其他"};
    int n = 0;
    for (int c = 0; c < 5; ++c) {
        for (int i = 0; i < 20; ++i, ++n) {
            // The approved ones at the second primary school, whose students the other areas'
            // demo walkthroughs do not count on.
            const QString xxdm = c == 0 ? central[i % 2] : c == 3 ? QLatin1String(demo::kSchool5) : all[i % 4];
            QString state = QLatin1String(states[c]);
            if (c == 4 && central.contains(xxdm) && i % 3 == 0)
                state = QStringLiteral("32130000");
            const QStringList& pool = students[xxdm];
            if (pool.isEmpty())
                continue;
            const QString xh = pool.value(used[xxdm]++ * 7 % pool.size());
            const QString njm = db.Scalar(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {xh}).toString();
            const Kind* kind = &Kinds()[(i + c) % Kinds().size()];
            NewRegistration r;
            r.Xh = xh;
            r.Xxdm = xxdm;
            r.Guid = DemoGuid(QStringLiteral("YDSP:%1").arg(n));
            r.State = state;
            r.Year = c == 3 && i % 2 ? otherYear : year;
            r.Term = c == 3 && i % 2 ? otherTerm : term;
            r.Ydrq = db.ToDb(ColumnType::Date, QDate(first, 9, 1).addDays(n));
            r.Reason = QString::fromUtf8(reasons[n % 4]);
            const QString ydm = QLatin1String(kind->Ydm);
            if (ydm == QLatin1String("21") || ydm == QLatin1String("24")) {
                const auto targets = TargetClasses(db, xxdm, njm, ydm == QLatin1String("21"));
                if (targets.isEmpty())
                    kind = KindOf(QStringLiteral("01"));
                else {
                    r.Columns = {"YDM", "ZXLXM", "YSXM", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY"};
                    r.Values = {ydm, QLatin1String(kind->Zxlxm), system.SXM, system.SXM, xxdm, targets[0][0], targets[0][1], r.Reason};
                    r.Xxxdm = xxdm;
                }
            } else if (ydm == QLatin1String("61")) {
                r.Columns = {"YDM", "ZXLXM", "YSXM", "XSXM", "XBJ", "ZXYY"};
                r.Values = {ydm, QLatin1String(kind->Zxlxm), system.SXM, QStringLiteral("110101"), QStringLiteral("北京市东城区第一小学"), r.Reason};
                r.Xsxm = QStringLiteral("110101");
            }
            const QString kindYdm = QLatin1String(kind->Ydm);
            // Every third request carries a remark.
            if (n % 3 == 0)
                r.Bz = QStringLiteral("家长已签字确认");
            if (kindYdm == QLatin1String("01")) {
                // A sick leave names its illness and hospital (the county asks for no history).
                const bool sick = r.Reason == QStringLiteral("患病");
                r.Columns = {"XXYYSM", "XXSCSM", "SFFX", "BXBZ", "BXJYYY"};
                r.Values = {r.Reason, QStringLiteral("1年"), QStringLiteral("否"), sick ? QVariant(QStringLiteral("肺炎")) : QVariant(),
                            sick ? QVariant(QStringLiteral("示范县人民医院")) : QVariant()};
            } else if (kindYdm == QLatin1String("31")) {
                r.Columns = {"TXYYSM"};
                r.Values = {r.Reason};
            } else if (kindYdm == QLatin1String("41")) {
                r.Columns = {"SWYYSM", "SFFZCSW", "SFXXFZ"};
                r.Values = {QStringLiteral("疾病"), QStringLiteral("否"), QStringLiteral("否")};
            } else if (kindYdm == QLatin1String("51")) {
                r.Columns = {"QTJSSM"};
                r.Values = {QStringLiteral("出国(境)")};
            }
            // Every level above the school decided as the approval decides: the request written as
            // it waited and each decision (its approver, date and the refusal's opinion) taken on
            // it. A decided level these settings do not ask keeps their state; a refused request is
            // refused by the last level they ask.
            const QString waited = InitialState(db, *kind, xxdm, njm);
            const QString refusal = QStringLiteral("材料不全，不同意");
            QString target = state;
            for (int p = 0; p < target.size() && p < waited.size(); ++p)
                if (waited[p] != QLatin1Char('1') && state[p] != QLatin1Char('1'))
                    target[p] = waited[p];
            if (state.contains(QLatin1Char('2')) && !target.contains(QLatin1Char('2')) && waited.contains(QLatin1Char('1')))
                target[waited.lastIndexOf(QLatin1Char('1'))] = QLatin1Char('2');
            if (state.contains(QLatin1Char('2')) != target.contains(QLatin1Char('2'))) {
                // A refusal where nobody approves: written as it is.
                WriteRegistration(db, system, *kind, r);
                for (const char* table : {kRegister, kind->Table})
                    db.ExecCount(QStringLiteral("UPDATE %1 SET SPBZ = ? WHERE GUID_ID = ?").arg(QLatin1String(table)), {refusal, r.Guid});
                continue;
            }
            QList<int> decided;
            r.State = target;
            for (int p = 0; p < target.size() && p < waited.size(); ++p)
                if (waited[p] == QLatin1Char('1') && target[p] != QLatin1Char('1')) {
                    decided << p;
                    r.State[p] = QLatin1Char('1');
                }
            WriteRegistration(db, system, *kind, r);
            for (int p : decided) {
                const bool agreed = target[p] == QLatin1Char('3');
                r.State = ApplyDecision(db, system, r.Guid, r.State, p + 1, agreed ? 3 : 2, agreed ? QString() : refusal);
            }
        }
    }
}

// The changes the pupils' records hold from the records' own demo get the registrations every
// completed change has, with its date, classes, schools and counties: the queries of the changes
// read them there. Written waiting, then marked complete, so that nothing is carried out again.
void RegisterRecordedChanges(Store& db)
{
    SessionContext system;
    system.FullName = QStringLiteral("系统");
    system.LoginName = QStringLiteral("system");
    system.SXM = Setting(db, QLatin1String(core::kCfgCounty));
    const QString county = system.SXM;
    // The other demo county, whose first school the moves between counties come from or go to.
    const QString neighbour = county == QLatin1String(demo::kCounty) ? QLatin1String(demo::kNeighbourCounty) : QLatin1String(demo::kCounty);
    const QString neighbourSchool = demo::SchoolCode(neighbour, 1);
    const QString neighbourName = neighbour == QLatin1String(demo::kNeighbourCounty) ? QString::fromUtf8(demo::kNeighbourSchool1Name)
                                                                                     : QString::fromUtf8(demo::kSchool1Name);
    const auto rows = db.Rows(
        QStringLiteral("SELECT y.ID, y.XH, y.YDM, y.XN, y.XQ, y.GUID_ID, s.XXDM, s.NJM, s.BJBH, s.BJMC, s.XJFH, X.XXMC FROM XS_YD y "
                       "JOIN XS_JBXX s ON s.XH = y.XH LEFT JOIN %1 X ON X.XXDM = s.XXDM "
                       "WHERE y.YDM IN ('01', '02', '04', '11', '12', '21', '22', '24') "
                       "AND NOT EXISTS (SELECT 1 FROM %2 p WHERE p.GUID_ID = y.GUID_ID) ORDER BY y.ID")
            .arg(QLatin1String(core::kSchoolTable), QLatin1String(kRegister)));
    int n = 0;
    for (const QVariantList& row : rows) {
        const QString xh = row[1].toString(), ydm = row[2].toString(), year = row[3].toString(), term = row[4].toString();
        const QString xxdm = row[6].toString(), njm = row[7].toString(), bjbh = row[8].toString(), bjmc = row[9].toString();
        const QString xjfh = row[10].toString(), school = row[11].toString();
        QString guid = row[5].toString();
        if (guid.isEmpty()) {
            guid = DemoGuid(QStringLiteral("YDREC:%1").arg(row[0].toString()));
            db.ExecCount(QStringLiteral("UPDATE XS_YD SET GUID_ID = ? WHERE ID = ?"), {guid, row[0]});
        }
        const int first = year.left(4).toInt();
        const QDate day = QDate(term == QStringLiteral("下") ? first + 1 : first, term == QStringLiteral("下") ? 3 : 10, 8).addDays(n++ % 20);
        const Kind* kind = KindOf(ydm);
        NewRegistration r;
        r.Xh = xh;
        r.Xxdm = xxdm;
        r.Guid = guid;
        r.State = QStringLiteral("31130000");
        r.Year = year;
        r.Term = term;
        r.Ydrq = db.ToDb(ColumnType::Date, day);
        r.Reason = QStringLiteral("家长申请");
        r.Ybj = school + bjmc;
        const auto move = [&](const QString& zxlxm, const QString& from, const QString& fromCounty, const QString& to,
                              const QString& toCounty, const QString& toClass, const QString& toClassName) {
            r.Columns = {"YDM", "ZXLXM", "YSXM", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "XJFH"};
            r.Values = {ydm, zxlxm, fromCounty, toCounty, to, toClass, toClassName, r.Reason, xjfh};
            r.Xxdm = from;
            r.Xxxdm = to;
            r.Ysxm = fromCounty;
            r.Xsxm = toCounty;
        };
        if (ydm == QLatin1String("01")) {
            r.Columns = {"XXYYSM", "XXSCSM", "SFFX", "BXBZ"};
            r.Values = {QStringLiteral("患病"), QStringLiteral("1年"), QStringLiteral("否"), QStringLiteral("肺炎")};
        } else if (ydm == QLatin1String("02")) {
            // The suspension it ends, a year before.
            NewRegistration sus = r;
            sus.Guid = DemoGuid(QStringLiteral("YDREC-XX:%1").arg(row[0].toString()));
            sus.Year = QStringLiteral("%1/%2").arg(first - 1).arg(first);
            sus.Ydrq = db.ToDb(ColumnType::Date, day.addYears(-1));
            sus.Columns = {"XXYYSM", "XXSCSM", "SFFX", "BXBZ"};
            sus.Values = {QStringLiteral("患病"), QStringLiteral("1年"), QStringLiteral("是"), QVariant()};
            WriteRegistration(db, system, *KindOf(QStringLiteral("01")), sus);
            for (const char* table : {kRegister, "XS_YD_XX_TMP"})
                db.ExecCount(QStringLiteral("UPDATE %1 SET SPLXM = ? WHERE GUID_ID = ?").arg(QLatin1String(table)),
                             {QLatin1String(kOneSidedComplete), sus.Guid});
            r.Reason = QStringLiteral("复学");
            r.Columns = {"XXXDM", "XBJBH", "XBJ", "XJFH", "GUID_XX"};
            r.Values = {xxdm, bjbh, bjmc, xjfh, sus.Guid};
            r.Xxxdm = xxdm;
        } else if (ydm == QLatin1String("11") || ydm == QLatin1String("12")) {
            // 11 came from, 12 went to another school of the county, one that teaches his grade
            // where there is one.
            QString other = db.Scalar(QStringLiteral("SELECT MIN(XXDM) FROM XX_BJ WHERE NJM = ? AND XXDM <> ?"), {njm, xxdm}).toString();
            if (other.isEmpty())
                other = db.Scalar(QStringLiteral("SELECT MAX(XXDM) FROM XX_BJ WHERE XXDM <> ?"), {xxdm}).toString();
            const QString otherName =
                db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {other}).toString();
            if (ydm == QLatin1String("11")) {
                r.Ybj = otherName + bjmc;
                move(QStringLiteral("41"), other, county, xxdm, county, bjbh, school + bjmc);
            } else {
                move(QStringLiteral("71"), xxdm, county, other, county, QString(), otherName + bjmc);
            }
        } else if (ydm == QLatin1String("04")) {
            // Came from the neighbouring county: the registration as the receiving server keeps it.
            r.Xxmc = neighbourName;
            r.Ybj = neighbourName + bjmc;
            move(QStringLiteral("42"), neighbourSchool, neighbour, xxdm, county, bjbh, school + bjmc);
        } else if (ydm == QLatin1String("22")) {
            move(QStringLiteral("72"), xxdm, county, neighbourSchool, neighbour, QString(), neighbourName + bjmc);
        } else {
            const auto targets = TargetClasses(db, xxdm, njm, ydm == QLatin1String("21"));
            move(QLatin1String(kind->Zxlxm), xxdm, county, xxdm, county, targets.isEmpty() ? bjbh : targets[0][0].toString(),
                 targets.isEmpty() ? bjmc : targets[0][1].toString());
        }
        WriteRegistration(db, system, *kind, r);
        // A move between two schools was agreed by both sides.
        const char* state = QStringList{"04", "11", "12", "22"}.contains(ydm) ? kTwoSidedComplete : kOneSidedComplete;
        for (const char* table : {kRegister, kind->Table})
            db.ExecCount(QStringLiteral("UPDATE %1 SET SPLXM = ? WHERE GUID_ID = ?").arg(QLatin1String(table)), {QLatin1String(state), guid});
        // A move between counties whose archive has moved: this server's side is done.
        if (kind->ByMove)
            db.ExecCount(QStringLiteral("UPDATE %1 SET SFQY = ? WHERE GUID_ID = ?").arg(QLatin1String(kTransfers)), {Yes(), guid});
    }
}

} // namespace

void EnsureStatusChangeCodes(Store& db)
{
    Transaction tx(db);
    SeedStateCodes(db);
    EnsureSystemCodes(db, QStringLiteral("ZXLX"), QStringLiteral("转学类型"), kMoveKinds);
    tx.Commit();
}

void SeedStatusChangeDemo(Store& db)
{
    EnsureStatusChangeCodes(db);
    AddDemoCodes(db, QStringLiteral("XXYY"), QStringLiteral("休学原因"), kSuspensionReasons);
    AddDemoCodes(db, QStringLiteral("XXSC"), QStringLiteral("休学时长"), kDurations);
    AddDemoCodes(db, QStringLiteral("TXYY"), QStringLiteral("退学原因"), kDropOutReasons);
    AddDemoCodes(db, QStringLiteral("SWYY"), QStringLiteral("死亡原因"), kDeathReasons);
    AddDemoCodes(db, QStringLiteral("QTJS"), QStringLiteral("减少原因"), kDecreaseReasons);
    SeedSettings(db);
    SeedApprovalSettings(db);
    SeedRegistrations(db);
    RegisterRecordedChanges(db);
    SeedIncreaseDemo(db);
    SeedClassMoveDemo(db);
}

} // namespace server::procs
