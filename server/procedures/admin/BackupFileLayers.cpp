#include "server/procedures/admin/BackupFileLayers.h"

#include "platform/dataset/AppError.h"

#include <QByteArray>
#include <QFile>

#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace server::procs::admin {

namespace {

enum class Kind { ReadAhead, Gathering };

struct Layer {
    sqlite3_vfs vfs{};
    sqlite3_vfs* under = nullptr;
    Kind kind = Kind::ReadAhead;
    int bufferSize = 0;
    QByteArray name;
    std::atomic<int> writeError{SQLITE_OK};
};

// A layered main-database file; the default layer's own file follows it in the same allocation.
struct File {
    sqlite3_file base;
    Layer* layer;
    sqlite3_file* real;
    char* buffer;
    sqlite3_int64 start; // where the buffer's bytes belong in the file
    int length;          // bytes held
    int error;           // the copy's first write error: later writes fail with it
};

constexpr int kRealOffset = int((sizeof(File) + 7) & ~size_t(7));
// The default layer takes at most 128 KB less a byte in one write (the engine's largest page is
// 64 KB): buffers pass to it in pieces of 64 KB, reads as writes.
constexpr int kPiece = 64 * 1024;

Layer* LayerOf(sqlite3_vfs* vfs) { return static_cast<Layer*>(vfs->pAppData); }
File* FileOf(sqlite3_file* file) { return reinterpret_cast<File*>(file); }
const sqlite3_io_methods* Real(File* f) { return f->real->pMethods; }

bool Buffer(File* f)
{
    if (!f->buffer)
        f->buffer = static_cast<char*>(sqlite3_malloc(f->layer->bufferSize));
    return f->buffer != nullptr;
}

int Close(sqlite3_file* file, int pending)
{
    File* f = FileOf(file);
    const int closed = Real(f)->xClose(f->real);
    sqlite3_free(f->buffer);
    f->buffer = nullptr;
    return pending != SQLITE_OK ? pending : closed;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) { return Real(FileOf(file))->xFileSize(FileOf(file)->real, size); }
int Sync(sqlite3_file* file, int flags) { return Real(FileOf(file))->xSync(FileOf(file)->real, flags); }
int CheckReservedLock(sqlite3_file* file, int* out) { return Real(FileOf(file))->xCheckReservedLock(FileOf(file)->real, out); }
int FileControl(sqlite3_file* file, int op, void* arg) { return Real(FileOf(file))->xFileControl(FileOf(file)->real, op, arg); }
int SectorSize(sqlite3_file* file) { return Real(FileOf(file))->xSectorSize(FileOf(file)->real); }
int DeviceCharacteristics(sqlite3_file* file) { return Real(FileOf(file))->xDeviceCharacteristics(FileOf(file)->real); }
int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out)
{
    return Real(FileOf(file))->xShmMap(FileOf(file)->real, region, size, extend, out);
}
void ShmBarrier(sqlite3_file* file) { Real(FileOf(file))->xShmBarrier(FileOf(file)->real); }

// ---- The source's read-ahead

void Forget(File* f) { f->length = 0; }

template <typename Io, typename Bytes>
int InPieces(File* f, Io io, Bytes* bytes, int amount, sqlite3_int64 offset)
{
    for (int done = 0; done < amount; done += kPiece)
        if (const int rc = (Real(f)->*io)(f->real, bytes + done, std::min(kPiece, amount - done), offset + done))
            return rc;
    return SQLITE_OK;
}

int ReadPieces(File* f, char* out, int amount, sqlite3_int64 offset)
{
    return InPieces(f, &sqlite3_io_methods::xRead, out, amount, offset);
}

int WritePieces(File* f, const char* data, int amount, sqlite3_int64 offset)
{
    return InPieces(f, &sqlite3_io_methods::xWrite, data, amount, offset);
}

int AheadRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    File* f = FileOf(file);
    if (f->length > 0 && offset >= f->start && offset + amount <= f->start + f->length) {
        std::memcpy(out, f->buffer + (offset - f->start), size_t(amount));
        return SQLITE_OK;
    }
    Forget(f);
    sqlite3_int64 size = 0;
    if (amount >= f->layer->bufferSize || !Buffer(f) || Real(f)->xFileSize(f->real, &size) != SQLITE_OK
        || offset + amount > size)
        return Real(f)->xRead(f->real, out, amount, offset); // past the end it answers a short read itself
    const int chunk = int(std::min<sqlite3_int64>(f->layer->bufferSize, size - offset));
    if (ReadPieces(f, f->buffer, chunk, offset) != SQLITE_OK)
        return Real(f)->xRead(f->real, out, amount, offset); // the file changed under it: the page alone
    f->start = offset;
    f->length = chunk;
    std::memcpy(out, f->buffer, size_t(amount));
    return SQLITE_OK;
}

// Whatever may change the file or begin or end a read transaction drops what was read ahead; in
// WAL mode a read transaction begins and ends with a lock of the shared memory, not of the file.
template <auto Method, typename... Args>
int Forgetting(sqlite3_file* file, Args... args)
{
    File* f = FileOf(file);
    Forget(f);
    return (Real(f)->*Method)(f->real, args...);
}

int AheadClose(sqlite3_file* file) { return Close(file, SQLITE_OK); }

// Version 2: no memory map, whose pages would bypass the reads (and cost more than they save).
const sqlite3_io_methods kReadAheadMethods = {2,
                                              AheadClose,
                                              AheadRead,
                                              Forgetting<&sqlite3_io_methods::xWrite>,
                                              Forgetting<&sqlite3_io_methods::xTruncate>,
                                              Sync,
                                              FileSize,
                                              Forgetting<&sqlite3_io_methods::xLock>,
                                              Forgetting<&sqlite3_io_methods::xUnlock>,
                                              CheckReservedLock,
                                              FileControl,
                                              SectorSize,
                                              DeviceCharacteristics,
                                              ShmMap,
                                              Forgetting<&sqlite3_io_methods::xShmLock>,
                                              ShmBarrier,
                                              Forgetting<&sqlite3_io_methods::xShmUnmap>,
                                              nullptr,
                                              nullptr};

// ---- The copy's gathered writes

int Failed(File* f, int rc)
{
    if (rc != SQLITE_OK && f->error == SQLITE_OK) {
        f->error = rc;
        int none = SQLITE_OK;
        f->layer->writeError.compare_exchange_strong(none, rc);
    }
    return rc;
}

// Writes the buffer out; its result is this write's alone.
int Flush(File* f)
{
    if (f->length == 0)
        return SQLITE_OK;
    const int length = f->length;
    f->length = 0;
    if (f->error != SQLITE_OK)
        return f->error;
    return Failed(f, WritePieces(f, f->buffer, length, f->start));
}

int GatherWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    File* f = FileOf(file);
    if (f->error != SQLITE_OK)
        return f->error;
    const int capacity = f->layer->bufferSize;
    // Into the buffer where it continues or rewrites what it holds.
    if (f->length > 0 && offset >= f->start && offset <= f->start + f->length && offset + amount <= f->start + capacity) {
        std::memcpy(f->buffer + (offset - f->start), data, size_t(amount));
        f->length = int(std::max<sqlite3_int64>(f->length, offset + amount - f->start));
        return SQLITE_OK;
    }
    if (const int rc = Flush(f))
        return rc;
    if (amount >= capacity || !Buffer(f))
        return Failed(f, WritePieces(f, static_cast<const char*>(data), amount, offset));
    std::memcpy(f->buffer, data, size_t(amount));
    f->start = offset;
    f->length = amount;
    return SQLITE_OK;
}

// Whatever reads the file, asks its size, changes it otherwise or changes its locks comes after
// the gathered writes.
template <auto Method, typename... Args>
int Flushed(sqlite3_file* file, Args... args)
{
    File* f = FileOf(file);
    if (const int rc = Flush(f))
        return rc;
    return (Real(f)->*Method)(f->real, args...);
}

int GatherSync(sqlite3_file* file, int flags)
{
    File* f = FileOf(file);
    if (const int rc = Flush(f))
        return rc;
    // Nothing that failed is reported as on the disk.
    if (f->error != SQLITE_OK)
        return f->error;
    return Real(f)->xSync(f->real, flags);
}

int GatherUnlock(sqlite3_file* file, int level)
{
    // The lock goes whatever the flush met: a failed copy must not keep its file locked.
    File* f = FileOf(file);
    const int flushed = Flush(f);
    const int rc = Real(f)->xUnlock(f->real, level);
    return flushed != SQLITE_OK ? flushed : rc;
}

