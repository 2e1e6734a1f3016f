/*
 * Serves uploads, downloads and deletions inside an allow-list of folders under one root, and
 * reads the upgrade manifest that lies in that root. A request's folder is looked up in m_folders
 * and its name checked by isValidName before the two are joined into a path. Chunk 1 goes to
 * startUpload, which stages the bytes and registers an Upload; later chunks append to it, and the
 * empty one lets commitUpload move the file into place. m_mutex guards the table of uploads, each
 * Upload's own mutex puts its chunks in sequence, and m_publishMutex holds an ownership check and
 * the change it allows together. A thread holding an Upload's mutex may take m_mutex, so code
 * holding m_mutex must not wait for an Upload.
 */
#include "server/host/FileArea.h"

#include "platform/dataset/AppError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace server {

QString DatabaseTag(const QString& databaseName)
{
    QString tag;
    bool replaced = false;
    for (const QChar c : databaseName) {
        const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'.'
                           || c == u'-';
        tag += plain ? c : QChar(u'_');
        replaced = replaced || !plain;
    }
    // A plain name that ends as a digested tag does would be another database's tag: it is
    // digested too, so that every tag names one database.
    static const QRegularExpression digested(QStringLiteral("-[0-9a-f]{12}$"));
    // The digest is taken from the untouched name, because the tag has already lost the
    // difference: "a b" and "a+b" both become "a_b", and just the suffix keeps them apart.
    if (replaced || digested.match(tag).hasMatch())
        tag += QLatin1Char('-') + QString::fromLatin1(QCryptographicHash::hash(databaseName.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    return tag;
}

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The leading dot matters for both folders: addFolder refuses parts that begin with one, so
// neither can enter the allow-list and be named as a request's sub-folder.
const char* const kStagingFolder = ".uploads";
const char* const kOwnersFolder = ".owners";
const char* const kManifest = "upgrade.json";

// Gives the form of the keys in m_folders: "Report\FR3\" becomes "report/fr3". It must stay in
// step with the key that addFolder inserts, or lookups miss.
QString canonicalSubDir(QString subDir)
{
    subDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (subDir.endsWith(QLatin1Char('/')))
        subDir.chop(1);
    return subDir.toLower();
}

fs::path toPath(const QString& s)
{
    return fs::path(s.toStdString());
}

} // namespace

// What one upload keeps between calls. It is held by shared_ptr, so a chunk being written can
// finish with the record after removeUpload has taken it out of m_uploads.
struct FileArea::Upload {
    std::mutex mutex;
    QString key;
    QString callerKey;
    QString tempPath;
    QString target;
    QString name;
    FileCaller caller;
    // A copy, so the record does not depend on a pointer into m_folders.
    Folder folder;
    bool canOverride = false;
    // Starts at 2 because startUpload has stored chunk 1 before the record can be found.
    qint64 nextSequence = 2;
    qint64 bytes = 0;
    bool lastFull = true;
    std::atomic<bool> finished = false;  // committed or dropped: later chunks find it gone
    Clock::time_point lastUse;
};

FileArea::FileArea(const QString& root, std::chrono::seconds uploadIdleTimeout)
    : m_root(QDir::cleanPath(QDir(root).absolutePath())), m_idleTimeout(uploadIdleTimeout)
{
    if (!QDir().mkpath(m_root))
        throw AppError(QStringLiteral("无法创建文件目录：%1").arg(m_root));
    m_staging = m_root + QLatin1Char('/') + QLatin1String(kStagingFolder);
    QDir staging(m_staging);
    // Uploads are known in memory alone, so after a restart no staged file can be continued and
    // the whole folder goes.
    if (staging.exists())
        staging.removeRecursively();
    if (!QDir().mkpath(m_staging))
        throw AppError(QStringLiteral("无法创建文件目录：%1").arg(m_staging));
    for (const char* folder : {"Docs", "Report"})
        addFolder(QLatin1String(folder), FolderWrite::Administrator);
    addFolder(QStringLiteral("Report\\fr3"), FolderWrite::Administrator);
    addFolder(QStringLiteral("Report\\xs"), FolderWrite::Administrator);
    // News attachments are published by the announcement editors of schools and bureaus alike.
    addFolder(QStringLiteral("News"), FolderWrite::Publishers, kDefaultNewsFileLimit);
}

FileArea::~FileArea() = default;

// Checks each part of the path, then creates the folder and enters it. An empty subDir splits into
// one empty part and is refused. Adding a folder again, in whatever case, replaces its entry.
void FileArea::addFolder(const QString& subDir, FolderWrite write, qint64 maxBytes)
{
    QString relative = subDir;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    for (const QString& part : relative.split(QLatin1Char('/')))
        if (!isValidName(part) || part.startsWith(QLatin1Char('.')))
            throw AppError(QStringLiteral("文件目录名不正确：%1").arg(subDir));
    if (!QDir().mkpath(m_root + QLatin1Char('/') + relative))
        throw AppError(QStringLiteral("无法创建文件目录：%1").arg(relative));
    // The owners folder must exist before the first upload, since the rename in writeOwner does
    // not create directories.
    if (write == FolderWrite::Publishers && !QDir().mkpath(m_root + QLatin1Char('/') + relative + QLatin1Char('/') + QLatin1String(kOwnersFolder)))
        throw AppError(QStringLiteral("无法创建文件目录：%1").arg(relative));
    // The key is lower-case for lookups, while relative keeps the given spelling for paths on
    // disk.
    m_folders.insert(relative.toLower(), Folder{relative, write, maxBytes});
}

void FileArea::setFolderLimit(const QString& subDir, qint64 maxBytes)
{
    const auto it = m_folders.find(canonicalSubDir(subDir));
    if (it == m_folders.end())
        throw AppError(QStringLiteral("文件目录不存在：%1").arg(subDir));
    // uploadChunk reads the bound from the folder entry at each data chunk, so a new bound also
    // applies to uploads already under way.
    it->maxBytes = maxBytes;
}

// The pointer leads into m_folders and holds until a folder is added. Matching is by whole path:
// allowing "Report" does not open folders below it.
const FileArea::Folder* FileArea::findFolder(const QString& subDir) const
{
    const auto it = m_folders.constFind(canonicalSubDir(subDir));
    return it == m_folders.constEnd() ? nullptr : &it.value();
}

QString FileArea::resolveFolder(const QString& subDir) const
{
    const Folder* f = findFolder(subDir);
    return f ? f->relative : QString();
}

bool FileArea::isValidName(const QString& name)
{
    // The length counts UTF-8 bytes, not characters: 85 Chinese characters of three bytes each
    // make 255 and pass, 86 do not. ".." is refused anywhere, so "a..b" fails too.
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 ||
            c.unicode() == 0x7f)
            return false;
    return true;
}

