// The server's backup (900, "open_sys_backup"): copies of the database in the server's own backup
// folder, the history of them, the disks' use and the shrink. A request names a file of that
// folder only; a backup is written under a temporary name and renamed over its target when
// complete, so a failed one leaves an earlier file as it was. SQLite is copied with the engine's
// online backup in slices from one read snapshot (writers go on meanwhile), PostgreSQL with
// pg_dump's custom format from the server's own connection settings. docs/backup.md says how a
// backup is restored.
#include "server/procedures/admin/Admin.h"
#include "server/procedures/admin/BackupFileLayers.h"

#include "protocol/Admin.h"
#include "protocol/UserKind.h"
#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/Packet.h"
#include "server/core/Store.h"
#include "server/core/PrivateFile.h"
#include "server/rights/WriteHold.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QUuid>

#include <sys/statvfs.h>

#include <cmath>
#include <cstdio>
#include <mutex>

namespace server::procs {

namespace admin {

namespace {

namespace bk = protocol::open_sys_backup;

constexpr int kRolloverNode = 86;
constexpr int kBackupNode = 900;
constexpr const char* kHistory = "SYS_BACKUP";
constexpr int kNoteSize = 200;
std::mutex g_foldersMutex;
QHash<const Store*, QString> g_folders;

std::mutex g_backupMutex; // one backup at a time

std::function<void(const QString&)>& Failpoint()
{
    static std::function<void(const QString&)> failpoint;
    return failpoint;
}

QString Folder(Store& db)
{
    {
        const std::lock_guard lock(g_foldersMutex);
        const QString set = g_folders.value(&db);
        if (!set.isEmpty())
            return set;
    }
    if (db.Engine() == DbEngine::SQLite)
        return QFileInfo(db.Description()).absolutePath() + QStringLiteral("/backup");
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backup");
}

QString EnsuredFolder(Store& db)
{
    const QString folder = QDir::cleanPath(Folder(db));
    if (!QDir().mkpath(folder))
        throw AppError(QStringLiteral("服务器上的备份文件夹不能建立"));
    // The backups are the whole database: the folder is the server's user's alone.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

// A file of the backup folder: a plain name ending ".bak", nothing that climbs or names a folder.
QString RequireFileName(const QString& sent)
{
    const QString name = sent.trimmed();
    bool plain = !name.isEmpty() && name.size() <= 200 && name.endsWith(QLatin1String(".bak"), Qt::CaseInsensitive)
                 && !name.contains(QLatin1String("..")) && !name.startsWith(QLatin1Char('.'));
    for (const QChar ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') || ch.unicode() < 0x20)
            plain = false;
    if (!plain)
        throw AppError(QStringLiteral("备份文件名不正确：%1（只能是备份文件夹中以.bak结尾的文件名）").arg(Shown(sent)));
    return name;
}

QByteArray IsExists(bool exists)
{
    TPacketWriter writer({Field(QStringLiteral("IsExists"), ColumnType::Text, 1)});
    writer.AddRow({exists ? QStringLiteral("1") : QStringLiteral("0")});
    return writer.Packet();
}

QByteArray History(Store& db)
{
    return db.QueryPacket(QStringLiteral("SELECT ID, BackDate, LRR, BackPath, BZ FROM %1 ORDER BY ID DESC").arg(QLatin1String(kHistory)));
}

// ---- Disks

QVariant Megabytes(qint64 bytes)
{
    return std::round(double(bytes) / 1048576.0 * 100.0) / 100.0;
}

QByteArray Disks(Store& db)
{
    TPacketWriter writer({Field(QStringLiteral("位置"), ColumnType::Text, 20), Field(QStringLiteral("路径"), ColumnType::Text, 200),
                          Field(QStringLiteral("总容量(MB)"), ColumnType::Float), Field(QStringLiteral("可用空间(MB)"), ColumnType::Float),
                          Field(QStringLiteral("数据库大小(MB)"), ColumnType::Float)});
    const auto add = [&](const QString& what, const QString& folder, qint64 size) {
        struct statvfs fs {};
        const bool ok = statvfs(QFile::encodeName(folder).constData(), &fs) == 0;
        writer.AddRow({what, folder, ok ? Megabytes(qint64(fs.f_blocks) * qint64(fs.f_frsize)) : QVariant(),
                       ok ? Megabytes(qint64(fs.f_bavail) * qint64(fs.f_frsize)) : QVariant(), size < 0 ? QVariant() : Megabytes(size)});
    };
    add(QStringLiteral("备份文件夹"), EnsuredFolder(db), -1);
    if (db.Engine() == DbEngine::SQLite) {
        const QFileInfo file(db.Description());
        const qint64 wal = QFileInfo(file.filePath() + QStringLiteral("-wal")).size();
        add(QStringLiteral("数据库"), file.absolutePath(), file.size() + wal);
    } else {
        const qint64 size = db.Scalar(QStringLiteral("SELECT pg_database_size(current_database())")).toLongLong();
        add(QStringLiteral("数据库"), Folder(db), size);
    }
    return writer.Packet();
}

// ---- Backup

void BackUpPostgres(Store& db, const QString& target)
{
    const QSqlDatabase con = db.Connection();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, never the command line others can read.
    env.insert(QStringLiteral("PGPASSWORD"), con.password());
    QStringList args{QStringLiteral("-Fc"), QStringLiteral("-f"), target, QStringLiteral("-d"), con.databaseName()};
    if (!con.hostName().isEmpty())
        args << QStringLiteral("-h") << con.hostName();
    if (con.port() > 0)
        args << QStringLiteral("-p") << QString::number(con.port());
    if (!con.userName().isEmpty())
        args << QStringLiteral("-U") << con.userName();
    QProcess dump;
    dump.setProcessEnvironment(env);
    dump.start(QStringLiteral("pg_dump"), args);
    if (!dump.waitForFinished(-1) || dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        throw AppError(QStringLiteral("数据库备份失败：pg_dump %1").arg(QString::fromLocal8Bit(dump.readAllStandardError()).left(200)));
}

void BackUp(Store& db, const QString& target)
{
    const std::lock_guard lock(g_backupMutex);
    const QString temporary = QFileInfo(target).absolutePath() + QStringLiteral("/.backup-") +
                              QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    try {
        if (!KeepFilePrivate(temporary))
            throw AppError(QStringLiteral("数据库备份失败：备份文件不能建立"));
        if (db.Engine() == DbEngine::SQLite)
            CopySqliteDatabase(db.Description(), temporary);
        else
            BackUpPostgres(db, temporary);
        // Whatever the writer did to the file, it leaves readable by the server's user only.
        if (!KeepFilePrivate(temporary))
            throw AppError(QStringLiteral("数据库备份失败：备份文件不能建立"));
        if (Failpoint())
            Failpoint()(temporary);
        // Replaces an earlier file of the name only now that the new one is whole.
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
            throw AppError(QStringLiteral("数据库备份失败：备份文件不能改名"));
    } catch (...) {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
        throw;
    }
}

ProcResult Backup(const ProcCall& call)
{
    // The whole database leaves in a backup: the county's administrator takes it.
    if (!protocol::IsBureauAdmin(call.Session.UserKind))
        throw AppError(QStringLiteral("只有教育局管理员可以备份数据库"));
    Store& db = call.Db;
    switch (call.OpCode) {
    case bk::History:
        return ProcResult::FromPacket(History(db));
    case bk::Disks:
        return ProcResult::FromPacket(Disks(db));
    case bk::Shrink:
        if (db.Engine() == DbEngine::SQLite)
            db.Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.Exec(QStringLiteral("VACUUM"));
        return ProcResult::FromPacket(IsExists(true));
    case bk::FolderExists: {
        const QString sent = call.Text("folder").trimmed();
        return ProcResult::FromPacket(IsExists(!sent.isEmpty() && QDir::cleanPath(sent) == EnsuredFolder(db)));
    }
    case bk::FileExists:
        return ProcResult::FromPacket(IsExists(QFileInfo::exists(EnsuredFolder(db) + QLatin1Char('/') + RequireFileName(call.Text("path")))));
    case bk::Backup:
        break;
    default:
        UnknownOperation(call);
    }
    const QString name = RequireFileName(call.Text("path"));
    // Refused before the dump is made, so a refusal leaves no file behind.
    const QString note = call.TextWithin("note", kNoteSize);
    BackUp(db, EnsuredFolder(db) + QLatin1Char('/') + name);
    Transaction tx(db);
    db.Exec(QStringLiteral("INSERT INTO %1 (BackDate, LRR, BackPath, BZ) VALUES (?, ?, ?, ?)").arg(QLatin1String(kHistory)),
            {db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime()), call.Session.FullName.left(12), name,
             note});
    tx.Commit();
    return ProcResult::FromPacket(History(db));
}

} // namespace

void SetBackupFolder(const Store& db, const QString& folder)
{
    const std::lock_guard lock(g_foldersMutex);
    if (folder.isEmpty())
        g_folders.remove(&db);
    else
        g_folders.insert(&db, folder);
}

void SetBackupFailpoint(std::function<void(const QString& temporary)> failpoint)
{
    Failpoint() = std::move(failpoint);
}

QString BackupFolder(Store& db)
{
    return QDir::cleanPath(Folder(db));
}

void WriteDemoBackupFile(Store& db)
{
    if (!db.GetSchema().Table(QLatin1String(kHistory)))
        return;
    const QString name = TextOf(db.Scalar(QStringLiteral("SELECT BackPath FROM %1 ORDER BY ID DESC LIMIT 1").arg(QLatin1String(kHistory))));
    if (name.isEmpty())
        return;
    const QString target = EnsuredFolder(db) + QLatin1Char('/') + RequireFileName(name);
    if (!QFileInfo::exists(target))
        BackUp(db, target);
}

void AddBackupTables(Schema& schema)
{
    schema.AddTable(QLatin1String(kHistory))
        .Identity(QStringLiteral("ID"))
        .DateTime(QStringLiteral("BackDate"), NotNull)
        .Text(QStringLiteral("LRR"), 12)
        .Text(QStringLiteral("BackPath"), 1000)
        .Text(QStringLiteral("BZ"), kNoteSize);
}

void AddBackupProcedures(ProcedureRegistry& registry)
{
    // The shrink and the backup run outside a transaction: VACUUM cannot run inside one, and a
    // backup holds no lock its writers wait for; the history row is written when the file is.
    registry.Add(Procedure(bk::Proc, rights::Nodes({kRolloverNode, kBackupNode}))
                     .Open({bk::History, bk::Disks, bk::Shrink, bk::FolderExists, bk::FileExists, bk::Backup}, Backup));
    rights::ExemptFromWriteHold(QLatin1String(bk::Proc.Name));
}

void SeedBackupDemo(Store& db)
{
    // Three earlier backups of the bureau's administrator; the newest one's file is in the folder.
    const QDate today = QDate::currentDate();
    const char* const notes[] = {"学期初备份", "学期中备份", "学期升级前备份"};
    for (int i = 0; i < 3; ++i) {
        const QDate day = today.addDays(-30 * (3 - i));
        db.Exec(QStringLiteral("INSERT INTO %1 (BackDate, LRR, BackPath, BZ) VALUES (?, ?, ?, ?)").arg(QLatin1String(kHistory)),
                {db.ToDb(ColumnType::DateTime, day.startOfDay().addSecs(17 * 3600)), QStringLiteral("示范县教育局"),
                 QStringLiteral("vidavad%1.bak").arg(day.toString(QStringLiteral("yyyyMMdd"))), QString::fromUtf8(notes[i])});
    }
}

} // namespace admin

} // namespace server::procs
