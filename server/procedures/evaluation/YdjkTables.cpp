// The sports-and-health domain's tables: the levels kept by kind (extracurricular sport, the
// fitness total), the fitness-test results, the school's prescribed optional items, the fitness
// item table (code table TNCS) with its standards; and their demo rows.
#include "server/procedures/evaluation/Evaluation.h"

#include "protocol/FitnessScoring.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QHash>

namespace server::procs {

using namespace evaluation;

// Declares the domain's tables and fills them with demo data, in two functions that meet through
// the shared table names and the item table MB_TNCS. The schema function has to run first; the
// seeding then writes each item with its score ladder, and for the demo county also results, kind
// levels and yearly evaluations. Each stage reads what the one before it stored: item results are
// scored against the seeded standards, and the scores feed the fitness total, the level of the
// year and the domain's total. The students, classes, settings, health levels and the evaluations
// 2100 and 2200 are read from the database, so they have to be there before the seeding.
void AddYdjkTables(Schema& schema)
{
    TableDef& kinds = schema.AddTable(QLatin1String(kKindLevels))
                          .Identity(QStringLiteral("ID"))
                          .Text(QStringLiteral("XH"), 21, NotNull)
                          .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
                          .Text(QStringLiteral("YDJKM"), 1, NotNull)
                          .Text(QStringLiteral("JFDJSM"), 8)
                          .Text(QStringLiteral("BZ"), 200)
                          .Text(QStringLiteral("SFSH"), 2, 0, QStringLiteral("否"));
    // Adds the columns not listed above, among them XN, which the unique key below needs.
    AddTermRecordColumns(kinds);
    // One row per student, kind and school year. The term is not part of the key, so a second
    // entry in the other term of the same year collides with the first.
    kinds.Unique({QStringLiteral("XH"), QStringLiteral("YDJKM"), QStringLiteral("XN")});

    TableDef& results = schema.AddTable(QLatin1String(kFitnessResults))
                            .Identity(QStringLiteral("ID"))
                            .Text(QStringLiteral("XH"), 21, NotNull)
                            .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
                            .Text(QStringLiteral("TNCSM"), 2, NotNull)
                            .Text(QStringLiteral("CJ"), 10)
                            .Integer(QStringLiteral("DF"))
                            .Text(QStringLiteral("JFDJSM"), 8)
                            .Text(QStringLiteral("BZ"), 200)
                            .Text(QStringLiteral("SFSH"), 2, 0, QStringLiteral("否"));
    // Supplies the XN of the unique key here too, along with the term, grade and entry columns
    // that the seeding fills.
    AddTermRecordColumns(results);
    // One result per student, item and school year, whatever the term; CJ is text because a run is
    // written as minutes'seconds.
    results.Unique({QStringLiteral("XH"), QStringLiteral("TNCSM"), QStringLiteral("XN")});

    // The prescribed optional item of a grade and sex ("0" boys, "1" girls) for the school year.
    schema.AddTable(QLatin1String(kPrescribed))
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("XBM"), 1, NotNull)
        .Text(QStringLiteral("TNCSM"), 2, NotNull)
        .Key({QStringLiteral("GUID_ID")})
        .Unique({QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("NJM"), QStringLiteral("XBM")})
        .AllowChangeSets();

    // The fitness items: their test class (CSLXM "1" every student, "2" the school's prescribed
    // choice, "3" the student's own), their sex ("0", "1", "*" both) and how a result is written.
    AddCodeTable(schema, QStringLiteral("TNCS"), 2, 30)
        .Text(QStringLiteral("CSLXM"), 1)
        .Text(QStringLiteral("XBM"), 1)
        .Text(QStringLiteral("DataType"), 1)
        .Integer(QStringLiteral("XSD"))
        .Integer(QStringLiteral("MMin"))
        .Integer(QStringLiteral("MMax"))
        .Text(QStringLiteral("ISRUN"), 2)
        .Text(QStringLiteral("ISDESC"), 2)
        .Text(QStringLiteral("DW"), 20)
        .Text(QStringLiteral("BZ_FIELD"), 20);
    // The score (DF) a result reaching CJ earns, per item, grade and sex.
    schema.AddTable(QLatin1String(kFitnessStandards))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("TNCSM"), 2, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("XBM"), 1, NotNull)
        .Text(QStringLiteral("CJ"), 10, NotNull)
        .Integer(QStringLiteral("DF"), NotNull)
        .Index({QStringLiteral("TNCSM"), QStringLiteral("NJM"), QStringLiteral("XBM")});
}

