#pragma once
// The online copy of a SQLite database the server's backup writes, and the two file layers its
// connections are opened through. The engine passes a database a page at a time, each page read
// from the source and written to the copy with a system call of its own; the layers sit over the
// engine's default file layer and turn those into reads and writes of 64 KB:
// - the source's: reads the file a chunk at a time and serves pages from the chunk; it forgets
//   the chunk whenever the connection's locks change, so pages read under one read transaction
//   are never served under another;
// - the copy's: gathers sequential writes into a buffer and writes it at once; it writes the
//   buffer out before anything that reads, measures, truncates, syncs, locks or closes the file,
//   and keeps the first write error it meets.
// Only files the engine opens as a main database are layered; journals, WAL and shared-memory
// files go straight to the default layer.
#include <QString>

#include <memory>

namespace server::procs::admin {

// Larger buffers measured no faster: the default layer takes at most 128 KB a call, so they pass
// in pieces all the same, and a buffer that outgrows the processor's cache costs more to fill.
struct BackupBuffers {
    int readAhead = 256 << 10; // bytes of the source held at once
    int gather = 256 << 10;    // bytes of the copy held at once
};

// Registers the two layers (under names of their own, never as the default) for as long as it
// lives. Connections opened through them must be closed before it goes.
class BackupFileLayers {
public:
    explicit BackupFileLayers(BackupBuffers sizes = {});
    ~BackupFileLayers();
    BackupFileLayers(const BackupFileLayers&) = delete;
    BackupFileLayers& operator=(const BackupFileLayers&) = delete;

    // The names to open a connection with (the zVfs of sqlite3_open_v2).
    const char* ReadAhead() const;
    const char* Gathering() const;
    // The first error a gathered write met (SQLITE_OK while none): the engine was told such a
    // write went well, and its failure may surface only where the engine ignores results, as in a
    // close, so the caller asks here once the copy's connection is closed.
    int WriteError() const;

private:
    struct Layers;
    std::unique_ptr<Layers> d;
};

// Copies the SQLite database `source` into the new file `target` with the engine's online backup,
// from one read snapshot of the source while writers go on; the copy has no journal while it is
// written, is a rollback database when done and is synced to the disk once, whole. Throws AppError when anything fails; `target` is
// then left for the caller to remove.
void CopySqliteDatabase(const QString& source, const QString& target, BackupBuffers sizes = {});

} // namespace server::procs::admin
