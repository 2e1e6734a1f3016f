#pragma once
// Small datasets for the tests of the dataset routines.
#include "platform/dataset/ClientDataSet.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

inline TFieldDef Def(const QString& name, TFieldType type, int size = 0)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    return def;
}

// Opens the dataset over the rows (no pending changes).
inline void LoadRows(TClientDataSet& dataSet, const QList<TFieldDef>& fields, const QList<QVariantList>& rows)
{
    TPacketWriter writer(fields);
    for (const QVariantList& row : rows)
        writer.AddRow(row);
    dataSet.SetData(writer.Packet());
}

// The texts of one column over the rows of the view, in view order.
inline QStringList Column(TClientDataSet& dataSet, const QString& fieldName)
{
    const int index = dataSet.FieldByName(fieldName)->Index();
    QStringList texts;
    for (int row = 0; row < dataSet.RowCount(); ++row)
        texts << dataSet.TextAt(row, index);
    return texts;
}

// The current row's text of one field.
inline QString Current(TClientDataSet& dataSet, const QString& fieldName)
{
    return dataSet.FieldByName(fieldName)->AsString();
}

// The message of the AppError that f raises; "" when it raises none.
template <class F>
QString ErrorOf(F f)
{
    try {
        f();
    } catch (const AppError& error) {
        return error.message();
    }
    return QString();
}
