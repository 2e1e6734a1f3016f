#include "server/procedures/roll/IdCardNumber.h"

#include "platform/dataset/AppError.h"
#include "protocol/PhoneNumbers.h"

namespace server::procs {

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

} // namespace server::procs
