#pragma once
// What the procedure areas share: the registration functions of each area file, the answer
// packets they build row by row, and the settings they read.
#include <Fields.h>
#include <ProcedureRegistry.h>
#include <Schema.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>

namespace server {

class Store;

namespace procs {

// ---- The client core's area (core_*.cpp)
void AddCoreAreaTables(Schema& schema);
void AddCodeProcedures(ProcedureRegistry& registry);
void AddConfigProcedures(ProcedureRegistry& registry);
void AddQueryProcedures(ProcedureRegistry& registry);
// The code tables whose editors save them through change sets.
void RegisterCodeTableChangeSets();

// ---- Answer packets
// One field of an answer: a column type of the schema turned into the packet's field type.
TFieldDef Field(const QString& name, ColumnType type, int size = 0);
// A data packet with these fields; row values are read as the store gives them back for a
// column of that type (FromDb) and converted to the field's type.
QByteArray Packet(Store& db, const QList<TFieldDef>& fields, const QList<ColumnType>& types,
                  const QList<QVariantList>& rows);

// ---- Settings
// A system setting's value ("" when not set).
QString Setting(Store& db, const QString& key);

// A request value for a message: at most 40 characters, so that a long text cannot flood it.
QString Shown(const QString& text);

inline const QString& Yes()
{
    static const QString yes = QStringLiteral("是");
    return yes;
}

} // namespace procs
} // namespace server
