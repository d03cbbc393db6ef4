#pragma once

#include <string>

namespace jnitest {

/// Sends the process's standard output and error (the file descriptors, so the Java VM's own
/// messages too) into a file while it is active, and hands back what was written.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    /// Puts the descriptors back and returns everything written since construction.
    std::string finish();

private:
    int savedOut_ = -1;
    int savedErr_ = -1;
    std::string path_;
    bool active_ = false;
};

} // namespace jnitest
