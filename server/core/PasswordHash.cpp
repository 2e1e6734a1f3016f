#include "server/core/PasswordHash.h"

#include "platform/dataset/AppError.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace server {

namespace {

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The slots of the Argon2id computations.
class HashSlots {
public:
    void setCount(int n)
    {
        std::lock_guard lock(m_mutex);
        m_count = std::max(1, n);
        m_free.notify_all();
    }
    void acquire()
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [this] { return m_busy < m_count; });
        ++m_busy;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        --m_busy;
        m_free.notify_one();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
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

template <class F> auto InSlot(F&& compute)
{
    Slots().acquire();
    struct Release {
        ~Release() { Slots().release(); }
    } release;
    return compute();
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
    char out[crypto_pwhash_STRBYTES];
    const int result = InSlot([&] {
        return crypto_pwhash_str_alg(out, input.constData(), size_t(input.size()), kPasswordHashPasses, size_t(kPasswordHashMemory),
                                     crypto_pwhash_ALG_ARGON2ID13);
    });
    if (result != 0)
        throw AppError(QStringLiteral("密码保存失败：服务器内存不足"));
    return QString::fromLatin1(out);
}

bool VerifyPasswordDigest(const QString& storedHash, const QString& digest)
{
    if (!SodiumReady())
        return false;
    const QByteArray hash = storedHash.toLatin1();
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray input = digest.toUtf8();
    return InSlot([&] {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = crypto_pwhash_str_verify(hash.constData(), input.constData(), size_t(input.size())) == 0;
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
