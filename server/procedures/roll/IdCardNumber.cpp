#include "server/procedures/roll/IdCardNumber.h"

#include "platform/dataset/AppError.h"
#include "protocol/PhoneNumbers.h"

namespace server::procs {

void RequirePhoneNumbers(const std::function<QString(const QString& column)>& value, const QStringList* columns)
{
    for (const protocol::PhoneField& f : protocol::kPhoneFields) {
        const QLatin1String column(f.Field);
        if (columns && !columns->contains(column))
            continue;
        // The label is made for a refusal only: a change set asks this of every row.
        const QString text = value(column);
        if (!protocol::PhoneNumberFault(QString(), text).isEmpty())
            throw AppError(protocol::PhoneNumberFault(QString::fromUtf8(f.Label), text));
    }
}

} // namespace server::procs
