#include "engine/core/TaskPool.h"

#include <algorithm>
#include <utility>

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

bool TaskPool::runsInline() const {
    return threads_.empty() || getpid() != owner_;
}

std::shared_future<void> TaskPool::submit(std::function<void()> task) {
    std::packaged_task<void()> job(std::move(task));
    std::shared_future<void> done = job.get_future().share();
    // A forked child has none of its parent's workers: it runs its tasks itself.
    if (runsInline()) {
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

struct TaskGroup::State {
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::function<void()>> tasks;
    std::vector<bool> claimed;
    std::size_t done = 0;
    std::exception_ptr error;
};

TaskGroup::TaskGroup(TaskPool& pool) : pool_(pool), state_(std::make_shared<State>()) {}

TaskGroup::~TaskGroup() {
    try {
        wait();
    } catch (...) {
    }
}

void TaskGroup::run(std::function<void()> task) {
    std::size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        index = state_->tasks.size();
        state_->tasks.push_back(std::move(task));
        state_->claimed.push_back(false);
    }
    // The worker holds the state, not the group: it may get to a task long after `wait` ran it.
    pool_.submit([state = state_, index] { runOne(state, index); });
}

void TaskGroup::runOne(const std::shared_ptr<State>& state, std::size_t index) {
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->claimed[index]) return;
        state->claimed[index] = true;
        task = std::move(state->tasks[index]);
    }
    std::exception_ptr error;
    try {
        task();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (error && !state->error) state->error = error;
        ++state->done;
    }
    state->finished.notify_all();
}

void TaskGroup::wait() {
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        count = state_->tasks.size();
    }
    for (std::size_t i = 0; i < count; ++i)
        runOne(state_, i);
    std::unique_lock<std::mutex> lock(state_->mutex);
    // What is left was started by workers, which are running it now.
    state_->finished.wait(lock, [&] { return state_->done == state_->tasks.size(); });
    if (std::exception_ptr error = std::exchange(state_->error, nullptr)) std::rethrow_exception(error);
}

} // namespace engine
