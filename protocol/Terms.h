#pragma once
// School years and terms as both sides count them, and the names of the tables that keep an
// earlier term's rows. A school year is "2024/2025", a term "上" (autumn) or "下" (spring).
//
// The rollover leaves each term's rows of a backed-up table in a table of its own, named by the
// table, "_", the first year of the school year and "1" for 上 or "2" for 下: XS_CJ of 2008/2009
// 下 is XS_CJ_20082. The term-data copy and the prints of an earlier term read them by that name.
#include <QDate>
#include <QPair>
#include <QRegularExpression>
#include <QString>

namespace protocol {

inline QString FirstTerm() { return QStringLiteral("上"); }
inline QString SecondTerm() { return QStringLiteral("下"); }

// "2024/2025": two four-digit years, the second one more than the first.
inline bool IsSchoolYear(const QString& xn)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(xn);
    return m.hasMatch() && m.captured(2).toInt() == m.captured(1).toInt() + 1;
}

// The days of a school year "2024/2025": 1 September of the first year to 31 August of the
// second; both invalid for a text that names no year.
inline QPair<QDate, QDate> SchoolYearDays(const QString& xn)
{
    const int first = xn.left(4).toInt();
    if (first <= 0)
        return {};
    return {QDate(first, 9, 1), QDate(first + 1, 8, 31)};
}

// The school year a day lies in: from September on the one it begins.
inline QString SchoolYearOf(const QDate& d)
{
    const int first = d.month() >= 9 ? d.year() : d.year() - 1;
    return QStringLiteral("%1/%2").arg(first).arg(first + 1);
}

inline bool IsTerm(const QString& xq) { return xq == FirstTerm() || xq == SecondTerm(); }

// From 上 the same school year's 下; from 下 the next school year's 上.
inline QPair<QString, QString> NextTerm(const QString& xn, const QString& xq)
{
    if (xq == FirstTerm())
        return {xn, SecondTerm()};
    const int first = xn.left(4).toInt();
    return {QStringLiteral("%1/%2").arg(first + 1).arg(first + 2), FirstTerm()};
}

// From 上 the previous school year's 下; from 下 the same school year's 上.
inline QPair<QString, QString> PreviousTerm(const QString& xn, const QString& xq)
{
    if (xq != FirstTerm())
        return {xn, FirstTerm()};
    const int first = xn.left(4).toInt();
    return {QStringLiteral("%1/%2").arg(first - 1).arg(first), SecondTerm()};
}

// The table of one term's rows of a table (empty for a school year or term of another form).
inline QString TermTableName(const QString& table, const QString& xn, const QString& xq)
{
    if (!IsSchoolYear(xn) || !IsTerm(xq))
        return QString();
    return table + QLatin1Char('_') + xn.left(4) + (xq == FirstTerm() ? QLatin1Char('1') : QLatin1Char('2'));
}

// Whether name is one term's table of table (compared without regard to case, as SQL names are).
inline bool IsTermTableOf(const QString& name, const QString& table)
{
    if (!name.startsWith(table + QLatin1Char('_'), Qt::CaseInsensitive) || name.size() != table.size() + 6)
        return false;
    const QString suffix = name.right(5);
    for (int i = 0; i < 4; ++i) {
        if (!suffix[i].isDigit() || suffix[i].unicode() > '9')
            return false;
    }
    return suffix[4] == QLatin1Char('1') || suffix[4] == QLatin1Char('2');
}

} // namespace protocol
