#pragma once

#include <functional>
#include <vector>

namespace assetgen {

/// Runs independent jobs on a few threads. Each job writes only its own results, so the output
/// does not depend on which thread ran what; the first failure (in job order) is rethrown.
class TaskPool {
public:
    using Job = std::function<void()>;

    /// Runs every job; threads = 0 uses the machine's hardware concurrency.
    static void run(const std::vector<Job>& jobs, unsigned threads = 0);
};

} // namespace assetgen
