#pragma once

#include <map>
#include <string>
#include <variant>

namespace engine {

/// The persistent key-value store: typed reads with defaults, typed writes, and a durable flush.
/// The file is Android's shared-preferences XML (`<map>` of `<string>`, `<int>`, `<boolean>`), written
/// all or nothing (temporary file, fsync, rename, fsync of the folder), so a crash leaves the old or
/// the new file whole. A file that cannot be read is set aside (renamed, never deleted) and reported
/// in one log line; a folder that cannot be written keeps the values in memory until a later flush
/// succeeds.
///
///     auto* store = KeyValueStore::getInstance();
///     store->open(dataDir + "/profile.xml");
///     store->setIntegerForKey("indexSword", 3);
///     store->flush();
class KeyValueStore {
public:
    using Value = std::variant<std::string, int, bool>;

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

    /// Writes every value durably; false (with one log line) when the file could not be written.
    bool flush();

    /// Forgets the file and the values held in memory (tests).
    void reset();

private:
    void ensureOpen();
    void load();
    void set(const char* key, Value value);
    std::string path_;
    bool opened_ = false;
    std::map<std::string, Value> values_;
};

} // namespace engine
