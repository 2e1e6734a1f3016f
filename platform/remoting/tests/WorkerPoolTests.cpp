// The server's worker threads: a lone caller's jobs stay on one thread, and no job is lost,
// whether posted from many threads at once, left queued when the pool joins, or thrown out of.
#include "platform/remoting/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

// Its own namespace: the test files of a binary are compiled together.
namespace worker_pool_tests {

using namespace remoting;

TEST(WorkerPool, JobsPostedOneAfterAnotherRunOnTheThreadThatWentIdleLast)
{
    // As a client's calls come: each after the answer of the one before, with a round trip
    // between. A pool that hands work to the thread idle longest spreads them over all four.
    WorkerPool pool(4);
    std::map<std::thread::id, int> ranOn;
    for (int i = 0; i < 40; ++i) {
        std::promise<std::thread::id> done;
        pool.post([&done] { done.set_value(std::this_thread::get_id()); });
        ++ranOn[done.get_future().get()];
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int most = 0;
    for (const auto& [thread, jobs] : ranOn)
        most = std::max(most, jobs);
    EXPECT_GE(most, 30) << ranOn.size() << " threads took the jobs";
}

TEST(WorkerPool, EveryJobRunsOnceWhenPostedFromManyThreadsOrStillQueuedAtJoin)
{
    std::atomic<int> ran{0};
    {
        WorkerPool pool(3);
        std::vector<std::thread> posters;
        for (int p = 0; p < 4; ++p)
            posters.emplace_back([&] {
                for (int i = 0; i < 500; ++i)
                    pool.post([&ran] { ++ran; });
            });
        for (std::thread& t : posters)
            t.join();
        pool.join();
        EXPECT_EQ(ran.load(), 2000);
        // Joined: nothing runs any more, and a late post is dropped rather than left hanging.
        pool.post([&ran] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 2000);
}

TEST(WorkerPool, AJobThatThrowsLeavesItsThreadServing)
{
    WorkerPool pool(1);
    std::promise<void> after;
    pool.post([] { throw std::runtime_error("failed"); });
    pool.post([] { throw 7; });
    pool.post([&after] { after.set_value(); });
    EXPECT_EQ(after.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(WorkerPool, EveryThreadPreparesOnceIdleOrNotBeforeItsNextJob)
{
    WorkerPool pool(3);
    std::mutex mutex;
    std::set<std::thread::id> prepared;
    int preparations = 0;
    std::promise<void> allPrepared;
    // One thread is busy when the preparation is asked for: it prepares after its job.
    std::promise<void> release, busy;
    pool.post([&] {
        busy.set_value();
        release.get_future().wait();
    });
    busy.get_future().wait();
    pool.prepareEveryThread([&] {
        std::lock_guard lock(mutex);
        prepared.insert(std::this_thread::get_id());
        if (++preparations == 3)
            allPrepared.set_value();
    });
    release.set_value();
    ASSERT_EQ(allPrepared.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    for (int i = 0; i < 30; ++i) {
        std::promise<bool> ranPrepared;
        pool.post([&] {
            std::lock_guard lock(mutex);
            ranPrepared.set_value(prepared.count(std::this_thread::get_id()) == 1);
        });
        EXPECT_TRUE(ranPrepared.get_future().get());
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(prepared.size(), 3u);
    EXPECT_EQ(preparations, 3);
}

} // namespace worker_pool_tests
