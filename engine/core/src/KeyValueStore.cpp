#include "engine/core/KeyValueStore.h"

#include "AtomicFile.h"
#include "engine/core/FileUtils.h"
#include "engine/core/Log.h"
#include "engine/core/Numbers.h"
#include "engine/core/Trace.h"
#include "engine/core/Utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace engine {

namespace {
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

/// Escapes text for XML. Inside attributes the white-space characters are escaped as well, since a
/// parser turns literal ones into spaces; a carriage return is escaped everywhere, since a parser turns
/// a literal one into a line feed.
void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    auto needsEscape = [attribute](unsigned char c) {
        return c == '&' || c == '<' || c == '>' || c == '\r' || (c < 0x20 && c != '\n' && c != '\t') ||
               (attribute && (c == '"' || c == '\n' || c == '\t'));
    };
    std::size_t plain = 0; // start of the run of characters that go out as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!needsEscape(c)) continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += "&#" + std::to_string(int(c)) + ";";
        }
    }
    out.append(text, plain, std::string_view::npos);
}

std::optional<int> parseInt(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<long long> parseInt64(std::string_view text) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

/// A decimal number as Java writes a float ("1.5", "1.0E-5", "NaN", "-Infinity"); one too large for a
/// double still is one, as Java reads it as infinity.
bool isNumber(std::string_view text) {
    double value = 0;
    const auto [end, ec] = Numbers::fromChars(text.data(), text.data() + text.size(), value);
    return !text.empty() && end == text.data() + text.size() &&
           (ec == std::errc() || ec == std::errc::result_out_of_range);
}

std::optional<bool> parseBool(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

/// The whole file, or an error text; a missing file is neither (nothing stored yet).
struct FileRead {
    bool missing = false;
    std::string contents;
    std::string problem;
};

FileRead readStoreFile(const std::string& path) {
    FileRead result;
    // Non-blocking, so that a FIFO put where the file should be cannot hang the app.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) { // ENOTDIR: a file stands where a folder should
            result.missing = true;
        } else {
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

/// Reads the `<map>` into `out` in document order; on the first bad thing returns what it is.
std::string parseMap(const std::string& contents,
                     std::vector<std::pair<std::string, KeyValueStore::Value>>& out) {
    pugi::xml_document doc;
    // Whitespace that is a string's whole value is kept ("  " must read back as "  ").
    auto parsed = doc.load_buffer(contents.data(), contents.size(),
                                  pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_auto);
    if (!parsed) {
        return std::string("is not well-formed XML (") + parsed.description() + " at byte " +
               std::to_string(parsed.offset) + ")";
    }
    pugi::xml_node map;
    for (pugi::xml_node node : doc.children()) {
        if (node.type() != pugi::node_element) continue;
        if (map) return "has more than one root element";
        map = node;
    }
    if (!map) return "has no root element";
    if (std::strcmp(map.name(), "map") != 0) {
        return std::string("has the root element <") + map.name() + ">, not <map>";
    }
    for (pugi::xml_node node : map.children()) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            if (isBlank(node.value())) continue;
            return "has text outside any value";
        }
        if (node.type() != pugi::node_element) continue;
        std::string_view element = node.name();
        pugi::xml_attribute name = node.attribute("name");
        if (element != "string" && element != "int" && element != "boolean" && element != "float" &&
            element != "long" && element != "set") {
            return "has an unknown element <" + std::string(element) + ">";
        }
        if (!name) return "has an <" + std::string(element) + "> without a name";
        // What another writer stored is read as valid UTF-8, since it is written back as such.
        std::string key = Utf8::sanitize(name.value());
        if (element == "string") {
            out.emplace_back(key, Utf8::sanitize(node.text().get()));
            continue;
        }
        if (element == "set") {
            KeyValueStore::Foreign set{"set", {}, {}};
            for (pugi::xml_node item : node.children()) {
                if (item.type() == pugi::node_pcdata || item.type() == pugi::node_cdata) {
                    if (isBlank(item.value())) continue;
                    return "has text outside any value";
                }
                if (item.type() != pugi::node_element) continue;
                if (std::strcmp(item.name(), "string") != 0) {
                    return "has a set \"" + key + "\" holding <" + item.name() + ">, not <string>";
                }
                set.items.push_back(Utf8::sanitize(item.text().get()));
            }
            out.emplace_back(key, std::move(set));
            continue;
        }
        pugi::xml_attribute valueAttribute = node.attribute("value");
        std::string_view value = valueAttribute.value();
        if (element == "float" || element == "long") {
            const bool ok = element == "float" ? isNumber(value) : parseInt64(value).has_value();
            if (!valueAttribute || !ok) {
                return "has \"" + key + "\" = \"" + std::string(value) + "\", which is not " +
                       (element == "float" ? "a number" : "an integer");
            }
            out.emplace_back(key, KeyValueStore::Foreign{std::string(element), std::string(value), {}});
        } else if (element == "int") {
            auto number = parseInt(value);
            if (!valueAttribute || !number) {
                return "has \"" + key + "\" = \"" + std::string(value) + "\", which is not an integer";
            }
            out.emplace_back(key, *number);
        } else {
            auto flag = parseBool(value);
            if (!valueAttribute || !flag) {
                return "has \"" + key + "\" = \"" + std::string(value) + "\", which is not true or false";
            }
            out.emplace_back(key, *flag);
        }
    }
    return {};
}
} // namespace

