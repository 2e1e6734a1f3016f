#pragma once
// The import wizards' area of the server: the student search of the sheet rows
// ("pub_open_stu_import") and the tables an import writes.
#include "server/core/ProcedureRegistry.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace server::procs {

void AddImportProcedures(ProcedureRegistry& registry);

namespace imports {

// A table an import wizard writes, with the function whose page imports into it.
struct ImportTarget {
    const char* Table;
    int Node;
};
const QList<ImportTarget>& ImportTargets();
// The status-change function, whose class change imports a sheet of new classes.
inline constexpr int kClassChangeNode = 33;
// The physical examination's import stores through the examination's own procedure.
inline constexpr int kExaminationNode = 22;
// The functions whose wizards may search students: the targets', the class change and the
// physical examination.
QList<int> ImportNodes();

// "SELECT TOP 0  * FROM <t>" (exactly so) for an import target: the table's empty packet, for
// a caller who holds the table's function. Any other text: nullopt.
std::optional<QByteArray> EmptyTablePacket(const ProcCall& call, const QString& text);

} // namespace imports
} // namespace server::procs
