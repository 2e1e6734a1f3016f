// The fitness tables owned here and the server's computations: item scores by the standards of
// the student's band and sex, height for weight, the year's total weighted by the item's group,
// and the examination's growth rating by body-mass index for age and sex.
#include "server/procedures/termrecords/Fitness.h"

#include "protocol/Fitness.h"
#include "server/core/Schema.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>

namespace server::procs::fitness {

namespace pf = protocol::fitness;

namespace {

// Splits each line of the embedded resource at plain commas without any quoting, so a field cannot
// itself hold a comma. A file that cannot be opened throws an AppError; blank lines are skipped
// and each remaining line becomes a row of text fields in file order.
QList<QStringList> ReadCsv(const QString& name)
{
    QFile file(QStringLiteral(":/fitness/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("体质健康标准文件%1缺失").arg(name));
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QList<QStringList> rows;
    in.readLine(); // titles
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty()) rows.append(line.split(QLatin1Char(',')));
    }
    return rows;
}

// The standard files, read once: every fitness store makes sure the standards are complete.
const QList<QStringList>& StandardRows(const QString& name)
{
    // The local static is filled on the first call and shared by later ones. If ReadCsv throws,
    // the static stays uninitialised and the next call tries again.
    static const QHash<QString, QList<QStringList>> files = [] {
        QHash<QString, QList<QStringList>> f;
        for (const char* n : {"item_scores.csv", "height_weight.csv", "growth.csv"}) f.insert(QLatin1String(n), ReadCsv(QLatin1String(n)));
        return f;
    }();
    // The result of find is dereferenced unchecked, so the name must be one of the three files
    // loaded above. A new standard file has to be added to that list before Load may ask for it.
    return *files.find(name);
}

// Joins the first n values as text. Database rows and file rows are compared through this key, so
// a number must be written in the file as the database value prints: 7 matches "7" but not "07". A
// row shorter than n gives empty parts.
QString KeyOf(const QVariantList& row, int n)
{
    QStringList parts;
    for (int i = 0; i < n; ++i) parts << row.value(i).toString();
    return parts.join(QLatin1Char('|'));
}

// Adds the file's rows of every group (its first keyColumns values: band, sex, item) the table
// does not hold yet, so a database made before a band had standards gets that band's rows
// without doubling the ones it has.
void Load(Store& db, const char* table, const QString& columns, int keyColumns, const QString& file)
{
    // The file's columns must stand in the order of this list, because the values are bound by
    // position and the leading keyColumns of them form the group key.
    const QStringList names = columns.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QSet<QString> have;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(names.mid(0, keyColumns).join(QLatin1Char(',')), QLatin1String(table))))
        have.insert(KeyOf(r, keyColumns));
    QStringList marks;
    for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QLatin1String(table), columns, marks.join(QLatin1Char(','))));
    for (const QStringList& row : StandardRows(file)) {
        QVariantList values;
        for (const QString& v : row) values << v;
        // The set is not extended while inserting, which lets the many rows of a new group all go
        // in. A group found in the table is skipped whole, so bounds edited in the file do not
        // reach a database that already has that group.
        if (!have.contains(KeyOf(values, keyColumns))) db.Run(insert, values);
    }
}

QString Text(const char* s) { return QString::fromUtf8(s); }

// Halves round upwards: 84.5 gives 85 and 84.4 gives 84.
int Rounded(double v) { return int(std::floor(v + 0.5)); }

// The bounds are inclusive and tested from the top, so 90 is already 优秀 and 59 is 不及格. The total
// may exceed 100 once the bonus is in it.
QString Level(int total)
{
    return total >= 90 ? QStringLiteral("优秀") : total >= 75 ? QStringLiteral("良好") : total >= 60 ? QStringLiteral("及格")
                                                                                               : QStringLiteral("不及格");
}

// The weight of an item in the year's total for a grade and sex; 0 when it carries none.
int WeightOf(const QString& item, const QByteArray& grade, const QString& sex)
{
    // Grades are compared as text: "11" to "14" are early and take Weight12, while "15" and "21"
    // take the ordinary weight.
    const bool early = grade < QByteArray("15") && grade.startsWith('1');
    for (const pf::Compulsory& c : pf::kCompulsory)
        if (item == QLatin1String(c.Code)) return early ? c.Weight12 : c.Weight;
    const QByteArray code = item.toLatin1();
    // The first group that holds the grade, the item and the sex decides; a group with sex "*"
    // fits both. Weights are percentages, which ScoreRecord divides by 100.
    for (const pf::Group& g : pf::kGroups)
        if (pf::GroupHasGrade(g, grade.constData()) && pf::GroupHasItem(g, code.constData())
            && (QLatin1String(g.Sex) == QLatin1String("*") || QLatin1String(g.Sex) == sex))
            return g.Weight;
    return 0;
}

