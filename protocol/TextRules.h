#pragma once
// What a typed value must hold, checked alike by the pages and by the record server: a text
// within its column's size counted in characters (never cut: the user decides what goes), a
// one-line field without line breaks, a code of digits only, a typed date and a child's dates.
#include <QDate>
#include <QString>

namespace protocol {

// A text's length in characters, as the columns count them (PostgreSQL's VARCHAR does): a
// character beyond the basic plane, two UTF-16 units in a QString, counts once. Use it wherever
// a field's size is compared, never QString::size().
inline qsizetype TextLength(const QString& text)
{
    qsizetype length = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --length;
            ++i;
        }
    return length;
}

// The first count characters of text, a character beyond the basic plane kept whole.
inline QString TextLeft(const QString& text, qsizetype count)
{
    qsizetype units = 0;
    for (qsizetype taken = 0; taken < count && units < text.size(); ++taken)
        units += units + 1 < text.size() && text[units].isHighSurrogate() && text[units + 1].isLowSurrogate() ? 2 : 1;
    return text.left(units);
}

// Longer than its size in characters (0: unbounded).
inline bool TextTooLong(const QString& text, int size)
{
    // No more UTF-16 units than the size: no more characters either, without counting them.
    return size > 0 && text.size() > size && TextLength(text) > size;
}

inline QString TextTooLongMessage(const QString& label, int size)
{
    return QStringLiteral("%1最多%2字，请删减后再保存").arg(label).arg(size);
}

// Any character that starts a new line where the text is shown or exported (the vertical tab,
// form feed and next-line characters included).
inline bool IsLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

inline bool HasLineBreak(const QString& text)
{
    for (const QChar c : text)
        if (IsLineBreak(c))
            return true;
    return false;
}

inline QString OneLineMessage(const QString& label)
{
    return QStringLiteral("%1只能填写一行，不能含有换行").arg(label);
}

// Whether a text fits a field of size characters (0: unbounded) that holds one line or many:
// "" when it does, else the refusal naming the field by label. The pages check it before they
// send and the server checks it again for every column a request writes; nothing is ever cut.
inline QString FieldTextFault(const QString& label, const QString& text, int size, bool oneLine)
{
    if (TextTooLong(text, size))
        return TextTooLongMessage(label, size);
    if (oneLine && HasLineBreak(text))
        return OneLineMessage(label);
    return QString();
}

// Only the digits 0-9 (codes, postcodes, amounts); an empty text holds none and fails.
inline bool DigitsOnly(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

inline QString DigitsOnlyMessage(const QString& label)
{
    return QStringLiteral("%1只能填写数字").arg(label);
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

// A date typed into a date edit: not before its first year and, unless the edit takes dates to
// come (an expiry), not after today. "" when it holds or is empty; the edit and the server that
// stores it refuse it in the same words.
inline constexpr int kFirstEnteredYear = 1900;
inline QString EnteredDateFault(const QDate& date, const QDate& today, bool future = false, int minYear = kFirstEnteredYear)
{
    if (!date.isValid())
        return QString();
    if (date.year() < minYear)
        return QStringLiteral("输入日期不得小于%1年").arg(minYear);
    if (!future && date > today)
        return QStringLiteral("输入日期不得大于当前日期");
    return QString();
}

// The same naming the date by its label ("出生日期不得小于1900年") where the edit shows several.
inline QString NamedDateFault(const QString& label, const QDate& date, const QDate& today, bool future = false,
                              int minYear = kFirstEnteredYear)
{
    const QString fault = EnteredDateFault(date, today, future, minYear);
    const QString word = QStringLiteral("输入日期");
    return fault.startsWith(word) ? label + fault.mid(word.size()) : fault;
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
