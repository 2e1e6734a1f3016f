#pragma once
// The server's file area: the folders that the file service reads and writes, confined to an
// allow-list of sub-folders under one root. Requests name a sub-folder and a file name; neither
// ever becomes a path by itself.
//
// Upload protocol (UploadChunk), chunks of kFileChunkSize bytes numbered from 1:
//   1. Chunk 1 starts an upload for (caller, sub-folder, name): the rights and, without
//      ACanOverride, the absence of the file are checked; the bytes go to a temporary file outside
//      the allow-listed folders. A new chunk 1 from the same caller restarts that upload.
//   2. Chunk n+1 must follow chunk n, and chunk n must have been a full chunk; anything else
//      drops the upload and answers 2.
//   3. The final call carries the next sequence number and an empty chunk: it commits. The
//      temporary file's size must equal the bytes received; then it is renamed onto the target
//      (without ACanOverride only when the target still does not exist).
//   A file therefore becomes visible only complete: an upload that stops early never shows, and
//   its temporary file is removed once it has been idle for the upload time-out. An empty chunk 1
//   publishes an empty file.
// Downloads read one chunk per call; a chunk past the end is empty and the file size is always
// answered. Result codes: 0 success, 1 file not found, 2 write failed, 3 file exists,
// 4 no right to write there.
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>

namespace server {

inline constexpr qint64 kFileChunkSize = 65536;

// What a database's own files in its data folder (its key pair, its file area) are named after:
// the database's whole name (a file's name with its suffix), with every character outside
// [A-Za-z0-9_.-] made "_" and, where one was, a digest of the name after it, so that two databases
// never share them ("县一.db" and "县二.db", "county.db" and "county.sqlite"). A plain name that
// ends in "-" and twelve hexadecimal digits, as such a tag does, takes its digest as well: no
// plain name is another's tag ("__.db-57fe653eb30e" beside "县一.db").
QString DatabaseTag(const QString& databaseName);

enum FileResult : qint32 {
    FileOk = 0,
    FileNotFound = 1,
    FileWriteFailed = 2,
    FileExists = 3,
    FileNoRight = 4,
};

enum class FolderWrite {
    AnySession,     // every signed-in user
    Administrator,  // only administrators (templates, documents and the upgrade program)
    // Holders of the right to publish (news attachments). Each file keeps its publisher beside it
    // (in the folder's ".owners"); only the publisher or an administrator of the publisher's unit
    // replaces or deletes it. A file without a recorded publisher is the county administrator's.
    Publishers,
};

// The largest news attachment unless the server's settings say otherwise.
inline constexpr qint64 kDefaultNewsFileLimit = 20 * 1024 * 1024;

// Who asks: the key that ties the chunks of one upload together (the session token), whether
// the caller counts as a county administrator and, for Publishers folders, who he is.
struct FileCaller {
    QString key;
    bool administrator = false;
    bool publisher = false;          // holds the right to publish
    QString userId;
    QString unit;                    // the caller's school (the bureau's own code for its users)
    bool unitAdministrator = false;  // administrator of that unit
};

class FileArea {
public:
    // Creates the root and the folders of the default list when missing: "Docs", "News",
    // "Report", "Report\fr3", "Report\xs". Leftover temporary files of a previous run are removed.
    explicit FileArea(const QString& root, std::chrono::seconds uploadIdleTimeout = std::chrono::minutes(10));
    ~FileArea();
    FileArea(const FileArea&) = delete;
    FileArea& operator=(const FileArea&) = delete;

    QString root() const { return m_root; }

    // Adds a sub-folder to the allow-list ("Report\fr3" form) and creates it. Before serving only.
    // maxBytes: the largest file an upload may write there (0: no bound beyond the request's).
    void addFolder(const QString& subDir, FolderWrite write, qint64 maxBytes = 0);
    // Changes a folder's bound (the News folder's comes from the server's settings).
    void setFolderLimit(const QString& subDir, qint64 maxBytes);
    // The folder's path relative to the root ("Report/fr3") when subDir names an allow-listed
    // folder (either separator, any case, with or without a trailing separator); else empty.
    QString resolveFolder(const QString& subDir) const;
    // A plain file name: not empty, no separator, no "..", no control character, at most 255 bytes.
    static bool isValidName(const QString& name);

    qint32 downloadChunk(const QString& subDir, const QString& name, qint64 sequence, qint64& fileSize,
                         QByteArray& data) const;
    qint32 uploadChunk(const FileCaller& caller, const QString& subDir, const QString& name, qint64 sequence,
                       bool canOverride, const QByteArray& data);
    bool deleteFile(const FileCaller& caller, const QString& subDir, const QString& name);

    // Drops the uploads of a caller (logout) and those idle longer than the time-out.
    void dropUploads(const QString& callerKey);
    int purgeIdleUploads();
    int pendingUploads() const;

    // The answer of GetUpgradeInfo: [build, notes, date, size in K] for the application id, read
    // from the manifest "upgrade.json" in the root ({"2": {"build": "10", "notes": "...",
    // "date": "2024-05-01", "sizeK": "2048"}}). Without a manifest or an entry: ["0", "", "", ""].
    QStringList upgradeInfo(const QString& appId) const;

private:
    struct Folder {
        QString relative;  // "Report/fr3"
        FolderWrite write;
        qint64 maxBytes = 0;
    };
    struct Upload;

    const Folder* findFolder(const QString& subDir) const;
    QString targetPath(const Folder& folder, const QString& name) const;
    QString ownerPath(const Folder& folder, const QString& name) const;
    // Whether the caller may replace or delete an existing file of the folder.
    bool mayChange(const FileCaller& caller, const Folder& folder, const QString& name) const;
    bool writeOwner(const FileCaller& caller, const Folder& folder, const QString& name) const;
    qint32 startUpload(const FileCaller& caller, const Folder& folder, const QString& name, bool canOverride,
                       const QByteArray& data, const QString& uploadKey);
    qint32 commitUpload(Upload& upload);
    std::mutex m_publishMutex;  // an owner check and the replacement it allows go together
    void removeUpload(const QString& uploadKey);

    QString m_root;
    QString m_staging;  // temporary files, outside every allow-listed folder
    std::chrono::seconds m_idleTimeout;
    QHash<QString, Folder> m_folders;  // key: lower-case relative path

    mutable QMutex m_mutex;
    QHash<QString, std::shared_ptr<Upload>> m_uploads;  // key: caller key + folder + name
};

} // namespace server
