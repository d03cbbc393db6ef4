#include "WindowLog.h"

#include <engine/core/Log.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex lock;
int fileFd = -1;
bool echoToStderr = false;

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) return; // a full disk loses log lines, never the app
        data += n;
        size -= std::size_t(n);
    }
}

void toFile(const char* line, std::size_t size) {
    std::string whole(line, size);
    whole += '\n';
    const std::lock_guard<std::mutex> hold(lock);
    if (fileFd >= 0) writeAll(fileFd, whole.data(), whole.size());
    if (echoToStderr) {
        std::fwrite(whole.data(), 1, whole.size(), stderr);
        std::fflush(stderr);
    }
}

} // namespace

WindowLog::WindowLog(const std::string& dataDir, bool echo) {
    const std::string path = dataDir + "/glowpike.log";
    // The last run's lines are what one looks at after it went wrong: one run back is kept.
    std::rename(path.c_str(), (dataDir + "/glowpike.previous.log").c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    {
        const std::lock_guard<std::mutex> hold(lock);
        fileFd = fd;
        echoToStderr = echo;
    }
    path_ = path;
    engine::setLogSink(&toFile);
}

WindowLog::~WindowLog() {
    if (path_.empty()) return;
    engine::setLogSink(nullptr);
    const std::lock_guard<std::mutex> hold(lock);
    ::close(fileFd);
    fileFd = -1;
}
