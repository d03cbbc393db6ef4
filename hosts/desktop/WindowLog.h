#pragma once

#include <string>

/// While it lives, the log lines of a window run go to glowpike.log in the data folder instead of
/// the terminal (the run before keeps its lines in glowpike.previous.log), and with `echo` to
/// standard error as well. Where the file cannot be made, they stay on standard error.
class WindowLog {
public:
    WindowLog(const std::string& dataDir, bool echo);
    ~WindowLog();
    WindowLog(const WindowLog&) = delete;
    WindowLog& operator=(const WindowLog&) = delete;

    /// The file the lines go to; empty when it could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
