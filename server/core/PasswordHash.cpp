#include "server/core/PasswordHash.h"

#include "platform/dataset/AppError.h"

#include <openssl/evp.h>
#include <argon2.h>
#include <sodium.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

namespace {

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The working memory of one Argon2id computation, kept between computations. The hashing
// library maps its memory afresh for every check, and faulting in 19 MiB costs more than the hash
// itself; a kept area is faulted in once.
class WorkArea {
public:
    WorkArea()
        : m_size(size_t(kPasswordHashMemory))
    {
        constexpr size_t huge = 2u << 20;
        const size_t rounded = (m_size + huge - 1) / huge * huge;
        m_memory = static_cast<uint8_t*>(std::aligned_alloc(huge, rounded));
        if (m_memory)
            madvise(m_memory, rounded, MADV_HUGEPAGE);
    }
    ~WorkArea() { std::free(m_memory); }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    uint8_t* memory() const { return m_memory; }
    size_t size() const { return m_size; }

private:
    size_t m_size;
    uint8_t* m_memory = nullptr;
};

// The slots of the Argon2id computations, each with its work area.
class HashSlots {
public:
    void setCount(int n)
    {
        std::lock_guard lock(m_mutex);
        m_count = std::max(1, n);
        while (int(m_idle.size()) > m_count)
            m_idle.pop_back();
        m_free.notify_all();
    }
    std::unique_ptr<WorkArea> acquire()
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [this] { return m_busy < m_count; });
        ++m_busy;
        if (!m_idle.empty()) {
            std::unique_ptr<WorkArea> area = std::move(m_idle.back());
            m_idle.pop_back();
            return area;
        }
        lock.unlock();
        return std::make_unique<WorkArea>();
    }
    void release(std::unique_ptr<WorkArea> area)
    {
        std::lock_guard lock(m_mutex);
        --m_busy;
        if (area && area->memory() && int(m_idle.size()) + m_busy < m_count)
            m_idle.push_back(std::move(area));
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<std::unique_ptr<WorkArea>> m_idle;
    int m_count = 2;
    int m_busy = 0;
};

HashSlots& Slots()
{
    static HashSlots shared;
    return shared;
}

// The recent time of one check (a moving average, in microseconds); 0 before the first.
std::atomic<qint64> g_checkMicros{0};

// The hashing library's allocation hooks take no context: the computing thread's area.
thread_local WorkArea* t_area = nullptr;

int TakeArea(uint8_t** memory, size_t bytes)
{
    if (!t_area || !t_area->memory() || bytes > t_area->size())
        return ARGON2_MEMORY_ALLOCATION_ERROR;
    *memory = t_area->memory();
    return ARGON2_OK;
}

void KeepArea(uint8_t*, size_t) { }

template <class F> auto InSlot(F&& compute)
{
    struct Slot {
        std::unique_ptr<WorkArea> area = Slots().acquire();
        Slot() { t_area = area.get(); }
        ~Slot()
        {
            t_area = nullptr;
            Slots().release(std::move(area));
        }
    } slot;
    return compute();
}

constexpr size_t kSaltBytes = crypto_pwhash_SALTBYTES;
constexpr size_t kHashBytes = 32;
constexpr char kPrefix[] = "$argon2id$v=19$";

// Argon2id of the input into out, in the calling slot's work area; false when the settings do
// not fit the area or the computation fails.
bool ComputeInArea(const QByteArray& input, const QByteArray& salt, quint32 memoryKiB, quint32 passes, QByteArray& out)
{
    if (!t_area || size_t(memoryKiB) * 1024 > t_area->size())
        return false;
    argon2_context context{};
    context.out = reinterpret_cast<uint8_t*>(out.data());
    context.outlen = uint32_t(out.size());
    context.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(input.constData()));
    context.pwdlen = uint32_t(input.size());
    context.salt = reinterpret_cast<uint8_t*>(const_cast<char*>(salt.constData()));
    context.saltlen = uint32_t(salt.size());
    context.t_cost = passes;
    context.m_cost = memoryKiB;
    context.lanes = 1;
    context.threads = 1;
    context.version = ARGON2_VERSION_13;
    context.allocate_cbk = TakeArea;
    context.free_cbk = KeepArea;
    context.flags = ARGON2_DEFAULT_FLAGS;
    return argon2_ctx(&context, Argon2_id) == ARGON2_OK;
}

QByteArray Base64(const QByteArray& bytes)
{
    QByteArray text(int(sodium_base64_ENCODED_LEN(size_t(bytes.size()), sodium_base64_VARIANT_ORIGINAL_NO_PADDING)), '\0');
    sodium_bin2base64(text.data(), size_t(text.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()),
                      sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    text.truncate(int(qstrlen(text.constData())));
    return text;
}

bool FromBase64(const QByteArray& text, QByteArray& bytes)
{
    bytes.resize(text.size());
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), size_t(bytes.size()), text.constData(), size_t(text.size()), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)
        != 0)
        return false;
    bytes.resize(qsizetype(length));
    return true;
}

