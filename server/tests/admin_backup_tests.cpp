// The server's backup: names kept inside the backup folder, a backup taken while another client
// writes, an earlier file left whole by a failed backup, and a server restored from a backup.
#include "server/tests/ServerConnection.h"
#include "server/tests/procs_fixture.h"

#include "protocol/Admin.h"
#include "protocol/Roll.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/admin/Admin.h"

#include "platform/dataset/ClientDataSet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace admin_backup_tests {

using namespace server;
using namespace server::test;
namespace bk = protocol::open_sys_backup;

const QString kProc = QLatin1String(bk::Proc.Name);

// Requests made through these helpers come from one account, and the expected folder is worked out
// from Db(), so the tests follow whichever database the fixture has open. Params() builds the
// list, Open() or Refusal() sends it, and the result is then checked on disk or in SYS_BACKUP.
class Backup : public ProcsTest {
protected:
    // [folder, path, user name, note] after the head.
    QVariantList Params(int op, const QString& folder, const QString& path, const QString& note = QString())
    {
        // The user name in the list is the account Admin() signs in as. Change the two together,
        // or the list and the session name different users.
        return Std(Admin(), op, {folder, path, QStringLiteral("jyjadmin"), note});
    }
    SessionContext Admin() { return Session(QStringLiteral("jyjadmin")); }
    QString Folder() { return procs::admin::BackupFolder(Db()); }
    QString IsExists(int op, const QString& folder, const QString& path)
    {
        // Both questions are answered in the same column of row 0, as the text "1" or "0"; `op`
        // decides whether the folder or the file is asked about.
        return Open(Admin(), kProc, Params(op, folder, path)).Value(0, QStringLiteral("IsExists")).toString();
    }
};

TEST_F(Backup, NamesOnlyFilesOfTheBackupFolder)
{
    EXPECT_EQ(IsExists(bk::FolderExists, Folder(), QString()), QStringLiteral("1"));
    EXPECT_EQ(IsExists(bk::FolderExists, Folder() + QStringLiteral("/"), QString()), QStringLiteral("1"));
    // Folder() + "/.." begins with the right folder but leads to its parent, so comparing only the
    // beginning of the path would let it through. The empty name must not fall back to the backup
    // folder either.
    for (const QString& other : {QStringLiteral("/tmp"), QStringLiteral("/"), Folder() + QStringLiteral("/.."), QString()})
        EXPECT_EQ(IsExists(bk::FolderExists, other, QString()), QStringLiteral("0")) << other.toStdString();
    // Each name breaks the rule in its own way: climbing to the parent, a subfolder, another
    // ending, a backslash as separator, an absolute path, nothing before the ending, and a drive
    // letter. The question whether a file exists and the backup itself must refuse them with the
    // same message.
    for (const char* name : {"../x.bak", "a/b.bak", "x.db", "..\\x.bak", "/etc/x.bak", ".bak", "c:x.bak"}) {
        EXPECT_TRUE(Refusal(Admin(), kProc, Params(bk::FileExists, Folder(), QString::fromUtf8(name))).contains(QStringLiteral("备份文件名不正确")))
            << name;
        EXPECT_TRUE(Refusal(Admin(), kProc, Params(bk::Backup, Folder(), QString::fromUtf8(name))).contains(QStringLiteral("备份文件名不正确")))
            << name;
    }
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
    // "../x.bak", joined to the folder unchecked, would have been written here.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Folder()).absolutePath() + QStringLiteral("/x.bak")));
    EXPECT_FALSE(Refusal(Session(QStringLiteral("xxadmin")), kProc, Std(Session(QStringLiteral("xxadmin")), bk::History, {QString(), QString(), QString(), QString()}))
                     .isEmpty());
}

