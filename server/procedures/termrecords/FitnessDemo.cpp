// Demo rows of the physical examinations and the fitness tests: a configuration for every grade
// of every school, examinations of the primary and junior classes (last school year both
// terms, this one the first), fitness records of both years for every student. The server scores
// them as it scores a store; some items are left untested.
#include "server/procedures/termrecords/Fitness.h"
#include "server/procedures/termrecords/TermRecords.h"

#include "protocol/Fitness.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"

#include <QDate>
#include <QHash>

namespace server::procs {

namespace {

namespace pf = protocol::fitness;

// Code, text and short form of each growth rating. GrowthRating answers one of these texts and
// CheckExamination refuses an FYSM that table FY lacks, so a text changed here has to agree with
// both.
const QList<DemoCode> kGrowthCodes{{"01", "正常", "ZC"}, {"02", "营养不良", "YYBL"}, {"03", "超重", "CZ"}, {"04", "肥胖", "FP"}};
// A code with its score: MB_JJF has the column FS, which the plain DemoCode does not carry.
struct Bonus {
    DemoCode Code;
    int Score;
};
// The first entry has to stay the one without a bonus: the seeding takes index 0 for pupils
// without one and draws from indexes 1 to 3 for the others.
const QList<Bonus> kBonuses{{{"00", "无", "W"}, 0},
                            {{"01", "校级以上体育比赛获奖", "XJYSTYBSHJ"}, 3},
                            {{"02", "体育课表现优秀", "TYKBXYX"}, 2},
                            {{"03", "无故缺测", "WGQC"}, -5}};

// Draws a number from low to high, both included, that depends on the key alone, so the same
// students give the same demo rows on each run. High must not be below low, since the span is a
// divisor.
int Spread(uint key, int low, int high)
{
    // Unsigned arithmetic wraps, which mixes neighbouring keys. Key 0 becomes 12345, shifted right
    // by 8 bits gives 48, and for the range 0 to 12 the remainder 48 % 13 is 9.
    key = key * 2654435761u + 12345u;
    return low + int((key >> 8) % uint(high - low + 1));
}

// Pads the seconds to two digits: 205 becomes 3'25 and 185 becomes 3'05.
QString MinSec(int seconds) { return QStringLiteral("%1'%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')); }

} // namespace

// Works in a fixed order: codes, standards and configurations first, then the students' rows,
// because drawing the results and scoring them read those tables. The students, schools and
// settings must already be in the store.
void SeedFitnessDemo(Store& db)
{
    AddDemoCodes(db, QStringLiteral("FY"), QStringLiteral("发育及营养状况"), kGrowthCodes);
    QSqlQuery bonusCode = db.Prepare(QStringLiteral("INSERT INTO MB_JJF (JJFM, JJFSM, PY, FS) VALUES (?, ?, ?, ?)"));
    for (const Bonus& b : kBonuses)
        db.Run(bonusCode, {QString::fromUtf8(b.Code.Code), QString::fromUtf8(b.Code.Text), QString::fromUtf8(b.Code.Py), b.Score});
    ListCodeTable(db, QStringLiteral("JJF"), QStringLiteral("体质健康加减分"), false,
                  QStringLiteral("SELECT JJFM, JJFSM, PY, FS FROM MB_JJF ORDER BY JJFM"));
    fitness::EnsureStandards(db);

    // Junior and senior boys run 1000 m and girls 800 m; the first school's second grade kicks the
    // shuttlecock; every other group keeps its first item.
    QStringList schools;
    // The schools come from the students' rows, so a school without students gets no configuration
    // here.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT XXDM FROM XS_JBXX ORDER BY XXDM"))) schools << r[0].toString();
    for (const QString& school : schools) {
        // Must come before the updates, which only rename the items of rows that already exist: a
        // new row names its group's first choice.
        fitness::EnsureConfig(db, school);
        db.Exec(QStringLiteral("UPDATE XS_STSZ_CSXM SET CSXM = 'M1000' WHERE XXDM = ? AND CSXM = 'TJSY' AND XBM = '0'"), {school});
        db.Exec(QStringLiteral("UPDATE XS_STSZ_CSXM SET CSXM = 'M800' WHERE XXDM = ? AND CSXM = 'TJSY' AND XBM = '1'"), {school});
    }
    db.Exec(QStringLiteral("UPDATE XS_STSZ_CSXM SET CSXM = 'TJZ' WHERE XXDM = ? AND NJM = '12' AND CSXM = 'M50'"),
            {QLatin1String(demo::kSchool1)});

    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    // The year before is built from the first four digits of the setting: "2024/2025" gives 2024
    // and so "2023/2024".
    const int firstYear = year.left(4).toInt();
    const QString lastYear = QStringLiteral("%1/%2").arg(firstYear - 1).arg(firstYear);
    const QString by = QStringLiteral("系统");
    const QVariant entered = db.ToDb(ColumnType::Date, QDate(firstYear, 10, 15));

    // Results between the standard's 40 and 100 points of the student's band, sex and item.
    QHash<QString, QPair<double, double>> ranges;
    // The key is band, sex and item joined together, and the lookup in the item loop has to build
    // it the same way. Smallest and largest result are kept without regard to which of them scores
    // better, so timed items need no special case.
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT NJD, XBM, CSXM, MIN(CJ), MAX(CJ) FROM XS_STSZ_BZ WHERE DF BETWEEN 40 AND 100 "
                                                        "GROUP BY NJD, XBM, CSXM")))
        ranges.insert(r[0].toString() + r[1].toString() + r[2].toString(), {r[3].toDouble(), r[4].toDouble()});