KeyValueStore* KeyValueStore::getInstance() {
    static KeyValueStore instance;
    return &instance;
}

void KeyValueStore::open(const std::string& filePath) {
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
    if (!file.problem.empty()) {
        reject(file.problem);
        return;
    }
    std::vector<std::pair<std::string, Value>> entries;
    std::string problem = parseMap(file.contents, entries);
    if (!problem.empty()) {
        reject(problem);
        return;
    }
    // A key written twice keeps its first place and its last value, as a map read in order would.
    for (auto& [key, value] : entries)
        set(key.c_str(), std::move(value));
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
    const Value& value = values_[it->second].second;
    if (const T* typed = std::get_if<T>(&value)) return typed;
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
    auto [it, added] = index_.try_emplace(Utf8::sanitize(key), values_.size());
    if (added) {
        values_.emplace_back(it->first, std::move(value));
    } else {
        values_[it->second].second = std::move(value);
    }
}

std::string KeyValueStore::serialize() const {
    std::string out = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n";
    if (values_.empty()) return out + "<map />\n";
    out += "<map>\n";
    for (const auto& [key, value] : values_) {
        out += "    <";
        out += value.index() == 2 ? "boolean" : typeName(value);
        out += " name=\"";
        appendEscaped(out, key, true);
        out += '"';
        if (const auto* text = std::get_if<std::string>(&value)) {
            out += '>';
            appendEscaped(out, *text, false);
            out += "</string>\n";
        } else if (const auto* number = std::get_if<int>(&value)) {
            out += " value=\"" + std::to_string(*number) + "\" />\n";
        } else if (const auto* flag = std::get_if<bool>(&value)) {
            out += *flag ? " value=\"true\" />\n" : " value=\"false\" />\n";
        } else if (const auto& foreign = std::get<Foreign>(value); foreign.element != "set") {
            out += " value=\"";
            appendEscaped(out, foreign.value, true);
            out += "\" />\n";
        } else if (foreign.items.empty()) {
            out += " />\n";
        } else {
            out += ">\n";
            for (const std::string& item : foreign.items) {
                out += "        <string>";
                appendEscaped(out, item, false);
                out += "</string>\n";
            }
            out += "    </set>\n";
        }
    }
    out += "</map>\n";
    return out;
}

bool KeyValueStore::flush() {
    ensureOpen();
    if (Trace::isEnabled()) Trace::emit("store flush");
    std::string error;
    bool ok = true;
    struct stat st;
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
    if (ok) ok = AtomicFile::replace(path_, serialize(), error);
    if (ok) {
        failing_ = false;
        return true;
    }
    if (!failing_) {
        failing_ = true;
        log("store: cannot write %s (%s); the values are kept in memory until a later flush succeeds",
            path_.c_str(), error.c_str());
    }
    return false;
}

void KeyValueStore::reset() {
    path_.clear();
    opened_ = false;
    values_.clear();
    index_.clear();
    typeWarned_.clear();
    setAsidePending_ = false;
    failing_ = false;
}

} // namespace engine
