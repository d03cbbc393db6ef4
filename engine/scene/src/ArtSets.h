#pragma once

#include <string>
#include <vector>

namespace engine {

/// The art written again at other sizes beside a resource root: `ROOT/sets/H/` holds pictures at
/// the paths they have under ROOT, and `ROOT/sets/H/sizes.txt` the master's size of each
/// (`WIDTH HEIGHT PATH` a line). Safe to use from any thread.
namespace artsets {

/// One picture of a set.
struct Copy {
    std::string path;                      // the set's file
    int masterWidth = 0, masterHeight = 0; // the master's size, as the set says
};

/// The copies of the picture whose master is (or would be) at `masterPath`, smallest set first.
std::vector<Copy> copiesOf(const std::string& masterPath);

/// Where a picture named `name` under one of `searchPaths` (relative to `root`), or at the full
/// path `name`, would stand in the master when only a set has it; empty when no set has it either.
std::string masterPathInSets(const std::string& root, const std::vector<std::string>& searchPaths,
                             const std::string& name);

/// Forgets the sets read so far (they are read again when next asked for).
void forget();

} // namespace artsets

} // namespace engine