QString FileArea::targetPath(const Folder& folder, const QString& name) const
{
    return m_root + QLatin1Char('/') + folder.relative + QLatin1Char('/') + name;
}

QString FileArea::ownerPath(const Folder& folder, const QString& name) const
{
    return m_root + QLatin1Char('/') + folder.relative + QLatin1Char('/') + QLatin1String(kOwnersFolder) + QLatin1Char('/') + name;
}

// Outside Publishers folders the folder's write right, checked by the callers beforehand, is
// enough. Otherwise the record beside the file decides; once it names a publisher, being county
// administrator alone gives no right, the unit must match as well.
bool FileArea::mayChange(const FileCaller& caller, const Folder& folder, const QString& name) const
{
    if (folder.write != FolderWrite::Publishers)
        return true;
    QFile file(ownerPath(folder, name));
    // A missing, unreadable or malformed record ends as an empty object, hence an empty user, and
    // leaves the file to the county administrator.
    const QJsonObject owner = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.read(4096)).object() : QJsonObject();
    const QString user = owner.value(QLatin1String("user")).toString();
    const QString unit = owner.value(QLatin1String("unit")).toString();
    if (user.isEmpty())
        return caller.administrator;
    return user == caller.userId || (caller.unitAdministrator && !unit.isEmpty() && unit == caller.unit);
}

