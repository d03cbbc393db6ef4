/*
 * Shares a job list among threads through one atomic counter, holds failures back until all
 * threads have joined, then rethrows the one with the lowest index.
 */
#include "TaskPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace assetgen {

void TaskPool::run(const std::vector<Job>& jobs, unsigned threads) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = std::min<unsigned>(threads, static_cast<unsigned>(std::max<std::size_t>(1, jobs.size())));
    std::vector<std::exception_ptr> failures(jobs.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // Each index goes to one thread, so no two write the same failures slot and no lock is
        // needed.
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            try {
                jobs[i]();
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    // The calling thread works too, hence the loop above starts at 1.
    worker();
    for (std::thread& t : pool)
        t.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

} // namespace assetgen
