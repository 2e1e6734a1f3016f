#pragma once
#include <QString>

namespace server {

// The database and its backups hold every account's hash: a file of them is made (when missing)
// and kept readable and writable by the server's own user only, with SQLite's side files
// ("-wal", "-shm", "-journal") that are there. False when the file cannot be made or restricted.
bool KeepFilePrivate(const QString& path);

} // namespace server
