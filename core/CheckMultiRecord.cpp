#include "core/CheckMultiRecord.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/DataUtils.h"

#include <QLocale>
#include <cmath>

namespace {

// The day number of a field's value: date-time fields by their own number, others as numbers.
double DayNumber(const TField& field)
{
    return IsDateTimeType(field.DataType()) ? field.AsDateTime().Value() : field.AsFloat();
}

QVariant Element(const TField& field, int kind)
{
    switch (kind) {
    case ckValue:
        return field.Value();
    case ckDay:
        return qlonglong(std::trunc(DayNumber(field)));
    case ckTimeOfDay: {
        // Days before the base count their time forward too (see TDateTime): the absolute fraction.
        const double day = DayNumber(field);
        return std::fabs(day - std::trunc(day));
    }
    default:
        throw AppError(QStringLiteral("未知错误！"));
    }
}

} // namespace

void TCheckMultiRecord::Add(const QVariantList& tuple) { m_tuples.append(tuple); }

void TCheckMultiRecord::Clear() { m_tuples.clear(); }

const QVariantList* TCheckMultiRecord::Find(const QVariantList& tuple) const
{
    for (const QVariantList& stored : m_tuples) {
        bool same = true;
        for (int i = m_low; i <= m_high && same; ++i)
            same = stored.value(i) == tuple.value(i);
        if (same)
            return &stored;
    }
    return nullptr;
}

void TCheckMultiRecord::Check(TClientDataSet& dataSet, const QStringList& fieldNames, const QString& caption,
                              const QList<int>& kinds, int high)
{
    dataSet.DisableControls();
    TBookmark bookmark;
    auto finish = [&] {
        RestoreBookmark(dataSet, bookmark);
        dataSet.EnableControls();
    };
    try {
        bookmark = SaveBookmark(dataSet);
        m_low = 0;
        m_high = high;
        QList<TField*> fields; // resolved at the first row
        dataSet.First();
        while (!dataSet.Eof()) {
            if (fields.isEmpty()) {
                for (int i = 0; i <= high; ++i)
                    fields.append(dataSet.FieldByName(fieldNames.value(i)));
            }
            QVariantList tuple;
            tuple.reserve(high + 1);
            // A kind list shorter than the fields counts as an unknown kind, not a crash.
            for (int i = 0; i <= high; ++i)
                tuple.append(Element(*fields[i], kinds.value(i, -1)));
            if (Find(tuple) != nullptr) {
                const QString key = ValueText(tuple.value(0));
                if (!caption.isEmpty())
                    throw AppError(QStringLiteral("存在相同的%1(%2)!").arg(caption, key));
                throw AppError(QStringLiteral("存在重复记录(%1)!").arg(key));
            }
            Add(tuple);
            dataSet.Next();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
