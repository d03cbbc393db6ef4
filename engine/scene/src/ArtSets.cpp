/*
 * Finds resized copies of a picture, which sit in height-named folders under a `sets` directory,
 * and works out where the master would stand when just a copy exists. copiesOf climbs from the
 * picture's folder towards the top of its path and asks a shared cache for the sets beside each
 * folder on the way. masterPathInSets builds candidate master paths and accepts one when a listed
 * copy is really a file on disk. The cache fills on the first request for a folder, is guarded by
 * one mutex, and keeps what it read until forget().
 */
#include "ArtSets.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>

namespace engine::artsets {

namespace fs = std::filesystem;

namespace {

struct Set {
    int height = 0;
    fs::path folder;
    std::map<std::string, std::pair<int, int>> masterSizes; // by path relative to the root
};

/// The sets beside one folder, smallest first (none for most folders).
using Sets = std::vector<Set>;

struct Catalogue {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const Sets>> byRoot;
};

Catalogue& catalogue() {
    // Never destroyed: a decode on a worker may ask while static destructors run.
    static Catalogue* c = new Catalogue();
    return *c;
}

// A root with no `sets` folder puts an error in ec, so the loop never starts and the result is
// empty.
Sets readSets(const fs::path& root) {
    Sets sets;
    std::error_code ec;
    for (fs::directory_iterator it(root / "sets", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        char* rest = nullptr;
        const long height = std::strtol(name.c_str(), &rest, 10);
        // The whole folder name must parse as a positive number: "720" gives height 720, while
        // "720p" leaves "p" unread and is skipped.
        if (name.empty() || *rest != '\0' || height <= 0) continue;
        std::ifstream in(it->path() / "sizes.txt");
        if (!in) continue;
        Set set{int(height), it->path(), {}};
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            int w = 0, h = 0;
            std::string path;
            // get() eats exactly one space, so getline takes the rest of the line and paths may
            // contain spaces: `512 256 ui/big button.png` gives 512, 256 and "ui/big button.png".
            if (fields >> w >> h && fields.get() == ' ' && std::getline(fields, path) && w > 0 && h > 0)
                set.masterSizes[path] = {w, h};
        }
        sets.push_back(std::move(set));
    }
    std::sort(sets.begin(), sets.end(), [](const Set& a, const Set& b) { return a.height < b.height; });
    return sets;
}

std::shared_ptr<const Sets> setsBeside(const fs::path& root) {
    Catalogue& c = catalogue();
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (auto it = c.byRoot.find(root.string()); it != c.byRoot.end()) return it->second;
    }
    // The disk is read without the lock. Two threads may read the same folder at once, but emplace
    // keeps the first result and both get that one. Empty results are stored too, so a folder
    // without sets is not scanned again.
    auto sets = std::make_shared<const Sets>(readSets(root));
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.byRoot.emplace(root.string(), std::move(sets)).first->second;
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

} // namespace

std::vector<Copy> copiesOf(const std::string& masterPath) {
    std::vector<Copy> copies;
    const fs::path path = fs::path(masterPath).lexically_normal();
    // The resource root is whichever folder above the picture has sets naming it.
    for (fs::path root = path.parent_path(); !root.empty(); root = root.parent_path()) {
        // For /app/res/ui/a.png the first pass looks up "a.png" beside /app/res/ui, the next
        // "ui/a.png" beside /app/res.
        const std::string relative = path.lexically_relative(root).generic_string();
        for (const Set& set : *setsBeside(root))
            if (auto it = set.masterSizes.find(relative); it != set.masterSizes.end())
                copies.push_back({(set.folder / relative).string(), it->second.first, it->second.second});
        // The parent of "/" is "/" itself, so without the second test an absolute path would loop
        // for ever.
        if (!copies.empty() || root == root.root_path()) break;
    }
    return copies;
}

std::string masterPathInSets(const std::string& root, const std::vector<std::string>& searchPaths,
                             const std::string& name) {
    if (name.empty()) return {};
    if (name.front() == '/') {
        // A full path already (a bitmap font's page beside its .fnt, a picture that arrived).
        const std::string master = fs::path(name).lexically_normal().string();
        for (const Copy& copy : copiesOf(master))
            if (isFile(copy.path)) return master;
        return {};
    }
    if (root.empty()) return {};
    for (const std::string& searchPath : searchPaths) {
        const fs::path master = (fs::path(root) / searchPath / name).lexically_normal();
        for (const Copy& copy : copiesOf(master.string()))
            if (isFile(copy.path)) return master.string();
    }
    return {};
}

void forget() {
    Catalogue& c = catalogue();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.byRoot.clear();
}

} // namespace engine::artsets