// Each transaction adds one 'w' row and sets the counter to its own number, so in every committed
// state the two agree: after the 25th, the counter is 25 and there are 25 rows. A copy that mixed
// pages of two moments could hold a counter of 26 with 25 rows. This rests on no other row having
// EVENTSM 'w'.
TEST_F(Backup, ACopyTakenWhileAnotherClientWritesIsTheDatabaseAtOneMoment)
{
    // The other client writes a log entry and a counter in each transaction, all the time.
    Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES ('TEST_COUNTER', '0')"));
    // Shared between the two threads without a lock, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 1; !stop; ++i) {
            Transaction tx(Db());
            Db().Exec(QStringLiteral("INSERT INTO SYS_USER_LOG (EVENTSM, EVENT_TIME, COMPUTER) VALUES ('w', '2024-01-01', ?)"), {QString::number(i)});
            Db().Exec(QStringLiteral("UPDATE SYS_CONFIG SET CONFIG_VALUE = ? WHERE CONFIG_KEY = 'TEST_COUNTER'"), {QString::number(i)});
            tx.Commit();
            // Set only after the commit, so a value read by the main thread never runs ahead of
            // what the database holds.
            written = i;
        }
        // Called inside the thread, after its last transaction, because the main thread could only
        // release a connection of its own.
        Db().ReleaseThreadConnection();
    });
    // The backup starts only once the writer is well under way; otherwise it might finish before
    // the first commit and prove nothing.
    while (written < 20)
        std::this_thread::yield();
    const int before = written;
    const Answer history = Open(Admin(), kProc, Params(bk::Backup, Folder(), QStringLiteral("vidavad20240301.bak"), QStringLiteral("期中")));
    // Read before `stop` is set, so the difference from `before` comes from commits made around
    // the backup call and not from the writer's last round.
    const int after = written;
    stop = true;
    writer.join();
    EXPECT_GT(after, before) << "the writer went on during the backup";
    EXPECT_EQ(history.Value(0, QStringLiteral("BackPath")).toString(), QStringLiteral("vidavad20240301.bak"));
    EXPECT_EQ(history.Value(0, QStringLiteral("BZ")).toString(), QStringLiteral("期中"));

    const QString file = Folder() + QStringLiteral("/vidavad20240301.bak");
    QDir folder(Folder());
    // QDir::Hidden is needed because the temporary copies have names starting with a dot, which a
    // plain listing leaves out. The listing also has to come before the copy is opened, since an
    // open store can put a "-wal" file beside its database.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("vidavad20240301.bak")}) << "nothing temporary stays";
    auto copy = Store::Open(file, ServerSchema());
    const int counter = copy->Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = 'TEST_COUNTER'")).toInt();
    // The commits counted in `before` were finished when the backup was asked for, so a copy with
    // a lower counter would have lost them.
    EXPECT_GE(counter, before);
    EXPECT_EQ(copy->Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_LOG WHERE EVENTSM = 'w'")).toInt(), counter);
    // The writer never touches this table, so the live count can be compared even though the
    // database has moved on since the copy.
    EXPECT_EQ(copy->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")).toInt(), Count(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX")));
}

// The database and its backups hold every account's hash: no other local user reads them.
TEST_F(Backup, BackupsAndTheDatabaseAreReadableByTheServersUserOnly)
{
    // A file that can't be examined gives -1, which equals no permission value, so a missing file
    // fails the check.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // With this mask a file created with the usual 0666 ends up as 0644 and a folder as 0755. The
    // 0600 and 0700 expected below therefore can't come from the environment. The mask belongs to
    // the whole process, so the old one is put back at the end.
    const mode_t before = ::umask(022); // as a server is usually started
    Open(Admin(), kProc, Params(bk::Backup, Folder(), QStringLiteral("vidavad20240301.bak")));
    EXPECT_EQ(mode(Folder() + QStringLiteral("/vidavad20240301.bak")), 0600);
    EXPECT_EQ(mode(Folder()), 0700);
    EXPECT_EQ(mode(Db().Description()), 0600);
    if (QFileInfo::exists(Db().Description() + QStringLiteral("-wal"))) {
        EXPECT_EQ(mode(Db().Description() + QStringLiteral("-wal")), 0600);
    }

    // A new database is made so before anything is written to it.
    const QString fresh = QFileInfo(Db().Description()).absolutePath() + QStringLiteral("/fresh.db");
    {
        // The store must still be open when its "-wal" is examined: SQLite normally removes that
        // file when the last connection closes. The CREATE TABLE makes sure something has been
        // written to it.
        auto store = Store::Open(fresh, ServerSchema());
        store->Exec(QStringLiteral("CREATE TABLE T (A INTEGER)"));
        EXPECT_EQ(mode(fresh), 0600);
        EXPECT_EQ(mode(fresh + QStringLiteral("-wal")), 0600);
    }
    ::umask(before);
}

