// The levels the server derives for the combining items (op 11 of the checks, and op 1 where the
// county holds an item to them), and the bureau's maxima. One table serves every item:
//   - a combined level is empty while a component is missing;
//   - E when any component is E;
//   - A when every component is at the top of its set (A; P for a component that has only P and
//     E), at least one of them having A in its set, or, for an item that counts awards, when at
//     least half the components are at the top and the student has an award;
//   - P otherwise.
// 3100 is P only when both its parts are P; 3510 is 未达M when any part is, N when three or more
// parts are N, else M; 1110 counts its three criteria met (3: A, 1 or 2: P, none: E).
#include "server/procedures/evaluation/Evaluation.h"

#include "protocol/Evaluation.h"
#include "protocol/SystemSettings.h"
#include "server/procedures/ProcSupport.h"

#include <QRegularExpression>


namespace server::procs::evaluation {

namespace {

using protocol::LevelSet;

// Credits and the test level of 3400 and 3500 read as a component level: compulsory credits 4
// or more A, 2 or more P, fewer E; elective credits 2 or more A, fewer P (electives are not
// required); the proficiency letter A is A, B and C are P, D and E are E; the project's N is A,
// M is P and 未达M is E.
constexpr double kCompulsoryA = 4, kCompulsoryP = 2, kElectiveA = 2;

enum class Input { Level, CompulsoryCredits, ElectiveCredits, ExamLetter, ProjectLevel };

struct Component {
    Input From = Input::Level;
    LevelSet Set = LevelSet::APE;
};

struct DeriveRule {
    const char* Item;
    QList<Component> Components; // value1, value2, ... in this order
    bool Awards = false;         // the value after the components is the award count text (HJQK)
};

const Component kApe{Input::Level, LevelSet::APE};
const Component kPe{Input::Level, LevelSet::PE};

const QList<DeriveRule>& Rules()
{
    static const QList<DeriveRule> rules{
        {"1000", {kApe, kApe}},
        {"1100", {kApe, kApe}, true},
        {"1200", {kApe, kApe}, true},
        {"3000", {kPe, kPe, kPe, kApe, kApe}},
        {"3400", {{Input::CompulsoryCredits}, {Input::ElectiveCredits}, {Input::ExamLetter}}, true},
        {"3500", {{Input::CompulsoryCredits}, {Input::ProjectLevel}}, true},
        {"4000", {kPe, kPe, kPe}, true},
    };
    return rules;
}

// A component's level as its set writes it; empty when missing or not a level of it.
QString ComponentLevel(const Component& c, const QString& value)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return QString();
    bool number = false;
    const double n = v.toDouble(&number);
    switch (c.From) {
    case Input::Level: return protocol::LevelIn(c.Set, v);
    case Input::CompulsoryCredits:
        return !number ? QString() : n >= kCompulsoryA ? QStringLiteral("A") : n >= kCompulsoryP ? QStringLiteral("P") : QStringLiteral("E");
    case Input::ElectiveCredits: return !number ? QString() : n >= kElectiveA ? QStringLiteral("A") : QStringLiteral("P");
    case Input::ExamLetter: {
        const QString letter = v.toUpper();
        if (letter == QLatin1String("A"))
            return QStringLiteral("A");
        if (letter == QLatin1String("B") || letter == QLatin1String("C"))
            return QStringLiteral("P");
        return letter == QLatin1String("D") || letter == QLatin1String("E") ? QStringLiteral("E") : QString();
    }
    case Input::ProjectLevel: {
        const QString level = protocol::LevelIn(LevelSet::NM, v);
        return level == QLatin1String("N") ? QStringLiteral("A") : level == QLatin1String("M") ? QStringLiteral("P")
                                                                  : level.isEmpty()             ? QString()
                                                                                                : QStringLiteral("E");
    }
    }
    return QString();
}

// The student has an award when the count text names one ("3次"; "无", "0次" and empty do not).
bool HasAward(const QString& text)
{
    const QString t = text.trimmed();
    return !t.isEmpty() && t != QStringLiteral("无") && t != QStringLiteral("0次") && t != QStringLiteral("0");
}

QString Combined(const DeriveRule& rule, const QStringList& values)
{
    const int n = int(rule.Components.size());
    int top = 0;
    bool failed = false;
    bool topIsA = false;
    for (int i = 0; i < n; ++i) {
        const Component& c = rule.Components[i];
        const QString level = ComponentLevel(c, values.value(i));
        if (level.isEmpty())
            return QString();
        const bool mapped = c.From != Input::Level;
        const LevelSet set = mapped ? LevelSet::APE : c.Set;
        failed = failed || level == QLatin1String("E");
        if (level == (set == LevelSet::PE ? QLatin1String("P") : QLatin1String("A")))
            ++top;
        topIsA = topIsA || set == LevelSet::APE;
    }
    if (failed)
        return QStringLiteral("E");
    if ((top == n && topIsA) || (rule.Awards && 2 * top >= n && HasAward(values.value(n))))
        return QStringLiteral("A");
    return QStringLiteral("P");
}

QString Project(const QStringList& values)
{
    int n = 0;
    for (int i = 0; i < 5; ++i) {
        const QString level = protocol::LevelIn(LevelSet::NM, values.value(i).trimmed());
        if (level.isEmpty())
            return QString();
        if (level == QStringLiteral("未达M"))
            return level;
        n += level == QLatin1String("N");
    }
    return n >= 3 ? QStringLiteral("N") : QStringLiteral("M");
}

QString Physics(const QStringList& values)
{
    const QString process = protocol::LevelIn(LevelSet::PE, values.value(0).trimmed());
    const QString skills = protocol::LevelIn(LevelSet::PE, values.value(1).trimmed());
    if (process.isEmpty() || skills.isEmpty())
        return QString();
    return process == QLatin1String("P") && skills == QLatin1String("P") ? QStringLiteral("P") : QStringLiteral("E");
}

QString Criteria(const QString& flags)
{
    static const QRegularExpression pattern(QStringLiteral("^[01]{3}$"));
    if (!pattern.match(flags).hasMatch())
        return QString();
    const int met = int(flags.count(QLatin1Char('1')));
    return met == 3 ? QStringLiteral("A") : met > 0 ? QStringLiteral("P") : QStringLiteral("E");
}

// The items op 1 may hold to their derived level, with the setting's value while not set.
struct ResultCheck {
    const char* Item;
    bool Default;
};
constexpr ResultCheck kResultChecks[] = {{"1110", false}, {"1100", false}, {"1200", false}, {"1000", true},
                                         {"TNCS", false}, {"2100", false}, {"2000", false}, {"3100", false},
                                         {"3510", false}, {"3500", false}, {"3400", false}, {"3000", false},
                                         {"4000", false}};

// The sports-and-health domain:
//   - the fitness total from the three test classes' scores: 优秀 when all three are 60 or more,
//     不合格 when one is under 30 or missing, else 合格;
//   - a year (2100 to 2300) from credits, the physical-health rating, the extracurricular sport,
//     the fitness total, the lowest item score and the awards: E when the sport or the total is
//     不合格, A when the total is 优秀, the rating 良好 or better and no item under 60, else P;
//   - the domain (2000) from the three years, the last year's rating and the awards: E when a
//     year is E, A when two years are A or one is A with an award, else P.
QString FitnessTotal(const QStringList& scores)
{
    bool excellent = true;
    for (int i = 0; i < 3; ++i) {
        bool number = false;
        const int score = scores.value(i).trimmed().toInt(&number);
        if (!number || score < 30)
            return QStringLiteral("不合格");
        excellent = excellent && score >= 60;
    }
    return excellent ? QStringLiteral("优秀") : QStringLiteral("合格");
}

QString YearLevel(const QStringList& values)
{
    const QString rating = values.value(1).trimmed(), sport = values.value(2).trimmed(), total = values.value(3).trimmed();
    if (sport.isEmpty() || total.isEmpty())
        return QString();
    const QString failed = QStringLiteral("不合格");
    if (sport == failed || total == failed)
        return QStringLiteral("E");
    bool number = false;
    const int lowest = values.value(4).trimmed().toInt(&number);
    const bool good = rating == QStringLiteral("优秀") || rating == QStringLiteral("良好");
    return total == QStringLiteral("优秀") && good && number && lowest >= 60 ? QStringLiteral("A") : QStringLiteral("P");
}

QString DomainLevel(const QStringList& values)
{
    int a = 0;
    for (int i = 0; i < 3; ++i) {
        const QString level = protocol::LevelIn(LevelSet::APE, values.value(i).trimmed());
        if (level.isEmpty())
            return QString();
        if (level == QLatin1String("E"))
            return level;
        a += level == QLatin1String("A");
    }
    return a >= 2 || (a == 1 && HasAward(values.value(4))) ? QStringLiteral("A") : QStringLiteral("P");
}

} // namespace

