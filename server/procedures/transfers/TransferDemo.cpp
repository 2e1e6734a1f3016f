// Demo rows of the transfers: the approval settings of resumptions and of moves into a school,
// ten students suspended last school year and five this year at the second primary school (the
// third grade's resumptions need nobody, the fourth grade's the bureau; the other areas' demo
// counts leave that school alone), and
// in-county moves of both types in every state between the two primary schools, and moves between
// the two demo counties in every state, written alike on both counties' servers.
#include "server/procedures/transfers/Transfers.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/statuschange/StatusChange.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/SessionContext.h"
#include "server/core/Store.h"

#include <QDate>

namespace server::procs {

namespace {

using namespace yd;

void SeedSettings(Store& db)
{
    const QString by = QStringLiteral("系统"), no = QStringLiteral("否");
    const QVariant on = db.ToDb(ColumnType::Date, QDate::currentDate());
    QSqlQuery kinds = db.Prepare(QStringLiteral("INSERT INTO SYS_YD_SP_FZX (XXDM, YDM, NJM, SFZXXX, SFJYJ, SFDSJYJ, LRR, LRRQ) VALUES (?, '02', ?, '否', ?, '否', ?, ?)"));
    // A move into a school needs no further level of the receiving side: its county decides on
    // the sending side, and the second primary school has no central school.
    QSqlQuery moves = db.Prepare(QStringLiteral("INSERT INTO SYS_YD_SP_ZX (XXDM, ZXLXM, NJM, SFZXXX, SFJYJ, SFDSJYJ, LRR, LRRQ) VALUES (?, '41', ?, '否', '否', '否', ?, ?)"));
    for (const QVariantList& g : db.Rows(QStringLiteral("SELECT DISTINCT XXDM, NJM FROM XX_BJ ORDER BY XXDM, NJM"))) {
        const bool bureau = !g[1].toString().startsWith(QLatin1Char('1')) || g[1].toString() == QLatin1String("14");
        db.Run(kinds, {g[0], g[1], bureau ? Yes() : no, by, on});
        db.Run(moves, {g[0], g[1], by, on});
    }
}

void SeedSuspensions(Store& db, const SessionContext& system, const QString& county)
{
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const int first = year.left(4).toInt();
    const QString lastYear = QStringLiteral("%1/%2").arg(first - 1).arg(first);
    const struct {
        int School;
        const char* Njm;
        int LastYear, ThisYear;
    } plan[] = {{5, "13", 5, 3}, {5, "14", 5, 2}};
    int n = 0;
    for (const auto& p : plan) {
        const QString xxdm = demo::SchoolCode(county, p.School);
        const QStringList xhs = FreeStudents(db, xxdm, QLatin1String(p.Njm), p.LastYear + p.ThisYear);
        for (int i = 0; i < xhs.size(); ++i, ++n) {
            const bool last = i < p.LastYear;
            NewRegistration r;
            r.Xh = xhs[i];
            r.Xxdm = xxdm;
            r.Guid = DemoGuid(QStringLiteral("YDXX:%1:%2").arg(county).arg(n));
            r.State = QLatin1String(kOneSidedComplete);
            r.Year = last ? lastYear : year;
            r.Term = last ? QStringLiteral("下") : term;
            r.Ydrq = db.ToDb(ColumnType::Date, last ? QDate(first, 3, 1).addDays(n) : QDate(first, 9, 10).addDays(n));
            r.Reason = i % 2 ? QStringLiteral("家庭困难") : QStringLiteral("患病");
            r.Columns = {"XXYYSM", "XXSCSM", "SFFX"};
            r.Values = {r.Reason, QStringLiteral("1年"), QStringLiteral("否")};
            if (i % 2 == 0) {
                // A sick leave names its illness and hospital (the county asks for no history).
                r.Columns << QStringLiteral("BXBZ") << QStringLiteral("BXJYYY");
                r.Values << QStringLiteral("肺炎") << QStringLiteral("示范县人民医院");
            }
            WriteRegistration(db, system, *KindOf(QStringLiteral("01")), r);
        }
    }
}

// Moves between the two primary schools: each type in both directions, waiting for the other
// school, waiting for the upper levels, refused by the other school and complete.
void SeedCountyMoves(Store& db, const SessionContext& system, const QString& county)
{
    const QString s1 = demo::SchoolCode(county, 1), s5 = demo::SchoolCode(county, 5);
    if (db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE XXDM = ?"), {s5}).isNull())
        return;
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const auto name = [&](const QString& xxdm) { return db.Scalar(QStringLiteral("SELECT XXMC FROM XX_XX WHERE XXDM = ?"), {xxdm}).toString(); };
    int n = 0;
    for (const bool bySender : {true, false}) {
        for (const bool fromFirst : {true, false}) {
            const QString from = fromFirst ? s1 : s5, to = fromFirst ? s5 : s1;
            // Four students of the middle grades, each moving into his grade at the other school.
            QStringList xhs;
            for (const char* grade : {"13", "14", "12", "15"})
                xhs += FreeStudents(db, from, QLatin1String(grade), 4 - int(xhs.size()));
            for (int stage = 0; stage < xhs.size(); ++stage, ++n) {
                const auto st = db.Rows(QStringLiteral("SELECT BJMC, XJFH, NJM FROM XS_JBXX WHERE XH = ?"), {xhs[stage]});
                const QString njm = st[0][2].toString();
                const QList<QVariantList> classes = moves::GradeClasses(db, to, njm);
                if (classes.isEmpty())
                    continue;
                const Kind& kind = *KindOf(QLatin1String(bySender ? "12" : "11"));
                const QString xbj = name(to) + classes[0][1].toString();
                NewRegistration r;
                r.Xh = xhs[stage];
                r.Xxdm = from;
                r.Guid = DemoGuid(QStringLiteral("YDZX:%1:%2").arg(county).arg(n));
                r.State = moves::CountyMoveState(db, from, to, njm, bySender);
                r.Year = year;
                r.Term = term;
                r.Ybj = name(from) + st[0][0].toString();
                r.Reason = QStringLiteral("随父母搬迁");
                if (n % 2 == 1)
                    r.Bz = QStringLiteral("已与转入学校联系");
                r.Ydrq = db.ToDb(ColumnType::Date, QDate(year.left(4).toInt(), 10, 8).addDays(n));
                r.Columns = {"YDM", "ZXLXM", "YSXM", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "XJFH"};
                r.Values = {QLatin1String(kind.Ydm), QLatin1String(kind.Zxlxm), county, county, to, bySender ? QVariant() : classes[0][0],
                            bySender ? QVariant() : xbj, r.Reason, st[0][1]};
                r.Xxxdm = to;
                r.Ysxm = county;
                r.Xsxm = county;
                WriteRegistration(db, system, kind, r);
                if (stage == 0)
                    continue; // waiting for the other school
                if (bySender)
                    db.ExecCount(QStringLiteral("UPDATE XS_YD_ZX_TMP SET XBJBH = ?, XBJ = ? WHERE GUID_ID = ?"), {classes[0][0], xbj, r.Guid});
                // The other school decides; then the upper levels, up to completion.
                QString state = ApplyDecision(db, system, r.Guid, r.State, bySender ? 5 : 1, stage == 2 ? 2 : 3, QString());
                while (stage == 3 && NextPosition(state) != 0)
                    state = ApplyDecision(db, system, r.Guid, state, NextPosition(state), 3, QString());
            }
        }
    }
}

// Moves between the two demo counties, each direction registered by either school: waiting for
// the other school, agreed by it and waiting for the upper levels, and refused by it; and one
// approved on both sides whose archive has not moved yet ("继续迁移"). None has moved: a moved
// student would leave one county's roll and join the other's, whose counts the other areas' demo
// keeps; a move is completed live. Each county's build writes its own side from both counties'
// rolls as their builds generate them, so that both servers hold every move under the same
// GUID_ID and state. The movers are fifth graders of the first primary schools from the back of
// the roll, whom no other demo touches.
void SeedProvinceMoves(Store& db, const QString& county)
{
    const QString home = QLatin1String(demo::kCounty), neighbour = QLatin1String(demo::kNeighbourCounty);
    if (county != home && county != neighbour)
        return;
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const QList<DemoStudent> homeRoll = DemoRoll(home), neighbourRoll = DemoRoll(neighbour);
    const auto fifthGraders = [](const QList<DemoStudent>& roll, const QString& sxm) {
        QList<DemoStudent> pupils;
        for (auto it = roll.crbegin(); it != roll.crend(); ++it)
            if (it->Xxdm == demo::SchoolCode(sxm, 1) && it->Njm == QLatin1String("15"))
                pupils.append(*it);
        return pupils;
    };
    for (const bool fromHome : {true, false}) {
        const QString ysxm = fromHome ? home : neighbour, xsxm = fromHome ? neighbour : home;
        const bool sendingSide = ysxm == county;
        const QList<DemoStudent> movers = fifthGraders(fromHome ? homeRoll : neighbourRoll, ysxm);
        // The receiving school's first fifth-grade class.
        const DemoStudent into = fifthGraders(fromHome ? neighbourRoll : homeRoll, xsxm).constLast();
        const QString type = moves::MoveType(sendingSide, ysxm, xsxm);
        const Kind& kind = *KindOf(QLatin1String(sendingSide ? "22" : "04"));
        int n = 0;
        for (const bool bySender : {true, false}) {
            for (int stage = 0; stage < (bySender ? 4 : 3); ++stage, ++n) {
                const DemoStudent& st = movers[n];
                // The receiving school has its class once it registered or agreed.
                const bool placed = !bySender || stage != 2;
                SessionContext registrar;
                registrar.FullName = QStringLiteral("系统");
                registrar.LoginName = QStringLiteral("system");
                registrar.SXM = bySender ? ysxm : xsxm;
                NewRegistration r;
                r.Xh = st.Xh;
                r.Xxdm = st.Xxdm;
                r.Guid = DemoGuid(QStringLiteral("YDSN:%1:%2").arg(ysxm).arg(n));
                r.State = bySender ? QStringLiteral("31131313") : QStringLiteral("11133313");
                r.Year = year;
                r.Term = term;
                r.Ybj = st.Xxmc + st.Bjmc;
                r.Reason = QStringLiteral("随父母搬迁");
                r.Ydrq = db.ToDb(ColumnType::Date, QDate(year.left(4).toInt(), 10, 12).addDays(n));
                const QString xbj = placed ? into.Xxmc + into.Bjmc : sendingSide ? into.Xxmc : QString();
                r.Columns = {"YDM", "ZXLXM", "YSXM", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "XJFH", "SFZ", "BNBH", "HKSXM"};
                r.Values = {QLatin1String(kind.Ydm), type, ysxm, xsxm, into.Xxdm, placed ? into.Bjbh : QString(), xbj, r.Reason, st.Xjfh,
                            st.Sfz, st.Bnbh, st.Hksxm};
                r.Xxxdm = into.Xxdm;
                r.Ysxm = ysxm;
                r.Xsxm = xsxm;
                if (!sendingSide) {
                    r.Xm = st.Xm;
                    r.Njm = st.Njm;
                    r.Bjbh = st.Bjbh;
                    r.Bjmc = r.Ybj;
                    r.Xxmc = st.Xxmc;
                }
                WriteRegistration(db, registrar, kind, r);
                if (stage == 0)
                    continue; // waiting for the other school
                SessionContext system = registrar;
                QString state = ApplyDecision(db, system, r.Guid, r.State, bySender ? 5 : 1, stage == 2 ? 2 : 3, QString());
                while (stage == 3 && NextPosition(state) != 0)
                    state = ApplyDecision(db, system, r.Guid, state, NextPosition(state), 3, QString());
            }
        }
    }
}

} // namespace

void SeedTransferDemo(Store& db)
{
    SessionContext system;
    system.FullName = QStringLiteral("系统");
    system.LoginName = QStringLiteral("system");
    system.SXM = Setting(db, QLatin1String(core::kCfgCounty));
    SeedSettings(db);
    SeedSuspensions(db, system, system.SXM);
    SeedCountyMoves(db, system, system.SXM);
    SeedProvinceMoves(db, system.SXM);
}

} // namespace server::procs
