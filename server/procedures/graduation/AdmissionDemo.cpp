// The review states' code table and the demo county's admissions: the first junior school admits
// twenty of last year's graduates of the first primary school into its first grade, at every
// stage of the way.
#include "server/procedures/graduation/Admission.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/graduation/Graduation.h"

#include <QDateTime>

namespace server::procs::graduation::admission {

void SeedAdmissionCodes(Store& db)
{
    // Every state the admission ops produce: the graduate's county's half, then the admitting
    // county's.
    AddDemoCodes(db, QLatin1String(kReviewCode), QStringLiteral("招生审核情况"),
                 {{"3300", "待审核", "DSH"},
                  {"3311", "审核通过", "SHTG"},
                  {"3322", "审核未通过", "SHWTG"},
                  {"0000", "待生源地和录取地审核", "DSYDHL"},
                  {"0011", "录取地已通过,待生源地审核", "LQDYTG"},
                  {"0022", "录取地未通过", "LQDWTG"},
                  {"0100", "待生源地市审核", "DSYDSS"},
                  {"0111", "录取地已通过,待生源地市审核", "LQDYTG"},
                  {"0122", "录取地未通过", "LQDWTG"},
                  {"1100", "生源地已通过,待录取地审核", "SYDYTG"},
                  {"1111", "审核通过", "SHTG"},
                  {"1122", "录取地未通过", "LQDWTG"},
                  {"2200", "生源地未通过", "SYDWTG"},
                  {"2211", "生源地未通过", "SYDWTG"},
                  {"2222", "生源地和录取地均未通过", "SYDHLQ"}});
}

namespace {

const char* const kNeighbourJuniorName = "南湖区第一初级中学";

// The review states of the six graduates of the neighbour county that the first junior school
// admitted: two awaiting their bureau, two allowed there and awaiting ours, two approved on both
// sides (the first of them in a class).
QString CrossState(int n)
{
    return n < 2 ? QStringLiteral("0000") : n < 4 ? QStringLiteral("1100") : QStringLiteral("1111");
}
constexpr int kCrossAdmitted = 6;
// Three graduates of 470102 (the last graduates of the sixth grade's second class) admitted by
// the neighbour's junior school, awaiting our bureau's allowance, and the one before them
// forbidden to study elsewhere.
constexpr int kOutgoing[] = {55, 56, 57};
constexpr int kForbidden = 54;

// An admission row of another county's graduate: his graduation record as his county answered it.
void InsertCrossAdmission(Store& db, const graduation::DemoGraduate& g, const QString& source, const QString& sourceSchoolName,
                          const QString& school, const QString& schoolName, const QString& state, const QVariantList& klass,
                          const QVariant& admittedOn)
{
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString lastYear = graduation::DestinationYear(db);
    const QString by = QStringLiteral("系统");
    db.Exec(QStringLiteral("INSERT INTO XS_BYXX (XH, XN, XDM, XSZTM, BYRQ, BYXXMC, BYBJMC, SFLQ, BYSXM, LQXXDM, LQXXMC, LQNJM, LQXN, LQSXM, "
                           "LQR, LQRQ, ZSSPM, SFRK, LQBJBH, LQBJMC, SYXM, SYXBM, SYSFZ, SYHKSXM, SYXZSM, SYJTDZ, SXM, GUID_ID, BS, ISSEND, LRR, "
                           "LRRQ) VALUES (?, ?, '1', '98', ?, ?, ?, '是', ?, ?, ?, '21', ?, ?, ?, ?, ?, '否', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, "
                           "?)"),
            {g.Xh, lastYear, db.ToDb(ColumnType::Date, QDate(year.left(4).toInt(), 7, 1)), sourceSchoolName, g.Bjmc, source, school,
             schoolName, year, Setting(db, QLatin1String(core::kCfgCounty)), by, admittedOn, state, klass.value(0), klass.value(1), g.Name,
             g.Male ? QStringLiteral("0") : QStringLiteral("1"), g.Sfz, source, g.Town, g.Address, source, DemoGuid(QStringLiteral("ZS:") + g.Xh), by,
             admittedOn});
}

// This county's graduate marked admitted by another county's school.
void MarkAdmittedElsewhere(Store& db, const QString& xh, const QString& school, const QString& schoolName, const QString& county,
                           const QString& state, const QVariant& admittedOn)
{
    db.Exec(QStringLiteral("UPDATE XS_BYXX SET SFLQ = '是', BYSXM = ?, LQXXDM = ?, LQXXMC = ?, LQNJM = '21', LQXN = ?, LQSXM = ?, LQR = '系统', "
                           "LQRQ = ?, ZSSPM = ?, SFRK = '否' WHERE XH = ?"),
            {Setting(db, QLatin1String(core::kCfgCounty)), school, schoolName, Setting(db, QLatin1String(core::kCfgSchoolYear)), county,
             admittedOn, state, xh});
}

// The admissions between the two demo counties, on the server of 470103.
void SeedNeighbourAdmissions(Store& db)
{
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const int first = year.left(4).toInt();
    const QVariant admitted = db.ToDb(ColumnType::DateTime, QDateTime(QDate(first, 8, 21), QTime(10, 0)));
    const QString home = QLatin1String(demo::kCounty);
    for (int n = 0; n < kCrossAdmitted; ++n)
        MarkAdmittedElsewhere(db, graduation::DemoGraduateOf(QLatin1String(demo::kNeighbourCounty), QLatin1String(demo::kNeighbourSchool1), first, n).Xh,
                              QLatin1String(demo::kSchool2), QString::fromUtf8(demo::kSchool2Name), home, CrossState(n), admitted);
    for (int n : kOutgoing)
        InsertCrossAdmission(db, graduation::DemoGraduateOf(home, QLatin1String(demo::kSchool1), first, n), home,
                             QString::fromUtf8(demo::kSchool1Name), QLatin1String(demo::kNeighbourSchool2), QString::fromUtf8(kNeighbourJuniorName),
                             QStringLiteral("0000"), {}, admitted);
}

} // namespace

void SeedAdmissionDemo(Store& db)
{
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    if (county == QLatin1String(demo::kNeighbourCounty)) {
        SeedNeighbourAdmissions(db);
        return;
    }
    if (county != QLatin1String(demo::kCounty))
        return;
    const QString school = QLatin1String(demo::kSchool2);
    const QString schoolName = QString::fromUtf8(demo::kSchool2Name);
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const QString grade = QStringLiteral("21");
    if (db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?"), {school, grade, year}).isNull())
        db.Exec(QStringLiteral("INSERT INTO XS_JBXX_CONFIG_ZS (GUID_ID, XXDM, NJM, XN, MaxStu, LRR) VALUES (?, ?, ?, ?, 200, '系统')"),
                {DemoGuid(QStringLiteral("MAXSTU:%1:%2").arg(school, grade)), school, grade, year});
    const QList<QVariantList> classes =
        db.Rows(QStringLiteral("SELECT BJBH, BJMC FROM XX_BJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"), {school, grade, year, term});
    const QString lastYear = DestinationYear(db);
    // Seventeen of last year's graduates of the first primary school who are still graduates, and
    // three of their schoolmates whom the junior school has entered into its first grade (they
    // left the sixth grade's first class).
    QList<QVariantList> graduates = db.Rows(
        QStringLiteral("SELECT b.XH FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE s.XXDM = ? AND b.XN = ? AND b.XSZTM = '98' "
                       "AND s.XSZT = '98' ORDER BY s.BJBH, s.BNBH, b.XH LIMIT 17"),
        {QLatin1String(demo::kSchool1), lastYear});
    graduates += db.Rows(QStringLiteral("SELECT b.XH FROM XS_BYXX b JOIN XS_JBXX s ON s.XH = b.XH WHERE s.XXDM = ? AND s.NJM = ? "
                                        "AND s.XSZT = '01' AND b.XN = ? AND b.XSZTM = '98' AND b.BYXXMC = ? ORDER BY s.BJBH, s.XH LIMIT 3"),
                         {school, grade, lastYear, QString::fromUtf8(demo::kSchool1Name)});
    const QList<QVariantList> left = db.Rows(QStringLiteral("SELECT BJBH, BJMC FROM XX_BJ WHERE XXDM = ? AND XN = ? AND NJM = '16' ORDER BY BJBH"),
                                             {QLatin1String(demo::kSchool1), lastYear});
    const QString by = QStringLiteral("系统");
    QSqlQuery admit = db.Prepare(QStringLiteral(
        "UPDATE XS_BYXX SET SFLQ = ?, BYSXM = ?, LQXXDM = ?, LQXXMC = ?, LQNJM = ?, LQXN = ?, LQSXM = ?, LQR = ?, LQRQ = ?, ZSSPM = ?, "
        "SPBZ = ?, SFRK = ?, RKRQ = ?, LQBJBH = ?, LQBJMC = ?, YXXDM = ?, YNJM = ?, YBJBH = ?, YBJMC = ? WHERE XH = ? AND XN = ?"));
    QSqlQuery place = db.Prepare(QStringLiteral("SELECT BJBH, BJMC FROM XS_JBXX WHERE XH = ?"));
    const QVariant admitted = db.ToDb(ColumnType::DateTime, QDateTime(QDate(year.left(4).toInt(), 8, 20), QTime(9, 0)));
    const QVariant enteredOn = db.ToDb(ColumnType::Date, QDate(year.left(4).toInt(), 8, 28));
    // 4 pending, 2 refused, 6 approved without a class, 5 in classes, 3 entered.
    for (int i = 0; i < graduates.size(); ++i) {
        const QString xh = graduates[i].value(0).toString();
        const bool refused = i >= 4 && i < 6;
        const bool approved = i >= 6;
        const bool entered = i >= 17;
        QVariantList klass{QVariant(), QVariant()};
        if (entered) {
            db.Run(place, {xh});
            if (place.next())
                klass = {place.value(0), place.value(1)};
        } else if (i >= 12 && !classes.isEmpty()) {
            klass = classes[i % classes.size()];
        }
        const QVariantList from = entered && !left.isEmpty() ? left.first() : QVariantList{QVariant(), QVariant()};
        const QString state = refused ? QStringLiteral("3322") : approved ? QStringLiteral("3311") : QStringLiteral("3300");
        // A refused graduate is free again; the school still sees its refused admission.
        db.Run(admit, {refused ? No() : Yes(), county, school, schoolName, grade, year, county, by, admitted, state,
                       refused ? QVariant(QStringLiteral("该生户籍不在本校招生范围内")) : QVariant(), entered ? Yes() : No(),
                       entered ? enteredOn : QVariant(), klass[0], klass[1], entered ? QVariant(QLatin1String(demo::kSchool1)) : QVariant(),
                       entered ? QVariant(QStringLiteral("16")) : QVariant(), from[0], from[1], xh, lastYear});
    }

    // Between the counties: the neighbour's graduates admitted here, ours admitted there, and one
    // of ours whom the bureau forbade to study elsewhere.
    const int first = year.left(4).toInt();
    const QVariant crossOn = db.ToDb(ColumnType::DateTime, QDateTime(QDate(first, 8, 21), QTime(10, 0)));
    const QString neighbour = QLatin1String(demo::kNeighbourCounty);
    for (int n = 0; n < kCrossAdmitted; ++n) {
        const QVariantList klass = n == 4 && !classes.isEmpty() ? classes.first() : QVariantList{QVariant(), QVariant()};
        InsertCrossAdmission(db, graduation::DemoGraduateOf(neighbour, QLatin1String(demo::kNeighbourSchool1), first, n), neighbour,
                             QString::fromUtf8(demo::kNeighbourSchool1Name), school, schoolName, CrossState(n), klass, crossOn);
    }
    for (int n : kOutgoing)
        MarkAdmittedElsewhere(db, graduation::DemoGraduateOf(county, QLatin1String(demo::kSchool1), first, n).Xh,
                              QLatin1String(demo::kNeighbourSchool2), QString::fromUtf8(kNeighbourJuniorName), neighbour, QStringLiteral("0000"),
                              crossOn);
    db.Exec(QStringLiteral("UPDATE XS_BYXX SET SFJZ = '是', SPBZ = '已在本县区报名就读' WHERE XH = ?"),
            {graduation::DemoGraduateOf(county, QLatin1String(demo::kSchool1), first, kForbidden).Xh});
}

} // namespace server::procs::graduation::admission
