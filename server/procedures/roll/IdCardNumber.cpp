#include "server/procedures/roll/IdCardNumber.h"

#include "platform/dataset/AppError.h"
#include "protocol/PhoneNumbers.h"
#include "server/core/DemoData.h"

namespace server::procs {

namespace {

bool AllDigits(const QString& text)
{
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// "0" (male) for an odd sequence digit, "1" (female) for an even one.
QString SexOf(QChar digit)
{
    return (digit.unicode() - u'0') % 2 == 1 ? QStringLiteral("0") : QStringLiteral("1");
}

IdCardVerdict Fail(int code, const QString& message)
{
    return IdCardVerdict{code, message};
}

} // namespace

void RequirePhoneNumbers(const std::function<QString(const QString& column)>& value, const QStringList* columns)
{
    for (const protocol::PhoneField& f : protocol::kPhoneFields) {
        const QString column = QLatin1String(f.Field);
        if (columns && !columns->contains(column))
            continue;
        if (const QString fault = protocol::PhoneNumberFault(QString::fromUtf8(f.Label), value(column)); !fault.isEmpty())
            throw AppError(fault);
    }
}

bool IsMainland(const QString& gatqm)
{
    const QString g = gatqm.trimmed();
    return g.isEmpty() || g == QLatin1String("0");
}

IdCardVerdict CheckIdCardNumber(const QString& gatqm, const QString& number, const QString& name, const QString& sex,
                                const QDate& birth)
{
    QString s = number;
    s.remove(QLatin1Char(' '));
    const QString who = name.trimmed().isEmpty() ? QStringLiteral("学生") : name.trimmed();
    if (s.isEmpty())
        return Fail(0, QStringLiteral("学籍主号(身份证号)为空!"));
    if (!IsMainland(gatqm))
        return Fail(10, QStringLiteral("非大陆籍学生无法检查身份证!"));
    if (s.size() != 15 && s.size() != 18)
        return Fail(1, QStringLiteral("%1的学籍主号(身份证号)长度不正确，应为15或18位!").arg(who));

    QDate date;
    QChar sequence;
    if (s.size() == 15) {
        if (!AllDigits(s))
            return Fail(2, QStringLiteral("%1的学籍主号(身份证号)有非法字符，15位身份证号只能是'0-9'!").arg(who));
        const int century = s.at(6) == QLatin1Char('0') ? 2000 : 1900;
        date = QDate(century + s.mid(6, 2).toInt(), s.mid(8, 2).toInt(), s.mid(10, 2).toInt());
        if (!date.isValid())
            return Fail(4, QStringLiteral("%1的学籍主号(身份证号)中第7-12位的日期信息错误!").arg(who));
        sequence = s.at(14);
    } else {
        const QChar last = s.at(17).toUpper();
        if (!AllDigits(s.left(17)) || !(AllDigits(QString(last)) || last == QLatin1Char('X')))
            return Fail(2, QStringLiteral("%1的学籍主号(身份证号)有非法字符，18位身份证号只能是'0-9',最后一位可以有'X'!").arg(who));
        date = QDate(s.mid(6, 4).toInt(), s.mid(10, 2).toInt(), s.mid(12, 2).toInt());
        if (!date.isValid() || date.year() < 1900)
            return Fail(4, QStringLiteral("%1的学籍主号(身份证号)中第7-14位的日期信息错误!").arg(who));
        if (last != IdCardCheckChar(s.left(17)))
            return Fail(5, QStringLiteral("%1的学籍主号(身份证号)中第18位的校验位错误!").arg(who));
        sequence = s.at(16);
    }
    if (!sex.isEmpty() && sex != SexOf(sequence))
        return Fail(6, QStringLiteral("%1的学籍主号(身份证号)中的性别信息与输入的性别不符!").arg(who));
    if (birth.isValid() && birth != date)
        return Fail(6, QStringLiteral("%1的学籍主号(身份证号)中的日期信息与输入的出生日期不符!").arg(who));
    return IdCardVerdict();
}

} // namespace server::procs
