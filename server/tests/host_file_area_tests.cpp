// The file area's confinement and upload protocol, and the failed-login throttle.
#include "server/host/FileArea.h"
#include "server/host/LoginThrottle.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Its own namespace: the test files of a binary are compiled together.
namespace host_file_area_tests {

using namespace server;

namespace {

// Drives FileArea on a temporary directory and LoginThrottle on a clock moved by hand. An upload
// is a run of numbered chunks from one caller for one folder and name; an empty chunk commits it,
// and from then on downloadChunk, and so fetch and visible, can find the file. The callers below
// differ in session key, rights, user and school, so that sending one request as several of them
// shows which property decides. Random content makes a lost or misplaced chunk show up in a
// comparison.
QByteArray randomBytes(qsizetype n)
{
    // The bytes need no first fill because the loop below overwrites each of them.
    QByteArray b(n, Qt::Uninitialized);
    for (char& c : b)
        c = static_cast<char>(QRandomGenerator::global()->generate());
    return b;
}

// Two announcement editors of one school, the county administrator, and the editor and the
// administrator of another school.
const FileCaller kUser{QStringLiteral("session-a"), false, true, QStringLiteral("U-A"), QStringLiteral("S1")};
// Shares the school with kUser but not the key or the user id, which separates the checks on
// session and publisher from those on the school.
const FileCaller kOtherUser{QStringLiteral("session-b"), false, true, QStringLiteral("U-B"), QStringLiteral("S1")};
// The one caller whose first flag is true. The tests let it write to the shared folders and delete
// a news file without a recorded publisher.
const FileCaller kAdmin{QStringLiteral("session-admin"), true, true, QStringLiteral("U-ADMIN"), QStringLiteral("B"), true};
const FileCaller kOtherSchool{QStringLiteral("session-c"), false, true, QStringLiteral("U-C"), QStringLiteral("S2")};
// The trailing true marks an administrator; the callers without it leave that field at its
// default.
const FileCaller kOtherSchoolAdmin{QStringLiteral("session-d"), false, true, QStringLiteral("U-D"), QStringLiteral("S2"), true};
const FileCaller kSchoolAdmin{QStringLiteral("session-e"), false, true, QStringLiteral("U-E"), QStringLiteral("S1"), true};
// The second flag is the right to publish, and this caller alone lacks it.
const FileCaller kReader{QStringLiteral("session-f"), false, false, QStringLiteral("U-F"), QStringLiteral("S1")};

// GoogleTest builds a new fixture for each test, so no test sees the files or pending uploads of
// another.
struct FileAreaTest : ::testing::Test {
    // Must stay ahead of area: members are built in the order of declaration, and the path of area
    // comes from dir. On the way out, area is destroyed before the directory is removed.
    QTemporaryDir dir;
    // The root is a subfolder, which leaves room beside it, still within the temporary directory,
    // for a file that must stay out of reach and for a second area.
    FileArea area{dir.path() + QStringLiteral("/files")};

