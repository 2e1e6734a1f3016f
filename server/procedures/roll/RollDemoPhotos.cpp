// The demo's photos of the roll: a 300 by 420 portrait for every student of one class of each of
// the first three schools, and photo rights in the head teacher's class, where the school's users
// may not add students and so change the photos of only the students their rows allow.
#include "server/procedures/roll/Roll.h"

#include "server/procedures/ProcSupport.h"

#include "platform/image/JpegStream.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"

#include <QDate>

#include <array>

namespace server::procs::roll {

namespace {

constexpr int kPortraits = 8;

struct Rgb {
    int R, G, B;
};

// A drawn head and shoulders on a coloured ground: plain rows of pixels, no picture class.
QByteArray DrawPortrait(int variant)
{
    static const Rgb grounds[kPortraits] = {{170, 200, 235}, {200, 225, 200}, {235, 215, 190}, {215, 200, 235},
                                            {190, 220, 225}, {235, 200, 205}, {220, 225, 190}, {205, 205, 215}};
    static const Rgb shirts[kPortraits] = {{40, 70, 140}, {150, 40, 40}, {40, 110, 60}, {90, 60, 120},
                                           {200, 200, 200}, {30, 30, 30}, {160, 110, 40}, {60, 120, 150}};
    const Rgb skin{235, 200, 170};
    const Rgb hair{45, 35, 30};
    const int w = kMaxPhotoWidth;
    const int h = kMaxPhotoHeight;
    QByteArray rgb(qsizetype(w) * h * 3, Qt::Uninitialized);
    auto* p = reinterpret_cast<unsigned char*>(rgb.data());
    const Rgb ground = grounds[variant % kPortraits];
    const Rgb shirt = shirts[variant % kPortraits];
    const int headX = 150, headY = 170, headRx = 66 + variant % 3 * 4, headRy = 86;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, p += 3) {
            const double hx = double(x - headX) / headRx;
            const double hy = double(y - headY) / headRy;
            const double bx = double(x - 150) / 150;
            const double by = double(y - 470) / 170;
            Rgb c = ground;
            if (bx * bx + by * by <= 1.0)
                c = shirt;
            else if (hx * hx + hy * hy <= 1.0)
                c = (y < headY - 40 || (hx * hx + hy * hy > 0.8 && y < headY)) ? hair : skin;
            // A soft vertical shade keeps the ground from looking flat.
            const int shade = y / 28;
            p[0] = static_cast<unsigned char>(std::max(0, c.R - shade));
            p[1] = static_cast<unsigned char>(std::max(0, c.G - shade));
            p[2] = static_cast<unsigned char>(std::max(0, c.B - shade));
        }
    }
    return EncodeJpegRgb(reinterpret_cast<const unsigned char*>(rgb.constData()), w, h, qsizetype(w) * 3, 80);
}

} // namespace

QByteArray DemoPortrait(int variant)
{
    // Eight drawings serve every demo student: the demo is built at every start.
    static const std::array<QByteArray, kPortraits> portraits = [] {
        std::array<QByteArray, kPortraits> all;
        for (int i = 0; i < kPortraits; ++i)
            all[size_t(i)] = DrawPortrait(i);
        return all;
    }();
    return portraits[size_t(((variant % kPortraits) + kPortraits) % kPortraits)];
}

QStringList DemoPhotoClasses(Store& db)
{
    if (Setting(db, QLatin1String(core::kCfgCounty)) != QLatin1String(demo::kCounty))
        return {};
    QStringList classes{QLatin1String(demo::kHeadTeacherClass)};
    for (const char* school : {demo::kSchool2, demo::kSchool3}) {
        const QString first = db.Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ?"),
                                        {QLatin1String(school), Setting(db, QLatin1String(core::kCfgSchoolYear)),
                                         Setting(db, QLatin1String(core::kCfgTerm))})
                                  .toString();
        if (!first.isEmpty())
            classes << first;
    }
    return classes;
}

void SeedDemoPhotos(Store& db, const QVariant& today)
{
    const QString by = QStringLiteral("系统");
    QSqlQuery insert = db.Prepare(
        QStringLiteral("INSERT INTO XS_JBXX_ZP (XH, ZP, BS, NJM, LRR, LRRQ, GUID_ID) VALUES (?, ?, '0', ?, ?, ?, ?)"));
    int n = 0;
    for (const QString& bjbh : DemoPhotoClasses(db)) {
        for (const QVariantList& s : db.Rows(QStringLiteral("SELECT XH, NJM FROM XS_JBXX WHERE BJBH = ? ORDER BY XH"), {bjbh})) {
            db.Exec(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {s[0]});
            db.Run(insert, {s[0], DemoPortrait(n++), s[1], by, today, QStringLiteral("DEMO-ZP-%1").arg(s[0].toString())});
        }
    }
    if (!DemoPhotoClasses(db).contains(QLatin1String(demo::kHeadTeacherClass)))
        return;
    // In the head teacher's class the school's users may change the photos of the first five
    // students only.
    QSqlQuery right = db.Prepare(QStringLiteral(
        "INSERT INTO XS_JBXX_CONFIG_ZP (XH, SCHOOL_ADM, SCHOOL_USER, LRR, LRRQ, BS, ISSEND, GUID_ID) VALUES (?, '1', ?, ?, ?, '0', '0', ?)"));
    const QList<QVariantList> own = db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH, XH"),
                                            {QLatin1String(demo::kHeadTeacherClass)});
    for (int i = 0; i < own.size(); ++i)
        db.Run(right, {own[i][0], i < 5 ? QStringLiteral("1") : QStringLiteral("0"), by, today,
                       QStringLiteral("DEMO-ZPQX-%1").arg(own[i][0].toString())});
}

} // namespace server::procs::roll
