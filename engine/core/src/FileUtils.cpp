#include "engine/core/FileUtils.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace engine {

namespace fs = std::filesystem;

namespace {
/// "res/" and "res" name the same search path.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

/// An environment variable, or empty when it is unset or set to nothing.
std::string envOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}
} // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

void FileUtils::setResourceRoot(const std::string& dir) {
    // Resolved once, so that a path found here and handed back (an atlas's texture, a font's page)
    // means the same file whatever the working folder is, and ".." after a symlink goes where the
    // system would take it.
    if (dir.empty()) {
        root_.clear();
        return;
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(dir, ec);
    if (ec) absolute = fs::path(dir);
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    root_ = withoutTrailingSlashes((ec ? absolute.lexically_normal() : resolved).string());
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string normal = withoutTrailingSlashes(path);
    for (const auto& known : searchPaths_) {
        if (known == normal) return;
    }
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), normal);
    } else {
        searchPaths_.push_back(normal);
    }
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    if (name.front() == '/') return isRegularFile(name) ? name : std::string();
    for (const auto& searchPath : searchPaths_) {
        // An absolute search path stands on its own; a relative one hangs under the root.
        fs::path candidate = fs::path(root_) / searchPath / name;
        if (!isRegularFile(candidate)) continue;
        // Without a root the candidate is still relative: a path handed back must not depend on
        // the working folder of the moment it is looked up again.
        std::error_code ec;
        if (candidate.is_relative()) candidate = fs::absolute(candidate, ec);
        return candidate.string();
    }
    return {};
}

std::string FileUtils::getStringFromFile(const std::string& name) const {
    std::string path = fullPathForFilename(name);
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FileUtils::getWritablePath() const {
    return writable_.empty() ? defaultDataDir() : writable_;
}

std::string FileUtils::defaultDataDir() {
    // XDG: an unset or empty variable means the default, and a relative path is to be ignored.
    std::string xdg = envOrEmpty("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return (fs::path(xdg) / "glowpike").string();
    std::string home = envOrEmpty("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    }
    // No home at all: keep the data beside the working folder.
    const fs::path base = home.empty() ? fs::path(".") : fs::path(home);
    return (base / ".local/share/glowpike").string();
}

void FileUtils::reset() {
    root_.clear();
    searchPaths_.clear();
    writable_.clear();
}

} // namespace engine