// ---- Demo rows

namespace {

// One row of the built-in item list. It feeds the item table, the standards and the scoring rule,
// so a change here moves all three together.
struct DemoItem {
    const char* Code;
    const char* Name;
    const char* TestClass;
    // "0", "1" or "*"; a "*" item gets its standards written once for each sex.
    const char* Sex;
    const char* DataType;
    // Goes into XSD and the scoring rule, but ResultText does not read it: that function writes
    // one decimal for every decimal item, which fits as long as those rows have 1 here.
    int Places;
    // Threshold does not clamp to these limits, so Best and Worst have to lie inside them with
    // room for the shift of the younger grades.
    int Min, Max;
    // Makes ResultText write minutes'seconds; it is set on the same rows that have the type
    // kMinSec.
    bool Run;
    // True on the rows where a smaller result is better, that is where Best is below Worst.
    bool Desc;
    const char* Unit;
    const char* HealthField;
    // Their order gives the direction: Best is below Worst for a timed item and above it for a
    // distance or a count. Threshold relies on the sign of the difference.
    double Best, Worst; // the results that earn 100 and 10 points (seconds for a run)
};

// The first class's timed run per sex, the ten prescribed choices, three personal items.
const DemoItem kItems[] = {
    {"01", "1000米跑", "1", "0", protocol::tncs::kMinSec, 0, 150, 600, true, true, "分'秒", "M1000", 200, 320},
    {"02", "800米跑", "1", "1", protocol::tncs::kMinSec, 0, 150, 600, true, true, "分'秒", "M800", 198, 290},
    {"21", "50 米跑", "2", "0", protocol::tncs::kDecimal, 1, 5, 20, false, true, "秒", "M50", 6.5, 9.5},
    {"22", "50 米跑", "2", "1", protocol::tncs::kDecimal, 1, 5, 20, false, true, "秒", "M50", 7.5, 11.0},
    {"23", "100米跑", "2", "0", protocol::tncs::kDecimal, 1, 10, 30, false, true, "秒", "", 12.5, 17.5},
    {"24", "100米跑", "2", "1", protocol::tncs::kDecimal, 1, 10, 30, false, true, "秒", "", 14.5, 20.0},
    {"25", "立定跳远", "2", "0", protocol::tncs::kWhole, 0, 50, 350, false, false, "厘米", "LDTY", 260, 170},
    {"26", "立定跳远", "2", "1", protocol::tncs::kWhole, 0, 50, 350, false, false, "厘米", "LDTY", 205, 125},
    {"27", "掷实心球", "2", "0", protocol::tncs::kDecimal, 1, 1, 20, false, false, "米", "ZSXQ", 11.0, 5.0},
    {"28", "掷实心球", "2", "1", protocol::tncs::kDecimal, 1, 1, 20, false, false, "米", "ZSXQ", 8.0, 3.5},
    {"29", "单杠引体向上", "2", "0", protocol::tncs::kWhole, 0, 0, 50, false, false, "次", "YTXS", 19, 2},
    {"30", "一分钟仰卧起坐", "2", "1", protocol::tncs::kWhole, 0, 0, 100, false, false, "次", "YWQZ", 56, 20},
    {"41", "跳绳", "3", "*", protocol::tncs::kWhole, 0, 0, 300, false, false, "次/分钟", "TS", 180, 60},
    {"42", "篮球运球", "3", "*", protocol::tncs::kDecimal, 1, 5, 60, false, true, "秒", "LQYQ", 8.0, 20.0},
    {"43", "排球垫球", "3", "*", protocol::tncs::kWhole, 0, 0, 300, false, false, "次", "PQDQ", 50, 5},
};

// A result as the item writes it: minutes'seconds, one decimal or a whole number.
QString ResultText(const DemoItem& item, double value)
{
    // The run flag is tested before the data type, so a run never reaches the two number formats
    // below.
    if (item.Run) {
        // Rounding to whole seconds comes before the split, so the seconds part cannot become 60.
        // 200 gives 3'20 and 206.67 gives 3'27; the padding turns 65 into 1'05.
        const int seconds = int(value + 0.5);
        return QStringLiteral("%1'%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    // The wrappers compare the text; comparing the bare character pointers would compare
    // addresses.
    if (QLatin1String(item.DataType) == QLatin1String(protocol::tncs::kDecimal))
        return QString::number(value, 'f', 1);
    // Adding a half and cutting off rounds correctly for values from zero up, which covers the
    // items here: 257.5 becomes 258.
    return QString::number(int(value + 0.5));
}

// The result of the given points' row for a grade: a younger grade needs a little less.
double Threshold(const DemoItem& item, int points, const QString& njm)
{
    // Ten rows from 100 down to 10 points leave nine equal steps. The step is negative where more
    // is better: 立定跳远 for boys gives (170 - 260) / 9 = -10.
    const double step = (item.Worst - item.Best) / 9.0;
    // Each grade below 33 moves the whole ladder a quarter step towards Worst. For the same jump,
    // grade 32 shifts by -2.5 and grade 31 by -5. An njm that is not a number counts as 0 and
    // would shift by 33 quarter steps.
    const double easier = (33 - njm.toInt()) * step / 4.0;
    // Points have to be a multiple of ten, since the integer division drops the rest. For that
    // jump 100 points give 260 and 10 points give 260 - 90 = 170 in grade 33, while grade 31 needs
    // 255 for the 100.
    return item.Best + step * (10 - points / 10) + easier;
}

// Maps a key to a number from 0 to n - 1. It keeps no state, so equal keys give equal numbers and
// callers vary the key to get different draws. n has to be positive because it is the divisor.
int Pick(uint key, int n)
{
    // The unsigned product wraps on overflow by definition, which the mixing makes use of.
    key = key * 2654435761u + 977u;
    // The lowest eight bits are dropped because a multiplication mixes them least. Key 0 with n =
    // 8 gives 977 >> 8 = 3, and so 3.
    return int((key >> 8) % uint(n));
}

} // namespace

// Writes the items and standards for every database, then stops unless the configured county is
// the demo county. The inserts have no provision for rows that already exist, so the keys of these
// tables expect a single run on fresh tables.
void SeedYdjkDemo(Store& db)
{
    QSqlQuery item = db.Prepare(QStringLiteral("INSERT INTO MB_TNCS (TNCSM, TNCSSM, PY, CSLXM, XBM, DataType, XSD, MMin, MMax, "
                                               "ISRUN, ISDESC, DW, BZ_FIELD) VALUES (?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery standard = db.Prepare(
        QStringLiteral("INSERT INTO %1 (TNCSM, NJM, XBM, CJ, DF) VALUES (?, ?, ?, ?, ?)").arg(QLatin1String(kFitnessStandards)));
    // Writes 15 items and 540 standards: 30 rows for each of the twelve items bound to one sex and
    // 60 for each of the three "*" items.
    for (const DemoItem& i : kItems) {
        // Name and unit hold Chinese text and need fromUtf8; read as Latin-1, each byte would
        // become a character of its own. The other strings are plain ASCII.
        db.Run(item, {QLatin1String(i.Code), QString::fromUtf8(i.Name), QLatin1String(i.TestClass), QLatin1String(i.Sex),
                      QLatin1String(i.DataType), i.Places, i.Min, i.Max, i.Run ? Yes() : No(), i.Desc ? Yes() : No(),
                      QString::fromUtf8(i.Unit), QLatin1String(i.HealthField)});
        // The standards are looked up by an exact "0" or "1", so a "*" item is spread over both; a
        // row stored with "*" would not be found.
        const QStringList sexes = QLatin1String(i.Sex) == QLatin1String("*") ? QStringList{QStringLiteral("0"), QStringLiteral("1")}
                                                                              : QStringList{QLatin1String(i.Sex)};
        for (const char* njm : {"31", "32", "33"})
            for (const QString& sex : sexes)
                for (int points = 100; points >= 10; points -= 10)
                    db.Run(standard, {QLatin1String(i.Code), QLatin1String(njm), sex,
                                      ResultText(i, Threshold(i, points, QLatin1String(njm))), points});
    }
    ListCodeTable(db, QStringLiteral("TNCS"), QStringLiteral("体能测试项目"), false,
                  QStringLiteral("SELECT TNCSM, TNCSSM, PY, CSLXM, XBM, DataType, XSD, MMin, MMax, ISRUN, ISDESC, DW, BZ_FIELD "
                                 "FROM MB_TNCS ORDER BY TNCSM"));

    // The items, standards and code table listing above stay in place for any county; the demo
    // school's data below depends on this setting.
    if (Setting(db, QLatin1String(core::kCfgCounty)) != QLatin1String(demo::kCounty))
        return;
    const QString school = QLatin1String(demo::kSchool3);
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const QString county = QLatin1String(demo::kCounty);
    const QVariant today = Today(db);
    const QString by = QStringLiteral("系统");

    // The school user of the first senior school enters the two classes' sports and health too.
    const QString user = TextOf(db.Scalar(QStringLiteral("SELECT USER_ID FROM %1 WHERE USER_NM = ?").arg(QLatin1String(core::kUserTable)),
                                          {QLatin1String(demo::kSchool3User)}));
    // The grants are skipped when the account is not found or when the schema has no table for
    // class rights. Otherwise each of the four nodes is granted for both classes.
    if (!user.isEmpty() && db.GetSchema().Table(QLatin1String(rights::kRightClassTable))) {
        const QList<int> nodes{1421, 1422, 1423, 1424};
        rights::GrantFunctions(db, user, true, nodes);
        for (int node : nodes) {
            rights::GrantClass(db, user, node, QStringLiteral("20223301"));
            rights::GrantClass(db, user, node, QStringLiteral("20223302"));
        }
    }

    // 高三 boys take 立定跳远 and girls 一分钟仰卧起坐; 高二 has not chosen yet.
    QSqlQuery choice = db.Prepare(QStringLiteral("INSERT INTO %1 (GUID_ID, XXDM, XN, NJM, XBM, TNCSM) VALUES (?, ?, ?, '33', ?, ?)")
                                      .arg(QLatin1String(kPrescribed)));
    // Keyed by sex. The same map later chooses each student's second item, so the results agree
    // with the prescribed rows. The hash's order does not matter, because each GUID is built from
    // the year and the sex.
    const QHash<QString, QString> prescribed{{QStringLiteral("0"), QStringLiteral("25")}, {QStringLiteral("1"), QStringLiteral("30")}};
    for (auto it = prescribed.constBegin(); it != prescribed.constEnd(); ++it)
        db.Run(choice, {DemoGuid(QStringLiteral("GDXC:%1:%2").arg(year, it.key())), school, year, it.key(), it.value()});

    QSqlQuery result = db.Prepare(QStringLiteral("INSERT INTO %1 (XH, XXDM, TNCSM, CJ, DF, JFDJSM, SFSH, XN, XQ, NJM, SXM, LRR, LRRQ, "
                                                 "BS, ISSEND, GUID_ID, LRXXMC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)")
                                      .arg(QLatin1String(kFitnessResults)));
    QSqlQuery kind = db.Prepare(QStringLiteral("INSERT INTO %1 (XH, XXDM, YDJKM, JFDJSM, SFSH, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, "
                                               "GUID_ID, LRXXMC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)")
                                    .arg(QLatin1String(kKindLevels)));
    // SFSH is fixed to 否 here, so the yearly and domain levels start unreviewed even for students
    // whose results are marked as reviewed.
    QSqlQuery level = db.Prepare(QStringLiteral("INSERT INTO %1 (XH, XXDM, PJFLGZM, JFDJSM, SFSH, XN, XQ, NJM, SXM, LRR, LRRQ, BS, "
                                                "ISSEND, GUID_ID, LRXXMC) VALUES (?, ?, ?, ?, '否', ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)")
                                     .arg(QLatin1String(records::kSeniorEvaluations)));
    const QString schoolName = TextOf(db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)),
                                                {school}));
    // Returns a reference into the static list, so it stays valid after the call. An unknown code
    // falls back to the first item, so codes built below have to exist in kItems.
    const auto find = [](const QString& code) -> const DemoItem& {
        for (const DemoItem& i : kItems)
            if (code == QLatin1String(i.Code))
                return i;
        return kItems[0];
    };
    // Builds the scoring rule from the same row that filled MB_TNCS, so the demo scores follow the
    // stored type, places and limits.
    const auto rule = [](const DemoItem& i) {
        protocol::tncs::ItemRule r;
        r.Name = QString::fromUtf8(i.Name);
        r.DataType = QLatin1String(i.DataType);
        r.Places = i.Places;
        r.Min = i.Min;
        r.Max = i.Max;
        r.Run = i.Run;
        r.Desc = i.Desc;
        return r;
    };
    // Both classes have the first and second class's results and their extracurricular sport;
    // every second student of 高三(1)班 (20 of them) his own item too, and with it his fitness
    // total and his level of the year as the rules derive them. The first three of 高三(1)班 are
    // reviewed. 高一's first class has taken the first test class's item, and nothing more yet.
    const QString firstYearClass = TextOf(db.Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND NJM = '31' AND XN = ? "
                                                                   "AND XQ = ? AND BJLXM = '01'"),
                                                    {school, year, term}));
    for (const QString& bjbh : {QStringLiteral("20223301"), QStringLiteral("20223302"), firstYearClass}) {
        const bool firstYear = bjbh == firstYearClass;
        // The first-year class is ruled out by name, since its code may end in 1 as well.
        const bool firstClass = bjbh.endsWith(QLatin1Char('1')) && !firstYear;
        // The position and the counts start again for each class, because the maxima apply per
        // class.
        int index = 0;
        QHash<QString, int> given; // the class keeps within its maxima of 12 A and 2 E
        // The year is tested in the join condition, so a student without a health row for it still
        // appears, with a null level. More than one such row would list the student twice and
        // break the unique result key. The fixed sort order decides who counts as one of the first
        // three or as every second student.
        for (const QVariantList& s : db.Rows(QStringLiteral("SELECT s.XH, s.XBM, s.NJM, h.JFDJSM FROM XS_JBXX s LEFT JOIN %1 h "
                                                            "ON h.XH = s.XH AND h.XN = ? WHERE s.BJBH = ? AND s.XSZT = '01' "
                                                            "ORDER BY s.BNBH, s.XH")
                                                 .arg(QLatin1String(records::kFitness)),
                                             {year, bjbh})) {
            // Any sex other than "1" is handled as "0", so every student gets a run and a standard
            // to match.
            const QString xh = TextOf(s[0]), sex = TextOf(s[1]) == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
            const QString njm = TextOf(s[2]);
            // All of the student's draws start from this key, and each adds its own offset so that
            // they differ.
            const uint key = qHash(xh);
            const bool reviewed = firstClass && index < 3;
            // Positions 0, 2, 4 and so on; positions 0 and 2 are therefore both reviewed and given
            // an own item.
            const bool own = firstClass && index % 2 == 0;
            QStringList codes{sex == QLatin1String("0") ? QStringLiteral("01") : QStringLiteral("02")};
            if (!firstYear)
                codes << prescribed.value(sex);
            // The personal items rotate: positions 0, 2 and 4 get 41, 42 and 43, and position 6
            // starts again at 41. They are "*" items, so the sex does not matter.
            if (own)
                codes << QStringLiteral("4%1").arg(1 + index / 2 % 3);
            QStringList scores;
            // Starts at the top score, so the first item's score replaces it unless that is 100
            // too.
            int lowest = 100;
            for (const QString& code : codes) {
                const DemoItem& i = find(code);
                // Pick gives 0 to 7, hence 30 to 100 points in tens. Adding the item code lets one
                // student do differently in each item.
                const int points = 30 + 10 * Pick(key + uint(code.toInt()), 8);
                // Uses the same two functions that wrote the standards, so for grades 31 to 33 the
                // text equals the CJ of the ladder row with these points.
                const QString cj = ResultText(i, Threshold(i, points, njm));
                // The steps for exactly this item, grade and sex, highest score first, read back
                // from the table instead of being computed again.
                QList<protocol::tncs::Standard> ladder;
                for (const QVariantList& r : db.Rows(QStringLiteral("SELECT CJ, DF FROM %1 WHERE TNCSM = ? AND NJM = ? AND XBM = ? "
                                                                    "ORDER BY DF DESC")
                                                         .arg(QLatin1String(kFitnessStandards)),
                                                     {code, njm, sex}))
                    ladder.append({TextOf(r[0]), TextOf(r[1])});
                // If the scoring returns nothing, a default Scored takes its place and the result
                // row is still written.
                const protocol::tncs::Scored scored = protocol::tncs::ScoreResult(rule(i), cj, ladder).value_or(protocol::tncs::Scored{});
                scores << QString::number(scored.Score);
                lowest = qMin(lowest, scored.Score);
                // The GUID is made from student, item and year, the same parts as the table's
                // unique key.
                db.Run(result, {xh, school, code, cj, scored.Score, scored.Grade, reviewed ? Yes() : No(), year, term, njm, county, by,
                                today, DemoGuid(QStringLiteral("TNCS:%1:%2:%3").arg(xh, code, year)), schoolName});
            }
            if (firstYear)
                continue;
            // One value in twenty gives 不合格; the offset 7 keeps this draw apart from the item
            // draws.
            const QString sport = Pick(key + 7, 20) == 0 ? QStringLiteral("不合格") : QStringLiteral("合格");
            db.Run(kind, {xh, school, QStringLiteral("1"), sport, reviewed ? Yes() : No(), year, term, njm, county, by, today,
                          DemoGuid(QStringLiteral("YDJK:%1:1:%2").arg(xh, year)), schoolName});
            // Has to come before the next test: every student of the class counts, and after the
            // skip only those with an own item would.
            ++index;
            if (!own)
                continue;
            // Reached only by students with all three items. The empty first argument and the kind
            // "2" select the fitness total, which is stored as not reviewed even for the first
            // students.
            const QString total = DeriveYdjkLevel(QString(), QStringLiteral("2"), scores);
            db.Run(kind, {xh, school, QStringLiteral("2"), total, No(), year, term, njm, county, by, today,
                          DemoGuid(QStringLiteral("YDJK:%1:2:%2").arg(xh, year)), schoolName});
            // The values are passed by position, and the lowest item score goes in as text beside
            // the fitness total. s[3] is the health level from the joined row.
            const QString levelOfYear = DeriveYdjkLevel(QStringLiteral("2300"), QString(),
                                                        {QString(), TextOf(s[3]), sport, total, QString::number(lowest), QStringLiteral("无")});
            // The 40 serves as the limit for the levels that have no maximum of their own.
            const int most = levelOfYear == QLatin1String("A") ? 12 : levelOfYear == QLatin1String("E") ? 2 : 40;
            // The count is read before it is raised, so with a limit of 12 the twelfth A sees 11
            // and is stored, while the thirteenth sees 12 and is left out. A student left out here
            // gets no domain total either.
            if (levelOfYear.isEmpty() || given[levelOfYear]++ >= most)
                continue;
            db.Run(level, {xh, school, QStringLiteral("2300"), levelOfYear, year, term, njm, county, by, today,
                           DemoGuid(QStringLiteral("PJ:%1:2300:%2%3").arg(xh, year, term)), schoolName});
            // The domain's total of the three years, as its rule derives it within the class's maxima.
            QStringList years;
            // Adds one entry per code even when nothing is found, so years[0] and years[1] exist.
            // The query does not limit the year, as these levels belong to earlier ones.
            for (const char* item : {"2100", "2200"})
                years << TextOf(db.Scalar(QStringLiteral("SELECT JFDJSM FROM %1 WHERE XH = ? AND PJFLGZM = ?")
                                              .arg(QLatin1String(records::kSeniorEvaluations)),
                                          {xh, QLatin1String(item)}));
            const QString domain = DeriveYdjkLevel(QStringLiteral("2000"), QString(),
                                                   {years[0], years[1], levelOfYear, TextOf(s[3]), QStringLiteral("无")});
            const int domainMost = domain == QLatin1String("A") ? 12 : domain == QLatin1String("E") ? 2 : 40;
            // The prefix keeps these counts apart from the yearly ones in the same hash: "2000A"
            // against "A". The empty test comes first, so a missing level is neither counted nor
            // stored.
            if (!domain.isEmpty() && given[QStringLiteral("2000") + domain]++ < domainMost)
                db.Run(level, {xh, school, QStringLiteral("2000"), domain, year, term, njm, county, by, today,
                               DemoGuid(QStringLiteral("PJ:%1:2000:%2%3").arg(xh, year, term)), schoolName});
        }
    }
}

} // namespace server::procs
