/*
 * Fetches the two analytics keys and lets a value through only if it has exactly the required
 * length and consists of digits and the letters a to f. fromEnvironment just reads the variables;
 * fromValues does the checking, so given values meet the same rules. The keys are judged
 * separately: one can come back empty while the other is filled.
 */
#include "device/AnalyticsKeys.h"

#include <engine/core/Log.h>

#include <cstdlib>
#include <string_view>

namespace {

// Upper case does not count: a single 'A' makes checkedKey reject the whole key.
bool isLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

/// The value when it has the required form; otherwise one log line about the setting, never about
/// the value beyond its length, and the empty text.
std::string checkedKey(const char* variable, const char* value, std::size_t length) {
    // Null has to be caught before the string_view below, which measures the text up to its
    // terminator.
    if (value == nullptr || *value == '\0') {
        engine::log("AnalyticsKeys : %s is %s; it must be %zu lowercase hexadecimal characters (0-9, a-f)",
                    variable, value == nullptr ? "not set" : "empty", length);
        return {};
    }
    const std::string_view text(value);
    if (text.size() != length) {
        engine::log("AnalyticsKeys : %s has %zu characters; it must be %zu lowercase hexadecimal characters "
                    "(0-9, a-f)",
                    variable, text.size(), length);
        return {};
    }
    for (const char c : text) {
        if (!isLowerHex(c)) {
            engine::log("AnalyticsKeys : %s has a character other than 0-9 and a-f; it must be %zu lowercase "
                        "hexadecimal characters",
                        variable, length);
            return {};
        }
    }
    return std::string(text);
}

} // namespace

AnalyticsKeys AnalyticsKeys::fromEnvironment() {
    // getenv returns null for an unset variable, which lets the log tell "not set" from "empty".
    return fromValues(std::getenv(kGameKeyVariable), std::getenv(kSecretKeyVariable));
}

AnalyticsKeys AnalyticsKeys::fromValues(const char* gameKey, const char* secretKey) {
    AnalyticsKeys keys;
    keys.gameKey = checkedKey(kGameKeyVariable, gameKey, kGameKeyLength);
    keys.secretKey = checkedKey(kSecretKeyVariable, secretKey, kSecretKeyLength);
    return keys;
}
