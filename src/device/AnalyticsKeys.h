#pragma once

#include <cstddef>
#include <string>

/// The analytics service's two access keys. They are deployment settings, read from the environment
/// at start-up and never compiled in; nothing here logs, traces or stores their values. A key that is
/// missing or malformed is reported in one log line naming the setting and the form it must have,
/// and is the empty text.
///
///     const AnalyticsKeys keys = AnalyticsKeys::fromEnvironment();
///     DeviceHelper::AnalyticsInit("Glowpike", keys.gameKey.c_str(), keys.secretKey.c_str());
class AnalyticsKeys {
public:
    static constexpr const char* kGameKeyVariable = "GLOWPIKE_ANALYTICS_GAME_KEY";
    static constexpr const char* kSecretKeyVariable = "GLOWPIKE_ANALYTICS_SECRET_KEY";
    static constexpr std::size_t kGameKeyLength = 32;
    static constexpr std::size_t kSecretKeyLength = 40;

    /// Reads both keys from the environment.
    static AnalyticsKeys fromEnvironment();
    /// Checks two given values (null for a setting that is not there) as fromEnvironment does.
    static AnalyticsKeys fromValues(const char* gameKey, const char* secretKey);

    /// 32 lowercase hexadecimal characters, or empty.
    std::string gameKey;
    /// 40 lowercase hexadecimal characters, or empty.
    std::string secretKey;
};
