/*
 * Moves whole zip packages between disk and a list of entries in memory, using minizip. Both
 * directions are all or nothing: a failed read hands back an empty list, and a failed write
 * removes its temporary file. Entries are written in list order, so a package that is read,
 * changed and written keeps its sequence.
 */
#include "platform/office/OfficeZip.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdio>

bool ReadZipPackage(const QString& fileName, QList<TZipEntry>& entries, qint64 maxEntryBytes)
{
    entries.clear();
    unzFile z = unzOpen64(QFile::encodeName(fileName).constData());
    if (!z) return false;
    bool ok = unzGoToFirstFile(z) == UNZ_OK;
    while (ok) {
        unz_file_info64 info;
        char name[1024];
        if (unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ok = false;
            break;
        }
        TZipEntry entry;
        entry.Name = QString::fromUtf8(name);
        if (unzOpenCurrentFile(z) != UNZ_OK) {
            ok = false;
            break;
        }
        char buffer[65536];
        int n;
        while ((n = unzReadCurrentFile(z, buffer, sizeof buffer)) > 0) {
            // Tested before appending, so Data never grows past the cap: with a cap of 100000, a
            // first chunk of 65536 fits, but a second full one would make 131072 and is refused.
            // The -1 joins the path of a read error, so the entry is still closed below.
            if (entry.Data.size() + n > maxEntryBytes) {
                n = -1;
                break;
            }
            entry.Data.append(buffer, n);
        }
        // A CRC mismatch shows up as an error when the entry is closed.
        if (unzCloseCurrentFile(z) != UNZ_OK || n < 0) {
            ok = false;
            break;
        }
        entries.append(std::move(entry));
        const int next = unzGoToNextFile(z);
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        ok = next == UNZ_OK;
    }
    unzClose(z);
    if (!ok) entries.clear();
    return ok;
}

bool WriteZipPackage(const QString& fileName, const QList<TZipEntry>& entries)
{
    const QFileInfo target(fileName);
    QString temp;
    {
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.completeBaseName() +
                               QStringLiteral("-XXXXXX.zip"));
        // The file must outlive this block: leaving it closes the handle, while the reserved name
        // stays taken until minizip rewrites the file.
        reserve.setAutoRemove(false);
        if (!reserve.open()) return false;
        temp = reserve.fileName();
    }
    const QByteArray tempName = QFile::encodeName(temp);
    zipFile z = zipOpen64(tempName.constData(), APPEND_STATUS_CREATE);
    bool ok = z != nullptr;
    for (const TZipEntry& e : entries) {
        if (!ok) break;
        zip_fileinfo info = {};
        const QByteArray name = e.Name.toUtf8();
        ok = zipOpenNewFileInZip64(z, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, e.Data.size() >= 0xFFFFFFFFLL) == ZIP_OK &&
             zipWriteInFileInZip(z, e.Data.constData(), unsigned(e.Data.size())) == ZIP_OK &&
             zipCloseFileInZip(z) == ZIP_OK;
    }
    // Closing writes the zip's central directory, so its failure spoils the package; it also runs
    // after a failed entry, to release the handle before the file is removed.
    if (z && zipClose(z, nullptr) != ZIP_OK) ok = false;
    // rename(2) replaces an existing target in one step.
    if (ok) ok = std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) == 0;
    if (!ok) QFile::remove(temp);
    return ok;
}