TEST_F(Backup, AFailedBackupLeavesTheEarlierFileAndTheHistoryAsTheyWere)
{
    const QString file = Folder() + QStringLiteral("/vidavad20240301.bak");
    Open(Admin(), kProc, Params(bk::Backup, Folder(), QStringLiteral("vidavad20240301.bak")));
    EXPECT_EQ(IsExists(bk::FileExists, Folder(), QStringLiteral("vidavad20240301.bak")), QStringLiteral("1"));
    const QByteArray earlier = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const int rows = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_BACKUP"));
    // The new copy is whole when it fails (a full disk at its last page, say).
    QString temporary;
    // The hook is handed the path of the temporary copy and keeps it, so the test can look for
    // that very file afterwards. Its exception then ends the backup as an error of the server's
    // own would.
    procs::admin::SetBackupFailpoint([&](const QString& t) {
        temporary = t;
        throw AppError(QStringLiteral("磁盘已满"));
    });
    EXPECT_FALSE(Refusal(Admin(), kProc, Params(bk::Backup, Folder(), QStringLiteral("vidavad20240301.bak"))).isEmpty());
    // The hook holds references to this test's locals and would also fail later backups, so it is
    // taken out before anything else is checked.
    procs::admin::SetBackupFailpoint(nullptr);
    // Shows that the hook was reached; a request refused earlier, for some other reason, would
    // leave the name empty.
    EXPECT_FALSE(temporary.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temporary));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == earlier);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_BACKUP")), rows);
}

