#pragma once
// The telephone fields of a student's or a child's record (家庭电话, 父母/监护人手机): digits, "-"
// after an area code, "," between numbers and blanks. The server refuses anything else with the
// same text.
#include <QString>

bool IsPhoneNumberText(const QString& text);
// The refusal of a telephone field that fails IsPhoneNumberText, naming the field.
QString PhoneNumberFault(const QString& label);
