#pragma once
// The telephone fields of an increase's record (a student entered with an other increase or a
// transfer in from outside the province): digits, "-" after an area code, "," between numbers and
// blanks, as the entry page's keys take them; the server refuses anything else whoever sends it.
// The registers, their import and the batch sheet keep these fields as free text of one line.
#include <QString>

namespace protocol {

struct PhoneField {
    const char* Field;
    const char* Label;
};

// In the order they are checked.
inline constexpr PhoneField kPhoneFields[] = {{"JTDH", "家庭电话"}, {"JHRSJ", "父母/监护人手机"}};

// The refusal naming the field; empty when the text passes.
inline QString PhoneNumberFault(const QString& label, const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char(',') || c == QLatin1Char(' ')))
            return QStringLiteral("%1有非法字符! 只能填数字，区号之间请用\"-\"分隔，多个号码用\",\"分隔!").arg(label);
    }
    return QString();
}

} // namespace protocol
