// The start-up task pool: tasks run on workers or inline, a group waits for its own tasks (running
// them itself when no worker is free) and passes on what one threw, and a forked child runs its
// tasks itself.

#include "ChildProcess.h"

#include <engine/core/TaskPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <vector>

using namespace engine;

namespace {

TEST(TaskGroup, ATaskOfTheOnlyWorkerWaitsForItsGroupByRunningItItself) {
    // The group's tasks are queued behind the one waiting for them: only `wait` can run them.
    TaskPool pool(1);
    std::atomic<int> runs{0};
    auto outer = pool.submit([&] {
        TaskGroup group(pool);
        for (int i = 0; i < 20; ++i)
            group.run([&] { runs.fetch_add(1); });
        group.wait();
    });
    ASSERT_EQ(outer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "deadlocked";
    EXPECT_EQ(runs.load(), 20) << "each task exactly once";
}

TEST(TaskGroup, WaitThrowsWhatATaskThrewAfterTheOthersHaveRun) {
    for (const std::size_t workers : {0u, 3u}) {
        TaskPool pool(workers);
        TaskGroup group(pool);
        std::atomic<int> runs{0};
        for (int i = 0; i < 10; ++i)
            group.run([&, i] {
                runs.fetch_add(1);
                if (i == 4) throw std::runtime_error("band 4");
            });
        try {
            group.wait();
            ADD_FAILURE() << "nothing thrown with " << workers << " workers";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "band 4");
        }
        EXPECT_EQ(runs.load(), 10) << workers << " workers";
    }
}

TEST(TaskPool, WithoutWorkersEveryTaskRunsInsideSubmit) {
    TaskPool pool(0);
    int runs = 0;
    auto done = pool.submit([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
}

TEST(TaskPool, WorkersRunEveryTaskBeforeTheirFuturesAreReady) {
    TaskPool pool(3);
    std::atomic<int> runs{0};
    std::vector<std::shared_future<void>> done;
    for (int i = 0; i < 50; ++i)
        done.push_back(pool.submit([&] { runs.fetch_add(1); }));
    for (auto& f : done)
        f.wait();
    EXPECT_EQ(runs.load(), 50);
}

TEST(TaskPool, AChildForkedAfterThePoolWasMadeRunsItsTasksItself) {
    // The headless demo forks: the child has none of the workers, and must not wait for them.
    TaskPool pool(2);
    testsupport::ChildProcess child([&] {
        int runs = 0;
        const bool ready =
            pool.submit([&] { ++runs; }).wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        return ready && runs == 1 ? 0 : 1;
    });
    EXPECT_EQ(child.finish(30, "the forked child").status, 0);
}

} // namespace