// Points are on the scale of the standard before weighting; Level is the text stored in the
// record's _DJ column.
struct Score {
    int Points;
    QString Level;
};

// The standard's score of a result; none when the band, sex and item have no standard.
std::optional<Score> ItemScore(Store& db, const QString& band, const QString& sex, const pf::Item& item, double value)
{
    // Both queries pick the nearest bound the result still meets. With bounds at 8.0 and 8.5
    // seconds, a run of 8.2 takes the 8.5 row, the smallest CJ not below it. Where higher is
    // better, bounds of 30 and 35 give a result of 33 the 30 row. The ORDER BY direction must stay
    // paired with its comparison, or LIMIT 1 would return the far end of the table.
    const QString sql = item.LowerIsBetter
                            ? QStringLiteral("SELECT DF, DJ FROM XS_STSZ_BZ WHERE NJD = ? AND XBM = ? AND CSXM = ? AND CJ >= ? ORDER BY CJ LIMIT 1")
                            : QStringLiteral("SELECT DF, DJ FROM XS_STSZ_BZ WHERE NJD = ? AND XBM = ? AND CSXM = ? AND CJ <= ? ORDER BY CJ DESC LIMIT 1");
    const QString code = QLatin1String(item.Code);
    const QList<QVariantList> rows = db.Rows(sql, {band, sex, code, value});
    if (!rows.isEmpty()) return Score{rows[0][0].toInt(), rows[0][1].toString()};
    // Worse than the lowest bound: nothing, as long as the item has a standard at all.
    if (db.Rows(QStringLiteral("SELECT 1 FROM XS_STSZ_BZ WHERE NJD = ? AND XBM = ? AND CSXM = ? LIMIT 1"), {band, sex, code}).isEmpty())
        return std::nullopt;
    return Score{0, QStringLiteral("不及格")};
}

// Returns no score when the band and sex have no rows or the height falls into a gap between
// segments. Heights are in centimetres and weights in kilograms.
std::optional<Score> HeightForWeight(Store& db, const QString& band, const QString& sex, double height, double weight)
{
    const QList<QVariantList> range =
        db.Rows(QStringLiteral("SELECT MIN(SGMIN), MAX(SGMAX) FROM XS_STSZ_SGBZ WHERE NJD = ? AND XBM = ?"), {band, sex});
    // An aggregate without GROUP BY returns one row even when nothing matches, so a missing
    // standard shows as a NULL minimum and not as an empty list.
    if (range.isEmpty() || range[0][0].isNull()) return std::nullopt;
    const double low = range[0][0].toDouble(), high = range[0][1].toDouble();
    // Outside the table: each centimetre below adds 0.5 kg, each one above takes 0.9 kg off.
    if (height < low) {
        // With a table starting at 130, a height of 128 and a weight of 25 are judged as 130 and
        // 26.
        weight += 0.5 * (low - height);
        height = low;
    } else if (height >= high) {
        // SGMAX is exclusive, so the last height looked up is high - 1 and the excess is counted
        // from there. With a table ending at 170, a height of 172 and a weight of 70 lose 0.9 * 3
        // and are judged as 169 and 67.3. Leaving the height at high would match no segment.
        weight -= 0.9 * (height - high + 1);
        height = high - 1;
    }
    const QList<QVariantList> rows = db.Rows(
        QStringLiteral("SELECT YYBL, JDTZ, ZCTZ, CZ FROM XS_STSZ_SGBZ WHERE NJD = ? AND XBM = ? AND SGMIN <= ? AND SGMAX > ?"),
        {band, sex, height, height});
    if (rows.isEmpty()) return std::nullopt;
    const QVariantList& r = rows[0];
    // The four weights rise from left to right and are exclusive upper limits, so the first one
    // above the weight decides; a weight equal to a limit belongs to the next class. Underweight
    // and overweight both score 60, and the two extremes both score 50.
    if (weight < r[0].toDouble()) return Score{50, QStringLiteral("营养不良")};
    if (weight < r[1].toDouble()) return Score{60, QStringLiteral("较低体重")};
    if (weight < r[2].toDouble()) return Score{100, QStringLiteral("正常体重")};
    if (weight < r[3].toDouble()) return Score{60, QStringLiteral("超重")};
    return Score{50, QStringLiteral("肥胖")};
}

} // namespace

