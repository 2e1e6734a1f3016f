#pragma once
// A student's or a child's identity-card number (the "学籍主号"): the record pages check it
// before they save and the server checks it whoever sends the record, by this one rule.
#include <QDate>
#include <QString>

namespace protocol {

// Codes: -1 passed, 0 empty, 10 not a mainland student (not checked); failures 1 length,
// 2 characters, 4 date, 5 check character, 6 disagrees with the sex or the birth date.
struct IdCardVerdict {
    int Code = -1;
    QString Message;
    bool Passed() const { return Code == -1 || Code == 0 || Code == 10; }
};

// "0" or empty: a mainland student, whose number is an identity-card number.
inline bool IsMainland(const QString& gatqm)
{
    const QString g = gatqm.trimmed();
    return g.isEmpty() || g == QLatin1String("0");
}

// The check character of an 18-character number from its first 17 digits (weights
// 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2, sum modulo 11 -> "10X98765432").
inline QChar IdCardCheckChar(const QString& first17)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    int sum = 0;
    for (int i = 0; i < 17 && i < first17.size(); ++i)
        sum += (first17[i].unicode() - u'0') * weights[i];
    return QLatin1Char(checks[sum % 11]);
}

// sex ("0" male, "1" female) and birth (as "yyyy/MM/dd", any one-character separators) are
// compared only when given. A failure's message names the student and ends with note (the
// pages' explanation of the numbers; the server gives none).
inline IdCardVerdict CheckIdCardNumber(const QString& gatqm, const QString& number, const QString& name,
                                       const QString& sex = QString(), const QString& birth = QString(),
                                       const QString& note = QString())
{
    const auto digits = [](const QString& text) {
        for (QChar c : text)
            if (c < u'0' || c > u'9')
                return false;
        return true;
    };
    // "0" (male) for an odd sequence digit, "1" (female) for an even one.
    const auto sexOf = [](QChar digit) { return (digit.unicode() - u'0') % 2 == 1 ? QStringLiteral("0") : QStringLiteral("1"); };
    const auto birthDigits = [&birth] { return birth.mid(0, 4) + birth.mid(5, 2) + birth.mid(8, 2); };
    const QString who = name.trimmed().isEmpty() ? QStringLiteral("学生") : name.trimmed();
    const auto fail = [&](int code, const char* format) {
        const QString message = QString::fromUtf8(format).arg(who, note);
        return IdCardVerdict{code, note.isEmpty() ? message.trimmed() : message};
    };

    QString s = number;
    s.remove(QLatin1Char(' '));
    if (s.isEmpty())
        return IdCardVerdict{0, QStringLiteral("学籍主号(身份证号)为空!")};
    if (!IsMainland(gatqm))
        return IdCardVerdict{10, QStringLiteral("非大陆籍学生无法检查身份证!")};
    if (s.size() != 15 && s.size() != 18)
        return fail(1, "%1的学籍主号(身份证号)长度不正确，应为15或18位!%2");
    if (s.size() == 15) {
        if (!digits(s))
            return fail(2, "%1的学籍主号(身份证号)有非法字符，15位身份证号只能是'0-9'! %2");
        const QString year = (s.at(6) == QLatin1Char('0') ? QStringLiteral("20") : QStringLiteral("19")) + s.mid(6, 2);
        if (!QDate(year.toInt(), s.mid(8, 2).toInt(), s.mid(10, 2).toInt()).isValid())
            return fail(4, "%1的学籍主号(身份证号)中第7-12位的日期信息错误!%2");
        if (!sex.isEmpty() && sex != sexOf(s.at(14)))
            return fail(6, "%1的学籍主号(身份证号)中第15位的奇偶信息与输入的性别不符!%2");
        if (!birth.isEmpty() && birthDigits() != year + s.mid(8, 4))
            return fail(6, "%1的学籍主号(身份证号)中第7-12位的日期信息与输入的日期不符!%2");
        return IdCardVerdict();
    }
    const QChar last = s.at(17).toUpper();
    if (!digits(s.left(17)) || !(digits(QString(last)) || last == QLatin1Char('X')))
        return fail(2, "%1的学籍主号(身份证号)有非法字符，18位身份证号只能是'0-9',最后一位可以有'X'!%2");
    const QDate date(s.mid(6, 4).toInt(), s.mid(10, 2).toInt(), s.mid(12, 2).toInt());
    if (!date.isValid() || date.year() < 1900)
        return fail(4, "%1的学籍主号(身份证号)中第7-14位的日期信息错误!%2");
    if (last != IdCardCheckChar(s.left(17)))
        return fail(5, "%1的学籍主号(身份证号)中第18位的校验位错误!%2");
    if (!sex.isEmpty() && sex != sexOf(s.at(16)))
        return fail(6, "%1的学籍主号(身份证号)中第17位的奇偶信息与输入的性别不符!%2");
    if (!birth.isEmpty() && birthDigits() != s.mid(6, 8))
        return fail(6, "%1的学籍主号(身份证号)中第7-14位的日期信息与输入的日期信息不符!%2");
    return IdCardVerdict();
}

} // namespace protocol
