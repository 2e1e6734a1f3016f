#pragma once
// TDateTime: a point in time as a day number counted from 1899-12-30, the fraction being the time
// of day (0.5 = noon). Days before the base are negative; their fraction still counts forward from
// midnight (-1.25 is 1899-12-29 06:00), so the date part is the integer part and the time part the
// absolute fraction. Dataset date fields store this number; "yyyy/MM/dd" is the client's date text.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double dayNumber) : m_value(dayNumber) {}

    static TDateTime FromDate(const QDate& date);          // midnight of that day; invalid date -> 0
    static TDateTime FromTime(const QTime& time);          // day 0 plus the time of day
    static TDateTime FromDateTime(const QDateTime& value); // local wall-clock date and time
    static TDateTime Now();
    static TDateTime Today();

    // Parses "yyyy/MM/dd", "yyyy-MM-dd" (months and days with one or two digits), optionally
    // followed by " hh:mm" or " hh:mm:ss[.zzz]", or a time alone. False when the text is none of these.
    static bool TryParse(const QString& text, TDateTime& result);

    constexpr double Value() const { return m_value; }
    // Conversions of a number outside the years 1 to 9999 give invalid values and empty texts.
    QDate ToDate() const;
    QTime ToTime() const;          // rounded to the millisecond
    QDateTime ToDateTime() const;  // local time

    // "yyyy/MM/dd"; DateTimeText adds " hh:mm:ss" when the time of day is not midnight.
    QString DateText() const;
    QString DateTimeText() const;
    QString TimeText() const;      // "hh:mm:ss"

    constexpr bool operator==(const TDateTime& o) const { return m_value == o.m_value; }
    constexpr bool operator<(const TDateTime& o) const { return m_value < o.m_value; }

private:
    double m_value = 0.0;
};

// "yyyy" + separator + "MM" + separator + "dd" of a date of the years 1 to 9999 (else as
// QDate::toString makes it), without the locale machinery: servers format many dates a call.
QString DayText(const QDate& date, char separator);
