#pragma once
// Fitness results of the quality evaluation as both sides read them: a result typed as text is
// checked against its item (whole number, decimal with its places, minutes and seconds within the
// item's bounds) and scored against the item's standards. The entry page scores as the user types;
// the server scores every saved row again by the same rules and stores its own score.
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <optional>

namespace protocol::tncs {

// DataType of the fitness item table.
inline constexpr const char* kWhole = "0";
inline constexpr const char* kDecimal = "1";
inline constexpr const char* kMinSec = "2";

inline std::optional<qint64> WholeNumber(const QString& text)
{
    static const QRegularExpression integer(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

inline std::optional<double> DecimalNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A minutes'seconds text: whole minutes, a separator and whole seconds 0 to 59. The first ":"
// separates, else the first "'"; neither is a format fault. A text with both ("1:2'3") is then
// read at its ":", and the part that is not a whole number fails as the seconds do.
enum class MinSecFault { None, Format, Seconds };
struct MinSec {
    MinSecFault Fault = MinSecFault::Format;
    qint64 Seconds = 0;
};
inline MinSec ReadMinSec(const QString& text)
{
    const int colon = int(text.indexOf(QLatin1Char(':')));
    const int sep = colon >= 0 ? colon : int(text.indexOf(QLatin1Char('\'')));
    if (sep < 0)
        return {};
    const std::optional<qint64> minutes = WholeNumber(text.left(sep)), seconds = WholeNumber(text.mid(sep + 1));
    if (!minutes || !seconds || *seconds < 0 || *seconds >= 60)
        return {MinSecFault::Seconds, 0};
    return {MinSecFault::None, *minutes * 60 + *seconds};
}

// The value checks' refusals; empty when the text passes. label names the item.
inline QString WholeValueFault(const QString& label, const QString& text, int min, int max)
{
    const std::optional<qint64> v = WholeNumber(text);
    if (!v || *v < min || *v > max)
        return QStringLiteral("%1应是一个不大于%2且不小于%3的整数!").arg(label, QString::number(max), QString::number(min));
    return QString();
}
inline QString DecimalValueFault(const QString& label, const QString& text, int min, int max)
{
    const std::optional<double> v = DecimalNumber(text);
    if (!v || *v < min || *v > max)
        return QStringLiteral("%1应是一个不大于%2且不小于%3的浮点数!").arg(label, QString::number(max), QString::number(min));
    return QString();
}
inline QString MinSecValueFault(const QString& label, const QString& text, int min, int max)
{
    const MinSec v = ReadMinSec(text);
    if (v.Fault == MinSecFault::Format)
        return QStringLiteral("%1的格式应为\"分'秒\", 在分与秒之间加单引号''' !").arg(label);
    if (v.Fault == MinSecFault::Seconds)
        return QStringLiteral("%1的格式应为\"分'秒\", 秒必须在0到59之间").arg(label);
    if (v.Seconds < min || v.Seconds > max)
        return QStringLiteral("%1不能大于%2秒且不小于%3秒!").arg(label, QString::number(max), QString::number(min));
    return QString();
}

// An item of the fitness item table (code table TNCS) as the checks and the scoring read it.
struct ItemRule {
    QString Name;
    QString DataType;
    int Places = 0; // decimal places allowed for a decimal result
    int Min = 0;
    int Max = 0;
    bool Run = false;  // results and thresholds written as minutes and seconds
    bool Desc = false; // a smaller result is better
};

// The format and range check of a result of the item; empty when it passes.
inline QString ResultFault(const ItemRule& item, const QString& text)
{
    if (item.DataType == QLatin1String(kWhole))
        return WholeValueFault(item.Name, text, item.Min, item.Max);
    if (item.DataType == QLatin1String(kDecimal)) {
        const QString fault = DecimalValueFault(item.Name, text, item.Min, item.Max);
        if (!fault.isEmpty())
            return fault;
        const QString t = text.trimmed();
        const int point = int(t.indexOf(QLatin1Char('.')));
        if (point >= 0 && t.size() - point - 1 > item.Places)
            return QStringLiteral("%1成绩小数点后保持%2位！").arg(item.Name).arg(item.Places);
        return QString();
    }
    if (item.DataType == QLatin1String(kMinSec))
        return MinSecValueFault(item.Name, text, item.Min, item.Max);
    return QString();
}

inline const QString& UnreadableResult()
{
    static const QString text = QStringLiteral("成绩格式错误！");
    return text;
}

// A result or threshold as a number: minutes'seconds in seconds for a timed item (a text without a
// separator is read as a number), else a decimal number; nothing when it cannot be read.
inline std::optional<double> ParseFitnessResult(const QString& text, bool run)
{
    const QString t = text.trimmed();
    if (run && (t.contains(QLatin1Char('\'')) || t.contains(QLatin1Char(':')))) {
        const MinSec v = ReadMinSec(t);
        return v.Fault == MinSecFault::None ? std::optional<double>(double(v.Seconds)) : std::nullopt;
    }
    return DecimalNumber(t);
}

// The grade of a score: 60 and more 优秀, 30 to 59 合格, less 不合格 (免测 is given by hand only).
inline QString FitnessGrade(int score)
{
    return score >= 60 ? QStringLiteral("优秀") : score >= 30 ? QStringLiteral("合格") : QStringLiteral("不合格");
}

// One row of an item's standards: the threshold a result must reach and the score it earns.
struct Standard {
    QString Threshold;
    QString Score;
};
struct Scored {
    int Score = 0;
    QString Grade;
};
// The first row, in the order given, whose threshold the result reaches (at most it for a
// smaller-is-better item, at least it otherwise) gives the score; none gives 0 不合格. Nothing
// when the result or a threshold walked cannot be read.
inline std::optional<Scored> ScoreResult(const ItemRule& item, const QString& result, const QList<Standard>& standards)
{
    const std::optional<double> value = ParseFitnessResult(result, item.Run);
    if (!value)
        return std::nullopt;
    for (const Standard& s : standards) {
        const std::optional<double> threshold = ParseFitnessResult(s.Threshold, item.Run);
        if (!threshold)
            return std::nullopt;
        if (item.Desc ? *value <= *threshold : *value >= *threshold) {
            const int score = s.Score.trimmed().toInt();
            return Scored{score, FitnessGrade(score)};
        }
    }
    return Scored{0, FitnessGrade(0)};
}

} // namespace protocol::tncs
