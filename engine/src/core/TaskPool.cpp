#include "engine/core/TaskPool.h"

#include <algorithm>

#include <unistd.h>

namespace engine {

TaskPool::TaskPool(std::size_t workers) : owner_(getpid()) {
    for (std::size_t i = 0; i < workers; ++i)
        threads_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

std::size_t TaskPool::defaultWorkers() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 0;
#else
    const unsigned cores = std::thread::hardware_concurrency();
    // The calling thread keeps working too: one core gains nothing from workers.
    return cores <= 1 ? 0 : std::min<std::size_t>(3, cores - 1);
#endif
}

TaskPool& TaskPool::shared() {
    // Never destroyed: a worker may still be finishing a task while static destructors run.
    static TaskPool* pool = new TaskPool(defaultWorkers());
    return *pool;
}

std::shared_future<void> TaskPool::submit(std::function<void()> task) {
    std::packaged_task<void()> job(std::move(task));
    std::shared_future<void> done = job.get_future().share();
    // A forked child has none of its parent's workers: it runs its tasks itself.
    if (threads_.empty() || getpid() != owner_) {
        job();
        return done;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return done;
}

void TaskPool::work() {
    for (;;) {
        std::packaged_task<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

} // namespace engine
