// The server's processes allocate with mimalloc. A link that lost it (as-needed linking drops a
// library nothing calls by name) or named it after the C library would leave the C library's
// allocator serving silently.
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>
#include <mimalloc.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

TEST(ServerAllocator, ServesTheProcessAndItsLibrariesOnEveryThread)
{
    const auto servedHere = [] {
        std::unique_ptr<void, decltype(&std::free)> plain(std::malloc(64), &std::free);
        const auto object = std::make_unique<std::string>(100, 'x');
        const QByteArray bytes(4096, 'y');
        const QString text(100000, QLatin1Char('z'));
        const std::vector<int> large(1 << 20);
        return mi_is_in_heap_region(plain.get()) && mi_is_in_heap_region(object->data()) && mi_is_in_heap_region(bytes.constData())
            && mi_is_in_heap_region(text.constData()) && mi_is_in_heap_region(large.data());
    };
    EXPECT_TRUE(servedHere());
    bool onAnotherThread = false;
    std::thread([&] { onAnotherThread = servedHere(); }).join();
    EXPECT_TRUE(onAnotherThread);
}
