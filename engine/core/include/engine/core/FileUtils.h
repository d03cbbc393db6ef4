#pragma once

#include <string>
#include <vector>

namespace engine {

/// Resource lookup through ordered search paths under one resource root, and the app's data folder.
///
///     files->setResourceRoot("/opt/glowpike/resources");
///     files->addSearchPath("res");
///     files->addSearchPath("res/png");
///     files->fullPathForFilename("textures.plist");   // the first search path that has it
class FileUtils {
public:
    static FileUtils* getInstance();

    /// Takes dir as an absolute path with its symlinks resolved, from the working folder of now:
    /// relative roots, "./root" and symlinks find what they named even after the folder changes.
    void setResourceRoot(const std::string& dir);
    const std::string& getResourceRoot() const { return root_; }

    /// Appends (or, with front, inserts first) a path relative to the resource root; a path added
    /// twice keeps its first place.
    void addSearchPath(const std::string& path, bool front = false);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }

    /// The absolute path of the first search path holding `name`, or of `name` itself when it is an
    /// existing absolute path (so a path found here finds itself again); empty when nothing has it.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }
    /// The whole file found for `name`; empty when it cannot be found or read.
    std::string getStringFromFile(const std::string& name) const;

    /// The folder that holds the app's stored data.
    void setWritablePath(const std::string& dir) { writable_ = dir; }
    std::string getWritablePath() const;
    /// $XDG_DATA_HOME/glowpike, or ~/.local/share/glowpike.
    static std::string defaultDataDir();

    /// Forgets the root, the search paths and the data folder.
    void reset();

private:
    std::string root_;
    std::vector<std::string> searchPaths_;
    std::string writable_;
};

} // namespace engine
