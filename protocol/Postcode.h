#pragma once
// A postcode of the records (a student's family, a school, a kindergarten): six digits or none.
// The pages refuse another before saving and the server refuses it whoever sends it.
#include "protocol/TextRules.h"

#include <QString>

namespace protocol {

inline QString PostcodeFault(const QString& postcode)
{
    if (postcode.isEmpty())
        return QString();
    if (postcode.size() != 6)
        return QStringLiteral("邮政编码长度应为6位");
    return DigitsOnly(postcode) ? QString() : DigitsOnlyMessage(QStringLiteral("邮政编码"));
}

} // namespace protocol