QString DeriveLevel(const QString& item, const QStringList& values)
{
    if (item == QLatin1String("1110"))
        return Criteria(values.value(0).trimmed());
    if (item == QLatin1String("3100"))
        return Physics(values);
    if (item == QLatin1String("3510"))
        return Project(values);
    for (const DeriveRule& rule : Rules()) {
        if (item == QLatin1String(rule.Item))
            return Combined(rule, values);
    }
    return QString();
}

QString DeriveYdjkLevel(const QString& item, const QString& kind, const QStringList& values)
{
    if (kind == QLatin1String("2"))
        return FitnessTotal(values);
    if (item == QLatin1String("2100") || item == QLatin1String("2200") || item == QLatin1String("2300"))
        return YearLevel(values);
    return item == QLatin1String("2000") ? DomainLevel(values) : QString();
}

QString DerivationSwitch(const QString& item, const QString& kind)
{
    if (kind == QLatin1String("2"))
        return QStringLiteral("TNCS");
    if (!kind.isEmpty())
        return QString();
    return item == QLatin1String("2200") || item == QLatin1String("2300") ? QStringLiteral("2100") : item;
}

bool ChecksDerivedLevel(Store& db, const QString& item)
{
    for (const ResultCheck& c : kResultChecks) {
        if (item == QLatin1String(c.Item)) {
            const QByteArray key = QByteArrayLiteral("SF_GZPJ_RESULT_CHECK_") + c.Item;
            return protocol::FlagOf(Setting(db, QString::fromLatin1(key)), protocol::SystemFlag{key.constData(), c.Default});
        }
    }
    return false;
}

} // namespace server::procs::evaluation
