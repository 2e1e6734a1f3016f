#pragma once
// What a typed value must hold, checked alike by the pages and by the record server: a text
// within its column's size (never cut: the user decides what goes), a one-line field without
// line breaks, and a child's dates.
#include <QDate>
#include <QString>

namespace protocol {

// Longer than its size in characters (0: unbounded).
inline bool TextTooLong(const QString& text, int size)
{
    return size > 0 && text.size() > size;
}

inline QString TextTooLongMessage(const QString& label, int size)
{
    return QStringLiteral("%1最多%2字，请删减后再保存").arg(label).arg(size);
}

inline bool IsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

inline bool HasLineBreak(const QString& text)
{
    for (const QChar c : text)
        if (IsLineBreak(c))
            return true;
    return false;
}

// A block pasted into a one-line field: each line break (CR LF counted once) becomes the space
// the field showed in its place.
inline QString OneLine(const QString& text)
{
    if (!HasLineBreak(text))
        return text;
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue;
        line += IsLineBreak(c) ? QLatin1Char(' ') : c;
    }
    return line;
}

inline QString OneLineMessage(const QString& label)
{
    return QStringLiteral("%1只能填写一行，不能含有换行").arg(label);
}

// A child's birth date not after today and first day in the kindergarten not before the birth;
// "" when both hold (an empty date is the required-field check's).
inline QString ChildDatesFault(const QDate& birth, const QDate& entry, const QDate& today)
{
    if (birth.isValid() && birth > today)
        return QStringLiteral("出生日期%1晚于今天，请检查出生日期或身份证号").arg(birth.toString(QStringLiteral("yyyy-MM-dd")));
    if (birth.isValid() && entry.isValid() && entry < birth)
        return QStringLiteral("入园日期%1早于出生日期%2，请检查")
            .arg(entry.toString(QStringLiteral("yyyy-MM-dd")), birth.toString(QStringLiteral("yyyy-MM-dd")));
    return QString();
}

} // namespace protocol