// A stored hash of our own form ("$argon2id$v=19$m=…,t=…,p=1$salt$hash"), one lane.
struct StoredHash {
    quint32 memoryKiB = 0;
    quint32 passes = 0;
    QByteArray salt;
    QByteArray hash;
};

bool ParseStoredHash(const QByteArray& text, StoredHash& parsed)
{
    if (!text.startsWith(kPrefix))
        return false;
    const QList<QByteArray> parts = text.mid(int(sizeof(kPrefix)) - 1).split('$');
    if (parts.size() != 3)
        return false;
    const QList<QByteArray> settings = parts[0].split(',');
    if (settings.size() != 3 || !settings[0].startsWith("m=") || !settings[1].startsWith("t=") || settings[2] != "p=1")
        return false;
    bool memoryOk = false, passesOk = false;
    parsed.memoryKiB = settings[0].mid(2).toUInt(&memoryOk);
    parsed.passes = settings[1].mid(2).toUInt(&passesOk);
    return memoryOk && passesOk && parsed.passes > 0 && FromBase64(parts[1], parsed.salt) && FromBase64(parts[2], parsed.hash)
        && parsed.salt.size() >= 8 && parsed.hash.size() >= 16;
}

QString AsciiLower(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return result;
}

} // namespace

QString LoginDigest(const QString& userName, const QString& password)
{
    const QByteArray input = (AsciiLower(userName) + password).toUtf8();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(input.constData(), size_t(input.size()), md, &length, EVP_md5(), nullptr) != 1)
        throw AppError(QStringLiteral("无法计算密码摘要"));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(md), int(length)).toHex());
}

QString HashPasswordDigest(const QString& digest)
{
    if (!SodiumReady())
        throw AppError(QStringLiteral("密码库初始化失败"));
    const QByteArray input = digest.toUtf8();
    QByteArray salt(int(kSaltBytes), '\0');
    randombytes_buf(salt.data(), size_t(salt.size()));
    QByteArray hash(int(kHashBytes), '\0');
    constexpr quint32 memoryKiB = quint32(kPasswordHashMemory / 1024);
    const bool ok = InSlot([&] { return ComputeInArea(input, salt, memoryKiB, quint32(kPasswordHashPasses), hash); });
    if (!ok)
        throw AppError(QStringLiteral("密码保存失败：服务器内存不足"));
    return QString::fromLatin1(kPrefix + QByteArray("m=") + QByteArray::number(memoryKiB) + ",t=" + QByteArray::number(kPasswordHashPasses)
                               + ",p=1$" + Base64(salt) + '$' + Base64(hash));
}

bool VerifyPasswordDigest(const QString& storedHash, const QString& digest)
{
    if (!SodiumReady())
        return false;
    const QByteArray hash = storedHash.toLatin1();
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray input = digest.toUtf8();
    StoredHash stored;
    const bool ours = ParseStoredHash(hash, stored);
    return InSlot([&] {
        const auto start = std::chrono::steady_clock::now();
        bool ok = false;
        QByteArray computed(stored.hash.size(), '\0');
        if (ours && ComputeInArea(input, stored.salt, stored.memoryKiB, stored.passes, computed))
            ok = sodium_memcmp(computed.constData(), stored.hash.constData(), size_t(computed.size())) == 0;
        else // other forms and larger settings: the library checks them with memory of its own
            ok = crypto_pwhash_str_verify(hash.constData(), input.constData(), size_t(input.size())) == 0;
        const qint64 took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        const qint64 before = g_checkMicros.load();
        g_checkMicros.store(before == 0 ? took : (before * 7 + took) / 8);
        return ok;
    });
}

bool PasswordHashIsCurrent(const QString& storedHash)
{
    if (!SodiumReady())
        return true;
    const QByteArray hash = storedHash.toLatin1();
    return crypto_pwhash_str_needs_rehash(hash.constData(), kPasswordHashPasses, size_t(kPasswordHashMemory)) == 0;
}

void SetPasswordHashSlots(int count)
{
    Slots().setCount(count);
}

void WaitAsLongAsAPasswordCheck()
{
    qint64 micros = g_checkMicros.load();
    if (micros == 0) {
        // No check yet to go by: one of a hash of our own, once.
        static const QString sample = HashPasswordDigest(QStringLiteral("0"));
        VerifyPasswordDigest(sample, QStringLiteral("1"));
        return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(micros));
}

} // namespace server