// The publisher goes beside the file, written whole (temporary file, then rename) so a restart
// finds either the old record or the new one.
bool FileArea::writeOwner(const FileCaller& caller, const Folder& folder, const QString& name) const
{
    const QString path = ownerPath(folder, name);
    QFile file(m_staging + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QByteArray json = QJsonDocument(QJsonObject{{QStringLiteral("user"), caller.userId},
                                                      {QStringLiteral("unit"), caller.unit}})
                                .toJson(QJsonDocument::Compact);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(json) != json.size() || !file.flush())
        return false;
    file.close();
    std::error_code ec;
    fs::rename(toPath(file.fileName()), toPath(path), ec);
    if (ec) {
        file.remove();
        return false;
    }
    return true;
}

// Each call stands alone and opens the file anew. A file of 100000 bytes gives 65536 bytes for
// chunk 1, 34464 for chunk 2 and an empty FileOk for chunk 3.
qint32 FileArea::downloadChunk(const QString& subDir, const QString& name, qint64 sequence, qint64& fileSize,
                               QByteArray& data) const
{
    fileSize = 0;
    data.clear();
    const Folder* folder = findFolder(subDir);
    if (!folder || !isValidName(name))
        return FileNotFound;
    QFile file(targetPath(*folder, name));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return FileNotFound;
    fileSize = file.size();
    // Bounding the sequence first keeps the multiplication below from overflowing. For a size that
    // is an exact multiple, such as 131072, chunk 3 passes here and is stopped by the offset
    // check.
    if (sequence < 1 || sequence > fileSize / kFileChunkSize + 1)
        return FileOk;
    const qint64 offset = (sequence - 1) * kFileChunkSize;
    if (offset >= fileSize || !file.seek(offset))
        return FileOk;
    data = file.read(kFileChunkSize);
    return FileOk;
}

qint32 FileArea::uploadChunk(const FileCaller& caller, const QString& subDir, const QString& name, qint64 sequence,
                             bool canOverride, const QByteArray& data)
{
    const Folder* folder = findFolder(subDir);
    if (!folder || !isValidName(name))
        return FileNoRight;
    if ((folder->write == FolderWrite::Administrator && !caller.administrator)
        || (folder->write == FolderWrite::Publishers && !caller.publisher))
        return FileNoRight;
    if (data.size() > kFileChunkSize)
        return FileWriteFailed;
    // Neither part after the caller's key can contain a line break, so the parts cannot run
    // together. The folder's own spelling is used, so chunks naming it in different case or with
    // other separators meet in one upload.
    const QString key = caller.key + QLatin1Char('\n') + folder->relative + QLatin1Char('\n') + name;
    if (sequence == 1)
        return startUpload(caller, *folder, name, canOverride, data, key);

    std::shared_ptr<Upload> upload;
    {
        // The table is locked just for the lookup; writing happens under the upload's own mutex,
        // so one slow upload does not hold up the others.
        QMutexLocker lock(&m_mutex);
        upload = m_uploads.value(key);
    }
    if (!upload)
        return FileWriteFailed;
    std::lock_guard lock(upload->mutex);
    // The upload may have been committed or dropped between the lookup and getting its lock.
    if (upload->finished)
        return FileWriteFailed;
    upload->lastUse = Clock::now();
    // Only the last data chunk may be short; the empty commit may follow it.
    if (sequence != upload->nextSequence || (!upload->lastFull && !data.isEmpty())) {
        removeUpload(key);
        return FileWriteFailed;
    }
    // For 150000 bytes, chunks 1 to 3 carry 65536, 65536 and 18928 bytes, and the empty chunk 4
    // arrives here. A failed commit ends the upload as well, so the client starts again from chunk
    // 1.
    if (data.isEmpty()) {
        const qint32 result = commitUpload(*upload);
        removeUpload(key);
        return result;
    }
    // With the default news bound of 20 MiB, 320 full chunks fit exactly and one more byte drops
    // the upload.
    if (folder->maxBytes > 0 && upload->bytes + data.size() > folder->maxBytes) {
        removeUpload(key);
        return FileWriteFailed;
    }
    // Append is essential: WriteOnly alone would truncate what earlier chunks wrote. The flush
    // brings a write error out before the bytes are counted.
    QFile file(upload->tempPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(data) != data.size() || !file.flush()) {
        removeUpload(key);
        return FileWriteFailed;
    }
    upload->bytes += data.size();
    upload->lastFull = data.size() == kFileChunkSize;
    ++upload->nextSequence;
    return FileOk;
}