// Controls that neither read nor change the file's bytes pass without a flush; the size hint
// above all, which the engine sends before nearly every page it spills.
bool LeavesBytes(int op)
{
    switch (op) {
    case SQLITE_FCNTL_SIZE_HINT:
    case SQLITE_FCNTL_CHUNK_SIZE:
    case SQLITE_FCNTL_BUSYHANDLER:
    case SQLITE_FCNTL_PRAGMA:
    case SQLITE_FCNTL_PDB:
    case SQLITE_FCNTL_VFSNAME:
    case SQLITE_FCNTL_LOCKSTATE:
    case SQLITE_FCNTL_LAST_ERRNO:
    case SQLITE_FCNTL_PERSIST_WAL:
    case SQLITE_FCNTL_POWERSAFE_OVERWRITE:
    case SQLITE_FCNTL_MMAP_SIZE:
    case SQLITE_FCNTL_TEMPFILENAME:
    case SQLITE_FCNTL_HAS_MOVED:
    case SQLITE_FCNTL_DATA_VERSION:
    case SQLITE_FCNTL_RESERVE_BYTES:
        return true;
    default:
        return false;
    }
}

int GatherFileControl(sqlite3_file* file, int op, void* arg)
{
    File* f = FileOf(file);
    if (!LeavesBytes(op))
        if (const int rc = Flush(f))
            return rc;
    return Real(f)->xFileControl(f->real, op, arg);
}

int GatherShmUnmap(sqlite3_file* file, int deleteFlag)
{
    File* f = FileOf(file);
    const int flushed = Flush(f);
    const int rc = Real(f)->xShmUnmap(f->real, deleteFlag);
    return flushed != SQLITE_OK ? flushed : rc;
}

int GatherClose(sqlite3_file* file) { return Close(file, Flush(FileOf(file))); }

const sqlite3_io_methods kGatheringMethods = {2,
                                              GatherClose,
                                              Flushed<&sqlite3_io_methods::xRead>,
                                              GatherWrite,
                                              Flushed<&sqlite3_io_methods::xTruncate>,
                                              GatherSync,
                                              Flushed<&sqlite3_io_methods::xFileSize>,
                                              Flushed<&sqlite3_io_methods::xLock>,
                                              GatherUnlock,
                                              Flushed<&sqlite3_io_methods::xCheckReservedLock>,
                                              GatherFileControl,
                                              SectorSize,
                                              DeviceCharacteristics,
                                              ShmMap,
                                              Flushed<&sqlite3_io_methods::xShmLock>,
                                              ShmBarrier,
                                              GatherShmUnmap,
                                              nullptr,
                                              nullptr};

// ---- The layers' file system: the default one's, a main database layered

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    Layer* layer = LayerOf(vfs);
    if (!(flags & SQLITE_OPEN_MAIN_DB))
        return layer->under->xOpen(layer->under, name, file, flags, outFlags);
    File* f = FileOf(file);
    f->base.pMethods = nullptr;
    f->layer = layer;
    f->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kRealOffset);
    f->real->pMethods = nullptr;
    f->buffer = nullptr;
    f->start = 0;
    f->length = 0;
    f->error = SQLITE_OK;
    const int rc = layer->under->xOpen(layer->under, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        if (f->real->pMethods)
            f->real->pMethods->xClose(f->real);
        return rc;
    }
    f->base.pMethods = layer->kind == Kind::ReadAhead ? &kReadAheadMethods : &kGatheringMethods;
    return SQLITE_OK;
}

