/*
 * Keeps typed key-value pairs in memory and writes them to one XML file when asked. The first get,
 * set or flush opens the default file unless open has chosen another; load fills values_ through
 * set, getters look up through find, and flush writes the values out. values_ holds the pairs in
 * order, index_ maps a key to its position there, and saved_ is the copy last loaded or written,
 * which unsavedKeys compares against. A file that cannot be parsed is set aside before anything
 * replaces it, and one the process may not read makes the store memory-only.
 */
#include "engine/core/KeyValueStore.h"

#include "PreferencesXml.h"

#include "engine/core/AtomicFile.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/core/Trace.h"
#include "engine/core/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

namespace {
// The cases follow the order of the variant's alternatives. For a Foreign the pointer belongs to
// the value's own string, so it is valid only while that value is unchanged.
const char* typeName(const KeyValueStore::Value& value) {
    switch (value.index()) {
    case 0:
        return "string";
    case 1:
        return "int";
    case 2:
        return "bool";
    default:
        return std::get<KeyValueStore::Foreign>(value).element.c_str();
    }
}

template <class T> const char* typeName();
template <> const char* typeName<std::string>() {
    return "string";
}
template <> const char* typeName<int>() {
    return "int";
}
template <> const char* typeName<bool>() {
    return "bool";
}

std::string baseOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The whole file, or an error text; a missing file is neither (nothing stored yet).
struct FileRead {
    bool missing = false;
    /// This process may not read it: nothing is known about what it holds.
    bool notAllowed = false;
    std::string contents;
    std::string problem;
};

// When problem is set, contents may hold the part read before the error, so the caller has to look
// at missing and problem first.
FileRead readStoreFile(const std::string& path) {
    FileRead result;
    // Non-blocking, so that a FIFO put where the file should be cannot hang the app.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) { // ENOTDIR: a file stands where a folder should
            result.missing = true;
        } else {
            result.notAllowed = errno == EACCES || errno == EPERM;
            result.problem = std::string("cannot be opened (") + std::strerror(errno) + ")";
        }
        return result;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result.problem = std::string("cannot be examined (") + std::strerror(errno) + ")";
    } else if (S_ISDIR(st.st_mode)) {
        result.problem = "is a folder, not a file";
    } else if (!S_ISREG(st.st_mode)) {
        result.problem = "is not a regular file";
    } else {
        char buffer[8192];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result.problem = std::string("cannot be read (") + std::strerror(errno) + ")";
                break;
            }
            if (n == 0) break;
            result.contents.append(buffer, std::size_t(n));
        }
    }
    ::close(fd);
    return result;
}
} // namespace

KeyValueStore* KeyValueStore::getInstance() {
    static KeyValueStore instance;
    return &instance;
}

void KeyValueStore::open(const std::string& filePath) {
    // Clears path_ and opened_ too, so it has to run before they are set. Values not yet flushed
    // are dropped.
    reset();
    path_ = filePath;
    opened_ = true;
    load();
}

void KeyValueStore::ensureOpen() {
    if (opened_) return;
    open(FileUtils::getInstance()->getWritablePath() + "/profile.xml");
}

void KeyValueStore::load() {
    AtomicFile::removeLeftovers(path_);
    FileRead file = readStoreFile(path_);
    if (file.missing) return;
    if (file.notAllowed) {
        // Setting it aside would lose the user's profile from the next start, and writing would
        // replace it: it stays as it is, and so do the values this run makes.
        keepInMemory(baseOf(path_) + " " + file.problem);
        log("store: %s %s; it is left as it is, and the values are kept in memory only: nothing will be kept",
            path_.c_str(), file.problem.c_str());
        return;
    }
    if (!file.problem.empty()) {
        reject(file.problem);
        return;
    }
    // Parsed into a local list first: on a problem the pairs read so far are thrown away and the
    // store stays empty rather than half filled.
    std::vector<std::pair<std::string, Value>> entries;
    std::string problem = PreferencesXml::parse(file.contents, entries);
    if (!problem.empty()) {
        reject(problem);
        return;
    }
    // A key written twice keeps its first place and its last value, as a map read in order would.
    for (auto& [key, value] : entries)
        set(key.c_str(), std::move(value));
    // Taken after the loop, so that a freshly loaded store has no unsaved keys.
    saved_ = values_;
}

void KeyValueStore::keepInMemory(const std::string& why) {
    inMemory_ = why;
}

std::string KeyValueStore::notKeptReason() const {
    // The reason for staying in memory comes first; a write error counts only while flushes are
    // failing, so an old lastError_ is not reported after a success.
    if (!inMemory_.empty()) return inMemory_;
    return failing_ ? lastError_ : std::string();
}

std::vector<std::string> KeyValueStore::unsavedKeys() const {
    // Views and pointers into saved_, not copies, which works because nothing changes saved_ in
    // this method. With a=1 saved and a=2, b=3 held, both a and b are returned.
    std::unordered_map<std::string_view, const Value*> saved;
    for (const auto& [key, value] : saved_)
        saved.emplace(key, &value);
    std::vector<std::string> keys;
    for (const auto& [key, value] : values_) {
        const auto it = saved.find(key);
        if (it == saved.end() || !(*it->second == value)) keys.push_back(key);
    }
    return keys;
}

