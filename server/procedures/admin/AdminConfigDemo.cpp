// The settings pages' demo rows: a few general settings away from their defaults, the city's
// A/E shares of the senior grades and the second senior school's own, the city's pupil limits of
// the first grades of each stage with every school's number under them, and the record permissions
// of two grades of every school but the first (ordinary users of one may not add).
#include "server/procedures/admin/AdminConfig.h"

#include "server/procedures/ProcSupport.h"

#include "protocol/Evaluation.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/roll/Roll.h"

namespace server::procs::admin {

void SeedConfigDemo(Store& db)
{
    const QString by = QStringLiteral("系统");
    const QVariant today = Today(db);
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));

    // Keys no other area's demo or test depends on.
    const struct {
        const char* Key;
        const char* Value;
    } settings[] = {{"SF_MOD_BYZS", "是"},
                    {"IP_LOCAL_1", "192.168.10.2"},
                    {"SF_CJDJ_BYCJ_ZG", "否"},
                    {"SF_CJLR_XQ1", "是"}};
    for (const auto& s : settings)
        db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(QLatin1String(core::kConfigTable)),
                {QString::fromUtf8(s.Key), QString::fromUtf8(s.Value)});

    // The county's shares bound the schools': the demo's senior school holds 30% A in every item.
    QSqlQuery share = db.Prepare(QStringLiteral("INSERT INTO %1 (GUID_ID, NJM, PJFLGZM, A_MAX, E_MAX, LRR, LRRQ) VALUES (?, ?, ?, '30', '5', ?, ?)")
                                     .arg(QLatin1String(kCountyShares)));
    QSqlQuery school = db.Prepare(QStringLiteral("INSERT INTO SYS_PJ_BL (GUID_ID, XXDM, NJM, PJFLGZM, A_MAX, E_MAX, LRR, LRRQ, BS, ISSEND) "
                                                 "VALUES (?, ?, ?, ?, '15', '5', ?, ?, '0', '0')"));
    for (const char* njm : {"31", "32", "33"})
        for (const protocol::EvaluationItem& i : protocol::kEvaluationItems) {
            const QString grade = QLatin1String(njm), item = QLatin1String(i.Code);
            db.Run(share, {DemoGuid(QStringLiteral("PJBLSX:%1:%2").arg(grade, item)), grade, item, by, today});
            db.Run(school, {DemoGuid(QStringLiteral("PJBL7:%1:%2").arg(grade, item)), QLatin1String(demo::kSchool7), grade, item, by, today});
        }

    const struct {
        const char* Njm;
        int General;
    } county[] = {{"11", 300}, {"21", 400}, {"31", 500}};
    for (const auto& c : county)
        db.Exec(QStringLiteral("INSERT INTO %1 (GUID_ID, NJM, XN, MaxStu, MaxZG, LRR, LRRQ) VALUES (?, ?, ?, ?, -1, ?, ?)").arg(QLatin1String(kCountyLimits)),
                {DemoGuid(QStringLiteral("ZSSX:") + QLatin1String(c.Njm)), QLatin1String(c.Njm), year, c.General, by, today});
    // The second primary school's first grade keeps the limit the class moves' demo gave it.
    const struct {
        const char* Xxdm;
        const char* Njm;
        int General;
    } limits[] = {{demo::kSchool2, "21", 380}, {demo::kSchool3, "31", 300}, {demo::kSchool7, "31", 150}};
    for (const auto& l : limits) {
        const QString xxdm = QLatin1String(l.Xxdm), njm = QLatin1String(l.Njm);
        db.Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?"), {xxdm, njm, year});
        db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZS (GUID_ID, XXDM, NJM, XN, MaxStu, MAXZG, BS, ISSEND, LRR, LRRQ) "
                               "VALUES (?, ?, ?, ?, ?, -1, '0', '0', ?, ?)"),
                {DemoGuid(QStringLiteral("ZS:%1:%2").arg(xxdm, njm)), xxdm, njm, year, l.General, by, today});
    }
    // Under a city's limit no school may stand unlimited ("-1", as a school without a row would be
    // shown): the other schools of those grades share what the limit leaves.
    for (const auto& c : county) {
        const QString njm = QLatin1String(c.Njm);
        QStringList open;
        int given = 0;
        for (const QString& xxdm : SchoolsOfGrade(db, njm)) {
            const QVariant v = db.Scalar(QStringLiteral("SELECT MaxStu FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?"), {xxdm, njm, year});
            if (v.isNull() || v.toInt() < 0)
                open << xxdm;
            else
                given += v.toInt();
        }
        for (const QString& xxdm : open) {
            db.Exec(QStringLiteral("DELETE FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?"), {xxdm, njm, year});
            db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZS (GUID_ID, XXDM, NJM, XN, MaxStu, MAXZG, BS, ISSEND, LRR, LRRQ) "
                                   "VALUES (?, ?, ?, ?, ?, -1, '0', '0', ?, ?)"),
                    {DemoGuid(QStringLiteral("ZS:%1:%2").arg(xxdm, njm)), xxdm, njm, year, qMax(0, c.General - given) / int(open.size()), by,
                     today});
        }
    }

    // The senior schools' ordinary users keep deleting: the register's demo and tests delete there.
    const struct {
        const char* Xxdm;
        const char* Njm;
        const char* UserAdd;
        const char* UserDel;
    } grades[] = {{demo::kSchool2, "21", "1", "0"}, {demo::kSchool2, "22", "0", "0"}, {demo::kSchool5, "11", "1", "0"},
                  {demo::kSchool5, "12", "1", "0"}, {demo::kSchool3, "31", "1", "1"}, {demo::kSchool3, "32", "1", "1"},
                  {demo::kSchool7, "31", "1", "1"}, {demo::kSchool7, "32", "1", "1"}};
    for (const auto& g : grades) {
        const QString xxdm = QLatin1String(g.Xxdm), njm = QLatin1String(g.Njm);
        db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ADDDEL (XXDM, NJM, SCHOOL_ADM_ADD, SCHOOL_ADM_DEL, SCHOOL_USER_ADD, SCHOOL_USER_DEL, "
                               "LRR, LRRQ, BS, ISSEND, GUID_ID) VALUES (?, ?, '1', '1', ?, ?, ?, ?, '0', '0', ?)"),
                {xxdm, njm, QLatin1String(g.UserAdd), QLatin1String(g.UserDel), by, today,
                 DemoGuid(QStringLiteral("ADDDEL:%1:%2").arg(xxdm, njm))});
        for (const roll::GovernedField& f : roll::GovernedFields())
            db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_EDIT (XXDM, NJM, FIELD, FIELDNAME, SCHOOL_USER, SCHOOL_ADM, LRR, LRRQ, BS, ISSEND, "
                                   "GUID_ID) VALUES (?, ?, ?, ?, '1', '1', ?, ?, '0', '0', ?)"),
                    {xxdm, njm, QLatin1String(f.Name), QString::fromUtf8(f.Label), by, today,
                     DemoGuid(QStringLiteral("EDIT:%1:%2:%3").arg(xxdm, njm, QLatin1String(f.Name)))});
    }
}

} // namespace server::procs::admin
