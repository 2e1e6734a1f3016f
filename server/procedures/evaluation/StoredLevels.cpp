// The levels a save holds to what the student's stored rows derive, while the county's tick for
// the item is on: the values each item's rule reads are gathered as the domain's modes answer them
// to the page (the latest component levels, the year's fitness rows, the subject's credits, the
// proficiency letter, the awards), so that the save and the check before it judge alike.
#include "server/procedures/evaluation/EvaluationSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Evaluation.h"
#include "server/core/Store.h"
#include "server/procedures/records/Records.h"

namespace server::procs::evaluation {

namespace {

const QString kLevelTable = QLatin1String(records::kSeniorEvaluations);

QString First(Store& db, const QString& sql, const QVariantList& binds)
{
    return TextOf(db.Scalar(sql, binds)).trimmed();
}

// The student's latest level of an item (mode 5 of the labour domain, 31 of the sports domain).
QString LatestLevel(Store& db, const QString& xh, const QString& item)
{
    return First(db, QStringLiteral("SELECT JFDJSM FROM %1 WHERE XH = ? AND PJFLGZM = ? ORDER BY XN DESC, XQ DESC LIMIT 1").arg(kLevelTable),
                 {xh, item});
}

// The sum of the student's whole credits of the item's subject (credits of the compulsory
// modules, of the others, or all); empty while he has none, as the page's column stays.
QString CreditSum(Store& db, const QString& xh, const QString& item, const QString& kinds)
{
    QString sql = QStringLiteral("SELECT XF FROM %1 WHERE XH = ? AND MKSM LIKE ?").arg(QLatin1String(records::kCredits));
    if (kinds == QLatin1String("compulsory"))
        sql += QStringLiteral(" AND XFLXM = '1'");
    else if (kinds == QLatin1String("elective"))
        sql += QStringLiteral(" AND XFLXM <> '1'");
    const QList<QVariantList> rows = db.Rows(sql, {xh, SubjectOf(item) + u'%'});
    if (rows.isEmpty())
        return QString();
    int sum = 0;
    for (const QVariantList& r : rows)
        sum += TextOf(r[0]).toInt();
    return QString::number(sum);
}

// The award count as the pages show it ("%d次", or "无"): of a kind, every term or one school year's.
QString AwardCount(Store& db, const QString& xh, const char* kind, const QString& xn = QString())
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM XS_JL WHERE XH = ? AND JLLXM = ?");
    QVariantList binds{xh, QLatin1String(kind)};
    if (!xn.isEmpty()) {
        sql += QStringLiteral(" AND XN = ?");
        binds << xn;
    }
    const int n = db.Scalar(sql, binds).toInt();
    return n > 0 ? QStringLiteral("%1次").arg(n) : QStringLiteral("无");
}

QString KindLevel(Store& db, const QString& xh, const char* kind, const QString& xn)
{
    return First(db, QStringLiteral("SELECT JFDJSM FROM %1 WHERE XH = ? AND YDJKM = ? AND XN = ?").arg(QLatin1String(kKindLevels)),
                 {xh, QLatin1String(kind), xn});
}

// The fitness total's values: each test class's first result score of the year, then their sum.
QStringList FitnessScores(Store& db, const QString& xh, const QString& xn)
{
    QStringList scores;
    int sum = 0;
    for (const char* testClass : {"1", "2", "3"}) {
        const QString df = First(db,
                                 QStringLiteral("SELECT r.DF FROM %1 r JOIN MB_TNCS t ON t.TNCSM = r.TNCSM WHERE r.XH = ? AND r.XN = ? "
                                                "AND t.CSLXM = ? ORDER BY r.ID LIMIT 1")
                                     .arg(QLatin1String(kFitnessResults)),
                                 {xh, xn, QLatin1String(testClass)});
        scores << df;
        sum += df.toInt();
    }
    return scores << QString::number(sum);
}

} // namespace

