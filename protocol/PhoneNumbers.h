#pragma once
// The telephone fields of a student's or a child's record: digits, "-" after an area code, ","
// between numbers and blanks. The pages refuse anything else before saving and the server refuses
// it whoever sends it.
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
