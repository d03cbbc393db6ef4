/*
 * Checks that a pool runs each job exactly once for several thread counts, accepts an empty list,
 * and reports failures by job order without dropping the remaining jobs.
 */
#include "TaskPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

using assetgen::TaskPool;

TEST(TaskPool, RunsEveryJobOnceWhateverTheThreadCount) {
    for (unsigned threads : {0u, 1u, 4u, 64u}) {
        std::vector<int> done(100, 0);
        std::vector<TaskPool::Job> jobs;
        // Each job increments only its own element, so plain ints need no locking.
        for (std::size_t i = 0; i < done.size(); ++i)
            jobs.push_back([&done, i] { ++done[i]; });
        TaskPool::run(jobs, threads);
        for (int d : done)
            ASSERT_EQ(d, 1) << threads << " threads";
    }
    TaskPool::run({}, 4);
}

TEST(TaskPool, RethrowsTheFirstFailureInJobOrderAfterRunningTheRest) {
    std::atomic<int> ran{0};
    std::vector<TaskPool::Job> jobs;
    for (int i = 0; i < 20; ++i) {
        jobs.push_back([&ran, i] {
            ++ran;
            // Job 13 may throw before job 7 does, yet job 7 must be the one reported.
            if (i == 7 || i == 13) throw std::runtime_error("job " + std::to_string(i));
        });
    }
    try {
        TaskPool::run(jobs, 4);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "job 7");
    }
    EXPECT_EQ(ran.load(), 20);
}