// Checks what can be refused early, stages chunk 1 and registers the upload. The checks on the
// target are provisional, since it may change while chunks arrive; commitUpload settles them.
qint32 FileArea::startUpload(const FileCaller& caller, const Folder& folder, const QString& name, bool canOverride,
                             const QByteArray& data, const QString& uploadKey)
{
    purgeIdleUploads();
    // An earlier upload under the same key is dropped even when the checks below refuse the new
    // one.
    removeUpload(uploadKey);
    const QString target = targetPath(folder, name);
    const QFileInfo info(target);
    if (info.exists() && !canOverride)
        return FileExists;
    // A directory's name, such as "fr3" within "Report", passes isValidName, so it has to be
    // stopped here.
    if (info.exists() && !info.isFile())
        return FileWriteFailed;
    if (info.exists() && !mayChange(caller, folder, name))
        return FileNoRight;
    if (folder.maxBytes > 0 && data.size() > folder.maxBytes)
        return FileWriteFailed;

    auto upload = std::make_shared<Upload>();
    upload->key = uploadKey;
    upload->callerKey = caller.key;
    upload->caller = caller;
    upload->folder = folder;
    upload->name = name;
    upload->target = target;
    upload->canOverride = canOverride;
    upload->tempPath = m_staging + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    upload->lastUse = Clock::now();
    QFile file(upload->tempPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size() || !file.flush()) {
        file.remove();
        return FileWriteFailed;
    }
    file.close();
    upload->bytes = data.size();
    upload->lastFull = data.size() == kFileChunkSize;
    // An empty first chunk is a complete upload. It is committed without entering m_uploads, so
    // there is nothing to remove afterwards.
    if (data.isEmpty()) {
        std::lock_guard lock(upload->mutex);
        return commitUpload(*upload);
    }
    // Registered last, so a chunk 2 that finds the record also finds chunk 1 on disk.
    QMutexLocker lock(&m_mutex);
    m_uploads.insert(uploadKey, upload);
    return FileOk;
}

// Publishes the temporary file; called with the upload's lock held. The temporary file is gone
// afterwards in every case.
qint32 FileArea::commitUpload(Upload& upload)
{
    // Set before anything can fail, so a chunk waiting for the lock is refused whatever the
    // commit's outcome.
    upload.finished = true;
    const fs::path temp = toPath(upload.tempPath);
    const fs::path target = toPath(upload.target);
    std::error_code ec;
    const auto size = fs::file_size(temp, ec);
    // A staged file that is missing or differs from the count of accepted bytes is not published.
    if (ec || static_cast<qint64>(size) != upload.bytes) {
        fs::remove(temp, ec);
        return FileWriteFailed;
    }
    // Declared outside the branch so that the lock lasts until the owner is written at the end;
    // deleteFile takes the same mutex.
    std::unique_lock<std::mutex> publishing;
    if (upload.folder.write == FolderWrite::Publishers) {
        publishing = std::unique_lock(m_publishMutex);
        // Another publisher's file may have appeared since the upload started.
        if (upload.canOverride && fs::exists(target, ec) && !mayChange(upload.caller, upload.folder, upload.name)) {
            fs::remove(temp, ec);
            return FileNoRight;
        }
    }
    qint32 result = FileOk;
    if (upload.canOverride) {
        fs::rename(temp, target, ec);  // atomic replacement
        if (ec)
            result = FileWriteFailed;
    } else {
        // A hard link fails when the target appeared meanwhile: no upload replaces a file
        // without ACanOverride.
        fs::create_hard_link(temp, target, ec);
        // Just the "exists" error is told apart; other failures, such as a file system without
        // hard links, answer FileWriteFailed.
        if (ec)
            result = ec == std::errc::file_exists ? FileExists : FileWriteFailed;
    }
    // After a rename there is nothing left to remove; after a hard link this takes away the second
    // name and the target keeps the content.
    fs::remove(temp, ec);
    // The owner is written after the file, so a refused upload leaves the earlier record as it
    // was. If the writing fails, the file still stands and the answer remains FileOk.
    if (result == FileOk && publishing.owns_lock() && !writeOwner(upload.caller, upload.folder, upload.name))
        qWarning("files: the publisher of %s was not recorded", qPrintable(upload.target));
    return result;
}

