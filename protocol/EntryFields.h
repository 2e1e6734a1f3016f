#pragma once
// The entry fields of a record that take only some characters: digits (codes, counts, ages), a
// real number (areas) or a telephone number, within a number of characters. A page gives each
// such edit its key set and length from the same table and checks the record before it saves;
// the server refuses whatever breaks them in a change set, whoever sends it.
#include "protocol/PhoneNumbers.h"
#include "protocol/TextRules.h"

#include <QString>

#include <cstring>
#include <span>

namespace protocol {

enum class EntryKind {
    Digits, // 0-9 only
    Real,   // digits with one decimal point at most
    Phone,  // digits, "-" after an area code, "," between numbers
};

struct EntryField {
    const char* Field;
    const char* Label;
    EntryKind Kind;
    int Size = 0; // characters at most; 0: the column's own size
};

// The refusal naming the field, empty when the value passes; an empty value passes.
inline QString EntryFieldFault(const EntryField& f, const QString& value)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return QString();
    const QString label = QString::fromUtf8(f.Label);
    switch (f.Kind) {
    case EntryKind::Digits:
        if (!DigitsOnly(text))
            return DigitsOnlyMessage(label);
        break;
    case EntryKind::Real: {
        const bool shape = text.count(u'.') <= 1 && text != QLatin1String(".") && DigitsOnly(QString(text).remove(u'.'));
        if (!shape)
            return QStringLiteral("%1只能填写数字和小数点").arg(label);
        break;
    }
    case EntryKind::Phone:
        if (const QString m = PhoneNumberFault(label, text); !m.isEmpty())
            return m;
        break;
    }
    if (TextTooLong(text, f.Size))
        return QStringLiteral("%1最多%2位").arg(label).arg(f.Size);
    return QString();
}

// The field's entry in the table, nullptr when it has none.
inline const EntryField* FindEntryField(std::span<const EntryField> fields, const char* field)
{
    for (const EntryField& f : fields)
        if (std::strcmp(f.Field, field) == 0)
            return &f;
    return nullptr;
}

} // namespace protocol
