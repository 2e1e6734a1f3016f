// The graduation area's code table and settings, and its demo county: two graduated sixth-grade
// classes of the last school year with their diplomas and destinations.
#include "server/procedures/graduation/Admission.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/procedures/graduation/GraduationProcs.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/ProcSupport.h"

#include <QDate>

#include <algorithm>

namespace server::procs {

using namespace graduation;

// Sets up the destination codes and the admission review codes. XD takes three characters, one
// flag per school stage: 升入初中 is seeded with 100, so it belongs to the first stage alone, while 就业
// has 011 for the two later ones.
void AddGraduationTables(Schema& schema)
{
    AddCodeTable(schema, QLatin1String(kDestinationCode), 2, 30)
        .Text(QStringLiteral("XD"), 3)
        .Text(QStringLiteral("CANM"), 1, NotNull, QStringLiteral("1"))
        .AllowChangeSets();
    AddCodeTable(schema, QLatin1String(admission::kReviewCode), 4, 30);
}

void AddGraduationProcedures(ProcedureRegistry& registry)
{
    // The code editors keep the destinations.
    RegisterEditableCodeTable(QLatin1String(kDestinationCode));
    AddRegistrationProcedures(registry);
    AddBureauAndDestinationProcedures(registry);
    admission::AddAdmissionProcedures(registry);
    admission::AddAdmissionClassProcedures(registry);
    admission::AddAdmissionReviewProcedures(registry);
    admission::AddAdmissionCountyProcedures(registry);
    // A graduate's records stay as they were, whoever saves them.
    InstallGraduateFreeze();
}

namespace {

// One row of MB_BYQX as plain literals. Text holds Chinese characters, so the seeding has to
// convert it with fromUtf8; QLatin1String would garble it.
struct Destination {
    const char* Code;
    const char* Text;
    const char* Py;
    const char* Stages;
};
const Destination kDestinations[] = {
    {"01", "升入初中", "SRCZ", "100"}, {"02", "升入普通高中", "SRPTGZ", "010"}, {"03", "升入职业高中", "SRZYGZ", "010"},
    {"04", "就业", "JY", "011"},       {"05", "参军", "CJ", "011"},           {"06", "出国", "CG", "111"},
    {"07", "其他", "QT", "111"},
};

// Given names of the demo graduates, combined with the surnames in turn.
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴", "徐", "孙"};
// DemoGraduateOf picks from these lists with the fixed divisors 12 for surnames and 10 for given
// names. Whoever changes the length of a list must change the divisor too; kTowns alone is
// measured with std::size.
const char* const kGiven[] = {"子涵", "浩然", "雨桐", "思远", "欣怡", "宇轩", "梓萱", "俊杰", "诗琪", "博文"};
// The neighbour county's: no graduate of one county shares his name with one of the other's.
const char* const kNeighbourGiven[] = {"嘉怡", "明轩", "子墨", "若汐", "一诺", "浩宇", "佳琪", "晨曦", "雅静", "天佑"};
// The townships the graduates' households are in, and a street of each.
const char* const kTowns[][2] = {{"城关镇", "人民路"}, {"东风镇", "东风街"}, {"南湖街道", "湖滨路"}, {"西山乡", "西山村"}, {"北岭镇", "向阳路"}};

// What sets a demo graduate apart: his state, diploma, remark, destination.
struct GraduateShape {
    // A shape left untouched is a graduate, so a seeding function sets the state only for those
    // who merely completed.
    QString State = QStringLiteral("98");
    QString Number, Remark, Destination, Admitting;
    // Goes to JYRQ and stays unset unless a pupil first completed and got his diploma later.
    QVariant CompletedOn;
    // The diploma date. Left invalid, it makes SeedGraduatedClasses use July 1 of the graduation
    // year.
    QDate On;
};

} // namespace

namespace graduation {

// Builds graduate n, counted from 0, from the arguments alone, with no database and no random
// value, so the same call gives the same person again. With first = 2024 and n = 28 he entered in
// 2018, sits in class 1 on seat 29 and was born on 2012-02-18.
DemoGraduate DemoGraduateOf(const QString& county, const QString& school, int first, int n)
{
    DemoGraduate g;
    const QString entryYear = QString::number(first - 6);
    // Thirty to a class: n = 29 is the last seat of class 1 and n = 30 the first seat of class 2.
    const int c = n / 30 + 1;
    g.Seat = n % 30 + 1;
    g.Bjbh = entryYear + QStringLiteral("160%1").arg(c);
    g.Bjmc = QStringLiteral("六年级(%1)班").arg(c);
    // School code, entry year and a four-digit running number over all classes, not the seat: n =
    // 30 ends in 20180031 for an entry in 2018.
    g.Xh = school + entryYear + QStringLiteral("%1").arg(n + 1, 4, 10, QLatin1Char('0'));
    const char* const* given = county == QLatin1String(demo::kCounty) ? kGiven : kNeighbourGiven;
    // The surname changes with each n and the given name with every third, so 60 graduates in a
    // row have different names; n = 60 is the first to repeat, with the name of n = 0.
    g.Name = QString::fromUtf8(kSurnames[n % 12]) + QString::fromUtf8(given[(n / 3) % 10]);
    g.Male = n % 2 == 0;
    g.Birth = QDate(first - 13, 9, 3).addDays(n * 6);
    // Steps of two leave the lowest digit free for the sex, which DemoSfz puts there.
    g.Sfz = DemoSfz(county, g.Birth, 700 + n * 2, g.Male);
    const auto& town = kTowns[n % int(std::size(kTowns))];
    g.Town = QString::fromUtf8(town[0]);
    // The house number stays within 1 to 97; n = 28 gives 84 + 1 = 85.
    g.Address = g.Town + QString::fromUtf8(town[1]) + QStringLiteral("%1号").arg(n * 3 % 97 + 1);
    return g;
}

// Makes an 18-character identity number: county, birth date, three-digit serial and check
// character. The county must be a six-digit code, or the part handed to IdCardCheckChar is not 17
// long.
QString DemoSfz(const QString& county, const QDate& birth, int serial, bool male)
{
    // The serial is cut to three digits and rounded down to even, then a male gets one more, so
    // odd means male: 756 becomes 757 for a boy and stays 756 for a girl. Serials 756 and 757
    // therefore give the same number for the same sex.
    const QString first17 = county + birth.toString(QStringLiteral("yyyyMMdd"))
                            + QStringLiteral("%1").arg(serial % 1000 / 2 * 2 + (male ? 1 : 0), 3, 10, QLatin1Char('0'));
    return first17 + IdCardCheckChar(first17);
}

} // namespace graduation

namespace {

// Last school year's graduated sixth-grade classes of the school, 30 to a class: the classes, the
// students in them with their graduation records and, in 470102, their kindergarten stay.
void SeedGraduatedClasses(Store& db, const QString& school, const QString& schoolName, int count, const std::function<GraduateShape(int)>& shape)
{
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    // The setting starts with the year the current school year begins in. From 2024 the graduates'
    // own year becomes 2023/2024 and their graduation day July 1, 2024.
    const int first = Setting(db, QLatin1String(core::kCfgSchoolYear)).left(4).toInt();
    const QString year = QStringLiteral("%1/%2").arg(first - 1).arg(first);
    const QDate graduated(first, 7, 1);
    const QString by = QStringLiteral("系统");
    const QVariant entered = db.ToDb(ColumnType::Date, graduated);
    const QString entryYear = QString::number(first - 6);
    const bool home = county == QLatin1String(demo::kCounty);
    QSqlQuery klass = db.Prepare(QStringLiteral(
        "INSERT INTO XX_BJ (GUID_ID, XXDM, BJBH, BJMC, NJM, BJLXM, XSS, XZ, SFBYB, SFBY, SFFSB, SFZYB, XN, XQ, BS, ISSEND, LRR, LRRQ) "
        "VALUES (?, ?, ?, ?, '16', '01', ?, 6, '是', '是', '否', '否', ?, '下', '0', '0', ?, ?)"));
    QSqlQuery student = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, BJMC, SFZ, XM, XBM, CSRQ, BNBH, XJFH, XNBH, SXM, RXNF, JYJSXM, XSZT, SFZR, HKSXM, XZSM, "
        "JTDZ, BS, ISSEND, GUID_ID, LRR, LRRQ) VALUES (?, ?, '16', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '否', ?, ?, ?, '0', '0', ?, ?, ?)"));
    // Each came from the county's kindergarten, as the primary pupils did.
    QSqlQuery stay = db.Prepare(QStringLiteral("INSERT INTO XS_GRJL (XH, QSRQ, JSRQ, SZXX, JDBJ, XN, LRR, LRRQ, BS, GUID_ID) "
                                               "VALUES (?, ?, ?, ?, '大班', ?, ?, ?, '0', ?)"));
    QSqlQuery record = db.Prepare(QStringLiteral(
        "INSERT INTO XS_BYXX (XH, XDM, XSZTM, BYZSH, BYRQ, JYRQ, BYXXMC, BYBJMC, BYQXSM, LQXXMC, SFLQ, BZ, XN, NJM, SXM, LRR, LRRQ, BS, "
        "ISSEND, GUID_ID, LRXXMC) VALUES (?, '1', ?, ?, ?, ?, ?, ?, ?, ?, '否', ?, ?, '16', ?, ?, ?, '0', '0', ?, ?)"));
    // In 470102 their graduation examination, whole-course grades as the grade entry keeps them,
    // which the graduation roll prints.
    QSqlQuery grade = db.Prepare(QStringLiteral(
        "INSERT INTO XS_CJ (XH, XXDM, XN, XQ, NJM, XKM, XKSM, FXM, FXSM, KSLXM, CJLXM, FS, ZHPJ, XKPXH, SXM, LRR, LRRQ, BS, ISSEND, "
        "GUID_ID, LRXXMC) VALUES (?, ?, ?, '下', '16', ?, ?, '*', ?, '23', '0', ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    const char* const subjects[][2] = {{"020", "语文"}, {"030", "数学"}, {"041", "英语"}};
    // Keeps the XJFH and XNBH numbers of the two counties apart: for an entry in 2018, n = 28 gets
    // X010218001029 in one and X010318001029 in the other.
    const QString prefix = home ? QStringLiteral("0102") : QStringLiteral("0103");
    for (int n = 0; n < count; ++n) {
        DemoGraduate g = DemoGraduateOf(county, school, first, n);
        // The class row is written when its first seat comes up, before its students. Its head
        // count is what is left, at most 30: with count = 45 the second class gets 15.
        if (g.Seat == 1)
            db.Run(klass, {DemoGuid(QStringLiteral("BJ:%1:%2").arg(year, g.Bjbh)), school, g.Bjbh, g.Bjmc, std::min(30, count - n), year, by,
                           entered});
        // An identity number may already belong to a pupil seeded earlier, so the serial moves on
        // until the number is free. The step of 120 is even, which leaves the digit for the sex
        // alone, and it reaches 25 different serials before they come round again.
        for (int serial = 700 + n * 2; !db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX WHERE SFZ = ?"), {g.Sfz}).isNull();) {
            serial += 120;
            g.Sfz = DemoSfz(county, g.Birth, serial, g.Male);
        }
        const GraduateShape shaped = shape(n);
        const QString serialText = QStringLiteral("%1").arg(n + 1, 3, 10, QLatin1Char('0'));
        // XSZT here and XSZTM in the graduation record below both take shaped.State. The two must
        // agree, since registration and restore go by the state in XS_JBXX while the class page
        // shows the one in XS_BYXX.
        db.Run(student, {g.Xh, school, g.Bjbh, g.Bjmc, g.Sfz, g.Name, g.Male ? QStringLiteral("0") : QStringLiteral("1"),
                         db.ToDb(ColumnType::Date, g.Birth), QStringLiteral("%1").arg(g.Seat, 2, 10, QLatin1Char('0')),
                         QStringLiteral("X") + prefix + entryYear.right(2) + QStringLiteral("001") + serialText,
                         QStringLiteral("Y") + prefix + entryYear.right(2) + QStringLiteral("001") + serialText, county, entryYear, county,
                         shaped.State, county, g.Town, g.Address, DemoGuid(QStringLiteral("XS:") + g.Xh), by, entered});
        for (int k = 0; home && k < 3; ++k) {
            // Scores spread over 70 to 99, so nobody fails: n = 28 gets 86, 97 and 78, graded 良好,
            // 优秀 and 合格.
            const int score = 70 + (n * 7 + k * 11) % 30;
            const QString subject = QString::fromUtf8(subjects[k][1]);
            db.Run(grade, {g.Xh, school, year, QLatin1String(subjects[k][0]), subject, subject, QString::number(score),
                           score >= 90 ? QStringLiteral("优秀") : score >= 80 ? QStringLiteral("良好") : QStringLiteral("合格"), k + 1,
                           county, by, entered, DemoGuid(QStringLiteral("CJBY:%1:%2").arg(g.Xh).arg(k)), schoolName});
        }
        // The stay ends in the summer of the entry into primary school: for 2024 it runs from
        // 2015-09-01 to 2018-07-01, with 2017/2018 as its school year.
        if (home)
            db.Run(stay, {g.Xh, db.ToDb(ColumnType::Date, QDate(first - 9, 9, 1)), db.ToDb(ColumnType::Date, QDate(first - 6, 7, 1)),
                          QString::fromUtf8(demo::kSchool4Name), QStringLiteral("%1/%2").arg(first - 7).arg(first - 6), by, entered,
                          DemoGuid(QStringLiteral("GRJL:%1:0").arg(g.Xh))});
        db.Run(record, {g.Xh, shaped.State, shaped.Number, db.ToDb(ColumnType::Date, shaped.On.isValid() ? shaped.On : graduated),
                        shaped.CompletedOn, schoolName, g.Bjmc, shaped.Destination, shaped.Admitting, shaped.Remark, year, county, by,
                        entered, DemoGuid(QStringLiteral("BYXX:") + g.Xh), schoolName});
    }
}

} // namespace

// Codes and criteria are stored for whatever county the server runs; people are added for the two
// demo counties only. The county and the school year must already be in the settings, because the
// seeding reads both from there.
void SeedGraduationDemo(Store& db)
{
    QSqlQuery code = db.Prepare(QStringLiteral("INSERT INTO MB_BYQX (BYQXM, BYQXSM, PY, XD, CANM) VALUES (?, ?, ?, ?, '1')"));
    for (const Destination& d : kDestinations)
        db.Run(code, {QString::fromUtf8(d.Code), QString::fromUtf8(d.Text), QString::fromUtf8(d.Py), QString::fromUtf8(d.Stages)});
    ListCodeTable(db, QLatin1String(kDestinationCode), QStringLiteral("毕业去向"), true,
                  QStringLiteral("SELECT BYQXM, BYQXSM, PY, XD, CANM FROM MB_BYQX ORDER BY BYQXM"));
    for (const Criterion& c : kCriteria)
        db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(QLatin1String(core::kConfigTable)),
                {QLatin1String(c.Key), QString::number(c.Default)});
    admission::SeedAdmissionCodes(db);

    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    const int first = Setting(db, QLatin1String(core::kCfgSchoolYear)).left(4).toInt();
    if (county == QLatin1String(demo::kNeighbourCounty)) {
        // One graduated sixth grade of the neighbour's primary school, all graduates, numbered.
        SeedGraduatedClasses(db, QLatin1String(demo::kNeighbourSchool1), QString::fromUtf8(demo::kNeighbourSchool1Name),
                             kNeighbourGraduateCount, [first](int n) {
                                 GraduateShape g;
                                 // Year and six digits, counted from n + 1, so the first is
                                 // 2024000001 when first is 2024.
                                 g.Number = QStringLiteral("%1%2").arg(first).arg(n + 1, 6, 10, QLatin1Char('0'));
                                 return g;
                             });
        admission::SeedAdmissionDemo(db);
        return;
    }
    if (county != QLatin1String(demo::kCounty))
        return;
    // Last school year's sixth grade of the first primary school, graduated on July 1: 56
    // graduates numbered from 2024000001, four who only completed, one of whom the bureau has
    // since turned into a graduate; the first 40 with a destination.
    const QDate converted(first, 9, 1);
    // Converted once out here; the lambda below captures it by reference, which holds because
    // SeedGraduatedClasses calls the lambda only while it runs.
    const QVariant graduatedOn = db.ToDb(ColumnType::Date, QDate(first, 7, 1));
    SeedGraduatedClasses(db, QLatin1String(demo::kSchool1), QString::fromUtf8(demo::kSchool1Name), demo::kGraduateCount, [&](int n) {
        GraduateShape g;
        // The last seat of each class completed; the first of them was later turned into a graduate.
        const bool completed = n == 28 || n == 29 || n == 58 || n == 59;
        // He still counts as completed below, which keeps him out of the regular number run.
        const bool turned = n == 28;
        g.State = completed && !turned ? QStringLiteral("99") : QStringLiteral("98");
        // Skips seats 29 and 30 of class 1 without leaving a gap: n = 27 gets 28, n = 30 gets 29
        // and n = 57 gets 56. Zero means no number from the run.
        const int numbered = completed ? 0 : n < 28 ? n + 1 : n - 1;
        if (numbered)
            g.Number = QStringLiteral("%1%2").arg(first).arg(numbered, 6, 10, QLatin1Char('0'));
        if (turned) {
            // 57 is the next number after the run of 56, as his diploma was issued later than the
            // others. A change to the number of graduates has to move it too.
            g.Number = QStringLiteral("%1%2").arg(first).arg(57, 6, 10, QLatin1Char('0'));
            g.Remark = QStringLiteral("补考合格\r\n%1补发毕业证书").arg(converted.toString(QStringLiteral("yyyy/MM/dd")));
            // The completion keeps its July date while the diploma is dated September 1, so his
            // record shows both steps.
            g.CompletedOn = graduatedOn;
            g.On = converted;
        } else if (completed) {
            g.Remark = QStringLiteral("数学、语文补考未通过");
        }
        // Goes by n alone, so the two of class 1 who completed, n = 28 and 29, have a destination
        // as well.
        if (n < 40) {
            g.Destination = QStringLiteral("升入初中");
            g.Admitting = QString::fromUtf8(demo::kSchool2Name);
        }
        return g;
    });
    admission::SeedAdmissionDemo(db);
}

} // namespace server::procs