    // The whole file as a client downloads it; empty and code != 0 when it is not there.
    QByteArray fetch(const QString& subDir, const QString& name, qint32* code = nullptr)
    {
        QByteArray all;
        qint64 size = 0;
        // Chunk numbers start at 1. The loop has no count of its own and ends at the first error
        // or empty chunk, so a file of two full chunks takes three calls.
        for (qint64 n = 1;; ++n) {
            QByteArray chunk;
            const qint32 r = area.downloadChunk(subDir, name, n, size, chunk);
            // The first answer tells whether the file is there. A later error is caught by the
            // size check below.
            if (code && n == 1)
                *code = r;
            if (r != FileOk || chunk.isEmpty())
                break;
            all.append(chunk);
        }
        // A download that breaks off midway fails here, because the bytes gathered fall short of
        // the announced size. A caller who asks for the code may also get a file that is not
        // there.
        EXPECT_TRUE(all.size() == size || (code && *code != FileOk));
        return all;
    }
    bool visible(const QString& subDir, const QString& name)
    {
        // Judges by the code and not by the content, so an empty file counts as visible.
        qint32 code = -1;
        fetch(subDir, name, &code);
        return code == FileOk;
    }
    QStringList stagingFiles() const
    {
        // QDir gives an empty list for a missing folder too, so the tests need not care whether
        // the staging folder has been created.
        return QDir(dir.path() + QStringLiteral("/files/.uploads")).entryList(QDir::Files);
    }
};

TEST_F(FileAreaTest, FoldersAreAllowListedAndNamesArePlain)
{
    // resolveFolder returns the folder in its listed spelling, or an empty string as a refusal.
    // Case, backslashes and a trailing separator are evened out: "report/XS/" becomes "Report/xs".
    // A ".." is refused and not resolved, so "Report\fr3\.." fails although it would end in the
    // allowed Report.
    const std::pair<const char*, const char*> folders[] = {
        {"Docs", "Docs"},       {"docs\\", "Docs"},         {"News\\", "News"},
        {"Report\\fr3", "Report/fr3"}, {"report/XS/", "Report/xs"}, {"Report", "Report"},
        {"..\\x", ""},          {"", ""},                   {"Docs\\..\\..", ""},
        {"/etc", ""},           {"News\\sub", ""},          {".uploads", ""},
        {"Report\\fr3\\..", ""},
    };
    for (const auto& [given, expected] : folders)
        EXPECT_EQ(area.resolveFolder(QString::fromUtf8(given)), QString::fromUtf8(expected)) << given;

    // Two dots in a row are refused even inside a name, as in "x..y". Separators of both kinds, a
    // colon, a line break, an empty name and one of 256 characters fail as well, while Chinese
    // names pass.
    const std::pair<QString, bool> names[] = {
        {QStringLiteral("a.doc"), true},   {QStringLiteral("公告附件.doc"), true},
        {QStringLiteral(".."), false},     {QStringLiteral("x..y"), false},
        {QStringLiteral("a/b"), false},    {QStringLiteral("a\\b"), false},
        {QString(), false},                {QStringLiteral("c:x"), false},
        {QStringLiteral("a\nb"), false},   {QString(256, QLatin1Char('a')), false},
    };
    for (const auto& [name, ok] : names)
        EXPECT_EQ(FileArea::isValidName(name), ok) << name.toStdString();
}

TEST_F(FileAreaTest, UploadBecomesVisibleOnlyWhenTheEmptyFinalChunkCommits)
{
    // Exactly two full chunks: the data ends on a chunk boundary, so nothing but the empty chunk
    // can tell the server that the file is complete.
    const QByteArray data = randomBytes(2 * kFileChunkSize);
    EXPECT_EQ(area.uploadChunk(kUser, QStringLiteral("News\\"), QStringLiteral("a.bin"), 1, false,
                               data.left(kFileChunkSize)), FileOk);
    EXPECT_EQ(area.uploadChunk(kUser, QStringLiteral("News\\"), QStringLiteral("a.bin"), 2, false,
                               data.mid(kFileChunkSize)), FileOk);
    // All the data has arrived by now, yet the file must stay hidden until the commit.
    EXPECT_FALSE(visible(QStringLiteral("News"), QStringLiteral("a.bin")));
    EXPECT_EQ(area.uploadChunk(kUser, QStringLiteral("News\\"), QStringLiteral("a.bin"), 3, false, {}), FileOk);

    // Chunks 1 and 2 carry the file, chunk 3 is empty; the size comes with every chunk.
    qint64 size = 0;
    QByteArray chunk;
    for (qint64 n : {1, 2, 3}) {
        ASSERT_EQ(area.downloadChunk(QStringLiteral("News"), QStringLiteral("a.bin"), n, size, chunk), FileOk);
        EXPECT_EQ(size, data.size());
        // For n = 3, mid starts at the very end of the data and gives an empty array, which is
        // what the download must answer with FileOk.
        EXPECT_EQ(chunk, data.mid((n - 1) * kFileChunkSize, kFileChunkSize)) << n;
    }
    // The commit must leave nothing behind, neither a staging file nor an entry among the pending
    // uploads.
    EXPECT_TRUE(stagingFiles().isEmpty());
    EXPECT_EQ(area.pendingUploads(), 0);

    // An empty file: its empty chunk 1 publishes it at once.
    EXPECT_EQ(area.uploadChunk(kUser, QStringLiteral("News"), QStringLiteral("empty.txt"), 1, false, {}), FileOk);
    EXPECT_TRUE(visible(QStringLiteral("News"), QStringLiteral("empty.txt")));
}

TEST_F(FileAreaTest, IncompleteOrDisorderedUploadsNeverBecomeVisible)
{
    // Exactly one chunk, the largest size that is accepted in one call.
    const QByteArray full = randomBytes(kFileChunkSize);
    const QString news = QStringLiteral("News");
    // Stopped after two chunks: nothing shows, and the idle upload is cleared away.
    FileArea quick(dir.path() + QStringLiteral("/quick"), std::chrono::seconds(0));
    EXPECT_EQ(quick.uploadChunk(kUser, news, QStringLiteral("t.bin"), 1, false, full), FileOk);
    EXPECT_EQ(quick.uploadChunk(kUser, news, QStringLiteral("t.bin"), 2, false, full), FileOk);
    // With an idle limit of zero seconds the upload counts as idle at once. The result counts
    // uploads and not chunks, hence 1.
    EXPECT_EQ(quick.purgeIdleUploads(), 1);
    // The upload is forgotten, so an empty chunk with the right next number has nothing to commit.
    EXPECT_EQ(quick.uploadChunk(kUser, news, QStringLiteral("t.bin"), 3, false, {}), FileWriteFailed);
    qint64 size = 0;
    QByteArray chunk;
    EXPECT_EQ(quick.downloadChunk(news, QStringLiteral("t.bin"), 1, size, chunk), FileNotFound);
    EXPECT_TRUE(QDir(dir.path() + QStringLiteral("/quick/.uploads")).entryList(QDir::Files).isEmpty());

    // A chunk missing, a short chunk followed by another, a chunk beyond the chunk size, a commit
    // from another session: each drops or refuses the upload.
    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("gap.bin"), 1, false, full), FileOk);
    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("gap.bin"), 3, false, full), FileWriteFailed);
    // The gap ended the upload, so even an empty chunk can no longer publish the part that came
    // before it.
    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("gap.bin"), 4, false, {}), FileWriteFailed);

    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("short.bin"), 1, false, full.left(10)), FileOk);
    // Only the last chunk with data may be short. Downloads find chunk n at (n - 1) chunk sizes,
    // so data after a chunk of 10 bytes would not line up.
    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("short.bin"), 2, false, full), FileWriteFailed);

    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("big.bin"), 1, false, full + "x"), FileWriteFailed);

    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("mine.bin"), 1, false, full), FileOk);
    // Uploads belong to the session key: the other session has none under this name, although user
    // and school may both publish here.
    EXPECT_EQ(area.uploadChunk(kOtherUser, news, QStringLiteral("mine.bin"), 2, false, {}), FileWriteFailed);
    // Ends whatever the session still had open, so the owner's own commit on the next line fails
    // too.
    area.dropUploads(kUser.key);  // logout
    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("mine.bin"), 2, false, {}), FileWriteFailed);

    for (const char* name : {"gap.bin", "short.bin", "big.bin", "mine.bin"})
        EXPECT_FALSE(visible(news, QLatin1String(name))) << name;
    // A refused upload must also take its staging file with it; otherwise broken uploads would
    // pile up on the disk.
    EXPECT_TRUE(stagingFiles().isEmpty());
}

