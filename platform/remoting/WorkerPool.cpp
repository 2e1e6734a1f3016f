/*
 * Runs posted jobs on a fixed set of threads, each looping in serve() over state guarded by one
 * mutex. A thread out of work lists a Waiter from its own stack in m_idle; whoever wakes it takes
 * it off that list and sets woken. Jobs pass through the shared queue, so a busy thread that
 * finishes first may take one before the woken thread does.
 */
#include "platform/remoting/WorkerPool.h"

#include <QtGlobal>

#include <exception>

namespace remoting {

WorkerPool::WorkerPool(int threads)
{
    m_threads.reserve(static_cast<std::size_t>(std::max(1, threads)));
    for (int i = 0; i < std::max(1, threads); ++i)
        m_threads.emplace_back([this] { serve(); });
}

WorkerPool::~WorkerPool()
{
    join();
}

void WorkerPool::post(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    m_jobs.push_back(std::move(job));
    if (!m_idle.empty()) {
        // Woken under the lock: the waiter lives on its thread's stack until it has seen this.
        Waiter* last = m_idle.back();
        m_idle.pop_back();
        last->woken = true;
        last->wake.notify_one();
    }
}

void WorkerPool::prepareEveryThread(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    m_prepare = std::make_shared<const std::function<void()>>(std::move(job));
    ++m_prepareGeneration;
    for (Waiter* w : m_idle) {
        w->woken = true;
        w->wake.notify_one();
    }
    m_idle.clear();
}

void WorkerPool::join()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (Waiter* w : m_idle) {
            w->woken = true;
            w->wake.notify_one();
        }
        m_idle.clear();
    }
    // Joined with the mutex released, since serve() needs it to drain the queue and return.
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

void WorkerPool::run(const std::function<void()>& job)
{
    try {
        job();
    } catch (const std::exception& e) {
        qWarning("remoting: a request's work failed: %s", e.what());
    } catch (...) {
        qWarning("remoting: a request's work failed");
    }
}

void WorkerPool::serve()
{
    Waiter self;
    unsigned prepared = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A thread that missed several generations runs just the latest job: at 0 with the counter
        // at 2, it jumps to 2.
        if (prepared != m_prepareGeneration && !m_stopping) {
            prepared = m_prepareGeneration;
            const std::shared_ptr<const std::function<void()>> job = m_prepare;
            lock.unlock();
            run(*job);
            lock.lock();
            continue;
        }
        if (!m_jobs.empty()) {
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            run(job);
            lock.lock();
            continue;
        }
        // Tested after the queue, so jobs posted before join() still run.
        if (m_stopping)
            return;
        self.woken = false;
        m_idle.push_back(&self);
        // The predicate keeps a spurious wake-up from listing this Waiter twice.
        self.wake.wait(lock, [&self] { return self.woken; });
    }
}

} // namespace remoting
