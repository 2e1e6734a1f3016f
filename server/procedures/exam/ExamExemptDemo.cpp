// The exempt school's scores in the demo county: at 示范县第二高级中学 高二 英语 entered twice
// (the first entry by its user, the second by its administrator, three scores apart, two
// candidates absent), and 高三 语文 entered, proofread and graded at 85, 70 and 60.
#include "server/procedures/exam/Exam.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"

namespace server::procs {

namespace {

using namespace exam;

// A candidate's part scores by his serial: objective 20 to 40, subjective 24 to 59.5.
QString Objective(int serial) { return QString::number(20 + serial * 7 % 21); }
// The product is reduced modulo 36 before 24 is added, and every fourth serial gains a half mark:
// serial 4 gives 52 % 36 = 16, so 40.5.
QString Subjective(int serial) { return CanonicalScoreOf(24 + serial * 13 % 36 + (serial % 4 == 0 ? 0.5 : 0.0)); }

} // namespace

// Needs the settings, the users and the candidates of HK_KS_JBXX stored beforehand, since a number
// without a matching candidate row is skipped. The inserts don't look for earlier rows, so a
// second run would try to enter the same scores again.
void SeedExamExempt(Store& db)
{
    if (Setting(db, QLatin1String(core::kCfgCounty)) != QLatin1String(demo::kCounty))
        return;
    const QString code = exam::ExamSchoolCode(db, QLatin1String(demo::kSchool7));
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear)), xq = Setting(db, QLatin1String(core::kCfgTerm));
    const auto fullName = [&](const char* login) {
        return TextOf(db.Scalar(QStringLiteral("SELECT USER_FULL_NM FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
                                {QLatin1String(login)}));
    };
    const QString user = fullName(demo::kSchool7User), admin = fullName(demo::kSchool7Admin);
    const QVariant today = Today(db);
    // ZXZHLB is fixed at '*', so each run binds twelve values for thirteen columns, in column
    // order.
    const auto insert = [&](const char* table) {
        return db.Prepare(QStringLiteral("INSERT INTO %1 (KH, XKM, ZXZHLB, CJ_KG, CJ_ZG, ZF, XN, XQ, ISJD, JDR, JDRQ, LRR, LRRQ) "
                                         "VALUES (?, ?, '*', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                              .arg(QLatin1String(table)));
    };
    QSqlQuery first = insert("HK_MK_FS1"), second = insert("HK_MK_FS2");
    const QString entry32 = exam::EntryYear(xn, QStringLiteral("32")), entry33 = exam::EntryYear(xn, QStringLiteral("33"));

    // 高二 英语: two absent, entered as such by both entries; three second scores apart.
    QSqlQuery absence = db.Prepare(QStringLiteral("INSERT INTO HK_QKXX (KH, XKM, ZXZHLB, XN, XQ, LRR, LRRQ) VALUES (?, '041', '*', ?, ?, ?, ?)"));
    for (int serial = 1; serial <= 40; ++serial) {
        // The number is entry year, school code and the serial padded to four digits, so serial 5
        // ends in 0005.
        const QString kh = entry32 + code + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
        // Only candidates whose KSCS_041 is 3 get scores, so the absent and differing serials
        // below show up only if they are registered so.
        if (db.Scalar(QStringLiteral("SELECT 1 FROM HK_KS_JBXX WHERE KH = ? AND KSCS_041 = 3"), {kh}).isNull())
            continue;
        const bool absent = serial == 12 || serial == 27;
        if (absent)
            db.Run(absence, {kh, xn, xq, admin, today});
        const QString kg = absent ? QStringLiteral("-1") : Objective(serial);
        const QString zg = absent ? QStringLiteral("-1") : Subjective(serial);
        // An absentee's total repeats the -1 of the parts; adding them would give -2.
        const QString zf = absent ? kg : CanonicalScoreOf(kg.toDouble() + zg.toDouble());
        // The three nulls leave ISJD, JDR and JDRQ empty: these scores are entered but not
        // proofread.
        db.Run(first, {kh, QStringLiteral("041"), kg, zg, zf, xn, xq, QVariant(), QVariant(), QVariant(), user, today});
        // These serials must stay clear of the absent ones, or 2 would be added to the -1 mark.
        // Serial 5 has 34 + 53 = 87 in the first entry and 34 + 55 = 89 in the second.
        const bool apart = serial == 5 || serial == 18 || serial == 33;
        const QString zg2 = apart ? CanonicalScoreOf(zg.toDouble() + 2) : zg;
        db.Run(second, {kh, QStringLiteral("041"), kg, zg2, absent ? kg : CanonicalScoreOf(kg.toDouble() + zg2.toDouble()), xn, xq,
                        QVariant(), QVariant(), QVariant(), admin, today});
    }

    // 高三 语文: both entries alike and proofread, graded with the bands 85, 70, 60.
    for (int serial = 1; serial <= 40; ++serial) {
        const QString kh = entry33 + code + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
        if (db.Scalar(QStringLiteral("SELECT 1 FROM HK_KS_JBXX WHERE KH = ? AND KSCS_020 = 3"), {kh}).isNull())
            continue;
        // The shift by 3 gives a serial other scores than in 041: serial 1 gets 27 + 40.5 = 67.5.
        const QString kg = Objective(serial + 3), zg = Subjective(serial + 3);
        const QString zf = CanonicalScoreOf(kg.toDouble() + zg.toDouble());
        for (QSqlQuery* q : {&first, &second})
            db.Run(*q, {kh, QStringLiteral("020"), kg, zg, zf, xn, xq, QStringLiteral("1"), admin, today, user, today});
    }
    QSqlQuery band = db.Prepare(QStringLiteral("INSERT INTO HK_MK_DDFSD (HKXXDM, XKM, ZXZHLB, DDM, ZGF, ZDF, XN, XQ, LRR, LRRQ) "
                                               "VALUES (?, '020', '*', ?, ?, ?, ?, ?, ?, ?)"));
    // Each band's top is one below the bottom of the band above. The first element names the tuple
    // type for the braced ones after it.
    for (const auto& [letter, top, bottom] : {std::tuple{"A", 100, 85}, {"B", 84, 70}, {"C", 69, 60}, {"E", 59, 0}})
        db.Run(band, {code, QLatin1String(letter), top, bottom, xn, xq, admin, today});
    // Grading comes last, once both entries and the bands are stored.
    exam::GradeExemptSubject(db, nullptr, code, QStringLiteral("020"), QStringLiteral("*"));
}

} // namespace server::procs