// Must not lock the upload's mutex: uploadChunk calls this while holding it, and std::mutex is not
// recursive. take() hands the record to one caller; for an unknown key nothing happens.
void FileArea::removeUpload(const QString& uploadKey)
{
    std::shared_ptr<Upload> upload;
    {
        QMutexLocker lock(&m_mutex);
        upload = m_uploads.take(uploadKey);
    }
    if (!upload)
        return;
    // A chunk being written meanwhile writes into the unlinked file and is then refused.
    upload->finished = true;
    std::error_code ec;
    fs::remove(toPath(upload->tempPath), ec);
}

// Called with the session token at logout and when a new sign-in replaces the session. Keys are
// collected first because removeUpload locks m_mutex, which is not recursive, and alters the table
// being walked.
void FileArea::dropUploads(const QString& callerKey)
{
    QStringList keys;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_uploads.cbegin(); it != m_uploads.cend(); ++it)
            if (it.value()->callerKey == callerKey)
                keys.append(it.key());
    }
    for (const QString& key : keys)
        removeUpload(key);
}

// Runs at the start of each upload, so abandoned staging files go without a timer here. The steady
// clock keeps a change of the system time from expiring uploads. Answers how many were found idle.
int FileArea::purgeIdleUploads()
{
    const auto now = Clock::now();
    QStringList keys;
    {
        QMutexLocker lock(&m_mutex);
        for (auto it = m_uploads.cbegin(); it != m_uploads.cend(); ++it)
            if (now - it.value()->lastUse >= m_idleTimeout)
                keys.append(it.key());
    }
    for (const QString& key : keys)
        removeUpload(key);
    return static_cast<int>(keys.size());
}

int FileArea::pendingUploads() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_uploads.size());
}

// Applies the same folder rights as uploadChunk. False covers every refusal as well as a missing
// file, without telling them apart.
bool FileArea::deleteFile(const FileCaller& caller, const QString& subDir, const QString& name)
{
    const Folder* folder = findFolder(subDir);
    if (!folder || !isValidName(name))
        return false;
    if ((folder->write == FolderWrite::Administrator && !caller.administrator)
        || (folder->write == FolderWrite::Publishers && !caller.publisher))
        return false;
    const QString path = targetPath(*folder, name);
    if (folder->write != FolderWrite::Publishers)
        return QFileInfo(path).isFile() && QFile::remove(path);
    std::lock_guard lock(m_publishMutex);
    if (!QFileInfo(path).isFile() || !mayChange(caller, *folder, name) || !QFile::remove(path))
        return false;
    // The record goes after the file: if the file could not be removed, its publisher keeps the
    // right to it.
    QFile::remove(ownerPath(*folder, name));
    return true;
}

QStringList FileArea::upgradeInfo(const QString& appId) const
{
    QStringList answer{QStringLiteral("0"), QString(), QString(), QString()};
    QFile file(m_root + QLatin1Char('/') + QLatin1String(kManifest));
    if (!file.open(QIODevice::ReadOnly))
        return answer;
    // The manifest is read at each call, so an edit takes effect without a restart. At most 1 MiB
    // is read, and malformed JSON counts as having no entry.
    const QJsonObject entry = QJsonDocument::fromJson(file.read(1 << 20)).object().value(appId).toObject();
    if (entry.isEmpty())
        return answer;
    // Numbers are accepted where the manifest's author wrote them without quotes.
    const auto text = [&](const char* key) {
        const QJsonValue v = entry.value(QLatin1String(key));
        // Fifteen digits keep a date such as 20240501 whole; the default six would give
        // "2.02405e+07". A missing field becomes an empty string.
        return v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toString();
    };
    answer = {text("build"), text("notes"), text("date"), text("sizeK")};
    if (answer[0].isEmpty())
        answer[0] = QStringLiteral("0");
    return answer;
}

} // namespace server
