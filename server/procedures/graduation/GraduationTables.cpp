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

namespace server::procs {

using namespace graduation;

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
    // A graduate's records stay as they were, whoever saves them.
    InstallGraduateFreeze();
}

namespace {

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
const char* const kGiven[] = {"子涵", "浩然", "雨桐", "思远", "欣怡", "宇轩", "梓萱", "俊杰", "诗琪", "博文"};

} // namespace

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
    if (county != QLatin1String(demo::kCounty))
        return;
    // Last school year's sixth grade of the first primary school, graduated on July 1: 56
    // graduates numbered from 2024000001, four who only completed, one of whom the bureau has
    // since turned into a graduate; the first 40 with a destination.
    const QString school = QLatin1String(demo::kSchool1);
    const QString schoolName = QString::fromUtf8(demo::kSchool1Name);
    const int first = Setting(db, QLatin1String(core::kCfgSchoolYear)).left(4).toInt();
    const QString year = QStringLiteral("%1/%2").arg(first - 1).arg(first);
    const QDate graduated(first, 7, 1);
    const QDate converted(first, 9, 1);
    const QString by = QStringLiteral("系统");
    const QVariant entered = db.ToDb(ColumnType::Date, graduated);
    const QString entryYear = QString::number(first - 6);
    QSqlQuery klass = db.Prepare(QStringLiteral(
        "INSERT INTO XX_BJ (GUID_ID, XXDM, BJBH, BJMC, NJM, BJLXM, XSS, XZ, SFBYB, SFBY, SFFSB, SFZYB, XN, XQ, BS, ISSEND, LRR, LRRQ) "
        "VALUES (?, ?, ?, ?, '16', '01', 30, 6, '是', '是', '否', '否', ?, '下', '0', '0', ?, ?)"));
    QSqlQuery student = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, BJMC, SFZ, XM, XBM, CSRQ, BNBH, XJFH, XNBH, SXM, RXNF, JYJSXM, XSZT, SFZR, BS, ISSEND, "
        "GUID_ID, LRR, LRRQ) VALUES (?, ?, '16', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '否', '0', '0', ?, ?, ?)"));
    // Each came from the county's kindergarten, as the primary pupils did.
    QSqlQuery stay = db.Prepare(QStringLiteral("INSERT INTO XS_GRJL (XH, QSRQ, JSRQ, SZXX, JDBJ, XN, LRR, LRRQ, BS, GUID_ID) "
                                               "VALUES (?, ?, ?, ?, '大班', ?, ?, ?, '0', ?)"));
    QSqlQuery record = db.Prepare(QStringLiteral(
        "INSERT INTO XS_BYXX (XH, XDM, XSZTM, BYZSH, BYRQ, JYRQ, BYXXMC, BYBJMC, BYQXSM, LQXXMC, SFLQ, BZ, XN, NJM, SXM, LRR, LRRQ, BS, "
        "ISSEND, GUID_ID, LRXXMC) VALUES (?, '1', ?, ?, ?, ?, ?, ?, ?, ?, '否', ?, ?, '16', ?, ?, ?, '0', '0', ?, ?)"));
    int n = 0;
    for (int c = 1; c <= 2; ++c) {
        const QString bjbh = entryYear + QStringLiteral("160%1").arg(c);
        const QString bjmc = QStringLiteral("六年级(%1)班").arg(c);
        db.Run(klass, {DemoGuid(QStringLiteral("BJ:%1:%2").arg(year, bjbh)), school, bjbh, bjmc, year, by, entered});
        for (int seat = 1; seat <= 30; ++seat, ++n) {
            const QString xh = school + entryYear + QStringLiteral("%1").arg(n + 1, 4, 10, QLatin1Char('0'));
            const QString name = QString::fromUtf8(kSurnames[n % 12]) + QString::fromUtf8(kGiven[(n / 3) % 10]);
            const bool male = n % 2 == 0;
            const QDate birth = QDate(first - 13, 9, 3).addDays(n * 6);
            QString sfz;
            for (int serial = 700 + n * 2; sfz.isEmpty() || !db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX WHERE SFZ = ?"), {sfz}).isNull();
                 serial += 120) {
                const QString first17 = county + birth.toString(QStringLiteral("yyyyMMdd"))
                                        + QStringLiteral("%1").arg(serial % 1000 / 2 * 2 + (male ? 1 : 0), 3, 10, QLatin1Char('0'));
                sfz = first17 + IdCardCheckChar(first17);
            }
            const QString serialText = QStringLiteral("%1").arg(n + 1, 3, 10, QLatin1Char('0'));
            // The last seat of each class completed; the first of them was later turned into a graduate.
            const bool completed = n == 28 || n == 29 || n == 58 || n == 59;
            const bool turned = n == 28;
            const QString state = completed && !turned ? QStringLiteral("99") : QStringLiteral("98");
            db.Run(student, {xh, school, bjbh, bjmc, sfz, name, male ? QStringLiteral("0") : QStringLiteral("1"),
                             db.ToDb(ColumnType::Date, birth), QStringLiteral("%1").arg(seat, 2, 10, QLatin1Char('0')),
                             QStringLiteral("X0102") + entryYear.right(2) + QStringLiteral("001") + serialText,
                             QStringLiteral("Y0102") + entryYear.right(2) + QStringLiteral("001") + serialText, county, entryYear,
                             county, state, DemoGuid(QStringLiteral("XS:") + xh), by, entered});
            db.Run(stay, {xh, db.ToDb(ColumnType::Date, QDate(first - 9, 9, 1)), db.ToDb(ColumnType::Date, QDate(first - 6, 7, 1)),
                          QString::fromUtf8(demo::kSchool4Name), QStringLiteral("%1/%2").arg(first - 7).arg(first - 6), by, entered,
                          DemoGuid(QStringLiteral("GRJL:%1:0").arg(xh))});
            const int numbered = completed ? 0 : n < 28 ? n + 1 : n - 1;
            QString number = numbered ? QStringLiteral("%1%2").arg(first).arg(numbered, 6, 10, QLatin1Char('0')) : QString();
            QString remark;
            QVariant completedOn;
            QDate on = graduated;
            if (turned) {
                number = QStringLiteral("%1%2").arg(first).arg(57, 6, 10, QLatin1Char('0'));
                remark = QStringLiteral("补考合格\r\n%1补发毕业证书").arg(converted.toString(QStringLiteral("yyyy/MM/dd")));
                completedOn = entered;
                on = converted;
            } else if (completed) {
                remark = QStringLiteral("数学、语文补考未通过");
            }
            const bool placed = n < 40;
            db.Run(record, {xh, state, number, db.ToDb(ColumnType::Date, on), completedOn, schoolName, bjmc,
                            placed ? QStringLiteral("升入初中") : QString(), placed ? QString::fromUtf8(demo::kSchool2Name) : QString(),
                            remark, year, county, by, entered, DemoGuid(QStringLiteral("BYXX:") + xh), schoolName});
        }
    }
    admission::SeedAdmissionDemo(db);
}

} // namespace server::procs