TEST_F(FileAreaTest, OverwriteOnlyWhenAllowedAndAtomically)
{
    const QString news = QStringLiteral("News");
    const QString name = QStringLiteral("n.doc");
    ASSERT_EQ(area.uploadChunk(kUser, news, name, 1, false, "old"), FileOk);
    ASSERT_EQ(area.uploadChunk(kUser, news, name, 2, false, {}), FileOk);

    // Refused at chunk 1 already, so a client learns of the existing file before it sends the
    // rest.
    EXPECT_EQ(area.uploadChunk(kUser, news, name, 1, false, "new"), FileExists);

    // With override the old file stays whole until the new one is complete.
    EXPECT_EQ(area.uploadChunk(kUser, news, name, 1, true, "new"), FileOk);
    // Read between the first chunk and the commit: the new content is still in staging and the old
    // file answers downloads.
    EXPECT_EQ(fetch(news, name), QByteArray("old"));
    EXPECT_EQ(area.uploadChunk(kUser, news, name, 2, true, {}), FileOk);
    EXPECT_EQ(fetch(news, name), QByteArray("new"));

    // Without override, a file that appeared while the upload ran is not replaced.
    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("race.doc"), 1, false, "first"), FileOk);
    // Both sessions hold an upload of the same name at once, which works because neither file
    // exists yet. This one commits first.
    ASSERT_EQ(area.uploadChunk(kOtherUser, news, QStringLiteral("race.doc"), 1, false, "second"), FileOk);
    ASSERT_EQ(area.uploadChunk(kOtherUser, news, QStringLiteral("race.doc"), 2, false, {}), FileOk);
    // The check at chunk 1 passed long before, so the commit has to look again for an existing
    // file; without that, the first session would overwrite the second one's file.
    EXPECT_EQ(area.uploadChunk(kUser, news, QStringLiteral("race.doc"), 2, false, {}), FileExists);
    EXPECT_EQ(fetch(news, QStringLiteral("race.doc")), QByteArray("second"));
}

