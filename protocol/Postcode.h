#pragma once
// A postcode of the records (a student's family, a school, a kindergarten): six characters or none.
// The pages refuse another before saving and the server refuses it whoever sends it.
#include <QString>

namespace protocol {

inline QString PostcodeFault(const QString& postcode)
{
    return !postcode.isEmpty() && postcode.size() != 6 ? QStringLiteral("邮政编码长度应为6位") : QString();
}

} // namespace protocol
