#pragma once
// The zip packages of .docx and .xlsx files: read whole (entries in their stored order) and written
// whole. Reading caps every entry's unpacked size, so that a hostile file cannot exhaust memory.
#include <QByteArray>
#include <QList>
#include <QString>

struct TZipEntry {
    QString Name;
    QByteArray Data;
};

// The entries of the package; false when it is not a readable zip or an entry exceeds the cap.
bool ReadZipPackage(const QString& fileName, QList<TZipEntry>& entries, qint64 maxEntryBytes = 256LL << 20);
// Writes the package under a temporary name in the target's folder and renames it onto the target
// when complete; false on any failure (the target is then left as it was).
bool WriteZipPackage(const QString& fileName, const QList<TZipEntry>& entries);
