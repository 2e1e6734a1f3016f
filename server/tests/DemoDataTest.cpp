// The demo county builder and the password hashes it stores.
#include "server/tests/ServerTestSupport.h"

#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/PasswordHash.h"
#include "protocol/UserKind.h"

#include <QScopeGuard>

#include <argon2.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/mman.h>

#include <atomic>
#include <thread>
#include <vector>

// Its own namespace: the test files of a binary are compiled together.
namespace demo_data_tests {

using namespace server;
using namespace server::test;

namespace {

TEST(PasswordHash, DigestAndArgon2idHash)
{
    // MD5 of the ASCII-lower-cased user name followed by the password.
    EXPECT_EQ(LoginDigest(QStringLiteral("Admin"), QStringLiteral("123")), QStringLiteral("0192023a7bbd73250516f069df18b500"));
    const QString digest = LoginDigest(QStringLiteral("xxadmin"), QStringLiteral("密码"));
    const QString hash = HashPasswordDigest(digest);
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$")));
    EXPECT_FALSE(hash.contains(digest));
    EXPECT_NE(hash, HashPasswordDigest(digest)); // salted
    EXPECT_TRUE(VerifyPasswordDigest(hash, digest));
    EXPECT_FALSE(VerifyPasswordDigest(hash, LoginDigest(QStringLiteral("xxadmin"), QStringLiteral("密"))));
    EXPECT_FALSE(VerifyPasswordDigest(QString(), digest));
    EXPECT_FALSE(VerifyPasswordDigest(QStringLiteral("$argon2id$garbage"), digest));
}

// Hashes stored before (made by the hashing library's own encoder, at the current and at earlier
// settings) keep verifying, and a changed character of salt or hash fails.
TEST(PasswordHash, StoredHashesOfTheStandardFormVerify)
{
    const QString digest = QStringLiteral("secretdigest");
    const QString stored[] = {
        QStringLiteral("$argon2id$v=19$m=19456,t=2,p=1$ztUJMI8PobovKwkBnVPNFw$pbM+loQkrsZHMO+QABVE/BqzvB6QbOWUzZuS3lyv+us"),
        QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$ESnwruB0qLHl+jW9IzHT1w$dEYHnytmXIX8IeStVEu5bo5+LodNLlZfZQBJ7Ab7SkU"),
        QStringLiteral("$argon2id$v=19$m=8192,t=3,p=1$53vRbxZ/wSRXz2TfQkvEHw$mn9yrH9eQlGVdyQNCy2ckJrF32P+WxxrtEwrKC0Wje0"),
    };
    for (const QString& hash : stored) {
        SCOPED_TRACE(hash.toStdString());
        EXPECT_TRUE(VerifyPasswordDigest(hash, digest));
        EXPECT_FALSE(VerifyPasswordDigest(hash, QStringLiteral("secretdigesT")));
        QString saltChanged = hash;
        const qsizetype salt = hash.indexOf(QLatin1Char('$'), hash.indexOf(QStringLiteral("p=1"))) + 1;
        saltChanged[salt] = saltChanged[salt] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        EXPECT_FALSE(VerifyPasswordDigest(saltChanged, digest));
        QString hashChanged = hash;
        hashChanged[hash.size() - 2] = hashChanged[hash.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        EXPECT_FALSE(VerifyPasswordDigest(hashChanged, digest));
    }
    EXPECT_TRUE(PasswordHashIsCurrent(stored[0]));
    EXPECT_FALSE(PasswordHashIsCurrent(stored[1]));
    // A new hash is of the same form and the current settings.
    const QString made = HashPasswordDigest(digest);
    EXPECT_TRUE(made.startsWith(QStringLiteral("$argon2id$v=19$m=19456,t=2,p=1$")));
    EXPECT_TRUE(PasswordHashIsCurrent(made));
}

// Every OWASP row of Argon2id settings, hashed by the reference library and by libsodium's
// encoder: the server's check verifies each, and refuses a wrong digest or one changed byte of the
// salt or the hash.
TEST(PasswordHash, HashesOfBothLibrariesVerifyAtEveryOwaspRow)
{
    const QByteArray digest = LoginDigest(QStringLiteral("xxuser"), QStringLiteral("owasp-row-1")).toLatin1();
    const struct {
        quint32 MemoryKiB;
        quint32 Passes;
    } rows[] = {{47104, 1}, {19456, 2}, {12288, 3}, {9216, 4}, {7168, 5}};
    ASSERT_GE(sodium_init(), 0);
    for (const auto& r : rows) {
        unsigned char salt[16];
        randombytes_buf(salt, sizeof salt);
        char reference[160];
        ASSERT_EQ(argon2id_hash_encoded(r.Passes, r.MemoryKiB, 1, digest.constData(), size_t(digest.size()), salt, sizeof salt, 32, reference,
                                        sizeof reference),
                  ARGON2_OK);
        char sodium[crypto_pwhash_STRBYTES];
        ASSERT_EQ(crypto_pwhash_str_alg(sodium, digest.constData(), quint64(digest.size()), r.Passes, size_t(r.MemoryKiB) * 1024,
                                        crypto_pwhash_ALG_ARGON2ID13),
                  0);
        for (const QString& hash : {QString::fromLatin1(reference), QString::fromLatin1(sodium)}) {
            SCOPED_TRACE(hash.toStdString());
            EXPECT_EQ(PasswordHashRefusal(hash), QString());
            EXPECT_TRUE(VerifyPasswordDigest(hash, QString::fromLatin1(digest)));
            EXPECT_FALSE(VerifyPasswordDigest(hash, LoginDigest(QStringLiteral("xxuser"), QStringLiteral("owasp-row-2"))));
            const qsizetype saltAt = hash.indexOf(QLatin1Char('$'), hash.indexOf(QStringLiteral("p=1"))) + 1;
            for (const qsizetype at : {saltAt, saltAt + 5, hash.size() - 2, qsizetype(hash.lastIndexOf(QLatin1Char('$')) + 3)}) {
                QString changed = hash;
                changed[at] = changed[at] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
                EXPECT_FALSE(VerifyPasswordDigest(changed, QString::fromLatin1(digest))) << "changed at " << at;
            }
        }
    }
}

// A stored hash may not ask for more than a check should take: beyond the bounds it is refused
// (never computed: these would take gigabytes or hours), within them it verifies.
TEST(PasswordHash, StoredSettingsBeyondTheBoundsAreRefusedUncomputed)
{
    const QString made = HashPasswordDigest(QStringLiteral("bounded"));
    const QString tail = made.mid(made.indexOf(QLatin1Char('$'), made.indexOf(QStringLiteral("p=1"))));
    const auto with = [&](const char* settings) { return QStringLiteral("$argon2id$v=19$") + QLatin1String(settings) + tail; };
    for (const char* settings : {"m=19456,t=1000000,p=1", "m=4194304,t=2,p=255", "m=4194304,t=2,p=1", "m=19456,t=2,p=255",
                                 "m=19456,t=11,p=1", "m=65537,t=2,p=1", "m=99999999999999999999,t=2,p=1", "m=19456,t=2"}) {
        SCOPED_TRACE(settings);
        EXPECT_NE(PasswordHashRefusal(with(settings)), QString());
        EXPECT_FALSE(VerifyPasswordDigest(with(settings), QStringLiteral("bounded")));
    }
    EXPECT_EQ(PasswordHashRefusal(made), QString());
    EXPECT_TRUE(VerifyPasswordDigest(made, QStringLiteral("bounded")));
}

// Checks at once in every slot, each slot computing in the work area it keeps: every check judges
// its own digest (two checks sharing an area would spoil each other's), no more areas are kept than
// slots, and mappings outside a check are the system's as before.
TEST(PasswordHash, ChecksAtOnceKeepOneWorkAreaASlotAndJudgeTheirOwnDigests)
{
    constexpr int kSlots = 3;
    // Slots beyond the count keep no area: those of earlier tests' servers go.
    SetPasswordHashSlots(kSlots);
    const auto restore = qScopeGuard([] { SetPasswordHashSlots(2); });
    QStringList digests, hashes;
    for (int i = 0; i < 4; ++i) {
        digests << LoginDigest(QStringLiteral("xxuser"), QStringLiteral("slot-%1").arg(i));
        hashes << HashPasswordDigest(digests.last());
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 2; ++round) {
                const int own = (t + round) % 4;
                if (!VerifyPasswordDigest(hashes[own], digests[own]) || VerifyPasswordDigest(hashes[own], digests[(own + 1) % 4]))
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(KeptPasswordCheckAreas(), 1);
    EXPECT_LE(KeptPasswordCheckAreas(), kSlots);

    const size_t size = size_t(kPasswordHashMemory);
    void* outside = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(outside, MAP_FAILED);
    static_cast<char*>(outside)[size - 1] = 1;
    EXPECT_EQ(::munmap(outside, size), 0);
    EXPECT_LE(KeptPasswordCheckAreas(), kSlots);
}

// While calls are under way the checks take turns in one slot, so one core stays with the calls:
// however many sign in at once, no second work area is ever used, and each check still judges its
// own digest. Once the calls end, checks take every slot again.
TEST(PasswordHash, ChecksBesideCallsComputeOneAtATime)
{
    constexpr int kSlots = 4;
    SetPasswordHashSlots(1); // drops the areas of slots past the first, kept by earlier tests
    SetPasswordHashSlots(kSlots);
    std::atomic<bool> calls{true};
    SetCallsUnderWay([&calls] { return calls.load(); });
    const auto restore = qScopeGuard([] {
        SetCallsUnderWay({});
        SetPasswordHashSlots(2);
    });
    const QString digest = LoginDigest(QStringLiteral("xxuser"), QStringLiteral("beside-calls"));
    const QString other = LoginDigest(QStringLiteral("xxuser"), QStringLiteral("other"));
    const QString hash = HashPasswordDigest(digest);
    const auto checkAtOnce = [&](int threads) {
        std::atomic<int> wrong{0};
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&] {
                if (!VerifyPasswordDigest(hash, digest) || VerifyPasswordDigest(hash, other))
                    ++wrong;
            });
        for (std::thread& t : running)
            t.join();
        return wrong.load();
    };
    EXPECT_EQ(checkAtOnce(6), 0);
    EXPECT_EQ(KeptPasswordCheckAreas(), 1);

    // The calls end while checks wait for the one slot: those waiting go on, none is left behind.
    std::thread ending([&] { calls = false; });
    EXPECT_EQ(checkAtOnce(6), 0);
    ending.join();
    EXPECT_LE(KeptPasswordCheckAreas(), kSlots);
}

class DemoDataTest : public ::testing::TestWithParam<Engine> {};

TEST_P(DemoDataTest, FillsAnEmptyDatabaseOnce)
{
    auto t = TestDatabase::Create(GetParam());
    if (!t)
        GTEST_SKIP() << "TEQA_TEST_PG_URL not set";
    Store& db = t->Db();
    EXPECT_THROW(BuildDemoCounty(db, QString()), AppError);
    ASSERT_TRUE(BuildDemoCounty(db, QStringLiteral("demo-pass")));

    const auto count = [&db](const QString& sql) { return db.Scalar(sql).toInt(); };
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER")), 14);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM XX_XX WHERE JYJSXM = '470102'")), 6);
    // Only the code tables the core schema declares are listed (and the school list).
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SYS_MB")), 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MB_XB")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MB_MZ")), 56);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM MB_SX WHERE SXM LIKE '47%'")), 15);
    EXPECT_EQ(db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"),
                        {QLatin1String(core::kCfgSchoolYear)}).toString(),
              QString::fromUtf8(demo::kSchoolYear));

    // Each kind of account the login needs, with its unit; only a hash of the digest is stored.
    const auto users = db.Rows(QStringLiteral("SELECT USER_NM, USERLXM, XXDM, SXM, USER_PWD_HASH FROM SYS_USER ORDER BY USER_NM"));
    ASSERT_EQ(users.size(), 14);
    for (const QVariantList& u : users) {
        const QString name = u[0].toString();
        const QString kind = u[1].toString();
        const bool bureau = protocol::IsBureau(kind);
        EXPECT_EQ(bureau, u[2].toString() == QLatin1String(core::kBureauSchoolCode)) << name.toStdString();
        EXPECT_EQ(u[3].toString(), QLatin1String(demo::kCounty));
        const QString digest = LoginDigest(name, QStringLiteral("demo-pass"));
        EXPECT_FALSE(u[4].toString().contains(digest));
        EXPECT_TRUE(VerifyPasswordDigest(u[4].toString(), digest)) << name.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE USERLXM = '3'")), 6);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER WHERE USERLXM = '4'")), 5);

    // The registered code-table queries run as they stand.
    for (const QVariantList& row : db.Rows(QStringLiteral("SELECT CODE, MBSQL FROM SYS_MB")))
        EXPECT_FALSE(db.Rows(row[1].toString()).isEmpty()) << row[0].toString().toStdString();

    EXPECT_FALSE(BuildDemoCounty(db, QStringLiteral("other")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER")), 14);
    EXPECT_THROW(BuildDemoCounty(db, QStringLiteral("pass"), {}, QStringLiteral("470104")), AppError) << "not a demo county";
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoDataTest, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) {
                             return info.param == Engine::SQLite ? std::string("SQLite") : std::string("PostgreSQL");
                         });

} // namespace

} // namespace demo_data_tests