// The configuration belongs to a school and accepts change sets; the item, score, height and
// growth tables carry no school column and are filled by EnsureStandards. The score and height
// tables declare an index but no key, so it is the group check in Load that keeps their rows from
// doubling. The score index ends in CJ to serve the ordered search in ItemScore.
void AddTables(Schema& schema)
{
    // One row per school, grade, item and sex group; IsSelect "1" marks a group's chosen item.
    schema.AddTable(QLatin1String(kConfig))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("CSXM"), 10, NotNull)
        .Text(QStringLiteral("XBM"), 1, NotNull)
        .Text(QStringLiteral("IsSelect"), 1)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Unique({QStringLiteral("XXDM"), QStringLiteral("NJM"), QStringLiteral("CSXM"), QStringLiteral("XBM")})
        .AllowChangeSets();
    schema.AddTable(QLatin1String(kItems))
        .Text(QStringLiteral("CSXM"), 10, NotNull)
        .Text(QStringLiteral("CSXMSM"), 30)
        .Text(QStringLiteral("DataType"), 1)
        .Integer(QStringLiteral("MMin"))
        .Integer(QStringLiteral("MMax"))
        .Key({QStringLiteral("CSXM")});
    // A result at least as good as CJ earns DF and DJ (timed items: at most CJ seconds).
    schema.AddTable(QLatin1String(kScores))
        .Text(QStringLiteral("NJD"), 2, NotNull)
        .Text(QStringLiteral("XBM"), 1, NotNull)
        .Text(QStringLiteral("CSXM"), 10, NotNull)
        .Float(QStringLiteral("CJ"), NotNull)
        .Integer(QStringLiteral("DF"))
        .Text(QStringLiteral("DJ"), 10)
        .Index({QStringLiteral("NJD"), QStringLiteral("XBM"), QStringLiteral("CSXM"), QStringLiteral("CJ")});
    // A height segment [SGMIN, SGMAX) and the upper weights of 营养不良, 较低体重, 正常体重, 超重.
    schema.AddTable(QLatin1String(kHeightWeight))
        .Text(QStringLiteral("NJD"), 2, NotNull)
        .Text(QStringLiteral("XBM"), 1, NotNull)
        .Float(QStringLiteral("SGMIN"))
        .Float(QStringLiteral("SGMAX"))
        .Float(QStringLiteral("YYBL"))
        .Float(QStringLiteral("JDTZ"))
        .Float(QStringLiteral("ZCTZ"))
        .Float(QStringLiteral("CZ"))
        .Index({QStringLiteral("NJD"), QStringLiteral("XBM"), QStringLiteral("SGMIN")});
    // Body-mass index bounds by age and sex: below SHOU 营养不良, from CHAOZHONG 超重, from FEIPANG 肥胖.
    schema.AddTable(QLatin1String(kGrowth))
        .Integer(QStringLiteral("NL"), NotNull)
        .Text(QStringLiteral("XBM"), 1, NotNull)
        .Float(QStringLiteral("SHOU"))
        .Float(QStringLiteral("CHAOZHONG"))
        .Float(QStringLiteral("FEIPANG"))
        .Key({QStringLiteral("NL"), QStringLiteral("XBM")});
    AddCodeTable(schema, QStringLiteral("FY"), 2, 20);
    AddCodeTable(schema, QStringLiteral("JJF"), 2, 100, 20).Integer(QStringLiteral("FS"));
}

// Can be run repeatedly: items and groups already present are left as they are, and the missing
// ones are added. A changed name or range in kItems therefore does not update an existing item
// row.
void EnsureStandards(Store& db)
{
    QSet<QString> items;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT CSXM FROM XS_STSZ_XM"))) items.insert(r[0].toString());
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO XS_STSZ_XM (CSXM, CSXMSM, DataType, MMin, MMax) VALUES (?, ?, ?, ?, ?)"));
    for (const pf::Item& i : pf::kItems)
        if (!items.contains(QLatin1String(i.Code)))
            db.Run(insert, {QLatin1String(i.Code), Text(i.Name), QString::number(i.Type), i.Min, i.Max});
    Load(db, kScores, QStringLiteral("NJD, XBM, CSXM, CJ, DF, DJ"), 3, QStringLiteral("item_scores.csv"));
    Load(db, kHeightWeight, QStringLiteral("NJD, XBM, SGMIN, SGMAX, YYBL, JDTZ, ZCTZ, CZ"), 2, QStringLiteral("height_weight.csv"));
    Load(db, kGrowth, QStringLiteral("NL, XBM, SHOU, CHAOZHONG, FEIPANG"), 2, QStringLiteral("growth.csv"));
}

