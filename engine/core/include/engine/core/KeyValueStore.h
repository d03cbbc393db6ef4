#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

/// The persistent key-value store: typed reads with defaults, typed writes, and a durable flush.
/// The file is Android's shared-preferences XML (`<map>` of `<string>`, `<int>`, `<boolean>`; the other
/// types, `<float>`, `<long>` and `<set>`, are kept as they are), always valid UTF-8, written
/// all or nothing (temporary file, fsync, rename, fsync of the folder), so a crash leaves the old or
/// the new file whole. A file that cannot be read is set aside (renamed, never deleted) and reported
/// in one log line, except a file this process may not read, which is no sign of damage: it is left
/// where it is and the store keeps its values in memory only, never writing over it. A folder that
/// cannot be written keeps the values in memory until a later flush succeeds; what was never
/// written is known (unsavedKeys), so that a run can say what it did not keep. Values are written in the
/// order their keys were first stored (or first read from the file), so the file reads as the app wrote it.
///
///     auto* store = KeyValueStore::getInstance();
///     store->open(dataDir + "/profile.xml");
///     store->setIntegerForKey("indexSword", 3);
///     store->flush();
class KeyValueStore {
public:
    /// An entry of a shared-preferences type the app never reads (`<float>`, `<long>`, `<set>`), kept
    /// as read and written back unchanged, so that a file another writer filled loses nothing.
    struct Foreign {
        std::string element;            ///< "float", "long" or "set"
        std::string value;              ///< the value attribute of a float or a long, as written
        std::vector<std::string> items; ///< the strings of a set, in order
        bool operator==(const Foreign&) const = default;
    };
    using Value = std::variant<std::string, int, bool, Foreign>;

    static KeyValueStore* getInstance();

    /// Uses `filePath` from now on and loads it; the default is profile.xml in the data folder,
    /// opened at first use.
    void open(const std::string& filePath);
    const std::string& getFilePath() const { return path_; }

    std::string getStringForKey(const char* key, const std::string& defaultValue = {});
    int getIntegerForKey(const char* key, int defaultValue = 0);
    bool getBoolForKey(const char* key, bool defaultValue = false);

    void setStringForKey(const char* key, const std::string& value);
    void setIntegerForKey(const char* key, int value);
    void setBoolForKey(const char* key, bool value);

    /// Writes every value durably; false when the file could not be written, with one log line for
    /// each run of failing flushes.
    bool flush();

    /// From now on flushes write nothing and fail: the values live in memory only, for the reason
    /// `why` (a data folder that cannot be written or locked). Until the next open or reset.
    void keepInMemory(const std::string& why);
    /// Why changes are not being kept: the reason given to keepInMemory, else the error of the last
    /// flush while flushes fail; empty while they succeed.
    std::string notKeptReason() const;
    /// The keys whose values differ from what the file holds (or held when it was read): the changes
    /// a failed flush or a run in memory did not keep.
    std::vector<std::string> unsavedKeys() const;

    /// Forgets the file and the values held in memory (tests).
    void reset();

private:
    void ensureOpen();
    void load();
    /// Sets the unreadable file aside and reports `problem` in one log line.
    void reject(const std::string& problem);
    void set(const char* key, Value value);
    /// The value under `key` when it holds a T; otherwise null, logging a wrong type once per key.
    template <class T> const T* find(const char* key);
    std::string serialize() const;

    std::string path_;
    bool opened_ = false;
    /// In the order of first store, with an index by key.
    std::vector<std::pair<std::string, Value>> values_;
    std::unordered_map<std::string, std::size_t> index_;
    /// Keys already reported as read with another type than stored.
    std::unordered_set<std::string> typeWarned_;
    /// A bad file that could not be renamed yet: flush must not write over it.
    bool setAsidePending_ = false;
    /// The last flush failed and said so; the next failures stay quiet until one succeeds.
    bool failing_ = false;
    std::string lastError_;
    /// Why nothing is written; empty while flushes write.
    std::string inMemory_;
    /// The values as the file holds them: as read, or as the last successful flush wrote them.
    std::vector<std::pair<std::string, Value>> saved_;
};

} // namespace engine
