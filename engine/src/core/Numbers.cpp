#include "engine/core/Numbers.h"

#include <algorithm>

namespace engine {

std::string Numbers::general(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string Numbers::fixed(double value, int decimals) {
    // The longest is -DBL_MAX: a sign, 309 digits, the point and the decimals.
    char text[352];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::clamp(decimals, 0, 30));
    return std::string(text, result.ptr);
}

} // namespace engine
