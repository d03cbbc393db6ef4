#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

/// A few worker threads for start-up work (decoding pictures and font pages). Where threads are not
/// available (one core, a WebAssembly build without pthreads, or a child forked after the pool was
/// made) every task runs inline in `submit`, so callers write the same code either way.
///
///     auto done = TaskPool::shared().submit([&] { decode(path); });
///     ...
///     done.wait();   // joined before the result is needed
class TaskPool {
public:
    /// `workers` threads; 0 runs every task inline.
    explicit TaskPool(std::size_t workers);
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    /// The process's pool: up to three workers, none where threads are unavailable.
    static TaskPool& shared();
    /// How many workers the shared pool would have on this machine.
    static std::size_t defaultWorkers();

    /// Queues `task`; the future is ready when it has run (at once when the pool has no workers).
    std::shared_future<void> submit(std::function<void()> task);
    std::size_t workers() const { return threads_.size(); }
    /// True where every task runs inside `submit` (no workers, or a forked child): splitting work
    /// into tasks gains nothing there.
    bool runsInline() const;

private:
    void work();
    std::vector<std::thread> threads_;
    std::deque<std::packaged_task<void()>> queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int owner_; // the process whose threads these are
};

/// Tasks that belong together, run by the pool's workers and by the thread that waits for them:
/// `wait` runs every task no worker has started yet itself, so a task of the pool can wait for a
/// group without waiting on a queue that needs its own worker.
///
///     TaskGroup bands;
///     for (int b = 0; b < n; ++b) bands.run([&, b] { resampleBand(b); });
///     bands.wait();   // all n have run; the first exception one threw is thrown here
class TaskGroup {
public:
    explicit TaskGroup(TaskPool& pool = TaskPool::shared());
    ~TaskGroup(); ///< waits, and drops an exception nobody asked for
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void run(std::function<void()> task);
    void wait();

private:
    struct State;
    static void runOne(const std::shared_ptr<State>& state, std::size_t index);
    TaskPool& pool_;
    std::shared_ptr<State> state_;
};

} // namespace engine
