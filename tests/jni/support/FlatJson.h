#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace jnitest {

/// Strictly parses one JSON object whose values are all strings (the form of an analytics line),
/// decoding escapes to UTF-8. Anything else, trailing text included, is nullopt.
class FlatJson {
public:
    using Object = std::map<std::string, std::string>;
    static std::optional<Object> parse(std::string_view text);
};

} // namespace jnitest