TEST_F(FileAreaTest, RightsAndConfinementOfUploadsDownloadsAndDeletes)
{
    // Shared templates and the upgrade program are the bureau administrator's.
    for (const char* folder : {"Docs", "Report\\fr3", "Report\\xs", "Report"}) {
        // Override is on, so the refusal cannot be about an existing file and must come from the
        // missing right.
        EXPECT_EQ(area.uploadChunk(kUser, QLatin1String(folder), QStringLiteral("x.fr3"), 1, true, "x"), FileNoRight)
            << folder;
        EXPECT_EQ(area.uploadChunk(kAdmin, QLatin1String(folder), QStringLiteral("x.fr3"), 1, true, "x"), FileOk);
        EXPECT_EQ(area.uploadChunk(kAdmin, QLatin1String(folder), QStringLiteral("x.fr3"), 2, true, {}), FileOk);
        // Tried after the administrator's upload: the file exists, so false means that the caller
        // may not delete it.
        EXPECT_FALSE(area.deleteFile(kUser, QLatin1String(folder), QStringLiteral("x.fr3")));
    }
    EXPECT_TRUE(area.deleteFile(kAdmin, QStringLiteral("Docs"), QStringLiteral("x.fr3")));
    EXPECT_FALSE(visible(QStringLiteral("Docs"), QStringLiteral("x.fr3")));
    // The same name was stored in several folders, and deleting it from Docs must not touch the
    // others.
    EXPECT_TRUE(visible(QStringLiteral("Report\\fr3"), QStringLiteral("x.fr3")));

    // Paths out of the area: refused whoever asks, and nothing is written outside.
    QFile outside(dir.path() + QStringLiteral("/secret.txt"));
    // The file has to exist, or the refused downloads and deletes below would prove nothing.
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("secret");
    outside.close();
    const std::pair<const char*, const char*> escapes[] = {
        {"..\\x", "a.txt"}, {"..", "secret.txt"}, {"News", "..\\secret.txt"}, {"News", "../../secret.txt"},
        {"News\\..\\..", "secret.txt"}, {".uploads", "a"}, {"/tmp", "a.txt"},
    };
    for (const auto& [sub, name] : escapes) {
        const QString s = QString::fromUtf8(sub), n = QString::fromUtf8(name);
        // Sent as the caller with the widest rights, so the path alone can be the reason for the
        // refusal.
        EXPECT_EQ(area.uploadChunk(kAdmin, s, n, 1, true, "x"), FileNoRight) << sub << " " << name;
        qint64 size = 0;
        QByteArray chunk;
        EXPECT_EQ(area.downloadChunk(s, n, 1, size, chunk), FileNotFound) << sub << " " << name;
        EXPECT_TRUE(chunk.isEmpty());
        EXPECT_FALSE(area.deleteFile(kAdmin, s, n));
    }
    EXPECT_TRUE(outside.exists());
    // This is where "..\x" with "a.txt" would have landed, one level above the root.
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/x/a.txt")));
}

