#include "server/core/PasswordHash.h"

#include "platform/dataset/AppError.h"
#include "protocol/PasswordDigest.h"

#include <QCryptographicHash>

#include <dlfcn.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace server {

namespace {

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// At most so many Argon2id computations at once. libsodium's Argon2id uses the vector unit the CPU
// has (picked at run time), about twice as fast as the reference library's portable build. It maps
// its own work area for every check and takes no buffer of ours; faulting 19 MiB in and unmapping
// them again cost a third of a check's CPU and take the kernel's memory locks the other threads
// need. So each slot keeps one work area, and the slot's check is handed it (see CheckArea below).
// A slot's kept work area: mapped on its slot's first check, held while the slot is, never in a
// core dump. libsodium zeroes it after every check, as it does its own.
struct CheckArea {
    void* Base = nullptr;
    bool Lent = false;
};
constexpr int kMaxSlots = 32;
CheckArea g_areas[kMaxSlots];
// The area of the slot this thread computes in; null outside a check.
thread_local CheckArea* t_area = nullptr;

void DropArea(CheckArea& area)
{
    if (area.Base)
        syscall(SYS_munmap, area.Base, size_t(kPasswordHashMemory));
    area = {};
}

// Whether calls are under way (SetCallsUnderWay); never when unset.
std::mutex g_probeMutex;
std::function<bool()> g_callsUnderWay;

bool CallsUnderWay()
{
    std::lock_guard lock(g_probeMutex);
    return g_callsUnderWay && g_callsUnderWay();
}

class HashSlots {
public:
    void setCount(int n)
    {
        std::lock_guard lock(m_mutex);
        m_count = std::clamp(n, 1, kMaxSlots);
        // Slots past the count are not taken again: their areas go, once no check holds them.
        for (int i = m_count; i < kMaxSlots; ++i)
            if (!(m_taken & (1u << i)))
                DropArea(g_areas[i]);
        m_free.notify_all();
    }
    // The index of a free slot, once one is free. While calls are under way only one check computes:
    // each holds a core for several milliseconds, and a call that finds its core taken waits up to a
    // scheduler tick behind it, so with every core checking the calls waited many times their usual
    // time. One core is left to the calls and the sign-ins queue for the other. A check waiting
    // meanwhile takes the next free slot by the rule of that moment.
    int acquire()
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [this] { return m_busy < (CallsUnderWay() ? 1 : m_count); });
        ++m_busy;
        for (int i = 0;; ++i) {
            if (!(m_taken & (1u << i))) {
                m_taken |= 1u << i;
                return i;
            }
        }
    }
    void release(int slot)
    {
        std::lock_guard lock(m_mutex);
        --m_busy;
        m_taken &= ~(1u << slot);
        if (slot >= m_count)
            DropArea(g_areas[slot]);
        // Every waiter asks again: once the calls have ended more than one may compute.
        m_free.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    int m_count = 2;
    int m_busy = 0;
    quint32 m_taken = 0;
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
    struct Slot {
        int Index = Slots().acquire();
        Slot() { t_area = &g_areas[Index]; }
        ~Slot()
        {
            // An area the library kept past its computation would be unused from here on.
            g_areas[Index].Lent = false;
            t_area = nullptr;
            Slots().release(Index);
        }
    } slot;
    return compute();
}

// Whether code at this address is the hash library's own. Only its work area is lent: the server's
// allocator asks the system for memory by the same name, and may do so for the checking thread in
// the middle of a check.
bool FromHashLibrary(const void* caller)
{
    static const void* const library = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<const void*>(&crypto_pwhash_str_verify), &info) ? info.dli_fbase : nullptr;
    }();
    Dl_info info{};
    return library && dladdr(caller, &info) && info.dli_fbase == library;
}

void* SystemMap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    return reinterpret_cast<void*>(syscall(SYS_mmap, address, length, protection, flags, fd, offset));
}

} // namespace
} // namespace server

// libsodium maps its Argon2 work area with the C library's mmap and gives it back with munmap,
// both looked up by name: the process's own definitions below come first. Inside a check they
// lend the slot's kept area for the library's private anonymous mapping of at most the server's
// settings and take it back; every other mapping, and all outside a check, go to the system
// unchanged.
extern "C" void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset)
{
    using namespace server;
    CheckArea* area = t_area;
    constexpr int kAreaFlags = MAP_PRIVATE | MAP_ANONYMOUS;
    if (area && !area->Lent && !address && fd == -1 && (flags & kAreaFlags) == kAreaFlags && !(flags & (MAP_FIXED | MAP_SHARED))
        && protection == (PROT_READ | PROT_WRITE) && length <= size_t(kPasswordHashMemory) && FromHashLibrary(__builtin_return_address(0))) {
        if (!area->Base) {
            void* base = SystemMap(nullptr, size_t(kPasswordHashMemory), PROT_READ | PROT_WRITE, kAreaFlags | MAP_POPULATE, -1, 0);
            if (base == MAP_FAILED)
                return base;
            madvise(base, size_t(kPasswordHashMemory), MADV_DONTDUMP);
            area->Base = base;
        }
        area->Lent = true;
        return area->Base;
    }
    return SystemMap(address, length, protection, flags, fd, offset);
}