sqlite3_vfs* Under(sqlite3_vfs* vfs) { return LayerOf(vfs)->under; }
int Delete(sqlite3_vfs* vfs, const char* name, int syncDir) { return Under(vfs)->xDelete(Under(vfs), name, syncDir); }
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) { return Under(vfs)->xAccess(Under(vfs), name, flags, out); }
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    return Under(vfs)->xFullPathname(Under(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) { return Under(vfs)->xDlOpen(Under(vfs), name); }
void DlError(sqlite3_vfs* vfs, int size, char* out) { Under(vfs)->xDlError(Under(vfs), size, out); }
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) { return Under(vfs)->xDlSym(Under(vfs), handle, symbol); }
void DlClose(sqlite3_vfs* vfs, void* handle) { Under(vfs)->xDlClose(Under(vfs), handle); }
int Randomness(sqlite3_vfs* vfs, int size, char* out) { return Under(vfs)->xRandomness(Under(vfs), size, out); }
int Sleep(sqlite3_vfs* vfs, int micros) { return Under(vfs)->xSleep(Under(vfs), micros); }
int CurrentTime(sqlite3_vfs* vfs, double* out) { return Under(vfs)->xCurrentTime(Under(vfs), out); }
int GetLastError(sqlite3_vfs* vfs, int size, char* out) { return Under(vfs)->xGetLastError(Under(vfs), size, out); }
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out)
{
    sqlite3_vfs* under = Under(vfs);
    if (under->iVersion >= 2 && under->xCurrentTimeInt64)
        return under->xCurrentTimeInt64(under, out);
    double days = 0;
    const int rc = under->xCurrentTime(under, &days);
    *out = sqlite3_int64(days * 86400000.0);
    return rc;
}

void Register(Layer& layer, Kind kind, int bufferSize, const char* prefix)
{
    static std::atomic<int> serial{0};
    sqlite3_initialize();
    layer.under = sqlite3_vfs_find(nullptr);
    if (!layer.under)
        throw AppError(QStringLiteral("数据库备份失败：没有文件系统"));
    layer.kind = kind;
    layer.bufferSize = std::max(bufferSize, 512);
    layer.name = QByteArray(prefix) + QByteArray::number(++serial);
    sqlite3_vfs& v = layer.vfs;
    v.iVersion = 2;
    v.szOsFile = std::max(int(sizeof(File)), kRealOffset + layer.under->szOsFile);
    v.mxPathname = layer.under->mxPathname;
    v.zName = layer.name.constData();
    v.pAppData = &layer;
    v.xOpen = Open;
    v.xDelete = Delete;
    v.xAccess = Access;
    v.xFullPathname = FullPathname;
    v.xDlOpen = DlOpen;
    v.xDlError = DlError;
    v.xDlSym = DlSym;
    v.xDlClose = DlClose;
    v.xRandomness = Randomness;
    v.xSleep = Sleep;
    v.xCurrentTime = CurrentTime;
    v.xGetLastError = GetLastError;
    v.xCurrentTimeInt64 = CurrentTimeInt64;
    if (sqlite3_vfs_register(&v, 0) != SQLITE_OK)
        throw AppError(QStringLiteral("数据库备份失败：文件层不能登记"));
}

void Step(sqlite3* con, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(con, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString text = QString::fromUtf8(error ? error : sqlite3_errmsg(con));
        sqlite3_free(error);
        throw AppError(QStringLiteral("数据库备份失败：%1").arg(text));
    }
}

// Pages copied a step, a megabyte of 4 KB pages. The store runs in WAL mode, where the snapshot's
// read transaction holds no writer back whatever the slice; after each the copy's new pages are
// sent on to the disk.
constexpr int kSlicePages = 256;
// The copy's pages are written once: a small page cache saves allocating and filling one that is
// never read again. The source keeps the engine's default, since setting its size would first
// load its schema of hundreds of tables, which a backup never reads.
constexpr const char* kStreamCache = "PRAGMA cache_size=100;";

// The copy's file beside the engine's own handle: to send its pages to the disk while the next
// are copied, so that the one fsync at the end waits for the last slice only, and to finish it.
// It is closed after the engine's connection is (closing a file drops the process's locks on it).
class CopyFile {
public:
    explicit CopyFile(const QString& path) : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC))
    {
        if (m_fd < 0)
            throw AppError(QStringLiteral("数据库备份失败：不能写备份文件"));
    }
    ~CopyFile() { ::close(m_fd); }
    CopyFile(const CopyFile&) = delete;
    CopyFile& operator=(const CopyFile&) = delete;

    // Starts the writing of what is dirty, waiting for nothing.
    void StartWriting() const { ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

    // The copy carries the source's WAL mark, 2 in bytes 18 and 19 of the file's header. Alone it
    // is a rollback database (1 and 1), whole without a WAL beside it; marked here, the engine
    // need not load the schema to switch its mode. Then the file goes to the disk, before it
    // replaces anything.
    void Finish() const
    {
        constexpr off_t kVersions = 18;
        unsigned char versions[2] = {};
        if (::pread(m_fd, versions, 2, kVersions) != 2)
            throw AppError(QStringLiteral("数据库备份失败：不能读备份文件"));
        static const unsigned char kRollback[2] = {1, 1};
        if (versions[0] == 2 && versions[1] == 2 && ::pwrite(m_fd, kRollback, 2, kVersions) != 2)
            throw AppError(QStringLiteral("数据库备份失败：不能写备份文件"));
        if (::fsync(m_fd) != 0)
            throw AppError(QStringLiteral("数据库备份失败：备份文件不能写入磁盘"));
    }

private:
    int m_fd;
};

} // namespace

