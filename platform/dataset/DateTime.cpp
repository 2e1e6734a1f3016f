/*
 * Converts between Qt dates and times, text and the day number that TDateTime holds. Split and
 * Join carry the arithmetic: Join builds a number from whole days and milliseconds, Split takes it
 * apart, and the conversions and combined text are built on them. Parsing goes the other way,
 * through a regular expression and Qt's validity checks, and DayText writes the date digits
 * directly.
 */
#include "platform/dataset/DateTime.h"

#include <QRegularExpression>
#include <cmath>

namespace {
const QDate kBase(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// Day numbers of 0001-01-01 and of the day after 9999-12-31.
constexpr double kMinDay = -693593.0;
constexpr double kEndDay = 2958466.0;

// Splits a day number into whole days and milliseconds of the day, the time counted forward from
// midnight also for negative day numbers. False for a number outside years 1 to 9999 (or NaN).
bool Split(double value, qint64& days, qint64& ms)
{
    days = ms = 0;
    // The bound lies one day below kMinDay because times on the first day make its number more
    // negative: noon on 0001-01-01 is -693593.5. The negated form also rejects NaN, for which both
    // comparisons are false.
    if (!(value > kMinDay - 1 && value < kEndDay)) return false;
    double whole = std::trunc(value);
    double frac = std::fabs(value - whole);
    days = qint64(whole);
    ms = qint64(std::llround(frac * double(kMsPerDay)));
    if (ms >= kMsPerDay) { // rounding reached the next midnight
        ms -= kMsPerDay;
        days += value < 0 ? -1 : 1;
    }
    return true;
}

double Join(qint64 days, qint64 ms)
{
    // The fraction moves away from zero on both sides of the base: day -1 with 21600000 ms (06:00)
    // gives -1 - 0.25 = -1.25, while day 1 gives 1.25.
    double frac = double(ms) / double(kMsPerDay);
    return days >= 0 ? double(days) + frac : double(days) - frac;
}
} // namespace

TDateTime TDateTime::FromDate(const QDate& date)
{
    if (!date.isValid())
        return TDateTime();
    return TDateTime(double(kBase.daysTo(date)));
}

TDateTime TDateTime::FromTime(const QTime& time)
{
    if (!time.isValid())
        return TDateTime();
    return TDateTime(Join(0, time.msecsSinceStartOfDay()));
}

TDateTime TDateTime::FromDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return TDateTime();
    return TDateTime(Join(kBase.daysTo(value.date()), value.time().msecsSinceStartOfDay()));
}

TDateTime TDateTime::Now() { return FromDateTime(QDateTime::currentDateTime()); }
TDateTime TDateTime::Today() { return FromDate(QDate::currentDate()); }

QDate TDateTime::ToDate() const
{
    qint64 days, ms;
    if (!Split(m_value, days, ms)) return QDate();
    return kBase.addDays(days);
}

QTime TDateTime::ToTime() const
{
    qint64 days, ms;
    if (!Split(m_value, days, ms)) return QTime();
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime TDateTime::ToDateTime() const
{
    qint64 days, ms;
    if (!Split(m_value, days, ms)) return QDateTime();
    return QDateTime(kBase.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

QString TDateTime::DateText() const { return DayText(ToDate(), '/'); }
QString TDateTime::TimeText() const { return ToTime().toString(QStringLiteral("hh:mm:ss")); }

QString TDateTime::DateTimeText() const
{
    qint64 days, ms;
    if (!Split(m_value, days, ms)) return QString();
    QString text = DayText(kBase.addDays(days), '/');
    // Tested in milliseconds, so half a second past midnight still adds " 00:00:00".
    if (ms != 0)
        text += QLatin1Char(' ') + QTime::fromMSecsSinceStartOfDay(int(ms)).toString(QStringLiteral("hh:mm:ss"));
    return text;
}

bool TDateTime::TryParse(const QString& text, TDateTime& result)
{
    // The lookbehind demands a space or the start of the text before the hour. Without it
    // "2024/1/112:30" would match as day 11 at 2:30.
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:(\d{4})[/-](\d{1,2})[/-](\d{1,2}))?\s*(?:(?<=\s|^)(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch() || text.trimmed().isEmpty())
        return false;
    qint64 days = 0;
    if (m.capturedLength(1) > 0) {
        QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!date.isValid())
            return false;
        days = kBase.daysTo(date);
    }
    qint64 ms = 0;
    if (m.capturedLength(4) > 0) {
        // Fraction digits are padded on the right, since ".5" means 500 ms and not 5.
        QTime time(m.captured(4).toInt(), m.captured(5).toInt(),
                   m.capturedLength(6) ? m.captured(6).toInt() : 0,
                   m.capturedLength(7) ? m.captured(7).leftJustified(3, QLatin1Char('0')).toInt() : 0);
        if (!time.isValid())
            return false;
        ms = time.msecsSinceStartOfDay();
    }
    // result is written only after every check has passed, so a failed parse leaves the caller's
    // value alone. A time alone keeps days at 0.
    if (m.capturedLength(1) == 0 && m.capturedLength(4) == 0)
        return false;
    result = TDateTime(Join(days, ms));
    return true;
}

QString DayText(const QDate& date, char separator)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (!date.isValid() || y < 1 || y > 9999)
        return date.toString(QStringLiteral("yyyy%1MM%1dd").arg(QLatin1Char(separator)));
    // Each digit is isolated by division and remainder: for 1987, 1, 19 % 10 = 9, 198 % 10 = 8 and
    // 7. The array has no terminator, hence the explicit length below.
    const char text[10] = {char('0' + y / 1000), char('0' + y / 100 % 10), char('0' + y / 10 % 10), char('0' + y % 10), separator,
                           char('0' + m / 10),   char('0' + m % 10),       separator,              char('0' + d / 10), char('0' + d % 10)};
    return QString::fromLatin1(text, 10);
}