    // Columns and values both follow the order of kItems: the item loop below appends one value
    // for each entry, a null one too.
    QStringList itemColumns;
    for (const pf::Item& i : pf::kItems) itemColumns << QLatin1String(i.Code);
    QStringList marks;
    // The 15 markers are the nine values of the stamp and the six from TYJS to BZ. BS and ISSEND
    // are literals in the statement and take none.
    for (int i = 0; i < itemColumns.size() + 15; ++i) marks << QStringLiteral("?");
    QSqlQuery fitnessRow = db.Prepare(QStringLiteral(
        "INSERT INTO XS_STSZ (XH, XN, XQ, NJM, SXM, LRR, LRRQ, GUID_ID, LRXXMC, TYJS, BZR, JJFM, JJFSM, JJFFZ, BZ, %1, BS, ISSEND) "
        "VALUES (%2, '0', '0')")
                                          .arg(itemColumns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    // The examination: the bound columns, then every finding "正常" but infections "无".
    const QStringList bound = QStringLiteral("XH XN XQ NJM SXM LRR LRRQ GUID_ID LRXXMC ShengGaoS TiZhongS ShengGaoX TiZhongX LuoYanLeftS "
                                             "LuoYanRightS LuoYanLeftX LuoYanRightX XiongWei FeiHuoLiang XueYa MeiBo TingLiLeft TingLiRight")
                                  .split(QLatin1Char(' '));
    const QStringList findings = QStringLiteral("ShaYan SeJue BiBing KouQiang BianTaoTi XinZang Fei GanPi WeiChang JiZhu SiZhi PingZu PiFu "
                                                "XiongTou").split(QLatin1Char(' '));
    // Markers first, then the constants, in the same order as the column lists joined below.
    QStringList examValues;
    for (qsizetype k = 0; k < bound.size(); ++k) examValues << QStringLiteral("?");
    for (qsizetype k = 0; k < findings.size(); ++k) examValues << QStringLiteral("'正常'");
    QSqlQuery examination = db.Prepare(QStringLiteral("INSERT INTO XS_TZJK (%1, %2, ChuanRanBing, Doctor, BS, ISSEND) VALUES (%3, '无', '王医生', '0', '0')")
                                           .arg(bound.join(QStringLiteral(", ")), findings.join(QStringLiteral(", ")),
                                                examValues.join(QStringLiteral(", "))));

    // The fixed order matters, since a student's position is the key of his drawn values. A
    // student without a class row in the current term stays in, with an empty head teacher.
    const QList<QVariantList> students = db.Rows(QStringLiteral(
        "SELECT s.XH, s.XXDM, s.NJM, s.XBM, x.XXMC, c.BZRM FROM XS_JBXX s JOIN %1 x ON x.XXDM = s.XXDM "
        "LEFT JOIN XX_BJ c ON c.XXDM = s.XXDM AND c.BJBH = s.BJBH AND c.XN = ? AND c.XQ = ? ORDER BY s.XXDM, s.BJBH, s.BNBH, s.XH")
                                                     .arg(QLatin1String(core::kSchoolTable)),
                                                 {year, Setting(db, QLatin1String(core::kCfgTerm))});
    QHash<QString, QStringList> applying; // school, grade, sex
    for (int i = 0; i < students.size(); ++i) {
        const QVariantList& s = students[i];
        const QString xh = s[0].toString(), school = s[1].toString(), sex = s[3].toString(), schoolName = s[4].toString();
        const int grade = s[2].toString().toInt();
        const uint key = uint(i);
        for (int back = 1; back >= 0; --back) {
            const int g = grade - back;
            // A grade code is the stage's digit and the year within it. Grade 21 less one gives
            // 20, which is no grade, so a pupil in the first year of a stage gets no row for last
            // year.
            if (g % 10 == 0) continue; // not yet at school then
            const QString njm = QString::number(g), xn = back ? lastYear : year, xq = back ? QStringLiteral("下") : QStringLiteral("上");
            const int age = g < 20 ? g - 4 : g < 30 ? g - 8 : g - 15; // 7 in the first grade, 13 in the junior first
            // At age 7 the base is 100 + 42 - 20 = 122, so boys come out at 122 to 134 cm and
            // girls 2 cm lower.
            const int height = 100 + age * 6 - 20 + Spread(key * 3 + uint(back), 0, 12) - (sex == QLatin1String("1") ? 2 : 0);
            // Height in metres squared times a body mass index that grows with age. At age 7 the
            // index runs from 15.1 to 18.1, so 130 cm at the lowest draw gives 1.69 * 15.1, about
            // 25.5 kg.
            const double weight = height * height / 10000.0 * (13.0 + age * 0.3 + Spread(key * 5 + uint(back), 0, 30) / 10.0);
            const QString heightText = QString::number(height) + QStringLiteral(".0"), weightText = QString::number(weight, 'f', 1);
            const QString guid = DemoGuid(QStringLiteral("TZ:%1:%2").arg(xh, xn));
            const QVariantList stamp{xh, xn, xq, njm, county, by, entered, guid, schoolName};

            // The examination of primary and junior pupils: both terms last year, the first one now.
            if (g < 30) {
                // Last year's second term adds 3 cm and 1.2 kg to the first; this year's
                // second-term columns stay null.
                const bool both = back == 1;
                // The values follow the order of the bound column list one by one, so a column
                // added there needs its value at the same place here.
                db.Run(examination, QVariantList{xh, xn, xq, njm, county, by, entered,
                                                 DemoGuid(QStringLiteral("TJ:%1:%2").arg(xh, xn)), schoolName, heightText, weightText,
                                                 both ? QVariant(QString::number(height + 3) + QStringLiteral(".0")) : QVariant(),
                                                 both ? QVariant(QString::number(weight + 1.2, 'f', 1)) : QVariant(),
                                                 QStringLiteral("5.0"), QStringLiteral("4.9"), both ? QVariant(QStringLiteral("4.9")) : QVariant(),
                                                 both ? QVariant(QStringLiteral("4.8")) : QVariant(), QString::number(height / 2 - 4),
                                                 QString::number(int(weight * (45 + age * 2))), QStringLiteral("110/70"), QStringLiteral("80"),
                                                 QStringLiteral("正常"), QStringLiteral("正常")});
                // Only after the insert, because the rating is worked out from the stored height
                // and weight.
                fitness::RateGrowth(db, xh, xn);
            }

            // The fitness test: the items that apply to the student, every ninth without one of them.
            const QString applyKey = school + njm + sex;
            // Many students share school, grade and sex, so the configuration is read once for
            // each combination.
            if (!applying.contains(applyKey)) applying.insert(applyKey, fitness::ApplyingItems(db, school, njm, sex));
            char band[3];
            pf::ScoringBand(njm.toLatin1().constData(), band);
            QVariantList items;
            // Only applying items count down. With 2 the first two are filled and the third is
            // left out; -1 moves away from 0, so nothing is skipped.
            int untested = i % 9 == 4 ? Spread(key, 0, 5) : -1; // counts down to the item left out
            for (const pf::Item& item : pf::kItems) {
                const QString code = QLatin1String(item.Code);
                QVariant value;
                if (code == QLatin1String("ShengGao")) value = heightText;
                else if (code == QLatin1String("TiZhong")) value = weightText;
                else if (applying.value(applyKey).contains(code) && untested-- != 0) {
                    // A band, sex and item without a standard yields 0 for both ends, and a result
                    // of 0 counts as not tested.
                    const auto range = ranges.value(QLatin1String(band) + sex + code);
                    // The standard of FHL is per kilogram while the record holds the whole
                    // capacity, hence the factor.
                    const double factor = code == QLatin1String("FHL") ? weight : 1;
                    const double v = (range.first + (range.second - range.first) * Spread(key * 7 + uint(item.Min), 0, 100) / 100.0) * factor;
                    // Seconds are cut to whole ones before formatting, whole items are rounded and
                    // the others keep one decimal.
                    value = item.Type == pf::MinSec ? MinSec(int(v)) : item.Type == pf::Whole ? QString::number(qRound(v))
                                                                                             : QString::number(v, 'f', 1);
                }
                items << value;
            }
            const Bonus& bonus = kBonuses[i % 23 == 5 ? 1 + Spread(key, 0, 2) : 0];
            // Stamp, the six fields from TYJS to BZ, then the items: the order of the insert's
            // columns.
            db.Run(fitnessRow, stamp + QVariantList{QStringLiteral("赵老师"), s[5], QString::fromUtf8(bonus.Code.Code),
                                                    QString::fromUtf8(bonus.Code.Text), QString::number(bonus.Score), QVariant()}
                                   + items);
            // Reads the record back from the store, so it has to follow the insert.
            fitness::ScoreRecord(db, xh, xn);
        }
    }
}

} // namespace server::procs