// Gives a school its default configuration and fills gaps on later runs without touching existing
// rows. Compulsory items get one row for both sexes, marked "*" and not selected; each group gets
// one selected row under its own sex value.
void EnsureConfig(Store& db, const QString& school)
{
    QSet<QString> have;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT NJM, CSXM, XBM, IsSelect FROM XS_STSZ_CSXM WHERE XXDM = ?"), {school}))
        have.insert(r[0].toString() + QLatin1Char('|') + r[1].toString() + QLatin1Char('|') + r[2].toString());
    QSqlQuery insert = db.Prepare(QStringLiteral(
        "INSERT INTO XS_STSZ_CSXM (XXDM, NJM, CSXM, XBM, IsSelect, BS, ISSEND) VALUES (?, ?, ?, ?, ?, '0', '0')"));
    const auto add = [&](const QString& grade, const QString& item, const QString& sex, const QString& selected) {
        if (!have.contains(grade + QLatin1Char('|') + item + QLatin1Char('|') + sex))
            db.Run(insert, {school, grade, item, sex, selected});
    };
    for (const char* g : pf::kGrades) {
        const QString grade = QLatin1String(g);
        // FHL gets a row from grade "15" on. The comparison is between two-character texts, so
        // "14" is left out and "21" would be let in.
        for (const pf::Compulsory& c : pf::kCompulsory)
            if (QLatin1String(c.Code) != QLatin1String("FHL") || grade >= QLatin1String("15"))
                add(grade, QLatin1String(c.Code), QStringLiteral("*"), QStringLiteral("0"));
        for (const pf::Group& group : pf::kGroups) {
            if (!pf::GroupHasGrade(group, g)) continue;
            // A group keeps its row whichever item is chosen.
            bool chosen = false;
            // Choices may have unused slots with a null Code, which must be skipped before the
            // text is built. Finding any choice of the group counts, so a school that picked
            // another item does not get the default back beside it.
            for (const pf::Choice& c : group.Choices)
                if (c.Code && have.contains(grade + QLatin1Char('|') + QLatin1String(c.Code) + QLatin1Char('|') + QLatin1String(group.Sex)))
                    chosen = true;
            // The first choice is the default, so its Code must be set for every group.
            if (!chosen) add(grade, QLatin1String(group.Choices[0].Code), QLatin1String(group.Sex), QStringLiteral("1"));
        }
    }
}

// The presence of a row is what makes an item apply; IsSelect is not consulted. Rows for both
// sexes ("*") are joined with those of the given sex.
QStringList ApplyingItems(Store& db, const QString& school, const QString& grade, const QString& sex)
{
    QStringList items;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT CSXM FROM XS_STSZ_CSXM WHERE XXDM = ? AND NJM = ? AND (XBM = ? OR XBM = '*')"),
                                         {school, grade, sex}))
        items << r[0].toString();
    return items;
}

