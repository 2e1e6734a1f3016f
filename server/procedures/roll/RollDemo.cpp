// Demo rows of the roll: the schools' sort numbers, the identity-card number required in every
// stage, the first school's rights (its users may neither add nor delete in the first grade and
// change there only the family's fields), and the learning history of the junior and senior
// students.
#include "server/procedures/roll/Roll.h"

#include "server/procedures/ProcSupport.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"

#include <QDate>
#include <QUuid>

namespace server::procs {

namespace {

const QString kEnteredBy = QStringLiteral("系统");

QString DemoGuid(const QString& key)
{
    static const QUuid space = QUuid::fromString(QStringLiteral("{0f3c8a52-1d7e-4b6a-a9e4-5c2b7d18e903}"));
    return QUuid::createUuidV5(space, key).toString(QUuid::WithoutBraces);
}

void PutSetting(Store& db, const QString& key, const QString& value)
{
    const QString table = QLatin1String(core::kConfigTable);
    if (db.ExecCount(QStringLiteral("UPDATE %1 SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?").arg(table), {value, key}) == 0)
        db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(table), {key, value});
}

// The fields the first school's users may change in the first grade.
const QStringList& FamilyFields()
{
    static const QStringList f{QStringLiteral("JTDZ"), QStringLiteral("JTDH"), QStringLiteral("JTYM"),
                               QStringLiteral("JHR"), QStringLiteral("JHRSJ"), QStringLiteral("JHRGXSM")};
    return f;
}

void SeedRights(Store& db, const QVariant& today)
{
    const QString school = QLatin1String(demo::kSchool1);
    const QString firstGrade = QStringLiteral("11");
    QSqlQuery grade = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JBXX_CONFIG_ADDDEL (XXDM, NJM, SCHOOL_ADM_ADD, SCHOOL_ADM_DEL, SCHOOL_USER_ADD, SCHOOL_USER_DEL, "
        "LRR, LRRQ, BS, ISSEND, GUID_ID) VALUES (?, ?, '1', '1', ?, ?, ?, ?, '0', '0', ?)"));
    for (int g = 11; g <= 16; ++g) {
        const QString njm = QString::number(g);
        const QString users = njm == firstGrade ? QStringLiteral("0") : QStringLiteral("1");
        db.Run(grade, {school, njm, users, users, kEnteredBy, today, DemoGuid(QStringLiteral("ADDDEL:%1:%2").arg(school, njm))});
    }
    QSqlQuery field = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JBXX_CONFIG_EDIT (XXDM, NJM, FIELD, FIELDNAME, SCHOOL_USER, SCHOOL_ADM, LRR, LRRQ, BS, ISSEND, GUID_ID) "
        "VALUES (?, ?, ?, ?, ?, '1', ?, ?, '0', '0', ?)"));
    for (const roll::GovernedField& f : roll::GovernedFields()) {
        const QString name = QLatin1String(f.Name);
        db.Run(field, {school, firstGrade, name, QString::fromUtf8(f.Label),
                       FamilyFields().contains(name) ? QStringLiteral("1") : QStringLiteral("0"), kEnteredBy, today,
                       DemoGuid(QStringLiteral("EDIT:%1:%2:%3").arg(school, firstGrade, name))});
    }
}

// One stay at a school in a student's learning history.
struct Stay {
    QString School;
    QString Class;
    QString Grade; // the last grade there
    int From;      // first and last calendar year
    int To;
};

void SeedHistory(Store& db, const QVariant& today)
{
    static const QStringList teachers{QStringLiteral("李秀英"), QStringLiteral("王建华"), QStringLiteral("张丽"),
                                      QStringLiteral("刘志强"), QStringLiteral("陈静"),  QStringLiteral("杨明")};
    static const QStringList posts{QString(), QString(), QStringLiteral("班长"), QString(), QStringLiteral("学习委员"),
                                   QStringLiteral("小组长"), QString()};
    const QString kindergarten = QString::fromUtf8(demo::kSchool4Name);
    const QString primary = QString::fromUtf8(demo::kSchool1Name);
    const QString junior = QString::fromUtf8(demo::kSchool2Name);
    QSqlQuery insert = db.Prepare(QStringLiteral(
        "INSERT INTO XS_GRJL (XH, QSRQ, JSRQ, SZXX, JDBJ, ZMR, ZW, XN, NJM, LRR, LRRQ, BS, GUID_ID) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', ?)"));
    const QList<QVariantList> students = db.Rows(
        QStringLiteral("SELECT XH, NJM, RXNF FROM XS_JBXX WHERE NJM LIKE '2_' OR NJM LIKE '3_' ORDER BY XH"));
    for (int i = 0; i < students.size(); ++i) {
        const QString xh = students[i][0].toString();
        const bool senior = students[i][1].toString().startsWith(QLatin1Char('3'));
        const int entry = students[i][2].toString().toInt(); // into the present school
        const int primaryEntry = entry - (senior ? 9 : 6);
        const int classNo = 1 + i % 3;
        QList<Stay> stays{{kindergarten, QStringLiteral("大班"), QString(), primaryEntry - 3, primaryEntry},
                          {primary, QStringLiteral("六年级(%1)班").arg(classNo), QStringLiteral("16"), primaryEntry, primaryEntry + 6}};
        if (senior)
            stays.append({junior, QStringLiteral("初三(%1)班").arg(classNo), QStringLiteral("23"), entry - 3, entry});
        for (int k = 0; k < stays.size(); ++k) {
            const Stay& s = stays[k];
            db.Run(insert, {xh, db.ToDb(ColumnType::Date, QDate(s.From, 9, 1)), db.ToDb(ColumnType::Date, QDate(s.To, 7, 1)), s.School,
                            s.Class, teachers[(i + k) % teachers.size()], posts[(i + 2 * k) % posts.size()],
                            QStringLiteral("%1/%2").arg(s.To - 1).arg(s.To), s.Grade, kEnteredBy, today,
                            DemoGuid(QStringLiteral("GRJL:%1:%2").arg(xh).arg(k))});
        }
    }
}

} // namespace

void SeedRollDemo(Store& db)
{
    const QVariant today = db.ToDb(ColumnType::Date, QDate::currentDate());
    // Sort numbers in the order the demo's auxiliary numbers were given.
    const QList<QPair<const char*, const char*>> sortNumbers{{demo::kSchool1, "001"}, {demo::kSchool2, "002"}, {demo::kSchool3, "003"}};
    for (const auto& [school, pxh] : sortNumbers)
        db.Exec(QStringLiteral("UPDATE %1 SET PXH = ? WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)),
                {QLatin1String(pxh), QLatin1String(school)});
    for (const char* stage : {"XX", "CZ", "GZ", "ZG"})
        PutSetting(db, QStringLiteral("SF_INPUT_SFZ_%1").arg(QLatin1String(stage)), Yes());
    SeedRights(db, today);
    roll::SeedDemoPhotos(db, today);
    SeedHistory(db, today);
    SeedRollNumberFaults(db);
}

} // namespace server::procs
