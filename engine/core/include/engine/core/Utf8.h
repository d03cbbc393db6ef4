#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Strict UTF-8: only the shortest form of a code point up to U+10FFFF, never a surrogate. Each
/// ill-formed part (a stray or impossible byte, an overlong form, a surrogate, a code point above
/// U+10FFFF, a sequence cut short) becomes one U+FFFD, and decoding goes on at the first byte that
/// does not belong to it, as the Unicode standard recommends.
///
///     Utf8::decode("a\xC0\xAF");          // {'a', 0xFFFD, 0xFFFD}: an overlong '/' is two bad bytes
///     Utf8::sanitize("caf\xE9");          // "caf\xEF\xBF\xBD": the Latin-1 byte becomes U+FFFD
class Utf8 {
public:
    static constexpr uint32_t kReplacement = 0xFFFD;

    /// The code point that starts at `text[at]`, and its length in bytes (at least 1); kReplacement
    /// for an ill-formed part.
    struct Step {
        uint32_t codepoint;
        std::size_t length;
        bool valid;
    };
    static Step next(std::string_view text, std::size_t at);

    static std::vector<uint32_t> decode(std::string_view text);
    /// `text` with each ill-formed part replaced by U+FFFD; valid text comes back as it is.
    static std::string sanitize(std::string_view text);
    static void append(std::string& out, uint32_t codepoint);
};

} // namespace engine