// Turns stored text into a number, with 0 standing for empty, unreadable or non-finite input; the
// callers treat 0 as not measured. An item that FindItem does not know is read as a plain number,
// which GrowthRating uses by passing an empty name.
double ResultValue(const QString& item, const QString& text)
{
    const pf::Item* def = pf::FindItem(item.toLatin1().constData());
    const QString t = text.trimmed();
    if (def && def->Type == pf::MinSec) {
        QString n = t;
        // A typographic apostrophe and a colon both become the plain apostrophe, so 4'05" and 4:05
        // each give 4 * 60 + 5 = 245. Text without a separator, or with seconds of 60 or more,
        // gives 0.
        n.replace(QChar(0x2019), QLatin1Char('\'')).replace(QLatin1Char(':'), QLatin1Char('\'')).remove(QLatin1Char('"'));
        const int sep = n.indexOf(QLatin1Char('\''));
        bool okM = false, okS = false;
        const int minutes = sep < 0 ? 0 : n.left(sep).toInt(&okM);
        const int seconds = sep < 0 ? 0 : n.mid(sep + 1).toInt(&okS);
        return okM && okS && seconds >= 0 && seconds < 60 ? minutes * 60.0 + seconds : 0;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

// Recomputes the scores, levels and year's total of one student's record for a year and writes
// them in a single update. It works from the stored results, so it has to run after they are
// saved; a missing record is left without error.
void ScoreRecord(Store& db, const QString& xh, const QString& xn)
{
    // Five fixed columns come first and the items follow in the order of kItems. The reads below
    // go by position, so another fixed column would also shift the item offset of 5.
    QStringList columns{QStringLiteral("r.ID"), QStringLiteral("r.NJM"), QStringLiteral("r.JJFFZ"), QStringLiteral("s.XBM"),
                        QStringLiteral("s.XXDM")};
    for (const pf::Item& i : pf::kItems) columns << QStringLiteral("r.") + QLatin1String(i.Code);
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT %1 FROM XS_STSZ r JOIN XS_JBXX s ON s.XH = r.XH WHERE r.XH = ? AND r.XN = ?")
                                                 .arg(columns.join(QStringLiteral(", "))),
                                             {xh, xn});
    if (rows.isEmpty()) return;
    const QVariantList& r = rows[0];
    const QString grade = r[1].toString(), sex = r[3].toString(), school = r[4].toString();
    QHash<QString, double> values;
    for (int k = 0; k < int(std::size(pf::kItems)); ++k) values.insert(QLatin1String(pf::kItems[k].Code), ResultValue(QLatin1String(pf::kItems[k].Code), r[5 + k].toString()));

    const QByteArray g = grade.toLatin1();
    // Zero filling leaves both bands as empty strings when the grade is not two characters long;
    // scorable is then false and they are not used.
    char band[3] = {0, 0, 0}, heightBand[3] = {0, 0, 0};
    if (g.size() == 2) {
        pf::ScoringBand(g.constData(), band);
        pf::HeightBand(g.constData(), heightBand);
    }
    // Without a sex or grade there is no standard to score by.
    const bool scorable = g.size() == 2 && (sex == QLatin1String("0") || sex == QLatin1String("1"));
    const QStringList applying = scorable ? ApplyingItems(db, school, grade, sex) : QStringList();

    // Assignments and bound values grow side by side, and each placeholder must get its value in
    // the same order up to the closing ID.
    QStringList sets;
    QVariantList binds;
    double total = 0;
    bool anyScored = false;
    // An item without a score is written as NULL, which clears a score left from an earlier
    // result. An item outside the school's configuration keeps its own score but adds nothing to
    // the total.
    const auto put = [&](const QString& item, const std::optional<Score>& score) {
        sets << item + QStringLiteral("_FZ = ?") << item + QStringLiteral("_DJ = ?");
        binds << (score ? QVariant(QString::number(score->Points)) : QVariant()) << (score ? QVariant(score->Level) : QVariant());
        // Height for weight has no configuration row of its own; the row and weight of ShengGao
        // stand for it.
        const QString counted = item == QLatin1String("SGTZ") ? QStringLiteral("ShengGao") : item;
        if (score && applying.contains(counted)) {
            // 80 points at a weight of 15 add 12. An applying item without a score adds nothing,
            // and the other weights are not scaled up to make good for it.
            total += score->Points * WeightOf(counted, g, sex) / 100.0;
            anyScored = true;
        }
    };
    for (const pf::Item& i : pf::kItems) {
        if (!i.Scored) continue;
        const QString code = QLatin1String(i.Code);
        double v = values.value(code);
        // A result of 2000 at 40 kg is scored as 50. Without a weight the value becomes 0 and the
        // item stays unscored.
        if (code == QLatin1String("FHL")) // scored per kilogram of weight
            v = values.value(QStringLiteral("TiZhong")) > 0 ? v / values.value(QStringLiteral("TiZhong")) : 0;
        // The test is for non-zero and not for positive, so a negative result is still looked up
        // in the standard.
        put(code, scorable && v != 0 ? ItemScore(db, QLatin1String(band), sex, i, v) : std::nullopt);
    }
    const double height = values.value(QStringLiteral("ShengGao")), weight = values.value(QStringLiteral("TiZhong"));
    put(QStringLiteral("SGTZ"), scorable && height > 0 && weight > 0 ? HeightForWeight(db, QLatin1String(heightBand), sex, height, weight)
                                                                      : std::nullopt);
    // Empty or non-integer text counts as no bonus.
    const int bonus = r[2].toString().trimmed().toInt();
    sets << QStringLiteral("XNDF = ?") << QStringLiteral("JFDJSM = ?");
    // The bonus is added after rounding and the level is taken from the sum: 88.5 rounds to 89,
    // and a bonus of 2 gives 91, 优秀. With no counted score the total is NULL even if there is a
    // bonus, whereas a counted score of 0 still produces a total.
    if (anyScored) {
        const int year = Rounded(total) + bonus;
        binds << QString::number(year) << Level(year);
    } else {
        binds << QVariant() << QVariant();
    }
    binds << r[0];
    db.Exec(QStringLiteral("UPDATE XS_STSZ SET %1 WHERE ID = ?").arg(sets.join(QStringLiteral(", "))), binds);
}

// Returns an empty text whenever no rating can be made: no examination, no usable pair of
// measurements, no birth date, or no bounds for the age and sex.
QString GrowthRating(Store& db, const QString& xh, const QString& xn)
{
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT t.ShengGaoS, t.TiZhongS, t.ShengGaoX, t.TiZhongX, s.CSRQ, s.XBM "
                                                            "FROM XS_TZJK t JOIN XS_JBXX s ON s.XH = t.XH WHERE t.XH = ? AND t.XN = ?"),
                                             {xh, xn});
    if (rows.isEmpty()) return QString();
    const QVariantList& r = rows[0];
    const QDate birth = db.FromDb(ColumnType::Date, r[4]).toDate();
    const QString sex = r[5].toString();
    const int firstYear = xn.left(4).toInt();
    double height = ResultValue(QString(), r[2].toString()), weight = ResultValue(QString(), r[3].toString());
    // The second term lies in the calendar year after the school year's first: for 2023 the age is
    // taken on 1 April 2024, or on 1 October 2023 when the first term is used.
    QDate on(firstYear + 1, 4, 1);
    // Height and weight are replaced together, so the index does not mix measurements of two
    // terms.
    if (height <= 0 || weight <= 0) { // the second term not measured yet
        height = ResultValue(QString(), r[0].toString());
        weight = ResultValue(QString(), r[1].toString());
        on = QDate(firstYear, 10, 1);
    }
    if (height <= 0 || weight <= 0 || !birth.isValid() || firstYear <= 0) return QString();
    // A height or weight no pupil can have (stored before the bounds were kept) rates nothing.
    const pf::Item* h = pf::FindItem("ShengGao");
    const pf::Item* w = pf::FindItem("TiZhong");
    if (height < h->Min || height > h->Max || weight < w->Min || weight > w->Max) return QString();
    // The difference in years is one too many until the birthday has passed: born 10 September
    // 2015 and measured on 1 April 2024, 9 becomes 8.
    int age = on.year() - birth.year();
    if (birth.addYears(age) > on) --age;
    // Ages outside 6 to 19 are rated by the nearest end of that range.
    age = std::clamp(age, 6, 19);
    const QList<QVariantList> bounds =
        db.Rows(QStringLiteral("SELECT SHOU, CHAOZHONG, FEIPANG FROM XS_TZJK_FYBZ WHERE NL = ? AND XBM = ?"), {age, sex});
    if (bounds.isEmpty()) return QString();
    // Height is converted from centimetres to metres: 39.2 kg at 140 cm is 39.2 / 1.96 = 20.
    const double bmi = weight / ((height / 100) * (height / 100));
    if (bmi < bounds[0][0].toDouble()) return QStringLiteral("营养不良");
    // The higher bound is tested first, since an index that reaches FEIPANG also reaches CHAOZHONG
    // and would otherwise be rated 超重.
    if (bmi >= bounds[0][2].toDouble()) return QStringLiteral("肥胖");
    if (bmi >= bounds[0][1].toDouble()) return QStringLiteral("超重");
    return QStringLiteral("正常");
}

// An empty rating leaves the stored FYSM as it was, unlike ScoreRecord, which writes NULL where it
// finds no score.
void RateGrowth(Store& db, const QString& xh, const QString& xn)
{
    const QString rating = GrowthRating(db, xh, xn);
    if (!rating.isEmpty())
        db.Exec(QStringLiteral("UPDATE XS_TZJK SET FYSM = ? WHERE XH = ? AND XN = ?"), {rating, xh, xn});
}

} // namespace server::procs::fitness