struct BackupFileLayers::Layers {
    Layer readAhead;
    Layer gathering;
    bool readAheadIn = false, gatheringIn = false;
};

BackupFileLayers::BackupFileLayers(BackupBuffers sizes) : d(std::make_unique<Layers>())
{
    try {
        Register(d->readAhead, Kind::ReadAhead, sizes.readAhead, "teqa-backup-read-");
        d->readAheadIn = true;
        Register(d->gathering, Kind::Gathering, sizes.gather, "teqa-backup-write-");
        d->gatheringIn = true;
    } catch (...) {
        if (d->readAheadIn)
            sqlite3_vfs_unregister(&d->readAhead.vfs);
        throw;
    }
}

BackupFileLayers::~BackupFileLayers()
{
    sqlite3_vfs_unregister(&d->gathering.vfs);
    sqlite3_vfs_unregister(&d->readAhead.vfs);
}

const char* BackupFileLayers::ReadAhead() const { return d->readAhead.name.constData(); }
const char* BackupFileLayers::Gathering() const { return d->gathering.name.constData(); }
int BackupFileLayers::WriteError() const { return d->gathering.writeError; }

void CopySqliteDatabase(const QString& source, const QString& target, BackupBuffers sizes)
{
    const BackupFileLayers layers(sizes);
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    std::unique_ptr<CopyFile> copy;
    const auto close = [&] {
        sqlite3_close(dst);
        sqlite3_close(src);
        dst = src = nullptr;
    };
    try {
        if (sqlite3_open_v2(QFile::encodeName(source).constData(), &src, SQLITE_OPEN_READWRITE, layers.ReadAhead()) != SQLITE_OK)
            throw AppError(QStringLiteral("数据库备份失败：不能打开数据库"));
        sqlite3_busy_timeout(src, 10000);
        // The snapshot: a read transaction begun by reading the header alone, not the schema.
        Step(src, "BEGIN; PRAGMA schema_version;");
        if (sqlite3_txn_state(src, "main") != SQLITE_TXN_READ)
            throw AppError(QStringLiteral("数据库备份失败：不能读数据库"));
        if (sqlite3_open_v2(QFile::encodeName(target).constData(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, layers.Gathering())
            != SQLITE_OK)
            throw AppError(QStringLiteral("数据库备份失败：不能写备份文件"));
        copy = std::make_unique<CopyFile>(target);
        // The copy is a new file: no journal and no syncs while it is written (a failed copy is
        // thrown away); it reaches the disk once, whole, below.
        Step(dst, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
        Step(dst, kStreamCache);
        sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
        if (!backup)
            throw AppError(QStringLiteral("数据库备份失败：%1").arg(QString::fromUtf8(sqlite3_errmsg(dst))));
        int rc = SQLITE_OK;
        while ((rc = sqlite3_backup_step(backup, kSlicePages)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (rc == SQLITE_OK)
                copy->StartWriting();
            else
                sqlite3_sleep(5);
        }
        const int finished = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE || finished != SQLITE_OK)
            throw AppError(QStringLiteral("数据库备份失败：%1").arg(QString::fromUtf8(sqlite3_errstr(rc == SQLITE_DONE ? finished : rc))));
        Step(src, "COMMIT;");
        close();
        if (const int failed = layers.WriteError())
            throw AppError(QStringLiteral("数据库备份失败：%1").arg(QString::fromUtf8(sqlite3_errstr(failed))));
        copy->Finish();
    } catch (...) {
        close();
        throw;
    }
}

} // namespace server::procs::admin
