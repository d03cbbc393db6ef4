/*
 * Points standard output and standard error at one temporary file, so that both streams end up
 * there in the order they were written, and reads it back when the capture ends.
 */
#include "CapturedOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace jnitest {

CapturedOutput::CapturedOutput() {
    char name[] = "/tmp/glowpike-output-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) throw std::runtime_error("cannot create a capture file");
    path_ = name;
    // Text buffered before the capture must go to the old target, not into the file.
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = ::dup(STDOUT_FILENO);
    savedErr_ = ::dup(STDERR_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    active_ = true;
}

// Without an earlier finish() this still restores the descriptors and deletes the file; the text
// is dropped.
CapturedOutput::~CapturedOutput() {
    if (active_) finish();
}

std::string CapturedOutput::finish() {
    if (!active_) return {};
    // Flushed while the descriptors still point at the file, or buffered text would miss the
    // capture.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut_, STDOUT_FILENO);
    ::dup2(savedErr_, STDERR_FILENO);
    ::close(savedOut_);
    ::close(savedErr_);
    active_ = false;
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ::unlink(path_.c_str());
    return text.str();
}

} // namespace jnitest
