#pragma once
// The identity-card number's rule (protocol/IdCardNumber.h) as the server's modules call it, and
// the record's telephone fields.
#include "protocol/IdCardNumber.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace server::procs {

using protocol::IdCardVerdict;
using protocol::IsMainland;

// The shared check against a stored birth date; sex ("0" male, "1" female) and birth are compared
// only when given.
inline IdCardVerdict CheckIdCardNumber(const QString& gatqm, const QString& number, const QString& name,
                                       const QString& sex = QString(), const QDate& birth = QDate())
{
    return protocol::CheckIdCardNumber(gatqm, number, name, sex, birth.isValid() ? birth.toString(QStringLiteral("yyyy/MM/dd")) : QString());
}

// The telephone fields of an increase's record, or only those among columns; AppError on the first
// that fails. value gives a column's new text.
void RequirePhoneNumbers(const std::function<QString(const QString& column)>& value, const QStringList* columns = nullptr);

} // namespace server::procs