std::optional<QStringList> StoredCheckValues(Store& db, const QString& item, const QString& kind, const QString& xh, const QString& xn)
{
    if (kind == QLatin1String("2"))
        return FitnessScores(db, xh, xn);
    if (!kind.isEmpty())
        return std::nullopt;
    const auto latest = [&](std::initializer_list<const char*> items) {
        QStringList levels;
        for (const char* i : items)
            levels << LatestLevel(db, xh, QLatin1String(i));
        return levels;
    };
    if (item == QLatin1String("1000"))
        return latest({"1100", "1200"});
    if (item == QLatin1String("3100"))
        return latest({"3110", "3120"});
    if (item == QLatin1String("3000"))
        return latest({"3100", "3200", "3300", "3400", "3500"});
    if (item == QLatin1String("2100") || item == QLatin1String("2200") || item == QLatin1String("2300")) {
        const QString rating =
            First(db, QStringLiteral("SELECT JFDJSM FROM %1 WHERE XH = ? AND XN = ?").arg(QLatin1String(records::kFitness)), {xh, xn});
        const QString lowest = First(db,
                                     QStringLiteral("SELECT MIN(DF) FROM %1 WHERE XH = ? AND XN = ? AND DF IS NOT NULL")
                                         .arg(QLatin1String(kFitnessResults)),
                                     {xh, xn});
        return QStringList{CreditSum(db, xh, item, QString()), rating, KindLevel(db, xh, "1", xn), KindLevel(db, xh, "2", xn), lowest,
                           AwardCount(db, xh, "04", xn)};
    }
    if (item == QLatin1String("2000")) {
        QStringList values = latest({"2100", "2200", "2300"});
        values << First(db, QStringLiteral("SELECT JFDJSM FROM %1 WHERE XH = ? AND NJM = '33' ORDER BY XN DESC LIMIT 1")
                                .arg(QLatin1String(records::kFitness)),
                        {xh});
        return values << AwardCount(db, xh, "04");
    }
    if (item == QLatin1String("3400")) {
        const QString letter = First(db, QStringLiteral("SELECT DD_101 FROM %1 WHERE XH = ? ORDER BY KH LIMIT 1").arg(QLatin1String(records::kProficiency)),
                                     {xh});
        return QStringList{CreditSum(db, xh, item, QStringLiteral("compulsory")), CreditSum(db, xh, item, QStringLiteral("elective")), letter,
                           AwardCount(db, xh, "03")};
    }
    if (item == QLatin1String("3500")) {
        const QString project = First(db, QStringLiteral("SELECT JFDJSM FROM %1 WHERE XH = ? ORDER BY XN DESC, XQ DESC LIMIT 1").arg(QLatin1String(kProject)),
                                      {xh});
        return QStringList{CreditSum(db, xh, item, QString()), project, AwardCount(db, xh, "03")};
    }
    return std::nullopt;
}

QString DerivedLevelFault(const QString& itemName, const QString& name, const QString& derived, const QString& level)
{
    if (derived.isEmpty())
        return QStringLiteral("学生%1的%2缺少组成等第，不能认定等第").arg(name, itemName);
    return QStringLiteral("学生%1的%2按认定条件应为'%3'，不能是'%4'").arg(name, itemName, derived, level);
}

void RequireStoredDerivation(Store& db, const QString& item, const QString& kind, const QString& xh, const QString& xn, const QString& level)
{
    // 免测 is given by hand to a student who was excused, whatever his scores.
    if (level.isEmpty() || (kind == QLatin1String("2") && level == QStringLiteral("免测")))
        return;
    if (!ChecksDerivedLevel(db, DerivationSwitch(item, kind)))
        return;
    const std::optional<QStringList> values = StoredCheckValues(db, item, kind, xh, xn);
    if (!values)
        return;
    const bool sports = !kind.isEmpty() || item.startsWith(u'2');
    const QString derived = sports ? DeriveYdjkLevel(item, kind, *values) : DeriveLevel(item, *values);
    const QString canonical = sports ? protocol::YdjkLevelIn(kind, level) : level;
    if (canonical == derived)
        return;
    const protocol::EvaluationItem* known = protocol::FindEvaluationItem(item);
    const QString itemName = kind == QLatin1String("2") ? QStringLiteral("体能测试总评") : known ? QString::fromUtf8(known->Name) : item;
    throw AppError(DerivedLevelFault(itemName, StudentName(db, xh), derived, level));
}

} // namespace server::procs::evaluation
