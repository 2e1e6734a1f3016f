// The number faults of the demo county's first primary grade, so that the identity-card and
// auxiliary-number checks have something to find: in classes 2 and 3 of the first school's
// first grade two pairs of equal identity-card numbers, three wrong check characters, an empty
// number and a student from Hong Kong; an auxiliary number held twice (which leaves a gap) and
// one with a wrong school digit (the grade's first). Class 1 (the head teacher's) keeps its
// identity-card numbers, which the demo's photo files are named by.
#include "server/procedures/roll/Roll.h"

#include "server/procedures/ProcSupport.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"

namespace server::procs {

namespace {

// The student with that in-class number, and his numbers.
struct Seat {
    QString Xh;
    QString Sfz;
    QString Xjfh;
};

Seat SeatOf(Store& db, const QString& bjbh, int bnbh)
{
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT XH, SFZ, XJFH FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND BNBH = ?"),
                {QLatin1String(demo::kSchool1), bjbh, QStringLiteral("%1").arg(bnbh, 2, 10, QLatin1Char('0'))});
    if (rows.isEmpty())
        return {};
    return {rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString()};
}

void Set(Store& db, const Seat& seat, const QString& column, const QVariant& value)
{
    if (!seat.Xh.isEmpty())
        db.Exec(QStringLiteral("UPDATE XS_JBXX SET %1 = ? WHERE XH = ?").arg(column), {value, seat.Xh});
}

// Another check character than the right one.
QString WrongCheck(const QString& sfz)
{
    if (sfz.size() != 18)
        return sfz;
    const QChar right = sfz.at(17);
    return sfz.left(17) + (right == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1'));
}

} // namespace

void SeedRollNumberFaults(Store& db)
{
    if (Setting(db, QLatin1String(core::kCfgCounty)) != QLatin1String(demo::kCounty))
        return;
    const QString second = QStringLiteral("20241102");
    const QString third = QStringLiteral("20241103");
    Set(db, SeatOf(db, second, 3), QStringLiteral("SFZ"), SeatOf(db, second, 4).Sfz);
    Set(db, SeatOf(db, third, 5), QStringLiteral("SFZ"), SeatOf(db, second, 6).Sfz);
    for (int bnbh : {7, 8, 9}) {
        const Seat s = SeatOf(db, second, bnbh);
        Set(db, s, QStringLiteral("SFZ"), WrongCheck(s.Sfz));
    }
    Set(db, SeatOf(db, second, 10), QStringLiteral("SFZ"), QVariant(QString()));
    const Seat visitor = SeatOf(db, third, 11);
    Set(db, visitor, QStringLiteral("GATQM"), QStringLiteral("1"));
    Set(db, visitor, QStringLiteral("SFZ"), QStringLiteral("H01234567"));
    Set(db, SeatOf(db, third, 12), QStringLiteral("XJFH"), SeatOf(db, third, 13).Xjfh);
    // The first of the grade, so that its serial leaves no second gap: school digits "009".
    const Seat first = SeatOf(db, QLatin1String(demo::kHeadTeacherClass), 1);
    if (first.Xjfh.size() == 13)
        Set(db, first, QStringLiteral("XJFH"), first.Xjfh.left(7) + QStringLiteral("009") + first.Xjfh.right(3));
}

} // namespace server::procs