// News attachments: only publishers write there, within the folder's bound, and a file is
// replaced or deleted only by its publisher or an administrator of the publisher's school.
TEST_F(FileAreaTest, NewsFilesBelongToTheirPublisher)
{
    const QString news = QStringLiteral("News");
    // Sends a whole file and returns the first failure, or else the result of the commit. The data
    // must not be empty: chunk 1 would then commit at once, and the loop would send another empty
    // chunk after it.
    const auto put = [&](const FileCaller& who, const QString& name, bool override, const QByteArray& data) {
        qint32 r = area.uploadChunk(who, news, name, 1, override, data.left(kFileChunkSize));
        for (qint64 n = 2; r == FileOk; ++n) {
            const QByteArray chunk = data.mid((n - 1) * kFileChunkSize, kFileChunkSize);
            r = area.uploadChunk(who, news, name, n, override, chunk);
            // Checked after the call and not before it, because the empty chunk must be sent to
            // commit the file.
            if (chunk.isEmpty())
                break;
        }
        return r;
    };
    EXPECT_EQ(put(kReader, QStringLiteral("r.doc"), false, "x"), FileNoRight);
    EXPECT_FALSE(visible(news, QStringLiteral("r.doc")));

    // The two files have publishers in different units, "B" and "S1", so an administrator can be
    // tried on a file of his own school and on a foreign one.
    ASSERT_EQ(put(kAdmin, QStringLiteral("bureau.doc"), false, "bureau"), FileOk);
    ASSERT_EQ(put(kUser, QStringLiteral("school.doc"), false, "school"), FileOk);
    struct Change {
        // A reference is enough: the callers are constants of the namespace and outlive the table.
        const FileCaller& who;
        const char* name;
        bool allowed;
    };
    const Change changes[] = {
        {kUser, "bureau.doc", false},           // another unit's file
        {kSchoolAdmin, "bureau.doc", false},    // an administrator of another unit
        {kOtherSchoolAdmin, "school.doc", false},
        {kOtherSchool, "school.doc", false},
        {kOtherUser, "school.doc", false},      // same school, not the publisher, no administrator
        {kReader, "school.doc", false},         // no right to publish
        {kUser, "school.doc", true},            // the publisher
        {kSchoolAdmin, "school.doc", true},     // the administrator of the publisher's school
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(std::string(c.name) + " by " + c.who.userId.toStdString());
        const QString name = QLatin1String(c.name);
        // Read anew in each round, because a permitted caller changes the content for the rounds
        // after it.
        const QByteArray before = fetch(news, name);
        // Override is on throughout, so FileExists cannot stand in for the expected FileNoRight.
        EXPECT_EQ(put(c.who, name, true, "changed"), c.allowed ? FileOk : FileNoRight);
        EXPECT_EQ(fetch(news, name), c.allowed ? QByteArray("changed") : before);
        // Deleting is tried by refused callers alone; a permitted delete would take away the file
        // that later rounds need.
        if (!c.allowed) {
            EXPECT_FALSE(area.deleteFile(c.who, news, name));
        }
        EXPECT_TRUE(visible(news, name));
    }
    EXPECT_TRUE(area.deleteFile(kAdmin, news, QStringLiteral("bureau.doc")));
    EXPECT_FALSE(visible(news, QStringLiteral("bureau.doc")));

    // The publisher survives a restart; a file nobody recorded is the county administrator's.
    FileArea restarted(dir.path() + QStringLiteral("/files"));
    // A second area over the same root starts without the memory of the first, so the publisher
    // has to come from what was stored on disk.
    EXPECT_FALSE(restarted.deleteFile(kOtherSchoolAdmin, news, QStringLiteral("school.doc")));
    // Written straight into the folder and not through uploadChunk, so no publisher is recorded
    // for it.
    QFile legacy(dir.path() + QStringLiteral("/files/News/old.doc"));
    ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
    legacy.close();
    EXPECT_FALSE(restarted.deleteFile(kSchoolAdmin, news, QStringLiteral("old.doc")));
    EXPECT_TRUE(restarted.deleteFile(kAdmin, news, QStringLiteral("old.doc")));
    // The same caller was refused for old.doc just above. Here the record kept on disk names a
    // publisher of his school, so the delete goes through.
    EXPECT_TRUE(restarted.deleteFile(kSchoolAdmin, news, QStringLiteral("school.doc")));

    // The bound: a file one byte over it is refused and never shows; one at the bound is taken.
    restarted.setFolderLimit(news, 3 * kFileChunkSize);
    const QByteArray limit = randomBytes(3 * kFileChunkSize);
    EXPECT_EQ(restarted.uploadChunk(kUser, news, QStringLiteral("big.bin"), 1, false, limit.left(kFileChunkSize)), FileOk);
    EXPECT_EQ(restarted.uploadChunk(kUser, news, QStringLiteral("big.bin"), 2, false, limit.mid(kFileChunkSize, kFileChunkSize)), FileOk);
    EXPECT_EQ(restarted.uploadChunk(kUser, news, QStringLiteral("big.bin"), 3, false, limit.mid(2 * kFileChunkSize)), FileOk);
    // The three chunks before it fill the bound exactly, so this single byte is the first one over
    // it. The refusal comes with the chunk that crosses the bound and not at the commit.
    EXPECT_EQ(restarted.uploadChunk(kUser, news, QStringLiteral("big.bin"), 4, false, "x"), FileWriteFailed);
    EXPECT_FALSE(restarted.deleteFile(kUser, news, QStringLiteral("big.bin")));
    // The refused upload is gone altogether, which frees the name and the staging space.
    EXPECT_EQ(restarted.pendingUploads(), 0);
    qint64 size = 0;
    QByteArray chunk;
    EXPECT_EQ(restarted.downloadChunk(news, QStringLiteral("big.bin"), 1, size, chunk), FileNotFound);
    EXPECT_EQ(restarted.uploadChunk(kUser, news, QStringLiteral("fits.bin"), 1, false, limit.left(kFileChunkSize)), FileOk);
    EXPECT_EQ(restarted.uploadChunk(kUser, news, QStringLiteral("fits.bin"), 2, false, limit.mid(kFileChunkSize, kFileChunkSize)), FileOk);
    EXPECT_EQ(restarted.uploadChunk(kUser, news, QStringLiteral("fits.bin"), 3, false, limit.mid(2 * kFileChunkSize)), FileOk);
    // The empty commit adds no bytes, so a file of exactly three chunks stays within the bound.
    EXPECT_EQ(restarted.uploadChunk(kUser, news, QStringLiteral("fits.bin"), 4, false, {}), FileOk);
    EXPECT_EQ(restarted.downloadChunk(news, QStringLiteral("fits.bin"), 1, size, chunk), FileOk);
    EXPECT_EQ(size, limit.size());
    // The owners' records are no file of the folder.
    EXPECT_EQ(restarted.downloadChunk(news, QStringLiteral(".owners"), 1, size, chunk), FileNotFound);
}