// The default file layer of the engine, but a disk that takes a backup file's bytes only up to a
// budget: a write past it fails with the code given, as a full disk or a failing one answers.
class FailingDisk {
public:
    // Copies the default VFS, replaces only its open method and registers the copy as the default,
    // so connections opened without naming a VFS go through it. Budget, code and failure count are
    // static and are reset here, so only one FailingDisk may exist at a time.
    FailingDisk(sqlite3_int64 budget, int code)
    {
        s_budget = budget;
        s_code = code;
        s_failures = 0;
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        // SQLite looks up a VFS by name, so the copy needs one of its own to stand beside the
        // original.
        m_vfs.zName = "failing-disk";
        m_vfs.pAppData = m_real;
        m_vfs.xOpen = OpenFile;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~FailingDisk()
    {
        // The real VFS becomes the default again first; unregistering a default leaves SQLite to
        // choose another arbitrarily. The registered structure is a member of this object, so
        // connections opened through it must be closed before the object goes.
        sqlite3_vfs_register(m_real, 1);
        sqlite3_vfs_unregister(&m_vfs);
    }
    static int Failures() { return s_failures; }

private:
    static int OpenFile(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        auto* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
        // Called with `real` and not `vfs`: the copy's pAppData now points to the original, while
        // the original's own pAppData is untouched and may be needed by its open method.
        const int rc = real->xOpen(real, name, file, flags, outFlags);
        // Only the backup's temporary copies get the failing write; the server's database and its
        // WAL are written as usual. SQLite passes a null name for some temporary files, hence the
        // test before the conversion.
        if (rc == SQLITE_OK && name && QString::fromUtf8(name).contains(QLatin1String("/.backup-"))) {
            s_methods = file->pMethods;
            // The method table SQLite supplies is shared and constant, so a copy is altered and
            // this one file is pointed to it.
            s_failing = *file->pMethods;
            s_failing.xWrite = Write;
            file->pMethods = &s_failing;
        }
        return rc;
    }
    static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
    {
        // A write ending exactly at the budget passes. With 4096-byte pages and a budget of size -
        // 4096, the last page but one ends at the budget and is written, while the last ends at
        // `size` and fails. A budget of 0 refuses the first write.
        if (offset + amount > s_budget) {
            ++s_failures;
            return s_code;
        }
        return s_methods->xWrite(file, data, amount, offset);
    }
    static inline sqlite3_int64 s_budget = 0;
    static inline int s_code = SQLITE_OK;
    static inline int s_failures = 0;
    static inline const sqlite3_io_methods* s_methods = nullptr;
    static inline sqlite3_io_methods s_failing{};
    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
};

TEST_F(Backup, AFullOrFailingDiskFailsTheBackupAndKeepsTheEarlierFile)
{
    const QString name = QStringLiteral("vidavad20240301.bak");
    const QString file = Folder() + QLatin1Char('/') + name;
    Open(Admin(), kProc, Params(bk::Backup, Folder(), name));
    const auto bytes = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray earlier = bytes();
    const int rows = Count(QStringLiteral("SELECT COUNT(*) FROM SYS_BACKUP"));
    // Measured from the live database so that the budgets below fall inside the copy however large
    // the demo data is. The cast makes the product 64 bits wide.
    const sqlite3_int64 size = Count(QStringLiteral("PRAGMA page_count")) * sqlite3_int64(Count(QStringLiteral("PRAGMA page_size")));
    const struct {
        const char* what;
        sqlite3_int64 budget;
        int code;
    } cases[] = {
        {"full at the first write", 0, SQLITE_FULL},
        {"failing halfway", size / 2, SQLITE_IOERR_WRITE},
        {"full at the last page", size - 4096, SQLITE_FULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Lives only for this block, so the checks after it and the next case run with the
            // real VFS as the default again.
            const FailingDisk disk(c.budget, c.code);
            EXPECT_TRUE(Refusal(Admin(), kProc, Params(bk::Backup, Folder(), name)).contains(QStringLiteral("数据库备份失败")));
            // Without this, a refusal that never reached the disk would pass as well.
            EXPECT_GT(FailingDisk::Failures(), 0);
        }
        EXPECT_TRUE(bytes() == earlier);
        EXPECT_EQ(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList{name}) << "nothing temporary stays";
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_BACKUP")), rows);
    }
    // The disk mended, the next backup goes through.
    Open(Admin(), kProc, Params(bk::Backup, Folder(), name));
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM SYS_BACKUP")), rows + 1);
    // The file has to be replaced by the new copy; an added history row alone wouldn't show that.
    EXPECT_FALSE(bytes() == earlier);
}

TEST_F(Backup, ARestoredServerSignsInAndListsTheSameStudents)
{
    const SessionContext school = Session(QStringLiteral("xxadmin"));
    namespace xj = protocol::open_xs_jbxx_xjfh;
    const QString xxdm = school.XXDM;
    // One list serves both servers, so a difference in the answers can only come from the data or
    // the server, not from the question.
    const QVariantList list{xj::ClassStudents, school.UserKind, school.UserId, school.SXM, QString(), xxdm, QString(),
                            QStringLiteral("20241101"), QStringLiteral("2024/2025"), QStringLiteral("上"), QString()};
    const Answer source = Open(school, QLatin1String(xj::Proc.Name), list);
    // Two empty lists would compare equal below, so there must be students to compare.
    ASSERT_GT(source.Count(), 0);
    Open(Admin(), kProc, Params(bk::Backup, Folder(), QStringLiteral("restore.bak")));

    // The operator's restore: the backup file becomes the database of a server.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("county")));
    ASSERT_TRUE(QFile::copy(Folder() + QStringLiteral("/restore.bak"), dir.filePath(QStringLiteral("county/county.db"))));
    ServerRuntime restored(demoCountyOptions(dir.filePath(QStringLiteral("county")), QLatin1String(demo::kCounty), QStringLiteral("127.0.0.1"), 0,
                                             testdata::DemoPassword()));
    restored.start();
    servertest::Connection c(restored);
    c.SignIn("xxadmin");
    remoting::ValueList params;
    // The remote call takes its own value type: integers are sent as 32-bit numbers and everything
    // else as text, so an empty QString goes as empty text.
    for (const QVariant& v : list)
        params.append(v.typeId() == QMetaType::Int ? remoting::Value(qint32(v.toInt())) : remoting::Value(v.toString()));
    TClientDataSet ds;
    ds.SetData(remoting::DBService(*c.channel).OpenMidasProc(QLatin1String(xj::Proc.Name), remoting::Value(params)));
    QStringList there, here;
    for (ds.First(); !ds.Eof(); ds.Next())
        there.append(ds.FieldByName(QStringLiteral("XH"))->AsString());
    for (int i = 0; i < source.Count(); ++i)
        here.append(source.Value(i, QStringLiteral("XH")).toString());
    // Compares the student numbers one by one in the order received, so a different sorting fails
    // as well as a missing student.
    EXPECT_EQ(there, here);
    restored.stop();
}

} // namespace admin_backup_tests
