#pragma once
// The threads that run the server's requests. A new request goes to the thread that went idle
// last, not to the one idle longest: a client's calls one after another then stay on one thread,
// and so on one database connection, whose page cache and file mapping a write made through
// another connection would have left stale for the next call (SQLite drops and maps the file
// again, a millisecond or more a call).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace remoting {

class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();  // joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs the job on a pool thread; a job that throws is logged, the thread goes on.
    void post(std::function<void()> job);
    // Every thread runs this once before its next job, an idle one at once (what each thread
    // would otherwise make on its first request, such as its database connection).
    void prepareEveryThread(std::function<void()> job);
    // Runs the jobs already posted, then ends the threads; later posts are dropped.
    void join();

private:
    struct Waiter {
        std::condition_variable wake;
        bool woken = false;
    };
    void serve();
    static void run(const std::function<void()>& job);

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_jobs;
    std::shared_ptr<const std::function<void()>> m_prepare;
    unsigned m_prepareGeneration = 0;
    std::vector<Waiter*> m_idle;  // the last one went idle last
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace remoting