extern "C" int munmap(void* address, size_t length)
{
    using namespace server;
    CheckArea* area = t_area;
    if (area && area->Lent && address == area->Base) {
        area->Lent = false;
        return 0;
    }
    return int(syscall(SYS_munmap, address, length));
}

namespace server {
namespace {

constexpr char kPrefix[] = "$argon2id$v=19$";

// The settings a stored hash names ("$argon2id$v=19$m=…,t=…,p=…$salt$hash").
struct HashSettings {
    quint64 memoryKiB = 0;
    quint64 passes = 0;
    quint64 lanes = 0;
};

// The settings of a stored hash of the standard form; false when it is not of that form.
bool ParseSettings(const QByteArray& text, HashSettings& parsed)
{
    if (!text.startsWith(kPrefix))
        return false;
    const QList<QByteArray> parts = text.mid(int(sizeof(kPrefix)) - 1).split('$');
    if (parts.size() != 3 || parts[1].isEmpty() || parts[2].isEmpty())
        return false;
    const QList<QByteArray> settings = parts[0].split(',');
    if (settings.size() != 3 || !settings[0].startsWith("m=") || !settings[1].startsWith("t=") || !settings[2].startsWith("p="))
        return false;
    bool memoryOk = false, passesOk = false, lanesOk = false;
    parsed.memoryKiB = settings[0].mid(2).toULongLong(&memoryOk);
    parsed.passes = settings[1].mid(2).toULongLong(&passesOk);
    parsed.lanes = settings[2].mid(2).toULongLong(&lanesOk);
    return memoryOk && passesOk && lanesOk;
}

} // namespace

QString LoginDigest(const QString& userName, const QString& password)
{
    return protocol::PasswordDigest(userName, password);
}

QString HashPasswordDigest(const QString& digest)
{
    if (!SodiumReady())
        throw AppError(QStringLiteral("密码库初始化失败"));
    const QByteArray input = digest.toUtf8();
    char text[crypto_pwhash_STRBYTES];
    const int result = InSlot([&] {
        return crypto_pwhash_str_alg(text, input.constData(), quint64(input.size()), kPasswordHashPasses, size_t(kPasswordHashMemory),
                                     crypto_pwhash_ALG_ARGON2ID13);
    });
    if (result != 0)
        throw AppError(QStringLiteral("密码保存失败：服务器内存不足"));
    return QString::fromLatin1(text);
}

QString PasswordHashRefusal(const QString& storedHash)
{
    const QByteArray hash = storedHash.toLatin1();
    HashSettings settings;
    if (hash.isEmpty() || hash.size() >= crypto_pwhash_STRBYTES || !ParseSettings(hash, settings))
        return QStringLiteral("not an Argon2id hash of the standard form");
    if (settings.memoryKiB > kMaxPasswordHashMemoryKiB || settings.passes > kMaxPasswordHashPasses
        || settings.lanes > kMaxPasswordHashLanes)
        return QStringLiteral("its settings m=%1 KiB, t=%2, p=%3 exceed the bounds m=%4 KiB, t=%5, p=%6")
            .arg(settings.memoryKiB)
            .arg(settings.passes)
            .arg(settings.lanes)
            .arg(kMaxPasswordHashMemoryKiB)
            .arg(kMaxPasswordHashPasses)
            .arg(kMaxPasswordHashLanes);
    return QString();
}

bool VerifyPasswordDigest(const QString& storedHash, const QString& digest)
{
    if (!SodiumReady() || !PasswordHashRefusal(storedHash).isEmpty())
        return false;
    const QByteArray hash = storedHash.toLatin1();
    const QByteArray input = digest.toUtf8();
    return InSlot([&] {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = crypto_pwhash_str_verify(hash.constData(), input.constData(), quint64(input.size())) == 0;
        const qint64 took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
        const qint64 before = g_checkMicros.load();
        g_checkMicros.store(before == 0 ? took : (before * 7 + took) / 8);
        return ok;
    });
}

QString PasswordStamp(const QString& storedHash)
{
    return QString::fromLatin1(QCryptographicHash::hash(storedHash.toLatin1(), QCryptographicHash::Sha256).toHex().left(16));
}

bool PasswordHashIsCurrent(const QString& storedHash)
{
    if (!SodiumReady())
        return true;
    const QByteArray hash = storedHash.toLatin1();
    return crypto_pwhash_str_needs_rehash(hash.constData(), kPasswordHashPasses, size_t(kPasswordHashMemory)) == 0;
}

void SetCallsUnderWay(std::function<bool()> probe)
{
    std::lock_guard lock(g_probeMutex);
    g_callsUnderWay = std::move(probe);
}

void SetPasswordHashSlots(int count)
{
    Slots().setCount(count);
}

int KeptPasswordCheckAreas()
{
    return int(std::count_if(std::begin(g_areas), std::end(g_areas), [](const CheckArea& a) { return a.Base != nullptr; }));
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