TEST_F(FileAreaTest, UpgradeManifest)
{
    // Without a manifest the answer still has four entries, with "0" as the build and the rest
    // empty, so a caller can index them.
    EXPECT_EQ(area.upgradeInfo(QStringLiteral("2")), QStringList({QStringLiteral("0"), {}, {}, {}}));
    // Created after the same area has already answered, so the manifest must be looked up at the
    // call and not kept from an earlier one.
    QFile manifest(area.root() + QStringLiteral("/upgrade.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"2": {"build": "10", "notes": "修正", "date": "2024-05-01", "sizeK": 2048}})");
    manifest.close();
    // The order is build, notes, date, size. The size is a number in the JSON and comes back as
    // text.
    EXPECT_EQ(area.upgradeInfo(QStringLiteral("2")),
              QStringList({QStringLiteral("10"), QStringLiteral("修正"), QStringLiteral("2024-05-01"),
                           QStringLiteral("2048")}));
    // A key that the manifest lacks is answered like a missing manifest, with build "0".
    EXPECT_EQ(area.upgradeInfo(QStringLiteral("3")).first(), QStringLiteral("0"));
}

TEST(LoginThrottleTest, DelaysGrowPerAccountAndAddressAndAnAddressTryingManyAccountsWaits)
{
    // The throttle reads this variable through the function passed to it, so the test moves time
    // by adding to it and never sleeps. It is declared ahead of the throttle, which holds a
    // reference to it.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    ThrottleSettings s;
    // The third failure on an account from one address brings the first wait; the eighth from one
    // address, whatever the accounts, brings the lockout.
    s.accountLimit = 3;
    s.addressLimit = 8;
    s.window = std::chrono::minutes(10);
    s.firstDelay = std::chrono::seconds(30);
    s.maxDelay = std::chrono::minutes(2);
    s.lockout = std::chrono::minutes(5);
    LoginThrottle t(s, [&] { return now; });
    const QString owner = QStringLiteral("10.0.0.1"), stranger = QStringLiteral("10.0.0.2");

    // Failures far apart do not add up; a success clears the count.
    t.recordFailure(QStringLiteral("u1"), owner);
    t.recordFailure(QStringLiteral("u1"), owner);
    // One minute more than the window of ten, so the two failures above no longer count.
    now += std::chrono::minutes(11);
    t.recordFailure(QStringLiteral("u1"), owner);
    t.recordSuccess(QStringLiteral("u1"), owner);
    t.recordFailure(QStringLiteral("u1"), owner);
    // Four failures in all against a limit of three, yet no wait: two have expired, one was
    // cleared by the success, and one is left.
    EXPECT_EQ(t.lockedSeconds(QStringLiteral("u1"), owner), 0);

    // A stranger's guesses (names compared without case) make him wait longer each time, up to the
    // cap; the owner's address never waits for them, nor does his success end the stranger's wait.
    const int waits[] = {0, 0, 30, 60, 120, 120};
    // The third failure costs 30 seconds, and each further one doubles that: 60, then 120. The
    // sixth would make 240 but is held at the maxDelay of two minutes.
    for (int wait : waits) {
        t.recordFailure(QStringLiteral("U1"), stranger);
        EXPECT_EQ(t.lockedSeconds(QStringLiteral("u1"), stranger), wait);
        EXPECT_EQ(t.lockedSeconds(QStringLiteral("u1"), owner), 0);
        // Moves on by exactly the wait, so the next failure comes when the last wait has just run
        // out. The waits add up to 330 seconds, well within the window, so the count goes on
        // growing.
        now += std::chrono::seconds(wait);
    }
    t.recordSuccess(QStringLiteral("u1"), owner);
    t.recordFailure(QStringLiteral("u1"), stranger);
    // The previous wait was over, so this one comes from the new failure. Its full length shows
    // that the owner's success left the stranger's count alone.
    EXPECT_EQ(t.lockedSeconds(QStringLiteral("u1"), stranger), 120);
    // The stranger has failed seven times by now, one short of addressLimit, so his address is
    // still free to try another account.
    EXPECT_EQ(t.lockedSeconds(QStringLiteral("u2"), stranger), 0);

    // The address limit catches one address trying many accounts, and only that address.
    const QString guesser = QStringLiteral("10.6.6.6");
    // Each failure falls on a different account, so none comes near the account limit and the
    // address count alone grows.
    for (int i = 0; i < 7; ++i)
        t.recordFailure(QStringLiteral("guess%1").arg(i), guesser);
    EXPECT_EQ(t.lockedSeconds(QStringLiteral("other"), guesser), 0);
    t.recordFailure(QStringLiteral("guess9"), guesser);
    // The eighth failure reaches the limit and sets the lockout of five minutes, 300 seconds, even
    // for an account that never failed.
    EXPECT_EQ(t.lockedSeconds(QStringLiteral("other"), guesser), 300);
    EXPECT_EQ(t.lockedSeconds(QStringLiteral("other"), owner), 0);
}

} // namespace

} // namespace host_file_area_tests
