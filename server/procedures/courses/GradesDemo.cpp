// The grades' demo rows over the class courses: the records demo's grades take the course's place
// in their class's list, the junior English sub-items get grades in both terms, a few grades of
// last term become make-up, deferred and absent ones, and the demo teacher of the first class is
// granted grade entry for all its courses.
#include "server/procedures/courses/Grades.h"

#include "server/procedures/ProcSupport.h"

#include "protocol/Terms.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

namespace server::procs {

namespace {

// The levels of the four-level evaluation type, best first, as the sub-items' grades use them.
const char* const kLevelNames[] = {"优秀", "良好", "合格"};

} // namespace

void SeedGradeDemo(Store& db)
{
    // The course's place among the class's courses of that term, where the class lists it.
    db.Exec(QStringLiteral("UPDATE XS_CJ SET XKPXH = (SELECT k.XKPXH FROM XX_BJKC k JOIN XS_JBXX s ON s.BJBH = k.BJBH "
                           "WHERE s.XH = XS_CJ.XH AND k.XN = XS_CJ.XN AND k.XQ = XS_CJ.XQ AND k.XKM = XS_CJ.XKM) "
                           "WHERE EXISTS (SELECT 1 FROM XX_BJKC k JOIN XS_JBXX s ON s.BJBH = k.BJBH WHERE s.XH = XS_CJ.XH "
                           "AND k.XN = XS_CJ.XN AND k.XQ = XS_CJ.XQ AND k.XKM = XS_CJ.XKM)"));

    // The sub-items' grades: every student whose class takes the divided course in that term,
    // a level for a level-graded sub-item, else a score near his whole-course grade.
    const QString by = QStringLiteral("系统");
    const QVariant entered = Today(db);
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    QSqlQuery insert = db.Prepare(QStringLiteral(
        "INSERT INTO XS_CJ (XH, XXDM, XN, XQ, NJM, XKM, XKSM, FXM, FXSM, KSLXM, CJLXM, ZHPJ, XKPXH, SXM, LRR, LRRQ, BS, ISSEND, "
        "GUID_ID, LRXXMC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, '10', '0', ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    const QList<QVariantList> rows = db.Rows(QStringLiteral(
        "SELECT c.XH, c.XXDM, c.XN, c.XQ, c.NJM, c.XKM, c.XKSM, f.FXM, f.FXSM, f.JFLXM, c.FS, c.XKPXH, c.LRXXMC "
        "FROM XS_CJ c JOIN XS_JBXX s ON s.XH = c.XH JOIN XX_BJKC k ON k.BJBH = s.BJBH AND k.XN = c.XN AND k.XQ = c.XQ "
        "AND k.XKM = c.XKM JOIN XX_KC_FX f ON f.XXDM = k.XXDM AND f.NJM = k.NJM AND f.BJLXM = k.BJLXM AND f.XKM = k.XKM "
        "AND f.XN = k.XN AND f.XQ = k.XQ WHERE c.KSLXM = '10' AND c.FXM = '*' ORDER BY c.XH, c.XN, c.XQ, f.FXM"));
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantList& r = rows[i];
        const int score = r[10].toInt();
        const bool levels = r[9].toString() == QLatin1String("02");
        const QString value = levels ? QString::fromUtf8(kLevelNames[score >= 90 ? 0 : score >= 75 ? 1 : 2])
                                     : QString::number(qBound(0, score - 3 + i % 7, 100));
        db.Run(insert, {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], value, r[11], county, by, entered,
                        DemoGuid(QStringLiteral("CJFX:%1:%2:%3:%4").arg(r[0].toString(), r[2].toString(), r[3].toString(),
                                                                         r[7].toString())),
                        r[12]});
    }

    // Last term's make-up (1), deferred (3) and absent (4) grades: the first three students of
    // each school's first class, in mathematics.
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const auto [lastYear, lastTerm] = protocol::PreviousTerm(year, term);
    const char* const kinds[] = {"1", "3", "4"};
    for (const QVariantList& school : db.Rows(QStringLiteral("SELECT DISTINCT XXDM FROM XS_CJ WHERE XN = ? AND XQ = ? ORDER BY XXDM"),
                                              {lastYear, lastTerm})) {
        const QList<QVariantList> students = db.Rows(
            QStringLiteral("SELECT c.ID FROM XS_CJ c JOIN XS_JBXX s ON s.XH = c.XH WHERE c.XXDM = ? AND c.XN = ? AND c.XQ = ? "
                           "AND c.XKM = '030' AND c.FXM = '*' AND c.KSLXM = '10' AND s.BJBH = (SELECT MIN(o.BJBH) FROM XS_JBXX o "
                           "JOIN XS_CJ g ON g.XH = o.XH AND g.XN = ? AND g.XQ = ? WHERE o.XXDM = ?) ORDER BY s.BNBH, s.XH LIMIT 3"),
            {school[0], lastYear, lastTerm, lastYear, lastTerm, school[0]});
        for (int k = 0; k < students.size(); ++k)
            db.Exec(QStringLiteral("UPDATE XS_CJ SET CJLXM = ?, FS = ?, ZHPJ = ? WHERE ID = ?"),
                    {QLatin1String(kinds[k]), k == 0 ? QStringLiteral("61") : QString(), k == 0 ? QStringLiteral("61") : QString(),
                     students[k][0]});
    }

    // The demo teacher enters every course of his class this term.
    const QVariant teacher = db.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
                                       {QLatin1String(demo::kSchool1User)});
    if (!teacher.isValid())
        return;
    const QString bjbh = QLatin1String(demo::kHeadTeacherClass);
    QSqlQuery grant = db.Prepare(QStringLiteral("INSERT INTO %1 (GUID_ID, GROUP_USER_ID, SFUSER, BJBH, XKM, MKM, BS, ISSEND, LRR, LRRQ) "
                                                "VALUES (?, ?, ?, ?, ?, '*', '0', '0', ?, ?)")
                                     .arg(QLatin1String(rights::kRightGradeTable)));
    for (const QVariantList& c : db.Rows(QStringLiteral("SELECT XKM FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? ORDER BY XKPXH"),
                                         {bjbh, year, term}))
        db.Run(grant, {DemoGuid(QStringLiteral("RIGHTCJ:%1:%2").arg(bjbh, c[0].toString())), teacher, Yes(), bjbh, c[0], by, entered});
}

} // namespace server::procs
