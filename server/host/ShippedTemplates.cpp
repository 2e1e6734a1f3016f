/*
 * Brings the program's built-in templates into a server's file area. One function lists the
 * resource files as paths relative to the resource root; the other walks that list and creates
 * each file not yet on disk.
 */
#include "server/host/ShippedTemplates.h"

#include "platform/dataset/AppError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>

namespace server {

namespace {
// The resources mirror the file area: ":/shipped-files/Report/fr3/xsmc.fr3".
const QString kResourceRoot = QStringLiteral(":/shipped-files/");
} // namespace

QStringList ShippedTemplateFiles()
{
    QStringList files;
    QDirIterator it(kResourceRoot, QDir::Files, QDirIterator::Subdirectories);
    // Cutting the root leaves the path inside the file area: ":/shipped-files/Report/fr3/xsmc.fr3"
    // gives "Report/fr3/xsmc.fr3".
    while (it.hasNext())
        files << it.next().mid(kResourceRoot.size());
    files.sort();
    return files;
}

void WriteShippedTemplates(const QString& filesRoot)
{
    const QDir root(filesRoot);
    for (const QString& relative : ShippedTemplateFiles()) {
        const QString target = root.filePath(relative);
        if (QFile::exists(target))
            continue;
        if (!root.mkpath(QFileInfo(relative).path()))
            throw AppError(QStringLiteral("无法创建模板目录：%1").arg(QFileInfo(target).path()));
        QFile source(kResourceRoot + relative);
        // QSaveFile shows the target only on commit, so a failed write leaves no partial template
        // for the exists check to keep.
        QSaveFile out(target);
        if (!source.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(source.readAll()) < 0
            || !out.commit())
            throw AppError(QStringLiteral("无法写入模板文件：%1").arg(target));
    }
}

} // namespace server