void KeyValueStore::reject(const std::string& problem) {
    std::string error;
    std::string movedTo = AtomicFile::setAside(path_, error);
    if (movedTo.empty()) {
        setAsidePending_ = true;
        log("store: %s %s; it could not be set aside (%s), so it is left as it is and the store starts empty",
            path_.c_str(), problem.c_str(), error.c_str());
    } else {
        log("store: %s %s; set aside as %s, the store starts empty", path_.c_str(), problem.c_str(),
            movedTo.c_str());
    }
}

template <class T> const T* KeyValueStore::find(const char* key) {
    ensureOpen();
    auto it = index_.find(Utf8::sanitize(key));
    if (it == index_.end()) return nullptr;
    // The result points into values_, so it is valid only until the next set, which may replace
    // the value or make the vector grow.
    const Value& value = values_[it->second].second;
    if (const T* typed = std::get_if<T>(&value)) return typed;
    // insert reports true only the first time, so a key read over and over is logged once.
    if (typeWarned_.insert(key).second) {
        log("store: %s: \"%s\" is stored as %s, read as %s; using the default", path_.c_str(), key,
            typeName(value), typeName<T>());
    }
    return nullptr;
}

std::string KeyValueStore::getStringForKey(const char* key, const std::string& defaultValue) {
    const auto* value = find<std::string>(key);
    return value ? *value : defaultValue;
}

int KeyValueStore::getIntegerForKey(const char* key, int defaultValue) {
    const auto* value = find<int>(key);
    return value ? *value : defaultValue;
}

bool KeyValueStore::getBoolForKey(const char* key, bool defaultValue) {
    const auto* value = find<bool>(key);
    return value ? *value : defaultValue;
}

void KeyValueStore::setStringForKey(const char* key, const std::string& value) {
    ensureOpen();
    // Held as it will be written: bytes that are not UTF-8 become U+FFFD now, not after a restart.
    std::string text = Utf8::sanitize(value);
    if (Trace::isEnabled()) Trace::emit("store set", std::string(key) + " string " + text);
    set(key, std::move(text));
}

void KeyValueStore::setIntegerForKey(const char* key, int value) {
    ensureOpen();
    if (Trace::isEnabled()) Trace::emit("store set", std::string(key) + " int " + std::to_string(value));
    set(key, value);
}

void KeyValueStore::setBoolForKey(const char* key, bool value) {
    ensureOpen();
    if (Trace::isEnabled())
        Trace::emit("store set", std::string(key) + (value ? " bool true" : " bool false"));
    set(key, value);
}

void KeyValueStore::set(const char* key, Value value) {
    // The size is taken before the pair is added, so it is the new pair's position: with two pairs
    // held, a new key maps to 2 and is appended there. A known key keeps its position and only its
    // value changes. Removing or reordering pairs in values_ alone would make index_ point at the
    // wrong ones.
    auto [it, added] = index_.try_emplace(Utf8::sanitize(key), values_.size());
    if (added) {
        values_.emplace_back(it->first, std::move(value));
    } else {
        values_[it->second].second = std::move(value);
    }
}

std::string KeyValueStore::serialize() const {
    return PreferencesXml::write(values_);
}

bool KeyValueStore::flush() {
    ensureOpen();
    if (Trace::isEnabled()) Trace::emit("store flush");
    // Said once by whoever chose it; what is not written is in unsavedKeys.
    if (!inMemory_.empty()) return false;
    std::string error;
    bool ok = true;
    struct stat st;
    // lstat looks at a symbolic link itself, so a dangling link still counts as something in the
    // way.
    if (setAsidePending_ && ::lstat(path_.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        setAsidePending_ = false; // someone removed it meanwhile
    }
    if (setAsidePending_) {
        // The unreadable file is still in place; writing over it would lose it.
        if (AtomicFile::setAside(path_, error).empty()) {
            ok = false;
        } else {
            setAsidePending_ = false;
        }
    }
    // Skipped when the file could not be set aside; error then holds the reason from setAside.
    if (ok) ok = AtomicFile::replace(path_, serialize(), error);
    if (ok) {
        failing_ = false;
        saved_ = values_;
        return true;
    }
    lastError_ = error;
    // Logged once for a run of failures; the next success clears the flag, so a later failure is
    // logged again.
    if (!failing_) {
        failing_ = true;
        log("store: cannot write %s (%s); the values are kept in memory until a later flush succeeds",
            path_.c_str(), error.c_str());
    }
    return false;
}

// Forgets everything without writing. The next get, set or flush then opens the default file,
// unless open is called first.
void KeyValueStore::reset() {
    path_.clear();
    opened_ = false;
    values_.clear();
    index_.clear();
    typeWarned_.clear();
    setAsidePending_ = false;
    failing_ = false;
    lastError_.clear();
    inMemory_.clear();
    saved_.clear();
}

} // namespace engine
