#pragma once
// Answers and files that two areas of the server build alike: the schools a print or copy offers
// and the zip archives of the server's files.
#include "server/core/ProcedureRegistry.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace server::procs {

// The schools of the caller's scope (XXDM XXMC XXLXM), only the asked one when it is among them;
// never the bureau's own code.
QByteArray ScopeSchoolsPacket(const ProcCall& call, const QString& asked);

// Writes a zip archive of the named entries; false on any failure.
bool WriteZip(const QString& path, const QList<QPair<QString, QByteArray>>& entries);

} // namespace server::procs
